/*
 * Fits MODEL2 onto MODEL and reports the deviations before and after. superpose first settles
 * which residues correspond, from the first two entries of an alignment or by residue number, then
 * lets match exchange symmetric atoms in MODEL2, and then calls fitxyz once or repeatedly. Each
 * call works on the coordinates the one before it left, so compose merges the partial rotations
 * and translations into one transformation from the starting coordinates. The caller's result is
 * filled at the end only, while MODEL2 changes on the way.
 */
#include "commands/comparison/superpose_module.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace superpose_module {

namespace {

using memory_model::model;

// The symmetric atom pairs of a residue type (index of the residue-type
// table), exchanged together.
struct swap_pairs {
  // Compared with the model's irestyp; a type missing from the table has nothing to exchange.
  int type;
  const char* names[2][2];
  int n;
};
// Ring types list two pairs, because exchanging CD1 and CD2 without CE1 and CE2 would tear the
// ring's bonds. Types 7, 12 and 14 pair atoms of different elements; the coordinates change places
// and the names stay.
constexpr swap_pairs kSwaps[] = {
    {3, {{"OD1", "OD2"}, {}}, 1},  {4, {{"OE1", "OE2"}, {}}, 1},  {5, {{"CD1", "CD2"}, {"CE1", "CE2"}}, 2},
    {7, {{"ND1", "CD2"}, {"NE2", "CE1"}}, 2}, {10, {{"CD1", "CD2"}, {}}, 1}, {12, {{"OD1", "ND2"}, {}}, 1},
    {14, {{"OE1", "NE2"}, {}}, 1}, {15, {{"NH1", "NH2"}, {}}, 1}, {18, {{"CG1", "CG2"}, {}}, 1},
    {20, {{"CD1", "CD2"}, {"CE1", "CE2"}}, 2},
};

// Exchanges the coordinates of the two named atoms of one residue (atoms
// first..first+n-1 of the model) when it has both.
void swapat(model& m, int first, int n, std::string_view a, std::string_view b) {
  // Names take four characters each, so the list for a residue starting at atom 11 begins at
  // character 40. Indices found in it count from 1: the third name is atom 11 + 3 - 1 = 13.
  const kor::ftext_list names(m.cd.atmnam.data() + static_cast<size_t>(first - 1) * 4, n, 4);
  const int i = string_routines::ifind2word(a, names), j = string_routines::ifind2word(b, names);
  if (i < 1 || j < 1) return;
  const int ai = first + i - 1, aj = first + j - 1;
  algebra_routines::swap_r(m.cd.x(ai), m.cd.x(aj));
  algebra_routines::swap_r(m.cd.y(ai), m.cd.y(aj));
  algebra_routines::swap_r(m.cd.z(ai), m.cd.z(aj));
}

// Handles all pairs of the type in one go; calling it twice restores the coordinates, which match
// relies on to undo a trial.
void swapats(model& m, int first, int n, int type) {
  for (const swap_pairs& s : kSwaps)
    if (s.type == type)
      for (int k = 0; k < s.n; ++k) swapat(m, first, n, s.names[k][0], s.names[k][1]);
}

// Tries the exchanges of symmetric side-chain atoms in MODEL2's residues
// whose MODEL residue type has its one-letter code in types, and keeps each
// that does not raise the residue's deviation from MODEL.
void match(const model& m1, model& m2, std::string_view types, const memory_libraries::libraries& libs) {
  constexpr std::string_view routine = "match";
  if (kor::trim_right(types).empty()) return;
  const int nres = m1.seq.nres, natm = m1.cd.natm;
  // A mismatch here or further down ends the exchanges with a message but sets no error, so
  // superpose goes on; residues already treated keep their exchanges.
  if (nres != m2.seq.nres || natm != m2.cd.natm) {
    io_routines::wrtmsg(360, routine, {.I = {nres, m2.seq.nres, natm, m2.cd.natm}});
    return;
  }
  io_routines::wrtmsg(359, routine, {.S = {types}});
  for (int i = 1; i <= nres; ++i) {
    const char code = atom_residue_routines::int2chr(m1.seq.irestyp(i), libs);
    if (types.find(code) == std::string_view::npos) continue;
    const int a = m1.cd.iatmr1(i);
    if (a != m2.cd.iatmr1(i)) {
      io_routines::wrtmsg(358, routine, {.I = {a, m2.cd.iatmr1(i), i}});
      return;
    }
    const int n = atom_residue_routines::natmres(m1.cd.iatmr1, i, nres, natm);
    // The deviation pairs atoms by position, so the names must agree in order within the residue.
    for (int k = a; k < a + n; ++k)
      if (m1.cd.atmnam(k) != m2.cd.atmnam(k)) {
        io_routines::wrtmsg(357, routine, {.I = {k, i}, .S = {m1.cd.atmnam(k), m2.cd.atmnam(k)}});
        return;
      }
    // Taken without a fit, on the coordinates as both models stand on entry.
    auto deviation = [&] {
      return algebra_routines::rmsq3(&m1.cd.x(a), &m1.cd.y(a), &m1.cd.z(a), &m2.cd.x(a), &m2.cd.y(a), &m2.cd.z(a), n);
    };
    const float before = deviation();
    swapats(m2, a, n, m1.seq.irestyp(i));
    const float after = deviation();
    // Equal values keep the exchange. That includes a residue that lacks one of the atoms and was
    // not changed at all; 356 is then logged too.
    if (before < after) {
      swapats(m2, a, n, m1.seq.irestyp(i));
    } else {
      io_routines::wrtmsg(356, routine, {.I = {i}, .R = {before, after}, .S = {std::string_view(&code, 1)}});
    }
  }
}

// total := (r, t) after total: R = r R_total, t = r t_total + t.
void compose(superposition& total, const float* r, const float* t) {
  // Temporaries, since total is still read while the products are formed. Example: an old
  // translation (1, 0, 0), then a quarter turn about z that takes x to y, with t = (0, 0, 5),
  // gives (0, 1, 5).
  float rr[9], tt[3];
  int ierr = 0;
  algebra_routines::mmult(r, total.rotation, rr, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, ierr);
  algebra_routines::mmult(r, total.translation, tt, 3, 3, 3, 1, 3, 3, 3, 1, 3, 1, ierr);
  for (int k = 0; k < 9; ++k) total.rotation[k] = rr[k];
  for (int k = 0; k < 3; ++k) total.translation[k] = tt[k] + t[k];
}

std::string entry_line(int i, std::string_view code) {
  std::string s = "  " + std::to_string(i) + "  ";
  s.append(code.substr(0, 40));
  return s;
}

}  // namespace

