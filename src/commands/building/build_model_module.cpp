// Building coordinates from internal coordinates and by interpolation.
#include "commands/building/build_model_module.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "exported/ranlib_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_vector.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace build_model_module {

using algebra_routines::defined_r;
using memory_vector::intcoor;

namespace {

constexpr float kUndefined = -999.0f;

// Only x is tested, so x alone decides whether an atom counts as placed; code that clears an atom
// must at least reset its x.
inline bool has_xyz(const float* x, int a) { return defined_r(x[a - 1]); }

// Bonds and the outer atoms of an angle have no direction, so both orders match.
bool same_pair(int a, int b, int p, int q) { return (a == p && b == q) || (a == q && b == p); }

// The index range of the atoms i, j, k, l in 1..natm, else message 299 and
// ierr 1 (the offending index and natm).
bool check_atoms(std::initializer_list<int> atoms, int natm, int& ierr) {
  // Checking the smallest and the largest index covers the whole list, and a single message names
  // the worst offender, the low side first.
  const int lo = std::min(atoms), hi = std::max(atoms);
  if (lo < 1) {
    io_routines::wrtmsg(299, "cartcv", {.I = {lo, natm}});
    ierr = 1;
    return false;
  }
  if (hi > natm) {
    io_routines::wrtmsg(299, "cartcv", {.I = {hi, natm}});
    ierr = 1;
    return false;
  }
  return true;
}

}  // namespace

// The range test comes first and guards the array access, so callers may pass the neighbours 0 and
// natm + 1 of a chain end.
bool pos_defined(const float* x, int i, int natm) { return i >= 1 && i <= natm && has_xyz(x, i); }

// ---- completing the entries ------------------------------------------------

void fillic(std::span<intcoor> entries, const chr2& bnd, int nbnd, const real1& abnd, const chr2& ang, int nang,
            const real1& aang, const int1& iatttyp, int natm, const memory_libraries::libraries& libs) {
  // Fills one value from a table of n-type tuples when it is zero and its
  // atoms are all present and typed.
  auto fill = [&](float& value, std::initializer_list<int> atoms, const chr2& table, int nentries,
                  const real1& values) {
    // Zero means "not given": a value that is already set is kept and never replaced from the
    // table.
    if (!algebra_routines::zero_r(value)) return;
    for (int a : atoms)
      if (a == 0 || !atom_residue_routines::atdefined(a, iatttyp, natm)) return;
    // Types are cut or padded with blanks to four characters, because the lookup receives them as
    // fields of fixed width 4.
    char types[3][4];
    int n = 0;
    for (int a : atoms) {
      const std::string_view t = atom_residue_routines::atmchm(a, natm, iatttyp, libs);
      for (int c = 0; c < 4; ++c) types[n][c] = c < static_cast<int>(t.size()) ? t[static_cast<size_t>(c)] : ' ';
      ++n;
    }
    const int k = nentries < 1 ? 0
                               : restraint_routines::ifndprms(kor::ftext_list(types[0], n, 4), n, table, 1, nentries,
                                                              atom_residue_routines::atmxeqv);
    if (k > 0) {
      value = values(k);
      return;
    }
    // Without a match the value stays zero and only a message is written; buildc later passes over
    // the entry in the direction that needs this value.
    io_routines::msgargs args;
    for (int t = 0; t < n; ++t) args.S[t] = std::string_view(types[t], 4);
    io_routines::wrtmsg(475, "fillic", args);
  };
  for (intcoor& e : entries) {
    const int i = e.iatic[0], j = e.iatic[1], k = e.iatic[2], l = e.iatic[3];
    // In an improper entry the third atom k is the centre, so the first bond is i-k and the first
    // angle i-k-j. The second bond and angle are the same in both kinds.
    if (e.impr) {
      fill(e.bnd1, {i, k}, bnd, nbnd, abnd);
      fill(e.bnd2, {k, l}, bnd, nbnd, abnd);
      fill(e.ang1, {i, k, j}, ang, nang, aang);
      fill(e.ang2, {j, k, l}, ang, nang, aang);
    } else {
      fill(e.bnd1, {i, j}, bnd, nbnd, abnd);
      fill(e.bnd2, {k, l}, bnd, nbnd, abnd);
      fill(e.ang1, {i, j, k}, ang, nang, aang);
      fill(e.ang2, {j, k, l}, ang, nang, aang);
    }
  }
}

