// The dynamic terms of the objective function: the soft-sphere,
// Lennard-Jones and Coulomb energies of a real structure against an
// independent computation, their gradient against central differences, the
// switching function at its ends, the group-restraint pair and solvent
// terms, the symmetry term, the set-up's checks of atom types, classes,
// excluded pairs and symmetry records, and the gradients of moved rigid
// bodies and of pseudo atoms named in a selection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/objective/define_symmetry_module.h"
#include "commands/residues/read_atom_classes_module.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "nonbonded_fixture.h"
#include "objfn_support.h"
#include "routines/objective/e_coulomb_module.h"
#include "routines/objective/e_lennard_module.h"
#include "routines/objective/e_symmetry_module.h"
#include "routines/objective/switch_routines.h"

namespace {

using kortest::RealNonbonded;
constexpr float RT = 0.5900991f;

// The three pair terms of the reference computation on the first case.
void reference_settings(RealNonbonded& r) {
  auto& e = *r.ed.ed;
  e.dynamic_sphere = e.dynamic_lennard = e.dynamic_coulomb = 1;
  e.radii_factor = r.refs.radii_factor;
  e.sphere_stdv = r.refs.sphere_stdv;
  e.lennard_jones_switch[0] = e.coulomb_switch[0] = r.refs.sw_on;
  e.lennard_jones_switch[1] = e.coulomb_switch[1] = r.refs.sw_off;
  e.dielectric_constant = r.refs.dielectric;
}


}  // namespace

TEST(DynamicTerms, EnergiesEqualAnIndependentComputation) {
  RealNonbonded r;
  ASSERT_TRUE(r.ok);
  reference_settings(r);
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);
  EXPECT_NEAR(r.ed.ed->coulomb_factor, 331.8416f / r.refs.dielectric, 1e-3);
  int ierr = 0;
  float total = r.eval(false, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(r.mdl().rsr.npairs, r.refs.cases.front().count);
  // Single-precision sums over 89,000 pairs against double precision.
  EXPECT_NEAR(r.groups[4], r.refs.e_sphere, 2e-4 * std::fabs(r.refs.e_sphere));
  EXPECT_NEAR(r.groups[5], r.refs.e_lennard, 2e-4 * std::fabs(r.refs.e_lennard));
  EXPECT_NEAR(r.groups[6], r.refs.e_coulomb, 2e-4 * std::fabs(r.refs.e_coulomb));
  EXPECT_NEAR(total, r.refs.e_sphere + r.refs.e_lennard + r.refs.e_coulomb, 5e-3 * 600.0);
  // Without the per-type energies the total is the same, and each term's
  // scale factor scales it; a factor 0 removes it.
  float plain = r.eval(false, false, ierr);
  EXPECT_NEAR(plain, total, 1e-5 * std::fabs(total) + 1e-3);
  r.scale[5] = 0.0f;
  r.scale[6] = 2.0f;
  r.eval(false, true, ierr);
  EXPECT_EQ(r.groups[5], 0.0f);
  EXPECT_NEAR(r.groups[6], 2.0 * r.refs.e_coulomb, 4e-4 * std::fabs(r.refs.e_coulomb));
}

