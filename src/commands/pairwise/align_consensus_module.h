// The consensus alignment command: aligns the two blocks of an alignment
// 32 times (two residue-residue matrices times 16 pairs of gap penalties,
// the entries of the blocks compared rank by rank), counts for every pair
// of positions how many of the runs paired them, aligns the blocks a last
// time on those fractions with the caller's gap penalties and merges them;
// alnacc receives, per position of the result, the fraction of the runs
// that agree with it.
#pragma once

#include <string_view>

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace align_consensus_module {

struct consensus_options {
  int align_block = 1;
  float gap_open = 0.0f, gap_ext = 0.0f;  // of the final alignment only
  bool read_weights = false, write_weights = false;
  std::string_view input_weights_file, output_weights_file;
  bool weigh_sequences = false;
  float pcount = 0.0f;
  std::string_view weights_type = "SIMILAR";
};

// The matrix files of the runs, in run order.
inline constexpr std::string_view kMatrixFiles[2] = {"$(LIB)/rq1.sim.mat", "$(LIB)/gonnet.sim.mat"};

// An alignment without positions or entries is message 587. A failure of
// any run leaves the alignment as it was.
void align_consensus(memory_alignment::alignment& aln, const consensus_options& o,
                     const memory_libraries::libraries& libs, int& ierr);

}  // namespace align_consensus_module
