/*
 * Averages superposed structures into one framework, reports how far the entries lie from it, and
 * keeps the alignment tables that this work and the matrix reports rest on. The tables are tied
 * together: ialn gives the residue at a position (below 1 for none), invaln gives the position of
 * a residue, and caln holds the letters. Routines that move positions or renumber residues leave
 * the related tables to be rebuilt, for which ninvtyp goes from letters to types and rstaln from
 * types to letters. A framework is made by mkfrw and then read by wrvertaln, which finds its
 * points through column f of invaln. Residues, positions and entries count from 1, while the raw
 * arrays beneath them start at 0.
 */
#include "routines/comparison/compare_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "routines/text/string_routines.h"
#include "routines/text/token_routines.h"
#include "memory/alloc_routines.h"
#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "common/io_routines.h"
#include "exported/log_routines.h"

namespace compare_routines {

using namespace algebra_routines;

namespace {

// The cast widens the column offset before the multiplication, so a large table does not overflow
// int. With maxaln 100, cell(3, 2) is element 2 + 100 = 102.
inline int& cell(int* t, int maxaln, int i, int j) { return t[(i - 1) + static_cast<std::ptrdiff_t>(maxaln) * (j - 1)]; }
inline int cell(const int* t, int maxaln, int i, int j) {
  return t[(i - 1) + static_cast<std::ptrdiff_t>(maxaln) * (j - 1)];
}
inline char cell(const char* t, int maxaln, int i, int j) {
  return t[(i - 1) + static_cast<std::ptrdiff_t>(maxaln) * (j - 1)];
}

// The representative atom of residue r of the entry when it has one with
// defined coordinates, else 0 (also for a residue or atom beyond the
// entry's arrays).
int usable_atom(const frw_entry& e, int r) {
  // This test comes before idsta1 is indexed, and it also turns a gap, stored as 0 in ialn, into
  // "no atom".
  if (r < 1 || r > e.nres) return 0;
  int a = e.idsta1[r - 1];
  if (a < 1 || a > e.natm) return 0;
  if (!defined_r(e.x[a - 1]) || !defined_r(e.y[a - 1]) || !defined_r(e.z[a - 1])) return 0;
  return a;
}

}  // namespace

// Works in three passes: number the selected positions, average the atoms at each of them, then
// fill the points that had no atoms. The second pass finds its positions through the inverse
// column written by the first, and the third needs all the averages in place because it looks
// ahead as well as back.
void mkfrw_arrays(int f, int nslots, int naln, int maxaln, int* ialn, int* invaln, int n, const frw_entry* entries,
                  position_predicate pred, frw_points& fw, int& ierr) {
  ierr = 0;
  if (f > nslots || f < 1) {
    io_routines::wrtmsg(247, "mkfrw", {.I = {nslots, f}});
    ierr = 1;
    return;
  }
  // At most naln positions can be selected, so this capacity is enough for the writes below, which
  // carry no check of their own.
  KOR_ASSERT(fw.capacity >= naln);

  fw.nres = 0;
  for (int i = 1; i <= naln; ++i) {
    if (pred(i, ialn, maxaln, n)) {
      // With positions 2, 4 and 5 of 5 selected, column f of ialn becomes 0 1 0 2 3 and column f
      // of invaln starts 2 4 5. Elements of invaln beyond nres keep what they held, so readers
      // must stop at nres.
      ++fw.nres;
      cell(ialn, maxaln, i, f) = fw.nres;
      cell(invaln, maxaln, fw.nres, f) = i;
      // A framework residue has a single point, so residue k is represented by atom k.
      fw.idsta1[fw.nres - 1] = fw.nres;
    } else {
      cell(ialn, maxaln, i, f) = 0;
    }
  }

  const int nres = fw.nres;
  for (int k = 1; k <= nres; ++k) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    // c counts the atoms that really contributed. If one of three entries has a gap here, the sums
    // are divided by 2 and the mean is not pulled towards the origin.
    int p = cell(invaln, maxaln, k, f), c = 0;
    for (int j = 1; j <= n; ++j) {
      const frw_entry& e = entries[j - 1];
      int a = usable_atom(e, cell(ialn, maxaln, p, j));
      if (a < 1) continue;
      sx += e.x[a - 1];
      sy += e.y[a - 1];
      sz += e.z[a - 1];
      ++c;
    }
    if (c > 0) {
      float fc = static_cast<float>(c);
      fw.x[k - 1] = sx / fc;
      fw.y[k - 1] = sy / fc;
      fw.z[k - 1] = sz / fc;
    } else {
      // An undefined x alone marks the hole; the filling pass tests x and never looks at y or z
      // for this.
      fw.x[k - 1] = undefined_real;
      fw.y[k - 1] = 0.0f;
      fw.z[k - 1] = 0.0f;
    }
  }

  // Holes take the midpoint of their defined neighbours, or a copy of the
  // one they have; a filled point counts as defined for the next holes.
  for (int k = 1; k <= nres; ++k) {
    // Going upwards makes a wide hole lean towards its far end. With x = 0 at point 1, x = 8 at
    // point 4 and holes between, point 2 becomes (0 + 8) / 2 = 4 and point 3 then becomes (4 + 8)
    // / 2 = 6.
    if (defined_r(fw.x[k - 1])) continue;
    io_routines::wrtmsg(326, "mkfrw", {.I = {k}});
    int kprev = undefined_int, knext = undefined_int;
    for (int i = k - 1; i >= 1; --i)
      if (defined_r(fw.x[i - 1])) {
        kprev = i;
        break;
      }
    for (int i = k + 1; i <= nres; ++i)
      if (defined_r(fw.x[i - 1])) {
        knext = i;
        break;
      }
    if (defined_i(kprev) && defined_i(knext)) {
      fw.x[k - 1] = (fw.x[kprev - 1] + fw.x[knext - 1]) * 0.5f;
      fw.y[k - 1] = (fw.y[kprev - 1] + fw.y[knext - 1]) * 0.5f;
      fw.z[k - 1] = (fw.z[kprev - 1] + fw.z[knext - 1]) * 0.5f;
    } else if (defined_i(kprev)) {
      fw.x[k - 1] = fw.x[kprev - 1];
      fw.y[k - 1] = fw.y[kprev - 1];
      fw.z[k - 1] = fw.z[kprev - 1];
    } else if (defined_i(knext)) {
      fw.x[k - 1] = fw.x[knext - 1];
      fw.y[k - 1] = fw.y[knext - 1];
      fw.z[k - 1] = fw.z[knext - 1];
    } else {
      // Reached when no point on either side is defined; the origin stands in so that the
      // coordinates hold numbers.
      io_routines::wrtmsg(325, "mkfrw", {.I = {k}});
      fw.x[k - 1] = fw.y[k - 1] = fw.z[k - 1] = 0.0f;
    }
  }
}

