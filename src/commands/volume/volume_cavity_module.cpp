/*
 * Measures the cavity, occupied and closed volume of a set of atoms on a grid of cubic bricks,
 * averaged over nsteps cubed placements of the grid, and can write pictures or coordinate records
 * of the bricks. For each trial volume_cavity places and allocates a grid, lets run::atom_pass
 * occupy, classify and close it, and then calls outside_fill, after which a brick still at kFree
 * counts as cavity. cluster_cavities links those bricks into clusters. The passes share one trial
 * object, so their order matters: the stored sides describe the codes as they stood at the last
 * classify_all. Sums over the trials become the averages and standard errors logged at the end.
 */
#include "commands/volume/volume_cavity_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "commands/building/orient_model_module.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "memory/memory_libraries.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"
#include "routines/volume/brick_grid.h"

namespace volume_cavity_module {

namespace {

using algebra_routines::dist1;
using brick_grid::brick_inds;
using brick_grid::brick_position;
using brick_grid::grid;
using brick_grid::kClosed;
using brick_grid::kFree;
using brick_grid::kOccupied;
using brick_grid::within_boundaries;
using format_routines::farg;
using format_routines::fformat;

// The largest grid of one trial: the stack indices are 32-bit.
constexpr int64_t kMaxBricks = std::numeric_limits<int32_t>::max();

// A brick's six faces: +x, +y, +z, -x, -y, -z; 1 open (the neighbour is
// free), -1 blocked (occupied or closed), all 0 in the outer layers of the
// grid.
using sides = std::array<int8_t, 6>;

// In this command a brick counts as free only with a code above 0.
inline bool unoccupied(int8_t code) { return code > 0; }

// Everything that one trial lays on its grid.
struct trial {
  grid g;
  brick_grid::stack st;
  std::vector<sides> side;                  // per brick, the grid's order
  std::vector<std::vector<brick3>> border;  // per atom (0-based), the border bricks it holds
  float unit = 1.0f;

  // Indexed through the grid's own at(), so that side, the code array and the places kept in
  // holder and web all name the same brick by the same number.
  sides& side_of(int i, int j, int k) { return side[g.at(i, j, k)]; }
  int8_t& code(const brick3& b) { return g(b.i, b.j, b.k); }
  // Two layers are outer at the high end but one at the low end. With nx = 10 the outer layers are
  // i = 1, 9 and 10, and inner() accepts 2 to 8, so for indices from 1 up the two tests are exact
  // complements.
  bool outer(int i, int j, int k) const {
    return i == 1 || i >= g.nx - 1 || j == 1 || j >= g.ny - 1 || k == 1 || k >= g.nz - 1;
  }
  // Occupied and closed codes are written under this test alone. A brick that passes it has all
  // six neighbours inside the grid, which classify_all and cavity_neighbour rely on when they
  // index without a bounds check.
  bool inner(int i, int j, int k) const {
    return i >= 2 && i <= g.nx - 2 && j >= 2 && j <= g.ny - 2 && k >= 2 && k <= g.nz - 2;
  }
  void centre(const brick3& b, float& x, float& y, float& z) const { brick_position(b.i, b.j, b.k, unit, x, y, z); }

  // The six sides of every brick from its neighbours' codes as they are now.
  void classify_all() {
    // Faces 0 to 2 look up the x, y and z axes and faces 3 to 5 look down them, so the opposite of
    // face f is f + 3. close_up depends on this layout.
    static constexpr int di[6] = {1, 0, 0, -1, 0, 0}, dj[6] = {0, 1, 0, 0, -1, 0}, dk[6] = {0, 0, 1, 0, 0, -1};
    for (int k = 1; k <= g.nz; ++k)
      for (int j = 1; j <= g.ny; ++j)
        for (int i = 1; i <= g.nx; ++i) {
          sides& s = side[g.at(i, j, k)];
          // Outer bricks get neutral sides because some of their neighbours would lie outside the
          // grid. With no side equal to 1 they can never pass brick_border.
          if (outer(i, j, k)) {
            s.fill(0);
            continue;
          }
          for (int f = 0; f < 6; ++f)
            s[static_cast<size_t>(f)] = unoccupied(g(i + di[f], j + dj[f], k + dk[f])) ? int8_t{1} : int8_t{-1};
        }
  }
};

// An occupied or closed brick with at least one open face.
inline bool brick_border(const sides& s, int8_t code) {
  // The code test keeps free bricks out, since they too carry sides. A brick buried among occupied
  // or closed ones has -1 on every side and is no border brick.
  return code < 0 && std::find(s.begin(), s.end(), int8_t{1}) != s.end();
}

// The atoms' neighbour lists: for every atom the atoms (itself included)
// within the cut-off, in increasing order; empty for a negative cut-off.
std::vector<std::vector<int>> neighbour_lists(const std::vector<float>& x, const std::vector<float>& y,
                                              const std::vector<float>& z, float cutoff) {
  const int n = static_cast<int>(x.size());
  std::vector<std::vector<int>> lists(static_cast<size_t>(n));
  // Written as a negated comparison so that a NaN cut-off also ends here. With empty lists
  // closure() finds no partners, so a negative short-range cut-off switches the surface closure
  // off.
  if (!(cutoff >= 0.0f)) return lists;
  cell_grid_routines::cell_grid cells;
  // The cell size is held at 0.001 or more, so a cut-off of exactly 0 still gives cells of nonzero
  // width. The true cut-off is applied below.
  cell_grid_routines::build(cells, x.data(), y.data(), z.data(), n, std::max(cutoff, 1.0e-3f));
  for (int a = 0; a < n; ++a) {
    std::vector<int>& l = lists[static_cast<size_t>(a)];
    cell_grid_routines::for_each_near(cells, a, [&](int b) {
      // The cells only narrow the search; this exact test decides. The comparison is inclusive, so
      // an atom is its own neighbour even at cut-off 0, and pairs of border bricks held by a
      // single atom are then examined as well.
      if (dist1(x[a], y[a], z[a], x[b], y[b], z[b]) <= cutoff) l.push_back(b);
    });
    // Sorting makes the order of a list independent of the order in which the cells are visited.
    std::sort(l.begin(), l.end());
  }
  return lists;
}

// The call: settings, atoms and their lists, and the trial being run.
//
// A trial goes in passes that each see the whole model, so that its
// figures do not depend on the order of the atoms: every atom occupies its
// bricks; the sides of every brick are classified; every border brick is
// listed by the atom nearest to it among those whose box holds it; the
// surface closure pairs the border bricks of short-range neighbours, all
// against the grid of the occupied bricks, and then closes every free brick
// of its threads at once; the sides are classified again for the counts and
// the output. Nothing is occupied or closed after the lists are made, so no
// listed brick is engulfed later: the occupied bricks are the atoms' and the
// closed ones the closure's.
struct run {
  run(const settings& settings_, int natm_) : s(settings_), natm(natm_) {}
  // A reference, not a copy: the settings passed to the constructor must outlive the run.
  const settings& s;
  int natm;
  std::vector<float> r;               // atom radii
  // Rewritten by place() for each trial, whereas the radii and the neighbour lists are computed
  // once and stay valid, because moving the atoms together changes no distance between them.
  std::vector<float> wx, wy, wz;      // working coordinates, in the grid's frame
  std::vector<std::vector<int>> shrt;
  trial t;

