// Dihedral angles and accessibility of real structures against independent
// tools: the angles of gemmi (to 0.01 degree) and DSSP (to its printed
// precision), and the Lee & Richards areas of FreeSASA with the same radii,
// probe and slices (within 1 % in total and per residue). The reference
// values are in tests/data/derived/, made by tests/tools/make_derived_refs.py.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "derived_fixtures.h"
#include "memory/memory_array.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/psa_routines.h"
#include "test_support.h"

namespace {

// One line of a .dih reference file. The key identifies the residue, v holds the nine angles from
// gemmi in the column order of dih(r, 1..9), and dssp holds alpha, phi and psi, which are compared
// with types 1 to 3.
struct dih_ref {
  std::string key;  // chain|resnum|name
  float v[9];
  float dssp[3];
};

// Returns the residues in file order, which the caller relies on to pair them with the model by
// position. A file that cannot be opened gives an empty vector, so the caller's size check is what
// reports it.
std::vector<dih_ref> read_dih(const std::string& path) {
  std::vector<dih_ref> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The key holds blanks: it ends at the second "|" and the name after it.
    const size_t bar2 = line.find('|', line.find('|') + 1);
    const size_t end = line.find(' ', bar2);
    dih_ref r;
    r.key = line.substr(0, end);
    std::istringstream s(line.substr(end));
    // The two loops must run in this order, as the stream simply hands over the next number: nine
    // for v, then three for dssp.
    for (float& a : r.v) s >> a;
    for (float& a : r.dssp) s >> a;
    out.push_back(r);
  }
  return out;
}

// Builds the key without the residue name, ending in the second bar. The caller cuts the reference
// key after its last bar before comparing the two.
std::string key_of(const memory_model::model& m, memory_libraries::libraries& b, int r) {
  (void)b;
  const int seg = atom_residue_routines::chain_for_residue(m.seq, r);
  return std::string(m.seq.segid(seg).substr(0, 1)) + "|" + std::string(m.cd.resnum(r)) + "|";
}

// Difference on the circle, so angles on either side of the ±180 seam count as close: 179.9 and
// -179.9 differ by 359.8, which becomes 0.2.
float angular_diff(float a, float b) {
  float d = std::fmod(std::fabs(a - b), 360.0f);
  return std::min(d, 360.0f - d);
}

// Radii by the first letter of the atom name (digits skipped), as the
// reference script gives them.
float radius_of(std::string_view name) {
  // " CA " gives C and 1.80, "1HB " skips the digit and gives H and 1.10. Only that first letter
  // decides, whatever the element is.
  for (char c : name) {
    if (c == ' ' || (c >= '0' && c <= '9')) continue;
    switch (c) {
      case 'C': return 1.80f;
      case 'N': return 1.65f;
      case 'O': return 1.60f;
      case 'S': return 1.90f;
      case 'H': return 1.10f;
      default: return 1.80f;
    }
  }
  return 1.80f;
}