// The test for k = 1 comes first because the element before it does not exist. For positions 4, 5,
// 8, residue 2 continues the run (5 - 4 = 1) and residue 3 starts a new one (8 - 5 = 3).
bool frwbrk(const int* invaln_f, int k) { return k == 1 || invaln_f[k - 1] - invaln_f[k - 2] >= 2; }

// Walks the framework residues in order, takes each one's position from column f of invaln, and
// builds the statistics and the residue texts in one pass over the entries. The column widths of
// header, rows and separator are tied together, so a change to one needs the same change in the
// others.
void wrvertaln_arrays(int n, const int* ialn, const int* invaln, const char* caln, int maxaln,
                      const std::string_view* codes, const frw_entry* entries, int f, int fnres, const float* fx,
                      const float* fy, const float* fz) {
  std::string line =
      "# Sequence alignment of the structurally conserved regions\\n"
      "# [average distance and standard deviation are with respect\\n"
      "#  to the framework (i.e., average structure)]\\n"
      "#\\n"
      "#  N av ds st dv   ";
  // Six characters of code and a blank make the seven columns that an entry also takes in the rows
  // below: one letter, five characters of residue number and a blank.
  for (int j = 0; j < n; ++j) {
    kor::fchar<6> code(codes[j]);
    line.append(code.view());
    line += ' ';
  }
  log_routines::logout(line);

  // The length matches a full row: 19 columns before the entries and 7 for each of them. With
  // three entries that is 2 + 17 + 21 = 40 characters.
  const std::string separator = "# " + std::string(static_cast<std::size_t>(7 * (n > 0 ? n : 0) + 17), '=');
  const int* invaln_f = invaln + static_cast<std::ptrdiff_t>(maxaln) * (f - 1);
  std::vector<float> dists;
  dists.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int k = 1; k <= fnres; ++k) {
    if (frwbrk(invaln_f, k)) log_routines::logout(separator);
    const int p = invaln_f[k - 1];
    // The star survives only while the entries' letters equal that of entry 1. Letters are
    // compared, not residues, so a gap against a residue clears it.
    char mark = '*';
    dists.clear();
    std::string entries_text;
    for (int j = 1; j <= n; ++j) {
      const frw_entry& e = entries[j - 1];
      const int r = cell(ialn, maxaln, p, j);
      const int a = usable_atom(e, r);
      // Entries without a usable atom add no distance, yet their letter and residue number are
      // still printed.
      if (a >= 1) dists.push_back(dist1(e.x[a - 1], e.y[a - 1], e.z[a - 1], fx[k - 1], fy[k - 1], fz[k - 1]));
      const char ch = cell(caln, maxaln, p, j);
      if (ch != cell(caln, maxaln, p, 1)) mark = ' ';
      entries_text += ch;
      // The number texts lie end to end without terminators, so the length must be given: residue
      // 3 starts at offset 10 and takes 5 characters.
      if (r >= 1)
        entries_text.append(e.resnum + 5 * static_cast<std::ptrdiff_t>(r - 1), 5);
      else
        entries_text.append(5, ' ');
      entries_text += ' ';
    }
    line = format_routines::fformat("(i4)", {k});
    line += ' ';
    // The text is 11 characters long, the same as the two f5.3 fields with their blank, so the
    // columns after it stay in line.
    if (dists.empty()) {
      line += "NO SEL ATMS";
    } else {
      const int nd = static_cast<int>(dists.size());
      line += format_routines::fformat("(f5.3,1x,f5.3)", {aver1(dists.data(), nd), rmsq5(dists.data(), nd)});
    }
    line += ' ';
    line += mark;
    line += ' ';
    line += entries_text;
    log_routines::logout(line);
  }
  log_routines::logout(separator);
}

namespace {

// The entry's template structure as the framework routines read it.
frw_entry entry_of(const memory_alignment::alignment& aln, int j) {
  const memory_structure::structure& s = aln.struc(j);
  frw_entry e;
  e.x = s.cd.x.data();
  e.y = s.cd.y.data();
  e.z = s.cd.z.data();
  // The counts are cut to what the arrays really hold, which lets usable_atom rely on natm and
  // nres as its bounds.
  e.natm = std::min(s.cd.natm, s.cd.x.ub());
  e.idsta1 = s.idsta1.data();
  e.nres = std::min(aln.seq(j).nres, std::min(s.idsta1.ub(), s.cd.resnum.ub()));
  e.resnum = s.cd.resnum.data();
  return e;
}

std::vector<frw_entry> entries_of(const memory_alignment::alignment& aln, int n) {
  // Checked first because entry_of indexes both entry arrays with j.
  KOR_ASSERT(n <= aln.struc.ub() && n <= aln.seq.ub());
  std::vector<frw_entry> e;
  e.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int j = 1; j <= n; ++j) e.push_back(entry_of(aln, j));
  return e;
}

}  // namespace

// Prepares the storage of entry f, hands raw pointers to mkfrw_arrays and stores the resulting
// length. The pointers are taken last, since growing the entry may move its arrays.
void mkfrw(int f, memory_alignment::alignment& aln, int n, position_predicate pred, int& ierr) {
  ierr = 0;
  const int nslots = aln.seq.ub();
  // The same test stands in mkfrw_arrays, but it is needed here too: struc(f) and seq(f) are
  // indexed before that call.
  if (f > nslots || f < 1) {
    io_routines::wrtmsg(247, "mkfrw", {.I = {nslots, f}});
    ierr = 1;
    return;
  }
  memory_structure::structure& s = aln.struc(f);
  memory_sequence::sequence& q = aln.seq(f);
  // A fresh entry has capacities but no arrays yet: the arrays themselves
  // must cover the alignment.
  if (s.cd.maxatm < aln.naln || q.maxres < aln.naln || s.cd.x.ub() < aln.naln || s.idsta1.ub() < aln.naln) {
    s.cd.maxatm = aln.naln;
    q.maxres = std::max(q.maxres, aln.naln);
    alloc_routines::amaxstructure(s, q);
  }
  // The _arrays form uses maxaln as the distance between columns, so the real row extents must be
  // equal to it; with another extent, the cells of later columns would be misplaced.
  KOR_ASSERT(aln.ialn.ub(1) == aln.maxaln && aln.invaln.ub(1) == aln.maxaln);
  // Taken after the allocation above, because an entry's pointers would otherwise refer to the
  // arrays as they were before it.
  std::vector<frw_entry> e = entries_of(aln, n);
  frw_points fw{s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), s.idsta1.data(),
                std::min(s.cd.x.ub(), s.idsta1.ub()), q.nres};
  mkfrw_arrays(f, nslots, aln.naln, aln.maxaln, aln.ialn.data(), aln.invaln.data(), n, e.data(), pred, fw, ierr);
  // The framework length becomes the residue count of entry f, which wrvertaln later passes on as
  // fnres.
  if (ierr == 0) q.nres = fw.nres;
}

