/*
 * Computes a model's objective function and, on request, its gradient, as the sum of restraint
 * energies and energy terms over the atoms. preppdf checks the model, the restraints and the
 * settings, then derives the tables, switch constants and pair-list choice in edat that objfunc
 * reads, so it has to succeed before objfunc is called. objfunc checks the coordinates, brings the
 * pair list up to date, clears the gradient and adds the terms one after another. Static
 * restraints and pairwise terms mostly meet in one dispatch on a header of integer words, a
 * parameter array and 1-based atom numbers. Gradients accumulate in dvx, dvy and dvz, energies in
 * the total and optionally in one slot per physical group, and failures travel back through ierr.
 */
#include "routines/objective/objective_function_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/restr_common.h"
#include "common/special_common.h"
#include "exported/check_inf_nan.h"
#include "routines/objective/user_terms_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_density.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_rigid_body.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "routines/density/em_routines.h"
#include "routines/objective/e_binormal_module.h"
#include "routines/objective/e_cosine_module.h"
#include "routines/objective/e_coulomb_module.h"
#include "routines/objective/e_factor_module.h"
#include "routines/objective/e_gauss_module.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/objective/e_lennard_module.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/e_symmetry_module.h"
#include "routines/saxs/saxs_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/flat_restraints_routines.h"
#include "common/io_routines.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "routines/topology/pseudo_atoms_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/objective/shell_routines.h"
#include "routines/objective/user_forms.h"
#if defined(KOR_EIGHT_LANES)
#include "routines/numerics/vector_lanes.h"
#endif