// ---- seeding ----------------------------------------------------------------

void getijk(std::span<const intcoor> entries, int p1, int p2, int p3, int lo, int hi, const int32_t (*seeds)[3],
            int pass, int& i, int& j, int& k, bool& found) {
  found = false;
  i = j = k = 0;
  for (const intcoor& e : entries) {
    const int a = e.iatic[p1 - 1], b = e.iatic[p2 - 1], c = e.iatic[p3 - 1];
    // Impropers are not used as seeds, since their first three atoms are not a bonded chain i-j-k.
    if (a == 0 || b == 0 || c == 0 || e.impr) continue;
    // Set before the tests below, so after a failed search i, j, k may hold a rejected triple; the
    // caller has to look at found.
    i = a;
    j = b;
    k = c;
    const bool inside = std::min({a, b, c}) >= lo && std::max({a, b, c}) <= hi;
    if (!inside) continue;
    // A triple stored by an earlier pass is refused, as starting from it again would repeat an
    // attempt that did not complete the model.
    bool fresh = true;
    for (int p = 0; p < pass - 1 && fresh; ++p)
      if (seeds[p][0] == a && seeds[p][1] == b && seeds[p][2] == c) fresh = false;
    if (fresh) {
      found = true;
      return;
    }
  }
  io_routines::wrtmsg(465, "getijk");
}

void seedc(float x0, float y0, float z0, int i, int j, int k, float* x, float* y, float* z, int natm,
           std::span<const intcoor> entries, int& ierr) {
  ierr = 0;
  const int lo = std::min({i, j, k}), hi = std::max({i, j, k});
  if (lo < 1 || hi > natm) {
    io_routines::wrtmsg(299, "seedc", {.I = {lo < 1 ? lo : hi, natm}});
    ierr = 1;
    return;
  }
  // Repeated atoms bring a message only, and the seed is still written.
  if (i == j || j == k || i == k) io_routines::wrtmsg(472, "seedc", {.I = {i, j, k}});
  float rij = 0.0f, rjk = 0.0f, aijk = 0.0f;
  for (const intcoor& e : entries) {
    const int a1 = e.iatic[0], a2 = e.iatic[1], a3 = e.iatic[2], a4 = e.iatic[3];
    if (e.bnd1 > 0.0f) {
      // The first bond joins atoms 1 and 3 in an improper entry and atoms 1 and 2 otherwise.
      const int b = e.impr ? a3 : a2;
      if (same_pair(a1, b, i, j)) rij = e.bnd1;
      else if (same_pair(a1, b, j, k)) rjk = e.bnd1;
    }
    if (e.bnd2 > 0.0f) {
      if (same_pair(a3, a4, i, j)) rij = e.bnd2;
      else if (same_pair(a3, a4, j, k)) rjk = e.bnd2;
    }
    // The angle needed has j at its vertex. The third atom is the vertex of the second angle in
    // both kinds and of the first angle in an improper; the second atom is the vertex of the first
    // angle in a proper entry.
    if (a3 == j) {
      if (e.impr && e.ang1 > 0.0f && same_pair(a1, a2, i, k)) aijk = e.ang1;
      if (e.ang2 > 0.0f && same_pair(a2, a4, i, k)) aijk = e.ang2;
    } else if (a2 == j && !e.impr && e.ang1 > 0.0f && same_pair(a1, a3, i, k)) {
      aijk = e.ang1;
    }
    // The three values may come from different entries, so the scan goes on until all are known.
    // Until then a later match replaces an earlier one.
    if (rij > 0.0f && rjk > 0.0f && aijk != 0.0f) break;
  }
  // A value not found stays zero and is used as it is: with rij = 0, for instance, atom j falls on
  // atom i.
  if (rij == 0.0f || rjk == 0.0f || aijk == 0.0f) io_routines::wrtmsg(474, "seedc", {.I = {i, j, k}});
  x[i - 1] = x0;
  y[i - 1] = y0;
  z[i - 1] = z0;
  // Atom j lies along +x from i, and k is placed in the plane z = z0. With both bonds 1.5 and an
  // angle of 90 degrees the atoms are at (0, 0), (1.5, 0) and (1.5, 1.5) relative to the start
  // point.
  x[j - 1] = x[i - 1] + rij;
  y[j - 1] = y[i - 1];
  z[j - 1] = z[i - 1];
  const float a = algebra_routines::radians2(aijk);
  x[k - 1] = x[i - 1] + rij - rjk * std::cos(a);
  y[k - 1] = y[i - 1] + rjk * std::sin(a);
  z[k - 1] = z[i - 1];
}

