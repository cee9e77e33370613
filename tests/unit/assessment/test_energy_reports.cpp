// The energy command and its reports: the blocks each OUTPUT word asks for,
// golden files of a small peptide with violated restraints of every form
// (the whole log and the profile file), the value, group terms, gradient and
// B-factors it leaves, the profile file's arithmetic and layout, the
// violation summary, and the non-bonded contact reports with dmin.vgpl.
//
// The golden files are written anew with KOR_UPDATE_GOLDEN=1 (then check
// the difference before committing them).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "commands/assessment/energy_module.h"
#include "commands/objective/objfunc_module.h"
#include "exported/format_routines.h"
#include "energy_fixtures.h"
#include "file_support.h"
#include "nonbonded_fixture.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/objective/e_spline_module.h"
#include "memory/alloc_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"
#include "test_support.h"

namespace {

using kortest::Feat;
using namespace std::string_view_literals;

constexpr float kPi = 3.14159265f;

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Compares the text with a golden file of tests/data (or writes the file).
void golden(const std::string& name, const std::string& text) {
  const std::string path = kortest::data_dir() + "/" + name;
  if (std::getenv("KOR_UPDATE_GOLDEN")) {
    std::ofstream(path) << text;
    return;
  }
  EXPECT_EQ(text, read_file(path)) << "golden file " << name;
}

// The peptide GDVAK (5 residues, 33 atoms) with restraints of every form,
// most of them violated.
struct Peptide {
  kortest::Feats feats;
  kortest::LoadedModel lm{{"peptide5.pdb"}};
  kortest::EnergyData ed;
  kortest::GroupArrays g{feats.n()};
  memory_model::model& mdl = lm.mdl();

  float value(int code, const std::vector<int>& atoms) { return kortest::feature_value(lm.m, code, atoms); }
  int at(int r, const char* n) { return lm.at(r, n); }

  Peptide() {
    auto& rsr = mdl.rsr;
    using kortest::add_restraint;
    const int c1 = at(1, "C"), n2 = at(2, "N"), ca2 = at(2, "CA"), c2 = at(2, "C"), n3 = at(3, "N");
    // Bonds (group 1): one stretched by 0.2 A against a width of 0.02, one at its mean.
    add_restraint(rsr, 3, 1, {{1, {c1, n2}}}, {value(1, {c1, n2}) - 0.2f, 0.02f});
    add_restraint(rsr, 3, 1, {{1, {ca2, c2}}}, {value(1, {ca2, c2}), 0.02f});
    // An angle 20 degrees off (group 2), a cosine dihedral (group 3).
    std::vector<int> ang = {at(3, "N"), at(3, "CA"), at(3, "C")};
    add_restraint(rsr, 3, 2, {{2, ang}}, {value(2, ang) + 20.0f / 57.29578f, 5.0f / 57.29578f});
    add_restraint(rsr, 7, 3, {{3, {c1, n2, ca2, c2}, 3}}, {0.5f, 2.0f});
    // Distance bounds (groups 9 and 10), a multiple Gaussian (9).
    const int ca4 = at(4, "CA"), ca5 = at(5, "CA"), ca3 = at(3, "CA");
    add_restraint(rsr, 1, 9, {{1, {at(1, "CA"), ca5}}}, {value(1, {at(1, "CA"), ca5}) + 1.0f, 0.5f});
    add_restraint(rsr, 2, 10, {{1, {ca2, ca4}}}, {value(1, {ca2, ca4}) - 1.0f, 0.3f});
    const float d13 = value(1, {at(1, "CA"), ca3});
    add_restraint(rsr, 4, 9, {{1, {at(1, "CA"), ca3}, 3}}, {0.2f, 0.5f, 0.3f, d13 - 0.5f, d13 + 2.0f, d13 + 1.0f,
                                                          0.2f, 0.4f, 0.3f});
    // A phi/psi binormal (group 25) and a chi1 spline (group 14).
    std::vector<int> phi = {c1, n2, ca2, c2}, psi = {n2, ca2, c2, n3};
    const float f = value(3, phi), s = value(3, psi);
    add_restraint(rsr, 9, 25, {{3, phi, 2}, {3, psi, 2}},
                  {0.3f, 0.7f, f + 0.4f, s - 0.3f, f - 1.0f, s + 1.0f, 0.2f, 0.3f, 0.5f, 0.4f, 0.1f, -0.2f});
    std::vector<int> chi = {at(3, "N"), ca3, at(3, "CB"), at(3, "CG1")};
    const float x = value(3, chi);
    const int n = 24;
    const float dx = 2.0f * kPi / static_cast<float>(n);
    std::vector<float> y(n), y2(n);
    for (int k = 0; k < n; ++k) y[k] = 2.0f - 2.0f * std::cos(-kPi + dx * static_cast<float>(k) - x - 1.0f);
    e_spline_module::mkspline(-1.0f, dx, y.data(), n, y2.data());
    std::vector<float> sp = {-1.0f, -kPi, kPi, dx, 0.0f, 0.0f};
    sp.insert(sp.end(), y.begin(), y.end());
    sp.insert(sp.end(), y2.begin(), y2.end());
    add_restraint(rsr, 10, 14, {{3, chi, n}}, sp);
    // Lennard-Jones and Coulomb restraints, a factor on a coordinate and a
    // one-atom Gaussian on a coordinate (groups 28 to 30, 33).
    const int nz = at(5, "NZ"), od1 = at(2, "OD1"), od2 = at(2, "OD2");
    add_restraint(rsr, 5, 28, {{1, {nz, od1}}}, {3.0f, 2.5f});
    add_restraint(rsr, 6, 29, {{1, {nz, od2}}}, {0.5f, -0.5f});
    add_restraint(rsr, 8, 30, {{9, {at(4, "CB")}}}, {0.5f});
    add_restraint(rsr, 3, 33, {{11, {at(4, "CB")}}}, {value(11, {at(4, "CB")}) + 2.0f, 0.5f});
  }

