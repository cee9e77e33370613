/*
 * Compares the analytic gradient of the objective function with one made by finite differences and
 * logs the state variables where the two disagree. debug_function builds the selections and the
 * state vector, has ndobjfunc fill the numerical gradient through dfridr, then evaluates the
 * analytic gradient at the same state and tests each pair of values with deviates. If a breakdown
 * is wanted and some variable deviated, detder repeats the comparison with a single restraint
 * picked at a time. The steps share one state vector, so dfridr puts each displaced variable back.
 * The pair list is built before dynamic_pairs is cleared, and the comparison starts only after
 * that.
 */
#include "commands/assessment/debug_function_module.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "exported/include/ftext.h"
#include "korvanel.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/optimizers/state_routines.h"

namespace debug_function_module {

namespace {

// Upper limit on the columns of the extrapolation table, one column per step size. Each column
// costs two evaluations of the objective, so one derivative takes at most 100.
constexpr int kTableSize = 50;
// Each column divides the step by this, so a first step of 0.01 is followed by about 0.00714 and
// 0.0051.
constexpr float kStepDivisor = 1.4f;
// The error of a central difference runs in even powers of the step, so the weight that cancels
// one more term grows by the squared divisor, 1.96.
constexpr float kRatio = kStepDivisor * kStepDivisor;
// The extrapolation stops once the newest diagonal entry has moved by at least this many times the
// best error estimate.
constexpr float kSafe = 2.0f;
// The spacing of single-precision numbers relative to their size (2^-23):
// an objective value f is known to about this times |f|.
constexpr float kRounding = 1.1920929e-7f;
// A difference counts only when it is this many times larger than what the
// numerical derivative can resolve: the rounding of the objective values
// through the central difference of the last step and Ridders' own error
// estimate both leave that much doubt.
constexpr float kTrust = 8.0f;

// The single way into the objective function here, so that the numerical and the analytic values
// come from the same terms, selections and scales. Callers that pass deriv false still hand in a
// gradient array, which they treat as scratch.
float evaluate(bool deriv, model& mdl, const energy_selection& esel, float* group_terms, int nphycns,
               restraints& rsr, energy_data& edat, int pairs_routine, const float* schedule_scale,
               const optimize_selection& osel, const float* state, float* grad, libraries& libs, int& ierr) {
  return state_routines::state_objfunc(deriv, false, group_terms, nphycns, mdl.cd.x.data(), mdl.cd.y.data(),
                                       mdl.cd.z.data(), esel, mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), rsr,
                                       mdl.gprsr, edat, pairs_routine, mdl, schedule_scale, mdl.cd.natmall, osel,
                                       state, grad, libs, ierr);
}

void update_pairs(model& mdl, energy_data& edat, int pairs_routine, const energy_selection& esel, restraints& rsr,
                  int& ierr) {
  nonb_pairs_routines::getpairs(edat, pairs_routine, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm,
                                mdl.cd.iresatm.data(), mdl.cd.iatmr1.data(), mdl.seq.nres, esel, rsr, mdl, ierr);
}

// Reported when both differences exceed their cut-offs and the absolute one
// also what the numerical derivative can resolve (false for NaN).
bool deviates(float analytic, float numerical, float resolution, float abs_cut, float rel_cut, float& d, float& r) {
  // Example with cut-offs 0.1 and 0.05: 1.0 against 1.2 gives d = 0.2 and r = 0.167. With a
  // resolution of 0.01 the pair is reported, since 0.2 > 0.08; with 0.03 it is not, since 0.2 <
  // 0.24. d and r are set in both cases.
  d = std::fabs(analytic - numerical);
  r = frcerr(analytic, numerical);
  return r > rel_cut && algebra_routines::defined_r(r) && d > abs_cut && d > kTrust * resolution;
}

kor::fchar<80> describe(int v, const optimize_selection& osel) {
  kor::fchar<80> text;
  state_routines::describe_state_index(v, osel, text);
  return text;
}

}  // namespace

// Dividing by the larger magnitude keeps the result between 0 and 2: 1 against 4 gives 0.75, and 2
// against -2 gives 2. Two values near zero have no meaningful ratio, and deviates rejects the
// undefined value through defined_r.
float frcerr(float a, float b) {
  const float m = std::max(std::fabs(a), std::fabs(b));
  if (m < 1.0e-15f) return -999.0f;
  return std::fabs(a - b) / m;
}

