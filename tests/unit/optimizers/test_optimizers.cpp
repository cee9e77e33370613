// The optimizer actions' schedule, the convergence test and the trace line,
// conjugate gradients and quasi-Newton with its line search on crafted
// objective functions (front-end energy terms), against the minima that
// scipy finds (tests/data/optimizer_refs.txt, tools/optimizer_refs.py).
#include <gtest/gtest.h>

#include <glib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "exported/kor_file.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_qn_optimizer.h"
#include "optim_support.h"
#include "routines/optimizers/cg_routines.h"
#include "memory/optimizer_actions.h"
#include "routines/optimizers/quasi_newton_routines.h"

namespace {

using kortest::OptRun;
using kortest::Term;

// ---- Optimizer actions -----------------------------------------------------------------

struct ActionLog {
  std::string calls;
  std::string released;
};

struct ActionData {
  ActionLog* log;
  char name;
  int result = 0;
  const int* step = nullptr;  // the optimizer's step, read by the action
};

int32_t record_action(void* data, void* value) {
  auto* a = static_cast<ActionData*>(data);
  a->log->calls += a->name;
  if (a->step) a->log->calls += std::to_string(*a->step);
  a->log->calls += value == a->log ? "" : "?";
  a->log->calls += ' ';
  return a->result;
}

void release_action(void* data) {
  auto* a = static_cast<ActionData*>(data);
  a->log->released += a->name;
}

TEST(OptimizerActions, ScheduleAsATable) {
  struct Case {
    const char* name;
    int interval, first, last;
    int last_step;   // per-step calls at 0 .. last_step - 1
    int final_step;  // then the final call
    std::string expected;
  };
  const Case cases[] = {
      {"every 3, last", 3, 0, 1, 7, 7, "3 6 F7"},
      {"every 3, last, ends on a multiple", 3, 0, 1, 7, 6, "3 6"},
      {"every 3, neither", 3, 0, 0, 7, 7, "3 6"},
      {"every 1, last never at the end", 1, 0, 1, 4, 4, "1 2 3"},
      {"every 2, first and last", 2, 1, 1, 5, 5, "0 2 4 F5"},
      {"interval 0", 0, 1, 1, 4, 4, ""},
      {"negative interval", -2, 1, 1, 4, 4, ""},
      {"final at step 0, first", 5, 1, 1, 1, 0, "0 F0"},
      {"final at step 0, no first", 5, 0, 1, 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_optimizer::optimizer opt;
    ActionLog log;
    opt.frontend_ref = &log;
    ActionData a{&log, 'a'};
    kor_optimizer_action_new(&opt, record_action, nullptr, &a, c.interval, c.first, c.last);
    std::string got;
    for (int s = 0; s < c.last_step; ++s) {
      log.calls.clear();
      EXPECT_EQ(do_optimizer_actions(opt.actions, opt, s, 0), 0);
      if (!log.calls.empty()) got += (got.empty() ? "" : " ") + std::to_string(s);
    }
    log.calls.clear();
    do_optimizer_actions(opt.actions, opt, c.final_step, 1);
    if (!log.calls.empty()) got += (got.empty() ? "F" : " F") + std::to_string(c.final_step);
    EXPECT_EQ(got, c.expected);
    kor_optimizer_actions_free(&opt);
  }
}

TEST(OptimizerActions, OrderStopAndRelease) {
  memory_cg_optimizer::cg_optimizer opt;
  ActionLog log;
  opt.frontend_ref = &log;
  ActionData a{&log, 'a'}, b{&log, 'b'}, c{&log, 'c'};
  EXPECT_EQ(do_optimizer_actions(opt.actions, opt, 3, 0), 0);  // an empty list calls nothing
  // The handle of any optimizer is the address of its common part.
  kor_optimizer_action_new(&opt, record_action, release_action, &a, 1, 0, 0);
  kor_optimizer_action_new(&opt, record_action, nullptr, &b, 1, 0, 0);
  kor_optimizer_action_new(&opt, record_action, release_action, &c, 1, 0, 0);
  EXPECT_EQ(do_optimizer_actions(opt.actions, opt, 2, 0), 0);
  EXPECT_EQ(log.calls, "a b c ");
  log.calls.clear();
  b.result = 5;
  EXPECT_EQ(do_optimizer_actions(opt.actions, opt, 2, 0), 5);
  EXPECT_EQ(log.calls, "a b ");
  kor_optimizer_actions_free(&opt);
  EXPECT_EQ(log.released, "ac");
  EXPECT_EQ(opt.actions, nullptr);
  // Still usable.
  kor_optimizer_action_new(&opt, record_action, release_action, &a, 1, 0, 0);
  memory_cg_optimizer::dealloc_cg_optimizer(opt);
  EXPECT_EQ(log.released, "aca");
}

// ---- Convergence test and trace line ------------------------------------------------

TEST(TraceLine, ScheduleAndColumns) {
  EXPECT_FALSE(cg_routines::convergence(std::numeric_limits<float>::quiet_NaN(), 0.01f));
  EXPECT_TRUE(cg_routines::convergence(0.01f, 0.01f));
  EXPECT_FALSE(cg_routines::convergence(0.02f, 0.01f));
  OptRun r;
  r.m.set_atoms({{0, 0, 0}});
  kortest::TempFile tmp("");
  // Nothing without a trace file.
  cg_routines::wrdeb(r.mdl(), 0, 5, 1, 0, 0, 0, 0, 0, 0, 0, 5);
  r.mdl().trace_file = kor_file_open(tmp.path().c_str(), "w");
  ASSERT_NE(r.mdl().trace_file, nullptr);
  for (int s = 0; s <= 12; ++s) cg_routines::wrdeb(r.mdl(), 0, s, 2 * s, 1.0f, 2.5f, 0, 0, 1.0f, 0, 0, 5);
  cg_routines::wrdeb(r.mdl(), 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 5);  // a multiple: nothing
  cg_routines::wrdeb(r.mdl(), 1, 12, 24, 1234.5f, 250000.0f, 0, 0, 1234.5f, 0.125f, 0.5f, 5);
  cg_routines::wrdeb(r.mdl(), 0, -5, 0, 0, 0, 0, 0, 0, 0, 0, 5);   // truncated remainder 0
  cg_routines::wrdeb(r.mdl(), 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0);    // interval 0
  cg_routines::wrdeb(r.mdl(), 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, -1);   // negative interval
  int ierr = 0;
  kor_file_close(r.mdl().trace_file, &ierr);
  r.mdl().trace_file = nullptr;
  std::ifstream in(tmp.path());
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].substr(0, 14), "      0      0");
  EXPECT_EQ(lines[1].substr(0, 14), "      5     10");
  EXPECT_EQ(lines[2].substr(0, 14), "     10     20");
  // Columns: 7, 7, 16 (f16.5), 8, 8 (f8.4), 16 (g16.5), 16, 9, 16.
  EXPECT_EQ(lines[0].substr(14, 16), "         1.00000");
  EXPECT_EQ(lines[0].substr(46, 16), "      2.5000    ");
  EXPECT_EQ(lines[3],
            "     12     24      1234.50000  0.1250  0.5000     0.25000E+06         0.00000     0.00      1234.50000");
  EXPECT_EQ(lines[4].substr(0, 7), "     -5");
}