// ---- building ---------------------------------------------------------------

void cartcv(float* x, float* y, float* z, int natm, int i, int j, int k, int l, float r, float theta, float phi,
            bool& built, int& ierr) {
  ierr = 0;
  built = false;
  if (!check_atoms({i, j, k, l}, natm, ierr)) return;
  const double th = algebra_routines::radians2(theta), ph = algebra_routines::radians2(phi);
  // u: unit vector from k towards j; n: normal of the plane i-j-k.
  double ux = static_cast<double>(x[j - 1]) - x[k - 1], uy = static_cast<double>(y[j - 1]) - y[k - 1],
         uz = static_cast<double>(z[j - 1]) - z[k - 1];
  // The length is tested before the division, as coinciding atoms j and k define no axis.
  const double ulen = std::sqrt(ux * ux + uy * uy + uz * uz);
  const double vx = static_cast<double>(x[i - 1]) - x[j - 1], vy = static_cast<double>(y[i - 1]) - y[j - 1],
               vz = static_cast<double>(z[i - 1]) - z[j - 1];
  double nx = 0.0, ny = 0.0, nz = 0.0, nlen = 0.0;
  if (ulen >= 1.0e-6) {
    ux /= ulen;
    uy /= ulen;
    uz /= ulen;
    nx = vy * uz - vz * uy;
    ny = vz * ux - vx * uz;
    nz = vx * uy - vy * ux;
    nlen = std::sqrt(nx * nx + ny * ny + nz * nz);
  }
  // When i, j and k lie on a line the normal vanishes and the dihedral has no reference plane.
  // That is not an error: built stays false, ierr stays 0, and the atom may still be reached
  // through another entry.
  if (ulen < 1.0e-6 || nlen < 1.0e-6) {
    io_routines::wrtmsg(470, "cartcv", {.I = {i, j, k, l}});
    return;
  }
  nx /= nlen;
  ny /= nlen;
  nz /= nlen;
  // m completes the right-angled frame u, n, m and points to the side of atom i, so phi = 0 puts l
  // on the same side as i and phi = 180 on the opposite side.
  const double mx = uy * nz - uz * ny, my = uz * nx - ux * nz, mz = ux * ny - uy * nx;
  // The component a runs from k back towards j, so theta is the angle j-k-l: at 90 degrees a is
  // zero, and above 90 degrees l points away from j.
  const double a = r * std::cos(th), b = r * std::sin(th) * std::cos(ph), c = r * std::sin(th) * std::sin(ph);
  x[l - 1] = static_cast<float>(x[k - 1] + a * ux + b * mx + c * nx);
  y[l - 1] = static_cast<float>(y[k - 1] + a * uy + b * my + c * ny);
  z[l - 1] = static_cast<float>(z[k - 1] + a * uz + b * mz + c * nz);
  built = true;
}

