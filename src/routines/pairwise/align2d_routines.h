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

// The weights of the gap factors that follow the templates' structure
// (calc_gapdst below), with the defaults of the commands that take them.
struct structure_gap_weights {
  float helix = 0.35f;           // the smallest helix fraction H of the stretch
  float strand = 1.2f;           // the smallest strand fraction S
  float buried = 0.9f;           // the mean burial B
  float straight = 1.2f;         // the mean straightness T
  float distance = 0.6f;         // the term of the mean C-alpha distance d across the gap's ends
  float distance_offset = 8.6f;  // that term counts d beyond this (A)
  float distance_power = 1.2f;   // to this power
  float profile = 0.0f;          // the mean per-position weight t of the stretch
};

// The weights from the 2D gap penalties of the commands' exported
// functions: the first seven values in the order of the fields above, the
// eighth the gap diagonal penalty of the engine (no weight of these) and,
// with n = 9, the ninth the profile weight (0 with n = 8).
structure_gap_weights gap_weights_of(const float* penalties, int n);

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
// entries 1..m over the block's positions 1..n: for 1 <= i1 <= i2 <= n, in
// the weights w,
//   ((((w.helix H + 1) + w.strand S) + w.buried B) + w.straight T)
//     + w.distance max(0, d - w.distance_offset)^w.distance_power [+ w.profile mean(t)]
// with H, S the smallest helix and strand fractions of prof over i1..i2, B,
// T the mean burial and straightness, d the mean C-alpha distance of the
// templates between the two positions (15.0 when none has both); row 0 and
// column n + 1 hold the factors of the ends; everything else is 0. Each
// template's idsta1 receives its C-alpha atoms; a failed look-up (ierr)
// leaves gapdst as it was. t (positions 1..n at t[0..n)) is optional.
void calc_gapdst(const structure_gap_weights& w, int n, int m, kor::garray<float, 2>& gapdst,
                 memory_alignment::alignment& aln, int& ierr, const float* t = nullptr, const int* members = nullptr);

}  // namespace align2d_routines
