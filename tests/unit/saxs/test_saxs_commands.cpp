// The SAXS commands: the set-up's log block and switches, the readers of
// measured profiles and P(r), the intensity and P(r) files in their layouts
// (written files read back), the chi command, and the energy data's list of
// SAXS data.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/saxs/saxs_chifun_module.h"
#include "commands/saxs/saxs_intens_module.h"
#include "commands/saxs/saxs_pr_module.h"
#include "commands/saxs/saxs_pr_read_module.h"
#include "commands/saxs/saxs_read_module.h"
#include "file_support.h"
#include "memory/memory_energy_data.h"
#include "routines/text/file_routines.h"
#include "saxs_fixtures.h"

using kortest::Saxs;
using kortest::SaxsSettings;

namespace {

std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// Runs a reader of the SAXS commands on the file through its entry routine
// (which opens and closes it); the error flag.
int read_profile(memory_saxsdata::saxsdata& sd, const std::string& path, bool pr = false) {
  int ierr = -1;
  if (pr)
    kor_saxs_pr_read_f(&sd, path.c_str(), ierr, static_cast<int>(path.size()));
  else
    kor_saxs_read_f(&sd, path.c_str(), ierr, static_cast<int>(path.size()));
  return ierr;
}

// A scratch file name in the temporary folder, removed with the object.
struct ScratchName {
  std::string path;
  ScratchName() {
    kortest::TempFile t("");
    path = t.path() + ".out";
  }
  ~ScratchName() { g_remove(path.c_str()); }
};

// Real-space settings with the given fine and coarse P(r) grids.
SaxsSettings real_space(int nr, int nr_exp, double dr_exp) {
  SaxsSettings o;
  o.spaceflag = "real";
  o.nr = nr;
  o.nr_exp = nr_exp;
  o.dr_exp = dr_exp;
  return o;
}

struct Three {
  kortest::Model m;
  Three() { kortest::small_model(m, {{0, 0, 0}, {3, 0, 0}, {0, 4, 1}}, {"C", "N", "O"}); }
};

}  // namespace

