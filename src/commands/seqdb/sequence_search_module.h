// Searching a sequence database for chains related to one target sequence
// (the single entry of an alignment): every chain is aligned with the
// target by dynamic programming (dynprog_routines::align_lingp) and judged
// by up to three significance values,
//   SIGNI   the z-score of its score against the scores of alignments of
//           shuffled copies of the two sequences,
//   SIGNI2  the z-score of its percent identity among the 20 chains about
//           it in the database's order (fast search),
//   SIGNI3  the same of its score (fast search).
// A fast search randomizes only the promising chains: those whose SIGNI3
// is above the fast-search cut-off, those whose score stands out from the
// scores of the whole database's chains of their length (a z-score above
// the cut-off) and any chain scoring better than all of the latter; the
// others keep SIGNI 0.
// The chains are ranked, a report goes to the run log (and the ranked rows
// to "seqsearch.dat" on request), and the alignment's entries are replaced
// by the members of the identity groups of the significant hits (a group
// file of the filtering command and a PIR file of the members); without
// such a hit the alignment is left as it was.
#pragma once

#include <cstdint>
#include <string_view>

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

namespace sequence_search_module {

using memory_alignment::alignment;
using memory_libraries::libraries;
using memory_sequence_db::sequence_db;

struct search_options {
  int n_randomizations = 0;  // shuffled alignments per chain; none below 2
  int n_listed = 0;          // rows of the ranked table (capped at the chains)
  int off_diagonal = 99999;
  int overhang = 0;
  float gap_open = 0.0f, gap_ext = 0.0f;  // added to scores (U, V)
  float signif_cutoff[2] = {0.0f, 0.0f};  // a hit: SIGNI > c1, best SIGNI - SIGNI < c2
  float matrix_offset = 0.0f;
  float fast_cutoff = 0.0f;  // fast search: randomize only chains whose SIGNI3 or length-wise z-score exceeds it
  std::string_view matrix_file, group_file, normalisation, output, features, group_sequence_file;
  bool write_data = false;  // the ranked rows also to "seqsearch.dat"
  bool local_alignment = false;
  bool fast = false;
};

void sequence_search(alignment& aln, const io_data& io, const search_options& o, const sequence_db& sdb,
                     libraries& libs, int& ierr);

// The percent identity: 100 x nid / the shorter length with shorter set,
// the longer one otherwise (lengths below 1 count as 1).
float sortscore(bool shorter, int nid, int len1, int len2);

// Shuffles the n types in place with about 1.5 n swaps of two positions
// drawn by iran2 from the seed (made non-negative first).
void seqshuffl(int32_t* types, int n, int32_t& seed);

// index(1..ntop) := the positions of the ntop largest key values of 1..n in
// descending order, as a selection sort orders them: step p swaps place p
// with the first later place of the largest value that beats place p's
// (by >), so equal values need not keep their first order (index(ntop+1..n)
// holds the rest as the swaps leave it). n log n. Keys: 1 SIGNI, 2
// SIGNI2, 3 identity, 4 score (reals), 5 length (integers); another key is
// message 235.
struct rank_keys {
  const float* signi;
  const float* signi2;
  const float* identity;
  const float* score;
  const int32_t* length;
};
void sortlist(int ntop, int n, int key, const rank_keys& keys, int32_t* index, int& ierr);

}  // namespace sequence_search_module
