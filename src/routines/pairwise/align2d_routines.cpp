/*
 * Condenses a block of aligned template structures into gap-penalty factors, in two passes over
 * the same alignment object. make_aln_prof averages four structural features per position into
 * aln.prof, and calc_gapdst reads them from there, so the profile must be filled first.
 * calc_gapdst then combines the smallest or mean features of each stretch with C-alpha distances
 * and writes one factor per pair of positions. Positions, entries and residues count from 1, while
 * members and t are indexed from 0.
 */
#include "routines/pairwise/align2d_routines.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "memory/memory_alignment.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/structure/getdata_routines.h"

namespace align2d_routines {

void make_aln_prof(memory_alignment::alignment& aln, int n, int m, const int* members) {
  for (int i = 1; i <= n; ++i) {
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int count = 0;
    for (int jj = 1; jj <= m; ++jj) {
      const int j = members ? members[jj - 1] : jj;
      const auto& s = aln.struc(j);
      const int r = aln.ialn(i, j);
      if (!s.present || r <= 0) continue;
      ++count;
      const int nres = aln.seq(j).nres;
      const int32_t* ss = &s.isstruc(1);
      if (getdata_routines::sstyp(ss, r, nres, 2)) v[0] += 1.0f;
      if (getdata_routines::sstyp(ss, r, nres, 1)) v[1] += 1.0f;
      v[2] += 1.0f - std::min(std::max(s.acc(r), 0.0f), 100.0f) / 100.0f;
      v[3] += 1.0f - std::min(std::max(s.curvn(r), 0.0f), 180.0f) / 180.0f;
    }
    // The floor of 1 turns a position that no template covers into zeros rather than 0/0. With
    // three templates counted and two in a helix, the helix fraction is 2/3.
    const float d = static_cast<float>(std::max(1, count));
    for (int c = 0; c < 4; ++c) aln.prof(i, c + 1) = v[c] / d;
  }
}

structure_gap_weights gap_weights_of(const float* penalties, int n) {
  const float* g = penalties;
  return {.helix = g[0],
          .strand = g[1],
          .buried = g[2],
          .straight = g[3],
          .distance = g[4],
          .distance_offset = g[5],
          .distance_power = g[6],
          .profile = n > 8 ? g[8] : 0.0f};
}

void calc_gapdst(const structure_gap_weights& w, int n, int m, kor::garray<float, 2>& gapdst,
                 memory_alignment::alignment& aln, int& ierr, const float* t, const int* members) {
  ierr = 0;
  // The weights held apart from gapdst, which the loops write.
  const float helix = w.helix, strand = w.strand, buried = w.buried, straight = w.straight;
  const float distance = w.distance, offset = w.distance_offset, power = w.distance_power, profile = w.profile;
  auto entry = [members](int jj) { return members ? members[jj - 1] : jj; };
  for (int jj = 1; jj <= m; ++jj) {
    const int j = entry(jj);
    auto& s = aln.struc(j);
    if (!s.present) continue;
    const int nres = aln.seq(j).nres;
    // The look-ups finish before gapdst is touched, which is what lets a failure leave it intact;
    // templates handled before the failing one already have their idsta1 rewritten.
    atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, "CA",
                                   std::span<int32_t>(nres > 0 ? &s.idsta1(1) : nullptr, static_cast<size_t>(nres)),
                                   ierr);
    if (ierr != 0) return;
  }
  std::fill(gapdst.data(), gapdst.data() + gapdst.size(), 0.0f);
  // The chain of each residue of each template: a gap between residues of
  // two chains joins nothing (one chain ends, the next starts), as at the
  // ends of the alignment, however far apart the chains lie.
  std::vector<std::vector<int>> chain(static_cast<size_t>(m));
  for (int jj = 1; jj <= m; ++jj) {
    const auto& seq = aln.seq(entry(jj));
    std::vector<int>& c = chain[static_cast<size_t>(jj - 1)];
    c.assign(static_cast<size_t>(std::max(seq.nres, 0)) + 1, 0);
    for (int r = 1; r <= seq.nres; ++r) c[static_cast<size_t>(r)] = atom_residue_routines::chain_for_residue(seq, r);
  }
  // Distance term.
  for (int i1 = 1; i1 <= n; ++i1)
    for (int i2 = i1; i2 <= n; ++i2) {
      float sum = 0.0f;
      int count = 0;
      for (int jj = 1; jj <= m; ++jj) {
        const int j = entry(jj);
        const auto& s = aln.struc(j);
        if (!s.present) continue;
        const int r1 = aln.ialn(i1, j), r2 = aln.ialn(i2, j);
        if (!algebra_routines::select(r1, r2)) continue;
        const std::vector<int>& c = chain[static_cast<size_t>(jj - 1)];
        // A pair split over two chains counts as distance 0, which lowers the mean: with one
        // template at 12 A and another split, d is 6, below the default offset of 8.6, so the
        // distance term vanishes.
        if (static_cast<size_t>(std::max(r1, r2)) < c.size() && c[static_cast<size_t>(r1)] != c[static_cast<size_t>(r2)]) {
          ++count;
          continue;
        }
        const int a1 = s.idsta1(r1), a2 = s.idsta1(r2);
        if (a1 < 1 || a2 < 1) continue;
        ++count;
        sum += algebra_routines::dist1(s.cd.x(a1), s.cd.y(a1), s.cd.z(a1), s.cd.x(a2), s.cd.y(a2), s.cd.z(a2));
      }
      const float d = count > 0 ? sum / static_cast<float>(count) : 15.0f;
      // Clamping at 0 keeps pow from taking a negative base, which with a fractional power gives
      // NaN. At the default weights the fallback of 15 gives 6.4^1.2, about 9.28.
      gapdst(i1, i2) = std::pow(std::max(0.0f, d - offset), power);
    }
  // Factors: minima and means over each stretch, grown one position at a
  // time (the same sums as taken afresh for every stretch).
  for (int i1 = 1; i1 <= n; ++i1) {
    float h = aln.prof(i1, 1), e = aln.prof(i1, 2), b = 0.0f, st = 0.0f, tw = 0.0f;
    for (int i2 = i1; i2 <= n; ++i2) {
      h = std::min(h, aln.prof(i2, 1));
      e = std::min(e, aln.prof(i2, 2));
      b += aln.prof(i2, 3);
      st += aln.prof(i2, 4);
      if (t) tw += t[i2 - 1];
      const float len = static_cast<float>(i2 - i1 + 1);
      // gapdst(i1, i2) still holds the distance term here and is overwritten with the finished
      // factor just below. With the default weights, an all-helix stretch with no strand, burial
      // and straightness 0.5 and a zero distance term gives 0.35 + 1 + 0.45 + 0.6 = 2.4.
      float g = ((((helix * h + 1.0f) + strand * e) + buried * (b / len)) + straight * (st / len)) +
                distance * gapdst(i1, i2);
      if (t) g += profile * (tw / len);
      gapdst(i1, i2) = g;
    }
  }
  // The ends.
  const float b1 = n >= 1 ? aln.prof(1, 3) : 0.0f, t1 = n >= 1 ? aln.prof(1, 4) : 0.0f;
  const float bn = n >= 1 ? aln.prof(n, 3) : 0.0f, tn = n >= 1 ? aln.prof(n, 4) : 0.0f;
  gapdst(0, 0) = 0.0f;
  for (int k = 1; k <= n + 1; ++k) {
    // Row 0 takes its features from position 1 alone and column n + 1 from position n, whatever k
    // is, so gapdst needs indices up to n + 1.
    gapdst(0, k) = (buried * b1 + 1.0f) + straight * t1;
    gapdst(k, n + 1) = (buried * bn + 1.0f) + straight * tn;
  }
}

}  // namespace align2d_routines
