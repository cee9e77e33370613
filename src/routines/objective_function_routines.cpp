/*
 * Computes the objective function of a model and, on request, its gradient. preppdf comes first:
 * it checks the picked restraints, the pseudo atoms and the user terms, then fills the tables,
 * switch constants and contact shell that later evaluation takes from edat. objfunc then updates
 * pairs and pseudo atoms, clears its accumulators, sums the static restraints by a dispatch on the
 * form code, adds the user terms and ends with the pseudo-atom gradient step. The dispatch loop
 * does not repeat the checks on types and parameters, so it depends on preppdf having succeeded
 * for the same restraints. Failures are passed up through ierr.
 */
#include "routines/objective_function_routines.h"

#include <algorithm>
#include <cstdint>

#include "common/restr_common.h"
#include "exported/check_inf_nan.h"
#include "routines/user_terms_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/algebra_routines.h"
#include "routines/check_routines.h"
#include "routines/e_binormal_module.h"
#include "routines/e_cosine_module.h"
#include "routines/e_coulomb_module.h"
#include "routines/e_factor_module.h"
#include "routines/e_gauss_module.h"
#include "routines/e_harmonic_module.h"
#include "routines/e_lennard_module.h"
#include "routines/e_spline_module.h"
#include "routines/features_routines.h"
#include "routines/io_routines.h"
#include "routines/nonb_pairs_routines.h"
#include "routines/pseudo_atoms_routines.h"
#include "routines/rdlib_routines.h"
#include "routines/restraint_routines.h"
#include "routines/shell_routines.h"
#include "routines/user_forms.h"

