// Trajectory files: the records of the header and of each set, the units,
// the refused atom numbers, and the files read back by MDAnalysis
// (tests/tools/read_dcd.py; skipped when it is not installed).
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "file_support.h"
#include "md_support.h"

namespace {

// The records of a file: each its bytes, the length markers checked.
std::vector<std::string> records(const std::string& bytes) {
  // A record is a 4-byte length, the payload, and the same length again, so each one takes 8 bytes
  // more than its payload and p moves on by 8 + len.
  std::vector<std::string> out;
  size_t p = 0;
  while (p + 4 <= bytes.size()) {
    int32_t len = 0;
    std::memcpy(&len, bytes.data() + p, 4);
    EXPECT_GE(len, 0);
    EXPECT_LE(p + 8 + static_cast<size_t>(len), bytes.size());
    int32_t end = -1;
    std::memcpy(&end, bytes.data() + p + 4 + len, 4);
    EXPECT_EQ(end, len);
    out.push_back(bytes.substr(p + 4, static_cast<size_t>(len)));
    p += 8 + static_cast<size_t>(len);
  }
  // The loop ends once fewer than 4 bytes remain, so this equality catches stray bytes after the
  // last record.
  EXPECT_EQ(p, bytes.size());
  return out;
}

// Views a record as an array of T. The division drops trailing bytes that don't fill a whole T,
// and the copy avoids reading T from an unaligned address.
template <class T>
std::vector<T> values(const std::string& rec) {
  std::vector<T> v(rec.size() / sizeof(T));
  std::memcpy(v.data(), rec.data(), v.size() * sizeof(T));
  return v;
}

// A five-atom model with a scratch directory for its files. The coordinates are whole numbers or
// binary fractions, so the tests can compare floats for exact equality after the shifts.
struct TrajRun {
  kortest::DynRun r;
  kortest::ScratchDir dir;
  TrajRun() {
    r.m.set_atoms({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1, -2, -3}, {0.5f, 0.25f, 0.125f}});
  }
  // Returns the unit the header call hands out. It starts at -1, so a call that leaves it alone
  // can be told from a refusal, which gives 0. The path's length travels separately as the last
  // argument.
  int header(const std::string& file, const std::vector<int>& moving, int& status, int code = 17) {
    int unit = -1;
    kor_traj_write_header_f(r.m.mdl, file.c_str(), code, moving.data(), static_cast<int>(moving.size()), &unit,
                            &status, static_cast<int>(file.size()));
    return unit;
  }
  void set(const std::vector<int>& moving, int unit) {
    kor_traj_write_set_f(r.m.mdl, moving.data(), static_cast<int>(moving.size()), unit);
  }
  // Moves atom i by d * i along x only, so every atom moves by a different amount and swapped
  // atoms would show. With d = 0.5, atom 2 goes from 4 to 5 and atom 5 from 0.5 to 3.
  void shift(float d) {
    for (int i = 1; i <= r.m.natm(); ++i) r.mdl().cd.x(i) += d * static_cast<float>(i);
  }
};

