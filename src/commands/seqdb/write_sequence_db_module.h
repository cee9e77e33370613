// Writing a sequence database held in memory: as a PIR or FASTA file, one
// entry per sequence, with an optional chain-list file of its codes, or as
// the binary file (routines/seqdb/seqdb_hdf). The database is not changed.
// Every file is made beside its name and put in place after a clean close.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace memory_sequence_db {
struct sequence_db;
}
namespace memory_libraries {
struct libraries;
}

namespace write_sequence_db_module {

using memory_libraries::libraries;
using memory_sequence_db::sequence_db;

// The command. format: one word of "PIR FASTA BINARY". search_chains_list:
// the word all, or the name of the file that receives the codes (text forms
// only). The summary is logged before anything is written.
void write_sequence_db(std::string_view search_chains_list, std::string_view file, std::string_view format,
                       const sequence_db& sdb, const libraries& libs, int& ierr);

// The n codes, trailing blanks removed, one a line.
void write_sequence_list(std::string_view list_file, kor::ftext_list codes, int n, int& ierr);

// The text file: entry type "structure" for type X, else "sequence"; file
// field the code; range FIRST to LAST; the resolution; R-factor -1.
void write_sequence_db1(std::string_view file, const sequence_db& sdb, bool fasta, const libraries& libs, int& ierr);

// The binary file.
void write_sequence_db2(std::string_view file, const sequence_db& sdb, int& ierr);

}  // namespace write_sequence_db_module
