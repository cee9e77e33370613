/*
 * Builds an average structure, the framework, from aligned template structures and prints the
 * alignment at its positions. mkfrw makes room in the framework's entry and passes plain arrays to
 * mkfrw_arrays, which picks positions with a predicate, averages the representative atoms there
 * and fills points that have none. wrvertaln prints the result through wrvertaln_arrays, so mkfrw
 * must have run for the same entry. Both rest on two tables that must agree: ialn maps an
 * alignment position to a residue (0 for a gap) and invaln maps a residue back to its position.
 */
#include "routines/compare_routines.h"

#include <algorithm>
#include <string>
#include <vector>

#include "memory/memory_alignment.h"
#include "routines/algebra_routines.h"
#include "routines/alloc_routines.h"
#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "routines/io_routines.h"
#include "exported/log_routines.h"

namespace compare_routines {

using namespace algebra_routines;

namespace {

// The tables are stored column by column, one column of maxaln cells per entry: with maxaln = 100,
// position 3 of entry 2 is element 102.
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
  if (r < 1 || r > e.nres) return 0;
  int a = e.idsta1[r - 1];
  if (a < 1 || a > e.natm) return 0;
  // A residue without usable coordinates is left out of averages and distances rather than
  // distorting them.
  if (!defined_r(e.x[a - 1]) || !defined_r(e.y[a - 1]) || !defined_r(e.z[a - 1])) return 0;
  return a;
}

}  // namespace

// Works in three passes: number the chosen positions, average the atoms at each, then fill the
// points left without coordinates. Only column f of the tables is written, so with f beyond n the
// templates' columns stay as they were.
void mkfrw_arrays(int f, int nslots, int naln, int maxaln, int* ialn, int* invaln, int n, const frw_entry* entries,
                  position_predicate pred, frw_points& fw, int& ierr) {
  ierr = 0;
  if (f > nslots || f < 1) {
    io_routines::wrtmsg(247, "mkfrw", {.I = {nslots, f}});
    ierr = 1;
    return;
  }
  // The predicate may accept every position, so the point arrays need naln places.
  KOR_ASSERT(fw.capacity >= naln);

  fw.nres = 0;
  for (int i = 1; i <= naln; ++i) {
    if (pred(i, ialn, maxaln, n)) {
      ++fw.nres;
      // Positions 1, 2 and 4 chosen out of 5 give the column 1 2 0 3 0 in ialn and start invaln
      // with 1 2 4.
      cell(ialn, maxaln, i, f) = fw.nres;
      cell(invaln, maxaln, fw.nres, f) = i;
      // Each framework residue has a single atom, so residue and atom numbers coincide.
      fw.idsta1[fw.nres - 1] = fw.nres;
    } else {
      cell(ialn, maxaln, i, f) = 0;
    }
  }

  const int nres = fw.nres;
  for (int k = 1; k <= nres; ++k) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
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
      // x alone carries the undefined mark, which is what the filling pass below tests.
      fw.x[k - 1] = undefined_real;
      fw.y[k - 1] = 0.0f;
      fw.z[k - 1] = 0.0f;
    }
  }

  // Holes take the midpoint of their defined neighbours, or a copy of the
  // one they have; a filled point counts as defined for the next holes.
  for (int k = 1; k <= nres; ++k) {
    // Points are filled in ascending order. If points 3 and 4 are missing between x = 1.0 and x =
    // 4.0, point 3 becomes 2.5 and point 4 then (2.5 + 4.0) / 2 = 3.25, so the spacing is not
    // even.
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
      io_routines::wrtmsg(325, "mkfrw", {.I = {k}});
      // Reached when no point is defined at all. The zeros then count as defined, and the later
      // points copy them.
      fw.x[k - 1] = fw.y[k - 1] = fw.z[k - 1] = 0.0f;
    }
  }
}

// True at the start of a contiguous run: for positions 1, 2, 4 it holds for k = 1 and k = 3.
// Testing k first keeps the read of the previous element inside the array.
bool frwbrk(const int* invaln_f, int k) { return k == 1 || invaln_f[k - 1] - invaln_f[k - 2] >= 2; }

