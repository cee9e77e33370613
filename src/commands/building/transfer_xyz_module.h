// Coordinate transfer from the template structures of an alignment to a
// model: every model atom takes the average coordinates, B-factor and
// occupancy of the atoms of the same name in the template residues aligned
// with its residue. Optionally the templates are first clustered per
// residue by the conformation of that residue, and only the largest
// cluster contributes (resclust). The alignment's last entry is the model's
// sequence, the others are the templates.
#pragma once

#include <cstdint>
#include <string_view>

#include "korvanel.h"
#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_structure {
struct structure;
}
namespace memory_sequence {
struct sequence;
}

namespace transfer_xyz_module {

// The transfer. A cut above 0.0 clusters each residue's template
// conformations (method "RMSD" or "MAXIMAL_DISTANCE") and writes
// "nmemb.dat" and "occupancy.dat" into the working directory (each written
// as a new file and renamed over an old one, so a symbolic link of that
// name is replaced, not followed). Only defined template coordinates are
// averaged; an atom without any stays undefined (x, y, z -999.0, B 0.0).
void transfer_xyz(float cut, std::string_view method, memory_alignment::alignment& aln, memory_model::model& mdl,
                  const io_data& io, memory_libraries::libraries& libs, int& ierr);

// The transfer once the template structures are read: from the cluster
// messages on (steps that need no file but the two cluster reports).
void transfer_coordinates(float cut, std::string_view method, const memory_alignment::alignment& aln,
                          memory_model::model& mdl, int& ierr);

// The highest percentage identity of the last entry with any other entry,
// each measured on the shorter of the two sequences (0.0 for none).
float get_seq_id(const memory_alignment::alignment& aln);

// Clusters templates 1..ntempl by the conformation of residue ir (atoms
// compared by index, no superposition; RMSD or largest distance): nclus
// clusters by decreasing size, nmemb[c-1] members each, listed in
// imemb(1.., c) in ascending order. imemb needs ntempl x ntempl elements.
void resclust(const kor::garray<memory_structure::structure, 1>& struc,
              const kor::garray<memory_sequence::sequence, 1>& seqs, int ir, int ntempl, float cut, int& nclus,
              int32_t* nmemb, kor::garray<int32_t, 2>& imemb, bool rmsd);

}  // namespace transfer_xyz_module