namespace objective_function_routines {

using restraint_routines::restraint_header;

// Returns a view into storage owned by rsr; nothing is copied. h1 is the 1-based start of the
// restraint's header in itcsr. A form 10 restraint with a single parameter holds the number of a
// shared array instead of a table: p[0] = 3 yields the data and length of rsr.arrays(3).
void get_restraint_param(const memory_restraints::restraints& rsr, int k, int h1, const float*& p, int& np) {
  const int32_t* h = rsr.itcsr.data() + (h1 - 1);
  np = h[5];
  p = rsr.pcsr.data() + (rsr.ipcsr(k) - 1);
  if (np == 1 && h[0] == 10) {
    int j = static_cast<int>(p[0]);
    // A number outside 1..narrays gives a null p and np = 0, which check_restraint recognizes and
    // reports as message 914.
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

// The count is the fifth header word; iatm(k) is the 1-based position of the first atom in indatm.
// Like the parameters, the atoms stay owned by rsr.
void get_restraint_atoms(const memory_restraints::restraints& rsr, int k, int h1, const int*& atoms, int& n) {
  n = rsr.itcsr.data()[h1 - 1 + 4];
  atoms = rsr.indatm.data() + (rsr.iatm(k) - 1);
}

// ---- Checks of one restraint against its form ------------------------------

namespace {

// Returns true after reporting and setting ierr, so a caller can leave at once. The need is a long
// because table sizes are products; it is clipped to INT32_MAX only for the message.
bool too_few(int np, long need, int k, int form, const char* routine, int& ierr) {
  if (np >= need) return false;
  io_routines::wrtmsg(902, routine, {.I = {k, form, np, static_cast<int>(std::min<long>(need, INT32_MAX))}});
  ierr = 1;
  return true;
}

bool bad_sd(float sd, int k, const char* routine, int& ierr) {
  // Testing for the good case makes a NaN count as bad, which sd <= 0 would let through.
  if (sd > 0.0f) return false;
  io_routines::wrtmsg(907, routine, {.I = {k}, .R = {sd}});
  ierr = 1;
  return true;
}

// One dimension of a spline table: closed flag, lower and upper end, spacing.
bool bad_spline_dim(const float* hd, int n, int d, int k, const char* routine, int& ierr) {
  bool closed = e_spline_module::spline_is_closed(hd[0]);
  // Only a closed dimension must have its upper end above the lower one; for an open one the ends
  // are not compared. Both kinds need two points and a positive spacing.
  if (n >= 2 && hd[3] > 0.0f && (!closed || hd[2] > hd[1])) return false;
  io_routines::wrtmsg(908, routine, {.I = {k, d, n}, .R = {hd[3], hd[1], hd[2]}});
  ierr = 1;
  return true;
}

}  // namespace

// Goes from header to atoms to parameters, because each stage reads fields whose presence or range
// the earlier one has established. The first failure is reported, sets ierr to 1 and ends the
// check. k serves only to name the restraint in messages.
void check_restraint(const int32_t* header, int nheader, const int* atoms, int natm, const float* p, int np,
                     int natm_all, int nphycns, int k, const char* routine, int& ierr) {
  ierr = 0;
  // The fixed part of a header is seven words long and includes the number of features, so it must
  // be present before the full length can be worked out.
  if (nheader < 7) {
    io_routines::wrtmsg(901, routine, {.I = {k, nheader, 1}});
    ierr = 1;
    return;
  }
  restraint_header h{header, nheader};
  int form = h.form(), nf = h.nfeat();
  // Form 9, the binormal, works on a pair of features and so needs at least two.
  if (nf < 1 || (form == 9 && nf < 2)) {
    io_routines::wrtmsg(905, routine, {.I = {k, form, form == 9 ? 2 : 1, nf}});
    ierr = 1;
    return;
  }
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
  // The header stores atom counts for the second feature onwards: word 9 for feature 2, word 12
  // for feature 3. The first feature takes what is left, so natm 8 with a second count of 4 gives
  // it 4. Stored counts that exceed natm make the remainder negative, which the n >= 0 test below
  // refuses.
  for (int f = 2; f <= nf; ++f) claimed += header[3 * f + 3];
  for (int f = 1; f <= nf; ++f) {
    int n = f == 1 ? natm - claimed : header[3 * f + 3];
    int code = h.feature(f);
    // A positive count must be met exactly, while a negative one is a minimum: 4 accepts only 4
    // atoms, -3 accepts 3 or more, and 0 accepts any number.
    int need = features_routines::feature_atom_count(code);
    // The first two features of the binormal form must have four atoms each, whatever count their
    // codes give.
    if (form == 9 && f <= 2) need = 4;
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
  if (form == 10 && h.npar() == 1 && p == nullptr) {
    io_routines::wrtmsg(914, routine, {.I = {k}});
    ierr = 1;
    return;
  }
  int n = h.modality();
  switch (form) {
    case 1:
    case 2:
    case 3:
      // The count comes first because p[1], the standard deviation, may be read only once it is
      // known to exist.
      if (too_few(np, 2, k, form, routine, ierr)) return;
      bad_sd(p[1], k, routine, ierr);
      return;
    case 4:
      if (too_few(np, 3L * std::max(n, 1), k, form, routine, ierr)) return;
      // The standard deviations fill the last third of the 3 n parameters; for n = 2 they are p[4]
      // and p[5].
      for (int i = 0; i < n; ++i)
        if (bad_sd(p[2 * n + i], k, routine, ierr)) return;
      return;
    case 5:
    case 6:
    case 7:
      too_few(np, 2, k, form, routine, ierr);
      return;
    case 8:
      too_few(np, 1, k, form, routine, ierr);
      return;
    case 9: {
      // Taking at least 1 for n keeps a restraint without modes from passing with an empty
      // parameter list.
      if (too_few(np, 6L * std::max(n, 1), k, form, routine, ierr)) return;
      float wsum = 0.0f;
      for (int i = 1; i <= n; ++i) {
        // The weights come first, the pairs of standard deviations are interleaved from p[3 n] and
        // the correlations start at p[5 n]. For n = 2 and i = 2 this reads s1 = p[8], s2 = p[9]
        // and rho = p[11].
        float s1 = p[3 * n + 2 * i - 2], s2 = p[3 * n + 2 * i - 1], rho = p[5 * n + i - 1];
        if (bad_sd(s1, k, routine, ierr) || bad_sd(s2, k, routine, ierr)) return;
        // The correlation must lie strictly between -1 and 1 and the weight may be zero but not
        // negative. The negated comparisons also refuse NaN.
        if (!(rho > -1.0f && rho < 1.0f) || !(p[i - 1] >= 0.0f)) {
          io_routines::wrtmsg(909, routine, {.I = {k, i}});
          ierr = 1;
          return;
        }
        wsum += p[i - 1];
      }
      // Single weights may be zero, but not all of them. Mode number 0 in the message marks a
      // failure of the sum; n = 0 also ends here.
      if (!(wsum > 0.0f)) {
        io_routines::wrtmsg(909, routine, {.I = {k, 0}});
        ierr = 1;
      }
      return;
    }
    case 10: {
      if (nf == 1) {
        // The six leading reals describe the dimension, so their presence is settled before
        // bad_spline_dim reads them. The full size, 2 n + 6, is tested afterwards: 26 reals for 10
        // points.
        if (too_few(np, 6, k, form, routine, ierr)) return;
        if (bad_spline_dim(p, n, 1, k, routine, ierr)) return;
        too_few(np, 2L * n + 6, k, form, routine, ierr);
        return;
      }
      if (too_few(np, 6L * nf, k, form, routine, ierr)) return;
      long ntot = 1;
      for (int d = 1; d <= nf; ++d) {
        int nd = h.modality(d);
        if (bad_spline_dim(p + 6 * (d - 1), nd, d, k, routine, ierr)) return;
        ntot = std::min<long>(ntot * nd, 1L << 40);
      }
      // Each dimension has six leading reals, followed by nf + 1 reals per grid point. Two
      // dimensions of 10 and 20 points need 12 + 3 * 200 = 612.
      too_few(np, 6L * nf + (nf + 1L) * ntot, k, form, routine, ierr);
      return;
    }
    default:
      // Other codes belong to the user forms; their header and atoms have been checked, but their
      // parameters are not examined here.
      return;
  }
}

// ---- Dispatch of one restraint -----------------------------------------------

float featpdf(float w, const float* feat, const int32_t* header, int nheader, int np, const float* p,
              const energy_data& edat, int& ierr) {
  static kor::scratch<float> workbuf;
  // The workspace grows with the number of modes in header[1]: 4 modes get 21 reals. The lower
  // limit of 3 serves forms for which that number is small or zero.
  float* work = workbuf.get(std::max(5 * header[1] + 1, 3));
  // Forms 5 to 10 are not handed ierr, so it has to be cleared here for their callers.
  ierr = 0;
  switch (header[0]) {
    case 1:
      return e_harmonic_module::leftharmonic(w, feat, header[2], p, np, ierr);
    case 2:
      return e_harmonic_module::rightharmonic(w, feat, header[2], p, np, ierr);
    case 3:
      return e_harmonic_module::harmonic(w, feat, header[2], p, np, work[0], ierr);
    case 4:
      return e_gauss_module::gauss(w, feat, header[2], header[1], p, np, work, ierr);
    case 5:
      return e_lennard_module::lennard(w, feat, p, np, edat.lennard_jones_switch[0], edat.lennard_jones_switch[1],
                                       edat.lennard_switch_coef[0], work);
    case 6:
      return e_coulomb_module::coulomb(w, feat, p, np, edat.coulomb_switch[0], edat.coulomb_switch[1],
                                       edat.coulomb_switch_coef[0], edat.coulomb_factor, work);
    case 7:
      return e_cosine_module::cosine(w, feat, header[1], p, np);
    case 8:
      return e_factor_module::e_factor(w, feat, p, np);
    case 9:
      return e_binormal_module::binormal(w, feat, header[1], p, np, work);
    case 10:
      return e_spline_module::spline(w, feat, header[6], p, np, header, nheader);
    default:
      return user_forms::user_form(w, feat, header[6], p, np, header, nheader, ierr);
  }
}

namespace {
// The dispatch of featpdf2, inlined into the loop of the static restraints.
inline float dispatch2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm,
                       const float* p, int np, const energy_data& edat, const float* x, const float* y,
                       const float* z, memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  ierr = 0;
  // The evaluators get the count of all atoms, the same limit check_restraint applies to atom
  // indices.
  int nat = mdl.cd.natmall;
  switch (header[0]) {
    case 1:
      return e_harmonic_module::leftharmonic2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz,
                                              header, nheader, ierr);
    case 2:
      return e_harmonic_module::rightharmonic2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz,
                                               header, nheader, ierr);
    case 3:
      return e_harmonic_module::harmonic2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                          nheader, ierr);
    case 4:
      return e_gauss_module::gauss2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                    nheader, header[1], ierr);
    case 5:
      // Unlike featpdf, this path also passes the second coefficient, 6 / w^3, which the
      // derivative of the switch needs. The Coulomb case does the same.
      return e_lennard_module::lennard2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl,
                                        edat.lennard_jones_switch[0], edat.lennard_jones_switch[1],
                                        edat.lennard_switch_coef[0], edat.lennard_switch_coef[1], dvx, dvy, dvz,
                                        header, nheader, ierr);
    case 6:
      return e_coulomb_module::coulomb2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, edat.coulomb_switch[0],
                                        edat.coulomb_switch[1], edat.coulomb_switch_coef[0], edat.coulomb_factor,
                                        edat.coulomb_switch_coef[1], dvx, dvy, dvz, header, nheader, ierr);
    case 7:
      return e_cosine_module::cosine2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                      nheader, ierr);
    case 8:
      return e_factor_module::e_factor2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                        nheader, ierr);
    case 9:
      return e_binormal_module::binormal2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                          nheader, header[1], ierr);
    case 10:
      return e_spline_module::spline2(deriv, w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz, header,
                                      nheader, ierr);
    default:
      return user_forms::user_form2(deriv, header[6], w, atoms, natm, p, np, x, y, z, nat, mdl, dvx, dvy, dvz,
                                    header, nheader, ierr);
  }
}
}  // namespace