TEST(SaxsSetUp, LogBlockAndSwitches) {
  Three t;
  Saxs sd;
  SaxsSettings o;
  o.wswitch = "hybrid";
  o.s_hybrid = 0.1;
  o.spaceflag = "real";
  o.use_lookup = true;
  o.use_offset = true;
  o.pr_smooth = true;
  kortest::LogCapture log;
  ASSERT_EQ(sd.setup(*t.m.mdl, o, &log), 0);
  const std::vector<std::string> want = {
      "\n",
      "       ini_saxs: specified low-pass:  s_hi=0.5000",
      "ini_saxs: specified hi-pass: s_low=0.0000",
      "############ sampling parameters #################",
      " s_min = 0.0000, s_max = 0.5000",
      " s_low = 0.0000, s_hi = 0.5000",
      "#################################################",
      "ini_saxs: use_lookup = True",
      "          using lookup tables for sinc and cos",
      "ini_saxs: use_offset = True",
      "          allow for additive const in experimental data",
      "ini_saxs: wswitch = <hybrid>",
      "          using w(s) =  0.01000 for s <  0.10000, otherwise s^2",
      "ini_saxs: rho_solv = 0.334000",
      "          electron density of solvent in e/A^3\n",
      "ini_saxs: represtyp = <allh>",
      "          All hydrogen mode",
      "ini_saxs: spaceflag=<real>",
      "          compute I(s) in real space via P(r)",
      "          dr= 0.100000, nr=     5000",
      "       => max Diameter =   499.9000",
      "ini_saxs: smoothing of p_r according to s_max= 0.500000",
  };
  EXPECT_EQ(log.lines(), want);
  EXPECT_TRUE(sd->use_offset && sd->pr_smooth && sd->use_lookup);
  EXPECT_EQ(sd->w_s(1), 0.1);
  EXPECT_EQ(sd->w_s(51), sd->s(51));
  EXPECT_EQ(sd->p_r.ub(), 5000);
  EXPECT_EQ(sd->nlookup, 500);

  // A second set-up: false switches clear the record's, Real is no space
  // word, maxs below ns becomes ns, out-of-range limits are corrected.
  o = SaxsSettings{};
  o.spaceflag = "Real";
  o.maxs = 10;
  o.s_low = -0.2;
  o.s_hi = 0.7;
  log.clear();
  ASSERT_EQ(sd.setup(*t.m.mdl, o, &log), 0);
  EXPECT_FALSE(sd->use_offset || sd->pr_smooth || sd->use_lookup);
  EXPECT_EQ(std::string(kor::trim_right(std::string_view(sd->spaceflag, 600))), "reciprocal");
  EXPECT_EQ(sd->maxs, 51);
  EXPECT_EQ(sd->s_low, 0.0);
  EXPECT_EQ(sd->s_hi, 0.5);
  EXPECT_NE(log.joined().find(" ini_saxs: specified low-pass > maxs! - set s_hi = maxs = 0.5"), std::string::npos);
  EXPECT_NE(log.joined().find("ini_saxs: impossible choice of s_low - set s_low = s_min"), std::string::npos);
  EXPECT_NE(log.joined().find("ini_saxs: unrecognized spaceflag"), std::string::npos);

  // Refused set-ups.
  struct {
    const char* what;
    SaxsSettings o;
    int message;
  } refused[] = {{"one s point", {}, 125}, {"no P(r) bins", {}, 125}, {"bin width 0", {}, 126},
                 {"lookup tables of 2.5e9 entries", {}, 137}};
  refused[0].o.ns = 1;
  refused[1].o.nr = 0;
  refused[2].o.dr = 0.0;
  refused[3].o.nr = 100000000;
  refused[3].o.use_lookup = true;
  for (auto& r : refused) {
    log.clear();
    EXPECT_EQ(sd.setup(*t.m.mdl, r.o, &log), 1) << r.what;
    EXPECT_EQ(kortest::message_numbers(log, "ini_saxs"), std::vector<int>{r.message}) << r.what;
    EXPECT_EQ(sd->ns, 51) << r.what << ": nothing changed";
  }
  o = SaxsSettings{};
  o.mixflag = o.use_offset = true;
  log.clear();
  EXPECT_EQ(sd.setup(*t.m.mdl, o, &log), 1);
  EXPECT_NE(log.joined().find("ini_saxs: use_offset AND mixflag does not work"), std::string::npos);
  o = SaxsSettings{};
  o.represtyp = "all";
  log.clear();
  EXPECT_EQ(sd.setup(*t.m.mdl, o, &log), 1);
  EXPECT_EQ(log.lines().back(), "---- STOPPED in ini_saxs -------");
}