void wrvertaln(int n, const memory_alignment::alignment& aln, int f) {
  KOR_ASSERT(f >= 1 && f <= aln.struc.ub() && f <= aln.seq.ub());
  std::vector<frw_entry> e = entries_of(aln, n);
  // The views point at the codes inside the alignment, which stays unchanged for the length of
  // this call.
  std::vector<std::string_view> codes;
  for (int j = 1; j <= n; ++j) codes.push_back(aln.alnseq(j).code.view());
  const memory_structure::structure& s = aln.struc(f);
  wrvertaln_arrays(n, aln.ialn.data(), aln.invaln.data(), aln.caln.data(), aln.maxaln, codes.data(), e.data(), f,
                   aln.seq(f).nres, s.cd.x.data(), s.cd.y.data(), s.cd.z.data());
}

// ===========================================================================
// Alignment bookkeeping
// ===========================================================================

namespace {

// An element of caln is a text, of which the first character is the alignment letter.
inline char letter(const alignment& aln, int k, int j) { return aln.caln(k, j)[0]; }
inline void set_letter(alignment& aln, int k, int j, char c) { aln.caln(k, j).s[0] = c; }
inline bool is_gap_or_blank(char c) { return c == residues_common.gap1 || c == ' '; }

// Grows the entry's segment arrays so that segment s fits (doubling).
void ensure_segments(memory_sequence::sequence& seq, int s) {
  if (s <= seq.maxseg) return;
  // The larger of the two is taken so that a capacity of 0 still grows: 0 with s = 1 gives 1, and
  // 4 with s = 5 gives 8. defseg calls this halfway through an entry and relies on the segments
  // already written.
  seq.maxseg = std::max(s, 2 * seq.maxseg);
  memory_sequence::alloc_sequence(seq);
}

}  // namespace

void require_alignment(const alignment& aln, std::string_view routine, int& ierr) {
  ierr = 0;
  if (aln.naln == 0 || aln.nseq == 0) {
    io_routines::wrtmsg(587, routine);
    ierr = 1;
  }
}

// Gives entries ifirst..nseq their starting values. names is indexed by the entry number itself,
// not counted from ifirst, so its first element belongs to entry 1.
void defaln(bool setrange, std::string_view type, alignment& aln, int ifirst, kor::ftext_list names) {
  for (int i = ifirst; i <= aln.nseq; ++i) {
    auto& seq = aln.seq(i);
    auto& as = aln.alnseq(i);
    cstring_assign_from_fortran(seq.prottyp, type);
    cstring_assign(seq.name, "undefined");
    cstring_assign(seq.source, "undefined");
    // The code serves as the atom file name unless names has a non-blank text for this entry.
    cstring_assign_from_fortran(as.atom_file, as.code.view());
    if (i <= names.count && kor::len_trim(names.at1(i)) > 0) cstring_assign_from_fortran(as.atom_file, names.at1(i));
    seq.resol = -1.0f;
    seq.rfactor = -1.0f;
    if (setrange) {
      seq.resrng[0] = "FIRST";
      seq.chnrng[0] = "@";
      seq.resrng[1] = "LAST";
      seq.chnrng[1] = " ";
    }
  }
}

// Cuts each entry into segments at its break letters. Residues are counted along the alignment, so
// the bounds agree with ialn only when its residues run 1, 2, 3 without holes. For two residues, a
// break and two more residues, the segments are 1..2 and 3..4.
void defseg(alignment& aln, int n, int ifirst) {
  const char brk = residues_common.brk1;
  for (int i = ifirst; i <= n; ++i) {
    auto& seq = aln.seq(i);
    ensure_segments(seq, 1);
    seq.segid(1).assign(seq.chnrng[0].view());
    seq.nseg = 1;
    seq.iress1(1) = 1;
    int c = 0;
    for (int k = 1; k <= aln.naln; ++k) {
      if (aln.ialn(k, i) >= 1) {
        ++c;
      } else if (letter(aln, k, i) == brk && c >= seq.iress1(seq.nseg)) {
        seq.iress2(seq.nseg) = c;
        ensure_segments(seq, seq.nseg + 1);
        ++seq.nseg;
        seq.iress1(seq.nseg) = c + 1;
      }
    }
    seq.iress2(seq.nseg) = c;
    // A break after the last residue has opened a segment that got nothing; it is dropped here. An
    // entry without residues ends with nseg 0 in the same way, as its segment would run 1..0.
    if (seq.iress2(seq.nseg) < seq.iress1(seq.nseg)) --seq.nseg;
  }
}

// Rebuilds residue count, inverse table and residue types from ialn and the letters. Elements of
// invaln for residues that are not in the alignment are left as they were.
void ninvtyp(alignment& aln, int n, const libraries& libs) {
  for (int j = 1; j <= n; ++j) {
    auto& seq = aln.seq(j);
    int nres = 0;
    // The last residue number met is taken as the count, which holds because residue numbers rise
    // along an entry.
    for (int k = 1; k <= aln.naln; ++k)
      if (aln.ialn(k, j) >= 1) nres = aln.ialn(k, j);
    seq.nres = nres;
    // The type array must reach nres before the loop below writes irestyp(r).
    if (nres > seq.maxres) {
      seq.maxres = nres;
      memory_sequence::alloc_sequence(seq);
    }
    for (int k = 1; k <= aln.naln; ++k) {
      const int r = aln.ialn(k, j);
      if (r < 1) continue;
      aln.invaln(r, j) = k;
      seq.irestyp(r) = atom_residue_routines::ichr2int(letter(aln, k, j), libs);
    }
  }
}

