// Named global block em_common: the state of the density-map fitting. The
// atoms and per-structure data of the structures being fitted, the work
// grids of their model density and its statistics, the ranked list of the
// best poses found by the grid search and the search settings. All arrays
// have lower bound 1 and are replaced, not grown, by each set-up that uses
// them; start-up empties them (nulalloc).
//
// Two users fill it: the density restraint's set-up (one structure, the
// model being optimized; setup_map and setup_model say for which map and
// model it was made) and the grid search (several structures; it releases
// everything at its end, which also ends the restraint's set-up).
// newgriddock, the work grids that the map-to-map correlation reads, is
// neither's: only em_routines::set_newgriddock replaces it, and
// release_tables leaves it.
#pragma once

#include <cstdint>

#include "exported/include/ftext.h"
#include "exported/ranlib_routines.h"
#include "common/garray.h"

namespace memory_density {
struct density;
}

// One atom of a structure being fitted; coordinates in the map frame.
struct em_atom {
  kor::fchar<5> atmnam;  // atom name laid out as in columns 13-16, then a blank
  kor::fchar<5> resnam;
  kor::fchar<5> segid;
  kor::fchar<5> resnum;  // residue number text with insertion code
  double orig_x = 0, orig_y = 0, orig_z = 0;     // reference coordinates
  double x = 0, y = 0, z = 0;                    // working coordinates
  double save_x = 0, save_y = 0, save_z = 0;     // best pose of the current rotational search
  double work1_x = 0, work1_y = 0, work1_z = 0;  // best pose overall
  double work2_x = 0, work2_y = 0, work2_z = 0;  // reference saved by a translation step
  double fx = 0, fy = 0, fz = 0;                 // overlap gradient
  double start_x = 0, start_y = 0, start_z = 0;  // reference as read
  double mass = 0;
  double radius = 0;
  int32_t serial = 0;
  int32_t atomic_number = 0;
};

// One structure being fitted. filename is owned by the record (null or a
// glib string) and freed before the array that holds the record.
struct em_structure {
  int32_t natm = 0;
  int32_t nblocks = 0;
  double com_x = 0, com_y = 0, com_z = 0;
  double max_x = 0, max_y = 0, max_z = 0;
  double min_x = 0, min_y = 0, min_z = 0;
  double mass = 0;
  double size = 0;
  char* filename = nullptr;
  double grid_shift_x = 0, grid_shift_y = 0, grid_shift_z = 0;
};

struct em_common_t {
  kor::garray<em_atom, 2> prot;          // (structure, atom)
  kor::garray<em_structure, 1> pdb;      // (structure)
  kor::garray<int32_t, 1> nsatom;        // selected atoms per structure
  kor::garray<int32_t, 2> insatom;       // (k, structure): atom index of the k-th selected atom
  kor::garray<double, 3> gridprot;       // (z, y, x) model density
  kor::garray<float, 3> newgridprot;     // (z, y, x) single-precision copy
  kor::garray<double, 4> newgriddock;    // (k, z, y, x) work grids of ccf_map2map, set by its caller
  double gridprot_sqr_sum = 0;           // sum of squares of gridprot (whole grid, or the mask of LCCF)
  double gridprot_avg = 0;               // its mean
  kor::garray<double, 2> best_ccf;       // (structure, rank): scores of the best poses, decreasing
  kor::garray<int32_t, 2> rank;          // (structure, slot): rank of the pose in the slot, 0 empty
  kor::garray<float, 3> best_model_x;    // (structure, slot, atom): pose coordinates (map frame)
  kor::garray<float, 3> best_model_y;
  kor::garray<float, 3> best_model_z;
  double best_tmp_dx = 0, best_tmp_dy = 0, best_tmp_dz = 0;      // shift of the last search's best orientation
  double best_tmp_phi = 0, best_tmp_teta = 0, best_tmp_psi = 0;  // its Euler angles (radians)
  int32_t models_num = 0;  // length of the best-pose list
  int32_t prots_num = 0;   // structures of the grid search
  int32_t steps_num = 0;   // translation steps of a search
  double maxt = 0;         // Monte Carlo temperature
  double val1 = 0, val2 = 0;  // the two filter limits
  rand_state rng{ranlib_routines::kDefaultSeed, 0, 0, 0, {}, 0, 0, {}};  // the search's random numbers
  // The map and the model of the restraint's set-up (null when none): the
  // set-up describes structure 1 for exactly these until something
  // replaces or releases it.
  const memory_density::density* setup_map = nullptr;
  const void* setup_model = nullptr;
  int32_t setup_natm = 0;

  // Frees the file names of pdb, then pdb, prot, nsatom, insatom, the
  // best-pose arrays and both grids; ends the restraint's set-up.
  void release_tables();
};

extern em_common_t em_common;
