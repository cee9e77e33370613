// Accessible surface by sphere slicing, contact and surface values, residue
// sums and the accessibility files; and the disulfide search.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "derived_fixtures.h"
#include "file_support.h"
#include "memory/memory_array.h"
#include "routines/structure/disulfide_routines.h"
#include "routines/structure/psa_routines.h"
#include "test_support.h"

namespace ps = psa_routines;

namespace {

// Single precision, like the areas it is compared with, so the tolerances below also have to
// absorb float rounding.
constexpr float kPi = 3.14159265f;

// Atoms held as parallel arrays, because the routines take one pointer per coordinate. Index k
// must mean the same atom in all four, so atoms are appended through add. The radii are those of
// the bare atoms; the probe is passed separately.
struct atoms {
  std::vector<float> x, y, z, r;
  void add(float ax, float ay, float az, float ar) {
    x.push_back(ax), y.push_back(ay), z.push_back(az), r.push_back(ar);
  }
  // The step and probe are taken by value because cnctarea writes to them when they are zero, so a
  // caller's numbers stay as they were. The areas start at -1, a value no area can have, so an
  // atom left unwritten would fail the checks.
  std::vector<float> contact(float step = 0.05f, float probe = 1.4f) const {
    std::vector<float> acc(x.size(), -1.0f);
    ps::cnctarea(step, probe, x.data(), y.data(), z.data(), r.data(), static_cast<int>(x.size()), acc.data());
    return acc;
  }
};

bool has_message(const kortest::LogCapture& cap, const std::string& tag) {
  for (auto& l : cap.lines())
    if (l.find(tag) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(Cnctarea, IsolatedCoincidentAndBuriedAtoms) {
  atoms a;
  a.add(0, 0, 0, 1.5f);
  a.add(30, 0, 0, 1.8f);  // far apart: each a whole sphere
  std::vector<float> acc = a.contact();
  // Contact area is measured on the atom's own radius, without the probe: 4 pi 1.5^2 = 28.27 here
  // and 4 pi 1.8^2 = 40.72 for the second atom.
  EXPECT_NEAR(acc[0], 4 * kPi * 1.5f * 1.5f, 1e-3f);
  EXPECT_NEAR(acc[1], 4 * kPi * 1.8f * 1.8f, 1e-3f);
  std::vector<float> surf = acc;
  // The conversion to accessible surface works in place, hence the copy. It amounts to a factor
  // ((r + probe) / r)^2: 28.27 * (2.9 / 1.5)^2 = 105.68.
  ps::cntacc(surf.data(), 2, a.r.data(), 1.4f);
  EXPECT_NEAR(surf[0], 4 * kPi * 2.9f * 2.9f, 2e-3f);  // 105.68
  // Two atoms with one centre and one radius bury each other.
  atoms same;
  same.add(1, 2, 3, 1.7f);
  same.add(1, 2, 3, 1.7f);
  for (float v : same.contact()) EXPECT_EQ(v, 0.0f);
  // An atom inside a larger neighbour's sphere is buried; the larger one
  // loses nothing.
  atoms inside;
  inside.add(0, 0, 0, 3.0f);
  // The centres are 0.37 apart and the expanded radii are 4.4 and 2.4. Since 0.37 + 2.4 is less
  // than 4.4, the small sphere lies wholly inside the large one.
  inside.add(0.3f, 0.2f, 0.1f, 1.0f);
  std::vector<float> v = inside.contact();
  EXPECT_EQ(v[1], 0.0f);
  EXPECT_NEAR(v[0], 4 * kPi * 9.0f, 0.05f);
}

TEST(Cnctarea, TwoSpheresAgainstTheCapFormula) {
  // Equal expanded spheres R at distance d: each loses a cap of height
  // R - d/2, 2 pi R (R - d/2) on the expanded sphere.
  const float r = 1.6f, probe = 1.4f, R = r + probe;
  // With R = 3.0 the expanded spheres touch at d = 6. The distances run from a deep overlap (cap
  // height 2.5 at d = 1) to a sliver (0.05 at d = 5.9).
  for (float d : {1.0f, 2.5f, 4.0f, 5.9f}) {
    atoms a;
    a.add(0, 0, 0, r);
    // (0.6, 0.8, 0) has length 1, so the centres are d apart along a direction oblique to the
    // axes.
    a.add(d * 0.6f, d * 0.8f, 0.0f, r);
    // The step is much finer than the default to keep the slicing error within the 0.2 % tolerance
    // against the exact formula.
    std::vector<float> acc = a.contact(0.002f, probe);
    const float exposed = 4 * kPi * R * R - 2 * kPi * R * (R - d / 2);
    // The cap formula gives area on the expanded sphere; r^2 / R^2 scales it back to contact area.
    // For d = 4: 113.10 - 18.85 = 94.25, times 2.56 / 9 gives 26.81.
    const float expected = exposed * (r * r) / (R * R);
    EXPECT_NEAR(acc[0], expected, expected * 2e-3f) << d;
    EXPECT_NEAR(acc[1], acc[0], expected * 1e-3f) << d;
  }
}

TEST(Cnctarea, DefaultsSlicesAndNoAtoms) {
  atoms a;
  a.add(0, 0, 0, 1.5f);
  a.add(2.0f, 1.0f, 0.5f, 1.7f);
  a.add(-1.0f, 2.0f, 1.0f, 1.9f);
  // Zero asks for the default. Both must be variables, since the routine stores the values it used
  // in them, as the checks after the call show.
  float step = 0.0f, probe = 0.0f;
  std::vector<float> acc(3);
  ps::cnctarea(step, probe, a.x.data(), a.y.data(), a.z.data(), a.r.data(), 3, acc.data());
  EXPECT_EQ(step, 0.05f);
  EXPECT_EQ(probe, 1.4f);
  EXPECT_EQ(acc, a.contact(0.05f, 1.4f));
  // 0.1 and 0.095 both give 11 slices, 0.09 gives 12.
  EXPECT_EQ(a.contact(0.1f), a.contact(0.095f));
  // The step acts only through the number of slices, so equal counts give identical areas and the
  // comparisons can be exact.
  EXPECT_NE(a.contact(0.1f), a.contact(0.09f));
  float none = 5.0f;
  // With no atoms the null pointers must not be read, and the output keeps its marker value of 5.
  ps::cnctarea(step, probe, nullptr, nullptr, nullptr, nullptr, 0, &none);
  EXPECT_EQ(none, 5.0f);
  // A coordinate that is no number takes no part and gets 0.
  a.x[2] = std::nanf("");
  std::vector<float> v = a.contact();
  EXPECT_EQ(v[2], 0.0f);
  EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]));
  // Atoms of radius 0 keep a surface value of 0.
  float zero_acc[1] = {0.0f}, zero_r[1] = {0.0f};
  ps::cntacc(zero_acc, 1, zero_r, 1.4f);
  EXPECT_EQ(zero_acc[0], 0.0f);
}