// ---- Crafted objectives ------------------------------------------------------------

// The bowl of the reference script over atoms 1..3.
const double kBowlW[9] = {1.0, 2.0, 3.0, 0.5, 4.0, 1.5, 2.5, 1.0, 0.25};
const double kBowlC[9] = {1.0, -2.0, 0.5, 3.0, 0.0, -1.0, 2.0, 1.5, -0.5};
const float kBowlStart[9] = {4.0f, 1.0f, -2.0f, 0.0f, 3.0f, 2.0f, -1.0f, -1.5f, 2.5f};

double bowl(const std::vector<double>& c, std::vector<double>& g) {
  double e = 0;
  for (int i = 0; i < 9; ++i) {
    e += kBowlW[i] * (c[i] - kBowlC[i]) * (c[i] - kBowlC[i]);
    g[i] = 2.0 * kBowlW[i] * (c[i] - kBowlC[i]);
  }
  return e;
}

double rosenbrock(const std::vector<double>& c, std::vector<double>& g) {
  const double x = c[0], y = c[1], z = c[2];
  g[0] = -2.0 * (1.0 - x) - 400.0 * x * (y - x * x);
  g[1] = 200.0 * (y - x * x);
  g[2] = 2.0 * z;
  return (1.0 - x) * (1.0 - x) + 100.0 * (y - x * x) * (y - x * x) + z * z;
}

