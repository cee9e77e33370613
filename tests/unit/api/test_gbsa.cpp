// The GBSA solvation term: an isolated ion's Born and nonpolar energy
// against the formula, Born radii within their bounds on a real structure,
// the neighbour list against a brute-force list (with its growth and
// rebuild rules), the pair window, the gradient (which treats the Born
// radii as constants), the solvation library's errors, and the term through
// the objective function with the shipped library.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/gbsa.h"
#include "nonbonded_fixture.h"
#include "objfn_support.h"
#include "routines/objective/e_gbsa_module.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "exported/ranlib_routines.h"

namespace {

using e_gbsa_module::gbsa_neighbor_list;
constexpr float kC1 = -161.786118f;

// The list as a loop over every atom pair builds it.
std::vector<std::vector<int>> brute_force(int natm, const std::vector<int>& sel, const float* x, const float* y,
                                          const float* z, float cutoff) {
  std::vector<char> flag(static_cast<size_t>(natm) + 1, 0);
  for (int a : sel) flag[static_cast<size_t>(a)] = 1;
  std::vector<std::vector<int>> rows(static_cast<size_t>(natm) + 1);
  float c2 = cutoff * cutoff;
  for (int i = 1; i <= natm; ++i)
    for (int j = i + 1; j <= natm; ++j) {
      if (!flag[static_cast<size_t>(i)] && !flag[static_cast<size_t>(j)]) continue;
      float dx = x[j - 1] - x[i - 1], dy = y[j - 1] - y[i - 1], dz = z[j - 1] - z[i - 1];
      float d2 = dx * dx + dy * dy + dz * dz;
      if (!(d2 > 0.0f && d2 < c2)) continue;
      rows[static_cast<size_t>(i)].push_back(j);
      rows[static_cast<size_t>(j)].push_back(i);
    }
  return rows;
}

std::vector<std::vector<int>> rows_of(const gbsa_neighbor_list& l) {
  std::vector<std::vector<int>> rows(static_cast<size_t>(l.natm) + 1);
  for (int a = 1; a <= l.natm; ++a)
    for (int k = 1; k <= l.ncontact(a); ++k) rows[static_cast<size_t>(a)].push_back(l.contact(k, a));
  return rows;
}

// Energy data that rebuilds lists when asked.
struct Shift {
  kortest::EnergyData ed;
  void rebuild(bool yes) {
    ed.ed->dynamic_pairs = 1;
    ed.ed->update_dynamic = 0.39f;
    ed.ed->max_shift = yes ? 1.0f : 0.0f;
  }
};

}  // namespace

