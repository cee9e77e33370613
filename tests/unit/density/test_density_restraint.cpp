// The density restraint: its gradient against central differences of the
// value it reports, its place in the objective function, and what it
// refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/em_common.h"
#include "density_fixtures.h"
#include "memory/memory_libraries.h"
#include "memory/memory_state_optimizer.h"
#include "objfn_support.h"
#include "routines/density/em_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"

namespace {

using kortest::Map;

// A zinc finger (1znf, heavy atoms) in a map of its own density moved by
// (0.7, -0.4, 0.5) A, with a little structure of its own.
struct Fixture {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::EnergyData ed;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  std::vector<float> groups = std::vector<float>(39, 0.0f);
  int pairs = 0;
  static constexpr int n = 24;
  static constexpr float v = 1.6f;
  Map map;

  Fixture(int type, int ccf, int filter)
      : map(n, v, 4.0f, type, ccf, [](int i, int j, int k) {
          return 0.2f * std::sin(0.5f * i) * std::cos(0.3f * j + 0.2f * k);
        }) {
    EXPECT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/1znf.pdb"));
    // Into the map frame's middle: the map's origin at the structure's
    // corner region.
    map.m->origin[0] = -18.0f;
    map.m->origin[1] = -20.0f;
    map.m->origin[2] = -16.0f;
    map.m->filter_type = filter;
    // The map: the model's density (Gaussian) shifted, on top of the waves.
    Map probe(n, v, 4.0f, 2);
    std::vector<std::string> names;
    std::vector<kortest::Atom> atoms;
    for (int i = 1; i <= m.natm(); ++i) names.push_back(" " + std::string(m.mdl->cd.atmnam(i)).substr(0, 3) + " ");
    for (int i = 1; i <= m.natm(); ++i)
      atoms.push_back({names[size_t(i - 1)].c_str(), double(m.x()[i - 1] + 0.7f - map.m->origin[0] + v),
                       double(m.y()[i - 1] - 0.4f - map.m->origin[1] + v),
                       double(m.z()[i - 1] + 0.5f - map.m->origin[2] + v)});
    kortest::set_structure(*probe, atoms);
    em_routines::convert2map(*probe, 1, 0);
    double sum = 0;
    for (int64_t p = 0; p < map.m->grid.size(); ++p) {
      map.m->grid.data()[p] += float(em_common.gridprot.data()[p]);
      sum += double(map.m->grid.data()[p]) * map.m->grid.data()[p];
    }
    map.m->grid_sqr_sum = float(sum);
    em_common.release_tables();
    kortest::select_all(*m.mdl, esel);
    ed.ed->density = map.m;
  }
  ~Fixture() {
    selection_routines::free_energy_selection(esel);
    memory_libraries::free_libraries(libs);
    em_common.release_tables();
  }
  int prepare() {
    int ierr = 0;
    objective_function_routines::preppdf(*m.mdl, esel, m.mdl->rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    return ierr;
  }
  float eval(bool deriv, int& ierr) {
    auto& d = *m.mdl;
    return objective_function_routines::objfunc(deriv, true, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed,
                                                pairs, d, scale.data(), *libs, ierr);
  }
};

// Atoms whose coordinates stay clear of the score's steps over a central
// difference: no grid point within 0.01 A of the kernel's sphere and no
// coordinate within 0.01 voxel of a half grid step.
std::vector<int> smooth_atoms(Fixture& f, int want) {
  std::vector<int> out;
  const float v = f.map.m->voxel_size;
  for (int a = 1; a <= f.m.natm() && int(out.size()) < want; a += 3) {
    const em_atom& t = em_common.prot(1, a);
    bool ok = true;
    for (double c : {t.x, t.y, t.z}) {
      double fr = c / v - std::floor(c / v);
      ok = ok && std::fabs(fr - 0.5) > 0.01;
    }
    const int r = 3;
    int ci = em_routines::nint(t.x / v), cj = em_routines::nint(t.y / v), ck = em_routines::nint(t.z / v);
    for (int i = ci - r; ok && i <= ci + r; ++i)
      for (int j = cj - r; ok && j <= cj + r; ++j)
        for (int k = ck - r; ok && k <= ck + r; ++k) {
          double d = std::sqrt(std::pow(i * v - t.x, 2) + std::pow(j * v - t.y, 2) + std::pow(k * v - t.z, 2));
          ok = std::fabs(d - t.radius) > 0.01;
        }
    if (ok) out.push_back(a);
  }
  return out;
}

// Every kernel and score kind the term accepts, one test each.
struct Case {
  const char* what;
  int type, ccf, filter;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }
class DensityGradient : public ::testing::TestWithParam<Case> {};

TEST_P(DensityGradient, IsThatOfTheReportedScore) {
  {
    const Case c = GetParam();
    Fixture f(c.type, c.ccf, c.filter);
    ASSERT_EQ(f.prepare(), 0) << c.what;
    std::vector<int> atoms = smooth_atoms(f, c.filter == 4 ? 5 : 8);
    ASSERT_GE(atoms.size(), 5u) << c.what;
    int ierr = 0;
    f.scale[36] = 3.0f;
    f.eval(true, ierr);
    ASSERT_EQ(ierr, 0);
    const float term = f.groups[36];
    EXPECT_LT(term, 0.0f) << c.what;  // the model overlaps its own density
    std::vector<float> gx(f.m.mdl->dvx.data(), f.m.mdl->dvx.data() + f.m.natm()),
        gy(f.m.mdl->dvy.data(), f.m.mdl->dvy.data() + f.m.natm()),
        gz(f.m.mdl->dvz.data(), f.m.mdl->dvz.data() + f.m.natm());
    // The term's value before it is rounded to single precision: -weight
    // x score at the model's coordinates.
    auto energy = [&]() {
      em_routines::assign_coordinates(f.m.x(), f.m.y(), f.m.z(), f.m.natm(), *f.map, 1);
      double score = 0;
      if (c.ccf == 1) {
        em_routines::ccf_pdb2map(*f.map, 1, score, 2);
        score /= f.map.m->ccf_norm;
      } else {
        em_routines::lccf_pdb2map(*f.map, 1, score);
      }
      return -3.0 * score;
    };
    double gnorm = 0;
    double err = kortest::gradient_error(energy, f.m.x(), f.m.y(), f.m.z(), gx.data(), gy.data(), gz.data(), atoms,
                                         2.0e-3f, &gnorm);
    EXPECT_GT(gnorm, 1e-5) << c.what;
    if (c.filter == 0) {
      EXPECT_LT(err, 2e-3) << c.what << " |g| " << gnorm;
      return;
    }
    // The clipped LAPLACIAN has kinks: a coordinate agrees with a central
    // difference of one of three steps (a kink crosses few of them).
    const double scale = gnorm / std::sqrt(3.0 * double(atoms.size()));
    float* xyz[3] = {f.m.x(), f.m.y(), f.m.z()};
    const float* g[3] = {gx.data(), gy.data(), gz.data()};
    for (int a : atoms)
      for (int k = 0; k < 3; ++k) {
        float& cv = xyz[k][a - 1];
        const float v0 = cv;
        double best = 1e300;
        for (float h : {2e-3f, 2e-4f, 2e-5f}) {
          cv = v0 + h;
          const double up = cv, e1 = energy();
          cv = v0 - h;
          const double dn = cv, e2 = energy();
          cv = v0;
          best = std::min(best, std::fabs((e1 - e2) / (up - dn) - g[k][a - 1]));
        }
        EXPECT_LT(best, 2e-3 * std::max(std::fabs(double(g[k][a - 1])), scale)) << c.what << " atom " << a << " axis " << k;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DensityGradient,
                         ::testing::Values(Case{"GaussCcf", 2, 1, 0}, Case{"HybridCcf", 3, 1, 0},
                                           Case{"GaussNormCcf", 4, 1, 0}, Case{"GaussLccf", 2, 2, 0},
                                           Case{"GaussNormLccf", 4, 2, 0}, Case{"GaussLaplacian", 2, 1, 4},
                                           Case{"HybridLaplacian", 3, 1, 4}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.what); });

TEST(DensityRestraint, WeightSelectionAndTheObjective) {
  Fixture f(2, 1, 0);
  // Only the first half of the atoms is selected.
  selection_routines::free_energy_selection(f.esel);
  std::vector<int> half;
  for (int i = 1; i <= f.m.natm() / 2; ++i) half.push_back(i);
  int ierr = 0;
  selection_routines::new_energy_selection(*f.m.mdl, half.data(), int(half.size()), f.esel, ierr);
  ASSERT_EQ(f.prepare(), 0);
  auto& d = *f.m.mdl;
  const int last = f.m.natm();
  d.dvx(last) = 7.0f;
  float e1 = f.eval(true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(e1, -f.map.m->weighted_score);
  EXPECT_EQ(f.groups[36], e1);
  EXPECT_EQ(d.dvx(last), 7.0f);  // not selected: untouched
  float g1 = d.dvx(2);
  EXPECT_NE(g1, 0.0f);
  f.scale[36] = 2.0f;
  float e2 = f.eval(true, ierr);
  EXPECT_FLOAT_EQ(e2, 2 * e1);
  EXPECT_FLOAT_EQ(d.dvx(2), 2 * g1);
  // Weight 0: nothing.
  f.scale[36] = 0.0f;
  EXPECT_EQ(f.eval(true, ierr), 0.0f);
  EXPECT_EQ(d.dvx(2), 0.0f);
  EXPECT_EQ(f.map.m->weighted_score, 0.0f);
}

TEST(DensityRestraint, RefusesWhatItCannotEvaluate) {
  // Density types without a gradient, a map without a grid.
  for (int type : {1, 5}) {
    Fixture f(type, 1, 0);
    kortest::LogCapture log;
    EXPECT_EQ(f.prepare(), 1);
    EXPECT_NE(log.joined().find("_110E>"), std::string::npos) << log.joined();
  }
  {
    Fixture f(2, 1, 0);
    auto* empty = memory_density::new_density();
    f.ed.ed->density = empty;
    kortest::LogCapture log;
    EXPECT_EQ(f.prepare(), 1);
    EXPECT_NE(log.joined().find("_109E>"), std::string::npos);
    memory_density::free_density(empty);
  }
  // A set-up that is gone or made for something else.
  Fixture f(2, 1, 0);
  ASSERT_EQ(f.prepare(), 0);
  int ierr = 0;
  f.eval(true, ierr);
  ASSERT_EQ(ierr, 0);
  auto stale = [&](const char* what) {
    kortest::LogCapture log;
    int e = 0;
    f.eval(true, e);
    EXPECT_EQ(e, 1) << what;
    EXPECT_NE(log.joined().find("_111E>"), std::string::npos) << what;
  };
  em_common.release_tables();  // as the grid search leaves it
  stale("released");
  ASSERT_EQ(f.prepare(), 0);
  kortest::Model other;
  other.set_atoms({{0, 0, 0}});
  float value = 0;
  em_routines::density_forces(*f.map, other.mdl, true, other.x(), other.y(), other.z(), other.mdl->dvx.data(),
                              other.mdl->dvy.data(), other.mdl->dvz.data(), 1.0f, 1, ierr);
  EXPECT_EQ(ierr, 1);
  (void)value;
  Map second(4, 1.0f, 3.0f, 2);
  f.ed.ed->density = second.m;
  stale("another map");
}

}  // namespace
