// Named global block em_common: the state of the density-map fitting. Held
// here so far: the atoms and per-structure data of the structures being
// fitted and the work arrays sized for them (selected atoms, model density
// on the map grid). All arrays have lower bound 1 and are replaced, not
// grown, by each set-up that uses them; start-up empties them (nulalloc).
#pragma once

#include <cstdint>

#include "exported/include/ftext.h"
#include "memory/include/garray.h"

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
};

extern em_common_t em_common;
