// The multiple alignment command through its exported function, as a front
// end calls it, on three cytochrome c domains (tests/data) read from their
// structure files: a sequence run reproduces the structure-based reference
// alignment, a structure run reports its quality score, and bad option
// words are refused with the error flag.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

// Each test changes some of these settings, calls run(), which passes them all to kor_qalign, and
// may then read the result back through rows(). Googletest builds a new fixture for each test, so
// a changed setting does not reach the next one.
struct MultipleAlignment : ::testing::Test {
  void* libs = nullptr;
  io_data* io = nullptr;
  void* aln = nullptr;
  std::string dir;
  char* dirs[2] = {nullptr, nullptr};
  // Settings a front end passes by default, changed by the tests.
  float gaps1d[2] = {-450.0f, -50.0f};
  float gaps2d[8] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f};
  float gaps3d[2] = {0.0f, 3.5f};
  float weights[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  float fix_offsets[5] = {0.0f, -1.0f, -2.0f, -3.0f, -4.0f};
  std::string order = "PROGRESSIVE", output = "", align_what = "BLOCK";
  int fit = 1, fit_on_first = 0, improve = 1;
  // Both start at a value that a test can tell from a result: after a run, score must differ from
  // -1, and a quality of exactly 0 shows that the call wrote it.
  float score = -1.0f, quality = -1.0f;

  void SetUp() override {
    // A fatal assertion inside a helper only leaves the helper, so this wrapper is what stops
    // SetUp from going on without libraries.
    ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs, {0, 0, 0, 0, 0}));
    io = static_cast<io_data*>(kor_io_data_new());
    dirs[0] = g_strdup(KOR_TEST_DATA);
    // The io data points at the fixture's own array here, so TearDown must take the pointer out
    // again.
    io->atom_files_directory = dirs;
    aln = kor_alignment_new(nullptr);
    dir = e2e::make_temp_dir("kor_e2e_qalign");
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/in.pir";
    // The stream is a temporary: it is closed at the end of this statement, so the text is on disk
    // before the read below. The entries hold no residues, just the closing star.
    std::ofstream(file) << ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n*\n\n"
                           ">P1;d1yeb__\nstructureX:d1yeb__:FIRST:@:END:@::::\n*\n\n"
                           ">P1;d1cih__\nstructureX:d1cih__:FIRST:@:END:@::::\n*\n";
    // The flag starts as an error, so a read that never sets it fails the assertion.
    int eof = 0, ierr = 1;
    kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
  }
  void TearDown() override {
    kor_alignment_free(aln);
    // Detached before the string is freed and before the io data goes, so that kor_io_data_free
    // finds no pointer to memory it does not own.
    io->atom_files_directory = nullptr;
    g_free(dirs[0]);
    kor_io_data_free(io);
    kor_libraries_free(libs);
    e2e::remove_temp_dir(dir);
  }
  int run() {
    // Neither 0 nor 1, so a call that leaves the flag alone meets no expectation of the tests.
    int ierr = -1;
    kor_qalign(aln, io, libs, "", 0, 0, 100, 0.0f, gaps1d, gaps2d, gaps3d, weights, 3.5f, fit, 1, fit_on_first, 0, 1,
               999999, align_what.c_str(), 0, 0, "", "", 0, 1.0f, fix_offsets, 0, "PSSM", "CC", order.c_str(),
               ".pdb.fit", 4, "SIMILAR", &score, 0, "", "", "", 0.0055f, 0, 0.4f, 60, 0, improve, "CA",
               output.c_str(), 1, 1, 0, 1, "${LIB}/rq1.sim.mat", 1, 0.0f, 0, 0, 0.0f, 0.0f, &quality, 2, 0.0f,
               &ierr);
    return ierr;
  }
  // The aligned text of each entry, by code.
  std::map<std::string, std::string> rows() {
    const std::string file = dir + "/out.ali";
    int ierr = 1;
    kor_file* fh = kor_file_open(file.c_str(), "w");
    kor_alignment_write(aln, libs, fh, "PIR", "", 0, 0, &ierr);
    kor_file_close(fh, &ierr);
    EXPECT_EQ(ierr, 0);
    // Opened only after the close above, when the buffered text has reached the file.
    std::ifstream in(file);
    std::map<std::string, std::string> out;
    std::string line, code;
    while (std::getline(in, line)) {
      // A header such as ">P1;d1lfma_" gives the code d1lfma_ from its fifth character on, and the
      // description line after it is dropped.
      if (line.rfind(">P1;", 0) == 0) {
        code = line.substr(4);
        std::getline(in, line);
        continue;
      }
      // Gap characters are kept, because the pairs are later read from the columns; a sequence
      // over several lines is joined.
      for (char c : line)
        if (!code.empty() && c != '*' && c != ' ') out[code] += c;
    }
    return out;
  }
};