void ninvtyp2(const int32_t* ialn, int ld, int32_t* invaln, int npos, int nentries) {
  // Clearing the table first means that a residue found at no position reads 0. The max keeps a
  // negative entry count from giving a backward range.
  std::fill(invaln, invaln + static_cast<std::ptrdiff_t>(ld) * std::max(nentries, 0), 0);
  for (int j = 1; j <= nentries; ++j)
    for (int k = 1; k <= npos; ++k) {
      const int r = cell(ialn, ld, k, j);
      if (r >= 1) cell(invaln, ld, r, j) = k;
    }
}

// Goes the opposite way to ninvtyp: the stored types give the letters, and the inverse table is
// filled on the way. Positions without a residue get the gap letter, so break letters do not
// survive it.
void rstaln(alignment& aln, const libraries& libs) {
  const char gap = atom_residue_routines::int2chr(libs.igaptyp, libs);
  // int2chr of every type once (types 0..nrestyp; any other is int2chr's of 0).
  std::vector<char> code(static_cast<size_t>(std::max(libs.nrestyp, 0)) + 1);
  for (int t = 0; t <= libs.nrestyp; ++t) code[static_cast<size_t>(t)] = atom_residue_routines::int2chr(t, libs);
  // The first element of a column is addressed below, which needs at least one position.
  if (aln.naln < 1) return;
  // The entry's column of each table (column-major, the text one letter
  // every elen characters).
  const ptrdiff_t step = aln.caln.elen();
  for (int j = 1; j <= aln.nseq; ++j) {
    const memory_sequence::sequence& seq = aln.seq(j);
    const int32_t* col = &aln.ialn(1, j);
    char* letter = aln.caln(1, j).s;
    int32_t* inv = nullptr;
    const int32_t* type = nullptr;
    for (int k = 1; k <= aln.naln; ++k, letter += step) {
      const int r = col[k - 1];
      if (r >= 1) {
        // The two pointers are taken at the first residue, so an entry that is all gaps never has
        // its inverse column or type array indexed.
        if (!inv) {
          inv = &aln.invaln(1, j);
          type = &seq.irestyp(1);
        }
        inv[r - 1] = k;
        // A type outside 0..nrestyp falls back to the letter of type 0 and never indexes past the
        // table.
        const int t = type[r - 1];
        *letter = code[t >= 0 && t <= libs.nrestyp ? static_cast<size_t>(t) : 0];
      } else {
        *letter = gap;
      }
    }
  }
}

// Like rstaln, but the letters come ready from a table indexed by residue and entry, with the same
// ld as the position tables. The element for row 3 of entry 2 with ld 50 is 3 + 50 = 53, counted
// from 1.
void rstaln2(const int32_t* ialn, int ld, int nentries, int npos, kor::ftext_list letters, int32_t* invaln,
             kor::ftext_array text, const libraries& libs) {
  const char gap = atom_residue_routines::int2chr(libs.igaptyp, libs);
  for (int k = 1; k <= npos; ++k)
    for (int j = 1; j <= nentries; ++j) {
      const int r = cell(ialn, ld, k, j);
      kor::ftext t = text.at1(k + ld * (j - 1));
      if (r >= 1) {
        cell(invaln, ld, r, j) = k;
        t.assign(letters.at1(r + ld * (j - 1)));
      } else {
        t.assign(std::string_view(&gap, 1));
      }
    }
}

// Splits at the first colon: "12:A" gives residue number 12 and chain A, and "12:" gives a blank
// chain. Without a colon, or with nothing before it, both outputs stay unchanged and ierr is 1.
void rngchn(kor::ftext chain, kor::ftext resnum, std::string_view spec, int& ierr) {
  ierr = 0;
  const size_t p = spec.find(':');
  if (p == std::string_view::npos || p == 0) {
    io_routines::wrtmsg(287, "rngchn", {.S = {kor::trim_right(spec)}});
    ierr = 1;
    return;
  }
  chain.assign(spec.substr(p + 1));
  resnum.assign(spec.substr(0, p));
}

// Grows the rows only, with 30 to spare so that repeated small growth does not reallocate at every
// call: 100 rows asked to hold 101 become 131. The column bounds stay, and a table not yet
// allocated gets the empty range 1..0.
void expand_ialn(kor::garray<int32_t, 2>& table, int n, int* newsize) {
  const int u = table.ub(1);
  if (u < n) {
    const int l2 = table.allocated() ? table.lb(2) : 1;
    const int u2 = table.allocated() ? table.ub(2) : 0;
    table.resize({1, l2}, {n + 30, u2}, true, "expand_ialn", "ialn", nullptr, true);
  }
  if (newsize) *newsize = table.ub(1);
}

// An empty range of entries counts as only gaps.
bool onlygaps(const alignment& aln, int k, int first, int last) {
  for (int j = first; j <= last; ++j)
    if (aln.ialn(k, j) > 0) return false;
  return true;
}

void allocate_aln_predss(alignment& aln) {
  // The two arrays are allocated together here, so the state of iconf answers for pred_ss as well.
  if (aln.iconf.allocated()) return;
  memory_array::alloc2int(aln.iconf, 1, aln.maxaln, 1, aln.maxseq, false, "allocate_aln_predss", "iconf");
  memory_array::alloc2chr(aln.pred_ss, 1, aln.maxaln, 1, aln.maxseq, false, "allocate_aln_predss", "pred_ss");
}

// Returns the first entry that matches, or 0 when none does. A blank code is turned away before
// the search.
int find_aln_code(std::string_view code, const alignment& aln) {
  if (kor::len_trim(code) == 0) return 0;
  for (int i = 1; i <= aln.nseq; ++i)
    if (string_routines::indexw(aln.alnseq(i).code.view(), code) > 0) return i;
  return 0;
}

// ---- positions --------------------------------------------------------------

void rm3empty(int32_t* tab, int ld, int nentries, int& npos, int32_t* map) {
  if (map) std::fill(map, map + std::max(ld, 0), 0);
  int c = 0;
  for (int k = 1; k <= npos; ++k) {
    bool any = false;
    for (int j = 1; j <= nentries && !any; ++j) any = cell(tab, ld, k, j) >= 1;
    if (!any) continue;
    ++c;
    if (c != k)
      for (int j = 1; j <= nentries; ++j) cell(tab, ld, c, j) = cell(tab, ld, k, j);
    if (map) map[k - 1] = c;
  }
  npos = c;
  // Rows after the new end are cleared up to ld, so no copy of a moved row remains there.
  for (int j = 1; j <= nentries; ++j)
    for (int k = c + 1; k <= ld; ++k) cell(tab, ld, k, j) = 0;
}

