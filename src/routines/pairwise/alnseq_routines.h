// The sequence and profile alignment driver: aligns the two blocks of an
// alignment (entries 1..align_block and the entries after them) by dynamic
// programming and merges them, and the record that puts an alignment's
// positions back as they were after a failed command.
//
// The driver packs each block (the positions where none of its entries has
// a residue go), fills a position-by-position score matrix of the two
// packed blocks in one of four ways (ALIGN_WHAT: BLOCK every entry pair,
// weighted; ALIGNMENT the entries paired rank by rank; LAST the last entry
// of each block; PROFILE the blocks' weighted log-odds profiles) or reads
// it from a weights file, optionally writes it, aligns with the linear-gap
// engine (or the variable-gap engine when gap inputs are given), grows the
// alignment when the result is longer than its capacity and, except in the
// mode ALIGNMENT, inserts the gap positions into both blocks and rebuilds
// the residue index and text. In the mode ALIGNMENT the blocks are left
// packed, aln.naln holds the new length and idisp the position pairs (the
// consensus command merges by itself).
//
// A failure leaves the alignment's positions as they were at the call.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/garray.h"
#include "routines/pairwise/dynprog_routines.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace alnseq_routines {

using memory_alignment::alignment;
using memory_libraries::libraries;

// The position table, length and entry count of an alignment (optionally
// its template profile), saved and put back.
class aln_snapshot {
 public:
  void save(const alignment& aln, bool with_prof = false);
  void restore(alignment& aln) const;

 private:
  std::vector<int32_t> ialn_;
  std::vector<float> prof_;
  int naln_ = 0, nseq_ = 0;
  bool with_prof_ = false;
};

// The modes of ALIGN_WHAT, numbered as their words.
enum mode : int { block = 1, alignment_mode = 2, last = 3, profile = 4 };

struct settings {
  std::string_view rr_file;  // residue-residue matrix file (21 types)
  int align_block = 1;       // last entry of block 1, 1..nseq-1
  float gap_open = 0.0f;     // introduction and extension penalties
  float gap_ext = 0.0f;
  float gap_diag = 0.0f;     // the variable-gap engine's diagonal penalty
  int diagonal = 99999;
  bool local_alignment = false;
  float matrix_offset = 0.0f;
  std::string_view align_what;  // "BLOCK", "ALIGNMENT", "LAST" or "PROFILE"
  bool weights_in = false, weights_out = false;
  std::string_view weights_in_file, weights_out_file;
  int n_subopt = 1;
  float subopt_offset = 0.0f;
  bool sequence_weighting = false;
  float profile_weight = 0.0f;  // pseudocount per type of the PROFILE mode
  std::string_view weights_type;  // read with weights_in: "SIMILAR" or "DISTANCE"
};

// The structure-dependent gap matrix and maximal gap length of the
// variable-gap engine.
struct gap_inputs {
  dynprog_routines::gap_matrix gapdst;
  int maximal_gap_length = 0;
};

// Aligns and merges the two blocks (see above). idisp (two columns) receives
// the position pairs, score the engine's score; overhang is the engine's
// (a negative value becomes 0). offset, when given, is added to the score
// matrix: element (i, j) at offset[(i - 1) + offset_ld * (j - 1)]. Returns
// the mode used (BLOCK with weights_in), 0 after a failure.
int alnseq(const settings& s, int& overhang, dynprog_routines::pair_table& idisp, float& score, alignment& aln,
           const libraries& libs, int& ierr, const gap_inputs* vargap = nullptr, const float* offset = nullptr,
           int offset_ld = 0);

}  // namespace alnseq_routines
