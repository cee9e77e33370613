/*
 * Minimizes the objective over the state vector of the free variables with a quasi-Newton method
 * that keeps a dense estimate of the inverse Hessian. Each iteration searches along the current
 * direction, moves to the point found, evaluates the gradient there, updates the estimate and
 * derives the next direction. Energies and gradients are multiplied by one scale inside the loop;
 * the evaluator returns them unscaled, so each use must apply it. When the direction or the search
 * fails, the estimate falls back to the identity and the direction to steepest descent.
 */
#include "routines/optimizers/quasi_newton_routines.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "exported/log_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_qn_optimizer.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/optimizers/cg_routines.h"
#include "common/io_routines.h"
#include "memory/optimizer_actions.h"
#include "routines/optimizers/state_routines.h"

namespace quasi_newton_routines {

namespace {

// Compared with the scaled, relative gradient, not with the gradient in kcal/mol/A.
constexpr float kGradientTolerance = 1.0e-6f;
// The spacing of 32-bit reals at 1.0: the curvature test's epsilon.
constexpr float kEpsCurvature = 1.1920929e-7f;
// The part of the decrease predicted by the slope that a trial step has to achieve.
constexpr float kSufficient = 1.0e-4f;
// Smallest relative change of a state variable that the line search still treats as a move.
constexpr float kStepTolerance = 1.0e-6f;

inline float dot(const float* a, const float* b, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// out := h v for the n x n column-major h; out(i) sums j = 1..n in order.
void matvec(const float* h, const float* v, float* out, int n) {
  // The result is built up column by column, so out must not overlap h or v.
  std::fill(out, out + n, 0.0f);
  for (int j = 0; j < n; ++j) {
    const float vj = v[j];
    const float* col = h + static_cast<std::ptrdiff_t>(j) * n;
    for (int i = 0; i < n; ++i) out[i] += col[i] * vj;
  }
}

// Bytes of physical memory, 0 when unknown.
int64_t physical_memory() {
  // sysconf gives -1 for a value it cannot determine; the 0 returned then makes the caller skip
  // its memory check. The product is formed in 64 bits.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<int64_t>(pages) * page;
}

}  // namespace

// Adds alpha u v^T to the column-major n x n matrix in place. The inverse Hessian update is three
// of these calls.
void add_outer_product(float* h, float alpha, const float* u, const float* v, int n) {
  // Every element gets (alpha u(i)) v(j) once; columns are walked in storage order.
  for (int j = 0; j < n; ++j) {
    // The offset is widened before multiplying: j * n would overflow a 32-bit int once n passes
    // 46340.
    float* col = h + static_cast<std::ptrdiff_t>(j) * n;
    const float vj = v[j];
    for (int i = 0; i < n; ++i) col[i] = col[i] + (alpha * u[i]) * vj;
  }
}

// Backtracking search from xold along p, which may be shortened in place. On return check is 0 for
// a sufficient decrease, 1 when the step became too short (x and f are then the best point seen,
// possibly xold itself) and 2 when p does not lead downhill (x and f are the start). The values
// fold, g and f are scaled by scale.
void lnsrch(const float* xold, float fold, const float* g, float* p, float* x, float& f, float max_atom_shift,
            int& check, memory_qn_optimizer::qn_optimizer& opt, int n, energy_data& edat, float* group_energies,
            int nphycns, const memory_state_optimizer::energy_selection& esel,
            const memory_state_optimizer::optimize_selection& osel, int pairs_routine, memory_model::model& mdl,
            const float* schedule_scale, float scale, memory_libraries::libraries& libs, int& ierr) {
  // The static buffer is reused by later calls and is split into three slices of n: the best
  // point, the previous trial and a throwaway gradient.
  static kor::scratch<float> work;
  float* block = work.get(3 * static_cast<std::size_t>(n > 0 ? n : 1));
  float* best = block;
  float* prev = block + n;
  float* scratch_grad = block + 2 * n;

  ierr = 0;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  std::copy(xold, xold + n, best);
  std::copy(xold, xold + n, x);
  float fmin = fold;
  check = 0;
  f = fold;

  // Shorten the step until no atom would move too far.
  while (true) {
    // Measures the full step in atomic shifts and halves p until it fits: for shifts proportional
    // to p, 3.5 A against a limit of 1 A takes two halvings, to 0.875. It ends because the limit
    // is positive, which quasi_newton_min checks first.
    for (int i = 0; i < n; ++i) prev[i] = x[i] + p[i];
    state_routines::movsiz(x, prev, osel, mdl.rigid, opt.final_shift, opt.run_value, edat.max_shift);
    if (!(opt.final_shift > max_atom_shift)) break;
    for (int i = 0; i < n; ++i) p[i] = p[i] * 0.5f;
  }
  // Taken after the halving, since the tests below need the slope along the shortened p.
  const float slope = dot(g, p, n);
  if (slope > 0.0f || std::isnan(slope)) {
    check = 2;
    return;
  }
  float test = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = std::fabs(p[i]) / std::max(std::fabs(xold[i]), 1.0f);
    if (t > test) test = t;
  }
  // The lambda at which the largest relative change of a variable falls to 1e-6; a largest change
  // of 0.01 gives 1e-4. If p is all zero the limit is infinite, and the first trial ends the
  // search with check 1.
  const float lambda_min = kStepTolerance / test;
  float lambda = 1.0f, lambda2 = 0.0f, f2 = 0.0f;
  while (true) {
    for (int i = 0; i < n; ++i) {
      // Keeping the previous trial makes movsiz report the move between successive trials rather
      // than from the start.
      prev[i] = x[i];
      x[i] = xold[i] + lambda * p[i];
    }
    state_routines::movsiz(prev, x, osel, mdl.rigid, opt.final_shift, opt.run_value, edat.max_shift);
    // The gradient argument is scratch storage, so the caller's g at the starting point survives
    // the trials.
    f = state_routines::state_objfunc(false, false, group_energies, nphycns, mdl.cd.x.data(), mdl.cd.y.data(),
                                      mdl.cd.z.data(), esel, mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), mdl.rsr,
                                      mdl.gprsr, edat, pairs_routine, mdl, schedule_scale, mdl.cd.natm, osel, x,
                                      scratch_grad, libs, ierr);
    opt.nevals += 1;
    edat.counters[1] = opt.nevals;
    // Must precede the comparisons, because fold and fmin are scaled energies.
    f = f * scale;
    if (f < fmin) {
      fmin = f;
      std::copy(x, x + n, best);
    }
    if (ierr != 0) return;
    if (lambda < lambda_min) {
      std::copy(best, best + n, x);
      f = fmin;
      check = 1;
      return;
    }
    // With fold 10, slope -2 and lambda 1, the trial is accepted at 9.9998 or below. A bare
    // decrease is not enough, or the search could creep along with useless steps.
    if (f <= fold + kSufficient * lambda * slope) return;
    float lt;
    if (lambda == 1.0f) {
      // The first shortening takes the minimum of the parabola through fold, the slope and f. With
      // fold 10, slope -2 and f = 11 it is 2 / (2 * 3) = 0.333. Lambda is exactly 1 on the first
      // trial alone.
      lt = -slope / (2.0f * (f - fold - slope));
      if (lt > 0.8f) lt = 0.8f;
    } else {
      // Later shortenings fit a cubic with coefficients a and b through the last two trials. The
      // two terms are what remains of each energy after removing the start value and the linear
      // part.
      const float rhs1 = f - fold - lambda * slope;
      const float rhs2 = f2 - fold - lambda2 * slope;
      const float a = (rhs1 / (lambda * lambda) - rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
      const float b = (-lambda2 * rhs1 / (lambda * lambda) + lambda * rhs2 / (lambda2 * lambda2)) / (lambda - lambda2);
      // Without a cubic term the parabola's minimum is used. A negative discriminant means the
      // cubic has no minimum, so lambda is halved. The two root forms are equal algebraically;
      // choosing by the sign of b avoids subtracting nearly equal numbers.
      if (a == 0.0f) {
        lt = -slope / (2.0f * b);
      } else {
        const float disc = b * b - 3.0f * a * slope;
        if (disc < 0.0f) lt = 0.5f * lambda;
        else if (b <= 0.0f) lt = (-b + std::sqrt(disc)) / (3.0f * a);
        else lt = -slope / (b + std::sqrt(disc));
      }
      if (lt > 0.5f * lambda) lt = 0.5f * lambda;
    }
    // The trial just rejected becomes the second point of the next cubic fit, so it is saved
    // before lambda changes.
    lambda2 = lambda;
    f2 = f;
    // A step shrinks to no less than a tenth, and after the first shortening to no more than half,
    // so the search must reach lambda_min. A NaN from the fit fails the comparison and also gives
    // a tenth.
    lambda = lt >= 0.1f * lambda ? lt : 0.1f * lambda;
  }
}

void quasi_newton_min(float& final_value, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
                      const memory_state_optimizer::energy_selection& esel,
                      const memory_state_optimizer::optimize_selection& osel, int pairs_routine, float min_atom_shift,
                      float max_atom_shift, memory_model::model& mdl, const float* schedule_scale,
                      memory_qn_optimizer::qn_optimizer& opt, memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  opt.nevals = 0;
  opt.step = 0;
  edat.counters[0] = 0;
  edat.counters[1] = 0;
  const int nvar = osel.nvar;

  // A step limit that is not a positive number would never stop shortening.
  if (!(max_atom_shift > 0.0f) || !std::isfinite(max_atom_shift)) {
    io_routines::wrtmsg(931, "quasi_newton_min", {.R = {max_atom_shift}});
    ierr = 1;
    return;
  }
  // The dense inverse Hessian: 4 nvar^2 bytes.
  const int64_t bytes = 4 * static_cast<int64_t>(nvar) * nvar;
  // An unknown memory size (0) skips the test. As a measure, 60000 variables need 1.44e10 bytes,
  // about 13.4 GiB.
  const int64_t ram = physical_memory();
  if (ram > 0 && bytes > ram) {
    const float gib = static_cast<float>(static_cast<double>(bytes) / 1073741824.0);
    const float ram_gib = static_cast<float>(static_cast<double>(ram) / 1073741824.0);
    io_routines::wrtmsg(930, "quasi_newton_min", {.I = {nvar}, .R = {gib, ram_gib}});
    ierr = 1;
    return;
  }

  float* x = mdl.cd.x.data();
  float* y = mdl.cd.y.data();
  float* z = mdl.cd.z.data();
  float* dvx = mdl.dvx.data();
  float* dvy = mdl.dvy.data();
  float* dvz = mdl.dvz.data();
  const int natm = mdl.cd.natm;
  const int len = nvar > 0 ? nvar : 1;
  // p is the current state, pnew the line search's result, g the scaled gradient and hdg the
  // estimate times the gradient change. Two change roles: xi is the search direction, then the
  // step taken; dg is the old gradient, then its change, then a vector of the update.
  kor::garray<float, 1> a_p, a_pnew, a_xi, a_g, a_dg, a_hdg;
  kor::garray<float, 2> a_hessin;
  memory_array::alloc1real(a_p, 1, len, false, "quasi_newton_min", "p");
  memory_array::alloc1real(a_pnew, 1, len, false, "quasi_newton_min", "pnew");
  memory_array::alloc1real(a_xi, 1, len, false, "quasi_newton_min", "xi");
  memory_array::alloc1real(a_g, 1, len, false, "quasi_newton_min", "g");
  memory_array::alloc1real(a_dg, 1, len, false, "quasi_newton_min", "dg");
  memory_array::alloc1real(a_hdg, 1, len, false, "quasi_newton_min", "hdg");
  int status = 0;
  a_hessin.resize({1, 1}, {len, len}, false, "quasi_newton_min", "hessin", &status);
  if (status != 0) {
    ierr = 1;
    return;
  }
  float* p = a_p.data();
  float* pnew = a_pnew.data();
  float* xi = a_xi.data();
  float* g = a_g.data();
  float* dg = a_dg.data();
  float* hdg = a_hdg.data();
  float* hessin = a_hessin.data();

  // Evaluates at p and overwrites g with the unscaled gradient, so the loop rescales g after every
  // call.
  auto evaluate = [&]() {
    return state_routines::state_objfunc(true, false, group_energies, nphycns, x, y, z, esel, dvx, dvy, dvz, mdl.rsr,
                                         mdl.gprsr, edat, pairs_routine, mdl, schedule_scale, natm, osel, p, g, libs,
                                         ierr);
  };
  auto count = [&](bool step_too) {
    opt.nevals += 1;
    if (step_too) opt.step += 1;
    edat.counters[0] = opt.step;
    edat.counters[1] = opt.nevals;
  };

  state_routines::xyz_to_state(x, y, z, p, osel, natm, mdl);
  const float f0 = evaluate();
  opt.initial_energy = f0;
  opt.current_energy = f0;
  count(true);
  // Nothing free to move: the one evaluation is the run.
  if (nvar == 0) {
    if (ierr == 0) {
      final_value = f0;
      opt.status = 0;
    }
    return;
  }
  // Brings the starting energy to magnitude 10: f0 = -500 gives a scale of 0.02 and f = -10. An
  // energy of zero or one that is not finite leaves the scale at 1.
  const float scale = std::isfinite(f0) && std::fabs(f0) > 0.0f ? 10.0f / std::fabs(f0) : 1.0f;
  float f = f0 * scale;
  for (int i = 0; i < nvar; ++i) g[i] = g[i] * scale;
  if (ierr != 0) return;

  auto reset = [&]() {
    algebra_routines::mid(hessin, nvar, nvar);
    for (int i = 0; i < nvar; ++i) xi[i] = -g[i];
  };
  reset();
  // The estimate is the identity and xi the steepest descent.
  bool steepest = true;

  enum class exit_kind { shift, gradient, limit };
  exit_kind how = exit_kind::limit;
  for (int its = 1; its <= max_iterations; ++its) {
    // Rounding can spoil the estimate until its direction no longer leads downhill, which lnsrch
    // would refuse. The negated test also catches a NaN. Steepest descent needs no such check.
    if (!steepest && !(dot(g, xi, nvar) < 0.0f)) {
      reset();
      steepest = true;
    }
    int check = 0;
    // final_value carries the scaled energy during the loop; the unscaled one replaces it after
    // the loop.
    lnsrch(p, f, g, xi, pnew, final_value, max_atom_shift, check, opt, nvar, edat, group_energies, nphycns, esel,
           osel, pairs_routine, mdl, schedule_scale, scale, libs, ierr);
    if (ierr != 0) {
      // A trial point whose evaluation failed (a value that is not finite):
      // the model goes back to the start of the search.
      state_routines::state_to_xyz(p, x, y, z, osel, natm, mdl);
      return;
    }
    f = final_value;
    for (int i = 0; i < nvar; ++i) xi[i] = pnew[i] - p[i];
    // Measures the whole move from p to pnew, replacing the trial-to-trial shift left by lnsrch.
    // It has to run before p is overwritten, and the convergence test reads its result.
    state_routines::movsiz(p, pnew, osel, mdl.rigid, opt.final_shift, opt.run_value, edat.max_shift);
    std::copy(pnew, pnew + nvar, p);
    // A line search that found no decrease along a quasi-Newton direction
    // says nothing about convergence: start again from the steepest descent.
    const bool restart = check == 1 && !steepest;
    if (!restart && cg_routines::convergence(opt.final_shift, min_atom_shift)) {
      how = exit_kind::shift;
      break;
    }
    // The evaluation overwrites g, so the old gradient is saved first to form the difference.
    std::copy(g, g + nvar, dg);
    const float fnew = evaluate();
    opt.current_energy = fnew;
    count(true);
    if (ierr != 0) return;
    if (opt.actions) {
      ierr = do_optimizer_actions(opt.actions, opt, opt.step, 0);
      if (ierr != 0) return;
    }
    for (int i = 0; i < nvar; ++i) g[i] = g[i] * scale;
    // Clamping at 1 keeps the divisor positive for negative energies. A scaled gradient of 1e-6 at
    // a variable of 4 with a scaled energy of 10 gives 4e-7, which passes as converged.
    const float den = std::max(final_value, 1.0f);
    float test = 0.0f;
    for (int i = 0; i < nvar; ++i) {
      const float t = std::fabs(g[i]) * std::max(std::fabs(p[i]), 1.0f) / den;
      if (t > test) test = t;
    }
    if (test < kGradientTolerance) {
      how = exit_kind::gradient;
      break;
    }
    if (restart) {
      reset();
      steepest = true;
      continue;
    }
    for (int i = 0; i < nvar; ++i) dg[i] = g[i] - dg[i];
    matvec(hessin, dg, hdg, nvar);
    float fac = dot(dg, xi, nvar);
    const float fae = dot(dg, hdg, nvar);
    const float sumdg = dot(dg, dg, nvar);
    const float sumxi = dot(xi, xi, nvar);
    // Only a step with positive curvature along it updates the estimate, which
    // keeps it positive definite.
    if (fac > 0.0f && fae > 0.0f && fac * fac > (sumdg * kEpsCurvature) * sumxi) {
      // The update makes the new estimate map the gradient change onto the step. In one dimension,
      // with estimate 1, step 0.5 and gradient change 1: fac becomes 2, fad is 1, dg becomes 0,
      // and the estimate is 1 + 2 * 0.25 - 1 = 0.5, exactly step over change.
      fac = 1.0f / fac;
      const float fad = 1.0f / fae;
      // dg is reused here, which is possible because the products that need the gradient change
      // are already computed.
      for (int i = 0; i < nvar; ++i) dg[i] = fac * xi[i] - fad * hdg[i];
      add_outer_product(hessin, fac, xi, xi, nvar);
      add_outer_product(hessin, -fad, hdg, hdg, nvar);
      add_outer_product(hessin, fae, dg, dg, nvar);
      steepest = false;
    }
    // The next direction is minus the estimate times the gradient. If the update was skipped, the
    // previous estimate serves again.
    matvec(hessin, g, xi, nvar);
    for (int i = 0; i < nvar; ++i) xi[i] = -xi[i];
  }

  if (how == exit_kind::limit) log_routines::logout("quasi_newton_min: not converged at itmax");
  opt.status = how == exit_kind::limit ? 1 : 0;
  // The line search leaves its last trial in the model, which need not be the point kept.
  // Evaluating at p brings coordinates, gradient and energy into agreement and gives the result
  // unscaled.
  const float fval = evaluate();
  final_value = fval;
  // This evaluation is added to nevals without a new step, except after the shift exit, where the
  // counters stay as they are.
  if (how != exit_kind::shift) count(false);
  opt.current_energy = fval;
}

}  // namespace quasi_newton_routines