// Evaluates one restraint with a weight chosen by the caller, through the same dispatch as the
// static sum, so both give the same result for the same weight.
float featpdf2(bool deriv, float w, const int32_t* header, int nheader, const int* atoms, int natm, const float* p,
               int np, const energy_data& edat, const float* x, const float* y, const float* z,
               memory_model::model& mdl, float* dvx, float* dvy, float* dvz, int& ierr) {
  return dispatch2(deriv, w, header, nheader, atoms, natm, p, np, edat, x, y, z, mdl, dvx, dvy, dvz, ierr);
}

// ---- Static restraints -----------------------------------------------------------

float featpdf_static(bool deriv, bool want_groups, float* group_energies, int nphycns, const energy_data& edat,
                     const float* schedule_scale, const float* x, const float* y, const float* z,
                     memory_model::model& mdl, float* dvx, float* dvy, float* dvz,
                     const memory_restraints::restraints& rsr, int& ierr) {
  ierr = 0;
  float total = 0.0f;
  const int32_t* itcsr = rsr.itcsr.data();
  const int32_t* ispec = rsr.ispec.data();
  const int32_t* indcsr = rsr.indcsr.data();
  int ncsr = rsr.ncsr, nsel = rsr.nselcsr;
  for (int i = 1; i <= nsel; ++i) {
    // The selection holds 1-based restraint numbers; a number listed twice is evaluated and
    // counted twice.
    int k = indcsr[i - 1];
    if (k < 1 || k > ncsr) {
      io_routines::wrtmsg(565, "featpdf_static", {.I = {ncsr, nsel, i, k}});
      ierr = 1;
      // With groups, total has not been accumulated yet, so 0.0 is returned; the energies added so
      // far stay in group_energies.
      return want_groups ? 0.0f : total;
    }
    int h1 = ispec[k - 1];
    // A header ends just before the next one starts, and the last one ends at ntcsr. With starts
    // 1, 8 and 15, restraint 2 covers words 8 to 14, a length of 7.
    int h2 = k == ncsr ? rsr.ntcsr : ispec[k] - 1;
    // The physical type is a 1-based index into both schedule_scale and group_energies;
    // check_restraint has bounded it by nphycns.
    int t = itcsr[h1 - 1 + 3];
    const float* p;
    int np;
    get_restraint_param(rsr, k, h1, p, np);
    const int* atoms;
    int natm;
    get_restraint_atoms(rsr, k, h1, atoms, natm);
    // A restraint is evaluated even when its scale is 0.0, unlike a user term, so it can still
    // fail through ierr.
    float e = dispatch2(deriv, schedule_scale[t - 1], itcsr + (h1 - 1), h2 - h1 + 1, atoms, natm, p, np, edat, x,
                        y, z, mdl, dvx, dvy, dvz, ierr);
    if (ierr != 0) return want_groups ? 0.0f : total;
    if (want_groups)
      group_energies[t - 1] += e;
    else
      total += e;
  }
  if (want_groups) {
    total = 0.0f;
    // The sum takes in whatever group_energies held on entry, so the caller has to clear the array
    // first, as objfunc does.
    for (int t = 0; t < nphycns; ++t) total += group_energies[t];
  }
  return total;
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
  // A range of 4 to 6 gives w = 2 and the pair 0.125 and 0.75.
  float w = range[1] - range[0];
  if (w < 0.01f) w = 0.01f;
  coef[0] = 1.0f / (w * w * w);
  coef[1] = 6.0f * coef[0];
}

