// The objective function: its frame (coordinate check, per-type energies,
// gradient clearing, the fixed order of the terms), the static restraints
// in pick-list order, the front end's energy terms, the checks of the
// evaluation set-up, and a restraint set derived from a real chain's own
// geometry, evaluated at the native coordinates and against central
// differences.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "routines/objective/user_terms_routines.h"
#include "objfn_support.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/e_binormal_module.h"
#include "routines/objective/e_gauss_module.h"
#include "routines/features/features_routines.h"
#include "api/entry_routines_gen.h"
#include "routines/objective/objective_function_routines.h"

namespace {

using objective_function_routines::featpdf_static;
using objective_function_routines::objfunc;
using objective_function_routines::preppdf;

constexpr float RT = 0.5900991f;

// A model, its energy data, libraries and selection, set up for a run.
struct EvalRun {
  kortest::RestrCommon rc;
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  std::vector<float> groups = std::vector<float>(39, 0.0f);
  int pairs = 0;
  ~EvalRun() {
    selection_routines::free_energy_selection(esel);
    memory_libraries::free_libraries(libs);
  }
  memory_model::model& mdl() { return *m.mdl; }
  void select() {
    selection_routines::free_energy_selection(esel);
    kortest::select_all(mdl(), esel);
  }
  int prepare() {
    int ierr = 0;
    preppdf(mdl(), esel, mdl().rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    return ierr;
  }
  float eval(bool deriv, bool groups_too, int& ierr,
             objective_function_routines::moving_atoms* moving = nullptr) {
    auto& d = mdl();
    return objfunc(deriv, groups_too, groups.data(), 39, m.x(), m.y(), m.z(), esel, d.dvx.data(), d.dvy.data(),
                   d.dvz.data(), d.rsr, nullptr, *ed.ed, pairs, d, scale.data(), *libs, ierr, moving);
  }
};

TEST(ObjectiveFunction, NonFiniteCoordinatesStopBeforeAnything) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {1, 1, 1}});
  kor_pseudo_atom_append_f(r.m.mdl, 1, std::vector<int>{1, 2}.data(), 2);
  kortest::add_restraint(r.mdl().rsr, 3, 1, {{1, {1, 2}}}, {4.0f, 0.5f});
  r.select();
  ASSERT_EQ(r.prepare(), 0);
  r.m.x()[3] = INFINITY;  // the pseudo atom
  r.groups.assign(39, 5.0f);
  r.mdl().dvx(1) = 7.0f;
  kortest::LogCapture log;
  int ierr = 0;
  EXPECT_EQ(r.eval(true, true, ierr), -999.0f);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(r.groups[0], 5.0f);
  EXPECT_EQ(r.mdl().dvx(1), 7.0f);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("check_inf__E> "), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("Atom 4 has out-of-range coordinates"), std::string::npos);
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, 9);
}

// The evaluations of a run that lists the atoms it moves check every atom
// until one found them all finite, then the listed ones; one of them that
// is not finite has every atom checked, for the message of the first.
TEST(ObjectiveFunction, ARunChecksTheAtomsItMoves) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {1, 1, 1}, {2, 2, 2}});
  kortest::add_restraint(r.mdl().rsr, 3, 1, {{1, {3, 4}}}, {1.0f, 0.5f});
  std::vector<int> sel = {3, 4};
  int ierr = 0;
  selection_routines::new_energy_selection(r.mdl(), sel.data(), 2, r.esel, ierr);
  ASSERT_EQ(r.prepare(), 0);
  objective_function_routines::moving_atoms moving;
  moving.atoms = {3, 4};
  // Not finite before the run's first evaluation: found.
  r.m.y()[1] = NAN;
  EXPECT_EQ(r.eval(false, false, ierr, &moving), -999.0f);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(moving.all_finite);
  r.m.y()[1] = 4.0f;
  const float e = r.eval(false, false, ierr, &moving);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(moving.all_finite);
  EXPECT_EQ(r.eval(false, false, ierr, &moving), e);
  // A moved atom that is not finite: every atom checked, the first named.
  r.m.z()[3] = INFINITY;
  r.m.x()[0] = INFINITY;
  kortest::LogCapture log;
  EXPECT_EQ(r.eval(false, false, ierr, &moving), -999.0f);
  EXPECT_EQ(ierr, 1);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("Atom 1 has out-of-range coordinates"), std::string::npos) << log.lines()[0];
}

