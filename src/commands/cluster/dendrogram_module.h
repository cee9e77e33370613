// Weighted pair-group average clustering of items from the matrix of their
// pairwise distances (wpga), and the clusters of a cut through the
// resulting tree, largest first (size_clusters).
//
// Matrices are column-major with a leading dimension: entry (a, b) is
// d[(a - 1) + ld * (b - 1)]. A cluster is named by its lowest item number.
#pragma once

#include <cstdint>

namespace dendrogram_module {

// Joins clusters two at a time, in passes of mutual (or equally) nearest
// neighbours, until one is left: merge k joins pairs[2k-2] < pairs[2k-1] at
// levels[k-1]; the merged cluster keeps the lower name and its distance to
// every other cluster is the plain mean of its parts'. d is overwritten;
// dnn (m reals) holds the nearest distances of the last pass. A pass that
// can join nothing (an asymmetric matrix) joins the cluster with the
// smallest nearest distance to its nearest neighbour, so there are always
// m - 1 merges.
void wpga(float* d, int ld, int m, int32_t* pairs, float* levels, float* dnn);

// Applies every merge whose level lies strictly below the cut and lists the
// clusters: ncl clusters, sizes[c-1] members each, members[(k-1) + n*(c-1)]
// the k-th member of cluster c in increasing order; clusters by decreasing
// size (selection with exchange, the first of equally large ones chosen).
void size_clusters(int n, float cut, int& ncl, int32_t* sizes, int32_t* members, const float* levels,
                   const int32_t* pairs);

}  // namespace dendrogram_module
