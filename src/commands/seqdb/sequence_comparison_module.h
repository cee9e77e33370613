// Comparing the entries of an alignment pair by pair with a residue-residue
// similarity matrix: the average matrix score of every pair over the
// positions it counts (a position counts when at most the allowed number of
// the two is a gap), and per position the variability, the spread of the
// scores of all pairs there. The pair scores go to the run log and to a
// labelled matrix file, the variabilities to a variability file and, a
// tenth of each, to the B-iso values of the atoms of the model residue that
// the first entry aligns there.
#pragma once

#include <string_view>

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_coordinates {
struct coordinates;
}

namespace sequence_comparison_module {

using memory_alignment::alignment;
using memory_libraries::libraries;

// mdim: the matrix dimension (the libraries' residue-type capacity). nres:
// the model's residues, whose atoms cd.iatmr1 locates. A distance matrix is
// refused (message 384), and so is a residue of the first entry beyond the
// model's (message 384 with the position; earlier B-iso values stay set).
void sequence_comparison(std::string_view matrix_file, const alignment& aln, memory_coordinates::coordinates& cd,
                         int nres, int mdim, std::string_view comparison_file, std::string_view variability_file,
                         int allowed_gaps, const libraries& libs, int& ierr);

// The number of the two types that are the gap type.
int ngap(int type1, int type2, int gap);

}  // namespace sequence_comparison_module