// Sweeps over the entries forwards, placing the fourth atom from the first three, then backwards,
// placing the first from the other three. Each atom placed can serve as a reference later in the
// same sweep, so chains grow in both directions from a seed.
void buildc(std::span<const intcoor> entries, float* x, float* y, float* z, float* occ, int natm, bool verbose,
            bool& complete, int& ierr) {
  ierr = 0;
  const int n = static_cast<int>(entries.size());
  bool forwards = true, touched = false;
  // Sweeps still allowed without progress. Each sweep uses one and each atom placed resets the
  // count to 2, so the loop ends after one fruitless sweep in each direction.
  int left = 2;
  do {
    --left;
    touched = false;
    for (int step = 0; step < n; ++step) {
      const intcoor& e = entries[static_cast<size_t>(forwards ? step : n - 1 - step)];
      int a = e.iatic[0], b = e.iatic[1], c = e.iatic[2], d = e.iatic[3];
      // Entries at chain ends may lack an atom (index 0); they cannot be used in either direction
      // and do not count as unfinished.
      if (std::min({a, b, c, d}) < 1 || std::max({a, b, c, d}) > natm) continue;
      float r, theta, phi = e.dih;
      if (forwards) {
        r = e.bnd2;
        theta = e.ang2;
      } else {
        r = e.bnd1;
        theta = e.ang1;
        // Reversing a proper entry i, j, k, l gives l, k, j, i with the same dihedral. In an
        // improper the centre k stays third, giving l, j, k, i, and exchanging only the end atoms
        // turns the sign of the dihedral.
        std::swap(a, d);
        if (e.impr) phi = -phi;
        else std::swap(b, c);
      }
      // Zero marks a value that fillic could not supply, so this direction is skipped without
      // setting touched.
      if (r < 0.001f || theta < 0.001f) continue;
      const bool target_free = !has_xyz(x, d);
      const bool refs = has_xyz(x, a) && has_xyz(x, b) && has_xyz(x, c);
      // touched records that an entry was not yet settled when it was visited. A sweep that places
      // the last atom still sets it, so one more sweep confirms the end.
      if (target_free || !refs) touched = true;
      if (target_free && refs) {
        occ[d - 1] = 1.0f;
        bool built = false;
        cartcv(x, y, z, natm, a, b, c, d, r, theta, phi, built, ierr);
        if (ierr != 0) return;
        if (built) left = 2;
      }
    }
    forwards = !forwards;
  } while (left > 0 && touched);
  if (touched) {
    complete = false;
    if (verbose) io_routines::wrtmsg(466, "buildc");
  } else {
    complete = true;
    if (verbose) io_routines::wrtmsg(467, "buildc");
  }
  // Atoms that occur in no usable entry leave touched false, so only this count over the whole
  // model reveals them.
  int missing = 0;
  for (int a = 1; a <= natm; ++a)
    if (!has_xyz(x, a)) ++missing;
  if (missing > 0) {
    complete = false;
    if (verbose) io_routines::wrtmsg(468, "buildc");
  }
}

