// Building coordinates: from internal coordinates (every residue type and a
// peptide against the parameter library, partly built models, the seeding
// and final placement, the placement geometry, the completion of the
// entries) and by interpolation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/building/build_model_module.h"
#include "exported/ranlib_routines.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_vector.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "file_support.h"
#include "test_support.h"
#include "topology_fixtures.h"

using build_model_module::build_interpolation;
using build_model_module::build_model;
using kortest::LogCapture;
using kortest::message_numbers;
using memory_model::model;
using memory_vector::intcoor;

namespace {

constexpr float kU = -999.0f;

std::string trimmed(std::string_view s) { return std::string(kor::trim_right(s)); }

double dist(const model& m, int a, int b) {
  const double dx = m.cd.x(a) - m.cd.x(b), dy = m.cd.y(a) - m.cd.y(b), dz = m.cd.z(a) - m.cd.z(b);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double angle(const model& m, int a, int b, int c) {
  const double ux = m.cd.x(a) - m.cd.x(b), uy = m.cd.y(a) - m.cd.y(b), uz = m.cd.z(a) - m.cd.z(b);
  const double vx = m.cd.x(c) - m.cd.x(b), vy = m.cd.y(c) - m.cd.y(b), vz = m.cd.z(c) - m.cd.z(b);
  const double cs = (ux * vx + uy * vy + uz * vz) / std::sqrt((ux * ux + uy * uy + uz * uz) * (vx * vx + vy * vy + vz * vz));
  return std::acos(std::max(-1.0, std::min(1.0, cs))) * 180.0 / M_PI;
}

// The installation's heavy-atom topology and its parameter library.
struct Builder {
  kortest::TopologyModel t{true};
  memory_group_restraints::group_restraints* grp = memory_group_restraints::new_group_restraints();
  Builder() {
    LogCapture quiet;
    top_kor_routines::act_read_parameters(t.libs.prm, *grp, kortest::korlib("parameters.lib"), true, false, t.libs,
                                          t.ierr);
  }
  ~Builder() { memory_group_restraints::free_group_restraints(grp); }
  model& mdl() { return *t.mdl; }
  int build(bool init) {
    int e = -1;
    const auto& p = t.libs.prm;
    build_model(init, t.libs.rand_state, mdl(), p.bnd, p.nbnd, p.abnd, p.ang, p.nang, p.aang, t.libs, e);
    return e;
  }
  // The parameter-library value of a bond or angle of the model's atoms.
  float ideal(std::initializer_list<int> atoms) {
    char types[3][4];
    int n = 0;
    for (int a : atoms) {
      const std::string_view s = atom_residue_routines::atmchm(a, mdl().cd.natm, mdl().iatttyp, t.libs);
      for (int c = 0; c < 4; ++c) types[n][c] = c < static_cast<int>(s.size()) ? s[static_cast<size_t>(c)] : ' ';
      ++n;
    }
    const auto& p = t.libs.prm;
    const bool bond = n == 2;
    const int k = restraint_routines::ifndprms(kor::ftext_list(types[0], n, 4), n, bond ? p.bnd : p.ang, 1,
                                               bond ? p.nbnd : p.nang, atom_residue_routines::atmxeqv);
    if (k == 0) return -1.0f;
    return bond ? p.abnd(k) : p.aang(k);
  }
  // The value the libraries give a bond or angle of the model: the first
  // internal coordinate that states it, else the parameter library's.
  float reference(std::initializer_list<int> atoms) {
    const model& m = mdl();
    const std::vector<int> a(atoms);
    for (int e = 1; e <= memory_vector::getdim1intcoor(m.intcoor); ++e) {
      const intcoor& c = m.intcoor.data(e);
      const int i = c.iatic[0], j = c.iatic[1], k = c.iatic[2], l = c.iatic[3];
      auto same = [&](std::vector<int> q) {
        if (q.size() != a.size()) return false;
        if (q == a) return true;
        std::reverse(q.begin(), q.end());
        return q == a;
      };
      if (c.bnd1 > 0.0f && same(c.impr ? std::vector<int>{i, k} : std::vector<int>{i, j})) return c.bnd1;
      if (c.bnd2 > 0.0f && same({k, l})) return c.bnd2;
      if (c.ang1 > 0.0f && same(c.impr ? std::vector<int>{i, k, j} : std::vector<int>{i, j, k})) return c.ang1;
      if (c.ang2 > 0.0f && same({j, k, l})) return c.ang2;
    }
    return ideal(atoms);
  }
  // Every atom placed, every bond within 0.01 A and every angle within 0.5
  // degrees of the libraries' value, except the ring closures and branch
  // angles that the shipped topology library states inconsistently
  // (listed as residue code and atom names); returns the worst deviations.
  void expect_ideal(const std::string& what, double& worst_bond, double& worst_angle) {
    static const std::vector<std::string> library_inconsistent = {
        "F CB CG CD2", "Y CB CG CD2", "W CB CG CD2", "W NE1 CE2", "W CZ3 CH2", "W NE1 CE2 CZ2", "W NE1 CE2 CD2",
        "H CE1 NE2", "H ND1 CE1 NE2", "H CE1 NE2 CD2", "P N CD", "P N CD CG", "P CB CG CD", "P CA CB CG",
        "P CA N CD", "P -C N CD", "P -C N CA", "P N CA CB", "P N CA C", "P +N C O", "*$ C O", "*$ CA C O",
        "*^ N CA CB", "W CD1 NE1 CE2", "W CE3 CZ3 CH2", "W CZ2 CH2 CZ3"};
    const model& m = mdl();
    for (int a = 1; a <= m.cd.natm; ++a) ASSERT_TRUE(algebra_routines::defined_r(m.cd.x(a))) << what << " atom " << a;
    // Residue code of the centre atom (first atom for a bond), "^" or "$"
    // at the first or last residue of a chain, then the atom names, "-" or
    // "+" marking an atom of the residue before or after.
    auto key = [&](std::vector<int> atoms, int centre) {
      const int r = m.cd.iresatm(centre);
      std::string k(1, atom_residue_routines::int2chr(m.seq.irestyp(r), t.libs));
      for (int s = 1; s <= m.seq.nseg; ++s) {
        if (r == m.seq.iress1(s)) k += '^';
        if (r == m.seq.iress2(s)) k += '$';
      }
      k += ' ';
      for (size_t p = 0; p < atoms.size(); ++p) {
        if (p) k += ' ';
        const int q = m.cd.iresatm(atoms[p]);
        if (q < r) k += '-';
        if (q > r) k += '+';
        k += trimmed(m.cd.atmnam(atoms[p]));
      }
      return k;
    };
    auto known = [&](const std::string& k) {
      // Entries are matched with any residue code ("*") and either order.
      std::string names = k.substr(k.find(' ') + 1), rev;
      std::vector<std::string> parts;
      for (size_t p = 0, q; p <= names.size(); p = q + 1) {
        q = names.find(' ', p);
        if (q == std::string::npos) q = names.size();
        parts.insert(parts.begin(), names.substr(p, q - p));
      }
      for (size_t p = 0; p < parts.size(); ++p) rev += (p ? " " : "") + parts[p];
      const std::string code = k.substr(0, k.find(' '));
      for (const std::string& e : library_inconsistent) {
        const std::string ec = e.substr(0, e.find(' ')), en = e.substr(e.find(' ') + 1);
        const bool code_ok = ec == code || (ec[0] == '*' && code.size() > 1 && code.find(ec[1]) != std::string::npos) ||
                             (ec.size() == 1 && code[0] == ec[0]);
        if (code_ok && (en == names || en == rev)) return true;
      }
      return false;
    };
    for (int b = 1; b <= m.mtop.nbnd; ++b) {
      const int i = m.mtop.iatb(1, b), j = m.mtop.iatb(2, b);
      const float v = reference({i, j});
      ASSERT_GT(v, 0.0f);
      const double d = std::fabs(dist(m, i, j) - v);
      const std::string k = key({i, j}, i);
      if (known(k)) continue;
      worst_bond = std::max(worst_bond, d);
      EXPECT_LT(d, 0.01) << what << " bond " << k << " residue " << m.cd.iresatm(i);
    }
    for (int g = 1; g <= m.mtop.nang; ++g) {
      const int i = m.mtop.iata(1, g), j = m.mtop.iata(2, g), k = m.mtop.iata(3, g);
      const float v = reference({i, j, k});
      ASSERT_GT(v, 0.0f);
      const double d = std::fabs(angle(m, i, j, k) - v);
      const std::string kk = key({i, j, k}, j);
      if (known(kk)) continue;
      worst_angle = std::max(worst_angle, d);
      EXPECT_LT(d, 0.5) << what << " angle " << kk << " residue " << m.cd.iresatm(j);
    }
  }
};

// A hand-made model: one residue per segment with the given atom counts,
// every atom without coordinates, and the given internal coordinates.
struct HandModel {
  kortest::Initialized initialized;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  model* m = memory_model::new_model();
  HandModel(std::vector<int> atoms_per_segment, std::vector<intcoor> ics) {
    int natm = 0;
    for (int n : atoms_per_segment) natm += n;
    const int nseg = static_cast<int>(atoms_per_segment.size());
    m->cd.natm = m->cd.natmall = natm;
    m->cd.maxatm = natm;
    m->seq.nres = m->seq.maxres = nseg;
    m->seq.nseg = m->seq.maxseg = nseg;
    alloc_routines::amaxmodel(*m);
    int a = 0;
    for (int s = 1; s <= nseg; ++s) {
      m->seq.iress1(s) = m->seq.iress2(s) = s;
      m->seq.irestyp(s) = 1;
      m->cd.iatmr1(s) = a + 1;
      for (int k = 0; k < atoms_per_segment[static_cast<size_t>(s - 1)]; ++k) {
        ++a;
        m->cd.iresatm(a) = s;
        m->cd.x(a) = m->cd.y(a) = m->cd.z(a) = kU;
        m->cd.occ(a) = 0.25f;
      }
    }
    const int n = static_cast<int>(ics.size());
    memory_vector::init1intcoor(m->intcoor, "test", n);
    memory_vector::setdim1intcoor(m->intcoor, n, "test");
    for (int e = 1; e <= n; ++e) m->intcoor.data(e) = ics[static_cast<size_t>(e - 1)];
  }
  ~HandModel() {
    memory_model::free_model(m);
    memory_libraries::free_libraries(libs);
  }
  int build(bool init) {
    const kor::garray<kor::chr, 2> none2{4};
    const kor::garray<float, 1> none1;
    int e = -1;
    build_model(init, libs->rand_state, *m, none2, 0, none1, none2, 0, none1, *libs, e);
    return e;
  }
};

intcoor ic(int i, int j, int k, int l, float b1, float a1, float dih, float a2, float b2, bool impr = false) {
  intcoor e;
  e.iatic[0] = i;
  e.iatic[1] = j;
  e.iatic[2] = k;
  e.iatic[3] = l;
  e.bnd1 = b1;
  e.ang1 = a1;
  e.dih = dih;
  e.ang2 = a2;
  e.bnd2 = b2;
  e.impr = impr;
  return e;
}

const std::string kTypes = "ACDEFGHIKLMNPQRSTVWY";

}  // namespace

// Every residue type alone and a 30-residue peptide, built from internal
// coordinates alone: every atom placed, bonds and angles at the library's
// values.
TEST(BuildModel, EveryResidueAndAPeptideAtTheLibraryGeometry) {
  double worst_bond = 0.0, worst_angle = 0.0;
  for (char c : kTypes) {
    Builder b;
    ASSERT_EQ(b.t.ierr, 0);
    ASSERT_EQ(b.t.chain(std::string(1, c)), 0) << c;
    LogCapture cap;
    ASSERT_EQ(b.build(true), 0) << c;
    EXPECT_EQ(message_numbers(cap, "build_model"), std::vector<int>{}) << c << "\n" << cap.joined();
    b.expect_ideal(std::string(1, c), worst_bond, worst_angle);
  }
  Builder b;
  ASSERT_EQ(b.t.chain(kTypes + "GSAVLKEDWC"), 0);
  LogCapture cap;
  ASSERT_EQ(b.build(true), 0);
  EXPECT_EQ(message_numbers(cap, "build_model"), std::vector<int>{}) << cap.joined();
  b.expect_ideal("peptide", worst_bond, worst_angle);
  std::printf("largest deviations: bond %.5f A, angle %.4f deg\n", worst_bond, worst_angle);
}

// Two chains are seeded 2 A apart along each axis and never share a place;
// building again without initialising changes nothing.
TEST(BuildModel, TwoChainsAndARebuildThatChangesNothing) {
  Builder b;
  ASSERT_EQ(b.t.chain("GAS"), 0);
  ASSERT_EQ(b.t.chain("WK"), 0);
  ASSERT_EQ(b.build(true), 0);
  double wb = 0, wa = 0;
  b.expect_ideal("two chains", wb, wa);
  model& m = b.mdl();
  std::vector<float> before(m.cd.x.data(), m.cd.x.data() + m.cd.natm);
  const rand_state r0 = b.t.libs.rand_state;
  LogCapture cap;
  ASSERT_EQ(b.build(false), 0);
  EXPECT_TRUE(cap.lines().empty()) << cap.joined();
  for (int a = 1; a <= m.cd.natm; ++a) EXPECT_EQ(m.cd.x(a), before[static_cast<size_t>(a - 1)]);
  EXPECT_EQ(std::memcmp(&r0, &b.t.libs.rand_state, sizeof r0), 0);
}

// Atoms that have coordinates stay where they are; the others are built
// onto them with the library geometry.
TEST(BuildModel, CompletesAPartlyBuiltModelAroundItsAtoms) {
  Builder ref;
  ASSERT_EQ(ref.t.chain("MKWVTFISLL"), 0);
  ASSERT_EQ(ref.build(true), 0);
  Builder b;
  ASSERT_EQ(b.t.chain("MKWVTFISLL"), 0);
  model& m = b.mdl();
  const model& r = ref.mdl();
  ASSERT_EQ(m.cd.natm, r.cd.natm);
  // Keep the main chain of the reference; wipe every side chain.
  for (int a = 1; a <= m.cd.natm; ++a) {
    const std::string n = trimmed(m.cd.atmnam(a));
    const bool main = n == "N" || n == "CA" || n == "C" || n == "O";
    m.cd.x(a) = main ? r.cd.x(a) : kU;
    m.cd.y(a) = r.cd.y(a);
    m.cd.z(a) = r.cd.z(a);
  }
  std::vector<float> kept(m.cd.x.data(), m.cd.x.data() + m.cd.natm);
  ASSERT_EQ(b.build(false), 0);
  for (int a = 1; a <= m.cd.natm; ++a) {
    if (kept[static_cast<size_t>(a - 1)] != kU) {
      EXPECT_EQ(m.cd.x(a), kept[static_cast<size_t>(a - 1)]);
    } else {
      EXPECT_EQ(m.cd.occ(a), 1.0f);
    }
  }
  double wb = 0, wa = 0;
  b.expect_ideal("side chains", wb, wa);
}

// Nothing can be built without coordinates and without initialising: the
// four passes report it, and every atom is placed next to the atom before it.
TEST(BuildModel, NothingToBuildFromFallsBackToARandomWalk) {
  HandModel h({4}, {ic(1, 2, 3, 4, 1.5f, 110.0f, 60.0f, 110.0f, 1.5f)});
  LogCapture cap;
  ASSERT_EQ(h.build(false), 0);
  EXPECT_EQ(message_numbers(cap, "buildc"), (std::vector<int>{468}));
  EXPECT_EQ(message_numbers(cap, "build_model"), (std::vector<int>{464}));
  const model& m = *h.m;
  EXPECT_LE(std::fabs(m.cd.x(1)), 0.5f);
  EXPECT_LE(std::fabs(m.cd.z(1)), 0.5f);
  for (int a = 2; a <= 4; ++a) {
    EXPECT_LE(std::fabs(m.cd.x(a) - m.cd.x(a - 1)), 0.5f);
    EXPECT_LE(std::fabs(m.cd.y(a) - m.cd.y(a - 1)), 0.5f);
    EXPECT_EQ(m.cd.occ(a), 1.0f);
  }
}

// Without entries, initialising puts the first four atoms of each chain on
// a diagonal, chain s shifted by 2(s - 1); the rest come from the final
// placement next to them.
TEST(BuildModel, ChainsWithoutEntriesGoOnADiagonal) {
  HandModel h({6, 2}, {});
  LogCapture cap;
  ASSERT_EQ(h.build(true), 0);
  const std::vector<int> seeds = message_numbers(cap, "getijk");
  // Chain 2 is complete after pass 1 (two atoms on the diagonal) and is
  // not seeded again; chain 1 is seeded in every pass.
  EXPECT_EQ(seeds, std::vector<int>(5, 465));
  const model& m = *h.m;
  for (int a = 1; a <= 4; ++a) EXPECT_EQ(m.cd.y(a), static_cast<float>(a - 1));
  EXPECT_EQ(m.cd.x(7), 2.0f);
  EXPECT_EQ(m.cd.z(8), 3.0f);
  EXPECT_LE(std::fabs(m.cd.x(5) - 3.0f), 0.5f);  // next to atom 4
  EXPECT_LE(std::fabs(m.cd.x(6) - 2.0f), 0.5f);  // atom 7 is as near as atom 5: the higher wins
}

// A chain fully built in the first pass keeps its place while another chain
// needs more passes: its seed atoms are not moved again.
TEST(BuildModel, AFullyBuiltChainKeepsItsPlaceInLaterPasses) {
  // Chain 1: five atoms, all reachable. Chain 2: the same plus a sixth atom
  // that no entry reaches.
  std::vector<intcoor> ics = {ic(1, 2, 3, 4, 1.5f, 110.0f, 60.0f, 110.0f, 1.5f),
                              ic(2, 3, 4, 5, 1.5f, 110.0f, 60.0f, 110.0f, 1.5f),
                              ic(6, 7, 8, 9, 1.5f, 110.0f, -60.0f, 110.0f, 1.5f),
                              ic(7, 8, 9, 10, 1.5f, 110.0f, -60.0f, 110.0f, 1.5f)};
  HandModel h({5, 6}, ics);
  LogCapture cap;
  ASSERT_EQ(h.build(true), 0);
  const model& m = *h.m;
  // Chain 1 was seeded at the origin in pass 1 (atoms 2, 3, 4) and never again.
  EXPECT_EQ(m.cd.x(2), 0.0f);
  EXPECT_FLOAT_EQ(m.cd.x(3), 1.5f);
  for (int a = 1; a <= 4; ++a) EXPECT_NEAR(dist(m, a, a + 1), 1.5, 1e-4) << a;
  for (int a = 1; a <= 3; ++a) EXPECT_NEAR(angle(m, a, a + 1, a + 2), 110.0, 1e-3) << a;
  for (int a = 1; a <= 11; ++a) EXPECT_TRUE(algebra_routines::defined_r(m.cd.x(a)));
}

// The placed atom has the distance, angle and dihedral it was given;
// reference atoms on one line or at one point place nothing.
TEST(BuildModel, PlacementGeometryAndDegenerateReferences) {
  float x[5] = {1.0f, 0.0f, 0.0f, 0.0f, kU}, y[5] = {1.0f, 0.0f, 0.0f, 0.0f, kU}, z[5] = {0.3f, 0.0f, 1.5f, 0.0f, kU};
  for (float phi : {-120.0f, -60.0f, 0.0f, 75.0f, 180.0f}) {
    bool built = false;
    int ierr = -1;
    build_model_module::cartcv(x, y, z, 5, 1, 2, 3, 5, 1.33f, 117.0f, phi, built, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_TRUE(built);
    const double d = std::sqrt((x[4] - x[2]) * (x[4] - x[2]) + (y[4] - y[2]) * (y[4] - y[2]) +
                               (z[4] - z[2]) * (z[4] - z[2]));
    EXPECT_NEAR(d, 1.33, 1e-5);
    const int idx[4] = {1, 2, 3, 5};
    const float got = algebra_routines::degrees(dihedral_routines::dihedral(x, y, z, 5, idx, 4));
    EXPECT_NEAR(algebra_routines::diffdeg(got, phi), 0.0, 1e-3) << phi;
  }
  struct {
    int i, j, k;
  } bad[] = {{3, 2, 4}, {1, 2, 4}};  // i, j, k on the z axis; j and k at one point
  for (auto c : bad) {
    x[4] = kU;
    bool built = true;
    int ierr = -1;
    LogCapture cap;
    build_model_module::cartcv(x, y, z, 5, c.i, c.j, c.k, 5, 1.5f, 110.0f, 60.0f, built, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_FALSE(built);
    EXPECT_EQ(x[4], kU);
    EXPECT_EQ(message_numbers(cap, "cartcv"), std::vector<int>{470});
  }
  bool built = true;
  int ierr = 0;
  LogCapture cap;
  build_model_module::cartcv(x, y, z, 5, 1, 2, 3, 6, 1.5f, 110.0f, 60.0f, built, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(message_numbers(cap, "cartcv"), std::vector<int>{299});
}

// Seeding from an entry read forwards and, for the angle, from an improper.
TEST(BuildModel, SeedPlacesThreeAtomsFromTheEntries) {
  std::vector<intcoor> e = {ic(4, 1, 2, 3, 0.0f, 0.0f, 0.0f, 0.0f, 1.2f), ic(1, 2, 3, 4, 1.5f, 0.0f, 0.0f, 0.0f, 0.0f),
                            ic(4, 1, 2, 3, 0.0f, 0.0f, 0.0f, 100.0f, 0.0f)};
  float x[4], y[4], z[4];
  int ierr = -1;
  LogCapture cap;
  build_model_module::seedc(2.0f, 2.0f, 2.0f, 1, 2, 3, x, y, z, 4, e, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(cap.lines().empty()) << cap.joined();
  EXPECT_EQ(x[0], 2.0f);
  EXPECT_FLOAT_EQ(x[1], 3.5f);
  const double d23 = std::hypot(x[2] - x[1], y[2] - y[1]);
  EXPECT_NEAR(d23, 1.2, 1e-5);
  EXPECT_EQ(z[2], 2.0f);
  // Nothing to go on: message 474, the atoms still placed.
  std::vector<intcoor> none;
  build_model_module::seedc(0.0f, 0.0f, 0.0f, 1, 2, 3, x, y, z, 4, none, ierr);
  EXPECT_EQ(message_numbers(cap, "seedc"), std::vector<int>{474});
}

// Zero values are filled from the library by the atoms' types, in either
// order; set values, absent atoms and dihedrals are left alone.
TEST(BuildModel, FillicCompletesOnlyWhatIsMissing) {
  Builder b;
  ASSERT_EQ(b.t.chain("A"), 0);
  model& m = b.mdl();
  const int n = memory_vector::getdim1intcoor(m.intcoor);
  ASSERT_GT(n, 3);
  std::vector<intcoor> e(&m.intcoor.data(1), &m.intcoor.data(1) + n);
  for (intcoor& c : e) c.bnd1 = c.bnd2 = c.ang1 = c.ang2 = 0.0f;
  e[0].bnd1 = -2.0f;
  e[1].iatic[0] = 0;
  const auto& p = b.t.libs.prm;
  LogCapture cap;
  build_model_module::fillic(e, p.bnd, p.nbnd, p.abnd, p.ang, p.nang, p.aang, m.iatttyp, m.cd.natm, b.t.libs);
  EXPECT_TRUE(message_numbers(cap, "fillic").empty()) << cap.joined();
  EXPECT_EQ(e[0].bnd1, -2.0f);
  EXPECT_EQ(e[1].bnd1, 0.0f);
  EXPECT_EQ(e[1].ang1, 0.0f);
  for (int k = 0; k < n; ++k) {
    const intcoor& c = e[static_cast<size_t>(k)];
    const intcoor& o = m.intcoor.data(k + 1);
    EXPECT_EQ(c.dih, o.dih);
    const int i = c.iatic[0], j = c.iatic[1], kk = c.iatic[2], l = c.iatic[3];
    if (kk > 0 && l > 0) {
      EXPECT_FLOAT_EQ(c.bnd2, b.ideal({kk, l}));
    }
    if (k < 2 || i == 0 || j == 0 || kk == 0) continue;
    EXPECT_FLOAT_EQ(c.ang1, c.impr ? b.ideal({i, kk, j}) : b.ideal({i, j, kk}));
  }
}

// Interpolation: between two anchors, single atoms beyond the left anchor,
// two sticks, a wholly undefined model, and a model with nothing to do.
TEST(BuildInterpolation, RunsBetweenAndBeyondTheirAnchors) {
  kortest::Initialized initialized;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  rand_state& rnd = libs->rand_state;
  auto near = [](float a, float b) { return std::fabs(a - b) <= 0.2f + 1e-6f; };
  {
    // Atoms 1 and 6 anchor a run of four along x.
    float x[6] = {0, kU, kU, kU, kU, 10}, y[6] = {}, z[6] = {};
    build_interpolation(false, rnd, x, y, z, 6, 1);
    for (int a = 2; a <= 5; ++a) {
      EXPECT_TRUE(near(x[a - 1], 2.0f * (a - 1))) << a << " " << x[a - 1];
      EXPECT_TRUE(near(y[a - 1], 0.0f));
    }
  }
  {
    // A one-atom run lands 0.75 A beyond its left anchor, away from the
    // centroid, whatever the method.
    for (int method : {1, 2, 3}) {
      float x[3] = {0, kU, 0}, y[3] = {0, kU, 4}, z[3] = {0, kU, 0};
      build_interpolation(false, rnd, x, y, z, 3, method);
      EXPECT_TRUE(near(y[1], -0.75f)) << method << " " << y[1];
      EXPECT_TRUE(near(x[1], 0.0f));
    }
  }
  {
    // Two sticks of one atom each: each 0.75 A beyond its own anchor.
    float x[4] = {0, kU, kU, 0}, y[4] = {0, kU, kU, 4}, z[4] = {0, kU, kU, 0};
    build_interpolation(false, rnd, x, y, z, 4, 3);
    EXPECT_TRUE(near(y[1], -0.75f)) << y[1];
    EXPECT_TRUE(near(y[2], 4.75f)) << y[2];
  }
  {
    // Initialising: all atoms between two random ends within 0.75 natm.
    float x[5] = {1, 2, 3, 4, 5}, y[5] = {}, z[5] = {};
    build_interpolation(true, rnd, x, y, z, 5, 2);
    for (int a = 0; a < 5; ++a) {
      EXPECT_TRUE(algebra_routines::defined_r(x[a]));
      EXPECT_LE(std::fabs(x[a]), 0.75f * 5 + 0.2f);
    }
  }
  {
    // Nothing to fill: nothing changes and nothing is drawn.
    float x[3] = {1, 2, 3}, y[3] = {4, 5, 6}, z[3] = {7, 8, 9};
    const rand_state before = rnd;
    build_interpolation(false, rnd, x, y, z, 3, 1);
    EXPECT_EQ(x[1], 2.0f);
    EXPECT_EQ(std::memcmp(&before, &rnd, sizeof before), 0);
  }
  {
    // The jitter is centred: over many atoms its mean is near zero.
    std::vector<float> x(2002, kU), y(2002, 0.0f), z(2002, 0.0f);
    x[0] = 0.0f;
    x[2001] = 0.0f;
    build_interpolation(false, rnd, x.data(), y.data(), z.data(), 2002, 1);
    double sum = 0;
    for (int a = 1; a <= 2000; ++a) sum += y[static_cast<size_t>(a)];
    EXPECT_NEAR(sum / 2000.0, 0.0, 0.02);
  }
  memory_libraries::free_libraries(libs);
}


// The entry routine: the topology precondition, the method words, and the
// pseudo atoms dropped after a build.
TEST(BuildModel, EntryRoutineChecksAndMethods) {
  Builder b;
  ASSERT_EQ(b.t.chain("GAS"), 0);
  model& m = b.mdl();
  int ierr = -1;
  {
    const int nbnd = m.mtop.nbnd;
    m.mtop.nbnd = m.mtop.nang = m.mtop.ndih = m.mtop.nimp = 0;
    std::vector<float> before(m.cd.x.data(), m.cd.x.data() + m.cd.natm);
    LogCapture cap;
    kor_model_build_f(&m, &b.t.libs, "INTERNAL_COORDINATES", 1, ierr, 20);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(message_numbers(cap, "kor_model_build_f"), std::vector<int>{588});
    for (int a = 1; a <= m.cd.natm; ++a) EXPECT_EQ(m.cd.x(a), before[static_cast<size_t>(a - 1)]);
    m.mtop.nbnd = nbnd;
  }
  {
    LogCapture cap;
    kor_model_build_f(&m, &b.t.libs, "SIDEWAYS", 0, ierr, 8);
    EXPECT_EQ(ierr, 1);
  }
  // An empty method interpolates; afterwards there are no pseudo atoms.
  m.psd.npsd = 2;
  m.psd.nindpsd = 3;
  m.cd.natmall = m.cd.natm + 2;
  kor_model_build_f(&m, &b.t.libs, nullptr, 1, ierr, 0);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m.psd.npsd, 0);
  EXPECT_EQ(m.psd.nindpsd, 0);
  EXPECT_EQ(m.cd.natmall, m.cd.natm);
  for (int a = 1; a <= m.cd.natm; ++a) EXPECT_TRUE(algebra_routines::defined_r(m.cd.x(a)));
}

// The side chains of a peptide of every residue type agree with an
// independent build from the same internal coordinates by Biopython's
// internal-coordinate module (Debian python3-biopython; skipped without it),
// apart from the ring residues and chain ends whose library entries
// disagree with each other (see the list above).
TEST(BuildModel, SideChainsAgreeWithAnIndependentBuild) {
  Builder b;
  ASSERT_EQ(b.t.chain(kTypes), 0);
  ASSERT_EQ(b.build(true), 0);
  const model& m = b.mdl();
  kortest::ScratchDir dir;
  {
    std::ofstream pdb(dir / "model.pdb");
    for (int a = 1; a <= m.cd.natm; ++a) {
      const int r = m.cd.iresatm(a);
      const std::string name = trimmed(m.cd.atmnam(a));
      char line[100];
      std::snprintf(line, sizeof line, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00\n", a,
                    (name.size() < 4 ? " " + name : name).c_str(),
                    std::string(atom_residue_routines::int2str(m.seq.irestyp(r), b.t.libs)).substr(0, 3).c_str(), r,
                    m.cd.x(a), m.cd.y(a), m.cd.z(a));
      pdb << line;
    }
    pdb << "END\n";
    std::ofstream full(dir / "coords.txt");
    full.precision(9);
    for (int a = 1; a <= m.cd.natm; ++a)
      full << m.cd.iresatm(a) << " " << trimmed(m.cd.atmnam(a)) << " " << m.cd.x(a) << " " << m.cd.y(a) << " "
           << m.cd.z(a) << "\n";
    std::ofstream ics(dir / "entries.txt");
    ics.precision(9);
    for (int e = 1; e <= memory_vector::getdim1intcoor(m.intcoor); ++e) {
      const intcoor& c = m.intcoor.data(e);
      for (int k = 0; k < 4; ++k) {
        const int a = c.iatic[k];
        if (a == 0) ics << "0 ";
        else ics << m.cd.iresatm(a) << ":" << trimmed(m.cd.atmnam(a)) << " ";
      }
      ics << (c.impr ? 1 : 0) << " " << c.bnd1 << " " << c.ang1 << " " << c.dih << " " << c.ang2 << " " << c.bnd2
          << "\n";
    }
  }
  const std::string script = kortest::source_dir() + "/tests/tools/check_ic_build.py";
  int rc = -1;
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    rc = kortest::run_tool({python, script, dir / "model.pdb", dir / "entries.txt", "FYWHP^$", dir / "coords.txt"}, dir / "out.txt");
    if (rc != 77 && rc != -1 && rc != 127) break;
  }
  const std::string out = kortest::read_file(dir / "out.txt");
  if (rc == 77 || rc == 127 || rc == -1) GTEST_SKIP() << "no Biopython";
  std::printf("%s", out.c_str());
  EXPECT_EQ(rc, 0) << out;
}