TEST(DynamicTerms, GradientAgainstCentralDifferences) {
  // An energy selection of 16 atoms: their pairs with every atom, so that
  // the differences of the (single-precision) total are not lost in the sum
  // of the whole structure.
  RealNonbonded r;
  ASSERT_TRUE(r.ok);
  reference_settings(r);
  kortest::PairCase c = r.refs.cases.front();
  c.rigid = 0;
  ASSERT_EQ(r.prepare(c), 0);
  std::vector<int> atoms;
  for (int a = 3; a <= r.refs.natm; a += 281) atoms.push_back(a);
  r.select(atoms);
  ASSERT_EQ(r.prepare(), 0);
  EXPECT_EQ(r.pairs_routine, 5);
  int ierr = 0;
  r.eval(true, false, ierr);  // builds the list, which then stays
  ASSERT_EQ(ierr, 0);
  ASSERT_GT(r.mdl().rsr.npairs, 16 * 30);
  auto& d = r.mdl();
  int n = d.cd.natm;
  std::vector<float> gx(d.dvx.data(), d.dvx.data() + n), gy(d.dvy.data(), d.dvy.data() + n),
      gz(d.dvz.data(), d.dvz.data() + n);
  auto energy = [&]() {
    int e = 0;
    return static_cast<double>(r.eval(false, false, e));
  };
  double gnorm = 0.0;
  double err = kortest::gradient_error(energy, r.m.x(), r.m.y(), r.m.z(), gx.data(), gy.data(), gz.data(), atoms,
                                       2.0e-3f, &gnorm);
  EXPECT_GT(gnorm, 1.0);
  EXPECT_LT(err, 2e-3);
  EXPECT_EQ(r.ed.ed->counters[3], 1) << "the list was not rebuilt";
}

TEST(DynamicTerms, SwitchingIsSmoothAtBothEnds) {
  using switch_routines::dswitch;
  using switch_routines::switch_value;
  const float on = 4.0f, off = 6.0f, c = 0.125f, cd = 0.75f;
  EXPECT_FLOAT_EQ(switch_value(5.0f, on, off, c), 0.5f);
  EXPECT_FLOAT_EQ(dswitch(5.0f, on, off, cd), -0.75f);
  EXPECT_EQ(switch_value(on, on, off, c), 1.0f);
  EXPECT_EQ(switch_value(off, on, off, c), 0.0f);
  EXPECT_EQ(dswitch(on, on, off, cd), 0.0f);
  EXPECT_EQ(dswitch(off, on, off, cd), 0.0f);
  for (float r0 : {on, off}) {
    for (float h : {1e-2f, 1e-3f}) {
      EXPECT_NEAR(switch_value(r0 - h, on, off, c), switch_value(r0 + h, on, off, c), 2.0f * h * h);
      EXPECT_NEAR(dswitch(r0 - h, on, off, cd), dswitch(r0 + h, on, off, cd), 2.0f * h);
    }
  }
  for (float r = 4.1f; r < 6.0f; r += 0.3f) {
    double fd = (switch_value(r + 1e-3f, on, off, c) - switch_value(r - 1e-3f, on, off, c)) / 2e-3;
    EXPECT_NEAR(dswitch(r, on, off, cd), fd, 2e-3) << r;
  }
  // The switched Lennard-Jones and Coulomb forms are continuous with a
  // continuous derivative in r across both ends of the switch.
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {0, 0, 0}});
  const int32_t lj[7] = {5, 0, 1, 6, 2, 2, 1}, co[7] = {6, 0, 1, 7, 2, 2, 1};
  const int atoms[2] = {1, 2};
  const float plj[2] = {2.8f, 3.3f}, pco[2] = {0.6f, -0.5f};
  auto at = [&](bool coulomb, float r, float& dedr) {
    m.x()[1] = r;
    float g[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    int ierr = 0;
    float e = coulomb ? e_coulomb_module::coulomb2(true, 1.0f, atoms, 2, pco, 2, m.x(), m.y(), m.z(), 2, *m.mdl, on,
                                                   off, c, 331.8416f, cd, g[0], g[1], g[2], co, 7, ierr)
                      : e_lennard_module::lennard2(true, 1.0f, atoms, 2, plj, 2, m.x(), m.y(), m.z(), 2, *m.mdl, on,
                                                   off, c, cd, g[0], g[1], g[2], lj, 7, ierr);
    dedr = g[0][1];
    return e;
  };
  for (bool coulomb : {false, true}) {
    for (float r0 : {on, off}) {
      float h = 1e-3f, d1, d2, d0;
      float e1 = at(coulomb, r0 - h, d1), e2 = at(coulomb, r0 + h, d2);
      at(coulomb, r0, d0);
      EXPECT_NEAR(e1, e2, 3.0f * h * (std::fabs(d0) + 1.0f)) << coulomb << " " << r0;
      EXPECT_NEAR(d1, d2, 0.05f * (std::fabs(d0) + 1.0f)) << coulomb << " " << r0;
    }
    float d;
    EXPECT_EQ(at(coulomb, off + 1e-3f, d), 0.0f);
    EXPECT_EQ(d, 0.0f);
  }
}

