// The progressive multiple sequence alignment command: the first
// align_block entries keep their alignment; every later entry is added in
// entry order, its plain residue sequence aligned by dynamic programming
// with linear gap penalties against the alignment built so far.
#pragma once

#include <cstdint>
#include <string_view>

#include "memory/memory_sequence.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace malign_module {

struct malign_options {
  std::string_view rr_file;
  int diagonal = 99999;
  int overhang = 0;
  bool local_alignment = false;
  float matrix_offset = 0.0f;
  int align_block = 1;
  float gap_open = 0.0f, gap_ext = 0.0f;
};

// The score of residue r of the new entry e against alignment position p:
// the mean over the entries 1..e-1 of R(type of r, scoring type at p); 0
// when e is 1. Tables as in position_score_routines.
float distseq(const int32_t* ialn, int maxaln, int e, int r, int p, const memory_sequence::sequence* seq,
              const float* rrwght, int nrtyp2, const memory_libraries::libraries& libs);

// An alignment without positions or entries is message 587; diagonal <=
// overhang message 316; an entry to add without residues message 695. A
// failure leaves the alignment as it was.
void malign(memory_alignment::alignment& aln, const malign_options& o, const memory_libraries::libraries& libs,
            int& ierr);

}  // namespace malign_module
