// The static restraints evaluated from the flat tables of the evaluation
// set-up give the value, the gradient and the per-type energies of the
// restraint-by-restraint evaluation through the form dispatch, bit for bit:
// on the real restraints of a held-back pair (the model of 1ssh_A built on
// 2vwf_A at its random start, and its restraints as korvanel-model derives
// them: tests/data/objfn/, written by bench/bench_restraint_forms --write),
// and on a table of every restraint form on every kind of feature, alone and
// interleaved. A form that fails stops both at the same restraint; a pick
// list changed after the set-up is evaluated as it stands. The soft-sphere
// term alone gives the bits of the pair-by-pair dispatch, and an evaluation
// in which no term reads the pair list neither builds nor walks it. A
// dihedral beside a straight bond angle, and a bond angle all but 0 or pi,
// have a gradient that their value bears out, on either path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "commands/restraints/read_restraints_module.h"
#include "nonbonded_fixture.h"
#include "objfn_support.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/objective/e_spline_module.h"
#include "routines/objective/flat_restraints_routines.h"
#include "routines/objective/objective_function_routines.h"

namespace {

using objective_function_routines::featpdf_static;

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using kortest::FourLanes;

// The parameters of a closed cubic spline on a dihedral (kSplinePoints
// points over the turn).
constexpr int kSplinePoints = 36;
std::vector<float> closed_spline() {
  const int n = kSplinePoints;
  const float pi = 3.1415927f, dx = 2.0f * pi / static_cast<float>(n);
  std::vector<float> y(n), y2(n);
  for (int k = 0; k < n; ++k) y[k] = 1.0f - std::cos(-pi + dx * static_cast<float>(k) - 0.7f);
  e_spline_module::mkspline(-1.0f, dx, y.data(), n, y2.data());
  std::vector<float> sp = {-1.0f, -pi, pi, dx, 0.0f, 0.0f};
  sp.insert(sp.end(), y.begin(), y.end());
  sp.insert(sp.end(), y2.begin(), y2.end());
  return sp;
}

// One evaluation of the static restraints: value, status, gradient and
// per-type energies.
struct result {
  float value = 0.0f;
  int ierr = 0;
  std::vector<float> gx, gy, gz, groups;
  bool operator==(const result& o) const {
    auto bits = [](const std::vector<float>& a, const std::vector<float>& b) {
      return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(float) * a.size()) == 0);
    };
    return same_bits(value, o.value) && ierr == o.ierr && bits(gx, o.gx) && bits(gy, o.gy) && bits(gz, o.gz) &&
           bits(groups, o.groups);
  }
};

// The model and restraints of tests/data/objfn/, set up for evaluations.
struct RealRestraints {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::EnergyData ed;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  int pairs = 0;
  int nreal = 0;
  bool ok = false;

