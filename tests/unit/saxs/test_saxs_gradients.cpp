// The chi gradient of SAXS atoms and the SAXS term of the objective function:
// central finite differences of the refitted chi (reciprocal space), of the
// binned transform's smooth twin (real space) and of the term under rigid
// moves of a body; the term's value against its formula.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_rigid_body.h"
#include "objfn_support.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "saxs_fixtures.h"

using namespace saxs_routines;
using kortest::Saxs;
using kortest::SaxsSettings;

namespace {

// A real chain's first atoms, set up as SAXS atoms, with a measured profile
// planted from the same atoms moved a little (errors 5% plus 1).
struct Fit {
  kortest::RealModel m{"d1yeb__.pdb.gz"};
  Saxs sd;
  double_xyz c;
  int n = 0;
  explicit Fit(SaxsSettings o = {}, int natoms = 40) {
    for (int i = 1; i <= natoms; ++i) o.atoms.push_back(i);
    n = natoms;
    EXPECT_EQ(sd.setup(*m, o), 0);
    c.set(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), m->cd.natm);
    double_xyz moved = c;
    for (int i = 0; i < natoms; ++i) {
      moved.x[static_cast<size_t>(i)] += 0.4 * std::sin(1.3 * i);
      moved.y[static_cast<size_t>(i)] += 0.3 * std::cos(0.7 * i);
      moved.z[static_cast<size_t>(i)] -= 0.35 * std::sin(2.1 * i + 0.5);
    }
    profile(moved);
    std::vector<double> E(sd->intensity.data(), sd->intensity.data() + sd->ns), sigma;
    // 1.7 times that profile; with the roll-off in the fit, rolled off too.
    for (int i = 0; i < sd->ns; ++i) {
      double s = sd->s(i + 1);
      E[static_cast<size_t>(i)] *= 1.7 * (o.use_rolloff ? 1.0 - 0.3 * std::exp(-20.0 * s * s) : 1.0);
    }
    for (double e : E) sigma.push_back(0.05 * e + 1.0);
    sd.plant(E, sigma);
  }
  void profile(const double_xyz& at) {
    int ierr = -1;
    model_profile(*sd, at.x.data(), at.y.data(), at.z.data(), m->cd.natm, "test", ierr);
    EXPECT_EQ(ierr, 0);
  }
  // chi at the coordinates: profile, fit.
  double chi(const double_xyz& at) {
    profile(at);
    int lo, hi;
    saxs_bandpass2i(*sd, lo, hi);
    double v = 0.0;
    saxs_chi(v, *sd, lo, hi);
    return v;
  }
  // The residuals of the fit at c (after chi(c)).
  std::vector<double> deltai() {
    std::vector<double> d(static_cast<size_t>(sd->maxs), 0.0);
    int lo, hi, ierr = -1;
    saxs_bandpass2i(*sd, lo, hi);
    saxs_diffspec(*sd, 1, nullptr, nullptr, lo, hi, d.data(), ierr);
    return d;
  }
  // Central differences of chi at atom i.
  std::array<double, 3> numeric(int i, double h = 1e-4) {
    std::array<double, 3> g{};
    std::vector<double>* axes[3] = {&c.x, &c.y, &c.z};
    for (int k = 0; k < 3; ++k) {
      double& v = (*axes[k])[static_cast<size_t>(i - 1)];
      double v0 = v;
      v = v0 + h;
      double up = chi(c);
      v = v0 - h;
      double dn = chi(c);
      v = v0;
      g[static_cast<size_t>(k)] = (up - dn) / (2 * h);
    }
    chi(c);
    return g;
  }
  std::array<double, 3> analytic(int i, const std::vector<double>& d, bool real = false) {
    std::array<double, 3> g{};
    int lo, hi, ierr = -1;
    saxs_bandpass2i(*sd, lo, hi);
    auto fn = real ? saxs_chi_real_deriv : saxs_chi_deriv;
    fn(*sd, i, g[0], g[1], g[2], c.x.data(), c.y.data(), c.z.data(), m->cd.natm, sd->nsaxsatm, sd->isaxsatm.data(),
       lo, hi, d.data(), ierr);
    EXPECT_EQ(ierr, 0);
    return g;
  }
};

