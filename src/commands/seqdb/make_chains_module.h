// Chain files: a structure (its sequence record and residue numbers) split
// into its chains, each chain that passes the filters written as a
// one-entry PIR or FASTA file "<code>.chn" named after the structure file
// and the chain. The filter, the names and the writing of one chain are
// also operations of their own.
#pragma once

#include <string>
#include <string_view>

#include "exported/kor_file.h"
#include "common/garray.h"

namespace memory_sequence {
struct sequence;
}
namespace memory_libraries {
struct libraries;
}

namespace make_chains_module {

using memory_libraries::libraries;
using memory_sequence::sequence;

struct chain_filter {
  std::string_view allowed_types;  // words; "structure" among them accepts every type
  float max_resolution = 0.0f;     // entries of type structureX only; 9.0 or more: any
  int min_length = 0;              // residues of the (trimmed) chain
  int max_nonstandard = 0;
  bool trim = false;  // one non-standard residue at each end is left out
  int min_standard = 0;
};

// First and last residue of segment ic (1-based), each end moved in by one
// when trimming and that residue is non-standard (types outside 1..23).
void get_chain_extent(const sequence& seq, int ic, bool trim, int& first, int& last);

// Whether segment ic passes every filter: length, standard residues,
// non-standard residues, entry type, resolution, in this order. first, last
// and nstd receive the extent and its standard residues.
bool filter_chain(const sequence& seq, int ic, const chain_filter& f, int& first, int& last, int& nstd);

bool pass_length(int value, int limit);
bool pass_prottype(std::string_view allowed, std::string_view type);
bool pass_resolution(std::string_view type, float resolution, float max_resolution);

// The atom file name (the structure file's base name without its last
// extension and a leading "pdb" of a longer name) and the chain code (that
// name and the segment identifier; the chain number is appended, with
// message 649, for every earlier segment of the same identifier).
void get_chain_names_from_file(const sequence& seq, int ic, std::string_view structure_file,
                               std::string& atom_file, std::string& code);

// Writes segment ic as one entry to the open file (format "PIR" or
// "FASTA", option ALIGNMENT_FORMAT); the comment line heads a PIR file.
void write_chain(const sequence& seq, int ic, bool trim, std::string_view atom_file, std::string_view code,
                 kor_file* fh, const kor::garray<kor::chr, 1>& resnum, int nres, std::string_view comment,
                 std::string_view format, const libraries& libs, int& ierr);

// The command: one file per passing chain, "<code>.chn" in the working
// directory (each "/" or "$" of the code becomes "_" in the name), each put in place
// after a clean close; a failure stops it with the files of earlier chains
// written.
void make_chains(const kor::garray<kor::chr, 1>& resnum, const sequence& seq, int nres,
                 std::string_view structure_file, const chain_filter& f, std::string_view format,
                 const libraries& libs, int& ierr);

}  // namespace make_chains_module
