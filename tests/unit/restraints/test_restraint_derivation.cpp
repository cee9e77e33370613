// Restraint derivation: template weights, restraint widths, mode
// compression, stereochemical restraints with parameters made from geometry,
// the options of the restraint-generation command and the helix, strand and
// sheet restraints.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/restraints/make_restraints_module.h"
#include "common/residues_common.h"
#include "common/sigma_common.h"
#include "derived_fixtures.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_mdt_library.h"
#include "memory/memory_model.h"
#include "memory/memory_parameters.h"
#include "memory/memory_state_optimizer.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/restraints/r_stereo_module.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/restraints/secondary_structure_routines.h"
#include "routines/records/selection_routines.h"
#include "test_support.h"

namespace rr = restraint_routines;
using memory_restraints::restraints;

namespace {

// Header word w (1-based) and parameter p (1-based) of restraint r.
int hw(const restraints& s, int r, int w) { return s.itcsr(s.ispec(r) + w - 1); }
float par(const restraints& s, int r, int p) { return s.pcsr(s.ipcsr(r) + p - 1); }
int atm(const restraints& s, int r, int k) { return s.indatm(s.iatm(r) + k - 1); }

// Appends a multiple Gaussian of the given weights, means and deviations as
// the last restraint.
void push_multigauss(restraints& s, const std::vector<float>& w, const std::vector<float>& m,
                     const std::vector<float>& sd) {
  const int n = static_cast<int>(w.size());
  std::vector<float> p = w;
  p.insert(p.end(), m.begin(), m.end());
  p.insert(p.end(), sd.begin(), sd.end());
  const int32_t atoms[2] = {1, 2};
  rr::addone(s, atoms, 2, p.data(), 3 * n, 4, n, 1, 9);
}

struct Set {
  restraints rsr;
  Set() {
    memory_restraints::init_restraints(rsr);
    memory_restraints::alloc_restraints(rsr);
  }
  ~Set() { memory_restraints::dealloc_restraints(rsr); }
};

}  // namespace

