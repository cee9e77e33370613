// SAXS form factors, model profiles and P(r), against an independent numpy
// Debye sum of a real structure (tests/tools/make_saxs_refs.py) and the
// closed forms of small cases.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "saxs_fixtures.h"

using namespace saxs_routines;
using kortest::Saxs;
using kortest::SaxsSettings;
using kortest::small_model;

namespace {

const double kQ = 1.0 / double(12.566370964050293f);

// The parameters of the element lines of a form-factor file, as the
// library reads them (single precision, widened).
struct ElementLine {
  double a[5], c, b[5], v;
};
std::vector<ElementLine> element_lines(const std::string& file) {
  std::vector<ElementLine> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string label;
    float v[12];
    w >> label;
    for (float& x : v) w >> x;
    ElementLine e;
    for (int k = 0; k < 5; ++k) e.a[k] = v[k], e.b[k] = v[6 + k];
    e.c = v[5];
    e.v = v[11];
    out.push_back(e);
  }
  return out;
}

}  // namespace

TEST(SaxsFormFactors, ElementFileGivesElectronCountsAtZero) {
  kortest::Model m;
  small_model(m, {{0, 0, 0}}, {"C"});
  std::vector<ElementLine> rows = element_lines(kortest::saxs_data("elements.lib"));
  ASSERT_EQ(rows.size(), 15u);
  for (double rho : {0.0, double(0.334f)}) {
    Saxs sd;
    SaxsSettings o;
    o.rho_solv = rho;
    ASSERT_EQ(sd.setup(*m.mdl, o), 0);
    ASSERT_EQ(sd->formfactor.ub(1), 16);
    for (int t = 1; t <= 15; ++t) {
      const ElementLine& e = rows[static_cast<size_t>(t - 1)];
      double at0 = e.c + e.a[0] + e.a[1] + e.a[2] + e.a[3] + e.a[4];
      EXPECT_EQ(sd->formfactor(t, 1), at0 - rho * e.v) << t;
      // Elsewhere on the grid: the sum of the Gaussians less the solvent.
      double s = sd->s(40), sq = s * kQ, f = e.c;
      for (int k = 0; k < 5; ++k) f += e.a[k] * std::exp(-e.b[k] * sq * sq);
      f -= rho * e.v * std::exp(-s * s * kQ);
      EXPECT_NEAR(sd->formfactor(t, 40), f, 1e-12 * std::fabs(f)) << t;
    }
    if (rho == 0.0) {
      // The electron counts of H, C, N, O, Mg, P, S and Au (the fits'
      // coefficients sum to them within 0.05).
      const std::pair<int, int> z[] = {{1, 1}, {3, 6}, {4, 7}, {5, 8}, {8, 12}, {9, 15}, {10, 16}, {15, 79}};
      for (auto [row, electrons] : z) EXPECT_NEAR(sd->formfactor(row, 1), electrons, 0.05) << row;
    }
    EXPECT_EQ(sd->atmindx(1), 3);  // carbon
  }
}

