// Making a PSSM database: the PSSM with pseudocounts of every profile of a
// list file, written to one text file, entry after entry: the profile's
// name as listed, its number of positions ("%8d"), one line of 20 values
// per position ("%6d" each; a value of six characters gets a blank before
// it, so that the file always reads back) and the separator "//". The file
// is put in place only when every entry was written.
#pragma once

#include <string_view>

#include "memory/memory_libraries.h"

namespace make_pssmdb_module {

void make_pssmdb(std::string_view profile_list_file, std::string_view profile_format, std::string_view rr_file,
                 float matrix_offset, float lambda, std::string_view pssmdb_file, std::string_view pssm_weights_type,
                 const memory_libraries::libraries& libs, int& ierr);

}  // namespace make_pssmdb_module
