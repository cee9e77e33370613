// Weighted pair-group average clustering and the clusters of a cut.
#include <gtest/gtest.h>

#include <vector>

#include "commands/cluster/dendrogram_module.h"

using dendrogram_module::size_clusters;
using dendrogram_module::wpga;

namespace {

// Merge k joins pairs[2k] and pairs[2k + 1] at levels[k]. A merged cluster goes on under its
// lowest item number. There are m slots for m - 1 merges, so the last one stays zero.
struct tree {
  std::vector<int32_t> pairs;
  std::vector<float> levels;
};

// The matrix is taken by value, so whatever wpga does to it stays in this copy.
tree cluster(std::vector<float> d, int m) {
  tree t{std::vector<int32_t>(2 * static_cast<size_t>(std::max(m, 1))), std::vector<float>(static_cast<size_t>(std::max(m, 1)))};
  std::vector<float> work(static_cast<size_t>(std::max(m, 1)));
  wpga(d.data(), m, m, t.pairs.data(), t.levels.data(), work.data());
  return t;
}

// The clusters of a cut as lists of members, largest first.
std::vector<std::vector<int>> cut(const tree& t, int n, float c) {
  // Row l of members starts at l * n, and only its first sizes[l] entries belong to the cluster.
  std::vector<int32_t> sizes(static_cast<size_t>(n)), members(static_cast<size_t>(n * n));
  int ncl = -1;
  size_clusters(n, c, ncl, sizes.data(), members.data(), t.levels.data(), t.pairs.data());
  std::vector<std::vector<int>> out;
  for (int l = 0; l < ncl; ++l)
    out.emplace_back(members.begin() + l * n, members.begin() + l * n + sizes[static_cast<size_t>(l)]);
  return out;
}

std::vector<float> matrix(int n, std::initializer_list<std::tuple<int, int, float>> entries, float other) {
  std::vector<float> d(static_cast<size_t>(n * n), other);
  for (int i = 0; i < n; ++i) d[static_cast<size_t>(i * n + i)] = 0.0f;
  // Entries are numbered from 1 and written in both places, which keeps the matrix symmetric.
  for (auto [a, b, v] : entries) d[static_cast<size_t>((a - 1) + n * (b - 1))] = d[static_cast<size_t>((b - 1) + n * (a - 1))] = v;
  return d;
}

using lists = std::vector<std::vector<int>>;

}  // namespace

TEST(Dendrogram, TwoPairsThenOneClusterAndTheirCuts) {
  const tree t = cluster(matrix(4, {{1, 2, 1.0f}, {3, 4, 2.0f}}, 5.0f), 4);
  // Items 1 and 2 join at 1.0, 3 and 4 at 2.0, then clusters 1 and 3 at 5.0, the average of equal
  // distances.
  EXPECT_EQ(t.pairs, (std::vector<int32_t>{1, 2, 3, 4, 1, 3, 0, 0}));
  EXPECT_EQ(t.levels[0], 1.0f);
  EXPECT_EQ(t.levels[1], 2.0f);
  EXPECT_EQ(t.levels[2], 5.0f);
  EXPECT_EQ(cut(t, 4, 3.0f), (lists{{1, 2}, {3, 4}}));
  // A merge counts only when its level lies below the cut: at exactly 5.0 the last one is left
  // out, at 5.5 it is applied.
  EXPECT_EQ(cut(t, 4, 5.0f), (lists{{1, 2}, {3, 4}}));
  EXPECT_EQ(cut(t, 4, 5.5f), (lists{{1, 2, 3, 4}}));
  EXPECT_EQ(cut(t, 4, 1.0f), (lists{{1}, {2}, {3}, {4}}));
}

TEST(Dendrogram, SmallCasesTiesAndTheUnstableSizeOrder) {
  const tree two = cluster({0.0f, 0.7f, 0.7f, 0.0f}, 2);
  EXPECT_EQ(two.pairs[0], 1);
  EXPECT_EQ(two.pairs[1], 2);
  EXPECT_EQ(two.levels[0], 0.7f);
  const tree one = cluster({0.0f}, 1);
  EXPECT_EQ(cut(one, 1, 1.0f), (lists{{1}}));
  // Equal distances: the lowest-numbered neighbour is the nearest.
  const tree eq = cluster(matrix(3, {}, 1.0f), 3);
  EXPECT_EQ(eq.pairs[0], 1);
  EXPECT_EQ(eq.pairs[1], 2);
  // Sizes 1, 2, 1, 2 for clusters named 1, 2, 4, 5 (items 2+3 and 5+6):
  // the exchanges give 2, 5, 4, 1.
  const tree t = cluster(matrix(6, {{2, 3, 0.1f}, {5, 6, 0.1f}}, 9.0f), 6);
  // Exchanging 1 with 2 gives 2, 1, 4, 5, and then 1 with 5 gives 2, 5, 4, 1. A stable sort would
  // have put 1 before 4.
  EXPECT_EQ(cut(t, 6, 1.0f), (lists{{2, 3}, {5, 6}, {4}, {1}}));
}

// A matrix that is not symmetric still gives m - 1 merges.
TEST(Dendrogram, AnAsymmetricMatrixStillEnds) {
  // The nearest neighbours form a ring (by columns 1 to 2, 2 to 3, 3 to 1, each at 1.0), so no two
  // items are nearest to each other. A search that waits for a mutual pair would not finish.
  std::vector<float> d = {0.0f, 1.0f, 3.0f, 2.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f};
  const tree t = cluster(d, 3);
  EXPECT_LT(t.pairs[0], t.pairs[1]);
  EXPECT_LT(t.pairs[2], t.pairs[3]);
  // The cut is far above the distances, so both merges are applied.
  EXPECT_EQ(cut(t, 3, 1.0e36f).size(), 1u);
}
