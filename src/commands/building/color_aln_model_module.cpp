/*
 * Writes a gap code into the B-factors of each residue's atoms, read from the residue's alignment
 * position p and the positions on either side of it.
 */
#include "commands/building/color_aln_model_module.h"

#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

namespace color_aln_model_module {

void color_aln_model(const memory_alignment::alignment& aln, memory_model::model& mdl, int& ierr) {
  constexpr std::string_view routine = "color_aln_model";
  ierr = 0;
  if (aln.nseq != 2 || aln.naln < 1) {
    io_routines::wrtmsg(345, routine);
    ierr = 1;
    return;
  }
  const memory_sequence::sequence& s1 = aln.seq(1);
  const int nres = mdl.seq.nres;
  if (s1.nres != nres) {
    io_routines::wrtmsg(346, routine, {.I = {nres, s1.nres}});
    ierr = 1;
    return;
  }
  for (int i = 1; i <= nres; ++i)
    if (mdl.seq.irestyp(i) != s1.irestyp(i)) {
      io_routines::wrtmsg(347, routine, {.I = {i, mdl.seq.irestyp(i), s1.irestyp(i)}});
      ierr = 1;
      return;
    }
  const int naln = aln.naln, natm = mdl.cd.natm;
  for (int i = 1; i <= nres; ++i) {
    const int p = aln.invaln(i, 1);
    if (p < 1 || p > naln) continue;
    float code = aln.ialn(p, 2) > 0 ? 0.0f : 2.0f;
    // A gap beside p overrides the code just chosen. With entry 2 gapped at position 5 alone, 4
    // and 6 get 1 and 5 keeps 2; gapped at 5 and 6, positions 4 to 7 all get 1.
    if (p + 1 <= naln && aln.ialn(p + 1, 2) == 0) code = 1.0f;
    if (p - 1 >= 1 && aln.ialn(p - 1, 2) == 0) code = 1.0f;
    const int last = atom_residue_routines::iatmr2(mdl.cd.iatmr1, nres, natm, i);
    for (int a = mdl.cd.iatmr1(i); a <= last; ++a) mdl.cd.biso(a) = code;
  }
}

}  // namespace color_aln_model_module
