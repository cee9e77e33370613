// A first look at the alignment file before the library reads it, for
// mistakes the library would report only as a consequence: a FASTA file,
// a Unicode byte-order mark, lower-case residue letters, "." written as a
// gap, blanks between a row's letters, a blank header line, a target code
// given to two entries. The entries themselves (codes, header fields, rows)
// are those the library read.
#pragma once

#include <string>
#include <vector>

namespace alignment_check {

struct entry {
  std::string code;
  std::vector<std::string> fields;  // the header line split at ':' (entry type, file, start, chain, end, chain, ...)
  std::string residues;             // the aligned row, one letter per position (gaps '-', chain breaks '/')
  int line = 0;                     // line of the ">P1;" record
  int length = 0;                   // positions of the row in the file: residues and gaps up to its '*'
  bool structure() const;           // the entry type names a structure
  std::string field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// The first look at the PIR text: on a mistake false with its explanation,
// else the file's entries in file order with their code, line and length
// (the library reads their header fields and rows).
bool scan(const std::string& text, const std::string& target, std::vector<entry>& entries, std::string& error);

// The entries of an alignment the library read, in its order: code, header
// fields and row of each.
std::vector<entry> entries_of(void* aln);

// Whether the rows that are read (the target's and the structures') span
// the same columns in the file; else false with the explanation. The
// library fills a short row with gaps at its end and would align every
// residue after the missing position to the wrong column.
bool rows_of_one_length(const std::vector<entry>& entries, const std::string& target, std::string& error);

// The identity of two aligned rows as the library measures the best
// template: identical aligned residues over the residues of the shorter.
double identity(const std::string& a, const std::string& b);

}  // namespace alignment_check
