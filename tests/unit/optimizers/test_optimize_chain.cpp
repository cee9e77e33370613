// Real chains perturbed by random displacements of up to 2 A along each axis
// and optimized under harmonic distance restraints taken from their own
// coordinates return to the native structure, as TM-align (Debian tm-align,
// an independent program) measures the C-alpha RMSD: a cytochrome c domain
// by conjugate gradients, a zinc finger by quasi-Newton (whose dense matrix
// makes the larger chain slow under the sanitizers).
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/optimizers/optimize_module.h"
#include "exported/ranlib_routines.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_qn_optimizer.h"
#include "optim_support.h"

namespace {

// The chain with restraints on every atom pair closer than 6 A and every
// C-alpha pair closer than 12 A, at their native distances.
struct Chain {
  kortest::RestrCommon rc;
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  std::vector<float> x0, y0, z0;
  std::vector<int> ca;
  explicit Chain(const std::string& file) {
    EXPECT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/" + file));
    const int n = m.natm();
    x0.assign(m.x(), m.x() + n);
    y0.assign(m.y(), m.y() + n);
    z0.assign(m.z(), m.z() + n);
    for (auto& r : m.res) ca.push_back(r.at("CA"));
    auto& rsr = m.mdl->rsr;
    auto dist = [&](int i, int j) {
      return std::sqrt((x0[i] - x0[j]) * (x0[i] - x0[j]) + (y0[i] - y0[j]) * (y0[i] - y0[j]) +
                       (z0[i] - z0[j]) * (z0[i] - z0[j]));
    };
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        const float d = dist(i, j);
        if (d < 6.0f) kortest::add_restraint(rsr, 3, 1, {{1, {i + 1, j + 1}}}, {d, 0.1f});
      }
    for (size_t a = 0; a < ca.size(); ++a)
      for (size_t b = a + 1; b < ca.size(); ++b) {
        const float d = dist(ca[a] - 1, ca[b] - 1);
        if (d >= 6.0f && d < 12.0f) kortest::add_restraint(rsr, 3, 1, {{1, {ca[a], ca[b]}}}, {d, 0.2f});
      }
  }
  ~Chain() { memory_libraries::free_libraries(libs); }
  // Every coordinate moved by 4 (u - 0.5), u uniform in [0, 1).
  void perturb() {
    for (int a = 0; a < m.natm(); ++a) {
      m.x()[a] += 4.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
      m.y()[a] += 4.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
      m.z()[a] += 4.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
    }
  }
  // The C-alpha atoms as a PDB file.
  std::string ca_pdb(const float* x, const float* y, const float* z) const {
    std::string s;
    char line[128];
    for (size_t r = 0; r < ca.size(); ++r) {
      const int a = ca[r] - 1;
      std::snprintf(line, sizeof line, "ATOM  %5zu  CA  %3s A%4zu    %8.3f%8.3f%8.3f  1.00  0.00           C\n", r + 1,
                    m.res[r].name.c_str(), r + 1, static_cast<double>(x[a]), static_cast<double>(y[a]),
                    static_cast<double>(z[a]));
      s += line;
    }
    return s + "END\n";
  }
  // TM-align's RMSD of the model's C-alpha atoms against the native ones;
  // -1 when TM-align cannot be run.
  double tmalign_rmsd() const {
    char* prog = g_find_program_in_path("TMalign");
    if (!prog) return -1.0;
    kortest::TempFile native(ca_pdb(x0.data(), y0.data(), z0.data()), "native_XXXXXX.pdb");
    kortest::TempFile model(ca_pdb(m.mdl->cd.x.data(), m.mdl->cd.y.data(), m.mdl->cd.z.data()), "model_XXXXXX.pdb");
    char* argv[] = {prog, const_cast<char*>(model.path().c_str()), const_cast<char*>(native.path().c_str()), nullptr};
    char* out = nullptr;
    int status = 0;
    const bool ok = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out, nullptr,
                                 &status, nullptr);
    g_free(prog);
    double rmsd = -1.0;
    if (ok && out) {
      const char* p = std::strstr(out, "RMSD=");
      if (p) rmsd = std::atof(p + 5);
    }
    g_free(out);
    return rmsd;
  }
  // Our own C-alpha RMSD without superposition (the restraints fix no frame,
  // so this is an upper bound).
  double ca_rmsd_in_place() const {
    double s = 0;
    for (int a : ca) {
      const double dx = m.mdl->cd.x(a) - x0[a - 1], dy = m.mdl->cd.y(a) - y0[a - 1], dz = m.mdl->cd.z(a) - z0[a - 1];
      s += dx * dx + dy * dy + dz * dz;
    }
    return std::sqrt(s / static_cast<double>(ca.size()));
  }
};

void optimize(Chain& c, bool quasi_newton, int& ierr, float& value) {
  std::vector<int> atoms(static_cast<size_t>(c.m.natm()));
  for (int i = 0; i < c.m.natm(); ++i) atoms[static_cast<size_t>(i)] = i + 1;
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  std::vector<kor::fchar<40>> names(39);
  const int span[2] = {0, 99999};
  int pairs = 0;
  if (quasi_newton) {
    memory_qn_optimizer::qn_optimizer opt;
    optimize_module::qn_optimize(*c.m.mdl, *c.ed.ed, 2000, groups.data(), 39, atoms.data(), c.m.natm(), pairs,
                                 "NO_REPORT", 1e-4f, 0.5f, span, kor::ftext_list(names.data(), 39), *c.libs,
                                 scale.data(), opt, ierr);
    value = opt.current_energy;
  } else {
    memory_cg_optimizer::cg_optimizer opt;
    optimize_module::cg_optimize(*c.m.mdl, *c.ed.ed, 5000, groups.data(), 39, atoms.data(), c.m.natm(), pairs,
                                 "NO_REPORT", 0, 1e-4f, span, kor::ftext_list(names.data(), 39), *c.libs,
                                 scale.data(), opt, ierr);
    value = opt.current_energy;
  }
}

class RealChain : public ::testing::TestWithParam<bool> {};

TEST_P(RealChain, ReturnsToTheNativeStructure) {
  const bool quasi_newton = GetParam();
  Chain c(quasi_newton ? "1znf.pdb" : "d1lfma_.pdb.gz");
  ASSERT_GT(c.m.natm(), quasi_newton ? 200 : 700);
  ASSERT_GT(c.m.mdl->rsr.ncsr, quasi_newton ? 2000 : 10000);
  c.perturb();
  const double before = c.tmalign_rmsd();
  if (before < 0) GTEST_SKIP() << "TMalign (Debian tm-align) is not installed";
  EXPECT_GT(before, 1.0);
  int ierr = 0;
  float value = 0;
  optimize(c, quasi_newton, ierr, value);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(c.m.mdl->obj_value, value);
  const double rmsd = c.tmalign_rmsd();
  EXPECT_GE(rmsd, 0.0);
  EXPECT_LT(rmsd, 0.5) << "C-alpha RMSD before " << before << ", final objective " << value;
  EXPECT_LT(c.ca_rmsd_in_place(), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Optimizers, RealChain, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "QuasiNewton" : "ConjugateGradients");
                         });

}  // namespace
