/*
 * Appends a model to the alignment in a fixed order: entry count and capacity first, then the
 * sequence, the positions, the names and range, and last the coordinates. The references to the
 * new entry are taken once the alignment has room for it, and the entry's own tables are sized
 * from counts set just before, so the copy loops that follow depend on both steps. Afterwards the
 * entry is number nseq.
 */
#include "commands/alignment/sequence_to_ali_module.h"

#include <algorithm>
#include <string>

#include "common/residues_common.h"
#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"

namespace sequence_to_ali_module {

void sequence_to_ali(memory_alignment::alignment& aln, const memory_sequence::sequence& mseq,
                     const memory_coordinates::coordinates& cd, std::string_view atom_file, std::string_view code,
                     const memory_libraries::libraries& libs) {
  const int nres = mseq.nres, nseg = mseq.nseg, natm = cd.natm;
  const int n = ++aln.nseq;
  if (nres > aln.maxaln || aln.nseq > aln.maxseq) {
    aln.maxaln = std::max(aln.maxaln, nres);
    alloc_routines::amaxalignment(aln);
  }
  auto& seq = aln.seq(n);
  auto& st = aln.struc(n);
  auto& as = aln.alnseq(n);
  seq.nseg = nseg;
  seq.nres = nres;
  st.cd.natm = natm;
  st.cd.natmall = natm;
  if (!st.acc.allocated() || natm > st.cd.maxatm || nres > seq.maxres || nseg > seq.maxseg)
    alloc_routines::amaxstructure(st, seq);
  for (int s = 1; s <= nseg; ++s) {
    seq.segid(s).assign(mseq.segid(s));
    seq.iress1(s) = mseq.iress1(s);
    seq.iress2(s) = mseq.iress2(s);
  }
  for (int r = 1; r <= nres; ++r) seq.irestyp(r) = mseq.irestyp(r);

  int k = 0;
  // Bounds are clamped to 1..nres, so a segment without residues adds no position. Segments 1-3
  // and 4-5 give residues 1 to 5 the positions 1 to 5.
  for (int s = 1; s <= nseg; ++s)
    for (int r = std::max(seq.iress1(s), 1); r <= std::min(seq.iress2(s), nres); ++r) {
      ++k;
      aln.ialn(k, n) = r;
      aln.invaln(r, n) = k;
      aln.caln(k, n).s[0] = atom_residue_routines::int2chr(seq.irestyp(r), libs);
    }
  // Everything up to the capacity becomes a gap, so a model of 6 residues in an alignment of 10
  // positions ends in 4 gaps.
  for (int p = k + 1; p <= aln.maxaln; ++p) {
    aln.ialn(p, n) = 0;
    aln.caln(p, n).s[0] = residues_common.gap1;
  }
  aln.naln = std::max(aln.naln, k);

  as.code = code.substr(0, std::min<size_t>(code.size(), 40));
  std::string file(kor::trim_right(atom_file));
  if (as.code.trimmed().empty()) as.code = std::string_view(file).substr(0, std::min<size_t>(file.size(), 40));
  if (file.empty()) file = std::string(as.code.trimmed());
  if (file.empty()) io_routines::wrtmsg(338, "sequence_to_ali", {.I = {n}});
  cstring_assign(as.atom_file, file.c_str());

  cstring_assign(seq.prottyp, "structureX");
  cstring_assign(seq.name, mseq.name);
  cstring_assign(seq.source, mseq.source);
  as.isread = true;
  seq.resol = mseq.resol;
  seq.rfactor = mseq.rfactor;

  // A model without chains or residues has a blank range.
  seq.chnrng[0] = nseg >= 1 ? seq.segid(1).view().substr(0, 1) : std::string_view();
  seq.chnrng[1] = nseg >= 1 ? seq.segid(nseg).view().substr(0, 1) : std::string_view();
  seq.resrng[0] = nres >= 1 ? cd.resnum(1) : std::string_view();
  // A model of 120 residues gets "+120", a count instead of a residue number; "+9999" is the
  // longest such text, with five characters.
  if (nres < 10000)
    seq.resrng[1] = std::string(1, '+').append(std::to_string(nres));
  else
    seq.resrng[1] = cd.resnum(nres);

  for (int r = 1; r <= nres; ++r) {
    st.cd.resnum(r).assign(cd.resnum(r));
    st.cd.iatmr1(r) = cd.iatmr1(r);
  }
  for (int a = 1; a <= natm; ++a) {
    st.cd.x(a) = cd.x(a);
    st.cd.y(a) = cd.y(a);
    st.cd.z(a) = cd.z(a);
    st.cd.biso(a) = cd.biso(a);
    st.cd.occ(a) = cd.occ(a);
    st.cd.atmnam(a).assign(cd.atmnam(a));
    st.cd.element(a).assign(cd.element(a));
    st.cd.iresatm(a) = cd.iresatm(a);
  }
  st.resolve = false;
  st.present = true;
  // Only coordinates were copied, so kind 1 alone is set for the entry and kinds 2 to 6 are
  // cleared.
  getdata_routines::setmem(1, n, true, aln);
  for (int kind = 2; kind <= 6; ++kind) getdata_routines::setmem(kind, n, false, aln);
}

}  // namespace sequence_to_ali_module
