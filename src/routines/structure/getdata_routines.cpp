// Template structures, the derived-data cache, neighbours, secondary
// structure, curvature and the template drivers.
#include "routines/structure/getdata_routines.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "exported/assert_routines.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/kor_file.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence.h"
#include "memory/memory_structure.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/text/file_routines.h"
#include "routines/numerics/fit_routines.h"
#include "common/io_routines.h"
#include "routines/structure/psa_routines.h"
#include "routines/text/string_routines.h"

namespace getdata_routines {

using memory_sequence::sequence;
using memory_structure::structure;

// ---- the cache ----------------------------------------------------------------

bool sequence_has_structure(const sequence& seq) {
  // The word is in lower case, so only the characters of the text are folded before the
  // comparison.
  static constexpr char word[] = "structure";
  const char* t = seq.prottyp;
  if (!t) return false;
  // At most the first 80 characters are searched, and w is 9 because the terminator does not
  // count.
  const size_t n = std::min<size_t>(std::strlen(t), 80), w = sizeof(word) - 1;
  // A text shorter than the word never enters the loop, since i + w already exceeds n.
  for (size_t i = 0; i + w <= n; ++i) {
    size_t k = 0;
    while (k < w && std::tolower(static_cast<unsigned char>(t[i + k])) == word[k]) ++k;
    if (k == w) return true;
  }
  return false;
}

// Kind k of entry i is stale unless the key recorded by setmem agrees in all five parts with the
// entry as it is now: both residue numbers and both chains of the range, and the path of the atom
// file.
bool notmem(int k, int i, const alignment& aln) {
  const auto& a = aln.alnseq(i);
  const auto& s = aln.seq(i);
  using string_routines::string_compare;
  const int m = k - 1;
  return !(string_compare(a.mem_resnum[m][0], s.resrng[0]) && string_compare(a.mem_resnum[m][1], s.resrng[1]) &&
           string_compare(a.mem_chain[m][0], s.chnrng[0]) && string_compare(a.mem_chain[m][1], s.chnrng[1]) &&
           cstring_compare(a.mem_path[m], a.atom_path) == 0);
}

// Records the entry's present range and path as the key of kind k, or spoils that key. It touches
// no derived data, so a caller sets the flag only after the arrays of the kind are complete.
void setmem(int k, int i, bool flag, alignment& aln) {
  auto& a = aln.alnseq(i);
  const int m = k - 1;
  if (flag) {
    const auto& s = aln.seq(i);
    a.mem_chain[m][0] = s.chnrng[0];
    a.mem_chain[m][1] = s.chnrng[1];
    a.mem_resnum[m][0] = s.resrng[0];
    a.mem_resnum[m][1] = s.resrng[1];
    cstring_assign(a.mem_path[m], a.atom_path);
  } else {
    // With this key notmem reports the kind stale for an entry whose range differs from these
    // texts.
    a.mem_chain[m][0] = "#";
    a.mem_chain[m][1] = "=";
    a.mem_resnum[m][0] = "12@";
    a.mem_resnum[m][1] = "23@";
    cstring_free(a.mem_path[m]);
  }
}

// ---- neighbours -----------------------------------------------------------------

void neighs(const float* x, const float* y, const float* z, int nres, int natm, const int1& iatmr1, float dist,
            int32_t* neigh, int32_t* ineigh, int maxngh, bool sdch, int& ierr) {
  ierr = 0;
  // Neighbours by side chains alone are refused before anything is written to the output lists.
  if (sdch) {
    io_routines::wrtmsg(294, "neighs");
    ierr = 1;
    return;
  }
  if (nres < 1) return;
  // The residue of every atom that belongs to one (0 for the others).
  std::vector<int> res_of(static_cast<size_t>(std::max(natm, 0)), 0);
  for (int i = 1; i <= nres; ++i) {
    // Clipping to 1..natm keeps the writes into res_of inside the vector, whatever range the
    // residue claims.
    const int a1 = std::max(iatmr1(i), 1);
    const int a2 = std::min(atom_residue_routines::iatmr2(iatmr1, nres, natm, i), natm);
    for (int a = a1; a <= a2; ++a) res_of[static_cast<size_t>(a - 1)] = i;
  }
  cell_grid_routines::cell_grid grid;
  // With dist as the search radius the grid only proposes candidates; the exact distance is tested
  // below.
  cell_grid_routines::build(grid, x, y, z, natm, dist);
  // stamp[j] is the last residue that accepted j as a neighbour. Residues count from 1, so the
  // initial 0 matches none, and the vector needs no clearing between residues.
  std::vector<int> stamp(static_cast<size_t>(nres) + 1, 0);
  std::vector<int> found;
  for (int i = 1; i <= nres; ++i) {
    neigh[i - 1] = 0;
    found.clear();
    const int a1 = std::max(iatmr1(i), 1);
    const int a2 = std::min(atom_residue_routines::iatmr2(iatmr1, nres, natm, i), natm);
    for (int a = a1; a <= a2; ++a) {
      const float xa = x[a - 1], ya = y[a - 1], za = z[a - 1];
      // Grid points count from 0 and atoms from 1, hence a - 1 here and the plain x[b] below.
      cell_grid_routines::for_each_near(grid, a - 1, [&](int b) {
        const int j = res_of[static_cast<size_t>(b)];
        // Atoms without a residue, atoms of residue i itself and residues already accepted are
        // dropped before the distance is computed. One close atom pair therefore makes two
        // residues neighbours, once.
        if (j == 0 || j == i || stamp[static_cast<size_t>(j)] == i) return;
        // The limit is inclusive: a pair exactly dist apart counts.
        if (algebra_routines::dist1(xa, ya, za, x[b], y[b], z[b]) <= dist) {
          stamp[static_cast<size_t>(j)] = i;
          found.push_back(j);
        }
      });
    }
    // Residues were found in the order of the atoms and grid cells; sorting makes the list
    // ascending.
    std::sort(found.begin(), found.end());
    // The lists lie end to end, maxngh slots for each residue: with maxngh 50 the list of residue
    // 3 starts at offset 100.
    int32_t* list = ineigh + static_cast<size_t>(maxngh) * static_cast<size_t>(i - 1);
    for (int j : found) {
      int n = neigh[i - 1] + 1;
      // A full list is reported but is no error, and ierr stays 0. The count stays at maxngh and
      // the last slot takes the newest residue: with maxngh 50 and 52 found, slot 50 ends up with
      // the 52nd.
      if (n > maxngh) {
        io_routines::wrtmsg(292, "neighs", {.I = {n, maxngh}});
        n = maxngh;
      }
      neigh[i - 1] = n;
      // With maxngh 0 the clamped n is 0 and there is no slot to write.
      if (n >= 1) list[n - 1] = j;
    }
  }
}

void wrngh(std::string_view file, const int32_t* neigh, const int32_t* ineigh, int maxngh, const text1& resnum,
           kor::ftext_list resnam, int nres, bool sdch, float dist, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  using format_routines::fformat;
  auto put = [&](const std::string& line) { file_routines::writelinef(fh, kor::trim_right(line)); };
  file_routines::writelinef(fh, "NEAREST NEIGHBOURS");
  file_routines::writelinef(fh, "FORMAT   : RES INDEX (I4,1X), RES NUMBER (A5,1X), ");
  file_routines::writelinef(fh, "           RES TYPE (A1,1X), NUMBER OF NEIGHBOURS (I3)");
  file_routines::writelinef(fh, "           (FOLLOWED BY THAT MANY NEIGHBOURS INDICES)");
  put(fformat("(A, A3)", {std::string_view("ONLY SDCH: "), std::string_view(sdch ? "YES" : "NO ")}));
  put(fformat("(A, F6.2)", {std::string_view("CONT DIST: "), dist}));
  put(fformat("(A, I6)", {std::string_view("TOTAL RES: "), nres}));
  file_routines::writelinef(fh, "START --------------------------------------------");
  std::string line;
  for (int i = 1; i <= nres; ++i) {
    put(fformat("(i4,1x,a5,1x,a3,1x,i3)", {i, resnum(i), resnam.at1(i).substr(0, 3), neigh[i - 1]}));
    // A residue without neighbours gets no second line, so a reader must look at the count before
    // it takes the next line as a list.
    if (neigh[i - 1] > 0) {
      line.clear();
      const int32_t* list = ineigh + static_cast<size_t>(maxngh) * static_cast<size_t>(i - 1);
      for (int k = 0; k < neigh[i - 1]; ++k) line += format_routines::cformat_int("%5d", list[k]);
      file_routines::writelinef(fh, line);
    }
  }
  file_routines::closef_replace(fh, file, ierr);
}

// ---- secondary structure ------------------------------------------------------------

bool sstyp(const int32_t* ss, int i, int n, int t) {
  // Tells whether residue i belongs to a segment of type t, counting the special codes that touch
  // one. In 2 2 -2 2 2 the kink at residue 3 counts as type 2.
  const int c = ss[i - 1];
  if (c == t) return true;
  // A terminus (-1) or a kink belongs to the segment before it, but only a kink also belongs to
  // the segment after it.
  if (i >= 2 && ss[i - 2] == t && (c == -1 || c == -2)) return true;
  if (i < n && ss[i] == t && c == -2) return true;
  return false;
}

// Tells whether a segment of type t ends at residue i. A negative code ends it, and so does the
// last residue. A residue of type t ends it only when neither t nor a kink follows, because a
// following kink is still counted in and then ends the segment itself.
bool endseg(const int32_t* ss, int i, int n, int t) {
  const int c = ss[i - 1];
  // Testing i == n first keeps the read of ss[i] below inside the array.
  if (c < 0 || i == n) return true;
  return c == t && ss[i] != t && ss[i] != -2;
}

namespace {

// The assignment of one library entry k (type t, window nw, cut-offs cut).
struct entry_pass {
  // The codes are shared by all library entries, so each pass sees what the earlier ones assigned.
  int32_t* ss;
  int nres;
  const std::vector<float>& dtab;  // dtab[(s-1) + (maxwin-1)*(i-1)]: CA(i) to CA(i+s)
  int maxwin;
  // The CA atom number of each residue, 0 where it has none.
  const std::vector<int>& ica;
  const float* x;
  const float* y;
  const float* z;
  // The residue's own number where it has a CA atom, else 0; it serves as the index into the fit
  // measures.
  int32_t* m;
  float* p;  // ssfit(1..3, 1..nres) of the entry
  // Valid for separations 1..maxwin - 1. With maxwin 5, D(2, 3) reads element 1 + 4 * 2 = 9.
  float D(int s, int i) const { return dtab[static_cast<size_t>((s - 1) + (maxwin - 1) * (i - 1))]; }
  float& P(int q, int i) const { return p[(q - 1) + 3 * (i - 1)]; }
  int code(int i) const { return ss[i - 1]; }
  void set(int i, int c) const { ss[i - 1] = c; }
};

// Applies one library entry in stages that each rework the codes left by the one before: window
// fits, assignment, kinks, strands without a partner, short segments, stray kinks. The order
// matters. Short segments are judged after the partner test has cut strands down, and stray kinks
// are cleared last because dropping segments creates them.
void defssi(const entry_pass& e, int k, const libraries& libs, int kstrand) {
  const int t = libs.itypss(k), nw = libs.nresss(k);
  float cut[6];
  for (int q = 0; q < 6; ++q) cut[q] = libs.sscut(q + 1, k);
  const int nres = e.nres;
  // Window fit.
  const int npairs_div = ((nw - 1) * (nw - 2)) / 2;
  // Starts too close to the end for a whole window keep these zeros. They are not taken for
  // perfect fits, since the assignment loop stops at the last whole window.
  for (int i = 1; i <= nres; ++i) {
    e.P(1, i) = 0.0f;
    e.P(2, i) = 0.0f;
  }
  for (int i = 1; i <= nres - nw + 1; ++i) {
    float sum = 0.0f, big = 0.0f;
    for (int a = 1; a < nw; ++a) {
      for (int b = a + 1; b <= nw; ++b) {
        // Both distances belong to window positions a and b: for i 10, a 2 and b 4 this is the
        // distance from residue 11 to residue 13. The separation is at most nw - 1, so it stays
        // inside the table.
        const float d = e.D(b - a, i + a - 1) - libs.dstss(a, b, k);
        sum += d * d;
        big = std::max(big, std::fabs(d));
      }
    }
    // The divisor is 3 for a window of four and would be 0 for one of two, which defss never
    // passes on.
    e.P(1, i) = std::sqrt(sum / static_cast<float>(npairs_div));
    e.P(2, i) = big;
  }
  // Assignment: a residue keeps the first code it receives.
  for (int i = 1; i <= nres - nw + 1; ++i) {
    // Both measures must lie strictly below their cut-offs, so a single bad distance can reject a
    // window whose overall fit is good.
    if (!(e.P(1, i) < cut[0] && e.P(2, i) < cut[1])) continue;
    // The whole window receives the type, except residues without a CA atom and residues that
    // already have a code, be it from this entry or an earlier one.
    for (int r = i; r <= std::min(i + nw - 1, nres); ++r)
      if (e.ica[static_cast<size_t>(r - 1)] > 0 && e.code(r) == 0) e.set(r, t);
  }
  // Kinks in deformed stretches of long segments.
  bool inrun = false;
  int kstart = 0, kend = 0;
  // Inside a segment, consecutive window starts whose fit exceeds the looser cut-offs form a
  // deformed stretch. It is closed by the next start that fits again, and only then is a kink
  // placed.
  for (int i = 2; i <= nres; ++i) {
    if (e.code(i) == t && e.code(i - 1) == t) {
      const int w = e.m[i - 1];
      if (w == 0) continue;
      if (e.P(1, w) > cut[2] || e.P(2, w) > cut[3]) {
        if (!inrun) {
          inrun = true;
          kstart = i;
        }
        kend = i + nw;
      } else if (inrun) {
        // With nw 5 and poor windows starting at 10, 11 and 12, kstart is 10, kend is 17 and the
        // kink falls on residue 13.
        const int mid = (kstart + kend) / 2;
        // The kink is set only if the segment goes on behind it; the test against nres comes first
        // to keep the read in range.
        if (mid + 1 <= nres && e.code(mid + 1) == t) e.set(mid, -2);
        inrun = false;
      }
    } else if (e.code(i) > 0) {
      // A stretch still open when its segment ends gets no kink. The next positive code clears it,
      // so it cannot run on into another segment.
      inrun = false;
    }
  }
  // Strands without a partner three or more residues away.
  if (t == kstrand) {
    for (int r = 1; r <= nres; ++r) e.P(3, r) = 0.0f;
    std::vector<int> members;
    // The members are gathered before any code changes. The partner search thus also sees strands
    // that are themselves about to be dropped, and its result does not depend on the order of the
    // residues.
    for (int i = 1; i <= nres; ++i)
      if (sstyp(e.ss, i, nres, t)) members.push_back(i);
    for (int i : members) {
      const int w = e.m[i - 1];
      if (w == 0) continue;
      // This value stays when no other member with a CA atom lies three or more residues away, so
      // such a residue exceeds any ordinary cut-off and is dropped.
      float best = 9.9e31f;
      const int ai = e.ica[static_cast<size_t>(i - 1)];
      for (int j : members) {
        // Residues next to each other in the chain are close anyway and prove no pairing.
        if (std::abs(i - j) < 3) continue;
        const int aj = e.ica[static_cast<size_t>(j - 1)];
        if (ai <= 0 || aj <= 0) continue;
        best = std::min(best, algebra_routines::dist1(e.x[ai - 1], e.y[ai - 1], e.z[ai - 1], e.x[aj - 1],
                                                      e.y[aj - 1], e.z[aj - 1]));
      }
      e.P(3, w) = best;
    }
    // Removal is a separate loop, after every distance has been stored.
    for (int i : members) {
      const int w = e.m[i - 1];
      if (w != 0 && e.P(3, w) > cut[4]) e.set(i, 0);
    }
  }
  // Short segments.
  int run = 0;
  for (int i = 1; i <= nres; ++i) {
    // A residue outside the type resets the count, so run is the length of the segment up to
    // residue i.
    if (!sstyp(e.ss, i, nres, t)) {
      run = 0;
      continue;
    }
    ++run;
    if (!endseg(e.ss, i, nres, t)) continue;
    // A segment between two kinks would count both; one is taken off. For kinks at 5 and 9, run is
    // 5 at residue 9 and becomes 4. A kink that is alone in its segment comes down to 0 and is
    // passed over below.
    if (e.code(i) == -2 && e.code(i - run + 1) == -2) --run;
    // The cut-off is a smallest length: with 4.0 a run of 3 is erased and one of 4 stays.
    if (run > 0 && static_cast<float>(run) < cut[5]) {
      // Kinks are left in place, since the segment on their other side may survive.
      for (int r = i - run + 1; r <= i; ++r)
        if (e.code(r) != -2) e.set(r, 0);
    }
    // The kink that ended this segment also opens the next one, so counting restarts at 1 instead
    // of 0.
    run = e.code(i) == -2 ? 1 : 0;
  }
  // Stray kinks.
  for (int i = 2; i <= nres - 1; ++i) {
    // The three tests run in turn on the current code. An isolated kink vanishes, one at the start
    // of a segment takes the code that follows, and one at the end becomes 0. For example, 0 -2 1
    // 1 turns into 0 1 1 1. The first and last residues are not visited.
    if (e.code(i) == -2 && e.code(i - 1) == 0 && e.code(i + 1) == 0) e.set(i, 0);
    if (e.code(i) == -2 && e.code(i - 1) == 0) e.set(i, e.code(i + 1));
    if (e.code(i) == -2 && e.code(i + 1) == 0) e.set(i, 0);
  }
}

}  // namespace

// Assigns the secondary structure codes of one structure. The CA distances are measured once, then
// each usable library entry is applied in library order, and the order is a priority: an entry can
// only claim residues that are still 0 when its turn comes. ss and m are cleared first, so an
// early return leaves no codes of a previous run.
void defss(int32_t* ss, int nres, const libraries& libs, const float* x, const float* y, const float* z,
           const text1& atmnam, int natm, kor::garray<float, 3>& ssfit, const int1& iatmr1, int kstrand, int32_t* m,
           int& ierr) {
  ierr = 0;
  for (int i = 0; i < nres; ++i) {
    ss[i] = 0;
    m[i] = 0;
  }
  if (nres < 1) return;
  std::vector<int> ica(static_cast<size_t>(nres), 0);
  atom_residue_routines::fndatmi(nres, natm, atmnam, iatmr1, "CA", ica, ierr);
  if (ierr != 0) return;
  // Entries whose window the library can hold and the fit measures can
  // divide by (three residues or more).
  auto usable = [&](int k) { return libs.nresss(k) >= 3 && libs.nresss(k) <= libs.dstss.extent(1); };
  // The widest usable window sets the number of separations that the distance table must hold.
  int maxwin = 0;
  for (int k = 1; k <= libs.nss; ++k)
    if (usable(k)) maxwin = std::max(maxwin, libs.nresss(k));
  // On this return ssfit has not been filled, but m is still all 0, which keeps wrss from reading
  // it.
  if (maxwin == 0 || maxwin > nres) return;
  KOR_ASSERT(ssfit.extent(1) >= 3 && ssfit.extent(2) >= nres && ssfit.extent(3) >= libs.nss);
  std::vector<float> dtab(static_cast<size_t>(maxwin - 1) * static_cast<size_t>(nres), 0.0f);
  for (int i = 1; i < nres; ++i) {
    const int ai = ica[static_cast<size_t>(i - 1)];
    // Only separations up to maxwin - 1 are stored, as no window asks for a longer one.
    for (int j = i + 1; j <= std::min(i + maxwin - 1, nres); ++j) {
      const int aj = ica[static_cast<size_t>(j - 1)];
      // A pair with a missing CA atom keeps distance 0, which differs from a real library distance
      // and so spoils the fit of windows that contain it.
      float d = 0.0f;
      if (ai > 0 && aj > 0) d = algebra_routines::dist1(x[ai - 1], y[ai - 1], z[ai - 1], x[aj - 1], y[aj - 1], z[aj - 1]);
      dtab[static_cast<size_t>((j - i - 1) + (maxwin - 1) * (i - 1))] = d;
    }
  }
  for (int i = 1; i <= nres; ++i) m[i - 1] = ica[static_cast<size_t>(i - 1)] > 0 ? i : 0;
  for (int k = 1; k <= libs.nss; ++k) {
    // The measures of entry k are handled as a packed block of three values for each residue, the
    // shape mkass allocates.
    float* p = &ssfit(ssfit.lb(1), ssfit.lb(2), ssfit.lb(3) + k - 1);
    // The block of an entry that is passed over is zeroed, so its measures are defined when
    // printed.
    if (!usable(k)) {
      for (int i = 0; i < 3 * nres; ++i) p[i] = 0.0f;
      continue;
    }
    entry_pass e{ss, nres, dtab, maxwin, ica, x, y, z, m, p};
    defssi(e, k, libs, kstrand);
  }
}

void wrss(std::string_view file, const int32_t* ss, int nres, const text1& resnum, kor::ftext_list resnam,
          const kor::garray<float, 3>& ssfit, const int32_t* m, int kb, int ka, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  using format_routines::fformat;
  static constexpr std::string_view legend[] = {
      "#       ... integer index",
      "RES#    ... residue number A5",
      "RES     ... residue name A4",
      "P1b     ... beta strand DRMS",
      "P2b     ... maximal beta strand distance difference",
      "P3b     ... minimal non-neighboring beta residue distance",
      "P1a     ... alpha helix DRMS",
      "P2a     ... maximal alpha helix distance difference",
      "SS      ... secondary structure code:",
      "            1 = strand; 2 = helix; -1 = terminus; -2 = kink",
      ""};
  for (auto l : legend) file_routines::writelinef(fh, l);
  auto put = [&](const std::string& line) { file_routines::writelinef(fh, kor::trim_right(line)); };
  using sv = std::string_view;
  put(fformat("(a4,1x,a5,1x,a4,2x,3a6,2x,2a6,a5)",
              {sv("#"), sv("RES#"), sv("RES"), sv("P1b"), sv("P2b"), sv("P3b"), sv("P1a"), sv("P2a"), sv("SS")}));
  file_routines::writelinef(fh, std::string(54, '-'));
  auto fit = [&](int q, int w, int k) {
    // A residue without a CA atom, or an entry number outside the library, prints as 0.00 instead
    // of reading outside the array.
    if (w < 1 || k < 1 || k > ssfit.extent(3)) return 0.0f;
    return ssfit(ssfit.lb(1) + q - 1, ssfit.lb(2) + w - 1, ssfit.lb(3) + k - 1);
  };
  for (int i = 1; i <= nres; ++i) {
    const int w = m[i - 1];
    // Without a CA atom the code is printed as 0, even if ss holds something else.
    const int code = w == 0 ? 0 : ss[i - 1];
    // Three measures are printed for the strand entry kb but two for the helix entry ka, since
    // defssi sets the third only for strands.
    put(fformat("(i4,1x,a5,1x,a4,2x,3f6.2,2x,2f6.2,i5)",
                {i, resnum(i), resnam.at1(i).substr(0, 4), fit(1, w, kb), fit(2, w, kb), fit(3, w, kb),
                 fit(1, w, ka), fit(2, w, ka), code}));
  }
  file_routines::closef_replace(fh, file, ierr);
}

// ---- main-chain curvature -------------------------------------------------------

void mkpnts(const float* x, const float* y, const float* z, float* xp, float* yp, float* zp, int maxp,
            const int32_t* ia, int i1, int i2, int& np) {
  // Packs the chosen atoms of residues i1..i2 into consecutive points. Residues without the atom
  // leave no gap, so np can be smaller than the range, and it never exceeds maxp.
  np = 0;
  for (int k = i1; k <= i2 && np < maxp; ++k) {
    const int a = ia[k - 1];
    if (a <= 0) continue;
    xp[np] = x[a - 1];
    yp[np] = y[a - 1];
    zp[np] = z[a - 1];
    ++np;
  }
}

// The curvature at residue i is the angle in degrees between a line fitted to the CA atoms of i -
// 3..i and one fitted to those of i..i + 3. For residue 10 these are residues 7..10 and 10..13.
void defmcc(float* curv, const sequence& seq, const float* x, const float* y, const float* z, const int1& iatmr1,
            const text1& atmnam, int natm, int& ierr) {
  ierr = 0;
  const int nres = seq.nres;
  if (nres < 1) return;
  std::vector<int32_t> ica(static_cast<size_t>(nres), 0);
  atom_residue_routines::fndatmi(nres, natm, atmnam, iatmr1, "CA", ica, ierr);
  if (ierr != 0) return;
  // This default remains wherever no angle can be computed: the first and last three residues,
  // residues near a chain's end, and those with too few CA atoms. With 10 residues only 4..7 can
  // get a value of their own.
  for (int i = 0; i < nres; ++i) curv[i] = 40.0f;
  for (int i = 4; i <= nres - 3; ++i) {
    // Both lines follow one chain: near a chain's end, as near the
    // sequence's, there is no curvature.
    if (atom_residue_routines::chain_for_residue(seq, i - 3) != atom_residue_routines::chain_for_residue(seq, i + 3))
      continue;
    float xa[4], ya[4], za[4], xb[4], yb[4], zb[4];
    int na = 0, nb = 0;
    mkpnts(x, y, z, xa, ya, za, 4, ica.data(), i - 3, i, na);
    // One point fixes no direction, so at least two are needed on either side.
    if (na <= 1) continue;
    mkpnts(x, y, z, xb, yb, zb, 4, ica.data(), i, i + 3, nb);
    if (nb <= 1) continue;
    float da[3], db[3], ends[6], centre[3];
    // Only the directions da and db are used; ends and centre are scratch that the second fit
    // overwrites.
    fit_routines::lsqlin(xa, ya, za, na, da, ends, centre);
    fit_routines::lsqlin(xb, yb, zb, nb, db, ends, centre);
    curv[i - 1] = algebra_routines::degrees2(algebra_routines::angle2(da, db));
  }
}

// ---- template drivers ---------------------------------------------------------

namespace {

// Entry i has its structure in memory, with per-residue arrays that hold
// its residues; message 781 and ierr 1 for a structure whose arrays do not.
bool present(const alignment& aln, int i, std::string_view routine, int& ierr) {
  const structure& s = aln.struc(i);
  // A missing structure is no error: ierr stays as it is, and each_stale tells the two cases apart
  // by it.
  if (!s.present) return false;
  const int nres = aln.seq(i).nres;
  // The drivers pass bare data pointers on, which carry no lengths, so every extent is checked
  // here before anything is computed.
  const bool fits = nres <= s.acc.extent(1) && nres <= s.dih.extent(1) && s.dih.extent(2) >= 9 &&
                    nres <= s.neigh.extent(1) && nres <= s.ineigh.extent(2) &&
                    s.ineigh.extent(1) >= maxngh_template && nres <= s.isstruc.extent(1) &&
                    nres <= s.curvn.extent(1) && nres <= s.cd.iatmr1.extent(1) && s.cd.natm <= s.cd.x.extent(1) &&
                    s.cd.natm <= s.cd.atmacc.extent(1);
  if (!fits) {
    io_routines::wrtmsg(781, routine, {.I = {i, nres}, .S = {aln.alnseq(i).code.view()}});
    ierr = 1;
    return false;
  }
  return true;
}

// Runs compute(i) for every entry 1..nseq whose structure is present and
// whose kind is stale; the kind is stale while it is computed and recorded
// once compute succeeded. Stops at the first error.
template <class F>
void each_stale(int nseq, alignment& aln, int kind, std::string_view routine, int& ierr, F&& compute) {
  ierr = 0;
  for (int i = 1; i <= std::min(nseq, aln.nseq); ++i) {
    if (!present(aln, i, routine, ierr)) {
      if (ierr != 0) return;
      continue;
    }
    // The key covers range and path but not the parameters of a driver. Calling mkangh again with
    // another dist keeps the old neighbours of a current entry; setmem with false forces a new
    // computation.
    if (!notmem(kind, i, aln)) continue;
    // Spoiling the key first means that a failure halfway leaves the entry stale, and the next
    // call computes it again.
    setmem(kind, i, false, aln);
    compute(i);
    if (ierr != 0) return;
    setmem(kind, i, true, aln);
  }
}

}  // namespace

// The lambda reports failure through the captured ierr, which each_stale reads after each entry;
// the other drivers work the same way.
void mkadih(int nseq, alignment& aln, int ndih, const libraries& libs, int& ierr) {
  each_stale(nseq, aln, kind_dihedrals, "mkadih", ierr, [&](int i) {
    structure& s = aln.struc(i);
    const sequence& seq = aln.seq(i);
    dihedral_routines::diheds(s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), s.cd.iresatm, s.cd.iatmr1, s.cd.atmnam,
                              seq, s.cd.natm, 0, 1, 1, ndih, s.dih, libs, ierr);
  });
}

