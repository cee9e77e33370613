#include "routines/optimizers/cg_routines.h"

#include <algorithm>
#include <cmath>
#include <string>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "exported/format_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/text/cio_routines.h"
#include "common/io_routines.h"
#include "memory/optimizer_actions.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/optimizers/state_routines.h"

namespace cg_routines {

namespace {

// A trial step with alpha |s| at most this is a failed line search.
constexpr float kEps = 1.2e-7f;
// The gradient test: gsq <= kEps2 max(1, x.x); kEps * kEps in 32 bits.
constexpr float kEps2 = kEps * kEps;
constexpr float kSufficient = 1.0e-4f;
constexpr float kCurvature = 0.9f;
constexpr float kPowell = 0.2f;
// Points a line search may try. Along a direction where the objective is not
// smooth (a dihedral term of three nearly collinear atoms, a pair passing
// through each other) the curvature condition may never be met: without a
// limit the search would spend the whole evaluation budget on one line. At
// the limit the search ends at its lowest point when that point lowered the
// objective enough, else it counts as failed.
constexpr int kMaxTrials = 20;
// A short step is convergence only when the run has also stopped gaining: the
// step lowered the objective by at most this fraction of its size, or no atom
// moved by the shift limit along the gradient could lower it by more. Stiff
// restraints (widths of thousandths of an angstrom) otherwise stop a run far
// from its minimum on steps that are short but still gain much.
constexpr float kStall = 1.0e-5f;

inline float dot(const float* a, const float* b, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}
// dot(a0, b) and dot(a1, b) in one pass (each the same products added in
// the same order; the two sums side by side).
inline void dot2(const float* a0, const float* a1, const float* b, int n, float& s0, float& s1) {
  float t0 = 0.0f, t1 = 0.0f;
  for (int i = 0; i < n; ++i) {
    t0 += a0[i] * b[i];
    t1 += a1[i] * b[i];
  }
  s0 = t0, s1 = t1;
}
// dot(a0, b), dot(a1, b) and dot(a2, b) in one pass.
inline void dot3(const float* a0, const float* a1, const float* a2, const float* b, int n, float& s0, float& s1,
                 float& s2) {
  float t0 = 0.0f, t1 = 0.0f, t2 = 0.0f;
  for (int i = 0; i < n; ++i) {
    t0 += a0[i] * b[i];
    t1 += a1[i] * b[i];
    t2 += a2[i] * b[i];
  }
  s0 = t0, s1 = t1, s2 = t2;
}
// dot3(a0, a1, a2, b) and sprod3(b, d, a0, n), sprod3(b, d, a1, n),
// sprod3(b, d, a2, n) in one pass.
inline void dot3_sprod3x3(const float* a0, const float* a1, const float* a2, const float* b, const float* d, int n,
                          float& s0, float& s1, float& s2, float& q0, float& q1, float& q2) {
  float t0 = 0.0f, t1 = 0.0f, t2 = 0.0f, u0 = 0.0f, u1 = 0.0f, u2 = 0.0f;
  for (int i = 0; i < n; ++i) {
    t0 += a0[i] * b[i];
    t1 += a1[i] * b[i];
    t2 += a2[i] * b[i];
    const float e = b[i] - d[i];
    u0 += e * a0[i];
    u1 += e * a1[i];
    u2 += e * a2[i];
  }
  s0 = t0, s1 = t1, s2 = t2, q0 = u0, q1 = u1, q2 = u2;
}
// vadd4(gamma, a, b, u, v, c1, c2, n), and dot(a, b) of the b it leaves, in
// one pass.
inline float vadd4_dot(float gamma, const float* a, float* b, const float* u, const float* v, float c1, float c2,
                       int n, float& ab) {
  float q = 0.0f, p = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = a[i] - b[i];
    const float t = (gamma * d + c1 * u[i]) + c2 * v[i];
    q = q + t * d;
    b[i] = t;
    p += a[i] * t;
  }
  ab = p;
  return q;
}
// out[i] := a[i] + alpha b[i], four elements at a time: each element's
// product and sum are those of the scalar expression.
inline void along(float* out, const float* a, float alpha, const float* b, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 va = _mm_set1_ps(alpha);
  for (; i + 4 <= n; i += 4)
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_mul_ps(va, _mm_loadu_ps(b + i))));
#endif
  for (; i < n; ++i) out[i] = a[i] + alpha * b[i];
}
// v[i] := alpha v[i], four elements at a time.
inline void scale(float* v, float alpha, int n) {
  int i = 0;
#if defined(__SSE2__)
  const __m128 va = _mm_set1_ps(alpha);
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(v + i, _mm_mul_ps(va, _mm_loadu_ps(v + i)));
#endif
  for (; i < n; ++i) v[i] = alpha * v[i];
}
// min(a, b) is a when a <= b, max(a, b) is a when a >= b, otherwise b.
inline float fmin_(float a, float b) { return a <= b ? a : b; }
inline float fmax_(float a, float b) { return a >= b ? a : b; }

}  // namespace

