// Dihedral angles of four atoms, dihedral atom tables, per-residue angles
// with the chirality check and the disulfide bridges, the dihedral file,
// dihedral classes and main-chain bins.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "derived_fixtures.h"
#include "file_support.h"
#include "memory/memory_array.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "test_support.h"

namespace dr = dihedral_routines;
using kortest::built_atom;
using kortest::built_residue;

namespace {

constexpr float kPi = 3.14159265f;

// Message numbers written under routine (tag "routine_NNNN?>").
std::vector<int> numbers(const kortest::LogCapture& cap, std::string routine) {
  // Brought to 7 characters in the same way as in the log, so "errdih" is compared as "errdih_"
  // and a longer name by its first 7.
  routine.resize(7, '_');
  std::vector<int> v;
  for (auto& l : cap.lines()) {
    // A tag needs at least 12 characters: 7 for the name, 4 for the number and 1 for the level.
    // Shorter lines and those of other routines are skipped, so messages written on the way by
    // other code do not disturb the expectations.
    if (l.size() < 12 || l.compare(0, 7, routine) != 0) continue;
    std::string num = l.substr(7, 4);
    // The number is filled with underscores on the left, and std::stoi would throw on them: "_638"
    // has to become "638" first.
    num.erase(0, num.find_first_not_of('_'));
    v.push_back(std::stoi(num));
  }
  return v;
}

struct vec3 {
  float x, y, z;
};
vec3 sub(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
vec3 unit(vec3 a) {
  // The vector must not have length zero, as the division would give infinities or NaN. For place
  // this means that a, b and c may not lie on one line.
  float n = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  return {a.x / n, a.y / n, a.z / n};
}
// The position of atom d bonded to c (length), at the angle b-c-d and the
// dihedral a-b-c-d (degrees).
vec3 place(vec3 a, vec3 b, vec3 c, float length, float angle, float dihedral) {
  const double th = angle * M_PI / 180.0, ph = dihedral * M_PI / 180.0;
  // Sets up axes at c: bc along the bond, n normal to the plane of a, b and c, and m in that plane
  // on the side of a. For a = (1,0,0), b = (0,0,0) and c = (0,0,1) this gives n = (0,1,0) and m =
  // (1,0,0). A dihedral of 0 thus puts d on the side of a, and +90 puts it along n.
  vec3 bc = unit(sub(c, b));
  vec3 n = unit(cross(sub(b, a), bc));
  vec3 m = cross(n, bc);
  // The minus sign makes an obtuse angle point onward from c: for a length of 1.53 and 110
  // degrees, d lies about 0.52 further along the bond and about 1.44 away from its axis.
  double d2x = -length * std::cos(th), d2y = length * std::sin(th) * std::cos(ph), d2z = length * std::sin(th) * std::sin(ph);
  return {static_cast<float>(c.x + d2x * bc.x + d2y * m.x + d2z * n.x),
          static_cast<float>(c.y + d2x * bc.y + d2y * m.y + d2z * n.y),
          static_cast<float>(c.z + d2x * bc.z + d2y * m.z + d2z * n.z)};
}
built_atom at(const char* name, vec3 p) { return {name, p.x, p.y, p.z}; }

// Spreads the points into the separate x, y and z arrays dihedral2 takes. The result is in
// radians; tests that think in degrees convert it.
float angle_of(std::array<vec3, 4> p, int& ierr) {
  float x[4], y[4], z[4];
  for (int k = 0; k < 4; ++k) x[k] = p[k].x, y[k] = p[k].y, z[k] = p[k].z;
  return dr::dihedral2(x, y, z, ierr);
}

// A residue with its main chain and, for the side chain, the atoms placed
// from N, CA, CB at the given chi1 dihedrals (name, dihedral N-CA-CB-X).
built_residue residue(const char* name, vec3 origin, std::vector<std::pair<const char*, float>> gamma = {},
                      std::vector<std::pair<const char*, float>> delta = {}) {
  vec3 n = origin, ca = {origin.x + 1.46f, origin.y, origin.z};
  // C needs three earlier points but only N and CA exist, so a helper point one unit above N
  // stands in for the first. It fixes the plane of the main chain and is not added to the residue.
  vec3 c = place({origin.x, origin.y + 1.0f, origin.z}, n, ca, 1.52f, 110.0f, 180.0f);
  vec3 cb = place(c, n, ca, 1.53f, 110.0f, -120.0f);
  // The order of this list matters: N, CA, C, O, CB take places 0 to 4, so the first gamma atom is
  // at place 5. BridgedModel picks its atoms by these places.
  built_residue r{name, {at("N", n), at("CA", ca), at("C", c), at("O", place(n, ca, c, 1.23f, 120.0f, 0.0f)),
                         at("CB", cb)}};
  for (auto& g : gamma) r.atoms.push_back(at(g.first, place(n, ca, cb, 1.53f, 110.0f, g.second)));
  // delta: dihedral CA-CB-CG-X with CG the first gamma atom.
  if (!delta.empty()) {
    // CG is placed a second time from the same numbers instead of being read back from the list.
    // The first gamma entry must therefore exist whenever delta atoms are given.
    vec3 cg = place(n, ca, cb, 1.53f, 110.0f, gamma[0].second);
    for (auto& d : delta) r.atoms.push_back(at(d.first, place(ca, cb, cg, 1.53f, 110.0f, d.second)));
  }
  return r;
}

}  // namespace

TEST(Dihedral2, SignConventionAndDegenerateCases) {
  struct Case {
    std::array<vec3, 4> p;
    float angle;
    int ierr;
  } cases[] = {
      {{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}}, kPi / 2, 0},
      {{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, -1, 1}}}, -kPi / 2, 0},
      {{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, 0, 1}}}, kPi, 0},  // planar trans: +pi
      {{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}}}, 0.0f, 0},  // planar cis
      {{{{0, 0, -1}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}}, -999.0f, 1},  // 1-2-3 on a line
      {{{{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}}}, -999.0f, 1},   // two identical positions
  };
  // Failure is signalled twice, by ierr = 1 and by the value -999, which lies far outside the
  // range of an angle in radians. ierr starts at -1 to show that success sets it to 0 too.
  for (const Case& c : cases) {
    int ierr = -1;
    EXPECT_NEAR(angle_of(c.p, ierr), c.angle, 2e-6f);
    EXPECT_EQ(ierr, c.ierr);
  }
  // Near trans on the negative side gives a value close to -pi.
  int ierr = 0;
  // A tiny step of the fourth point to negative y turns +pi into almost -pi. The two sides of
  // trans are thus at opposite ends of the range, and code that compares such angles must allow
  // for the period.
  EXPECT_LT(angle_of({{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {-1, -1e-4f, 1}}}, ierr), -3.14f);
}