// Fills a triangular table whose first row holds central differences at shrinking steps and whose
// lower rows extrapolate them towards step zero, and returns the entry with the smallest error
// estimate. i must lie in 1..nvar. If an evaluation fails, the best value so far comes back with
// ierr set, and resolution stays at the 0 stored at the start.
float dfridr(int i, float h, float& err, model& mdl, const energy_selection& esel, float* group_terms, int nphycns,
             restraints& rsr, energy_data& edat, int pairs_routine, const float* schedule_scale,
             const optimize_selection& osel, float* state, float* state_grad, libraries& libs, int& ierr,
             float* resolution) {
  ierr = 0;
  if (resolution) *resolution = 0.0f;
  if (h == 0.0f) {
    io_routines::wrtmsg(622, "dfridr");
    ierr = 1;
    return 0.0f;
  }
  // One table serves successive calls without being cleared. Column k reads only itself and column
  // k-1, whose rows 1..k-1 are already written in this call.
  static float a[kTableSize][kTableSize];  // a[j - 1][k - 1]: entry (j, k)
  float result = 0.0f;
  const float x0 = state[i - 1];
  float hh = h;
  float fmax = 0.0f;  // the largest objective value met
  // Evaluates the objective on both sides of x0 and leaves the variable displaced at x0 - step.
  // That is why each return after the first use writes x0 back.
  auto central = [&](float step, float& value) {
    state[i - 1] = x0 + step;
    const float fp =
        evaluate(false, mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine, schedule_scale, osel, state,
                 state_grad, libs, ierr);
    if (ierr != 0) return false;
    state[i - 1] = x0 - step;
    const float fm =
        evaluate(false, mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine, schedule_scale, osel, state,
                 state_grad, libs, ierr);
    if (ierr != 0) return false;
    value = (fp - fm) / (step * 2.0f);
    fmax = std::max({fmax, std::fabs(fp), std::fabs(fm)});
    return true;
  };
  if (!central(hh, a[0][0])) {
    state[i - 1] = x0;
    return result;
  }
  // Larger than an ordinary estimate, so that the first extrapolated entry is taken as the result.
  err = 1.0e30f;
  for (int k = 2; k <= kTableSize; ++k) {
    hh = hh / kStepDivisor;
    if (!central(hh, a[0][k - 1])) {
      state[i - 1] = x0;
      return result;
    }
    float fac = kRatio;
    for (int j = 2; j <= k; ++j) {
      // Removes the next error term from two neighbouring entries. If the true slope is 3 and the
      // steps h and h/1.4 give 3.0196 and 3.01, then (3.01 * 1.96 - 3.0196) / 0.96 = 3. For the
      // next row fac is 3.8416.
      a[j - 1][k - 1] = (a[j - 2][k - 1] * fac - a[j - 2][k - 2]) / (fac - 1.0f);
      fac = fac * kRatio;
      // The error estimate is the larger change from the two entries this one was made of: the
      // lower order at the same step and the lower order at the previous step.
      const float errt =
          std::max(std::fabs(a[j - 1][k - 1] - a[j - 2][k - 1]), std::fabs(a[j - 1][k - 1] - a[j - 2][k - 2]));
      if (errt <= err) {
        err = errt;
        result = a[j - 1][k - 1];
      }
    }
    // When a higher order makes the diagonal worse, smaller steps are adding rounding noise rather
    // than accuracy. The result already holds the best entry, so stopping loses nothing.
    if (std::fabs(a[k - 1][k - 1] - a[k - 2][k - 2]) >= kSafe * err) break;
  }
  state[i - 1] = x0;
  // Both values of a central difference carry their rounding: (fp - fm) /
  // 2h is known to about 2 kRounding fmax / 2h.
  if (resolution) *resolution = std::max(err, kRounding * fmax / hh);
  return result;
}

// Differentiates one variable at a time. The first failure ends the loop, and the entries of
// numgrad and resolution after it are then not filled.
void ndobjfunc(model& mdl, const energy_selection& esel, float* group_terms, int nphycns, restraints& rsr,
               energy_data& edat, int pairs_routine, const float* schedule_scale, const optimize_selection& osel,
               float* state, float* numgrad, libraries& libs, int& ierr, float* resolution) {
  ierr = 0;
  std::vector<float> scratch(static_cast<size_t>(std::max(osel.nvar, 1)));
  for (int i = 1; i <= osel.nvar; ++i) {
    float err = 0.0f;
    numgrad[i - 1] = dfridr(i, 0.01f, err, mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine,
                            schedule_scale, osel, state, scratch.data(), libs, ierr,
                            resolution ? resolution + (i - 1) : nullptr);
    if (ierr != 0) return;
  }
}