TEST(Gbsa, IsolatedIonBornEnergyIsTheFormula) {
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {50, 0, 0}});
  auto& mdl = *m.mdl;
  kortest::EnergyData ed;
  ed.ed->coulomb_switch[0] = 12.0f;
  gbsa_neighbor_list list;
  const int32_t types[2] = {1, 2};
  const float charge[2] = {1.0f, -2.0f};
  // rho 1.5 (r = 1.68 stays the Born radius), rho 0.5 (r = 0.56, Born
  // radius clamped to 1.0).
  const float radii[2] = {1.5f, 0.5f}, gammas[2] = {0.005f, 0.0072f};
  const int32_t inds[2] = {1, 2};
  float dx[2] = {9, 9}, dy[2] = {9, 9}, dz[2] = {9, 9};
  int ierr = 0;
  float e = e_gbsa_module::e_gbsa(true, m.x(), m.y(), m.z(), dx, dy, dz, 2, types, inds, 2, charge, *ed.ed, radii,
                                  gammas, 8.0f, 2, mdl, list, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(list.ncontact(1), 0);
  float r1 = 1.12f * 1.5f, r2 = 1.12f * 0.5f, q6 = std::pow(r2 / 1.0f, 6.0f);
  double self = 0.5 * kC1 * (1.0 / r1 + 4.0 / 1.0);
  double nonpolar = 0.005 * 12.56637 * (r1 + 0.5) * (r1 + 0.5) + 0.0072 * 12.56637 * (r2 + 0.5) * (r2 + 0.5) * q6;
  EXPECT_NEAR(e, self + nonpolar, 1e-4 * std::fabs(self));
  // The self term is 0.4936 of the textbook Born energy -(332.05/2)(1 - 1/78.3)
  // q^2 / R, as the term's constants give it.
  EXPECT_NEAR(0.5 * kC1 / (-166.02691 * (1.0 - 1.0 / 78.3)), 0.4936, 1e-4);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(dx[k], 0.0f);
  // Without derivatives the outputs stay and the energy is the same.
  dx[0] = 9;
  float e2 = e_gbsa_module::e_gbsa(false, m.x(), m.y(), m.z(), dx, dy, dz, 2, types, inds, 2, charge, *ed.ed, radii,
                                   gammas, 8.0f, 2, mdl, list, ierr);
  EXPECT_EQ(e2, e);
  EXPECT_EQ(dx[0], 9.0f);
  // A selected pseudo atom (an index above the real atoms) takes no part.
  const int32_t with_pseudo[3] = {1, 2, 3};
  float px[3], py[3], pz[3];
  float e3 = e_gbsa_module::e_gbsa(true, m.x(), m.y(), m.z(), px, py, pz, 2, types, with_pseudo, 3, charge, *ed.ed,
                                   radii, gammas, 8.0f, 2, mdl, list, ierr);
  EXPECT_EQ(e3, e);
  EXPECT_EQ(px[2], 0.0f);
  // An atom without a type (selected or not): message 203, energy 0, the
  // list untouched.
  const int32_t untyped[2] = {1, 0};
  kortest::LogCapture log;
  list.ncontact(1) = 77;
  float e4 = e_gbsa_module::e_gbsa(true, m.x(), m.y(), m.z(), dx, dy, dz, 2, untyped, inds, 1, charge, *ed.ed, radii,
                                   gammas, 8.0f, 2, mdl, list, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(e4, 0.0f);
  EXPECT_EQ(list.ncontact(1), 77);
  EXPECT_EQ(kortest::message_numbers(log, "e_gbsa"), std::vector<int>{203});
}

TEST(Gbsa, NeighbourListEqualsBruteForceAndBornRadiiStayInBounds) {
  kortest::RealNonbonded r;
  ASSERT_TRUE(r.ok);
  auto& mdl = r.mdl();
  int natm = mdl.cd.natm;
  std::vector<int> sel;
  for (int a = 1; a <= natm; ++a)
    if (a % 3 != 0 && mdl.cd.iresatm(a) > 40) sel.push_back(a);
  Shift s;
  gbsa_neighbor_list list;
  e_gbsa_module::build_neighbor_list(natm, static_cast<int>(sel.size()), sel.data(), r.m.x(), r.m.y(), r.m.z(), list,
                                     9.0f, *s.ed.ed);
  EXPECT_EQ(list.natm, natm);
  EXPECT_EQ(list.maxcontact, 500);
  auto expect = brute_force(natm, sel, r.m.x(), r.m.y(), r.m.z(), 9.0f);
  EXPECT_EQ(rows_of(list), expect);
  // Born radii of the selected atoms with the shipped solvation radii.
  std::vector<float> rad(static_cast<size_t>(natm)), born(static_cast<size_t>(natm), 1.0f);
  const float element_radius[5] = {1.70f, 1.55f, 1.52f, 1.80f, 1.70f};
  for (int a = 1; a <= natm; ++a) {
    char e = mdl.cd.atmnam(a).view()[0];
    int k = e == 'C' ? 0 : e == 'N' ? 1 : e == 'O' ? 2 : e == 'S' ? 3 : 4;
    rad[static_cast<size_t>(a - 1)] = 1.12f * element_radius[k];
  }
  e_gbsa_module::calculate_born_radii(list, natm, sel.data(), static_cast<int>(sel.size()), rad.data(), r.m.x(),
                                      r.m.y(), r.m.z(), born.data());
  int buried = 0;
  for (int a = 1; a <= natm; ++a) {
    float b = born[static_cast<size_t>(a - 1)];
    EXPECT_GE(b, 1.0f);
    EXPECT_LE(b, 50.0f);
    if (std::find(sel.begin(), sel.end(), a) == sel.end()) {
      EXPECT_EQ(b, 1.0f);
    }
    if (b > 2.0f * rad[static_cast<size_t>(a - 1)]) ++buried;
  }
  EXPECT_GT(buried, 100) << "descreening makes buried atoms' radii larger";
  // Kept while no rebuild is due, even for another selection; rebuilt when
  // one is; sized anew for another atom count.
  std::vector<int> one = {sel.front()};
  e_gbsa_module::build_neighbor_list(natm, 1, one.data(), r.m.x(), r.m.y(), r.m.z(), list, 9.0f, *s.ed.ed);
  EXPECT_EQ(rows_of(list), expect);
  s.rebuild(true);
  e_gbsa_module::build_neighbor_list(natm, 1, one.data(), r.m.x(), r.m.y(), r.m.z(), list, 9.0f, *s.ed.ed);
  EXPECT_EQ(rows_of(list), brute_force(natm, one, r.m.x(), r.m.y(), r.m.z(), 9.0f));
  s.rebuild(false);
  e_gbsa_module::build_neighbor_list(natm - 1, 1, one.data(), r.m.x(), r.m.y(), r.m.z(), list, 9.0f, *s.ed.ed);
  EXPECT_EQ(list.natm, natm - 1);
  EXPECT_EQ(rows_of(list), brute_force(natm - 1, one, r.m.x(), r.m.y(), r.m.z(), 9.0f));
}

TEST(Gbsa, NeighbourListEdgesAndGrowth) {
  // Coincident atoms and atoms exactly at the cut-off are no neighbours; two
  // unselected atoms never pair.
  float x[4] = {0, 0, 3, 10}, y[4] = {0, 0, 4, 10}, z[4] = {0, 0, 0, 10};
  Shift s;
  gbsa_neighbor_list list;
  std::vector<int> sel = {1};
  e_gbsa_module::build_neighbor_list(4, 1, sel.data(), x, y, z, list, 5.0f, *s.ed.ed);
  EXPECT_EQ(rows_of(list), (std::vector<std::vector<int>>{{}, {}, {}, {}, {}}));
  x[3] = 1.0f, y[3] = 0.0f, z[3] = 0.0f;  // atom 4 next to atoms 1 and 2
  s.rebuild(true);
  e_gbsa_module::build_neighbor_list(4, 1, sel.data(), x, y, z, list, 5.0f, *s.ed.ed);
  EXPECT_EQ(rows_of(list), (std::vector<std::vector<int>>{{}, {4}, {}, {}, {1}}));
  // 620 atoms in a 6 A box, a cut-off of 20 A: every atom gains its 501st
  // neighbour, and the slots rise from 500 to 750.
  const int n = 620;
  std::vector<float> bx(n), by(n), bz(n);
  rand_state st;
  ranlib_routines::init_rand_state(st);
  for (int a = 0; a < n; ++a) {
    bx[a] = 6.0f * ranlib_routines::ran3(st);
    by[a] = 6.0f * ranlib_routines::ran3(st);
    bz[a] = 6.0f * ranlib_routines::ran3(st);
  }
  std::vector<int> all(n);
  for (int a = 0; a < n; ++a) all[a] = a + 1;
  gbsa_neighbor_list big;
  e_gbsa_module::build_neighbor_list(n, n, all.data(), bx.data(), by.data(), bz.data(), big, 20.0f, *s.ed.ed);
  EXPECT_EQ(big.maxcontact, 750);
  EXPECT_EQ(big.ncontact(1), n - 1);
  EXPECT_EQ(big.contact(501, 1), 502);
  EXPECT_EQ(rows_of(big), brute_force(n, all, bx.data(), by.data(), bz.data(), 20.0f));
  // A list sized for another atom count starts again at 500 slots.
  e_gbsa_module::build_neighbor_list(3, 3, all.data(), bx.data(), by.data(), bz.data(), big, 1.0f, *s.ed.ed);
  EXPECT_EQ(big.maxcontact, 500);
}

TEST(Gbsa, PairWindowAndAGradientWithConstantBornRadii) {
  // Charged pairs are counted from d^2 = 7.0 up to the first Coulomb
  // switching distance, with no smoothing.
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {0, 0, 0}});
  auto& mdl = *m.mdl;
  mdl.rsr.npairs = mdl.rsr.maxpairs = 1;
  alloc_routines::amaxrestraints(mdl.rsr);
  mdl.rsr.iapairs(1, 1) = 1;
  mdl.rsr.iapairs(2, 1) = 2;
  const float q[2] = {0.5f, -0.5f}, born[2] = {1.5f, 2.0f}, sw[2] = {6.0f, 7.0f};
  const int32_t inds[2] = {1, 2};
  float dx[2], dy[2], dz[2];
  auto polar = [&](float d) {
    m.x()[1] = d;
    float e = 0.0f;
    e_gbsa_module::stillgb(false, mdl, m.x(), m.y(), m.z(), e, dx, dy, dz, 2, inds, 2, born, q, sw);
    return e;
  };
  float self = 0.5f * kC1 * (0.25f / 1.5f + 0.25f / 2.0f);
  float lo = std::sqrt(7.0f);
  while (lo * lo < 7.0f) lo = std::nextafter(lo, 10.0f);
  EXPECT_FLOAT_EQ(polar(std::nextafter(lo, 0.0f)), self);
  EXPECT_NE(polar(lo), self);
  EXPECT_NE(polar(6.0f), self);
  EXPECT_FLOAT_EQ(polar(6.001f), self);
  // Its gradient on the two atoms.
  m.x()[1] = 4.0f;
  float e_mid = 0.0f;
  e_gbsa_module::stillgb(true, mdl, m.x(), m.y(), m.z(), e_mid, dx, dy, dz, 2, inds, 2, born, q, sw);
  auto pair_energy = [](double d, double qq, double p) {  // the pair terms in double precision
    return -161.786118 * qq / std::sqrt(d * d + p * std::exp(-d * d * 0.25 / p)) + 166.026917 * qq / d;
  };
  double fd = (pair_energy(4.0 + 1e-6, -0.25, 3.0) - pair_energy(4.0 - 1e-6, -0.25, 3.0)) / 2e-6;
  EXPECT_NEAR(dx[1], fd, 1e-4 * std::fabs(fd));
  EXPECT_FLOAT_EQ(dx[0], -dx[1]);
  float d = 4.0f, p = 3.0f, e = std::exp(-(d * d * 0.25f) / p);
  float expect = self + kC1 * 0.5f * -0.5f / std::sqrt(d * d + p * e) + 166.026917f * 0.5f * -0.5f / d;
  EXPECT_NEAR(polar(d), expect, 1e-5);
  // A zero charge: no pair term.
  const float q0[2] = {0.5f, 0.0f};
  float e0 = 0.0f;
  e_gbsa_module::stillgb(false, mdl, m.x(), m.y(), m.z(), e0, dx, dy, dz, 2, inds, 2, born, q0, sw);
  EXPECT_FLOAT_EQ(e0, 0.5f * kC1 * 0.25f / 1.5f);

  // On a real structure: the gradient is that of the energy with the Born
  // radii held at their values (central differences of the polar energy at
  // fixed radii agree); the full energy, whose Born radii move with the
  // atoms, has a different derivative, which the term does not give.
  kortest::RealNonbonded r;
  ASSERT_TRUE(r.ok);
  auto& real = r.mdl();
  r.ed.ed->contact_shell = 10.0f;
  r.ed.ed->dynamic_pairs = 1;
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);
  r.ed.ed->contact_shell = 10.0f;
  int ierr = 0;
  // The pair list (no term of an evaluation here would read it).
  nonb_pairs_routines::getpairs(*r.ed.ed, r.pairs_routine, r.m.x(), r.m.y(), r.m.z(), real.cd.natm,
                                real.cd.iresatm.data(), real.cd.iatmr1.data(), real.seq.nres, r.esel, real.rsr, real,
                                ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_GT(real.rsr.npairs, 0);
  int natm = real.cd.natm;
  std::vector<int> sel;
  for (int a = 2000; a <= 2100; ++a) sel.push_back(a);
  int nsel = static_cast<int>(sel.size());
  std::vector<float> radii(40), gammas(40, 0.005f);
  for (int t = 0; t < 40; ++t) radii[static_cast<size_t>(t)] = r.refs.type_name[static_cast<size_t>(t)][0] == 'H' ? 1.2f : 1.7f;
  // The pair window reaching beyond the (fixed) pair list: no pair crosses
  // its unsmoothed end while the differences are taken.
  Shift s;
  s.ed.ed->coulomb_switch[0] = 20.0f;
  gbsa_neighbor_list list;
  std::vector<float> gx(static_cast<size_t>(nsel)), gy(gx), gz(gx);
  float e_all = e_gbsa_module::e_gbsa(true, r.m.x(), r.m.y(), r.m.z(), gx.data(), gy.data(), gz.data(), natm,
                                      real.iatttyp.data(), sel.data(), nsel, real.charge.data(), *s.ed.ed,
                                      radii.data(), gammas.data(), 8.0f, 40, real, list, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_TRUE(std::isfinite(e_all));
  std::vector<float> rad(static_cast<size_t>(natm)), fixed(static_cast<size_t>(natm), 1.0f);
  for (int a = 0; a < natm; ++a) rad[static_cast<size_t>(a)] = 1.12f * radii[static_cast<size_t>(real.iatttyp(a + 1) - 1)];
  e_gbsa_module::calculate_born_radii(list, natm, sel.data(), nsel, rad.data(), r.m.x(), r.m.y(), r.m.z(),
                                      fixed.data());
  std::vector<float> fx(static_cast<size_t>(natm)), fy(fx), fz(fx);
  for (int k = 0; k < nsel; ++k) {
    int a = sel[static_cast<size_t>(k)] - 1;
    fx[static_cast<size_t>(a)] = gx[static_cast<size_t>(k)];
    fy[static_cast<size_t>(a)] = gy[static_cast<size_t>(k)];
    fz[static_cast<size_t>(a)] = gz[static_cast<size_t>(k)];
  }
  std::vector<float> bx(static_cast<size_t>(nsel)), by(bx), bz(bx);
  // The energy at fixed Born radii, summed in double precision here.
  auto frozen = [&]() {
    double e = 0.0;
    for (int a : sel) {
      double qa = real.charge(a);
      if (qa != 0.0) e += 0.5 * -161.786118 * qa * qa / fixed[static_cast<size_t>(a - 1)];
    }
    double s2 = 20.0 * 20.0;
    for (int k = 1; k <= real.rsr.npairs; ++k) {
      int i = real.rsr.iapairs(1, k), j = real.rsr.iapairs(2, k);
      double qq = static_cast<double>(real.charge(i)) * real.charge(j);
      if (qq == 0.0) continue;
      double dx = r.m.x()[i - 1] - static_cast<double>(r.m.x()[j - 1]);
      double dy = r.m.y()[i - 1] - static_cast<double>(r.m.y()[j - 1]);
      double dz = r.m.z()[i - 1] - static_cast<double>(r.m.z()[j - 1]);
      double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 < 7.0 || d2 > s2) continue;
      e += pair_energy(std::sqrt(d2), qq,
                       static_cast<double>(fixed[static_cast<size_t>(i - 1)]) * fixed[static_cast<size_t>(j - 1)]);
    }
    return e;
  };
  auto full = [&]() {
    int e2 = 0;
    return static_cast<double>(e_gbsa_module::e_gbsa(false, r.m.x(), r.m.y(), r.m.z(), bx.data(), by.data(),
                                                     bz.data(), natm, real.iatttyp.data(), sel.data(), nsel,
                                                     real.charge.data(), *s.ed.ed, radii.data(), gammas.data(), 8.0f,
                                                     40, real, list, e2));
  };
  std::vector<int> probe;
  for (int a = 2003; a <= 2100; a += 9)
    if (real.charge(a) != 0.0f) probe.push_back(a);
  ASSERT_GE(probe.size(), 4u);
  double gnorm = 0;
  double err_frozen = kortest::gradient_error(frozen, r.m.x(), r.m.y(), r.m.z(), fx.data(), fy.data(), fz.data(),
                                              probe, 2e-3f, &gnorm);
  double err_full =
      kortest::gradient_error(full, r.m.x(), r.m.y(), r.m.z(), fx.data(), fy.data(), fz.data(), probe, 2e-3f);
  EXPECT_GT(gnorm, 1.0);
  EXPECT_LT(err_frozen, 2e-3);
  EXPECT_GT(err_full, 10.0 * err_frozen) << "the Born radii's own dependence on the coordinates is left out";
}

