/*
 * Copies an alignment into a profile: first the counts and the room for them, then the residue
 * types by position, then the per-member records. Each member is entered as its whole sequence
 * with no search result attached.
 */
#include "commands/profiles/aln_to_prof_module.h"

#include "routines/comparison/compare_routines.h"
#include "routines/profiles/profile_routines.h"
#include "memory/alloc_routines.h"
#include "routines/structure/getdata_routines.h"

namespace aln_to_prof_module {

void aln_to_prof(memory_profile::profile& prf, const memory_alignment::alignment& aln,
                 const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, "aln_to_prof", ierr);
  if (ierr != 0) return;
  prf.nseq = aln.nseq;
  prf.naln = aln.naln;
  // Must come before the loops, which write up to nseq members and naln positions.
  if (prf.nseq > prf.maxseq || prf.naln > prf.maxaln) alloc_routines::amaxprofile(prf);
  for (int j = 1; j <= prf.nseq; ++j) {
    const memory_sequence::sequence& seq = aln.seq(j);
    prf.prottyp(j).assign(getdata_routines::sequence_has_structure(seq) ? "X" : "S");
    for (int i = 1; i <= prf.naln; ++i) {
      // ialn holds a residue number or 0 for a gap; the profile stores the residue's type or the
      // gap type.
      const int r = aln.ialn(i, j);
      prf.sprofile(i, j) = r > 0 ? seq.irestyp(r) : libs.igaptyp;
    }
  }
  profile_routines::check_codes(prf.sprofile.data(), prf.maxaln, prf.naln, prf.nseq, libs, "aln_to_prof");
  for (int j = 1; j <= prf.nseq; ++j) {
    // Database sequences are numbered from 1, so 0 ties the member to none of them.
    prf.iprofile(j) = 0;
    prf.i1res(j) = 1;
    prf.code(j).assign(aln.alnseq(j).code.view());
    prf.i2res(j) = aln.seq(j).nres;
    prf.nres(j) = aln.seq(j).nres;
    prf.j1res(j) = 0;
    prf.j2res(j) = 0;
    prf.neqv(j) = 0;
    prf.fid(j) = 0.0f;
    prf.evalue(j) = 0.0;
  }
}

}  // namespace aln_to_prof_module
