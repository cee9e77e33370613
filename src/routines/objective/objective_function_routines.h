// The objective function of a model: its preparation for a run of
// evaluations (preppdf), its value and gradient (objfunc), the static
// restraints (featpdf_static) and the dispatch of one restraint to its form
// (featpdf from given feature values, featpdf2 from the coordinates).
//
// Restraint form codes: 1 lower bound, 2 upper bound, 3 harmonic, 4 multiple
// Gaussian, 5 Lennard-Jones, 6 Coulomb, 7 cosine, 8 factor, 9 multiple
// binormal, 10 cubic spline; every other code goes to the user forms (those
// registered from 50 on; others are refused there).
//
// Physical restraint types number from 1 to restr_common.nphycns; per-type
// arrays (schedule_scale, group energies) are indexed by type - 1. The terms
// outside the stored restraints use fixed types: 5 soft sphere,
// 6 Lennard-Jones, 7 Coulomb, 31 group-restraint pairs, 32 solvent, 37
// density fit, 38 SAXS fit, 39 symmetry.
#pragma once

#include <cstdint>
#include <vector>

#include "korvanel.h"
#include "routines/objective/nonb_pairs_routines.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_state_optimizer {
struct energy_selection;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_group_restraints {
struct group_restraints;
}

namespace objective_function_routines {

// A restraint's parameters: np := header word 6 and p := the view of pcsr
// from ipcsr(k); a form-10 restraint with one parameter instead gets the
// shared parameter array whose number is that parameter (truncated), with
// its length (np 0 and p null when no such array exists).
void get_restraint_param(const memory_restraints::restraints& rsr, int k, int h1, const float*& p, int& np);
// A restraint's atoms: n := header word 5, atoms := the view of indatm from
// iatm(k).
void get_restraint_atoms(const memory_restraints::restraints& rsr, int k, int h1, const int*& atoms, int& n);

// Checks one restraint against its form before it is evaluated: a header
// long enough for its features, at least the features, parameters and
// per-feature atoms the form and the feature codes need, atom indices within
// 1..natm_all, a physical type within 1..nphycns and the parameters the
// forms cannot evaluate (standard deviations not above 0, binormal weights
// all 0 or correlations of magnitude 1 or more, splines with fewer than 2
// knots or a spacing not above 0, a missing shared parameter array).
// Writes one of messages 901..909, 914 naming restraint k and sets ierr.
void check_restraint(const int32_t* header, int nheader, const int* atoms, int natm, const float* p, int np,
                     int natm_all, int nphycns, int k, const char* routine, int& ierr);

// The value of one restraint at the given feature values, times w; the
// energy data gives the switching values of the Lennard-Jones and Coulomb
// forms. ierr := 0 first; a failing form sets it.
float featpdf(float w, const float* feat, const int32_t* header, int nheader, int np, const float* p,
              const energy_data& edat, int& ierr);
// The value of one restraint from the coordinates, times w; with deriv its
// gradient is added to dvx, dvy, dvz at the restraint's atoms.
float featpdf2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm, const float* p,
               int np, const energy_data& edat, const float* x, const float* y, const float* z,
               memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);

// The picked restraints in pick-list order, each scaled by the factor of its
// physical type: their summed energy (a single-precision running sum in that
// order); with want_groups each restraint's energy goes to its type's entry
// of group_energies instead and the result is the sum of those entries.
// While the flat tables of the set-up are current (flat_restraints_routines)
// the restraints come from them, with the same bits. A
// picked index outside the set: message 565, ierr 1. On a failure the
// result is the sum so far (0.0 with want_groups).
float featpdf_static(bool deriv, bool want_groups, float* group_energies, int nphycns, const energy_data& edat,
                     const float* schedule_scale, const float* x, const float* y, const float* z,
                     memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                     const memory_restraints::restraints& rsr, int& ierr);

// ---- The dynamic terms -------------------------------------------------------------
// Pseudo-restraints built for one pair (i, j) = pair[0], pair[1] of the
// non-bonded pair list, or for one atom, and evaluated through featpdf2 (so
// value and gradient come from the restraint forms), never stored:
//   soft sphere     form 1 on the distance, parameters r(i) + r(j) and
//                   SPHERE_STDV, r(a) = svdwcnt(iatttyp(a)); type 5
//   Coulomb         form 6, the two charges; type 7
//   Lennard-Jones   form 5, aij and bij of the two atom types; type 6
//   group restraint the restraint of the two atoms' classes (iarsr2 of the
//                   model's group restraints), its own form; type 31
//   solvent         the one-atom restraint of the atom's class (iarsr); 32
// Each term is weighted by schedule_scale of its type; a zero weight (and,
// for the soft sphere, a radius below 1.0e-4) returns 0.0 at once. The
// evaluation set-up guarantees atom types within the tables and classes
// within the group restraints' classes.

// The pair's energy over the switched-on terms (DYNAMIC_SPHERE, _COULOMB,
// _LENNARD, _KORVANEL with group restraints), in this order, each added to
// group_energies(5, 7, 6, 31) with want_groups. A failing term ends it: the
// terms before it are returned, ierr set.
float featpdf_non_bonded(bool deriv, const int32_t* pair, bool want_groups, float* group_energies, int nphycns,
                         const energy_data& edat, const float* schedule_scale, const float* x, const float* y,
                         const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                         const float* aij, const float* bij, const float* svdwcnt, int ntypes,
                         const memory_group_restraints::group_restraints* gprsr, int& ierr);