// The terms this build does not evaluate: message 900 and true when one of
// them is asked for.
bool refuse_unbuilt(const memory_model::model& mdl, const energy_data& edat, const float* schedule_scale,
                    int nphycns, bool dynamic_pairs) {
  // Only the first reason that holds is reported, in the order of the tests. The symmetry test
  // compares nphycns with 39 before it reads element 38 of the scales.
  const char* what = nullptr;
  if (dynamic_pairs)
    what = "dynamic non-bonded terms and pair list (DYNAMIC_PAIRS)";
  else if (edat.dynamic_solvent && mdl.gprsr)
    what = "dynamic solvent term";
  else if (mdl.sym.nsegsym >= 1 && nphycns >= 39 && schedule_scale[38] != 0.0f)
    what = "symmetry term";
  else if (edat.density)
    what = "EM density fit";
  else if (edat.saxsdata)
    what = "SAXS fit";
  if (!what) return false;
  io_routines::wrtmsg(900, "preppdf", {.S = {what}});
  return true;
}

}  // namespace

// Must succeed before objfunc is called, and again after a change to the settings it derives
// values from. Most failures come before anything is written; an error from lnrdcrm comes later,
// when the exclusion list and part of edat have already been replaced.
void preppdf(memory_model::model& mdl, const memory_state_optimizer::energy_selection& esel,
             memory_restraints::restraints& rsr, energy_data& edat, int& pairs_routine,
             const memory_libraries::libraries& libs, const float* schedule_scale, int nphycns, int& ierr) {
  // 1, 2: the model and the restraints.
  check_routines::chk_model(esel.nsel, mdl.cd.natm, "preppdf", ierr);
  if (ierr != 0) return;
  check_routines::chk_rsr(rsr.ncsr, rsr.nselcsr, "preppdf");
  check_routines::chk_rsr_combination(edat.dynamic_sphere, edat.dynamic_lennard, edat.dynamic_korvanel, "preppdf");

  // Every picked restraint, pseudo atom and energy term must be one that the
  // evaluation can take, before anything is changed.
  for (int i = 1; i <= rsr.nselcsr; ++i) {
    int k = rsr.indcsr(i);
    if (k < 1 || k > rsr.ncsr) {
      io_routines::wrtmsg(565, "preppdf", {.I = {rsr.ncsr, rsr.nselcsr, i, k}});
      ierr = 1;
      return;
    }
    int h1 = rsr.ispec(k);
    // The same header bounds as in featpdf_static, so the length checked is the length later
    // evaluated.
    int h2 = k == rsr.ncsr ? rsr.ntcsr : rsr.ispec(k + 1) - 1;
    const float* p;
    int np;
    get_restraint_param(rsr, k, h1, p, np);
    const int* atoms;
    int natm;
    get_restraint_atoms(rsr, k, h1, atoms, natm);
    check_restraint(rsr.itcsr.data() + (h1 - 1), h2 - h1 + 1, atoms, natm, p, np, mdl.cd.natmall, nphycns, k,
                    "preppdf", ierr);
    if (ierr != 0) return;
  }
  for (int i = 1; i <= mdl.psd.npsd; ++i) {
    pseudo_atoms_routines::check_pseudo_atom(mdl.psd, i, mdl.cd.natm, "preppdf", ierr);
    if (ierr != 0) return;
  }
  int bad_type = 0;
  int bad = user_terms_routines::user_terms_bad_type(edat.user_terms, nphycns, bad_type);
  // The position is 0-based, so 0 already means a bad term; only -1 means that all types are
  // valid.
  if (bad >= 0) {
    io_routines::wrtmsg(913, "preppdf", {.I = {bad, bad_type, nphycns}});
    ierr = 1;
    return;
  }
  float uc = user_terms_routines::user_terms_get_cutoff(edat.user_terms, schedule_scale, nphycns);
  // A built-in term counts as active only with a scale above zero, whereas the user cut-off takes
  // in terms with any non-zero factor. Comparing nphycns first keeps the index inside the array.
  auto active = [&](int type) { return nphycns >= type && schedule_scale[type - 1] > 0.0f; };
  bool dynamic_pairs = edat.dynamic_pairs || (edat.dynamic_sphere && active(5)) ||
                       (edat.dynamic_lennard && active(6)) || (edat.dynamic_coulomb && active(7)) ||
                       (edat.dynamic_korvanel && active(31)) || uc > 0.0f;
  // A true dynamic_pairs is refused here, so the steps below run with it false and with a user
  // cut-off of 0.0.
  if (refuse_unbuilt(mdl, edat, schedule_scale, nphycns, dynamic_pairs)) {
    ierr = 1;
    return;
  }

  // 3: the model's exclusion list.
  const auto& top = mdl.mtop;
  restraint_routines::mkexcl(rsr.nexcl, rsr.iexcl, top.iatb, top.nbnd, top.iata, top.nang, top.iatd, top.ndih,
                             edat.exclude_pairs[0], edat.exclude_pairs[1], edat.exclude_pairs[2],
                             edat.exclude_pairs[3], mdl.hash, mdl.iatttyp, mdl.cd.iresatm, mdl.cd.natm);

  // 4 .. 6: Coulomb factor, user cut-off, dynamic pairs.
  edat.coulomb_factor = algebra_routines::divide2(4170.0444f, 12.566371f * edat.dielectric_constant);
  edat.dynamic_pairs = dynamic_pairs;

  // 7, 8: tables per atom type and the scaled radii.
  int n = libs.natmtyp;
  // At least one element is requested, so the tables exist even when the library has no atom
  // types.
  int nt = std::max(n, 1);
  memory_array::alloc2real(memory_energy_data::aij(edat), 1, nt, 1, nt, false, "preppdf", "aij");
  memory_array::alloc2real(memory_energy_data::bij(edat), 1, nt, 1, nt, false, "preppdf", "bij");
  auto& svdwcnt = memory_energy_data::svdwcnt(edat);
  memory_array::alloc1real(svdwcnt, 1, nt, false, "preppdf", "svdwcnt");
  // A negative start cannot win the maximum in shell, which begins at 0.0, unless scalvdw replaces
  // it.
  float ds = -2.0f;
  int sub = libs.tpl.submodel;
  // The address of the first radius may be formed only if there is one; with no atom types a null
  // pointer goes along with the count 0.
  const float* radii = n > 0 ? &libs.vdwcnt(1, sub) : nullptr;
  rdlib_routines::scalvdw(radii, n, edat.radii_factor, svdwcnt.data(), ds);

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
  // The choice of builder depends on the contact shell, which must therefore be final by now.
  pairs_routine = nonb_pairs_routines::ipairtyp(mdl.cd.natm, esel.nsel, mdl.seq.nres, rsr.residue_span_range[1],
                                                edat.nlogn_use, edat.nonbonded_sel_atoms, edat.contact_shell);
  rsr.npairs = 0;
  edat.max_shift = edat.dynamic_pairs ? 8.5e37f : 0.0f;

  // 18: pseudo atoms at the current coordinates.
  pseudo_atoms_routines::pseudo(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, mdl.cd.natmall,
                                esel.nsel, esel.npsdsel, esel.inds.data(), mdl.psd);
}

