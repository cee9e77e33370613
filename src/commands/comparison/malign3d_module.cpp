/*
 * Alternates two steps on a shared alignment: fitting all structures to an average framework, and
 * realigning the entries to it by distance. The framework lives in the slot after the last entry,
 * where mkfrw rebuilds it from the structures' current coordinates and the alignment rows, so each
 * rebuild has to follow the change it is meant to show. idsta1 is filled once before the rounds
 * and links a residue to its fit atom in both steps. After the last round malign3d reports the
 * figures and, if asked, writes the fitted structures.
 */
#include "commands/comparison/malign3d_module.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/structure/template_structures_module.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/kor_log.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/pairwise/dynprog_routines.h"
#include "memory/alloc_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace malign3d_module {

namespace {

using format_routines::fformat;
using memory_alignment::alignment;
using memory_libraries::libraries;

constexpr std::string_view kRoutine = "malign3d";
constexpr int kMaxPasses = 20;   // superposition passes of one round
constexpr int kMaxRounds = 20;   // rounds of superposition and realignment
constexpr int kMinRounds = 3;
constexpr float kSettled = 1.0e-5f;  // framework change that ends the superposition

// Superposes every structure on the framework in entry f and rebuilds the
// framework from them until it moves by less than kSettled (at most
// kMaxPasses passes). The change is measured row by row against the
// framework at the start of the pass, over the rows both have.
void superpose_on_framework(alignment& aln, int n, int f, float e, int& passes, float& change, int& ierr) {
  passes = 0;
  do {
    ++passes;
    const int nfrw = aln.seq(f).nres;
    const memory_coordinates::coordinates& fw = aln.struc(f).cd;
    // Copies, because mkfrw below writes the new framework over the old one in the same entry.
    std::vector<float> cx(fw.x.data(), fw.x.data() + nfrw), cy(fw.y.data(), fw.y.data() + nfrw),
        cz(fw.z.data(), fw.z.data() + nfrw);
    for (int i = 1; i <= n; ++i) {
      memory_structure::structure& s = aln.struc(i);
      memory_structure::structure& frw = aln.struc(f);
      float rms_before, rms_after, r[9], t[3], c1[3], c2[3], drms, cut_rms, cut_drms;
      int ncut = 0, ncut_dist = 0;
      // r, t and the deviations are not used here; the fit is called for the moved coordinates it
      // leaves in s, from which mkfrw averages the next framework.
      fit_routines::fit2xyz(true, frw.cd.x.data(), frw.cd.y.data(), frw.cd.z.data(), s.cd.x.data(), s.cd.y.data(),
                            s.cd.z.data(), frw.idsta1.data(), s.idsta1.data(), nfrw, s.cd.natm, nfrw, aln.seq(i).nres,
                            rms_before, rms_after, r, t, c1, c2, drms, &aln.ialn(1, f), &aln.ialn(1, i), aln.naln,
                            cut_rms, cut_drms, ncut, ncut_dist, e, ierr);
      if (ierr != 0) return;
    }
    compare_routines::mkfrw(f, aln, n, compare_routines::allhere, ierr);
    if (ierr != 0) return;
    // If the framework went from 120 to 118 points, the first 118 are compared index by index.
    const int nnew = std::min(aln.seq(f).nres, nfrw);
    const memory_coordinates::coordinates& nw = aln.struc(f).cd;
    change = algebra_routines::rmsq3(nw.x.data(), nw.y.data(), nw.z.data(), cx.data(), cy.data(), cz.data(), nnew);
    // A framework that lost or gained rows has moved, whatever its first rows say.
    if (aln.seq(f).nres != nfrw && change < kSettled) change = kSettled;
  } while (change >= kSettled && passes < kMaxPasses);
}

// Realigns entries 2..n one after another against the framework of the
// entries before them; entry 1 keeps its residues' order. A residue without
// the fit atom (or a framework point without coordinates) costs the gap
// extension penalty against every framework residue: half of what leaving
// both unpaired costs, so it is paired where its neighbours put it and a
// shift of the alignment gains nothing from it.
void realign(alignment& aln, int n, int f, const settings& set, const libraries& libs, int& ierr) {
  const float go = set.gap_penalties_3d[0], ge = set.gap_penalties_3d[1];
  std::vector<float> rrdst;
  for (int j = 2; j <= n; ++j) {
    int npos = aln.naln;
    // Positions held only by entry j or later ones are empty for the first j - 1 entries and must
    // go, or the count would exceed the framework's points.
    compare_routines::rm3empty(aln.ialn.data(), aln.maxaln, j - 1, npos);
    aln.naln = npos;
    // onehere keeps each position at which some earlier entry has a residue, while the
    // superposition uses allhere. Residues aligned in only part of the entries thus still take
    // part in the realignment.
    compare_routines::mkfrw(f, aln, j - 1, compare_routines::onehere, ierr);
    if (ierr != 0) return;
    const int n1 = aln.seq(f).nres, n2 = aln.seq(j).nres;
    // Framework point q must be alignment position q, because disperse later opens gaps in the
    // earlier rows from the framework's row.
    if (aln.naln != n1) {
      io_routines::wrtmsg(316, kRoutine, {.I = {aln.naln, n1}});
      ierr = 1;
      return;
    }
    const memory_coordinates::coordinates& fw = aln.struc(f).cd;
    const memory_structure::structure& s = aln.struc(j);
    rrdst.assign(static_cast<size_t>(n1) * static_cast<size_t>(n2), ge);
    for (int r = 1; r <= n2; ++r) {
      const int a = s.idsta1(r);
      if (a < 1 || !algebra_routines::defined_r(s.cd.x(a))) continue;
      const float ax = s.cd.x(a), ay = s.cd.y(a), az = s.cd.z(a);
      // Column r holds the distances of residue r from the framework points; with n1 = 5, residue
      // 3 starts at element 10.
      float* col = &rrdst[static_cast<size_t>(n1) * static_cast<size_t>(r - 1)];
      for (int q = 1; q <= n1; ++q) {
        if (!algebra_routines::defined_r(fw.x(q))) continue;
        col[q - 1] = algebra_routines::dist1(fw.x(q), fw.y(q), fw.z(q), ax, ay, az);
      }
    }
    float score = 0.0f;
    int overhang = set.overhang, npair = 0;
    dynprog_routines::align_lingp(rrdst.data(), n1, n2, go, ge, score, aln.ialn, f, j, npair, set.off_diagonal,
                                  1.0f, overhang, set.local_alignment, set.matrix_offset, 1, 0.0f, true, ierr);
    // The pairwise alignment may be longer than the rows, or ialn may have changed its size. The
    // sizes are brought into line before ierr is looked at, so they agree on the failure path too.
    if (npair > aln.maxaln || aln.ialn.ub(1) != aln.maxaln) {
      aln.maxaln = std::max(aln.maxaln, npair);
      alloc_routines::amaxalignment(aln);
    }
    if (ierr != 0) return;
    npos = aln.naln;
    // npos goes in as the old length and comes back as the new one, with the first j - 1 rows
    // spread out to match entry j's row.
    compare_routines::disperse(&aln.ialn(1, f), aln.ialn.data(), npair, aln.maxaln, j - 1, npos, ierr);
    if (ierr != 0) return;
    aln.naln = npos;
    // A position without a residue in the first j entries would mean that the spread rows and
    // entry j's row do not fit together.
    for (int p = 1; p <= aln.naln; ++p)
      if (!compare_routines::onehere(p, aln.ialn.data(), aln.maxaln, j)) {
        io_routines::wrtmsg(247, kRoutine);
        ierr = 1;
        return;
      }
  }
  // Rows of the entries hold nothing beyond the new length.
  for (int j = 1; j <= n; ++j)
    for (int p = aln.naln + 1; p <= aln.maxaln; ++p) aln.ialn(p, j) = 0;
  // From here the framework again covers only positions filled in all n entries; its size is what
  // malign3d compares between rounds.
  compare_routines::mkfrw(f, aln, n, compare_routines::allhere, ierr);
  if (ierr != 0) return;
  compare_routines::rstaln(aln, libs);
}

void listing(alignment& aln, int n, int f, int round) {
  io_routines::wrtmsg(332, kRoutine, {.I = {round}});
  compare_routines::wrvertaln(n, aln, f);
}

}  // namespace

