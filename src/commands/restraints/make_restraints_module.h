// The restraint-generation command: one call derives one kind of restraint
// (template-derived dihedral, binormal and distance restraints,
// stereochemistry, non-bonded pairs, one-atom restraints) for a model and
// appends it to the model's restraint set; every restraint made in the call
// is then picked.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_model {
struct model;
}
namespace memory_state_optimizer {
struct energy_selection;
}
namespace memory_restraints {
struct restraints;
}

namespace make_restraints_module {

// The settings of one call, as the front end gives them.
struct settings {
  int igroup = 1;                   // residue grouping of the feature bins
  kor::ftext_list distatm;          // the two distance atom names of the feature bins
  std::string_view restraint_type;  // RESTRAINT_TYPE (or stereochemical words)
  int minsel = 0;                   // minimum number of selected atoms
  int distance_group = 9;           // group of new distance restraints
  std::string_view basis_pdf_weight;  // BASIS_PDF_WEIGHT: LOCAL or GLOBAL
  int width_model = 1;              // restraint-width model 1..7
  float cutoff = 0.0f;              // distance cut-off (A)
  float threshold = 0.0f;           // relative mode weight threshold
  bool spline = false;              // convert multi-modal restraints to splines
  bool span_sign = false;           // residue separation with its sign
  bool intersegment = true;         // non-bonded pairs across segments
  bool ignore_templates = false;    // dihedral and binormal weights from the library only
  float spline_spacing = 0.0f;      // spline conversion: spacing,
  int spline_min_points = 0;        //   minimum number of points,
  float spline_width = 0.0f;        //   width factor
  int prior_choice = 1;             // prior class weights of the binormal restraints, 1..4
  int accessibility_row = 1;        // per-residue accessibility value used (krow)
  float width_offsets[2] = {0.0f, 1.0f};
  float gap_coefs[3] = {0.0f, 0.0f, 0.0f};
  int accessibility_type = 1;       // surface calculation: 1 contact, 2 surface
  float neighbour_distance = 6.0f;  // residue neighbour contact distance (A)
};

// The restraint type numbers 1..26 and their group for types 1..9.
int restraint_type_number(std::string_view word);

void make_restraints(bool has_topology, bool topology_read, bool parameters_read, memory_alignment::alignment& aln,
                     memory_restraints::restraints& rsr, energy_data& edat,
                     memory_state_optimizer::energy_selection (&sel)[3], memory_model::model& mdl,
                     const io_data& io, const settings& s, memory_libraries::libraries& libs, int maxresf,
                     kor_mdt& mdt, mdt_library& lib, int& ierr);


// Unpicks the picked restraints of exactly four atoms on a peptide plane
// O(i), C(i), N(i+1), CA(i+1) (message 425).
void omgdel(memory_restraints::restraints& rsr, const memory_model::model& mdl, int& ierr);
// Reports the omega restraints made after restraint `start` whose heaviest
// mode is cis (message 424).
void omgchk(int start, const memory_restraints::restraints& rsr, const memory_model::model& mdl,
            const memory_libraries::libraries& libs);

}  // namespace make_restraints_module
