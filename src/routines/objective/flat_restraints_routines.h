// The picked static restraints of a restraint set decoded into flat tables
// for the evaluations of a run: the evaluation set-up decodes them once,
// after its checks, and every evaluation then walks the tables instead of
// the headers, atom lists and parameter runs of the set.
//
// Each table holds the restraints of one form on one kind of feature, in
// pick-list order, as plain arrays (atom numbers, parameters, physical type):
//   forms 1, 2, 3 (bounds and harmonic), 4 (multiple Gaussian), 7 (cosine)
//   and 8 (factor) on one distance, angle or dihedral feature;
//   form 9 (multiple binormal) on two dihedral features;
//   every other restraint (splines, Lennard-Jones, Coulomb, user forms and
//   features, other feature codes, several features) as its number, for the
//   restraint-by-restraint dispatch.
// The pick list is cut into runs of consecutive restraints of one table;
// the runs are evaluated in pick-list order, each in a straight loop, with
// the forms' own arithmetic: values, gradients (atoms and components in the
// order of the dispatch) and the running sums, total or per physical type,
// are those of the restraint-by-restraint evaluation bit for bit.
//
// The tables belong to the set most recently decoded; they are used only
// while its counts, its storage and its pick list are those they were
// decoded from (a set edited in place between the set-up and an evaluation
// in any other way is seen at the next set-up). One set of tables exists at
// a time.
#pragma once

#include "korvanel.h"

namespace memory_model {
struct model;
}
namespace memory_restraints {
struct restraints;
}

namespace flat_restraints_routines {

// The set-up's checks of the picked restraints of rsr (a number outside
// the set is message 565, a restraint the evaluation cannot take
// objective_function_routines::check_restraint's message; ierr 1 at the
// first). What the set-up learns of a set is kept between set-ups: a copy
// of the runs of the set it saw last (headers, atoms, parameters and each
// restraint's starts in them) and, per restraint of the tables, its
// decoding and whether it passed the checks at natm_all and nphycns. A set
// of other counts, or a picked restraint whose places, header, atoms or
// parameters differ from the copy (one edited in place), has the set taken
// anew, with nothing known of it; a restraint known to pass is not checked
// again. Only the picked restraints are compared (a restraint edited while
// it is not picked is found when it is): the time goes by them, not by the
// whole set.
void check_picked(const memory_restraints::restraints& rsr, int natm_all, int nphycns, const char* routine,
                  int& ierr);
// Decodes the picked restraints of rsr, right after check_picked of rsr
// (the decoding of the same pick list of the same set is kept).
void build(const memory_restraints::restraints& rsr);
// Drops the tables.
void clear();
// Whether the tables hold rsr's picked restraints, decoded from its current
// counts, storage and pick list, with physical types within 1..nphycns;
// with same_picks the caller knows the pick list to be the one the tables
// were last found current with, and it is not compared again.
bool current(const memory_restraints::restraints& rsr, int nphycns, bool same_picks = false);
// Whether an evaluation of the decoded restraints may read the non-bonded
// pair list: a contact-count feature, a user feature or a user form among
// them (meaningful while the tables are current).
bool reads_pair_list();

// The picked restraints from the tables, as featpdf_static evaluates them:
// each restraint's energy added to total (or, with want_groups, to its
// type's entry of group_energies), its gradient with deriv. On a failure
// (ierr set, the form's message written) the sums hold the restraints before
// the failing one. Requires current(rsr, nphycns).
void evaluate(bool deriv, bool want_groups, float* group_energies, const energy_data& edat,
              const float* schedule_scale, const float* x, const float* y, const float* z, memory_model::model& mdl,
              float* dvx, float* dvy, float* dvz, const memory_restraints::restraints& rsr, float& total, int& ierr);

}  // namespace flat_restraints_routines
