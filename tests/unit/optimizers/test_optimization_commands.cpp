// The optimization commands as the entry routines reach them: the report's
// lines, the OUTPUT option, the values left in the model and the optimizer
// after a run, a stopped run and an empty selection; and the model's rigid
// bodies through their entry routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/entry_routines_gen.h"
#include "commands/optimizers/optimize_module.h"
#include "common/restr_common.h"
#include "memory/memory_array.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_md_optimizer.h"
#include "memory/memory_qn_optimizer.h"
#include "optim_support.h"

namespace {

using kortest::Term;

// Three physical restraint groups with names, as the feature list gives them
// at start-up, for models made while the guard lives.
struct Groups {
  // These initializers run before the constructor body overwrites the globals, so they hold the
  // counts the destructor puts back. The name array itself is not saved: the destructor releases
  // it.
  int saved_n = restr_common.nphycns, saved_max = restr_common.maxphycns, saved_f = restr_common.maxresf;
  Groups() {
    restr_common.nphycns = restr_common.maxphycns = 3;
    restr_common.maxresf = 2;
    memory_array::alloc1chr(restr_common.csrnam, 1, 3, false, "test", "csrnam");
    restr_common.csrnam(1).assign("Bond");
    // Forty characters, the full width of a name as the report is given it. The expected row shows
    // it uncut, with one blank before the colon.
    restr_common.csrnam(2).assign("ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ");
    restr_common.csrnam(3).assign("Angle");
  }
  ~Groups() {
    restr_common.nphycns = saved_n;
    restr_common.maxphycns = saved_max;
    restr_common.maxresf = saved_f;
    restr_common.csrnam.release();
  }
};

// A model of three atoms under the quadratic bowl of the term.
struct CommandRun {
  // Declared first, so the three groups are in place before the model is built and are taken away
  // only after the model is destroyed.
  Groups groups;
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  // Coordinate i has its minimum at 0.5 i, where the energy is 0. The vector runs x, y, z atom by
  // atom, so atom 2 (i = 3, 4, 5) is drawn from (-1, 2, 2) to (1.5, 2, 2.5).
  Term t{[](const std::vector<double>& c, std::vector<double>& g) {
    double e = 0;
    for (size_t i = 0; i < c.size(); ++i) {
      const double d = c[i] - 0.5 * static_cast<double>(i);
      e += d * d;
      g[i] = 2.0 * d;
    }
    return e;
  }};
  std::vector<int> atoms = {1, 2, 3};
  // The second value is an unusual one, so finding it in the model shows that the entry routine
  // stored the range.
  int span[2] = {2, 777};
  CommandRun() {
    m.set_atoms({{3, 1, 0}, {-1, 2, 2}, {0, 0, 5}});
    // The term is handed the address of t, so a CommandRun has to stay where it was built for as
    // long as energies are evaluated.
    kor_energy_term_new(ed.ed, 0, kortest::term_eval, nullptr, &t, 0.0f, 1);
  }
  ~CommandRun() { memory_libraries::free_libraries(libs); }
  // Runs conjugate gradients through the entry routine from the model's present coordinates, which
  // the run then changes. n = 0 gives an empty selection; the length of the option text travels
  // separately as the last argument.
  float cg(memory_cg_optimizer::cg_optimizer& opt, const char* output, int& ierr, int n = 3) {
    // A value the bowl cannot produce, since its energy is a sum of squares; a result left
    // unwritten would stand out.
    float result = -1;
    kor_cg_optimize_f(&opt, m.mdl, ed.ed, libs, atoms.data(), n, 1e-4f, 500, span, output, &result, ierr,
                      static_cast<int>(std::strlen(output)));
    return result;
  }
  // The quasi-Newton counterpart of cg(), over all three atoms; 0.5f is the step limit, which this
  // optimizer needs in addition to the convergence shift of 1e-5f.
  float qn(memory_qn_optimizer::qn_optimizer& opt, const char* output, int& ierr) {
    float result = -1;
    kor_qn_optimize_f(&opt, m.mdl, ed.ed, libs, atoms.data(), 3, 1e-5f, 0.5f, 500, span, output, &result, ierr,
                      static_cast<int>(std::strlen(output)));
    return result;
  }
};

// Splits captured log entries at their newlines, so that lines compare one by one however they
// were grouped. A closing newline yields an empty string: "a\nb\n" becomes "a", "b", "".
std::vector<std::string> log_lines(const kortest::LogCapture& cap) {
  std::vector<std::string> out;
  for (const std::string& l : cap.lines()) {
    size_t start = 0;
    while (true) {
      const size_t nl = l.find('\n', start);
      out.push_back(l.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  return out;
}

TEST(OptimizationReport, LinesOfAConjugateGradientRun) {
  CommandRun r;
  memory_state_optimizer::energy_selection esel;
  int ierr = 0;
  // Two of the three atoms are selected, so that the total and the selected count differ in the
  // report (3 and 2).
  selection_routines::new_energy_selection(*r.m.mdl, r.atoms.data(), 2, esel, ierr);
  r.m.mdl->rsr.residue_span_range[0] = 0;
  r.m.mdl->rsr.residue_span_range[1] = 99999;
  const float scaling[3] = {1.0f, 0.5f, 12.25f};
  const int ngroups = 3, status = 0, method = 1, maxit = 200;
  const float shift = 0.01f, before = 123.456f, last = 0.1234f;
  // The arguments hold pointers to the locals above, which must outlive the call. Fields left
  // unset drop their lines: no temperature is given here, and the expected text has no TEMPERATURE
  // row.
  optimize_module::report_args a;
  a.group_names = kor::ftext_list(restr_common.csrnam.data(), 3, 40);
  a.scaling = scaling;
  a.ngroups = &ngroups;
  a.min_atom_shift = &shift;
  a.initial_value = &before;
  a.exit_status = &status;
  a.method = &method;
  a.max_shift = &last;
  a.max_iterations = &maxit;
  // Four different values, so a swapped pair would show. The report prints counters[3], the
  // updates, ahead of counters[2], the non-updates.
  r.ed.ed->counters[0] = 12;
  r.ed.ed->counters[1] = 30;
  r.ed.ed->counters[2] = 29;
  r.ed.ed->counters[3] = 1;
  kortest::LogCapture cap;
  // An energy of 1.0e12f needs 12 digits, a point and 4 decimals, 17 characters for a field of 16,
  // so the row is filled with asterisks.
  optimize_module::report(*r.m.mdl, esel, 1, *r.ed.ed, 1.0e12f, ierr, a);
  EXPECT_EQ(ierr, 0);
  const std::vector<std::string> expected = {
      "Number of all residues in MODEL                   :        1",
      "Number of all, selected real atoms                :        3       2",
      "Number of all, selected pseudo atoms              :        0       0",
      "Number of all static, selected restraints         :        0       0",
      "COVALENT_CYS                                      :        F",
      "NONBONDED_SEL_ATOMS                               :        1",
      "Number of non-bonded pairs (excluding 1-2,1-3,1-4):        0",
      "Dynamic pairs routine                             : 1, NATM x NATM double loop",
      "Optimization method (OPTIMIZATON_METHOD)          :        1",
      "Atomic shift for contacts update (UPDATE_DYNAMIC) :    0.390",
      "LENNARD_JONES_SWITCH                              :    6.500   7.500",
      "COULOMB_JONES_SWITCH                              :    6.500   7.500",
      "Atomic shift for convergence (MIN_ATOM_SHIFT)     :    0.010",
      "Maximal number of iterations (MAX_ITERATIONS)     :      200",
      "RESIDUE_SPAN_RANGE                                :        0   99999",
      "NLOGN_USE                                         :       15",
      "CONTACT_SHELL                                     :    4.000",
      "DYNAMIC_PAIRS,_SPHERE,_COULOMB,_LENNARD,_KORVANEL :        F       F       F       F       F",
      "SPHERE_STDV                                       :    0.050",
      "RADII_FACTOR                                      :    0.820",
      "All restraint types and their scaling factors     :",
      "   1     Bond                                     :   1.0000",
      "   2     ABCDEFGHIJABCDEFGHIJABCDEFGHIJABCDEFGHIJ :   0.5000",
      "   3     Angle                                    :  12.2500",
      "Initial value of energy before optimization       :         123.4560",
      "Current energy                                    : ****************",
      "Optimizer exit status                             :        0",
      "Number of iterations                              :       12",
      "Number of calls to energy function                :       30",
      "Number of updates of dynamic contacts             :        1",
      "Number of non-updates of dynamic contacts         :       29",
      "Final maximal atomic shift                        :    0.123",
      "",
      "",
  };
  // Surplus empty strings at the end are dropped, but only down to the expected count; a missing
  // line or a surplus line with text still fails the comparison.
  std::vector<std::string> got = log_lines(cap);
  while (got.size() > expected.size() && got.back().empty()) got.pop_back();
  EXPECT_EQ(got, expected);
  selection_routines::free_energy_selection(esel);
}

TEST(OptimizationReport, EvaluationReportAndDynamicsLines) {
  CommandRun r;
  memory_state_optimizer::energy_selection esel;
  int ierr = 0;
  selection_routines::new_energy_selection(*r.m.mdl, r.atoms.data(), 3, esel, ierr);
  {
    // The six leading values only: 19 lines and the two empty ones.
    kortest::LogCapture cap;
    // Without the optional arguments, the rows for method, convergence shift, iteration limit,
    // scaling factors, initial energy and counters are left out.
    optimize_module::report(*r.m.mdl, esel, 6, *r.ed.ed, 2.5f, ierr);
    EXPECT_EQ(ierr, 0);
    std::vector<std::string> got = log_lines(cap);
    // Lines 1 to 8, 10 to 12, 15 to 20 and 23, then the two empty ones.
    ASSERT_GE(got.size(), 18u);
    EXPECT_EQ(got[7], "Dynamic pairs routine                             : 6, nothing (NATMS=1 & NONBONDED_SEL_ATOMS>1)");
    // In the full report this row is the tenth. The method row before it is absent here, so it
    // moves up to index 8.
    EXPECT_EQ(got[8], "Atomic shift for contacts update (UPDATE_DYNAMIC) :    0.390");
    // Three rows are missing by now (method, convergence shift, iteration limit), which moves this
    // one from index 14 to 11. The range is 0 0 because no command has stored one in this model.
    EXPECT_EQ(got[11], "RESIDUE_SPAN_RANGE                                :        0       0");
    EXPECT_EQ(got[17], "Current energy                                    :           2.5000");
    for (size_t k = 18; k < got.size(); ++k) EXPECT_EQ(got[k], "");
    EXPECT_GE(got.size(), 20u);
  }
  {
    // The dynamics lines: EQUILIBRATE an integer, INIT_VELOCITIES T or F.
    memory_md_optimizer::md_optimizer md;
    md.energy_max = 12.5f;
    md.step_max = 3;
    md.energy_min = -1.0f;
    md.step_min = 9;
    md.energy_average = 4.0f;
    md.energy_stdev = 0.5f;
    md.shift_average = 0.02f;
    const int equil = 10, vel = 1, seed = -8123, method = 3, maxit = 50;
    const float temp = 300.0f, dt = 4.0f, cap_shift = 0.39f, before = 1.0f, last = 0.2f;
    // The trailing blanks imitate a fixed-width text field; the report is expected to trim them
    // and end the row right after FINAL.
    const std::string_view ret = "FINAL   ";
    optimize_module::report_args a;
    a.method = &method;
    a.max_iterations = &maxit;
    a.initial_value = &before;
    a.max_shift = &last;
    a.temperature = &temp;
    a.seed = &seed;
    a.md_time_step = &dt;
    a.md = &md;
    a.md_return = &ret;
    a.cap_atom_shift = &cap_shift;
    a.equilibrate = &equil;
    a.init_velocities = &vel;
    kortest::LogCapture cap;
    optimize_module::report(*r.m.mdl, esel, 2, *r.ed.ed, 2.5f, ierr, a);
    const std::string all = cap.joined();
    // Each text ends in its newline, so the search also proves that nothing follows the last value
    // on the row.
    for (const char* l : {"TEMPERATURE                                       :  300.000\n",
                          "EQUILIBRATE                                       :       10\n",
                          "INIT_VELOCITIES                                   :        T\n",
                          "Seed for the random number generator (RAND_SEED)  :    -8123\n",
                          "Molecular dynamics time step (MD_TIME_STEP)       :    4.000\n",
                          "CAP_ATOM_SHIFT                                    :    0.390\n",
                          "Maximal energy, step                              :          12.5000       3\n",
                          "Minimal energy, step                              :          -1.0000       9\n",
                          "Average energy, stand.dev.                        :           4.0000          0.5000\n",
                          "Average atomic shift along one axis               :    0.020\n",
                          "MODEL returned                                    : FINAL\n"})
      EXPECT_NE(all.find(l), std::string::npos) << l;
    // No exit status was passed in, so its row must be absent.
    EXPECT_EQ(all.find("Optimizer exit status"), std::string::npos);
  }
  // A pair-routine word outside 1..6 stops after the seventh line.
  for (int bad : {0, 7}) {
    // A fresh capture for each word, so that exactly one message 569 is expected per pass.
    kortest::LogCapture cap;
    optimize_module::report(*r.m.mdl, esel, bad, *r.ed.ed, 2.5f, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "report"), std::vector<int>{569});
    EXPECT_EQ(cap.joined().find("Dynamic pairs routine"), std::string::npos);
    EXPECT_EQ(cap.joined().find("Current energy"), std::string::npos);
  }
  selection_routines::free_energy_selection(esel);
}

TEST(OptimizationCommands, OutputOptionAndTheModelsValue) {
  CommandRun r;
  memory_cg_optimizer::cg_optimizer opt;
  int ierr = -1;
  struct Case {
    const char* output;
    bool report;
  };
  // Letter case does not matter, and NO_REPORT wins when both words are present.
  for (const Case& c : {Case{"REPORT", true}, Case{"report", true}, Case{"NO_REPORT", false},
                        Case{"NO_REPORT REPORT", false}}) {
    SCOPED_TRACE(c.output);
    // Each run leaves the model at the minimum, so the starting coordinates are put back before
    // the next case.
    r.m.set_atoms({{3, 1, 0}, {-1, 2, 2}, {0, 0, 5}});
    kortest::LogCapture cap;
    const float result = r.cg(opt, c.output, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(cap.joined().find("Optimizer exit status") != std::string::npos, c.report);
    // Exact comparison is intended: the returned result, the optimizer's energy and the model's
    // value must be the same float, not merely close ones.
    EXPECT_EQ(result, opt.current_energy);
    EXPECT_EQ(r.m.mdl->obj_value, result);
    EXPECT_NEAR(result, 0.0f, 1e-5);
    EXPECT_EQ(r.m.mdl->rsr.residue_span_range[1], 777);
  }
  // A bad OUTPUT word fails after the residue span range was stored.
  r.span[1] = 555;
  // A marker value: it must survive, because a refused option ends the command before the model's
  // value is written. The returned result still carries the optimizer's energy from the previous
  // run.
  r.m.mdl->obj_value = -5.0f;
  const float result = r.cg(opt, "SHOUT", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(r.m.mdl->rsr.residue_span_range[1], 555);
  EXPECT_EQ(r.m.mdl->obj_value, -5.0f);
  EXPECT_EQ(result, opt.current_energy);
  // No atoms selected: the minimizer is not called; the value as it stood.
  opt.current_energy = 42.0f;
  kortest::LogCapture cap;
  EXPECT_EQ(r.cg(opt, "REPORT", ierr, 0), 42.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(r.m.mdl->obj_value, 42.0f);
  EXPECT_NE(cap.joined().find("Current energy                                    :          42.0000"),
            std::string::npos);
}

// The data pointer is the optimizer's own step counter. A nonzero return stops the run and comes
// back as its error flag.
int32_t stop_at_two(void* data, void*) {
  auto* step = static_cast<int*>(data);
  return *step == 2 ? 9 : 0;
}

TEST(OptimizationCommands, AStoppedRunLeavesACurrentValue) {
  CommandRun r;
  memory_cg_optimizer::cg_optimizer opt;
  // Interval 1 without a first call means steps 1, 2 and so on, so the action first returns 9 at
  // step 2. It reads opt.step directly, so opt must outlive the registration.
  kor_optimizer_action_new(&opt, stop_at_two, nullptr, &opt.step, 1, 0, 0);
  int ierr = 0;
  kortest::LogCapture cap;
  const float result = r.cg(opt, "REPORT", ierr);
  EXPECT_EQ(ierr, 9);
  EXPECT_EQ(opt.step, 2);
  EXPECT_EQ(result, opt.current_energy);
  // Unlike a refused option, a stopped run does update the model's value.
  EXPECT_EQ(r.m.mdl->obj_value, opt.current_energy);
  EXPECT_EQ(cap.joined().find("Current energy"), std::string::npos);  // no report
  // The next run starts afresh.
  kor_optimizer_actions_free(&opt);
  EXPECT_NEAR(r.cg(opt, "NO_REPORT", ierr), 0.0f, 1e-5);
  EXPECT_EQ(ierr, 0);
  // A model without atoms.
  kortest::Model empty;
  float res = 0;
  kortest::LogCapture cap2;
  // An empty selection is accepted for a model with atoms, but a model that has none is an error.
  kor_cg_optimize_f(&opt, empty.mdl, r.ed.ed, r.libs, nullptr, 0, 1e-4f, 10, r.span, "", &res, ierr, 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap2, "setup_optimization"), std::vector<int>{582});
}

TEST(OptimizationCommands, QuasiNewtonRun) {
  CommandRun r;
  memory_qn_optimizer::qn_optimizer opt;
  int ierr = 0;
  kortest::LogCapture cap;
  const float result = r.qn(opt, "REPORT", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(result, 0.0f, 1e-6);
  EXPECT_EQ(r.m.mdl->obj_value, result);
  const std::string all = cap.joined();
  EXPECT_NE(all.find("Optimization method (OPTIMIZATON_METHOD)          :        4"), std::string::npos);
  // Quasi-Newton supplies no exit status, so its report has the counters without that row.
  EXPECT_EQ(all.find("Optimizer exit status"), std::string::npos);
  EXPECT_NE(all.find("Number of calls to energy function"), std::string::npos);
  // The x of atom a is coordinate 3 (a - 1), so its minimum lies at 0, 1.5 and 3 for the three
  // atoms.
  for (int a = 1; a <= 3; ++a) EXPECT_NEAR(r.m.x()[a - 1], 0.5f * 3 * (a - 1), 1e-3);
  // A step limit that is no positive number.
  float res = 0;
  kor_qn_optimize_f(&opt, r.m.mdl, r.ed.ed, r.libs, r.atoms.data(), 3, 1e-5f, -1.0f, 10, r.span, "", &res, ierr, 0);
  EXPECT_EQ(ierr, 1);
}

TEST(RigidBodyEntries, CountGetAndSet) {
  CommandRun r;
  auto* mdl = r.m.mdl;
  EXPECT_EQ(kor_model_nrigid_get_f(mdl), 0);
  kor_model_nrigid_set_f(mdl, 5);
  EXPECT_EQ(kor_model_nrigid_get_f(mdl), 5);
  const int atoms[4] = {3, 1, 2, 2};
  // Bodies are numbered from 0 here. They get 1, 2, 3, 4 and 1 atoms and scales 0.5, 1.0, 1.5, 2.0
  // and 2.5, so each can be told from its neighbours.
  for (int k = 0; k < 5; ++k) kor_rigid_body_set_f(mdl, k, atoms, k % 4 + 1, 0.5f * (k + 1));
  // Cut to 3: the first three stay as they were; up to 7: empty ones appended.
  kor_model_nrigid_set_f(mdl, 3);
  EXPECT_EQ(kor_model_nrigid_get_f(mdl), 3);
  int* got = nullptr;
  int n = -1;
  float scale = 0;
  // Body 2 was given the first three atoms, 3, 1, 2, and the scale 0.5 * 3 = 1.5. The array handed
  // back belongs to the caller, who frees it with g_free.
  kor_rigid_body_get_f(mdl, 2, &got, &n, &scale);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(got[0], 3);
  EXPECT_EQ(got[2], 2);
  EXPECT_EQ(scale, 1.5f);
  g_free(got);
  kor_model_nrigid_set_f(mdl, 7);
  EXPECT_EQ(kor_model_nrigid_get_f(mdl), 7);
  // The last appended body: no atoms, and a scale of 1 rather than 0.
  kor_rigid_body_get_f(mdl, 6, &got, &n, &scale);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(scale, 1.0f);
  g_free(got);
  // More atoms than before: new arrays of exactly that size.
  kor_rigid_body_set_f(mdl, 0, atoms, 4, -2.0f);
  EXPECT_EQ(mdl->rigid->ibodyopt, 4);
  EXPECT_EQ(mdl->rigid->bodypos.extent(2), 4);
  EXPECT_EQ(mdl->rigid->scale, 2.0f);
  // Outside the list: message 214, nothing changed.
  kortest::LogCapture cap;
  // With seven bodies the last index is 6, so 7 is the first one outside. The getter clears both
  // the pointer and the count, which leaves nothing to free.
  kor_rigid_body_get_f(mdl, 7, &got, &n, &scale);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(n, 0);
  kor_rigid_body_set_f(mdl, -1, atoms, 2, 1.0f);
  // A negative count is ignored and the seven bodies stay, whereas a count of 0 empties the list
  // and leaves a null pointer.
  kor_model_nrigid_set_f(mdl, -3);
  EXPECT_EQ(kor_model_nrigid_get_f(mdl), 7);
  kor_model_nrigid_set_f(mdl, 0);
  EXPECT_EQ(mdl->rigid, nullptr);
}

}  // namespace