TEST(SaxsFormFactors, HeavyAtomGroupsAndReaderLimits) {
  // Element rows without Gaussians or volume whose constant is the row's
  // number: each group is its element row plus its hydrogens (row 1).
  std::string text = "# rows t: c = t\n";
  for (int t = 1; t <= 15; ++t) {
    text += "E" + std::to_string(t) + " 0 0 0 0 0 " + std::to_string(t) + " 0 0 0 0 0 0\n";
    if (t == 7) text += "# a comment between the data lines\n";
  }
  kortest::TempFile file(text);
  kortest::Model m;
  small_model(m, {{0, 0, 0}}, {"CA"});
  const double groups[14] = {3, 4, 5, 6, 4, 5, 6, 7, 5, 6, 10, 11, 9, 15};
  for (int natomtyp : {15, 14}) {
    Saxs sd;
    SaxsSettings o;
    o.represtyp = "heav";
    o.file = file.path();
    o.natomtyp = natomtyp;
    kortest::LogCapture log;
    ASSERT_EQ(sd.setup(*m.mdl, o, &log), 0);
    for (int j = 1; j <= 14; ++j)
      for (int i : {1, 30, 51}) {
        double want = (j == 14 && natomtyp == 14) ? 0.0 : groups[j - 1];
        EXPECT_EQ(sd->formfactor(j, i), want) << natomtyp << " group " << j;
      }
    // One data line more than natomtyp is left out with a note.
    EXPECT_EQ(log.joined().find("saxs_formheavatm:More formfactors in") != std::string::npos, natomtyp == 14);
  }

  // A blank line at the end of the file (natomtyp one more than its lines)
  // ends the reading: the groups are those of the rows read.
  {
    kortest::TempFile trailing(text + "\n");
    Saxs heavy;
    SaxsSettings o;
    o.represtyp = "heav";
    o.file = trailing.path();
    o.natomtyp = 16;
    ASSERT_EQ(heavy.setup(*m.mdl, o), 0);
    for (int j = 1; j <= 14; ++j) EXPECT_EQ(heavy->formfactor(j, 30), groups[j - 1]) << "group " << j;
  }

  // A blank line ends the reading of an element file: the rows after it
  // stay zero, without a message.
  kortest::TempFile cut("H 1 0 0 0 0 0 0 0 0 0 0 0\nHe 2 0 0 0 0 0 0 0 0 0 0 0\n\nC 6 0 0 0 0 0 0 0 0 0 0 0\n");
  Saxs sd;
  SaxsSettings o;
  o.file = cut.path();
  o.natomtyp = 3;
  kortest::LogCapture log;
  ASSERT_EQ(sd.setup(*m.mdl, o, &log), 0);
  EXPECT_EQ(sd->formfactor(1, 1), 1.0);
  EXPECT_EQ(sd->formfactor(2, 1), 2.0);
  EXPECT_EQ(sd->formfactor(3, 1), 0.0);
  EXPECT_EQ(log.joined().find("More formfactors"), std::string::npos);

  // A form-factor file that cannot be opened fails the set-up.
  o.file = "/nonexistent/elements.lib";
  EXPECT_EQ(sd.setup(*m.mdl, o), 1);
}

TEST(SaxsFormFactors, ResidueFile) {
  std::string text;
  for (int k = 1; k <= 20; ++k)
    text += "R" + std::to_string(k) + " " + std::to_string(k) + " 0.5 2 " + std::to_string(0.1 * k) + " 1 " +
            std::to_string(10 * k) + (k == 1 ? " 99 99" : "") + "\n";
  kortest::TempFile file(text);
  kortest::Model m;
  small_model(m, {{0, 0, 0}}, {"CA"});
  m.mdl->seq.irestyp(1) = 5;
  Saxs sd;
  SaxsSettings o;
  o.represtyp = "CA";
  o.file = file.path();
  o.natomtyp = 20;
  kortest::LogCapture log;
  ASSERT_EQ(sd.setup(*m.mdl, o, &log), 0);
  EXPECT_NE(log.joined().find("saxs_formca: More parameters in file than needed -"), std::string::npos);
  const double rho = double(0.334f);
  for (int k : {1, 7, 20})
    for (int i : {1, 26, 51}) {
      double s = sd->s(i), s2 = s * s;
      double want = k * std::exp(-0.5 * s2) + 2.0 * std::exp(-double(float(0.1 * k)) * s2) + 1.0 -
                    rho * double(float(10 * k)) * std::exp(-s2 * kQ);
      EXPECT_NEAR(sd->formfactor(k, i), want, 1e-12 * std::fabs(want)) << k << " " << i;
    }
  for (int i = 1; i <= 51; ++i) EXPECT_EQ(sd->formfactor(21, i), 0.0);
  EXPECT_EQ(sd->atmindx(1), 5);

  // Three words on a line: a message, and reading ends.
  kortest::TempFile short_line("R1 1 0.5 2 0.1 1 10\nR2 1 2\n");
  o.file = short_line.path();
  log.clear();
  ASSERT_EQ(sd.setup(*m.mdl, o, &log), 0);
  EXPECT_NE(log.joined().find("saxs_formca: Not enough columns in formfactor file"), std::string::npos);
  // Each set-up starts from a zero table: the rows that the short file does
  // not reach are not those of the earlier file.
  for (int k : {2, 7, 20})
    for (int i : {1, 26}) EXPECT_EQ(sd->formfactor(k, i), 0.0) << k << " " << i;
}