void malign3d(alignment& aln, const io_data& io, libraries& libs, const settings& set, result& res, int& ierr) {
  ierr = 0;
  res = result();
  compare_routines::require_alignment(aln, kRoutine, ierr);
  if (ierr != 0) return;
  optvar_routines::optvar output;
  // Read before any structure, so a misspelt word fails at once.
  optvar_routines::read_optvar("SHORT LONG VERY_LONG", set.output, output, "OUTPUT", false, true, ierr);
  if (ierr != 0) return;
  if (set.off_diagonal <= set.overhang) {
    io_routines::wrtmsg(316, kRoutine, {.I = {set.off_diagonal, set.overhang}});
    ierr = 1;
    return;
  }
  const int n = aln.nseq;
  template_structures_module::read_template_structures(aln, n, io, libs, ierr);
  if (ierr != 0) return;
  check_routines::chk_template_struc(aln, n, kRoutine, ierr);
  if (ierr != 0) return;
  if (n < 2) {
    io_routines::wrtmsg(327, kRoutine);
    ierr = 1;
    return;
  }
  for (int i = 1; i <= n; ++i) {
    if (aln.seq(i).nres < 1) {
      io_routines::wrtmsg(695, kRoutine, {.S = {aln.alnseq(i).code.view()}});
      ierr = 1;
      return;
    }
    memory_structure::structure& s = aln.struc(i);
    atom_residue_routines::fndatmi(aln.seq(i).nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, set.fit_atoms,
                                   std::span<int32_t>(s.idsta1.data(), static_cast<size_t>(aln.seq(i).nres)), ierr);
    if (ierr != 0) return;
  }
  const int f = n + 1;
  // Makes room for the framework; nseq stays n, so loops over the entries do not meet it.
  if (aln.maxseq < f) {
    aln.maxseq = f;
    alloc_routines::amaxalignment(aln);
  }
  // With the default extension penalty of 1.75 this is 3.5: the distance at which pairing two
  // residues costs as much as leaving both unpaired, if introduction costs nothing.
  const float e = 2.0f * set.gap_penalties_3d[1];
  compare_routines::mkfrw(f, aln, 1, compare_routines::allhere, ierr);
  if (ierr != 0) return;
  io_routines::wrtmsg(328, kRoutine, {.I = {aln.seq(f).nres}});
  // Three points are the least that fix a rotation in space.
  if (aln.seq(f).nres < 3) {
    io_routines::wrtmsg(329, kRoutine);
    ierr = 1;
    return;
  }
  const bool log_on = get_log(1) != 0;
  const bool very_long = optvar_routines::have_opt(output, "VERY_LONG");
  const bool long_listing = very_long || optvar_routines::have_opt(output, "LONG");
  for (int k = 1;; ++k) {
    res.rounds = k;
    // Taken before the superposition, which already rebuilds the framework. In round 1 it is the
    // size of the framework made from entry 1 alone.
    const int before = aln.seq(f).nres;
    superpose_on_framework(aln, n, f, e, res.passes, res.change, ierr);
    if (ierr != 0) return;
    io_routines::wrtmsg(330, kRoutine, {.I = {k, res.passes}, .R = {res.change}});
    if (very_long && log_on) listing(aln, n, f, k);
    if (!set.improve_alignment) break;
    realign(aln, n, f, set, libs, ierr);
    if (ierr != 0) return;
    if (long_listing && log_on) listing(aln, n, f, k);
    // If the size goes from 150 to 118 in round 1 and then stays, round 2 already agrees but is
    // below the minimum, so round 3 ends the loop.
    if ((k >= kMinRounds && aln.seq(f).nres == before) || k == kMaxRounds) break;
  }
  res.framework_size = aln.seq(f).nres;
  log_routines::logout(
      "\\nLeast-squares dynamic programming alignment:\\n     FIT_ATOMS atoms for alignment     : " +
      std::string(kor::trim_both(set.fit_atoms)) +
      "\\n     Max dist from frw for equivalence : " + fformat("(f9.4)", {e}) +
      "\\n     Gap introduction penalty          : " + fformat("(f9.4)", {set.gap_penalties_3d[0]}) +
      "\\n     Gap extension penalty             : " + fformat("(f9.4)", {set.gap_penalties_3d[1]}) +
      "\\n     Numb of residues in framework     : " + fformat("(i9)", {res.framework_size}));
  if (optvar_routines::have_opt(output, "SHORT") && log_on) listing(aln, n, f, res.rounds);
  if (set.write_fit)
    template_structures_module::write_fitted_structures(aln, set.ext_old, set.ext_new, set.current_directory,
                                                        set.gap_penalties_3d[1], set.write_whole_pdb, io, true, libs,
                                                        ierr);
}

}  // namespace malign3d_module