TEST(Cnctarea, FarCoordinatesCostNoGridMemory) {
  // Undefined markers and far atoms beside a cluster: the sparse grid copes.
  atoms a;
  a.add(0, 0, 0, 1.5f);
  a.add(1.0f, 0, 0, 1.5f);
  a.add(-999.0f, -999.0f, -999.0f, 1.5f);
  a.add(9999.0f, 9999.0f, 9999.0f, 1.5f);
  // The square of this coordinate overflows a float. No area is asserted for this atom; it is here
  // to show that the others still come out right.
  a.add(3.0e30f, 0, 0, 1.5f);
  std::vector<float> acc = a.contact();
  EXPECT_NEAR(acc[2], 4 * kPi * 2.25f, 1e-3f);
  EXPECT_NEAR(acc[3], 4 * kPi * 2.25f, 1e-3f);
  // The first two atoms are 1 apart with equal radii, so each loses the same cap.
  EXPECT_LT(acc[0], 4 * kPi * 2.25f);
  EXPECT_NEAR(acc[0], acc[1], 1e-3f);
}

TEST(Sortag, SortsWithOriginalPositions) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> u(0.0f, 6.28f);
  for (int n : {0, 1, 2, 5, 17, 100, 1000}) {
    std::vector<float> a(static_cast<size_t>(n)), orig;
    for (float& v : a) v = u(gen);
    // Equal values may come out in either order: the check below compares values through the tags,
    // not the tags themselves.
    if (n > 10) a[3] = a[7];  // a tie
    orig = a;
    std::vector<int32_t> tag(static_cast<size_t>(n));
    ps::sortag(a.data(), n, tag.data());
    for (int k = 0; k < n; ++k) {
      if (k > 0) {
        EXPECT_LE(a[k - 1], a[k]);
      }
      // Tags are one-based original positions. Sorting {3, 1, 2} gives {1, 2, 3} with tags {2, 3,
      // 1}.
      EXPECT_EQ(a[k], orig[static_cast<size_t>(tag[k] - 1)]);
    }
  }
}