// For each stale entry, finds the atom types, runs psa over the atoms and keeps one of its
// measures per residue. The atom values go straight into the structure's own array.
void mkapsa(int nseq, alignment& aln, int krow, int acctyp, const libraries& libs, int& ierr) {
  ierr = 0;
  // An unread topology is only reported; ierr stays 0 and the work goes on.
  if (!atom_residue_routines::topology_read(libs.tpl)) io_routines::wrtmsg(637, "mkapsa");
  float probe = 1.4f, step = 0.1f;
  // Clamping keeps the submodel a valid column of the radii table.
  const int column = std::clamp(libs.tpl.submodel, 1, memory_libraries::MAXMOD);
  const float* radii = libs.vdwcnt.allocated() && libs.natmtyp >= 1 ? &libs.vdwcnt(1, column) : nullptr;
  // krow is used as a row index into resacc below, so it is forced into range.
  krow = std::clamp(krow, 1, psa_routines::nresacc);
  each_stale(nseq, aln, kind_accessibility, "mkapsa", ierr, [&](int i) {
    structure& s = aln.struc(i);
    const sequence& seq = aln.seq(i);
    const int natm = s.cd.natm, nres = seq.nres;
    kor::garray<float, 1> r;
    kor::garray<float, 2> resacc;
    kor::garray<int32_t, 1> iattypn;
    memory_array::alloc1real(r, 1, std::max(natm, 1), false, "mkapsa", "r");
    memory_array::alloc2real(resacc, 1, psa_routines::nresacc, 1, std::max(nres, 1), false, "mkapsa", "resacc");
    memory_array::alloc1int(iattypn, 1, std::max(natm, 1), false, "mkapsa", "iattypn");
    bool warned = false;
    for (int a = 1; a <= natm; ++a) {
      const int ires = s.cd.iresatm(a);
      // An atom that belongs to no residue of the sequence is looked up with residue type 0.
      const int rt = ires >= 1 && ires <= nres ? seq.irestyp(ires) : 0;
      atom_residue_routines::iup2crm(s.cd.atmnam(a), iattypn(a), rt, warned, libs, ierr);
      // This leaves only the lambda; each_stale then sees ierr and stops the whole run.
      if (ierr != 0) return;
    }
    psa_routines::psa(acctyp, probe, step, s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), natm, nres, s.cd.iatmr1,
                      iattypn.data(), seq.irestyp, s.cd.atmnam, radii, radii ? libs.natmtyp : 0, r.data(),
                      s.cd.atmacc.data(), resacc, ierr);
    if (ierr != 0) return;
    // psa fills nresacc values for each residue, and row krow is the one kept.
    for (int k = 1; k <= nres; ++k) s.acc(k) = resacc(krow, k);
  });
}