void build_model(bool initialise, rand_state& rnd, memory_model::model& mdl, const chr2& bnd, int nbnd,
                 const real1& abnd, const chr2& ang, int nang, const real1& aang,
                 const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  const int natm = mdl.cd.natm;
  const int nic = memory_vector::getdim1intcoor(mdl.intcoor);
  std::span<intcoor> entries;
  // The address of element 1 is taken only when there is one; without entries the span stays
  // empty.
  if (nic > 0) entries = std::span<intcoor>(&mdl.intcoor.data(1), static_cast<size_t>(nic));
  fillic(entries, bnd, nbnd, abnd, ang, nang, aang, mdl.iatttyp, natm, libs);
  if (natm < 1) return;
  float* x = mdl.cd.x.data();
  float* y = mdl.cd.y.data();
  float* z = mdl.cd.z.data();
  float* occ = mdl.cd.occ.data();
  int32_t seeds[4][3] = {};
  const memory_sequence::sequence& seq = mdl.seq;
  // Up to four attempts, each from other seed atoms where possible. Coordinates are cleared in the
  // first pass only, so later passes build on the atoms already placed.
  for (int pass = 1; pass <= 4; ++pass) {
    float x0 = 0.0f, y0 = 0.0f, z0 = 0.0f;
    for (int s = 1; s <= seq.nseg; ++s) {
      const int first = mdl.cd.iatmr1(seq.iress1(s));
      const int last = atom_residue_routines::iatmr2(mdl.cd.iatmr1, seq.nres, natm, seq.iress2(s));
      if (initialise && first >= 1 && last <= natm && first <= last) {
        bool seed = true;
        if (pass == 1) {
          for (int a = first; a <= last; ++a) x[a - 1] = y[a - 1] = z[a - 1] = kUndefined;
        } else {
          // A chain already fully built keeps its place.
          seed = false;
          for (int a = first; a <= last && !seed; ++a)
            if (!has_xyz(x, a)) seed = true;
        }
        if (seed) {
          const bool odd = pass % 2 == 1;
          int i = 0, j = 0, k = 0;
          bool found = false;
          // Passes 1 and 3 look for a seed in atoms 2, 3, 4 of an entry, passes 2 and 4 in atoms
          // 1, 2, 3, which gives a stalled chain a different start.
          getijk(entries, odd ? 2 : 1, odd ? 3 : 2, odd ? 4 : 3, first, last, seeds, pass, i, j, k, found);
          seeds[pass - 1][0] = i;
          seeds[pass - 1][1] = j;
          seeds[pass - 1][2] = k;
          if (found) {
            seedc(x0, y0, z0, i, j, k, x, y, z, natm, entries, ierr);
            if (ierr != 0) return;
          } else {
            // Without a seed triple, up to four atoms are put on the diagonal at offsets 0, 1, 2
            // and 3, cut at the end of a shorter chain.
            for (int a = first; a <= std::min(last, first + 3); ++a) {
              const float d = static_cast<float>(a - first);
              x[a - 1] = x0 + d;
              y[a - 1] = y0 + d;
              z[a - 1] = z0 + d;
            }
          }
        }
      }
      // Moves the start point for each segment, seeded or not, so that chains do not start on top
      // of each other: the third segment starts at (4, 4, 4) in each pass.
      x0 += 2.0f;
      y0 += 2.0f;
      z0 += 2.0f;
    }
    bool complete = false;
    // Messages are held back until the last pass, as an earlier incomplete result is followed by
    // another attempt.
    buildc(entries, x, y, z, occ, natm, pass == 4, complete, ierr);
    if (ierr != 0 || complete) return;
  }
  io_routines::wrtmsg(464, "build_model");
  // Last resort for atoms that no entry could place. Atoms are handled in increasing order, so one
  // placed here can be the reference of the next.
  for (int a = 1; a <= natm; ++a) {
    if (has_xyz(x, a)) continue;
    occ[a - 1] = 1.0f;
    int lo = a, hi = a, ref = 0;
    for (;;) {
      if (lo <= 1 && hi >= natm) break;
      lo = std::max(lo - 1, 1);
      hi = std::min(hi + 1, natm);
      // The window widens by one index on both sides, and the higher index is tried first: if atom
      // 5 is missing and atoms 4 and 6 are placed, 6 is taken. With no placed atom at all, ref
      // stays 0 and the origin is used.
      if (has_xyz(x, hi)) {
        ref = hi;
        break;
      }
      if (has_xyz(x, lo)) {
        ref = lo;
        break;
      }
    }
    const float bx = ref > 0 ? x[ref - 1] : 0.0f, by = ref > 0 ? y[ref - 1] : 0.0f, bz = ref > 0 ? z[ref - 1] : 0.0f;
    // The random offset keeps atoms that share a reference from coinciding. It draws three numbers
    // per atom in the order x, y, z, and changing that order changes the result for a given random
    // state.
    x[a - 1] = bx + (ranlib_routines::ran3(rnd) - 0.5f);
    y[a - 1] = by + (ranlib_routines::ran3(rnd) - 0.5f);
    z[a - 1] = bz + (ranlib_routines::ran3(rnd) - 0.5f);
  }
}

