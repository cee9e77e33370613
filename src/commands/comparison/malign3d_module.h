// Multiple structure alignment: the template structures of every entry of
// an alignment are superposed on their common average, the framework, until
// the framework stops moving, and (with improve_alignment) every entry is
// realigned against the framework of the entries before it by dynamic
// programming on the distances of its atoms from the framework's; the two
// phases alternate until the number of positions at which every structure
// has a residue stops changing (at least 3, at most 20 rounds).
//
// Afterwards the structures hold their superposed coordinates and idsta1
// (the fit atom of every residue), the alignment holds the new alignment,
// and entry nseq + 1 (outside the alignment's entries) holds the framework.
#pragma once

#include <string_view>

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace malign3d_module {

struct settings {
  int off_diagonal = 100;            // band of the dynamic programming; must exceed overhang
  int overhang = 0;
  bool local_alignment = false;
  float matrix_offset = 0.0f;
  float gap_penalties_3d[2] = {0.0f, 1.75f};  // introduction, extension (the equivalence distance is twice it)
  bool improve_alignment = true;      // realign; false: superpose only, positions unchanged
  std::string_view fit_atoms = "CA";  // the one atom that represents a residue
  std::string_view output;            // OUTPUT: none, SHORT, LONG or VERY_LONG
  bool write_whole_pdb = false;       // fitted files from the whole atom files
  bool current_directory = true;      // fitted files in the working directory
  bool write_fit = false;             // write the superposed structures
  std::string_view ext_old, ext_new;  // file-name extensions of the fitted files
};

// Figures of the run for callers that want them beside the log.
struct result {
  int rounds = 0;           // outer rounds run
  int passes = 0;           // superposition passes of the last round
  float change = 0.0f;      // last framework change of the last round (angstrom)
  int framework_size = 0;   // positions at which every structure has a residue
};

// Failures, each ierr 1: no entries or positions (587); OUTPUT words not
// allowed (the option reader's message); off_diagonal not above overhang
// (316); a structure that cannot be read or is missing (its message, 282);
// fewer than two entries (327); an entry without residues (695); a
// residue's first atom outside its structure (284); fewer than 3 residues
// of entry 1 for the first framework (328, 329); too few atom pairs for a
// fit (296); inconsistent realignment (316, 247); a fitted file that cannot
// be written. A failure leaves what the steps before it did.
void malign3d(memory_alignment::alignment& aln, const io_data& io, memory_libraries::libraries& libs,
              const settings& set, result& res, int& ierr);

}  // namespace malign3d_module
