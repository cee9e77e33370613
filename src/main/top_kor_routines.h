// Start-up's library reading (topinit) and the conversion of range
// arguments of entry routines into fields of a model.
#pragma once

#include <string_view>

namespace memory_libraries { struct libraries; }
namespace memory_model { struct model; }
namespace memory_restraints { struct restraints; }

namespace top_kor_routines {

// A new empty residue string pool, then the four fixed library files
// (restraint-width models, feature-table list, atom equivalences, feature
// list), stopping at the first that fails; then resets the settings
// mdt_dat_common.sdchngh (0) and restr_common.maxresf (2).
void topinit(int& ierr);

// Reads the per-environment libraries into libs: the residue-type library
// restyp_file, then the library files that libs.lib names, stopping at the
// first that fails (ierr nonzero; what was read before stays). ierr is
// cleared first.
void read_all_libs(memory_libraries::libraries& libs, std::string_view restyp_file, int& ierr);

// Resolves the two residue specifiers ("number:chain", optional "$offset")
// against the model's residues and stores the model's residue range: the
// chain identifiers and the first 5 characters of the residue numbers.
void getchnrng(std::string_view first, std::string_view last, memory_model::model& mdl);

// The restraint set's residue span range := range (lower, upper).
void set_rsr_range(memory_restraints::restraints& rsr, const int range[2]);

}  // namespace top_kor_routines