  RealRestraints() {
    const std::string dir = std::string(KOR_TEST_DATA) + "/objfn/";
    if (!kortest::load_pdb(m, dir + "1sshA.pdb.gz")) return;
    int ierr = 0;
    read_restraints_module::read_restraints(dir + "1sshA.rsr.gz", mdl(), 10, 12, 39, false, restr_common.maxresf,
                                            ierr);
    if (ierr != 0) return;
    nreal = mdl().rsr.ncsr;
    // Different factors per type, so that every restraint's type shows.
    for (int t = 0; t < 39; ++t) scale[static_cast<size_t>(t)] = 0.5f + 0.125f * static_cast<float>(t % 7);
    kortest::select_all(mdl(), esel);
    ok = nreal > 7000;
  }
  ~RealRestraints() {
    selection_routines::free_energy_selection(esel);
    memory_libraries::free_libraries(libs);
  }
  memory_model::model& mdl() { return *m.mdl; }
  int prepare() {
    int ierr = 0;
    objective_function_routines::preppdf(mdl(), esel, mdl().rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    return ierr;
  }
  void pick(const std::vector<int>& list) {
    auto& rsr = mdl().rsr;
    rsr.nselcsr = static_cast<int>(list.size());
    std::copy(list.begin(), list.end(), rsr.indcsr.data());
  }
  result eval(bool deriv, bool groups) {
    const int n = mdl().cd.natmall;
    result r;
    r.gx.assign(static_cast<size_t>(n), 0.25f);
    r.gy.assign(static_cast<size_t>(n), -0.5f);
    r.gz.assign(static_cast<size_t>(n), 1.0f);
    r.groups.assign(39, 0.0f);
    r.value = featpdf_static(deriv, groups, r.groups.data(), 39, *ed.ed, scale.data(), m.x(), m.y(), m.z(), mdl(),
                             r.gx.data(), r.gy.data(), r.gz.data(), mdl().rsr, r.ierr);
    return r;
  }
  // The set-up, then every combination of gradient and per-type energies
  // from the tables (eight lanes where the processor has them, and four)
  // and through the dispatch: the same bits, and (from the tables) as often
  // as asked.
  void expect_same(const char* what) {
    ASSERT_EQ(prepare(), 0) << what;
    for (int k = 0; k < 4; ++k) {
      const bool deriv = k & 1, groups = k & 2;
      ASSERT_TRUE(flat_restraints_routines::current(mdl().rsr, 39)) << what;
      const result tables = eval(deriv, groups);
      EXPECT_TRUE(tables == eval(deriv, groups)) << what;
      {
        FourLanes four;
        const result narrow = eval(deriv, groups);
        EXPECT_TRUE(tables == narrow) << what << " deriv " << deriv << " groups " << groups << " on four lanes: "
                                      << tables.value << " " << narrow.value;
      }
      flat_restraints_routines::clear();
      const result each = eval(deriv, groups);
      EXPECT_TRUE(tables == each) << what << " deriv " << deriv << " groups " << groups << ": " << tables.value
                                  << " " << each.value;
      ASSERT_EQ(prepare(), 0);
    }
  }
  std::vector<int> atoms_of(int k) const {
    const auto& rsr = m.mdl->rsr;
    const int* a = &rsr.indatm(rsr.iatm(k));
    return std::vector<int>(a, a + rsr.itcsr(rsr.ispec(k) + 4));
  }
  // The first n - 1 distinct dihedrals of the real restraints (first met)
  // other than first, after first.
  std::vector<std::vector<int>> real_dihedrals(const std::vector<int>& first, size_t n) const {
    const auto& rsr = m.mdl->rsr;
    std::vector<std::vector<int>> out = {first};
    for (int k = 1; k <= nreal && out.size() < n; ++k) {
      const int32_t* h = &rsr.itcsr(rsr.ispec(k));
      const std::vector<int> a = atoms_of(k);
      if (h[2] == 3 && a.size() == 4 && std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
    }
    return out;
  }
  // The atoms of the first real restraint of the form on the feature.
  std::vector<int> atoms_like(int form, int code) const {
    const auto& rsr = m.mdl->rsr;
    for (int k = 1; k <= nreal; ++k) {
      const int32_t* h = &rsr.itcsr(rsr.ispec(k));
      if (h[0] == form && h[2] == code) return atoms_of(k);
    }
    return {};
  }
};

TEST(FlatRestraints, RealRestraintsOfAHeldBackPair) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  // Harmonic distances, angles and dihedrals, cosine dihedrals, multiple
  // Gaussian dihedrals and phi/psi binormals, in the order of derivation.
  r.expect_same("as derived");
  // The same restraints in another order: the runs break up.
  std::vector<int> shuffled;
  for (int k = 1; k <= r.nreal; ++k) shuffled.push_back(1 + static_cast<int>((static_cast<long>(k) * 7919) % r.nreal));
  r.pick(shuffled);
  r.expect_same("shuffled");
  // Some picked twice.
  shuffled.resize(300);
  shuffled.insert(shuffled.end(), shuffled.begin(), shuffled.begin() + 100);
  r.pick(shuffled);
  r.expect_same("twice");
}

TEST(FlatRestraints, EveryFormOnEveryFeatureKind) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& mdl = r.mdl();
  for (int a = 1; a <= mdl.cd.natm; ++a) {
    mdl.cd.atmacc(a) = 0.5f * static_cast<float>(a % 40);
    mdl.natngh(a) = a % 9;
  }
  const std::vector<int> dist = r.atoms_like(3, 1), angle = r.atoms_like(3, 2), dih = r.atoms_like(7, 3);
  const std::vector<int> phipsi = r.atoms_like(9, 4);
  ASSERT_EQ(dist.size(), 2u);
  ASSERT_EQ(angle.size(), 3u);
  ASSERT_EQ(dih.size(), 4u);
  ASSERT_EQ(phipsi.size(), 8u);
  const std::vector<int> far = {dist[0], dih[3]};
  struct feature {
    int code;
    std::vector<int> atoms;
  };
  const std::vector<feature> features = {
      {1, dist},
      {2, angle},
      {3, dih},
      {4, dih},
      {6, {dist[0], dist[1], far[0], far[1]}},
      {7, {angle[1]}},
      {8, {angle[2]}},
      {9, {dih[0]}},
      {10, {dih[1]}},
      {11, {dih[2]}},
      {12, phipsi},
  };
  std::vector<int> cases;
  auto add = [&](int form, const std::vector<kortest::Feat>& f, const std::vector<float>& p) {
    cases.push_back(kortest::add_restraint(mdl.rsr, form, 1 + static_cast<int>(cases.size()) % 30, f, p));
  };
  for (const feature& f : features) {
    const float v = kortest::feature_value(r.m, f.code, f.atoms);
    // Both bounds on either side of the value, the harmonic form.
    for (float off : {-0.3f, 0.3f}) {
      add(1, {{f.code, f.atoms}}, {v + off, 0.5f});
      add(2, {{f.code, f.atoms}}, {v + off, 0.5f});
    }
    add(3, {{f.code, f.atoms}}, {v + 0.2f, 0.4f});
    // Three modes about the value; three far away (no density left).
    add(4, {{f.code, f.atoms, 3}}, {0.5f, 0.3f, 0.2f, v + 0.1f, v + 1.0f, v - 2.0f, 0.3f, 0.5f, 1.0f});
    add(4, {{f.code, f.atoms, 3}}, {0.5f, 0.3f, 0.2f, v + 40.0f, v + 50.0f, v - 60.0f, 0.1f, 0.1f, 0.1f});
    add(7, {{f.code, f.atoms, 3}}, {0.4f, 2.0f});
    add(7, {{f.code, f.atoms, 2}}, {-1.1f, -1.5f});
    add(8, {{f.code, f.atoms}}, {1.5f});
  }
  // Lennard-Jones and Coulomb restraints on the distance.
  add(5, {{1, dist}}, {3.0f, 3.4f});
  add(6, {{1, dist}}, {0.4f, -0.5f});
  // Binormals on two dihedrals of either code.
  const std::vector<float> bn = {0.6f, 0.4f, -1.2f, 2.1f, -1.0f, -0.7f, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, -0.2f};
  const std::vector<int> phi(phipsi.begin(), phipsi.begin() + 4), psi(phipsi.begin() + 4, phipsi.end());
  add(9, {{3, phi, 2}, {4, psi, 2}}, bn);
  add(9, {{4, phi, 2}, {3, psi, 2}}, bn);
  // A closed cubic spline on a dihedral.
  add(10, {{3, dih, kSplinePoints}}, closed_spline());
  // Runs of the bounds and the harmonic form on distances, long enough to be
  // taken four at a time: bounds that hold and bounds that do not side by
  // side, and an atom's distance to itself (no gradient), at the head of a
  // run (taken eight or four at a time) and at its end (one at a time).
  std::vector<int> runs;
  for (int form : {1, 2, 3}) {
    const float v = kortest::feature_value(r.m, 1, dist);
    runs.push_back(kortest::add_restraint(mdl.rsr, form, 3, {{1, {dist[0], dist[0]}}}, {0.5f, 0.5f}));
    for (float off : {-0.3f, 0.3f, 0.1f, -0.2f, 0.0f, 0.25f, -0.05f}) {
      runs.push_back(kortest::add_restraint(mdl.rsr, form, 1 + static_cast<int>(runs.size()) % 30,
                                            {{1, dist}}, {v + off, 0.5f}));
      runs.push_back(kortest::add_restraint(mdl.rsr, form, 2, {{1, far}}, {7.0f + off, 0.3f}));
    }
    runs.push_back(kortest::add_restraint(mdl.rsr, form, 3, {{1, {dist[0], dist[0]}}}, {0.5f, 0.5f}));
  }
  // The same for angles and dihedrals (the latter also with the multiple
  // Gaussian and the cosine form), runs of one form, bounds held and broken,
  // a mean more than a turn away among them.
  for (const feature& f : {features[1], features[2]}) {
    const float v = kortest::feature_value(r.m, f.code, f.atoms);
    for (int form : {1, 2, 3, 4, 7}) {
      if (f.code == 2 && (form == 4 || form == 7)) continue;
      for (float off : {-0.3f, 0.3f, 0.1f, -0.2f, 0.0f, 0.25f, -0.05f, 7.0f}) {
        const int g = 1 + static_cast<int>(runs.size()) % 30;
        if (form == 4)
          runs.push_back(kortest::add_restraint(mdl.rsr, 4, g, {{f.code, f.atoms, 2}},
                                                {0.6f, 0.4f, v + off, v - 1.0f, 0.3f, 0.5f}));
        else if (form == 7)
          runs.push_back(kortest::add_restraint(mdl.rsr, 7, g, {{f.code, f.atoms, 3}}, {off, 2.0f}));
        else
          runs.push_back(kortest::add_restraint(mdl.rsr, form, g, {{f.code, f.atoms}}, {v + off, 0.5f}));
      }
    }
  }
  // A long run of angles for each bound and the harmonic form, taken eight
  // and four at a time across more than one chunk of the evaluation and one
  // at a time at its end: an atom twice (an angle of 0), two atoms on one
  // place (no angle at all), restraints of a type whose factor is 0 and, in
  // the bounds, a mean that is not a number (a bound that never breaks),
  // in the harmonic form one more than a turn away (the periodic difference
  // of the lanes left to the scalar routine), among them. (Widths that are
  // not powers of two: a division by one is exact whatever its order.)
  constexpr int kZeroType = 33, kNanType = 34;
  r.scale[kZeroType - 1] = 0.0f;
  std::vector<std::vector<int>> quads = r.real_dihedrals(dih, 10);
  ASSERT_EQ(quads.size(), 10u);
  quads.push_back({dih[0], dih[1], dih[2], dih[1]});
  quads.push_back({dih[0], dih[1], dih[2], dih[0]});
  {
    const float v = kortest::feature_value(r.m, 2, angle);
    for (int form : {1, 2, 3}) {
      for (int k = 0; k < 79; ++k) {
        std::vector<int> atoms = angle;
        if (k % 17 == 3) atoms = {angle[0], angle[1], angle[0]};
        if (k % 19 == 5) atoms = {angle[0], angle[0], angle[2]};
        const int g = k % 11 == 7 ? kZeroType : 1 + k % 30;
        const float mean = v + 0.05f * static_cast<float>(k % 13 - 6);
        if (k == 41 && form != 3)  // on atoms of its own, of a type of its own: no other sum meets the NaN
          runs.push_back(kortest::add_restraint(mdl.rsr, form, kNanType, {{2, {psi[0], psi[1], psi[2]}}},
                                                {std::nanf(""), 0.37f}));
        else if (k == 41)
          runs.push_back(kortest::add_restraint(mdl.rsr, form, g, {{2, atoms}}, {mean + 7.0f, 0.37f}));
        else
          runs.push_back(kortest::add_restraint(mdl.rsr, form, g, {{2, atoms}}, {mean, 0.37f}));
      }
    }
    // Dihedrals the same way, on a dozen distinct dihedrals (their values
    // and derivatives eight and four at a time): one with its last atom on
    // its second (no dihedral), one with its last on its first among them.
    const float w = kortest::feature_value(r.m, 3, dih);
    for (int form : {3, 7}) {
      for (int k = 0; k < 37; ++k) {
        const std::vector<int>& atoms = quads[static_cast<size_t>(k) % quads.size()];
        const float mean = w + 0.1f * static_cast<float>(k % 5 - 2);
        const int g = k % 11 == 7 ? kZeroType : 1 + k % 30;
        if (form == 7)
          runs.push_back(kortest::add_restraint(mdl.rsr, 7, g, {{3, atoms, 1 + k % 3}}, {mean, 2.0f}));
        else
          runs.push_back(kortest::add_restraint(mdl.rsr, 3, g, {{3, atoms}}, {mean, 0.45f}));
      }
    }
  }
  // Each case alone, then all of them interleaved with real restraints.
  for (int k : cases) {
    r.pick({k});
    r.expect_same(("case " + std::to_string(k - r.nreal)).c_str());
  }
  std::vector<int> mixed;
  for (size_t i = 0; i < cases.size(); ++i) {
    mixed.push_back(cases[i]);
    mixed.push_back(1 + static_cast<int>(i * 37 % static_cast<size_t>(r.nreal)));
    if (i % 3 == 0) mixed.push_back(cases[(i * 5) % cases.size()]);
  }
  r.pick(mixed);
  r.expect_same("interleaved");
  r.pick(runs);
  r.expect_same("runs of one form on one feature kind");
  // The cosine form on sound dihedrals only (none to damp: the run taken
  // in stages), a run longer than a chunk.
  std::vector<int> cosines;
  for (int k = 0; k < 70; ++k)
    cosines.push_back(kortest::add_restraint(mdl.rsr, 7, 1 + k % 30, {{3, quads[static_cast<size_t>(k) % 10], 1 + k % 3}},
                                             {0.1f * static_cast<float>(k % 7), 2.0f}));
  r.pick(cosines);
  r.expect_same("a cosine run longer than a chunk");
  // A dihedral whose middle bond has no length in the second four of an
  // eight (sixth of the distinct dihedrals): its four left to the scalar
  // path, which stops the evaluation with the gradient there.
  std::vector<std::vector<int>> eight = quads;
  eight.insert(eight.begin() + 5, {dih[0], dih[1], dih[1], dih[3]});
  std::vector<int> bad_in_eight;
  for (size_t k = 0; k < 2 * eight.size(); ++k) {
    const std::vector<int>& atoms = eight[k % eight.size()];
    const int g = 1 + static_cast<int>(k % 30);
    bad_in_eight.push_back(k % 2 ? kortest::add_restraint(mdl.rsr, 7, g, {{3, atoms, 2}}, {0.4f, 2.0f})
                                 : kortest::add_restraint(mdl.rsr, 3, g, {{3, atoms}}, {0.3f, 0.45f}));
  }
  r.pick(bad_in_eight);
  r.expect_same("a dihedral without a middle bond in an eight");
}

