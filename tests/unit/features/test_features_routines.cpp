// Restraint features, their derivatives and their differences: the cases of
// the feature table, the derivative rules against central differences on a
// real chain, and angles and dihedrals against gemmi's values
// (tests/data/objfn_geometry_refs.txt, written by tools/objfn_refs.py).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "api/entry_routines_gen.h"
#include "exported/user_feature_registry.h"
#include "objfn_support.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/features/features_routines.h"

namespace {

using features_routines::deltaf;
using features_routines::deltafn;

constexpr float kPi = 3.1415927f;

// A restraint header of the given features (code, atom count).
std::vector<int32_t> header(std::vector<std::pair<int, int>> feats) {
  std::vector<int32_t> h = {0, 0, feats[0].first, 1, 0, 0, static_cast<int32_t>(feats.size())};
  int natm = 0;
  for (auto& f : feats) natm += f.second;
  h[4] = natm;
  for (size_t k = 1; k < feats.size(); ++k) {
    h.push_back(0);
    h.push_back(feats[k].first);
    h.push_back(feats[k].second);
  }
  return h;
}

struct Coords {
  kortest::Model m;
  explicit Coords(std::vector<std::array<float, 3>> r) { m.set_atoms(r); }
  float value(std::vector<int> atoms, std::vector<std::pair<int, int>> feats, int& ierr, int k = 0) {
    auto h = header(feats);
    float v[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    features_routines::feature(m.x(), m.y(), m.z(), m.natm(), *m.mdl, atoms.data(), static_cast<int>(atoms.size()),
                               v, h.data(), static_cast<int>(h.size()), ierr);
    return v[k];
  }
};

TEST(FeatureValues, TableCases) {
  Coords c({{0, 0, 0}, {3, 4, 0}, {6, 8, 0}, {1, 0, 0}});
  int ierr = 0;
  EXPECT_FLOAT_EQ(c.value({1, 2}, {{1, 2}}, ierr), 5.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(c.value({1, 2, 3}, {{2, 3}}, ierr), kPi);  // in a row
  EXPECT_NEAR(c.value({3, 2, 1}, {{2, 3}}, ierr), kPi, 1e-6);
  EXPECT_FLOAT_EQ(c.value({1, 2, 1}, {{2, 3}}, ierr), 0.0f);        // atom 3 on atom 1's side
  EXPECT_FLOAT_EQ(c.value({2, 2, 1}, {{2, 3}}, ierr), kPi / 2.0f);  // atom 1 on atom 2
  // Distance pair of 5 atoms: pairs (1,2) and (3,4) only.
  EXPECT_FLOAT_EQ(c.value({1, 2, 1, 4, 3}, {{6, 5}}, ierr), 1.0f);
  EXPECT_FLOAT_EQ(c.value({1, 2, 2, 3}, {{6, 4}}, ierr), 5.0f);
  // Coordinates and accessibility.
  EXPECT_FLOAT_EQ(c.value({2}, {{10, 1}}, ierr), 4.0f);
  c.m.mdl->cd.atmacc(3) = 12.5f;
  EXPECT_FLOAT_EQ(c.value({3}, {{7, 1}}, ierr), 12.5f);
  c.m.mdl->natngh(4) = 7;
  EXPECT_FLOAT_EQ(c.value({4}, {{8, 1}}, ierr), 7.0f);
}

TEST(FeatureValues, DihedralsAndDifference) {
  // 1-2-3-4 at (1,0,0), (0,0,0), (0,0,1), (0,1,1) is +pi/2; mirrored -pi/2.
  Coords c({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, -1, 1}, {1, 0, 1}, {-1, 0, 1}});
  int ierr = 0;
  EXPECT_NEAR(c.value({1, 2, 3, 4}, {{3, 4}}, ierr), kPi / 2, 1e-6);
  EXPECT_NEAR(c.value({1, 2, 3, 5}, {{4, 4}}, ierr), -kPi / 2, 1e-6);
  EXPECT_NEAR(c.value({1, 2, 3, 6}, {{3, 4}}, ierr), 0.0f, 1e-6);  // cis
  EXPECT_FLOAT_EQ(c.value({1, 2, 3, 7}, {{3, 4}}, ierr), kPi);      // planar trans: +pi
  EXPECT_FLOAT_EQ(c.value({1, 2, 2, 4}, {{3, 4}}, ierr), -999.0f);  // degenerate, no error
  EXPECT_EQ(ierr, 0);
  // 170 and -170 degrees: a difference of about 340 degrees, not wrapped.
  float a = 170.0f * kPi / 180.0f;
  Coords d({{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {std::cos(a), std::sin(a), 1}, {std::cos(-a), std::sin(-a), 1}});
  EXPECT_NEAR(d.value({1, 2, 3, 4, 1, 2, 3, 5}, {{12, 8}}, ierr), 340.0f * kPi / 180.0f, 1e-4);
}

TEST(FeatureValues, SeveralFeaturesAndFailures) {
  Coords c({{0, 0, 0}, {3, 4, 0}, {0, 0, 2}, {0, 2, 2}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}});
  int ierr = 0;
  // Eight atoms, the second feature claims 4: the first takes atoms 1-4.
  float v[4] = {0, 0, 0, 0};
  auto h = header({{1, 4}, {6, 4}});
  h[4] = 8;
  h[9] = 4;
  int atoms[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  features_routines::feature(c.m.x(), c.m.y(), c.m.z(), 8, *c.m.mdl, atoms, 8, v, h.data(), 10, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_NEAR(v[1], std::sqrt(3.0f), 1e-6);
  // Code 5 in the second feature: the first value written, message 202 once.
  kortest::LogCapture log;
  v[1] = -7.0f;
  auto h5 = header({{1, 2}, {5, 2}});
  features_routines::feature(c.m.x(), c.m.y(), c.m.z(), 8, *c.m.mdl, atoms, 4, v, h5.data(), 10, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FLOAT_EQ(v[0], 5.0f);
  EXPECT_FLOAT_EQ(v[1], -7.0f);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.joined().find("feature"), std::string::npos);
  // Codes that are neither built in nor registered (features that other
  // cases of the process registered take 50 on).
  int first = 0, last = 0;
  user_feature_range(first, last);
  for (int code : {13, 0, last + 1}) {
    log.clear();
    c.value({1, 2}, {{code, 2}}, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(log.joined().find("Feature type " + std::to_string(code) + " out of range"), std::string::npos)
        << log.joined();
  }
}

// Derivatives of one feature into fresh arrays.
struct Deriv {
  float dx[8], dy[8], dz[8];
  int ierr = 0;
  Deriv(Coords& c, std::vector<int> atoms, int code, float value, float fill = 99.0f) {
    for (int i = 0; i < 8; ++i) dx[i] = dy[i] = dz[i] = fill;
    auto h = header({{code, static_cast<int>(atoms.size())}});
    features_routines::featder(c.m.x(), c.m.y(), c.m.z(), c.m.natm(), *c.m.mdl, atoms.data(),
                               static_cast<int>(atoms.size()), &value, dx, dy, dz, h.data(), 7, ierr);
  }
};

TEST(FeatureDerivatives, TableCases) {
  Coords c({{0, 0, 0}, {3, 4, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {5, 5, 5.5f}});
  Deriv d(c, {1, 2}, 1, 5.0f);
  EXPECT_FLOAT_EQ(d.dx[0], -0.6f);
  EXPECT_FLOAT_EQ(d.dy[0], -0.8f);
  EXPECT_FLOAT_EQ(d.dx[1], 0.6f);
  EXPECT_FLOAT_EQ(d.dy[1], 0.8f);
  Deriv d0(c, {1, 2}, 1, 0.0f);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(d0.dx[i] == 0 && d0.dy[i] == 0 && d0.dz[i] == 0);
  // Right angle at atom 2 = (0,0,0) with unit arms along x and y.
  Deriv a(c, {3, 1, 4}, 2, kPi / 2);
  EXPECT_NEAR(a.dx[0], 0.0f, 1e-6);
  EXPECT_NEAR(a.dy[0], -1.0f, 1e-6);
  EXPECT_NEAR(a.dx[2], -1.0f, 1e-6);
  EXPECT_NEAR(a.dy[2], 0.0f, 1e-6);
  EXPECT_NEAR(a.dx[1], 1.0f, 1e-6);
  EXPECT_NEAR(a.dy[1], 1.0f, 1e-6);
  // Distance pair of 6 atoms whose second pair is the closest.
  Deriv p(c, {1, 2, 5, 6, 1, 5}, 6, 0.5f);
  for (int i : {0, 1, 4, 5}) EXPECT_TRUE(p.dx[i] == 0 && p.dy[i] == 0 && p.dz[i] == 0);
  EXPECT_FLOAT_EQ(p.dz[2], -1.0f);
  EXPECT_FLOAT_EQ(p.dz[3], 1.0f);
  // Accessibilities: zero whatever the arrays held; coordinates: unit.
  for (int code : {7, 8}) {
    Deriv z(c, {2}, code, 1.0f);
    EXPECT_TRUE(z.dx[0] == 0 && z.dy[0] == 0 && z.dz[0] == 0);
  }
  Deriv y(c, {2}, 10, 4.0f);
  EXPECT_TRUE(y.dx[0] == 0 && y.dy[0] == 1 && y.dz[0] == 0);
}

TEST(FeatureDerivatives, DegenerateMiddleBond) {
  Coords c({{1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 1}});
  kortest::LogCapture log;
  Deriv d(c, {1, 2, 3, 4}, 3, 0.0f);
  EXPECT_EQ(d.ierr, 1);
  EXPECT_NE(log.joined().find("ddihedr_262E>"), std::string::npos) << log.joined();
}

// Every built-in kind with coordinates, against central differences on the
// atoms of a real chain; a rigid dihedral difference has its second half
// negated.
TEST(FeatureDerivatives, MatchCentralDifferencesOnRealChain) {
  kortest::Model m;
  ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  const auto& r = m.res;
  size_t i5 = 5;
  while (r[i5].at("CB") == 0) ++i5;
  size_t i6 = i5 + 1;
  int n5 = r[i5].at("N"), ca5 = r[i5].at("CA"), c5 = r[i5].at("C"), n6 = r[i6].at("N"), ca6 = r[i6].at("CA");
  int cb5 = r[i5].at("CB"), o9 = r[9].at("O"), ca20 = r[20].at("CA");
  struct Case {
    int code;
    std::vector<int> atoms;
  };
  std::vector<Case> cases = {
      {1, {ca5, ca20}},        {2, {n5, ca5, c5}},  {3, {n5, ca5, c5, n6}},   {4, {ca5, c5, n6, ca6}},
      {6, {ca5, ca20, o9, cb5}}, {9, {o9}},         {10, {o9}},               {11, {o9}},
      {12, {n5, ca5, c5, n6, ca5, c5, n6, ca6}},
  };
  for (auto& cs : cases) {
    int n = static_cast<int>(cs.atoms.size());
    auto h = header({{cs.code, n}});
    auto raw = [&]() {
      float v[2];
      int ierr = 0;
      features_routines::feature(m.x(), m.y(), m.z(), m.natm(), *m.mdl, cs.atoms.data(), n, v, h.data(), 7, ierr);
      return static_cast<double>(v[0]);
    };
    float v = static_cast<float>(raw());
    // Dihedrals: the arc cosine of single precision is too coarse near 0 and
    // pi for differences, so those are taken of the dihedral in double
    // precision (by atan2), the short way across the seam.
    auto dih = [&](const int* a) {
      auto p = [&](int i, int k) { return static_cast<double>((k == 0 ? m.x() : k == 1 ? m.y() : m.z())[a[i] - 1]); };
      double b1[3] = {}, b2[3] = {}, b3[3] = {}, n1[3], n2[3], m1[3];
      for (int k = 0; k < 3; ++k) b1[k] = p(1, k) - p(0, k), b2[k] = p(2, k) - p(1, k), b3[k] = p(3, k) - p(2, k);
      auto cross = [](const double* u, const double* w, double* o) {
        o[0] = u[1] * w[2] - u[2] * w[1];
        o[1] = u[2] * w[0] - u[0] * w[2];
        o[2] = u[0] * w[1] - u[1] * w[0];
      };
      cross(b1, b2, n1);
      cross(b2, b3, n2);
      double lb2 = std::sqrt(b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2]);
      cross(n1, n2, m1);
      double xx = n1[0] * n2[0] + n1[1] * n2[1] + n1[2] * n2[2];
      double yy = (m1[0] * b2[0] + m1[1] * b2[1] + m1[2] * b2[2]) / lb2;
      return std::atan2(yy, xx);
    };
    bool periodic = cs.code == 3 || cs.code == 4 || cs.code == 12;
    auto value = [&]() {
      double u = cs.code == 12 ? dih(cs.atoms.data()) - dih(cs.atoms.data() + 4) : periodic ? dih(cs.atoms.data()) : raw();
      return periodic ? v + std::remainder(u - v, 2.0 * M_PI) : u;
    };
    std::vector<float> d(3 * static_cast<size_t>(n));
    int ierr = 0;
    features_routines::featder(m.x(), m.y(), m.z(), m.natm(), *m.mdl, cs.atoms.data(), n, &v, d.data(),
                               d.data() + n, d.data() + 2 * n, h.data(), 7, ierr);
    ASSERT_EQ(ierr, 0);
    // Scatter into per-atom arrays (atoms listed twice add up).
    std::vector<float> gx(m.natm()), gy(m.natm()), gz(m.natm());
    std::vector<int> uniq;
    for (int i = 0; i < n; ++i) {
      gx[cs.atoms[i] - 1] += d[i];
      gy[cs.atoms[i] - 1] += d[n + i];
      gz[cs.atoms[i] - 1] += d[2 * n + i];
      if (std::find(uniq.begin(), uniq.end(), cs.atoms[i]) == uniq.end()) uniq.push_back(cs.atoms[i]);
    }
    double err = kortest::gradient_error(value, m.x(), m.y(), m.z(), gx.data(), gy.data(), gz.data(), uniq);
    EXPECT_LT(err, 1e-3) << "feature code " << cs.code;
  }
}

TEST(FeatureDifferences, PeriodicWhereAngular) {
  float d = 0.0f;
  int ierr = 0;
  deltaf(3.0f, -3.0f, 2, d, ierr);
  EXPECT_NEAR(d, -0.2831855f, 1e-6);
  deltaf(5.9f, 0.0f, 12, d, ierr);
  EXPECT_FLOAT_EQ(d, 5.9f);
  deltaf(5.0f, 1.0f, 1, d, ierr);
  EXPECT_FLOAT_EQ(d, 4.0f);
  deltafn(-3.1f, 3.1f, 0.1f, 3, d, ierr);
  EXPECT_NEAR(d, 0.83186f, 1e-4);
  deltaf(7.0f, 0.0f, 4, d, ierr);
  EXPECT_NEAR(d, 0.7168145f, 1e-6);
  // An unregistered user code: the error, d unchanged.
  kortest::LogCapture log;
  d = 42.0f;
  deltaf(1.0f, 0.0f, 20, d, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FLOAT_EQ(d, 42.0f);
  EXPECT_NE(log.joined().find("Feature type 20 out of range"), std::string::npos);
  float x[2] = {-999.0f, 1.0f}, x0[2] = {0.5f, 0.5f}, sd[2] = {2.0f, 0.5f}, out[2];
  features_routines::deltafn2(x, x0, sd, out);
  EXPECT_FLOAT_EQ(out[0], -999.0f / 2.0f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  features_routines::deltaf2(x, x0, out);
  EXPECT_GT(out[0], -kPi);
  EXPECT_LT(out[0], kPi);
}

// Angles and dihedral angles of two real chains equal gemmi's.
TEST(FeatureValues, AgreeWithGemmiOnRealChains) {
  std::ifstream in(kortest::data_dir() + "/objfn_geometry_refs.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  std::unique_ptr<kortest::Model> m;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    if (kind == "F") {
      std::string file;
      s >> file;
      m = std::make_unique<kortest::Model>();
      ASSERT_TRUE(kortest::load_pdb(*m, kortest::data_dir() + "/" + file));
      continue;
    }
    int n = kind == "D" ? 4 : 3;
    std::vector<int> atoms;
    for (int i = 0; i < n; ++i) {
      int res;
      std::string name;
      s >> res >> name;
      atoms.push_back(m->res.at(static_cast<size_t>(res - 1)).at(name));
      ASSERT_GT(atoms.back(), 0) << line;
    }
    double ref;
    s >> ref;
    auto h = header({{kind == "D" ? 3 : 2, n}});
    float v[2];
    int ierr = 0;
    features_routines::feature(m->x(), m->y(), m->z(), m->natm(), *m->mdl, atoms.data(), n, v, h.data(), 7, ierr);
    ASSERT_EQ(ierr, 0);
    double diff = std::remainder(v[0] - ref, 2.0 * M_PI);
    // Where the angle is near 0 or pi its arc cosine is ill-conditioned in
    // single precision.
    double tol = std::fabs(std::sin(ref)) > 0.05 ? 2e-5 : 1e-3;
    EXPECT_LT(std::fabs(diff), tol) << line << " -> " << v[0];
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

}  // namespace

namespace {

// The feature entry routines on a model: a one-feature header of the type,
// the atoms checked against the model and against the type.
TEST(FeatureEntryRoutines, EvaluateDeriveAndRefuse) {
  kortest::RestrCommon rc;
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {3, 4, 0}, {3, 4, 5}});
  int atoms[3] = {1, 2, 3};
  int ierr = 1;
  EXPECT_FLOAT_EQ(kor_feature_eval_f(m.mdl, atoms, 2, 1, ierr), 5.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(kor_feature_eval_f(m.mdl, atoms, 3, 2, ierr), 3.1415927f / 2, 1e-6);
  float dx[2], dy[2], dz[2];
  kor_feature_deriv_f(m.mdl, atoms, 2, 1, 5.0f, dx, dy, dz, ierr);
  EXPECT_FLOAT_EQ(dx[0], -0.6f);
  EXPECT_FLOAT_EQ(dy[1], 0.8f);
  kortest::LogCapture log;
  int bad[2] = {1, 4};
  EXPECT_EQ(kor_feature_eval_f(m.mdl, bad, 2, 1, ierr), 0.0f);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_596E>"), std::string::npos);
  kor_feature_eval_f(m.mdl, atoms, 3, 1, ierr);  // a distance of three atoms
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_903E>"), std::string::npos);
  EXPECT_EQ(kor_feature_isangle_f(12, ierr), 0);
  EXPECT_NEAR(kor_feature_delta_f(-3.1f, 3.1f, 2, ierr), 2.0f * 3.1415927f - 6.2f, 1e-5);
}

}  // namespace

namespace {

// The dihedral derivatives from the angle alone agree with the rule the
// evaluation uses, away from sin(phi) = 0.
TEST(FeatureDerivatives, FromTheAngleAloneAgree) {
  kortest::RestrCommon rc;
  kortest::Model m;
  ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  auto& r = m.res[8];
  std::vector<int> a = {m.res[7].at("C"), r.at("N"), r.at("CA"), r.at("C")};
  float phi = kortest::feature_value(m, 3, a);
  float ax[4], ay[4], az[4], bx[4], by[4], bz[4];
  features_routines::dihana(m.x(), m.y(), m.z(), m.natm(), a.data(), phi, ax, ay, az);
  int ierr = 0;
  features_routines::ddihedral(m.x(), m.y(), m.z(), m.natm(), a.data(), 4, bx, by, bz, ierr);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(ax[i], bx[i], 1e-4);
    EXPECT_NEAR(ay[i], by[i], 1e-4);
    EXPECT_NEAR(az[i], bz[i], 1e-4);
  }
}

}  // namespace