TEST(Dihedral2, AccurateNearTrans) {
  // 179.99 degrees: the single-precision arc cosine alone would lose it.
  vec3 a{1.2f, 0.3f, -0.4f}, b{0.1f, 0.2f, 0.3f}, c{0.6f, 1.5f, 0.2f};
  // The cosine of 179.99 degrees differs from -1 by about 1.5e-8, less than half the step between
  // floats there (about 6e-8). Rounded to a float it would be -1 and the angle 180, off by 0.01
  // where 0.002 is allowed.
  vec3 d = place(a, b, c, 1.5f, 111.0f, 179.99f);
  int ierr = 0;
  EXPECT_NEAR(kortest::deg(angle_of({a, b, c, d}, ierr)), 179.99f, 2e-3f);
  // The same near cis, where the cosine is within about 2.4e-9 of 1. The small negative angle must
  // also keep its sign.
  d = place(a, b, c, 1.5f, 111.0f, -0.004f);
  EXPECT_NEAR(kortest::deg(angle_of({a, b, c, d}, ierr)), -0.004f, 2e-3f);
}

#if defined(__SSE2__)
TEST(AcosSingleByTwo, RoundsAsTheSystemsArcCosine) {
  // Random values in [-1, 1], values crowding +-1, +-1/2 and 0 (the ends of
  // the approximation's pieces), the ends themselves.
  std::vector<double> cs;
  // A fixed seed makes a failure repeatable: a run draws the same sequence from the generator
  // again.
  std::mt19937_64 gen(20261228);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 400000; ++i) cs.push_back(u(gen));
  for (double end : {1.0, 0.5, 0.0})
    for (int e = 1; e <= 60; ++e)
      for (double sign : {1.0, -1.0}) {
        // 1 + u lies between 0 and 2, so d lies between 0 and 2 to the power 1 - e. As e goes from
        // 1 to 60 the values close in on the end from large distances down to a few rounding steps
        // and below.
        const double d = std::ldexp(1.0 + u(gen), -e);
        if (end > 0.0) cs.push_back(sign * (end - d)), cs.push_back(sign * std::min(1.0, end + d));
        else cs.push_back(sign * d);
      }
  // Values whose arc cosine lies within rounding of a point halfway between
  // two floats: the approximation must leave them or round them alike.
  for (int i = 0; i < 2000; ++i) {
    // Takes a float and its upper neighbour, averages them in double precision and goes back to
    // the cosine. The bound 4 lies above pi, so nextafter moves upward.
    const float f = static_cast<float>(std::acos(u(gen)));
    cs.push_back(std::cos((static_cast<double>(f) + std::nextafter(f, 4.0f)) / 2.0));
  }
  for (double c : {1.0, -1.0, 0.5, -0.5, 0.0, -0.0, std::nextafter(0.5, 1.0), std::nextafter(-0.5, -1.0)})
    cs.push_back(c);
  // Values are loaded two at a time, and an odd count would make the last load read past the end
  // of the vector. The loops above give 402608 values, so this matters when their counts are
  // changed.
  if (cs.size() % 2) cs.push_back(0.25);
  size_t kept = 0;
  for (size_t i = 0; i < cs.size(); i += 2) {
    float out[2];
    // Bit k of the mask says that out[k] may be used. Where the bit is clear the result is left to
    // the caller, so nothing is compared for it.
    const int mask = dr::acos_single_by_two(_mm_loadu_pd(&cs[i]), out);
    for (int k = 0; k < 2; ++k)
      if (mask & (1 << k)) {
        ++kept;
        const float want = static_cast<float>(std::acos(cs[i + k]));
        // Compares the bits and not the values, so that even a zero of the other sign would count
        // as a difference. The reference is the double-precision arc cosine rounded once to a
        // float.
        ASSERT_EQ(std::memcmp(&out[k], &want, sizeof want), 0) << std::hexfloat << cs[i + k] << " " << out[k];
      }
  }
  // Nearly every value is taken from the approximation.
  EXPECT_GT(kept, cs.size() * 99 / 100);
  // Outside [-1, 1] and not a number: left to the caller.
  const double outside[2] = {1.0 + 0x1p-52, std::nan("")};
  float out[2];
  // The first value is the next double above 1. The mask must be 0 for both places, as an arc
  // cosine does not exist there.
  EXPECT_EQ(dr::acos_single_by_two(_mm_loadu_pd(outside), out), 0);
}
#endif