TEST(FlatRestraints, AFailingFormStopsBothAtTheSameRestraint) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& rsr = r.mdl().rsr;
  std::vector<int> dih = r.atoms_like(3, 3);
  ASSERT_EQ(dih.size(), 4u);
  // A dihedral whose middle bond has no length: its derivatives cannot be
  // had (262). Each case is preceded by a restraint on a sound dihedral,
  // evaluated alongside it, and followed by one more restraint.
  const std::vector<int> bad = {dih[0], dih[1], dih[1], dih[3]};
  const int sound = kortest::add_restraint(rsr, 3, 4, {{3, dih}}, {1.0f, 0.2f});
  struct failing {
    const char* what;
    int form;
    std::vector<kortest::Feat> features;
    std::vector<float> p;
    bool fails;
  };
  const std::vector<failing> cases = {
      {"harmonic", 3, {{3, bad}}, {1.0f, 0.2f}, true},
      {"multiple Gaussian", 4, {{3, bad, 2}}, {0.6f, 0.4f, 0.5f, -1.0f, 0.3f, 0.5f}, true},
      {"cosine", 7, {{3, bad, 3}}, {0.4f, 2.0f}, true},
      {"binormal, second dihedral",
       9,
       {{3, dih, 2}, {4, bad, 2}},
       {0.6f, 0.4f, -1.2f, 2.1f, -1.0f, -0.7f, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, -0.2f},
       true},
      // A lower bound below the dihedral's value holds: no derivatives are
      // taken.
      {"lower bound that holds", 1, {{3, bad}}, {kortest::feature_value(r.m, 3, bad) - 1.0f, 0.2f}, false},
  };
  for (const failing& f : cases) {
    const int k = kortest::add_restraint(rsr, f.form, 4, f.features, f.p);
    r.pick({1, 2, sound, 3, k, 4});
    ASSERT_EQ(r.prepare(), 0) << f.what;
    for (bool groups : {false, true}) {
      kortest::LogCapture log_tables;
      const result tables = r.eval(true, groups);
      const size_t lines = log_tables.lines().size();
      ASSERT_EQ(tables.ierr, f.fails ? 1 : 0) << f.what;
      EXPECT_EQ(log_tables.joined().find("262") != std::string::npos, f.fails) << f.what;
      flat_restraints_routines::clear();
      kortest::LogCapture log_each;
      const result each = r.eval(true, groups);
      EXPECT_TRUE(tables == each) << f.what << ": " << tables.value << " " << each.value;
      EXPECT_EQ(log_each.lines().size(), lines) << f.what;
      ASSERT_EQ(r.prepare(), 0);
    }
    // Without the gradient nothing fails.
    EXPECT_EQ(r.eval(false, false).ierr, 0) << f.what;
  }
}

