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

#include "korvanel.h"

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
// of group_energies instead and the result is the sum of those entries. A
// picked index outside the set: message 565, ierr 1. On a failure the
// result is the sum so far (0.0 with want_groups).
float featpdf_static(bool deriv, bool want_groups, float* group_energies, int nphycns, const energy_data& edat,
                     const float* schedule_scale, const float* x, const float* y, const float* z,
                     memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                     const memory_restraints::restraints& rsr, int& ierr);

// Prepares a run of evaluations for the model, its energy selection, its
// restraint set and the energy data: checks, switching constants, radius and
// coefficient tables, contact shell, counters, pair-list builder
// (pairs_routine), empty pair list, accumulated shift and pseudo-atom
// positions. Every picked restraint, every pseudo atom and every user energy
// term is checked first. Terms that this build does not evaluate yet (the
// dynamic non-bonded terms and their pair list, the dynamic solvent term, the
// symmetry term, the density and SAXS fits) are refused with message 900.
void preppdf(memory_model::model& mdl, const memory_state_optimizer::energy_selection& esel,
             memory_restraints::restraints& rsr, energy_data& edat, int& pairs_routine,
             const memory_libraries::libraries& libs, const float* schedule_scale, int nphycns, int& ierr);

// The objective function at x, y, z over the energy selection: the static
// restraints, then the registered energy terms, each scaled by its type's
// factor; with deriv the gradient of the selected atoms is cleared and
// filled (the pseudo atoms' share passed on to their defining atoms); with
// want_groups group_energies(1..nphycns) is cleared and filled per type.
// Non-finite coordinates give -999.0 and ierr 1; a failing term returns the
// total so far with ierr set.
float objfunc(bool deriv, bool want_groups, float* group_energies, int nphycns, float* x, float* y, float* z,
              const memory_state_optimizer::energy_selection& esel, float* dvx, float* dvy, float* dvz,
              memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr,
              energy_data& edat, int pairs_routine, memory_model::model& mdl, const float* schedule_scale,
              memory_libraries::libraries& libs, int& ierr);

}  // namespace objective_function_routines