TEST(Dihedral4, ChecksInOrder) {
  // A bond that is too long gives its number plus 2: 3, 4 or 5. The undefined x is found before
  // the bonds are measured, otherwise the third case from the end of the chain of checks would be
  // reported as a long bond and not as 2. An undefined y shows up as 3, because it makes bond 1
  // about 999 long.
  struct Case {
    float x[4], y[4], z[4];
    int ierr;
  } cases[] = {
      {{2.4f, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, 0},           // exactly 2.4 A passes
      {{2.41f, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, 3},          // bond 1
      {{1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 2.5f, 2.5f}, 4},        // bond 2
      {{1, 0, 0, 0}, {0, 0, 0, 3}, {0, 0, 1, 1}, 5},              // bond 3
      {{1, 0, -999.0f, 0}, {0, 0, 0, 1}, {0, 0, 1, 1}, 2},        // undefined x
      {{1, 0, 0, 0}, {0, -999.0f, 0, 1}, {0, 0, 1, 1}, 3},        // an undefined y is not tested as such
  };
  for (const Case& c : cases) {
    int ierr = -1;
    dr::dihedral4(c.x, c.y, c.z, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.x[0] << " " << c.y[1];
  }
}

TEST(Dihedral7, IndexListsAndIndicesBelowOne) {
  float x[4] = {1, 0, 0, 0}, y[4] = {0, 0, 0, 1}, z[4] = {0, 0, 1, 1};
  int ierr = 0;
  // The lists hold 1-based atom numbers, so 0 stands for a missing atom. It gives -999 and ierr 1
  // without using the coordinates; dihedral, which has no error argument, reports it through the
  // value alone.
  int ok[4] = {1, 2, 3, 4}, zero[4] = {0, 2, 3, 4};
  EXPECT_NEAR(dr::dihedral7(x, y, z, 4, ok, 4, ierr), kPi / 2, 1e-6f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(dr::dihedral7(x, y, z, 4, zero, 4, ierr), -999.0f);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(dr::dihedral(x, y, z, 4, zero, 4), -999.0f);
}

TEST(Clock180, Cases) {
  EXPECT_TRUE(dr::clock180(0.0f, -0.5f, kPi, 2 * kPi));
  EXPECT_FALSE(dr::clock180(0.0f, 0.5f, kPi, 2 * kPi));
  // Exactly half a turn does not count as clockwise, and neither do two equal angles in the next
  // line, so neither tie sets off a chirality message.
  EXPECT_FALSE(dr::clock180(0.0f, 3.1415927f, 3.1415927f, 6.2831855f));
  EXPECT_FALSE(dr::clock180(1.0f, 1.0f, kPi, 2 * kPi));
}

TEST(Errdih, ReportsAndSilences) {
  kortest::LogSwitches switches;
  kor_log_set(1, 1);  // notes
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kor::garray<int32_t, 1> types;
  memory_array::alloc1int(types, 1, 10, false, "test", "types");
  // Residues of one type make the position in the chain the only difference between the cases,
  // except for residue 4, the cysteine. For it a missing type 6 is silent, while for the serine 5
  // the same case gives message 638.
  for (int i = 1; i <= 10; ++i) types(i) = 16;  // SER
  types(4) = residues_common.icystyp;
  struct Case {
    int code, ires, type;
    std::vector<int> msgs;
    int after;
  } cases[] = {
      {6, 1, 1, {}, 0},     {6, 9, 1, {}, 0},     {6, 10, 1, {}, 0},  {6, 2, 1, {638}, 0},
      {6, 4, 6, {}, 0},     {6, 5, 6, {638}, 0},  {6, 1, 2, {}, 0},   {6, 2, 2, {638}, 0},
      {6, 10, 3, {}, 0},    {6, 10, 4, {}, 0},    {6, 9, 4, {638}, 0}, {7, 3, 5, {638}, 0},
      {8, 3, 5, {639}, 0},  {1, 3, 5, {642}, 0},  {2, 3, 5, {641}, 0}, {4, 3, 5, {640}, 0},
      {9, 3, 5, {235}, 1},  {0, 3, 5, {}, 0},     {-2, 3, 5, {}, 0},
  };
  for (const Case& c : cases) {
    kortest::LogCapture cap;
    // errdih changes the code it is given, so a copy is passed and checked afterwards. The codes
    // in the table come back as 0, except the unknown code 9, which gives message 235 and comes
    // back as 1. Code 6 is also silent where the chain end explains the gap: type 2 in residue 1,
    // or types 3 and 4 in residue 10.
    int code = c.code;
    dr::errdih(code, c.ires, types, 10, c.type, b);
    EXPECT_EQ(numbers(cap, "errdih"), c.msgs) << c.code << " " << c.ires << " " << c.type;
    EXPECT_EQ(code, c.after);
  }
}

TEST(Dihedral3, ChiralityCheckAndMissingReferences) {
  kortest::LogSwitches switches;
  kor_log_set(1, 1);  // notes
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, float>> gamma, delta;
    int type;
    float expected;
    std::vector<int> msgs;
  } cases[] = {
      {"VAL", {{"CG1", 60}, {"CG2", -60}}, {}, 5, -60, {639}},
      {"VAL", {{"CG1", 60}, {"CG2", 180}}, {}, 5, 60, {}},
      {"THR", {{"OG1", 60}, {"CG2", -60}}, {}, 5, 60, {}},
      {"THR", {{"OG1", 60}, {"CG2", 170}}, {}, 5, 170, {639}},
      {"ILE", {{"CG1", -65}, {"CG2", 170}}, {}, 5, -65, {}},
      // The reference atom CG2 is missing: the chi1 of the library atoms stands.
      {"THR", {{"OG1", 60}}, {}, 5, 60, {638}},
      {"ILE", {{"CG1", -65}}, {}, 5, -65, {638}},
      {"VAL", {{"CG1", 175}}, {}, 5, 175, {638}},
      // Leucine chi2 through CD2 (60) and CD1 (-60): CD1 is clockwise of CD2.
      {"LEU", {{"CG", 180}}, {{"CD1", -60}, {"CD2", 60}}, 6, -60, {639}},
      {"LEU", {{"CG", 180}}, {{"CD1", 180}, {"CD2", 60}}, 6, 180, {}},
      {"LEU", {{"CG", 180}}, {{"CD1", 60}, {"CD2", -60}}, 6, 60, {}},
      {"LEU", {{"CG", 180}}, {{"CD1", 65}}, 6, 65, {638}},
  };
  for (const Case& c : cases) {
    // A new model for each case keeps atoms of the previous residue out of the look-ups by name.
    kortest::LoadedModel m(b, {});
    built_residue r = residue(c.name, {0, 0, 0}, c.gamma, c.delta);
    kortest::build_model(*m, b, {r});
    kortest::LogCapture cap;
    int ierr = -1;
    auto& cd = m->cd;
    // Type 5 is chi1 and type 6 is chi2, and the result is in degrees here. For VAL with CG1 at 60
    // and CG2 at -60 the value returned is -60, that of CG2, with message 639; with CG2 at 180 the
    // 60 of CG1 stands. A failed chirality check or a missing reference atom is reported through
    // errdih, and ierr stays 0.
    float a = dr::dihedral3(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam, m->seq,
                            cd.natm, c.type, 0, 1, 1, 1, ierr, b);
    EXPECT_NEAR(a, c.expected, 0.01f) << c.name << " " << c.gamma.size();
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(numbers(cap, "errdih"), c.msgs) << c.name << " " << cap.joined();
  }
}

TEST(Dihedral3, UnknownTypesAndUndefinedTypes) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, {residue("ALA", {0, 0, 0}), residue("SER", {4, 0, 0}, {{"OG", 60}})});
  // The atoms of the serine remain; just its type is cleared. The undefined result for residue 2
  // therefore comes from the type and not from missing coordinates.
  m->seq.irestyp(2) = 0;
  auto& cd = m->cd;
  // Runs one dihedral with its own log capture, so the numbers handed back through msgs belong to
  // that call. An undefined angle is an ordinary result, hence ierr must be 0 every time.
  auto get = [&](int type, int ires, std::vector<int>& msgs) {
    kortest::LogCapture cap;
    int ierr = -1;
    float v = dr::dihedral3(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam, m->seq,
                            cd.natm, type, 0, 1, 1, ires, ierr, b);
    EXPECT_EQ(ierr, 0);
    msgs = numbers(cap, "errdih");
    return v;
  };
  std::vector<int> msgs;
  EXPECT_EQ(get(5, 1, msgs), -999.0f);  // ALA defines 4 types: silent
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(get(2, 2, msgs), -999.0f);  // type 0: message 638
  EXPECT_EQ(msgs, std::vector<int>{638});
  EXPECT_EQ(get(2, 1, msgs), -999.0f);  // phi of residue 1: expected, silent
  EXPECT_TRUE(msgs.empty());
}

TEST(Dihunq, HalfTurnOfSymmetricSideChains) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  const int asp = 3, glu = 4;
  // A negative angle of a symmetric end group is raised by pi: -1 becomes 2.1416. This applies to
  // type 6 (chi2) of ASP and to type 7 (chi3) of GLU; type 6 of GLU is left as it is.
  EXPECT_NEAR(dr::dihunq(-1.0f, asp, 6, b), 2.1416f, 1e-4f);
  EXPECT_EQ(dr::dihunq(1.0f, asp, 6, b), 1.0f);
  EXPECT_EQ(dr::dihunq(-1.0f, glu, 6, b), -1.0f);
  EXPECT_NEAR(dr::dihunq(-1.0f, glu, 7, b), 2.1416f, 1e-4f);
  EXPECT_EQ(dr::dihunq(-999.0f, asp, 6, b), -999.0f);  // undefined stays undefined
  // The array form decides element by element: the first ASP value is moved, the undefined one is
  // kept, and the third belongs to a residue of type 1, which has no such symmetry.
  float v[3] = {-1.0f, -999.0f, -2.0f};
  int32_t t[3] = {asp, asp, 1};
  dr::dihunqn(v, t, 3, 6, b);
  EXPECT_NEAR(v[0], 2.1416f, 1e-4f);
  EXPECT_EQ(v[1], -999.0f);
  EXPECT_EQ(v[2], -2.0f);
}

