// The derivative check: every built-in restraint form on every feature kind
// of a real chain passes (message 617), a user form whose gradient is wrong
// is caught for the state variables of its atoms (message 618) and, with
// the per-restraint check, named (message 624); the relative difference,
// Ridders' extrapolation, and what the check leaves as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "commands/assessment/debug_function_module.h"
#include "commands/objective/objfunc_module.h"
#include "exported/ranlib_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_state_optimizer.h"
#include "objfn_test_model.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/optimizers/state_routines.h"
#include "test_support.h"

namespace {

constexpr float kPi = 3.14159265f;

// A user form (a ln-free quadratic (x - p2)^2 p1) whose gradient is the
// right one (right = true) or half of it.
struct FormData {
  bool right;
};
extern "C" int quad_form(void* data, const float* feat, const int*, const int*, int, const float* p, int, int deriv,
                         float* dvdx, float* val) {
  const float d = feat[0] - p[1];
  *val = p[0] * d * d;
  if (deriv) dvdx[0] = (static_cast<FormData*>(data)->right ? 2.0f : 1.0f) * p[0] * d;
  return 0;
}
extern "C" int zero_measure(void*, const float*, const int*, const int*, int, const float*, int, float* r) {
  *r = 0.0f;
  return 0;
}
int user_form(bool right) {
  static FormData good{true}, bad{false};
  static const int codes[2] = {
      kor_user_form_new(quad_form, &bad, zero_measure, nullptr, zero_measure, nullptr, zero_measure, nullptr,
                        zero_measure, nullptr, zero_measure, nullptr, zero_measure, nullptr),
      kor_user_form_new(quad_form, &good, zero_measure, nullptr, zero_measure, nullptr, zero_measure, nullptr,
                        zero_measure, nullptr, zero_measure, nullptr, zero_measure, nullptr)};
  return codes[right ? 1 : 0];
}

struct Check {
  kortest::RestrCommon rc{39, 3};
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  std::set<int> used;
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  ~Check() { memory_libraries::free_libraries(libs); }

