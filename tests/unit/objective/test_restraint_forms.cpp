// The restraint forms: the cases of each form, the dispatch by form code,
// and every form's gradient against central differences for every kind of
// feature it takes, on the coordinates of a real chain.
#include <gtest/gtest.h>

#include <cmath>

#include "exported/user_feature_registry.h"
#include "exported/user_form_registry.h"
#include "objfn_support.h"
#include "routines/objective/e_binormal_module.h"
#include "routines/objective/e_cosine_module.h"
#include "routines/objective/e_coulomb_module.h"
#include "routines/objective/e_factor_module.h"
#include "routines/objective/e_gauss_module.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/objective/e_lennard_module.h"
#include "routines/objective/e_spline_module.h"
#include "routines/features/features_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/objective/switch_routines.h"

namespace {

using objective_function_routines::featpdf;
using objective_function_routines::featpdf2;

constexpr float kPi = 3.1415927f;
// Statistical forms charge RT times a dimensionless energy, so a harmonic one standard deviation
// off its mean costs 0.5 * RT.
constexpr float RT = 0.5900991f;

// ---- The front end's feature and form used by the tables ------------------

// |r1 - r2|^2 / 10 of the two atoms, through the model handle.
int sq_eval(void*, void* model, const int* atoms, int, float* value) {
  auto* m = static_cast<memory_model::model*>(model);
  float s = 0.0f;
  // Atom indices count from 1 while data() points at the first element, hence the - 1 in each
  // lookup.
  const float* c[3] = {m->cd.x.data(), m->cd.y.data(), m->cd.z.data()};
  for (auto* a : c) s += (a[atoms[0] - 1] - a[atoms[1] - 1]) * (a[atoms[0] - 1] - a[atoms[1] - 1]);
  *value = s / 10.0f;
  return 0;
}
// The gradient goes into slots 0 and 1 in the order of the atom list, not under the model's atom
// numbers. The two atoms get opposite values: for (0,0,0) and (3,4,0) dx is -0.6 and 0.6, dy is
// -0.8 and 0.8.
int sq_deriv(void*, void* model, const int* atoms, int, float, float* dx, float* dy, float* dz) {
  auto* m = static_cast<memory_model::model*>(model);
  const float* c[3] = {m->cd.x.data(), m->cd.y.data(), m->cd.z.data()};
  float* d[3] = {dx, dy, dz};
  for (int k = 0; k < 3; ++k) {
    float g = 2.0f * (c[k][atoms[0] - 1] - c[k][atoms[1] - 1]) / 10.0f;
    d[k][0] = g;
    d[k][1] = -g;
  }
  return 0;
}
// A squared distance has no period, so the feature declares itself no angle.
int not_angle(void*, int* isangle) {
  *isangle = 0;
  return 0;
}
// E = sum_i k (f_i - c_i)^2 with the parameters k, c_1, c_2, ...
int quad_form(void*, const float* feat, const int*, const int*, int ndim, const float* p, int, int deriv,
              float* dvdx, float* val) {
  float e = 0.0f;
  for (int i = 0; i < ndim; ++i) {
    // p[0] is shared, so feature i finds its centre at p[1 + i] and p must hold ndim + 1 values.
    // The difference is plain, not wrapped, so centres for dihedrals have to lie near the value.
    float d = feat[i] - p[1 + i];
    e += p[0] * d * d;
    if (deriv) dvdx[i] = 2.0f * p[0] * d;
  }
  *val = e;
  return 0;
}

// The static registers the feature at the first call only; later calls return the same code, so
// repeated fixture set-ups do not add registrations.
int user_feature_code() {
  static int code = kor_user_feature_new(sq_eval, nullptr, sq_deriv, nullptr, not_angle, nullptr);
  return code;
}
// Registered once per process, like the feature, with the evaluation callback alone.
int user_form_code() {
  static int code = kor_user_form_new(quad_form, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return code;
}

// ---- Cases of the single forms ------------------------------------------------

TEST(HarmonicForms, Cases) {
  // Mean 2.0 and standard deviation 0.5.
  float p[2] = {2.0f, 0.5f};
  int ierr = 0;
  float z;
  // The temporary vector lives until the end of the full expression, so its data() stays valid
  // during the call it is passed to, but must not be kept.
  auto at = [](float x) { return std::vector<float>{x, 0.0f}; };
  EXPECT_EQ(e_harmonic_module::harmonic(1.0f, at(2.0f).data(), 1, p, 2, z, ierr), 0.0f);
  EXPECT_EQ(e_harmonic_module::leftharmonic(1.0f, at(2.0f).data(), 1, p, 2, ierr), 0.0f);
  // One standard deviation below the lower bound: (1.5 - 2.0) / 0.5 = -1 gives 0.5 * RT, doubled
  // by the scale of 2.
  EXPECT_FLOAT_EQ(e_harmonic_module::leftharmonic(2.0f, at(1.5f).data(), 1, p, 2, ierr), 2.0f * RT * 0.5f);
  EXPECT_EQ(e_harmonic_module::leftharmonic(1.0f, at(2.5f).data(), 1, p, 2, ierr), 0.0f);
  // Two standard deviations above the upper bound: 0.5 * 2^2 = 2, times RT.
  EXPECT_FLOAT_EQ(e_harmonic_module::rightharmonic(1.0f, at(3.0f).data(), 1, p, 2, ierr), RT * 2.0f);
  EXPECT_EQ(e_harmonic_module::rightharmonic(1.0f, at(1.0f).data(), 1, p, 2, ierr), 0.0f);
  // A NaN feature is expected to cost nothing, just as a value within the bound does.
  EXPECT_EQ(e_harmonic_module::rightharmonic(1.0f, at(NAN).data(), 1, p, 2, ierr), 0.0f);
  // A dihedral of mean 3.0 at -3.0: the wrapped difference 0.283.
  float q[2] = {3.0f, 0.1f};
  float e = e_harmonic_module::harmonic(1.0f, at(-3.0f).data(), 3, q, 2, z, ierr);
  // Feature type 3 has the difference wrapped: -6.0 + 2 pi = 0.283, so z is 2.83 and the energy
  // about 4.01 * RT.
  EXPECT_NEAR(z, (2.0f * kPi - 6.0f) / 0.1f, 1e-3);
  EXPECT_NEAR(e, RT * 0.5f * z * z, 1e-3);
  // Bounds test the same wrapped deviation: an upper bound of mean 3.0 at
  // -3.0 lies 0.283 above it (the plain difference would be -6.0).
  EXPECT_NEAR(e_harmonic_module::rightharmonic(1.0f, at(-3.0f).data(), 3, q, 2, ierr), e, 1e-3);
  // The wrapped deviation is positive, so the lower bound holds; the plain -6.0 would have
  // violated it.
  EXPECT_EQ(e_harmonic_module::leftharmonic(1.0f, at(-3.0f).data(), 3, q, 2, ierr), 0.0f);
}

TEST(MultipleGaussianForm, Cases) {
  float work[16];
  int ierr = 0;
  // Evaluates a single mode of weight 1. Each call also refills work, whose entry 1 then holds
  // that mode's deviation in standard deviations, so work must be inspected before the next call.
  auto e1 = [&](float x, float mu, float sd) {
    float p[3] = {1.0f, mu, sd};
    float f[2] = {x, 0};
    return e_gauss_module::gauss(1.0f, f, 1, 1, p, 3, work, ierr);
  };
  // At the mean the density is 1 / sqrt(2 pi), and its negative logarithm is 0.9189385.
  EXPECT_NEAR(e1(0.0f, 0.0f, 1.0f), RT * 0.9189385f, 1e-6);
  e1(4.0f, 0.0f, 1.0f);
  EXPECT_FLOAT_EQ(work[1], 4.0f);  // no softening at exactly 4
  e1(10.0f, 0.0f, 1.0f);
  // Beyond 4 the deviation is softened: a raw 10 comes out as 2.239.
  EXPECT_NEAR(work[1], 2.2390671f, 1e-5);
  // A mode 100+ standard deviations away is dropped.
  float p2[6] = {0.5f, 0.5f, 0.0f, 2.0f, 0.01f, 0.5f};
  float f[2] = {2.0f, 0};
  float e = e_gauss_module::gauss(1.0f, f, 1, 2, p2, 6, work, ierr);
  // The first mode lies 2.0 / 0.01 = 200 standard deviations off, so only the second, at its own
  // mean, counts: density 0.5 / (0.5 * 2.5066) = 0.399.
  EXPECT_NEAR(e, -RT * std::log(0.5f / (0.5f * 2.5066283f)), 1e-5);
  EXPECT_EQ(work[2], 0.0f);  // the far mode's density
  // With its only mode dropped the density would be 0 and the logarithm infinite; the floor of
  // 1e-37 gives a finite energy of about 50.3.
  EXPECT_NEAR(e1(2.0f, 0.0f, 0.01f), -RT * std::log(1.0e-37f), 1e-3);
  // Dihedral: the wrapped difference.
  float pd[3] = {1.0f, 3.1f, 0.1f}, fd[2] = {-3.1f, 0};
  e_gauss_module::gauss(1.0f, fd, 3, 1, pd, 3, work, ierr);
  EXPECT_NEAR(work[1], (2.0f * kPi - 6.2f) / 0.1f, 1e-3);
}

TEST(BinormalForm, Cases) {
  float work[11];
  // One mode: weight 1, means 0, sd 1, rho 0 at (pi/2, 0): exponent 1.
  float p[6] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f};
  float x[2] = {kPi / 2, 0.0f};
  EXPECT_NEAR(e_binormal_module::binormal(1.0f, x, 1, p, 6, work), RT * (std::log(2.0f * kPi) + 1.0f), 1e-5);
  float q[6] = {1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f};
  float y[2] = {kPi / 2, kPi / 2};
  // The expected exponent 2 is what (1 - cos x + 1 - cos y - rho sin x sin y) / (1 - rho^2) gives
  // here: 1.5 / 0.75. The correlation also shrinks the normalising factor by sqrt(1 - 0.25).
  EXPECT_NEAR(e_binormal_module::binormal(1.0f, y, 1, q, 6, work),
              RT * (2.0f + std::log(2.0f * kPi * std::sqrt(0.75f))), 1e-5);
  // Whole turns in opposite directions must not change the energy; the tolerance is wider because
  // larger angles lose float precision.
  float y2[2] = {kPi / 2 + 2 * kPi, kPi / 2 - 2 * kPi};
  EXPECT_NEAR(e_binormal_module::binormal(1.0f, y2, 1, q, 6, work),
              RT * (2.0f + std::log(2.0f * kPi * std::sqrt(0.75f))), 1e-4);
}

TEST(CosineFactorSwitchForms, Cases) {
  // Phase 0 and force constant 2 with periodicity 3: the energy is 2 - 2 cos(3x), which gives 0, 2
  // and 4 at the three angles.
  float p[2] = {0.0f, 2.0f};
  auto cs = [&](float x) {
    float f[2] = {x, 0};
    return e_cosine_module::cosine(1.0f, f, 3, p, 2);
  };
  EXPECT_NEAR(cs(0.0f), 0.0f, 1e-6);
  EXPECT_NEAR(cs(kPi / 6), 2.0f, 1e-5);
  EXPECT_NEAR(cs(kPi / 3), 4.0f, 1e-5);
  float pf[1] = {-2.0f}, f[2] = {3.0f, 0};
  EXPECT_FLOAT_EQ(e_factor_module::e_factor(1.0f, f, pf, 1), -6.0f);
  // The last argument is a precomputed coefficient, 1 / (6 - 4)^3 = 0.125 for the value and 6 / (6
  // - 4)^3 = 0.75 for the slope, so it has to change together with the range. Halfway through the
  // range the value is 0.5.
  EXPECT_FLOAT_EQ(switch_routines::switch_value(5.0f, 4.0f, 6.0f, 0.125f), 0.5f);
  EXPECT_FLOAT_EQ(switch_routines::dswitch(5.0f, 4.0f, 6.0f, 0.75f), -0.75f);
  EXPECT_FLOAT_EQ(switch_routines::switch_value(6.0f, 4.0f, 6.0f, 0.125f), 0.0f);
  EXPECT_FLOAT_EQ(switch_routines::switch_value(4.0f, 4.0f, 6.0f, 0.125f), 1.0f);
  // Coulomb in the switching region: S = 0.5 at 6.5 in 6..7.
  float work[3], qq[2] = {1.0f, -1.0f}, r[2] = {6.5f, 0};
  float e = e_coulomb_module::coulomb(1.0f, r, qq, 2, 6.0f, 7.0f, 1.0f, 332.0f, work);
  EXPECT_NEAR(e, 0.5f * (-332.0f / 6.5f), 1e-4);
  // Coincident atoms: large but finite energies.
  float r0[2] = {0.0f, 0};
  EXPECT_TRUE(std::isfinite(e_coulomb_module::coulomb(1.0f, r0, qq, 2, 6.0f, 7.0f, 1.0f, 332.0f, work)));
  float lj[2] = {3.0f, 3.2f};
  EXPECT_TRUE(std::isfinite(e_lennard_module::lennard(1.0f, r0, lj, 2, 6.0f, 7.0f, 1.0f, work)));
}

TEST(FormDispatch, UnknownAndUserCodes) {
  kortest::RestrCommon rc;
  kortest::EnergyData ed;
  float f[2] = {1.0f, 2.0f}, p[3] = {2.0f, 0.5f, 0.25f};
  int ierr = 0;
  // None of these is a form: built-in codes used here run from 1 to 10, and registered ones start
  // at 50.
  for (int code : {0, 11, 49}) {
    kortest::LogCapture log;
    // Header words: form, modality, feature type, energy type, number of atoms, number of
    // parameters, number of features.
    int32_t h[7] = {code, 1, 1, 1, 2, 2, 1};
    featpdf(1.0f, f, h, 7, 2, p, *ed.ed, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(log.joined().find("Functional form " + std::to_string(code) + " out of range"), std::string::npos);
  }
  int code = user_form_code();
  int32_t h[7] = {code, 1, 1, 1, 2, 3, 1};
  // quad_form is not given the scale, so the dispatch has to apply it: 3 * 2 * (1.0 - 0.5)^2 =
  // 1.5. The header names one feature, so f[1] and p[2] do not count.
  EXPECT_FLOAT_EQ(featpdf(3.0f, f, h, 7, 3, p, *ed.ed, ierr), 3.0f * 2.0f * 0.25f);
  EXPECT_EQ(ierr, 0);
  int first, last;
  user_form_range(first, last);
  EXPECT_EQ(first, 50);
  EXPECT_GE(last, code);
  // One past the last registered code must be refused like the unknown codes above.
  h[0] = last + 1;
  featpdf(1.0f, f, h, 7, 3, p, *ed.ed, ierr);
  EXPECT_EQ(ierr, 1);
  // featpdf2 without deriv leaves the gradient alone; a harmonic through
  // the dispatch equals the form.
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {3, 4, 0}});
  int atoms[2] = {1, 2};
  // Sevens in all three gradient arrays, two atoms each, reveal any write.
  float g[6] = {7, 7, 7, 7, 7, 7};
  int32_t hh[7] = {3, 1, 1, 1, 2, 2, 1};
  float ph[2] = {4.0f, 0.5f};
  float e2 = featpdf2(false, 1.0f, hh, 7, atoms, 2, ph, 2, *ed.ed, m.x(), m.y(), m.z(), *m.mdl, g, g + 2, g + 4, ierr);
  for (float v : g) EXPECT_EQ(v, 7.0f);
  // The two atoms are 5 apart, so both routes evaluate the harmonic at (5 - 4) / 0.5 = 2 standard
  // deviations.
  float five[2] = {5.0f, 0};
  EXPECT_FLOAT_EQ(e2, featpdf(1.0f, five, hh, 7, 2, ph, *ed.ed, ierr));
}

