/*
 * Aligns two structures by alternating a least-squares superposition with a dynamic programming
 * alignment on the distances between their atoms. align3d checks its input, reads both structures,
 * picks one atom per residue and runs inialign3d from the given alignment; with extra starts it
 * repeats the pass from three ungapped alignments, keeps the one with the most aligned residues
 * and runs a last pass from it. The passes share the alignment, and they share score and overhang
 * through pass_settings, so the best alignment has to be copied out before the next start
 * overwrites it.
 */
#include "commands/pairwise/align3d_module.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "commands/structure/template_structures_module.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/pairwise/alnseq_routines.h"
#include "routines/pairwise/dynprog_routines.h"
#include "memory/alloc_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace align3d_module {

using format_routines::fformat;
using memory_alignment::alignment;

namespace {

// The best alignment of the passes: its columns of entries 1 and 2.
struct best_alignment {
  std::vector<int32_t> c1, c2;
  int naln = 0;
  int count = -1;
};

// Keeps the current alignment as the best one.
void bstaln(const alignment& aln, int count, best_alignment& b) {
  b.count = count;
  b.naln = aln.naln;
  b.c1.resize(static_cast<size_t>(aln.naln));
  b.c2.resize(static_cast<size_t>(aln.naln));
  for (int k = 1; k <= aln.naln; ++k) {
    b.c1[k - 1] = aln.ialn(k, 1);
    b.c2[k - 1] = aln.ialn(k, 2);
  }
}

// An ungapped alignment: entry 1 from position s1 on, entry 2 from s2 on.
void initaln(alignment& aln, int s1, int s2) {
  // s1 and s2 count from 1. With lengths 5 and 3 and starts 1 and 3, naln is 5 and entry 2 reads 0
  // 0 1 2 3, where 0 is a gap.
  const int l1 = aln.seq(1).nres, l2 = aln.seq(2).nres;
  aln.naln = std::max(s1 + l1 - 1, s2 + l2 - 1);
  if (aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
  for (int k = 1; k <= aln.naln; ++k) {
    aln.ialn(k, 1) = (k >= s1 && k < s1 + l1) ? k - s1 + 1 : 0;
    aln.ialn(k, 2) = (k >= s2 && k < s2 + l2) ? k - s2 + 1 : 0;
  }
}

// Two members are plain references, so a pass can still write score and overhang through a const
// pass_settings, and the objects in align3d must outlive it.
struct pass_settings {
  const align3d_options& o;
  int& overhang;
  float& score;  // of the last engine run of this call
};

// Filled by superpose and overwritten at each call, so inialign3d copies what it wants to compare
// beforehand.
struct fit_figures {
  float rms_before = 0, rms_after = 0, drms = 0, cut_rms = 0, cut_drms = 0;
  int ncut = 0, ncut_dist = 0;
  float r[9] = {}, t[3] = {}, c1[3] = {}, c2[3] = {};
};

void superpose(alignment& aln, float cutoff, fit_figures& f, int& ierr) {
  auto& s1 = aln.struc(1).cd;
  auto& s2 = aln.struc(2).cd;
  fit_routines::fit2xyz(true, s1.x.data(), s1.y.data(), s1.z.data(), s2.x.data(), s2.y.data(), s2.z.data(),
                        aln.struc(1).idsta1.data(), aln.struc(2).idsta1.data(), s1.natm, s2.natm, aln.seq(1).nres,
                        aln.seq(2).nres, f.rms_before, f.rms_after, f.r, f.t, f.c1, f.c2, f.drms, &aln.ialn(1, 1),
                        &aln.ialn(1, 2), aln.naln, f.cut_rms, f.cut_drms, f.ncut, f.ncut_dist, cutoff, ierr);
}

// One pass: superposition and realignment until the superposition settles.
// count receives the aligned residues.
void inialign3d(bool report, bool listing, int& count, alignment& aln, const pass_settings& ps,
                const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  const align3d_options& o = ps.o;
  const float go = o.gap_penalties_3d[0], ge = o.gap_penalties_3d[1];
  // In the transformed mode ge is not a distance, so a wide fixed cutoff is used; otherwise ge =
  // 1.75 gives a cutoff of 3.5.
  const float cutoff = o.align3d_trf ? 999.0f : 2.0f * ge;
  const int l1 = aln.seq(1).nres, l2 = aln.seq(2).nres;
  const int32_t* f1 = aln.struc(1).idsta1.data();
  const int32_t* f2 = aln.struc(2).idsta1.data();
  std::vector<float> d;
  no_memory::assign(d, static_cast<size_t>(l1) * l2, 0.0f, "the distance matrix of the alignment");
  fit_figures fig;
  superpose(aln, cutoff, fig, ierr);
  if (ierr != 0) return;
  int it = 0, natoms = 0;
  bool settled = false;
  while (!settled && it < 30) {
    ++it;
    const int ncut_before = fig.ncut;
    float r_before[3] = {fig.r[0], fig.r[1], fig.r[2]};
    const auto& a = aln.struc(1).cd;
    const auto& b = aln.struc(2).cd;
    for (int j = 1; j <= l2; ++j)
      for (int i = 1; i <= l1; ++i) {
        const int p = f1[i - 1], q = f2[j - 1];
        float v = 0.0f;
        if (p >= 1 && q >= 1) {
          const float dist = algebra_routines::dist1(a.x(p), a.y(p), a.z(p), b.x(q), b.y(q), b.z(q));
          // The transform levels off with distance: 0 gives 0, 1 gives about 16.67 and large
          // distances approach 20, so far pairs cost nearly the same.
          v = o.align3d_trf ? 20.0f - 20.0f / (5.0f * dist * dist + 1.0f) : dist;
        }
        d[(i - 1) + static_cast<size_t>(l1) * (j - 1)] = v;
      }
    // Without fit the alignment stays as given and the rounds only superpose.
    if (o.fit) {
      int naln = aln.naln;
      dynprog_routines::align_lingp(d.data(), l1, l2, go, ge, ps.score, aln.ialn, 1, 2, naln, o.diagonal, 1.0f,
                                    ps.overhang, o.local_alignment, o.matrix_offset, 1, 0.0f, true, ierr);
      if (ierr != 0) return;
      aln.naln = naln;
      if (aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
    }
    count = 0;
    natoms = 0;
    for (int k = 1; k <= aln.naln; ++k) {
      const int r1 = aln.ialn(k, 1), r2 = aln.ialn(k, 2);
      // count takes columns with a residue in both entries; natoms takes those of them where both
      // residues also have a selected atom, so natoms <= count.
      if (r1 < 1 || r2 < 1) continue;
      ++count;
      if (f1[r1 - 1] >= 1 && f2[r2 - 1] >= 1) ++natoms;
    }
    superpose(aln, cutoff, fig, ierr);
    if (ierr != 0) return;
    float change = 0.0f;
    // Root mean square change of the first three elements of r. A change of 0.0003 in one of them
    // gives sqrt(9e-8 / 3), about 1.7e-4, which is still above the limit of 1.0e-4.
    for (int k = 0; k < 3; ++k) change += (fig.r[k] - r_before[k]) * (fig.r[k] - r_before[k]);
    change = std::sqrt(change / 3.0f);
    io_routines::wrtmsg(318, "inialign3d",
                        {.I = {it, fig.ncut, natoms}, .R = {fig.cut_rms, fig.rms_after, change}});
    // At least three rounds are run, and ncut must be unchanged as well. Reaching 30 rounds
    // without settling ends the pass normally, without an error.
    settled = it >= 3 && change <= 1.0e-4f && fig.ncut == ncut_before;
  }
  if (!report) return;
  auto two_i = [](int a, int b) { return fformat("(2i9)", {a, b}); };
  auto two_f = [](float a, float b) { return fformat("(2f9.4)", {a, b}); };
  std::string r = "\\n\\nLeast-squares dynamic programming alignment: \\n\\n";
  r += "     FIT_ATOMS atoms for alignment    : " + std::string(kor::trim_both(o.fit_atoms));
  r += "\\n     Numb of residues/atoms in STR1   : " + two_i(l1, aln.struc(1).cd.natm);
  r += "\\n     Numb of residues/atoms in STR2   : " + two_i(l2, aln.struc(2).cd.natm);
  r += "\\n     Maximal distance for equivalence : " + fformat("(f9.4)", {cutoff});
  r += "\\n     Gap introduction penalty         : " + fformat("(f9.4)", {go});
  r += "\\n     Gap extension penalty            : " + fformat("(f9.4)", {ge});
  r += "\\n     Alignment score                  : " + fformat("(f12.4)", {ps.score});
  r += "\\n     Numb of aligned residues         : " + fformat("(i9)", {count});
  r += "\\n     Numb of aligned atoms            : " + two_i(fig.ncut, natoms);
  r += "\\n     Numb of aligned atom-atom distanc: " + two_i(fig.ncut_dist, natoms * (natoms - 1) / 2);
  r += "\\n     RMS after superposition          : " + two_f(fig.cut_rms, fig.rms_after);
  r += "\\n     DRMS                             : " + two_f(fig.cut_drms, fig.drms);
  r += "\\n\\n";
  log_routines::logout(r);
  compare_routines::rstaln(aln, libs);
  // mkfrw below is given entry 3, so the alignment needs room for a third entry besides the two
  // structures.
  if (aln.maxseq < 3) {
    aln.maxseq = 3;
    alloc_routines::amaxalignment(aln);
  }
  compare_routines::mkfrw(3, aln, 2, compare_routines::allhere, ierr);
  if (ierr != 0) return;
  if (listing) compare_routines::wrvertaln(2, aln, 3);
}

}  // namespace

void align3d(alignment& aln, const io_data& io, const align3d_options& o, memory_libraries::libraries& libs,
             int& ierr) {
  static constexpr std::string_view routine = "align3d";
  ierr = 0;
  compare_routines::require_alignment(aln, routine, ierr);
  if (ierr != 0) return;
  int overhang = o.overhang;
  optvar_routines::optvar output;
  optvar_routines::read_optvar("SHORT LONG VERY_LONG", o.output, output, "OUTPUT", true, false, ierr);
  if (ierr != 0) return;
  if (o.diagonal <= overhang) {
    io_routines::wrtmsg(316, routine, {.I = {o.diagonal, overhang}});
    ierr = 1;
    return;
  }
  const float go = o.gap_penalties_3d[0], ge = o.gap_penalties_3d[1];
  if (o.align3d_trf && !(go == 0.0f && ge == 10.0f)) io_routines::wrtmsg(317, routine, {.R = {go, ge}});
  const bool very_long = optvar_routines::have_opt(output, "VERY_LONG");
  const bool long_ = optvar_routines::have_opt(output, "LONG");
  if (aln.nseq != 2) {
    io_routines::wrtmsg(319, routine);
    ierr = 1;
    return;
  }
  template_structures_module::read_template_structures(aln, 2, io, libs, ierr);
  if (ierr == 0) check_routines::chk_template_struc(aln, 2, routine, ierr);
  for (int e = 1; e <= 2 && ierr == 0; ++e) {
    auto& s = aln.struc(e);
    const int nres = aln.seq(e).nres;
    // Fills idsta1, which the passes use to find each residue's atom. An entry without residues
    // has no element 1 to point at, hence the null pointer with length 0.
    atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, o.fit_atoms,
                                   std::span<int32_t>(nres > 0 ? &s.idsta1(1) : nullptr, static_cast<size_t>(nres)),
                                   ierr);
  }
  if (ierr != 0) return;
  if (!o.fit) io_routines::wrtmsg(320, routine);

  alnseq_routines::aln_snapshot before;
  before.save(aln);
  float score = 0.0f;
  const pass_settings ps{o, overhang, score};
  int count = 0;
  // Without extra starts this is the only pass, so it reports in full; with them it reports only
  // under LONG. The listing flag has an effect only when report is set, since inialign3d returns
  // early otherwise.
  inialign3d(!o.extra_starts || long_, !o.extra_starts || very_long, count, aln, ps, libs, ierr);
  if (ierr != 0) return before.restore(aln);
  // Other starts need fit, because without it a pass would leave the ungapped alignment as it is.
  if (!(o.extra_starts && o.fit)) return;
  best_alignment best;
  bstaln(aln, count, best);
  const int l1 = aln.seq(1).nres, l2 = aln.seq(2).nres, m = std::max(l1, l2);
  // Each row holds the two start positions and a message number: aligned at the first residues, at
  // the last ones and centred. Lengths 100 and 80 give starts (1, 1), (1, 21) and (1, 11).
  const int starts[3][3] = {{1, 1, 322}, {m - l1 + 1, m - l2 + 1, 323}, {(m - l1) / 2 + 1, (m - l2) / 2 + 1, 324}};
  for (const auto& st : starts) {
    initaln(aln, st[0], st[1]);
    compare_routines::rstaln(aln, libs);
    inialign3d(long_, very_long, count, aln, ps, libs, ierr);
    if (ierr != 0) return before.restore(aln);
    io_routines::wrtmsg(st[2], routine, {.I = {count}});
    // A tie keeps the earlier alignment, so the result of the given one wins over an equal start.
    if (count > best.count) bstaln(aln, count, best);
  }
  aln.naln = best.naln;
  if (aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
  for (int k = 1; k <= best.naln; ++k) {
    aln.ialn(k, 1) = best.c1[k - 1];
    aln.ialn(k, 2) = best.c2[k - 1];
  }
  compare_routines::rstaln(aln, libs);
  // The final pass realigns from the best alignment, so its own result, not the stored copy, is
  // what remains; it reports whatever the output options say.
  inialign3d(true, true, count, aln, ps, libs, ierr);
  if (ierr != 0) before.restore(aln);
}

}  // namespace align3d_module