float sprod3(const float* a, const float* b, const float* c, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += (a[i] - b[i]) * c[i];
  return s;
}

float vadd4(float gamma, const float* a, float* b, const float* u, const float* v, float c1, float c2, int n) {
  float q = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = a[i] - b[i];
    const float t = (gamma * d + c1 * u[i]) + c2 * v[i];
    q = q + t * d;
    b[i] = t;
  }
  return q;
}

float alffun(float x) {
  if (std::isnan(x)) return 1.0e9f;
  if (x > 1.0e9f) return 1.0e9f;
  if (x < -1.0e9f) return -1.0e9f;
  return x;
}

bool convergence(float a, float b) { return a <= b; }

bool stalled(float f0, float f, const float* g, int n, float min_atom_shift) {
  const float scale = kStall * std::max(1.0f, std::fabs(f));
  if (f0 - f <= scale) return true;
  float gmax = 0.0f;
  for (int i = 0; i < n; ++i) gmax = std::max(gmax, std::fabs(g[i]));
  return gmax * min_atom_shift <= scale;
}

void wrdeb(memory_model::model& mdl, int final, int step, int second, float value1, float value2, float value3,
           float value4, float value5, float mean_shift, float max_shift, int interval) {
  if (interval <= 0 || !mdl.trace_file) return;
  const int r = step % interval;
  if (!((final == 0 && r == 0) || (final != 0 && r != 0))) return;
  std::string line = format_routines::fformat("(2i7,f16.5,2f8.4,g16.5,f16.5,f9.2,f16.5)",
                                              {step, second, value1, mean_shift, max_shift, value2, value3, value4,
                                               value5});
  while (!line.empty() && line.back() == ' ') line.pop_back();
  line.push_back('\n');
  cio_routines::cwritetext(mdl.trace_file, line);
}