namespace {

// A five-atom model with the group restraints of the test data: classes AC
// (1), 'N H' (2), OC (3); restraint 4 (AC-OC, harmonic 3.7 +- 0.4),
// restraint 3 (AC-N, an upper bound 4.0 +- 0.5), restraint 2 (OC alone,
// harmonic on its x coordinate, 2.0 +- 0.3).
const char* kGroupRestraints =
    "* Group restraints between the classes of atom_classes.lib\n"
    "MODE\n"
    "R   3  1  1  1  2  2  1   AC  OC   3.5  0.5\n"
    "R   3  1  9  1  1  2  1   OC       2.0  0.3\n"
    "R   2  1  1  1  2  2  1   AC  N    4.0  0.5\n"
    "R   3  1  1  1  2  2  1   OC  AC   3.7  0.4\n"
    "END\n";

struct GroupRun {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_group_restraints::group_restraints* grp = memory_group_restraints::new_group_restraints();
  memory_state_optimizer::energy_selection esel;
  std::vector<float> scale = std::vector<float>(39, 1.0f), groups = std::vector<float>(39, 0.0f);
  int pairs = 0;
  bool ok = false;
  explicit GroupRun(const std::string& file) {
    libs->natmtyp = 1;
    alloc_routines::amaxlibraries(*libs);
    libs->chmatm(1).assign("CT1");
    int ierr = 0;
    std::string classes = kortest::data_dir() + "/atom_classes.lib";
    read_atom_classes_module::read_atom_classes(grp->atc, true, classes, ierr);
    if (ierr != 0) return;
    alloc_routines::amaxgroup_restraints(*grp);
    read_atom_classes_module::read_atom_classes(grp->atc, false, classes, ierr);
    if (ierr != 0) return;
    top_kor_routines::act_read_parameters(libs->prm, *grp, file, false, true, *libs, ierr);
    if (ierr != 0) return;
    m.set_atoms({{0, 0, 0}, {3.5f, 0.5f, 0}, {0, 4.5f, 0.3f}, {10, 10, 10}, {-3.9f, 0.2f, 1.0f}});
    auto& mdl = *m.mdl;
    const int cls[5] = {1, 3, 2, 0, 3};
    for (int a = 1; a <= 5; ++a) mdl.iatta(a) = cls[a - 1];
    kortest::set_topology(mdl, {}, {}, {});
    mdl.rsr.residue_span_range[1] = 99999;
    mdl.gprsr = grp;
    ed.ed->contact_shell = 10.0f;
    ed.ed->dynamic_korvanel = 1;
    ed.ed->dynamic_solvent = 1;
    kortest::select_all(mdl, esel);
    ok = true;
  }
  ~GroupRun() {
    selection_routines::free_energy_selection(esel);
    m.mdl->gprsr = nullptr;
    memory_group_restraints::free_group_restraints(grp);
    memory_libraries::free_libraries(libs);
  }
  int prepare() {
    int ierr = 0;
    objective_function_routines::preppdf(*m.mdl, esel, m.mdl->rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    return ierr;
  }
  float eval(bool deriv, bool want, int& ierr) {
    auto& d = *m.mdl;
    return objective_function_routines::objfunc(deriv, want, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, d.gprsr, *ed.ed,
                                                pairs, d, scale.data(), *libs, ierr);
  }
  float dist(int a, int b) {
    float dx = m.x()[a - 1] - m.x()[b - 1], dy = m.y()[a - 1] - m.y()[b - 1], dz = m.z()[a - 1] - m.z()[b - 1];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
};

}  // namespace

TEST(DynamicTerms, GroupRestraintPairsAndSolvent) {
  kortest::TempFile file(kGroupRestraints);
  GroupRun g(file.path());
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.prepare(), 0);
  int ierr = 0;
  float total = g.eval(false, true, ierr);
  ASSERT_EQ(ierr, 0);
  auto harmonic = [](float x, float mean, float sd) { return RT * 0.5f * ((x - mean) / sd) * ((x - mean) / sd); };
  ASSERT_EQ(g.grp->iarsr2(1, 2), 3);
  float d13 = g.dist(1, 3);
  ASSERT_GT(d13, 4.0f);
  double pairs = harmonic(g.dist(1, 2), 3.7f, 0.4f) + harmonic(g.dist(1, 5), 3.7f, 0.4f) + harmonic(d13, 4.0f, 0.5f);
  double solvent = harmonic(g.m.x()[1], 2.0f, 0.3f) + harmonic(g.m.x()[4], 2.0f, 0.3f);
  EXPECT_NEAR(g.groups[30], pairs, 1e-4 * pairs);
  EXPECT_NEAR(g.groups[31], solvent, 1e-4 * solvent);
  EXPECT_NEAR(total, pairs + solvent, 1e-4 * total);
  // The gradient of both terms.
  g.eval(true, false, ierr);
  auto& d = *g.m.mdl;
  std::vector<float> gx(d.dvx.data(), d.dvx.data() + 5), gy(d.dvy.data(), d.dvy.data() + 5),
      gz(d.dvz.data(), d.dvz.data() + 5);
  auto energy = [&]() {
    int e = 0;
    return static_cast<double>(g.eval(false, false, e));
  };
  EXPECT_LT(kortest::gradient_error(energy, g.m.x(), g.m.y(), g.m.z(), gx.data(), gy.data(), gz.data(),
                                    {1, 2, 3, 4, 5}),
            1e-3);
  // Without per-type energies the total stays; the solvent switch off and
  // a model without group restraints leave the terms out.
  EXPECT_NEAR(g.eval(false, false, ierr), total, 1e-5 * total);
  g.ed.ed->dynamic_solvent = 0;
  ASSERT_EQ(g.prepare(), 0);
  EXPECT_NEAR(g.eval(false, true, ierr), pairs, 1e-4 * pairs);
  EXPECT_EQ(g.groups[31], 0.0f);
  d.gprsr = nullptr;
  ASSERT_EQ(g.prepare(), 0);
  EXPECT_EQ(g.eval(false, true, ierr), 0.0f);
  EXPECT_EQ(g.groups[30], 0.0f);
  // A class outside the group restraints' classes is refused.
  d.gprsr = g.grp;
  d.iatta(4) = 99;
  kortest::LogCapture log;
  EXPECT_EQ(g.prepare(), 1);
  EXPECT_NE(log.joined().find("_915E>"), std::string::npos) << log.joined();
  d.iatta(4) = 0;
  // The test data's group restraints: a spline without its derivative
  // slots and a one-class restraint on a distance (two atoms) cannot be
  // evaluated; refused once a term would take them.
  GroupRun bad(kortest::data_dir() + "/group_restraints.prm");
  ASSERT_TRUE(bad.ok);
  bad.ed.ed->dynamic_korvanel = 0;
  bad.ed.ed->dynamic_solvent = 0;
  EXPECT_EQ(bad.prepare(), 0);
  bad.ed.ed->dynamic_solvent = 1;
  log.clear();
  EXPECT_EQ(bad.prepare(), 1);
  EXPECT_NE(log.joined().find("_903E>"), std::string::npos) << log.joined();
  bad.ed.ed->dynamic_solvent = 0;
  bad.ed.ed->dynamic_korvanel = 1;
  log.clear();
  EXPECT_EQ(bad.prepare(), 1);
  EXPECT_NE(log.joined().find("_902E>"), std::string::npos) << log.joined();
}

TEST(DynamicTerms, SetUpChecksTypesPseudoAtomsAndLists) {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::EnergyData ed;
  kortest::Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  kortest::set_atom_types(*libs, {"A", "B"}, {1.5f, 0.0f}, {-0.1f, -0.1f}, {1.5f, 1.5f});
  m.set_atoms({{0, 0, 0}, {3, 0, 0}, {0, 3, 0}});
  auto& mdl = *m.mdl;
  kortest::set_topology(mdl, {}, {}, {});
  mdl.rsr.residue_span_range[1] = 99999;
  mdl.iatttyp(1) = 1;
  mdl.iatttyp(2) = 2;  // radius 0
  mdl.iatttyp(3) = 0;  // no type, not selected
  const int psd_atoms[2] = {1, 2};
  kor_pseudo_atom_append_f(&mdl, 1, psd_atoms, 2);  // atom 4, selected below
  memory_state_optimizer::energy_selection esel;
  int ierr = 0;
  const int sel[3] = {1, 2, 4};
  selection_routines::new_energy_selection(mdl, sel, 3, esel, ierr);
  ASSERT_EQ(esel.npsdsel, 1);
  std::vector<float> scale(39, 1.0f);
  int pairs = 0;
  auto prepare = [&](int nphycns = 39) {
    int e = 0;
    objective_function_routines::preppdf(mdl, esel, mdl.rsr, *ed.ed, pairs, *libs, scale.data(), nphycns, e);
    return e;
  };
  ed.ed->dynamic_sphere = 1;
  ed.ed->contact_shell = 6.0f;
  kortest::LogCapture log;
  // The unselected atom without a type would still meet the selected ones in
  // the pair list.
  EXPECT_EQ(prepare(), 1);
  EXPECT_EQ(kortest::message_numbers(log, "preppdf"), (std::vector<int>{453, 454, 204, 203}));
  EXPECT_NE(kortest::squeezed(log.joined()).find("Atom 3 has atom type 0"), std::string::npos) << log.joined();
  mdl.iatttyp(3) = 1;
  log.clear();
  EXPECT_EQ(prepare(), 0);
  EXPECT_EQ(kortest::message_numbers(log, "preppdf"), (std::vector<int>{453, 454, 204}));
  // The selected pseudo atom is no real atom: the builder pairs the two
  // selected real atoms with all real atoms (5), not all atoms (1 or 2).
  EXPECT_EQ(pairs, 5);
  // The undefined type with radius 0 gives no message.
  {
    kortest::UndefinedType undf(2);
    log.clear();
    EXPECT_EQ(prepare(), 0);
    EXPECT_EQ(kortest::message_numbers(log, "preppdf"), (std::vector<int>{453, 454}));
  }
  // The Lennard-Jones term alone needs the types too.
  ed.ed->dynamic_sphere = 0;
  ed.ed->dynamic_lennard = 1;
  mdl.iatttyp(3) = 3;
  log.clear();
  EXPECT_EQ(prepare(), 1);
  EXPECT_EQ(kortest::message_numbers(log, "preppdf").back(), 203);
  mdl.iatttyp(3) = 1;
  // Fewer physical restraint types than the fixed slots of the terms.
  log.clear();
  EXPECT_EQ(prepare(30), 1);
  EXPECT_EQ(kortest::message_numbers(log, "preppdf").back(), 917);
  // An excluded pair naming no atom of the model (a count raised without
  // setting the pairs).
  ed.ed->exclude_pairs[3] = 1;
  kor_model_nexcl_set_f(&mdl, 1);
  log.clear();
  EXPECT_EQ(prepare(), 1);
  EXPECT_EQ(kortest::message_numbers(log, "preppdf").back(), 919);
  const int pair[2] = {3, 1};
  kor_excluded_pair_set_f(&mdl, 0, pair);
  EXPECT_EQ(prepare(), 0);
  // Evaluation: the pseudo atom is placed, stays out of the pair list, and
  // the excluded pair (1, 3) is not in it.
  m.x()[3] = 99.0f;
  int e = 0;
  std::vector<float> groups(39);
  objective_function_routines::objfunc(true, true, groups.data(), 39, m.x(), m.y(), m.z(), esel, mdl.dvx.data(),
                                       mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, nullptr, *ed.ed, pairs, mdl,
                                       scale.data(), *libs, e);
  ASSERT_EQ(e, 0);
  EXPECT_FLOAT_EQ(m.x()[3], 1.5f);
  ASSERT_EQ(mdl.rsr.npairs, 2);
  for (int k = 1; k <= mdl.rsr.npairs; ++k) {
    EXPECT_LE(mdl.rsr.iapairs(1, k), 3);
    EXPECT_LE(mdl.rsr.iapairs(2, k), 3);
    EXPECT_FALSE(std::min(mdl.rsr.iapairs(1, k), mdl.rsr.iapairs(2, k)) == 1 &&
                 std::max(mdl.rsr.iapairs(1, k), mdl.rsr.iapairs(2, k)) == 3);
  }
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}

TEST(DynamicTerms, ExcludedPairEntryRoutines) {
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {1, 0, 0}});
  auto& mdl = *m.mdl;
  EXPECT_EQ(kor_model_nexcl_get_f(&mdl), 0);
  kor_model_nexcl_set_f(&mdl, 3);
  EXPECT_EQ(kor_model_nexcl_get_f(&mdl), 3);
  EXPECT_GE(mdl.rsr.maxexcl, 20);
  const int pair[2] = {12, 5};
  kor_excluded_pair_set_f(&mdl, 2, pair);
  int* got = nullptr;
  int n = 0;
  kor_excluded_pair_get_f(&mdl, 2, &got, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got[1], 12);
  g_free(got);
  kortest::LogCapture log;
  kor_excluded_pair_get_f(&mdl, 3, &got, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, nullptr);
  kor_excluded_pair_set_f(&mdl, -1, pair);
  kor_model_nexcl_set_f(&mdl, -2);
  EXPECT_EQ(kor_model_nexcl_get_f(&mdl), 3);
  EXPECT_EQ(kortest::message_numbers(log, "kor_excluded_pair"), (std::vector<int>{214, 214}));
  EXPECT_EQ(kortest::message_numbers(log, "kor_model_nexcl_set_f"), std::vector<int>{214});
}

