// Optimization schedules: schedule files read and written (edge cases of the
// table, factors applied, write-then-read), schedules made from a library
// (sections, shortening, the final steps, a missing section), every section
// of the installed library, and the entry routines that step through a
// schedule and the older script's schedule commands.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "commands/optimizers/make_schedule_module.h"
#include "commands/optimizers/read_schedule_module.h"
#include "commands/optimizers/write_schedule_module.h"
#include "common/sched_common.h"
#include "file_support.h"
#include "md_support.h"

namespace {

using kortest::TempFile;
using memory_model::schedule;

// Three physical restraint groups for the models made while it lives.
struct ThreeGroups {
  // The initializers run before the constructor's body, so the old counts are taken before 3
  // overwrites them. restr_common is shared by the whole process; without the destructor every
  // later test would see three groups.
  int saved_n = restr_common.nphycns, saved_max = restr_common.maxphycns;
  ThreeGroups() { restr_common.nphycns = restr_common.maxphycns = 3; }
  ~ThreeGroups() {
    restr_common.nphycns = saved_n;
    restr_common.maxphycns = saved_max;
  }
};

// A model with three groups and helpers on its schedule. groups is declared before m, so the
// counts are 3 when the model is made and are restored only after it is destroyed. Runs may nest:
// an inner one saves 3 and puts 3 back.
struct SchedRun {
  ThreeGroups groups;
  kortest::Model m;
  const float ones[3] = {1.0f, 1.0f, 1.0f};
  schedule& s() { return m.mdl->sched; }
  // Goes through a real file, since the reader takes a path. factors needs three entries, one per
  // group; null means all 1.0. Returns the reader's error flag, 0 on success.
  int read(const std::string& text, const float* factors = nullptr) {
    TempFile f(text);
    int ierr = 0;
    read_schedule_module::read_schedule(f.path(), s(), 3, factors ? factors : ones, ierr);
    return ierr;
  }
};

// Each step line holds the step number, the method, the upper range and then the factors. The text
// after the closing "#" would be an invalid step, so a reader that runs past the end fails. With
// end_line false the file simply stops after the last step.
std::string table(const std::vector<std::string>& steps, bool end_line = true) {
  std::string t = "# MTH NRNG     1     2     3\n-----------------------------\n";
  for (auto& l : steps) t += l + "\n";
  if (end_line) t += "#\nanything after the table\n";
  return t;
}

TEST(ScheduleFiles, ReadsStepsAndAppliesTheFactors) {
  SchedRun r;
  r.s().isch = 2;
  const float factors[3] = {2.0f, 1.0f, 1.0f};
  kortest::LogCapture cap;
  // The four steps differ in one respect each: a full line, extra words, two missing factors, and
  // too many factors. The blank line is skipped, which is why nsch is 4 and the line numbered 4
  // lands in the fourth place.
  EXPECT_EQ(r.read(table({" 1  1    4  0.500 1.000 2.000", " 2  3 99.5  1.000 0.250 3.000 junk 7",
                          " 3 -2   -2.5  0.100", "", " 4  1 9999  0.1 0.2 0.3 0.4 0.5"}),
                   factors),
            0);
  const schedule& s = r.s();
  EXPECT_EQ(s.nsch, 4);
  EXPECT_EQ(s.isch, 2) << "reading leaves the current step";
  EXPECT_EQ(s.mth[0], 1);
  EXPECT_EQ(s.nrng[0][0], 0);
  EXPECT_EQ(s.nrng[0][1], 4);
  // scaln counts from 1 as (group, step), while mth and nrng count from 0, so scaln(1, 1) belongs
  // to the same step as mth[0].
  EXPECT_FLOAT_EQ(s.scaln(1, 1), 1.0f) << "0.5 times the factor 2";
  EXPECT_FLOAT_EQ(s.scaln(3, 1), 2.0f);
  EXPECT_EQ(s.mth[1], 3);
  EXPECT_EQ(s.nrng[1][1], 100) << "halves away from zero";
  EXPECT_FLOAT_EQ(s.scaln(3, 2), 3.0f) << "the words after the factors are ignored";
  EXPECT_EQ(s.mth[2], -2);
  EXPECT_EQ(s.nrng[2][1], -3);
  // The factor applies to group 1 in each step: 0.1 in the file times 2 gives 0.2.
  EXPECT_FLOAT_EQ(s.scaln(1, 3), 0.2f);
  EXPECT_EQ(s.scaln(2, 3), 1.0f) << "a missing factor is 1.0";
  EXPECT_EQ(s.scaln(3, 3), 1.0f);
  EXPECT_FLOAT_EQ(s.scaln(3, 4), 0.3f) << "at most one factor per group";
  EXPECT_EQ(kortest::message_numbers(cap, "rdsch_io"), std::vector<int>({222}));
}

TEST(ScheduleFiles, EdgesOfTheTable) {
  // What each text must give. The message is looked up only when it is not 0, so the log of a
  // successful read goes unchecked here.
  struct Case {
    std::string text;
    int ierr, nsch, message;
  };
  std::vector<std::string> fifty, fiftyone;
  for (int i = 1; i <= 51; ++i) (i <= 50 ? fifty : fiftyone).push_back(std::to_string(i) + " 1 5 1 1 1");
  fiftyone.insert(fiftyone.begin(), fifty.begin(), fifty.end());
  const Case cases[] = {
      {table({}), 0, 0, 0},                                   // the dash line, then "#"
      {table({}, false), 0, 0, 0},                            // the dash line, then the end of the file
      {table(fifty), 0, 50, 0},                               // exactly 50 steps
      {table(fiftyone), 1, 1, 223},                           // 51: refused, the schedule unchanged
      {"# MTH NRNG\n 1 1 5 1 1 1\n", 1, 1, 221},              // no dash line
      {table({" 1 1 5 1 1 1", "# a comment"}), 1, 1, 947},    // a step without numbers
      {table({" 1 1"}), 1, 1, 947},                           // no residue range
      {table({" 1 1 5 1 1 1", "#   "}), 0, 1, 0},             // "#" with blanks ends the table
  };
  for (const Case& k : cases) {
    // A new model for each case starts with one default step. That is the 1 expected for nsch
    // after a refused read, whereas an empty table is accepted and gives 0.
    SchedRun r;
    kortest::LogCapture cap;
    EXPECT_EQ(r.read(k.text), k.ierr) << k.text.substr(0, 80);
    EXPECT_EQ(r.s().nsch, k.nsch) << k.text.substr(0, 80);
    if (k.message) {
      EXPECT_EQ(kortest::message_numbers(cap, "rdsch_io"), std::vector<int>({k.message}));
    }
    if (k.ierr) {
      // This also rules out a half-stored table: in the case with "# a comment" the first step is
      // valid with range 5, and 5 would stand here if steps were stored as they were read.
      EXPECT_EQ(r.s().nrng[0][1], 1000000) << "the model's default step is kept";
    }
  }
  SchedRun r;
  int ierr = 0;
  read_schedule_module::read_schedule("/nonexistent/dir/sched.txt", r.s(), 3, r.ones, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(ScheduleFiles, WriteThenReadGivesTheSameSchedule) {
  kortest::ScratchDir dir;
  SchedRun r;
  schedule& s = r.s();
  // The default schedule (range 1000000) is written without asterisks.
  int ierr = 0;
  write_schedule_module::write_schedule(dir / "default.sch", s, 3, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string text = kortest::read_file(dir / "default.sch");
  // The whole text is compared because the columns are fixed. The seven digits of 1000000 fill the
  // range column and still leave a blank before them; a number too wide for a Fortran-style field
  // would come out as asterisks.
  EXPECT_EQ(text, "# MTH NRNG     1     2     3\n"
                  "-----------------------------\n"
                  " 1  1 1000000  1.000 1.000 1.000\n");
  EXPECT_EQ(text.find('*'), std::string::npos);
  SchedRun back;
  EXPECT_EQ(back.read(text), 0);
  EXPECT_EQ(back.s().nrng[0][1], 1000000);

  s.nsch = 4;
  // Values at the edges of the columns: a method of three digits, a negative one, a range of six
  // digits, and 9.999, the largest factor the format takes. All factors have at most three
  // decimals, so writing loses nothing.
  const int mth[4] = {1, 100, -5, 3};
  const int upper[4] = {2, 99999, 123456, -7};
  const float f[4][3] = {{0.0f, 1.0f, 9.999f}, {0.001f, 0.5f, 2.25f}, {-0.0f, 3.125f, 7.0f}, {1.5f, 0.25f, 4.0f}};
  for (int i = 0; i < 4; ++i) {
    s.mth[i] = mth[i];
    // The table has a single range column, for the upper end, so this 3 never reaches the file.
    s.nrng[i][0] = 3;
    s.nrng[i][1] = upper[i];
    for (int g = 0; g < 3; ++g) s.scaln(g + 1, i + 1) = f[i][g];
  }
  write_schedule_module::write_schedule(dir / "s.sch", s, 3, ierr);
  ASSERT_EQ(ierr, 0);
  SchedRun again;
  ASSERT_EQ(again.read(kortest::read_file(dir / "s.sch")), 0);
  EXPECT_EQ(again.s().nsch, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(again.s().mth[i], mth[i]);
    EXPECT_EQ(again.s().nrng[i][0], 0) << "the lower end reads back as 0";
    EXPECT_EQ(again.s().nrng[i][1], upper[i]);
    // -0.0f compares equal to 0.0f, so the negative zero of step 3 is expected back as plain zero.
    for (int g = 0; g < 3; ++g) EXPECT_FLOAT_EQ(again.s().scaln(g + 1, i + 1), f[i][g] == 0.0f ? 0.0f : f[i][g]);
  }
}

// A write that fails (here at a file-size limit, as on a full device)
// leaves the schedule file already at the name as it was, and no other file.
TEST(ScheduleFiles, AFailedWriteLeavesTheFileAtTheName) {
  kortest::ScratchDir dir;
  SchedRun r;
  schedule& s = r.s();
  // Starts at -1 so that the 0 checked below must have been set by the routine.
  int ierr = -1;
  write_schedule_module::write_schedule(dir / "keep.sch", s, 3, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string before = kortest::read_file(dir / "keep.sch");
  // The longest schedule a model holds, so that its file is much larger than the one-step file
  // already at the name.
  s.nsch = memory_model::MAXSCH;
  for (int i = 0; i < s.nsch; ++i) {
    s.mth[i] = 1;
    s.nrng[i][1] = i + 1;
    for (int g = 1; g <= 3; ++g) s.scaln(g, i + 1) = 0.5f;
  }
  write_schedule_module::write_schedule(dir / "big.sch", s, 3, ierr);
  ASSERT_EQ(ierr, 0);
  const auto size = std::filesystem::file_size(dir / "big.sch");
  // The limit used below is half the size of the big file. It must lie above the size of keep.sch
  // and below what the new schedule needs, so that the write starts and then fails partway.
  ASSERT_LT(before.size(), size / 2);
  // The statement runs in a child process, so neither the size limit nor the exit reaches the
  // other tests. The child ends with 0 if the write reported error 1, with 2 if the limit could
  // not be set, and with 3 if the write gave any other result.
  EXPECT_EXIT(([&] {
                int e = 0;
                {
                  // The inner block ends before std::exit because exit does not destroy local
                  // objects; the capture and the limit have to be released first.
                  kortest::LogCapture cap;
                  kortest::FileSizeLimit limit(size / 2);
                  if (!limit.set()) std::exit(2);
                  write_schedule_module::write_schedule(dir / "keep.sch", s, 3, e);
                }
                std::exit(e == 1 ? 0 : 3);
              }()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(kortest::read_file(dir / "keep.sch") == before) << "the file at the name changed";
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.sch", "keep.sch"}));
}

TEST(ScheduleFiles, FactorsThatDoNotFitAreRefusedAtWriting) {
  kortest::ScratchDir dir;
  // A factor has room for one digit, the point and three decimals. 9.9996 is below 10 but rounds
  // to 10.000, one character too many, and -0.500 needs that extra character for its sign.
  for (float bad : {10.0f, 9.9996f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f / 0.0f}) {
    SchedRun r;
    r.s().scaln(2, 1) = bad;
    kortest::LogCapture cap;
    int ierr = 0;
    write_schedule_module::write_schedule(dir / "bad.sch", r.s(), 3, ierr);
    EXPECT_EQ(ierr, 1) << bad;
    EXPECT_EQ(kortest::message_numbers(cap, "write_schedule"), std::vector<int>({950}));
    EXPECT_FALSE(kortest::exists(dir / "bad.sch")) << "nothing is written";
  }
}

// A library of two sections; the second has the ranges, final-step count
// and factors given.
std::string library(const std::string& k, const std::vector<int>& uppers) {
  // Sections are found by their position; the number after #SCHEDULE is K, the count of final
  // steps. k is pasted in as given, blanks included, so that callers can vary the spacing or pass
  // a word that is no number.
  std::string t = "# comment before the sections\n#SCHEDULE  1\n" + table({" 1 1 5 0.5 0.5 0.5"}) +
                  "#SCHEDULE" + k + "\n# MTH NRNG\n-----\n";
  for (size_t i = 0; i < uppers.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    // Step n gets the factors n, 10n and 1, so a factor read back tells which library step its
    // column came from: 60 for group 2 means step 6.
    t += std::to_string(n) + " 1 " + std::to_string(uppers[i]) + " " + std::to_string(n) + " " +
         std::to_string(10 * n) + " 1\n";
  }
  return t + "#\n";
}

// Like SchedRun::read, but takes one section of the library text and shortens it for nres
// residues.
int make(SchedRun& r, const std::string& lib, int section, int nres, const float* factors = nullptr) {
  TempFile f(lib);
  int ierr = 0;
  make_schedule_module::make_schedule(f.path(), section, r.s(), 3, nres, factors ? factors : r.ones, ierr);
  return ierr;
}

TEST(ScheduleLibrary, SectionsShorteningAndTheFinalSteps) {
  {
    SchedRun r;  // the second section with its own K; the first is passed by
    ASSERT_EQ(make(r, library("  0", {2, 4, 8, 16, 32, 64, 9999}), 2, 30), 0);
    EXPECT_EQ(r.s().nsch, 5) << "the step of range 32 is the first above 30 residues";
    EXPECT_EQ(r.s().scaln(1, 5), 5.0f) << "no final steps";
    EXPECT_EQ(r.s().nrng[6][1], 9999) << "the steps beyond the schedule were read too";
  }
  {
    SchedRun r;
    ASSERT_EQ(make(r, library("  0", {2, 4, 9999, 9999}), 2, 20), 0);
    // With 20 residues, step 3 would end the schedule if its 9999 counted as an ordinary range,
    // since it is the first above 20.
    EXPECT_EQ(r.s().nsch, 4) << "9999 never shortens";
  }
  {
    SchedRun r;  // 7 steps shortened to 5, K = 2: step 5 <- 7, step 4 <- 6
    // Range 32 is the first above 20, which cuts the schedule at step 5. The last two library
    // steps then replace steps 5 and 4, and step 3 keeps its own factors.
    ASSERT_EQ(make(r, library("  2", {2, 4, 8, 16, 32, 64, 128}), 2, 20), 0);
    EXPECT_EQ(r.s().nsch, 5);
    EXPECT_EQ(r.s().scaln(1, 5), 7.0f);
    EXPECT_EQ(r.s().scaln(2, 4), 60.0f);
    EXPECT_EQ(r.s().scaln(1, 3), 3.0f);
  }
  {
    SchedRun r;  // shortened to 6, K = 2: step 6 <- 7, then step 5 <- the new step 6
    ASSERT_EQ(make(r, library("  2", {2, 4, 8, 16, 32, 64, 128}), 2, 40), 0);
    EXPECT_EQ(r.s().nsch, 6);
    EXPECT_EQ(r.s().scaln(1, 6), 7.0f);
    // The copies run from the last step backwards within the same table. Step 6 already holds the
    // factors of step 7 when step 5 takes them, so both end with 7; in the other order step 5
    // would get 6.
    EXPECT_EQ(r.s().scaln(1, 5), 7.0f);
  }
  {
    SchedRun r;  // not shortened: every column copied onto itself
    ASSERT_EQ(make(r, library(" 2", {2, 4, 8, 9999}), 2, 20), 0);
    EXPECT_EQ(r.s().nsch, 4);
    EXPECT_EQ(r.s().scaln(1, 4), 4.0f);
    EXPECT_EQ(r.s().scaln(1, 3), 3.0f);
  }
  {
    SchedRun r;  // nsch 3 and K 3: only step 3 is replaced
    ASSERT_EQ(make(r, library(" 3", {2, 4, 100, 200, 300}), 2, 10), 0);
    EXPECT_EQ(r.s().nsch, 3);
    // Range 100 is the first above 10, so the schedule ends at step 3, which takes the factors of
    // library step 5. Steps 2 and 1 keep their own, although K is 3.
    EXPECT_EQ(r.s().scaln(1, 3), 5.0f);
    EXPECT_EQ(r.s().scaln(1, 2), 2.0f);
    EXPECT_EQ(r.s().scaln(1, 1), 1.0f);
  }
  {
    SchedRun r;  // the factors apply after the copy
    const float two[3] = {2.0f, 1.0f, 1.0f};
    ASSERT_EQ(make(r, library(" 1", {2, 4, 100, 200}), 2, 50, two), 0);
    EXPECT_EQ(r.s().nsch, 3);
    // Step 3 takes the 4 of the last library step and is then doubled. Step 1 is not copied but is
    // doubled too, from 1 to 2, so the factors reach every step of the schedule.
    EXPECT_EQ(r.s().scaln(1, 3), 8.0f);
    EXPECT_EQ(r.s().scaln(1, 1), 2.0f);
    EXPECT_EQ(r.s().scaln(2, 1), 10.0f);
  }
  {
    SchedRun r;  // section 1
    ASSERT_EQ(make(r, library(" 1", {2}), 1, 50), 0);
    EXPECT_EQ(r.s().nsch, 1);
    EXPECT_EQ(r.s().scaln(1, 1), 0.5f);
  }
}

TEST(ScheduleLibrary, AMissingSectionOrABadMarkerIsAnError) {
  struct Case {
    std::string lib;
    int section, message;
  };
  // Section numbers start at 1, so 0 is as absent as 3 in a library of two. The marker " x" is
  // reached only because section 2 is asked for.
  const Case cases[] = {{library(" 1", {2, 4}), 3, 948},
                        {library(" 1", {2, 4}), 0, 948},
                        {library(" x", {2, 4}), 2, 949},
                        {"no sections at all\n", 1, 948}};
  for (const Case& k : cases) {
    SchedRun r;
    kortest::LogCapture cap;
    EXPECT_EQ(make(r, k.lib, k.section, 50), 1);
    EXPECT_EQ(kortest::message_numbers(cap, "make_schedule"), std::vector<int>({k.message}));
    EXPECT_EQ(r.s().nsch, 1) << "the schedule is unchanged";
    EXPECT_EQ(r.s().nrng[0][1], 1000000);
    EXPECT_EQ(r.s().scaln(1, 1), 1.0f);
  }
}

// The installed library: every section reads with one factor per group of
// the feature list, its header names the groups 1..N, and shortening leaves
// a schedule that ends with all groups on.
TEST(ScheduleLibrary, EverySectionOfTheInstalledLibraryReads) {
  kortest::FeatureGroups groups;
  const int n = restr_common.nphycns;
  ASSERT_EQ(n, 39);
  const std::string lib = kortest::source_dir() + "/korlib/sched.lib";
  const std::string text = kortest::read_file(lib);
  int sections = 0;
  // The newline in the pattern keeps mentions of #SCHEDULE inside a comment line from being
  // counted; ++p moves past the match just found.
  for (size_t p = 0; (p = text.find("\n#SCHEDULE", p)) != std::string::npos; ++p) ++sections;
  EXPECT_EQ(sections, 4);
  std::string header = "# MTH NRNG";
  // Each number is right-aligned in six columns, the width of a factor column, as in the header
  // that write_schedule produces.
  for (int g = 1; g <= n; ++g) header += std::string(6 - std::to_string(g).size(), ' ') + std::to_string(g);
  EXPECT_NE(text.find(header + "\n"), std::string::npos);
  // The comment names each column's group as the feature list does.
  for (int g = 1; g <= n; ++g) {
    const std::string label = "#   " + std::string(g < 10 ? " " : "") + std::to_string(g) + " " +
                              groups.names[static_cast<size_t>(g - 1)];
    EXPECT_NE(text.find(kor::trim_right(label)), std::string::npos) << label;
  }
  std::vector<float> ones(static_cast<size_t>(n), 1.0f);
  for (int section = 1; section <= sections; ++section)
    for (int nres : {30, 300, 100000}) {
      kortest::Model m;
      kortest::LogCapture cap;
      int ierr = 0;
      make_schedule_module::make_schedule(lib, section, m.mdl->sched, n, nres, ones.data(), ierr);
      ASSERT_EQ(ierr, 0) << section;
      EXPECT_TRUE(cap.lines().empty()) << cap.joined();
      const schedule& s = m.mdl->sched;
      ASSERT_GE(s.nsch, 1);
      for (int i = 1; i <= s.nsch; ++i) {
        EXPECT_EQ(s.mth[i - 1], 1);
        EXPECT_EQ(s.scaln(1, i), 1.0f) << "stereochemistry is always on";
        EXPECT_EQ(s.scaln(9, i), 1.0f) << "so are the template restraints";
      }
      for (int g = 1; g <= n; ++g) EXPECT_EQ(s.scaln(g, s.nsch), 1.0f) << "the last step has every group on";
      // Group 5 goes from 0 in the first step through 0.1 in the last but one to 1.0 in the last.
      // With fewer than three steps these would not be separate steps.
      if (s.nsch >= 3) {
        EXPECT_EQ(s.scaln(5, 1), 0.0f) << "no soft sphere while the fold forms";
        EXPECT_FLOAT_EQ(s.scaln(5, s.nsch - 1), 0.1f);
      }
      if (nres == 300 && section <= 3) {
        EXPECT_GT(s.nrng[s.nsch - 1][1], 300);
      }
    }
}

// ---- Entry routines ---------------------------------------------------------------------

TEST(ScheduleEntryRoutines, RangeCheckAndOptimizerOfTheCurrentStep) {
  SchedRun r;
  ASSERT_EQ(r.read(table({" 1 1 5 1 1 1", " 2 3 10 1 1 1", " 3 4 20 1 1 1"})), 0);
  void* h = kor_model_schedule_pt_f(r.m.mdl);
  // The handle points at the model's own schedule, so what is set through fe is what the entry
  // routines see.
  auto* fe = static_cast<kor_schedule*>(h);
  EXPECT_EQ(fe->nsch, 3);
  // Reading leaves the lower end at 0; 2 makes it recognizable when it is taken from the step.
  fe->nrng[1][0] = 2;
  fe->isch = 2;
  int first = 0, last = 0, ierr = 1;
  const int given[2] = {5, 20};
  kor_schedule_update_f(h, given, &first, &last, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 20);
  // -999 stands for a value not given and is replaced from the current step. Here the lower end
  // becomes the 2 of step 2, while the given 20 wins over that step's 10.
  const int half[2] = {-999, 20};
  kor_schedule_update_f(h, half, &first, &last, ierr);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 20);
  EXPECT_EQ(kor_schedule_optimizer_get_f(h), 3);
  // Step 0 of three: message 451, the last step is used.
  fe->isch = 0;
  kortest::LogCapture cap;
  const int none[2] = {-999, -999};
  kor_schedule_update_f(h, none, &first, &last, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(fe->isch, 3);
  EXPECT_EQ(last, 20);
  fe->isch = 60;
  EXPECT_EQ(kor_schedule_optimizer_get_f(h), 4) << "bounded by the check";
  kor_schedule_check_f(h, ierr);
  EXPECT_EQ(ierr, 0);
  // No steps: 451 and 452, the error flag, the outputs left alone.
  fe->nsch = 0;
  // 77 occurs in no step, so finding it afterwards shows that the outputs were not written.
  first = last = 77;
  // Drops the message logged for step 0, so that the list below holds only those of the next call.
  cap.clear();
  kor_schedule_update_f(h, none, &first, &last, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(first, 77);
  EXPECT_EQ(kortest::message_numbers(cap, "update_schedule"), std::vector<int>({451, 452}));
  kor_schedule_check_f(h, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kor_schedule_optimizer_get_f(h), 0);
}

TEST(ScheduleEntryRoutines, TheOlderScriptCommands) {
  kortest::ScratchDir dir;
  SchedRun r;
  r.m.set_atoms({{0, 0, 0}, {1, 0, 0}});
  r.m.mdl->seq.nres = 30;  // as many residues as the library's ranges need
  const std::string file = dir / "in.sch";
  kortest::write_file(file, table({" 1 1 5 0.5 1 1", " 2 1 10 1 1 1", " 3 1 20 1 1 1"}));
  const float half[3] = {0.5f, 1.0f, 1.0f};
  int ierr = 0;
  // One factor too few: message 683, nothing read.
  kortest::LogCapture cap;
  // Strings are passed with their lengths as the last arguments. The factor count 2 disagrees with
  // the three groups of the model.
  kor_top_read_schedule_f(r.m.mdl, file.c_str(), half, 2, ierr, static_cast<int>(file.size()));
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "read_schedule_f"), std::vector<int>({683}));
  EXPECT_EQ(r.s().nsch, 1);
  kor_top_read_schedule_f(r.m.mdl, file.c_str(), half, 3, ierr, static_cast<int>(file.size()));
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(r.s().nsch, 3);
  // The 0.5 in the file times the 0.5 given makes 0.25; step 2 has 1 in the file and becomes 0.5.
  EXPECT_EQ(r.s().scaln(1, 1), 0.25f);
  EXPECT_EQ(r.s().scaln(1, 2), 0.5f);

  // Writing under a directory prefix.
  const std::string d = dir.path();
  kor_top_write_schedule_f(r.m.mdl, "out.sch", d.c_str(), ierr, 7, static_cast<int>(d.size()));
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(kortest::exists(dir / "out.sch"));

  // Making from the library clamps the current step.
  const std::string lib = dir / "lib";
  kortest::write_file(lib, library(" 0", {2, 4, 8}));
  // The library's name is shared by the whole process and is put back at the end of the test. The
  // checks in between are EXPECT, since a failed ASSERT would return early and leave the temporary
  // name in place.
  kor::fchar<600> saved = sched_common.schlib;
  sched_common.schlib = lib;
  const int span[2] = {1, 30};
  // The library gives three steps, none cut because every range is below 30 residues. Current step
  // 5 is therefore brought down to 3, while the 1 set further down is within range and stays.
  r.s().isch = 5;
  kor_top_make_schedule_f(r.m.mdl, 2, span, r.ones, 3, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(r.s().nsch, 3);
  EXPECT_EQ(r.s().isch, 3);
  EXPECT_EQ(r.m.mdl->rsr.residue_span_range[1], 30);
  r.s().isch = 1;
  kor_top_make_schedule_f(r.m.mdl, 2, span, r.ones, 3, ierr);
  EXPECT_EQ(r.s().isch, 1);
  // A model without atoms is refused.
  SchedRun empty;
  cap.clear();
  kor_top_make_schedule_f(empty.m.mdl, 2, span, empty.ones, 3, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "make_schedule_f"), std::vector<int>({582}));
  sched_common.schlib = saved;
}

TEST(ScheduleEntryRoutines, TheOlderOptimizeCommandRefusesAnUnknownMethod) {
  kortest::DynRun r;
  r.m.set_atoms({{0, 0, 0}, {1, 0, 0}});
  const std::vector<float> before = r.coords();
  const int atoms[2] = {1, 2}, span[2] = {0, 99999};
  // A value no run would return by chance, to show that a refused call leaves the output alone.
  float value = 12345.0f;
  int ierr = 0;
  kortest::LogCapture cap;
  // The 2 after the atom count is the method, which the calls below change to 3 and 1. The closing
  // 5 and 9 are the lengths of "FINAL" and "NO_REPORT".
  kor_top_optimize_f(r.m.mdl, r.ed.ed, r.libs, atoms, 2, 2, 0, 300.0f, 1.0f, 0.01f, 0.2f, 0, 10, 10, span, "FINAL",
                     "NO_REPORT", &value, ierr, 5, 9);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "optimize_f"), std::vector<int>({201}));
  EXPECT_EQ(value, 12345.0f);
  EXPECT_EQ(r.coords(), before);
  // Molecular dynamics and conjugate gradients run with a temporary optimizer.
  kortest::add_restraint(r.mdl().rsr, 3, 9, {{1, {1, 2}}}, {1.5f, 0.1f});
  kor_top_optimize_f(r.m.mdl, r.ed.ed, r.libs, atoms, 2, 3, 0, 300.0f, 1.0f, 0.01f, 0.2f, 0, 10, 10, span, "FINAL",
                     "NO_REPORT", &value, ierr, 5, 9);
  EXPECT_EQ(ierr, 0);
  // The atoms start 1.0 apart and the restraint wants 1.5, so there is a force to move them.
  EXPECT_NE(r.coords(), before);
  kor_top_optimize_f(r.m.mdl, r.ed.ed, r.libs, atoms, 2, 1, 0, 300.0f, 1.0f, 1e-4f, 0.2f, 0, 10, 200, span, "FINAL",
                     "NO_REPORT", &value, ierr, 5, 9);
  EXPECT_EQ(ierr, 0);
  // Two atoms can meet a single distance restraint exactly, so the minimizer should bring the
  // energy down to nearly zero.
  EXPECT_LT(value, 1e-3f);
}

}  // namespace
