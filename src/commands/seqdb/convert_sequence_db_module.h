// Converting a PIR or FASTA database file into the binary file in one pass:
// each listed entry is read, coded, optionally cleaned and kept by the
// length window as by the reader, and its residues go at once to the
// growing residue dataset of the output; only the per-sequence data are
// kept (in the database object, which holds no sequences afterwards).
#pragma once

#include <string_view>

namespace memory_sequence_db {
struct sequence_db;
}
namespace memory_libraries {
struct libraries;
}

namespace convert_sequence_db_module {

using memory_libraries::libraries;
using memory_sequence_db::sequence_db;

// The command: format "PIR" or "FASTA"; chains_list, clean, minlen and
// maxlen as for reading. ndbseq is 0 on return.
void convert_sequence_db(std::string_view chains_list, std::string_view file, std::string_view format,
                         std::string_view output_file, sequence_db& sdb, bool clean, int minlen, int maxlen,
                         libraries& libs, int& ierr);

// Reads the listed entries (codep(1..ndbseq)) and writes the binary file;
// ndbseq becomes the number of sequences written. After a failure no output
// file is made (an old one stays as it was).
void convert_db(std::string_view file, sequence_db& sdb, bool fasta, std::string_view output_file, bool clean,
                int minlen, int maxlen, libraries& libs, int& ierr);

}  // namespace convert_sequence_db_module