  // The box of bricks of atom a.
  void box(int a, int& ilo, int& jlo, int& klo, int& ihi, int& jhi, int& khi) const {
    // The bounds are inclusive brick indices of the cube of half-width ra around the atom, so the
    // box also holds corner bricks whose centres lie outside the sphere. Callers apply their own
    // distance test where they need the sphere.
    const float ra = r[static_cast<size_t>(a)];
    brick_inds(wx[a] - ra, wy[a] - ra, wz[a] - ra, t.unit, ilo, jlo, klo);
    brick_inds(wx[a] + ra, wy[a] + ra, wz[a] + ra, t.unit, ihi, jhi, khi);
  }

  // Whether atom a comes before atom b as the holder of a brick at the
  // distances da and db from their centres: the nearer one, and on a tie an
  // order of the atoms' own values (never of their places in the list).
  bool holds_before(int a, float da, int b, float db) const {
    // Example: at distances 0.9 and 1.2 the atom at 0.9 comes first. At equal distances x decides,
    // then y, z and the radius, so renumbering the atoms cannot change which one holds a brick.
    if (da != db) return da < db;
    const float ka[4] = {wx[a], wy[a], wz[a], r[static_cast<size_t>(a)]};
    const float kb[4] = {wx[b], wy[b], wz[b], r[static_cast<size_t>(b)]};
    return std::lexicographical_compare(ka, ka + 4, kb, kb + 4);
  }

  // ---- occupation and border lists -------------------------------------------

  void occupy() {
    const float unit = t.unit;
    for (int a = 0; a < natm; ++a) {
      const float ra = r[static_cast<size_t>(a)];
      int ilo, jlo, klo, ihi, jhi, khi;
      box(a, ilo, jlo, klo, ihi, jhi, khi);
      for (int i = ilo; i <= ihi; ++i)
        for (int j = jlo; j <= jhi; ++j)
          for (int k = klo; k <= khi; ++k) {
            float bx, by, bz;
            brick_position(i, j, k, unit, bx, by, bz);
            // A brick belongs to an atom when its centre lies strictly inside the sphere, so an
            // atom of radius 0 occupies nothing. Overlapping atoms write the same code again,
            // which makes the result independent of the atom order. The inner() test also guards
            // the write.
            if (dist1(wx[a], wy[a], wz[a], bx, by, bz) < ra && t.inner(i, j, k)) t.g(i, j, k) = kOccupied;
          }
    }
  }

  // One claim of an atom on a border brick. Several atoms can claim the same brick, and the sort
  // in list_border_bricks settles which claim wins.
  struct holder {
    size_t at;  // the brick's place in the grid
    int atom;
    float d;
  };
  // Kept as a member so that its capacity carries over from one trial to the next;
  // list_border_bricks clears the contents first.
  std::vector<holder> holders;  // reused

  // Every border brick of the occupied grid into the list of the atom that
  // holds it, each list in the order of the grid.
  void list_border_bricks() {
    holders.clear();
    for (int a = 0; a < natm; ++a) {
      int ilo, jlo, klo, ihi, jhi, khi;
      box(a, ilo, jlo, klo, ihi, jhi, khi);
      for (int i = ilo; i <= ihi; ++i)
        for (int j = jlo; j <= jhi; ++j)
          for (int k = klo; k <= khi; ++k) {
            // Read without a bounds check, so the box of every atom has to lie within the grid.
            // The margin handed to place() is at least the largest radius for this reason.
            const int8_t c = t.g(i, j, k);
            if (c != kOccupied || !brick_border(t.side_of(i, j, k), c)) continue;
            float bx, by, bz;
            brick_position(i, j, k, t.unit, bx, by, bz);
            // The claim is made for any atom whose box contains the brick, even if another atom's
            // sphere occupied it; the distance to the atom's centre is what ranks the claims.
            holders.push_back({t.g.at(i, j, k), a, dist1(wx[a], wy[a], wz[a], bx, by, bz)});
          }
    }
    // Claims on one brick become adjacent with the best holder first. If atoms 3 and 8 claim place
    // 57 at distances 1.2 and 0.9, the claim of atom 8 precedes that of atom 3.
    std::sort(holders.begin(), holders.end(), [this](const holder& p, const holder& q) {
      if (p.at != q.at) return p.at < q.at;
      return holds_before(p.atom, p.d, q.atom, q.d);
    });
    for (size_t h = 0; h < holders.size(); ++h) {
      // Keeps the first claim on each place and skips the rest, so every border brick ends up in
      // exactly one list. Since places ascend, each atom's list is in grid order too.
      if (h > 0 && holders[h].at == holders[h - 1].at) continue;
      t.border[static_cast<size_t>(holders[h].atom)].push_back(brick_of(holders[h].at));
    }
  }

  brick3 brick_of(size_t at) const {
    // Inverts the grid's numbering, in which x runs fastest and z slowest, and returns 1-based
    // indices. With nx = ny = 10, place 234 gives i = 234 % 10 + 1 = 5, j = 23 % 10 + 1 = 4 and k
    // = 234 / 100 + 1 = 3.
    const size_t nx = static_cast<size_t>(t.g.nx), ny = static_cast<size_t>(t.g.ny);
    return brick3{static_cast<int32_t>(at % nx) + 1, static_cast<int32_t>((at / nx) % ny) + 1,
                  static_cast<int32_t>(at / (nx * ny)) + 1};
  }

  // ---- surface closure -------------------------------------------------------

  // Whether A and B face each other across a gap that is to be closed.
  bool close_up(const brick3& a, const brick3& b, bool window) {
    if (!window) return false;
    const int8_t ca = t.code(a), cb = t.code(b);
    // Closed bricks are refused as partners. closure() closes nothing until its pairs are
    // complete, so during the pairing this test sees the occupied grid alone.
    if (ca != kOccupied || cb != kOccupied) return false;
    const sides& sa = t.side_of(a.i, a.j, a.k);
    const sides& sb = t.side_of(b.i, b.j, b.k);
    const int ai[3] = {a.i, a.j, a.k}, bi[3] = {b.i, b.j, b.k};
    bool any = false;
    int sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
      const size_t up = static_cast<size_t>(axis), down = static_cast<size_t>(axis + 3);
      // On one axis the lower brick must be open upwards and blocked behind, and the upper brick
      // open downwards and blocked behind. A brick open on both sides of the axis therefore does
      // not count as facing there. Equal indices satisfy either order.
      const bool faces = (ai[axis] <= bi[axis] && sa[up] == 1 && sa[down] == -1 && sb[down] == 1 && sb[up] == -1) ||
                         (bi[axis] <= ai[axis] && sa[down] == 1 && sa[up] == -1 && sb[up] == 1 && sb[down] == -1);
      if (faces) {
        any = true;
        // Only facing axes add to the separation. A = (5,5,5) and B = (8,5,5) that face along x
        // give 3 and qualify; a pair that faces only along an axis where both have the same index
        // gives 0 and is rejected below.
        sum += std::abs(ai[axis] - bi[axis]);
      }
    }
    return any && static_cast<float>(sum) > 0.0f && within_boundaries(a.i, a.j, a.k, t.g.nx, t.g.ny, t.g.nz) &&
           within_boundaries(b.i, b.j, b.k, t.g.nx, t.g.ny, t.g.nz);
  }

