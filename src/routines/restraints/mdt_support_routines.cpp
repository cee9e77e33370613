// Feature bins of an alignment and the local similarity.
#include "routines/restraints/mdt_support_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "common/residues_common.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "memory/mdt_storage.h"
#include "routines/text/string_routines.h"
#include "memory/user_simloc.h"

namespace mdt_support_routines {

namespace {

using io_routines::wrtmsg;
using memory_structure::structure;

// Whether the value lies in bin b (1-based) of the feature.
inline bool in_bin(const mdt_bin& bin, float value) { return bin.start <= value && value < bin.end; }

}  // namespace

// Linear search for the first bin whose half-open range [start, end) holds the value, so a value
// on a shared edge goes to the upper bin. With m = 2 and bins [0,5) and [5,10), 5.0 gives 2 and
// 10.0 gives 3, the undefined bin. A NaN fails both comparisons and ends in m + 1 as well.
int iclsbin(float value, const mdt_library& lib, int ifeat, int m) {
  const mdt_libfeature* f = mdt_libfeature_get(lib, ifeat);
  const bool has_bins = f && f->bins && f->nbins >= 1;
  // The smaller of m and the stored count limits the search, so a large m cannot read past the
  // bins. A missing feature or an empty bin table gives 0 and every value is then undefined.
  const int nb = has_bins ? std::min(m, f->nbins) : 0;
  for (int j = 0; j < nb; ++j)
    if (in_bin(f->bins[j], value)) return j + 1;
  // The limits of the first bin serve the warning alone; they have no part in the result.
  const double x1 = has_bins ? f->bins[0].start : 0.0;
  const double x2 = has_bins ? f->bins[0].end : 0.0;
  kor_logwarning("iclsbin", "Undefined value; X,x1,x2,n,bin: %f %f %f %d", static_cast<double>(value), x1, x2,
                 m + 1);
  // The undefined bin follows the caller's m, not the stored bin count.
  return m + 1;
}

// Both arrays are 0-based here. Each undefined value logs its own warning, and a count of 0 or
// less writes nothing.
void alliclsbin(int count, const float* values, int32_t* bins, const mdt_library& lib, int ifeat, int m) {
  for (int i = 0; i < count; ++i) bins[i] = iclsbin(values[i], lib, ifeat, m);
}

// Counts the columns where both entries have a residue, from q outward on each side up to the
// first one-sided gap, and returns the smaller count. Column q belongs to both counts. With q = 5
// and one-sided gaps at 3 and 8, the right side counts 5, 6, 7 and the left side 5, 4, so the
// result is 2.
int igap(int q, int ia, int ib, int naln, const kor::garray<int32_t, 2>& ialn) {
  auto count = [&](int step) {
    int g = 0;
    // The bounds test covers both directions and a q outside the alignment, which gives 0. Without
    // a gap the count runs to the end of the alignment.
    for (int p = q; p >= 1 && p <= naln; p += step) {
      const bool a = ialn(p, ia) > 0, b = ialn(p, ib) > 0;
      // A column where both entries are gapped matches neither branch: it is stepped over without
      // being counted and without ending the run.
      if (a && b) ++g;
      else if (a != b) break;
    }
    return g;
  };
  return std::min(count(1), count(-1));
}

// Looks up the alignment column of residue r of entry e in the inverse table. 0 means no column,
// and residue_at turns that 0 into a gap, so the two can be chained without a test in between.
int aligned_position(const alignment& aln, int e, int r) {
  const kor::garray<int32_t, 2>& inv = aln.invaln;
  if (e < 1 || e > aln.nseq || r < inv.lb(1) || r > inv.ub(1) || e > inv.ub(2)) return 0;
  const int p = inv(r, e);
  return p >= 1 && p <= aln.naln ? p : 0;
}

namespace {

// Entry e of the alignment exists.
inline bool entry_ok(const alignment& aln, int e) { return e >= 1 && e <= aln.nseq; }

// Residue r of entry e is valid.
inline bool residue_ok(const alignment& aln, int e, int r) {
  // The entry test must come first: it keeps aln.seq from being called with an entry number
  // outside 1..nseq.
  return entry_ok(aln, e) && r >= 1 && r <= aln.seq(e).nres;
}

// The residue of entry e at position q (0 for a gap or a position or entry
// outside the alignment).
inline int residue_at(const alignment& aln, int q, int e) {
  if (!entry_ok(aln, e) || q < 1 || q > aln.naln || q > aln.ialn.ub(1) || e > aln.ialn.ub(2)) return 0;
  return std::max(aln.ialn(q, e), 0);
}

// A stored per-residue value (1..n) of array a at residue r, n otherwise.
inline int stored(const kor::garray<int32_t, 1>& a, int r, int n) {
  // n is the undefined bin of the feature, so an index outside the array and a stored value
  // outside 1..n end in the same bin as undefined data.
  if (r < a.lb(1) || r > a.ub(1)) return n;
  const int v = a(r);
  return v >= 1 && v <= n ? v : n;
}

// Two-index form of stored for the dihedral tables, with k the dihedral type; a table with too few
// columns gives n.
inline int stored2(const kor::garray<int32_t, 2>& a, int r, int k, int n) {
  if (r < a.lb(1) || r > a.ub(1) || k < a.lb(2) || k > a.ub(2)) return n;
  const int v = a(r, k);
  return v >= 1 && v <= n ? v : n;
}

// The distance between atoms i and j (1-based) of the structure; -1 when
// either is missing.
float atom_distance(const structure& s, int i, int j) {
  const int natm = s.cd.natm;
  // Atom index 0, which distance_atom returns for a residue outside its array, is caught here and
  // becomes -1.
  if (i < 1 || j < 1 || i > natm || j > natm) return -1.0f;
  const float dx = s.cd.x(i) - s.cd.x(j), dy = s.cd.y(i) - s.cd.y(j), dz = s.cd.z(i) - s.cd.z(j);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The precalculated distance atom (idsta1 or idsta2) of residue r.
inline int distance_atom(const kor::garray<int32_t, 1>& a, int r) { return r >= a.lb(1) && r <= a.ub(1) ? a(r) : 0; }

// Whole-word test of an atom name against a list (4-character names).
bool name_in(std::string_view name, std::initializer_list<std::string_view> list) {
  const std::string_view n = kor::trim_right(name);
  for (std::string_view w : list)
    if (n == w) return true;
  return false;
}

// Atom sets for distance types 2, 3 and 4, in this order; type 1 uses the precalculated atoms
// instead.
enum class atom_set { side_chain, main_chain, all };

// For glycine CA counts as side chain, since the residue has no heavier side-chain atom and would
// otherwise give no pair. Side chain is defined by exclusion: any name not listed belongs to it.
bool in_set(std::string_view name, atom_set set, bool glycine) {
  switch (set) {
    case atom_set::side_chain:
      return glycine ? !name_in(name, {"N", "C", "O"}) : !name_in(name, {"N", "C", "O", "CA"});
    case atom_set::main_chain:
      return atom_residue_routines::mnch_atom(name);
    default:
      return true;
  }
}

// The shortest distance between an atom of the set in residue r and one in
// residue r2 of entry e; 1e10 when no pair qualifies.
float shortest_distance(const alignment& aln, int e, int r, int r2, atom_set set) {
  const structure& s = aln.struc(e);
  const memory_sequence::sequence& seq = aln.seq(e);
  const int nres = seq.nres, natm = s.cd.natm;
  // This start value is also the answer for no pair. The caller bins it like a real distance, so
  // it ends in the undefined bin unless a bin reaches that far.
  float best = 1.0e10f;
  if (r > s.cd.iatmr1.ub(1) || r2 > s.cd.iatmr1.ub(1)) return best;
  auto range = [&](int res, int& first, int& last) {
    first = s.cd.iatmr1(res);
    // A residue's atoms end just before the first atom of the next one, and the last residue's at
    // natm. With first atoms 15 and 22 for residues 3 and 4, residue 3 has atoms 15 to 21.
    last = res < nres ? s.cd.iatmr1(res + 1) - 1 : natm;
    first = std::max(first, 1);
    last = std::min(last, natm);
  };
  int f1, l1, f2, l2;
  range(r, f1, l1);
  range(r2, f2, l2);
  const bool gly1 = seq.irestyp(r) == residues_common.iglytyp;
  const bool gly2 = seq.irestyp(r2) == residues_common.iglytyp;
  for (int i = f1; i <= l1; ++i) {
    if (!in_set(s.cd.atmnam(i), set, gly1)) continue;
    for (int j = f2; j <= l2; ++j) {
      if (!in_set(s.cd.atmnam(j), set, gly2)) continue;
      const float d = atom_distance(s, i, j);
      // The test for d >= 0 drops the -1 of a missing atom, which would otherwise win as the
      // shortest distance.
      if (d >= 0.0f && d < best) best = d;
    }
  }
  return best;
}

// The distance feature of residues r and r2 of entry e by the distance
// type; false when it cannot be had. Type errors set ierr (message 235).
bool residue_distance(const alignment& aln, int e, int r, int r2, int idisttype, float& d, int& ierr) {
  // The type is checked before the residues, so a bad type is an error even where the distance
  // itself would be undefined.
  if (idisttype < 1 || idisttype > 4) {
    wrtmsg(235, "idist", {.I = {idisttype}});
    ierr = 1;
    return false;
  }
  // Undefined data returns false with ierr untouched; callers tell it from a type error by ierr.
  if (!residue_ok(aln, e, r) || !residue_ok(aln, e, r2)) return false;
  const structure& s = aln.struc(e);
  if (idisttype == 1) {
    // The first atom comes from idsta1 of r and the second from idsta2 of r2, so swapping the
    // residues can change the distance when the two atom names differ.
    d = atom_distance(s, distance_atom(s.idsta1, r), distance_atom(s.idsta2, r2));
    return d >= 0.0f;
  }
  d = shortest_distance(aln, e, r, r2,
                        idisttype == 2 ? atom_set::side_chain : idisttype == 3 ? atom_set::main_chain : atom_set::all);
  return true;
}

// The residue type bin of entry x at position q, residue offset d.
int residue_type_bin(const alignment& aln, int x, int q, int d, int n, const libraries& libs) {
  // The offset d moves along the residue numbers of the entry, not along the columns. With residue
  // 12 at q and d = 1 the type is that of residue 13, whatever column it stands in; if nres is 12
  // the result is the gap type.
  int i = residue_at(aln, q, x);
  if (!residue_ok(aln, x, i)) return libs.igaptyp;
  i += d;
  if (!residue_ok(aln, x, i)) return libs.igaptyp;
  const int t = aln.seq(x).irestyp(i);
  if (t >= 1 && t <= 20) return t;
  // A type outside 1..20 is reported and put in bin n, but does not raise the error flag.
  wrtmsg(402, "irestyp", {.I = {i, t}});
  return n;
}

// The residue group of residue r of entry x in grouping igroup.
int residue_group_bin(const alignment& aln, int x, int r, int n, const mdt_library& lib, const libraries& libs) {
  if (!residue_ok(aln, x, r)) return n;
  const int g = lib.iresgrp;
  if (g < 1 || g > memory_libraries::MRESGRP) return n;
  const char code = atom_residue_routines::int2chr(aln.seq(x).irestyp(r), libs);
  // Bin n is kept for undefined residues, so at most n - 1 groups are searched, within the size of
  // the library array.
  const int ngroups = std::min(n - 1, memory_libraries::MRESGRPL);
  for (int k = 1; k <= ngroups; ++k)
    if (std::memchr(libs.resgrp[g - 1][k - 1], code, sizeof libs.resgrp[g - 1][k - 1])) return k;
  return n;
}

// A dihedral angle (degrees) of residue r of entry x; false when undefined.
bool dihedral_of(const alignment& aln, int x, int r, int type, float& a) {
  if (!residue_ok(aln, x, r)) return false;
  const kor::garray<float, 2>& dih = aln.struc(x).dih;
  if (r > dih.ub(1) || type > dih.ub(2)) return false;
  a = dih(r, type);
  // The raw angle is returned, not its bin, since the callers take differences; a must not be used
  // when this is false.
  return algebra_routines::defined_r(a);
}

}  // namespace

// Mean rrwght score over the stored neighbours of residue r in entry t, each compared with the
// residue of entry c in the same column. No neighbours or bad indices give 0 without an error.
float simloc(const alignment& aln, int r, const rrmatrix& rrwght, int t, int c, energy_data& edat,
             const libraries& libs, int& ierr) {
  ierr = 0;
  // A user function replaces the whole calculation and runs before the index checks, so it
  // receives r, t and c unchecked.
  if (edat.user_simloc) {
    float v = 0.0f;
    ierr = user_simloc_eval(edat.user_simloc, const_cast<alignment*>(&aln), r, t, c, v);
    return v;
  }
  if (!residue_ok(aln, t, r) || !entry_ok(aln, c)) return 0.0f;
  const structure& s = aln.struc(t);
  if (r > s.neigh.ub(1) || r > s.ineigh.ub(2)) return 0.0f;
  const int m = std::min(s.neigh(r), s.ineigh.ub(1));
  if (m <= 0) return 0.0f;
  const memory_sequence::sequence& st = aln.seq(t);
  const memory_sequence::sequence& sc = aln.seq(c);
  const int gap = libs.igaptyp;
  float sum = 0.0f;
  for (int k = 1; k <= m; ++k) {
    const int q = s.ineigh(k, r);
    // A skipped neighbour still counts in the divisor m: with m = 4, one skipped and three scores
    // of 1.0, the result is 0.75.
    if (q < 1 || q > st.nres) continue;
    const int p = aligned_position(aln, t, q);
    const int rc = residue_at(aln, p, c);
    const int ta = st.irestyp(q);
    int tb = rc >= 1 && rc <= sc.nres ? sc.irestyp(rc) : gap;
    // Chain breaks are scored as gaps, so both use the gap column of the matrix.
    if (tb == gap || tb == residues_common.ibrktyp) tb = gap;
    if (ta >= rrwght.lb(1) && ta <= rrwght.ub(1) && tb >= rrwght.lb(2) && tb <= rrwght.ub(2))
      sum += rrwght(ta, tb);
  }
  return sum / static_cast<float>(m);
}

int mdt_index(int ifeat, const alignment& aln, int ia, int ip, int ib, int ra, int rb, int idisttype, int ra2,
              int rb2, const mdt_library& lib, int ip2, int ic, int rc, int rc2, const rrmatrix& rrwght,
              const libraries& libs, energy_data& edat, int& ierr) {
  ierr = 0;
  // n counts the undefined bin too, so the real bins are 1..m and n is the answer for missing data
  // throughout the switch.
  const int n = mdt_libfeature_nbins_get(lib, ifeat);
  const int m = n - 1;
  auto cls = [&](float v) { return iclsbin(v, lib, ifeat, m); };
  // Per-residue arrays of the structure of entry x at residue r.
  auto dihbin = [&](int x, int r, int type) {
    return residue_ok(aln, x, r) ? stored2(aln.struc(x).idih, r, type, n) : n;
  };
  auto dihcls = [&](int x, int r, int type) {
    return residue_ok(aln, x, r) ? stored2(aln.struc(x).idihc, r, type, n) : n;
  };
  auto per_res = [&](int x, int r, kor::garray<int32_t, 1> structure::*array) {
    return residue_ok(aln, x, r) ? stored(aln.struc(x).*array, r, n) : n;
  };
  auto identity = [&](int x, int y) {
    const kor::garray<int32_t, 2>& g = aln.iglbsim;
    if (!entry_ok(aln, x) || !entry_ok(aln, y) || x > g.ub(1) || y > g.ub(2)) return n;
    const int v = g(x, y);
    return v >= 1 && v <= n ? v : n;
  };
  auto distance = [&](int x, int r, int r2) {
    // A gap is undefined before the distance type is looked at, so it gives n without message 235.
    if (r < 1 || r2 < 1) return n;
    float d = 0.0f;
    return residue_distance(aln, x, r, r2, idisttype, d, ierr) ? cls(d) : n;
  };
  auto local = [&](int x, int r, float& v) {
    // The reference entry is ia here and x is the one compared, so r must be a residue number of
    // ia.
    v = simloc(aln, r, rrwght, ia, x, edat, libs, ierr);
    return ierr == 0;
  };
  switch (ifeat) {
    case 88: return dihbin(ia, ra, 1);
    case 7: return dihbin(ia, ra, 2);
    case 8: return dihbin(ib, rb, 2);
    case 9: return dihbin(ia, ra, 3);
    case 10: return dihbin(ib, rb, 3);
    case 28: return dihbin(ia, ra, 4);
    case 29: return dihbin(ib, rb, 4);
    case 3: return dihbin(ia, ra, 5);
    case 4: return dihbin(ib, rb, 5);
    case 5: return dihbin(ia, ra, 6);
    case 6: return dihbin(ib, rb, 6);
    case 53: return dihbin(ia, ra, 7);
    case 54: return dihbin(ib, rb, 7);
    case 55: return dihbin(ia, ra, 8);
    case 56: return dihbin(ib, rb, 8);
    case 58: return dihcls(ia, ra, 2);
    case 59: return dihcls(ib, rb, 2);
    case 60: return dihcls(ia, ra, 3);
    case 61: return dihcls(ib, rb, 3);
    case 62: return dihcls(ia, ra, 4);
    case 63: return dihcls(ib, rb, 4);
    // The previous residue's class; for residue 1 the index 0 fails residue_ok and gives n.
    case 75: return dihcls(ia, ra - 1, 4);
    case 76: return dihcls(ib, rb - 1, 4);
    case 18: return dihcls(ia, ra, 5);
    case 19: return dihcls(ib, rb, 5);
    case 20: return dihcls(ia, ra, 6);
    case 21: return dihcls(ib, rb, 6);
    case 22: return dihcls(ia, ra, 7);
    case 23: return dihcls(ib, rb, 7);
    case 26: return dihcls(ia, ra, 8);
    case 27: return dihcls(ib, rb, 8);
    case 64: return dihcls(ia, ra, 9);
    case 65: return dihcls(ib, rb, 9);
    case 13: return per_res(ia, ra, &structure::iacc);
    case 32: return per_res(ib, rb, &structure::iacc);
    case 33: return per_res(ia, ra, &structure::ibiso);
    case 34: return per_res(ib, rb, &structure::ibiso);
    case 43: return per_res(ia, ra, &structure::imnchw);
    case 44: return per_res(ib, rb, &structure::imnchw);
    case 1: return residue_type_bin(aln, ia, ip, 0, n, libs);
    case 2: return residue_type_bin(aln, ib, ip, 0, n, libs);
    case 67: return residue_type_bin(aln, ib, ip, 1, n, libs);
    case 68: return residue_type_bin(aln, ia, ip2, 0, n, libs);
    case 69: return residue_type_bin(aln, ib, ip2, 0, n, libs);
    case 71: return residue_group_bin(aln, ia, ra, n, lib, libs);
    case 72: return residue_group_bin(aln, ib, rb, n, lib, libs);
    case 15: return identity(ia, ib);
    case 50: return identity(ia, ic);
    case 30: {
      if (!entry_ok(aln, ia)) return n;
      const int v = aln.struc(ia).iacontent;
      return v >= 1 && v <= n ? v : n;
    }
    case 70: return entry_ok(aln, ia) ? cls(static_cast<float>(aln.seq(ia).nres)) : n;
    case 16: return distance(ia, ra, ra2);
    case 17: return distance(ib, rb, rb2);
    case 49: return distance(ic, rc, rc2);
    case 39: {
      if (!residue_ok(aln, ia, ra) || !residue_ok(aln, ia, ra2)) return n;
      const kor::garray<float, 1>& acc = aln.struc(ia).acc;
      if (std::max(ra, ra2) > acc.ub(1)) return n;
      return cls((acc(ra) + acc(ra2)) * 0.5f);
    }
    case 40: {
      if (ra < 1 || ra2 < 1 || rb < 1 || rb2 < 1) return n;
      if (!residue_ok(aln, ia, ra) || !residue_ok(aln, ia, ra2) || !residue_ok(aln, ib, rb) ||
          !residue_ok(aln, ib, rb2))
        return n;
      const structure& sa = aln.struc(ia);
      const structure& sb = aln.struc(ib);
      // This feature uses the distance atoms whatever idisttype is, unlike features 16, 17 and 49.
      const float da = atom_distance(sa, distance_atom(sa.idsta1, ra), distance_atom(sa.idsta2, ra2));
      const float db = atom_distance(sb, distance_atom(sb.idsta1, rb), distance_atom(sb.idsta2, rb2));
      if (da < 0.0f || db < 0.0f) return n;
      // The difference is signed, ib minus ia: distances of 6.0 in ia and 7.5 in ib give 1.5, so
      // the bins must cover negative values too.
      return cls(db - da);
    }
    case 41:
    case 42:
    case 57: {
      if (ra < 1 || rb < 1) return n;
      const int type = ifeat == 41 ? 2 : ifeat == 42 ? 3 : 4;
      float a = 0.0f, b = 0.0f;
      if (!dihedral_of(aln, ia, ra, type, a) || !dihedral_of(aln, ib, rb, type, b)) return n;
      return cls(algebra_routines::diffdeg(b, a));
    }
    case 51: return (ra >= 1 || rb >= 1) ? cls(static_cast<float>(ra2 - ra)) : n;
    case 52: return (ra >= 1 || rb >= 1) ? cls(static_cast<float>(rb2 - rb)) : n;
    case 47:
      if (ra < 1 && rb < 1) return n;
      if (!entry_ok(aln, ia) || !entry_ok(aln, ib)) return n;
      return cls(static_cast<float>(igap(ip, ia, ib, aln.naln, aln.ialn)));
    case 48:
      if ((ra < 1 && rb < 1) || (ra2 < 1 && rb2 < 1)) return n;
      if (!entry_ok(aln, ia) || !entry_ok(aln, ib)) return n;
      // Mean of the gap distances at the two positions, which can be a half: 3 and 6 give 4.5.
      return cls(static_cast<float>(igap(ip, ia, ib, aln.naln, aln.ialn) + igap(ip2, ia, ib, aln.naln, aln.ialn)) *
                 0.5f);
    case 14:
    case 31: {
      if (ra < 1) return n;
      float v = 0.0f;
      if (!local(ifeat == 14 ? ib : ic, ra, v)) return n;
      return cls(v);
    }
    case 24:
    case 25: {
      if (ra < 1 || ra2 < 1) return n;
      const int x = ifeat == 24 ? ib : ic;
      float v1 = 0.0f, v2 = 0.0f;
      // After a failure for the first residue the second is not evaluated, so ierr keeps the first
      // error.
      if (!local(x, ra, v1) || !local(x, ra2, v2)) return n;
      return cls((v1 + v2) * 0.5f);
    }
    default:
      wrtmsg(716, "mdt_index", {.I = {ifeat}});
      ierr = 1;
      return n;
  }
}

// Fills bins[0] to bins[k-1] with the bins of the first k table features. It stops at the first
// error or the first bin outside the table, leaving the later elements unset, so bins may be used
// only when both ierr and outrange are 0.
void indices(int& outrange, int k, int32_t* bins, const alignment& aln, int ia, int ip, int ib, int ra, int rb,
             int idisttype, int ra2, int rb2, const mdt_library& lib, int ip2, const kor_mdt& mdt, int ic, int rc,
             int rc2, const rrmatrix& rrwght, const libraries& libs, energy_data& edat, int& ierr) {
  ierr = 0;
  outrange = 0;
  for (int i = 1; i <= k; ++i) {
    const mdt_feature& f = mdt_feature_get(mdt, i);
    bins[i - 1] = mdt_index(f.ifeat, aln, ia, ip, ib, ra, rb, idisttype, ra2, rb2, lib, ip2, ic, rc, rc2, rrwght,
                            libs, edat, ierr);
    if (ierr != 0) return;
    // Both limits are inclusive: with istart 2 and iend 5, bins 1 and 6 are out of range. The
    // undefined bin is treated alike and passes only if iend reaches it.
    if (bins[i - 1] < f.istart || bins[i - 1] > f.iend) {
      outrange = 1;
      return;
    }
  }
}

}  // namespace mdt_support_routines
