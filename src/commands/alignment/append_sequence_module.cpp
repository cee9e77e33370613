/*
 * Turns a text of residue letters into a new last entry of an alignment. The text is scanned
 * twice: count_nres_nseg_naln sizes the entry so that storage can grow first, then
 * string_to_sequence fills it. append_sequence only adds a check before append_text, which raises
 * the counts and takes them back on failure.
 */
#include "commands/alignment/append_sequence_module.h"

#include <algorithm>
#include <string>

#include "common/residues_common.h"
#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

namespace append_sequence_module {

// With / as the break and - as the gap, "AC-/D" gives nres 3, nseg 2 and npos 4. An empty text
// still has one segment.
void count_nres_nseg_naln(std::string_view text, int& nres, int& nseg, int& npos) {
  text = kor::trim_right(text);
  nres = 0;
  nseg = 1;
  npos = 0;
  for (char c : text) {
    if (c == residues_common.brk1) {
      ++nseg;
    } else {
      ++npos;
      if (c != residues_common.gap1) ++nres;
    }
  }
}

void string_to_sequence(std::string_view text, memory_sequence::sequence& seq, int nres, int nseg, alignment& aln,
                        int n, const libraries& libs, int& ierr) {
  ierr = 0;
  text = kor::trim_right(text);
  seq.nres = nres;
  seq.nseg = nseg;
  // amaxsequence gets only seq, so nres and nseg are stored before it is called.
  if (nres > seq.maxres || nseg > seq.maxseg) alloc_routines::amaxsequence(seq);
  atom_residue_routines::assign_segids(seq.segid, nseg);
  int s = 1, r = 0, p = 0;
  seq.iress1(1) = 1;
  for (int i = 1; i <= static_cast<int>(text.size()); ++i) {
    const char c = text[static_cast<size_t>(i - 1)];
    if (c == residues_common.brk1) {
      // For "AC/D" segment 1 covers residues 1 to 2 and segment 2 residue 3 alone. A segment
      // without residues ends one before its start.
      seq.iress2(s) = r;
      ++s;
      if (s <= nseg) seq.iress1(s) = r + 1;
      continue;
    }
    ++p;
    aln.caln(p, n).s[0] = c;
    if (c == residues_common.gap1) {
      aln.ialn(p, n) = 0;
      continue;
    }
    ++r;
    const int t = atom_residue_routines::ichr2int(c, libs);
    seq.irestyp(r) = t;
    if (t == 0) {
      // Reports i, the place in the text with breaks counted, not the alignment position p.
      io_routines::wrtmsg(375, "string_to_sequence", {.I = {i, 1}, .S = {std::string_view(&c, 1)}});
      ierr = 1;
      return;
    }
    aln.invaln(r, n) = p;
    aln.ialn(p, n) = r;
  }
  if (s <= nseg) seq.iress2(s) = r;
  seq.chnrng[0] = seq.segid(1).view().substr(0, 1);
  seq.chnrng[1] = seq.segid(nseg).view().substr(0, 1);
  seq.resrng[0] = "1";
  // "+N": N residues from the first; a count of five digits has no room.
  seq.resrng[1] = nres < 10000 ? std::string(1, '+').append(std::to_string(nres)) : std::string("LAST");
  // The row beyond the text holds gaps.
  for (int k = p + 1; k <= aln.maxaln; ++k) {
    aln.ialn(k, n) = 0;
    aln.caln(k, n).s[0] = residues_common.gap1;
  }
}

void append_sequence(alignment& aln, std::string_view text, const libraries& libs, int& ierr) {
  ierr = 0;
  int nres = 0, nseg = 0, npos = 0;
  count_nres_nseg_naln(text, nres, nseg, npos);
  // An entry without residues would be aligned as a row of gaps only.
  if (nres == 0) {
    io_routines::wrtmsg(817, "append_sequence");
    ierr = 1;
    return;
  }
  append_text(aln, text, libs, ierr);
}

void append_text(alignment& aln, std::string_view text, const libraries& libs, int& ierr) {
  ierr = 0;
  int nres = 0, nseg = 0, npos = 0;
  count_nres_nseg_naln(text, nres, nseg, npos);
  const int naln0 = aln.naln;
  const int n = ++aln.nseq;
  aln.naln = std::max(aln.naln, npos);
  if (aln.maxaln < aln.naln || aln.maxseq < aln.nseq) alloc_routines::amaxalignment(aln);
  string_to_sequence(text, aln.seq(n), nres, nseg, aln, n, libs, ierr);
  if (ierr) {
    // Only the counts are restored; grown storage and the partly filled row stay, beyond nseq.
    --aln.nseq;
    aln.naln = naln0;
    return;
  }
  auto& seq = aln.seq(n);
  auto& as = aln.alnseq(n);
  // The record may hold values from an earlier entry, so each of these is overwritten.
  aln.struc(n).present = false;
  cstring_assign(seq.prottyp, "sequence");
  cstring_assign(seq.name, "undefined");
  cstring_assign(seq.source, "undefined");
  cstring_assign(as.atom_file, "");
  as.code = "";
  as.isread = true;
  seq.resol = -1.0f;
  seq.rfactor = -1.0f;
}

}  // namespace append_sequence_module