TEST(Trajectories, RecordsOfTheHeaderAndTheSets) {
  TrajRun t;
  const std::string file = t.dir / "t.dcd";
  int status = -1;
  const int unit = t.header(file, {2, 4, 5}, status);
  EXPECT_EQ(status, 0);
  EXPECT_GE(unit, 15);
  EXPECT_LE(unit, 29);
  t.shift(0.5f);
  t.set({2, 4, 5}, unit);
  t.set({1, 2, 3, 4, 5}, unit);  // as many atoms as the model: all of them
  kor_traj_close_f(unit);
  const std::vector<std::string> rec = records(kortest::read_file(file));
  // Four leading records (control words, title, atom count, moving atoms) and x, y, z of the
  // header's coordinates make 7; each of the two sets adds 3, which gives 13.
  ASSERT_EQ(rec.size(), 13u);
  ASSERT_EQ(rec[0].size(), 84u);
  EXPECT_EQ(rec[0].substr(0, 4), "CORD");
  // The 84 bytes are the 4 of the tag and 20 integers, so word i here lies at byte 4 + 4 * i of
  // the record.
  const std::vector<int32_t> words = values<int32_t>(rec[0].substr(4));
  std::vector<int32_t> expected(20, 0);
  expected[2] = 17;
  // Word 7 is three times the number of moving atoms, 3 * 3 = 9, and word 8 the number of fixed
  // atoms, 5 - 3 = 2.
  expected[7] = 9;
  expected[8] = 2;
  expected[10] = 2;
  EXPECT_EQ(words, expected);
  ASSERT_EQ(rec[1].size(), 84u);
  EXPECT_EQ(values<int32_t>(rec[1].substr(0, 4))[0], 1);
  // The text has 29 characters and is padded with 51 blanks to 80; with the 4-byte count in front
  // that gives 84.
  EXPECT_EQ(rec[1].substr(4), "Trajectory output by KORVANEL" + std::string(51, ' '));
  EXPECT_EQ(values<int32_t>(rec[2]), std::vector<int32_t>({5}));
  EXPECT_EQ(values<int32_t>(rec[3]), std::vector<int32_t>({2, 4, 5}));
  // The header stores all five atoms as they were when it was written, so the later shift must not
  // show here.
  EXPECT_EQ(values<float>(rec[4]), std::vector<float>({1, 4, 7, -1, 0.5f}));
  EXPECT_EQ(values<float>(rec[6]), std::vector<float>({3, 6, 9, -3, 0.125f}));
  // A set with fixed atoms holds the moving ones only, in the order of the list: x of atoms 2, 4
  // and 5 after the shift.
  EXPECT_EQ(values<float>(rec[7]), std::vector<float>({5.0f, -1.0f + 2.0f, 0.5f + 2.5f}));
  EXPECT_EQ(values<float>(rec[8]), std::vector<float>({5, -2, 0.25f}));
  EXPECT_EQ(values<float>(rec[10]).size(), 5u);
}

TEST(Trajectories, MovingAtomCountsAndUnits) {
  TrajRun t;
  int status = 0;
  // Every atom moving: no record of moving atoms.
  int unit = t.header(t.dir / "all.dcd", {1, 2, 3, 4, 5}, status);
  kor_traj_close_f(unit);
  std::vector<std::string> rec = records(kortest::read_file(t.dir / "all.dcd"));
  // One record fewer than the usual seven, since the list of moving atoms is left out.
  ASSERT_EQ(rec.size(), 6u);
  EXPECT_EQ(values<int32_t>(rec[0].substr(4))[7], 15);
  EXPECT_EQ(values<int32_t>(rec[0].substr(4))[8], 0);
  // None moving: an empty record of moving atoms.
  unit = t.header(t.dir / "none.dcd", {}, status);
  kor_traj_close_f(unit);
  rec = records(kortest::read_file(t.dir / "none.dcd"));
  ASSERT_EQ(rec.size(), 7u);
  EXPECT_TRUE(rec[3].empty());
  EXPECT_EQ(values<int32_t>(rec[0].substr(4))[7], 0);
  EXPECT_EQ(values<int32_t>(rec[0].substr(4))[8], 5);

  // Fifteen units at most; a closed unit is free again.
  kortest::LogCapture cap;
  std::vector<int> units;
  for (int k = 0; k < 16; ++k) units.push_back(t.header(t.dir / ("u" + std::to_string(k)), {1}, status));
  // Units run from 15 to 29, so the fifteenth header gets 29 and the sixteenth gets 0.
  EXPECT_EQ(units[14], 29);
  EXPECT_EQ(units[15], 0);
  EXPECT_NE(status, 0);  // no free unit is an error
  EXPECT_EQ(kortest::message_numbers(cap, "write_traj_header"), std::vector<int>({678}));
  kor_traj_close_f(units[3]);
  // All other units are still in use, so the one just closed is the only one that can be handed
  // out.
  EXPECT_EQ(t.header(t.dir / "again", {1}, status), units[3]);
  for (int u = 15; u <= 29; ++u) kor_traj_close_f(u);

  // A file that cannot be created, an atom outside the model, a closed unit.
  cap.clear();
  unit = t.header(t.dir / "no/such/dir.dcd", {1}, status);
  EXPECT_NE(status, 0);
  EXPECT_EQ(kortest::message_numbers(cap, "write_traj_header"), std::vector<int>({228}));
  // A write that fails (a full device).
  if (kortest::exists("/dev/full")) {
    unit = t.header("/dev/full", {1}, status);
    EXPECT_NE(status, 0);
    kor_traj_close_f(unit);
  }
  cap.clear();
  unit = t.header(t.dir / "bad.dcd", {1, 6}, status);
  EXPECT_EQ(unit, 0);
  EXPECT_NE(status, 0);
  // The atom numbers are checked before the file is created, so a refused header leaves nothing on
  // disk.
  EXPECT_FALSE(kortest::exists(t.dir / "bad.dcd"));
  unit = t.header(t.dir / "ok.dcd", {1, 2}, status);
  const size_t before = kortest::read_file(t.dir / "ok.dcd").size();
  t.set({1, 0}, unit);
  kor_traj_close_f(unit);
  EXPECT_EQ(kortest::read_file(t.dir / "ok.dcd").size(), before) << "nothing written for a bad atom";
  t.set({1, 2}, unit);
  // One message for each refused call, in order: the header with atom 6, the set with atom 0, and
  // the set on the closed unit.
  const std::vector<int> numbers = kortest::message_numbers(cap, "write_traj");
  EXPECT_EQ(numbers, std::vector<int>({954, 954, 955}));
}

