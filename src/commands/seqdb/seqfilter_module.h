// Filtering a sequence database by identity groups: one greedy pass in
// database order in which the first sequence not yet placed founds a group
// and every later unplaced sequence whose local alignment with the founder
// has at least the cut-off percentage of identical residues (counted over
// the shorter full length) joins it. Each group's representative is its
// member of the best (smallest positive, below 100) resolution, the earliest
// on ties and the founder when none has one. Writes the groups file (per
// group "REP : MEMBER MEMBER ...", members in joining order) and the
// representatives file (one code a line), both only after all groups are
// formed.
#pragma once

#include <string_view>

namespace memory_sequence_db {
struct sequence_db;
}
namespace memory_libraries {
struct libraries;
}

namespace seqfilter_module {

using memory_libraries::libraries;
using memory_sequence_db::sequence_db;

// The penalties and the score offset are rounded to integers (added to
// scores: negative penalties; a gap of k residues adds open + k * ext). A
// pair is aligned when its lengths differ by fewer than max_length_diff
// residues or by less than max_length_diff percent of the shorter length.
// The founder is always its group's first member; a sequence without
// residues joins no group. Message 251 when a pair has no positive local
// alignment (the command stops, no file written).
void seqfilter(float gap_open, float gap_ext, float score_offset, std::string_view matrix_file, int id_cutoff,
               int max_length_diff, const sequence_db& sdb, std::string_view groups_file,
               std::string_view representatives_file, const libraries& libs, int& ierr);

// The percent identity of an aligned pair: identical pairs x 100 / the
// shorter full length (at least 1).
float identity(int identical, int len1, int len2);

}  // namespace seqfilter_module