void bowl_model(OptRun& r) {
  r.m.set_atoms({{kBowlStart[0], kBowlStart[1], kBowlStart[2]},
                 {kBowlStart[3], kBowlStart[4], kBowlStart[5]},
                 {kBowlStart[6], kBowlStart[7], kBowlStart[8]}});
}

std::vector<float> coords(OptRun& r) {
  std::vector<float> c;
  for (int a = 0; a < r.m.natm(); ++a) {
    c.push_back(r.m.x()[a]);
    c.push_back(r.m.y()[a]);
    c.push_back(r.m.z()[a]);
  }
  return c;
}

struct CgResult {
  int ierr = 0, status = -1;
  float value = 0;
};

CgResult run_cg(OptRun& r, memory_cg_optimizer::cg_optimizer& opt, int max_iterations, float min_shift = 1e-5f) {
  CgResult c;
  auto& d = r.mdl();
  cg_routines::conmin(c.status, c.value, *r.ed.ed, max_iterations, r.groups.data(), 39, r.m.x(), r.m.y(), r.m.z(),
                      d.cd.natm, d.cd.natmall, r.esel, r.osel, d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr,
                      nullptr, 0 + r.pairs, 0, min_shift, d, r.scale.data(), opt, *r.libs, c.ierr);
  return c;
}

int run_qn(OptRun& r, memory_qn_optimizer::qn_optimizer& opt, int max_iterations, float min_shift, float max_shift,
           float* final_value = nullptr) {
  int ierr = 0;
  float fv = 0;
  quasi_newton_routines::quasi_newton_min(fv, *r.ed.ed, max_iterations, r.groups.data(), 39, r.esel, r.osel, r.pairs,
                                          min_shift, max_shift, r.mdl(), r.scale.data(), opt, *r.libs, ierr);
  if (final_value) *final_value = fv;
  return ierr;
}

TEST(ConjugateGradients, QuadraticBowl) {
  OptRun r;
  bowl_model(r);
  Term t{bowl};
  r.add_term(t);
  ASSERT_EQ(r.select(), 0);
  memory_cg_optimizer::cg_optimizer opt;
  CgResult c = run_cg(r, opt, 2000, 1e-6f);
  ASSERT_EQ(c.ierr, 0);
  EXPECT_EQ(c.status, 0);
  auto ref = kortest::optimizer_refs("M", "bowl");
  ASSERT_EQ(ref.size(), 1u);
  std::vector<float> x = coords(r);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(x[i], ref[0][1 + i], 1e-3) << i;
  EXPECT_NEAR(c.value, 0.0f, 1e-5);
  EXPECT_EQ(opt.current_energy, c.value);
  EXPECT_GT(opt.initial_energy, 50.0f);
  EXPECT_EQ(r.ed.ed->counters[0], opt.step);
  EXPECT_EQ(r.ed.ed->counters[1], opt.nevals);
  EXPECT_GE(opt.step, 1);
}

TEST(ConjugateGradients, ExitStatusesAndLimits) {
  // Limit 0: one evaluation, status 1, the model where it started.
  {
    OptRun r;
    bowl_model(r);
    Term t{bowl};
    r.add_term(t);
    ASSERT_EQ(r.select(), 0);
    memory_cg_optimizer::cg_optimizer opt;
    CgResult c = run_cg(r, opt, 0);
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(opt.nevals, 1);
    EXPECT_EQ(opt.step, 0);
    EXPECT_EQ(opt.initial_energy, opt.current_energy);
    EXPECT_EQ(coords(r), std::vector<float>(kBowlStart, kBowlStart + 9));
    // Limit 3: at most 4 evaluations with gradient.
    c = run_cg(r, opt, 3);
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(opt.nevals, 4);
  }
  // A gradient that overflows at the first accepted point makes the next
  // direction not a number: status 3; the model keeps the better point.
  {
    OptRun r;
    r.m.set_atoms({{1, 0, 0}});
    Term t{[](const std::vector<double>& c, std::vector<double>& g) {
      g[0] = 2.0 * c[0];
      if (std::fabs(c[0]) < 1e-3) g[2] = 1e20;
      return c[0] * c[0];
    }};
    r.add_term(t);
    ASSERT_EQ(r.select(), 0);
    memory_cg_optimizer::cg_optimizer opt;
    CgResult c = run_cg(r, opt, 100, 0.01f);
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(c.status, 3);
    EXPECT_EQ(c.value, 0.0f);
    EXPECT_EQ(r.m.x()[0], 0.0f);
  }
  // A start that passes the gradient test keeps the starting coordinates,
  // though the all-zero state would be lower.
  {
    OptRun r;
    r.m.set_atoms({{3, 0, 0}});
    Term t{[](const std::vector<double>& c, std::vector<double>&) { return c[0] * c[0]; }};
    r.add_term(t);
    ASSERT_EQ(r.select(), 0);
    memory_cg_optimizer::cg_optimizer opt;
    CgResult c = run_cg(r, opt, 100);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(opt.step, 0);
    EXPECT_EQ(c.value, 9.0f);
    EXPECT_EQ(r.m.x()[0], 3.0f);
  }
  // Nothing free to move (an empty state vector): one evaluation, status 0.
  {
    OptRun r;
    bowl_model(r);
    Term t{bowl};
    r.add_term(t);
    ASSERT_EQ(r.select(), 0);
    state_routines::free_optimize_selection(r.osel);
    int ierr = 0;
    state_routines::new_optimize_selection(r.mdl(), nullptr, 0, r.osel, ierr);
    ASSERT_EQ(r.osel.nvar, 0);
    memory_cg_optimizer::cg_optimizer opt;
    CgResult c = run_cg(r, opt, 100);
    EXPECT_EQ(c.ierr, 0);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(opt.nevals, 1);
  }
}