// ---- Gradients against central differences: form x feature kind -------------

struct Kind {
  const char* name;
  std::vector<kortest::Feat> feats;  // modality filled per form
  float scale;                       // a natural width of the feature
  // Chooses the spline: closed over a full turn if true, open around the value if not. The
  // dihedral difference is set to false and so gets an open one.
  bool angular;
};

// Loads the chain and picks one residue whose atoms supply each feature kind. The test appends
// restraints to the model's own set, but check evaluates one of them at a time, so earlier ones do
// not disturb later results.
struct Table : ::testing::Test {
  kortest::RestrCommon rc{39, 3};
  kortest::Model m;
  kortest::EnergyData ed;
  std::vector<Kind> kinds;

  void SetUp() override {
    ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
    // A residue whose phi and psi lie away from 0 and pi, with a side chain.
    const auto& r = m.res;
    // Starting past the first residue and stopping two before the end keeps r[i - 1], r[i + 1] and
    // r[i + 2] valid.
    size_t i = 3;
    auto dih = [&](std::vector<int> a) {
      float v[2];
      int ierr = 0;
      int32_t h[7] = {0, 0, 3, 0, 4, 0, 1};
      features_routines::feature(m.x(), m.y(), m.z(), m.natm(), *m.mdl, a.data(), 4, v, h, 7, ierr);
      return v[0];
    };
    for (; i + 2 < r.size(); ++i) {
      if (!r[i].at("CB") || !r[i].at("CG")) continue;
      float phi = dih({r[i - 1].at("C"), r[i].at("N"), r[i].at("CA"), r[i].at("C")});
      float psi = dih({r[i].at("N"), r[i].at("CA"), r[i].at("C"), r[i + 1].at("N")});
      float chi = dih({r[i].at("N"), r[i].at("CA"), r[i].at("CB"), r[i].at("CG")});
      // The upper limit keeps the finite-difference steps clear of the jump between -pi and pi.
      auto ok = [](float a) { return std::fabs(a) > 0.4f && std::fabs(a) < 2.7f; };
      if (ok(phi) && ok(psi) && ok(chi)) break;
    }
    // The loop leaves i + 2 equal to r.size() only if no residue qualified.
    ASSERT_LT(i + 2, r.size());
    int C0 = r[i - 1].at("C"), N = r[i].at("N"), CA = r[i].at("CA"), C = r[i].at("C"), N1 = r[i + 1].at("N");
    // The partner for the distance lies eight residues on, or is the first residue when the chain
    // ends sooner.
    int CB = r[i].at("CB"), CG = r[i].at("CG"), CA8 = r[i + 8 < r.size() ? i + 8 : 0].at("CA");
    int O2 = r[i + 2].at("O");
    kinds = {
        {"distance", {{1, {CA, CA8}}}, 0.4f, false},
        {"angle", {{2, {N, CA, C}}}, 0.15f, true},
        {"dihedral", {{3, {C0, N, CA, C}}}, 0.3f, true},
        {"dihedral(4)", {{4, {N, CA, CB, CG}}}, 0.3f, true},
        {"distance pair", {{6, {CA, CA8, CB, O2}}}, 0.4f, false},
        {"x coordinate", {{9, {CG}}}, 0.5f, false},
        {"z coordinate", {{11, {O2}}}, 0.5f, false},
        {"dihedral difference", {{12, {C0, N, CA, C, N, CA, C, N1}}}, 0.3f, false},
        {"user feature", {{user_feature_code(), {CA, CA8}}}, 1.0f, false},
    };
  }