namespace {

// An evaluation of the run: done, past the evaluation limit (the run ends at
// its last point), or failed (the run ends at once).
enum class evaluated { ok, at_limit, failed };

// How a line search ends: a step accepted, a restart along the steepest
// descent, the end of the run at the point reached, or a failure that ends
// the run at once.
enum class line_end { accepted, restart, end_run, failed };

// The work vectors of a run: nvar elements each, at least one.
struct cg_vectors {
  kor::garray<float, 1> state, sgrad, search, curstat, curgrad, resy, ressearch;
  explicit cg_vectors(int len) {
    memory_array::alloc1real(state, 1, len, false, "conmin", "state");
    memory_array::alloc1real(sgrad, 1, len, false, "conmin", "sgrad");
    memory_array::alloc1real(search, 1, len, false, "conmin", "search");
    memory_array::alloc1real(curstat, 1, len, false, "conmin", "curstat");
    memory_array::alloc1real(curgrad, 1, len, false, "conmin", "curgrad");
    memory_array::alloc1real(resy, 1, len, false, "conmin", "resy");
    memory_array::alloc1real(ressearch, 1, len, false, "conmin", "ressearch");
  }
};

// s := -g, the steepest descent; x.x, g.g and s.s in the same pass.
void steepest_descent(const float* xs, const float* g, float* s, int n, float& xx, float& gsq, float& ss) {
  float sx = 0.0f, sg = 0.0f, sd = 0.0f;
  for (int i = 0; i < n; ++i) {
    s[i] = -g[i];
    sx += xs[i] * xs[i];
    sg += g[i] * g[i];
    sd += s[i] * s[i];
  }
  xx = sx, gsq = sg, ss = sd;
}

// The next trial step of a line search from the previous trial point (step
// ap, value fp, slope dp) and this one (alpha, f, da): the minimum of the
// cubic through both, kept within safeguards.
float cubic_step(float alpha, float f, float da, float ap, float fp, float dp) {
  const float zc = (dp + da) - 3.0f * (fp - f) / (ap - alpha);
  float w = zc * zc - dp * da;
  if (w < 0.0f) w = 0.0f;
  w = std::sqrt(w);
  float at = alpha - (alpha - ap) * (da + w - zc) / (da - dp + 2.0f * w);
  // Slopes beyond the square root of the largest float (a gradient of
  // 1e10 along itself) overflow the products above: the same step in
  // double precision.
  if (!std::isfinite(at)) {
    const double zd = (static_cast<double>(dp) + da) - 3.0 * (static_cast<double>(fp) - f) / (ap - alpha);
    const double wd = std::sqrt(std::max(zd * zd - static_cast<double>(dp) * da, 0.0));
    at = static_cast<float>(alpha - (static_cast<double>(alpha) - ap) * (da + wd - zd) /
                                        (da - static_cast<double>(dp) + 2.0 * wd));
  }
  if (da / dp <= 0.0f) {
    if (at < 1.01f * fmin_(alpha, ap) || at > 0.99f * fmax_(alpha, ap)) at = (alpha + ap) / 2.0f;
  } else if (da > 0.0f && 0.0f < at && at < 0.99f * fmin_(ap, alpha)) {
  } else if (da <= 0.0f && at > 1.01f * fmax_(ap, alpha)) {
  } else {
    if (da <= 0.0f) at = 2.0f * fmax_(ap, alpha);
    if (da > 0.0f) at = fmin_(ap, alpha) / 2.0f;
  }
  return at;
}

// The state of a line search: the start (curstat, its value f0 and the
// slope d0 along s, |s| = snorm), the trial step alpha, the evaluations
// made before it began.
struct line {
  const float* curstat;
  float f0, d0, snorm;
  float& alpha;
  bool steepest;
  int evals_at_start;
};

// The line search along s from the start: trial points xs = curstat +
// alpha s, each evaluated by evaluate (which leaves the value in f, the
// gradient in g and counts nevals), until one lowers the objective enough
// with a slope low enough, at most kMaxTrials evaluations (then the lowest
// point that lowered it enough, or none). A step too short to try fails
// the search (failures counts those from the steepest descent, messages 610
// and 611 for the first two); a search from the steepest descent that finds
// nothing lower ends the run (exit status 2).
template <class Evaluate>
line_end line_search(line& ln, Evaluate& evaluate, float* xs, const float* s, const float* g, int n, const float& f,
                     const int& nevals, int& failures, int& exit_status) {
  float& alpha = ln.alpha;
  float ap = 0.0f, fp = ln.f0, dp = ln.d0;
  float best_alpha = 0.0f, best_f = ln.f0;
  auto ended = [](evaluated e) { return e == evaluated::at_limit ? line_end::end_run : line_end::failed; };
  while (true) {
    const float stepl = alpha * ln.snorm;
    if (!(stepl > kEps) && !std::isnan(stepl)) {
      // Failed line search: restart from steepest descent.
      if (ln.steepest) {
        failures += 1;
        if (failures == 1) io_routines::wrtmsg(610, "conmin");
        if (failures == 2) io_routines::wrtmsg(611, "conmin");
      }
      const evaluated e = evaluate();
      return e == evaluated::ok ? line_end::restart : ended(e);
    }
    along(xs, ln.curstat, alpha, s, n);
    if (const evaluated e = evaluate(); e != evaluated::ok) return ended(e);
    const float da = dot(g, s, n);
    const bool lower = f <= ln.f0 + kSufficient * alpha * ln.d0;
    const float ratio = std::fabs(da / ln.d0);
    const bool acceptable = lower && ratio <= kCurvature;
    if (lower && f < best_f) {
      best_f = f;
      best_alpha = alpha;
    }
    if (nevals - ln.evals_at_start >= kMaxTrials) {
      if (acceptable) return line_end::accepted;
      // Back to the lowest point, or to the start of a failed search.
      alpha = best_alpha;
      along(xs, ln.curstat, alpha, s, n);
      if (const evaluated e = evaluate(); e != evaluated::ok) return ended(e);
      if (best_alpha > 0.0f) return line_end::accepted;
      // Nothing lower along this line. From the steepest descent that
      // ends the run: no step lowers the objective enough.
      if (ln.steepest) {
        exit_status = 2;
        return line_end::end_run;
      }
      return line_end::restart;
    }
    if (f > ln.f0 && da < 0.0f) {
      alpha = alffun(alpha / 3.0f);
      ap = 0.0f;
      fp = ln.f0;
      dp = ln.d0;
      continue;
    }
    if (acceptable && (nevals - ln.evals_at_start > 1 || ratio <= kEps)) return line_end::accepted;
    const float at = cubic_step(alpha, f, da, ap, fp, dp);
    ap = alpha;
    fp = f;
    dp = da;
    alpha = alffun(at);
  }
}

// The restart pair of the direction update: the change of the gradient
// (resy) and the step (ressearch) of the step that began the cycle, with
// their products yryr = resy.resy and sryr = ressearch.resy.
struct restart_pair {
  float* resy;
  float* ressearch;
  float yryr = 0.0f, sryr = 0.0f;
};

// The next search direction s at the accepted point (gradient g; curgrad
// the gradient at the line search's start, s the step taken): the
// memoryless quasi-Newton update through the restart pair, which a new
// cycle (fresh_pair) first takes from this step, and otherwise also through
// this step (curgrad then serves as work). dg := g.s, ss := s.s.
void next_direction(bool fresh_pair, restart_pair& rp, const float* g, float* curgrad, float* s, int n, float& dg,
                    float& ss) {
  float* resy = rp.resy;
  float* ressearch = rp.ressearch;
  if (fresh_pair) {
    for (int i = 0; i < n; ++i) {
      resy[i] = g[i] - curgrad[i];
      ressearch[i] = s[i];
    }
    dot2(resy, ressearch, resy, n, rp.yryr, rp.sryr);
  }
  const float yryr = rp.yryr, sryr = rp.sryr;
  // -H_r g from the restart pair, element by element.
  const float gamma = sryr / yryr;
  // ressearch.g, resy.g and g.s (and, for the update, (g - curgrad)
  // times ressearch, resy and s); the new direction with g.s and s.s.
  float srg, yrg, gs;
  float sg = 0.0f, sd = 0.0f;
  if (fresh_pair) {
    dot3(ressearch, resy, s, g, n, srg, yrg, gs);
    const float cr1 = srg / yryr;
    const float cr2 = 2.0f * srg / sryr - yrg / yryr;
    for (int i = 0; i < n; ++i) {
      s[i] = (-gamma * g[i] + cr1 * resy[i]) - cr2 * ressearch[i];
      sg += g[i] * s[i];
      sd += s[i] * s[i];
    }
  } else {
    float cs, cy, ys;
    dot3_sprod3x3(ressearch, resy, s, g, curgrad, n, srg, yrg, gs, cs, cy, ys);
    const float cr1 = srg / yryr;
    const float cr2 = 2.0f * srg / sryr - yrg / yryr;
    float ghy;  // g.curgrad of the curgrad vadd4 leaves
    const float q = vadd4_dot(gamma, g, curgrad, resy, ressearch, -cs / yryr, 2.0f * cs / sryr - cy / yryr, n, ghy);
    const float a = -gs / ys;
    const float b = ((q / ys + 1.0f) / ys) * gs - ghy / ys;
    for (int i = 0; i < n; ++i) {
      const float v = (-gamma * g[i] + cr1 * resy[i]) - cr2 * ressearch[i];
      s[i] = (v - a * curgrad[i]) - b * s[i];
      sg += g[i] * s[i];
      sd += s[i] * s[i];
    }
  }
  dg = sg;
  ss = sd;
}

}  // namespace

