// Comparison of the template structures of an alignment with one another:
// superposition on the first structure, the position RMS of every pair of
// structures in that common frame, their distance RMS, sequence identity,
// dihedral angle RMS, the substitution of main-chain and dihedral classes,
// the variability of every alignment position, an optional per-position
// table, labelled matrix files and plot data files.
//
// The caller's data keep what later commands rely on: the structures are
// read and (with a fit) left superposed on the first one, and their
// per-residue atom index idsta1 holds the variability atom; the dihedral
// angles, dihedral and main-chain classes and entry codes are not changed
// (the symmetric side-chain angles are folded, and blank codes numbered,
// in the command's own copies).
#pragma once

#include <span>
#include <string_view>

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace compare_module {

struct settings {
  int selector = 2;                  // variability: 1 spread about the average, else over pairs
  bool fit = true;                   // superpose every structure on the first one
  std::string_view fit_atoms = "CA";  // atom names of the superposition and the position RMS; "ALL": every atom
  std::string_view matrix_file;      // labelled matrix file of "RMS" and "DRMS"
  std::string_view output = "SHORT";  // OUTPUT words: SHORT LONG RMS DRMS (or ALL)
  bool plot = false;                 // write the plot data files into the working directory
  bool refine = false;               // refinement by local substructures in the superposition
  std::span<const float> cutoffs;    // position, distance, then one per dihedral type (degrees)
  std::string_view varatom = "CA";   // the atom that places a residue for the variability
};

// Variability of a position: a with selector 1, else b.
float varfun(float a, float b, int selector);

// With both "RMS" and "DRMS" the position RMS matrix is written to the
// matrix file and the distance RMS matrix to the matrix file's name with
// ".drms" appended; with one of them that matrix goes to the name given.
// Failures: an alignment without entries or positions (587), OUTPUT words
// not allowed (the option reader's message), a cut-off list whose size is
// not the libraries' dihedral types + 2 (348), structures that cannot be
// read or are missing (282), an entry without residues (162), a
// residue's first atom outside its structure (284), a file that cannot be
// written: each ierr 1, the rest of the report not written.
void compare(memory_alignment::alignment& aln, float pair_radius, const io_data& io,
             memory_libraries::libraries& libs, const settings& set, int& ierr);

}  // namespace compare_module