TEST(Resarea, SumsPercentagesAndGroups) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b,
                       {{"GLY", {{"N", 0, 0, 0}, {"CA", 0, 0, 0}, {"C", 0, 0, 0}, {"O", 0, 0, 0}, {"HA1", 0, 0, 0}}},
                        {"ALA", {{"N", 0, 0, 0}, {"OD1", 0, 0, 0}, {"OXT", 0, 0, 0}}},
                        {"HOH", {{"O", 0, 0, 0}}}});
  // One value per atom in model order: five for GLY, three for ALA, one for the water.
  const float acc[9] = {10, 20, 5, 15, 3, 4, 6, 2, 7};
  kor::garray<float, 2> resacc;
  memory_array::alloc2real(resacc, 1, 10, 1, 3, false, "test", "resacc");
  ps::resarea(2, m->cd.iatmr1, m->cd.atmnam, 3, 9, acc, m->seq.irestyp, resacc);
  // Odd rows hold sums, even rows percentages: all atoms, non-polar side, polar side, total side,
  // main chain. For GLY, N + C + O = 10 + 5 + 15 = 30 is main chain. CA and the hydrogen give 20 +
  // 3 = 23 as non-polar side chain, and the total is 53.
  const float gly[10] = {53, 65.3f, 23, 69.4f, 0, 0.0f, 23, 69.4f, 30, 62.4f};
  for (int k = 1; k <= 10; ++k) EXPECT_NEAR(resacc(k, 1), gly[k - 1], 0.05f) << k;
  // ALA: N main chain; OD1 polar (reference 0: 0 %); OXT non-polar.
  EXPECT_EQ(resacc(9, 2), 4.0f);
  EXPECT_EQ(resacc(5, 2), 6.0f);
  EXPECT_EQ(resacc(6, 2), 0.0f);
  EXPECT_EQ(resacc(3, 2), 2.0f);
  EXPECT_EQ(resacc(1, 2), 12.0f);
  for (int k = 1; k <= 10; ++k) EXPECT_EQ(resacc(k, 3), 0.0f);  // water
  // 0 means not a main-chain atom, which is why CA is summed with the side chain above. Other
  // results are positions in the list of names.
  EXPECT_EQ(ps::imnchf("CA  "), 0);
  EXPECT_EQ(ps::imnchf("O   "), 3);
  EXPECT_EQ(ps::ipolsdch("OH  "), 19);
  EXPECT_EQ(ps::ipolsdch("    "), 0);
  // A reference area this close to zero yields 0 instead of a huge quotient.
  EXPECT_EQ(ps::percentage(1.0f, 1.0e-6f), 0.0f);
}

