// Writing a profile as its text file or its binary (HDF5) file (the forms
// read by read_profile_module). Both are written under a new name and put in
// place after a clean close, so a failed write leaves an earlier file as it
// was.
#pragma once

#include <string_view>

#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"

namespace write_profile_module {

using memory_libraries::libraries;
using memory_profile::profile;

// PROFILE_FORMAT "TEXT" or "BINARY" (one word, any case; others refused by
// the option reader).
void write_profile(std::string_view file, const profile& prf, std::string_view profile_format,
                   const libraries& libs, int& ierr);
// The text file with the profile's own header values.
void write_profile_text(std::string_view file, const profile& prf, const libraries& libs, int& ierr);
// The text file of the members of prf with the header values given.
void write_profile_text(std::string_view file, const profile& prf, int n_prof_iterations, const float* gap_penalties,
                        float matrix_offset, const char* rr_file, const libraries& libs, int& ierr);
void write_profile_binary(std::string_view file, const profile& prf, const libraries& libs, int& ierr);

}  // namespace write_profile_module
