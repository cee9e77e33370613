// Weighted pair-group average clustering of items from the matrix of their
// pairwise distances (wpga), the clusters of a cut through the resulting
// tree, largest first (size_clusters), the text drawing of the tree
// (prndnd to the run log, prndnd_qa to a file) and the dendrogram command,
// which clusters a labelled distance matrix file.
//
// Matrices are column-major with a leading dimension: entry (a, b) is
// d[(a - 1) + ld * (b - 1)]. A cluster is named by its lowest item number.
// Merge k (1-based) is pairs[2k-2] < pairs[2k-1] at levels[k-1].
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_alignment {
struct alignment;
}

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

// Draws the tree of the merges of the aln.nseq items (labels: the first ten
// characters of the entries' codes, the item number for a blank code): one
// row per item and a connector row between them, a stroke from the right
// edge to the column of the level at which the item's cluster joins the
// rows below, then the level axis. Fewer than two items, or merges that do
// not chain: message 247, ierr 1, nothing written. All levels equal: no
// drawing (message 353 for more than two items), ierr 0.
void prndnd(const int32_t* pairs, const float* levels, const memory_alignment::alignment& aln, int& ierr);
// The same drawing into a new file of that name (not created when the
// checks above stop the drawing).
void prndnd_qa(std::string_view file, const int32_t* pairs, const float* levels,
               const memory_alignment::alignment& aln, int& ierr);

// Reads a labelled distance matrix file (a first line starting with the
// number n of entries; then per entry its code in columns 1-10 and its n
// distances), clusters it with wpga, draws the tree in the run log and, for
// a cut above 0, lists the members of the clusters of size_clusters. A
// count outside 1..46340 or more than the file can hold, a missing or
// unreadable distance, a distance that is not a number below 1.0e35 and an
// asymmetric matrix are errors (messages 90 to 95), reported before any
// log output.
void dendrogram(std::string_view file, float cut, int& ierr);

}  // namespace dendrogram_module