namespace objective_function_routines {

using restraint_routines::builtin_feature;
using restraint_routines::builtin_form;
using restraint_routines::restraint_header;

// Finds the parameters of restraint k, whose header starts at the 1-based word h1 of itcsr.
// Normally p points straight into pcsr. A spline with a single parameter is different: that number
// selects a shared array, and p and np are replaced by the array's data and length. With p[0] =
// 3.0, for instance, the result is arrays(3) and its n values.
void get_restraint_param(const memory_restraints::restraints& rsr, int k, int h1, const float*& p, int& np) {
  const int32_t* h = rsr.itcsr.data() + (h1 - 1);
  np = h[5];
  p = rsr.pcsr.data() + (rsr.ipcsr(k) - 1);
  if (np == 1 && h[0] == code(builtin_form::spline)) {
    int j = static_cast<int>(p[0]);
    // An array number outside 1 .. narrays yields a null pointer and zero parameters.
    // check_restraint recognises that state by the header's own count of 1 and reports message
    // 914, so the null has to be kept as the signal.
    if (j < 1 || j > rsr.narrays) {
      p = nullptr;
      np = 0;
      return;
    }
    const memory_vector::realvec& v = rsr.arrays(j);
    p = v.data.data();
    np = v.n;
  }
}

// Returns a view into indatm, not a copy, so the pointer holds as long as that array keeps its
// storage. Word 4 of the header, counted from 0, gives the number of atoms, and iatm(k) is the
// 1-based place of the first one.
void get_restraint_atoms(const memory_restraints::restraints& rsr, int k, int h1, const int*& atoms, int& n) {
  n = rsr.itcsr.data()[h1 - 1 + 4];
  atoms = rsr.indatm.data() + (rsr.iatm(k) - 1);
}

// ---- Checks of one restraint against its form ------------------------------

namespace {

// Returns true when parameters are missing, so a caller can leave at once. The need is a long
// because a spline table's size is a product that may exceed an int; it is cut to INT32_MAX for
// the message alone, after the comparison has been made.
bool too_few(int np, long need, int k, int form, const char* routine, int& ierr) {
  if (np >= need) return false;
  io_routines::wrtmsg(902, routine, {.I = {k, form, np, static_cast<int>(std::min<long>(need, INT32_MAX))}});
  ierr = 1;
  return true;
}

bool bad_sd(float sd, int k, const char* routine, int& ierr) {
  // Asking for sd > 0 rather than rejecting sd <= 0 matters for NaN: the comparison is then false,
  // and the value is reported like a zero or negative deviation.
  if (sd > 0.0f) return false;
  io_routines::wrtmsg(907, routine, {.I = {k}, .R = {sd}});
  ierr = 1;
  return true;
}

// One dimension of a spline table: closed flag, lower and upper end, spacing.
bool bad_spline_dim(const float* hd, int n, int d, int k, const char* routine, int& ierr) {
  bool closed = e_spline_module::spline_is_closed(hd[0]);
  // A dimension needs at least two points and a positive spacing; a NaN spacing fails the test
  // too. The two ends are compared for a closed spline alone, so an open one passes whatever its
  // ends are.
  if (n >= 2 && hd[3] > 0.0f && (!closed || hd[2] > hd[1])) return false;
  io_routines::wrtmsg(908, routine, {.I = {k, d, n}, .R = {hd[3], hd[1], hd[2]}});
  ierr = 1;
  return true;
}

}  // namespace

// Reports the first failure by a message and ierr = 1, and leaves ierr at 0 when the restraint can
// be evaluated. The order of the tests is part of the method: the header length comes before the
// words it covers, the feature count before the loop over features, and the parameter count before
// any parameter is read. The evaluation code relies on these tests and does not repeat them.
void check_restraint(const int32_t* header, int nheader, const int* atoms, int natm, const float* p, int np,
                     int natm_all, int nphycns, int k, const char* routine, int& ierr) {
  ierr = 0;
  if (nheader < 7) {
    io_routines::wrtmsg(901, routine, {.I = {k, nheader, 1}});
    ierr = 1;
    return;
  }
  restraint_header h{header, nheader};
  int form = h.form(), nf = h.nfeat();
  // Features a built-in form needs at least (a fixed count, or 1).
  const int nfeat_form = h.user_form() ? 1 : std::max(restraint_routines::traits(h.builtin()).features, 1);
  if (nf < nfeat_form) {
    io_routines::wrtmsg(905, routine, {.I = {k, form, nfeat_form, nf}});
    ierr = 1;
    return;
  }
  // The feature count has just been read from the header itself, so the length is tested a second
  // time for that many features. The loops below read header[3 * f + 3], which for a second
  // feature is already header[9], beyond the seven words assured so far.
  if (nheader < restraint_header::length_for(nf)) {
    io_routines::wrtmsg(901, routine, {.I = {k, nheader, nf}});
    ierr = 1;
    return;
  }
  if (h.group() < 1 || h.group() > nphycns) {
    io_routines::wrtmsg(906, routine, {.I = {k, h.group(), nphycns}});
    ierr = 1;
    return;
  }
  // Atoms of each feature, and the atom indices.
  int claimed = 0;
  // The header states the atom counts of the second and later features; the first feature gets
  // what is left. With 8 atoms and a second feature of 4, the first has 8 - 4 = 4. If the later
  // features claim more than natm, the first count turns negative and the n >= 0 test below
  // rejects it.
  for (int f = 2; f <= nf; ++f) claimed += header[3 * f + 3];
  for (int f = 1; f <= nf; ++f) {
    int n = f == 1 ? natm - claimed : header[3 * f + 3];
    int code = h.feature(f);
    int need = features_routines::feature_atom_count(code);
    // Both angles of a binormal restraint are held to four atoms whatever their feature codes
    // would ask for. The function code() is written with its namespace here because the local
    // variable code hides it inside this loop.
    if (form == restraint_routines::code(builtin_form::multi_binormal) && f <= 2) need = 4;
    // A positive need is an exact count, while zero or a negative need is a minimum with its sign
    // turned. A need of 4 takes four atoms and no other number, -3 takes three or more, and 0
    // takes any number including none.
    bool ok = n >= 0 && (need > 0 ? n == need : n >= -need);
    if (!ok) {
      io_routines::wrtmsg(903, routine, {.I = {k, f, code, n, need < 0 ? -need : need}});
      ierr = 1;
      return;
    }
  }
  for (int i = 0; i < natm; ++i) {
    if (atoms[i] < 1 || atoms[i] > natm_all) {
      io_routines::wrtmsg(904, routine, {.I = {k, atoms[i], natm_all}});
      ierr = 1;
      return;
    }
  }
  // Parameters of the form.
  if (form == code(builtin_form::spline) && h.npar() == 1 && p == nullptr) {
    io_routines::wrtmsg(914, routine, {.I = {k}});
    ierr = 1;
    return;
  }
  // A user form ends its checks here: the header, features, group and atoms have been tested, but
  // the meaning of its parameters is not known to this function.
  int n = h.modality();
  if (h.user_form()) return;
  switch (h.builtin()) {
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic:
      if (too_few(np, 2, k, form, routine, ierr)) return;
      bad_sd(p[1], k, routine, ierr);
      return;
    case builtin_form::multi_gaussian:
      // With n modes the deviations are the last third of the parameters: for n = 2 six values are
      // needed and p[4] and p[5] must be positive. A modality below 1 still asks for three values,
      // and the loop then tests none of them.
      if (too_few(np, 3L * std::max(n, 1), k, form, routine, ierr)) return;
      for (int i = 0; i < n; ++i)
        if (bad_sd(p[2 * n + i], k, routine, ierr)) return;
      return;
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::cosine:
      too_few(np, 2, k, form, routine, ierr);
      return;
    case builtin_form::factor:
      too_few(np, 1, k, form, routine, ierr);
      return;
    case builtin_form::multi_binormal: {
      // For n modes the layout is n weights, 2n values not tested here, n pairs of deviations and
      // n correlations. With n = 2 the deviations are p[6] to p[9] and the correlations p[10] and
      // p[11], which makes twelve values.
      if (too_few(np, 6L * std::max(n, 1), k, form, routine, ierr)) return;
      float wsum = 0.0f;
      for (int i = 1; i <= n; ++i) {
        float s1 = p[3 * n + 2 * i - 2], s2 = p[3 * n + 2 * i - 1], rho = p[5 * n + i - 1];
        if (bad_sd(s1, k, routine, ierr) || bad_sd(s2, k, routine, ierr)) return;
        // The correlation must lie strictly between -1 and 1, since 1 - rho^2 is a divisor in the
        // bivariate normal density and vanishes at either end. Both conditions are negated
        // comparisons so that a NaN is refused as well.
        if (!(rho > -1.0f && rho < 1.0f) || !(p[i - 1] >= 0.0f)) {
          io_routines::wrtmsg(909, routine, {.I = {k, i}});
          ierr = 1;
          return;
        }
        wsum += p[i - 1];
      }
      // Single weights may be 0, but their sum may not, or no mode would be left to contribute.
      // Mode number 0 in the message tells this case from a fault in one particular mode.
      if (!(wsum > 0.0f)) {
        io_routines::wrtmsg(909, routine, {.I = {k, 0}});
        ierr = 1;
      }
      return;
    }
    case builtin_form::spline: {
      if (nf == 1) {
        // The six leading values are assured first because bad_spline_dim reads four of them. The
        // table itself then takes two values per point, so ten points need 2 * 10 + 6 = 26
        // parameters.
        if (too_few(np, 6, k, form, routine, ierr)) return;
        if (bad_spline_dim(p, n, 1, k, routine, ierr)) return;
        too_few(np, 2L * n + 6, k, form, routine, ierr);
        return;
      }
      // A table over several features opens with six values per dimension, followed by nf + 1
      // values at each grid point. Two dimensions of 10 and 20 points need 6 * 2 + 3 * 200 = 612
      // parameters. The dimension headers are assured before the loop steps through them.
      if (too_few(np, 6L * nf, k, form, routine, ierr)) return;
      long ntot = 1;
      for (int d = 1; d <= nf; ++d) {
        int nd = h.modality(d);
        if (bad_spline_dim(p + 6 * (d - 1), nd, d, k, routine, ierr)) return;
        ntot = std::min<long>(ntot * nd, 1L << 40);
      }
      too_few(np, 6L * nf + (nf + 1L) * ntot, k, form, routine, ierr);
      return;
    }
  }
}

// ---- Dispatch of one restraint -----------------------------------------------

float featpdf(float w, const float* feat, const int32_t* header, int nheader, int np, const float* p,
              const energy_data& edat, int& ierr) {
  static kor::scratch<float> workbuf;
  const restraint_header h{header, nheader};
  // The work space grows with the number of modes: modality 2 asks for 5 * 2 + 1 = 11 floats.
  // Modality 0 would give 1, which is raised to 3 for the forms that have no modes but are handed
  // the space too.
  float* work = workbuf.get(std::max(5 * h.modality() + 1, 3));
  ierr = 0;
  if (h.user_form()) return user_forms::user_form(w, feat, h.nfeat(), p, np, header, nheader, ierr);
  switch (h.builtin()) {
    case builtin_form::lower_bound:
      return e_harmonic_module::leftharmonic(w, feat, h.feature(), p, np, ierr);
    case builtin_form::upper_bound:
      return e_harmonic_module::rightharmonic(w, feat, h.feature(), p, np, ierr);
    case builtin_form::harmonic:
      return e_harmonic_module::harmonic(w, feat, h.feature(), p, np, work[0], ierr);
    case builtin_form::multi_gaussian:
      return e_gauss_module::gauss(w, feat, h.feature(), h.modality(), p, np, work, ierr);
    case builtin_form::lennard_jones:
      return e_lennard_module::lennard(w, feat, p, np, edat.lennard_jones_switch[0], edat.lennard_jones_switch[1],
                                       edat.lennard_switch_coef[0], work);
    case builtin_form::coulomb:
      return e_coulomb_module::coulomb(w, feat, p, np, edat.coulomb_switch[0], edat.coulomb_switch[1],
                                       edat.coulomb_switch_coef[0], edat.coulomb_factor, work);
    case builtin_form::cosine:
      return e_cosine_module::cosine(w, feat, h.modality(), p, np);
    case builtin_form::factor:
      return e_factor_module::e_factor(w, feat, p, np);
    case builtin_form::multi_binormal:
      return e_binormal_module::binormal(w, feat, h.modality(), p, np, work);
    case builtin_form::spline:
      return e_spline_module::spline(w, feat, h.nfeat(), p, np, header, nheader);
  }
  // Reaching this point is undefined behaviour, not an error return, so a new built-in form
  // without a case above would not be reported.
  __builtin_unreachable();  // user_form() took every other code
}

namespace {
// The dispatch of featpdf2 to the restraint's form, on its atoms'
// coordinates (the dynamic terms' pairs take it directly).
inline float dispatch2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm,
                       const float* p, int np, const energy_data& edat, const float* x, const float* y,
                       const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  int nat = mdl.cd.natmall;
  // The header view has to describe nheader words that exist. No checks are made here, because
  // this runs once per restraint or pair: the tests belong to the set-up.
  const restraint_header h{header, nheader};
  if (h.user_form())
    return user_forms::user_form2(deriv, h.nfeat(), w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                  nheader, ierr);
  switch (h.builtin()) {
    case builtin_form::lower_bound:
      return e_harmonic_module::leftharmonic2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz,
                                              header, nheader, ierr);
    case builtin_form::upper_bound:
      return e_harmonic_module::rightharmonic2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz,
                                               header, nheader, ierr);
    case builtin_form::harmonic:
      return e_harmonic_module::harmonic2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                          nheader, ierr);
    case builtin_form::multi_gaussian:
      return e_gauss_module::gauss2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                    nheader, h.modality(), ierr);
    case builtin_form::lennard_jones:
      // Both switch coefficients are passed here, where featpdf hands over just the first. They
      // come from switch_constants, as do the Coulomb ones below, so preppdf must have run before
      // a switched form is evaluated.
      return e_lennard_module::lennard2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl,
                                        edat.lennard_jones_switch[0], edat.lennard_jones_switch[1],
                                        edat.lennard_switch_coef[0], edat.lennard_switch_coef[1], dvx, dvy, dvz,
                                        header, nheader, ierr);
    case builtin_form::coulomb:
      return e_coulomb_module::coulomb2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, edat.coulomb_switch[0],
                                        edat.coulomb_switch[1], edat.coulomb_switch_coef[0], edat.coulomb_factor,
                                        edat.coulomb_switch_coef[1], dvx, dvy, dvz, header, nheader, ierr);
    case builtin_form::cosine:
      return e_cosine_module::cosine2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                      nheader, ierr);
    case builtin_form::factor:
      return e_factor_module::e_factor2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                        nheader, ierr);
    case builtin_form::multi_binormal:
      return e_binormal_module::binormal2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                          nheader, h.modality(), ierr);
    case builtin_form::spline:
      return e_spline_module::spline2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                      nheader, ierr);
  }
  __builtin_unreachable();  // user_form() took every other code
}

