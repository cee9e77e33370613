// The older script's commands through the public interface: numbered file
// units (range, statuses, reading, writing, the directory prefix, the lines
// at the end of the process), the error test and stop (in a child process),
// the trace file, and the model, alignment and parameter commands next to
// the newer functions they stand for.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A written model names the time it was written ("2026/12/29 08:18:55") and
// its HEADER line the date ("29-DEC-26"): two files written a second apart
// (or either side of midnight) differ there alone, so the stamps are cleared
// before two of them are compared ('d' a digit, 'A' a capital letter).
std::string without_time_stamps(std::string text) {
  for (const std::string shape : {"dddd/dd/dd dd:dd:dd", "dd-AAA-dd"}) {
    auto fits = [&](size_t at) {
      for (size_t k = 0; k < shape.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if (shape[k] == 'd' ? !std::isdigit(c) : shape[k] == 'A' ? !std::isupper(c) : text[at + k] != shape[k])
          return false;
      }
      return true;
    };
    for (size_t i = 0; i + shape.size() <= text.size(); ++i) {
      if (!fits(i)) continue;
      for (size_t k = 0; k < shape.size(); ++k)
        if (shape[k] == 'd' || shape[k] == 'A') text[i + k] = shape[k] == 'd' ? '0' : 'A';
      i += shape.size() - 1;
    }
  }
  return text;
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The block of equal-length texts that a front end passes.
std::string block(const std::vector<std::string>& items, size_t width) {
  std::string b;
  for (const std::string& t : items) b += (t + std::string(width, ' ')).substr(0, width);
  return b;
}

struct E2eTopScript : e2e::ModelTest {
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(start("top_script")); }
  std::string path(const std::string& name) const { return tmp + "/" + name; }
  // The next line of the unit, or "<error>" with the flag.
  std::string read(int unit) {
    char* line = nullptr;
    int ierr = 1;
    kor_top_read(unit, &line, &ierr);
    if (ierr != 0) return "<error>";
    std::string s = line ? line : "<null>";
    g_free(line);
    return s;
  }
};

TEST_F(E2eTopScript, UnitsOutsideThirtyToEightyNineAreRefused) {
  put(path("in.txt"), "one\n");
  for (int unit : {29, 90, 0, -1}) {
    int n = -5, ierr = 0;
    kor_error_clear();
    kor_top_open(unit, "in.txt", tmp.c_str(), "OLD", "", &n, &ierr);
    EXPECT_EQ(ierr, 1) << unit;
    EXPECT_EQ(n, -5);
    EXPECT_NE(slot_text().find("outside the units 30 to 89"), std::string::npos) << slot_text();
    EXPECT_EQ(read(unit), "<error>");
    kor_top_write(unit, "x", 1, 1, &ierr);
    EXPECT_EQ(ierr, 1);
    kor_top_close(unit);  // no range check, nothing happens
  }
  for (int unit : {30, 89}) {
    int n = -5, ierr = 1;
    kor_top_open(unit, "in.txt", tmp.c_str(), "OLD", "SEQUENTIAL", &n, &ierr);
    ASSERT_EQ(ierr, 0) << unit << slot_text();
    EXPECT_EQ(n, 1);
    EXPECT_EQ(read(unit), "one");
    kor_top_close(unit);
  }
  // A unit in range that is not open.
  EXPECT_EQ(read(31), "<error>");
  EXPECT_NE(slot_text().find("Unit      31 is not open"), std::string::npos) << slot_text();
}

