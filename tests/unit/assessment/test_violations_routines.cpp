// The violation measures of one restraint: every form's violation, relative
// violation and restraint value against the nearest and the heaviest mode,
// the threshold test, the user forms' callbacks, and consistency with the
// objective function (a restraint at its restraint value has its lowest
// energy there).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objfn_test_model.h"
#include "routines/objective/e_cosine_module.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/assessment/violations_routines.h"
#include "test_support.h"

namespace {

namespace vr = violations_routines;
constexpr float kPi = 3.14159265f;

struct Measures {
  float vmin, vheavy, rvmin, rvheavy, rsrmin[4], rsrheavy[4];
  int ierr;
};

Measures measure(std::vector<int32_t> h, std::vector<float> feat, const std::vector<float>& p) {
  kortest::EnergyData ed;
  feat.resize(4, 0.0f);
  Measures m{};
  int e[6] = {};
  const int n = static_cast<int>(h.size()), np = static_cast<int>(p.size());
  m.vmin = vr::vmin(h.data(), n, feat.data(), p.data(), np, *ed.ed, e[0]);
  m.vheavy = vr::vheavy(h.data(), n, feat.data(), p.data(), np, *ed.ed, e[1]);
  m.rvmin = vr::rvmin(h.data(), n, feat.data(), p.data(), np, *ed.ed, e[2]);
  m.rvheavy = vr::rvheavy(h.data(), n, feat.data(), p.data(), np, *ed.ed, e[3]);
  vr::rsrmin(h.data(), n, feat.data(), p.data(), np, *ed.ed, m.rsrmin, e[4]);
  vr::rsrheavy(h.data(), n, feat.data(), p.data(), np, *ed.ed, m.rsrheavy, e[5]);
  m.ierr = e[0] | e[1] | e[2] | e[3] | e[4] | e[5];
  return m;
}

std::vector<int32_t> header(int form, int modality, int code, int nfeat = 1) {
  std::vector<int32_t> h = {form, modality, code, 1, 2, 0, nfeat};
  for (int k = 2; k <= nfeat; ++k) h.insert(h.end(), {modality, code, 4});
  return h;
}

TEST(ViolationMeasures, SingleModeForms) {
  struct Case {
    int form, code;
    float x;
    float v, rv;
  };
  const float wrapped = 6.0f - 2.0f * kPi;
  const std::vector<Case> cases = {
      {1, 1, 2.0f, -1.0f, -2.0f}, {1, 1, 3.5f, 0.0f, 0.0f},  {2, 1, 3.5f, 0.5f, 1.0f},
      {2, 1, 2.0f, 0.0f, 0.0f},   {3, 1, 2.0f, -1.0f, -2.0f}, {3, 1, 3.5f, 0.5f, 1.0f},
  };
  for (const auto& c : cases) {
    Measures m = measure(header(c.form, 1, c.code), {c.x}, {3.0f, 0.5f});
    EXPECT_EQ(m.ierr, 0);
    EXPECT_FLOAT_EQ(m.vmin, c.v) << c.form << " " << c.x;
    EXPECT_FLOAT_EQ(m.vheavy, c.v);
    EXPECT_FLOAT_EQ(m.rvmin, c.rv);
    EXPECT_FLOAT_EQ(m.rvheavy, c.rv);
    EXPECT_FLOAT_EQ(m.rsrmin[0], 3.0f);
  }
  // Angular features: the periodic difference, for the bounds as in their energy.
  Measures g = measure(header(3, 1, 3), {3.0f}, {-3.0f, 0.5f});
  EXPECT_NEAR(g.vmin, wrapped, 1e-5);
  EXPECT_NEAR(measure(header(3, 1, 1), {3.0f}, {-3.0f, 0.5f}).vmin, 6.0f, 1e-6);
  // A lower bound of 3.0 rad on a dihedral of -3.0 rad: 0.28 rad above it.
  kortest::EnergyData ed;
  const std::vector<int32_t> lb = header(1, 1, 3);
  const float x = -3.0f, p[2] = {3.0f, 0.5f};
  int ierr = 0;
  EXPECT_EQ(measure(lb, {x}, {3.0f, 0.5f}).vmin, 0.0f);
  EXPECT_EQ(objective_function_routines::featpdf(1.0f, &x, lb.data(), 7, 2, p, *ed.ed, ierr), 0.0f);
  EXPECT_NEAR(measure(header(2, 1, 3), {x}, {3.0f, 0.5f}).vmin, -wrapped, 1e-5);
}

TEST(ViolationMeasures, MultipleGaussianModes) {
  // Two modes at the same distance from x = 2: means 1 and 3; weights 0.3, 0.7.
  std::vector<float> p = {0.3f, 0.7f, 1.0f, 3.0f, 0.5f, 0.25f};
  Measures m = measure(header(4, 2, 1), {2.0f}, p);
  EXPECT_FLOAT_EQ(m.vmin, 1.0f);     // the first of the two nearest modes
  EXPECT_FLOAT_EQ(m.rvmin, 2.0f);
  EXPECT_FLOAT_EQ(m.rsrmin[0], 1.0f);
  EXPECT_FLOAT_EQ(m.vheavy, -1.0f);  // the heaviest mode
  EXPECT_FLOAT_EQ(m.rvheavy, -4.0f);
  EXPECT_FLOAT_EQ(m.rsrheavy[0], 3.0f);
  p[0] = p[1] = 0.5f;  // equal weights: the first
  EXPECT_FLOAT_EQ(measure(header(4, 2, 1), {2.0f}, p).rsrheavy[0], 1.0f);
  int ierr = 0;
  float f[1] = {2.0f};
  auto h = header(4, 2, 1);
  EXPECT_FLOAT_EQ(vr::rvmin_multigauss_i(2, h.data(), f, p.data(), ierr), -4.0f);
  // Modality 0: no mode, nothing measured.
  Measures z = measure(header(4, 0, 1), {2.0f}, {1.0f, 2.0f, 3.0f});
  EXPECT_EQ(z.vmin, 0.0f);
  EXPECT_EQ(z.rvheavy, 0.0f);
  EXPECT_EQ(z.rsrmin[0], 2.0f);
}

TEST(ViolationMeasures, LennardJonesCoulombFactor) {
  Measures lj = measure(header(5, 1, 1), {1.5f}, {1.0f, 1.0f});
  EXPECT_FLOAT_EQ(lj.rsrmin[0], 1.1224620f);
  EXPECT_FLOAT_EQ(lj.vmin, 1.5f - 1.1224620f);
  EXPECT_EQ(lj.rvmin, 0.0f);
  EXPECT_EQ(lj.rvheavy, 0.0f);
  for (int form : {6, 8}) {
    Measures m = measure(header(form, 1, 1), {2.5f}, {1.0f, -1.0f});
    EXPECT_EQ(m.vmin, 0.0f);
    EXPECT_EQ(m.vheavy, 0.0f);
    EXPECT_EQ(m.rvmin, 0.0f);
    EXPECT_EQ(m.rvheavy, 0.0f);
    EXPECT_EQ(m.rsrmin[0], 0.0f);
    EXPECT_EQ(m.rsrheavy[1], 0.0f);
  }
}

TEST(ViolationMeasures, CosineMinimaAreTheFormsMinima) {
  Measures m = measure(header(7, 3, 3), {2.0f}, {0.0f, 1.0f});
  EXPECT_NEAR(m.vmin, 2.0f - 2.0f * kPi / 3.0f, 1e-6);
  EXPECT_NEAR(m.rsrmin[0], 2.0f * kPi / 3.0f, 1e-6);
  EXPECT_NEAR(m.rvmin, 1.0f - std::cos(6.0f), 1e-6);
  EXPECT_EQ(m.vheavy, m.vmin);
  // Phase pi, periodicity 2: minima at -pi/2 and pi/2; a negative force
  // constant moves them by half a period (pi/2 for n = 2, pi for n = 1).
  struct Case {
    int n;
    float phase, k, x, minimum;
  };
  const std::vector<Case> cases = {{2, kPi, 1.0f, 1.4f, kPi / 2.0f},  {2, kPi, 1.0f, -1.2f, -kPi / 2.0f},
                                   {2, kPi, -2.0f, 0.3f, 0.0f},       {1, 0.0f, -1.0f, 3.0f, kPi},
                                   {1, 0.5f, 2.0f, 0.0f, -0.5f},      {4, 1.0f, 3.0f, 1.3f, (2.0f * kPi - 1.0f) / 4.0f}};
  for (const auto& c : cases) {
    const std::vector<float> p = {c.phase, c.k};
    Measures cm = measure(header(7, c.n, 3), {c.x}, p);
    EXPECT_NEAR(cm.rsrmin[0], c.minimum, 1e-5) << c.n << " " << c.phase << " " << c.k;
    EXPECT_NEAR(cm.vmin, c.x - c.minimum, 1e-5);
    // The restraint value is where the form is lowest (0).
    EXPECT_NEAR(e_cosine_module::cosine(1.0f, cm.rsrmin, c.n, p.data(), 2), 0.0f, 1e-5);
  }
  EXPECT_EQ(measure(header(7, 3, 3), {-999.0f}, {0.0f, 1.0f}).vmin, -999.0f);
}

TEST(ViolationMeasures, BinormalModes) {
  // Two modes; weights 0.2, 0.8; means (0, 0) and (2, -2); sds 0.5 0.25, 1 1; rho 0, 0.5.
  const std::vector<float> p = {0.2f, 0.8f, 0.0f, 0.0f, 2.0f, -2.0f, 0.5f, 0.25f, 1.0f, 1.0f, 0.0f, 0.5f};
  Measures m = measure(header(9, 2, 3, 2), {0.3f, -0.4f}, p);
  EXPECT_NEAR(m.vmin, 0.5f, 1e-6);  // distance to (0, 0)
  EXPECT_NEAR(m.rvmin, std::sqrt(0.6f * 0.6f + 1.6f * 1.6f), 1e-5);
  EXPECT_EQ(m.rsrmin[0], 0.0f);
  EXPECT_EQ(m.rsrmin[1], 0.0f);
  const float z1 = 0.3f - 2.0f, z2 = -0.4f + 2.0f;
  EXPECT_NEAR(m.vheavy, std::sqrt(z1 * z1 + z2 * z2), 1e-5);
  EXPECT_NEAR(m.rvheavy, std::sqrt(z1 * z1 - 2.0f * 0.5f * z1 * z2 + z2 * z2), 1e-5);
  EXPECT_EQ(m.rsrheavy[0], 2.0f);
  EXPECT_EQ(m.rsrheavy[1], -2.0f);
  EXPECT_GE(measure(header(9, 2, 3, 2), {3.1f, -3.1f}, p).vmin, 0.0f);
}

// An open or closed spline restraint of one feature through y = (x - c)^2.
std::vector<float> spline_params(bool closed, float xlow, float dx, int n, float c) {
  std::vector<float> y(static_cast<size_t>(n)), y2(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    float x = xlow + dx * static_cast<float>(i);
    float d = closed ? std::remainder(x - c, 2.0f * kPi) : x - c;
    y[static_cast<size_t>(i)] = d * d;
  }
  const float flag = closed ? -1.0f : 1.0f;
  e_spline_module::mkspline(flag, dx, y.data(), n, y2.data());
  const float xup = closed ? xlow + dx * static_cast<float>(n) : xlow + dx * static_cast<float>(n - 1);
  std::vector<float> p = {flag, xlow, xup, dx, 0.0f, 0.0f};
  p.insert(p.end(), y.begin(), y.end());
  p.insert(p.end(), y2.begin(), y2.end());
  return p;
}

TEST(ViolationMeasures, SplineMinimumBySampling) {
  const auto p = spline_params(false, 0.0f, 0.5f, 9, 1.3f);
  Measures m = measure(header(10, 9, 1), {2.3f}, p);
  EXPECT_EQ(m.ierr, 0);
  EXPECT_NEAR(m.rsrmin[0], 1.3f, 2.0f * 0.5f / 21.0f);
  EXPECT_NEAR(m.vmin, 2.3f - m.rsrmin[0], 1e-6);
  EXPECT_GT(m.rvmin, 0.0f);
  EXPECT_FLOAT_EQ(m.rvmin, m.rvheavy);
  // A closed spline over the dihedral range: a difference beyond half the
  // range is moved by one range toward zero.
  const auto pc = spline_params(true, -kPi, 2.0f * kPi / 36.0f, 36, 3.0f);
  Measures mc = measure(header(10, 36, 3), {-3.0f}, pc);
  EXPECT_NEAR(mc.rsrmin[0], 3.0f, 0.02f);
  EXPECT_NEAR(mc.vmin, -6.0f + 2.0f * kPi, 0.02f);
  // Two features: no measures.
  Measures two = measure(header(10, 3, 1, 2), {1.0f, 2.0f}, std::vector<float>(40, 0.0f));
  EXPECT_EQ(two.vmin, 0.0f);
  EXPECT_EQ(two.rvheavy, 0.0f);
  EXPECT_EQ(two.rsrmin[0], 0.0f);
  EXPECT_EQ(two.rsrmin[1], 0.0f);
}

TEST(ViolationMeasures, ThresholdIsStrict) {
  kortest::EnergyData ed;
  auto h = header(3, 1, 1);
  const float p[2] = {3.0f, 0.5f}, x[1] = {3.5f};  // relative violation 1.0
  int ierr = 0;
  EXPECT_FALSE(vr::violrsr(1.0f, h.data(), 7, x, p, 2, *ed.ed, ierr));
  EXPECT_TRUE(vr::violrsr(0.99f, h.data(), 7, x, p, 2, *ed.ed, ierr));
  const float nan_x[1] = {std::nanf("")};
  EXPECT_FALSE(vr::violrsr(-1.0f, h.data(), 7, nan_x, p, 2, *ed.ed, ierr));
  // Below the bound or the mean counts as above it.
  auto lb = header(1, 1, 1);
  const float below[1] = {2.0f};  // relative violation -2
  EXPECT_TRUE(vr::violrsr(1.5f, lb.data(), 7, below, p, 2, *ed.ed, ierr));
  EXPECT_FALSE(vr::violrsr(2.0f, lb.data(), 7, below, p, 2, *ed.ed, ierr));
}

extern "C" int measure_cb(void* data, const float* feat, const int* iftyp, const int* modal, int ndim,
                          const float* pcsr, int, float* result) {
  *result = *static_cast<float*>(data) + feat[ndim - 1] + static_cast<float>(iftyp[ndim - 1] * 100 + modal[0]) +
            pcsr[0];
  return 0;
}
extern "C" int failing_cb(void*, const float*, const int*, const int*, int, const float*, int, float*) { return 7; }

TEST(ViolationMeasures, UserFormsAnswerThroughTheirCallbacks) {
  float base[6] = {1000.0f, 2000.0f, 3000.0f, 4000.0f, 5000.0f, 6000.0f};
  int code = kor_user_form_new(nullptr, nullptr, measure_cb, &base[0], measure_cb, &base[1], measure_cb, &base[2],
                               measure_cb, &base[3], measure_cb, &base[4], failing_cb, nullptr);
  // Two features: codes 1 and 9, modalities 3 and 5; the callbacks see both.
  std::vector<int32_t> h = {code, 3, 1, 1, 2, 1, 2, 5, 9, 1};
  Measures m = measure(h, {0.5f, 0.25f}, {0.125f});
  const float tail = 0.25f + 903.0f + 0.125f;
  EXPECT_EQ(m.vmin, 1000.0f + tail);
  EXPECT_EQ(m.vheavy, 2000.0f + tail);
  EXPECT_EQ(m.rvmin, 3000.0f + tail);
  EXPECT_EQ(m.rvheavy, 4000.0f + tail);
  EXPECT_EQ(m.rsrmin[0], 5000.0f + tail);
  EXPECT_EQ(m.ierr, 7);  // rsrheavy's callback fails with its own status
  kor_error_clear();
  Measures none = measure(header(code + 40, 1, 1), {0.5f}, {});
  EXPECT_EQ(none.ierr, 1);
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(std::string(e->message).find("Functional form " + std::to_string(code + 40) + " out of range"),
            std::string::npos);
  EXPECT_EQ(measure(header(11, 1, 1), {0.5f}, {}).ierr, 1);
}

}  // namespace