TEST(FlatRestraints, APickListChangedAfterTheSetUpIsEvaluatedAsItStands) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& rsr = r.mdl().rsr;
  r.pick({1, 2, 3, 4, 5, 6});
  ASSERT_EQ(r.prepare(), 0);
  const result six = r.eval(true, true);
  // The same count, other restraints (the last a binormal of type 25): the
  // tables are not used.
  r.pick({1, 2, 3, 4, 5, r.nreal});
  EXPECT_FALSE(flat_restraints_routines::current(rsr, 39));
  const result changed = r.eval(true, true);
  ASSERT_EQ(r.prepare(), 0);
  EXPECT_TRUE(changed == r.eval(true, true));
  EXPECT_FALSE(six == changed);
  // Types beyond the caller's count, another set: not current either.
  EXPECT_FALSE(flat_restraints_routines::current(rsr, 1));
  kortest::Model other;
  EXPECT_FALSE(flat_restraints_routines::current(other.mdl->rsr, 39));
}

// The set-up keeps what it learnt of a set (each restraint's decoding and
// checks) only while the set's runs are what they were: a set edited in
// place, with its counts and storage unchanged, is decoded and checked anew,
// and the checks of one number of types do not stand for another.
TEST(FlatRestraints, ASetEditedInPlaceIsDecodedAndCheckedAnew) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& rsr = r.mdl().rsr;
  std::vector<int> list;
  for (int k = 1; k <= 3000; ++k) list.push_back(k);
  r.pick(list);
  auto first_of = [&](int form, int code) {
    for (int k : list)
      if (rsr.itcsr(rsr.ispec(k)) == form && rsr.itcsr(rsr.ispec(k) + 2) == code) return k;
    return 0;
  };
  const int distance = first_of(3, 1), dihedral = first_of(7, 3);
  ASSERT_GT(distance, 0);
  ASSERT_GT(dihedral, 0);
  ASSERT_EQ(r.prepare(), 0);
  const result before = r.eval(true, false);
  // A mean and a dihedral's atom changed where they are.
  rsr.pcsr(rsr.ipcsr(distance)) += 0.5f;
  int& atom = rsr.indatm(rsr.iatm(dihedral));
  atom = atom > 1 ? atom - 1 : atom + 5;
  ASSERT_EQ(r.prepare(), 0);
  const result edited = r.eval(true, false);
  EXPECT_FALSE(edited == before);
  flat_restraints_routines::clear();
  EXPECT_TRUE(edited == r.eval(true, false));
  // A standard deviation made unsound where it is: the set-up fails.
  float& sd = rsr.pcsr(rsr.ipcsr(distance) + 1);
  const float kept = sd;
  sd = -1.0f;
  {
    kortest::LogCapture log;
    EXPECT_EQ(r.prepare(), 1);
    EXPECT_NE(log.joined().find("907"), std::string::npos);
  }
  sd = kept;
  ASSERT_EQ(r.prepare(), 0);
  // Fewer types than the restraints use.
  kortest::LogCapture log;
  int ierr = 0;
  objective_function_routines::preppdf(r.mdl(), r.esel, rsr, *r.ed.ed, r.pairs, *r.libs, r.scale.data(), 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("906"), std::string::npos);
}