TEST(TemplateWeights, IdentityAndLocalSimilarityCases) {
  kortest::Initialized init;
  int ierr = -1;
  float w[2] = {-1.0f, -1.0f};
  const float x[2] = {0.5f, 0.25f};
  rr::wghts1(x, w, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(w[0], 0.74350935f);
  EXPECT_FLOAT_EQ(w[1], 0.25649065f);
  const float xl[2] = {0.0f, 1.0f};
  rr::wghts1l(xl, w, 2, ierr);
  EXPECT_FLOAT_EQ(w[0], 0.96274787f);
  EXPECT_FLOAT_EQ(w[1], 0.037252065f);
  // No template: nothing written, no error.
  float keep[1] = {7.0f};
  rr::wghts1(x, keep, 0, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(keep[0], 7.0f);
  // All identities 0: message 396 and the flag, weights untouched.
  kortest::LogCapture cap;
  const float zero[2] = {0.0f, 0.0f};
  rr::wghts1(zero, keep, 1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(keep[0], 7.0f);
  EXPECT_NE(cap.joined().find("396"), std::string::npos);
  // Mixed class distributions and the defaults without templates.
  const float pdf[2 * 3] = {0.2f, 0.6f, 0.8f, 0.4f, 0.0f, 0.0f};  // (t, c) column-major, ld 2
  const float wt[2] = {0.5f, 0.5f};
  const float def[2] = {0.9f, 0.1f};
  float modes[2];
  rr::weights2(modes, 3, wt, pdf, 2, 2, def, 2);
  EXPECT_FLOAT_EQ(modes[0], 0.4f);
  EXPECT_FLOAT_EQ(modes[1], 0.6f);
  rr::weights2(modes, 3, wt, pdf, 0, 2, def, 2);
  EXPECT_EQ(modes[0], 0.9f);
  EXPECT_EQ(modes[1], 0.1f);
}

TEST(RestraintWidths, PolynomialModelsAndFloor) {
  kortest::Initialized init;
  sigma_common_t saved = sigma_common;
  // Only the models set here: another case of the process may have read
  // the installation's width models.
  sigma_common = sigma_common_t{};
  sigma_common.nmod = 3;
  sigma_common.nx[0] = 3;
  sigma_common.na[0] = 4;
  const float a1[4] = {0.5f, 1.0f, 2.0f, 3.0f};
  for (int k = 0; k < 4; ++k) sigma_common.a[0][k] = a1[k];
  sigma_common.nx[2] = 4;
  sigma_common.na[2] = 5;
  const float a3[5] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f};  // the capped gap variable alone
  for (int k = 0; k < 5; ++k) sigma_common.a[2][k] = a3[k];
  const float c1[2] = {0.1f, 0.5f}, c2[3] = {0.0f, 0.0f, 0.0f};
  struct Case {
    int model;
    float d, s, f, g;
    float c1a;
    float expect;
  } cases[] = {
      {1, 10.0f, 50.0f, 0.4f, 2.0f, 0.1f, 3.15f},  // x = (0.4, 0.5, 1.0), gap term 1.2
      {1, 10.0f, 50.0f, 0.4f, 4.0f, 0.1f, 2.55f},  // no gap term
      {3, 10.0f, 50.0f, 0.4f, 25.0f, 0.1f, 0.1f + 0.5f * 2.0f},  // x1 = 0.1 min(25, 20)
      {7, 10.0f, 50.0f, 0.4f, 2.0f, 0.3f, 0.3f},
      {7, 10.0f, 50.0f, 0.4f, 2.0f, 0.0f, 0.001f},
  };
  for (const Case& c : cases) {
    float sd = -1.0f;
    const float g = c.g, ga = 0.0f, gb = 0.0f;
    const float cc1[2] = {c.c1a, c1[1]};
    int ierr = -1;
    rr::stdevs(&c.d, &c.s, &c.f, &g, &ga, &gb, &sd, 1, c.model, cc1, c2, ierr);
    EXPECT_EQ(ierr, 0) << c.model;
    EXPECT_FLOAT_EQ(sd, c.expect) << c.model << " g " << c.g;
  }
  // Gap coefficients (u, 0, c) add 2u for models 3 to 6.
  {
    const float d = 10.0f, s = 50.0f, f = 0.4f, g = 25.0f, ga = 0.0f, gb = 0.0f;
    const float c2u[3] = {0.25f, 0.0f, 3.0f};
    float sd = 0.0f;
    int ierr = -1;
    rr::stdevs(&d, &s, &f, &g, &ga, &gb, &sd, 1, 3, c1, c2u, ierr);
    EXPECT_FLOAT_EQ(sd, 0.1f + 0.5f * 2.0f + 0.5f);
  }
  // A model without a line of the file, a model number outside 1..7, and a
  // coefficient count that fits no polynomial.
  kortest::LogCapture cap;
  for (int m : {2, 8}) {
    const float d = 1.0f, s = 1.0f, f = 1.0f, g = 1.0f;
    float sd = 0.0f;
    int ierr = 0;
    rr::stdevs(&d, &s, &f, &g, &g, &g, &sd, 1, m, c1, c2, ierr);
    EXPECT_EQ(ierr, 1) << m;
  }
  EXPECT_EQ(kortest::message_numbers(cap, "stdev"), (std::vector<int>{399}));
  EXPECT_EQ(kortest::message_numbers(cap, "stdevs"), (std::vector<int>{235}));
  // Two variables, six coefficients: a1 + a2 x1 + a3 x2 + a4 x1^2 + a5 x1 x2 + a6 x2^2.
  const float x[2] = {2.0f, 3.0f};
  const float a6[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  int ierr = -1;
  EXPECT_FLOAT_EQ(rr::stdev(x, 2, a6, 6, ierr), 1.0f + 2.0f + 3.0f + 4.0f + 6.0f + 9.0f);
  sigma_common = saved;
}

TEST(ModeCompression, MultipleGaussianCases) {
  kortest::Initialized init;
  struct Case {
    std::vector<float> w, m, sd;
    float threshold;
    int form, modes;
    std::vector<float> params;  // after compression
  } cases[] = {
      // One mode: kept, weight normalised to 1.
      {{0.5f}, {3.0f}, {0.2f}, 0.0f, 4, 1, {1.0f, 3.0f, 0.2f}},
      {{0.6f, 0.3f, 0.00005f}, {1.0f, 2.0f, 3.0f}, {0.1f, 0.1f, 0.1f}, 0.0f, 4, 2,
       {0.6f / 0.9f, 0.3f / 0.9f, 1.0f, 2.0f, 0.1f, 0.1f}},
      {{0.5f, 0.05f}, {1.0f, 2.0f}, {0.1f, 0.1f}, 0.2f, 3, 1, {1.0f, 0.1f}},
      {{0.4f, 0.4f}, {1.0f, 1.00005f}, {0.1f, 0.10005f}, 0.0f, 3, 1, {1.0f, 0.1f}},
      {{0.5f, 0.5f}, {-999.0f, 2.0f}, {0.1f, 0.3f}, 0.0f, 3, 1, {2.0f, 0.3f}},
      // Modes that already sum to less than 1 (probability beyond the classes).
      {{0.3f, 0.3f}, {1.0f, 2.0f}, {0.1f, 0.1f}, 0.0f, 4, 2, {0.5f, 0.5f, 1.0f, 2.0f, 0.1f, 0.1f}},
  };
  for (const Case& c : cases) {
    Set set;
    push_multigauss(set.rsr, c.w, c.m, c.sd);
    int kept = -1, ierr = -1;
    rr::rmbasis(c.threshold, kept, set.rsr, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(kept, 1);
    EXPECT_EQ(hw(set.rsr, 1, 1), c.form);
    EXPECT_EQ(hw(set.rsr, 1, 2), c.modes);
    EXPECT_EQ(hw(set.rsr, 1, 6), static_cast<int>(c.params.size()));
    EXPECT_EQ(set.rsr.nprmcsr, static_cast<int>(c.params.size()));
    for (size_t k = 0; k < c.params.size(); ++k) EXPECT_FLOAT_EQ(par(set.rsr, 1, static_cast<int>(k) + 1), c.params[k]);
  }
  // No mode survives: the restraint is taken out and the counts return.
  Set set;
  push_multigauss(set.rsr, {0.5f}, {1.0f}, {0.1f});
  const int ncsr = set.rsr.ncsr, ntcsr = set.rsr.ntcsr, npar = set.rsr.nprmcsr, natm = set.rsr.natmcsr;
  push_multigauss(set.rsr, {0.00001f, 0.00002f}, {1.0f, 2.0f}, {0.1f, 0.2f});
  int kept = -1, ierr = -1;
  rr::rmbasis(0.0f, kept, set.rsr, ierr);
  EXPECT_EQ(kept, 0);
  EXPECT_EQ(set.rsr.ncsr, ncsr);
  EXPECT_EQ(set.rsr.ntcsr, ntcsr);
  EXPECT_EQ(set.rsr.nprmcsr, npar);
  EXPECT_EQ(set.rsr.natmcsr, natm);
}

TEST(ModeCompression, BinormalFourModesToTwo) {
  kortest::Initialized init;
  Set set;
  const int32_t atoms[8] = {1, 2, 3, 4, 2, 3, 4, 5};
  std::vector<float> p = {0.5f, 0.00001f, 0.3f, 0.0f};  // weights
  for (int k = 1; k <= 4; ++k) p.insert(p.end(), {k * 1.0f, k * -1.0f});
  for (int k = 1; k <= 4; ++k) p.insert(p.end(), {k * 0.1f, k * 0.2f});
  for (int k = 1; k <= 4; ++k) p.push_back(k * 0.01f);
  rr::addone(set.rsr, atoms, 8, p.data(), 24, 9, 4, 4, 25);
  int kept = -1, ierr = -1;
  rr::rmbasis(0.0f, kept, set.rsr, ierr);
  ASSERT_EQ(kept, 1);
  EXPECT_EQ(hw(set.rsr, 1, 1), 9);
  EXPECT_EQ(hw(set.rsr, 1, 2), 2);
  EXPECT_EQ(hw(set.rsr, 1, 8), 2);
  EXPECT_EQ(hw(set.rsr, 1, 6), 12);
  const float want[12] = {0.625f, 0.375f, 1.0f, -1.0f, 3.0f, -3.0f, 0.1f, 0.2f, 0.3f, 0.6f, 0.01f, 0.03f};
  for (int k = 0; k < 12; ++k) EXPECT_FLOAT_EQ(par(set.rsr, 1, k + 1), want[k]) << k;
}

namespace {

// Two cysteines joined by a disulfide, with CHARMM atom types, a topology
// and a small parameter library in the libraries.
struct Cystine : ::testing::Test {
  kortest::InstalledLibs libs;
  memory_model::model* mdl = memory_model::new_model();
  memory_state_optimizer::energy_selection sel;
  // Atoms: 1 N, 2 CA, 3 C, 4 O, 5 CB, 6 SG of residue 1; 7..12 of residue 2.
  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    std::vector<kortest::built_residue> res;
    for (int r = 0; r < 2; ++r) {
      const float o = 3.8f * r;
      res.push_back({"CYS",
                     {{"N", o + 0.0f, 0.0f, 0.0f},
                      {"CA", o + 1.45f, 0.0f, 0.0f},
                      {"C", o + 2.0f, 1.4f, 0.0f},
                      {"O", o + 1.3f, 2.4f, 0.0f},
                      {"CB", o + 2.0f, -0.8f, 1.2f},
                      {"SG", o + 1.2f + 0.8f * r, -0.8f, 2.9f}}});
    }
    kortest::build_model(*mdl, *libs, res);
    const char* types[6] = {"NH1", "CT1", "C", "O", "CT2", "S"};
    for (int a = 1; a <= 12; ++a) mdl->iatttyp(a) = atom_residue_routines::iacrmtyp(types[(a - 1) % 6], *libs);
    auto& t = mdl->mtop;
    const int bonds[11][2] = {{1, 2}, {2, 3}, {3, 4}, {2, 5}, {5, 6}, {7, 8}, {8, 9}, {9, 10}, {8, 11}, {11, 12}, {3, 7}};
    t.nbnd = t.maxbnd = 12;
    t.nang = t.maxang = 2;
    t.ndih = t.maxdih = 2;
    t.nimp = t.maximp = 1;
    memory_model_topology::alloc_model_topology(t, mdl->cd.maxatm);
    for (int k = 0; k < 11; ++k) {
      t.iatb(1, k + 1) = bonds[k][0];
      t.iatb(2, k + 1) = bonds[k][1];
    }
    t.iatb(1, 12) = 6;
    t.iatb(2, 12) = 12;
    const int ang[2][3] = {{5, 6, 12}, {1, 2, 3}};
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 3; ++i) t.iata(i + 1, k + 1) = ang[k][i];
    const int dih[2][4] = {{5, 6, 12, 11}, {1, 2, 3, 7}};
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 4; ++i) t.iatd(i + 1, k + 1) = dih[k][i];
    const int imp[4] = {3, 2, 7, 4};
    for (int i = 0; i < 4; ++i) t.iati(i + 1, 1) = imp[i];
    // Parameters: bonds NH1-CT1, C-CT1 (stored reversed), C-O, S-S; angle
    // CT2-S-S; three CT2-S-S-CT2 terms and two wildcard X-CT1-C-X and
    // X-C-CT1-X; the improper C-CT1-NH1-O.
    auto& p = (*libs).prm;
    p.nbnd = p.maxbnd = 4;
    p.nang = p.maxang = 1;
    p.ndih = p.maxdih = 5;
    p.nimp = p.maximp = 1;
    memory_parameters::alloc_parameters(p, *libs);
    const char* b[4][2] = {{"NH1", "CT1"}, {"C", "CT1"}, {"C", "O"}, {"S", "S"}};
    const float bk[4] = {320.0f, 250.0f, 620.0f, 173.0f}, bl[4] = {1.43f, 1.49f, 1.23f, 2.029f};
    for (int k = 1; k <= 4; ++k) {
      p.bnd(1, k).assign(b[k - 1][0]);
      p.bnd(2, k).assign(b[k - 1][1]);
      p.fbnd(k) = bk[k - 1];
      p.abnd(k) = bl[k - 1];
    }
    p.ang(1, 1).assign("CT2");
    p.ang(2, 1).assign("S");
    p.ang(3, 1).assign("S");
    p.fang(1) = 55.0f;
    p.aang(1) = 109.5f;
    const char* d[5][4] = {{"CT2", "S", "S", "CT2"}, {"CT2", "S", "S", "CT2"}, {"CT2", "S", "S", "CT2"},
                           {"X", "CT1", "C", "X"}, {"X", "C", "CT1", "X"}};
    const int dp[5] = {1, 2, 3, 1, 2};
    const float df[5] = {1.0f, 2.0f, -0.5f, 0.3f, 0.4f}, da[5] = {180.0f, 0.0f, 30.0f, 0.0f, 180.0f};
    for (int k = 1; k <= 5; ++k) {
      for (int i = 1; i <= 4; ++i) p.dih(i, k).assign(d[k - 1][i - 1]);
      p.idih(k) = dp[k - 1];
      p.fdih(k) = df[k - 1];
      p.adih(k) = da[k - 1];
    }
    const char* im[4] = {"C", "CT1", "NH1", "O"};
    for (int i = 1; i <= 4; ++i) p.imp(i, 1).assign(im[i - 1]);
    p.iimp(1) = 0;
    p.fimp(1) = 96.0f;
    p.aimp(1) = 0.0f;
    int all[12];
    for (int a = 0; a < 12; ++a) all[a] = a + 1;
    int ierr = 0;
    selection_routines::new_energy_selection(*mdl, all, 12, sel, ierr);
    ASSERT_EQ(ierr, 0);
  }
  void TearDown() override {
    selection_routines::free_energy_selection(sel);
    memory_model::free_model(mdl);
  }
  int stereo(const bool (&flags)[4], int minsel = 0) {
    int ierr = -1;
    r_stereo_module::r_stereo(flags, minsel, mdl->rsr, mdl->mtop, (*libs).prm, sel.picatm.data(), *mdl, *libs, 10,
                              ierr);
    return ierr;
  }
};

}  // namespace

TEST_F(Cystine, EveryKindMatchedOrMadeFromGeometry) {
  residues_common.icystyp = atom_residue_routines::istr2int("CYS", *libs);
  kortest::LogSwitches sw;
  kor_log_set(1, 1);  // notes
  kortest::LogCapture cap;
  ASSERT_EQ(stereo({true, true, true, true}), 0);
  const restraints& s = mdl->rsr;
  // 12 bonds, 2 angles, 3 + 2 dihedral terms, 1 improper; none picked.
  ASSERT_EQ(s.ncsr, 12 + 2 + 5 + 1);
  EXPECT_EQ(s.nselcsr, 0);
  EXPECT_NE(kortest::squeezed(cap.joined()).find(" 0 20 12 2 5 1"), std::string::npos) << cap.joined();
  // Bonds: exact entries (either direction), entries made from the current
  // length for the three missing type pairs (one message 607 each), the
  // disulfide bond in group 18.
  EXPECT_EQ(kortest::message_numbers(cap, "generate_param_for_rsr").size(), 4u);  // 3 bonds + 1 angle
  EXPECT_EQ((*libs).prm.nbnd, 4 + 3);
  EXPECT_EQ((*libs).prm.nang, 1 + 1);
  for (int r = 1; r <= 12; ++r) {
    EXPECT_EQ(hw(s, r, 1), 3);
    EXPECT_EQ(hw(s, r, 3), 1);
    const int a = atm(s, r, 1), b = atm(s, r, 2);
    EXPECT_EQ(hw(s, r, 4), (a == 6 && b == 12) ? 18 : 1) << r;
    const float d = std::sqrt(std::pow(mdl->cd.x(a) - mdl->cd.x(b), 2.0f) + std::pow(mdl->cd.y(a) - mdl->cd.y(b), 2.0f) +
                              std::pow(mdl->cd.z(a) - mdl->cd.z(b), 2.0f));
    const bool made = (a == 2 && b == 5) || (a == 8 && b == 11) || (a == 5 && b == 6) || (a == 11 && b == 12) ||
                      (a == 3 && b == 7);
    if (r == 4 || r == 5 || r == 11) {
      EXPECT_NEAR(par(s, r, 1), d, 1e-5) << r;  // first of each made type pair
    }
    if (made) {
      EXPECT_NEAR(par(s, r, 2), rr::for2st(300.0f), 1e-6);
    }
  }
  EXPECT_FLOAT_EQ(par(s, 1, 1), 1.43f);
  EXPECT_FLOAT_EQ(par(s, 2, 1), 1.49f);  // C-CT1 stored reversed
  EXPECT_FLOAT_EQ(par(s, 12, 1), 2.029f);
  // Later bonds of a made type pair take the first one's length.
  EXPECT_EQ(par(s, 9, 1), par(s, 4, 1));
  // Angles: CB-SG-SG in group 19 at 109.5 degrees; N-CA-C made.
  EXPECT_EQ(hw(s, 13, 4), 19);
  EXPECT_NEAR(par(s, 13, 1), 1.911136f, 1e-5);
  EXPECT_EQ(hw(s, 14, 4), 2);
  EXPECT_NEAR(par(s, 14, 2), rr::for2st(60.0f), 1e-6);
  // Dihedrals: three exact terms (modalities 1..3, group 20), the wildcard
  // pair only where no exact entry exists (the second matched backwards).
  for (int r = 15; r <= 19; ++r) {
    EXPECT_EQ(hw(s, r, 1), 7);
    EXPECT_EQ(hw(s, r, 4), r <= 17 ? 20 : 3);
  }
  EXPECT_EQ(hw(s, 15, 2), 1);
  EXPECT_EQ(hw(s, 16, 2), 2);
  EXPECT_EQ(hw(s, 17, 2), 3);
  EXPECT_NEAR(par(s, 15, 1), 0.0f, 1e-6);  // 180 + 180 wraps to 0
  EXPECT_FLOAT_EQ(par(s, 17, 2), -0.5f);
  EXPECT_EQ(hw(s, 18, 2), 1);
  EXPECT_EQ(hw(s, 19, 2), 2);
  // Improper: Gaussian of the entry.
  EXPECT_EQ(hw(s, 20, 1), 3);
  EXPECT_EQ(hw(s, 20, 4), 4);
  EXPECT_NEAR(par(s, 20, 2), rr::for2st(96.0f), 1e-6);
}

TEST_F(Cystine, SelectionAndFailures) {
  // Only atoms 1..3 selected: with minimum 2 the bonds and angle of atoms
  // 1-3 and bonds with one selected atom count; with minimum 3 only the
  // wholly selected ones.
  selection_routines::free_energy_selection(sel);
  const int three[3] = {1, 2, 3};
  int ierr = 0;
  selection_routines::new_energy_selection(*mdl, three, 3, sel, ierr);
  ASSERT_EQ(stereo({true, false, false, false}, 3), 0);
  EXPECT_EQ(mdl->rsr.ncsr, 2);  // N-CA and CA-C
  ASSERT_EQ(stereo({true, false, false, false}, 1), 0);
  EXPECT_EQ(mdl->rsr.ncsr, 2 + 5);  // and C-O, CA-CB, C-N(2)
  // An unbuilt atom never makes a parameter: message 885, library unchanged.
  mdl->rsr.ncsr = 0;
  mdl->cd.x(5) = -999.0f;
  const int all[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  selection_routines::free_energy_selection(sel);
  selection_routines::new_energy_selection(*mdl, all, 12, sel, ierr);
  (*libs).prm.nbnd = 4;
  kortest::LogCapture cap;
  EXPECT_EQ(stereo({true, false, false, false}), 1);
  EXPECT_EQ((*libs).prm.nbnd, 4);
  EXPECT_EQ(kortest::message_numbers(cap, "addprm"), (std::vector<int>{885}));
  mdl->cd.x(5) = 2.0f;
  // A bad periodicity or a negative force constant stops with no restraint
  // for the entry.
  struct Bad {
    int kind;
    int period;
    float k;
    int msg;
  } bad[] = {{3, 0, 1.0f, 604}, {3, 7, 1.0f, 604}, {4, 2, 96.0f, 603}, {4, 0, -1.0f, 604}};
  for (const Bad& c : bad) {
    auto& p = (*libs).prm;
    if (c.kind == 3) {
      p.idih(1) = c.period;
      p.fdih(1) = c.k;
    } else {
      p.iimp(1) = c.period;
      p.fimp(1) = c.k;
    }
    mdl->rsr.ncsr = 0;
    mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = 0;
    kortest::LogCapture c2;
    bool f[4] = {false, false, c.kind == 3, c.kind == 4};
    EXPECT_EQ(stereo(f), 1) << c.kind << " " << c.period;
    EXPECT_EQ(kortest::message_numbers(c2, "make_restraint_from_ic"), (std::vector<int>{c.msg}));
    EXPECT_EQ(mdl->rsr.ncsr, 0);
    p.idih(1) = 1;
    p.fdih(1) = 1.0f;
    p.iimp(1) = 0;
    p.fimp(1) = 96.0f;
  }
  // A zero force constant makes no restraint and no error.
  (*libs).prm.fdih(1) = 0.0f;
  mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = 0;
  EXPECT_EQ(stereo({false, false, true, false}), 0);
  EXPECT_EQ(mdl->rsr.ncsr, 2 + 2);
}

namespace {

// The command on the cystine model, with an alignment of the target alone.
struct Command : Cystine {
  memory_alignment::alignment* aln = kortest::new_alignment(1, 10);
  energy_data* edat = memory_energy_data::new_energy_data();
  memory_state_optimizer::energy_selection sels[3];
  io_data io{};
  kor_mdt mdt;
  mdt_library lib;
  void SetUp() override {
    Cystine::SetUp();
    const int all[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    int ierr = 0;
    for (auto& e : sels) selection_routines::new_energy_selection(*mdl, all, 12, e, ierr);
    memory_kor_mdt::init_kor_mdt(mdt);
    memory_mdt_library::init_mdt_library(lib);
  }
  void TearDown() override {
    for (auto& e : sels) selection_routines::free_energy_selection(e);
    memory_kor_mdt::dealloc_kor_mdt(mdt);
    memory_mdt_library::dealloc_mdt_library(lib);
    memory_energy_data::free_energy_data(edat);
    memory_alignment::free_alignment(aln);
    Cystine::TearDown();
  }
  int run(const char* type, const char* weight = "LOCAL") {
    make_restraints_module::settings s;
    s.restraint_type = type;
    s.basis_pdf_weight = weight;
    int ierr = -1;
    make_restraints_module::make_restraints(true, true, true, *aln, mdl->rsr, *edat, sels, *mdl, io, s, *libs, 10,
                                            mdt, lib, ierr);
    return ierr;
  }
};

}  // namespace

TEST_F(Command, RestraintTypesAndPicking) {
  struct Case {
    const char* type;
    const char* weight;
    int ierr;
    int made;
  } cases[] = {
      {"bond angle", "LOCAL", 0, 12 + 2},    // words in any case, only their kinds
      {"STEREO", "GLOBAL", 0, 20},
      {"PHI_DIHEDRAL STEREO", "LOCAL", 0, 20},  // the stereochemical words win
      {"PHI_DIHEDRAL PSI_DIHEDRAL", "LOCAL", 1, 0},
      {"ALL", "LOCAL", 1, 0},
      {"MRFP_BOND", "LOCAL", 0, 0},
      {"NO_SUCH_TYPE", "LOCAL", 1, 0},
      {"STEREO", "", 1, 0},
      {"DISTANCE", "LOCAL", 1, 0},  // the target alone: message 477
  };
  for (const Case& c : cases) {
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    // One restraint picked before the call stays first on the picked list.
    const int32_t a2[2] = {1, 2};
    const float p2[2] = {1.0f, 0.1f};
    rr::addone(mdl->rsr, a2, 2, p2, 2, 3, 1, 1, 9);
    kortest::LogSwitches sw;
    kor_log_set(1, 1);  // notes
    kortest::LogCapture cap;
    EXPECT_EQ(run(c.type, c.weight), c.ierr) << c.type;
    EXPECT_EQ(mdl->rsr.ncsr, 1 + c.made) << c.type;
    if (c.ierr == 0) {
      ASSERT_EQ(mdl->rsr.nselcsr, 1 + c.made) << c.type;
      for (int k = 1; k <= mdl->rsr.nselcsr; ++k) EXPECT_EQ(mdl->rsr.indcsr(k), k);
      const auto msgs = kortest::message_numbers(cap, "make_restraints");
      ASSERT_FALSE(msgs.empty()) << c.type;
      EXPECT_EQ(msgs.back(), 423);
    }
  }
}

TEST_F(Command, OmegaSetupUnpicksPeptidePlanes) {
  // The stereochemical dihedral on O(1) C(1) N(2) CA(2) is unpicked by the
  // peptide-plane step of the omega type, the others stay.
  const int32_t plane[4] = {4, 3, 7, 8}, other[4] = {1, 2, 3, 7};
  const float p[2] = {0.0f, 1.0f};
  rr::addone(mdl->rsr, plane, 4, p, 2, 7, 2, 3, 3);
  rr::addone(mdl->rsr, other, 4, p, 2, 7, 2, 3, 3);
  kortest::LogCapture cap;
  int ierr = -1;
  make_restraints_module::omgdel(mdl->rsr, *mdl, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(mdl->rsr.nselcsr, 1);
  EXPECT_EQ(mdl->rsr.indcsr(1), 2);
  EXPECT_EQ(mdl->rsr.ncsr, 2);
}

namespace {

// A poly-alanine chain of n residues (N, CA, C, O) with its phi and psi atoms.
struct Chain : ::testing::Test {
  kortest::InstalledLibs libs;
  memory_model::model* mdl = memory_model::new_model();
  void make(int n) {
    std::vector<kortest::built_residue> res;
    for (int r = 0; r < n; ++r)
      res.push_back({"ALA", {{"N", 3.8f * r, 0, 0}, {"CA", 3.8f * r + 1, 0, 0}, {"C", 3.8f * r + 2, 0, 0},
                             {"O", 3.8f * r + 2, 1, 0}}});
    kortest::build_model(*mdl, *libs, res);
    memory_array::alloc3int(mdl->idihres, 1, 4, 1, 9, 1, n, false, "test", "idihres");
    for (int r = 1; r <= n; ++r)
      for (int t = 1; t <= 9; ++t) mdl->idihres(1, t, r) = -999;
    for (int r = 1; r <= n; ++r) {
      const int b = 4 * (r - 1);
      if (r > 1) {
        const int phi[4] = {b - 1, b + 1, b + 2, b + 3};
        for (int k = 0; k < 4; ++k) mdl->idihres(k + 1, 2, r) = phi[k];
      }
      if (r < n) {
        const int psi[4] = {b + 1, b + 2, b + 3, b + 5};
        for (int k = 0; k < 4; ++k) mdl->idihres(k + 1, 3, r) = psi[k];
      }
    }
  }
  void TearDown() override { memory_model::free_model(mdl); }
  // Counts of the restraints by (form, group).
  int count(int form, int group) {
    int n = 0;
    for (int r = 1; r <= mdl->rsr.ncsr; ++r) n += hw(mdl->rsr, r, 1) == form && hw(mdl->rsr, r, 4) == group;
    return n;
  }
};

}  // namespace

TEST_F(Chain, HelixStrandAndSheet) {
  ASSERT_EQ(libs.ierr, 0);
  make(40);
  int ierr = -1;
  secondary_structure_routines::r_alpha(10, 20, *mdl, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(count(9, 25), 11);
  int hb = 0, caca = 0, oo = 0, oca = 0;
  for (int r = 1; r <= mdl->rsr.ncsr; ++r) {
    if (hw(mdl->rsr, r, 1) != 3) continue;
    const std::string a(kor::trim_right(mdl->cd.atmnam(atm(mdl->rsr, r, 1))));
    const std::string b(kor::trim_right(mdl->cd.atmnam(atm(mdl->rsr, r, 2))));
    if (a == "O" && b == "N") ++hb;
    if (a == "CA" && b == "CA") ++caca;
    if (a == "O" && b == "O") ++oo;
    if (a == "O" && b == "CA") ++oca;
  }
  EXPECT_EQ(hb, 7);
  EXPECT_EQ(caca, 44);
  EXPECT_EQ(oo, 44);
  EXPECT_EQ(oca, 35);
  EXPECT_EQ(mdl->rsr.nselcsr, mdl->rsr.ncsr);
  // The binormal mode is class A of alanine.
  const int a = static_cast<int>(std::string((*libs).mnchsym, 64).find('A')) + 1;
  const int ala = mdl->seq.irestyp(10);
  EXPECT_EQ(par(mdl->rsr, 1, 2), (*libs).amnch(a, 1, ala));
  // A range outside the model is refused; a reversed helix range makes nothing.
  const int before = mdl->rsr.ncsr;
  secondary_structure_routines::r_alpha(30, 41, *mdl, *libs, ierr);
  EXPECT_EQ(ierr, 1);
  secondary_structure_routines::r_alpha(20, 10, *mdl, *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(mdl->rsr.ncsr, before);
  // A strand downward makes the upward restraints in the opposite order.
  secondary_structure_routines::r_strand(20, 10, *mdl, *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(mdl->rsr.ncsr, before + 11);
  EXPECT_EQ(atm(mdl->rsr, before + 1, 2), mdl->idihres(2, 2, 20));
}

TEST_F(Chain, SheetLadders) {
  ASSERT_EQ(libs.ierr, 0);
  make(40);
  auto N = [](int r) { return 4 * (r - 1) + 1; };
  auto O = [](int r) { return 4 * (r - 1) + 4; };
  struct Case {
    int a, b, h;
    float mean;
    std::vector<std::pair<int, int>> pairs;
  } cases[] = {
      {N(5), O(30), 4, 2.92f, {{N(5), O(30)}, {O(5), N(32)}, {N(7), O(32)}, {O(7), N(34)}}},
      {N(5), O(30), -4, 2.91f, {{N(5), O(30)}, {O(5), N(30)}, {N(7), O(28)}, {O(7), N(28)}}},
      {O(5), N(30), -3, 2.91f, {{O(5), N(30)}, {N(7), O(28)}, {O(7), N(28)}}},
      {N(5), O(30), 1, 2.92f, {{N(5), O(30)}}},
      {N(5), O(30), 0, 2.91f, {{N(5), O(30)}}},
  };
  for (const Case& c : cases) {
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    int ierr = -1;
    secondary_structure_routines::r_sheet(c.a, c.b, c.h, *mdl, ierr);
    EXPECT_EQ(ierr, 0);
    ASSERT_EQ(mdl->rsr.ncsr, static_cast<int>(c.pairs.size())) << c.h;
    for (int r = 1; r <= mdl->rsr.ncsr; ++r) {
      EXPECT_EQ(atm(mdl->rsr, r, 1), c.pairs[r - 1].first) << c.h << " " << r;
      EXPECT_EQ(atm(mdl->rsr, r, 2), c.pairs[r - 1].second) << c.h << " " << r;
      EXPECT_FLOAT_EQ(par(mdl->rsr, r, 1), c.mean);
      EXPECT_EQ(hw(mdl->rsr, r, 4), 8);
    }
  }
  // Not an N-O pair: message 433 and no ladder; a ladder running off the
  // model stops with an error.
  mdl->rsr.ncsr = 0;
  int ierr = -1;
  kortest::LogCapture cap;
  secondary_structure_routines::r_sheet(N(5), N(30), 3, *mdl, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(mdl->rsr.ncsr, 0);
  secondary_structure_routines::r_sheet(N(5), O(38), 4, *mdl, ierr);
  EXPECT_EQ(ierr, 1);
}