  // Appends to web the free bricks on the line from A to B, one brick a
  // step along the axis of the largest index difference.
  void spiderweb(const brick3& a, const brick3& b, std::vector<size_t>& web) {
    if (t.outer(a.i, a.j, a.k) || t.outer(b.i, b.j, b.k)) return;
    const float d[3] = {static_cast<float>(std::abs(a.i - b.i)), static_cast<float>(std::abs(a.j - b.j)),
                        static_cast<float>(std::abs(a.k - b.k))};
    float m = 0.0f;
    for (const float v : d)
      if (v > m) m = v;
    // On ties x is preferred to y and y to z. The choice makes dd[axis] the largest component, so
    // no step moves more than one brick along either of the other axes.
    const int axis = d[0] == m ? 0 : d[1] == m ? 1 : 2;
    const int ia[3] = {a.i, a.j, a.k}, ib[3] = {b.i, b.j, b.k};
    // The line is walked from the lower to the higher index on the chosen axis, whichever brick
    // was passed first. Pairs (A, B) and (B, A) thus follow the same path unless their indices on
    // that axis are equal.
    const brick3& start = ia[axis] >= ib[axis] ? b : a;
    const brick3& end = ia[axis] >= ib[axis] ? a : b;
    float p0[3], p1[3], dd[3];
    t.centre(start, p0[0], p0[1], p0[2]);
    t.centre(end, p1[0], p1[1], p1[2]);
    for (int c = 0; c < 3; ++c) dd[c] = p1[c] - p0[c];
    float along = p0[axis];
    // From (5,5,5) to (8,6,5) the axis is x and the steps add 1, 2 and 3 bricks in x and 1/3, 2/3
    // and 1 brick in y. The third step reaches B itself, which is occupied and adds nothing. For
    // identical bricks the loop does not run, so dd[axis] = 0 is never divided by.
    for (int n = 1; along < p1[axis]; ++n) {
      float q[3];
      for (int c = 0; c < 3; ++c) q[c] = p0[c] + ((static_cast<float>(n) * t.unit) * dd[c]) / dd[axis];
      along = q[axis];
      brick3 w;
      brick_inds(q[0], q[1], q[2], t.unit, w.i, w.j, w.k);
      // The brick is recorded but left free, so later pairs of the same trial still see the
      // unclosed grid. One brick may be recorded by several threads.
      if (t.inner(w.i, w.j, w.k) && unoccupied(t.code(w))) web.push_back(t.g.at(w.i, w.j, w.k));
    }
  }

  std::vector<size_t> web;  // the free bricks of every thread of a trial (reused)

  // Seals the narrow gaps of the surface: every border brick A is paired
  // with the border bricks that its holder's short-range neighbours (the
  // holder included) hold; the free bricks between the pairs that face each
  // other within the window are closed together, after all pairs are made.
  void closure() {
    web.clear();
    const float diameter = 2.0f * s.probe_radius;
    const float reach = diameter + t.unit;
    // The squared cut is a little wider than the window, so that rounding cannot discard a pair
    // the exact test below would take. With a probe radius of 1.4 and a unit of 0.5, reach is 3.3
    // and far is about 11.0 against 10.89.
    const float far = 1.01f * reach * reach + 1.0e-6f;
    for (int ia = 0; ia < natm; ++ia)
      for (const brick3& a : t.border[static_cast<size_t>(ia)]) {
        float pa[3];
        t.centre(a, pa[0], pa[1], pa[2]);
        for (const int ja : shrt[static_cast<size_t>(ia)])
          for (const brick3& b : t.border[static_cast<size_t>(ja)]) {
            float pb[3];
            t.centre(b, pb[0], pb[1], pb[2]);
            // Partners clearly beyond the window need no square root.
            if (algebra_routines::dist1sq(pb[0], pb[1], pb[2], pa[0], pa[1], pa[2]) > far) continue;
            const float d = dist1(pb[0], pb[1], pb[2], pa[0], pa[1], pa[2]);
            // With closure_window set, the distance must lie within one unit of the probe
            // diameter, for example between 2.3 and 3.3 for a probe of 1.4 and a unit of 0.5.
            // Otherwise any distance below 2.8 qualifies. The test d > 0 drops a brick paired with
            // itself, which arises because an atom is in its own neighbour list.
            const bool window = s.closure_window ? d < diameter + t.unit && d > diameter - t.unit && d > 0.0f
                                                 : d < diameter && d > 0.0f;
            if (close_up(a, b, window)) spiderweb(a, b, web);
          }
      }
    // Closing waits until here so that no pair is judged on a grid changed by an earlier pair,
    // which would bring back a dependence on atom order. The code is tested again because web can
    // hold the same place more than once.
    for (const size_t at : web)
      if (unoccupied(t.g.code[at])) t.g.code[at] = kClosed;
  }

  // ---- the passes of a trial ---------------------------------------------------

  void atom_pass() {
    // The order is fixed: sides need the occupied codes, the border lists need the sides, and
    // closure() needs both. The second classification makes the sides count closed bricks as
    // blocking, and border_count and the surface output read that state.
    occupy();
    t.classify_all();
    list_border_bricks();
    closure();
    t.classify_all();
  }