TEST(Gbsa, SolvationLibraryErrors) {
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  kortest::set_atom_types(*libs, {"CT1", "NH1", "O"}, {1, 1, 1}, {-0.1f, -0.1f, -0.1f}, {1, 1, 1});
  float radii[3], gammas[3];
  auto read = [&](const std::string& text, int column) {
    kortest::TempFile f(text);
    int ierr = 0;
    kor_gbsa_read_library(f.path().c_str(), radii, gammas, column, *libs, ierr);
    return ierr;
  };
  const std::string good = "# comment\n2\nCT1 1.7 0.005 0.01\n# inside\nNH1 1.55 0.005 -0.02\nO 1.52 0.005 -0.03\n";
  EXPECT_EQ(read(good, 2), 0);
  EXPECT_FLOAT_EQ(radii[1], 1.55f);
  EXPECT_FLOAT_EQ(gammas[2], -0.03f);
  struct Case {
    std::string text;
    int column, message;
  };
  const std::vector<Case> cases = {
      {good, 0, 229},
      {good, 3, 229},
      {good + "S 1.8 0.005 0.02\n", 1, 223},
      {"2\nCT1 1.7 0.005 0.01\nNH1 1.55 0.005 -0.02\n", 1, 628},
      {"2\nCT1 1.7 0.005 0.01\nO 1.52 0.005 -0.03\nNH1 1.55 0.005 -0.02\n", 1, 630},
  };
  for (const auto& c : cases) {
    kortest::LogCapture log;
    EXPECT_EQ(read(c.text, c.column), 1) << c.message;
    EXPECT_NE(log.joined().find("_" + std::to_string(c.message) + "E>"), std::string::npos) << log.joined();
  }
  {
    kortest::LogCapture log;
    int ierr = 0;
    kor_gbsa_read_library("/nonexistent/solv.lib", radii, gammas, 1, *libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_FALSE(log.joined().empty());
  }
  {
    kortest::LogCapture log;
    EXPECT_EQ(read("2\nCT1 1.7 0.005 x\n", 1), 1);
  }
  memory_libraries::free_libraries(libs);
}

TEST(Gbsa, TheEnergyTermThroughTheObjectiveFunction) {
  kortest::RealNonbonded r;
  ASSERT_TRUE(r.ok);
  // The shipped solvation library lists the radii library's types, which
  // the reference model uses.
  std::string shipped = kortest::source_dir() + "/korlib/solv.lib";
  std::string text;
  {
    kor_file* fh = kor_file_open(shipped.c_str(), "r");
    ASSERT_NE(fh, nullptr);
    char buf[512];
    while (std::fgets(buf, sizeof buf, fh->fp)) text += buf;
    int e = 0;
    kor_file_close(fh, &e);
  }
  auto* copy = new kortest::TempFile(text);
  kor_gbsa_create(r.ed.ed, 0, 34, copy->path().c_str(), 1, 8.0f);  // nothing read yet
  r.ed.ed->contact_shell = -999.0f;
  r.ed.ed->coulomb_switch[0] = 7.5f;
  r.ed.ed->coulomb_switch[1] = 8.0f;
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);
  r.ed.ed->contact_shell = -999.0f;
  ASSERT_EQ(r.prepare(), 0);
  EXPECT_EQ(r.ed.ed->contact_shell, 8.0f) << "the term's cut-off is the contact shell";
  EXPECT_TRUE(r.ed.ed->dynamic_pairs);
  int ierr = 0;
  float e1 = r.eval(true, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NE(r.groups[33], 0.0f);
  EXPECT_EQ(e1, r.groups[33]);
  EXPECT_LT(e1, 0.0f);
  // Read once: the same libraries need no file any more.
  delete copy;
  float e2 = r.eval(false, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(e2, e1);
  // Another libraries object reloads from the (now missing) file and fails.
  memory_libraries::libraries* other = memory_libraries::new_libraries();
  kortest::set_atom_types(*other, r.refs.type_name, r.refs.radius, r.refs.eps, r.refs.rmin);
  std::swap(r.libs, other);
  kortest::LogCapture log;
  r.eval(false, false, ierr);
  EXPECT_EQ(ierr, 1);
  std::swap(r.libs, other);
  memory_libraries::free_libraries(other);
  // Deleting the term releases its neighbour list and record.
  kor_energy_term_del(r.ed.ed, 0);
  EXPECT_EQ(r.ed.ed->user_terms, nullptr);
}