// Along a line through a kink (|x| at 0) the curvature condition is never met:
// each line search ends after a bounded number of points at its lowest one,
// and the run converges at the kink instead of spending its whole budget on
// the first line.
TEST(ConjugateGradients, LineSearchThroughAKinkEnds) {
  OptRun r;
  r.m.set_atoms({{1, 0, 0}});
  Term t{[](const std::vector<double>& c, std::vector<double>& g) {
    g[0] = c[0] >= 0.0 ? 1.0 : -1.0;
    return std::fabs(c[0]);
  }};
  r.add_term(t);
  ASSERT_EQ(r.select(), 0);
  memory_cg_optimizer::cg_optimizer opt;
  CgResult c = run_cg(r, opt, 1000, 1e-3f);
  EXPECT_EQ(c.ierr, 0);
  EXPECT_NE(c.status, 1);  // not the evaluation limit
  EXPECT_LT(opt.nevals, 200);
  EXPECT_LT(std::fabs(r.m.x()[0]), 0.01f);
  EXPECT_EQ(c.value, std::fabs(r.m.x()[0]));
}

// A gradient far steeper than its value (1e14 against a slope of 2, as a
// restraint beside a singular geometry gives): its slopes along the line
// square past the largest float in the line search's interpolation. The
// run ends with a finite model no higher than its start.
TEST(ConjugateGradients, GradientFarSteeperThanItsValue) {
  for (const double k : {1e10, 1e12, 1e14}) {
    OptRun r;
    r.m.set_atoms({{0, 0, 0}});
    Term t{[k](const std::vector<double>& c, std::vector<double>& g) {
      g[0] = k * (c[0] - 1.0);
      return (c[0] - 1.0) * (c[0] - 1.0);
    }};
    r.add_term(t);
    ASSERT_EQ(r.select(), 0);
    memory_cg_optimizer::cg_optimizer opt;
    CgResult c = run_cg(r, opt, 200, 1e-4f);
    EXPECT_EQ(c.ierr, 0) << k;
    EXPECT_TRUE(std::isfinite(r.m.x()[0])) << k;
    EXPECT_TRUE(std::isfinite(c.value)) << k;
    EXPECT_LE(c.value, 1.0f) << k;
  }
}

TEST(ConjugateGradients, ActionsSeeEachStepOnce) {
  OptRun r;
  bowl_model(r);
  Term t{bowl};
  r.add_term(t);
  ASSERT_EQ(r.select(), 0);
  memory_cg_optimizer::cg_optimizer opt;
  ActionLog log;
  opt.frontend_ref = &log;
  ActionData a{&log, 'a', 0, &opt.step};
  kor_optimizer_action_new(&opt, record_action, nullptr, &a, 1, 1, 1);
  CgResult c = run_cg(r, opt, 6, 1e-6f);
  EXPECT_EQ(c.ierr, 0);
  EXPECT_EQ(c.status, 1);
  // Step 0 at the first iteration start, then each line search's number
  // once; the final call of an interval-1 action never runs.
  std::string expected;
  for (int s = 0; s < opt.step; ++s) expected += "a" + std::to_string(s) + " ";
  EXPECT_EQ(log.calls, expected);
  // An action that stops at step 0: one evaluation, its result as the flag.
  log.calls.clear();
  a.result = 7;
  bowl_model(r);
  c = run_cg(r, opt, 100);
  EXPECT_EQ(c.ierr, 7);
  EXPECT_EQ(opt.nevals, 1);
  EXPECT_EQ(log.calls, "a0 ");
  kor_optimizer_actions_free(&opt);
}

