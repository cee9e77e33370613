// A writer given one of its inputs as its output refuses before it writes:
// the input stays byte for byte, the error names both.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// Each case hands a writer an output path that is also one of its inputs and compares the file's
// bytes before and after the call. The fixture supplies loaded libraries and an empty temporary
// folder, and the test fills that folder with a matrix, a sequence file, a profile, a list and a
// link. The table of cases then runs over these shared files, so one overwrite would also spoil
// the cases after it.
std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class OutputOverInput : public ::testing::Test {
 protected:
  void* libs = nullptr;
  std::string dir;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
    dir = e2e::make_temp_dir("kor_e2e_over_input");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    kor_libraries_free(libs);
    e2e::remove_temp_dir(dir);
  }
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(OutputOverInput, EveryWriterRefusesToReplaceItsInput) {
  const std::string matrix = file("d.mat",
                                  "   3\n"
                                  "alpha         0.0000    1.0000    5.0000\n"
                                  "beta          1.0000    0.0000    5.0000\n"
                                  "gamma         5.0000    5.0000    0.0000\n");
  const std::string fasta = file("db.fa",
                                 ">one\nMKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQ\n"
                                 ">two\nGSHMSLFKYFNEEIIRQEKEIFEKEGAKIKGSFLNRLKNLKTTIF\n");
  // A profile and a list that names it.
  int ierr = 1;
  void* a = kor_alignment_new(nullptr);
  void* p = kor_profile_new(nullptr);
  kor_alignment_append_sequence(a, "MAFKVVQFDKNLSASDTMQQLHKCLKEHGIAMLVNFSHREEGVEWVLKQ", libs, &ierr);
  kor_profile_from_aln(a, p, libs, &ierr);
  const std::string profile = dir + "/p.prf";
  kor_profile_write(p, libs, profile.c_str(), "TEXT", &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_profile_free(p);
  kor_alignment_free(a);
  // The database writer thus has two kinds of input, the list and each profile named in it, and
  // the last two cases aim the output at one of each.
  const std::string list = file("list", profile + "\n");
  // The same file under another name, through a symbolic link.
  const std::string linked = dir + "/linked.fa";
  // The two paths differ as text, so a plain comparison of names would miss that they are one
  // file.
  ASSERT_EQ(symlink(fasta.c_str(), linked.c_str()), 0);

  const auto convert = [&](const std::string& out) {
    void* sdb = kor_sequence_db_new(nullptr);
    const int window[2] = {1, 10000};
    // Starts at -1, so the 1 expected below must come from the call itself.
    int e = -1;
    kor_sequence_db_convert(sdb, libs, "all", fasta.c_str(), "FASTA", out.c_str(), 0, window, &e);
    kor_sequence_db_free(sdb);
    return e;
  };
  struct Case {
    const char* what;
    std::string input;
    std::function<int()> write;
  };
  const std::vector<Case> cases = {
      {"principal coordinates over the distance matrix", matrix,
       [&] {
         int e = -1;
         kor_principal_components(matrix.c_str(), matrix.c_str(), &e);
         return e;
       }},
      {"binary database over the text one", fasta, [&] { return convert(fasta); }},
      {"binary database over the text one, through a link", fasta, [&] { return convert(linked); }},
      {"PSSM database over the list of profiles", list,
       [&] {
         int e = -1;
         kor_pssmdb_make(libs, list.c_str(), "text", "${LIB}/rq1.sim.mat", 0.0f, 0.003466f, list.c_str(), "HH1", &e);
         return e;
       }},
      {"PSSM database over a listed profile", profile,
       [&] {
         int e = -1;
         kor_pssmdb_make(libs, list.c_str(), "text", "${LIB}/rq1.sim.mat", 0.0f, 0.003466f, profile.c_str(), "HH1",
                         &e);
         return e;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = read_all(c.input);
    // An empty file would look unchanged even after being truncated, so the comparison below needs
    // some content.
    ASSERT_FALSE(before.empty());
    // Drops what the slot held, so that the message checked below belongs to this case.
    e2e::slot_text();
    EXPECT_EQ(c.write(), 1);
    const std::string message = e2e::slot_text();
    EXPECT_NE(message.find("is the input file"), std::string::npos) << message;
    EXPECT_EQ(read_all(c.input), before);
  }
  std::vector<std::string> names;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) names.emplace_back(n);
    g_dir_close(d);
  }
  // A folder is read in no fixed order; sorted by bytes, "d.mat" precedes "db.fa" because '.' is
  // below 'b'.
  std::sort(names.begin(), names.end());
  // The exact list also shows that no refused writer left a partial or temporary file.
  EXPECT_EQ(names, (std::vector<std::string>{"d.mat", "db.fa", "linked.fa", "list", "p.prf"}));
}

}  // namespace