// ---- interpolation ----------------------------------------------------------

namespace {

struct point {
  float x, y, z;
};

// One end point of a stick: atom ia when it has coordinates; else the
// point 1.5 * length beyond atom ib, away from the centroid; else a random
// point near the origin.
point findd(const float* x, const float* y, const float* z, int natm, int ia, int ib, float length, point c,
            rand_state& rnd) {
  if (pos_defined(x, ia, natm)) return {x[ia - 1], y[ia - 1], z[ia - 1]};
  if (pos_defined(x, ib, natm)) {
    float ux = x[ib - 1] - c.x, uy = y[ib - 1] - c.y, uz = z[ib - 1] - c.z;
    const float len = std::sqrt(ux * ux + uy * uy + uz * uz);
    // Tested before normalising, which would otherwise divide by a length near zero.
    if (len < 1.0e-8f) {
      // An anchor at the centroid has no outward direction: a fixed one.
      ux = uy = uz = 1.0f / std::sqrt(3.0f);
    } else {
      algebra_routines::norml1(ux, uy, uz);
    }
    const float s = 1.5f * length;
    return {x[ib - 1] + s * ux, y[ib - 1] + s * uy, z[ib - 1] + s * uz};
  }
  // The box grows with the number of atoms, as there is no placed atom to lean on.
  const float span = 1.5f * static_cast<float>(natm);
  point p;
  p.x = span * (ranlib_routines::ran3(rnd) - 0.5f);
  p.y = span * (ranlib_routines::ran3(rnd) - 0.5f);
  p.z = span * (ranlib_routines::ran3(rnd) - 0.5f);
  return p;
}

// A straight line from a to b on which the atoms s1..s2 are spread.
struct stick {
  point a, b;
  int s1, s2;
};

// Chooses the sticks for n missing atoms between left and right. All end points are found before
// any of these atoms is placed, which matters because findd extrapolates only towards an atom
// without coordinates.
int findd2(const float* x, const float* y, const float* z, int natm, int left, int right, int n, point c,
           rand_state& rnd, int method, stick (&sticks)[2]) {
  const bool lok = pos_defined(x, left, natm), rok = pos_defined(x, right, natm);
  if (method == 2 || !lok || !rok || n == 1) {
    const float length = std::sqrt(static_cast<float>(n));
    // With both anchors placed, the far end is the last missing atom, so findd runs the stick
    // outwards from left instead of joining the anchors. For n = 1 the stick has length 1.5 and
    // the atom sits at its middle, about 0.75 from left.
    const int far = lok && rok ? right - 1 : right;
    sticks[0].a = findd(x, y, z, natm, left, far, length, c, rnd);
    sticks[0].b = findd(x, y, z, natm, far, left, length, c, rnd);
    sticks[0].s1 = left + 1;
    sticks[0].s2 = right - 1;
    return 1;
  }
  if (method == 3) {
    // Splits the run into two arms, one growing outwards from each anchor. For n = 5 the left arm
    // takes 2 atoms and the right arm 3. n is at least 2 here, so neither arm is empty.
    const int p = n / 2, q = n - p;
    const float lp = std::sqrt(static_cast<float>(p)), lq = std::sqrt(static_cast<float>(q));
    sticks[0].a = findd(x, y, z, natm, left, right - 1, lp, c, rnd);
    sticks[0].b = findd(x, y, z, natm, right - 1, left, lp, c, rnd);
    sticks[0].s1 = left + 1;
    sticks[0].s2 = left + p;
    sticks[1].a = findd(x, y, z, natm, left + 1, right, lq, c, rnd);
    sticks[1].b = findd(x, y, z, natm, right, left + 1, lq, c, rnd);
    sticks[1].s1 = left + p + 1;
    sticks[1].s2 = right - 1;
    return 2;
  }
  // Both anchors exist, so the atoms go on the straight line between them.
  sticks[0].a = {x[left - 1], y[left - 1], z[left - 1]};
  sticks[0].b = {x[right - 1], y[right - 1], z[right - 1]};
  sticks[0].s1 = left + 1;
  sticks[0].s2 = right - 1;
  return 1;
}

void insxyz(rand_state& rnd, float* x, float* y, float* z, int natm, int f, int n, point c, int method) {
  stick sticks[2];
  const int ns = findd2(x, y, z, natm, f - 1, f + n, n, c, rnd, method, sticks);
  for (int s = 0; s < ns; ++s) {
    const stick& st = sticks[s];
    // One interval more than atoms, so that none falls on an end point: 3 atoms give d = 4 and sit
    // at 1/4, 1/2 and 3/4 of the stick.
    const float d = static_cast<float>(st.s2 - st.s1 + 2);
    const float sx = (st.b.x - st.a.x) / d, sy = (st.b.y - st.a.y) / d, sz = (st.b.z - st.a.z) / d;
    for (int a = st.s1; a <= st.s2; ++a) {
      const float t = static_cast<float>(a - st.s1 + 1);
      // The small random shift keeps the atoms from lying exactly on one line.
      x[a - 1] = st.a.x + t * sx + 0.4f * (ranlib_routines::ran3(rnd) - 0.5f);
      y[a - 1] = st.a.y + t * sy + 0.4f * (ranlib_routines::ran3(rnd) - 0.5f);
      z[a - 1] = st.a.z + t * sz + 0.4f * (ranlib_routines::ran3(rnd) - 0.5f);
    }
  }
}

}  // namespace