// A registered feature's callback is given the model and may move any
// atom: a run with such features checks every atom at every evaluation,
// not only those it moves. The feature (atoms 1 and 2, their squared
// distance) puts atom 3, which the run does not move and no restraint
// reads, out of range at its third evaluation.
int far_atom_calls = 0;
int square_moving_atom_3(void*, void* model, const int* atoms, int, float* value) {
  auto* m = static_cast<memory_model::model*>(model);
  const float dx = m->cd.x.data()[atoms[0] - 1] - m->cd.x.data()[atoms[1] - 1];
  *value = dx * dx;
  if (++far_atom_calls == 3) m->cd.x.data()[2] = std::numeric_limits<float>::quiet_NaN();
  return 0;
}
int square_derivative(void*, void* model, const int* atoms, int, float, float* dx, float* dy, float* dz) {
  auto* m = static_cast<memory_model::model*>(model);
  const float g = 2.0f * (m->cd.x.data()[atoms[0] - 1] - m->cd.x.data()[atoms[1] - 1]);
  dx[0] = g, dx[1] = -g, dy[0] = dy[1] = dz[0] = dz[1] = 0.0f;
  return 0;
}
int no_angle(void*, int* isangle) {
  *isangle = 0;
  return 0;
}

TEST(ConjugateGradients, AFeatureThatMovesAnAtomHasEveryAtomChecked) {
  const int code = kor_user_feature_new(square_moving_atom_3, nullptr, square_derivative, nullptr, no_angle, nullptr);
  OptRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 0, 0}, {9, 9, 9}});
  kortest::add_restraint(r.mdl().rsr, 3, 1, {{code, {1, 2}}}, {1.0f, 0.5f});
  std::vector<int> all = r.all_atoms(), moved = {1, 2};
  int ierr = 0;
  selection_routines::new_energy_selection(r.mdl(), all.data(), 3, r.esel, ierr);
  state_routines::new_optimize_selection(r.mdl(), moved.data(), 2, r.osel, ierr);
  objective_function_routines::preppdf(r.mdl(), r.esel, r.mdl().rsr, *r.ed.ed, r.pairs, *r.libs, r.scale.data(), 39,
                                       ierr);
  ASSERT_EQ(ierr, 0);
  memory_cg_optimizer::cg_optimizer opt;
  kortest::LogCapture log;
  const CgResult c = run_cg(r, opt, 50);
  EXPECT_EQ(c.ierr, 1);
  ASSERT_GE(far_atom_calls, 3);
  bool named = false;
  for (const std::string& l : log.lines()) named |= l.find("Atom 3 has out-of-range coordinates") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST(QuasiNewton, MinimaThatScipyFinds) {
  struct Case {
    const char* name;
    Term::Fn f;
    double shift;  // added to the objective
    std::vector<std::array<float, 3>> start;
    const char* ref;
    double tol;
  };
  const std::vector<std::array<float, 3>> bowl_start = {{kBowlStart[0], kBowlStart[1], kBowlStart[2]},
                                                        {kBowlStart[3], kBowlStart[4], kBowlStart[5]},
                                                        {kBowlStart[6], kBowlStart[7], kBowlStart[8]}};
  std::vector<double> g0(9);
  std::vector<double> c0(kBowlStart, kBowlStart + 9);
  const double b0 = bowl(c0, g0);
  const Case cases[] = {
      {"bowl", bowl, 0.0, bowl_start, "bowl", 2e-3},
      {"bowl below zero", bowl, -250.0, bowl_start, "bowl", 2e-3},
      {"bowl at zero at the start", bowl, -b0, bowl_start, "bowl", 2e-3},
      {"Rosenbrock", rosenbrock, 0.0, {{-1.2f, 1.0f, 0.5f}}, "rosenbrock", 2e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptRun r;
    r.m.set_atoms(c.start);
    const double shift = c.shift;
    Term::Fn f = c.f;
    Term t{[f, shift](const std::vector<double>& x, std::vector<double>& g) { return f(x, g) + shift; }};
    r.add_term(t);
    ASSERT_EQ(r.select(), 0);
    memory_qn_optimizer::qn_optimizer opt;
    float fv = 0;
    ASSERT_EQ(run_qn(r, opt, 500, 1e-7f, 1.0f, &fv), 0);
    auto ref = kortest::optimizer_refs("M", c.ref);
    ASSERT_EQ(ref.size(), 1u);
    std::vector<float> x = coords(r);
    for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(x[i], ref[0][1 + i], c.tol) << i;
    EXPECT_NEAR(opt.current_energy, ref[0].back() + shift, 1e-4 * (1.0 + std::fabs(shift)));
    EXPECT_EQ(fv, opt.current_energy);
    EXPECT_LT(opt.step, 500);
  }
}

TEST(QuasiNewton, CountersActionsAndRefusals) {
  OptRun r;
  bowl_model(r);
  Term t{bowl};
  r.add_term(t);
  ASSERT_EQ(r.select(), 0);
  memory_qn_optimizer::qn_optimizer opt;
  // MAX_ITERATIONS 0: the first evaluation, the log line, a final one.
  {
    kortest::LogCapture cap;
    ASSERT_EQ(run_qn(r, opt, 0, 1e-6f, 1.0f), 0);
    EXPECT_EQ(opt.step, 1);
    EXPECT_EQ(opt.nevals, 2);
    EXPECT_NE(cap.joined().find("quasi_newton_min: not converged at itmax"), std::string::npos);
    EXPECT_EQ(coords(r), std::vector<float>(kBowlStart, kBowlStart + 9));
  }
  // Actions from step 2 on, once per iteration, never with the final flag.
  ActionLog log;
  opt.frontend_ref = &log;
  ActionData a{&log, 'a', 0, &opt.step};
  kor_optimizer_action_new(&opt, record_action, nullptr, &a, 1, 1, 1);
  ASSERT_EQ(run_qn(r, opt, 3, 1e-9f, 0.5f), 0);
  EXPECT_EQ(log.calls, "a2 a3 a4 ");
  EXPECT_EQ(r.ed.ed->counters[1], opt.nevals);
  log.calls.clear();
  a.result = 4;
  EXPECT_EQ(run_qn(r, opt, 3, 1e-9f, 0.5f), 4);
  EXPECT_EQ(log.calls, "a2 ");
  kor_optimizer_actions_free(&opt);
  // A step limit that is not positive is refused before anything is done.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    kortest::LogCapture cap;
    opt.nevals = 99;
    EXPECT_EQ(run_qn(r, opt, 10, 1e-6f, bad), 1);
    EXPECT_EQ(kortest::message_numbers(cap, "quasi_newton_min"), std::vector<int>{931});
  }
  // An inverse Hessian larger than the machine's memory is refused clearly.
  {
    const int64_t ram = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    memory_state_optimizer::optimize_selection big;
    big.natm = static_cast<int>(std::sqrt(static_cast<double>(ram) / 36.0)) + 1000;
    big.nvar = 3 * big.natm;
    kortest::LogCapture cap;
    int ierr = 0;
    float fv = 0;
    quasi_newton_routines::quasi_newton_min(fv, *r.ed.ed, 10, r.groups.data(), 39, r.esel, big, r.pairs, 1e-6f, 1.0f,
                                            r.mdl(), r.scale.data(), opt, *r.libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "quasi_newton_min"), std::vector<int>{930});
  }
  // Nothing free to move: one evaluation and a normal end.
  state_routines::free_optimize_selection(r.osel);
  int ierr = 0;
  state_routines::new_optimize_selection(r.mdl(), nullptr, 0, r.osel, ierr);
  float fv = -1;
  EXPECT_EQ(run_qn(r, opt, 10, 1e-6f, 1.0f, &fv), 0);
  EXPECT_EQ(opt.nevals, 1);
  EXPECT_EQ(fv, opt.initial_energy);
}

