/*
 * Turns the two code lists into entry indexes, finds the stretch covered by the base entries by
 * scanning from both ends, and blanks the edited entries outside it. Each edited entry is then
 * repaired in turn. Its first and last remaining residues, still in the old numbering, pick the
 * new range from the atom file and cut the segments. The numbers in its row are shifted to start
 * at 1 only after that file lookup has used them.
 */
#include "commands/alignment/edit_alignment_module.h"

#include <algorithm>
#include <vector>

#include "commands/alignment/read_alignment_module.h"
#include "common/residues_common.h"
#include "exported/dstr.h"
#include "exported/kor_filename.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace edit_alignment_module {

namespace {

using memory_alignment::alignment;

bool first_code_has(kor::ftext_list codes, std::string_view word) {
  return codes.count >= 1 && string_routines::strgin(codes.at1(1), word);
}

// The first residue index in the entry's row (0 when none) and the last.
void residue_bounds(const alignment& aln, int e, int& first, int& last) {
  // Relies on residue numbers rising along the row: 0 0 3 4 0 5 gives first 3 and last 5.
  first = 0;
  last = 0;
  for (int k = 1; k <= aln.naln; ++k) {
    const int r = aln.ialn(k, e);
    if (r < 1) continue;
    if (first == 0) first = r;
    last = r;
  }
}

// Re-reads the start and end of the entry's range from its atom file for
// the residues first..last of its old range.
void renumber_range(alignment& aln, int e, int first, int last, const io_data& io,
                    memory_libraries::libraries& libs, int& ierr) {
  char* path = nullptr;
  pdbnam(io.atom_files_directory, aln.alnseq(e).atom_file, path, ierr);
  if (ierr) return;
  auto& seq = aln.seq(e);
  kor::garray<kor::chr, 1> code{1}, resnum{5}, chain{1};
  int nfile = 0;
  const std::string_view rr[2] = {seq.resrng[0].view(), seq.resrng[1].view()};
  const std::string_view cr[2] = {seq.chnrng[0].view(), seq.chnrng[1].view()};
  read_alignment_module::rdseqpdb(path, aln, nfile, code, resnum, chain, rr, cr, io, ierr, libs);
  // The lists hold nfile residues of the old range, so a larger last would index past their end.
  if (ierr == 0 && last > nfile) {
    io_routines::wrtmsg(798, "edit_alignment", {.I = {e, last, nfile}, .S = {path}});
    ierr = 1;
  }
  cstring_free(path);
  if (ierr) return;
  seq.resrng[0] = resnum(first);
  seq.chnrng[0] = chain(first);
  seq.resrng[1] = resnum(last);
  seq.chnrng[1] = chain(last);
}

// The segments of the residues first..last, renumbered from 1.
void cut_segments(memory_sequence::sequence& seq, int first, int last) {
  // Kept segments are packed towards the front; ns never passes s, so no segment is overwritten
  // before it is read. With first 11 and last 50, segments 1-20 and 21-60 become 1-10 and 11-40.
  // An entry left without residues (first 0) ends with no segments.
  int ns = 0;
  for (int s = 1; s <= seq.nseg; ++s) {
    const int a = std::max(seq.iress1(s), first), b = std::min(seq.iress2(s), last);
    if (first == 0 || a > b) continue;
    ++ns;
    if (ns != s) seq.segid(ns).assign(seq.segid(s));
    seq.iress1(ns) = a - first + 1;
    seq.iress2(ns) = b - first + 1;
  }
  seq.nseg = ns;
}

}  // namespace

void edit_alignment(alignment& aln, const io_data& io, memory_libraries::libraries& libs, int overhang,
                    kor::ftext_list edit_codes, kor::ftext_list base_codes, int minbase, int& ierr) {
  ierr = 0;
  const int nseq = aln.nseq;
  std::vector<int> edited, base;
  if (first_code_has(edit_codes, "all")) {
    for (int i = 1; i <= nseq; ++i) edited.push_back(i);
  } else if (first_code_has(edit_codes, "last")) {
    if (nseq >= 1) edited.push_back(nseq);
  } else {
    for (int c = 1; c <= std::min(nseq, edit_codes.count); ++c) {
      const int i = compare_routines::find_aln_code(edit_codes.at1(c), aln);
      if (i > 0) edited.push_back(i);
    }
  }
  if (first_code_has(base_codes, "all")) {
    for (int i = 1; i <= nseq; ++i) base.push_back(i);
  } else if (first_code_has(base_codes, "rest")) {
    // Needs the finished edited list, so the edited codes are resolved first.
    for (int i = 1; i <= nseq; ++i)
      if (std::find(edited.begin(), edited.end(), i) == edited.end()) base.push_back(i);
  } else {
    for (int c = 1; c <= base_codes.count && static_cast<int>(base.size()) < nseq; ++c) {
      const int i = compare_routines::find_aln_code(base_codes.at1(c), aln);
      if (i > 0) base.push_back(i);
    }
  }
  // A minbase of 0 is met at the very first position from either end, so nothing is cut.
  const int m = minbase < 0 ? static_cast<int>(base.size()) : minbase;

  // The kept stretch.
  const int naln = aln.naln;
  // Counts base entries that have had a residue so far, not those that have one at position p.
  // With two base entries covering 3-40 and 7-35 and m 2, the scans stop at 7 and 35; an overhang
  // of 2 widens that to 5-37. If m is never reached, the fallback keeps that end of the alignment
  // whole.
  auto scan = [&](int from, int to, int step, int fallback) {
    std::vector<char> seen(base.size(), 0);
    int count = 0;
    for (int p = from; step > 0 ? p <= to : p >= to; p += step) {
      for (size_t b = 0; b < base.size(); ++b)
        if (!seen[b] && aln.ialn(p, base[b]) >= 1) {
          seen[b] = 1;
          ++count;
        }
      if (count >= m) return p;
    }
    return fallback;
  };
  int start = scan(1, naln, 1, 1);
  int end = scan(naln, 1, -1, naln);
  start = std::max(1, start - overhang);
  end = std::min(naln, end + overhang);

  const char gap = residues_common.gap1;
  for (int e : edited)
    for (int p = 1; p <= naln; ++p)
      if (p < start || p > end) {
        aln.ialn(p, e) = 0;
        aln.caln(p, e).s[0] = gap;
      }

  for (int e : edited) {
    int first = 0, last = 0;
    residue_bounds(aln, e, first, last);
    if (getdata_routines::sequence_has_structure(aln.seq(e)) && first > 0) {
      renumber_range(aln, e, first, last, io, libs, ierr);
      if (ierr) return;
    }
    // Residue first becomes 1. The bound is aln.naln and not the earlier naln because rmempty may
    // have shortened the alignment while handling the previous entry.
    if (first > 0)
      for (int p = 1; p <= aln.naln; ++p)
        if (aln.ialn(p, e) > 0) aln.ialn(p, e) = aln.ialn(p, e) - first + 1;
    cut_segments(aln.seq(e), first, last);
    compare_routines::rmempty(aln, aln.maxaln, aln.nseq);
    compare_routines::ninvtyp(aln, aln.nseq, libs);
  }
}

}  // namespace edit_alignment_module