// Judges a position by its letters and not by ialn, so one with nothing but a break letter is
// kept. Only ialn and the letters move; invaln still holds the old positions afterwards and has to
// be rebuilt before it is used.
void rmempty(alignment& aln, int ld, int n) {
  const char gap = residues_common.gap1;
  int c = 0;
  for (int k = 1; k <= aln.naln; ++k) {
    bool keep = false;
    for (int j = 1; j <= n && !keep; ++j) keep = !is_gap_or_blank(letter(aln, k, j));
    if (!keep) continue;
    ++c;
    if (c != k)
      for (int j = 1; j <= n; ++j) {
        aln.ialn(c, j) = aln.ialn(k, j);
        set_letter(aln, c, j, letter(aln, k, j));
      }
  }
  aln.naln = c;
  for (int j = 1; j <= n; ++j)
    for (int k = c + 1; k <= ld; ++k) {
      aln.ialn(k, j) = 0;
      set_letter(aln, k, j, gap);
    }
}

// Packs each entry on its own towards position 1, so afterwards a row no longer holds residues
// that were aligned with each other. Breaks and blanks are kept, and naln is left alone.
void rm2empty(alignment& aln, int ld, int n) {
  const char gap = residues_common.gap1;
  for (int j = 1; j <= n; ++j) {
    int c = 0;
    for (int k = 1; k <= aln.naln; ++k) {
      if (letter(aln, k, j) == gap) continue;
      ++c;
      aln.ialn(c, j) = aln.ialn(k, j);
      set_letter(aln, c, j, letter(aln, k, j));
    }
    for (int k = c + 1; k <= ld; ++k) {
      aln.ialn(k, j) = 0;
      set_letter(aln, k, j, gap);
    }
  }
}

// defseg finds the segments from these letters, so it has to run before they are turned into gaps.
void clean_breaks(alignment& aln, int n) {
  const char gap = residues_common.gap1, brk = residues_common.brk1;
  for (int j = 1; j <= n; ++j)
    for (int k = 1; k <= aln.naln; ++k)
      if (letter(aln, k, j) == brk) set_letter(aln, k, j, gap);
}

namespace {
// Opens a row of fill at each position whose flag is 0. With rows a b, flags 1 0 1 and n = 3, the
// table becomes a, fill, b and npos goes from 2 to 3. The number of nonzero flags must be the npos
// passed in.
template <class T>
void disperse_t(const int32_t* flags, T* tab, int n, int ld, int nentries, int& npos, T fill,
                std::string_view routine, int& ierr) {
  ierr = 0;
  auto at = [&](int k, int j) -> T& { return tab[(k - 1) + static_cast<std::ptrdiff_t>(ld) * (j - 1)]; };
  if (n > ld) {
    io_routines::wrtmsg(247, routine, {.I = {n, ld}, .S = {"final positions beyond the table"}});
    ierr = 1;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    if (flags[i - 1] != 0) continue;
    // Limiting the last row to ld - 1 keeps the target row k + 1 inside the column.
    const int last = std::min(npos, ld - 1);
    for (int j = 1; j <= nentries; ++j) {
      // Runs from the bottom up, so that a row is copied before the one above it is written over
      // it.
      for (int k = last; k >= i; --k) at(k + 1, j) = at(k, j);
      at(i, j) = fill;
    }
    ++npos;
  }
  // The flags and the incoming npos disagreed. The rows have been shifted by then, so a caller
  // that sees this error has a changed table and a changed npos.
  if (npos != n) {
    io_routines::wrtmsg(247, routine, {.I = {n, npos}});
    ierr = 1;
  }
}
}  // namespace

void disperse(const int32_t* flags, int32_t* tab, int n, int ld, int nentries, int& npos, int& ierr) {
  disperse_t<int32_t>(flags, tab, n, ld, nentries, npos, 0, "disperse", ierr);
}

// The fill is -1, which keeps an opened row apart from a real value of 0.
void disperse2(const int32_t* flags, float* tab, int n, int ld, int nentries, int& npos, int& ierr) {
  disperse_t<float>(flags, tab, n, ld, nentries, npos, -1.0f, "disperse2", ierr);
}

// Finds the next stretch of the last entry's residues that no other entry is aligned with. pos
// carries the scan between calls: start with 0 and pass it back unchanged until it returns -1.
// After aligned residue 10, the next aligned residue 15 with ext 2 gives start 9 and end 16;
// minlen and maxlen are compared with this extended length, 8.
void get_next_insertion(const alignment& aln, int& pos, int& start, int& end, int minlen, int maxlen, int ext) {
  const int t = aln.nseq;
  start = 0;
  end = 0;
  if (t >= 1 && pos >= 0) {
    const int nres = aln.seq(t).nres;
    // The reference residue: the last residue of the entry at or before the
    // starting position (0 before its first residue), so that stepping on
    // from a stop reports the next insertion whole.
    int ref = 0;
    for (int k = std::min(pos, aln.naln); k >= 1 && ref == 0; --k) ref = std::max(0, aln.ialn(k, t));
    while (pos < aln.naln) {
      ++pos;
      const int r = aln.ialn(pos, t);
      if (r < 1) continue;
      bool aligned = false;
      for (int j = 1; j < t && !aligned; ++j) aligned = aln.ialn(pos, j) >= 1;
      // Residues aligned with nothing are passed over until an aligned one closes the stretch. The
      // last position is let through, as nothing after it could close one.
      if (!aligned && pos != aln.naln) continue;
      if (r - ref > 1) {
        int s = std::max(1, ref + 1 - ext);
        int e = std::min(nres, r - 1 + ext);
        // The stretch is still open at the end of the alignment, so it runs to the entry's last
        // residue.
        if (pos == aln.naln && !aligned) e = nres;
        const int len = e - s + 1;
        if (len >= minlen && len <= maxlen) {
          start = s;
          end = e;
          return;
        }
      }
      // A stretch of unwanted length is left behind here, and the next one is measured from this
      // residue.
      ref = r;
    }
  }
  // Marks the end of the scan, with start and end both 0. A negative pos passed in comes straight
  // back to this point.
  pos = -1;
}

