// The state optimizer through its entry routines: start, the state read and
// set, the shifts measured from the starting coordinates, evaluations and
// their counters, the length check, the actions at start, step and finish,
// and the requests refused before a successful start.
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <string>
#include <vector>

#include "md_support.h"
#include "memory/memory_state_optimizer.h"
#include "routines/optimizers/state_routines.h"

namespace {

using memory_state_optimizer::state_optimizer;

// Three atoms held by two harmonic distance restraints, and a state
// optimizer.
struct StateRun {
  // This member is built before the constructor body fills it and is destroyed after the
  // destructor body has freed opt, so the optimizer's model pointer never outlives the model.
  kortest::DynRun r;
  state_optimizer* opt = memory_state_optimizer::new_state_optimizer();
  std::vector<int> atoms = {1, 2, 3};
  StateRun() {
    // Atoms 1 and 2 lie 1.5 apart and atoms 2 and 3 lie 2.0 apart, each 0.5 more than the first
    // parameter of its restraint, so the starting energy is above zero.
    r.m.set_atoms({{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 2.0f, 0}});
    kortest::add_restraint(r.mdl().rsr, 3, 9, {{1, {1, 2}}}, {1.0f, 0.1f});
    kortest::add_restraint(r.mdl().rsr, 3, 9, {{1, {2, 3}}}, {1.5f, 0.1f});
  }
  ~StateRun() { kor_state_optimizer_free_f(opt); }
  int start(std::vector<int> a = {}) {
    // An empty list stands for the three atoms, so a start with no atoms cannot be asked for here;
    // the test of refused starts calls the routine itself with a count of 0.
    if (a.empty()) a = atoms;
    int ierr = 0;
    kor_state_optimizer_start_f(opt, r.m.mdl, r.libs, r.ed.ed, a.data(), static_cast<int>(a.size()), ierr);
    return ierr;
  }
  std::vector<float> get() {
    float* s = nullptr;
    int n = -1;
    kor_state_optimizer_state_get_f(opt, &s, &n);
    // A count of -1 or 0 gives an empty vector, also from a null s. The array belongs to the
    // caller and is released with g_free, which accepts null.
    std::vector<float> v(s, s + std::max(n, 0));
    g_free(s);
    return v;
  }
  float energy(const std::vector<float>& s, std::vector<float>* grad, int& ierr) {
    float value = -1.0f, *g = nullptr;
    int ng = -1;
    kor_state_optimizer_energy_f(opt, r.ed.ed, s.data(), static_cast<int>(s.size()), &value, &g, &ng, r.libs, ierr);
    // The gradient is copied only when the routine handed out an array, so a refused request
    // leaves the caller's vector as it was.
    if (grad && g) grad->assign(g, g + ng);
    g_free(g);
    return value;
  }
};

TEST(StateOptimizer, StateOfTheModelAndShiftsFromTheStartingCoordinates) {
  StateRun s;
  ASSERT_EQ(s.start(), 0);
  EXPECT_EQ(s.opt->opt_sel.nvar, 9);
  // x of the atoms, then y, then z.
  const std::vector<float> st = s.get();
  EXPECT_EQ(st, (std::vector<float>{0, 1.5f, 1.5f, 0, 0, 2.0f, 0, 0, 0}));
  int ierr = 1;
  // ierr goes in as 1, so the 0 checked next has to come from the routine.
  kor_state_optimizer_state_set_f(s.opt, s.r.ed.ed, st.data(), 9, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(s.r.coords(), (std::vector<float>{0, 0, 0, 1.5f, 0, 0, 1.5f, 2.0f, 0}));
  EXPECT_EQ(s.opt->final_shift, 0.0f) << "the first move is measured from where the atoms stood";
  // Moving atom 3 by 0.5 A along z.
  std::vector<float> moved = st;
  // Index 8 is z of atom 3: three x values, three y values, then the third z value.
  moved[8] = 0.5f;
  const float acc = s.r.ed.ed->max_shift;
  kor_state_optimizer_state_set_f(s.opt, s.r.ed.ed, moved.data(), 9, ierr);
  EXPECT_FLOAT_EQ(s.opt->final_shift, 0.5f);
  // The run value is the shift averaged over the atoms, (0 + 0 + 0.5) / 3, while final_shift is
  // not averaged.
  EXPECT_FLOAT_EQ(s.opt->run_value, 0.5f / 3.0f);
  EXPECT_FLOAT_EQ(s.r.ed.ed->max_shift, acc + 0.5f);
  EXPECT_EQ(s.r.mdl().cd.z(3), 0.5f);
  // A restart measures from the coordinates at the restart.
  ASSERT_EQ(s.start(), 0);
  // The model already stands at these coordinates, so the shift is 0; measured from the first
  // start it would be 0.5 again.
  kor_state_optimizer_state_set_f(s.opt, s.r.ed.ed, moved.data(), 9, ierr);
  EXPECT_EQ(s.opt->final_shift, 0.0f);
  // The state read reflects the model, whatever moved it.
  s.r.mdl().cd.x(1) = 7.0f;
  EXPECT_EQ(s.get()[0], 7.0f);
}

TEST(StateOptimizer, EvaluationsCountersAndTheInitialValue) {
  StateRun s;
  ASSERT_EQ(s.start(), 0);
  std::vector<float> st = s.get(), grad;
  int ierr = 1;
  const float e1 = s.energy(st, &grad, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_GT(e1, 0.0f);
  ASSERT_EQ(grad.size(), 9u);
  // Pulling atom 1 towards atom 2 lowers the energy: dE/dx1 < 0.
  EXPECT_LT(grad[0], 0.0f);
  // With atom 1 at x = 0.5 its distance to atom 2 is 1.0, the first parameter of that restraint.
  st[0] = 0.5f;
  const float e2 = s.energy(st, nullptr, ierr);
  EXPECT_LT(e2, e1);
  EXPECT_EQ(s.opt->initial_energy, e2) << "the last evaluation at step 0";
  kor_state_optimizer_next_step_f(s.opt, ierr);
  // The step is now 1, so this evaluation replaces current_energy and must leave initial_energy at
  // e2.
  st[0] = 0.4f;
  const float e3 = kor_stateopt_energy_only_f(s.opt, s.r.ed.ed, st.data(), 9, s.r.libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(s.opt->initial_energy, e2);
  EXPECT_EQ(s.opt->current_energy, e3);
  // Two evaluations with a gradient and one without have run; each counts once, here and in the
  // counters of the energy settings.
  EXPECT_EQ(s.opt->nevals, 3);
  EXPECT_EQ(s.opt->step, 1);
  EXPECT_EQ(s.r.ed.ed->counters[1], 3);
  // The gradient is that of the objective function in the state's order.
  std::vector<float> g;
  s.energy(st, &g, ierr);
  const float h = 1e-3f;
  std::vector<float> up = st, dn = st;
  up[1] += h;
  dn[1] -= h;
  // A central difference in x of atom 2. It is divided by the distance between the two stored
  // floats and not by 2h, because 1.5 plus or minus 0.001 is rounded when stored.
  const float fd = (kor_stateopt_energy_only_f(s.opt, s.r.ed.ed, up.data(), 9, s.r.libs, ierr) -
                    kor_stateopt_energy_only_f(s.opt, s.r.ed.ed, dn.data(), 9, s.r.libs, ierr)) /
                   (up[1] - dn[1]);
  EXPECT_NEAR(g[1], fd, 1e-2f * std::max(1.0f, std::fabs(fd)));
}

TEST(StateOptimizer, AStateOfTheWrongLengthIsRefused) {
  StateRun s;
  ASSERT_EQ(s.start(), 0);
  const std::vector<float> before = s.r.coords();
  // One value too few and one too many for the 9 variables. They are all 1.0, so a partial write
  // would show in the coordinates compared below.
  std::vector<float> shorter(8, 1.0f), longer(10, 1.0f);
  kortest::LogCapture cap;
  int ierr = 0;
  // Marker values: a refused request must leave the value, the array pointer and the count
  // untouched.
  float value = -5.0f, *g = nullptr;
  int ng = -1;
  kor_state_optimizer_energy_f(s.opt, s.r.ed.ed, shorter.data(), 8, &value, &g, &ng, s.r.libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(value, -5.0f);
  EXPECT_EQ(g, nullptr);
  EXPECT_EQ(ng, -1);
  kor_stateopt_energy_only_f(s.opt, s.r.ed.ed, shorter.data(), 8, s.r.libs, ierr);
  EXPECT_EQ(ierr, 1);
  kor_state_optimizer_state_set_f(s.opt, s.r.ed.ed, longer.data(), 10, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(s.r.coords(), before);
  EXPECT_EQ(s.opt->nevals, 0);
  // The energy and energy-only requests both write under "state_optimizer_".
  EXPECT_EQ(kortest::message_numbers(cap, "state_optimizer_energy_f"), std::vector<int>({699, 699}));
  EXPECT_EQ(kortest::message_numbers(cap, "set_state_optimizer_state_f"), std::vector<int>({699}));
  EXPECT_NE(kortest::squeezed(cap.joined()).find("must have 9 values, not 8"), std::string::npos) << cap.joined();
}

TEST(StateOptimizer, ActionsAtStartStepsAndFinish) {
  struct Case {
    int interval, first, last, steps;
    std::vector<int> expected;  // the steps at which the action ran; -1 marks the finish
  };
  // Interval 5 over 12 steps runs at 0 (first set), 5 and 10, and once more at the finish; over 10
  // steps the finish adds nothing, as step 10 has already run. With first unset, as in the top
  // row, step 0 is passed over.
  const Case cases[] = {{2, 0, 1, 3, {2, -3}},
                        {2, 1, 1, 3, {0, 2, -3}},
                        {5, 1, 1, 12, {0, 5, 10, -12}},
                        {5, 1, 1, 10, {0, 5, 10}},
                        {3, 1, 0, 0, {0, -0}}};
  for (const Case& k : cases) {
    StateRun s;
    std::vector<int> seen;
    bool finishing = false;
    kortest::StepHook hook{[&](int step) {
      seen.push_back(finishing ? -step : step);
      return 0;
    }};
    // The hook gets its optimizer before the start, because the start itself may already run the
    // action.
    hook.opt = s.opt;
    kor_optimizer_action_new(s.opt, &kortest::StepHook::call, nullptr, &hook, k.interval, k.first, k.last);
    ASSERT_EQ(s.start(), 0);
    int ierr = 0;
    for (int i = 0; i < k.steps; ++i) kor_state_optimizer_next_step_f(s.opt, ierr);
    finishing = true;
    kor_state_optimizer_finish_f(s.opt, ierr);
    EXPECT_EQ(seen, k.expected) << k.interval << " " << k.steps;
  }
  // A nonzero result is the error flag; the step has advanced.
  StateRun s;
  kortest::StepHook stop{[](int step) { return step == 2 ? 9 : 0; }};
  stop.opt = s.opt;
  kor_optimizer_action_new(s.opt, &kortest::StepHook::call, nullptr, &stop, 1, 0, 0);
  ASSERT_EQ(s.start(), 0);
  int ierr = 0;
  kor_state_optimizer_next_step_f(s.opt, ierr);
  EXPECT_EQ(ierr, 0);
  kor_state_optimizer_next_step_f(s.opt, ierr);
  // The action's own result comes through unchanged, not reduced to 1.
  EXPECT_EQ(ierr, 9);
  EXPECT_EQ(s.opt->step, 2);
}

TEST(StateOptimizer, RequestsBeforeASuccessfulStartAreRefused) {
  StateRun s;
  kortest::LogCapture cap;
  int ierr = 0;
  std::vector<float> st(9, 0.0f);
  kor_state_optimizer_state_set_f(s.opt, s.r.ed.ed, st.data(), 9, ierr);
  EXPECT_EQ(ierr, 1);
  s.energy(st, nullptr, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(s.get().empty());
  EXPECT_EQ(kortest::message_numbers(cap, "set_state_optimizer_state_f"), std::vector<int>({952}));
  // A model without atoms, and atoms that give no state variable.
  kortest::Model empty;
  // The pointer is valid although the count passed with it is 0.
  const int one = 1;
  cap.clear();
  kor_state_optimizer_start_f(s.opt, empty.mdl, s.r.libs, s.r.ed.ed, &one, 0, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "state_optimizer_start"), std::vector<int>({582}));
  // A good start in between, so that the next refusal meets an optimizer that holds a model and
  // has to let go of it.
  EXPECT_EQ(s.start(), 0);
  cap.clear();
  kor_state_optimizer_start_f(s.opt, s.r.m.mdl, s.r.libs, s.r.ed.ed, &one, 0, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "state_optimizer_start"), std::vector<int>({951}));
  EXPECT_EQ(s.opt->model, nullptr);
  s.energy(st, nullptr, ierr);
  EXPECT_EQ(ierr, 1) << "a failed start leaves the optimizer not started";
}

}  // namespace
