// SAXS data through the shared library only, as a front end drives them: the
// set-up of a real structure, its profile written and read back as the
// measured one, the energy data's list, the SAXS term in the objective of a
// selection, and the refusals that leave the data as they were.
#include <gtest/gtest.h>
#include <glib/gstdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

constexpr int kGroups = 39;

struct E2eSaxs : e2e::ModelTest {
  void* sd = nullptr;
  std::vector<int> atoms;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("saxs"));
    ASSERT_EQ(read_model(e2e::test_data("d1yeb__.pdb.gz")), 0);
    sd = kor_saxsdata_new();
    for (int i = 1; i <= 150; ++i) atoms.push_back(i);
  }
  void TearDown() override {
    kor_saxsdata_free(sd);
    ModelTest::TearDown();
  }
  int ini(const char* space = "reciprocal", int use_lookup = 1, int pr_smooth = 0, const char* represtyp = "allh",
          std::string ff = e2e::test_data("saxs/elements.lib"), int use_offset = 0, int mixflag = 0) {
    int ierr = -1;
    kor_saxs_ini(sd, mdl, atoms.data(), static_cast<int>(atoms.size()), 0.0, 0.4, 100, 81, 15, represtyp, ff.c_str(),
                 "unity", 0.0, 0.0, 0.4, space, 0.334, use_lookup, 5000, 0.1, 300, 0.5, use_offset, 0, 0, mixflag,
                 pr_smooth, &ierr);
    return ierr;
  }
  float objective(std::vector<float> scale) {
    std::vector<int> all;
    for (int i = 1; i <= 847; ++i) all.push_back(i);
    int span[2] = {0, 99999};
    float v = -1.0f;
    int ierr = -1;
    kor_selection_objfunc(mdl, edat, libs, all.data(), static_cast<int>(all.size()), span, &v, scale.data(), kGroups,
                          &ierr);
    EXPECT_EQ(ierr, 0) << e2e::slot_text();
    return v;
  }
};

}  // namespace

TEST_F(E2eSaxs, ProfileReadBackAndTheObjective) {
  ASSERT_EQ(ini(), 0);
  const std::string profile = tmp + "/model.saxs";
  int ierr = -1;
  kor_saxs_intens(mdl, sd, profile.c_str(), 0, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_saxs_read(sd, profile.c_str(), &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_saxsdata_pt_new(edat, 0, sd);
  kor_saxs_chifun(edat, mdl, 0, &ierr);
  EXPECT_EQ(ierr, 0);

  // Only the SAXS group switched on: the model fits its own profile.
  std::vector<float> scale(kGroups, 0.0f);
  scale[37] = 1.0f;
  float own = objective(scale);
  EXPECT_GE(own, 0.0f);
  EXPECT_LT(own, 1e-6f);
  // Moved atoms fit it worse; the SAXS group off leaves nothing.
  kor_randomize_xyz(mdl, libs, atoms.data(), static_cast<int>(atoms.size()), 0.5f, &ierr);
  ASSERT_EQ(ierr, 0);
  float moved = objective(scale);
  EXPECT_GT(moved, 1e3f * (own + 1e-9f));
  scale[37] = 0.0f;
  EXPECT_EQ(objective(scale), 0.0f);
  kor_saxsdata_pt_del(edat, 0);

  // The fitted profile file has three columns.
  const std::string fitted = tmp + "/fitted.saxs";
  kor_saxs_intens(mdl, sd, fitted.c_str(), 1, &ierr);
  ASSERT_EQ(ierr, 0);
  std::ifstream in(fitted);
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  EXPECT_EQ(header.substr(0, 9), "#  nmesh=");
  EXPECT_EQ(first.size(), 55u);
}

TEST_F(E2eSaxs, PrFileAndRefusals) {
  // P(r) in reciprocal space is refused; in real space it is written and
  // reads back.
  ASSERT_EQ(ini(), 0);
  const std::string pr = tmp + "/model.pr";
  int ierr = -1;
  kor_saxs_pr(mdl, sd, pr.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("P(r) needs spaceflag real"), std::string::npos);
  EXPECT_FALSE(g_file_test(pr.c_str(), G_FILE_TEST_EXISTS));
  ASSERT_EQ(ini("real", 0, 1), 0);
  kor_saxs_pr(mdl, sd, pr.c_str(), &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_saxs_pr_read(sd, pr.c_str(), &ierr);
  EXPECT_EQ(ierr, 0);

  // A missing file, a set-up with one s point: flagged, nothing changed
  // (the measured profile still fits).
  kor_saxs_read(sd, (tmp + "/missing.saxs").c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("Cannot open file"), std::string::npos);
  kor_saxs_ini(sd, mdl, atoms.data(), 150, 0.0, 0.4, 100, 1, 15, "allh", "x", "unity", 0.0, 0.0, 0.4, "real", 0.334,
               0, 5000, 0.1, 300, 0.5, 0, 0, 0, 0, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  {
    std::string m = e2e::slot_text();
    EXPECT_NE(m.find("The SAXS setting ns is"), std::string::npos) << m;
  }
  // The chi of an energy data without SAXS data is refused.
  kor_saxs_chifun(edat, mdl, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("no SAXS data"), std::string::npos);
}

// The set-up's last switch asks for the smoothing of P(r): 1 smooths, 0
// does not.
TEST_F(E2eSaxs, TheLastSwitchSmoothsPr) {
  struct Log {
    std::string text;
    Log() {
      kor_log_set(0, 1);
      kor_log_function_set([](void* d, const char* t) { static_cast<Log*>(d)->text += t; }, nullptr, this);
    }
    ~Log() {
      kor_log_function_set(nullptr, nullptr, nullptr);
      kor_log_set(0, 0);
    }
  };
  for (const int smooth : {1, 0}) {
    Log log;
    ASSERT_EQ(ini("real", 0, smooth), 0) << e2e::slot_text();
    EXPECT_EQ(log.text.find("smoothing of p_r according to s_max") != std::string::npos, smooth == 1) << log.text;
  }
}

// A set-up refused for its settings leaves the data as the last set-up made
// them; one whose form-factor file cannot be read leaves data that the
// profile commands refuse, not a profile of zeros.
TEST_F(E2eSaxs, AFailedSetUpLeavesNoProfileOfZeros) {
  ASSERT_EQ(ini(), 0);
  const std::string profile = tmp + "/model.saxs";
  int ierr = -1;
  const struct {
    const char* what;
    const char* represtyp;
    int use_offset, mixflag;
  } refused[] = {{"an unknown representation", "bogus", 0, 0}, {"an offset with a mixture", "allh", 1, 1}};
  for (const auto& r : refused) {
    EXPECT_EQ(ini("reciprocal", 1, 0, r.represtyp, e2e::test_data("saxs/elements.lib"), r.use_offset, r.mixflag), 1)
        << r.what;
    kor_saxs_intens(mdl, sd, profile.c_str(), 0, &ierr);
    EXPECT_EQ(ierr, 0) << r.what << ": " << e2e::slot_text();
  }
  EXPECT_EQ(ini("reciprocal", 1, 0, "allh", tmp + "/no_such_formfactors.lib"), 1);
  kor_error_clear();
  std::remove(profile.c_str());
  kor_saxs_intens(mdl, sd, profile.c_str(), 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("not set up"), std::string::npos);
  EXPECT_FALSE(g_file_test(profile.c_str(), G_FILE_TEST_EXISTS));
  ASSERT_EQ(ini(), 0);  // a set-up that succeeds makes it usable again
  kor_saxs_intens(mdl, sd, profile.c_str(), 0, &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
}