// Within a run the flat tables' pick list is compared with the set's at the
// first evaluation that finds them current only; a set whose counts change
// (a restraint added and picked) is still seen at once and evaluated as it
// stands, and the evaluation after it compares the list again.
TEST(ObjectiveFunction, ARunComparesThePickListWithTheTablesOnce) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {1, 1, 1}, {2, 2, 2}});
  auto& rsr = r.mdl().rsr;
  kortest::add_restraint(rsr, 3, 1, {{1, {1, 2}}}, {4.0f, 0.5f});
  kortest::add_restraint(rsr, 3, 1, {{1, {3, 4}}}, {1.0f, 0.5f});
  r.select();
  ASSERT_EQ(r.prepare(), 0);
  objective_function_routines::moving_atoms moving;
  moving.atoms = {1, 2, 3, 4};
  int ierr = 0;
  const float e = r.eval(false, false, ierr, &moving);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(moving.tables_current);
  EXPECT_EQ(r.eval(false, false, ierr, &moving), e);
  kortest::add_restraint(rsr, 3, 1, {{1, {1, 4}}}, {1.0f, 0.5f});
  const float all = r.eval(false, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_GT(all, e);
  EXPECT_EQ(r.eval(false, false, ierr, &moving), all);
  EXPECT_FALSE(moving.tables_current);
}

TEST(ObjectiveFunction, GroupsGradientAndSelection) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {0, 0, 2}, {9, 9, 9}});
  auto& rsr = r.mdl().rsr;
  kortest::add_restraint(rsr, 3, 1, {{1, {1, 2}}}, {4.0f, 0.5f});   // type 1: E = RT * 2
  kortest::add_restraint(rsr, 2, 9, {{1, {1, 3}}}, {1.0f, 0.5f});   // type 9: E = RT * 2
  kortest::add_restraint(rsr, 8, 9, {{9, {2}}}, {2.0f});             // type 9: E = 6
  std::vector<int> sel = {1, 2, 3};
  int ierr = 0;
  selection_routines::new_energy_selection(r.mdl(), sel.data(), 3, r.esel, ierr);
  ASSERT_EQ(r.prepare(), 0);
  r.scale[8] = 0.5f;
  r.mdl().dvx(4) = 11.0f;  // outside the selection: kept
  r.groups.assign(39, 3.0f);
  float e = r.eval(true, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(r.groups[0], RT * 2.0f, 1e-6);
  EXPECT_NEAR(r.groups[8], 0.5f * (RT * 2.0f + 6.0f), 1e-5);
  for (int t = 1; t < 39; ++t) {
    if (t != 8) {
      EXPECT_EQ(r.groups[t], 0.0f);
    }
  }
  EXPECT_NEAR(e, r.groups[0] + r.groups[8], 1e-6);
  EXPECT_EQ(r.mdl().dvx(4), 11.0f);
  EXPECT_NEAR(r.mdl().dvx(2), 0.5f * 2.0f + RT * 2.0f / 0.5f * 0.6f, 1e-5);
  // Without deriv the gradient stays; without groups the groups stay.
  r.mdl().dvx(2) = -1.0f;
  r.groups.assign(39, 3.0f);
  float e2 = r.eval(false, false, ierr);
  EXPECT_NEAR(e2, e, 1e-6);
  EXPECT_EQ(r.mdl().dvx(2), -1.0f);
  EXPECT_EQ(r.groups[0], 3.0f);
}

TEST(StaticRestraints, PickListOrderAndItsFaults) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {0, 0, 2}, {1, 0, 0}});
  auto& rsr = r.mdl().rsr;
  kortest::add_restraint(rsr, 3, 1, {{1, {1, 2}}}, {4.0f, 0.5f});
  int ierr = 0;
  auto stat = [&](bool groups) {
    auto& d = r.mdl();
    return featpdf_static(false, groups, r.groups.data(), 39, *r.ed.ed, r.scale.data(), r.m.x(), r.m.y(), r.m.z(), d,
                          d.dvx.data(), d.dvy.data(), d.dvz.data(), rsr, ierr);
  };
  float one = stat(false);
  EXPECT_NEAR(one, 2.0f * RT, 1e-6);
  rsr.indcsr(2) = 1;  // picked twice: evaluated twice
  rsr.nselcsr = 2;
  EXPECT_NEAR(stat(false), 2.0f * one, 1e-6);
  rsr.nselcsr = 0;
  EXPECT_EQ(stat(false), 0.0f);
  r.groups.assign(39, 0.25f);
  EXPECT_NEAR(stat(true), 39 * 0.25f, 1e-5);
  // A picked index of 0.
  rsr.nselcsr = 2;
  rsr.indcsr(2) = 0;
  kortest::LogCapture log;
  EXPECT_NEAR(stat(false), one, 1e-6);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_565E>"), std::string::npos);
  r.groups.assign(39, 0.0f);
  EXPECT_EQ(stat(true), 0.0f);
  EXPECT_NEAR(r.groups[0], one, 1e-6);
}