TEST(Symmetry, WorkedExampleSegmentsAndScale) {
  // d1 = 3, d2 = 2, weights 1 and 2: E = 2 and the gradient along a1-a2 has
  // magnitude 4.
  float x[4] = {0, 3, 0, 2}, y[4] = {0, 0, 10, 10}, z[4] = {0, 0, 0, 0};
  float gx[4] = {}, gy[4] = {}, gz[4] = {};
  const int32_t seg[1] = {1}, s1[2] = {1, 2}, s2[2] = {3, 4};
  const float wgh[2] = {1.0f, 2.0f};
  using e_symmetry_module::e_symmetry;
  EXPECT_FLOAT_EQ(e_symmetry(true, 1, seg, 2, s1, x, y, z, s2, wgh, gx, gy, gz, 4, 1.0f), 2.0f);
  EXPECT_FLOAT_EQ(std::hypot(gx[0], gy[0], gz[0]), 4.0f);
  EXPECT_FLOAT_EQ(gx[0], -4.0f);
  EXPECT_FLOAT_EQ(gx[1], 4.0f);
  EXPECT_FLOAT_EQ(gx[2], 4.0f);
  EXPECT_FLOAT_EQ(gx[3], -4.0f);
  // Scale 0: nothing, the gradient untouched.
  EXPECT_EQ(e_symmetry(true, 1, seg, 2, s1, x, y, z, s2, wgh, gx, gy, gz, 4, 0.0f), 0.0f);
  EXPECT_FLOAT_EQ(gx[0], -4.0f);
  // Two segment pairs (entries 1-2 and 3): entries of different segments
  // are never compared, a one-entry segment contributes nothing.
  const int32_t seg2[2] = {1, 3}, t1[3] = {1, 2, 1}, t2[3] = {3, 4, 4};
  const float w3[3] = {1.0f, 2.0f, 5.0f};
  EXPECT_FLOAT_EQ(e_symmetry(false, 2, seg2, 3, t1, x, y, z, t2, w3, gx, gy, gz, 4, 1.0f), 2.0f);
}