// Finds the next gap between two residues of the last entry, and uses pos like get_next_insertion.
// With residue 10 at position 12 and residue 11 at position 16, ext 1 gives 10..11 and ext 2 gives
// 9..12. The other entries are not looked at.
void get_next_deletion(const alignment& aln, int& pos, int& start, int& end, int ext) {
  const int t = aln.nseq;
  start = 0;
  end = 0;
  if (t >= 1 && pos >= 0 && pos < aln.naln) {
    const int nres = aln.seq(t).nres;
    // The reference position: the entry's last residue at or before the
    // starting position (0 before its first residue: leading gaps are no
    // deletion).
    int p = 0;
    for (int k = std::min(pos, aln.naln); k >= 1 && p == 0; --k)
      if (aln.ialn(k, t) >= 1) p = k;
    while (pos < aln.naln) {
      ++pos;
      const int r = aln.ialn(pos, t);
      if (r >= 1) {
        // A difference of 1 means neighbouring positions, so there is no gap between the two
        // residues.
        if (pos - p > 1 && p > 0) {
          start = std::max(1, aln.ialn(p, t) - ext + 1);
          end = std::min(nres, r + ext - 1);
          return;
        }
        p = pos;
      }
    }
  }
  pos = -1;
}

// ---- identity ---------------------------------------------------------------

int nidc(const alignment& aln, int i, int j) {
  const auto& ti = aln.seq(i).irestyp;
  const auto& tj = aln.seq(j).irestyp;
  const int ni = aln.seq(i).nres, nj = aln.seq(j).nres;
  int c = 0;
  for (int k = 1; k <= aln.naln; ++k) {
    const int a = aln.ialn(k, i), b = aln.ialn(k, j);
    // Residue numbers beyond nres are left out before the types are read, so the type arrays are
    // not indexed past the residue count.
    if (a > 0 && b > 0 && a <= ni && b <= nj && ti(a) == tj(b)) ++c;
  }
  return c;
}

// The same count as nidc on plain arrays: a and b are two columns of ialn, ta and tb the types of
// the two entries. Positions run from 0 here, but the residue numbers stored in them still start
// at 1.
int nidc2(const int32_t* a, const int32_t* b, const int32_t* ta, const int32_t* tb, int na, int nb, int n) {
  int c = 0;
  for (int k = 0; k < n; ++k) {
    const int x = a[k], y = b[k];
    if (x > 0 && y > 0 && x <= na && y <= nb && ta[x - 1] == tb[y - 1]) ++c;
  }
  return c;
}

// Packs three measures into one n by n table: identical positions above the diagonal, rounded
// percentages of the shorter entry below it, and the residue counts on it. For entries of 80 and
// 100 residues with 20 identities, at(i, j) is 20 and at(j, i) is 25.
void getidtable(const alignment& aln, int n, int32_t* table) {
  auto at = [&](int i, int j) -> int32_t& { return table[(i - 1) + static_cast<std::ptrdiff_t>(n) * (j - 1)]; };
  for (int i = 1; i <= n - 1; ++i) {
    for (int j = i + 1; j <= n; ++j) {
      const int c = nidc(aln, i, j);
      at(i, j) = c;
      const int shorter = std::min(aln.seq(i).nres, aln.seq(j).nres);
      // An entry without residues has no identity with anything: 0 per cent.
      at(j, i) = shorter > 0 ? static_cast<int32_t>(std::lround(100.0f * static_cast<float>(c) / static_cast<float>(shorter))) : 0;
    }
    at(i, i) = aln.seq(i).nres;
  }
  // The loop above stops at n - 1, so the last diagonal element is set here; the test covers n =
  // 0.
  if (n >= 1) at(n, n) = aln.seq(n).nres;
}

// Fills both halves with the same fraction of the shorter entry, 0.25 for 20 identities in 80
// residues, where getidtable stores 25.
void fidbin(alignment& aln, int n) {
  memory_array::alloc2real(aln.fractglsim, 1, n, 1, n, false, "fidbin", "fractglsim");
  for (int i = 1; i <= n; ++i) {
    aln.fractglsim(i, i) = 1.0f;
    for (int j = i + 1; j <= n; ++j) {
      // The lower limit of 1 keeps an entry without residues from causing a division by zero; its
      // fraction is then 0.
      const int shorter = std::max(1, std::min(aln.seq(i).nres, aln.seq(j).nres));
      const float f = static_cast<float>(nidc(aln, i, j)) / static_cast<float>(shorter);
      aln.fractglsim(i, j) = f;
      aln.fractglsim(j, i) = f;
    }
  }
}

// With no entries the answer is true, while onehere answers false.
bool allhere(int k, const int32_t* tab, int ld, int nentries) {
  for (int j = 1; j <= nentries; ++j)
    if (cell(tab, ld, k, j) < 1) return false;
  return true;
}

bool onehere(int k, const int32_t* tab, int ld, int nentries) {
  for (int j = 1; j <= nentries; ++j)
    if (cell(tab, ld, k, j) > 0) return true;
  return false;
}

// ---- description --------------------------------------------------------------

namespace {
// A stored string as a fixed text of n characters, left-adjusted, without
// trailing blanks.
std::string fixed_item(const char* s, size_t n) {
  std::string t = s ? std::string(s).substr(0, std::min(std::strlen(s), n)) : std::string();
  return std::string(kor::trim_both(t));
}
}  // namespace

void descaln(std::string_view file, const alignment& aln) {
  using format_routines::fformat;
  std::string fname(kor::trim_both(file));
  // The header message: its line is taken as long as the name needs.
  std::string head = "\\nRead the alignment from file       : " + fname +
                     "\\nTotal number of alignment positions: " + fformat("(i5)", {aln.naln}) +
                     "\\n\\n  #  Code        #_Res #_Segm PDB_code    Name\\n" + std::string(79, '-');
  log_routines::lognote(head);
  for (int i = 1; i <= aln.nseq; ++i) {
    const auto& seq = aln.seq(i);
    const auto& as = aln.alnseq(i);
    std::string code(kor::trim_both(as.code.view()));
    std::string atom = fixed_item(as.atom_file, 600);
    std::string name = fixed_item(seq.name, 80);
    std::string line = fformat("(i3,2x,a9,1x,2i7,1x,a11,1x,a)", {i, std::string_view(code), seq.nres, seq.nseg,
                                                                  std::string_view(atom), std::string_view(name)});
    // A long file or entry name may make the line longer; what goes to the log stops at 500
    // characters.
    log_routines::lognote(line.substr(0, 500));
  }
}

// ---- labelled matrix files and log tables -------------------------------------

