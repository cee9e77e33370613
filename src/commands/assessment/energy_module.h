// The energy command and its reports: the value of the objective function of
// a selection with its share per physical restraint group, the settings of
// the evaluation, the summary of restraint violations per group, the
// per-residue energy or violation profile file (also copied into the
// B-factors), the short and the detailed listing of violated restraints, and
// the distributions of short non-bonded contacts.
//
// Items of a group g: every picked static restraint of group g, then, for the
// fixed group of a dynamic term that the energy data switches on, the atoms
// of the energy selection with a one-atom group restraint (g = 32), and the
// pairs of the current non-bonded pair list as soft-sphere lower bounds
// (g = 5), Coulomb (7) and Lennard-Jones (6) restraints and group-restraint
// pairs (31). A dynamic item is shown with restraint index 0.
//
// Violations (violations_routines) of an item whose every feature is angular
// are taken in degrees; undefined violations do not enter the RMS values.
// Per-group arrays hold one value per group, group g at position g - 1;
// profile tables are column-major with maxres rows and nphycns + 1 columns
// (column g for group g, the last for the totals).
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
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

namespace energy_module {

using memory_libraries::libraries;
using memory_model::model;
using memory_restraints::restraints;
using memory_state_optimizer::energy_selection;

// The energy command (OUTPUT words "SHORT LONG VERY_LONG GRADIENT
// ENERGY_PROFILE VIOLATIONS_PROFILE NO_REPORT", one or more, or "ALL"):
// evaluates the objective function with its gradient and group terms over
// the selected atoms, stores the value in the model, and writes the report.
// GRADIENT sets every real atom's B-factor to the length of its gradient.
void energy(float* group_terms, int nphycns, model& mdl, const int* selected_atoms, int n_selected,
            restraints& rsr, energy_data& edat, int& pairs_routine, kor::ftext_list csrnam, float& objective_value,
            const float* viol_report_cut, const float* viol_report_cut2, std::string_view output, bool dmin_plot,
            bool profile_per_restraint, std::string_view profile_output_file, int profile_window, int maxres,
            const float* schedule_scale, libraries& libs, int maxresf, int& ierr);

// The violation summary: the legend, the header and one row per group.
void report_restraint_violations(model& mdl, int nphycns, int maxres, float* prof, int32_t* nprof,
                                 const float* schedule_scale, const float* viol_report_cut,
                                 const float* viol_report_cut2, restraints& rsr, energy_data& edat,
                                 const energy_selection& esel, bool energy_profile, bool violation_profile,
                                 int maxresf, libraries& libs, kor::ftext_list csrnam, const float* group_terms,
                                 int& ierr);

// The statistics of group g: the number of items, of those whose relative
// heavy violation exceeds viol_cut in magnitude and of those whose energy
// exceeds energy_cut, the RMS of the minimal and of the heavy violations;
// with a profile switch, per residue 1..nres the items' shares (energy /
// atoms with energy_profile, else |relative heavy violation|) and counts.
struct group_stats {
  float rms1 = 0.0f, rms2 = 0.0f;
  int num = 0, numvi = 0, numvp = 0;
};
group_stats rms_profile(const float* schedule_scale, int group, float viol_cut, float energy_cut, restraints& rsr,
                        energy_data& edat, const energy_selection& esel, model& mdl, float* prof, int32_t* nprof,
                        bool energy_profile, bool violation_profile, int nres, int nphycns, int maxresf,
                        libraries& libs, int& ierr);
// Adds one item's share to the residues of its atoms.
void update_profile(bool energy_profile, float rvh, float e, float* prof, int32_t* nprof, const int32_t* iresatm,
                    int natmall, const int* atoms, int natm, int nres);

// The profile file: totals (divided by the counts with per_restraint),
// smoothing over a triangular window of 2h + 1 residues (h = max(0,
// window / 2 - 1)), the check of an energy profile against the objective
// value (message 573), the file, and each residue's total as the B-factor of
// its atoms.
void do_profile(bool energy_profile, bool per_restraint, model& mdl, int maxres, int nphycns,
                std::string_view file, int window, float objective_value, float* prof, int32_t* nprof,
                const libraries& libs, int& ierr);
// Smooths rows 1..n of each of ncol columns of a table of maxres rows.
void avrtab(int h, float* table, int n, int maxres, int ncol);
void smth(float* column, int n, int h);
float average(const float* column, int i, int h, int n);
// A profile value in 12 columns: 0.0, two significant digits in fixed
// notation from 0.0995 to 99.5 in magnitude, exponent notation otherwise.
void profile_field(char* field, float v);

// The listing of violated restraints, short (detailed false) or detailed.
void wrt_restraints(bool detailed, const float* viol_report_cut, int nphycns, restraints& rsr,
                    kor::ftext_list csrnam, energy_data& edat, const energy_selection& esel, model& mdl,
                    libraries& libs, int maxresf, int& ierr);

// The contact distribution of all non-bonded real-atom pairs (run log) and
// the distribution of each atom's shortest distance to a later non-bonded
// atom (the file "dmin.vgpl" of the working directory).
void nonbonded_contacts(const model& mdl);
void vgpl_nonbonded_contacts(const model& mdl, int& ierr);

}  // namespace energy_module