// A restraint on a dihedral near a straight bond angle, damped (features_
// routines::restraint_damping): its energy E times s, and with deriv the
// gradient s grad E + E grad s, from the form's gradient alone (the atoms'
// gradient held aside for it).
float damped_form2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm,
                   const float* p, int np, const energy_data& edat, const float* x, const float* y, const float* z,
                   memory_model::model& mdl, float* dvx, float* dvy, float* dvz, float s, const float* sx,
                   const float* sy, const float* sz, int& ierr) {
  // The plain energy is needed first, as it is a factor of the second part of the product rule.
  // Without a gradient, or after a failure, s * E is the whole answer and the gradient arrays need
  // no handling.
  const float e = dispatch2(false, w, header, nheader, atoms, natm, p, np, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
  if (ierr != 0 || !deriv) return s * e;
  // The forms add to whatever the gradient arrays hold, so the values gathered so far are set
  // aside in order to isolate what this restraint contributes.
  std::vector<float> held(3 * static_cast<size_t>(natm));
  for (int i = 0; i < natm; ++i) {
    const int a = atoms[i] - 1;
    held[3 * i] = dvx[a], held[3 * i + 1] = dvy[a], held[3 * i + 2] = dvz[a];
  }
  // Clearing waits until every listed atom has been saved. If saving and clearing shared one loop,
  // an atom listed twice would be saved the second time as zero, and its earlier gradient would be
  // lost when the values are put back.
  for (int i = 0; i < natm; ++i) dvx[atoms[i] - 1] = dvy[atoms[i] - 1] = dvz[atoms[i] - 1] = 0.0f;
  dispatch2(true, w, header, nheader, atoms, natm, p, np, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
  // The form's contribution to each atom (an atom listed twice once), then
  // what was held, plus s times it.
  std::vector<float> own(held.size());
  for (int i = 0; i < natm; ++i) {
    const int a = atoms[i] - 1;
    own[3 * i] = dvx[a], own[3 * i + 1] = dvy[a], own[3 * i + 2] = dvz[a];
  }
  for (int i = natm - 1; i >= 0; --i) {
    const int a = atoms[i] - 1;
    dvx[a] = held[3 * i], dvy[a] = held[3 * i + 1], dvz[a] = held[3 * i + 2];
  }
  // An atom listed twice has its full contribution in both of its slots of own, so it is added at
  // its first place and skipped afterwards. With s = 0.5, a held value of 2 and a contribution of
  // 4, the result is 2 + 0.5 * 4 = 4; adding it at both places would give 6.
  for (int i = 0; i < natm; ++i) {
    bool first = true;
    for (int j = 0; j < i; ++j) first = first && atoms[j] != atoms[i];
    if (!first) continue;
    const int a = atoms[i] - 1;
    dvx[a] += s * own[3 * i], dvy[a] += s * own[3 * i + 1], dvz[a] += s * own[3 * i + 2];
  }
  // This is the E grad s part. Unlike own, the arrays sx, sy and sz are passed as they stand, one
  // entry per place in the atom list, together with the whole list. An energy of 0 makes this part
  // vanish, so the call is skipped.
  if (ierr == 0 && e != 0.0f) features_routines::add_gradient(e, atoms, natm, sx, sy, sz, dvx, dvy, dvz);
  return s * e;
}

// featpdf2, inlined into the loop of the static restraints: the form's
// dispatch, damped where a dihedral of the restraint lies beside a straight
// bond angle.
inline float restraint2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm,
                        const float* p, int np, const energy_data& edat, const float* x, const float* y,
                        const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  constexpr int kMostAtoms = 64;
  float s = 1.0f, sx[kMostAtoms], sy[kMostAtoms], sz[kMostAtoms];
  // The atom count is tested before the call because the three arrays hold 64 entries. A restraint
  // with more atoms is evaluated without damping. restraint_damping tells by its result whether s
  // and its gradient are to be used.
  const bool damped =
      natm <= kMostAtoms && features_routines::restraint_damping(x, y, z, header, nheader, atoms, natm, s, sx, sy, sz);
  if (damped) [[unlikely]]
    return damped_form2(deriv, w, header, nheader, atoms, natm, p, np, edat, x, y, z, mdl, dvx, dvy, dvz, s, sx, sy,
                        sz, ierr);
  return dispatch2(deriv, w, header, nheader, atoms, natm, p, np, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
}
}  // namespace

// Gives callers outside this unit the same evaluation, damping included, that the loop over static
// restraints uses. The gradient is added to dvx, dvy and dvz, so the caller clears them beforehand
// if it wants this restraint alone.
float featpdf2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm, const float* p,
               int np, const energy_data& edat, const float* x, const float* y, const float* z,
               memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  return restraint2(deriv, w, header, nheader, atoms, natm, p, np, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
}

// ---- Static restraints -----------------------------------------------------------

namespace {
// The total with group energies is taken over all group slots, whatever was in them before. The
// slots must therefore be zero when the static restraints start, as objfunc sees to.
float sum_of_groups(const float* group_energies, int nphycns) {
  float total = 0.0f;
  for (int t = 0; t < nphycns; ++t) total += group_energies[t];
  return total;
}

// featpdf_static, from the flat tables when they are current (tables).
float static_restraints(bool tables, bool deriv, bool want_groups, float* group_energies, int nphycns,
                        const energy_data& edat, const float* schedule_scale, const float* x, const float* y,
                        const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                        const memory_restraints::restraints& rsr, int& ierr) {
  ierr = 0;
  float total = 0.0f;
  if (tables) {
    flat_restraints_routines::evaluate(deriv, want_groups, group_energies, edat, schedule_scale, x, y, z, mdl, dvx, dvy,
                                       dvz, rsr, total, ierr);
    // After a failure the sum over the groups is not formed, and 0 is returned in its place.
    // Callers have to look at ierr before using the energy.
    if (ierr != 0) return want_groups ? 0.0f : total;
    return want_groups ? sum_of_groups(group_energies, nphycns) : total;
  }
  const int32_t* itcsr = rsr.itcsr.data();
  const int32_t* ispec = rsr.ispec.data();
  const int32_t* indcsr = rsr.indcsr.data();
  int ncsr = rsr.ncsr, nsel = rsr.nselcsr;
  for (int i = 1; i <= nsel; ++i) {
    int k = indcsr[i - 1];
    // The picked list holds restraint numbers, not positions. A number outside 1 .. ncsr would
    // index ispec beyond its end, so the evaluation stops with message 565.
    if (k < 1 || k > ncsr) {
      io_routines::wrtmsg(565, "featpdf_static", {.I = {ncsr, nsel, i, k}});
      ierr = 1;
      return want_groups ? 0.0f : total;
    }
    int h1 = ispec[k - 1];
    // Headers lie end to end, so one ends just before the next begins, and the last ends at ntcsr.
    // With starts 1 and 8 and ntcsr = 17, restraint 1 has words 1 to 7 and restraint 2 has words 8
    // to 17, ten in number.
    int h2 = k == ncsr ? rsr.ntcsr : ispec[k] - 1;
    // The fourth word is the 1-based physical group. It selects both the scale factor and the
    // energy slot, which is why check_restraint confines it to 1 .. nphycns.
    int t = itcsr[h1 - 1 + 3];
    const float* p;
    int np;
    get_restraint_param(rsr, k, h1, p, np);
    const int* atoms;
    int natm;
    get_restraint_atoms(rsr, k, h1, atoms, natm);
    float e = restraint2(deriv, schedule_scale[t - 1], itcsr + (h1 - 1), h2 - h1 + 1, atoms, natm, p, np, edat, x,
                         y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr != 0) return want_groups ? 0.0f : total;
    // With groups the energies are summed per group first and joined at the end; without them they
    // are added in restraint order. The two float totals may differ in their last digits, because
    // the order of rounding differs.
    if (want_groups)
      group_energies[t - 1] += e;
    else
      total += e;
  }
  return want_groups ? sum_of_groups(group_energies, nphycns) : total;
}
}  // namespace

// Asks on each call whether the flat tables still match rsr and falls back on the loop over the
// packed arrays if they do not. objfunc has already settled that question and calls
// static_restraints directly.
float featpdf_static(bool deriv, bool want_groups, float* group_energies, int nphycns, const energy_data& edat,
                     const float* schedule_scale, const float* x, const float* y, const float* z,
                     memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                     const memory_restraints::restraints& rsr, int& ierr) {
  return static_restraints(flat_restraints_routines::current(rsr, nphycns), deriv, want_groups, group_energies,
                           nphycns, edat, schedule_scale, x, y, z, mdl, dvx, dvy, dvz, rsr, ierr);
}

// ---- The dynamic terms ----------------------------------------------------------

namespace {
// Headers of the pseudo-restraints on a pair's distance (their atom and
// parameter counts are passed beside the header).
constexpr restraint_routines::header_words pair_header(builtin_form form, int group) {
  return restraint_routines::make_header(
      {.form = code(form), .modality = 0, .feature = code(builtin_feature::distance), .group = group});
}
// The groups 5, 7 and 6 match the slots 4, 6 and 5 that the pair functions read from
// schedule_scale, one lower because the arrays start at 0. A change of group has to be made in
// both places.
constexpr restraint_routines::header_words kSphereHeader = pair_header(builtin_form::lower_bound, 5);
constexpr restraint_routines::header_words kCoulombHeader = pair_header(builtin_form::coulomb, 7);
constexpr restraint_routines::header_words kLennardHeader = pair_header(builtin_form::lennard_jones, 6);

// The header and parameters of group restraint k.
struct group_restraint {
  // These pointers look into the group restraint tables and own nothing, so the struct must not
  // outlive a change of those tables' storage.
  const int32_t* header;
  int nheader;
  const float* p;
  int np;
};
// Group restraints use the same end-to-end header layout as static ones, with ntacsr closing the
// last header. k has to lie in 1 .. nacsr, which the callers ensure by dropping numbers of 0 or
// less or by looping over that range.
inline group_restraint group_restraint_of(const memory_group_restraints::group_restraints& g, int k) {
  int h1 = g.ispec(k);
  int h2 = k == g.nacsr ? g.ntacsr : g.ispec(k + 1) - 1;
  const int32_t* h = &g.itacsr(h1);
  int np = h[5];
  const float* p = g.pacsr.data() + (g.ipacsr(k) - g.pacsr.lb());
  return {h, h2 - h1 + 1, p, np};
}
}  // namespace

float vdwdyn(bool deriv, const int32_t* pair, const float* svdwcnt, const float* schedule_scale,
             const energy_data& edat, const float* x, const float* y, const float* z, memory_model::model& mdl,
             float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  const int32_t* t = mdl.iatttyp.data();
  float ri = svdwcnt[t[pair[0] - 1] - 1], rj = svdwcnt[t[pair[1] - 1] - 1];
  float w = schedule_scale[4];
  if (ri < 1.0e-4f || rj < 1.0e-4f || w == 0.0f) return 0.0f;
  float p[2] = {ri + rj, edat.sphere_stdv};
  return dispatch2(deriv, w, kSphereHeader.w, kSphereHeader.len, pair, 2, p, 2, edat, x, y, z, mdl, dvx, dvy, dvz,
                   ierr);
}

namespace {
// The energies of n soft-sphere pairs added in order, as the scalar loop
// adds each pair's.
template <bool G>
inline void add_sphere_energies(const float* ens, int n, float* group_energies, float& total) {
  // Float addition depends on its order. Summing the lanes first and adding one subtotal would be
  // quicker, but would change the last digits against the scalar loop, so the lanes are added
  // singly. The detour through e mirrors how featpdf_non_bonded builds a pair's energy from 0.
  for (int p = 0; p < n; ++p) {
    if constexpr (G) group_energies[4] += ens[p];
    float e = 0.0f;
    e += ens[p];
    total += e;
  }
}

#if defined(KOR_EIGHT_LANES)
// sphere_pairs' four-lane loop eight pairs at a time (pairs k .. npairs - 1
// while whole eights go; returns the first pair left), on the processors
// that have AVX2: the same operations lane by lane, each pair's gradient
// and energy then added in order.
template <bool D, bool G>
[[gnu::target("avx2")]] int sphere_pairs_by_eight(const int32_t* iap, int k, int npairs, float* group_energies,
                                                  const int32_t* t, const float* svdwcnt, float wrt, float sd,
                                                  const float* x, const float* y, const float* z, float* dvx,
                                                  float* dvy, float* dvz, float& out) {
  float total = out;
  const __m256 radius_min = _mm256_set1_ps(1.0e-4f), vwrt = _mm256_set1_ps(wrt), vsd = _mm256_set1_ps(sd);
  for (; k + 8 <= npairs; k += 8) {
    const int32_t* pr = iap + 2 * k;
    int ia[8], ib[8];
    // The pair list stores two 1-based atom numbers per pair, side by side. They are split into
    // first and second atoms and lowered by 1, so they can serve as offsets into the coordinates.
    for (int p = 0; p < 8; ++p) ia[p] = pr[2 * p] - 1, ib[p] = pr[2 * p + 1] - 1;
    vector_lanes::f32<8>::v xa, ya, za, xb, yb, zb;
    vector_lanes::gather<8>(x, ia, xa), vector_lanes::gather<8>(y, ia, ya), vector_lanes::gather<8>(z, ia, za);
    vector_lanes::gather<8>(x, ib, xb), vector_lanes::gather<8>(y, ib, yb), vector_lanes::gather<8>(z, ib, zb);
    float rad_i[8], rad_j[8];
    for (int p = 0; p < 8; ++p) rad_i[p] = svdwcnt[t[ia[p]] - 1], rad_j[p] = svdwcnt[t[ib[p]] - 1];
    const __m256 ri = _mm256_loadu_ps(rad_i), rj = _mm256_loadu_ps(rad_j);
    // The lower bound at the sum of the radii, both of at least 1.0e-4.
    const __m256 radii =
        _mm256_andnot_ps(_mm256_or_ps(_mm256_cmp_ps(ri, radius_min, _CMP_LT_OQ), _mm256_cmp_ps(rj, radius_min, _CMP_LT_OQ)),
                         _mm256_castsi256_ps(_mm256_set1_epi32(-1)));
    // radii is a lane mask, all bits set where neither radius is below 1.0e-4. It takes the place
    // of vdwdyn's early return, which one lane cannot make while the other seven go on.
    const e_harmonic_module::distance_bounds8 q = e_harmonic_module::distance_bounds_by_eight<-1, D>(
        xa, ya, za, xb, yb, zb, _mm256_add_ps(ri, rj), vsd, vwrt, radii);
    // The gradients go through plain arrays and are added pair by pair. One atom may occur in
    // several of the eight pairs, and a straight vector store would then keep one of its
    // contributions and drop the others.
    if (D && q.active) {
      alignas(32) float fx[8], fy[8], fz[8];
      _mm256_store_ps(fx, q.gx);
      _mm256_store_ps(fy, q.gy);
      _mm256_store_ps(fz, q.gz);
      e_harmonic_module::add_distance_gradients(fx, fy, fz, q.active, 8, ia, ib, dvx, dvy, dvz);
    }
    alignas(32) float ens[8];
    _mm256_store_ps(ens, q.energy);
    add_sphere_energies<G>(ens, 8, group_energies, total);
  }
  out = total;
  return k;
}
#endif

// The soft-sphere term over the whole pair list where it is the only pair
// term: vdwdyn's arithmetic (the lower bound on the distance) pair by pair,
// each pair's energy added to the total as featpdf_non_bonded returns it.
template <bool D, bool G>
void sphere_pairs(const int32_t* iap, int npairs, float* group_energies, const energy_data& edat,
                  const float* schedule_scale, const float* x, const float* y, const float* z,
                  const memory_model::model& mdl, float* dvx, float* dvy, float* dvz, const float* svdwcnt,
                  float& out) {
  // The running total in a register: the gradient's stores cannot reach it.
  float total = out;
  const int32_t* t = mdl.iatttyp.data();
  const float w = schedule_scale[4];
  // The weight and RT are multiplied once, before the loops, and all three loops use this same
  // product, so their rounding agrees.
  const float wrt = w * e_harmonic_module::RT;
  const float sd = edat.sphere_stdv;
  // One counter runs through all the loops, each continuing where the last stopped. With 23 pairs
  // and eight lanes available, the first loop takes 16, the four-lane loop 4 and the scalar loop
  // the remaining 3.
  int k = 0;
#if defined(__SSE2__)
  // Four pairs at a time where the term counts: the scalar loop's
  // operations lane by lane, then each pair's gradient and energy in order.
  if (w != 0.0f) {
#if defined(KOR_EIGHT_LANES)
    if (e_harmonic_module::has_eight_lanes())
      k = sphere_pairs_by_eight<D, G>(iap, k, npairs, group_energies, t, svdwcnt, wrt, sd, x, y, z, dvx, dvy, dvz,
                                      total);
#endif
    const __m128 radius_min = _mm_set1_ps(1.0e-4f), vwrt = _mm_set1_ps(wrt), vsd = _mm_set1_ps(sd);
    // SSE2 has no gather instruction, so the four values are loaded one by one and packed.
    auto gather = [](const float* q, const int* i) { return _mm_setr_ps(q[i[0]], q[i[1]], q[i[2]], q[i[3]]); };
    for (; k + 4 <= npairs; k += 4) {
      const int32_t* pr = iap + 2 * k;
      const int ia[4] = {pr[0] - 1, pr[2] - 1, pr[4] - 1, pr[6] - 1};
      const int ib[4] = {pr[1] - 1, pr[3] - 1, pr[5] - 1, pr[7] - 1};
      const __m128 ri = _mm_setr_ps(svdwcnt[t[ia[0]] - 1], svdwcnt[t[ia[1]] - 1], svdwcnt[t[ia[2]] - 1],
                                    svdwcnt[t[ia[3]] - 1]);
      const __m128 rj = _mm_setr_ps(svdwcnt[t[ib[0]] - 1], svdwcnt[t[ib[1]] - 1], svdwcnt[t[ib[2]] - 1],
                                    svdwcnt[t[ib[3]] - 1]);
      // The lower bound at the sum of the radii, both of at least 1.0e-4.
      const __m128 radii = _mm_andnot_ps(_mm_or_ps(_mm_cmplt_ps(ri, radius_min), _mm_cmplt_ps(rj, radius_min)),
                                         _mm_castsi128_ps(_mm_set1_epi32(-1)));
      const e_harmonic_module::distance_bounds4 q = e_harmonic_module::distance_bounds_by_four<-1, D>(
          gather(x, ia), gather(y, ia), gather(z, ia), gather(x, ib), gather(y, ib), gather(z, ib),
          _mm_add_ps(ri, rj), vsd, vwrt, radii);
      if (D && q.active) e_harmonic_module::add_distance_gradients(q, ia, ib, dvx, dvy, dvz);
      alignas(16) float ens[4];
      _mm_store_ps(ens, q.energy);
      add_sphere_energies<G>(ens, 4, group_energies, total);
    }
  }
#endif
  // Takes the pairs that do not fill a vector, and the whole list where SSE2 is absent or the
  // weight is 0. In the latter case each pair adds 0, so the result matches the pairwise route.
  for (; k < npairs; ++k) {
    const int32_t* pair = iap + 2 * k;
    const float ri = svdwcnt[t[pair[0] - 1] - 1], rj = svdwcnt[t[pair[1] - 1] - 1];
    float en = 0.0f;
    // This is vdwdyn's test for leaving early, negated as a whole. Turning the single comparisons
    // round instead would treat a NaN radius differently.
    if (!(ri < 1.0e-4f || rj < 1.0e-4f || w == 0.0f)) {
      const float v = features_routines::pair_distance(x, y, z, pair);
      float zd = 0.0f;
      bool active;
      // The second argument is the distance minus the bound: 3.0 against 3.2 gives -0.2, the
      // violated side, which -1 selects. active reports whether the bound is in force, so the
      // distance derivatives are worked out for those pairs alone.
      en = e_harmonic_module::bound_energy(wrt, v - (ri + rj), sd, -1, zd, active);
      if (D && active) {
        float dx[2], dy[2], dz[2];
        features_routines::pair_distance_derivatives(x, y, z, pair, v, dx, dy, dz);
        features_routines::add_gradient(e_harmonic_module::bound_gradient(wrt, zd, sd), pair, 2, dx, dy, dz, dvx,
                                        dvy, dvz);
      }
    }
    if constexpr (G) group_energies[4] += en;
    float e = 0.0f;
    e += en;
    total += e;
  }
  out = total;
}
}  // namespace

// The form's two parameters are the atoms' charges, copied into a local array so that the pair
// looks like a restraint to dispatch2. A zero factor returns before the charges are read. Cut-offs
// and the prefactor come from edat.
float couldyn(bool deriv, const int32_t* pair, const float* schedule_scale, const energy_data& edat, const float* x,
              const float* y, const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
              int& ierr) {
  ierr = 0;
  float w = schedule_scale[6];
  if (w == 0.0f) return 0.0f;
  const float* q = mdl.charge.data();
  float p[2] = {q[pair[0] - 1], q[pair[1] - 1]};
  return dispatch2(deriv, w, kCoulombHeader.w, kCoulombHeader.len, pair, 2, p, 2, edat, x, y, z, mdl, dvx, dvy, dvz,
                   ierr);
}

float lnrddyn(bool deriv, const int32_t* pair, const float* aij, const float* bij, int ntypes,
              const float* schedule_scale, const energy_data& edat, const float* x, const float* y, const float* z,
              memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  float w = schedule_scale[5];
  if (w == 0.0f) return 0.0f;
  const int32_t* t = mdl.iatttyp.data();
  // The tables are stored with the first type running fastest. With 10 types, types 3 and 5 give
  // (3 - 1) + 10 * (5 - 1) = 42. The product is formed as a long, and ntypes must be the size the
  // tables were allocated with.
  long k = (t[pair[0] - 1] - 1) + static_cast<long>(ntypes) * (t[pair[1] - 1] - 1);
  float p[2] = {aij[k], bij[k]};
  return dispatch2(deriv, w, kLennardHeader.w, kLennardHeader.len, pair, 2, p, 2, edat, x, y, z, mdl, dvx, dvy, dvz,
                   ierr);
}

// Looks the pair's two classes up in a table of restraint numbers; a class or a number of 0 or
// less means that no restraint applies. The other pair terms return early at factor 0, but this
// one is evaluated at any factor, and pair_list_read counts it as a reader of the list
// accordingly.
float anydyn(bool deriv, const int32_t* pair, const memory_group_restraints::group_restraints& gprsr,
             const float* schedule_scale, const energy_data& edat, const float* x, const float* y, const float* z,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  const int32_t* cls = mdl.iatta.data();
  int ci = cls[pair[0] - 1], cj = cls[pair[1] - 1];
  if (ci <= 0 || cj <= 0) return 0.0f;
  int k = gprsr.iarsr2(ci, cj);
  if (k <= 0) return 0.0f;
  group_restraint r = group_restraint_of(gprsr, k);
  return dispatch2(deriv, schedule_scale[30], r.header, r.nheader, pair, 2, r.p, r.np, edat, x, y, z, mdl, dvx, dvy,
                   dvz, ierr);
}

// Adds the pair terms that are switched on, in a fixed order that sphere_pairs must agree with
// when it stands in for this function. If a term fails, the sum of the earlier ones is returned
// and its own energy goes into neither the sum nor the group slot; the caller tells this from
// ierr.
float featpdf_non_bonded(bool deriv, const int32_t* pair, bool want_groups, float* group_energies, int /*nphycns*/,
                         const energy_data& edat, const float* schedule_scale, const float* x, const float* y,
                         const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                         const float* aij, const float* bij, const float* svdwcnt, int ntypes,
                         const memory_group_restraints::group_restraints* gprsr, int& ierr) {
  ierr = 0;
  float e = 0.0f;
  if (edat.dynamic_sphere) {
    float t = vdwdyn(deriv, pair, svdwcnt, schedule_scale, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr != 0) return e;
    if (want_groups) group_energies[4] += t;
    e += t;
  }
  if (edat.dynamic_coulomb) {
    float t = couldyn(deriv, pair, schedule_scale, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr != 0) return e;
    if (want_groups) group_energies[6] += t;
    e += t;
  }
  if (edat.dynamic_lennard) {
    float t = lnrddyn(deriv, pair, aij, bij, ntypes, schedule_scale, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr != 0) return e;
    if (want_groups) group_energies[5] += t;
    e += t;
  }
  if (edat.dynamic_korvanel && gprsr) {
    float t = anydyn(deriv, pair, *gprsr, schedule_scale, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr != 0) return e;
    if (want_groups) group_energies[30] += t;
    e += t;
  }
  return e;
}

// The single-atom counterpart of anydyn: one class leads to one restraint, scaled by slot 31. The
// atom number is wrapped in an array of one because the forms expect a list of atoms.
float soldyn(bool deriv, int atom, const memory_group_restraints::group_restraints& gprsr,
             const float* schedule_scale, const energy_data& edat, const float* x, const float* y, const float* z,
             memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  int c = mdl.iatta(atom);
  if (c <= 0) return 0.0f;
  int k = gprsr.iarsr(c);
  if (k <= 0) return 0.0f;
  group_restraint r = group_restraint_of(gprsr, k);
  const int32_t a[1] = {atom};
  return dispatch2(deriv, schedule_scale[31], r.header, r.nheader, a, 1, r.p, r.np, edat, x, y, z, mdl, dvx, dvy,
                   dvz, ierr);
}

// A failure leaves the group slot untouched and returns 0 with ierr set. With the solvent term
// switched off the result is likewise 0, but with ierr at 0.
float featpdf_dynamic_solvent(bool deriv, int atom, bool want_groups, float* group_energies, int /*nphycns*/,
                              const energy_data& edat, const memory_group_restraints::group_restraints& gprsr,
                              const float* schedule_scale, const float* x, const float* y, const float* z,
                              memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  float e = 0.0f;
  if (edat.dynamic_solvent) {
    float t = soldyn(deriv, atom, gprsr, schedule_scale, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr == 0) {
      if (want_groups) group_energies[31] += t;
      e = t;
    }
  }
  return e;
}

// ---- Evaluation set-up -------------------------------------------------------------

namespace {

// Switching range of a term: off raised to on + 0.5 when not above it
// (message 205), then the factor pair 1/w^3, 6/w^3 with w >= 0.01.
void switch_constants(float* range, float* coef) {
  if (range[1] - range[0] < 1.0e-6f) {
    range[1] = range[0] + 0.5f;
    io_routines::wrtmsg(205, "preppdf", {.R = {range[1]}});
  }
  float w = range[1] - range[0];
  // The floor acts on the width used for the coefficients and leaves the range itself alone; it
  // limits coef[0] to about 1.0e6. A range from 10 to 10 is widened to 10.5 above, so w = 0.5 and
  // the coefficients are 8 and 48.
  if (w < 0.01f) w = 0.01f;
  coef[0] = 1.0f / (w * w * w);
  coef[1] = 6.0f * coef[0];
}

// The group restraints the dynamic terms will evaluate: every pair
// restraint (two classes) and, with the solvent term, every one-class
// restraint must be one its form can take with that many atoms (the
// restraint checks with the header's type word read as 1), and every real
// atom's class must lie within the classes (message 915).
void check_group_restraints(const memory_model::model& mdl, const memory_group_restraints::group_restraints& g,
                            bool pairs, bool solvent, int& ierr) {
  ierr = 0;
  // The lowest upper bound of the lookup tables is the limit, so an accepted class can index each
  // allocated table. If the pair table is not allocated the limit is 0, and an atom with a
  // positive class is then refused.
  int nclass = g.iarsr2.allocated() ? std::min(g.iarsr2.ub(1), g.iarsr2.ub(2)) : 0;
  if (g.iarsr.allocated()) nclass = std::min(nclass, g.iarsr.ub(1));
  for (int a = 1; a <= mdl.cd.natmall; ++a) {
    int c = mdl.iatta(a);
    if (c > nclass) {
      io_routines::wrtmsg(915, "preppdf", {.I = {a, c, nclass}});
      ierr = 1;
      return;
    }
  }
  static const int32_t atoms[2] = {1, 2};
  for (int k = 1; k <= g.nacsr; ++k) {
    group_restraint r = group_restraint_of(g, k);
    if (r.nheader < 7) continue;
    int natm = r.header[4];
    // Restraints for a term that will not run are passed over, so a fault in them does not stop
    // the set-up.
    if (!((natm == 2 && pairs) || (natm == 1 && solvent))) continue;
    // The header is copied before its group word is changed, leaving the shared table as it was.
    // The word can be set to 1 freely because anydyn and soldyn take their scale factors from
    // fixed slots and do not read it.
    std::vector<int32_t> h(r.header, r.header + r.nheader);
    h[3] = 1;
    check_restraint(h.data(), r.nheader, atoms, natm, r.p, r.np, 2, 1, k, "preppdf", ierr);
    if (ierr != 0) return;
  }
}

// The symmetry record must name atoms of the model and segments in order
// (message 916).
void check_symmetry(const memory_model::model& mdl, int& ierr) {
  ierr = 0;
  const auto& sym = mdl.sym;
  int prev = 0;
  for (int k = 1; k <= sym.nsegsym; ++k) {
    int f = sym.isegsym(k);
    // Segment starts must rise strictly within 1 .. natmsym. With ten atom pairs, starts 1 and 5
    // pass, while 1 and 1 fail because the second does not exceed prev.
    if (f < 1 || f > sym.natmsym || f <= prev) {
      io_routines::wrtmsg(916, "preppdf", {.I = {k, f, sym.natmsym}});
      ierr = 1;
      return;
    }
    prev = f;
  }
  for (int i = 1; i <= sym.natmsym; ++i) {
    int a = sym.iatsym1(i), b = sym.iatsym2(i);
    int bad = a < 1 || a > mdl.cd.natmall ? a : (b < 1 || b > mdl.cd.natmall ? b : 0);
    // bad holds the faulty atom number, with 0 meaning that none was found. A faulty number that
    // is itself 0 would look like no fault, so a and b are tested again.
    if (bad != 0 || a < 1 || b < 1) {
      io_routines::wrtmsg(596, "preppdf", {.I = {bad, mdl.cd.natmall}});
      ierr = 1;
      return;
    }
  }
}

// Every real atom has an atom type of the tables (message 203).
void check_atom_types(const memory_model::model& mdl, int n, int& ierr) {
  ierr = 0;
  for (int a = 1; a <= mdl.cd.natm; ++a) {
    int t = mdl.iatttyp(a);
    if (t < 1 || t > n) {
      io_routines::wrtmsg(203, "preppdf", {.I = {a, t}});
      ierr = 1;
      return;
    }
  }
}

}  // namespace

// Readies edat, the pair list state and the exclusion list for objfunc. The checks come first; the
// derived values follow in an order that matters, because later steps read what earlier ones
// stored. The first failure ends it with ierr set, and objfunc should then not be called. Whether
// pairs are needed depends on schedule_scale, so the factors given here should be those of the
// evaluation.
void preppdf(memory_model::model& mdl, const memory_state_optimizer::energy_selection& esel,
             memory_restraints::restraints& rsr, energy_data& edat, int& pairs_routine,
             const memory_libraries::libraries& libs, const float* schedule_scale, int nphycns, int& ierr) {
  // 1, 2: the model and the restraints.
  flat_restraints_routines::clear();
  check_routines::chk_model(esel.nsel, mdl.cd.natm, "preppdf", ierr);
  if (ierr != 0) return;
  check_routines::chk_rsr(rsr.ncsr, rsr.nselcsr, "preppdf");
  check_routines::chk_rsr_combination(edat.dynamic_sphere, edat.dynamic_lennard, edat.dynamic_korvanel, "preppdf");

  // Every picked restraint, pseudo atom and energy term must be one that the
  // evaluation can take, before anything is changed.
  flat_restraints_routines::check_picked(rsr, mdl.cd.natmall, nphycns, "preppdf", ierr);
  if (ierr != 0) return;
  flat_restraints_routines::build(rsr);
  for (int i = 1; i <= mdl.psd.npsd; ++i) {
    pseudo_atoms_routines::check_pseudo_atom(mdl.psd, i, mdl.cd.natm, "preppdf", ierr);
    if (ierr != 0) return;
  }
  int bad_type = 0;
  int bad = user_terms_routines::user_terms_bad_type(edat.user_terms, nphycns, bad_type);
  // The result is the number of the first unusable energy term, counted from 0, so a negative
  // value means that all were accepted.
  if (bad >= 0) {
    io_routines::wrtmsg(913, "preppdf", {.I = {bad, bad_type, nphycns}});
    ierr = 1;
    return;
  }
  float uc = user_terms_routines::user_terms_get_cutoff(edat.user_terms, schedule_scale, nphycns);
  // Types count from 1. The number of groups is tested first so that a short schedule is not read
  // beyond its end.
  auto active = [&](int type) { return nphycns >= type && schedule_scale[type - 1] > 0.0f; };
  bool dynamic_pairs = edat.dynamic_pairs || (edat.dynamic_sphere && active(5)) ||
                       (edat.dynamic_lennard && active(6)) || (edat.dynamic_coulomb && active(7)) ||
                       (edat.dynamic_korvanel && active(31)) || uc > 0.0f;
  bool solvent = edat.dynamic_solvent && mdl.gprsr;
  // 39 is the highest group these terms touch: the symmetry term uses slot 38, the group restraint
  // and solvent terms slots 30 and 31. Asking for the full length once lets the evaluation index
  // the arrays without testing.
  if ((dynamic_pairs || solvent || mdl.sym.nsegsym >= 1) && nphycns < 39) {
    io_routines::wrtmsg(917, "preppdf", {.I = {39, nphycns}});
    ierr = 1;
    return;
  }
  if (mdl.gprsr && ((edat.dynamic_korvanel && dynamic_pairs) || solvent)) {
    check_group_restraints(mdl, *mdl.gprsr, edat.dynamic_korvanel && dynamic_pairs, solvent, ierr);
    if (ierr != 0) return;
  }
  if (edat.exclude_pairs[3] && !restraint_routines::excluded_pairs_in_model(rsr, mdl.cd.natm, "preppdf", ierr))
    return;
  if (mdl.sym.nsegsym >= 1 && nphycns >= 39 && schedule_scale[38] != 0.0f) {
    check_symmetry(mdl, ierr);
    if (ierr != 0) return;
  }

  // 3: the model's exclusion list.
  const auto& top = mdl.mtop;
  restraint_routines::mkexcl(rsr.nexcl, rsr.iexcl, top.iatb, top.nbnd, top.iata, top.nang, top.iatd, top.ndih,
                             edat.exclude_pairs[0], edat.exclude_pairs[1], edat.exclude_pairs[2],
                             edat.exclude_pairs[3], mdl.hash, mdl.iatttyp, mdl.cd.iresatm, mdl.cd.natm);

  // 4 .. 6: Coulomb factor, user cut-off, dynamic pairs.
  edat.coulomb_factor = algebra_routines::divide2(4170.0444f, 12.566371f * edat.dielectric_constant);
  // Stored after the checks above, so a refused set-up leaves the flag alone. The old value is one
  // of the conditions that formed the new one, so a flag once set stays set through later set-ups.
  edat.dynamic_pairs = dynamic_pairs;

  // 7, 8: tables per atom type and the scaled radii.
  int n = libs.natmtyp;
  // At least one type is allocated even when the libraries have none, so the tables exist and have
  // valid bounds. The radii pointer below is null in that case, which avoids naming an element of
  // an empty table.
  int nt = std::max(n, 1);
  memory_array::alloc2real(memory_energy_data::aij(edat), 1, nt, 1, nt, false, "preppdf", "aij");
  memory_array::alloc2real(memory_energy_data::bij(edat), 1, nt, 1, nt, false, "preppdf", "bij");
  auto& svdwcnt = memory_energy_data::svdwcnt(edat);
  memory_array::alloc1real(svdwcnt, 1, nt, false, "preppdf", "svdwcnt");
  float ds = -2.0f;
  int sub = libs.tpl.submodel;
  const float* radii = n > 0 ? &libs.vdwcnt(1, sub) : nullptr;
  rdlib_routines::scalvdw(radii, n, edat.radii_factor, svdwcnt.data(), ds);

  // 9: the atoms of the soft-sphere term; every real atom of a pair term
  // that looks its type up must have one.
  bool sphere = edat.dynamic_sphere && active(5);
  if (sphere) {
    int natm = mdl.cd.natm;
    for (int k = 1; k <= esel.nsel; ++k) {
      int a = esel.inds(k);
      // Numbers above natm belong to pseudo atoms, which have no type to look up here.
      if (a > natm) continue;
      int t = mdl.iatttyp(a);
      if (t < 1 || t > n) {
        io_routines::wrtmsg(203, "preppdf", {.I = {a, t}});
        ierr = 1;
        return;
      }
      // A radius this small is announced but does not stop the set-up: vdwdyn gives such an atom
      // no energy, and the message makes that visible. The type held in iatund is exempt from the
      // message.
      if (t != special_common.iatund && svdwcnt(t) < 0.0001f)
        io_routines::wrtmsg(204, "preppdf", {.I = {t}, .R = {svdwcnt(t)}});
    }
  }
  // This covers more than the loop above, which saw selected atoms alone: a pair in the list may
  // hold an atom that is not selected, and its type is looked up as well.
  if (sphere || (edat.dynamic_lennard && active(6))) {
    check_atom_types(mdl, n, ierr);
    if (ierr != 0) return;
  }

  // 10 .. 12: the Lennard-Jones switch and coefficient tables, the Coulomb
  // switch.
  switch_constants(edat.lennard_jones_switch, edat.lennard_switch_coef);
  if (n > 0) {
    restraint_routines::lnrdcrm(1.0f, libs.prm.eminat.data(), libs.prm.rminat.data(), memory_energy_data::aij(edat),
                                memory_energy_data::bij(edat), n, ierr);
    if (ierr != 0) return;
  }
  switch_constants(edat.coulomb_switch, edat.coulomb_switch_coef);

  // 13 .. 17: contact shell, counters, pair-list builder, empty list, shift.
  edat.contact_shell = shell_routines::shell(edat.contact_shell, ds, edat.lennard_jones_switch[1],
                                             edat.coulomb_switch[1], edat.korvanel_cutoff, edat.dynamic_sphere,
                                             edat.dynamic_lennard, edat.dynamic_coulomb, edat.dynamic_korvanel, uc);
  for (int& c : edat.counters) c = 0;
  // The choice of list builder depends on the contact shell just computed and on the number of
  // selected real atoms, which is the selection less its pseudo atoms. The caller keeps the result
  // and passes it to objfunc.
  pairs_routine = nonb_pairs_routines::ipairtyp(mdl.cd.natm, esel.nsel - esel.npsdsel, mdl.seq.nres, rsr.residue_span_range[1],
                                                edat.nlogn_use, edat.nonbonded_sel_atoms, edat.contact_shell);
  rsr.npairs = 0;
  edat.max_shift = edat.dynamic_pairs ? 8.5e37f : 0.0f;

  // 18: pseudo atoms at the current coordinates.
  pseudo_atoms_routines::pseudo(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, mdl.cd.natmall,
                                esel.nsel, esel.npsdsel, esel.inds.data(), mdl.psd);

  // 19: the density term's set-up for this model and map.
  if (edat.density) {
    // The density term reads its factor from slot 36 and writes its energy there, hence at least
    // 37 groups.
    if (nphycns < 37) {
      io_routines::wrtmsg(917, "preppdf", {.I = {37, nphycns}});
      ierr = 1;
      return;
    }
    em_routines::allocate_em(*static_cast<memory_density::density*>(edat.density), mdl, esel.nsel,
                             esel.inds.data(), libs, ierr);
    if (ierr != 0) return;
  }
}

// ---- The objective function ------------------------------------------------------------

namespace {
// Whether a term of the evaluation reads the non-bonded pair list: a pair
// term whose factor is not 0 (the group-restraint term at any factor), a
// registered energy term (it may read the list or follow its rebuilds), a
// picked restraint that may read the contact counts (any, when the flat
// tables are not current), or fewer types than the pair terms' slots.
bool pair_list_read(const energy_data& edat, const float* schedule_scale, int nphycns,
                    const memory_group_restraints::group_restraints* gprsr, bool tables) {
  // The test for fewer than seven groups also protects the next condition, which reads slots 4 to
  // 6 of the schedule. Answering true in doubtful cases costs a list update, whereas a wrong false
  // would leave a term with an outdated list.
  if (edat.user_terms || (edat.dynamic_korvanel && gprsr) || nphycns < 7) return true;
  if ((edat.dynamic_sphere && schedule_scale[4] != 0.0f) || (edat.dynamic_lennard && schedule_scale[5] != 0.0f) ||
      (edat.dynamic_coulomb && schedule_scale[6] != 0.0f))
    return true;
  // The tables can answer for the picked restraints only if they are current. Otherwise the
  // restraints are assumed to read the list.
  return !tables || flat_restraints_routines::reads_pair_list();
}
}  // namespace

// Gives callers outside objfunc the same answer that objfunc uses, finding out for itself whether
// the flat tables are current.
bool pair_list_used(const energy_data& edat, const float* schedule_scale, int nphycns,
                    const memory_group_restraints::group_restraints* gprsr,
                    const memory_restraints::restraints& rsr) {
  return pair_list_read(edat, schedule_scale, nphycns, gprsr, flat_restraints_routines::current(rsr, nphycns));
}

namespace {
// Whether the listed atoms are atoms 1..natm with finite coordinates.
bool listed_finite(const float* x, const float* y, const float* z, int natm, const std::vector<int32_t>& atoms) {
  bool ok = true;
  for (const int32_t a : atoms) {
    // An index outside the model ends the test before any coordinate is read with it. An empty
    // list counts as finite.
    if (a < 1 || a > natm) return false;
    ok &= std::isfinite(x[a - 1]) && std::isfinite(y[a - 1]) && std::isfinite(z[a - 1]);
  }
  return ok;
}
}  // namespace

// Returns the total energy, with the gradient in dvx, dvy and dvz when deriv is set. After a
// failure the returned energy and the gradient are partial or undefined, so ierr has to be read
// first. moving may be null; if given, it carries knowledge from one evaluation to the next, and
// its atom list must then name the atoms changed since the last call.
float objfunc(bool deriv, bool want_groups, float* group_energies, int nphycns, float* x, float* y, float* z,
              const memory_state_optimizer::energy_selection& esel, float* dvx, float* dvy, float* dvz,
              memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr,
              energy_data& edat, int pairs_routine, memory_model::model& mdl, const float* schedule_scale,
              memory_libraries::libraries& libs, int& ierr, moving_atoms* moving) {
  ierr = 0;
  int natm_all = mdl.cd.natmall;
  // Once all coordinates have been found finite, testing the moved atoms is enough. If that
  // shorter test fails, the full check runs after all, and it is the one that sets ierr.
  if (!moving || !moving->all_finite || !listed_finite(x, y, z, natm_all, moving->atoms)) {
    check_inf_nan(x, y, z, natm_all, ierr);
    if (ierr != 0) return algebra_routines::undefined_real;
    if (moving) moving->all_finite = true;
  }

  const bool tables = flat_restraints_routines::current(rsr, nphycns, moving && moving->tables_current);
  if (moving) moving->tables_current = tables;
  const bool pair_terms = pair_list_read(edat, schedule_scale, nphycns, gprsr, tables);
  // The pair-list update may change max_shift. Both the value before it and the value after it are
  // kept, because the user terms below are shown the earlier one.
  float shift_before = edat.max_shift;
  if (pair_terms)
    nonb_pairs_routines::getpairs(edat, pairs_routine, x, y, z, mdl.cd.natm, mdl.cd.iresatm.data(),
                                  mdl.cd.iatmr1.data(), mdl.seq.nres, esel, rsr, mdl, ierr,
                                  moving ? &moving->pairs : nullptr, moving ? moving->atoms.data() : nullptr,
                                  moving ? static_cast<int>(moving->atoms.size()) : 0);
  else
    nonb_pairs_routines::keep_pairs(edat);
  float shift_after = edat.max_shift;
  if (ierr != 0) return algebra_routines::undefined_real;

  // Clearing is required and not just tidy: static_restraints forms its total by summing these
  // slots.
  if (want_groups)
    for (int t = 0; t < nphycns; ++t) group_energies[t] = 0.0f;

  const int* inds = esel.inds.data();
  int nsel = esel.nsel;
  // Pseudo atoms are placed before any restraint is evaluated, since a restraint may name them and
  // would otherwise use their positions from the last call.
  pseudo_atoms_routines::pseudo(x, y, z, mdl.cd.natm, natm_all, nsel, esel.npsdsel, inds, mdl.psd);

  if (deriv) {
    // Selected atoms are cleared, not the whole model, so entries of unselected atoms outside a
    // selected rigid body are not a gradient of this evaluation alone.
    for (int i = 0; i < nsel; ++i) {
      int a = inds[i] - 1;
      dvx[a] = dvy[a] = dvz[a] = 0.0f;
    }
    // A moved rigid body takes the gradient of all its atoms, selected or
    // not: none of them may keep a value of an earlier evaluation.
    for (const memory_rigid_body::rigid_body* b = mdl.rigid; b; b = b->next) {
      if (!b->selected) continue;
      for (int k = 1; k <= b->natmbody; ++k) {
        int a = b->indatm(k) - 1;
        dvx[a] = dvy[a] = dvz[a] = 0.0f;
      }
    }
  }

  float total = static_restraints(tables, deriv, want_groups, group_energies, nphycns, edat, schedule_scale, x, y, z,
                                  mdl, dvx, dvy, dvz, rsr, ierr);
  if (ierr != 0) return total;

  // The dynamic pair terms over the list as the update left it (a list that
  // no term reads adds nothing).
  int npairs = rsr.npairs;
  if (pair_terms && npairs > 0) {
    const int32_t* iap = rsr.iapairs.data();
    const float* aij = memory_energy_data::aij(edat).data();
    const float* bij = memory_energy_data::bij(edat).data();
    const float* svdwcnt = memory_energy_data::svdwcnt(edat).data();
    int ntypes = libs.natmtyp;
    // With soft spheres as the one pair term, the whole list goes to a specialised loop. Its
    // template arguments settle the gradient and group questions once instead of for each pair.
    // total is passed in and continued, not added afterwards, so the rounding follows the pairwise
    // loop. Setting npairs to 0 keeps that loop from counting the list again.
    if (edat.dynamic_sphere && !edat.dynamic_coulomb && !edat.dynamic_lennard && !(edat.dynamic_korvanel && gprsr)) {
      auto* f = deriv ? (want_groups ? &sphere_pairs<true, true> : &sphere_pairs<true, false>)
                      : (want_groups ? &sphere_pairs<false, true> : &sphere_pairs<false, false>);
      f(iap, npairs, group_energies, edat, schedule_scale, x, y, z, mdl, dvx, dvy, dvz, svdwcnt, total);
      npairs = 0;
    }
    for (int p = 0; p < npairs; ++p) {
      total += featpdf_non_bonded(deriv, iap + 2 * p, want_groups, group_energies, nphycns, edat, schedule_scale, x,
                                  y, z, mdl, dvx, dvy, dvz, aij, bij, svdwcnt, ntypes, gprsr, ierr);
      if (ierr != 0) return total;
    }
  }

  // The dynamic solvent term of the selected atoms.
  if (edat.dynamic_solvent && gprsr) {
    for (int i = 0; i < nsel; ++i) {
      total += featpdf_dynamic_solvent(deriv, inds[i], want_groups, group_energies, nphycns, edat, *gprsr,
                                       schedule_scale, x, y, z, mdl, dvx, dvy, dvz, ierr);
      if (ierr != 0) return total;
    }
  }

  // The symmetry term.
  const auto& sym = mdl.sym;
  if (sym.nsegsym >= 1) {
    // The symmetry term takes its factor directly and reports no error, so its atom numbers rely
    // on check_symmetry having accepted them.
    float e = e_symmetry_module::e_symmetry(deriv, sym.nsegsym, sym.isegsym.data(), sym.natmsym,
                                            sym.iatsym1.data(), x, y, z, sym.iatsym2.data(), sym.wghsym.data(), dvx,
                                            dvy, dvz, natm_all, schedule_scale[38]);
    total += e;
    if (want_groups) group_energies[38] += e;
  }

  // The density term: its energy is minus the map's weighted score.
  if (edat.density) {
    auto& map = *static_cast<memory_density::density*>(edat.density);
    em_routines::density_forces(map, &mdl, deriv, x, y, z, dvx, dvy, dvz, schedule_scale[36], mdl.cd.natm, ierr);
    if (ierr != 0) return total;
    // The score is read after density_forces has run for these coordinates. A weighted score of 12
    // lowers both the total and slot 36 by 12.
    total -= map.weighted_score;
    if (want_groups) group_energies[36] -= map.weighted_score;
  }

  // The SAXS term of the SAXS data in use (physical restraint group 38).
  if (edat.saxsdata && nphycns >= 38 && schedule_scale[37] != 0.0f) {
    // The SAXS code works on double coordinates, so the real atoms are copied here on each call.
    // The object is static and so persists between calls; set() has to come before its arrays are
    // used.
    static saxs_routines::double_xyz xyz;
    int natm = mdl.cd.natm;
    xyz.set(x, y, z, natm);
    float e = saxs_routines::saxs_score(edat, deriv, mdl, xyz.x.data(), xyz.y.data(), xyz.z.data(), dvx, dvy, dvz,
                                        double(schedule_scale[37]), natm, nsel, inds, ierr);
    if (ierr != 0) return total;
    total += e;
    if (want_groups) group_energies[37] += e;
  }

  if (edat.user_terms) {
    // The user terms see the shift as it was before the list update, then the updated value is put
    // back. That happens before the status is examined, so a failing term does not leave the old
    // shift behind for the next evaluation.
    edat.max_shift = shift_before;
    float e = 0.0f;
    int status = user_terms_routines::user_terms_eval(edat.user_terms, &mdl, deriv, inds, nsel, e, dvx, dvy, dvz, want_groups,
                                 group_energies, schedule_scale, nphycns, &edat, &libs);
    edat.max_shift = shift_after;
    ierr = status;
    if (status != 0) return total;
    total += e;
  }

  // Passes the gradient gathered on pseudo atoms on to the real atoms that define them. It has to
  // come last, because a term added after it could leave a gradient on a pseudo atom that reaches
  // no real one. The error returns above skip it, which is one reason why a gradient is unusable
  // after a failure.
  if (deriv)
    pseudo_atoms_routines::dpseudo(x, y, z, mdl.cd.natm, dvx, dvy, dvz, inds, nsel, natm_all, esel.npsdsel,
                                   mdl.psd);
  return total;
}

}  // namespace objective_function_routines