  struct Run {
    std::vector<float> terms;
    float value = -1.0f;
    int ierr = -1;
    std::string log;
  };
  Run energy(const std::string& output, const std::string& file = "", int window = 0, bool per = false,
             std::vector<int> atoms = {}) {
    if (atoms.empty()) atoms = lm.all_atoms();
    Run r;
    r.terms.assign(static_cast<size_t>(feats.n()), 0.0f);
    static int pairs_routine = 0;
    kortest::LogCapture cap;
    energy_module::energy(r.terms.data(), feats.n(), mdl, atoms.data(), static_cast<int>(atoms.size()), mdl.rsr,
                          *ed.ed, pairs_routine, feats.names(), r.value, g.cut.data(), g.cut2.data(), output, false,
                          per, file, window, mdl.seq.maxres, g.scale.data(), lm.libs(), restr_common.maxresf,
                          r.ierr);
    r.log = cap.joined();
    return r;
  }
};

bool has(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }

TEST(EnergyCommand, OutputWordsChooseTheBlocks) {
  struct Case {
    std::string output;
    bool summary, profile, short_list, long_list, gradient;
    const char* profile_kind;
  };
  const std::vector<Case> cases = {
      {"SHORT", true, false, false, false, false, ""},
      {"short long", true, false, true, false, false, ""},
      {"NO_REPORT", false, false, false, false, false, ""},
      {"NO_REPORT ENERGY_PROFILE", true, true, false, false, false, "# Energy of each residue"},
      {"VIOLATIONS_PROFILE", true, true, false, false, false, "# Heavy relative violation of each residue"},
      {"VIOLATIONS_PROFILE ENERGY_PROFILE", true, true, false, false, false, "# Energy of each residue"},
      {"VERY_LONG GRADIENT", true, false, false, true, true, ""},
      {"ALL", true, true, true, true, true, "# Energy of each residue"},
  };
  for (const auto& c : cases) {
    Peptide p;
    kortest::ScratchDir dir;
    const std::string file = dir / "profile.txt";
    for (int a = 1; a <= p.mdl.cd.natm; ++a) p.mdl.cd.biso(a) = -1.0f;
    auto r = p.energy(c.output, file);
    ASSERT_EQ(r.ierr, 0) << c.output;
    const size_t head = r.log.find("\n\n>> ENERGY; Differences between the model's features and restraints:\n");
    ASSERT_NE(head, std::string::npos) << c.output;
    EXPECT_LT(head, r.log.find("Current energy")) << c.output;
    EXPECT_EQ(has(r.log, "Summary of the restraint violations"), c.summary) << c.output;
    EXPECT_EQ(has(r.log, "List of the violated restraints:"), c.short_list) << c.output;
    EXPECT_EQ(has(r.log, "Detailed listing of all violated selected restraints:"), c.long_list) << c.output;
    EXPECT_FALSE(has(r.log, "Distribution of short non-bonded contacts"));  // the pair list is off
    EXPECT_EQ(std::filesystem::exists(file), c.profile) << c.output;
    if (c.profile) {
      EXPECT_TRUE(has(read_file(file), c.profile_kind)) << c.output;
    }
    EXPECT_EQ(r.log.substr(r.log.size() - 19), "\n<< end of ENERGY.\n") << c.output;
    const float b = p.mdl.cd.biso(p.at(2, "N"));
    if (c.gradient) {
      const int a = p.at(2, "N");
      const float g = std::sqrt(p.mdl.dvx(a) * p.mdl.dvx(a) + p.mdl.dvy(a) * p.mdl.dvy(a) + p.mdl.dvz(a) * p.mdl.dvz(a));
      EXPECT_FLOAT_EQ(b, g) << c.output;
      EXPECT_GT(g, 1.0f);
    } else if (!c.profile) {
      EXPECT_EQ(b, -1.0f) << c.output;
    }
  }
  // Words outside the list, and no word, are the option reader's errors.
  for (const char* bad : {"", "SHORT BOGUS"}) {
    Peptide p;
    auto r = p.energy(bad);
    EXPECT_EQ(r.ierr, 1) << bad;
    EXPECT_FALSE(has(r.log, ">> ENERGY")) << bad;
  }
}

// The detailed block of a restraint writes its restraint values into room
// for every feature a restraint of the set may have: a set with a restraint
// of 20 features and a cosine dihedral without a periodicity, listed at a
// negative cut-off.
TEST(EnergyCommand, DetailedBlockOfASetWithManyFeatures) {
  Peptide p;
  kortest::RestrCommon wide{restr_common.nphycns, 20};
  const int c1 = p.at(1, "C"), n2 = p.at(2, "N"), ca2 = p.at(2, "CA"), c2 = p.at(2, "C");
  kortest::add_restraint(p.mdl.rsr, 7, 20, {{3, {c1, n2, ca2, c2}, 0}}, {0.5f, 2.0f});
  p.g.cut[19] = -1.0f;
  auto r = p.energy("VERY_LONG");
  ASSERT_EQ(r.ierr, 0);
  EXPECT_TRUE(has(r.log, "Ngh. minimum : ")) << r.log;
}

TEST(EnergyCommand, GoldenReportAndProfileOfAPeptide) {
  Peptide p;
  // Negative cut-offs list the forms without a relative violation too.
  p.g.cut[27] = p.g.cut[28] = p.g.cut[29] = -1.0f;
  kortest::ScratchDir dir;
  const std::string file = dir / "peptide.profile";
  auto r = p.energy("ALL", file, 3);
  ASSERT_EQ(r.ierr, 0);
  std::string log = r.log;
  const std::string scratch = dir.path();
  for (size_t k; (k = log.find(scratch)) != std::string::npos;) log.replace(k, scratch.size(), "SCRATCH");
  golden("energy_peptide_all.log", log);
  std::string profile = read_file(file);
  for (size_t k; (k = profile.find(scratch)) != std::string::npos;) profile.replace(k, scratch.size(), "SCRATCH");
  golden("energy_peptide.profile", profile);
}

// A profile write that fails (here at a file-size limit, as on a full
// device) leaves the file already at the name as it was, and no other file.
TEST(EnergyCommand, AFailedProfileWriteLeavesTheFileAtTheName) {
  Peptide p;
  kortest::ScratchDir dir;
  const std::string file = dir / "keep.profile";
  ASSERT_EQ(p.energy("ENERGY_PROFILE", file).ierr, 0);
  const std::string before = read_file(file);
  ASSERT_GT(before.size(), 200u);
  EXPECT_EXIT(([&] {
                Peptide::Run r;
                {
                  kortest::FileSizeLimit limit(before.size() / 2);
                  if (!limit.set()) std::exit(2);
                  r = p.energy("ENERGY_PROFILE", file);
                }
                std::exit(r.ierr == 1 ? 0 : 3);
              }()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(read_file(file) == before) << "the file at the name changed";
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.profile"});
}

TEST(EnergyCommand, ValueTermsGradientAndTheObjectiveOfTheSelection) {
  Peptide p;
  auto r = p.energy("NO_REPORT");
  ASSERT_EQ(r.ierr, 0);
  float sum = 0.0f;
  for (float t : r.terms) sum += t;
  EXPECT_NEAR(r.value, sum, 1e-3f * std::fabs(r.value));
  EXPECT_EQ(p.mdl.obj_value, r.value);
  EXPECT_NEAR(r.terms[0], 0.5f * 0.5900991f * 100.0f, 0.1f);  // the stretched bond, 10 standard deviations
  // The objective of the same selection.
  float v = 0.0f;
  int ierr = 1, pairs_routine = 0;
  auto atoms = p.lm.all_atoms();
  p.mdl.obj_value = 0.0f;
  objfunc_module::get_objfunc(p.feats.n(), p.mdl, atoms.data(), static_cast<int>(atoms.size()), *p.ed.ed, v,
                              p.g.scale.data(), p.lm.libs(), ierr);
  (void)pairs_routine;
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(v, r.value);
  EXPECT_EQ(p.mdl.obj_value, v);
  // GRADIENT over a part of the chain: the atoms outside the selection get 0,
  // whatever an earlier evaluation left in their gradient.
  const int outside = p.at(5, "NZ");
  p.mdl.dvx(outside) = 7.0f;
  std::vector<int> part;
  for (int a = 1; a < p.at(5, "N"); ++a) part.push_back(a);
  auto rp = p.energy("NO_REPORT GRADIENT", "", 0, false, part);
  ASSERT_EQ(rp.ierr, 0);
  EXPECT_EQ(p.mdl.cd.biso(outside), 0.0f);
  EXPECT_GT(p.mdl.cd.biso(p.at(1, "C")), 1.0f);
}

TEST(EnergyCommand, FailuresEndTheCommand) {
  Peptide p;
  // An atom outside the model: the selection's message, no report.
  auto r = p.energy("SHORT", "", 0, false, {1, 9999});
  EXPECT_EQ(r.ierr, 1);
  EXPECT_FALSE(has(r.log, ">> ENERGY"));
  // A profile file that cannot be written: the blocks before stay, no closing line.
  auto f = p.energy("ENERGY_PROFILE", "/nonexistent/dir/profile");
  EXPECT_EQ(f.ierr, 1);
  EXPECT_TRUE(has(f.log, "Summary of the restraint violations"));
  EXPECT_FALSE(has(f.log, "<< end of ENERGY."));
  kortest::Model empty;
  std::vector<float> terms(static_cast<size_t>(p.feats.n()), 5.0f);
  float value = 3.0f;
  int ierr = 0, pairs_routine = 0;
  energy_module::energy(terms.data(), p.feats.n(), *empty.mdl, nullptr, 0, empty.mdl->rsr, *p.ed.ed, pairs_routine,
                        p.feats.names(), value, p.g.cut.data(), p.g.cut2.data(), "SHORT", false, false, "", 0, 1,
                        p.g.scale.data(), p.lm.libs(), 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(value, 3.0f);
  EXPECT_EQ(terms[0], 5.0f);
}

// ---- The violation summary and the group statistics ------------------------------

TEST(ViolationSummary, RowsLineUpWithTheHeader) {
  Peptide p;
  auto r = p.energy("SHORT");
  ASSERT_EQ(r.ierr, 0);
  std::istringstream in(r.log);
  std::string line, header, row1, row25;
  while (std::getline(in, line)) {
    if (line.rfind(" # ", 0) == 0 && has(line, "RESTRAINT_GROUP")) header = line;
    if (line.rfind(" 1 Bond length potential", 0) == 0) row1 = line;
    if (line.rfind("25 Phi/psi pair", 0) == 0) row25 = line;
  }
  ASSERT_EQ(header.size(), 102u);
  EXPECT_EQ(header.substr(35, 3), "OUP");   // RESTRAINT_GROUP ends in column 38
  EXPECT_EQ(header.substr(44, 3), "NUM");   // column 47
  EXPECT_EQ(header.substr(99, 3), "S_i");   // column 102
  ASSERT_EQ(row1.size(), 102u) << row1;
  EXPECT_EQ(row1.substr(38, 2), ": ");
  EXPECT_EQ(row1.substr(40, 7), "      2");  // NUM
  EXPECT_EQ(row1.substr(48, 7), "      1");  // NUMVI: the stretched bond
  EXPECT_EQ(row1.substr(95, 7), "  1.000");  // S_i
  // RMS_1 = RMS_2 = sqrt((0.2^2 + 0) / 2).
  EXPECT_EQ(row1.substr(63, 7), "  0.141");
  // An angular group is reported in degrees.
  ASSERT_FALSE(row25.empty());
  const float rms = std::stof(row25.substr(63, 7));
  EXPECT_GT(rms, 10.0f);
}

TEST(ViolationSummary, GroupStatisticsAndProfiles) {
  Peptide p;
  auto run = p.energy("NO_REPORT");  // prepares the evaluation
  ASSERT_EQ(run.ierr, 0);
  memory_state_optimizer::energy_selection esel;
  auto atoms = p.lm.all_atoms();
  int ierr = 0;
  selection_routines::new_energy_selection(p.mdl, atoms.data(), static_cast<int>(atoms.size()), esel, ierr);
  const int nres = p.mdl.seq.nres;
  std::vector<float> prof(static_cast<size_t>(nres));
  std::vector<int32_t> nprof(static_cast<size_t>(nres));
  auto st = energy_module::rms_profile(p.g.scale.data(), 1, 0.0f, 0.0f, p.mdl.rsr, *p.ed.ed, esel, p.mdl, prof.data(),
                                       nprof.data(), true, false, nres, p.feats.n(), restr_common.maxresf, p.lm.libs(),
                                       ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(st.num, 2);
  EXPECT_EQ(st.numvi, 1);  // |rvh| > 0: the stretched bond only
  EXPECT_EQ(st.numvp, 1);
  EXPECT_NEAR(st.rms1, std::sqrt(0.2f * 0.2f / 2.0f), 1e-4);
  // Energy shares E / 2 on residues 1 and 2 (C of 1, N of 2) and 0 for the
  // bond at its mean (CA, C of 2).
  EXPECT_NEAR(prof[0] + prof[1], run.terms[0], 1e-3);
  EXPECT_EQ(nprof[0], 1);
  EXPECT_EQ(nprof[1], 3);
  EXPECT_EQ(nprof[2], 0);
  // A group without items.
  auto none = energy_module::rms_profile(p.g.scale.data(), 20, 0.0f, 0.0f, p.mdl.rsr, *p.ed.ed, esel, p.mdl,
                                         prof.data(), nprof.data(), false, true, nres, p.feats.n(),
                                         restr_common.maxresf, p.lm.libs(), ierr);
  EXPECT_EQ(none.num, 0);
  EXPECT_EQ(none.rms1, 0.0f);
  EXPECT_EQ(prof[1], 0.0f);
  selection_routines::free_energy_selection(esel);
}

// ---- The profile file ----------------------------------------------------------------

TEST(ProfileFile, ValueFieldsAndSmoothing) {
  struct Case {
    float v;
    const char* field;
  };
  for (const auto& c : std::vector<Case>{{0.5f, "    0.50    "},
                                         {5.0f, "     5.0    "},
                                         {50.0f, "     50.    "},
                                         {500.0f, "    0.50E+03"},
                                         {0.05f, "    0.50E-01"},
                                         {-0.035f, "   -0.35E-01"},
                                         {0.0f, "     0.0    "},
                                         {-7.25f, "    -7.2    "}}) {
    char f[12];
    energy_module::profile_field(f, c.v);
    EXPECT_EQ(std::string(f, 12), c.field) << c.v;
  }
  const float x[5] = {1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
  EXPECT_FLOAT_EQ(energy_module::average(x, 1, 2, 5), (3.0f * 1 + 2.0f * 2 + 1.0f * 4) / 6.0f);
  EXPECT_FLOAT_EQ(energy_module::average(x, 3, 2, 5), (1 + 2 * 2 + 3 * 4 + 2 * 8 + 16) / 9.0f);
  EXPECT_EQ(energy_module::average(x, 4, 0, 5), 8.0f);
}

TEST(ProfileFile, WindowNormalizationCheckAndBFactors) {
  Peptide p;
  const int n = p.feats.n(), maxres = p.mdl.seq.maxres, nres = p.mdl.seq.nres;
  for (auto [window, used] : std::vector<std::pair<int, int>>{{0, 1}, {3, 1}, {4, 3}, {5, 3}, {10, 9}}) {
    std::vector<float> prof(static_cast<size_t>(maxres) * (n + 1), 0.0f);
    std::vector<int32_t> nprof(prof.size(), 0);
    // Group 1: 2.0 on residue 2 from two contributions; group 3: 1.0 on residue 4.
    prof[1] = 2.0f, nprof[1] = 2;
    prof[static_cast<size_t>(maxres) * 2 + 3] = 1.0f, nprof[static_cast<size_t>(maxres) * 2 + 3] = 1;
    kortest::ScratchDir dir;
    kortest::LogCapture cap;
    int ierr = 0;
    energy_module::do_profile(true, false, p.mdl, maxres, n, "  " + (dir / "p.txt") + "  ", window, 3.0f, prof.data(),
                              nprof.data(), p.lm.libs(), ierr);
    ASSERT_EQ(ierr, 0);
    const std::string text = read_file(dir / "p.txt");
    EXPECT_TRUE(has(text, "# Energy of each residue is written to: " + (dir / "p.txt") + "\n")) << text;
    EXPECT_TRUE(has(text, "# The profile is NOT normalized by the number of restraints.\n"));
    std::string third = "# The profiles are smoothed over a window of residues:    " + std::to_string(used) + "\n";
    EXPECT_TRUE(has(text, third)) << window;
    EXPECT_TRUE(has(text, "# The sum of all numbers in the file: ")) << text;
    EXPECT_FALSE(has(cap.joined(), "573"));  // the profile sums to the objective value
    std::istringstream in(text);
    std::string line;
    int rows = 0;
    while (std::getline(in, line))
      if (line.rfind("  ", 0) == 0 && line.size() > 13) ++rows;
    EXPECT_EQ(rows, nres);
    if (window == 0) {
      EXPECT_TRUE(has(text, "#COLUMNS S S  " + std::string() + [&] {
        std::string s;
        for (int g = 0; g <= n; ++g) s += "N ";
        return s.substr(0, s.size() - 1);
      }() + "\n"));
      EXPECT_TRUE(has(text, "\n     2  ASP       2.0         0.0         0.0")) << text;
      EXPECT_EQ(p.mdl.cd.biso(p.at(2, "CB")), 2.0f);
      EXPECT_EQ(p.mdl.cd.biso(p.at(4, "CA")), 1.0f);
      EXPECT_EQ(p.mdl.cd.biso(p.at(5, "NZ")), 0.0f);
    }
  }
  // Normalized by the counts: message 492; a sum far from the objective value: 573.
  std::vector<float> prof(static_cast<size_t>(maxres) * (n + 1), 0.0f);
  std::vector<int32_t> nprof(prof.size(), 0);
  prof[1] = 2.0f, nprof[1] = 2;
  kortest::ScratchDir dir;
  kortest::LogCapture cap;
  int ierr = 0;
  energy_module::do_profile(true, true, p.mdl, maxres, n, dir / "q.txt", 0, 3.0f, prof.data(), nprof.data(),
                            p.lm.libs(), ierr);
  EXPECT_EQ(kortest::message_numbers(cap, "do_profile"), std::vector<int>{492});
  EXPECT_EQ(p.mdl.cd.biso(p.at(2, "CB")), 1.0f);
  cap.clear();
  std::fill(prof.begin(), prof.end(), 0.0f);
  prof[1] = 2.0f;
  energy_module::do_profile(true, false, p.mdl, maxres, n, dir / "r.txt", 0, 3.0f, prof.data(), nprof.data(),
                            p.lm.libs(), ierr);
  EXPECT_EQ(kortest::message_numbers(cap, "do_profile"), std::vector<int>{573});
  // A negative objective value that the profile matches: no message.
  cap.clear();
  std::fill(prof.begin(), prof.end(), 0.0f);
  prof[1] = -2.0f;
  energy_module::do_profile(true, false, p.mdl, maxres, n, dir / "s.txt", 0, -2.01f, prof.data(), nprof.data(),
                            p.lm.libs(), ierr);
  EXPECT_TRUE(kortest::message_numbers(cap, "do_profile").empty());
}

// ---- Non-bonded contacts ---------------------------------------------------------------

struct Contacts {
  kortest::Model m;
  // 1 and 2 bonded 1.0 apart; 3 at 2.0 from 1 and 2.236 from 2; 4 a hydrogen
  // 2.0 from 3; 5 at 1.4 from 4 and 2.441 from 3; 6 far away.
  Contacts() {
    m.set_atoms({{0, 0, 0}, {1.0f, 0, 0}, {0, 2.0f, 0}, {0, 4.0f, 0}, {1.4f, 4.0f, 0}, {40, 40, 40}});
    auto& cd = m.mdl->cd;
    const char* names[6] = {"C", "CA", "CB", "HB", "CG", "O"};
    for (int a = 1; a <= 6; ++a) cd.atmnam(a).assign(names[a - 1]), m.mdl->iatttyp(a) = 1;
    auto& rsr = m.mdl->rsr;
    rsr.maxexcl = 2;
    alloc_routines::amaxrestraints(rsr);
    rsr.nexcl = 1;
    rsr.iexcl(1, 1) = 1, rsr.iexcl(2, 1) = 2;
    kor::garray<int32_t, 2> none;
    restraint_routines::mkexcl(rsr.nexcl, rsr.iexcl, none, 0, none, 0, none, 0, false, false, false, true,
                               m.mdl->hash, m.mdl->iatttyp, cd.iresatm, cd.natm);
  }
};

TEST(NonbondedContacts, ClashesAndDistribution) {
  Contacts c;
  kortest::LogCapture cap;
  energy_module::nonbonded_contacts(*c.m.mdl);
  const std::string log = cap.joined();
  // 1-3 (2.0) and 2-3 (2.236, carbons) and 4-5 (1.4, with a hydrogen) are
  // clashes; 3-4 (a hydrogen at 2.0) is not; the bonded pair 1-2 never appears.
  EXPECT_TRUE(has(log, "  serious non-bonded atom clash:     1    3   2.000\n"));
  EXPECT_TRUE(has(log, "  serious non-bonded atom clash:     2    3   2.236\n"));
  EXPECT_TRUE(has(log, "  serious non-bonded atom clash:     4    5   1.400\n"));
  EXPECT_FALSE(has(log, "    3    4"));
  EXPECT_FALSE(has(log, "    1    2"));
  EXPECT_TRUE(has(log, "\nDISTANCE1:  0.00 2.10 2.20 2.30 2.40 2.50 2.60 2.70 2.80 2.90 3.00 3.10 3.20 3.30 3.40\n"));
  EXPECT_TRUE(has(log, "DISTANCE2:  2.10 2.20 2.30 2.40 2.50 2.60 2.70 2.80 2.90 3.00 3.10 3.20 3.30 3.40 3.50\n"));
  // Bin 1: 1-3, 3-4, 4-5 (below 2.1); 2-3 in bin 3, 3-5 in bin 5; the rest beyond 3.5.
  EXPECT_TRUE(has(log, "FREQUENCY:     3    0    1    0    1    0    0    0    0    0    0    0    0    0    0\n"))
      << log;
}

TEST(NonbondedContacts, ShortestDistanceFileReplacesWhatIsAtItsName) {
  Contacts c;
  kortest::ScratchDir dir;
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // A planted link at the file's name: the link goes, its target stays.
  std::ofstream(dir / "target") << "keep\n";
  std::filesystem::create_symlink(dir / "target", dir / "dmin.vgpl");
  int ierr = 1;
  energy_module::vgpl_nonbonded_contacts(*c.m.mdl, ierr);
  ASSERT_EQ(chdir(here.c_str()), 0);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(read_file(dir / "target"), "keep\n");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "dmin.vgpl"));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dmin.vgpl", "target"}));
  const std::string text = read_file(dir / "dmin.vgpl");
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 151u);
  // Shortest later distances: atom 1: 2.0 (bin 1), 2: 2.236 (bin 12), 3: 2.0,
  // 4: 1.4 (bin 1), 5: far (bin 150); atom 6 has no later partner. The
  // average is taken over bin centres: (3 x 2.01 + 2.23 + 4.99) / 5.
  EXPECT_EQ(lines[0], "# AVERAGE:    2.650");
  EXPECT_EQ(lines[1], "   2.020     3");
  EXPECT_EQ(lines[12], "   2.240     1");
  EXPECT_EQ(lines[150], "   5.000     1");
  EXPECT_EQ(lines[2], "   2.040     0");
}

// The contact reports of a real structure (2qhl, 4,490 atoms, its covalent
// exclusions), twenty atoms moved next to others, against every pair
// examined in turn: the clash lines in order, the distribution, and each
// atom's shortest distance to a later admitted atom.
TEST(NonbondedContacts, RealStructureAgainstEveryPair) {
  kortest::RealNonbonded r;
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);  // the exclusion list
  auto& mdl = r.mdl();
  auto& cd = mdl.cd;
  const int natm = cd.natm;
  for (int k = 1; k <= 20; ++k) {
    const int a = 200 * k, b = a + 97;
    cd.x(a) = cd.x(b) + 0.6f + 0.05f * static_cast<float>(k);
    cd.y(a) = cd.y(b);
    cd.z(a) = cd.z(b) + 0.3f;
  }
  std::vector<std::string> clashes;
  int counts[15] = {};
  std::vector<int> shortest(150, 0);
  for (int i = 1; i < natm; ++i) {
    float dmin = 8.5e37f;
    bool partner = false;
    for (int j = i + 1; j <= natm; ++j) {
      const float d = algebra_routines::dist1(cd.x(i), cd.y(i), cd.z(i), cd.x(j), cd.y(j), cd.z(j));
      if (d >= 5.0f && partner) continue;
      if (restraint_routines::gethash_blk(i, j, mdl.iatttyp, cd.iresatm, natm, mdl.hash) != 1) continue;
      partner = true;
      dmin = std::min(dmin, d);
      const bool hydrogen = atom_residue_routines::is_hydrogen(cd.atmnam(i)) || atom_residue_routines::is_hydrogen(cd.atmnam(j));
      if (d < 1.5f || (d < 2.3f && !hydrogen))
        clashes.push_back(format_routines::fformat("(a,2i5,f8.3)", {"  serious non-bonded atom clash: "sv, i, j, d}));
      const float t = std::max(0.0f, d - 2.0f) / 0.1f;
      if (t < 15.0f) counts[static_cast<int>(t)] += 1;
    }
    if (!partner) continue;
    const float t = std::max(0.0f, dmin - 2.0f) / 0.02f;
    shortest[t < 149.0f ? static_cast<size_t>(t) : 149u] += 1;
  }
  ASSERT_GE(clashes.size(), 20u);
  kortest::LogCapture cap;
  energy_module::nonbonded_contacts(mdl);
  std::vector<std::string> reported;
  std::string frequency;
  for (const std::string& l : cap.lines()) {
    if (l.find("serious non-bonded atom clash") != std::string::npos) reported.push_back(l);
    if (l.rfind("FREQUENCY:", 0) == 0) frequency = l;
  }
  EXPECT_EQ(reported, clashes);
  EXPECT_EQ(frequency, format_routines::fformat("(a,999i5)", {"FREQUENCY: "sv, std::span<const int>(counts, 15)}));

  kortest::ScratchDir dir;
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int ierr = 1;
  energy_module::vgpl_nonbonded_contacts(mdl, ierr);
  ASSERT_EQ(chdir(here.c_str()), 0);
  ASSERT_EQ(ierr, 0);
  std::istringstream in(read_file(dir / "dmin.vgpl"));
  std::string line;
  std::getline(in, line);  // the average
  std::vector<int> written;
  float edge;
  int n;
  while (in >> edge >> n) written.push_back(n);
  EXPECT_EQ(written, shortest);
}

}  // namespace