TEST(StaticRestraints, SharedSplineBlocksAndTheLastHeader) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {1, 0, 0}, {0, 1, 0}});
  auto& rsr = r.mdl().rsr;
  // Three shared blocks; the restraint's parameter 3.7 names block 3.
  rsr.maxarrays = 3;
  rsr.narrays = 3;
  alloc_routines::amaxrestraints(rsr);
  for (int j = 1; j <= 3; ++j) {
    std::vector<float> y = {0.0f, 1.0f * j, 0.5f, 2.0f}, y2(4);
    e_spline_module::mkspline(0.0f, 2.0f, y.data(), 4, y2.data());
    std::vector<float> p = {0.0f, 0.0f, 6.0f, 2.0f, 0.0f, 0.0f};
    p.insert(p.end(), y.begin(), y.end());
    p.insert(p.end(), y2.begin(), y2.end());
    auto& v = rsr.arrays(j);
    memory_array::alloc1real(v.data, 1, static_cast<int>(p.size()), false, "test", "block");
    for (size_t i = 0; i < p.size(); ++i) v.data(static_cast<int>(i) + 1) = p[i];
    v.n = static_cast<int>(p.size());
  }
  kortest::add_restraint(rsr, 10, 1, {{1, {1, 2}, 4}}, {3.7f});
  // The last restraint: a binormal with a two-feature header of 10 words.
  kortest::Feat phi{3, {3, 1, 4, 2}, 1}, psi{3, {1, 4, 2, 3}, 1};
  kortest::add_restraint(rsr, 9, 1, {phi, psi}, {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f});
  r.select();
  ASSERT_EQ(r.prepare(), 0);
  int ierr = 0;
  r.scale.assign(39, 1.0f);
  float e = r.eval(false, true, ierr);
  ASSERT_EQ(ierr, 0);
  const float* p3 = rsr.arrays(3).data.data();
  float x = 5.0f;
  float expect_spline = e_spline_module::splint(0.0f, p3 + 6, p3 + 10, 4, x, 0.0f, 6.0f, 2.0f, 0.0f, 0.0f);
  float f[2];
  int32_t h[10] = {9, 1, 3, 1, 8, 6, 2, 1, 3, 4};
  int atoms[8] = {3, 1, 4, 2, 1, 4, 2, 3};
  features_routines::feature(r.m.x(), r.m.y(), r.m.z(), 4, r.mdl(), atoms, 8, f, h, 10, ierr);
  float p9[6] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f}, work[6];
  float expect_binormal = e_binormal_module::binormal(1.0f, f, 1, p9, 6, work);
  EXPECT_NEAR(e, expect_spline + expect_binormal, 1e-5);
}

// ---- Energy terms of the front end, through the exported registration -----

struct TermLog {
  std::string calls;
  int fail_at = 0;
};
struct TermData {
  TermLog* log;
  char name;
  float energy;
  int status;
};
extern "C" int term_eval(void* data, void*, int deriv, const int* inds, int n, float* energy, float* dx, float* dy,
                         float* dz, void* edat, void*) {
  auto* t = static_cast<TermData*>(data);
  t->log->calls += t->name;
  *energy = t->energy;
  if (deriv)
    for (int k = 0; k < n; ++k) {
      dx[k] = inds[k] == 2 ? 2.0f : 0.0f;
      dy[k] = dz[k] = 0.0f;
    }
  // The accumulated shift shows its value from before the pair-list update.
  t->log->calls += static_cast<energy_data*>(edat)->max_shift == 0.0f ? "" : "!";
  return t->status;
}
extern "C" void term_free(void* data) { static_cast<TermData*>(data)->log->calls += '~'; }

