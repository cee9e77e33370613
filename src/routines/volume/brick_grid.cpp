/*
 * Lays a grid of bricks over a set of atoms and flood-fills its free bricks. The radii from
 * atom_radii bound the margin that place needs; place yields the origin and brick counts, allocate
 * sizes the codes and stack for given counts, and outside_fill walks inward from the corner. The
 * fill does not check the stack's capacity, so grid and stack must come from the same allocate
 * call. Codes double as search progress, so a brick once reached is not entered again until its
 * code is reset to kFree.
 */
#include "routines/volume/brick_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "routines/numerics/algebra_routines.h"
#include "common/io_routines.h"

namespace brick_grid {

bool allocate(grid& g, stack& s, int nx, int ny, int nz, int8_t fill) {
  const int64_t n = int64_t{nx} * ny * nz;
  try {
    g.code.assign(static_cast<size_t>(n), fill);
    // One extra entry because index 0 is unused. Room for n is enough: a brick is pushed only at
    // code 6 and drops to 5 at once, so it is pushed at most once.
    s.x.assign(static_cast<size_t>(n + 1), 0);
    s.y.assign(static_cast<size_t>(n + 1), 0);
    s.z.assign(static_cast<size_t>(n + 1), 0);
  } catch (const std::bad_alloc&) {
    release(g, s);
    return false;
  }
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  s.n = 0;
  return true;
}

void atom_radii(std::string_view routine, float unit, int nsteps, float factor, const float* x, const float* y,
                const float* z, int natm, const int* type, const float* table, int ntypes, std::vector<float>& r,
                int& ierr) {
  // Set to failure first, so that every early return reports an error; only the end of the checks
  // clears it.
  ierr = 1;
  r.clear();
  if (natm < 1) {
    io_routines::wrtmsg(582, routine);
    return;
  }
  if (nsteps < 1) {
    io_routines::wrtmsg(145, routine, {.I = {nsteps}});
    return;
  }
  // The negated comparison also refuses NaN, which fails every ordering test.
  if (!(unit > 0.0f) || !std::isfinite(unit)) {
    io_routines::wrtmsg(146, routine, {.R = {unit}});
    return;
  }
  r.resize(static_cast<size_t>(natm));
  for (int a = 0; a < natm; ++a) {
    if (!std::isfinite(x[a]) || !std::isfinite(y[a]) || !std::isfinite(z[a]) ||
        !algebra_routines::defined_xyz(x[a], y[a], z[a])) {
      io_routines::wrtmsg(148, routine, {.I = {a + 1}});
      return;
    }
    if (type[a] < 1 || type[a] > ntypes) {
      io_routines::wrtmsg(147, routine, {.I = {a + 1, type[a], ntypes}});
      return;
    }
    r[static_cast<size_t>(a)] = factor * table[type[a] - 1];
    if (!std::isfinite(r[static_cast<size_t>(a)])) {
      io_routines::wrtmsg(151, routine, {.I = {a + 1}, .R = {r[static_cast<size_t>(a)]}});
      return;
    }
  }
  ierr = 0;
}

bool place(std::string_view routine, const float* x0, const float* y0, const float* z0, int natm, float margin,
           const float shift[3], float unit, int64_t max_total, float* wx, float* wy, float* wz, placement& p) {
  auto too_many = [&] {
    // The count as a whole number: it has more digits than a message's
    // integer field holds.
    io_routines::wrtmsg(149, routine, {.R = {unit}, .S = {std::to_string(max_total)}});
    return false;
  };
  const float* in[3] = {x0, y0, z0};
  float* out[3] = {wx, wy, wz};
  int64_t total = 1;
  for (int a = 0; a < 3; ++a) {
    p.origin[a] = *std::min_element(in[a], in[a] + natm) - margin - shift[a];
    for (int i = 0; i < natm; ++i) out[a][i] = in[a][i] + -p.origin[a];
    const auto [low, high] = std::minmax_element(out[a], out[a] + natm);
    const float reach = *high + margin;
    const float top = reach + shift[a];
    // For coordinates 0 to 10, margin 3, shift 1.05 and unit 1, the origin is -4.05, reach 17.05
    // and top 18.1, giving 19.1 and so 19 bricks.
    const float bricks = top / unit + 1.0f;
    // Tested before the cast, since converting a float beyond int's range is undefined; the
    // negated form catches NaN as well.
    if (!(bricks < static_cast<float>(std::numeric_limits<int>::max() / 2))) return too_many();
    p.n[a] = static_cast<int>(bricks);
    p.size[a] = static_cast<float>(p.n[a]) * unit;
    total *= p.n[a];
    if (total > max_total) return too_many();
    // Rounding in the move must leave every sphere (radius at most the
    // margin) short of the centres of the first and the last layer: no brick
    // of these layers is occupied and every box of bricks lies in the grid.
    if (!(*low - margin >= 0.5f * unit) || !(reach <= (static_cast<float>(p.n[a]) - 0.5f) * unit)) {
      io_routines::wrtmsg(153, routine, {.R = {unit}});
      return false;
    }
  }
  return true;
}

void release(grid& g, stack& s) {
  std::vector<int8_t>().swap(g.code);
  std::vector<int32_t>().swap(s.x);
  std::vector<int32_t>().swap(s.y);
  std::vector<int32_t>().swap(s.z);
  s.n = 0;
}

void outside_fill(grid& g, stack& s) {
  const int nx = g.nx, ny = g.ny, nz = g.nz;
  s.n = 0;
  int ci = 1, cj = 1, ck = 1;  // the candidate
  int i = 1, j = 1, k = 1;     // the current brick, the top of the stack
  do {
    // After a pop the candidate is left over from the previous step. It was already refused or
    // pushed then, so this test fails and the new top continues with its own next direction.
    if (within_boundaries(ci, cj, ck, nx, ny, nz) && unvisited_unoccupied(g(ci, cj, ck), kFree)) {
      i = ci;
      j = cj;
      k = ck;
      push_stack(i, j, k, s);
    }
    int8_t& d = g(i, j, k);
    // The code is the next direction to try: 6 tries +i and leaves 5, and so on until 0, when the
    // brick is exhausted and popped.
    if (d >= 1) {
      const int dir = d;
      d = static_cast<int8_t>(dir - 1);
      ci = i + kDirI[dir];
      cj = j + kDirJ[dir];
      ck = k + kDirK[dir];
    } else {
      pop_stack(s, i, j, k);
    }
  } while (s.n > 0);
}

}  // namespace brick_grid