namespace {

// Two chains: ALA GLY SER | ALA CYS, and a lone CYS bridged to the CYS of
// the second chain (SG atoms 2.03 A apart).
struct BridgedModel {
  // The library has to be declared before the model, since members are initialised in this order
  // and the model is made from *lib. They are destroyed in reverse, so the model goes first.
  kortest::DerivedLibs lib;
  kortest::LoadedModel m{*lib, {}};
  BridgedModel() {
    // The coordinates are read back by place in the atom list: 1 is CA, 4 is CB and 5 is SG, the
    // single gamma atom given here.
    built_residue c1 = residue("CYS", {12, 0, 0}, {{"SG", -60}});
    // The partner: its SG 2.03 A from the first SG, the rest beyond.
    vec3 sg{c1.atoms[5].x, c1.atoms[5].y, c1.atoms[5].z};
    vec3 cb{c1.atoms[4].x, c1.atoms[4].y, c1.atoms[4].z};
    vec3 ca{c1.atoms[1].x, c1.atoms[1].y, c1.atoms[1].z};
    // The partner is built outward from the bridge, with each new atom placed from the three
    // before it. The angles 90, -80 and -70 are therefore chi2, chi3 and chi4 of the first
    // cysteine, the values the test on bridge dihedrals expects.
    vec3 sg2 = place(ca, cb, sg, 2.03f, 104.0f, 90.0f);
    vec3 cb2 = place(cb, sg, sg2, 1.81f, 104.0f, -80.0f);
    vec3 ca2 = place(sg, sg2, cb2, 1.53f, 114.0f, -70.0f);
    // A dihedral reads the same from either end, so the 60 set along SG-CB-CA-N is also chi1 of
    // the partner, N-CA-CB-SG.
    vec3 n2 = place(sg2, cb2, ca2, 1.46f, 110.0f, 60.0f);
    vec3 c2 = place(sg2, cb2, ca2, 1.52f, 110.0f, -60.0f);
    built_residue partner{"CYS", {at("N", n2), at("CA", ca2), at("C", c2), at("CB", cb2), at("SG", sg2)}, "C"};
    c1.chain = "B";
    // Sets the residue numbers the tests rely on: 1 to 3 are the first chain, 4 and 5 are chain B
    // with the cysteine at 5, and 6 is the partner in chain C.
    kortest::build_model(*m, *lib, {residue("ALA", {0, 0, 0}, {}), residue("GLY", {3.6f, 0, 0}, {}),
                                    residue("SER", {7.2f, 0, 0}, {{"OG", 60}}),
                                    [] {
                                      auto r = residue("ALA", {20, 0, 0}, {});
                                      r.chain = "B";
                                      return r;
                                    }(),
                                    c1, partner});
  }
};

}  // namespace