namespace {

// Appends the value under the format, with one blank before it when it
// fills its field (the file then still reads back as separate numbers).
void append_value(std::string& line, const std::string& v) {
  // Under %8.2f the value -1234.56 takes all eight columns and would run into the number before
  // it; 1.50 starts with blanks and needs no extra one.
  if (v.empty() || v[0] != ' ') line += ' ';
  line += v;
}

// Writes the entry count on a line of its own, then one line per entry with its code and its n
// values. The matrix is column-major, so a line steps through it n elements at a time.
template <class T, class F>
void write_labelled(kor_file* fh, const alignment& aln, const T* m, bool keep_leading, F format_value) {
  const int n = aln.nseq;
  cio_routines::cwritetext(fh, format_routines::cformat_int("%4d", n));
  cio_routines::endlinef(fh);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    std::string_view code = kor::trim_right(aln.alnseq(i).code.view());
    if (!keep_leading) code = kor::trim_both(code);
    line = format_routines::cformat_str("%10s", code);
    for (int j = 1; j <= n; ++j) append_value(line, format_value(m[(i - 1) + static_cast<std::ptrdiff_t>(n) * (j - 1)]));
    cio_routines::cwritetext(fh, line);
    cio_routines::endlinef(fh);
  }
}

// The code left-adjusted, cut or padded to w characters.
std::string code_field(std::string_view code, int w) {
  std::string c(kor::trim_both(code));
  c.resize(static_cast<size_t>(w), ' ');
  return c;
}

// The code without trailing blanks, right-aligned in w columns, its first
// w characters when longer.
std::string code_right(std::string_view code, int w) {
  std::string c(kor::trim_right(code));
  if (static_cast<int>(c.size()) >= w) return c.substr(0, static_cast<size_t>(w));
  return std::string(static_cast<size_t>(w) - c.size(), ' ') + c;
}

std::string field_i(long long v, int w) {
  std::string f(static_cast<size_t>(w), ' ');
  format_routines::put_i(f.data(), w, v);
  return f;
}

std::string field_f(double v, int w, int d) {
  std::string f(static_cast<size_t>(w), ' ');
  format_routines::put_f(f.data(), w, d, v);
  return f;
}

}  // namespace

// Tests a matrix's entry count against the limits and against the text left in the file, so that a
// count the file cannot back up is refused before the matrix is read.
bool labelled_matrix_count(kor_file* fh, std::string_view file, int n, int lowest, std::string_view routine,
                           int& ierr) {
  ierr = 0;
  if (n < lowest || n > kMaxMatrixEntries) {
    io_routines::wrtmsg(91, routine, {.I = {n, lowest, kMaxMatrixEntries}, .S = {file}});
    ierr = 1;
    return false;
  }
  // The product is formed in long long because the square of a large count may not fit an int.
  const long long nn = n;
  // A row needs ten characters of label and at least two for each value, a blank and a digit. For
  // n = 3 the file must still hold 3 * (10 + 6) - 1 = 47 bytes.
  if (cio_routines::remaining_bytes(fh) < nn * (10 + 2 * nn) - 1) {
    io_routines::wrtmsg(92, routine, {.I = {n}, .S = {file}});
    ierr = 1;
    return false;
  }
  return true;
}

// The caller fills only the upper half and the diagonal. The upper half is copied over the lower
// one inside m itself, so the caller's matrix is changed even when the file cannot be opened.
void writ5mat(std::string_view fname, const alignment& aln, float* m, int& ierr) {
  ierr = 0;
  const int n = aln.nseq;
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j)
      m[(j - 1) + static_cast<std::ptrdiff_t>(n) * (i - 1)] = m[(i - 1) + static_cast<std::ptrdiff_t>(n) * (j - 1)];
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, fname, ierr);
  if (ierr) return;
  write_labelled(fh, aln, m, true, [](float v) { return format_routines::cformat_float("%10.4f", v); });
  file_routines::closef_replace(fh, fname, ierr);
}

// Writes to a handle that the caller has opened, and leaves it open.
void writi3mat(kor_file* fh, const alignment& aln, const int32_t* m) {
  write_labelled(fh, aln, m, false, [](int32_t v) { return format_routines::cformat_int("%4d", v); });
}

void writ3mat(kor_file* fh, const alignment& aln, const float* m) {
  write_labelled(fh, aln, m, false, [](float v) { return format_routines::cformat_float("%8.2f", v); });
}

// Expects two measures in one matrix: values below the diagonal are printed as rounded integers,
// the rest with three decimals.
void writ4mat(const alignment& aln, const float* m) {
  const int n = aln.nseq;
  std::string head(8, ' ');
  // The header stops after 999 codes; the rows below it still show all n values.
  for (int j = 1; j <= std::min(n, 999); ++j) head += code_field(aln.alnseq(j).code.view(), 8);
  log_routines::logout(head);
  for (int i = 1; i <= n; ++i) {
    std::string line = code_field(aln.alnseq(i).code.view(), 8);
    for (int j = 1; j <= n; ++j) {
      const float v = m[(i - 1) + static_cast<std::ptrdiff_t>(n) * (j - 1)];
      line += j < i ? field_i(std::lround(v), 8) : field_f(v, 8, 3);
    }
    log_routines::logout(kor::trim_both(line));
  }
}

// The nine blanks stand over the eight-character code and its blank, and the codes are
// right-aligned to end above the last digit of their columns.
void writi2mat(const alignment& aln, const int32_t* m) {
  const int n = aln.nseq;
  std::string head(9, ' ');
  for (int j = 1; j <= n; ++j) head += code_right(aln.alnseq(j).code.view(), 8);
  log_routines::logout(head);
  for (int i = 1; i <= n; ++i) {
    std::string line = code_field(aln.alnseq(i).code.view(), 8) + " ";
    for (int j = 1; j <= n; ++j) line += field_i(m[(i - 1) + static_cast<std::ptrdiff_t>(n) * (j - 1)], 8);
    log_routines::logout(line);
  }
}

void writmat(const alignment& aln, const float* m) {
  const int n = aln.nseq;
  std::string head(9, ' ');
  for (int j = 1; j <= n; ++j) head += code_right(aln.alnseq(j).code.view(), 8);
  log_routines::logout(head);
  for (int i = 1; i <= n; ++i) {
    std::string line = code_field(aln.alnseq(i).code.view(), 8) + " ";
    for (int j = 1; j <= n; ++j) line += field_f(m[(i - 1) + static_cast<std::ptrdiff_t>(n) * (j - 1)], 8, 3);
    log_routines::logout(line);
  }
}

