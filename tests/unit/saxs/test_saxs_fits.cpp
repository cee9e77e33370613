// SAXS fits: the band, the scale and offset fit with its chi, the mixture
// fit, the roll-off fit of the platform's fitting layer, and the resampling
// and smoothing of P(r); planted parameters must come back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/saxs/saxs_fit.h"
#include "saxs_fixtures.h"

using namespace saxs_routines;
using kortest::Saxs;
using kortest::SaxsSettings;

namespace {

// A data set of ns points from s_min to s_max with a smooth model profile
// planted in its intensity (the set-up's own profile is not used).
struct Planted {
  kortest::Model m;
  Saxs sd;
  explicit Planted(int ns = 51, double s_min = 0.0, double s_max = 0.5) {
    kortest::small_model(m, {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}}, {"C", "N", "O"});
    SaxsSettings o;
    o.ns = ns;
    o.s_min = s_min;
    o.s_max = s_max;
    o.s_hi = s_max;
    EXPECT_EQ(sd.setup(*m.mdl, o), 0);
  }
  // A Guinier-like profile with a bump.
  static double shape(double s) { return 1000.0 * std::exp(-25.0 * s * s) + 40.0 * std::exp(-80.0 * (s - 0.3) * (s - 0.3)); }
  std::vector<double> profile(double (*f)(double)) const {
    std::vector<double> v;
    for (int i = 1; i <= sd.sd->ns; ++i) v.push_back(f(sd.sd->s(i)));
    return v;
  }
  void set_intensity(const std::vector<double>& v) {
    for (int i = 1; i <= sd.sd->ns; ++i) sd.sd->intensity(i) = v[static_cast<size_t>(i - 1)];
  }
  std::vector<double> intensity() const {
    return std::vector<double>(sd.sd->intensity.data(), sd.sd->intensity.data() + sd.sd->ns);
  }
};

}  // namespace

TEST(SaxsFits, BandEndsAtTheLastPointNotAboveItsLimit) {
  Planted p(10, 0.01, 0.10);
  auto& sd = *p.sd;
  struct {
    double s_low, s_hi;
    int i_low, i_hi;
  } cases[] = {{0.0, 0.055, 1, 5}, {0.035, 0.10, 4, 10}, {0.01, 0.10, 1, 10}, {0.0, 0.005, 1, 0},
               {0.2, 0.3, 11, 10}, {0.05, 0.05, 5, 5}};
  for (auto c : cases) {
    sd.s_low = c.s_low;
    sd.s_hi = c.s_hi;
    int lo = -1, hi = -1;
    saxs_bandpass2i(sd, lo, hi);
    EXPECT_EQ(lo, c.i_low) << c.s_low << " " << c.s_hi;
    EXPECT_EQ(hi, c.i_hi) << c.s_low << " " << c.s_hi;
  }
}

TEST(SaxsFits, ScaleOffsetAndChi) {
  Planted p;
  auto& sd = *p.sd;
  std::vector<double> I = p.profile(Planted::shape);
  std::vector<double> sigma(I.size());
  for (size_t i = 0; i < I.size(); ++i) sigma[i] = 0.05 * I[i] + 1.0;
  // The model is 4 times the measured profile: scale 1/4 over the whole
  // grid, chi 0.
  std::vector<double> E = I;
  for (double& e : E) e /= 4.0;
  p.sd.plant(E, sigma);
  sd.s_low = 0.1;  // a band that leaves points out
  int lo, hi;
  saxs_bandpass2i(sd, lo, hi);
  ASSERT_EQ(lo, 11);
  p.set_intensity(I);
  double chi = -1.0;
  saxs_chi(chi, sd, lo, hi);
  EXPECT_NEAR(sd.scale, 0.25, 1e-15);
  EXPECT_NEAR(chi, 0.0, 1e-25);
  for (int i = 1; i <= sd.ns; ++i) EXPECT_NEAR(sd.intensity(i), E[static_cast<size_t>(i - 1)], 1e-12 * E[0]);
  // A second fit of the scaled profile finds 1.
  saxs_chi(chi, sd, lo, hi);
  EXPECT_NEAR(sd.scale, 1.0, 1e-14);

  // With the offset: the measured profile is 2.5 I - 5.
  for (size_t i = 0; i < E.size(); ++i) sd.int_exp(static_cast<int>(i) + 1) = 2.5 * I[i] - 5.0;
  sd.use_offset = true;
  p.set_intensity(I);
  saxs_chi(chi, sd, lo, hi);
  EXPECT_NEAR(sd.scale, 2.5, 1e-12);
  EXPECT_NEAR(sd.offset, 5.0, 1e-9);
  EXPECT_NEAR(chi, 0.0, 1e-18);

  // A band of one point: chi = (r / sigma)^2 of the fitted point, which the
  // scale makes 0; without fitting freedom (a zero profile) it is
  // (E / sigma)^2 and the scale is 1.
  sd.use_offset = false;
  std::vector<double> zero(I.size(), 0.0);
  p.set_intensity(zero);
  saxs_chi(chi, sd, 20, 20);
  EXPECT_EQ(sd.scale, 1.0);
  double e20 = sd.int_exp(20) / sd.sigma_exp(20);
  EXPECT_NEAR(chi, e20 * e20, 1e-12 * e20 * e20);
  // An empty band fits nothing and has no misfit.
  p.set_intensity(I);
  saxs_chi(chi, sd, 30, 29);
  EXPECT_EQ(chi, 0.0);
  EXPECT_EQ(sd.scale, 1.0);
  EXPECT_EQ(sd.intensity(30), I[29]);
}