void conmin(int& exit_status, float& value, energy_data& edat, int max_iterations, float* group_energies, int nphycns,
            float* x, float* y, float* z, int natm, int /*natmall*/,
            const memory_state_optimizer::energy_selection& esel,
            const memory_state_optimizer::optimize_selection& osel, float* dvx, float* dvy, float* dvz,
            memory_restraints::restraints& rsr, memory_group_restraints::group_restraints* gprsr, int pairs_routine,
            int trace_interval, float min_atom_shift, memory_model::model& mdl, const float* schedule_scale,
            memory_cg_optimizer::cg_optimizer& opt, memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  exit_status = 0;
  opt.step = 0;
  opt.nevals = 0;
  edat.counters[0] = 0;
  edat.counters[1] = 0;
  opt.run_value = 0.0f;
  opt.final_shift = 0.0f;
  opt.grad_sq = 0.0f;
  int failures = 0;
  float alpha = 1.0f, d0 = 1.0f;

  // An empty state vector (nothing free to move) still gets its work vectors.
  const int n = osel.nvar;
  cg_vectors v(n > 0 ? n : 1);
  float* xs = v.state.data();
  float* g = v.sgrad.data();
  float* s = v.search.data();
  float* curstat = v.curstat.data();
  float* curgrad = v.curgrad.data();
  restart_pair rp{v.resy.data(), v.ressearch.data()};
  // The line-search start holds a visited point only once a line search
  // began: before that the final comparison has nothing to compare with.
  bool have_curstat = false;

  state_routines::xyz_to_state(x, y, z, xs, osel, natm, mdl);
  // Without optimizer actions, registered energy terms and registered
  // features (whose callbacks are given the model) nothing but the run
  // moves atoms until it ends: the evaluations check the coordinates of the
  // atoms it moves (objective_function_routines::moving_atoms).
  static objective_function_routines::moving_atoms moving_store;
  objective_function_routines::moving_atoms* moving =
      state_routines::run_moving_atoms(opt.actions != nullptr, edat, osel, esel, mdl, moving_store);

  float f = 0.0f;
  float f0 = 0.0f, gsq = 0.0f, dg = 0.0f;
  // Evaluates at xs. A failed evaluation (a value or gradient that is not
  // finite among them) leaves the model at the start of the current line
  // search, the last point whose evaluation succeeded and was kept.
  auto evaluate = [&]() -> evaluated {
    f = state_routines::state_objfunc(true, false, group_energies, nphycns, x, y, z, esel, dvx, dvy, dvz, rsr, gprsr,
                                      edat, pairs_routine, mdl, schedule_scale, natm, osel, xs, g, libs, ierr, moving);
    value = f;
    opt.current_energy = f;
    if (ierr != 0) {
      if (have_curstat) {
        state_routines::state_to_xyz(curstat, x, y, z, osel, natm, mdl);
        value = f0;
        opt.current_energy = f0;
      }
      return evaluated::failed;
    }
    opt.nevals += 1;
    edat.counters[1] = opt.nevals;
    if (opt.nevals == 1) opt.initial_energy = f;
    if (opt.nevals > max_iterations) {
      exit_status = 1;
      return evaluated::at_limit;
    }
    return evaluated::ok;
  };

  float search_sq = 0.0f;  // s.s of the current search direction
  int restart_counter = 0;
  bool steepest = false;
  bool finished = false;  // go to the end of the run

  if (const evaluated e = evaluate(); e != evaluated::ok) {
    if (e == evaluated::failed) return;
    finished = true;
  }

  while (!finished) {
    // (Re)start along the steepest descent.
    restart_counter = n;
    steepest = true;
    float xx = 0.0f;
    steepest_descent(xs, g, s, n, xx, gsq, search_sq);
    opt.grad_sq = gsq;
    dg = -gsq;
    if (!std::isfinite(gsq)) {
      // Each component is finite but their squares overflow: no step length
      // can be formed from such a gradient.
      io_routines::wrtmsg(35, "conmin", {.R = {gsq}});
      ierr = 1;
      return;
    }
    if (gsq <= kEps2 * (1.0f >= xx ? 1.0f : xx)) break;

    bool restart = false;
    while (!restart && !finished) {
      // Iteration start.
      f0 = f;
      const int evals_at_start = opt.nevals;
      state_routines::state_to_xyz(xs, x, y, z, osel, natm, mdl);
      wrdeb(mdl, 0, opt.step, opt.nevals, f0, gsq, 0.0f, 0.0f, f0, opt.run_value, opt.final_shift, trace_interval);
      if (opt.actions) {
        ierr = do_optimizer_actions(opt.actions, opt, opt.step, 0);
        if (ierr != 0) return;
      }

      // Starting step.
      alpha = alffun(algebra_routines::divide2(alpha * d0, dg));
      if (restart_counter == 1) alpha = 1.0f;
      if (steepest) alpha = alffun(algebra_routines::divide2(1.0f, std::sqrt(gsq)));

      // Line search.
      d0 = dg;
      opt.step += 1;
      edat.counters[0] = opt.step;
      std::copy(xs, xs + n, curstat);
      std::copy(g, g + n, curgrad);
      have_curstat = true;
      line ln{curstat, f0, d0, std::sqrt(search_sq), alpha, steepest, evals_at_start};
      const line_end end = line_search(ln, evaluate, xs, s, g, n, f, opt.nevals, failures, exit_status);
      if (end == line_end::failed) return;
      if (end == line_end::end_run) finished = true;
      if (end == line_end::restart) restart = true;
      if (end != line_end::accepted) break;

      // Accepted step: g.g and g.curgrad; the step taken, alpha s, the
      // search direction of the update (not read where the run ends here).
      float g_curgrad = 0.0f;
      gsq = 0.0f;
      for (int i = 0; i < n; ++i) {
        gsq += g[i] * g[i];
        g_curgrad += curgrad[i] * g[i];
      }
      scale(s, alpha, n);
      opt.grad_sq = gsq;
      state_routines::movsiz(curstat, xs, osel, mdl.rigid, opt.final_shift, opt.run_value, edat.max_shift);
      if (convergence(opt.final_shift, min_atom_shift) && stalled(f0, f, g, n, min_atom_shift)) {
        finished = true;
        break;
      }
      if (std::fabs(algebra_routines::divide2(g_curgrad, gsq)) > kPowell) restart_counter = n;
      next_direction(restart_counter == n, rp, g, curgrad, s, n, dg, search_sq);
      if (dg > 0.0f || std::isnan(dg)) {
        exit_status = 3;
        finished = true;
        break;
      }
      if (restart_counter == n) restart_counter = 0;
      restart_counter += 1;
      steepest = false;
    }
  }

  // End of the run.
  state_routines::state_to_xyz(xs, x, y, z, osel, natm, mdl);
  wrdeb(mdl, 1, opt.step, opt.nevals, f0, gsq, 0.0f, 0.0f, f0, opt.run_value, opt.final_shift, trace_interval);
  if (opt.actions) {
    ierr = do_optimizer_actions(opt.actions, opt, opt.step, 1);
    if (ierr != 0) return;
  }
  if (!have_curstat) return;
  // Value only: the state gradient (curgrad is passed) is not written.
  const float fc = state_routines::state_objfunc(false, false, group_energies, nphycns, x, y, z, esel, dvx, dvy, dvz,
                                                 rsr, gprsr, edat, pairs_routine, mdl, schedule_scale, natm, osel,
                                                 curstat, curgrad, libs, ierr, moving);
  if (ierr != 0) return;
  if (fc < f) {
    value = fc;
    opt.current_energy = fc;
  } else {
    state_routines::state_to_xyz(xs, x, y, z, osel, natm, mdl);
  }
}

}  // namespace cg_routines