TEST(Symmetry, ZeroForARigidlyMovedCopyThroughTheObjectiveFunction) {
  kortest::RestrCommon rc{39, 2};
  kortest::Model src;
  ASSERT_TRUE(kortest::load_pdb(src, kortest::data_dir() + "/1o6z_A.pdb.gz"));
  const int n = 150;
  std::vector<std::array<float, 3>> xyz;
  for (int a = 1; a <= n; ++a) xyz.push_back({src.x()[a - 1], src.y()[a - 1], src.z()[a - 1]});
  // The copy: rotated by 50 degrees about (1, 2, 2)/3 and moved.
  const double ang = 50.0 * 3.141592653589793 / 180.0, u[3] = {1.0 / 3, 2.0 / 3, 2.0 / 3};
  const double c = std::cos(ang), s = std::sin(ang);
  double rot[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      rot[i][j] = (i == j ? c : 0.0) + (1 - c) * u[i] * u[j] +
                  s * (i == 0 ? (j == 1 ? -u[2] : j == 2 ? u[1] : 0) : i == 1 ? (j == 0 ? u[2] : j == 2 ? -u[0] : 0)
                                                                                  : (j == 0 ? -u[1] : j == 1 ? u[0] : 0));
  for (int a = 0; a < n; ++a) {
    std::array<float, 3> p{};
    for (int i = 0; i < 3; ++i)
      p[i] = static_cast<float>(rot[i][0] * xyz[a][0] + rot[i][1] * xyz[a][1] + rot[i][2] * xyz[a][2] +
                                (i == 0 ? 40.0 : -12.0));
    xyz.push_back(p);
  }
  kortest::Model m;
  m.set_atoms(xyz);
  auto& mdl = *m.mdl;
  std::vector<int32_t> first(n), second(n);
  for (int a = 0; a < n; ++a) first[a] = a + 1, second[a] = n + a + 1;
  const int32_t flags[2] = {1, 0};
  int ierr = 0;
  define_symmetry_module::define_symmetry(n / 2, n / 2, mdl.sym, first.data(), second.data(), flags, 1.0f, ierr);
  define_symmetry_module::define_symmetry(n - n / 2, n - n / 2, mdl.sym, first.data() + n / 2,
                                          second.data() + n / 2, flags, 0.5f, ierr);
  ASSERT_EQ(mdl.sym.nsegsym, 2);
  kortest::EnergyData ed;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  kortest::select_all(mdl, esel);
  std::vector<float> scale(39, 1.0f), groups(39);
  int pairs = 0;
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  auto eval = [&](bool deriv) {
    int e = 0;
    float v = objective_function_routines::objfunc(deriv, true, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                   mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, nullptr,
                                                   *ed.ed, pairs, mdl, scale.data(), *libs, e);
    EXPECT_EQ(e, 0);
    return v;
  };
  float e0 = eval(true);
  EXPECT_NEAR(e0, 0.0f, 1e-4);
  EXPECT_EQ(groups[38], e0);
  double g = 0;
  for (int a = 1; a <= 2 * n; ++a) g = std::max<double>(g, std::hypot(mdl.dvx(a), mdl.dvy(a), mdl.dvz(a)));
  EXPECT_LT(g, 1e-2);
  // Break the symmetry: a positive energy, its gradient, and the scale.
  m.x()[n + 10] += 0.7f;
  m.z()[n + 40] -= 0.4f;
  float e1 = eval(true);
  EXPECT_GT(e1, 1.0f);
  std::vector<float> gx(mdl.dvx.data(), mdl.dvx.data() + 2 * n), gy(mdl.dvy.data(), mdl.dvy.data() + 2 * n),
      gz(mdl.dvz.data(), mdl.dvz.data() + 2 * n);
  auto energy = [&]() { return static_cast<double>(eval(false)); };
  EXPECT_LT(kortest::gradient_error(energy, m.x(), m.y(), m.z(), gx.data(), gy.data(), gz.data(),
                                    {1, 11, 41, n + 11, n + 41, n + 100}),
            2e-3);
  scale[38] = 0.0f;
  EXPECT_EQ(eval(false), 0.0f);
  // A segment start beyond the entries is refused at the set-up.
  scale[38] = 1.0f;
  mdl.sym.isegsym(2) = mdl.sym.natmsym + 1;
  kortest::LogCapture log;
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(log, "preppdf").back(), 916);
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}