  // The border bricks of the trial: occupied or closed bricks with an open
  // face, each once.
  int64_t border_count() const {
    int64_t n = 0;
    // Run before outside_fill changes codes. The sides were set while all free bricks looked
    // alike, so a face counts as open whether it looks to the outside or into a cavity.
    for (size_t at = 0; at < t.side.size(); ++at) n += brick_border(t.side[at], t.g.code[at]);
    return n;
  }
};

// ---- inner cavities ------------------------------------------------------------

using clusters = cavity_clusters;

// The cavity bricks linked to brick p of the list (centres within the
// cut-off, p itself included), ascending; `at` maps a brick to its 1-based
// position in the list (0: none).
void linked(const clusters& cl, const grid& g, const std::vector<int32_t>& at, int p, float unit, float cutoff,
            int reach, std::vector<int32_t>& out) {
  out.clear();
  const brick3& a = cl.cavity[static_cast<size_t>(p - 1)];
  float ax, ay, az;
  brick_position(a.i, a.j, a.k, unit, ax, ay, az);
  auto test = [&](const brick3& b, int q) {
    float bx, by, bz;
    brick_position(b.i, b.j, b.k, unit, bx, by, bz);
    if (dist1(ax, ay, az, bx, by, bz) <= cutoff) out.push_back(q);
  };
  // Computed in 64 bits: with reach at its limit of 1,000,000 the box is about 8.0e18 bricks,
  // which still fits.
  const int64_t box = int64_t{2 * reach + 1} * (2 * reach + 1) * (2 * reach + 1);
  // Testing the whole list is cheaper when the box has at least as many bricks as there are cavity
  // bricks. With reach 3 the box is 343 bricks, so a list of 343 or fewer is scanned directly.
  // This route also avoids forming indices far outside the grid for a huge reach.
  if (box >= static_cast<int64_t>(cl.cavity.size())) {
    for (size_t q = 0; q < cl.cavity.size(); ++q) test(cl.cavity[q], static_cast<int>(q + 1));
    return;
  }
  for (int i = a.i - reach; i <= a.i + reach; ++i)
    for (int j = a.j - reach; j <= a.j + reach; ++j)
      for (int k = a.k - reach; k <= a.k + reach; ++k) {
        if (!within_boundaries(i, j, k, g.nx, g.ny, g.nz)) continue;
        // A position of 0 means that the brick is no cavity, so occupied, closed and empty bricks
        // drop out before any distance is computed.
        const int q = at[g.at(i, j, k)];
        if (q > 0) test(brick3{i, j, k}, q);
      }
  std::sort(out.begin(), out.end());
}

// The clusters of the cavity bricks: connected components of the links,
// each found from its lowest brick, members in depth-first preorder (links
// tried in ascending order); components smaller than min_size are dropped.
// An explicit stack takes the place of recursion.
void chainlinkage(clusters& cl, const grid& g, const std::vector<int32_t>& at, float unit, float cutoff,
                  int64_t min_size) {
  const int n = static_cast<int>(cl.cavity.size());
  // A negative or NaN cut-off leaves cl.ball empty, so the cavity bricks are still listed but none
  // is clustered.
  if (!(cutoff >= 0.0f) || n == 0) return;
  // The extra brick makes up for the floor, so the box cannot be too small: a cut-off of 1.2 with
  // a unit of 0.5 gives floor(2.4) + 1 = 3. The limit of 1.0e6 keeps the conversion to int and the
  // box product in linked() in range.
  const double steps = std::floor(static_cast<double>(cutoff) / unit) + 1.0;
  const int reach = static_cast<int>(std::min(steps, 1.0e6));
  // Marks are indexed by the 1-based list position, hence the extra entry. A brick stays marked
  // even if its component is later dropped as too small, so it is never searched again.
  std::vector<uint8_t> mark(static_cast<size_t>(n) + 1, 0);
  struct frame {
    size_t next, end;  // its links still to try, in the arena
  };
  std::vector<frame> frames;
  // The arena holds the untried links of all open frames, one slice after another, with the
  // deepest frame last. The links vector is scratch that linked() clears at each call, which is
  // why visit copies it into the arena.
  std::vector<int32_t> arena, links;
  for (int start = 1; start <= n; ++start) {
    if (mark[static_cast<size_t>(start)]) continue;
    std::vector<int32_t> members;
    auto visit = [&](int p) {
      mark[static_cast<size_t>(p)] = 1;
      members.push_back(p);
      linked(cl, g, at, p, unit, cutoff, reach, links);
      frames.push_back({arena.size(), arena.size() + links.size()});
      arena.insert(arena.end(), links.begin(), links.end());
    };
    visit(start);
    while (!frames.empty()) {
      // The reference is good for this pass only: visit() appends to frames and may move them. For
      // that reason q is read and next advanced before the call.
      frame& f = frames.back();
      if (f.next == f.end) {
        frames.pop_back();
        // Cuts the arena back to the end of the parent's slice. If the root owns entries 0 to 2
        // and its child 3 to 6, finishing the child shrinks the arena to 3 entries and the root
        // resumes at its own next link.
        arena.resize(frames.empty() ? 0 : frames.back().end);
        continue;
      }
      const int q = arena[f.next++];
      if (!mark[static_cast<size_t>(q)]) visit(q);
    }
    // The size is compared after the whole component has been gathered. A min_size of 0 or less
    // acts as 1, which keeps even a single isolated brick as a cluster.
    if (static_cast<int64_t>(members.size()) >= std::max<int64_t>(min_size, 1)) cl.ball.push_back(std::move(members));
  }
}

// The intra-water positions of every cluster: members with at least five
// of the six bricks r bricks away along the axes in the same cluster.
void water_space(clusters& cl, const grid& g, const std::vector<int32_t>& at, float unit, float cutoff) {
  // Adding half a unit before truncation rounds cutoff / unit to the nearest whole number of
  // bricks: 1.4 with a unit of 0.5 gives 3.3 and so r = 3.
  const float rf = (cutoff + unit / static_cast<float>(2)) / unit;
  const int r = std::isnan(rf) ? 0 : static_cast<int>(std::clamp(rf, -1.0e6f, 1.0e6f));
  // Cluster numbers are 1-based here, so 0 marks cavity bricks whose component was dropped. Such
  // bricks never count as neighbours below.
  std::vector<int32_t> cluster_of(cl.cavity.size() + 1, 0);
  for (size_t c = 0; c < cl.ball.size(); ++c)
    for (const int32_t p : cl.ball[c]) cluster_of[static_cast<size_t>(p)] = static_cast<int32_t>(c + 1);
  cl.water_ball.assign(cl.ball.size(), {});
  cl.clustered = cl.water = 0;
  for (size_t c = 0; c < cl.ball.size(); ++c) {
    for (const int32_t p : cl.ball[c]) {
      // When the distance rounds to less than one brick there is nothing to look at around a
      // member, so every member counts as a water position.
      bool water = r < 1;
      if (!water) {
        const brick3& b = cl.cavity[static_cast<size_t>(p - 1)];
        const int off[6][3] = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
        int found = 0;
        for (const auto& o : off) {
          const int64_t i = int64_t{b.i} + o[0], j = int64_t{b.j} + o[1], k = int64_t{b.k} + o[2];
          // A probe position off the grid counts as not found. One such miss, or one position in
          // another cluster, is tolerated, because five of the six are enough.
          if (i < 1 || i > g.nx || j < 1 || j > g.ny || k < 1 || k > g.nz) continue;
          const int q = at[g.at(static_cast<int>(i), static_cast<int>(j), static_cast<int>(k))];
          if (q > 0 && cluster_of[static_cast<size_t>(q)] == static_cast<int32_t>(c + 1)) ++found;
        }
        water = found >= 5;
      }
      if (water) {
        cl.water_ball[c].push_back(p);
        ++cl.water;
      }
      // Counts every member of a kept cluster, water or not, so clustered is never less than
      // water.
      ++cl.clustered;
    }
  }
}

// ---- output --------------------------------------------------------------------

void write_line(kor_file* fh, const std::string& line) { file_routines::writelinef(fh, kor::trim_right(line)); }

std::string remark(std::string_view label, std::string_view format, std::initializer_list<farg> values) {
  std::string line = "REMARK: volume_c__> ";
  line += label;
  // Pads the label to 44 characters after the 20-character prefix, so the colons of all remarks
  // line up in column 65. A longer label would be cut, as resize also shortens.
  line.resize(20 + 44, ' ');
  line += ": ";
  format_routines::fformat_append(line, format, std::span<const farg>(values.begin(), values.size()));
  return line;
}

// Turns a point of the grid's frame back into the model's frame.
struct frame_back {
  float origin[3] = {0.0f, 0.0f, 0.0f};
  bool oriented = false;
  float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major R of the orientation
  float translation[3] = {0.0f, 0.0f, 0.0f};        // the negated centre
  void apply(float& x, float& y, float& z) const {
    // Undoes the steps in reverse order: first the shift of the trial's grid, then the rotation,
    // then the move to the centre.
    float p[3] = {x + origin[0], y + origin[1], z + origin[2]};
    if (oriented) {
      float q[3];
      // Multiplies by the transpose of R, which for a rotation is its inverse; hence the stride of
      // 3 in the row-major array. With R the identity and a translation of (-10,0,0), the point
      // (0,0,0) goes back to (10,0,0).
      for (int j = 0; j < 3; ++j) q[j] = rotation[j] * p[0] + rotation[3 + j] * p[1] + rotation[6 + j] * p[2];
      for (int j = 0; j < 3; ++j) p[j] = q[j] - translation[j];
    }
    x = p[0];
    y = p[1];
    z = p[2];
  }
};

std::string brick_record(int serial, std::string_view name, std::string_view resname, char chain, int rx, int ry,
                         int rz, const brick3& b, float unit, const frame_back& back) {
  float x, y, z;
  brick_position(b.i, b.j, b.k, unit, x, y, z);
  back.apply(x, y, z);
  const char ch[2] = {chain, 0};
  // The three region numbers fill the residue number field as single digits, so region (3,7,1)
  // reads as residue 371. This works only while each number stays between 1 and 9, which the
  // callers ensure. Coordinates start in column 31, as in a PDB ATOM record.
  return fformat("(a6,i5,1x,a4,a1,a3,1x,a1,1x,i1,i1,i1,4x,3f8.3)",
                 {std::string_view("ATOM  "), serial, name, std::string_view(" "), resname, std::string_view(ch, 1), rx,
                  ry, rz, x, y, z});
}

std::string cluster_record(int serial, std::string_view name, char chain, int rx, int ry, int rz, int c,
                           const brick3& b, float unit, const frame_back& back) {
  float x, y, z;
  brick_position(b.i, b.j, b.k, unit, x, y, z);
  back.apply(x, y, z);
  const char ch[2] = {chain, 0};
  // Here the region digits stand in the residue name columns instead, which leaves the residue
  // number field free for the cluster number c.
  return fformat("(a6,i5,1x,a4,a1,i1,i1,i1,1x,a1,i4,4x,3f8.3)",
                 {std::string_view("ATOM  "), serial, name, std::string_view(" "), rx, ry, rz, std::string_view(ch, 1),
                  c, x, y, z});
}

}  // namespace

