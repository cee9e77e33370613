/*
 * Grows a cluster greedily: it collects the eligible atoms, draws one at random, then repeatedly
 * adds the one closest to the centroid of those chosen so far. Both size checks come before the
 * draw, so a rejected call leaves the random state and the B-factors as they were.
 */
#include "commands/building/make_region_module.h"

#include <vector>

#include "routines/numerics/algebra_routines.h"
#include "common/io_routines.h"

namespace make_region_module {

void make_region(memory_coordinates::coordinates& cd, float threshold, int size, rand_state& state, int& ierr) {
  constexpr std::string_view routine = "make_region";
  ierr = 0;
  if (size < 1) {
    io_routines::wrtmsg(841, routine, {.I = {size}});
    ierr = 1;
    return;
  }
  // Maps candidate positions 1..n to atom indices. region, taken, start and best hold positions,
  // so each needs cand[p - 1] to reach an atom.
  std::vector<int32_t> cand;
  for (int i = 1; i <= cd.natm; ++i)
    if (cd.atmacc(i) > threshold && algebra_routines::defined_xyz(cd.x(i), cd.y(i), cd.z(i)))
      cand.push_back(i);
  const int n = static_cast<int>(cand.size());
  if (n < size) {
    io_routines::wrtmsg(647, routine, {.I = {size, n}});
    ierr = 1;
    return;
  }
  std::vector<char> taken(static_cast<size_t>(n) + 1, 0);
  std::vector<int32_t> region;  // candidate positions
  region.reserve(static_cast<size_t>(size));
  const int start = ranlib_routines::iran1(state, 1, n);
  region.push_back(start);
  taken[static_cast<size_t>(start)] = 1;
  std::vector<float> rx, ry, rz;
  // The centroid moves with each addition and is computed afresh. Since n >= size, at least one
  // candidate is still untaken at every step.
  for (int step = 1; step < size; ++step) {
    rx.clear();
    ry.clear();
    rz.clear();
    for (int p : region) {
      const int a = cand[static_cast<size_t>(p - 1)];
      rx.push_back(cd.x(a));
      ry.push_back(cd.y(a));
      rz.push_back(cd.z(a));
    }
    const int m = static_cast<int>(region.size());
    const float cx = algebra_routines::aver1(rx.data(), m), cy = algebra_routines::aver1(ry.data(), m),
                cz = algebra_routines::aver1(rz.data(), m);
    int best = 0;
    float dmin = 9.9e30f;
    for (int j = 1; j <= n; ++j) {
      if (taken[static_cast<size_t>(j)]) continue;
      const int a = cand[static_cast<size_t>(j - 1)];
      const float d = algebra_routines::dist1sq(cd.x(a), cd.y(a), cd.z(a), cx, cy, cz);
      if (d < dmin) {
        dmin = d;
        best = j;
      }
    }
    // A distance that is NaN or not below 9.9e30 never passes the comparison above; without this
    // fallback best would stay 0 and index cand at -1.
    if (best == 0)  // no finite distance left: take the first untaken candidate
      for (int j = 1; j <= n && best == 0; ++j)
        if (!taken[static_cast<size_t>(j)]) best = j;
    region.push_back(best);
    taken[static_cast<size_t>(best)] = 1;
  }
  for (int i = 1; i <= cd.natm; ++i) cd.biso(i) = 0.0f;
  float acc = 0.0f;
  for (int p : region) {
    const int a = cand[static_cast<size_t>(p - 1)];
    cd.biso(a) = 1.0f;
    acc += cd.atmacc(a);
  }
  io_routines::wrtmsg(646, routine, {.I = {size, start}, .R = {acc}});
}

}  // namespace make_region_module