TEST(Psa, TypesRadiiAndRefusedTypes) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, {{"GLY", {{"N", 0, 0, 0}, {"CA", 20, 0, 0}}}});
  const float radii[2] = {1.5f, 1.9f};
  // Types are one-based indices into radii, crossed on purpose: N gets radii[1] = 1.9 and CA gets
  // radii[0] = 1.5.
  int32_t types[2] = {2, 1};
  float rad[2], acc[2];
  kor::garray<float, 2> resacc;
  memory_array::alloc2real(resacc, 1, 10, 1, 1, false, "test", "resacc");
  float probe = 1.4f, step = 0.1f;
  int ierr = -1;
  ps::psa(2, probe, step, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 2, 1, m->cd.iatmr1, types,
          m->seq.irestyp, m->cd.atmnam, radii, 2, rad, acc, resacc, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(rad[0], 1.9f);
  EXPECT_EQ(rad[1], 1.5f);
  // The leading 2 in the call selects surface rather than contact area, so the probe is included:
  // 1.9 + 1.4 = 3.3. At 20 apart the atoms do not shade each other.
  EXPECT_NEAR(acc[0], 4 * kPi * 3.3f * 3.3f, 2e-3f);
  EXPECT_NEAR(resacc(1, 1), acc[0] + acc[1], 1e-3f);
  // Only two radii exist, so type 3 has to be refused before it is used as an index.
  types[1] = 3;
  kortest::LogCapture cap;
  ps::psa(2, probe, step, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 2, 1, m->cd.iatmr1, types,
          m->seq.irestyp, m->cd.atmnam, radii, 2, rad, acc, resacc, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has_message(cap, "psa_____780E>")) << cap.joined();
}

TEST(Accessibility, FilesLayout) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::ScratchDir dir;
  kor::garray<float, 2> resacc;
  memory_array::alloc2real(resacc, 1, 10, 1, 1, false, "test", "resacc");
  const float v[10] = {53, 65.3f, 23, 69.4f, 0, 0, 23, 69.4f, 30, 62.4f};
  for (int k = 1; k <= 10; ++k) resacc(k, 1) = v[k - 1];
  kor::garray<kor::chr, 1> resnum{5};
  memory_array::alloc1chr(resnum, 1, 1, false, "test", "resnum");
  resnum(1).assign("   12");
  // The chain name is padded to the full field width of 20 because the list is read by width from
  // a raw pointer. The string must outlive the calls that use it.
  const std::string chain = "A" + std::string(19, ' ');
  int ierr = -1;
  ps::wrpsa(dir / "m.psa", resacc, 1, resnum, kor::ftext_list("GLY ", 1, 4), 1.4f, 0.05f, 2,
            kor::ftext_list(chain.data(), 1, 20), ierr);
  ASSERT_EQ(ierr, 0);
  const std::string psa = kortest::read_file(dir / "m.psa");
  const std::string head =
      "#COLUMNS S S S N N N N N N N N N N\n# produced by KORVANEL\n#\n"
      "# File of summed (Sum) and % (per.) accessibilities\n"
      "# probe radius       :   1.400\n# integration step   :   0.050\n"
      "# water included     : ?\n# hetatom included   : ?\n# accessibility type : SURFACE\n"
      "# number of residues :       1\n#\n"
      "#       Res   Res      All atoms    Non P side    Polar Side    Total Side    Main Chain\n"
      "#       Num  type      Sum  Per.     Sum  Per.     Sum  Per.     Sum  Per.     Sum  Per.\n";
  EXPECT_EQ(psa.substr(0, head.size()), head);
  const std::string line = psa.substr(head.size());
  EXPECT_EQ(line, "ACCESS    12  GLY A  53.00  65.3   23.00  69.4    0.00   0.0   23.00  69.4   30.00  62.4\n");
  // The record is fixed width: 88 characters and the newline.
  EXPECT_EQ(line.size(), 89u);
  // Contact type, no residues.
  ps::wrpsa(dir / "e.psa", resacc, 0, resnum, kor::ftext_list("GLY ", 1, 4), 1.4f, 0.05f, 1,
            kor::ftext_list(chain.data(), 1, 20), ierr);
  const std::string e = kortest::read_file(dir / "e.psa");
  EXPECT_NE(e.find("# accessibility type : CONTACT\n"), std::string::npos);
  // Without residues the file is just its 13 header lines.
  EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 13);
  // The atomic file.
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, {{"GLY", {{"N", 1.5f, -2.25f, 10.125f}, {"CA", 2, 3, 4}}}});
  m->cd.resnum(1).assign("   12");
  const float acc[2] = {12.5f, 0.0f}, rad[2] = {1.65f, 1.87f};
  ps::wrsol(dir / "m.sol", m->cd.resnum, kor::ftext_list("GLY ", 1, 4), 1, m->cd.atmnam, 2, m->cd.iresatm,
            kor::ftext_list(chain.data(), 1, 20), acc, rad, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 1.4f,
            0.05f, 2, 1.0f, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string sol = kortest::read_file(dir / "m.sol");
  EXPECT_EQ(sol,
            std::string("# produced by KORVANEL\n#\n# File of atomic accessibilities\n"
            "# probe radius       :   1.400\n# integration step   :   0.050\n# radii factor       :   1.000\n"
            "# accessibility type : SURFACE\n# number of residues :       1\n") +
            "#" + std::string(55, ' ') + "VDW radii  Accessib.\n"
            "ATOM      1 N    GLY A   12      1.500  -2.250  10.125     1.650  12.500\n"
            "ATOM      2 CA   GLY A   12      2.000   3.000   4.000     1.870   0.000\n");
}