// A line search on one free atom under the term.
struct Search {
  OptRun r;
  Term t;
  memory_qn_optimizer::qn_optimizer opt;
  std::vector<float> x = std::vector<float>(3), g = std::vector<float>(3);
  float fold = 0;
  explicit Search(Term::Fn f, std::array<float, 3> at = {1, 0, 0}) : t{std::move(f)} {
    r.m.set_atoms({at});
    r.add_term(t);
    EXPECT_EQ(r.select(), 0);
    int ierr = 0;
    fold = r.eval(r.state(), &g, ierr);
  }
  int run(std::vector<float>& p, float limit, float& f, int& ierr) {
    int check = -1;
    std::vector<float> xold = r.state();
    t.calls = 0;
    quasi_newton_routines::lnsrch(xold.data(), fold, g.data(), p.data(), x.data(), f, limit, check, opt, 3, *r.ed.ed,
                                  r.groups.data(), 39, r.esel, r.osel, r.pairs, r.mdl(), r.scale.data(), 1.0f, *r.libs,
                                  ierr);
    return check;
  }
};

double square(const std::vector<double>& c, std::vector<double>& g) {
  for (int i = 0; i < 3; ++i) g[i] = 2.0 * c[i];
  return c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
}

TEST(LineSearch, EdgeCases) {
  int ierr = 0;
  float f = 0;
  // A zero direction: one evaluation, then the start point with check 1.
  {
    Search s(square);
    std::vector<float> p = {0, 0, 0};
    EXPECT_EQ(s.run(p, 1.0f, f, ierr), 1);
    EXPECT_EQ(s.t.calls, 1);
    EXPECT_EQ(s.x, (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(f, s.fold);
  }
  // A full step 8 times too long is halved three times; an accepted first
  // step takes one evaluation.
  {
    Search s(square);
    std::vector<float> p = {-8, 0, 0};
    EXPECT_EQ(s.run(p, 1.0f, f, ierr), 0);
    EXPECT_EQ(p[0], -1.0f);
    EXPECT_EQ(s.t.calls, 1);
    EXPECT_EQ(s.x[0], 0.0f);
    EXPECT_EQ(s.opt.nevals, 1);
    EXPECT_EQ(s.r.ed.ed->counters[1], 1);
    // Exactly at the limit: not halved.
    std::vector<float> q = {-0.5f, 0, 0};
    s.run(q, 0.5f, f, ierr);
    EXPECT_EQ(q[0], -0.5f);
  }
  // A first backtrack whose minimum lies below 0.1 is raised to 0.1.
  {
    Search s([](const std::vector<double>& c, std::vector<double>& g) {
      g[0] = 2.0 * c[0];
      return c[0] > 0.9 ? c[0] * c[0] : 1e6;
    });
    std::vector<float> p = {-0.5f, 0, 0};
    EXPECT_EQ(s.run(p, 1.0f, f, ierr), 0);
    EXPECT_EQ(s.t.calls, 2);
    EXPECT_EQ(s.x[0], 1.0f + 0.1f * -0.5f);
  }
  // Not a number at a trial point: an error at once (message 30), no
  // further trial.
  {
    Search s(square);
    s.t.f = [](const std::vector<double>&, std::vector<double>&) { return std::nan(""); };
    std::vector<float> p = {-0.5f, 0, 0};
    s.run(p, 1.0f, f, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(s.t.calls, 1);
  }
  // An uphill direction is refused without an evaluation.
  {
    Search s(square);
    std::vector<float> p = {0.5f, 0, 0};
    EXPECT_EQ(s.run(p, 1.0f, f, ierr), 2);
    EXPECT_EQ(s.t.calls, 0);
    EXPECT_EQ(s.x, (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(f, s.fold);
  }
}

TEST(LineSearch, OuterProduct) {
  std::vector<float> h(9, 0.0f), e1 = {1, 0, 0};
  quasi_newton_routines::add_outer_product(h.data(), 2.0f, e1.data(), e1.data(), 0);
  EXPECT_EQ(h, std::vector<float>(9, 0.0f));
  quasi_newton_routines::add_outer_product(h.data(), 2.0f, e1.data(), e1.data(), 3);
  EXPECT_EQ(h, (std::vector<float>{2, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<float> u = {1, 2, 3}, v = {4, 5, 6};
  quasi_newton_routines::add_outer_product(h.data(), 1.0f, u.data(), v.data(), 3);
  EXPECT_EQ(h[0], 6.0f);          // (1, 1): 2 + 1 * 4
  EXPECT_EQ(h[0 + 3 * 2], 6.0f);  // (1, 3): 1 * 6
  EXPECT_EQ(h[2 + 3 * 0], 12.0f); // (3, 1): 3 * 4
}

}  // namespace