// Runs the MDAnalysis reader on the file; false (and the test skipped) when
// it is not installed.
bool read_with_mdanalysis(const std::string& file, std::string& out) {
  // The system's interpreter, where the distribution's MDAnalysis lives.
  const std::string python =
      g_file_test("/usr/bin/python3", G_FILE_TEST_IS_EXECUTABLE) ? "/usr/bin/python3" : "python3";
  const std::string script = kortest::source_dir() + "/tests/tools/read_dcd.py";
  gchar* argv[] = {const_cast<gchar*>(python.c_str()), const_cast<gchar*>(script.c_str()),
                   const_cast<gchar*>(file.c_str()), nullptr};
  gchar* sout = nullptr;
  gchar* serr = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // The search flag lets a bare "python3" be found through PATH; the null directory and
  // environment are inherited from the test.
  const bool ran = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &sout, &serr, &status,
                                &error);
  if (error) g_error_free(error);
  out = sout ? sout : "";
  const std::string err = serr ? serr : "";
  g_free(sout);
  g_free(serr);
  // A failed start and exit code 77 both count as not installed. Any other failure is reported
  // below but still returns true, so the caller goes on to read the output.
  if (!ran || (WIFEXITED(status) && WEXITSTATUS(status) == 77)) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << err;
  return true;
}

TEST(Trajectories, MDAnalysisReadsTheFiles) {
  for (bool all : {true, false}) {
    TrajRun t;
    const std::string file = t.dir / "md.dcd";
    const std::vector<int> moving = all ? std::vector<int>{1, 2, 3, 4, 5} : std::vector<int>{2, 4, 5};
    std::vector<std::vector<float>> frames;
    auto snapshot = [&] {
      std::vector<float> c = t.r.coords();
      frames.push_back(c);
    };
    int status = 0;
    // Taken before the header is written, because the header's own coordinates are read back as
    // frame 0; the three sets then make four frames.
    snapshot();
    const int unit = t.header(file, moving, status, 1);
    ASSERT_EQ(status, 0);
    for (int k = 1; k <= 3; ++k) {
      // The moving atoms move; the fixed ones stay where the header put them.
      for (int a : moving) t.r.mdl().cd.y(a) += 0.75f * static_cast<float>(k);
      snapshot();
      t.set(moving, unit);
    }
    kor_traj_close_f(unit);
    std::string out;
    if (!read_with_mdanalysis(file, out)) GTEST_SKIP() << "MDAnalysis is not installed";
    std::istringstream in(out);
    std::string word;
    int natoms = 0, nframes = 0;
    in >> word >> natoms >> word >> nframes;
    EXPECT_EQ(natoms, 5);
    ASSERT_EQ(nframes, 4) << out;
    for (int f = 0; f < nframes; ++f) {
      int k = -1;
      in >> word >> k;
      EXPECT_EQ(k, f);
      // Five atoms with three coordinates each. The tolerance allows for the values having passed
      // through text.
      for (int i = 0; i < 15; ++i) {
        double v = 0;
        in >> v;
        EXPECT_NEAR(v, frames[static_cast<size_t>(f)][static_cast<size_t>(i)], 1e-5) << f << " " << i;
      }
    }
  }
}

}  // namespace