void build_interpolation(bool initialise, rand_state& rnd, float* x, float* y, float* z, int natm, int method) {
  if (natm < 1) return;
  if (method < 1) method = 1;
  // Setting x alone is enough, because x is what decides whether an atom is placed.
  if (initialise)
    for (int a = 0; a < natm; ++a) x[a] = kUndefined;
  point c{0.0f, 0.0f, 0.0f};
  int count = 0;
  for (int a = 1; a <= natm; ++a) {
    if (!has_xyz(x, a)) continue;
    c.x += x[a - 1];
    c.y += y[a - 1];
    c.z += z[a - 1];
    ++count;
  }
  // With no placed atom the divisor is 1 and the centroid is the origin. It is computed once,
  // before any insertion, so all gaps are filled relative to the atoms given at the start.
  const float div = static_cast<float>(std::max(count, 1));
  c.x /= div;
  c.y /= div;
  c.z /= div;
  int n = 0;
  for (int i = 1; i <= natm; ++i) {
    if (!has_xyz(x, i)) {
      ++n;
      continue;
    }
    // Atom i closes the run of n missing atoms before it: with 4, 5 and 6 missing, i = 7 and n = 3
    // give the first atom 4. A run at the start of the chain has left neighbour 0, which counts as
    // not placed.
    if (n > 0) insxyz(rnd, x, y, z, natm, i - n, n, c, method);
    n = 0;
  }
  // A run that reaches the end has no closing atom. With natm = 10 and atoms 9 and 10 missing, n =
  // 2 gives the first atom 9; if all are missing, the run is the whole chain.
  if (n > 0) insxyz(rnd, x, y, z, natm, natm - n + 1, n, c, method);
}

}  // namespace build_model_module
