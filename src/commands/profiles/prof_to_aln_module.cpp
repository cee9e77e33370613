/*
 * Appends the members of a profile to an alignment as new entries after the existing ones. The
 * alignment is enlarged first, then the old rows are padded, and each member is written as a row
 * of characters together with the two index maps between alignment positions and residue numbers.
 */
#include "commands/profiles/prof_to_aln_module.h"

#include <algorithm>
#include <string>

#include "common/residues_common.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"

namespace prof_to_aln_module {

void prof_to_aln(memory_alignment::alignment& aln, const memory_profile::profile& prf,
                 const memory_libraries::libraries& libs) {
  // The old sizes are kept because the fields are overwritten before the padding loop needs them.
  const int nold = aln.nseq, lold = aln.naln;
  const int gap = libs.igaptyp, brk = residues_common.ibrktyp;
  const char gapc = atom_residue_routines::int2chr(gap, libs);
  aln.nseq = nold + prf.nseq;
  aln.naln = std::max(lold, prf.naln);
  // The new sizes are set before this call, which gets only aln; the arrays must have grown before
  // the loops below write to them.
  if (aln.nseq > aln.maxseq || aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
  // With 100 old positions and a profile of 120, positions 101 to 120 of each old entry become
  // gaps. A shorter profile leaves this loop empty.
  for (int s = 1; s <= nold; ++s)
    for (int p = lold + 1; p <= aln.naln; ++p) {
      aln.ialn(p, s) = 0;
      aln.caln(p, s).s[0] = gapc;
    }
  aln.ncomment = 0;
  for (int j = 1; j <= prf.nseq; ++j) {
    const int e = nold + j;
    memory_alnsequence::alnsequence& as = aln.alnseq(e);
    memory_sequence::sequence& seq = aln.seq(e);
    as.code = prf.code(j);
    const std::string code(kor::trim_right(prf.code(j)));
    cstring_assign(as.atom_file, code.c_str());
    cstring_assign(as.atom_path, code.c_str());
    seq.chnrng[0] = " ";
    seq.chnrng[1] = " ";
    seq.resol = -1.0f;
    seq.rfactor = -1.0f;
    cstring_assign(seq.name, "");
    cstring_assign(seq.source, "");
    cstring_assign(seq.prottyp, prf.prottyp(j) == "X" ? "structure" : "sequence");
    // A number wider than its five columns is written as asterisks.
    char field[5];
    format_routines::put_i(field, 5, prf.j1res(j));
    seq.resrng[0] = std::string_view(field, 5);
    format_routines::put_i(field, 5, prf.j2res(j));
    seq.resrng[1] = std::string_view(field, 5);
    // The whole row starts as gaps, since the profile may be shorter than the alignment and the
    // later loop stops at prf.naln.
    for (int p = 1; p <= aln.naln; ++p) {
      aln.ialn(p, e) = 0;
      aln.caln(p, e).s[0] = gapc;
    }
    int nres = 0;
    // Residues are counted ahead of the copy, because the sequence must have room for them before
    // irestyp is filled.
    for (int i = 1; i <= prf.naln; ++i)
      if (prf.sprofile(i, j) != gap && prf.sprofile(i, j) != brk) ++nres;
    seq.nres = nres;
    seq.nseg = 1;
    if (seq.nres > seq.maxres || seq.nseg > seq.maxseg) alloc_routines::amaxsequence(seq);
    int r = 0;
    for (int i = 1; i <= prf.naln; ++i) {
      const int c = prf.sprofile(i, j);
      // A chain break keeps its own character in the row but, like a gap, takes no residue number,
      // so ialn stays 0 there.
      aln.caln(i, e).s[0] = atom_residue_routines::int2chr(c, libs);
      if (c == gap || c == brk) continue;
      ++r;
      // ialn and invaln are inverse maps: a row of residue, gap, residue gives ialn 1, 0, 2 and
      // invaln 1, 3.
      aln.ialn(i, e) = r;
      aln.invaln(r, e) = i;
      seq.irestyp(r) = c;
    }
    for (int s = seq.segid.lb(); s <= seq.segid.ub(); ++s) {
      seq.segid(s).assign("");
      seq.iress1(s) = 1;
      seq.iress2(s) = nres;
    }
  }
}

}  // namespace prof_to_aln_module