TEST(SaxsFits, MixturesRecoverPlantedFactors) {
  Planted p;
  auto& sd = *p.sd;
  const int ns = sd.ns;
  auto j1 = p.profile([](double s) { return 1000.0 * std::exp(-25.0 * s * s); });
  auto j2 = p.profile([](double s) { return 600.0 * std::exp(-60.0 * s * s) + 30.0 * std::exp(-50.0 * (s - 0.3) * (s - 0.3)); });
  auto j3 = p.profile([](double s) { return 200.0 / (1.0 + 40.0 * s * s); });
  std::vector<double> sigma(static_cast<size_t>(ns), 1.0);
  auto run = [&](const std::vector<std::vector<double>>& rows, const std::vector<double>& planted,
                 std::vector<double>& facs, int& ierr) {
    const int n = static_cast<int>(rows.size());
    std::vector<double> E(static_cast<size_t>(ns), 0.0), J(static_cast<size_t>(n * ns));
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < ns; ++i) {
        E[static_cast<size_t>(i)] += planted[static_cast<size_t>(k)] * rows[static_cast<size_t>(k)][static_cast<size_t>(i)];
        J[static_cast<size_t>(k + n * i)] = rows[static_cast<size_t>(k)][static_cast<size_t>(i)];
      }
    for (int i = 1; i <= ns; ++i) sd.w_s(i) = 1.0;
    p.sd.plant(E, sigma);
    facs.assign(static_cast<size_t>(n), -7.0);
    double chi = -1.0;
    saxs_chi_mix(chi, sd, 1, ns, n, J.data(), facs.data(), ierr);
    return chi;
  };
  std::vector<double> f;
  int ierr = -1;
  kortest::LogCapture log;
  double chi = run({j1, j2}, {0.7, 1.3}, f, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(f[0], 0.7, 1e-12);
  EXPECT_NEAR(f[1], 1.3, 1e-12);
  EXPECT_NEAR(chi, 0.0, 1e-16);
  EXPECT_NE(log.joined().find("scalefacs(1)="), std::string::npos);
  EXPECT_NE(log.joined().find("scalefacs(2)="), std::string::npos);

  // A negative first factor becomes 0 and the second is fitted alone.
  chi = run({j1, j2}, {-0.5, 1.0}, f, ierr);
  EXPECT_EQ(f[0], 0.0);
  double num = 0.0, den = 0.0;
  for (int i = 1; i <= ns; ++i) {
    num += sd.int_exp(i) * j2[static_cast<size_t>(i - 1)];
    den += j2[static_cast<size_t>(i - 1)] * j2[static_cast<size_t>(i - 1)];
  }
  EXPECT_NEAR(f[1], num / den, 1e-12);
  EXPECT_GT(chi, 0.0);

  // One data set: the factor of the plain scale fit; three: the factors
  // solved in single precision, a negative one kept.
  run({j1}, {0.3}, f, ierr);
  EXPECT_NEAR(f[0], 0.3, 1e-6);
  run({j1, j2, j3}, {0.5, -0.4, 2.0}, f, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(f[0], 0.5, 1e-3);
  EXPECT_NEAR(f[1], -0.4, 1e-3);
  EXPECT_NEAR(f[2], 2.0, 1e-3);

  // No offset in a mixture.
  sd.use_offset = true;
  log.clear();
  run({j1, j2}, {0.7, 1.3}, f, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(f[0], -7.0);
  EXPECT_NE(log.joined().find("saxs_scale_mix: offset not implemented for mixtures"), std::string::npos);
}

TEST(SaxsFits, RollOffFitRecoversPlantedParameters) {
  Planted p;
  auto& sd = *p.sd;
  const int ns = sd.ns;
  std::vector<double> I = p.profile(Planted::shape), s(static_cast<size_t>(ns)), w(static_cast<size_t>(ns), 1.0),
                      sigma(static_cast<size_t>(ns), 1.0);
  for (int i = 0; i < ns; ++i) s[static_cast<size_t>(i)] = sd.s(i + 1);
  // The model profile is I times mag: a model's intensities stand 10^5 and
  // more above measured ones.
  struct Case {
    double c, a, b, offset;
    bool use_offset, conv;
    double mag;
  } cases[] = {{2.5, 0.4, 30.0, 0.0, false, false, 1.0},
               {0.8, 0.25, 8.0, 3.0, true, false, 1.0},
               {1.7, 0.5, 15.0, 0.0, false, true, 1.0},
               {0.8e-6, 0.25, 8.0, 3.0, true, false, 1.0e6}};
  for (const Case& c : cases) {
    std::vector<double> E(static_cast<size_t>(ns)), model = I;
    for (double& v : model) v *= c.mag;
    for (int i = 0; i < ns; ++i) {
      double si = s[static_cast<size_t>(i)];
      double g = c.conv ? saxs_conv_factor(si, double(0.334f)) : 1.0;
      E[static_cast<size_t>(i)] =
          c.c * (1.0 - c.a * std::exp(-c.b * si * si)) * g * model[static_cast<size_t>(i)] - c.offset;
    }
    double scale = 1.0, b = 0.0, a = 0.0, offset = 0.0;
    int lo = 1, hi = ns, uo = c.use_offset, uc = c.conv;
    saxs_fit_test_(model.data(), E.data(), w.data(), sigma.data(), s.data(), &ns, &lo, &hi, &scale, &b, &a, &offset, &uo,
                   &uc);
    EXPECT_NEAR(scale, c.c, 1e-6 * c.c);
    EXPECT_NEAR(a, c.a, 1e-6);
    EXPECT_NEAR(b, c.b, 1e-5 * c.b);
    EXPECT_NEAR(offset, c.offset, 1e-6);
    for (int i = 0; i < ns; ++i)
      EXPECT_NEAR(model[static_cast<size_t>(i)], E[static_cast<size_t>(i)] + c.offset, 1e-6 * I[0]);
  }
  // Through the chi of a data set with the roll-off switched on.
  std::vector<double> E(static_cast<size_t>(ns));
  for (int i = 0; i < ns; ++i) E[static_cast<size_t>(i)] = 3.0 * (1.0 - 0.3 * std::exp(-20.0 * s[i] * s[i])) * I[i];
  p.sd.plant(E, sigma);
  sd.use_rolloff = true;
  p.set_intensity(I);
  double chi = -1.0;
  saxs_chi(chi, sd, 1, ns);
  EXPECT_NEAR(sd.scale, 3.0, 1e-6);
  EXPECT_NEAR(sd.rolloff_a, 0.3, 1e-6);
  EXPECT_NEAR(sd.rolloff_b, 20.0, 1e-4);
  EXPECT_NEAR(chi, 0.0, 1e-10);
}

TEST(SaxsFits, ResamplingAndSmoothingOfPr) {
  kortest::Model m;
  kortest::small_model(m, {{0, 0, 0}}, {"C"});
  Saxs sd;
  SaxsSettings o;
  o.spaceflag = "real";
  o.dr = 0.25;
  o.nr = 40;
  ASSERT_EQ(sd.setup(*m.mdl, o), 0);
  for (int k = 1; k <= 40; ++k) sd->p_r(k) = k;
  std::vector<double> r_out(12), out(12, -1.0);
  for (int j = 0; j < 12; ++j) r_out[static_cast<size_t>(j)] = j;
  int ierr = -1;
  kortest::LogCapture log;
  for (int pass = 0; pass < 2; ++pass) {
    saxs_resample_pr(*sd, 1.0, 12, out.data(), r_out.data(), ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(out[0], -1.0);  // point 1 as the caller left it
    EXPECT_EQ(out[1], 2 + 3 + 4 + 5 + 6 + 7);  // r = 0.25 .. 1.5
    EXPECT_EQ(out[2], 8 + 9 + 10 + 11);        // r = 1.75 .. 2.5
  }
  EXPECT_NE(log.joined().find("no smoothing"), std::string::npos);
  std::vector<double> before = out;
  saxs_resample_pr(*sd, 0.99 * 0.25, 12, out.data(), r_out.data(), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(out, before);
  EXPECT_NE(log.joined().find("sample_dr is smaller than dr in ini_saxs!"), std::string::npos);

  // The Gaussian of fwhm 2 pi / 0.5: sigma 5.336, 21 points each side.
  const double fwhm = double(6.2831854820251465f) / 0.5, sigma = fwhm / 2.3548200130462646;
  std::vector<double> y(60, 0.0);
  y[29] = 3.0;
  saxs_1dconvolve(y.data(), 60, 1.0, fwhm);
  for (int j = 0; j < 60; ++j) {
    int d = j - 29;
    double want = std::abs(d) <= 21 ? 3.0 / (std::sqrt(double(6.2831854820251465f)) * sigma) *
                                          std::exp(-d * d / (2 * sigma * sigma))
                                    : 0.0;
    EXPECT_NEAR(y[static_cast<size_t>(j)], want, 1e-15) << d;
  }
  // The first point is never spread.
  std::vector<double> first(60, 0.0);
  first[0] = 3.0;
  saxs_1dconvolve(first.data(), 60, 1.0, fwhm);
  for (double v : first) EXPECT_EQ(v, 0.0);
}
