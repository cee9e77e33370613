// Start-up's library reading (topinit) and the conversion of range
// arguments of entry routines into fields of a model.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"

namespace memory_alignment { struct alignment; }
namespace memory_libraries { struct libraries; }
namespace memory_model { struct model; }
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

// Reads the entries of an alignment file into the alignment, after its
// present entries: no codes is message 584; the file is opened by name, read
// in a dimensions pass and, after one growth of the alignment and with the
// counts restored, in a reading pass, closed, and the alignment described
// in the run log.
void act_read_alignment(kor::ftext_list codes, kor::ftext_list atom_files, memory_alignment::alignment& aln,
                        const io_data& io, std::string_view file, bool remove_gaps, std::string_view format,
                        bool& eof, memory_libraries::libraries& libs, int& ierr);
// Reads a parameter library into the parameters (read_prm) and the group
// restraints (read_grp) in two passes: a counting pass, then, when it
// succeeded, each record read is grown to its new counts (exactly; its
// contents kept) and gets its counts back, and the reading pass appends the
// file's entries. After a failed counting pass nothing has changed.
void act_read_parameters(memory_parameters::parameters& prm, memory_group_restraints::group_restraints& gprsr,
                         std::string_view file, bool read_prm, bool read_grp, const memory_libraries::libraries& libs,
                         int& ierr);

}  // namespace top_kor_routines