float vdwdyn(bool deriv, const int32_t* pair, const float* svdwcnt, const float* schedule_scale,
             const energy_data& edat, const float* x, const float* y, const float* z, memory_model::model& mdl,
             float* dvx, float* dvy, float* dvz, int& ierr);
float couldyn(bool deriv, const int32_t* pair, const float* schedule_scale, const energy_data& edat, const float* x,
              const float* y, const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
              int& ierr);
// aij, bij: the ntypes x ntypes tables (column-major).
float lnrddyn(bool deriv, const int32_t* pair, const float* aij, const float* bij, int ntypes,
              const float* schedule_scale, const energy_data& edat, const float* x, const float* y, const float* z,
              memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);
float anydyn(bool deriv, const int32_t* pair, const memory_group_restraints::group_restraints& gprsr,
             const float* schedule_scale, const energy_data& edat, const float* x, const float* y, const float* z,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);
// The atom's solvent energy when the dynamic solvent switch is on (added to
// group_energies(32) with want_groups); 0.0 after a failure (ierr set).
float featpdf_dynamic_solvent(bool deriv, int atom, bool want_groups, float* group_energies, int nphycns,
                              const energy_data& edat, const memory_group_restraints::group_restraints& gprsr,
                              const float* schedule_scale, const float* x, const float* y, const float* z,
                              memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);
float soldyn(bool deriv, int atom, const memory_group_restraints::group_restraints& gprsr,
             const float* schedule_scale, const energy_data& edat, const float* x, const float* y, const float* z,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr);

// Prepares a run of evaluations for the model, its energy selection, its
// restraint set and the energy data: checks, exclusion list, switching
// constants, radius and coefficient tables, contact shell, counters,
// pair-list builder (pairs_routine), empty pair list, accumulated shift and
// pseudo-atom positions. Every picked restraint, pseudo atom, energy term,
// group restraint in use and the symmetry record in use is checked first;
// with the soft-sphere or Lennard-Jones term active every real atom must
// have an atom type of the libraries (message 203). With a density map in
// the energy data the density term is set up last (em_routines::
// allocate_em; 37 physical restraint types needed, message 917).
void preppdf(memory_model::model& mdl, const memory_state_optimizer::energy_selection& esel,
             memory_restraints::restraints& rsr, energy_data& edat, int& pairs_routine,
             const memory_libraries::libraries& libs, const float* schedule_scale, int nphycns, int& ierr);

// Whether an evaluation with these settings and factors reads the non-bonded
// pair list: a pair term whose factor is not 0 (the group-restraint term at
// any factor), a registered energy term, a picked restraint that may read
// the contact counts (a contact-count or user feature, a user form), or
// nphycns below 7. Where none does, objfunc neither rebuilds nor walks the
// list (a kept list counts a non-update).
bool pair_list_used(const energy_data& edat, const float* schedule_scale, int nphycns,
                    const memory_group_restraints::group_restraints* gprsr,
                    const memory_restraints::restraints& rsr);

// The objective function at x, y, z over the energy selection, in this
// order: the static restraints, the dynamic pair terms over the pair list
// (rebuilt first when due and when the evaluation reads it; see
// pair_list_used), the dynamic solvent term of the selected atoms,
// the symmetry term, the density term (minus the map's weighted score, type
// 37; a set-up that is not current is message 111), the SAXS term of the
// energy data's SAXS data (saxs_routines::saxs_score), then the registered
// energy terms, each scaled by its
// type's factor. With deriv the gradient of the selected atoms and of every
// atom of a moved rigid body is cleared and filled (the pseudo atoms' share
// passed on to their defining atoms); with want_groups
// group_energies(1..nphycns) is cleared and filled per type. Non-finite
// coordinates or a failed pair-list rebuild give -999.0 and ierr set; a
// failing term returns the total so far with ierr set.
//
// moving (may be null) is for the evaluations of one optimizer run during
// which nothing but the run changes coordinates: it lists the atoms that
// may change between two of them. Once an evaluation of the run found
// every coordinate finite, the next check only the listed atoms and look at
// every atom (for the message of the first that is not finite) only when
// one of them is not. Nor does anything but the run edit the restraints:
// once the flat tables held the picked restraints at an evaluation of the
// run, the next compare only the set's counts and storage with them, not
// its pick list. And the run's rebuilds of the pair list look only at the
// atoms that can come within reach (nonb_pairs_routines::run_pairs).
struct moving_atoms {
  std::vector<int32_t> atoms;  // 1-based
  bool all_finite = false;     // every coordinate finite at an evaluation of the run
  bool tables_current = false;  // the tables current at an evaluation of the run
  nonb_pairs_routines::run_pairs pairs;  // what the run's rebuilds of the pair list share
};
float objfunc(bool deriv, bool want_groups, float* group_energies, int nphycns, float* x, float* y, float* z,
              const memory_state_optimizer::energy_selection& esel, float* dvx, float* dvy, float* dvz,
              memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr,
              energy_data& edat, int pairs_routine, memory_model::model& mdl, const float* schedule_scale,
              memory_libraries::libraries& libs, int& ierr, moving_atoms* moving = nullptr);

}  // namespace objective_function_routines
