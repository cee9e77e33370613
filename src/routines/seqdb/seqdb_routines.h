// Shared steps of the sequence-database commands: the 21 x 21 residue-residue
// matrix they score with, and the row of that matrix each residue-type code
// takes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace memory_libraries {
struct libraries;
}

namespace seqdb_routines {

using memory_libraries::libraries;

constexpr int kTypes = 21;  // the 20 standard residues and the gap

// The 21 x 21 matrix, entry (a, b) at m[(a - 1) + 21 * (b - 1)].
using rr_matrix = std::array<float, kTypes * kTypes>;

// The matrix row of a residue-type code: the code itself for 1..21, else
// its standard type when that is 1..21, else the gap's row. Codes outside
// the table (other types of a database that was not cleaned) are thus never
// used as indices.
int matrix_type(int code, const libraries& libs);

// The types of n codes.
void matrix_types(const int8_t* codes, int n, int32_t* types, const libraries& libs);

// Reads the matrix file for 21 types (rdrrwght); kind -1.0 similarity, +1.0
// distance.
void read_matrix(std::string_view file, rr_matrix& m, float& kind, const libraries& libs, int& ierr);

}  // namespace seqdb_routines
