// The cavity command: the space inside a model and next to its surface on
// grids of cubic bricks (routines/volume/brick_grid), averaged over
// NUMBER_OF_STEPS cubed trials, each with the grid shifted by a fraction of a
// brick. A trial occupies the bricks of every atom, lists every border brick
// of the surface with the atom nearest to it, seals narrow gaps of the
// surface between facing border bricks of neighbouring atoms (closed bricks,
// all pairs made against the occupied grid before any is closed), floods the
// free bricks reached from the grid's corner and counts cavity, empty,
// occupied and closed (excluded-surface) bricks. Every pass sees the whole model, so the figures
// do not depend on the order of the atoms. With "INNER-CAVITY" the enclosed bricks are
// clustered and their intra-water positions found; with "SURF" or
// "INNER-CAVITY" every trial writes a model block of PDB-style records (the
// atoms and the bricks by class, in the model's frame) to the output file,
// with "CROSS-SECTIONS" its grid layer by layer. The averages and standard
// errors go to the run log.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "common/garray.h"
#include "routines/volume/brick_grid.h"

namespace memory_libraries {
struct libraries;
}

namespace volume_cavity_module {

// The settings of a call (lengths in A, volumes in A^3).
struct settings {
  float grid_unit = 1.0f;          // GRID_UNIT, the edge of a brick
  int nsteps = 1;                  // NUMBER_OF_STEPS: trials per axis
  float probe_radius = 1.4f;       // PROBE_RADIUS: grid margin and the surface closure
  float radii_factor = 1.0f;       // RADII_FACTOR: scales every atom-type radius
  float short_cutoff = 0.0f;       // atoms whose border bricks the closure pairs with an atom's
  float long_cutoff = 0.0f;        // reported only: a border brick is the nearest atom's
  float min_cluster_volume = 0.0f; // MIN_CLUSTER_VOLUME: smallest cluster kept
  float cluster_cutoff = 0.0f;     // CLUSTER_CUT_OFF: largest centre distance of linked cavity bricks
  bool orient = false;             // put the copy onto its principal axes first
  bool closure_window = false;     // the closure pairs bricks within one brick edge of the probe diameter
};

// The atoms: coordinates (only read), 1-based types into radius_table, names
// (4 characters), 1-based residues; the residues: numbers (5 characters) and
// types. ierr 1 for an output file that cannot be opened or closed (the file
// is then left as it was), settings that make no grid (no atoms, a brick edge
// not above 0, fewer than one step, a negative probe radius, an atom type
// outside the table, coordinates that are not finite numbers, a grid too
// small for the region digits of the inner-cavity records) or a grid that
// does not fit in memory.
void volume_cavity(std::string_view file, std::string_view output, const settings& s, const float* x,
                   const float* y, const float* z, int natm, const int* atom_type, const float* radius_table,
                   int ntypes, const kor::garray<kor::chr, 1>& resnum, const kor::garray<int32_t, 1>& irestyp,
                   int nres, const kor::garray<kor::chr, 1>& atmnam, const kor::garray<int32_t, 1>& iresatm,
                   const memory_libraries::libraries& libs, int& ierr);

// ---- parts of a trial, for their tests ------------------------------------------

struct brick3 {
  int32_t i = 0, j = 0, k = 0;
  bool operator==(const brick3&) const = default;
  bool empty() const { return i == 0 && j == 0 && k == 0; }
};

// The enclosed bricks of a grid after the outside fill and their clusters.
struct cavity_clusters {
  std::vector<brick3> cavity;                    // bricks of code 6, i outermost, k innermost
  std::vector<std::vector<int32_t>> ball;        // per cluster, 1-based positions in cavity
  std::vector<std::vector<int32_t>> water_ball;  // per cluster, its intra-water positions
  int64_t clustered = 0, water = 0;              // members of all clusters, intra-water positions
};

// Lists the cavity bricks of g and groups them: bricks whose centres lie
// within cutoff are linked; every connected component of at least
// min_volume / G^3 bricks (and one) is a cluster, its members in depth-first
// order from its lowest brick; a member is an intra-water position when at
// least five of the six bricks cutoff / G bricks away (rounded) along the
// axes belong to its cluster.
void cluster_cavities(const brick_grid::grid& g, float unit, float cutoff, float min_volume, cavity_clusters& out);

// The cross-section pictures of a grid after the outside fill: a heading
// with the trial's indices, then per layer k a heading and one line of all
// its bricks (x fastest, the rows one after the other), "*" occupied, "x"
// closed, "." reached from outside, "o" enclosed.
void write_cross_sections(kor_file* fh, int it_x, int it_y, int it_z, const brick_grid::grid& g);

}  // namespace volume_cavity_module