TEST(SaxsFormFactors, TypesOfTheThreeRepresentations) {
  struct {
    const char* name;
    int restyp, type;
  } heavy[] = {{"CA", 6, 3},  {"CA", 1, 2},  {"CB", 1, 4},  {"CB", 8, 2},   {"N", 13, 5},  {"N", 1, 6},
               {"NZ", 9, 8},  {"OG1", 17, 10}, {"OXT", 4, 9}, {"SG", 2, 12}, {"CBC", 30, 3}, {"AU", 1, 14},
               {"CG", 10, 2}, {"CD1", 8, 4}};
  for (auto& c : heavy) EXPECT_EQ(saxs_assformfac_heavat(c.name, c.restyp), c.type) << c.name << " " << c.restyp;
  kortest::LogCapture log;
  EXPECT_EQ(saxs_assformfac_heavat("XX", 1), 1);
  EXPECT_NE(log.joined().find("saxs_assformfac_heavat: ATOM <XX  > unknown"), std::string::npos) << log.joined();
  EXPECT_EQ(saxs_assformfac_allat('1'), 1);
  EXPECT_EQ(saxs_assformfac_allat('M'), 8);
  EXPECT_EQ(saxs_assformfac_allat('S'), 10);
  EXPECT_EQ(saxs_assignformfactorca(20), 20);
  log.clear();
  EXPECT_EQ(saxs_assignformfactorca(0), 21);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "\nsaxs_assignformfactorc unrecognized residue type   0");
}

// ---- Profiles -------------------------------------------------------------------

TEST(SaxsProfiles, DebyeSumOfARealStructureEqualsNumpy) {
  kortest::RealModel m("d1yeb__.pdb.gz");
  ASSERT_EQ(m->cd.natm, 847);
  std::vector<std::array<double, 4>> ref;
  {
    std::ifstream in(kortest::saxs_data("d1yeb_profiles.txt"));
    std::string line;
    while (std::getline(in, line)) {
      if (line[0] == '#') continue;
      std::istringstream w(line);
      std::array<double, 4> r;
      w >> r[0] >> r[1] >> r[2] >> r[3];
      ref.push_back(r);
    }
  }
  ASSERT_EQ(ref.size(), 101u);
  for (int mode = 0; mode < 3; ++mode) {
    Saxs sd;
    SaxsSettings o;
    o.ns = 101;
    o.use_lookup = mode == 1;
    o.spaceflag = mode == 2 ? "real" : "reciprocal";
    ASSERT_EQ(sd.setup(*m, o), 0);
    std::vector<double> I = kortest::model_intensity(*sd, *m);
    for (int i = 0; i < 101; ++i) {
      EXPECT_EQ(sd->s(i + 1), ref[static_cast<size_t>(i)][0]);
      double want = ref[static_cast<size_t>(i)][1 + mode];
      EXPECT_NEAR(I[static_cast<size_t>(i)], want, 1e-11 * want) << "mode " << mode << " s " << sd->s(i + 1);
    }
  }
  // The transform of P(r) agrees with the Debye sum at low s (exactly at
  // s = 0, where both are the squared sum of the form factors).
  for (int i = 0; i < 11; ++i) {
    const auto& r = ref[static_cast<size_t>(i)];
    EXPECT_NEAR(r[3] / r[1], 1.0, i == 0 ? 1e-13 : 2e-3) << r[0];
  }
}

TEST(SaxsProfiles, ClosedFormsOfSmallCases) {
  // Two unit scatterers 10 A apart: I(s) = 2 + 2 sin(10 s) / (10 s) over the
  // band, 0 outside it.
  kortest::TempFile unit("H 0 0 0 0 0 1 0 0 0 0 0 0\n");
  kortest::Model m;
  small_model(m, {{0, 0, 0}, {10, 0, 0}}, {"H", "H"});
  SaxsSettings o;
  o.file = unit.path();
  o.natomtyp = 1;
  o.s_low = 0.1;
  o.s_hi = 0.3;
  Saxs sd;
  ASSERT_EQ(sd.setup(*m.mdl, o), 0);
  std::vector<double> I = kortest::model_intensity(*sd, *m.mdl);
  int inside = 0;
  for (int i = 1; i <= 51; ++i) {
    double s = sd->s(i);
    bool in = s >= 0.1 - 1e-9 && s <= 0.3 + 1e-9;
    inside += in;
    EXPECT_NEAR(I[static_cast<size_t>(i - 1)], in ? 2.0 + 2.0 * std::sin(10 * s) / (10 * s) : 0.0, 1e-14) << s;
  }
  EXPECT_EQ(inside, 21);  // 0.10, 0.11, ..., 0.30: the band ends at the last point not above s_hi

  // Coincident atoms: the distance is raised to sqrt(1e-7), sinc is 1 to
  // 1e-8; an atom of type 0 adds nothing; one atom gives f^2 and P(r) its
  // bin 1.
  o.s_low = 0.0;
  o.s_hi = 0.5;
  small_model(m, {{1, 2, 3}, {1, 2, 3}, {7, 7, 7}}, {"H", "H", "H"});
  ASSERT_EQ(sd.setup(*m.mdl, o), 0);
  sd->atmindx(3) = 0;
  I = kortest::model_intensity(*sd, *m.mdl);
  for (int i = 1; i <= 51; ++i) EXPECT_NEAR(I[static_cast<size_t>(i - 1)], 4.0, 1e-8);
  o.atoms = {1};
  o.spaceflag = "real";
  ASSERT_EQ(sd.setup(*m.mdl, o), 0);
  I = kortest::model_intensity(*sd, *m.mdl);
  EXPECT_EQ(sd->p_r(1), 1.0);
  for (int b = 2; b <= 5000; ++b) ASSERT_EQ(sd->p_r(b), 0.0);
  for (int i = 1; i <= 51; ++i) {
    double s = sd->s(i);
    EXPECT_NEAR(I[static_cast<size_t>(i - 1)], std::exp(-double(0.23f) * s * s), 1e-15);
  }
}