void mkangh(int nseq, alignment& aln, float dist, bool sdch, int& ierr) {
  each_stale(nseq, aln, kind_neighbours, "mkangh", ierr, [&](int i) {
    structure& s = aln.struc(i);
    // The first extent of ineigh serves as maxngh, so the list stride in neighs matches the array
    // as allocated.
    neighs(s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), aln.seq(i).nres, s.cd.natm, s.cd.iatmr1, dist, s.neigh.data(),
           &s.ineigh(1, 1), s.ineigh.extent(1), sdch, ierr);
  });
}

void mkass(int nseq, alignment& aln, const libraries& libs, int kstrand, int& ierr) {
  each_stale(nseq, aln, kind_secondary, "mkass", ierr, [&](int i) {
    structure& s = aln.struc(i);
    const int nres = aln.seq(i).nres;
    kor::garray<float, 3> ssfit;
    kor::garray<int32_t, 1> m;
    // The fit measures and the index map are scratch for one entry; just the codes in isstruc are
    // kept. The lower limit of 1 gives valid arrays even without residues or library entries.
    memory_array::alloc3real(ssfit, 1, 3, 1, std::max(nres, 1), 1, std::max(libs.nss, 1), false, "mkass", "ssfit");
    memory_array::alloc1int(m, 1, std::max(nres, 1), false, "mkass", "m");
    defss(s.isstruc.data(), nres, libs, s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), s.cd.atmnam, s.cd.natm, ssfit,
          s.cd.iatmr1, kstrand, m.data(), ierr);
  });
}

void mkamcc(int nseq, alignment& aln, int& ierr) {
  each_stale(nseq, aln, kind_curvature, "mkamcc", ierr, [&](int i) {
    structure& s = aln.struc(i);
    // The values go directly into the structure's curvn array, whose length was checked by
    // present.
    defmcc(s.curvn.data(), aln.seq(i), s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), s.cd.iatmr1, s.cd.atmnam,
           s.cd.natm, ierr);
  });
}

}  // namespace getdata_routines