TEST(EnergyTerms, OrderedScaledAndStopped) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}});
  r.select();
  TermLog log;
  TermData a{&log, 'A', 4.0f, 0}, b{&log, 'B', 1.0f, 0}, c{&log, 'C', 2.0f, 0}, x{&log, 'X', 8.0f, 0};
  void* list = r.ed.ed;  // the energy data's address is its term list's address
  kor_energy_term_new(list, 0, term_eval, term_free, &a, 0.0f, 5);
  kor_energy_term_new(list, 9, term_eval, term_free, &b, 0.0f, 6);
  kor_energy_term_new(list, 9, term_eval, term_free, &c, 0.0f, 7);
  kor_energy_term_new(list, 1, term_eval, term_free, &x, 0.0f, 7);  // A, B, X, C
  ASSERT_EQ(r.prepare(), 0);
  r.scale[4] = 0.5f;
  r.scale[5] = 0.0f;  // B is not called
  int ierr = 0;
  float e = r.eval(true, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(log.calls, "AXC");
  EXPECT_NEAR(e, 0.5f * 4.0f + 8.0f + 2.0f, 1e-6);
  EXPECT_NEAR(r.groups[4], 2.0f, 1e-6);
  EXPECT_NEAR(r.groups[6], 10.0f, 1e-6);
  EXPECT_NEAR(r.mdl().dvx(2), 0.5f * 2.0f + 2.0f + 2.0f, 1e-6);
  // X fails with 3: C is not called, the result keeps none of the terms.
  x.status = 3;
  log.calls.clear();
  e = r.eval(false, false, ierr);
  EXPECT_EQ(ierr, 3);
  EXPECT_EQ(log.calls, "AX");
  EXPECT_EQ(e, 0.0f);
  // Removal: position 1 removes B, position 9 the last (C); each free once.
  log.calls.clear();
  kor_energy_term_del(list, 1);
  kor_energy_term_del(list, 9);
  EXPECT_EQ(log.calls, "~~");
  EXPECT_EQ(static_cast<user_term*>(r.ed.ed->user_terms)->data, &a);
  EXPECT_EQ(static_cast<user_term*>(r.ed.ed->user_terms)->next->data, &x);
  // Cut-offs: only active types count, negative ones never.
  std::vector<float> s(39, 1.0f);
  static_cast<user_term*>(r.ed.ed->user_terms)->cutoff = 8.0f;
  static_cast<user_term*>(r.ed.ed->user_terms)->next->cutoff = 12.0f;
  s[6] = 0.0f;
  EXPECT_EQ(user_terms_routines::user_terms_get_cutoff(r.ed.ed->user_terms, s.data(), 39), 8.0f);
  s[6] = 1.0f;
  EXPECT_EQ(user_terms_routines::user_terms_get_cutoff(r.ed.ed->user_terms, s.data(), 39), 12.0f);
  void* empty = nullptr;
  EXPECT_EQ(user_terms_routines::user_terms_get_cutoff(empty, s.data(), 39), 0.0f);
}

// ---- The set-up's checks -----------------------------------------------------

TEST(EvaluationSetUp, SwitchesShellAndFactors) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}});
  r.select();
  auto* ed = r.ed.ed;
  ed->lennard_jones_switch[0] = ed->lennard_jones_switch[1] = 6.0f;
  ed->coulomb_switch[0] = 6.0f;
  ed->coulomb_switch[1] = 6.005f;
  ed->contact_shell = -999.0f;
  ed->dielectric_constant = 0.0f;
  kortest::LogCapture log;
  ASSERT_EQ(r.prepare(), 0);
  EXPECT_FLOAT_EQ(ed->lennard_jones_switch[1], 6.5f);
  EXPECT_FLOAT_EQ(ed->lennard_switch_coef[0], 8.0f);
  EXPECT_FLOAT_EQ(ed->lennard_switch_coef[1], 48.0f);
  EXPECT_NEAR(ed->coulomb_switch_coef[0], 1.0e6f, 1.0e2f);
  EXPECT_EQ(ed->coulomb_factor, 0.0f);
  EXPECT_EQ(ed->contact_shell, 0.0f);
  EXPECT_EQ(ed->max_shift, 0.0f);
  EXPECT_EQ(r.pairs, 1);
  EXPECT_NE(log.joined().find("_205W>"), std::string::npos);
  EXPECT_EQ(r.mdl().hash.nbuckets, 8 * r.m.natm());  // the exclusion list is rebuilt
  ed->dielectric_constant = 1.0f;
  ASSERT_EQ(r.prepare(), 0);
  EXPECT_NEAR(ed->coulomb_factor, 331.8416f, 1e-3);
  // Lennard-Jones tables per pair of atom types; a positive well depth fails.
  auto& libs = *r.libs;
  libs.natmtyp = 2;
  libs.maxatmtyp = 2;
  memory_array::alloc2real(libs.vdwcnt, 1, 2, 1, 11, false, "test", "vdwcnt");
  memory_array::alloc1real(libs.prm.eminat, 1, 2, false, "test", "eminat");
  memory_array::alloc1real(libs.prm.rminat, 1, 2, false, "test", "rminat");
  libs.prm.eminat(1) = -0.1f, libs.prm.eminat(2) = -0.4f;
  libs.prm.rminat(1) = 1.0f, libs.prm.rminat(2) = 2.0f;
  libs.vdwcnt(1, 3) = 1.5f, libs.vdwcnt(2, 3) = 2.0f;
  ASSERT_EQ(r.prepare(), 0);
  auto& aij = memory_energy_data::aij(*ed);
  EXPECT_NEAR(aij(1, 2), std::pow(4.0f * 0.2f, 1.0f / 12.0f) * 3.0f / 1.122462f, 1e-5);
  EXPECT_EQ(aij(1, 2), aij(2, 1));
  EXPECT_NEAR(memory_energy_data::svdwcnt(*ed)(2), 0.82f * 2.0f, 1e-6);
  libs.prm.eminat(2) = 0.3f;
  log.clear();
  EXPECT_EQ(r.prepare(), 1);
  EXPECT_NE(log.joined().find("_275E>"), std::string::npos);
}