void volume_cavity(std::string_view file, std::string_view output, const settings& s, const float* x,
                   const float* y, const float* z, int natm, const int* atom_type, const float* radius_table,
                   int ntypes, const kor::garray<kor::chr, 1>& resnum, const kor::garray<int32_t, 1>& irestyp,
                   int nres, const kor::garray<kor::chr, 1>& atmnam, const kor::garray<int32_t, 1>& iresatm,
                   const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  const float unit = s.grid_unit;
  run rn(s, natm);
  brick_grid::atom_radii("volume_cavity", unit, s.nsteps, s.radii_factor, x, y, z, natm, atom_type, radius_table,
                         ntypes, rn.r, ierr);
  if (ierr != 0) return;
  // The negated comparison rejects NaN as well as negative radii, and the second test rejects
  // infinity. A radius of 0 is accepted.
  if (!(s.probe_radius >= 0.0f) || !std::isfinite(s.probe_radius)) {
    io_routines::wrtmsg(152, "volume_cavity", {.R = {s.probe_radius}});
    ierr = 1;
    return;
  }
  const bool pictures = string_routines::strgin(output, "CROSS-SECTIONS");
  const bool inner = string_routines::strgin(output, "INNER-CAVITY");
  const bool surf = string_routines::strgin(output, "SURF");
  const bool blocks = inner || surf;
  file_routines::output_file fh;
  if (pictures || blocks) {
    // Opened before the trials, so a name that cannot be written ends the call before the costly
    // work. The results take the place of an existing file only at closef_replace.
    file_routines::openf_replace(fh, file, ierr);
    if (ierr != 0) return;
  }

  const float maxrad = std::max(0.0f, *std::max_element(rn.r.begin(), rn.r.end()));
  // Free room around the atoms: the largest radius plus one probe diameter, for example 2.0 + 2 *
  // 1.4 = 4.8.
  const float margin = maxrad + static_cast<float>(2) * s.probe_radius;
  // Orientation works on copies. The caller's coordinates stay in the model's frame and are what
  // the atom records print.
  std::vector<float> x0(x, x + natm), y0(y, y + natm), z0(z, z + natm);
  frame_back back;
  if (s.orient) {
    orient_model_module::orient_model(x0.data(), y0.data(), z0.data(), natm, back.rotation, back.translation);
    back.oriented = true;
  }
  rn.shrt = neighbour_lists(x0, y0, z0, s.short_cutoff);
  rn.wx.resize(static_cast<size_t>(natm));
  rn.wy.resize(static_cast<size_t>(natm));
  rn.wz.resize(static_cast<size_t>(natm));

  const int nsteps = s.nsteps;
  // Formed in 64 bits, as nsteps is cubed: 3 steps per axis make 27 trials.
  const int64_t ntrials = int64_t{nsteps} * nsteps * nsteps;
  double sum_cav = 0.0, sum_cav2 = 0.0, sum_occ = 0.0, sum_occ2 = 0.0;
  float sum_excl = 0.0f, sum_excl2 = 0.0f, sum_bord = 0.0f, sum_clus = 0.0f, sum_clus2 = 0.0f;
  const float volume = unit * unit * unit;
  trial& t = rn.t;
  t.unit = unit;
  // Declared outside the loops because the closing report reads it, so the grid size reported
  // there is that of the last trial.
  brick_grid::placement p;
  for (int it_x = 1; it_x <= nsteps && ierr == 0; ++it_x) {
    for (int it_y = 1; it_y <= nsteps && ierr == 0; ++it_y) {
      for (int it_z = 1; it_z <= nsteps && ierr == 0; ++it_z) {
        const float shift[3] = {brick_grid::trial_shift(it_x, nsteps, unit), brick_grid::trial_shift(it_y, nsteps, unit),
                                brick_grid::trial_shift(it_z, nsteps, unit)};
        // Fills the working coordinates and the placement p for this shift. A failure sets ierr,
        // which ends the two outer loops through their conditions, while the break ends only the
        // innermost one.
        if (!brick_grid::place("volume_cavity", x0.data(), y0.data(), z0.data(), natm, margin, shift, unit, kMaxBricks,
                               rn.wx.data(), rn.wy.data(), rn.wz.data(), p)) {
          ierr = 1;
          break;
        }
        // The region numbers of the cavity records divide by n / 9 in integers, which would be a
        // division by zero for an axis of fewer than 9 bricks.
        if (inner && (p.n[0] < 9 || p.n[1] < 9 || p.n[2] < 9)) {
          io_routines::wrtmsg(150, "volume_cavity", {.I = {p.n[0], p.n[1], p.n[2]}});
          ierr = 1;
          break;
        }
        if (!brick_grid::allocate(t.g, t.st, p.n[0], p.n[1], p.n[2], kFree)) {
          const auto n = static_cast<size_t>(int64_t{p.n[0]} * p.n[1] * p.n[2]);
          io_routines::wrtmsg(162, "volume", {.S = {"the brick grid", no_memory::product_text({n, 13})}});
          ierr = 1;
          break;
        }
        try {
          // Every trial starts from neutral sides and empty border lists, sized for the new grid.
          // Running out of memory here is reported as message 162 instead of leaving the function
          // as an exception.
          t.side.assign(static_cast<size_t>(t.g.size()), sides{});
          t.border.assign(static_cast<size_t>(natm), {});
        } catch (const std::bad_alloc&) {
          io_routines::wrtmsg(162, "volume",
                              {.S = {"the sides of the brick grid",
                                     no_memory::product_text({static_cast<size_t>(t.g.size()), sizeof(sides)})}});
          ierr = 1;
          break;
        }
        // The origin belongs to this trial's placement and is renewed each time, while the
        // rotation and translation in back hold for the whole call.
        for (int a = 0; a < 3; ++a) back.origin[a] = p.origin[a];

        rn.atom_pass();
        const float border_total = static_cast<float>(rn.border_count());
        // Has to follow atom_pass, because the closed bricks are what seals narrow openings.
        // Afterwards codes from 0 to below kFree are counted as empty and a remaining kFree as
        // cavity.
        brick_grid::outside_fill(t.g, t.st);
        if (pictures) write_cross_sections(fh, it_x, it_y, it_z, t.g);

        int64_t ncav = 0, nempty = 0, nocc = 0, nexcl = 0;
        for (const int8_t c : t.g.code) {
          ncav += c == kFree;
          nempty += c >= 0 && c < kFree;
          nocc += c == kOccupied;
          nexcl += c == kClosed;
        }
        const double cav = static_cast<double>(ncav), occ = static_cast<double>(nocc);
        const float excl = static_cast<float>(nexcl);
        const double all = static_cast<double>(t.g.size());
        // Cross-check that the four classes cover the grid. A brick with any other code makes the
        // sum fall short; that is logged, but the trial goes on.
        if (((static_cast<double>(nempty) + occ) + cav) + static_cast<double>(excl) != all)
          log_routines::logerror(fformat(
              "(a,a,5f10.2)",
              {std::string_view("volume___E> Internal error. Sum of cavity, occupied and empty bricks is not\\n"),
               std::string_view("            equal to the number of all bricks: "), cav, occ,
               static_cast<double>(nempty), static_cast<double>(excl), all}));

        clusters cl;
        if (inner) {
          cluster_cavities(t.g, unit, s.cluster_cutoff, s.min_cluster_volume, cl);
          sum_clus += static_cast<float>(cl.clustered);
          sum_clus2 += static_cast<float>(cl.clustered * cl.clustered);
        }

        int64_t n_surface = 0, n_excluded = 0;
        if (blocks) {
          write_line(fh, fformat("(a,i10)", {std::string_view("MODEL    "), static_cast<long long>(ntrials)}));
          const double v = static_cast<double>(volume);
          write_line(fh, remark("RADII_FACTOR", "(f10.3)", {s.radii_factor}));
          write_line(fh, remark("PROBE_RADIUS", "(f10.3)", {s.probe_radius}));
          write_line(fh, remark("CUT-OFF (short/long range)", "(2f10.3)", {s.short_cutoff, s.long_cutoff}));
          write_line(fh, remark("GRID_UNIT (ie, brick size) [A]", "(f10.3)", {unit}));
          write_line(fh, remark("NUMBER_OF_STEPS", "(i10)", {nsteps}));
          write_line(fh, remark("Number of grid units", "(3i10)", {p.n[0], p.n[1], p.n[2]}));
          write_line(fh, remark("Entire grid size", "(3f10.2)", {p.size[0], p.size[1], p.size[2]}));
          write_line(fh, remark("Number of trials", "(i10)", {static_cast<long long>(ntrials)}));
          write_line(fh, remark("Num. of protein bricks (this trial)", "(f10.2)", {occ}));
          write_line(fh, remark("Num. of cavity bricks              (Chain I)", "(f10.2)", {cav}));
          write_line(fh, remark("Num. of border-surface bricks      (Chain S)", "(f10.2)", {border_total - excl}));
          write_line(fh, remark("Num. of excluded-surface bricks    (Chain E)", "(f10.2)", {excl}));
          if (inner) {
            write_line(fh, remark("Num. of cavity bricks clustered    (Chain J)", "(i10)",
                                  {static_cast<long long>(cl.clustered)}));
            write_line(fh, remark("Num. of intra-water positions      (Chain W)", "(i10)",
                                  {static_cast<long long>(cl.water)}));
            write_line(fh, remark("Num. of clusters of cavities", "(i10)", {static_cast<long long>(cl.ball.size())}));
          }
          write_line(fh, remark("Cavity volume", "(f10.4)", {cav * v}));
          if (inner) {
            write_line(fh, remark("Volume of clustered internal cavities", "(f10.4)",
                                  {static_cast<float>(cl.clustered) * volume}));
            write_line(fh, remark("Volume of intra-water internal cavities", "(f10.4)",
                                  {static_cast<float>(cl.water) * volume}));
          }
          // The divisor is held at 1 or more so that a grid without occupied bricks gives a number
          // and no division by zero. 50 cavity bricks against 1000 occupied ones give 5 %.
          write_line(fh, remark("Relative cavity volume", "(f10.4,a)",
                                {static_cast<double>(100) * cav / std::max(1.0, occ), std::string_view(" %")}));
          write_line(fh, remark("Excluded volume", "(f10.4)", {cav * v + static_cast<double>(excl * volume)}));
          write_line(fh, remark("Relative excluded volume", "(f10.4,a)",
                                {static_cast<double>(100) * (cav + static_cast<double>(excl)) / std::max(1.0, occ),
                                 std::string_view(" %")}));
          write_line(fh, remark("Protein volume", "(f10.4)", {occ * v}));
          // The atoms, in the model's frame.
          for (int a = 1; a <= natm; ++a) {
            // An atom whose residue index is out of range is still written, with the name BLK and
            // a blank residue number, so the tables are not read outside their bounds.
            const int res = iresatm(a);
            const std::string_view rname =
                res >= 1 && res <= nres ? atom_residue_routines::int2crm(irestyp(res), libs) : std::string_view("BLK ");
            const std::string_view number = res >= 1 && res <= nres ? std::string_view(resnum(res)) : "     ";
            write_line(fh, fformat("(a6,i5,1x,a4,a1,a3,1x,a1,a5,3x,3f8.3)",
                                   {std::string_view("ATOM  "), a, std::string_view(atmnam(a)), std::string_view(" "),
                                    rname.substr(0, 3), std::string_view("P"), number, x[a - 1], y[a - 1], z[a - 1]}));
          }
        }
        if (surf) {
          // Surface section: every s-th brick of nine regions per axis.
          int64_t serial_b = 0, serial_s = 0, serial_x = 0, serial_e = 0;
          const float ratio = 0.5f / unit;
          // Thins the output to about one brick per half unit of length: a brick size of 0.2 gives
          // a ratio of 2.5 and so every second brick, and a size of 1 gives step 1. The ratio is
          // limited before the cast because a tiny unit would overflow an int.
          const int step = std::max(1, ratio < 1.0e9f ? static_cast<int>(ratio) : 1000000000);
          // The + 1 makes nine regions reach the end of the axis: with nx = 100 and step 1 a
          // region is 12 bricks long and nine of them span 108. The upper bounds below are cut to
          // the grid, and a region starting past its end is empty.
          const int b[3] = {std::max(1, (t.g.nx / 9) * step + 1), std::max(1, (t.g.ny / 9) * step + 1),
                            std::max(1, (t.g.nz / 9) * step + 1)};
          auto cavity_neighbour = [&](int i, int j, int k) {
            // Indexes the neighbours without a bounds check. That holds because it is asked only
            // for occupied and closed bricks, and these codes are written solely to inner bricks.
            return t.g(i + 1, j, k) == kFree || t.g(i - 1, j, k) == kFree || t.g(i, j + 1, k) == kFree ||
                   t.g(i, j - 1, k) == kFree || t.g(i, j, k + 1) == kFree || t.g(i, j, k - 1) == kFree;
          };
          for (int rx = 1; rx <= 9; ++rx)
            for (int ry = 1; ry <= 9; ++ry)
              for (int rz = 1; rz <= 9; ++rz) {
                const int64_t ilo = int64_t{rx - 1} * b[0] + 1, ihi = std::min<int64_t>(int64_t{rx} * b[0], t.g.nx);
                const int64_t jlo = int64_t{ry - 1} * b[1] + 1, jhi = std::min<int64_t>(int64_t{ry} * b[1], t.g.ny);
                const int64_t klo = int64_t{rz - 1} * b[2] + 1, khi = std::min<int64_t>(int64_t{rz} * b[2], t.g.nz);
                for (int64_t i = ilo; i <= ihi; i += step)
                  for (int64_t j = jlo; j <= jhi; j += step)
                    for (int64_t k = klo; k <= khi; k += step) {
                      const int ii = static_cast<int>(i), jj = static_cast<int>(j), kk = static_cast<int>(k);
                      const int8_t c = t.g(ii, jj, kk);
                      const brick3 br{ii, jj, kk};
                      // The stored sides say that the brick is on a surface, the codes after
                      // outside_fill say on which one: a cavity next to it puts it in chain B,
                      // otherwise it goes to chain S. Closed bricks split in the same way into X
                      // and E, but without a border test.
                      if (c == kOccupied && brick_border(t.side_of(ii, jj, kk), c)) {
                        if (cavity_neighbour(ii, jj, kk))
                          write_line(fh, brick_record(static_cast<int>(++serial_b), " CA ", "SRI", 'B', rx, ry, rz, br,
                                                      unit, back));
                        else
                          write_line(fh, brick_record(static_cast<int>(++serial_s), " CA ", "SRF", 'S', rx, ry, rz, br,
                                                      unit, back));
                      }
                      if (c == kClosed) {
                        if (cavity_neighbour(ii, jj, kk))
                          write_line(fh, brick_record(static_cast<int>(++serial_x), " CA ", "EXI", 'X', rx, ry, rz, br,
                                                      unit, back));
                        else
                          write_line(fh, brick_record(static_cast<int>(++serial_e), " CA ", "EXC", 'E', rx, ry, rz, br,
                                                      unit, back));
                      }
                    }
              }
          n_surface = serial_s;
          n_excluded = serial_e;
        }
        if (inner) {
          // Unlike the surface section, the region is worked out from the index. With n = 100 the
          // width is 11, so index 10 falls in region 1 and 11 in region 2; index 99 would give 10
          // and is held at 9 to stay a single digit.
          auto region = [](int i, int n) { return std::min(9, i / (n / 9) + 1); };
          int64_t serial = 0;
          // All cavity bricks are written first as chain I, clustered or not. Members of kept
          // clusters appear again below as chain J, and the water positions once more as chain W.
          for (const brick3& br : cl.cavity)
            write_line(fh, brick_record(static_cast<int>(++serial), " CA ", "CAV", 'I', region(br.i, t.g.nx),
                                        region(br.j, t.g.ny), region(br.k, t.g.nz), br, unit, back));
          int64_t serial_j = 0, serial_w = 0;
          for (size_t c = 0; c < cl.ball.size(); ++c) {
            const int cn = static_cast<int>(c + 1);
            for (const int32_t q : cl.ball[c]) {
              // Cluster members are 1-based positions in cl.cavity, hence the subtraction.
              const brick3& br = cl.cavity[static_cast<size_t>(q - 1)];
              write_line(fh, cluster_record(static_cast<int>(++serial_j), " CAV", 'J', region(br.i, t.g.nx),
                                            region(br.j, t.g.ny), region(br.k, t.g.nz), cn, br, unit, back));
            }
            for (const int32_t q : cl.water_ball[c]) {
              const brick3& br = cl.cavity[static_cast<size_t>(q - 1)];
              write_line(fh, cluster_record(static_cast<int>(++serial_w), " CAW", 'W', region(br.i, t.g.nx),
                                            region(br.j, t.g.ny), region(br.k, t.g.nz), cn, br, unit, back));
            }
          }
        }

        sum_cav += cav;
        // The squares are summed along with the counts so that the standard errors can be formed
        // at the end without keeping each trial's figures.
        sum_cav2 += cav * cav;
        sum_occ += occ;
        sum_occ2 += occ * occ;
        sum_excl += excl;
        sum_excl2 += excl * excl;
        sum_bord += static_cast<float>(n_surface);
        sum_bord += static_cast<float>(n_excluded);
        brick_grid::release(t.g, t.st);
        // Swapping with an empty vector gives the memory back, which clear() would not do. The
        // next trial then allocates its grid without this one's arrays still being held.
        std::vector<sides>().swap(t.side);
        std::vector<std::vector<brick3>>().swap(t.border);
      }
    }
  }
  // Also reached when a trial failed, with ierr already set, so the open file is handed back to
  // the file layer on both paths.
  if (pictures || blocks) file_routines::closef_replace(fh, file, ierr);
  if (ierr != 0) return;

  const double nd = static_cast<double>(ntrials);
  const float nf = static_cast<float>(ntrials);
  const float avg_clus = sum_clus / nf;
  const double avg_cav = sum_cav / nd, avg_prot = sum_occ / nd;
  const float avg_bord = sum_bord / nf, avg_excl = sum_excl / nf;
  // Variances of counts that hardly vary can round below 0.
  auto se = [](double sq, double avg, double n) { return std::sqrt(std::max(0.0, (sq / n - avg * avg) / n)); };
  auto sef = [](float sq, float avg, float n) { return std::sqrt(std::max(0.0f, (sq / n - avg * avg) / n)); };
  const double se_cav = se(sum_cav2, avg_cav, nd);
  const float se_clus = sef(sum_clus2, avg_clus, nf);
  const double se_prot = se(sum_occ2, avg_prot, nd);
  const float se_excl = sef(sum_excl2, avg_excl, nf);
  const double v = static_cast<double>(volume);
  bool first = true;
  auto line = [&first](std::string_view label, std::string_view format, std::initializer_list<farg> values) {
    std::string l = first ? "\\n" : "";
    first = false;
    // The length of the leading escape on the first line is left out of the padding, so its colon
    // lines up with those of the lines after it.
    const size_t lead = l.size();
    l += "volume_c__> ";
    l += label;
    l.resize(lead + 12 + 39, ' ');
    l += ": ";
    format_routines::fformat_append(l, format, std::span<const farg>(values.begin(), values.size()));
    log_routines::logout(l);
  };
  line("RADII_FACTOR", "(f10.3)", {s.radii_factor});
  line("PROBE_RADIUS", "(f10.3)", {s.probe_radius});
  line("CUT-OFF (short/long range)", "(2f10.3)", {s.short_cutoff, s.long_cutoff});
  line("GRID_UNIT (ie, brick size) [A]", "(f10.3)", {unit});
  line("NUMBER_OF_STEPS", "(i10)", {nsteps});
  line("Number of grid units", "(3i10)", {p.n[0], p.n[1], p.n[2]});
  line("Entire grid size", "(3f10.2)", {p.size[0], p.size[1], p.size[2]});
  line("Number of trials", "(i10)", {static_cast<long long>(ntrials)});
  line("Average num. of protein bricks", "(f10.2)", {avg_prot});
  line("Average num. of cavity bricks", "(f10.2)", {avg_cav});
  line("Average num. of int.cavity bricks", "(f10.2)", {avg_clus});
  line("Average of border-surface bricks", "(f10.2)", {avg_bord});
  line("Average of excluded-surface bricks", "(f10.2)", {avg_excl});
  line("Cavity volume, std.err. [A^3]", "(2f10.4)", {avg_cav * v, se_cav * v});
  line("Clustered Cavity volume, std.err. [A^3]", "(2f10.4)", {avg_clus * volume, se_clus * volume});
  line("Relative cavity volume", "(f10.4,a)", {100.0 * avg_cav / std::max(1.0, avg_prot), std::string_view(" %")});
  // The two standard errors are added, not combined in quadrature, as the label says.
  line("Excluded volume, sum of std.err. [A^3]", "(2f10.4)",
       {avg_cav * v + static_cast<double>(avg_excl * volume), se_cav * v + static_cast<double>(se_excl * volume)});
  line("Relative excluded volume", "(f10.4,a)",
       {100.0 * (avg_cav + static_cast<double>(avg_excl)) / std::max(1.0, avg_prot), std::string_view(" %")});
  line("Protein volume, std.err. [A^3]", "(2f10.4)", {avg_prot * v, se_prot * v});
}