TEST(SaxsRead, MeasuredProfiles) {
  Three t;
  Saxs sd;
  SaxsSettings o;
  o.ns = 31;
  o.s_max = 0.3;
  o.s_hi = 0.3;
  o.maxs = 60;
  o.wswitch = "sq";
  ASSERT_EQ(sd.setup(*t.m.mdl, o), 0);
  // Blank lines before the first point and after the last are no part of
  // the profile.
  std::string three, with_comments = "\n# s I sigma\n \n";
  for (int i = 0; i < 31; ++i) {
    char line[100];
    std::snprintf(line, sizeof line, "%.3f %.4f %.4f\n", 0.01 * i, 1000.0 * std::exp(-20.0 * 0.0001 * i * i), 2.0 + i);
    three += line;
    with_comments += line;
    if (i % 10 == 3) with_comments += "# a comment\n";
  }
  with_comments += "\n\t\n";
  kortest::TempFile plain(three), commented(with_comments);
  kortest::LogCapture log;
  ASSERT_EQ(read_profile(*sd, commented.path()), 0);
  std::vector<double> w(sd->w_s.data(), sd->w_s.data() + 31), e(sd->int_exp.data(), sd->int_exp.data() + 31);
  EXPECT_EQ(sd->ns, 31);
  EXPECT_EQ(sd->s(31), double(0.3f));
  EXPECT_EQ(sd->sigma_exp(5), 6.0);
  EXPECT_EQ(sd->w_s(5), double(0.04f) / 6.0);  // the weight of the file's s over the error
  // The last s is 0.3 read in single precision: not the set-up's s_max.
  EXPECT_NE(log.joined().find("saxs_read: s_max in file differs from initial value"), std::string::npos);
  EXPECT_NE(log.joined().find("       old s_max =  0.30000 -> s_max =  0.30000"), std::string::npos);
  EXPECT_NE(log.joined().find("saxs_read: Norm (=Integral) of SAXS data: "), std::string::npos);
  EXPECT_NE(log.joined().find("       i_low=    1 i_hi=   31"), std::string::npos) << log.joined();
  // The same without the comments and the blank lines, and read twice: the
  // weights stay those of one reading.
  ASSERT_EQ(read_profile(*sd, plain.path()), 0);
  ASSERT_EQ(read_profile(*sd, plain.path()), 0);
  EXPECT_EQ(std::vector<double>(sd->w_s.data(), sd->w_s.data() + 31), w);
  EXPECT_EQ(std::vector<double>(sd->int_exp.data(), sd->int_exp.data() + 31), e);

  // Two columns: the errors are 0.3 I of the last point.
  kortest::TempFile two("0.0 10\n0.1 8\n0.2 5\n");
  log.clear();
  ASSERT_EQ(read_profile(*sd, two.path()), 0);
  EXPECT_EQ(sd->ns, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(sd->sigma_exp(i), double(0.3f) * 5.0);
  EXPECT_NE(log.joined().find("saxs_read: No experimental error specified"), std::string::npos);
  EXPECT_NE(log.joined().find("           ns_old =     31 changed to ns_file =      3"), std::string::npos);

  // More points than the set-up's grid (but within maxs): weighted and
  // scattered at their own s values, and reported.
  Saxs fresh;
  o.ns = 11;
  o.s_max = 0.1;
  o.s_hi = 0.3;
  ASSERT_EQ(fresh.setup(*t.m.mdl, o), 0);
  log.clear();
  ASSERT_EQ(read_profile(*fresh, plain.path()), 0);
  EXPECT_EQ(fresh->ns, 31);
  EXPECT_EQ(kortest::message_numbers(log, "saxs_read"), std::vector<int>{135});
  EXPECT_EQ(fresh->w_s(25), double(0.24f) / 26.0);
  EXPECT_EQ(fresh->formfactor(3, 25), sd->formfactor(3, 25));  // carbon at s = 0.24, as on a grid of 31
  EXPECT_GT(fresh->formfactor(3, 25), 0.0);

  // Refused files leave the data as they were; the message names the line
  // of the file (comment lines counted).
  struct {
    const char* what;
    std::string text;
    int message;
    const char* line;
  } bad[] = {{"a field that is not a number", "0.0 10 1\n# note\n0.1 x 1\n", 127, "Line       3 of"},
             {"one point", "0.0 10 1\n", 128, ""},
             {"an error of 0", "0.0 10 1\n0.1 8 0\n", 129, "Line       2 of"},
             {"a negative error", "0.0 10 1\n# note\n0.1 8 -1\n0.2 5 1\n", 129, "Line       3 of"},
             {"a negative error of the last line", "0.0 10\n0.1 -8\n", 129, "Line       1 of"},
             {"a negative s", "-0.1 10 1\n0.1 8 1\n", 761, "Line       1 of"},
             {"s out of order", "0.0 10 1\n0.2 8 1\n# note\n0.1 5 1\n", 762, "Line       4 of"},
             {"a blank line between points", "0.0 10 1\n0.1 8 1\n\n# note\n0.2 5 1\n", 138,
              "Line       3 of"}};
  for (auto& b : bad) {
    kortest::TempFile f(b.text);
    log.clear();
    EXPECT_EQ(read_profile(*fresh, f.path()), 1) << b.what;
    EXPECT_EQ(kortest::message_numbers(log, "saxs_read"), std::vector<int>{b.message}) << b.what;
    EXPECT_NE(log.joined().find(b.line), std::string::npos) << b.what << ": " << log.joined();
    EXPECT_EQ(fresh->ns, 31) << b.what;
  }
  std::string many;
  for (int i = 0; i < 61; ++i) many += std::to_string(0.01 * i) + " 5 1\n";
  kortest::TempFile too_many(many);
  log.clear();
  EXPECT_EQ(read_profile(*fresh, too_many.path()), 1);
  EXPECT_NE(log.joined().find("more frequencies than specified in ini_saxs(maxs)"), std::string::npos);
  EXPECT_EQ(fresh->ns, 31);
  EXPECT_EQ(read_profile(*fresh, "/nonexistent/profile.dat"), 1);
  EXPECT_EQ(fresh->ns, 31);

  // Two points of one s stand in order (only a decreasing s is refused).
  kortest::TempFile repeated("0.0 10 1\n0.1 8 1\n# the same s again\n0.1 7 1\n0.2 5 1\n");
  ASSERT_EQ(read_profile(*fresh, repeated.path()), 0);
  EXPECT_EQ(fresh->ns, 4);
  EXPECT_EQ(fresh->int_exp(3), 7.0);
}

TEST(SaxsFiles, IntensityFileLayoutAndReadBack) {
  kortest::RealModel m("d1yeb__.pdb.gz");
  Saxs sd;
  SaxsSettings o;
  o.ns = 500;
  o.s_max = 0.499;
  o.s_hi = 0.2;  // the profile is computed over the band only
  o.atoms = {};
  for (int i = 1; i <= 200; ++i) o.atoms.push_back(i);
  ASSERT_EQ(sd.setup(*m, o), 0);
  ScratchName out;
  int ierr = -1;
  saxs_intens_module::saxs_intens(*m, *sd, out.path, false, ierr);
  ASSERT_EQ(ierr, 0);
  std::vector<std::string> lines = file_lines(out.path);
  ASSERT_EQ(lines.size(), 501u);
  EXPECT_EQ(lines[0], "#  nmesh=    500 meshdens=     0.0010000");  // count in columns 10-16, step 27-40
  EXPECT_EQ(lines[1].size(), 44u);
  EXPECT_EQ(lines[1].substr(0, 22), "               0.00000");
  EXPECT_EQ(lines[400], "               0.39900               0.00000");  // outside the band

  // Read back as the measured profile (errors 0.3 I of the last point in
  // the band): the same model fits it with scale 1 and chi 0.
  sd->s_hi = 0.499;
  saxs_intens_module::saxs_intens(*m, *sd, out.path, false, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(read_profile(*sd, out.path), 0);
  ScratchName fitted;
  saxs_intens_module::saxs_intens(*m, *sd, fitted.path, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(sd->scale, 1.0, 1e-8);
  lines = file_lines(fitted.path);
  ASSERT_EQ(lines.size(), 501u);
  EXPECT_EQ(lines[101].size(), 55u);  // F7.4, 2X, F22.5, 2X, F22.5
  EXPECT_EQ(lines[101].substr(0, 9), " 0.1000  ");
  kortest::EnergyData ed;
  kor_saxsdata_pt_new_f(ed.ed, 0, sd.sd);
  saxs_chifun_module::saxs_chifun(*ed.ed, *m, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_LT(sd->chi, 1e-10);  // the file keeps 5 decimals
  EXPECT_NEAR(sd->scale, 1.0, 1e-8);

  // With the offset the third column holds the measured profile plus it.
  sd->use_offset = true;
  for (int i = 1; i <= sd->ns; ++i) sd->int_exp(i) -= 4.0;
  saxs_intens_module::saxs_intens(*m, *sd, fitted.path, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(sd->offset, 4.0, 1e-4);
  lines = file_lines(fitted.path);
  double third = std::stod(lines[50].substr(33));
  EXPECT_NEAR(third, sd->int_exp(50) + 4.0, 1e-5);

  // A fit without a measured profile is refused.
  Saxs bare;
  ASSERT_EQ(bare.setup(*m, o), 0);
  kortest::LogCapture log;
  saxs_intens_module::saxs_intens(*m, *bare, fitted.path, true, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(log, "saxs"), std::vector<int>{132});
}

TEST(SaxsFiles, PrFileLayoutAndReadBack) {
  kortest::RealModel m("d1yeb__.pdb.gz");
  Saxs sd;
  SaxsSettings o;
  o.spaceflag = "real";
  o.dr_exp = 0.5;
  o.nr_exp = 300;
  ASSERT_EQ(sd.setup(*m, o), 0);
  ScratchName out;
  int ierr = -1;
  kortest::LogCapture log;
  saxs_pr_module::saxs_pr(*m, *sd, out.path, ierr);
  ASSERT_EQ(ierr, 0) << log.joined();
  std::vector<std::string> lines = file_lines(out.path);
  ASSERT_EQ(lines.size(), 301u);
  EXPECT_EQ(lines[0], "# r_max=       149.500 sample_dr= 0.50000");
  EXPECT_NE(log.joined().find("saxs_pr: no experimental p_r read -"), std::string::npos);
  // Each coarse point sums five fine bins (the bins up to half a step
  // beyond it).
  double sum = 0.0;
  for (int k = 2; k <= 5000; ++k) sum += sd->p_r(k);
  double coarse = 0.0;
  for (int j = 1; j <= 300; ++j) coarse += sd->p_r_resamp(j);
  EXPECT_NEAR(coarse, sum, 1e-9 * sum);  // every pair is within 150 A
  EXPECT_EQ(sd->p_r_resamp(11), sd->p_r(49) + sd->p_r(50) + sd->p_r(51) + sd->p_r(52) + sd->p_r(53));  // r 4.8 .. 5.2
  EXPECT_EQ(lines[11].size(), 46u);

  // Read back: the grid it was written with, errors 1.
  Saxs back;
  ASSERT_EQ(back.setup(*m, o), 0);
  back->nr_exp = 7;
  log.clear();
  ASSERT_EQ(read_profile(*back, out.path, true), 0);
  EXPECT_EQ(back->nr_exp, 300);
  EXPECT_NEAR(back->dr_exp, 0.5, 1e-7);
  EXPECT_EQ(back->p_r_sig(300), 1.0);
  EXPECT_NEAR(back->p_r_exp(11), sd->p_r_resamp(11), 1e-6 * sd->p_r_resamp(11));  // single precision
  EXPECT_NE(log.joined().find("saxs_p_r_read: No experimental error specified"), std::string::npos);
  EXPECT_NE(log.joined().find("saxs_pr_read: nr_exp =    300"), std::string::npos);

  // "None" writes nothing; a data set in reciprocal space computes no P(r).
  ScratchName none;
  saxs_pr_module::saxs_pr(*m, *sd, "None", ierr);
  EXPECT_EQ(ierr, 0);
  Saxs recip;
  ASSERT_EQ(recip.setup(*m), 0);
  log.clear();
  saxs_pr_module::saxs_pr(*m, *recip, out.path, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(log, "saxs_pr"), std::vector<int>{134});
  // A sample step below the bin width is refused before any file.
  sd->dr_exp = 0.05;
  ScratchName refused;
  saxs_pr_module::saxs_pr(*m, *sd, refused.path, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(g_file_test(refused.path.c_str(), G_FILE_TEST_EXISTS));
}

TEST(SaxsFiles, PrAfterASetUpOfMorePointsThanTheMeasuredPr) {
  // A measured P(r) of 10 points, then a set-up again of 40: the model P(r)
  // is resampled onto the set-up's 40 points, as if none had been read, and
  // the measured one stays as read.
  Three t;
  const SaxsSettings o = real_space(200, 40, 0.5);
  std::string text;
  for (int j = 0; j < 10; ++j) text += std::to_string(0.5 * j) + " " + std::to_string(j + 1) + "\n";
  kortest::TempFile measured(text);
  Saxs sd, fresh;
  ASSERT_EQ(sd.setup(*t.m.mdl, o), 0);
  ASSERT_EQ(read_profile(*sd, measured.path(), true), 0);
  ASSERT_EQ(sd->nr_exp, 10);
  ASSERT_EQ(sd.setup(*t.m.mdl, o), 0);
  ASSERT_EQ(fresh.setup(*t.m.mdl, o), 0);
  int ierr = -1;
  kortest::LogCapture log;
  saxs_pr_module::saxs_pr(*t.m.mdl, *sd, "None", ierr);
  ASSERT_EQ(ierr, 0) << log.joined();
  saxs_pr_module::saxs_pr(*t.m.mdl, *fresh, "None", ierr);
  ASSERT_EQ(ierr, 0) << log.joined();
  ASSERT_EQ(sd->p_r_resamp.ub(), 40);
  for (int j = 1; j <= 40; ++j) EXPECT_EQ(sd->p_r_resamp(j), fresh->p_r_resamp(j)) << j;
  EXPECT_GT(sd->p_r_resamp(7), 0.0);  // the pair at 3 A
  EXPECT_EQ(sd->r_exp.ub(), 10);
  EXPECT_EQ(sd->p_r_exp(10), 10.0);
}

TEST(SaxsFiles, PrOfASecondSetUpHoldsNothingOfTheFirst) {
  // The same data set up again, for the atoms moved closer and with a
  // shorter P(r): the points beyond its reach are zero, in both ways of
  // filling them (resampled, and taken as they are when the steps agree).
  for (double dr_exp : {0.5, double(0.1f)}) {
    Three t;
    SaxsSettings o = real_space(200, 200, dr_exp);
    Saxs sd;
    ASSERT_EQ(sd.setup(*t.m.mdl, o), 0);
    int ierr = -1;
    saxs_pr_module::saxs_pr(*t.m.mdl, *sd, "None", ierr);
    ASSERT_EQ(ierr, 0);
    const int far = static_cast<int>(5.1 / dr_exp + 1.5);  // the pair at 5.10 A
    ASSERT_GT(sd->p_r_resamp(far), 0.0) << dr_exp;
    t.m.set_atoms({{0, 0, 0}, {1.5f, 0, 0}, {0, 2, 0}});
    o.nr = 40;
    ASSERT_EQ(sd.setup(*t.m.mdl, o), 0);
    saxs_pr_module::saxs_pr(*t.m.mdl, *sd, "None", ierr);
    ASSERT_EQ(ierr, 0);
    for (int j = static_cast<int>(4.0 / dr_exp) + 2; j <= 200; ++j) EXPECT_EQ(sd->p_r_resamp(j), 0.0) << dr_exp << " " << j;
  }
}

TEST(SaxsFiles, AFailedWriteLeavesTheEarlierFile) {
  // The second write of each file stops at a file-size limit of half the
  // file: the error is reported and the first file stays whole, with no
  // temporary file left beside it.
  kortest::RealModel m("d1yeb__.pdb.gz");
  Saxs sd;
  SaxsSettings o;
  o.spaceflag = "real";
  o.ns = 500;
  o.s_max = 0.499;
  o.s_hi = 0.499;
  o.dr_exp = 0.5;
  o.nr_exp = 300;
  ASSERT_EQ(sd.setup(*m, o), 0);
  using Writer = void (*)(const memory_model::model&, memory_saxsdata::saxsdata&, const std::string&, int&);
  const Writer writers[] = {
      [](const memory_model::model& mdl, memory_saxsdata::saxsdata& d, const std::string& f, int& ierr) {
        saxs_intens_module::saxs_intens(mdl, d, f, false, ierr);
      },
      [](const memory_model::model& mdl, memory_saxsdata::saxsdata& d, const std::string& f, int& ierr) {
        saxs_pr_module::saxs_pr(mdl, d, f, ierr);
      }};
  for (Writer write : writers) {
    ScratchName out;
    int ierr = -1;
    write(*m, *sd, out.path, ierr);
    ASSERT_EQ(ierr, 0);
    const std::vector<std::string> first = file_lines(out.path);
    const auto size = std::filesystem::file_size(out.path);
    ASSERT_GT(size, 10000u);

    kortest::LogCapture log;
    {
      kortest::FileSizeLimit limit(size / 2);
      ASSERT_TRUE(limit.set());
      write(*m, *sd, out.path, ierr);
    }
    EXPECT_EQ(ierr, 1) << log.joined();
    EXPECT_EQ(file_lines(out.path), first);
    const std::filesystem::path p(out.path);
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path()))
      EXPECT_NE(e.path().filename().string().rfind(p.filename().string() + ".", 0), 0u) << e.path();
  }
  // A compressed name is written compressed and reads back.
  ScratchName plain;
  const std::string gz = plain.path + ".gz";
  int ierr = -1;
  saxs_intens_module::saxs_intens(*m, *sd, gz, false, ierr);
  ASSERT_EQ(ierr, 0);
  {
    std::ifstream in(gz, std::ios::binary);
    char magic[2] = {};
    in.read(magic, 2);
    EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0x1fu);
    EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0x8bu);
  }
  Saxs back;
  ASSERT_EQ(back.setup(*m, o), 0);
  EXPECT_EQ(read_profile(*back, gz), 0);
  EXPECT_EQ(back->ns, 500);
  g_remove(gz.c_str());
}

TEST(SaxsChi, ListsOfDataSets) {
  kortest::RealModel m("d1yeb__.pdb.gz");
  kortest::EnergyData ed;
  int ierr = -1;
  kortest::LogCapture log;
  saxs_chifun_module::saxs_chifun(*ed.ed, *m, false, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(log, "saxs_chifun"), std::vector<int>{139});

  // The list: positions 0, 1, 1 give the order first, third, second; a
  // position past the end appends; deleting past the end takes the last.
  Saxs a, b, c;
  kor_saxsdata_pt_new_f(ed.ed, 0, a.sd);
  kor_saxsdata_pt_new_f(ed.ed, 1, b.sd);
  kor_saxsdata_pt_new_f(ed.ed, 1, c.sd);
  auto order = [&]() {
    std::vector<memory_saxsdata::saxsdata*> v;
    for (auto* n = static_cast<memory_energy_data::saxsdata_node*>(ed.ed->saxsdata); n; n = n->next)
      v.push_back(n->saxsdata);
    return v;
  };
  EXPECT_EQ(order(), (std::vector<memory_saxsdata::saxsdata*>{a.sd, c.sd, b.sd}));
  kor_saxsdata_pt_del_f(ed.ed, 9);
  EXPECT_EQ(order(), (std::vector<memory_saxsdata::saxsdata*>{a.sd, c.sd}));
  kor_saxsdata_pt_new_f(ed.ed, 9, b.sd);
  EXPECT_EQ(order(), (std::vector<memory_saxsdata::saxsdata*>{a.sd, c.sd, b.sd}));
  kor_saxsdata_pt_del_f(ed.ed, 0);
  EXPECT_EQ(order(), (std::vector<memory_saxsdata::saxsdata*>{c.sd, b.sd}));
  kor_saxsdata_pt_del_f(ed.ed, 1);
  kor_saxsdata_pt_del_f(ed.ed, 0);
  EXPECT_EQ(ed.ed->saxsdata, nullptr);
  kor_saxsdata_pt_del_f(ed.ed, 0);  // an empty list: nothing

  // Two data sets, each fitted on its own; with transfer_is the profiles
  // held are fitted again (scale 1 the second time).
  SaxsSettings o;
  o.atoms = {};
  for (int i = 1; i <= 120; ++i) o.atoms.push_back(i);
  ASSERT_EQ(a.setup(*m, o), 0);
  o.s_hi = 0.3;
  ASSERT_EQ(b.setup(*m, o), 0);
  std::vector<double> I = kortest::model_intensity(*a, *m), sigma(I.size(), 5.0), E = I;
  for (size_t i = 0; i < E.size(); ++i) E[i] = 2.0 * I[i] + 10.0 * std::sin(7.0 * i);
  a.plant(E, sigma);
  b.plant(E, sigma);
  kor_saxsdata_pt_new_f(ed.ed, 0, a.sd);
  kor_saxsdata_pt_new_f(ed.ed, 1, b.sd);
  saxs_chifun_module::saxs_chifun(*ed.ed, *m, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_GT(a->chi, 0.0);
  EXPECT_NE(a->chi, b->chi);
  EXPECT_NEAR(a->scale, 2.0, 1e-2);
  double chi_a = a->chi;
  log.clear();
  saxs_chifun_module::saxs_chifun(*ed.ed, *m, true, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NE(log.joined().find("transfer_is = True - do not calculate I(s) again"), std::string::npos);
  EXPECT_NEAR(a->scale, 1.0, 1e-12);
  EXPECT_NEAR(a->chi, chi_a, 1e-12 * chi_a);
}