// The share of the reference pairs (tests/data/cytc.aln) of every pair of
// the three domains that the alignment reproduces.
double reference_pairs_kept(const std::map<std::string, std::string>& got) {
  std::ifstream f(std::string(KOR_TEST_DATA) + "/cytc.aln");
  std::map<std::string, std::string> ref;
  std::string line;
  std::getline(f, line);
  while (std::getline(f, line)) {
    std::istringstream w(line);
    std::string name, text;
    if (line.empty() || line[0] == ' ' || !(w >> name >> text)) continue;
    // Each block of the reference adds its piece to the same row. A name without ".pdb" stays
    // whole, since substr takes npos as the rest.
    ref[name.substr(0, name.find(".pdb"))] += text;
  }
  int total = 0, kept = 0;
  const std::vector<std::string> codes = {"d1lfma_", "d1yeb__", "d1cih__"};
  // Three pairs of domains are compared: 0 with 1, 0 with 2 and 1 with 2.
  for (size_t a = 0; a < codes.size(); ++a)
    for (size_t b = a + 1; b < codes.size(); ++b) {
      const auto r = e2e::pairs_of(ref[codes[a]], ref[codes[b]]);
      // at() throws for a domain missing from the alignment, which fails the test instead of
      // counting an empty row.
      const auto g = e2e::pairs_of(got.at(codes[a]), got.at(codes[b]));
      for (auto& p : r) {
        ++total;
        kept += std::find(g.begin(), g.end(), p) != g.end();
      }
    }
  // Without reference pairs, as when the file cannot be opened, the share is 0 and the tests'
  // limit of 0.9 fails.
  return total > 0 ? double(kept) / total : 0.0;
}

}  // namespace

TEST_F(MultipleAlignment, SequenceRunReproducesTheReference) {
  ASSERT_EQ(run(), 0) << e2e::slot_text();
  EXPECT_GT(reference_pairs_kept(rows()), 0.9);
  EXPECT_NE(score, -1.0f);
  EXPECT_EQ(quality, 0.0f);
}

TEST_F(MultipleAlignment, StructureRunAlongATreeReportsItsQuality) {
  // The second weight is 0 by default; the first stays at 1, so both count in this run.
  weights[1] = 1.0f;
  order = "TREE";
  output = "QUALITY";
  fit_on_first = 1;
  ASSERT_EQ(run(), 0) << e2e::slot_text();
  EXPECT_GT(reference_pairs_kept(rows()), 0.9);
  EXPECT_GT(quality, 70.0f);
  EXPECT_LE(quality, 100.0f);
}

TEST_F(MultipleAlignment, BadWordsAreRefused) {
  order = "RANDOM";
  EXPECT_EQ(run(), 1);
  EXPECT_NE(e2e::slot_text().find("ALIGNMENT_TYPE"), std::string::npos) << e2e::slot_text();
  // A valid order is put back first, so that the second refusal cannot come from the word tested
  // above.
  order = "TREE";
  align_what = "PROFILE";
  weights[0] = 1.0f;
  EXPECT_EQ(run(), 1);  // the profile needs its background file
}