// Shrinks the picked list of the restraint set to one entry and moves each picked restraint into
// it in turn, so that evaluations see that restraint alone among the picked ones. The state must
// be the one the caller compared at, and abs_cut is the cut-off already scaled for single
// restraints.
void detder(float abs_cut, float rel_cut, restraints& rsr, model& mdl, const energy_selection& esel,
            float* group_terms, int nphycns, energy_data& edat, int pairs_routine, const float* schedule_scale,
            const optimize_selection& osel, float* state, libraries& libs, int& ierr) {
  ierr = 0;
  if (rsr.nselcsr < 1) return;
  const int natmall = mdl.cd.natmall;
  // The body of every atom, as its number among the moved bodies (their order
  // in the state), 0 for none.
  std::vector<int32_t> body(static_cast<size_t>(std::max(natmall, 1)), 0);
  // Gives each atom the number of its body in list order, which the lines below turn into a number
  // among the selected bodies. With three bodies of which the second is not selected, moved
  // becomes {1, 0, 2}: atoms of body 3 get 2 and atoms of body 2 get 0.
  selection_routines::rigid_body_classify_atoms(mdl.rigid, body.data(), natmall, ierr);
  if (ierr != 0) return;
  std::vector<int> moved;
  for (auto* b = mdl.rigid; b; b = b->next) moved.push_back(b->selected ? static_cast<int>(moved.size()) + 1 : 0);
  {
    int k = 0;
    for (auto& m : moved)
      if (m != 0) m = ++k;
  }
  for (auto& b : body) b = b >= 1 && b <= static_cast<int>(moved.size()) ? moved[static_cast<size_t>(b - 1)] : 0;

  const int nvar = osel.nvar;
  std::vector<float> ana(static_cast<size_t>(std::max(nvar, 1))), scratch(ana.size());
  const int saved_n = rsr.nselcsr, saved_first = rsr.indcsr(1);
  // Puts the picked count and the first picked index back on every way out, error returns
  // included, because the loop below overwrites both.
  struct restore {
    restraints& r;
    int n, first;
    ~restore() {
      r.nselcsr = n;
      r.indcsr(1) = first;
    }
  } restore_picked{rsr, saved_n, saved_first};
  rsr.nselcsr = 1;
  // The numerical derivatives of one restraint are made only for the state
  // variables of its atoms, each once, so the check grows with the number
  // of restraints and not with their product with the state.
  struct derivative {
    int v;
    float value, resolution;
  };
  std::vector<derivative> known;
  for (int k = 1; k <= saved_n; ++k) {
    // Slot 1 is overwritten on each pass, so the first restraint comes from the saved value. The
    // later slots are never written and can be read directly.
    rsr.indcsr(1) = k == 1 ? saved_first : rsr.indcsr(k);
    const int r = rsr.indcsr(1);
    const int natm_r = rsr.itcsr(rsr.ispec(r) + 4);
    known.clear();
    // Looks the variable up before differentiating it. The pointer goes into known and may dangle
    // after the next push_back; the comparison loop below can hold it because by then every slot
    // has its entry and nothing more is added.
    auto numerical = [&](int v) -> const derivative* {
      for (const derivative& d : known)
        if (d.v == v) return &d;
      float err = 0.0f, res = 0.0f;
      const float g = dfridr(v, 0.01f, err, mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine,
                             schedule_scale, osel, state, scratch.data(), libs, ierr, &res);
      if (ierr != 0) return nullptr;
      known.push_back({v, g, res});
      return &known.back();
    };
    // The state indices of the restraint's atoms, slot by slot.
    std::vector<int> slots;
    for (int m = 1; m <= natm_r; ++m) {
      const int atom = rsr.indatm(rsr.iatm(r) + m - 1);
      int32_t pos[6];
      state_routines::atom_index_to_state_indices(atom, pos, esel.picatm.data(), body.data(), natmall, natmall, osel);
      // Indices outside 1..nvar are no state variables and are dropped. A restraint whose atoms
      // leave no index at all is skipped without an evaluation.
      for (int v : pos)
        if (v >= 1 && v <= nvar) slots.push_back(v);
    }
    if (slots.empty()) continue;
    // The numerical derivatives first and the analytic gradient at the state
    // itself last: the check ends on the coordinates of its state.
    for (int v : slots)
      if (!numerical(v)) return;
    evaluate(true, mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine, schedule_scale, osel, state, ana.data(),
             libs, ierr);
    if (ierr != 0) return;
    for (int v : slots) {
      const derivative* num = numerical(v);
      const float a = ana[static_cast<size_t>(v - 1)];
      float d = 0.0f, rr = 0.0f;
      if (!deviates(a, num->value, num->resolution, abs_cut, rel_cut, d, rr)) continue;
      const auto text = describe(v, osel);
      io_routines::wrtmsg(624, "detder", {.I = {r}, .R = {a, num->value, d, rr}, .S = {text.view()}});
    }
  }
}