// With a few restraints of a large set picked, the set-up compares the
// picked ones with what it kept, each when it is picked: a picked restraint
// edited in place, and one edited while it was not picked after an earlier
// set-up had decoded it, are decoded anew (the evaluation is that of a
// set-up that had kept nothing).
TEST(FlatRestraints, AFewPickedRestraintsEditedInPlaceAreDecodedAnew) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& rsr = r.mdl().rsr;
  std::vector<int> distances;
  for (int k = 1; k <= r.nreal && distances.size() < 40; ++k)
    if (rsr.itcsr(rsr.ispec(k)) == 3 && rsr.itcsr(rsr.ispec(k) + 2) == 1) distances.push_back(k);
  ASSERT_EQ(distances.size(), 40u);
  const std::vector<int> few(distances.begin(), distances.begin() + 20), others(distances.begin() + 20, distances.end());
  ASSERT_LT(4 * few.size(), static_cast<size_t>(r.nreal));
  // What a set-up that had kept nothing gives: the evaluation that reads the
  // set as it stands (no tables), then a set-up again for what follows.
  auto fresh = [&] {
    flat_restraints_routines::clear();
    const result direct = r.eval(true, false);
    EXPECT_EQ(r.prepare(), 0);
    return direct;
  };
  r.pick(few);
  ASSERT_EQ(r.prepare(), 0);
  const result before = r.eval(true, false);
  // A picked restraint's mean changed where it is.
  rsr.pcsr(rsr.ipcsr(few[3])) += 0.5f;
  ASSERT_EQ(r.prepare(), 0);
  const result edited = r.eval(true, false);
  EXPECT_FALSE(edited == before);
  EXPECT_TRUE(edited == fresh());
  // Others decoded at a set-up, then not picked while one of them is edited,
  // then picked again.
  r.pick(others);
  ASSERT_EQ(r.prepare(), 0);
  const result others_before = r.eval(true, false);
  r.pick(few);
  ASSERT_EQ(r.prepare(), 0);
  rsr.pcsr(rsr.ipcsr(others[5])) += 0.5f;
  ASSERT_EQ(r.prepare(), 0);
  EXPECT_TRUE(edited == r.eval(true, false));
  r.pick(others);
  ASSERT_EQ(r.prepare(), 0);
  const result others_edited = r.eval(true, false);
  EXPECT_FALSE(others_edited == others_before);
  EXPECT_TRUE(others_edited == fresh());
}