TEST(EvaluationSetUp, RefusesWhatItCannotEvaluate) {
  struct Case {
    const char* what;
    int form;
    std::vector<kortest::Feat> feats;
    std::vector<float> p;
    int group;
    const char* message;
  };
  const float kPi = 3.1415927f;
  std::vector<Case> cases = {
      {"harmonic sd 0", 3, {{1, {1, 2}}}, {1.0f, 0.0f}, 1, "_907E>"},
      {"gauss sd < 0", 4, {{1, {1, 2}, 2}}, {0.5f, 0.5f, 1.0f, 2.0f, 0.3f, -0.1f}, 1, "_907E>"},
      {"binormal weights 0", 9, {{3, {1, 2, 3, 4}, 1}, {3, {2, 3, 4, 1}, 1}}, {0, 0, 0, 1, 1, 0}, 1, "_909E>"},
      {"binormal one feature", 9, {{3, {1, 2, 3, 4}, 1}}, {1, 0, 0, 1, 1, 0}, 1, "_905E>"},
      {"spline one point", 10, {{1, {1, 2}, 1}}, {0, 0, 1, 1, 0, 0, 1, 0}, 1, "_908E>"},
      {"spline spacing 0", 10, {{1, {1, 2}, 2}}, {0, 0, 1, 0, 0, 0, 1, 2, 0, 0}, 1, "_908E>"},
      {"spline too short", 10, {{1, {1, 2}, 4}}, {0, 0, 3, 1, 0, 0, 1, 2}, 1, "_902E>"},
      {"closed spline empty range", 10, {{3, {1, 2, 3, 4}, 2}}, {-1, kPi, kPi, 1, 0, 0, 1, 2, 0, 0}, 1, "_908E>"},
      {"missing block", 10, {{1, {1, 2}, 4}}, {7.0f}, 1, "_914E>"},
      {"distance of 3 atoms", 3, {{1, {1, 2, 3}}}, {1.0f, 0.5f}, 1, "_903E>"},
      {"atom outside", 3, {{1, {1, 9}}}, {1.0f, 0.5f}, 1, "_904E>"},
      {"type outside", 3, {{1, {1, 2}}}, {1.0f, 0.5f}, 40, "_906E>"},
      {"harmonic one parameter", 3, {{1, {1, 2}}}, {1.0f}, 1, "_902E>"},
  };
  for (auto& c : cases) {
    EvalRun r;
    r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {0, 0, 2}, {1, 0, 0}});
    kortest::add_restraint(r.mdl().rsr, c.form, c.group, c.feats, c.p);
    r.select();
    r.ed.ed->coulomb_factor = 5.0f;
    kortest::LogCapture log;
    EXPECT_EQ(r.prepare(), 1) << c.what;
    EXPECT_NE(log.joined().find(c.message), std::string::npos) << c.what << ": " << log.joined();
    EXPECT_EQ(r.ed.ed->coulomb_factor, 5.0f) << c.what << ": nothing changed";
  }
  // A bad energy-term type.
  {
    EvalRun r;
    r.m.set_atoms({{0, 0, 0}, {3, 4, 0}});
    r.select();
    kortest::LogCapture log;
    EXPECT_EQ(r.prepare(), 0);
    TermLog tl;
    TermData t{&tl, 'T', 1.0f, 0};
    kor_energy_term_new(r.ed.ed, 0, term_eval, nullptr, &t, 0.0f, 41);
    log.clear();
    EXPECT_EQ(r.prepare(), 1);
    EXPECT_NE(log.joined().find("_913E>"), std::string::npos);
  }
}

