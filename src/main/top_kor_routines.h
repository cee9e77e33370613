// Start-up's library reading (topinit) and the conversion of range
// arguments of entry routines into fields of a model.
#pragma once

#include <string_view>

namespace memory_libraries { struct libraries; }
namespace memory_model { struct model; }
namespace memory_restraints { struct restraints; }
namespace memory_parameters { struct parameters; }
namespace memory_group_restraints { struct group_restraints; }
namespace memory_libraries { struct libraries; }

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

// Reads a parameter library into the parameters (read_prm) and the group
// restraints (read_grp) in two passes: a counting pass, then, when it
// succeeded, each record read is grown to its new counts (exactly; its
// contents kept) and gets its counts back, and the reading pass appends the
// file's entries. After a failed counting pass nothing has changed.
void act_read_parameters(memory_parameters::parameters& prm, memory_group_restraints::group_restraints& gprsr,
                         std::string_view file, bool read_prm, bool read_grp, const memory_libraries::libraries& libs,
                         int& ierr);

}  // namespace top_kor_routines