// With fewer than a quarter of the set picked, each part of a picked
// restraint that the set-up keeps is compared where it stands: a dihedral's
// atom, the form and the type in its header, and a standard deviation made
// unsound while the restraint was not picked (reported when it is picked
// again). Every edit is undone before the next.
TEST(FlatRestraints, EachKeptPartOfAFewPickedRestraintsIsComparedWhereItStands) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& rsr = r.mdl().rsr;
  std::vector<int> distances, dihedrals;
  for (int k = 1; k <= r.nreal; ++k) {
    const int h = rsr.ispec(k), form = rsr.itcsr(h), feature = rsr.itcsr(h + 2);
    if (form == 3 && feature == 1 && distances.size() < 20) distances.push_back(k);
    if (form == 7 && feature == 3 && dihedrals.size() < 10) dihedrals.push_back(k);
  }
  ASSERT_EQ(distances.size(), 20u);
  ASSERT_EQ(dihedrals.size(), 10u);
  std::vector<int> few = distances;
  few.insert(few.end(), dihedrals.begin(), dihedrals.end());
  std::sort(few.begin(), few.end());
  ASSERT_LT(4 * few.size(), static_cast<size_t>(r.nreal));
  std::vector<int> others;
  for (int k = 1; k <= r.nreal && others.size() < 30; ++k)
    if (!std::binary_search(few.begin(), few.end(), k)) others.push_back(k);
  const int distance = distances[4], dihedral = dihedrals[2];
  int& dihedral_atom = rsr.indatm(rsr.iatm(dihedral) + 1);
  int& form = rsr.itcsr(rsr.ispec(distance));
  int& type = rsr.itcsr(rsr.ispec(distance) + 3);
  float& sd = rsr.pcsr(rsr.ipcsr(distance) + 1);
  struct Case {
    const char* what;
    int* word;       // the header or atom word edited, or
    float* value;    // the parameter edited
    int32_t to;      // the word's new value
    bool unpicked;   // edited while other restraints are picked
    bool fails;      // the set-up then reports message 907
  };
  const Case cases[] = {
      {"an atom of a picked dihedral", &dihedral_atom, nullptr,
       dihedral_atom > 1 ? dihedral_atom - 1 : dihedral_atom + 5, false, false},
      {"the form of a picked distance (an upper bound)", &form, nullptr, 2, false, false},
      {"the type of a picked distance", &type, nullptr, type == 39 ? 38 : type + 1, false, false},
      {"an unsound sd of a restraint not picked", nullptr, &sd, 0, true, true},
  };
  r.pick(few);
  ASSERT_EQ(r.prepare(), 0);
  const result before = r.eval(true, false);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    r.pick(few);
    ASSERT_EQ(r.prepare(), 0);
    if (t.unpicked) {
      r.pick(others);
      ASSERT_EQ(r.prepare(), 0);
    }
    const int32_t kept_word = t.word ? *t.word : 0;
    const float kept_value = t.value ? *t.value : 0.0f;
    if (t.word) *t.word = t.to;
    if (t.value) *t.value = -1.0f;
    r.pick(few);
    {
      kortest::LogCapture log;
      const int ierr = r.prepare();
      EXPECT_EQ(ierr, t.fails ? 1 : 0);
      EXPECT_EQ(log.joined().find("907") != std::string::npos, t.fails);
    }
    if (!t.fails) {
      const result edited = r.eval(true, false);
      EXPECT_FALSE(edited == before);
      flat_restraints_routines::clear();
      EXPECT_TRUE(edited == r.eval(true, false));
    }
    if (t.word) *t.word = kept_word;
    if (t.value) *t.value = kept_value;
    ASSERT_EQ(r.prepare(), 0);
    EXPECT_TRUE(before == r.eval(true, false));
  }
}

// The soft-sphere term of a real structure (2qhl) alone, and with the
// Coulomb term switched on at factor 0, which sends every pair through the
// dispatch: the same bits. With the soft sphere's factor 0 the list is
// neither built nor walked, unless a picked restraint reads contact counts.
TEST(FlatRestraints, SoftSpherePairsAndAPairListNoTermReads) {
  kortest::RealNonbonded r;
  ASSERT_TRUE(r.ok);
  auto& e = *r.ed.ed;
  e.dynamic_sphere = 1;
  e.radii_factor = r.refs.radii_factor;
  e.sphere_stdv = r.refs.sphere_stdv;
  auto& rsr = r.mdl().rsr;
  kortest::add_restraint(rsr, 3, 1, {{1, {10, 20}}}, {3.0f, 0.1f});
  const int n = r.mdl().cd.natm;
  auto run = [&](bool deriv, bool groups) {
    EXPECT_EQ(r.prepare(r.refs.cases.front()), 0);
    result out;
    out.value = r.eval(deriv, groups, out.ierr);
    auto& d = r.mdl();
    out.gx.assign(d.dvx.data(), d.dvx.data() + n);
    out.gy.assign(d.dvy.data(), d.dvy.data() + n);
    out.gz.assign(d.dvz.data(), d.dvz.data() + n);
    if (groups) out.groups = r.groups;
    return out;
  };
  for (int k = 0; k < 4; ++k) {
    const bool deriv = k & 1, groups = k & 2;
    e.dynamic_coulomb = 0;
    const result alone = run(deriv, groups);
    ASSERT_GT(rsr.npairs, 1000);
    EXPECT_NE(alone.groups.empty() ? 1.0f : alone.groups[4], 0.0f);
    e.dynamic_coulomb = 1;
    r.scale[6] = 0.0f;
    const result dispatched = run(deriv, groups);
    r.scale[6] = 1.0f;
    EXPECT_TRUE(alone == dispatched) << "deriv " << deriv << " groups " << groups;
    // The four-lane kernel over the whole list gives the same bits.
    e.dynamic_coulomb = 0;
    const result narrow = [&] {
      FourLanes four;
      return run(deriv, groups);
    }();
    EXPECT_TRUE(alone == narrow) << "deriv " << deriv << " groups " << groups << " on four lanes";
  }
  e.dynamic_coulomb = 0;
  // Factor 0: the static restraint alone, the list neither built nor walked.
  r.scale[4] = 0.0f;
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);
  int ierr = 0;
  const float value = r.eval(true, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(rsr.npairs, 0);
  EXPECT_EQ(e.counters[3], 0);
  EXPECT_EQ(e.counters[2], 1);
  EXPECT_TRUE(same_bits(value, r.groups[0]));
  EXPECT_EQ(r.groups[4], 0.0f);
  EXPECT_FALSE(objective_function_routines::pair_list_used(e, r.scale.data(), 39, nullptr, rsr));
  // A restraint on a contact count reads the list: it is built.
  kortest::add_restraint(rsr, 3, 1, {{8, {30}}}, {4.0f, 1.0f});
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);
  EXPECT_TRUE(objective_function_routines::pair_list_used(e, r.scale.data(), 39, nullptr, rsr));
  r.eval(true, false, ierr);
  EXPECT_GT(rsr.npairs, 1000);
  EXPECT_EQ(e.counters[3], 1);
  EXPECT_GT(r.mdl().natngh(30), 0);
}

}  // namespace