TEST(Fndss, PairsCutoffAndGrowth) {
  // Positions on a line 2.49 A apart, with a gap position (no SG).
  std::vector<float> x, y, z;
  // All points lie on the x axis, so a distance is simply the difference in x.
  auto add = [&](float ax) { x.push_back(ax), y.push_back(0), z.push_back(0); };
  add(0.0f), add(2.49f), add(4.98f), add(1.0f), add(200.0f), add(202.5f);
  // One entry per position: the one-based index of its SG atom, or 0 for none. The third point
  // lies 2.49 from the second, so only its 0 keeps that pair out.
  std::vector<int32_t> isg = {1, 2, 0, 4, 5, 6};
  kor::garray<int32_t, 2> iss;
  int maxss = 0, nss = -1, ierr = -1;
  disulfide_routines::fndss(iss, maxss, nss, 6, 6, isg.data(), x.data(), y.data(), z.data(), 2.5f, ierr);
  ASSERT_EQ(ierr, 0);
  // (1,2), (1,4), (2,4); 5 and 6 exactly 2.5 apart make none; position 3 has no SG.
  ASSERT_EQ(nss, 3);
  EXPECT_EQ(iss(1, 1), 1);
  EXPECT_EQ(iss(2, 1), 2);
  EXPECT_EQ(iss(1, 2), 1);
  EXPECT_EQ(iss(2, 2), 4);
  EXPECT_EQ(iss(1, 3), 2);
  EXPECT_EQ(iss(2, 3), 4);
  // Starting from a capacity of 0, the routine allocated the list itself, with room for 64 pairs.
  EXPECT_EQ(maxss, 64);
  // Fewer than two positions.
  disulfide_routines::fndss(iss, maxss, nss, 1, 6, isg.data(), x.data(), y.data(), z.data(), 2.5f, ierr);
  // The count is reset on each call, so the three pairs found before do not linger.
  EXPECT_EQ(nss, 0);
  // An index beyond the atoms: message 299, the pairs before it stay.
  isg[5] = 7;
  {
    kortest::LogCapture cap;
    disulfide_routines::fndss(iss, maxss, nss, 6, 6, isg.data(), x.data(), y.data(), z.data(), 2.5f, ierr);
    EXPECT_EQ(ierr, 1);
    // Pairs are visited by first position, then second, so the search ends before reaching (2,4),
    // which is why the count is 2 and not 3.
    EXPECT_EQ(nss, 2);  // (1,2), (1,4), then the pair (1,6) stops the search
    EXPECT_TRUE(has_message(cap, "fndss___299E>")) << cap.joined();
  }
  // 66 pairs among 12 coincident atoms: 64 grows to 128 at the 65th.
  std::vector<float> cx(12, 0.0f);
  std::vector<int32_t> all(12);
  for (int k = 0; k < 12; ++k) all[static_cast<size_t>(k)] = k + 1;
  // The capacity passed in has to match the current allocation of iss, which is still 64 pairs.
  maxss = 64;
  disulfide_routines::fndss(iss, maxss, nss, 12, 12, all.data(), cx.data(), cx.data(), cx.data(), 2.5f, ierr);
  // Each pair is listed once, lower position first: 12 * 11 / 2 = 66. A distance of zero counts as
  // within the cutoff.
  EXPECT_EQ(nss, 66);
  EXPECT_EQ(maxss, 128);
  EXPECT_EQ(iss(1, 66), 11);
  EXPECT_EQ(iss(2, 66), 12);
}