TEST(ObjectiveFunction, MovedRigidBodyGradientsAreCleared) {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {2, 0, 0}, {5, 0, 0}, {7, 0, 0}, {9, 0, 0}});
  auto& mdl = *m.mdl;
  kortest::add_restraint(mdl.rsr, 3, 1, {{1, {1, 2}}}, {1.0f, 0.5f});
  kortest::add_rigid_body(mdl, {2, 3});  // moved: its atom 3 lies outside the energy selection
  kortest::add_rigid_body(mdl, {4});     // not moved
  mdl.rigid->selected = true;
  kortest::EnergyData ed;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  int ierr = 0;
  const int sel[2] = {1, 2};
  selection_routines::new_energy_selection(mdl, sel, 2, esel, ierr);
  std::vector<float> scale(39, 1.0f), groups(39);
  int pairs = 0;
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  for (int a = 1; a <= 5; ++a) mdl.dvx(a) = mdl.dvy(a) = mdl.dvz(a) = 7.0f;
  objective_function_routines::objfunc(true, false, groups.data(), 39, m.x(), m.y(), m.z(), esel, mdl.dvx.data(),
                                       mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, nullptr, *ed.ed, pairs, mdl,
                                       scale.data(), *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NE(mdl.dvx(1), 7.0f);
  EXPECT_EQ(mdl.dvx(3), 0.0f);
  EXPECT_EQ(mdl.dvy(3), 0.0f);
  EXPECT_EQ(mdl.dvx(4), 7.0f);  // neither selected nor in a moved body
  EXPECT_EQ(mdl.dvx(5), 7.0f);
  // Without the gradient nothing is cleared.
  mdl.dvx(3) = 7.0f;
  objective_function_routines::objfunc(false, false, groups.data(), 39, m.x(), m.y(), m.z(), esel, mdl.dvx.data(),
                                       mdl.dvy.data(), mdl.dvz.data(), mdl.rsr, nullptr, *ed.ed, pairs, mdl,
                                       scale.data(), *libs, ierr);
  EXPECT_EQ(mdl.dvx(3), 7.0f);
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}

TEST(ObjectiveFunction, EnergySelectionOfPseudoAtomsNotYetAmongTheAtoms) {
  // A pseudo atom defined but not yet counted among the model's atoms has no
  // selected flag: building the selection writes nothing past the flags.
  kortest::Model m;
  m.set_atoms({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  auto& mdl = *m.mdl;
  const int def[2] = {1, 2};
  kor_pseudo_atom_append_f(&mdl, 1, def, 2);
  ASSERT_EQ(mdl.cd.natmall, 4);
  mdl.cd.natmall = mdl.cd.natm;
  memory_state_optimizer::energy_selection esel;
  int ierr = 0;
  const int sel[2] = {1, 2};
  selection_routines::new_energy_selection(mdl, sel, 2, esel, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(esel.nsel, 2);
  EXPECT_EQ(esel.npsdsel, 0);
  selection_routines::free_energy_selection(esel);
  mdl.cd.natmall = 4;
  selection_routines::new_energy_selection(mdl, sel, 2, esel, ierr);
  EXPECT_EQ(esel.nsel, 3);
  EXPECT_EQ(esel.npsdsel, 1);
  selection_routines::free_energy_selection(esel);
}
