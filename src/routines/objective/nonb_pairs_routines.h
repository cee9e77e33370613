// The non-bonded pair list of a model's restraint set (npairs, iapairs, over
// the real atoms 1..natm): the choice of its builder at the evaluation
// set-up, its rebuild before an evaluation when the atoms have moved far
// enough (the energy data's accumulated shift), and the five builders.
//
// A pair (i, j) is stored when its residues pass the residue-separation
// test (residue_span_range), the exclusion list admits it (lower index
// first), the two atoms are not of one rigid body and they are closer than
// the cut-off (CONTACT_SHELL; every comparison strict). The builders differ
// only in the pairs they examine:
//   1 pair1  every atom with every later atom of its residue window
//   2 pair2  every atom with the later atoms of its own and the 26
//            neighbouring cells of a grid whose cells are at least as wide
//            as the cut-off (falls back to pair1 when the grid cannot be had)
//   3 pair3  the first selected atom with the atoms of its residue windows
//   4 pair4  every selected atom with every later selected atom
//   5 pair5  every selected atom with every atom (a pair of two selected
//            atoms once, from its lower index)
//   6        none: the list is emptied
// The first atom of a stored pair is the builder's outer atom. natngh (the
// model's per-atom count of list pairs) is recounted over all real atoms at
// every build.
#pragma once

#include <cstdint>
#include <vector>

#include "korvanel.h"
#include "common/garray.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
}
namespace memory_hash_contacts {
struct hash_contacts;
}