// Prints a matrix of counts and a summary in which the diagonal is the ID count and the rest of
// the row the NID count. The last k rows are left out of the sums. With rows 8 2 and 1 9 and k =
// 0, rowsum is 2 and 1, the total 20, and row 1 reads 40.0, 10.0 and 50.0 per cent.
void writimat(kor::ftext_list codes, int n, int ld, const int32_t* m, int k, int32_t* rowsum) {
  auto at = [&](int i, int j) { return m[(i - 1) + static_cast<std::ptrdiff_t>(ld) * (j - 1)]; };
  const int len = codes.elen;
  auto code7 = [&](int i) {
    std::string_view c = codes.at1(i);
    // Codes shorter than seven characters are padded on the left, others cut to seven, which
    // matches the width of the value columns.
    if (len >= 7) return code_field(c.substr(0, 7), 7);
    return std::string(7 - c.size(), ' ') + std::string(c);
  };
  // Must run before total and summary are called, since both read rowsum, which is also handed
  // back to the caller.
  for (int i = 1; i <= n; ++i) {
    int s = 0;
    for (int j = 1; j <= n; ++j)
      if (j != i) s += at(i, j);
    rowsum[i - 1] = s;
  }
  auto total = [&](int upto) {
    float t = 0.0f;
    for (int i = 1; i <= upto; ++i) t += static_cast<float>(at(i, i) + rowsum[i - 1]);
    // The factor 0.01 makes a count divided by this a percentage, so 20 counts give 0.2 and 8 /
    // 0.2 = 40. The lower limit of 1 avoids a division by zero in an empty matrix.
    return std::max(t, 1.0f) * 0.01f;
  };
  float t = total(n - k);
  std::string head(8, ' ');
  for (int j = 1; j <= n; ++j) head += code7(j);
  log_routines::logout(head);
  for (int i = 1; i <= n; ++i) {
    std::string line = code7(i) + " ";
    for (int j = 1; j <= n; ++j) line += field_i(at(i, j), 7);
    log_routines::logout(line);
  }
  log_routines::logout("\\n\\n   Summary (% does not count undefined):\\n");
  log_routines::logout(code_right("CODE", 7) + " " + code_right("# ID", 6) + code_right("# NID", 6) +
                       code_right("# TOT", 6) + code_right("% ID", 7) + code_right("% NID", 7) +
                       code_right("% TOT", 7));
  auto summary = [&](int i, float tt) {
    const int id = at(i, i), nid = rowsum[i - 1];
    return code7(i) + " " + field_i(id, 6) + field_i(nid, 6) + field_i(id + nid, 6) +
           field_f(static_cast<float>(id) / tt, 7, 1) + field_f(static_cast<float>(nid) / tt, 7, 1) +
           field_f(static_cast<float>(id + nid) / tt, 7, 1);
  };
  int sid = 0, snid = 0;
  for (int i = 1; i <= n - k; ++i) {
    log_routines::logout(summary(i, t));
    sid += at(i, i);
    snid += rowsum[i - 1];
  }
  // Three blanks and 44 dashes are 47 columns, the width of a summary line: 7 + 1 + 3 * 6 + 3 * 7.
  const std::string rule = "   " + std::string(44, '-');
  log_routines::logout(rule + "\\n" + code_right("SUMS", 7) + " " + field_i(sid, 6) + field_i(snid, 6) +
                       field_i(sid + snid, 6) + field_f(static_cast<float>(sid) / t, 7, 1) +
                       field_f(static_cast<float>(snid) / t, 7, 1) +
                       field_f(static_cast<float>(sid + snid) / t, 7, 1) + "\\n" + rule);
  // The last row was not part of t, so its percentages are taken from the total over all n rows.
  if (k >= 1) log_routines::logout(summary(n, total(n)));
}

// ---- weights files --------------------------------------------------------------

void write_weights_to_file(std::string_view fname, int nrow, int ncol, const float* w, int ld, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, fname, ierr);
  if (ierr) return;
  cio_routines::cwritetext(fh, format_routines::cformat_int("%6d", nrow) + format_routines::cformat_int("%6d", ncol));
  cio_routines::endlinef(fh);
  std::string line;
  for (int i = 1; i <= nrow; ++i) {
    line.clear();
    for (int j = 1; j <= ncol; ++j)
      append_value(line, format_routines::cformat_float("%8.2f", w[(i - 1) + static_cast<std::ptrdiff_t>(ld) * (j - 1)]));
    cio_routines::cwritetext(fh, line);
    cio_routines::endlinef(fh);
  }
  file_routines::closef_replace(fh, fname, ierr);
}

// Reads the two counts, then the rows, into a table whose columns lie maxrow apart, whatever nrow
// is. nrow and ncol are set only once the counts have been accepted; if a later row cannot be
// read, the rows before it are already in w.
void read_weights_from_file(std::string_view fname, int& nrow, int& ncol, float* w, int maxrow, int maxcol,
                            int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, fname, "r", ierr);
  if (ierr) return;
  GString* line = nullptr;
  dstr_new(line);
  int counts[2] = {0, 0};
  token_routines::dstr_readintsline(fh, line, counts, 2, ierr);
  // Has to come before the rows are read, because the counts decide how far w is written.
  if (ierr == 0 && (counts[0] < 0 || counts[1] < 0 || counts[0] > maxrow || counts[1] > maxcol)) {
    io_routines::wrtmsg(795, "read_weights_from_file",
                        {.I = {counts[0], counts[1], maxrow, maxcol}, .S = {kor::trim_right(fname)}});
    ierr = 1;
  }
  if (ierr == 0) {
    nrow = counts[0];
    ncol = counts[1];
    // A row is contiguous in the file but spread over the columns of w, so it is read here first.
    // At least one element is kept so that the pointer is valid with no columns.
    std::vector<float> row(static_cast<size_t>(std::max(ncol, 1)));
    for (int i = 1; i <= nrow && ierr == 0; ++i) {
      token_routines::dstr_readfloatsline(fh, line, row.data(), ncol, ierr);
      if (ierr) break;
      for (int j = 1; j <= ncol; ++j) w[(i - 1) + static_cast<std::ptrdiff_t>(maxrow) * (j - 1)] = row[j - 1];
    }
  }
  // Reached after a failed read as well, so the line buffer and the file are released on that path
  // too.
  dstr_free(line);
  file_routines::closef(fh, ierr);
}

}  // namespace compare_routines
