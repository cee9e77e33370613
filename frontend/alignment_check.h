// A first look at the alignment file before the library reads it, for
// mistakes the library would report only as a consequence: a FASTA file,
// a Unicode byte-order mark, lower-case residue letters, "." written as a
// gap, a target code given to two entries. It also gives the entries' header fields, which name the
// target's chains and first residue and the templates' files.
#pragma once

#include <string>
#include <vector>

namespace alignment_check {

struct entry {
  std::string code;
  std::vector<std::string> fields;  // the header line split at ':' (entry type, file, start, chain, end, chain, ...)
  std::string residues;             // the sequence lines joined, blanks removed, up to the '*'
  int line = 0;                     // line of the ">P1;" record
  bool structure() const;           // the entry type names a structure
  std::string field(size_t i) const { return i < fields.size() ? fields[i] : std::string(); }
};

// The entries of the PIR text; on a mistake false with its explanation.
bool read(const std::string& text, const std::string& target, std::vector<entry>& entries, std::string& error);

// Whether the rows that are read (the target's and the structures') span
// the same columns; else false with the explanation. The library would
// fill a short row with gaps at its end and align every residue after the
// missing position to the wrong column.
bool rows_of_one_length(const std::vector<entry>& entries, const std::string& target, std::string& error);

// The identity of two aligned rows as the library measures the best
// template: identical aligned residues over the residues of the shorter.
double identity(const std::string& a, const std::string& b);

}  // namespace alignment_check