TEST(Inddihs, TableOfDihedralAtoms) {
  BridgedModel bm;
  memory_model::model& m = *bm.m;
  memory_libraries::libraries& b = *bm.lib;
  // Room for one bridge, stored as a column of two residue numbers. The number of bridges is
  // passed to inddihs separately.
  memory_array::alloc2int(m.iss, 1, 2, 1, 1, false, "test", "iss");
  m.iss(1, 1) = 5;
  m.iss(2, 1) = 6;
  int ierr = -1;
  dr::inddihs(m.seq, m.idihres, m.cd.atmnam, m.cd.iresatm, m.cd.iatmr1, m.cd.natm, 1, m.iss, b, ierr);
  ASSERT_EQ(ierr, 0);
  auto atom = [&](const char* name, int r) {
    return atom_residue_routines::indxatm(name, r, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
  };
  // Residue 2 (GLY): phi and psi defined, 4 types; chi undefined.
  EXPECT_EQ(m.idihres(1, 2, 2), atom("C", 1));
  // The indices are place in the dihedral, dihedral type and residue. The fourth atom of psi (type
  // 3) is N of the next residue, as the first atom of phi is C of the one before.
  EXPECT_EQ(m.idihres(4, 3, 2), atom("N", 3));
  for (int t = 5; t <= 9; ++t) EXPECT_EQ(m.idihres(1, t, 2), -999) << t;
  // Phi of the first residue of chain B does not reach into chain A; psi
  // and omega of the last residue of chain A do not reach into B.
  EXPECT_EQ(m.idihres(1, 2, 4), -999);
  EXPECT_EQ(m.idihres(1, 3, 3), -999);
  EXPECT_EQ(m.idihres(1, 4, 3), -999);
  EXPECT_NE(m.idihres(1, 3, 4), -999);
  // Bridge dihedrals across the chains.
  const int want2_5[4] = {atom("CA", 5), atom("CB", 5), atom("SG", 5), atom("SG", 6)};
  const int want3_5[4] = {atom("CB", 5), atom("SG", 5), atom("SG", 6), atom("CB", 6)};
  // Each cysteine gets its own chi2 written from its side of the bridge. chi3 is stored with the
  // first residue of the pair, and the second keeps its library entry.
  const int want2_6[4] = {atom("CA", 6), atom("CB", 6), atom("SG", 6), atom("SG", 5)};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(m.idihres(k, 6, 5), want2_5[k - 1]);
    EXPECT_EQ(m.idihres(k, 7, 5), want3_5[k - 1]);
    EXPECT_EQ(m.idihres(k, 6, 6), want2_6[k - 1]);
  }
  EXPECT_EQ(m.idihres(1, 7, 6), -999);  // chi3 of the second cysteine: the library's (none for CYS)
  // A residue without a type: all nine undefined.
  m.seq.irestyp(1) = 0;
  // The table is filled again with no bridges. Residue 1 now has type 0, and even its main-chain
  // dihedrals are undefined although the atoms are still there.
  dr::inddihs(m.seq, m.idihres, m.cd.atmnam, m.cd.iresatm, m.cd.iatmr1, m.cd.natm, 0, m.iss, b, ierr);
  for (int t = 1; t <= 9; ++t) EXPECT_EQ(m.idihres(1, t, 1), -999);
}