// A dihedral beside a bond angle that is straight, or all but straight (the
// middle atoms C, N and the one beyond on a line, as a stretched chain can
// be pulled): both the tables and the dispatch give a gradient that a
// central difference of their value confirms, and a step against it goes
// downhill. The dihedral's own derivatives grow as 1 / sin of that angle,
// and for an angle 3e-6 rad from straight held a millionth of an angstrom
// only; where the value was undefined (exactly straight, or the atoms a
// hundredth of their bond lengths apart, so that the normals are too short)
// the gradient was still the dihedral's.
TEST(FlatRestraints, DihedralsBesideAStraightBondAngleAgreeWithTheirValue) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& mdl = r.mdl();
  const std::vector<int> phipsi = r.atoms_like(9, 4);
  ASSERT_EQ(phipsi.size(), 8u);
  const std::vector<int> phi(phipsi.begin(), phipsi.begin() + 4), psi(phipsi.begin() + 4, phipsi.end());
  const int C0 = phi[0], N = phi[1], CA = phi[2], C = phi[3], N1 = psi[3];
  ASSERT_EQ(psi[0], N);
  ASSERT_EQ(psi[2], C);
  std::vector<int> cases;
  auto add = [&](int form, const std::vector<kortest::Feat>& f, const std::vector<float>& p) {
    cases.push_back(kortest::add_restraint(mdl.rsr, form, 1 + static_cast<int>(cases.size()), f, p));
  };
  add(3, {{3, psi}}, {3.1415927f, 0.1f});
  add(7, {{3, psi, 3}}, {0.4f, 2.0f});
  add(4, {{4, psi, 2}}, {0.6f, 0.4f, 2.5f, -1.0f, 0.3f, 0.5f});
  add(9, {{3, phi, 2}, {3, psi, 2}}, {0.6f, 0.4f, -1.2f, 2.1f, -1.0f, -0.7f, 0.3f, 0.4f, 0.5f, 0.2f, 0.3f, -0.2f});
  add(10, {{3, psi, kSplinePoints}}, closed_spline());
  const int moved[5] = {C0, N, CA, C, N1};
  auto place = [&](double delta, double scale) {
    // CA - C - N1 at pi - delta; N and C0 as in a peptide; the whole scaled
    // about CA.
    const double at[5][3] = {{-1.05, 0.85, 1.75}, {-0.52, 0.0, 1.36}, {0.0, 0.0, 0.0}, {1.52, 0.0, 0.0},
                             {1.52 + 1.33 * std::cos(delta), 1.33 * std::sin(delta), 0.0}};
    for (int i = 0; i < 5; ++i) {
      r.m.x()[moved[i] - 1] = static_cast<float>(scale * at[i][0]);
      r.m.y()[moved[i] - 1] = static_cast<float>(scale * at[i][1]);
      r.m.z()[moved[i] - 1] = static_cast<float>(scale * at[i][2]);
    }
  };
  float* xyz[3] = {r.m.x(), r.m.y(), r.m.z()};
  const float h = 2.0e-6f;
  // Straight, 3e-6 rad from it, 5e-4 and 9.5e-4 rad (damped to a sixth and
  // by 3 %), 3e-3 rad (not); a bent angle with the atoms all but together
  // (no value, not damped).
  const struct {
    double delta, scale;
  } geometries[] = {{0.0, 1.0}, {3.0e-6, 1.0}, {5.0e-4, 1.0}, {9.5e-4, 1.0}, {3.0e-3, 1.0}, {0.5, 0.01}};
  for (const auto& [delta, scale] : geometries) {
    for (int k : cases) {
      float tables_value = 0.0f;
      for (bool tables : {true, false}) {
        place(delta, scale);
        r.pick({k});
        ASSERT_EQ(r.prepare(), 0);
        if (!tables) flat_restraints_routines::clear();
        const std::string what = "delta " + std::to_string(delta) + " scale " + std::to_string(scale) +
                                 " restraint " + std::to_string(k - r.nreal) + (tables ? " tables" : " dispatch");
        const result g = r.eval(true, false);
        ASSERT_EQ(g.ierr, 0) << what;
        ASSERT_TRUE(std::isfinite(g.value)) << what;
        // Both paths damp the same restraints alike.
        if (tables)
          tables_value = g.value;
        else
          EXPECT_NEAR(g.value, tables_value, 1.0e-5f * std::fabs(tables_value)) << what;
        const std::vector<float>* grad[3] = {&g.gx, &g.gy, &g.gz};
        const float start[3] = {0.25f, -0.5f, 1.0f};  // what eval puts in the gradient first
        double norm2 = 0.0;
        for (int a : moved)
          for (int d = 0; d < 3; ++d) {
            const double ga = (*grad[d])[static_cast<size_t>(a - 1)] - start[d];
            ASSERT_TRUE(std::isfinite(ga)) << what;
            norm2 += ga * ga;
            float& q = xyz[d][a - 1];
            const float q0 = q;
            q = q0 + h;
            const double up = r.eval(false, false).value, hu = static_cast<double>(q) - q0;
            q = q0 - h;
            const double down = r.eval(false, false).value, hd = q0 - static_cast<double>(q);
            q = q0;
            const double fd = (up - down) / (hu + hd);
            // What the difference can resolve: a few units in the last place
            // of the single-precision values over the step.
            const double resolution = 4.0 * 1.2e-7 * std::max(std::fabs(up), std::fabs(down)) / (hu + hd);
            EXPECT_LE(std::fabs(ga - fd), 0.02 * std::max(std::fabs(ga), std::fabs(fd)) + 0.1 + resolution)
                << what << " atom " << a << " axis " << d << ": analytic " << ga << " numerical " << fd;
          }
        // A step of 1e-6 A against the gradient does not go uphill.
        if (norm2 > 0.0) {
          const double f = 1.0e-6 / std::sqrt(norm2);
          for (int a : moved)
            for (int d = 0; d < 3; ++d)
              xyz[d][a - 1] -= static_cast<float>(f * ((*grad[d])[static_cast<size_t>(a - 1)] - start[d]));
          EXPECT_LE(r.eval(false, false).value, g.value + 1.0e-5f * std::fabs(g.value)) << what;
        }
      }
    }
  }
}