// The contact areas computed plainly: every atom against every other in
// index order, the arcs of a plane sorted by sortag and merged. The library
// finds the neighbours through its grid and sorts the arcs its own way; the
// values must be the same bits.
std::vector<float> plain_contact(const std::vector<float>& x, const std::vector<float>& y,
                                 const std::vector<float>& z, const std::vector<float>& radii, float step,
                                 float probe) {
  // Everything here stays in float and in this grouping of terms, because
  // SameBitsAsThePlainSlicing compares the results without tolerance. Regrouping a sum or widening
  // to double can change the last bit.
  const float two_pi = 6.2831855f, pi_f = 3.1415927f;
  const int n = static_cast<int>(x.size());
  // Number of slices per atom: a step of 0.1 gives 10.5, rounded away from zero to 11, and 0.5
  // gives 2.5, rounded to 3.
  const int nzp = static_cast<int>(std::lround(1.0f / step + 0.5f));
  std::vector<float> acc(x.size());
  for (int i = 0; i < n; ++i) {
    const float rr = radii[i] + probe;
    std::vector<float> dsq, d, beta, zn, rn2;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      const float dx = x[i] - x[j], dy = y[i] - y[j], dz = z[i] - z[j];
      const float reach = rr + radii[j] + probe;
      const float q = dx * dx + dy * dy;
      // Keeps only atoms whose probe-expanded spheres overlap this one; spheres that just touch
      // are dropped.
      if (q + dz * dz >= reach * reach) continue;
      // dx and dy point from j to i, so adding pi turns the angle into the direction from i to j
      // and brings it into the range 0 to two pi that the arcs use.
      dsq.push_back(q), d.push_back(std::sqrt(q)), beta.push_back(std::atan2(dy, dx) + pi_f);
      zn.push_back(z[j]), rn2.push_back((radii[j] + probe) * (radii[j] + probe));
    }
    float area = 0.0f;
    // An atom without neighbours is fully exposed. This is the sum the slices would give, two pi
    // times the full height 2 * rr, and the loop below is then skipped.
    if (d.empty()) area = rr * 2.0f * two_pi;
    const float zres = 2.0f * rr / static_cast<float>(nzp);
    for (int s = 1; s <= nzp && !d.empty(); ++s) {
      // The plane through the middle of slice s, so the first lies half a slice above the bottom
      // of the sphere.
      const float zp = z[i] - rr + zres / 2.0f + static_cast<float>(s - 1) * zres;
      const float rsq = rr * rr - (zp - z[i]) * (zp - z[i]);
      const float r = std::sqrt(std::max(rsq, 0.0f));
      std::vector<float> ai, af;
      bool buried = false;
      for (size_t c = 0; c < d.size() && !buried; ++c) {
        // Squared radius of the neighbour's circle in this plane; zero or less means its sphere
        // does not reach the plane.
        const float rnsq = rn2[c] - (zp - zn[c]) * (zp - zn[c]);
        if (rnsq <= 0.0f) continue;
        const float rn = std::sqrt(rnsq);
        if (d[c] >= r + rn) continue;
        const float b = r - rn;
        // One circle lies inside the other. With r = 1, rn = 3 and d = 1.5, b is -2 and the atom's
        // circle is buried; with r and rn swapped, the neighbour lies inside and covers none of
        // the circumference.
        if (d[c] <= std::fabs(b)) {
          buried = b <= 0.0f;
          continue;
        }
        // Half the angle of the covered arc, by the law of cosines. The clamp keeps rounding from
        // pushing the argument outside the domain of acos, which would give NaN.
        const float alpha = std::acos(std::clamp((dsq[c] + rsq - rnsq) / (2.0f * d[c] * r), -1.0f, 1.0f));
        float ti = beta[c] - alpha, tf = beta[c] + alpha;
        if (ti < 0.0f) ti += two_pi;
        if (tf > two_pi) tf -= two_pi;
        // An arc that passes through zero is stored as two. With beta 0.1 and alpha 0.5, ti
        // becomes about 5.88 and tf is 0.6, giving 5.88 to two pi and 0 to 0.6.
        ai.push_back(ti), af.push_back(tf < ti ? two_pi : tf);
        if (tf < ti) ai.push_back(0.0f), af.push_back(tf);
      }
      if (buried) continue;
      float exposed = two_pi;
      if (!ai.empty()) {
        std::vector<int32_t> tag(ai.size());
        // Sorts the starts in place but leaves af alone; tag holds the 1-based former positions,
        // so each end is looked up through tag[k] - 1.
        psa_routines::sortag(ai.data(), static_cast<int>(ai.size()), tag.data());
        exposed = ai[0];
        float t = af[static_cast<size_t>(tag[0] - 1)];
        // t is the furthest end so far, and only gaps beyond it are exposed. Arcs 1-2, 1.5-3 and
        // 4-5 give 1 before the first, 1 between 3 and 4, and two pi - 5 after the last.
        for (size_t k = 1; k < ai.size(); ++k) {
          if (t < ai[k]) exposed += ai[k] - t;
          t = std::max(t, af[static_cast<size_t>(tag[k] - 1)]);
        }
        exposed += two_pi - t;
      }
      area += exposed * zres;
    }
    // On the expanded sphere the area would be area * rr; scaling by (radius / rr) squared brings
    // it to the atom's own surface, leaving one division by rr. An isolated atom gets 4 pi times
    // its radius squared.
    acc[static_cast<size_t>(i)] = area * ((rr - probe) * (rr - probe)) / rr;
  }
  return acc;
}

}  // namespace

class DihedralReference : public ::testing::TestWithParam<const char*> {};

