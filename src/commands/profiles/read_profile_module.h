// Reading a profile from its text file or its binary (HDF5) file.
//
// The text file: six header lines of a 23-character label and a value (the
// member count and the length are read from the first two, the others are
// skipped), then one line per member: index, code, entry type, iteration,
// residue count, the four range ends, equivalent positions, identity and
// E-value in the columns of "(i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0,1x,g10.2)",
// then the member's residues as one-letter codes from column 109. Lines
// starting with "#" between member lines are skipped.
//
// The binary file holds the datasets "/n_prof_iterations", "/matrix_offset",
// "/gap_penalties_1d", the member arrays "/iter" "/nres" "/i1res" "/i2res"
// "/j1res" "/j2res" "/neqv" "/fid" "/evalue", "/sequence" (members x
// positions one-letter codes), "/prottyp" and "/code" (space-padded texts
// of 1 and 40 bytes).
//
// Sizes read from either form are checked before storage is sized from them
// (message 191). Readers leave iprofile 0 and rr_file as it was; the text
// form keeps the header values too.
#pragma once

#include <glib.h>

#include <string_view>

#include "exported/kor_file.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"

namespace read_profile_module {

using memory_libraries::libraries;
using memory_profile::profile;

// The binary form when the format holds the word binary (any case), the
// text form otherwise; on success filename := file.
void read_profile(const char* file, profile& prf, std::string_view profile_format, const libraries& libs,
                  int& ierr);
void read_profile_text(kor_file* fh, GString* line, profile& prf, const libraries& libs, int& ierr);
void read_profile_value_from_line(kor_file* fh, GString* line, int& value, int& ierr);
void read_profile_binary(const char* file, profile& prf, const libraries& libs, int& ierr);
void read_profile_size_c(const char* file, profile& prf, int& ierr);

}  // namespace read_profile_module
