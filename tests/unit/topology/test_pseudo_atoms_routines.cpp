// Pseudo atoms: the seven constructions placed as their definitions say,
// the extension of the model's atoms, and the transfer of the gradient to
// the defining atoms against central differences of restraints on pseudo
// atoms.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "api/entry_routines_gen.h"
#include "objfn_support.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/topology/pseudo_atoms_routines.h"

namespace {

using pseudo_atoms_routines::dpseudo;
using pseudo_atoms_routines::pseudo;

// A model of the given real atoms with one pseudo atom per definition.
struct PsdModel {
  kortest::Model m;
  explicit PsdModel(std::vector<std::array<float, 3>> r,
                    std::vector<std::pair<int, std::vector<int>>> defs = {}) {
    m.set_atoms(r);
    for (auto& d : defs) append(d.first, d.second);
  }
  int append(int type, std::vector<int> atoms) {
    return kor_pseudo_atom_append_f(m.mdl, type, atoms.data(), static_cast<int>(atoms.size()));
  }
  std::array<float, 3> at(int i) { return {m.x()[i - 1], m.y()[i - 1], m.z()[i - 1]}; }
  void place() {
    std::vector<int> list;
    for (int i = 1; i <= m.mdl->cd.natmall; ++i) list.push_back(i);
    pseudo(m.x(), m.y(), m.z(), m.natm(), m.mdl->cd.natmall, static_cast<int>(list.size()), m.mdl->psd.npsd,
           list.data(), m.mdl->psd);
  }
};

void expect_at(std::array<float, 3> a, std::array<float, 3> b) {
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], 2e-7) << "component " << k;
}

TEST(PseudoAtoms, PlacedAsTheirTypesSay) {
  PsdModel p({{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {-1, 1, 0}, {-1, -1, 0}, {-1, 2, 0}, {-1, -2, 0}, {-1.5f, 0, 0}},
             {{1, {1, 2, 3}}, {3, {1, 4, 5}}, {4, {1, 4, 5}}, {7, {1, 4, 5}}, {5, {1, 4, 5}}, {5, {1, 6, 7}},
              {6, {1, 8}}});
  EXPECT_EQ(p.m.mdl->cd.natmall, 15);
  p.place();
  expect_at(p.at(9), {1, 1, 0});
  expect_at(p.at(10), {1, 0, 0});
  expect_at(p.at(11), {0.57721645f, 0, 0});
  expect_at(p.at(12), {-1.0758121f, 0, 0});
  expect_at(p.at(13), {0.57721645f, 0, 0.8165912f});
  expect_at(p.at(14), {0.57721645f, 0, 0.8165912f});
  expect_at(p.at(15), {0.33333334f, 0, 0});
  auto& psd = p.m.mdl->psd;
  const float* sv = psd.psdsv.data() + psd.ipsdsv(5) - 1;
  std::vector<float> saved(sv, sv + 8);
  EXPECT_EQ(saved, (std::vector<float>{2, 0, 0, 2, 0, 0, 2, 2}));
  EXPECT_EQ(psd.npsdsv, 4 * 4 + 8 * 2);  // none for the centre
}

TEST(PseudoAtoms, SavedValuesAndTheirStore) {
  PsdModel p({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}},
             {{2, {1, 2, 3, 4}}, {5, {5, 2, 3}}, {6, {1, 5}}});
  p.place();
  auto& psd = p.m.mdl->psd;
  EXPECT_EQ(psd.npsdsv, 16);
  EXPECT_EQ(psd.ipsdsv(1), 1);
  EXPECT_EQ(psd.ipsdsv(2), 5);
  EXPECT_EQ(psd.ipsdsv(3), 13);
  // A store of capacity 10 holding 3 values grows to 43 before an update.
  psd.npsdsv = 3;
  psd.maxpsdsv = 10;
  alloc_routines::amaxpseudo_atoms(psd);
  pseudo_atoms_routines::update_pseudo_position(psd, 8, p.m.x(), p.m.y(), p.m.z(), 5, 8);
  EXPECT_EQ(psd.maxpsdsv, 43);
  // Only the last m entries of a list are placed.
  p.m.x()[6] = 99.0f;
  int list[3] = {1, 2, 7};
  pseudo(p.m.x(), p.m.y(), p.m.z(), 5, 8, 2, 0, list, psd);
  EXPECT_EQ(p.m.x()[6], 99.0f);
  EXPECT_EQ(psd.npsdsv, 0);
}