double norm3(const std::array<double, 3>& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

}  // namespace

TEST(SaxsGradients, ReciprocalSpaceMatchesCentralDifferences) {
  struct Case {
    const char* what;
    bool offset, rolloff, conv;
    double rho_solv;
  } cases[] = {{"scale", false, false, false, double(0.334f)},
               {"scale and offset", true, false, false, double(0.334f)},
               {"roll-off with the nitrogen convolution", false, true, true, double(0.334f)},
               {"roll-off with the nitrogen convolution, no solvent", false, true, true, 0.0}};
  for (const Case& cs : cases) {
    SaxsSettings o;
    o.use_offset = cs.offset;
    o.use_rolloff = cs.rolloff;
    o.use_conv = cs.conv;
    o.rho_solv = cs.rho_solv;
    Fit f(o);
    f.chi(f.c);
    std::vector<double> d = f.deltai();
    // Every pair term is antisymmetric: the gradients add up to nothing.
    std::vector<std::array<double, 3>> g(static_cast<size_t>(f.n) + 1);
    std::array<double, 3> sum{};
    double largest = 0.0;
    for (int i = 1; i <= f.n; ++i) {
      g[static_cast<size_t>(i)] = f.analytic(i, d);
      for (int k = 0; k < 3; ++k) sum[static_cast<size_t>(k)] += g[static_cast<size_t>(i)][static_cast<size_t>(k)];
      largest = std::max(largest, norm3(g[static_cast<size_t>(i)]));
    }
    for (int i = 1; i <= f.n; i += 7) {
      std::array<double, 3> num = f.numeric(i);
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(g[static_cast<size_t>(i)][static_cast<size_t>(k)], num[static_cast<size_t>(k)], 2e-5 * norm3(num))
            << cs.what << ", atom " << i << " axis " << k;
    }
    EXPECT_LT(norm3(sum), 1e-10 * largest) << cs.what;
  }
  // With the lookup tables the gradient is that of the tabulated kernel:
  // close to the computed one.
  SaxsSettings o;
  Fit exact(o);
  exact.chi(exact.c);
  std::vector<double> d = exact.deltai();
  o.use_lookup = true;
  Fit tab(o);
  tab.chi(tab.c);
  for (int i : {1, 12, 33}) {
    std::array<double, 3> ge = exact.analytic(i, d), gt = tab.analytic(i, d);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(gt[static_cast<size_t>(k)], ge[static_cast<size_t>(k)], 1e-2 * norm3(ge)) << i;
  }
}

TEST(SaxsGradients, RigidFormsLeaveOutTheirList) {
  Fit f;
  f.chi(f.c);
  std::vector<double> d = f.deltai();
  int lo, hi, ierr = -1;
  saxs_bandpass2i(*f.sd, lo, hi);
  auto rigid = [&](int i, std::vector<int32_t> list) {
    std::array<double, 3> g{};
    saxs_chi_deriv_rig(*f.sd, i, g[0], g[1], g[2], f.c.x.data(), f.c.y.data(), f.c.z.data(), f.m->cd.natm,
                       list.data(), static_cast<int>(list.size()), f.sd->nsaxsatm, f.sd->isaxsatm.data(), lo, hi,
                       d.data(), ierr);
    return g;
  };
  std::array<double, 3> full = f.analytic(5, d);
  std::array<double, 3> alone = rigid(5, {5});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(alone[static_cast<size_t>(k)], full[static_cast<size_t>(k)], 1e-12 * norm3(full));
  std::vector<int32_t> all(f.sd->isaxsatm.data(), f.sd->isaxsatm.data() + f.n);
  EXPECT_EQ(norm3(rigid(5, all)), 0.0);
  // Leaving out atoms 6..10 takes away exactly their pair terms: the sum
  // over the rest of the body's atoms of the difference is their share.
  std::array<double, 3> part = rigid(5, {5, 6, 7, 8, 9, 10});
  EXPECT_GT(norm3({part[0] - full[0], part[1] - full[1], part[2] - full[2]}), 1e-6 * norm3(full));
  // An atom with no scatterer has no gradient; twice the same call gives
  // the same result.
  f.sd->atmindx(5) = 0;
  EXPECT_EQ(norm3(f.analytic(5, d)), 0.0);
  f.sd->atmindx(5) = 3;
  EXPECT_EQ(f.analytic(7, d), f.analytic(7, d));
}