void cluster_cavities(const grid& g, float unit, float cutoff, float min_volume, cavity_clusters& out) {
  out = cavity_clusters{};
  // Maps each brick to its 1-based place in the cavity list, 0 meaning no cavity. The list is
  // filled with i outermost and k fastest, and that order defines which brick of a cluster is the
  // lowest.
  std::vector<int32_t> at(static_cast<size_t>(g.size()), 0);
  for (int i = 1; i <= g.nx; ++i)
    for (int j = 1; j <= g.ny; ++j)
      for (int k = 1; k <= g.nz; ++k)
        if (g(i, j, k) == kFree) {
          out.cavity.push_back({i, j, k});
          at[g.at(i, j, k)] = static_cast<int32_t>(out.cavity.size());
        }
  // Turns the smallest volume into a number of bricks, dropping the fraction: 5.0 with a unit of
  // 0.5 is 5 / 0.125 = 40 bricks. NaN becomes 0, and the clamp keeps the conversion to a 64-bit
  // integer in range.
  const float min_cluster = min_volume / (unit * unit * unit);
  const int64_t min_size =
      std::isnan(min_cluster) ? 0 : static_cast<int64_t>(std::clamp(min_cluster, -1.0e18f, 1.0e18f));
  chainlinkage(out, g, at, unit, cutoff, min_size);
  // Needs the clusters that chainlinkage has just built, as it compares cluster membership.
  water_space(out, g, at, unit, cutoff);
}

void write_cross_sections(kor_file* fh, int it_x, int it_y, int it_z, const grid& g) {
  write_line(fh, fformat("(a,3i5)", {std::string_view("New cross-section: "), it_x, it_y, it_z}));
  // One character per brick of a layer, reused for each k. All rows go out as a single text of nx
  // * ny characters with x running fastest and no break between rows.
  std::string layer(static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny), ' ');
  for (int k = 1; k <= g.nz; ++k) {
    write_line(fh, fformat("(a,i5)", {std::string_view("Cross-section: "), k}));
    size_t p = 0;
    for (int j = 1; j <= g.ny; ++j)
      for (int i = 1; i <= g.nx; ++i) {
        const int8_t c = g(i, j, k);
        // Closed bricks are picked out before the table is used. For the other codes the index is
        // shifted by one, so code -1 takes the first character of kPicture.
        layer[p++] = c == kClosed ? 'x' : brick_grid::kPicture[c + 1];
      }
    file_routines::writetextf(fh, layer);
    cio_routines::endlinef(fh);
  }
}


}  // namespace volume_cavity_module