void debug_function(const float* cutoffs, bool per_restraint_check, float* group_terms, int nphycns, model& mdl,
                    restraints& rsr, energy_data& edat, int& pairs_routine, libraries& libs,
                    const int* selected_atoms, int n_selected, const float* schedule_scale, int& n_deviating,
                    int& ierr) {
  // Kept between calls, but their contents are freed by the guard below. The model is checked
  // before that guard exists, so a missing model returns with nothing to release.
  static energy_selection esel;
  static optimize_selection osel;
  ierr = 0;
  n_deviating = 0;
  atom_residue_routines::require_model(mdl, "debug_function", ierr);
  if (ierr != 0) return;
  struct release {
    ~release() {
      selection_routines::free_energy_selection(esel);
      state_routines::free_optimize_selection(osel);
    }
  } release_selections;
  selection_routines::new_energy_selection(mdl, selected_atoms, n_selected, esel, ierr);
  if (ierr != 0) return;
  state_routines::new_optimize_selection(mdl, selected_atoms, n_selected, osel, ierr);
  if (ierr != 0) return;
  objective_function_routines::preppdf(mdl, esel, rsr, edat, pairs_routine, libs, schedule_scale, nphycns, ierr);
  if (ierr != 0) return;
  // Restraints may hold pseudo atoms, which follow the real atoms.
  for (int e = 1; e <= rsr.natmcsr; ++e) {
    const int a = rsr.indatm(e);
    if (a < 1 || a > mdl.cd.natmall) {
      io_routines::wrtmsg(596, "debug_function", {.I = {a, mdl.cd.natmall}});
      ierr = 1;
      return;
    }
  }
  io_routines::wrtmsg(621, "debug_function",
                      {.R = {cutoffs[0], cutoffs[1], cutoffs[0] * cutoffs[2], cutoffs[1]}, .L = {per_restraint_check}});
  // The list is made here, while dynamic_pairs still has the caller's value; the guard below saves
  // that value before it is cleared.
  update_pairs(mdl, edat, pairs_routine, esel, rsr, ierr);
  if (ierr != 0) return;
  struct restore_pairs {
    energy_data& e;
    int32_t saved;
    ~restore_pairs() { e.dynamic_pairs = saved; }
  } restore{edat, edat.dynamic_pairs};
  // A list that changed between the two evaluations of a central difference would add a jump that
  // is not part of the derivative.
  edat.dynamic_pairs = 0;
  const int nvar = osel.nvar;
  kor::garray<float, 1> state, anagrad, numgrad, resolution;
  memory_array::alloc1real(state, 1, std::max(nvar, 1), false, "debug_function", "state");
  memory_array::alloc1real(anagrad, 1, std::max(nvar, 1), false, "debug_function", "anagrad");
  memory_array::alloc1real(numgrad, 1, std::max(nvar, 1), false, "debug_function", "numgrad");
  memory_array::alloc1real(resolution, 1, std::max(nvar, 1), false, "debug_function", "resolution");
  state_routines::xyz_to_state(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), state.data(), osel, mdl.cd.natmall,
                               mdl);
  // Runs before the analytic evaluation, so that the last evaluation of this comparison is made at
  // the undisturbed state.
  ndobjfunc(mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine, schedule_scale, osel, state.data(),
            numgrad.data(), libs, ierr, resolution.data());
  if (ierr != 0) return;
  update_pairs(mdl, edat, pairs_routine, esel, rsr, ierr);
  if (ierr != 0) return;
  evaluate(true, mdl, esel, group_terms, nphycns, rsr, edat, pairs_routine, schedule_scale, osel, state.data(),
           anagrad.data(), libs, ierr);
  if (ierr != 0) return;
  for (int i = 1; i <= nvar; ++i) {
    float d = 0.0f, r = 0.0f;
    if (!deviates(anagrad(i), numgrad(i), resolution(i), cutoffs[0], cutoffs[1], d, r)) continue;
    ++n_deviating;
    const auto text = describe(i, osel);
    io_routines::wrtmsg(618, "debug_function", {.R = {anagrad(i), numgrad(i), d, r}, .S = {text.view()}});
  }
  // The breakdown by restraint lists every disagreement of every restraint:
  // it is made once, after the variables it explains.
  if (per_restraint_check && n_deviating > 0) {
    // The third cut-off scales the absolute one only: with cutoffs 0.01, 0.1 and 0.5, single
    // restraints are reported above 0.005 and still above a relative difference of 0.1.
    detder(cutoffs[0] * cutoffs[2], cutoffs[1], rsr, mdl, esel, group_terms, nphycns, edat, pairs_routine,
           schedule_scale, osel, state.data(), libs, ierr);
    if (ierr != 0) return;
  }
  if (n_deviating == 0) io_routines::wrtmsg(617, "debug_function");
}

}  // namespace debug_function_module