TEST_P(DihedralReference, AgreesWithGemmiAndDssp) {
  const std::string name = GetParam();
  // Cuts at the first dot, so "1KIG_H.pdb.gz" reads its reference from "1KIG_H.dih".
  std::string stem = name.substr(0, name.find('.'));
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {kortest::data_dir() + "/" + name});
  ASSERT_TRUE(m.loaded);
  const std::vector<dih_ref> ref = read_dih(kortest::data_dir() + "/derived/" + stem + ".dih");
  const int nres = m->seq.nres;
  ASSERT_EQ(static_cast<int>(ref.size()), nres);
  kor::garray<float, 2> dih;
  memory_array::alloc2real(dih, 1, nres, 1, 9, false, "test", "dih");
  // Starts nonzero, so the check below passes only if the call itself sets it to 0.
  int ierr = -1;
  auto& cd = m->cd;
  dihedral_routines::diheds(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam, m->seq,
                            cd.natm, 0, 1, 1, 9, dih, b, ierr);
  ASSERT_EQ(ierr, 0);
  int compared = 0, dssp_compared = 0;
  float worst = 0.0f, worst_dssp = 0.0f;
  for (int r = 1; r <= nres; ++r) {
    const dih_ref& e = ref[static_cast<size_t>(r - 1)];
    // Rows are paired by position, so a shifted or reordered reference must stop the test here
    // rather than compare angles of different residues.
    ASSERT_EQ(e.key.substr(0, e.key.rfind('|') + 1), key_of(*m, b, r)) << r;
    for (int t = 1; t <= 9; ++t) {
      const float ours = dih(r, t), theirs = e.v[t - 1];
      // -999 marks an angle that does not exist, such as one lacking an atom. Both sides must then
      // agree on it exactly, and it stays out of the differences.
      if (theirs == -999.0f || ours == -999.0f) {
        EXPECT_EQ(ours, theirs) << e.key << " type " << t;
        continue;
      }
      const float d = angular_diff(ours, theirs);
      worst = std::max(worst, d);
      EXPECT_LE(d, 0.01f) << e.key << " type " << t << ": " << ours << " " << theirs;
      ++compared;
    }
    // DSSP prints one decimal: alpha, phi, psi agree to half its last digit.
    for (int k = 0; k < 3; ++k) {
      const float theirs = e.dssp[k];
      const float ours = dih(r, k + 1);
      // 360.0 is DSSP's mark for an undefined angle. Angles undefined on our side are skipped too,
      // since the loop above has already checked them against gemmi.
      if (theirs == 360.0f || ours == -999.0f) continue;
      const float d = angular_diff(ours, theirs);
      worst_dssp = std::max(worst_dssp, d);
      EXPECT_LE(d, 0.05f + 1e-3f) << e.key << " dssp " << k << ": " << ours << " " << theirs;
      ++dssp_compared;
    }
  }
  // Keeps the test from passing on undefined marks alone: on average more than one real angle per
  // residue must have been compared.
  EXPECT_GT(compared, nres);
  std::printf("%s: %d angles against gemmi (largest difference %.5f), %d against DSSP (%.3f)\n", name.c_str(),
              compared, worst, dssp_compared, worst_dssp);
}

// Each name needs both the structure in the data directory and a .dih file of the same stem under
// derived.
INSTANTIATE_TEST_SUITE_P(RealStructures, DihedralReference,
                         ::testing::Values("1KIG_H.pdb.gz", "d1yeb__.pdb.gz", "d1lfma_.pdb.gz", "1znf.pdb",
                                           "2v6m_B.pdb.gz"));

class AccessibilityReference : public ::testing::TestWithParam<const char*> {};

