// The set-up of a feature table for restraint derivation: the bin library
// and the table read and checked for the restraint type, the target entry
// made to describe the model's atoms, the template data that the table
// needs read and derived, their feature data precalculated and the identity
// fractions of all entries computed.
//
// It reads template structures, so it lives with the commands; the table
// routines themselves are routines/mdt_routines.
#pragma once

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

namespace mdtrsr_module {

// rsrtyp is the restraint type of the table check (1..8 the dihedral
// types phi to chi5, 9 the phi/psi binormal); distatm, bin_file and igroup
// go to the bin library reader; dist, sdch, acctyp, krow and io to the
// template data reader. The alignment's last entry is the target: its
// structure takes the model's atom count, first atoms, residue numbers and
// atom names (not its coordinates), its sequence the model's residue count.
// Entries 1 to nseq - 1 are the templates. After the set-up the table's
// ndim is nfeat - 1, and the identity bins of the alignment are those of
// the table's identity feature (0 when it has none). Each step's failure
// is reported by the step and returns with ierr set, the steps before it
// done; an alignment without entries is message 872.
void mdtrsr(int rsrtyp, memory_alignment::alignment& aln, const memory_model::model& mdl, kor::ftext_list distatm,
            std::string_view table_file, kor_mdt& mdt, mdt_library& lib, std::string_view bin_file, int igroup,
            float dist, int sdch, int acctyp, int krow, const io_data& io, memory_libraries::libraries& libs,
            int& ierr);

}  // namespace mdtrsr_module