TEST(PseudoAtoms, ExtendingTheAtomList) {
  kortest::Model m;
  std::vector<std::array<float, 3>> r(100, {0, 0, 0});
  m.set_atoms(r);
  EXPECT_EQ(kor_pseudo_atom_append_f(m.mdl, 1, std::vector<int>{3, 4}.data(), 2), 101);
  EXPECT_EQ(kor_pseudo_atom_append_f(m.mdl, 6, std::vector<int>{5, 6}.data(), 2), 102);
  m.mdl->cd.maxatm = 101;
  memory_model::alloc_model(*m.mdl);
  m.mdl->psd.npsd = 2;
  kor_pseudo_atom_append_f(m.mdl, 1, std::vector<int>{7}.data(), 1);
  EXPECT_EQ(m.mdl->cd.maxatm, 123);
  for (int k = 101; k <= 103; ++k) EXPECT_EQ(std::string(m.mdl->cd.atmnam(k)), "PSD ");
  int type = 0, n = 0;
  int* atoms = nullptr;
  kor_pseudo_atom_get_f(m.mdl, 1, &type, &atoms, &n);
  EXPECT_EQ(type, 6);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(atoms[0], 5);
  g_free(atoms);
  // The single update checks its atom and the definition.
  kortest::LogCapture log;
  int ierr = 0;
  kor_pseudo_atom_update_f(m.mdl, 100, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_214E>"), std::string::npos);
  kor_pseudo_atom_append_f(m.mdl, 3, std::vector<int>{1, 2}.data(), 2);  // type 3 needs 3 atoms
  kor_pseudo_atom_update_f(m.mdl, 104, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_911E>"), std::string::npos);
  kor_pseudo_atom_update_f(m.mdl, 101, ierr);
  EXPECT_EQ(ierr, 0);
}

TEST(PseudoAtoms, GradientTransferCases) {
  PsdModel p({{0, 0, 0}, {2, 0, 0}, {1, 3, 0}, {-1.5f, 0, 0}}, {{1, {1, 2, 3}}, {6, {1, 4}}, {1, {1, 1, 2}}});
  p.place();
  int n = p.m.mdl->cd.natmall;
  std::vector<float> g(3 * static_cast<size_t>(n), 0.0f);
  float *gx = g.data(), *gy = gx + n, *gz = gy + n;
  gx[4] = 3.0f, gz[4] = -6.0f;  // pseudo atom 1 (atom 5)
  gx[5] = 1.0f;                 // pseudo atom 2 along its s (x)
  gy[6] = 3.0f;                 // pseudo atom 3: atom 1 listed twice
  int list[7] = {1, 2, 3, 4, 5, 6, 7};
  dpseudo(p.m.x(), p.m.y(), p.m.z(), 4, gx, gy, gz, list, 7, n, 3, p.m.mdl->psd);
  EXPECT_FLOAT_EQ(gx[1], 1.0f);  // atom 2 from pseudo atom 1 only
  EXPECT_FLOAT_EQ(gz[2], -2.0f);
  EXPECT_FLOAT_EQ(gx[0], 1.0f + 1.0f);   // atom 1: 1/3 of 3 from the centre, all of 1 along x
  EXPECT_FLOAT_EQ(gx[3], 0.0f);          // atom 2 of the type-6 pseudo atom gets nothing
  EXPECT_FLOAT_EQ(gy[0], 2.0f);          // twice 1/3 of 3
  EXPECT_FLOAT_EQ(gy[1], 1.0f);
  EXPECT_FLOAT_EQ(gx[4], 3.0f);          // the pseudo atoms keep theirs
}

// Restraints on pseudo atoms of every type: harmonic distances from each
// pseudo atom to a real atom, evaluated through the objective function.
TEST(PseudoAtoms, RestraintsOnPseudoAtomsHaveCorrectGradients) {
  kortest::RestrCommon rc;
  kortest::Model m;
  ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  auto& r = m.res;
  auto add = [&](int type, std::vector<int> atoms) {
    return kor_pseudo_atom_append_f(m.mdl, type, atoms.data(), static_cast<int>(atoms.size()));
  };
  size_t i = 4;
  while (!r[i].at("CB")) ++i;
  int N = r[i].at("N"), CA = r[i].at("CA"), C = r[i].at("C"), CB = r[i].at("CB");
  std::vector<int> psd = {add(1, {N, CA, C, CB}), add(2, {CA, N, C, CB}), add(3, {CA, N, C}), add(4, {CA, N, C}),
                          add(5, {CA, N, C}),     add(6, {CB, CA}),       add(7, {CA, N, C}), add(1, {CA, CA, CB})};
  int far = r[i + 6].at("CA");
  for (int pa : psd) kortest::add_restraint(m.mdl->rsr, 3, 1, {{1, {pa, far}}}, {3.0f, 0.4f});
  kortest::EnergyData ed;
  memory_state_optimizer::energy_selection esel;
  kortest::select_all(*m.mdl, esel);
  EXPECT_EQ(esel.npsdsel, 8);
  std::vector<float> scale(39, 1.0f);
  memory_libraries::libraries* libs = nullptr;
  kortest::Initialized init;
  libs = memory_libraries::new_libraries();
  int pr = 0, ierr = 0;
  objective_function_routines::preppdf(*m.mdl, esel, m.mdl->rsr, *ed.ed, pr, *libs, scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  auto* md = m.mdl;
  auto energy = [&]() {
    int e = 0;
    return static_cast<double>(objective_function_routines::objfunc(
        false, false, nullptr, 39, m.x(), m.y(), m.z(), esel, md->dvx.data(), md->dvy.data(), md->dvz.data(),
        md->rsr, nullptr, *ed.ed, pr, *md, scale.data(), *libs, e));
  };
  objective_function_routines::objfunc(true, false, nullptr, 39, m.x(), m.y(), m.z(), esel, md->dvx.data(),
                                       md->dvy.data(), md->dvz.data(), md->rsr, nullptr, *ed.ed, pr, *md,
                                       scale.data(), *libs, ierr);
  ASSERT_EQ(ierr, 0);
  double err = kortest::gradient_error(energy, m.x(), m.y(), m.z(), md->dvx.data(), md->dvy.data(), md->dvz.data(),
                                       {N, CA, C, CB, far}, 2e-3f);
  EXPECT_LT(err, 1e-3);
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}

}  // namespace