// ---- The objective function ------------------------------------------------------------

float objfunc(bool deriv, bool want_groups, float* group_energies, int nphycns, float* x, float* y, float* z,
              const memory_state_optimizer::energy_selection& esel, float* dvx, float* dvy, float* dvz,
              memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* /*gprsr*/,
              energy_data& edat, int pairs_routine, memory_model::model& mdl, const float* schedule_scale,
              memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  int natm_all = mdl.cd.natmall;
  // Comes before any output is touched: when it fails, the group energies and gradient arrays keep
  // their previous contents.
  check_inf_nan(x, y, z, natm_all, ierr);
  if (ierr != 0) return algebra_routines::undefined_real;

  // The shift is recorded on both sides of getpairs, which receives edat and may change it; the
  // user terms below are shown the earlier value.
  float shift_before = edat.max_shift;
  nonb_pairs_routines::getpairs(edat, pairs_routine, x, y, z, mdl.cd.natm, mdl.cd.iresatm.data(),
                                mdl.cd.iatmr1.data(), mdl.seq.nres, esel, rsr, mdl, ierr);
  float shift_after = edat.max_shift;
  if (ierr != 0) return algebra_routines::undefined_real;

  // featpdf_static and the user terms only add to the groups, so they have to start from zero.
  // Without want_groups the array is not touched.
  if (want_groups)
    for (int t = 0; t < nphycns; ++t) group_energies[t] = 0.0f;

  const int* inds = esel.inds.data();
  int nsel = esel.nsel;
  // Repeated on every call because x, y and z may differ from the coordinates preppdf used. It
  // precedes the restraints, whose atom indices may run up to natm_all.
  pseudo_atoms_routines::pseudo(x, y, z, mdl.cd.natm, natm_all, nsel, esel.npsdsel, inds, mdl.psd);

  if (deriv) {
    // Only the selected atoms are cleared; the gradient entries of all others keep what they held
    // before the call.
    for (int i = 0; i < nsel; ++i) {
      int a = inds[i] - 1;
      dvx[a] = dvy[a] = dvz[a] = 0.0f;
    }
  }

  float total = featpdf_static(deriv, want_groups, group_energies, nphycns, edat, schedule_scale, x, y, z, mdl, dvx,
                               dvy, dvz, rsr, ierr);
  // A failure leaves total and the gradient incomplete and skips dpseudo, so neither is usable
  // when ierr is set.
  if (ierr != 0) return total;

  // The dynamic non-bonded pair terms over the pair list, the dynamic
  // solvent term, the symmetry term and the density and SAXS fits follow
  // here, in this order (the evaluation set-up refuses them until they are
  // part of the library).

  if (edat.user_terms) {
    edat.max_shift = shift_before;
    float e = 0.0f;
    int status = user_terms_routines::user_terms_eval(edat.user_terms, &mdl, deriv, inds, nsel, e, dvx, dvy, dvz, want_groups,
                                 group_energies, schedule_scale, nphycns, &edat, &libs);
    // Restored before the status is looked at, so that the value left by getpairs survives a
    // failing term too.
    edat.max_shift = shift_after;
    ierr = status;
    if (status != 0) return total;
    // With want_groups the terms have already added their shares to the groups, so this keeps
    // total equal to the group sum, apart from rounding.
    total += e;
  }

  // Runs last because it needs the complete gradient; a contribution added after it would miss the
  // pseudo-atom step.
  if (deriv)
    pseudo_atoms_routines::dpseudo(x, y, z, mdl.cd.natm, dvx, dvy, dvz, inds, nsel, natm_all, esel.npsdsel,
                                   mdl.psd);
  return total;
}

}  // namespace objective_function_routines