// ---- A restraint set from a real chain's own geometry ------------------------

TEST(ObjectiveFunction, SelfDerivedRestraintsOfARealChain) {
  EvalRun r;
  ASSERT_TRUE(kortest::load_pdb(r.m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  kortest::SelfRestraints s = kortest::derive_self_restraints(r.m, 6000);
  ASSERT_GT(s.count, 5000);
  r.select();
  ASSERT_EQ(r.prepare(), 0);
  int ierr = 0;
  float e = r.eval(true, true, ierr);
  ASSERT_EQ(ierr, 0);
  // The restraints whose minimum is zero contribute (nearly) nothing; the
  // others their minimum energies.
  EXPECT_NEAR(e, s.emin, 1e-3 * (1.0 + std::fabs(s.emin)));
  for (int t : {0, 1, 2, 9}) EXPECT_NEAR(r.groups[t], 0.0f, 1e-3) << "type " << t + 1;
  EXPECT_NE(r.groups[8], 0.0f);
  // The gradient vanishes at the native geometry (up to the modes of the
  // multi-modal restraints, which lie elsewhere) and matches central
  // differences away from it.
  auto& d = r.mdl();
  for (int a = 1; a <= d.cd.natm; ++a) {
    d.cd.x(a) += 0.05f * std::sin(1.7f * a);
    d.cd.y(a) += 0.05f * std::cos(0.9f * a);
    d.cd.z(a) += 0.05f * std::sin(0.3f * a + 1.0f);
  }
  r.eval(true, false, ierr);
  ASSERT_EQ(ierr, 0);
  auto energy = [&]() {
    int e2 = 0;
    return static_cast<double>(r.eval(false, false, e2));
  };
  std::vector<int> atoms;
  for (int a = 1; a <= d.cd.natm; a += 7) atoms.push_back(a);
  double err = kortest::gradient_error(energy, r.m.x(), r.m.y(), r.m.z(), d.dvx.data(), d.dvy.data(), d.dvz.data(),
                                       atoms, 5e-3f);
  EXPECT_LT(err, 1e-3);
}

}  // namespace

namespace {

// The objective value of a selection: stored in the model and handed back;
// the gradient arrays are left as they were; a failure leaves both values.
TEST(SelectionObjective, StoresTheValueAndLeavesTheGradient) {
  EvalRun r;
  r.m.set_atoms({{0, 0, 0}, {3, 4, 0}, {0, 0, 2}});
  kortest::add_restraint(r.mdl().rsr, 3, 1, {{1, {1, 2}}}, {4.0f, 0.5f});
  int sel[3] = {1, 2, 3};
  int range[2] = {0, 99999};
  float value = -1.0f;
  r.mdl().dvx(1) = 42.0f;
  int ierr = 1;
  kor_selection_objfunc_f(r.m.mdl, r.ed.ed, r.libs, sel, 3, range, &value, r.scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(value, 2.0f * RT, 1e-6);
  EXPECT_EQ(r.mdl().obj_value, value);
  EXPECT_EQ(r.mdl().dvx(1), 42.0f);
  EXPECT_EQ(r.mdl().rsr.residue_span_range[1], 99999);
  int badsel[1] = {7};
  float kept = value;
  kortest::LogCapture log;
  kor_selection_objfunc_f(r.m.mdl, r.ed.ed, r.libs, badsel, 1, range, &value, r.scale.data(), 39, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_596E>"), std::string::npos);
  EXPECT_EQ(value, kept);
  EXPECT_EQ(r.mdl().obj_value, kept);
  kor_selection_objfunc_f(r.m.mdl, r.ed.ed, r.libs, sel, 3, range, &value, r.scale.data(), 38, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_683E>"), std::string::npos);
}

}  // namespace
