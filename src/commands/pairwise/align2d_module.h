// The sequence-structure alignment command: aligns the sequences after the
// template block (entries 1..align_block, whose structures are read) to the
// block, with gap penalties that depend on the templates' structure
// (secondary structure, burial, straightness and C-alpha distances between
// the two ends of a gap) through the variable-gap engine; optionally keeps
// chosen position pairs together (a last entry coded "_fix_pos") and reads
// per-position profile weights.
#pragma once

#include <string_view>

#include "korvanel.h"
#include "routines/pairwise/align2d_routines.h"
#include "routines/pairwise/alnseq_routines.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace align2d_module {

struct align2d_options {
  // The driver's settings: rr_file, align_block, the two 1D gap penalties,
  // diagonal, local alignment, matrix offset, ALIGN_WHAT, the weights files,
  // suboptimal alignments, sequence weighting, pseudocount, WEIGHTS_TYPE.
  // The gap diagonal penalty is gap_diagonal.
  alnseq_routines::settings driver;
  int overhang = 0;
  int maximal_gap_length = 99999;
  // GAP_PENALTIES_2D: the weights of the structure-dependent gap factors
  // and the gap diagonal penalty of the engine.
  align2d_routines::structure_gap_weights gap_weights;
  float gap_diagonal = 0.0f;
  int surface_type = 1;
  int ss_setting = 1;
  bool gap_function = true;
  float fix_offsets[5] = {};
  bool read_profile_weights = false;
  std::string_view profile_weights_file;
  bool write_gapdst = false;
  std::string_view gapdst_file;
};

// An alignment without positions or entries is message 587; a block out of
// range is set to 1 (message 276). A failure leaves the alignment's
// positions, entry count and template profile as they were. With the gap
// function off, or in the mode ALIGNMENT (which merges nothing), nothing is
// aligned and the alignment is left as it was (messages 65 and 64; the
// mode ALIGNMENT still reports the length and score of the blocks'
// alignment).
void align2d(memory_alignment::alignment& aln, const io_data& io, const align2d_options& o,
             memory_libraries::libraries& libs, int& ierr);

// Per-position profile weights: a first data line with the count N, then N
// data lines of a position and its weight (items separated by blanks or
// commas; "#" lines are comments). weights[k - 1] receives position k's
// weight, k within 1..capacity; each is logged. A count above the capacity
// is refused before any line is read.
void read_profile_from_file(std::string_view file, float* weights, int capacity, int& ierr);

}  // namespace align2d_module