TEST(SaxsGradients, RealSpaceIsTheDerivativeOfTheBinnedTransform) {
  // The corners and the centre of a 3 x 4 rectangle: every distance (2.5,
  // 3, 4, 5) lies on a bin of 0.5 A, so that binned and true distances agree.
  kortest::Model m;
  kortest::small_model(m, {{0, 0, 0}, {3, 0, 0}, {0, 4, 0}, {3, 4, 0}, {1.5f, 2, 0}}, {"C", "N", "O", "S", "C"});
  Saxs sd;
  SaxsSettings o;
  o.spaceflag = "real";
  o.dr = 0.5;
  o.nr = 40;
  ASSERT_EQ(sd.setup(*m.mdl, o), 0);
  const int ns = sd->ns;
  std::vector<double> E(static_cast<size_t>(ns), 50.0), sigma(static_cast<size_t>(ns));
  for (int i = 0; i < ns; ++i) sigma[static_cast<size_t>(i)] = 1.0 + 0.1 * i;
  sd.plant(E, sigma);
  sd->scale = 1.3;
  std::vector<double> deltai(static_cast<size_t>(ns));
  for (int i = 0; i < ns; ++i) deltai[static_cast<size_t>(i)] = std::sin(0.4 * i) * sd->w_s(i + 1) * sd->w_s(i + 1);
  double N = 0.0;
  for (int i = 1; i <= ns; ++i) N += std::pow(sd->w_s(i) * sd->sigma_exp(i), 2);
  // S(x) = sum_k deltai_k exp(-0.23 s^2) sum_ij f0_i f0_j sinc(s r_ij); the
  // chi gradient is -2 c / N dS/dx.
  const int na = 5;
  double_xyz c;
  c.set(m.x(), m.y(), m.z(), na);
  auto S = [&]() {
    double v = 0.0;
    for (int k = 1; k <= ns; ++k) {
      double s = sd->s(k), I = 0.0;
      for (int i = 1; i <= na; ++i)
        for (int j = 1; j <= na; ++j) {
          double r = std::sqrt(std::max(saxs_distsq(c.x[i - 1], c.y[i - 1], c.z[i - 1], c.x[j - 1], c.y[j - 1], c.z[j - 1]), 1e-30));
          I += sd->formfactor(sd->atmindx(i), 1) * sd->formfactor(sd->atmindx(j), 1) * (i == j ? 1.0 : std::sin(s * r) / (s * r + (s == 0)) + (s == 0));
        }
      v += deltai[static_cast<size_t>(k - 1)] * std::exp(-double(0.23f) * s * s) * I;
    }
    return v;
  };
  for (int i = 1; i <= na; ++i) {
    std::array<double, 3> g{};
    int ierr = -1;
    saxs_chi_real_deriv(*sd, i, g[0], g[1], g[2], c.x.data(), c.y.data(), c.z.data(), na, na, sd->isaxsatm.data(), 1,
                        ns, deltai.data(), ierr);
    ASSERT_EQ(ierr, 0);
    std::vector<double>* axes[3] = {&c.x, &c.y, &c.z};
    for (int k = 0; k < 3; ++k) {
      double& v = (*axes[k])[static_cast<size_t>(i - 1)];
      const double h = 1e-5, v0 = v;
      v = v0 + h;
      double up = S();
      v = v0 - h;
      double dn = S();
      v = v0;
      double want = -2.0 * sd->scale / N * (up - dn) / (2 * h);
      EXPECT_NEAR(g[static_cast<size_t>(k)], want, 1e-6 * (std::fabs(want) + 1e-3)) << i << " " << k;
    }
  }
  // A partner beyond the last bin: message 705, the outputs untouched.
  c.x[4] = 30.0;
  double gx = 7, gy = 7, gz = 7;
  int ierr = -1;
  kortest::LogCapture log;
  saxs_chi_real_deriv(*sd, 1, gx, gy, gz, c.x.data(), c.y.data(), c.z.data(), na, na, sd->isaxsatm.data(), 1, ns,
                      deltai.data(), ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(gx, 7.0);
  EXPECT_EQ(kortest::message_numbers(log, "saxs_chi_real_deriv"), std::vector<int>{705});
}

// ---- The SAXS term -------------------------------------------------------------------

namespace {

struct Term {
  Fit f;
  kortest::EnergyData ed;
  std::vector<int> sel;
  explicit Term(SaxsSettings o = {}) : f(o) {
    kor_saxsdata_pt_new_f(ed.ed, 0, f.sd.sd);
    for (int i = 1; i <= f.n; ++i) sel.push_back(i);
  }
  // The term's value and gradient (added to zeroed arrays).
  float eval(bool deriv, double g, int& ierr, std::vector<float>* grad = nullptr) {
    auto& mdl = *f.m;
    for (int a = 1; a <= mdl.cd.natm; ++a) mdl.dvx(a) = mdl.dvy(a) = mdl.dvz(a) = 0.0f;
    float v = saxs_score(*ed.ed, deriv, mdl, f.c.x.data(), f.c.y.data(), f.c.z.data(), mdl.dvx.data(), mdl.dvy.data(),
                         mdl.dvz.data(), g, mdl.cd.natm, static_cast<int>(sel.size()), sel.data(), ierr);
    if (grad) {
      grad->clear();
      for (int a = 1; a <= mdl.cd.natm; ++a) {
        grad->push_back(mdl.dvx(a));
        grad->push_back(mdl.dvy(a));
        grad->push_back(mdl.dvz(a));
      }
    }
    return v;
  }
  // A rigid body of the atoms first..last, marked as moved.
  void add_moved_body(int first, int last) {
    auto& mdl = *f.m;
    memory_rigid_body::rigid_body* b = rigid_body_routines::append_rigid_body(mdl.rigid);
    b->natmbody = last - first + 1;
    memory_array::alloc1int(b->indatm, 1, b->natmbody, false, "test", "indatm");
    for (int k = 1; k <= b->natmbody; ++k) b->indatm(k) = first + k - 1;
    b->selected = true;
  }
  // The term in double precision: the weights times the chi left in the
  // data sets.
  double value(double g) {
    int ierr = -1;
    eval(false, g, ierr);
    EXPECT_EQ(ierr, 0);
    double v = 0.0;
    for (auto* n = static_cast<memory_energy_data::saxsdata_node*>(ed.ed->saxsdata); n; n = n->next) {
      v += double(0.198586f) * n->saxsdata->nsaxsatm * g * n->saxsdata->chi;
      if (n->saxsdata->mixflag) break;  // a mixture's chi is in its first data set
    }
    return v;
  }
};

}  // namespace

TEST(SaxsTerm, ValueFollowsTheFormulaAndGradientTheDifferences) {
  Term t;
  int ierr = -1;
  const double g = 0.8;
  std::vector<float> grad;
  float v = t.eval(true, g, ierr, &grad);
  ASSERT_EQ(ierr, 0);
  // chi from the data set's fitted profile, independently.
  auto& sd = *t.f.sd;
  double num = 0.0, den = 0.0;
  for (int i = 1; i <= sd.ns; ++i) {
    double w = sd.w_s(i), r = sd.int_exp(i) - sd.intensity(i);
    num += w * w * r * r;
    den += w * w * sd.sigma_exp(i) * sd.sigma_exp(i);
  }
  EXPECT_NEAR(sd.chi, num / den, 1e-12 * sd.chi);
  EXPECT_EQ(v, static_cast<float>(double(0.198586f) * 40 * g * sd.chi));
  EXPECT_GT(sd.chi, 0.0);
  // The gradient: per atom the weight times the atom's chi gradient, and
  // the central differences of the term.
  std::vector<double> d = t.f.deltai();
  for (int i : {1, 9, 27, 40}) {
    std::array<double, 3> gi = t.f.analytic(i, d), num3{};
    std::vector<double>* axes[3] = {&t.f.c.x, &t.f.c.y, &t.f.c.z};
    for (int k = 0; k < 3; ++k) {
      double& x = (*axes[k])[static_cast<size_t>(i - 1)];
      const double h = 1e-4, x0 = x;
      x = x0 + h;
      double up = t.value(g);
      x = x0 - h;
      double dn = t.value(g);
      x = x0;
      num3[static_cast<size_t>(k)] = (up - dn) / (2 * h);
    }
    for (int k = 0; k < 3; ++k) {
      double got = grad[3 * static_cast<size_t>(i - 1) + k];
      EXPECT_NEAR(got, double(0.198586f) * 40 * g * gi[static_cast<size_t>(k)], 1e-6 * norm3(num3)) << i;
      EXPECT_NEAR(got, num3[static_cast<size_t>(k)], 2e-5 * norm3(num3)) << i;
    }
  }
  // Atoms outside the SAXS atoms get nothing.
  for (size_t e = 3 * 40; e < grad.size(); ++e) ASSERT_EQ(grad[e], 0.0f);
}

TEST(SaxsTerm, SelectionFactorZeroAndValueOnly) {
  Term t;
  int ierr = -1;
  // Only the selected SAXS atoms get a gradient.
  t.sel = {3, 60, 7};
  std::vector<float> grad;
  t.eval(true, 1.0, ierr, &grad);
  ASSERT_EQ(ierr, 0);
  for (int a = 1; a <= 40; ++a) {
    bool in = a == 3 || a == 7;
    EXPECT_EQ(grad[3 * static_cast<size_t>(a - 1)] != 0.0f, in) << a;
  }
  // Factor 0: nothing computed, nothing changed.
  auto& mdl = *t.f.m;
  t.f.sd->chi = -5.0;
  mdl.dvx(3) = 2.5f;
  float v = saxs_score(*t.ed.ed, true, mdl, t.f.c.x.data(), t.f.c.y.data(), t.f.c.z.data(), mdl.dvx.data(),
                       mdl.dvy.data(), mdl.dvz.data(), 0.0, mdl.cd.natm, 3, t.sel.data(), ierr);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(t.f.sd->chi, -5.0);
  EXPECT_EQ(mdl.dvx(3), 2.5f);
  // Without derivatives the gradient stays as it was, bit for bit.
  saxs_score(*t.ed.ed, false, mdl, t.f.c.x.data(), t.f.c.y.data(), t.f.c.z.data(), mdl.dvx.data(), mdl.dvy.data(),
             mdl.dvz.data(), 1.0, mdl.cd.natm, 3, t.sel.data(), ierr);
  EXPECT_EQ(mdl.dvx(3), 2.5f);
  EXPECT_NE(t.f.sd->chi, -5.0);

  // The SAXS atoms of the selection, in its order.
  std::vector<int32_t> mask(static_cast<size_t>(mdl.cd.natmall));
  std::vector<int> list(3), sel = {7, 300, 9};
  int nint = -1;
  const int32_t saxs[] = {300, 9};
  selintersect(mdl, 2, saxs, 3, sel.data(), nint, list.data(), mask.data(), ierr);
  EXPECT_EQ(nint, 2);
  EXPECT_EQ(list[0], 300);
  EXPECT_EQ(list[1], 9);
}

TEST(SaxsTerm, RigidBodiesTakeTheGradientOfRigidMoves) {
  Term t;
  const int body[] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  t.add_moved_body(10, 18);
  memory_rigid_body::rigid_body* b = t.f.m->rigid;
  // A body that does not move: its selected atom has its whole gradient,
  // the others none.
  t.sel = {1, 2, 12};
  int ierr = -1;
  std::vector<float> grad;
  t.eval(true, 1.0, ierr, &grad);
  ASSERT_EQ(ierr, 0);
  b->selected = false;
  std::vector<float> unmoved;
  t.eval(true, 1.0, ierr, &unmoved);
  EXPECT_FALSE(b->selected);  // the model's bodies are left as they were
  for (int a : body) EXPECT_EQ(unmoved[3 * static_cast<size_t>(a - 1)] != 0.0f, a == 12) << a;
  std::vector<double> d = t.f.deltai();
  EXPECT_NEAR(unmoved[3 * (12 - 1)], double(0.198586f) * 40 * t.f.analytic(12, d)[0],
              1e-6 * std::fabs(unmoved[3 * (12 - 1)]));
  // A moved body: every atom of it takes its share, partners in the body
  // left out.
  b->selected = true;
  for (int a : body) EXPECT_NE(grad[3 * static_cast<size_t>(a - 1)], 0.0f) << a;
  EXPECT_NE(grad[3 * (12 - 1)], unmoved[3 * (12 - 1)]);
  EXPECT_EQ(grad[3 * (25 - 1)], 0.0f);
  // Force and torque against rigid moves of the body.
  double centre[3] = {0, 0, 0};
  for (int a : body) {
    centre[0] += t.f.c.x[static_cast<size_t>(a - 1)] / 9;
    centre[1] += t.f.c.y[static_cast<size_t>(a - 1)] / 9;
    centre[2] += t.f.c.z[static_cast<size_t>(a - 1)] / 9;
  }
  double force[3] = {0, 0, 0}, torque[3] = {0, 0, 0};
  for (int a : body) {
    const float* g3 = &grad[3 * static_cast<size_t>(a - 1)];
    double r[3] = {t.f.c.x[static_cast<size_t>(a - 1)] - centre[0], t.f.c.y[static_cast<size_t>(a - 1)] - centre[1],
                   t.f.c.z[static_cast<size_t>(a - 1)] - centre[2]};
    for (int k = 0; k < 3; ++k) force[k] += g3[k];
    torque[0] += r[1] * g3[2] - r[2] * g3[1];
    torque[1] += r[2] * g3[0] - r[0] * g3[2];
    torque[2] += r[0] * g3[1] - r[1] * g3[0];
  }
  const double_xyz start = t.f.c;
  auto moved = [&](int axis, double amount, bool turn) {
    t.f.c = start;
    for (int a : body) {
      size_t i = static_cast<size_t>(a - 1);
      double p[3] = {start.x[i] - centre[0], start.y[i] - centre[1], start.z[i] - centre[2]};
      if (turn) {
        int u = (axis + 1) % 3, w = (axis + 2) % 3;
        double pu = p[u] * std::cos(amount) - p[w] * std::sin(amount);
        double pw = p[u] * std::sin(amount) + p[w] * std::cos(amount);
        p[u] = pu;
        p[w] = pw;
      } else {
        p[axis] += amount;
      }
      t.f.c.x[i] = centre[0] + p[0];
      t.f.c.y[i] = centre[1] + p[1];
      t.f.c.z[i] = centre[2] + p[2];
    }
    double v = t.value(1.0);
    t.f.c = start;
    return v;
  };
  const double h = 1e-4;
  double fnorm = std::sqrt(force[0] * force[0] + force[1] * force[1] + force[2] * force[2]);
  double tnorm = std::sqrt(torque[0] * torque[0] + torque[1] * torque[1] + torque[2] * torque[2]);
  for (int axis = 0; axis < 3; ++axis) {
    double dt = (moved(axis, h, false) - moved(axis, -h, false)) / (2 * h);
    EXPECT_NEAR(force[axis], dt, 1e-4 * fnorm) << axis;
    double dr = (moved(axis, h, true) - moved(axis, -h, true)) / (2 * h);
    EXPECT_NEAR(torque[axis], dr, 1e-4 * tnorm) << axis;
  }
}

TEST(SaxsTerm, AtomsLeftOutOfASecondSetUpTakeNoGradient) {
  // The data set up again for the first 12 atoms only: the other atoms keep
  // their form-factor types, but in a moved rigid body they are no SAXS
  // atoms and take no SAXS gradient, in either space.
  for (const char* space : {"reciprocal", "real"}) {
    SaxsSettings o;
    o.spaceflag = space;
    Term t(o);
    auto& mdl = *t.f.m;
    SaxsSettings fewer = o;
    for (int i = 1; i <= 12; ++i) fewer.atoms.push_back(i);
    ASSERT_EQ(t.f.sd.setup(mdl, fewer), 0);
    ASSERT_NE(t.f.sd->atmindx(15), 0);
    t.add_moved_body(10, 18);
    t.sel = {1, 2, 12};
    int ierr = -1;
    std::vector<float> grad;
    t.eval(true, 1.0, ierr, &grad);
    ASSERT_EQ(ierr, 0);
    for (int a = 10; a <= 18; ++a)
      for (int k = 0; k < 3; ++k)
        EXPECT_EQ(grad[3 * static_cast<size_t>(a - 1) + k] != 0.0f, a <= 12) << space << " atom " << a << " axis " << k;
  }
}

TEST(SaxsTerm, TwoDataSetsAndAMixture) {
  // Two data sets of the same atoms: the value is the sum of their terms.
  SaxsSettings o;
  Term t(o);
  Fit second(o, 30);
  kor_saxsdata_pt_new_f(t.ed.ed, 1, second.sd.sd);
  int ierr = -1;
  float v = t.eval(false, 1.0, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(v, double(0.198586f) * (40 * t.f.sd->chi + 30 * second.sd->chi), 1e-6 * v);
  EXPECT_NE(t.f.sd->chi, second.sd->chi);

  // A mixture: the second data set's profile with the first's measured one.
  o.mixflag = true;
  Term mix(o);
  Fit other(o, 30);
  kor_saxsdata_pt_new_f(mix.ed.ed, 1, other.sd.sd);
  std::vector<float> grad;
  kortest::LogCapture log;
  v = mix.eval(true, 1.0, ierr, &grad);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(v, double(0.198586f) * 40 * mix.f.sd->chi, 1e-6 * v);
  EXPECT_GE(mix.f.sd->scale, 0.0);
  EXPECT_GE(other.sd->scale, 0.0);
  EXPECT_NE(log.joined().find("scalefacs(2)="), std::string::npos);
  // Its gradient against central differences of the mixture's chi.
  for (int i : {4, 22}) {
    std::vector<double>* axes[3] = {&mix.f.c.x, &mix.f.c.y, &mix.f.c.z};
    for (int k = 0; k < 3; ++k) {
      double& x = (*axes[k])[static_cast<size_t>(i - 1)];
      const double h = 1e-4, x0 = x;
      x = x0 + h;
      double up = mix.value(1.0);
      x = x0 - h;
      double dn = mix.value(1.0);
      x = x0;
      double want = (up - dn) / (2 * h);
      EXPECT_NEAR(grad[3 * static_cast<size_t>(i - 1) + k], want, 1e-4 * (std::fabs(want) + 1e-3)) << i << " " << k;
    }
  }
  // Data sets of different sizes do not form a mixture.
  SaxsSettings few = o;
  few.ns = 31;
  Fit small(few, 30);
  kor_saxsdata_pt_new_f(mix.ed.ed, 2, small.sd.sd);
  kortest::LogCapture sizes;
  mix.eval(false, 1.0, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(sizes, "saxs_score"), std::vector<int>{133});
}

TEST(SaxsTerm, EntersTheObjectiveFunctionAsGroup38) {
  Term t;
  kortest::RestrCommon rc;
  auto& mdl = *t.f.m;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  kortest::select_all(mdl, esel);
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  scale[37] = 0.5f;
  int pairs = 0, ierr = -1;
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, *t.ed.ed, pairs, *libs, scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  auto eval = [&]() {
    return objective_function_routines::objfunc(true, true, groups.data(), 39, mdl.cd.x.data(), mdl.cd.y.data(),
                                                mdl.cd.z.data(), esel, mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(),
                                                mdl.rsr, nullptr, *t.ed.ed, pairs, mdl, scale.data(), *libs, ierr);
  };
  float e = eval();
  ASSERT_EQ(ierr, 0);
  // No restraints: the objective is the SAXS term with the factor of group
  // 38, and so is the gradient.
  EXPECT_GT(e, 0.0f);
  EXPECT_EQ(groups[37], e);
  std::vector<float> dv(mdl.dvx.data(), mdl.dvx.data() + mdl.cd.natm);
  t.sel.clear();
  for (int i = 1; i <= mdl.cd.natm; ++i) t.sel.push_back(i);
  std::vector<float> grad;
  EXPECT_EQ(t.eval(true, 0.5, ierr, &grad), e);
  for (int a = 1; a <= mdl.cd.natm; ++a) ASSERT_EQ(dv[static_cast<size_t>(a - 1)], grad[3 * static_cast<size_t>(a - 1)]);
  // A factor of 0 leaves the term out.
  scale[37] = 0.0f;
  EXPECT_EQ(eval(), 0.0f);
  // Data set up for another model stop the evaluation.
  scale[37] = 1.0f;
  t.f.sd->isaxsatm(3) = mdl.cd.natm + 5;
  kortest::LogCapture log;
  eval();
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(log, "saxs"), std::vector<int>{130});
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}