TEST(SaxsProfiles, PairDistanceBinsAndTheirLimit) {
  kortest::TempFile unit("H 0 0 0 0 0 1 0 0 0 0 0 0\n");
  kortest::Model m;
  SaxsSettings o;
  o.file = unit.path();
  o.natomtyp = 1;
  o.spaceflag = "real";
  struct {
    float r;
    int bin;
  } cases[] = {{0.04f, 1}, {0.06f, 2}, {0.16f, 3}, {499.94f, 5000}, {499.96f, 0}};
  for (auto c : cases) {
    small_model(m, {{0, 0, 0}, {c.r, 0, 0}}, {"H", "H"});
    Saxs sd;
    ASSERT_EQ(sd.setup(*m.mdl, o), 0);
    saxs_routines::double_xyz xyz;
    xyz.set(m.x(), m.y(), m.z(), 2);
    int ierr = -1;
    kortest::LogCapture log;
    saxs_computepr(*sd, xyz.x.data(), xyz.y.data(), xyz.z.data(), 2, sd->nsaxsatm, sd->isaxsatm.data(), ierr);
    if (c.bin == 0) {
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(kortest::message_numbers(log, "saxs_computepr"), std::vector<int>{705});
      continue;
    }
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(sd->p_r(c.bin), c.bin == 1 ? 4.0 : 2.0) << c.r;
    EXPECT_EQ(sd->p_r(1), c.bin == 1 ? 4.0 : 2.0) << c.r;
  }
}

TEST(SaxsProfiles, LookupTablesAndSmallRoutines) {
  kortest::Model m;
  small_model(m, {{0, 0, 0}}, {"C"});
  SaxsSettings o;
  o.use_lookup = true;
  Saxs sd;
  ASSERT_EQ(sd.setup(*m.mdl, o), 0);
  // int(0.5 * 5000 * 0.1 * 500) + 1 entries; entry m holds sinc((m - 1) / 500).
  ASSERT_EQ(sd->sinc_lookup.ub(), 125001);
  EXPECT_EQ(sd->sinc_lookup(1), 1.0);
  EXPECT_EQ(sd->cos_lookup(1), 1.0);
  EXPECT_EQ(sd->sinc_lookup(501), std::sin(1.0) / 1.0);
  EXPECT_EQ(sd->cos_lookup(501), std::cos(1.0));

  double w[3];
  const double s[3] = {0.05, 0.1, 0.2};
  saxs_freqweight(w, s, "hybrid", 0.1, 3);
  EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{0.1, 0.1, 0.2}));
  saxs_freqweight(w, s, "HYBRID", 0.1, 3);
  EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{1.0, 1.0, 1.0}));
  saxs_freqweight(w, s, "sq", 0.0, 3);
  EXPECT_EQ(std::vector<double>(w, w + 3), (std::vector<double>{0.05, 0.1, 0.2}));
  const double a[2] = {1, 2}, b[2] = {3, 0.5};
  EXPECT_EQ(saxs_sqnormfunc(a, b, 1, 2), 10.0f);
  EXPECT_EQ(saxs_sqnormfunc(a, b, 2, 1), 0.0f);
  EXPECT_EQ(saxs_dist(0, 0, 0, 0, 0, 0), std::sqrt(double(1.0e-7f)));
  EXPECT_EQ(saxs_distsq(1, 2, 3, 4, 6, 3), 25.0);
}