TEST_F(E2eTopScript, WriteCloseOpenAndReadBack) {
  int n = -1, ierr = 1;
  kor_top_open(40, "out.txt", tmp.c_str(), "NEW", "", &n, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(g_file_test(path("out.txt").c_str(), G_FILE_TEST_EXISTS));  // made at the open
  // Two items, the first with blanks around it: one line of both.
  const std::string two = block({"  a  ", "b"}, 5);
  kor_top_write(40, two.data(), 5, 2, &ierr);
  ASSERT_EQ(ierr, 0);
  kor_top_write(40, nullptr, 0, 0, &ierr);  // no items: an empty line
  ASSERT_EQ(ierr, 0);
  const std::string three = block({"x", "", "y"}, 3);  // an empty item keeps its blank
  kor_top_write(40, three.data(), 3, 3, &ierr);
  kor_top_close(40);
  EXPECT_EQ(contents(path("out.txt")), "a b\n\nx  y\n");

  // "old" in lower case; the count and then the lines from the first one.
  kor_top_open(41, "out.txt", tmp.c_str(), "old", "sequential", &n, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(read(41), "a b");
  EXPECT_EQ(read(41), "");
  EXPECT_EQ(read(41), "x  y");
  kor_error_clear();
  EXPECT_EQ(read(41), "<error>");  // past the last line: an error, the process goes on
  EXPECT_NE(slot_text().find("no further line"), std::string::npos) << slot_text();
  kor_top_close(41);
  kor_top_close(41);  // closed twice: nothing happens

  // A write after reading makes its line the last of the file; the file
  // changes only when the unit is closed.
  kor_top_open(42, "out.txt", tmp.c_str(), "UNKNOWN", "", &n, &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(read(42), "a b");
  kor_top_write(42, "last", 4, 1, &ierr);
  EXPECT_EQ(contents(path("out.txt")), "a b\n\nx  y\n");
  kor_top_close(42);
  EXPECT_EQ(contents(path("out.txt")), "a b\nlast\n");
}

// A unit opened with the access APPEND writes after the file's last line,
// whatever its status; the lines before stay. Without APPEND a write
// follows the lines read so far.
TEST_F(E2eTopScript, AppendAccessKeepsTheLinesOfTheFile) {
  struct Case {
    const char* status;
    const char* access;
    const char* after;
  } cases[] = {
      {"OLD", "APPEND", "one\ntwo\nthree\n"},
      {"unknown", "append", "one\ntwo\nthree\n"},
      {"OLD", "SEQUENTIAL", "three\n"},
  };
  for (const Case& c : cases) {
    put(path("log.txt"), "one\ntwo\n");
    int n = -1, ierr = 1;
    kor_top_open(45, "log.txt", tmp.c_str(), c.status, c.access, &n, &ierr);
    ASSERT_EQ(ierr, 0) << c.status << " " << c.access << ": " << slot_text();
    EXPECT_EQ(n, 2);
    kor_top_write(45, "three", 5, 1, &ierr);
    EXPECT_EQ(ierr, 0);
    kor_top_close(45);
    EXPECT_EQ(contents(path("log.txt")), c.after) << c.status << " " << c.access;
  }
}

TEST_F(E2eTopScript, LongLinesAndManyItems) {
  const std::string longline(200, 'q');
  put(path("long.txt"), longline + "   \r\n" + std::string(149, 'r') + " s\n");
  int n = 0, ierr = 1;
  kor_top_open(50, "long.txt", tmp.c_str(), "OLD", "", &n, &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(read(50), std::string(150, 'q'));
  EXPECT_EQ(read(50), std::string(149, 'r'));  // cut to 150, the blank at the cut removed
  kor_top_close(50);
  // 1000 items: 999 on the first line, the last on a second one.
  std::vector<std::string> items(1000, "z");
  const std::string b = block(items, 1);
  kor_top_open(51, "many.txt", tmp.c_str(), "REPLACE", "", &n, &ierr);
  ASSERT_EQ(ierr, 0);
  kor_top_write(51, b.data(), 1, 1000, &ierr);
  kor_top_close(51);
  std::string first;
  for (int k = 0; k < 999; ++k) first += k ? " z" : "z";
  EXPECT_EQ(contents(path("many.txt")), first + "\nz\n");
}

TEST_F(E2eTopScript, OpenFailuresLeaveTheFilesAlone) {
  put(path("keep.txt"), "kept\n");
  struct Case {
    const char* file;
    const char* status;
    const char* access;
    const char* message;
  } cases[] = {
      {"missing.txt", "OLD", "", "does not exist"},
      {"keep.txt", "new", "", "exists already"},
      {"keep.txt", "SCRATCH", "", "Cannot open file"},
      {"keep.txt", "OLD NEW", "", "exists already"},
      {"keep.txt", "OLD", "DIRECT", "Cannot open file"},
      {"no_dir/x.txt", "NEW", "", "Cannot open file"},
  };
  for (const Case& c : cases) {
    int n = -7, ierr = 0;
    kor_error_clear();
    kor_top_open(60, c.file, tmp.c_str(), c.status, c.access, &n, &ierr);
    EXPECT_EQ(ierr, 1) << c.file << " " << c.status;
    EXPECT_EQ(n, -7);
    EXPECT_NE(slot_text().find(c.message), std::string::npos) << c.status << ": " << slot_text();
    EXPECT_EQ(read(60), "<error>");  // nothing was opened
  }
  EXPECT_EQ(contents(path("keep.txt")), "kept\n");
  EXPECT_FALSE(g_file_test(path("missing.txt").c_str(), G_FILE_TEST_EXISTS));
  // One file is not open on two units at once; a unit opened again is
  // closed first, with its lines written back.
  int n = 0, ierr = 1;
  kor_top_open(61, "keep.txt", tmp.c_str(), "OLD", "", &n, &ierr);
  ASSERT_EQ(ierr, 0);
  kor_top_open(62, "keep.txt", tmp.c_str(), "OLD", "", &n, &ierr);
  EXPECT_EQ(ierr, 1);
  kor_top_write(61, "new", 3, 1, &ierr);
  kor_top_open(61, "other.txt", tmp.c_str(), "UNKNOWN", "", &n, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(contents(path("keep.txt")), "new\n");
  kor_top_close(61);
}

TEST_F(E2eTopScript, DirectoryPrefix) {
  const std::string sub = path("d");
  ASSERT_EQ(g_mkdir(sub.c_str(), 0700), 0);
  struct Case {
    std::string file, dir, made;
  } cases[] = {
      {"a.txt", sub + "/", sub + "/a.txt"},
      {"/b.txt", sub, sub + "/b.txt"},
      {"c.txt", sub, sub + "/c.txt"},
      {"  e.txt", "  " + sub, sub + "/e.txt"},
      {sub + "/f.txt", "", sub + "/f.txt"},
      {sub + "/g.txt", "   ", sub + "/g.txt"},
  };
  for (const Case& c : cases) {
    int n = -1, ierr = 1;
    kor_top_open(70, c.file.c_str(), c.dir.c_str(), "NEW", "", &n, &ierr);
    EXPECT_EQ(ierr, 0) << c.file << " in " << c.dir << ": " << slot_text();
    kor_top_close(70);
    EXPECT_TRUE(g_file_test(c.made.c_str(), G_FILE_TEST_EXISTS)) << c.made;
  }
  // The schedule command joins its directory the same way.
  int ierr = 1;
  kor_top_write_schedule(mdl, "/s.sch", sub.c_str(), &ierr);
  EXPECT_EQ(ierr, 0) << slot_text();
  EXPECT_TRUE(g_file_test((sub + "/s.sch").c_str(), G_FILE_TEST_EXISTS));
  for (const char* made : {"a.txt", "b.txt", "c.txt", "e.txt", "f.txt", "g.txt", "s.sch"})
    g_remove((sub + "/" + made).c_str());
  EXPECT_EQ(g_rmdir(sub.c_str()), 0);
}

TEST_F(E2eTopScript, ErrorTestAndStopEndTheProcess) {
  // Below the stop status nothing happens.
  kor_top_error(2, 3);
  kor_top_error(-1, 0);
  EXPECT_EXIT(kor_top_error(3, 3), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kor_top_error(9, 3), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kor_top_stop(), ::testing::ExitedWithCode(0), "");
  // A unit still open at the end keeps what was written to it.
  const std::string f = path("at_end.txt");
  const auto write_and_stop = [&f] {
    int n = 0, ierr = 1;
    kor_top_open(80, f.c_str(), "", "NEW", "", &n, &ierr);
    kor_top_write(80, "written", 7, 1, &ierr);
    if (ierr == 0) kor_top_stop();
    std::_Exit(5);
  };
  EXPECT_EXIT(write_and_stop(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(contents(f), "written\n");
}

TEST_F(E2eTopScript, TraceFileSwitched) {
  ASSERT_EQ(read_model(e2e::test_data("peptide5.pdb")), 0) << slot_text();
  int ierr = 1;
  kor_top_switch_trace(mdl, "trace1.log", tmp.c_str(), &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_TRUE(g_file_test(path("trace1.log").c_str(), G_FILE_TEST_EXISTS));
  kor_top_switch_trace(mdl, "trace2.log", tmp.c_str(), &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(g_file_test(path("trace2.log").c_str(), G_FILE_TEST_EXISTS));
  // The older optimize command writes its trace lines there when asked to.
  const int natm = *static_cast<const int*>(kor_model_coordinates_pt(mdl));
  std::vector<int> all(static_cast<size_t>(natm));
  for (int k = 0; k < natm; ++k) all[static_cast<size_t>(k)] = k + 1;
  const int span[2] = {0, 99999};
  // One harmonic restraint, 1 A longer than the pair is, gives the run work.
  const int pair[2] = {1, natm};
  const float d = kor_feature_eval(mdl, pair, 2, 1, &ierr);
  const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
  const float params[2] = {d + 1.0f, 0.1f};
  int shared = -1;
  kor_restraints_add(kor_model_restraints_pt(mdl), 3, 9, feats, 1, mods, 1, fatoms, 1, pair, 2, params, 2, 0, &shared,
                     &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const auto optimize = [&](int trace_interval) {
    float value = -1.0f;
    kor_top_optimize(mdl, edat, libs, all.data(), natm, 1, 0, 300.0f, 2.0f, 0.01f, 0.39f, trace_interval, 10, 5,
                     span, "FINAL", "NO_REPORT", &value, &ierr);
    EXPECT_EQ(ierr, 0) << slot_text();
  };
  optimize(1);
  kor_top_switch_trace(mdl, "quiet.log", tmp.c_str(), &ierr);
  optimize(0);
  kor_top_switch_trace(mdl, "trace3.log", path("no_such_dir").c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("trace3.log"), std::string::npos) << slot_text();
  EXPECT_FALSE(contents(path("trace2.log")).empty());
  EXPECT_EQ(contents(path("quiet.log")), "");
}

TEST_F(E2eTopScript, ModelReadAndWrittenAsByTheNewerFunctions) {
  const std::string file = e2e::test_data("peptide5.pdb");
  // A pseudo atom defined before the read: both reads put it after the
  // real atoms.
  void* other = kor_model_new(nullptr);
  int ierr = 1;
  kor_top_read_model2(other, io, libs, file.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  ASSERT_EQ(read_model(file), 0);
  const int natm = *static_cast<const int*>(kor_model_coordinates_pt(mdl));
  EXPECT_EQ(*static_cast<const int*>(kor_model_coordinates_pt(other)), natm);
  const int def[2] = {1, 2};
  ASSERT_EQ(kor_pseudo_atom_append(mdl, 6, def, 2), natm + 1);
  ASSERT_EQ(kor_pseudo_atom_append(other, 6, def, 2), natm + 1);
  // The other model is moved away first: its read puts every atom back and
  // the pseudo atom after the real ones, as the newer read does.
  std::vector<int> every(static_cast<size_t>(natm));
  for (int k = 0; k < natm; ++k) every[static_cast<size_t>(k)] = k + 1;
  const float away[3] = {10.0f, -4.0f, 2.5f};
  kor_selection_translate(other, every.data(), natm, away);
  kor_model_read(mdl, io, libs, file.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
  ASSERT_EQ(ierr, 0);
  kor_top_read_model2(other, io, libs, file.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  for (int a : {1, natm}) {
    float xa = 0, ya = 0, za = 0, xb = 1, yb = 1, zb = 1;
    kor_selection_com_get(mdl, &a, 1, &xa, &ya, &za);
    kor_selection_com_get(other, &a, 1, &xb, &yb, &zb);
    EXPECT_EQ(xa, xb) << a;
    EXPECT_EQ(ya, yb) << a;
    EXPECT_EQ(za, zb) << a;
  }
  for (void* m : {mdl, other}) {
    char* name = kor_coordinates_atmnam_get(kor_model_coordinates_pt(m), natm);  // 0-based: the pseudo atom
    EXPECT_STREQ(name ? name : "<none>", "PSD");
    g_free(name);
  }
  // The same file written by both writers, every atom.
  const std::string a = path("a.pdb"), b = path("b.pdb");
  ASSERT_EQ(e2e::write_model(mdl, libs, a), 0);
  kor_top_write_model2(other, libs, b.c_str(), "PDB", 0, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const std::string written = contents(b);
  EXPECT_EQ(without_time_stamps(contents(a)), without_time_stamps(written));
  EXPECT_NE(written.find("ATOM"), std::string::npos);
  // A missing file: the flag, the model kept, no file left by a failed write.
  kor_top_read_model2(other, io, libs, "no_such_code", "PDB", "FIRST:@LAST:  ", 7, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(*static_cast<const int*>(kor_model_coordinates_pt(other)), natm);
  kor_top_write_model2(other, libs, b.c_str(), "NO_SUCH_FORMAT", 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(contents(b), written);
  kor_model_free(other);
}

TEST_F(E2eTopScript, ParametersAndGroupRestraintsFromOneFile) {
  const std::string both = path("both.prm");
  put(both, contents(std::string(KOR_TEST_DATA) + "/params_sections.prm") +
                contents(std::string(KOR_TEST_DATA) + "/group_restraints.prm"));
  void* prm = kor_libraries_parameters_pt(libs);
  void* grp = kor_group_restraints_new(nullptr);
  int ierr = 1;
  kor_atom_classes_read(grp, (std::string(KOR_TEST_DATA) + "/atom_classes.lib").c_str(), &ierr);
  ASSERT_EQ(ierr, 0);
  // Each of the newer functions refuses the sections of the other.
  kor_group_restraints_read(grp, libs, both.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  kor_top_read_parameters(prm, grp, libs, both.c_str(), &ierr);
  EXPECT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(kor_parameters_in_memory(prm), 1);
  kor_top_read_parameters(prm, grp, libs, path("none.prm").c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  kor_group_restraints_free(grp);
}

TEST_F(E2eTopScript, AlignmentReadAsByTheNewerFunction) {
  const std::string file = path("two.pir");
  put(file, "C; two entries\n\n>P1;1abc\nsequence:1abc:::::::-1.00:-1.00\nAC-DE/FG*\n\n>P1;2xyz\n"
            "sequence:2xyz:::::::-1.00:-1.00\nACKDEQFG*\n");
  void* a = kor_alignment_new(nullptr);
  void* b = kor_alignment_new(nullptr);
  int eof_a = -1, eof_b = -1, ierr_a = 1, ierr_b = 1;
  kor_alignment_read(a, io, libs, "all", 3, 1, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof_a, &ierr_a);
  kor_top_read_alignment2(b, io, libs, "all", 3, 1, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof_b, &ierr_b);
  ASSERT_EQ(ierr_a, 0) << slot_text();
  EXPECT_EQ(ierr_b, 0);
  EXPECT_EQ(eof_a, eof_b);
  for (int i = 0; i < 2; ++i) {
    char* ca = kor_alignment_codes_get(a, i);
    char* cb = kor_alignment_codes_get(b, i);
    EXPECT_STREQ(ca, i == 0 ? "1abc" : "2xyz");
    EXPECT_STREQ(cb, ca);
    g_free(ca);
    g_free(cb);
  }
  kor_alignment_free(a);
  kor_alignment_free(b);
}

}  // namespace
