// Template-derived distance restraints.
#include "commands/restraints/r_distance_module.h"

#include <algorithm>
#include <vector>

#include "commands/restraints/spline_restraints_module.h"
#include "common/equiv_common.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/records/check_routines.h"
#include "routines/restraints/mdt_support_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/text/string_routines.h"
#include "memory/user_simloc.h"

namespace r_distance_module {

using memory_alignment::alignment;
using memory_libraries::libraries;

// Returns the 1-based position in names of the template atom that matches name, or 0 for none. The
// names are packed four characters each, count of them. getindsn adds the position to the
// residue's first atom to get an atom number.
int ieqvatm(std::string_view name, int model_type, int template_type, const char* names, int count,
            const libraries& libs) {
  const kor::ftext_list list(names, count, 4);
  // Equal types share their atom names, and an unknown type is not looked up in the equivalence
  // table, so in these cases the name itself is searched for.
  if (model_type == template_type || atom_residue_routines::is_unknown_res(model_type, libs) ||
      atom_residue_routines::is_unknown_res(template_type, libs))
    return string_routines::ifindword(name, list);
  // The equivalence table covers types 1..kor_neqvtyp; a differing pair outside it has no
  // equivalent atoms.
  if (model_type < 1 || template_type < 1 || model_type > kor_neqvtyp || template_type > kor_neqvtyp) return 0;
  // The list of the model's own residue type holds the model's names; the
  // name at the same position in the template type's list is its equivalent.
  const int n = std::min(equiv_common.natmeqv(model_type, template_type), kor_maxatmeqv);
  const std::string_view w = kor::trim_right(name);
  // The two lists run in parallel: if the name is third in the model's list against the template
  // type, the third name of the template's list against the model type is the one searched for. It
  // can still be absent from this residue, which gives 0.
  for (int p = 1; p <= n; ++p) {
    if (equiv_common.atmeqv(p, model_type, template_type).trimmed() == w)
      return string_routines::ifindword(equiv_common.atmeqv(p, template_type, model_type).view(), list);
  }
  return 0;
}

// Mean of the local similarities around the two template residues r1 and r2, so 0.6 and 0.8 give
// 0.7. A user function, when set, replaces the whole calculation. The value counts only when ierr
// is 0.
float distance_simloc(const alignment& aln, int r1, int r2, int t, const libraries& libs, energy_data& edat,
                      int& ierr) {
  ierr = 0;
  if (edat.user_distsimloc) {
    float v = 0.0f;
    ierr = user_distsimloc_eval(edat.user_distsimloc, const_cast<alignment*>(&aln), r1, r2, t, v);
    return v;
  }
  const int c = aln.nseq;
  const float s1 = mdt_support_routines::simloc(aln, r1, libs.rrwght, t, c, edat, libs, ierr);
  if (ierr != 0) return 0.0f;
  const float s2 = mdt_support_routines::simloc(aln, r2, libs.rrwght, t, c, edat, libs, ierr);
  if (ierr != 0) return 0.0f;
  return 0.5f * (s1 + s2);
}

namespace {

// indats[(t - 1) + nt * (k - 1)]: the template atom equivalent to the k-th
// atom of the selection in template t, 0 for none.
void getindsn(const memory_state_optimizer::energy_selection& sel, const alignment& aln, const memory_model::model& mdl,
              const libraries& libs, std::vector<int32_t>& indats) {
  const int nseq = aln.nseq, nt = nseq - 1;
  // Starts at 0 everywhere, so each continue below simply leaves "no equivalent" in place.
  indats.assign(static_cast<size_t>(nt) * std::max(sel.nsel, 1), 0);
  for (int k = 1; k <= sel.nsel; ++k) {
    const int a = sel.inds(k);
    if (a < 1 || a > mdl.cd.natm) continue;  // pseudo atoms have no template equivalent
    const int r = mdl.cd.iresatm(a);
    const int p = aln.invaln(r, nseq);
    if (p < 1) continue;
    for (int t = 1; t <= nt; ++t) {
      const int rt = aln.ialn(p, t);
      if (rt <= 0) continue;
      const auto& cd = aln.struc(t).cd;
      const int tres = aln.seq(t).nres;
      if (rt > tres) continue;
      const int f = cd.iatmr1(rt);
      const int c = atom_residue_routines::natmres(cd.iatmr1, rt, tres, cd.natm);
      if (f < 1 || c < 1) continue;
      // The name list starts at the residue's first atom f, four characters per atom: f = 9 starts
      // at character 32.
      const int q = ieqvatm(mdl.cd.atmnam(a), mdl.seq.irestyp(r), aln.seq(t).irestyp(rt),
                            cd.atmnam.data() + static_cast<size_t>(f - 1) * 4, c, libs);
      // With f = 9 and q = 3 the equivalent is template atom 11.
      if (q > 0) indats[static_cast<size_t>(t - 1) + static_cast<size_t>(nt) * (k - 1)] = f + q - 1;
    }
  }
}

}  // namespace

// Works in two passes. The first finds, template by template, which atom pairs come within the
// cut-off; the second gathers the template rows of each such pair, appends a restraint and
// finishes it. Empty selections or an alignment without templates return with ierr 0 and add
// nothing.
void r_distance(const settings& s, const memory_state_optimizer::energy_selection& sel2,
                const memory_state_optimizer::energy_selection& sel3, alignment& aln, memory_model::model& mdl,
                memory_restraints::restraints& rsr, energy_data& edat, const libraries& libs, int& ierr) {
  constexpr const char* routine = "r_distance";
  ierr = 0;
  if (sel2.nsel < 1 || sel3.nsel < 1) return;
  const int nseq = aln.nseq, nt = nseq - 1;
  if (nt < 1) return;
  std::vector<int32_t> ind2, ind3;
  getindsn(sel2, aln, mdl, libs, ind2);
  getindsn(sel3, aln, mdl, libs, ind3);
  auto eq2 = [&](int t, int i) { return ind2[static_cast<size_t>(t - 1) + static_cast<size_t>(nt) * (i - 1)]; };
  auto eq3 = [&](int t, int j) { return ind3[static_cast<size_t>(t - 1) + static_cast<size_t>(nt) * (j - 1)]; };

  // Candidate pairs (i, j) with a template distance at most the cut-off,
  // from a cell grid of each template's atoms.
  std::vector<std::vector<int>> cand(static_cast<size_t>(sel2.nsel) + 1);
  {
    // Keeps the grid's reach positive when the cut-off is 0; the distance test below still uses
    // the cut-off itself.
    const float reach = std::max(s.cutoff, 1.0e-3f);
    std::vector<int> head, next;  // template atom -> third-selection positions
    for (int t = 1; t <= nt; ++t) {
      const auto& cd = aln.struc(t).cd;
      const int n = cd.natm;
      if (n < 1) continue;
      head.assign(static_cast<size_t>(n) + 1, 0);
      next.assign(static_cast<size_t>(sel3.nsel) + 1, 0);
      // Several selected atoms can share one template atom, so they are chained. Going downwards
      // puts the lowest position at the head: positions 2 and 5 on atom 7 give head[7] = 2,
      // next[2] = 5, next[5] = 0.
      for (int j = sel3.nsel; j >= 1; --j) {
        const int tb = eq3(t, j);
        if (tb < 1 || tb > n) continue;
        next[j] = head[tb];
        head[tb] = j;
      }
      cell_grid_routines::cell_grid g;
      cell_grid_routines::build(g, cd.x.data(), cd.y.data(), cd.z.data(), n, reach);
      const float* x = cd.x.data();
      const float* y = cd.y.data();
      const float* z = cd.z.data();
      for (int i = 1; i <= sel2.nsel; ++i) {
        const int ta = eq2(t, i);
        if (ta < 1 || ta > n) continue;
        auto& list = cand[i];
        // The grid counts atoms from 0, the selection tables from 1.
        cell_grid_routines::for_each_near(g, ta - 1, [&](int q) {
          const int tb = q + 1;
          if (!head[tb]) return;
          const float d = algebra_routines::dist1(x[ta - 1], y[ta - 1], z[ta - 1], x[tb - 1], y[tb - 1], z[tb - 1]);
          // Written as a negated test so that a distance that is not a number is rejected too.
          if (!(d <= s.cutoff)) return;
          for (int j = head[tb]; j; j = next[j]) list.push_back(j);
        });
      }
    }
  }

  // Gap distances, computed once per template and position.
  std::vector<int> gapd(static_cast<size_t>(nt) * std::max(aln.naln, 1), -1);
  auto gap = [&](int p, int t) {
    // A position outside the alignment has no slot in the table and goes straight to igap.
    if (p < 1 || p > aln.naln) return mdt_support_routines::igap(p, t, nseq, aln.naln, aln.ialn);
    int& g = gapd[static_cast<size_t>(t - 1) * aln.naln + (p - 1)];
    if (g < 0) g = mdt_support_routines::igap(p, t, nseq, aln.naln, aln.ialn);
    return g;
  };
  const int lo = rsr.residue_span_range[0], hi = rsr.residue_span_range[1];
  std::vector<float> tab(static_cast<size_t>(nseq) * 10);
  restraint_routines::template_table tt{tab.data(), nseq};
  for (int i = 1; i <= sel2.nsel; ++i) {
    auto& list = cand[i];
    // Several templates can propose the same pair. Sorting and removing repeats gives one
    // restraint per pair, in an order that does not depend on how the grids were walked.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    const int a = sel2.inds(i);
    for (int j : list) {
      const int b = sel3.inds(j);
      if (a == b) continue;
      // Pseudo atoms cannot get here: getindsn gives them no equivalents, so they are never
      // candidates, and a and b are within the model's real atoms.
      const int ra = mdl.cd.iresatm(a), rb = mdl.cd.iresatm(b);
      if (!restraint_routines::covalent_dist_pept_sign(ra, rb, s.span_sign, lo, hi)) continue;
      const int pa = aln.invaln(ra, nseq), pb = aln.invaln(rb, nseq);
      int n = 0;
      // Every template with both atoms adds a row, not just those that proposed the pair. Rows are
      // numbered by n without holes.
      for (int t = 1; t <= nt; ++t) {
        const int ta = eq2(t, i), tb = eq3(t, j);
        if (ta <= 0 || tb <= 0) continue;
        // A non-zero equivalent is only set for an aligned residue, so pa, pb, ri and rj are all
        // at least 1 from here on.
        const int ri = aln.ialn(pa, t), rj = aln.ialn(pb, t);
        const auto& st = aln.struc(t);
        ++n;
        tt(n, 1) = algebra_routines::dist1(st.cd.x(ta), st.cd.y(ta), st.cd.z(ta), st.cd.x(tb), st.cd.y(tb), st.cd.z(tb));
        tt(n, 2) = 0.5f * (st.acc(ri) + st.acc(rj));
        tt(n, 3) = aln.fractglsim(t, nseq);
        tt(n, 6) = static_cast<float>(gap(pa, t));
        tt(n, 7) = static_cast<float>(gap(pb, t));
        // Mean of columns 6 and 7, which must therefore be filled first.
        tt(n, 4) = 0.5f * (tt(n, 6) + tt(n, 7));
        tt(n, 5) = distance_simloc(aln, ri, rj, t, libs, edat, ierr);
        if (ierr != 0) return;
      }
      int lo_atom = 0, hi_atom = 0;
      restraint_routines::intsrt(a, b, lo_atom, hi_atom);
      // The lookup takes the pair as ordered by intsrt; a result of 0 drops the pair. Without
      // buckets the test is skipped.
      if (mdl.hash.nbuckets > 0 && restraint_routines::gethash_noblk(lo_atom, hi_atom, mdl.hash, mdl.cd.natm) == 0)
        continue;
      bool accept = false;
      // One row within the cut-off is enough, and the others stay in: with a cut-off of 10,
      // distances 8 and 12 both go to addrsr_distance.
      for (int k = 1; k <= n && !accept; ++k) accept = tt(k, 1) <= s.cutoff;
      if (!accept) continue;
      restraint_routines::addrsr_distance(s.group, s.local, s.width_model, a, b, rsr, n, tt, s.width_offsets,
                                          s.gap_coefs, ierr);
      if (ierr != 0) return;
      int kept = 0;
      // Compression comes first and may leave nothing kept; the steps below then must not run, as
      // they act on whatever restraint is last.
      restraint_routines::rmbasis(s.threshold, kept, rsr, ierr);
      if (ierr != 0) return;
      if (!kept) continue;
      check_routines::chk_rsr_mean(rsr, rsr.ncsr, 40.0f, routine, ierr);
      if (ierr != 0) return;
      if (s.spline && rsr.itcsr(rsr.ispec(rsr.ncsr) + 1) > 1) {
        spline_restraints_module::splinelast(rsr, edat, s.spline_width, s.spline_min_points, s.spline_spacing,
                                             s.maxresf, ierr);
        if (ierr != 0) return;
      }
      // Checked last, so that it sees the restraint in its final form, splined or not.
      check_routines::chk_rsr_consistency(mdl.cd.natm, rsr, rsr.ncsr, routine, ierr);
      if (ierr != 0) return;
    }
  }
}

}  // namespace r_distance_module