  Check() {
    kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz");
    for (float* sw : {ed.ed->lennard_jones_switch, ed.ed->coulomb_switch}) sw[0] = 20.0f, sw[1] = 21.0f;
  }
  float value(const kortest::Feat& f) { return kortest::feature_value(m, f.code, f.atoms); }
  int add(int form, int group, const std::vector<kortest::Feat>& feats, const std::vector<float>& p) {
    for (auto& f : feats) used.insert(f.atoms.begin(), f.atoms.end());
    return kortest::add_restraint(m.mdl->rsr, form, group, feats, p);
  }
  struct Result {
    int n = -1, ierr = -1;
    std::vector<int> messages, per_restraint;
    std::string log;
  };
  Result run(std::vector<float> cutoffs, bool detailed) {
    std::vector<int> atoms(used.begin(), used.end());
    Result r;
    std::vector<float> terms(39);
    int pairs_routine = 0;
    kortest::LogCapture cap;
    debug_function_module::debug_function(cutoffs.data(), detailed, terms.data(), 39, *m.mdl, m.mdl->rsr, *ed.ed,
                                          pairs_routine, *libs, atoms.data(), static_cast<int>(atoms.size()),
                                          scale.data(), r.n, r.ierr);
    r.messages = kortest::message_numbers(cap, "debug_function");
    r.per_restraint = kortest::message_numbers(cap, "detder");
    r.log = cap.joined();
    return r;
  }
};

// Every built-in form (1 to 10) on the feature kinds it takes, away from its
// minimum, on residues of d1lfma_ whose dihedrals lie away from 0 and pi.
void add_every_form(Check& c) {
  const auto& r = c.m.res;
  const size_t i = 8;
  const int C0 = r[i - 1].at("C"), N = r[i].at("N"), CA = r[i].at("CA"), C = r[i].at("C"), N1 = r[i + 1].at("N");
  const int CB = r[i].at("CB"), CG = r[i].at("CG") ? r[i].at("CG") : r[i].at("OG1") ? r[i].at("OG1") : r[i].at("CG1");
  const int CA6 = r[i + 6].at("CA"), O2 = r[i + 2].at("O");
  ASSERT_TRUE(C0 && N && CA && C && N1 && CB && CG && CA6 && O2);
  struct Kind {
    kortest::Feat f;
    float s;
    bool angular;
  };
  const std::vector<Kind> kinds = {
      {{1, {CA, CA6}}, 0.4f, false},         {{2, {N, CA, C}}, 0.15f, true},
      {{3, {C0, N, CA, C}}, 0.3f, true},     {{4, {N, CA, CB, CG}}, 0.3f, true},
      {{6, {CA, CA6, CB, O2}}, 0.4f, false}, {{9, {CG}}, 0.5f, false},
      {{10, {O2}}, 0.5f, false},             {{11, {O2}}, 0.5f, false},
      {{12, {C0, N, CA, C, N, CA, C, N1}}, 0.3f, false},
  };
  int group = 0;
  for (const auto& k : kinds) {
    const float v = c.value(k.f), s = k.s;
    ++group;
    auto f = k.f;
    f.modality = 1;
    c.add(1, group, {f}, {v + 0.5f * s, s});
    c.add(2, group, {f}, {v - 0.5f * s, s});
    c.add(3, group, {f}, {v + 0.7f * s, s});
    f.modality = 2;
    c.add(4, group, {f}, {0.6f, 0.4f, v + 0.5f * s, v - 1.5f * s, s, 2.0f * s});
    f.modality = 3;
    c.add(7, group, {f}, {1.2f - 3.0f * v, 2.0f});
    f.modality = 1;
    c.add(8, group, {f}, {1.7f});
    if (k.f.code == 1 || k.f.code == 6) {
      f.modality = 0;
      c.add(5, group, {f}, {0.9f * v, 1.1f * v});
      c.add(6, group, {f}, {0.5f, -0.4f});
    }
    const int n = k.angular ? 24 : 9;
    const float lo = k.angular ? -kPi : v - 4.0f * s, dx = k.angular ? 2.0f * kPi / 24.0f : s;
    const float up = k.angular ? kPi : lo + static_cast<float>(n - 1) * dx;
    std::vector<float> y(n), y2(n);
    for (int q = 0; q < n; ++q) y[q] = std::sin(1.3f * static_cast<float>(q)) + 0.2f * static_cast<float>(q);
    if (k.angular) y[n - 1] = y[0];
    const float flag = k.angular ? -1.0f : 0.0f;
    e_spline_module::mkspline(flag, dx, y.data(), n, y2.data());
    std::vector<float> p = {flag, lo, up, dx, 0.3f, -0.2f};
    p.insert(p.end(), y.begin(), y.end());
    p.insert(p.end(), y2.begin(), y2.end());
    f.modality = n;
    c.add(10, group, {f}, p);
  }
  // The binormal on phi and psi.
  kortest::Feat phi{3, {C0, N, CA, C}, 2}, psi{3, {N, CA, C, N1}, 2};
  const float vphi = c.value(phi), vpsi = c.value(psi);
  c.add(9, 25, {phi, psi},
        {0.7f, 0.3f, vphi + 0.2f, vpsi - 0.3f, vphi - 0.5f, vpsi + 0.4f, 0.3f, 0.4f, 0.5f, 0.35f, 0.2f, -0.3f});
}

TEST(DerivativeCheck, EveryBuiltInFormAndFeaturePasses) {
  Check c;
  add_every_form(c);
  auto r = c.run({0.01f, 0.01f, 1.0f}, true);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(r.n, 0) << r.log;
  EXPECT_EQ(r.messages, (std::vector<int>{621, 617})) << r.log;
  EXPECT_TRUE(r.per_restraint.empty());
}

TEST(DerivativeCheck, AWrongUserGradientIsCaughtAndNamed) {
  Check c;
  add_every_form(c);
  const auto& r = c.m.res;
  const int a = r[20].at("CA"), b = r[26].at("CA");
  const float d = c.value({1, {a, b}});
  const int good = c.add(user_form(true), 9, {{1, {a, b}, 1}}, {2.0f, d - 0.5f});
  (void)good;
  auto ok = c.run({0.01f, 0.01f, 1.0f}, true);
  EXPECT_EQ(ok.n, 0) << ok.log;
  const int bad = c.add(user_form(false), 10, {{1, {a, b}, 1}}, {2.0f, d + 0.5f});
  auto r1 = c.run({0.01f, 0.01f, 1.0f}, false);
  ASSERT_EQ(r1.ierr, 0);
  // Both atoms' x, y and z variables: the gradient along the bond is half
  // of what it should be.
  EXPECT_EQ(r1.n, 6) << r1.log;
  EXPECT_EQ(std::count(r1.messages.begin(), r1.messages.end(), 618), 6);
  EXPECT_EQ(std::count(r1.messages.begin(), r1.messages.end(), 617), 0);
  EXPECT_TRUE(r1.per_restraint.empty());
  EXPECT_NE(r1.log.find("x coordinate of atom "), std::string::npos);
  // The per-restraint check names the restraint, for each of its six
  // variables, once after the reported variables.
  auto r2 = c.run({0.01f, 0.01f, 1.0f}, true);
  EXPECT_EQ(r2.n, 6);
  EXPECT_EQ(r2.per_restraint.size(), 6u) << r2.log;
  EXPECT_NE(kortest::squeezed(r2.log).find("Restraint " + std::to_string(bad) + ":"), std::string::npos) << r2.log;
  // The picked list and the pair-list switch are what they were.
  EXPECT_EQ(c.m.mdl->rsr.nselcsr, c.m.mdl->rsr.ncsr);
  EXPECT_EQ(c.m.mdl->rsr.indcsr(1), 1);
  EXPECT_EQ(c.ed.ed->dynamic_pairs, 0);
  // Cut-offs above what a relative difference can reach report nothing.
  auto none = c.run({0.01f, 2.0f, 1.0f}, false);
  EXPECT_EQ(none.n, 0);
  EXPECT_EQ(none.messages, (std::vector<int>{621, 617}));
}

// The breakdown by restraint takes the numerical derivatives of a restraint
// at moved points and its analytic gradient at the state itself: it ends on
// the coordinates of the state it was given, as the check without it does,
// with the atoms of the last restraint where they were.
TEST(DerivativeCheck, TheBreakdownLeavesTheCoordinatesOfTheState) {
  Check c;
  const auto& r = c.m.res;
  const int a = r[20].at("CA"), b = r[26].at("CA");
  c.add(user_form(false), 10, {{1, {a, b}, 1}}, {2.0f, c.value({1, {a, b}}) + 0.5f});
  auto coordinates = [&] {
    std::vector<float> xyz;
    for (int i = 1; i <= c.m.natm(); ++i)
      xyz.insert(xyz.end(), {c.m.mdl->cd.x(i), c.m.mdl->cd.y(i), c.m.mdl->cd.z(i)});
    return xyz;
  };
  auto plain = c.run({0.01f, 0.01f, 1.0f}, false);
  ASSERT_EQ(plain.ierr, 0);
  ASSERT_EQ(plain.n, 6) << plain.log;
  const std::vector<float> after_plain = coordinates();
  auto detailed = c.run({0.01f, 0.01f, 1.0f}, true);
  ASSERT_EQ(detailed.ierr, 0);
  EXPECT_EQ(detailed.per_restraint.size(), 6u) << detailed.log;
  EXPECT_EQ(coordinates(), after_plain);  // bit for bit
}

// A real chain with its own full restraint set (bonds, angles, dihedrals,
// binormals, splines, multi-Gaussian distances), moved off its minimum so
// that the objective is large: the numerical derivatives of single
// precision are not mistaken for disagreements, and the breakdown by
// restraint costs numerical derivatives of each restraint's own variables
// only (pair-list updates count the evaluations).
TEST(DerivativeCheck, LargeObjectiveOfARealChainAgreesAndItsBreakdownIsLinear) {
  Check c;
  kortest::derive_self_restraints(c.m, 3000);
  rand_state st;
  ranlib_routines::init_rand_state(st);
  for (int i = 1; i <= c.m.natm(); ++i) {
    c.m.mdl->cd.x(i) += 0.4f * (ranlib_routines::ran3(st) - 0.5f);
    c.m.mdl->cd.y(i) += 0.4f * (ranlib_routines::ran3(st) - 0.5f);
  }
  for (size_t r = 20; r < 23; ++r)
    for (const auto& a : c.m.res[r].atom) c.used.insert(a.second);
  const int nvar = 3 * static_cast<int>(c.used.size());
  auto r = c.run({0.01f, 0.01f, 1.0f}, false);
  ASSERT_EQ(r.ierr, 0) << r.log;
  EXPECT_EQ(r.n, 0) << r.log;
  float value = 0.0f;
  int ierr = 0;
  std::vector<int> atoms(c.used.begin(), c.used.end());
  objfunc_module::get_objfunc(39, *c.m.mdl, atoms.data(), static_cast<int>(atoms.size()), *c.ed.ed, value,
                              c.scale.data(), *c.libs, ierr);
  EXPECT_GT(value, 500.0f);  // the values whose rounding the check must allow for

  // A wrong gradient among them is still found, and the breakdown names it.
  const auto& res = c.m.res;
  const int a = res[20].at("CA"), b = res[22].at("CA");
  const int bad = c.add(user_form(false), 10, {{1, {a, b}, 1}}, {20.0f, c.value({1, {a, b}}) + 0.5f});
  const int before = c.ed.ed->counters[2];
  auto plain = c.run({0.01f, 0.01f, 1.0f}, false);
  const int plain_evals = c.ed.ed->counters[2] - before;
  auto detailed = c.run({0.01f, 0.01f, 1.0f}, true);
  const int detailed_evals = c.ed.ed->counters[2] - before - plain_evals;
  EXPECT_GE(plain.n, 2) << plain.log;
  EXPECT_EQ(detailed.n, plain.n);
  EXPECT_NE(kortest::squeezed(detailed.log).find("Restraint " + std::to_string(bad) + ":"), std::string::npos);
  // Each picked restraint among the selected atoms: at most 100 evaluations
  // for each of its atoms' variables, plus its analytic evaluation.
  long bound = 0;
  for (int k = 1; k <= c.m.mdl->rsr.nselcsr; ++k) {
    const auto& rs = c.m.mdl->rsr;
    const int rr = rs.indcsr(k);
    int mine = 0;
    for (int m = 0; m < rs.itcsr(rs.ispec(rr) + 4); ++m) mine += c.used.count(rs.indatm(rs.iatm(rr) + m)) ? 3 : 0;
    bound += 100L * mine + 1;
  }
  EXPECT_LE(detailed_evals - plain_evals, bound) << "state variables " << nvar;
}

TEST(DerivativeCheck, RelativeDifferenceAndRidders) {
  EXPECT_EQ(debug_function_module::frcerr(0.0f, 1.0e-16f), -999.0f);
  EXPECT_FLOAT_EQ(debug_function_module::frcerr(2.0f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(debug_function_module::frcerr(-1.0f, 1.0f), 2.0f);
  Check c;
  add_every_form(c);
  std::vector<int> atoms(c.used.begin(), c.used.end());
  memory_state_optimizer::energy_selection esel;
  memory_state_optimizer::optimize_selection osel;
  int ierr = 0, pairs_routine = 0;
  selection_routines::new_energy_selection(*c.m.mdl, atoms.data(), static_cast<int>(atoms.size()), esel, ierr);
  state_routines::new_optimize_selection(*c.m.mdl, atoms.data(), static_cast<int>(atoms.size()), osel, ierr);
  objective_function_routines::preppdf(*c.m.mdl, esel, c.m.mdl->rsr, *c.ed.ed, pairs_routine, *c.libs, c.scale.data(),
                                       39, ierr);
  ASSERT_EQ(ierr, 0);
  std::vector<float> state(static_cast<size_t>(osel.nvar)), grad(state.size()), terms(39);
  state_routines::xyz_to_state(c.m.x(), c.m.y(), c.m.z(), state.data(), osel, c.m.mdl->cd.natmall, *c.m.mdl);
  const std::vector<float> before = state;
  float err = 0.0f;
  kortest::LogCapture cap;
  debug_function_module::dfridr(1, 0.0f, err, *c.m.mdl, esel, terms.data(), 39, c.m.mdl->rsr, *c.ed.ed, pairs_routine,
                                c.scale.data(), osel, state.data(), grad.data(), *c.libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "dfridr"), std::vector<int>{622});
  const float g = debug_function_module::dfridr(1, 0.01f, err, *c.m.mdl, esel, terms.data(), 39, c.m.mdl->rsr,
                                                *c.ed.ed, pairs_routine, c.scale.data(), osel, state.data(),
                                                grad.data(), *c.libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(std::isfinite(g));
  EXPECT_GE(err, 0.0f);
  EXPECT_EQ(state, before);  // bit for bit
  selection_routines::free_energy_selection(esel);
  state_routines::free_optimize_selection(osel);
}

}  // namespace
