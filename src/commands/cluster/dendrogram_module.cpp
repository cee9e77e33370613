// Weighted pair-group average clustering and the clusters of a cut.
#include "commands/cluster/dendrogram_module.h"

#include <algorithm>
#include <vector>

namespace dendrogram_module {

void wpga(float* d, int ld, int m, int32_t* pairs, float* levels, float* dnn) {
  auto at = [&](int a, int b) -> float& { return d[static_cast<size_t>(a - 1) + static_cast<size_t>(ld) * (b - 1)]; };
  // state[i]: i while i names an active cluster, 0 once absorbed, and
  // during a pass the partner that i absorbed in it.
  std::vector<int> state(static_cast<size_t>(std::max(m, 0)) + 1), nn(state.size());
  for (int i = 1; i <= m; ++i) state[static_cast<size_t>(i)] = i;
  const float big = 1.0e35f;
  int merges = 0;
  auto merge = [&](int i, int j, float level) {
    pairs[2 * merges] = i;
    pairs[2 * merges + 1] = j;
    levels[merges] = level;
    ++merges;
    state[static_cast<size_t>(i)] = j;
    state[static_cast<size_t>(j)] = 0;
    for (int a = 1; a <= m; ++a) at(a, i) = (at(a, i) + at(a, j)) * 0.5f;
  };
  do {
    for (int i = 1; i <= m; ++i) {
      if (state[static_cast<size_t>(i)] == 0) continue;
      int best = 0;
      float dmin = big;
      for (int j = 1; j <= m; ++j) {
        if (j == i || state[static_cast<size_t>(j)] == 0) continue;
        if (at(j, i) < dmin) {
          dmin = at(j, i);
          best = j;
        }
      }
      nn[static_cast<size_t>(i)] = best;
      dnn[i - 1] = dmin;
    }
    const int before = merges;
    for (int i = 1; i <= m - 1; ++i) {
      if (state[static_cast<size_t>(i)] == 0) continue;
      const int j = nn[static_cast<size_t>(i)];
      if (j <= i || state[static_cast<size_t>(j)] == 0) continue;
      const float diff = dnn[i - 1] - dnn[j - 1];
      if (nn[static_cast<size_t>(j)] == i || (diff <= 1.0e-4f && diff >= -1.0e-4f)) merge(i, j, dnn[i - 1]);
    }
    if (merges == before && m > 1) {
      // Nothing joined: the cluster with the smallest nearest distance
      // joins its nearest neighbour (or the two lowest clusters when no
      // distance lies below 1.0e35).
      int bi = 0;
      for (int i = 1; i <= m; ++i)
        if (state[static_cast<size_t>(i)] != 0 && nn[static_cast<size_t>(i)] != 0 &&
            (bi == 0 || dnn[i - 1] < dnn[bi - 1]))
          bi = i;
      int a = 0, b = 0;
      float level = big;
      if (bi != 0) {
        a = std::min(bi, nn[static_cast<size_t>(bi)]);
        b = std::max(bi, nn[static_cast<size_t>(bi)]);
        level = dnn[bi - 1];
      } else {
        for (int i = 1; i <= m && b == 0; ++i)
          if (state[static_cast<size_t>(i)] != 0) (a == 0 ? a : b) = i;
      }
      merge(a, b, level);
    }
    for (int i = 1; i <= m - 1; ++i) {
      const int j = state[static_cast<size_t>(i)];
      if (j == 0 || j == i) continue;
      for (int a = 1; a <= m; ++a)
        if (state[static_cast<size_t>(a)] != 0) at(i, a) = (at(i, a) + at(j, a)) * 0.5f;
      state[static_cast<size_t>(i)] = i;
    }
  } while (merges < m - 1);
}

void size_clusters(int n, float cut, int& ncl, int32_t* sizes, int32_t* members, const float* levels,
                   const int32_t* pairs) {
  ncl = 0;
  if (n < 1) return;
  const size_t un = static_cast<size_t>(n);
  std::vector<char> w(un * un, 0);  // w[(c-1)*n + (a-1)]: item a in the cluster named c
  for (size_t a = 0; a < un; ++a) w[a * un + a] = 1;
  for (int k = 0; k < n - 1; ++k) {
    if (!(levels[k] < cut)) continue;
    const size_t p = static_cast<size_t>(pairs[2 * k] - 1), q = static_cast<size_t>(pairs[2 * k + 1] - 1);
    for (size_t a = 0; a < un; ++a) {
      w[p * un + a] = static_cast<char>(w[p * un + a] | w[q * un + a]);
      w[q * un + a] = 0;
    }
  }
  auto member = [&](int k, int c) -> int32_t& { return members[static_cast<size_t>(k - 1) + un * (c - 1)]; };
  for (size_t c = 0; c < un; ++c) {
    int count = 0;
    for (size_t a = 0; a < un; ++a)
      if (w[c * un + a]) {
        if (count == 0) ++ncl;
        ++count;
        member(count, ncl) = static_cast<int32_t>(a + 1);
      }
    if (count > 0) sizes[ncl - 1] = count;
  }
  for (int l = 1; l <= ncl; ++l) {
    int best = l;
    for (int c = l + 1; c <= ncl; ++c)
      if (sizes[c - 1] > sizes[best - 1]) best = c;
    if (best == l) continue;
    const int len = std::max(sizes[l - 1], sizes[best - 1]);
    for (int k = 1; k <= len; ++k) std::swap(member(k, l), member(k, best));
    std::swap(sizes[l - 1], sizes[best - 1]);
  }
}

}  // namespace dendrogram_module
