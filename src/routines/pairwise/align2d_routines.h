// The inputs of sequence-structure alignment computed from a block of
// aligned template structures: the per-position structural profile of the
// block and the structure-dependent gap-penalty factors of every stretch of
// its positions.
#pragma once

#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}

namespace align2d_routines {

// prof(i, 1..4) for positions i = 1..n over the entries 1..m that have a
// template structure and a residue there: helix fraction, strand fraction,
// mean burial 1 - clamp(acc, 0, 100)/100 and mean straightness
// 1 - clamp(curvn, 0, 180)/180 (zeros where no template counts). A kink or
// chain-end residue after a helix residue, and a kink before one, count as
// helix (strands alike). Needs isstruc, acc and curvn of the templates.
// With members, the entries are members[0..m) (1-based numbers) in place
// of 1..m (also in calc_gapdst).
void make_aln_prof(memory_alignment::alignment& aln, int n, int m, const int* members = nullptr);

// gapdst (indices 0..maxaln+1 in both dimensions) from the templates of
// entries 1..m over the block's positions 1..n: for 1 <= i1 <= i2 <= n
//   ((((p1 H + 1) + p2 S) + p3 B) + p4 T) + p5 max(0, d - p6)^p7 [+ p8 mean(t)]
// with H, S the smallest helix and strand fractions of prof over i1..i2, B,
// T the mean burial and straightness, d the mean C-alpha distance of the
// templates between the two positions (15.0 when none has both); row 0 and
// column n + 1 hold the factors of the ends; everything else is 0. Each
// template's idsta1 receives its C-alpha atoms; a failed look-up (ierr)
// leaves gapdst as it was. t (positions 1..n at t[0..n)) is optional.
void calc_gapdst(float p3, float p2, float p5, float p1, float p4, float p8, float p6, float p7, int n, int m,
                 kor::garray<float, 2>& gapdst, memory_alignment::alignment& aln, int& ierr, const float* t = nullptr,
                 const int* members = nullptr);

}  // namespace align2d_routines
