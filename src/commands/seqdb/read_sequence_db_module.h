// Reading a sequence database into memory: from a PIR or FASTA file, all of
// its entries or those of a chain list, optionally cleaned down to the
// twenty standard residue types and filtered by a length window; or whole
// from the binary file (routines/seqdb/seqdb_hdf). The database's arrays
// are 1-based: sequence k holds seqdb(iseqdb(k) .. iseqdb(k)+nseqdb(k)-1),
// one-byte residue-type codes of the libraries' residue table.
//
// After a text read the sequences lie in order without gaps from
// iseqdb(1) = 1 and ndbres is the sum of the lengths. Capacities only grow
// (alloc_routines::amaxsequence_db). After a failure the database is not
// usable until it is read again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"

namespace memory_sequence_db {
struct sequence_db;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_alignment {
struct alignment;
}
struct io_data;

namespace read_sequence_db_module {

using memory_libraries::libraries;
using memory_sequence_db::sequence_db;

// The command. format: one word of "PIR FASTA BINARY" (option
// SEQ_DATABASE_FORMAT). chains_list: the word all (codes from the file's
// headers) or the name of a file of codes, one a line. clean, minlen and
// maxlen apply to the text forms only. Ends with a summary in the run log.
void read_sequence_db(std::string_view chains_list, std::string_view file, std::string_view format,
                      sequence_db& sdb, bool clean, int minlen, int maxlen, libraries& libs, int& ierr);

// The codes to read, sized and stored: the file's headers when chains_list
// holds the word all, else the lines of the list file it names. A binary
// database (message 769), and a file of lines none of which is a header of
// the format (770), are refused.
void list_codes(std::string_view chains_list, std::string_view file, bool fasta, sequence_db& sdb, int& ierr);

// The codes of the database file's headers (">" in FASTA, ">P1;" in PIR):
// the code the entry reader reads there (read_alignment_module::entry_code:
// the first word after the marker, ended by a blank, a tab or any other
// blank-like byte). With count_only only
// ndbseq is set; otherwise the codes go to codep (message 223 when they do
// not fit its capacity).
void read_sequence_list1(std::string_view file, sequence_db& sdb, bool fasta, bool count_only, int& ierr);
// The same from a list file: the first 40 characters of every line.
void read_sequence_list2(std::string_view list_file, sequence_db& sdb, bool count_only, int& ierr);

// Reads the listed entries (codep(1..ndbseq)) of a PIR or FASTA file.
void read_sequence_db1(std::string_view file, sequence_db& sdb, bool fasta, bool clean, int minlen, int maxlen,
                       libraries& libs, int& ierr);

// Cleans the len residue codes from residues[0] in place: each code becomes
// its standard type 1..20 or is dropped (gaps, chain breaks, types without
// a standard parent); len becomes the number kept.
void clean_seq(int8_t* residues, int& len, const libraries& libs);

// The binary reader: with sizes_only the counts, else the contents into
// arrays that hold them. After the contents the lengths and starts must lie
// within the residues read and every residue code within the residue table
// (message 181 and an empty database otherwise); a residue total different
// from the sum of the lengths is message 650, a warning.
void read_sequence_db2(std::string_view file, sequence_db& sdb, bool sizes_only, const libraries& libs, int& ierr);

// Whether every sequence lies within the residues held (message 181 under
// the routine otherwise): the readers check what they read, and every
// command that indexes the residues checks the database it is given.
void check_sequence_db(const sequence_db& sdb, std::string_view routine, int& ierr);

// The scratch alignment and io-data object of the PIR reader, released
// with the object.
struct scratch_reader {
  memory_alignment::alignment* aln;
  io_data* io;
  scratch_reader();
  ~scratch_reader();
  scratch_reader(const scratch_reader&) = delete;
  scratch_reader& operator=(const scratch_reader&) = delete;
};

// One listed entry of an open PIR or FASTA file for the readers and the
// conversion: the scratch alignment is emptied and the entry of the code
// read into entry 1, sought from the current position and, when it is not
// found there and i > 1, once more from the start of the file. Returns the
// entry's length (its row's characters, gaps and chain breaks included; 0
// when not found).
int read_listed_entry(kor_file* fh, memory_alignment::alignment& aln, std::string_view code, int i,
                      const io_data& io, bool fasta, libraries& libs, int& ierr);
// The letters of a database read that are hetero residues (water "w", the
// block residue ".", ...) rather than amino acids, gaps or chain breaks: how
// many, and the first of them. They are read as those residues, as the
// alignment reader reads them; cleaning drops them.
struct hetero_residues {
  int64_t count = 0;
  char first = ' ';
  int position = 0;  // in the entry's row, blanks counted
  kor::fchar<40> code;
  // One warning for the file, when there were any: its line of the first.
  void report(std::string_view file, bool fasta, bool clean) const;
};

// Whether the sequences of FASTA file hold a lower-case letter that is no
// code of the residue table (the file is then soft-masked). A file that
// cannot be read is not: the read that follows reports it.
bool soft_masked(std::string_view file, const libraries& libs);

// The lower-case letters of a FASTA database. The library writes lower
// case only for the residue types whose code is lower case (water "w" in
// the installed table); a file with any other lower-case letter in its
// sequences is soft-masked, and all its lower-case letters ("w" too) are
// read as the residues their upper case names. A file whose lower-case
// letters are all codes of the residue table reads as written.
// The rule is settled at the first lower-case letter read: one that is no
// code of the table makes the file soft-masked there and then; one that is
// a code (a "w") needs the whole file's word, so the file is scanned
// (soft_masked) once. A file without lower case is never scanned.
struct lower_case {
  int settled = 0;    // 1 soft-masked, -1 read as written, 0 not known yet
  int64_t count = 0;  // letters read as their upper case
  int position = 0;   // of the first, in the entry's row, blanks counted
  kor::fchar<40> code;
  // Whether the letter c of file is read as its upper case (the rule
  // settled on the first lower-case letter; lower case masks FASTA files
  // only).
  bool masked(char c, bool fasta, std::string_view file, const libraries& libs);
  // One warning for the file, when there were any: its line of the first.
  void report(std::string_view file) const;
};

// The residue-type codes of the first n letters of entry 1 of the scratch
// alignment, into out; returns how many were written. Blanks and other
// blank-like bytes within a sequence line are no residues and are skipped;
// in a soft-masked file (lower.masked) a lower-case letter is read as
// its upper case and counted in lower; a letter that names no residue type
// of the library (J, O, U in either case, a digit, ...) refuses the file
// (message 766 with its line, ierr 1); hetero residues are counted in
// hetero.
int entry_codes(const memory_alignment::alignment& aln, int n, int8_t* out, const libraries& libs,
                std::string_view file, bool fasta, hetero_residues& hetero, lower_case& lower, int& ierr);

// The line of file that holds letter `position` of the sequence of the first
// entry coded `code` (0 when it is not found).
int line_of_letter(std::string_view file, bool fasta, std::string_view code, int position);

// Warning 771 when the database holds no sequence.
void warn_if_empty(const sequence_db& sdb, std::string_view file, std::string_view routine);

}  // namespace read_sequence_db_module