TEST(Dihdisn, BridgeDihedralsAndCutoff) {
  BridgedModel bm;
  memory_model::model& m = *bm.m;
  memory_libraries::libraries& b = *bm.lib;
  kor::garray<float, 2> dih;
  memory_array::alloc2real(dih, 1, m.seq.nres, 1, 9, false, "test", "dih");
  // Recomputes the whole table from the model as it stands, so a test can change an atom and call
  // it again. It returns the message numbers of dihdisn, and dih holds the new angles.
  auto run = [&] {
    int ierr = -1;
    kortest::LogCapture cap;
    dr::diheds(m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.iresatm, m.cd.iatmr1, m.cd.atmnam, m.seq,
               m.cd.natm, 0, 1, 1, 9, dih, b, ierr);
    EXPECT_EQ(ierr, 0);
    return numbers(cap, "dihdisn");
  };
  EXPECT_TRUE(run().empty());
  EXPECT_NEAR(dih(5, 6), 90.0f, 0.05f);   // chi2 = CA-CB-SG-SG'
  EXPECT_NEAR(dih(5, 7), -80.0f, 0.05f);  // chi3 = CB-SG-SG'-CB'
  EXPECT_NEAR(dih(5, 8), -70.0f, 0.05f);  // chi4 = SG-SG'-CB'-CA'
  // The two residues hold the same bridge read from opposite ends: chi2 of one is chi4 of the
  // other, chi3 is shared, and chi5 is the partner's chi1. For residue 5 that is 90, -80, -70 and
  // 60.
  EXPECT_EQ(dih(5, 9), dih(6, 5));        // chi5 = the partner's chi1
  EXPECT_EQ(dih(6, 8), dih(5, 6));
  EXPECT_EQ(dih(6, 7), dih(5, 7));
  EXPECT_EQ(dih(6, 6), dih(5, 8));
  EXPECT_EQ(dih(6, 9), dih(5, 5));
  EXPECT_NEAR(dih(6, 5), 60.0f, 0.05f);  // N-CA-CB-SG of the partner
  // A partner without CB: chi3 and chi4 of A undefined, message 300 with codes 0 10 10.
  const int cb6 = atom_residue_routines::indxatm("CB", 6, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
  // Renaming the atom makes the look-up by name fail while its coordinates stay in place. chi2 of
  // residue 6 is lost too, since it runs through the same CB.
  m.cd.atmnam(cb6).assign("CX");
  EXPECT_EQ(run(), std::vector<int>{300});
  EXPECT_EQ(dih(5, 7), -999.0f);
  EXPECT_EQ(dih(5, 8), -999.0f);
  EXPECT_EQ(dih(6, 6), -999.0f);
  // The name is put back before the distance check, which needs a complete bridge again.
  m.cd.atmnam(cb6).assign("CB");
  // SG atoms 2.5 A apart make no bridge (the one criterion), 2.49 A do.
  const int sg5 = atom_residue_routines::indxatm("SG", 5, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
  const int sg6 = atom_residue_routines::indxatm("SG", 6, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
  for (float d : {2.5f, 2.49f}) {
    float dx = m.cd.x(sg6) - m.cd.x(sg5), dy = m.cd.y(sg6) - m.cd.y(sg5), dz = m.cd.z(sg6) - m.cd.z(sg5);
    // Moves SG of residue 6 along the line between the two sulfurs to the distance d. The scale is
    // taken from the current distance, so the second pass works from the result of the first.
    const float s = d / std::sqrt(dx * dx + dy * dy + dz * dz);
    m.cd.x(sg6) = m.cd.x(sg5) + dx * s;
    m.cd.y(sg6) = m.cd.y(sg5) + dy * s;
    m.cd.z(sg6) = m.cd.z(sg5) + dz * s;
    run();
    // chi5 serves as the sign of a bridge, because it is the partner's chi1 and is undefined
    // without one. The limit itself is excluded.
    const bool bridged = dih(5, 9) != -999.0f;
    EXPECT_EQ(bridged, d < 2.5f) << d;
  }
}

TEST(Wrdih, Layout) {
  kortest::ScratchDir dir;
  kor::garray<float, 2> dih;
  memory_array::alloc2real(dih, 1, 2, 1, 9, false, "test", "dih");
  const float row[9] = {-999.0f, -65.3f, -40.2f, 179.9f, -999.0f, -999.0f, -999.0f, -999.0f, -999.0f};
  for (int t = 1; t <= 9; ++t) dih(1, t) = row[t - 1], dih(2, t) = row[t - 1];
  kor::garray<kor::chr, 1> resnum{5};
  memory_array::alloc1chr(resnum, 1, 2, false, "test", "resnum");
  resnum(1).assign("  12A");
  resnum(2).assign("   13");
  const char names[] = "ALA GLY ";
  // Two fields of 20 characters: the first holds "A" and the second is blank, which gives the
  // blank in the chain column of the second line.
  const std::string chains = "A" + std::string(39, ' ');
  int ierr = -1;
  const std::string file = dir / "m.dih";
  dr::wrdih(file, dih, kor::ftext_list(names, 2, 4), resnum, kor::ftext_list(chains.data(), 2, 20), 2, 9, ierr);
  ASSERT_EQ(ierr, 0);
  // Each of the nine values takes 7 characters, 63 together. With the 13 characters for number,
  // name and chain a line has 76.
  const std::string values = " -999.0  -65.3  -40.2  179.9 -999.0 -999.0 -999.0 -999.0 -999.0";
  const std::string expected =
      "TOTAL RES:    2\n"
      "   #   RES     ALPHA    PHI    PSI  OMEGA  CHI_1  CHI_2  CHI_3  CHI_4  CHI_5\n"
      "  12A  ALA  A" + values + "\n"
      "   13  GLY   " + values + "\n";
  EXPECT_EQ(kortest::read_file(file), expected);
  EXPECT_EQ(("  12A  ALA  A" + values).size(), 76u);
  // Fewer types: fewer values per line.
  dr::wrdih(file, dih, kor::ftext_list(names, 2, 4), resnum, kor::ftext_list(chains.data(), 2, 20), 0, 4, ierr);
  EXPECT_EQ(kortest::read_file(file),
            "TOTAL RES:    0\n   #   RES     ALPHA    PHI    PSI  OMEGA  CHI_1  CHI_2  CHI_3  CHI_4  CHI_5\n");
  dr::wrdih(dir / "no/such/dir.dih", dih, kor::ftext_list(names, 2, 4), resnum, kor::ftext_list(chains.data(), 2, 20),
            2, 9, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(Idihcls, ClassesWithPeriodAndTies) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  b.maxdihcls = 4;
  memory_libraries::alloc_libraries(b);
  const int ser = 16;
  const float d2r = 0.017453292f;
  // chi1 of SER: class 1 -120..0, class 2 0..120, class 3 150..210 (degrees).
  b.ndihopt(5, ser) = 3;
  // The bounds are given in degrees and stored in radians. Class 3 reaches past 180, so -170 has
  // to be recognised as 190 to fall into it.
  const float bounds[3][2] = {{-120, 0}, {0, 120}, {150, 210}};
  for (int k = 1; k <= 3; ++k) {
    b.dihcls(1, k, 5, ser) = bounds[k - 1][0] * d2r;
    b.dihcls(2, k, 5, ser) = bounds[k - 1][1] * d2r;
  }
  const int n = 3;
  struct Case {
    float angle;
    int type;
    int cls;
  } cases[] = {{-170, ser, 3}, {170, ser, 3}, {-180, ser, 3}, {180, ser, 3}, {0, ser, 1},  {-60, ser, 1},
               {60, ser, 2},   {130, ser, 4}, {-999, ser, 4}, {60, 0, 4},    {60, 1, 4}};
  // 0 belongs to both class 1 and class 2, and the first one wins. Whatever fits no class gets n +
  // 1 = 4: 130, which lies in the gap between 120 and 150, the undefined -999, type 0 and type 1.
  for (const Case& c : cases)
    EXPECT_EQ(dr::idihcls(c.angle, c.type, 5, true, false, b, n), c.cls) << c.angle << " " << c.type;
  // Radians in, radians in the table.
  EXPECT_EQ(dr::idihcls(-170 * d2r, ser, 5, false, false, b, n), 3);
  int32_t types[3] = {ser, ser, ser}, classes[3];
  float chi1[3] = {-60, 60, 170}, chi2[3] = {60, -60, 60};
  dr::dihclsn(3, chi1, types, 5, classes, true, false, b, n);
  EXPECT_EQ(classes[0], 1);
  EXPECT_EQ(classes[2], 3);
  // chi2 of SER has no classes: 4 (n + 1) for every angle; bins c1 + 4 (c2 - 1).
  int32_t bins[3];
  // Joins the two classes into one number. For the first residue chi1 is class 1 and chi2 is class
  // 4, giving 1 + 4 * 3 = 13; for the third it is 3 + 4 * 3 = 15.
  dr::sc12dihbin(3, chi1, chi2, types, bins, true, false, b, n, 5, 6);
  EXPECT_EQ(bins[0], 1 + 4 * 3);
  EXPECT_EQ(bins[2], 3 + 4 * 3);
  b.ndihopt(6, ser) = 3;
  for (int k = 1; k <= 3; ++k) {
    b.dihcls(1, k, 6, ser) = bounds[k - 1][0] * d2r;
    b.dihcls(2, k, 6, ser) = bounds[k - 1][1] * d2r;
  }
  float chi2b[1] = {170}, chi1b[1] = {60};
  dr::sc12dihbin(1, chi1b, chi2b, types, bins, true, false, b, n, 5, 6);
  // 170 degrees is in class 3 of chi2 now that its bounds are set: 2 + 4 * (3 - 1) = 10.
  EXPECT_EQ(bins[0], 10);  // chi1 class 2, chi2 class 3
}

TEST(Mainchain, BinsOfTheClassMap) {
  // A map whose entry is 100 * phi cell + psi cell shows the cells.
  static int32_t maps[21][36][36];
  // The first index is the residue map, the second the psi cell and the third the phi cell, all
  // from 0, while the stored numbers count from 1. An entry of 11323 thus means map 1, phi cell 13
  // and psi cell 23.
  for (int t = 0; t < 21; ++t)
    for (int i = 0; i < 36; ++i)
      for (int j = 0; j < 36; ++j) maps[t][i][j] = 100 * (j + 1) + (i + 1) + 10000 * (t + 1);
  auto cell = [&](float phi, float psi) { return dr::iwclsmcbin(phi, psi, maps[0], 6) - 10000; };
  // Phi cells rise with the angle and psi cells fall: phi -60 is cell 13, and psi -40 is cell 23,
  // counted down from 180.
  EXPECT_EQ(cell(-60, -40), 1323);
  EXPECT_EQ(cell(5, 0) / 100, 19);
  // The expected phi cells agree with 19 plus phi / 10 cut toward zero, held at 36 at most. Cell
  // 19 therefore takes both 5 and -5, -179 falls in cell 2, and -180 alone of the values here
  // reaches cell 1.
  EXPECT_EQ(cell(-5, 0) / 100, 19);
  EXPECT_EQ(cell(-10, 0) / 100, 18);
  EXPECT_EQ(cell(10, 0) / 100, 20);
  EXPECT_EQ(cell(180, 0) / 100, 36);
  EXPECT_EQ(cell(179, 0) / 100, 36);
  EXPECT_EQ(cell(-180, 0) / 100, 1);
  EXPECT_EQ(cell(-179, 0) / 100, 2);
  // 540 is brought back by a full turn to 180 before the cell is chosen.
  EXPECT_EQ(cell(540, 0) / 100, 36);
  EXPECT_EQ(cell(0, 180) % 100, 1);
  EXPECT_EQ(cell(0, -180) % 100, 36);
  // An undefined angle, -999 or 9999, is given the class one past the last: 7 for 6 classes. The
  // map is not consulted.
  EXPECT_EQ(dr::iwclsmcbin(-999.0f, 0, maps[0], 6), 7);
  EXPECT_EQ(dr::iwclsmcbin(0, 9999.0f, maps[0], 6), 7);
  float phi[3] = {-60, -60, -60}, psi[3] = {-40, -40, -40};
  // The leading digits of the result tell which map was used: type 7 has its own, while 0 goes to
  // map 1 and 25 to map 20.
  int32_t types[3] = {0, 25, 7}, cls[3];
  dr::mccnfwbin(3, phi, psi, cls, types, maps, 6);
  EXPECT_EQ(cls[0] / 10000, 1);
  EXPECT_EQ(cls[1] / 10000, 20);
  EXPECT_EQ(cls[2] / 10000, 7);
  // Codes.
  EXPECT_EQ(dr::iclsmcbin(30, "E"), 4);
  // 9999 marks an undefined phi and must not pass for a positive angle, so the code "E" decides
  // and gives 2, whereas the valid 30 gave 4.
  EXPECT_EQ(dr::iclsmcbin(9999.0f, "E"), 2);
  EXPECT_EQ(dr::iclsmcbin(-60, " "), 2);
  EXPECT_EQ(dr::iclsmcbin(-60, "B "), 2);
  EXPECT_EQ(dr::iclsmcbin(-60, "T"), 3);
  EXPECT_EQ(dr::iclsmcbin(-60, "S"), 3);
  EXPECT_EQ(dr::iclsmcbin(-60, "H"), 1);
  // The whole code is compared: "EE" is not "E" and falls to class 1, although trailing blanks, as
  // in "B ", do no harm.
  EXPECT_EQ(dr::iclsmcbin(-60, "EE"), 1);
  const char codes[] = "EHT";
  int32_t out[3];
  float phis[3] = {-100, -60, 60};
  // The string is read as three codes of one character. The third residue is a turn, but its
  // positive phi takes precedence and gives class 4 instead of 3.
  dr::mccnfbin(3, phis, kor::ftext_list(codes, 3, 1), out);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[1], 1);
  EXPECT_EQ(out[2], 4);
}