TEST_P(AccessibilityReference, AgreesWithFreesasa) {
  const std::string name = GetParam();
  std::string stem = name.substr(0, name.find('.'));
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {kortest::data_dir() + "/" + name});
  ASSERT_TRUE(m.loaded);
  const int natm = m->cd.natm, nres = m->seq.nres;
  std::ifstream f(kortest::data_dir() + "/derived/" + stem + ".sasa");
  std::vector<float> ref;
  std::string line;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t bar = line.rfind('|');
    std::istringstream s(line.substr(bar + 1));
    std::string atom;
    float rad = 0, area = 0;
    s >> atom >> rad >> area;
    // The 1-based number of the atom this line must describe. It is checked against natm before
    // atmnam is read with it.
    const int a = static_cast<int>(ref.size()) + 1;
    ASSERT_LE(a, natm);
    ASSERT_EQ(atom, kor::trim_right(m->cd.atmnam(a))) << a;
    // Both sides must use the same radii, or the areas would differ for reasons unrelated to the
    // slicing. Rounding to two decimals allows the exact comparison with the parsed number.
    ASSERT_EQ(rad, std::round(radius_of(m->cd.atmnam(a)) * 100.0f) / 100.0f);
    ref.push_back(area);
  }
  ASSERT_EQ(static_cast<int>(ref.size()), natm);
  std::vector<float> radii(static_cast<size_t>(natm)), acc(static_cast<size_t>(natm));
  for (int a = 1; a <= natm; ++a) radii[static_cast<size_t>(a - 1)] = radius_of(m->cd.atmnam(a));
  float step = 0.05f, probe = 1.4f;  // 21 slices
  psa_routines::cnctarea(step, probe, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), radii.data(), natm, acc.data());
  // Must follow cnctarea, as it works in place on the contact areas that call leaves in acc.
  psa_routines::cntacc(acc.data(), natm, radii.data(), probe);
  double total = 0, total_ref = 0;
  int within = 0, counted = 0;
  float worst = 0.0f;
  for (int r = 1; r <= nres; ++r) {
    double s = 0, sr = 0;
    for (int a = m->cd.iatmr1(r); a <= atom_residue_routines::iatmr2(m->cd.iatmr1, nres, natm, r); ++a) {
      s += acc[static_cast<size_t>(a - 1)];
      sr += ref[static_cast<size_t>(a - 1)];
    }
    total += s;
    total_ref += sr;
    ++counted;
    // A residue with zero reference area falls back to the absolute difference, avoiding a
    // division by zero.
    const double rel = sr > 0 ? std::fabs(s - sr) / sr : std::fabs(s - sr);
    // A residue agrees within 1 % of its area (or 0.05 A^2 for a buried one).
    if (rel <= 0.01 || std::fabs(s - sr) <= 0.05) ++within;
    else
      ADD_FAILURE() << "residue " << r << ": " << s << " against " << sr;
    worst = std::max(worst, static_cast<float>(rel));
  }
  EXPECT_NEAR(total, total_ref, 0.01 * total_ref);
  std::printf("%s: total %.2f against %.2f (%.3f %%), %d of %d residues within 1 %% (largest %.3f %%)\n",
              name.c_str(), total, total_ref, 100.0 * std::fabs(total - total_ref) / total_ref, within, counted,
              100.0 * worst);
}

TEST_P(AccessibilityReference, SameBitsAsThePlainSlicing) {
  kortest::DerivedLibs lib;
  kortest::LoadedModel m(*lib, {kortest::data_dir() + "/" + GetParam()});
  ASSERT_TRUE(m.loaded);
  const int natm = m->cd.natm;
  std::vector<float> x(m->cd.x.data(), m->cd.x.data() + natm), y(m->cd.y.data(), m->cd.y.data() + natm),
      z(m->cd.z.data(), m->cd.z.data() + natm), radii(static_cast<size_t>(natm));
  for (int a = 1; a <= natm; ++a) radii[static_cast<size_t>(a - 1)] = radius_of(m->cd.atmnam(a));
  for (float st : {0.1f, 0.5f}) {
    const std::vector<float> want = plain_contact(x, y, z, radii, st, 1.4f);
    std::vector<float> got(static_cast<size_t>(natm));
    float step = st, probe = 1.4f;
    // Compared without a call to cntacc, because plain_contact also stops at the contact areas.
    psa_routines::cnctarea(step, probe, x.data(), y.data(), z.data(), radii.data(), natm, got.data());
    for (int a = 0; a < natm; ++a)
      ASSERT_EQ(std::bit_cast<uint32_t>(got[static_cast<size_t>(a)]), std::bit_cast<uint32_t>(want[static_cast<size_t>(a)]))
          << "atom " << a + 1 << " step " << st << ": " << got[static_cast<size_t>(a)] << " against "
          << want[static_cast<size_t>(a)];
  }
}

// Both tests of the fixture run for each name, so each also needs its .sasa file under derived.
INSTANTIATE_TEST_SUITE_P(RealStructures, AccessibilityReference,
                         ::testing::Values("1KIG_H.pdb.gz", "d1yeb__.pdb.gz", "2v6m_B.pdb.gz"));