namespace nonb_pairs_routines {

// What the rebuilds of builder 5 within one optimizer run keep, where
// nothing but the run moves atoms and only the atoms it lists
// (objective_function_routines::moving_atoms): the atoms that can be in
// reach of the selected ones while the selected atoms' reach stays inside a
// box (every listed atom, and every other atom inside the box), and the
// atoms whose pair counts (natngh) the rebuild before set, all others 0.
// So a rebuild looks at those atoms, not at every atom of the model, and
// makes the same list. reset() at the start of every run.
struct run_pairs {
  bool valid = false;               // candidates and box taken in this run
  double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  std::vector<int32_t> candidates;  // 0-based, ascending
  bool counts_known = false;        // natngh is 0 but at the atoms of counted
  std::vector<int32_t> counted;     // 0-based
  void reset() {
    valid = false;
    counts_known = false;
  }
};

// The builder code 1..6 for a run, from the number of real atoms and of
// selected real atoms: 6 (no list) for one selected atom with
// NONBONDED_SEL_ATOMS > 1 or none selected; for all natm atoms selected, 2
// (cell grid) when min(nres, maximum residue span) > NLOGN_USE and the
// contact shell lies in (0, 8.0), else 1 (residue windows); otherwise 4 when
// NONBONDED_SEL_ATOMS is 2, else 5.
int ipairtyp(int natm, int nsel, int nres, int max_span, int nlogn_use, int nonbonded_sel_atoms,
             float contact_shell);
// True when DYNAMIC_PAIRS is set and the accumulated shift exceeds
// UPDATE_DYNAMIC.
bool doupddyn(const energy_data& edat);

// Brings the list up to date: a kept list counts a non-update; otherwise
// upddyn rebuilds it and a rebuild without error counts an update. ierr is
// nonzero only when the rebuild failed.
// Within an optimizer run that lists the atoms it moves (moving[0..nmoving),
// 1-based), run keeps what its rebuilds share (run_pairs).
void getpairs(energy_data& edat, int code, const float* x, const float* y, const float* z, int natm,
              const int* iresatm, const int* iatmr1, int nres, const memory_state_optimizer::energy_selection& esel,
              memory_restraints::restraints& rsr, memory_model::model& mdl, int& ierr, run_pairs* run = nullptr,
              const int32_t* moving = nullptr, int nmoving = 0);
// An evaluation that does not read the list: counts a non-update.
void keep_pairs(energy_data& edat);
// One rebuild: the accumulated shift := 0, then the builder of the code over
// CONTACT_SHELL with the plain or (COVALENT_CYS) disulfide-aware residue
// separation test; nsel counts the selected real atoms (the first entries of
// inds).
void upddyn(energy_data& edat, int code, const float* x, const float* y, const float* z, int natm,
            const int* iresatm, const int* iatmr1, int nres, const int32_t* picatm, memory_restraints::restraints& rsr,
            const int32_t* inds, int nsel, memory_model::model& mdl, int& ierr, run_pairs* run = nullptr,
            const int32_t* moving = nullptr, int nmoving = 0);

// The residue-separation test of a pair: (residue of the first atom, of the
// second, minimum span, maximum span, disulfide bridges, their count).
using span_test_fn = bool (*)(int ri, int rj, int lo, int hi, const kor::garray<int32_t, 2>& ss, int nss);

// Runs the builder of the code over the atoms 1..natm with the cut-off: the
// rigid-body number of every atom first (a failure returns its error), then
// the builder; an unknown code is message 235 and ierr 1 (list unchanged).
// run, moving, nmoving: as getpairs (builder 5 uses them).
void pairs(int code, const float* x, const float* y, const float* z, int natm, const int* iatmr1, int nres,
           const int32_t* picatm, memory_restraints::restraints& rsr, float cutoff, const int32_t* inds, int nsel,
           span_test_fn test, memory_model::model& mdl, int& ierr, run_pairs* run = nullptr,
           const int32_t* moving = nullptr, int nmoving = 0);

// The admissibility of the pair i < j apart from distance and residues: the
// exclusion list (restraint_routines::gethash_blk) admits it and the two
// atoms are not of one rigid body (equal nonzero numbers in rigid[a - 1]).
bool is_pair_ok(int i, int j, const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm,
                int natm, const memory_hash_contacts::hash_contacts& hash, const int32_t* rigid);
// The atoms (0-based, ascending) that can lie closer than c to one of the
// selected atoms inds[0..nsel) (1-based; those outside 1..natm or with a
// coordinate that is not finite left out) into out[0..natm): every atom
// that does, and those near it, inside the selected atoms' box widened by
// a little more than c. Their number.
int atoms_in_reach(const float* x, const float* y, const float* z, int natm, const int32_t* inds, int nsel, float c,
                   int32_t* out);
// True when atom j is not selected, otherwise only when j > i.
inline bool selpair(int i, int j, const int32_t* picatm) { return !picatm[j - 1] || j > i; }

// ---- The cell grid of builder 2 ----------------------------------------------------
// (The other neighbour searches of the library use cell_grid_routines.)
// Cells of width w >= the cut-off c over the box of atoms 1..natm widened by
// 0.1 c on every side: nx = nint(extent / w) + 1 per axis; w is c (and
// 1e-5 of it, against the rounding of the cell indices) unless that would
// make more than max(65536, 8 natm) cells, when it is widened
// until the grid has no more (the pairs within c are in the same or
// neighbouring cells either way). Cell q (1-based) = nx ny iz + nx iy + ix
// + 1. The atoms are sorted by cell number (heap sort); the cells of one
// run along x are consecutive in that order, so the atoms of cells q..q'
// of one row are the sorted positions start(q - 1) + 1 .. start(q').
struct cell_grid {
  float xmin = 0, ymin = 0, zmin = 0, w = 0;
  int nx = 0, ny = 0, nz = 0, ncell = 0;
  kor::garray<int32_t, 1> cell;   // (1..natm) sorted cell numbers
  kor::garray<int32_t, 1> order;  // (1..natm + 7) atom at each sorted position, then 0
  kor::garray<int32_t, 1> start;  // (0..ncell) atoms in the cells before each cell
  kor::garray<float, 1> xs, ys, zs;  // (1..natm + 7) coordinates at the sorted positions, then 0
};
// The grid dimensions (getgriddim).
void getgriddim(const float* x, const float* y, const float* z, int natm, cell_grid& g, float c);
// The cell number of every atom into cells[0..natm): nx ny iz + nx iy + ix + 1
// with ix = trunc((x - xmin) / w); a number above ncell is message 247 and
// ierr 1.
void getcells(const float* x, const float* y, const float* z, int natm, const cell_grid& g, int32_t* cells,
              int& ierr);
// Sorts keys[0..n) ascending by heap sort, carrying order[0..n) along.
// Equal keys end in the places the heap sort gives them: the grid's pair
// list, and so the order of the sums over it, follows those places (a
// stable sort such as a count sort would change every model built).
void heapsrt(int n, int32_t* keys, int32_t* order);
// The cell starts from the sorted cell numbers.
void intervals(cell_grid& g, int natm);

}  // namespace nonb_pairs_routines