// Harmonic restraints on a bond angle whose atoms 1 and 3 lie all but on one
// line through atom 2, 1.7e-4 rad from 0 or from pi (a residue pulled flat
// as it is built again): the arc cosine of the single-precision cosine
// rounds to 0 or pi, and the derivatives, divided by the sine of that value,
// were 1e11 times too large. Both paths, one restraint alone, four at a
// time and eight and four at a time, give the slope that a step of 1e-3 A
// bears out; exactly on a line the gradient is finite.
TEST(FlatRestraints, AnglesAllButOnALineHaveTheSlopeOfTheirValue) {
  RealRestraints r;
  ASSERT_TRUE(r.ok);
  auto& mdl = r.mdl();
  const std::vector<int> phipsi = r.atoms_like(9, 4);
  ASSERT_EQ(phipsi.size(), 8u);
  const int A = phipsi[1], B = phipsi[2], C = phipsi[3];
  std::vector<int> cases;
  for (float mean : {2.12f, 1.9f, 1.0f, 2.8f, 2.0f, 1.5f, 2.5f, 0.5f, 1.2f, 2.3f, 1.7f, 2.9f})
    cases.push_back(kortest::add_restraint(mdl.rsr, 3, 1 + static_cast<int>(cases.size()), {{2, {A, B, C}}},
                                           {mean, 0.0768f}));
  float* xyz[3] = {r.m.x(), r.m.y(), r.m.z()};
  auto place = [&](double angle) {
    const double at[3][3] = {
        {1.395, 0.0, 0.0}, {0.0, 0.0, 0.0}, {1.437 * std::cos(angle), 1.437 * std::sin(angle), 0.0}};
    const int moved[3] = {A, B, C};
    for (int i = 0; i < 3; ++i)
      for (int d = 0; d < 3; ++d) xyz[d][moved[i] - 1] = static_cast<float>(10.0 + at[i][d]);
  };
  const float start[3] = {0.25f, -0.5f, 1.0f};  // what eval puts in the gradient first
  const double pi = 3.14159265358979;
  for (double angle : {1.7e-4, pi - 1.7e-4, 0.0, 1.0e-2}) {
    const std::vector<int> four(cases.begin(), cases.begin() + 4);
    for (const std::vector<int>& picked : {std::vector<int>{cases[0]}, four, cases}) {
      for (bool tables : {true, false}) {
        place(angle);
        r.pick(picked);
        ASSERT_EQ(r.prepare(), 0);
        if (!tables) flat_restraints_routines::clear();
        const std::string what = "angle " + std::to_string(angle) + " restraints " +
                                 std::to_string(picked.size()) + (tables ? " tables" : " dispatch");
        const result g = r.eval(true, false);
        ASSERT_EQ(g.ierr, 0) << what;
        const double ga[3] = {g.gx[static_cast<size_t>(A - 1)] - start[0], g.gy[static_cast<size_t>(A - 1)] - start[1],
                              g.gz[static_cast<size_t>(A - 1)] - start[2]};
        for (double e : ga) ASSERT_TRUE(std::isfinite(e)) << what;
        if (angle == 0.0) {
          // On a line: no direction opens the angle more than another.
          EXPECT_LT(std::hypot(ga[0], ga[1], ga[2]), 1.0e4) << what;
          continue;
        }
        // Atom A moved 5e-3 and 1e-2 A in the plane, to the side that takes
        // the angle away from the line: well clear of where the arc cosine
        // rounds, the slope between them that of the angle.
        const double side = angle < pi / 2 ? -1.0 : 1.0, h = 5.0e-3;
        float& q = xyz[1][A - 1];
        const float q0 = q, q1 = static_cast<float>(q0 + side * h), q2 = static_cast<float>(q0 + 2.0 * side * h);
        q = q1;
        const double e1 = r.eval(false, false).value;
        q = q2;
        const double e2 = r.eval(false, false).value;
        q = q0;
        const double fd = (e2 - e1) / (static_cast<double>(q2) - q1);
        EXPECT_NEAR(ga[1], fd, 0.02 * std::fabs(fd)) << what << ": analytic " << ga[1] << " numerical " << fd;
        EXPECT_LT(std::fabs(ga[2]), 1.0e-3 * std::fabs(fd) + 1.0) << what;
      }
    }
  }
}