  // Builds a header for the features alone, leaving the words of the form at 0, and returns the
  // value of feature k, counted from 0.
  float value_of(const std::vector<kortest::Feat>& feats, int k = 0) {
    std::vector<int32_t> h = {0, 0, feats[0].code, 1, 0, 0, static_cast<int32_t>(feats.size())};
    std::vector<int> atoms;
    for (auto& f : feats) atoms.insert(atoms.end(), f.atoms.begin(), f.atoms.end());
    // The first feature's count covers the atoms of all features, while each appended triple
    // carries its own: phi with psi gives 8 here and 4 in the triple.
    h[4] = static_cast<int>(atoms.size());
    for (size_t j = 1; j < feats.size(); ++j) h.insert(h.end(), {0, feats[j].code, (int)feats[j].atoms.size()});
    float v[3];
    int ierr = 0;
    features_routines::feature(m.x(), m.y(), m.z(), m.natm(), *m.mdl, atoms.data(), (int)atoms.size(), v, h.data(),
                               (int)h.size(), ierr);
    EXPECT_EQ(ierr, 0);
    return v[k];
  }

  // The relative error of the gradient of restraint k of the set.
  double check(int k, const std::string& what) {
    auto& rsr = m.mdl->rsr;
    int h1 = rsr.ispec(k);
    // A header ends one word before the next restraint's begins, and the last one at ntcsr. With
    // starts at 1 and 8 the first has 8 - 1 - 1 + 1 = 7 words.
    int nh = (k == rsr.ncsr ? rsr.ntcsr : rsr.ispec(k + 1) - 1) - h1 + 1;
    const float* p;
    int np;
    objective_function_routines::get_restraint_param(rsr, k, h1, p, np);
    const int* atoms;
    int na;
    objective_function_routines::get_restraint_atoms(rsr, k, h1, atoms, na);
    const int32_t* h = rsr.itcsr.data() + h1 - 1;
    int ierr = 0;
    auto energy = [&]() {
      // The coordinates are read anew at each call, so the energy follows the displacements of
      // gradient_error. The scale of 1.3 must match the gradient call below; being other than 1,
      // it exposes a scale missing from one side.
      return static_cast<double>(featpdf2(false, 1.3f, h, nh, atoms, na, p, np, *ed.ed, m.x(), m.y(), m.z(), *m.mdl,
                                          nullptr, nullptr, nullptr, ierr));
    };
    int nat = m.natm();
    std::vector<float> g(3 * static_cast<size_t>(nat), 0.0f);
    featpdf2(true, 1.3f, h, nh, atoms, na, p, np, *ed.ed, m.x(), m.y(), m.z(), *m.mdl, g.data(), g.data() + nat,
             g.data() + 2 * nat, ierr);
    EXPECT_EQ(ierr, 0);
    // The dihedral difference lists N, CA and C twice. Each atom is to be displaced once, since
    // its gradient entry already sums all its roles.
    std::vector<int> uniq;
    for (int i = 0; i < na; ++i)
      if (std::find(uniq.begin(), uniq.end(), atoms[i]) == uniq.end()) uniq.push_back(atoms[i]);
    double gnorm = 0.0;
    double err = kortest::gradient_error(energy, m.x(), m.y(), m.z(), g.data(), g.data() + nat, g.data() + 2 * nat,
                                         uniq, 5.0e-3f, &gnorm);
    // Without this a restraint on a flat part of its form could pass while testing nothing.
    EXPECT_GT(gnorm, 1e-4) << what << ": the case has no gradient to check";
    return err;
  }
};