void wrvertaln_arrays(int n, const int* ialn, const int* invaln, const char* caln, int maxaln,
                      const std::string_view* codes, const frw_entry* entries, int f, int fnres, const float* fx,
                      const float* fy, const float* fz) {
  std::string line =
      "# Sequence alignment of the structurally conserved regions\\n"
      "# [average distance and standard deviation are with respect\\n"
      "#  to the framework (i.e., average structure)]\\n"
      "#\\n"
      "#  N av ds st dv   ";
  for (int j = 0; j < n; ++j) {
    kor::fchar<6> code(codes[j]);
    line.append(code.view());
    line += ' ';
  }
  log_routines::logout(line);

  // Matches the width of a row: 19 characters before the entries, two of them covered by "# ", and
  // 7 per entry for the residue letter, a five-character number and a blank.
  const std::string separator = "# " + std::string(static_cast<std::size_t>(7 * (n > 0 ? n : 0) + 17), '=');
  const int* invaln_f = invaln + static_cast<std::ptrdiff_t>(maxaln) * (f - 1);
  std::vector<float> dists;
  dists.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int k = 1; k <= fnres; ++k) {
    if (frwbrk(invaln_f, k)) log_routines::logout(separator);
    const int p = invaln_f[k - 1];
    char mark = '*';
    dists.clear();
    std::string entries_text;
    for (int j = 1; j <= n; ++j) {
      const frw_entry& e = entries[j - 1];
      const int r = cell(ialn, maxaln, p, j);
      const int a = usable_atom(e, r);
      if (a >= 1) dists.push_back(dist1(e.x[a - 1], e.y[a - 1], e.z[a - 1], fx[k - 1], fy[k - 1], fz[k - 1]));
      const char ch = cell(caln, maxaln, p, j);
      // The star survives only if all entries show the same character as the first, gaps included.
      if (ch != cell(caln, maxaln, p, 1)) mark = ' ';
      entries_text += ch;
      // Residue numbers are packed five characters each without terminators, so residue 3 starts
      // at offset 10. A gap prints blanks to keep the columns aligned.
      if (r >= 1)
        entries_text.append(e.resnum + 5 * static_cast<std::ptrdiff_t>(r - 1), 5);
      else
        entries_text.append(5, ' ');
      entries_text += ' ';
    }
    line = format_routines::fformat("(i4)", {k});
    line += ' ';
    if (dists.empty()) {
      // Eleven characters, as wide as the two numbers it replaces.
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
  // These are borrowed pointers into the alignment, valid only until its arrays are resized.
  e.x = s.cd.x.data();
  e.y = s.cd.y.data();
  e.z = s.cd.z.data();
  // The counts are cut to the real extents of the arrays, because an entry can have counts before
  // it has arrays.
  e.natm = std::min(s.cd.natm, s.cd.x.ub());
  e.idsta1 = s.idsta1.data();
  e.nres = std::min(aln.seq(j).nres, std::min(s.idsta1.ub(), s.cd.resnum.ub()));
  e.resnum = s.cd.resnum.data();
  return e;
}

std::vector<frw_entry> entries_of(const memory_alignment::alignment& aln, int n) {
  KOR_ASSERT(n <= aln.struc.ub() && n <= aln.seq.ub());
  std::vector<frw_entry> e;
  e.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int j = 1; j <= n; ++j) e.push_back(entry_of(aln, j));
  return e;
}

}  // namespace

void mkfrw(int f, memory_alignment::alignment& aln, int n, position_predicate pred, int& ierr) {
  ierr = 0;
  const int nslots = aln.seq.ub();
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
    // Here the entry gets room for one atom and one residue per alignment position, the most a
    // framework can have.
    s.cd.maxatm = aln.naln;
    q.maxres = std::max(q.maxres, aln.naln);
    alloc_routines::amaxstructure(s, q);
  }
  // cell steps by maxaln, so the tables' first dimension must be exactly that long.
  KOR_ASSERT(aln.ialn.ub(1) == aln.maxaln && aln.invaln.ub(1) == aln.maxaln);
  // Taken only after the resize above, which may replace arrays these pointers refer to.
  std::vector<frw_entry> e = entries_of(aln, n);
  frw_points fw{s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), s.idsta1.data(),
                std::min(s.cd.x.ub(), s.idsta1.ub()), q.nres};
  mkfrw_arrays(f, nslots, aln.naln, aln.maxaln, aln.ialn.data(), aln.invaln.data(), n, e.data(), pred, fw, ierr);
  // The residue count is stored only on success, because mkfrw_arrays works on the copy in fw.
  if (ierr == 0) q.nres = fw.nres;
}

void wrvertaln(int n, const memory_alignment::alignment& aln, int f) {
  KOR_ASSERT(f >= 1 && f <= aln.struc.ub() && f <= aln.seq.ub());
  std::vector<frw_entry> e = entries_of(aln, n);
  std::vector<std::string_view> codes;
  // These are views of the codes held in aln, which outlives the call below.
  for (int j = 1; j <= n; ++j) codes.push_back(aln.alnseq(j).code.view());
  const memory_structure::structure& s = aln.struc(f);
  wrvertaln_arrays(n, aln.ialn.data(), aln.invaln.data(), aln.caln.data(), aln.maxaln, codes.data(), e.data(), f,
                   aln.seq(f).nres, s.cd.x.data(), s.cd.y.data(), s.cd.z.data());
}

void require_alignment(const memory_alignment::alignment& aln, std::string_view routine, int& ierr) {
  ierr = 0;
  // Sets ierr but does not stop anything; the caller must test it.
  if (aln.naln == 0 || aln.nseq == 0) {
    io_routines::wrtmsg(587, routine);
    ierr = 1;
  }
}

int nidc(const memory_alignment::alignment& aln, int i, int j) {
  const auto& ti = aln.seq(i).irestyp;
  const auto& tj = aln.seq(j).irestyp;
  int c = 0;
  for (int k = 1; k <= aln.naln; ++k) {
    const int a = aln.ialn(k, i), b = aln.ialn(k, j);
    // Counts positions where both entries have a residue of the same type. For columns 1 2 0 3 and
    // 1 0 2 3 only positions 1 and 4 are compared, so the result is at most 2.
    if (a > 0 && b > 0 && ti(a) == tj(b)) ++c;
  }
  return c;
}

}  // namespace compare_routines