void superpose(const memory_alignment::alignment& aln, const memory_model::model& mdl, memory_model::model& mdl2,
               const settings& set, const memory_libraries::libraries& libs, superposition& result, int& ierr) {
  ierr = 0;
  log_routines::logout("\\n\\nSUPERPOSITION OF TWO 3D STRUCTURES (MODEL2 onto MODEL):\\n");
  const int nres1 = mdl.seq.nres, nres2 = mdl2.seq.nres;
  const int natm1 = mdl.cd.natm, natm2 = mdl2.cd.natm;
  std::vector<int> own;  // residue i with residue i, both columns
  const int* pos1 = nullptr;
  const int* pos2 = nullptr;
  int npos = 0;
  if (aln.naln > 0) {
    if (aln.nseq < 2) {
      io_routines::wrtmsg(844, "superpose", {.I = {aln.nseq}});
      ierr = 1;
      return;
    }
    log_routines::logout("  #  ALGNMT CODE\\n");
    log_routines::logout(entry_line(1, aln.alnseq(1).code.view()));
    log_routines::logout(entry_line(2, aln.alnseq(2).code.view()));
    check_routines::chk_aln_model(mdl.seq, aln.seq(1), libs, ierr);
    if (ierr != 0) return;
    check_routines::chk_aln_model(mdl2.seq, aln.seq(2), libs, ierr);
    if (ierr != 0) return;
    npos = aln.naln;
    pos1 = &aln.ialn(1, 1);
    pos2 = &aln.ialn(1, 2);
  } else {
    atom_residue_routines::compatm(mdl.cd.atmnam, mdl2.cd.atmnam, natm1, natm2);
    // With 120 and 100 residues the first 100 are paired by number and the last 20 of the longer
    // model stay out.
    npos = std::min(nres1, nres2);
    own.resize(static_cast<size_t>(std::max(npos, 1)));
    for (int i = 1; i <= npos; ++i) own[static_cast<size_t>(i - 1)] = i;
    pos1 = pos2 = own.data();
  }

  // Follows the alignment checks, so a refused alignment exchanges nothing, and precedes the fit,
  // so the exchanged coordinates are the ones fitted.
  match(mdl, mdl2, set.swap_residue_types, libs);

  std::vector<float> posdif(static_cast<size_t>(std::max(npos, 1))), dpsdif(posdif.size());
  // compose multiplies into this, so it has to start as the identity rotation with zero
  // translation.
  superposition res;
  int npairs = 0;
  float rms_before = 0.0f, r[9], t[3], c1[3], c2[3];
  const float cut = set.distance_cutoff;
  auto fit = [&](bool do_fit, bool direct, bool local) {
    res.n_cut_dist = 0;  // not written with fewer than two pairs
    fit_routines::fitxyz(do_fit, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl2.cd.x.data(),
                         mdl2.cd.y.data(), mdl2.cd.z.data(), mdl.cd.atmnam.data(), natm1, mdl2.cd.atmnam.data(), natm2,
                         nres1, nres2, rms_before, res.rms_after, r, t, c1, c2, res.drms, pos1, pos2, npos,
                         mdl.cd.iatmr1.data(), mdl2.cd.iatmr1.data(), posdif.data(), dpsdif.data(), npairs, cut, cut,
                         cut, res.cut_rms, res.cut_drms, res.n_cut_pos, res.n_cut_dist, set.picked, direct,
                         set.anchor_atom, set.anchor_distance, local, ierr);
    if (ierr == 0) compose(res, r, t);
  };
  fit(set.do_superposition, false, set.local_substructures);
  if (ierr != 0) return;
  // Saved now because the refinement calls pass the same variable to the fit again; the report
  // wants the value from before the first one.
  res.rms_before = rms_before;
  if (set.refine_equivalences && set.do_superposition) {
    // Refinement ends when the number of positions within the cutoff repeats: 80, 92, 95, 95 stops
    // in the third pass. A count that keeps changing stops after 20.
    int reference = res.n_cut_pos;
    for (int iter = 1; iter <= 20; ++iter) {
      fit(true, true, false);
      if (ierr != 0) return;
      if (res.n_cut_pos == reference) break;
      reference = res.n_cut_pos;
    }
  }
  res.n_equiv_pos = npairs;
  // 100 pairs give 4950 distances; 70000 pairs give 2449965000, beyond a 32-bit int, so the
  // product is formed in a wider type and then capped.
  const long long ndist = static_cast<long long>(npairs) * (npairs - 1) / 2;
  res.n_equiv_dist = static_cast<int>(std::min<long long>(ndist, std::numeric_limits<int>::max()));

  std::string report =
      "\\n\\nLeast-squares superposition: \\n\\n"
      "     PICKed MODEL atoms are used for superposition if\\n"
      "     they have equivalent atoms in MODEL2\\n\\n";
  // Descriptors and list items must match one for one; 2i9 takes both the atom count and the
  // selected count of MODEL.
  format_routines::fformat_append(
      report, "(a,l9,a,l9,a,i9,a,2i9,a,i9,a,i9,a,l9,a,i9,a,i9,a,f9.4,a,f9.4,a,f9.4,a,f9.4,a,i9,a,i9,a,f9.4,a,f9.4,a)",
      std::initializer_list<format_routines::farg>{
          "     Superposition done               : ", set.do_superposition,
          "\\n     Refine using local substructures : ", set.local_substructures,
          "\\n     Numb of residues in MODEL        : ", nres1,
          "\\n     Numb of atoms/sel atoms in MODEL : ", natm1, set.n_selected,
          "\\n     Numb of residues in MODEL2       : ", nres2,
          "\\n     Numb of atoms in MODEL2          : ", natm2,
          "\\n     Equivalences refinement          : ", set.refine_equivalences,
          "\\n     Numb of aligned equiv positions  : ", res.n_equiv_pos,
          "\\n     Numb of aligned equiv distances  : ", res.n_equiv_dist,
          "\\n     RMS before superposition         : ", res.rms_before,
          "\\n     RMS after superposition          : ", res.rms_after,
          "\\n     DRMS                             : ", res.drms,
          "\\n\\n     Distance cutoff                  : ", cut,
          "\\n     Numb of equiv cutoff positions   : ", res.n_cut_pos,
          "\\n     Numb of equiv cutoff distances   : ", res.n_cut_dist,
          "\\n     Cutoff RMS after superposition   : ", res.cut_rms,
          "\\n     Cutoff DRMS                      : ", res.cut_drms, "\\n"});
  log_routines::logout(report);
  if (set.do_superposition) {
    // The matrix is stored by columns, so its first row is elements 0, 3 and 6.
    const float* R = res.rotation;
    log_routines::logout("\\nX_new = Rotation * X  +  Translation\\n");
    log_routines::logout(format_routines::fformat("(a,3f10.4)", {"Rotation matrix   : ", R[0], R[3], R[6]}));
    log_routines::logout(format_routines::fformat("(a,3f10.4)", {"                    ", R[1], R[4], R[7]}));
    log_routines::logout(format_routines::fformat("(a,3f10.4)", {"                    ", R[2], R[5], R[8]}));
    log_routines::logout(format_routines::fformat(
        "(a,3f10.4)", {"Translation vector: ", res.translation[0], res.translation[1], res.translation[2]}));
  }
  // Reached on success only; an earlier return leaves the caller's result as it was.
  result = res;
}

}  // namespace superpose_module