TEST_F(Table, EveryFormAndFeatureKindMatchesCentralDifferences) {
  auto& rsr = m.mdl->rsr;
  int cases = 0;
  for (auto& kd : kinds) {
    float v = value_of(kd.feats);
    float s = kd.scale;
    auto f1 = kd.feats;
    struct Form {
      const char* name;
      int form;
      int modality;
      std::vector<float> p;
    };
    // Means and bounds are set off the current value v to give a slope. The lower bound, for
    // example, sits half a width above v and is therefore violated, as is the upper bound half a
    // width below.
    std::vector<Form> forms = {
        {"lower bound", 1, 1, {v + 0.5f * s, s}},
        {"upper bound", 2, 1, {v - 0.5f * s, s}},
        {"harmonic", 3, 1, {v + 0.7f * s, s}},
        {"multiple Gaussian", 4, 2, {0.6f, 0.4f, v + 0.5f * s, v - 1.5f * s, s, 2.0f * s}},
        {"cosine", 7, 3, {1.2f - 3.0f * v, 2.0f}},  // where the slope is large
        {"factor", 8, 1, {1.7f}},
    };
    // The contact forms are tried only on the distance and the distance pair.
    if (kd.feats[0].code == 1 || kd.feats[0].code == 6) {
      forms.push_back({"Lennard-Jones", 5, 0, {0.9f * v, 1.1f * v}});
      forms.push_back({"Coulomb", 6, 0, {0.5f, -0.4f}});
    }
    // A spline of the feature: closed over -pi..pi for angles, open around
    // the value otherwise.
    {
      // The open spline has nine points spaced s apart from v - 4s to v + 4s, so v falls on the
      // middle one.
      int n = kd.angular ? 24 : 9;
      float lo = kd.angular ? -kPi : v - 4.0f * s, dx = kd.angular ? 2.0f * kPi / 24.0f : s;
      float up = kd.angular ? kPi : lo + static_cast<float>(n - 1) * dx;
      std::vector<float> y(n), y2(n);
      for (int k = 0; k < n; ++k) y[k] = std::sin(1.3f * static_cast<float>(k)) + 0.2f * static_cast<float>(k);
      if (kd.angular) y[n - 1] = y[0];
      float flag = kd.angular ? -1.0f : 0.0f;
      e_spline_module::mkspline(flag, dx, y.data(), n, y2.data());
      // Six words describe the feature's grid, then come the n values and the n coefficients from
      // mkspline; 24 points make 54 words.
      std::vector<float> p = {flag, lo, up, dx, 0.3f, -0.2f};
      p.insert(p.end(), y.begin(), y.end());
      p.insert(p.end(), y2.begin(), y2.end());
      forms.push_back({"cubic spline", 10, n, p});
    }
    forms.push_back({"user form", user_form_code(), 1, {1.5f, v + 0.3f * s}});
    // The switching range of Lennard-Jones and Coulomb around the value.
    for (float* sw : {ed.ed->lennard_jones_switch, ed.ed->coulomb_switch}) {
      // The range is 3 wide with v a third of the way in, where the switch is about 0.74 and its
      // slope about -0.44, so both parts of the product rule are tested. The coefficients below
      // depend on this width: 1 / 3^3 and 6 / 3^3.
      sw[0] = v - 1.0f;
      sw[1] = v + 2.0f;
    }
    for (float* c : {ed.ed->lennard_switch_coef, ed.ed->coulomb_switch_coef}) {
      c[0] = 1.0f / 27.0f;
      c[1] = 6.0f / 27.0f;
    }
    for (auto& fm : forms) {
      // The modality goes into the copy f1, so the entry in kinds stays as it was.
      f1[0].modality = fm.modality;
      int k = kortest::add_restraint(rsr, fm.form, 1, f1, fm.p);
      std::string what = std::string(fm.name) + " on " + kd.name;
      double err = check(k, what);
      EXPECT_LT(err, 1e-3) << what;
      ++cases;
    }
  }
  // Two-feature forms: the binormal on phi/psi, a 2-D spline and a user
  // form on a distance and a dihedral.
  auto& d = kinds[0].feats[0];
  auto& phi = kinds[2].feats[0];
  // The second four atoms of the dihedral difference are those of psi.
  auto psi_atoms = kinds[7].feats[0].atoms;
  kortest::Feat psi{3, {psi_atoms[4], psi_atoms[5], psi_atoms[6], psi_atoms[7]}};
  float vphi = value_of({phi}), vpsi = value_of({psi});
  kortest::Feat p1 = phi, p2 = psi;
  p1.modality = 2;
  p2.modality = 2;
  // Six parameters per mode, grouped by sort: two weights, two pairs of means, two pairs of
  // standard deviations, two correlations.
  int k = kortest::add_restraint(rsr, 9, 1, {p1, p2},
                                 {0.7f, 0.3f, vphi + 0.2f, vpsi - 0.3f, vphi - 0.5f, vpsi + 0.4f, 0.3f, 0.4f, 0.5f, 0.35f,
                                  0.2f, -0.3f});
  EXPECT_LT(check(k, "multiple binormal"), 1e-3);
  {
    float vd = value_of({d});
    int n1 = 6, n2 = 12;
    // Six points from vd - 2 to vd + 2 put the distance midway between the third and fourth.
    float lo1 = vd - 2.0f, dx1 = 0.8f, dx2 = 2.0f * kPi / 12.0f;
    std::vector<float> grid(n1 * n2);
    for (int b = 0; b < n2; ++b)
      for (int a = 0; a < n1; ++a)
        grid[a + n1 * b] = std::cos(0.9f * a) * std::sin(static_cast<float>(b) * dx2 + 0.3f) + 0.1f * a;
    // Six words for each dimension, then the 72 grid values and one block of 72 coefficients per
    // dimension: 228 in all. The distance index runs fastest in every block.
    std::vector<float> p = {0.0f, lo1, lo1 + 5 * dx1, dx1, 0.0f, 0.0f, -1.0f, -kPi, kPi, dx2, 0.0f, 0.0f};
    p.insert(p.end(), grid.begin(), grid.end());
    for (int dim = 0; dim < 2; ++dim) {
      std::vector<float> block(grid.size());
      // step is the distance in the flat grid between neighbours along this dimension: 1 for the
      // distance, n1 = 6 for the dihedral.
      int n = dim == 0 ? n1 : n2, step = dim == 0 ? 1 : n1;
      std::vector<float> line(n), y2(n);
      for (int g = 0; g < n1 * n2; ++g) {
        // Only the first point of each grid line passes: g = 0, 6, 12, ... for the twelve distance
        // lines, g = 0 to 5 for the six dihedral lines.
        if ((g / step) % n != 0) continue;
        for (int q = 0; q < n; ++q) line[q] = grid[g + q * step];
        e_spline_module::mkspline(dim == 0 ? 0.0f : -1.0f, dim == 0 ? dx1 : dx2, line.data(), n, y2.data());
        for (int q = 0; q < n; ++q) block[g + q * step] = y2[q];
      }
      p.insert(p.end(), block.begin(), block.end());
    }
    kortest::Feat fd = d, fp = psi;
    fd.modality = n1;
    fp.modality = n2;
    k = kortest::add_restraint(rsr, 10, 1, {fd, fp}, p);
    EXPECT_LT(check(k, "2-D cubic spline"), 1e-3);
    k = kortest::add_restraint(rsr, user_form_code(), 1, {fd, fp}, {1.2f, vd + 0.2f, vpsi - 0.3f});
    EXPECT_LT(check(k, "two-feature user form"), 1e-3);
  }
  // Nine kinds with eight forms each, plus two contact forms on two kinds, make 76; the
  // two-feature restraints are not counted.
  EXPECT_GT(cases, 70);
}

}  // namespace
