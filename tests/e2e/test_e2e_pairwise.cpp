// Pairwise, sequence-structure, structure-structure, consensus and
// progressive alignment through the exported functions, on two cytochrome c
// domains (tests/data) and small sequences, as a front end calls them.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../file_support.h"
#include "e2e_support.h"
#include "korvanel.h"

namespace {

const char* kRr = "${LIB}/rq1.sim.mat";

// The run log's lines while alive.
struct Log {
  std::vector<std::string> lines;
  Log() { kor_log_function_set(&Log::receive, nullptr, this); }
  ~Log() { kor_log_function_set(nullptr, nullptr, nullptr); }
  static void receive(void* d, const char* t) { static_cast<Log*>(d)->lines.push_back(t); }
  std::string text() const {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
  }
};

struct Pairwise : ::testing::Test {
  void* libs = nullptr;
  io_data* io = nullptr;
  void* aln = nullptr;
  std::string dir;
  char* dirs[2] = {nullptr, nullptr};
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs, {1, 1, 1, 1, 0}));
    io = static_cast<io_data*>(kor_io_data_new());
    dirs[0] = g_strdup(KOR_TEST_DATA);
    io->atom_files_directory = dirs;
    aln = kor_alignment_new(nullptr);
    dir = e2e::make_temp_dir("kor_e2e_pairwise");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    kor_alignment_free(aln);
    io->atom_files_directory = nullptr;
    g_free(dirs[0]);
    kor_io_data_free(io);
    kor_libraries_free(libs);
    e2e::remove_temp_dir(dir);
  }
  int naln() const { return static_cast<const int32_t*>(aln)[2]; }
  int nseq() const { return static_cast<const int32_t*>(aln)[0]; }
  void read_pir(const std::string& text) {
    const std::string file = dir + "/in.pir";
    std::ofstream(file) << text;
    int eof = 0, ierr = 1;
    kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
  }
  // The alignment as written in the given format.
  std::string written(const char* format = "PIR", const char* features = "") {
    const std::string file = dir + "/out.ali";
    int ierr = 1;
    kor_file* fh = kor_file_open(file.c_str(), "w");
    kor_alignment_write(aln, libs, fh, format, features, 0, 0, &ierr);
    kor_file_close(fh, &ierr);
    EXPECT_EQ(ierr, 0);
    std::ifstream f(file);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // The aligned text of each entry, by code.
  std::map<std::string, std::string> rows() {
    std::map<std::string, std::string> out;
    std::istringstream in(written());
    std::string line, code;
    bool body = false;
    while (std::getline(in, line)) {
      if (line.rfind(">P1;", 0) == 0) {
        code = line.substr(4);
        body = false;
        std::getline(in, line);  // header
        body = true;
        continue;
      }
      if (body && !code.empty())
        for (char c : line)
          if (c != '*' && c != ' ') out[code] += c;
    }
    return out;
  }
};

// The two domains as the Clustal reference aligns them (tests/data/cytc.aln).
std::pair<std::string, std::string> reference() {
  std::ifstream f(std::string(KOR_TEST_DATA) + "/cytc.aln");
  std::string line, a, b;
  while (std::getline(f, line)) {
    std::istringstream w(line);
    std::string name, text;
    w >> name >> text;
    if (name == "d1lfma_.pdb") a += text;
    if (name == "d1yeb__.pdb") b += text;
  }
  return {a, b};
}

double agreement(const std::vector<std::pair<int, int>>& got, const std::vector<std::pair<int, int>>& ref) {
  int same = 0;
  for (auto& p : ref)
    for (auto& q : got)
      if (p == q) ++same;
  return ref.empty() ? 0.0 : double(same) / double(ref.size());
}

const char* kTwoStructures =
    ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n*\n\n"
    ">P1;d1yeb__\nstructureX:d1yeb__:FIRST:@:END:@::::\n*\n";

// A sequence without residues would be aligned as a row of gaps only: it is
// refused where it is appended. One read from a file reaches the multiple
// alignment, which refuses it by name (its number when it has no code).
TEST_F(Pairwise, EntriesWithoutResiduesAreRefused) {
  for (const char* none : {"", "---", "/", "-/-"}) {
    int ierr = 0;
    kor_alignment_append_sequence(aln, none, libs, &ierr);
    EXPECT_EQ(ierr, 1) << "[" << none << "]";
    EXPECT_NE(e2e::slot_text().find("holds no residue"), std::string::npos) << "[" << none << "]";
    EXPECT_EQ(nseq(), 0);
  }
  const std::string file = dir + "/empty.pir";
  std::ofstream(file) << ">P1;full\nsequence:full::::::::\nGHWKLMV*\n\n>P1;none\nsequence:none::::::::\n*\n";
  int ierr = 1, eof = 0;
  kor_alignment_read(aln, io, libs, "all ", 4, 1, "", 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  ASSERT_EQ(nseq(), 2);
  const float gaps[2] = {-600.0f, -100.0f};
  kor_malign(aln, libs, kRr, 100, 0, 0.0f, 0, 1, gaps, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("Alignment entry none has no residues"), std::string::npos);
  kor_alignment_codes_set(aln, 1, "");
  kor_malign(aln, libs, kRr, 100, 0, 0.0f, 0, 1, gaps, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("Alignment entry number 2 has no residues"), std::string::npos);
}

TEST_F(Pairwise, SequenceAlignmentAndProgressiveAlignment) {
  int ierr = 1;
  for (const char* s : {"GHWKLMVNDAC", "GHWLMVNDAC", "GHWKLMVDAC"}) kor_alignment_append_sequence(aln, s, libs, &ierr);
  ASSERT_EQ(ierr, 0);
  const float gaps[2] = {-600.0f, -100.0f};
  Log log;
  kor_malign(aln, libs, kRr, 100, 0, 0.0f, 0, 1, gaps, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_NE(written().find("GHW-LMVNDAC"), std::string::npos);
  EXPECT_NE(log.text().find("Multiple dynamic programming alignment (MALIGN):"), std::string::npos);
  // Realign the last entry against the first two.
  kor_align(aln, libs, 100, 0, 0.0f, gaps, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", nullptr, nullptr, kRr, 0, 2,
            &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_NE(written().find("GHWKLMV-DAC"), std::string::npos);
  EXPECT_EQ(naln(), 11);
  // A null array of penalties is an error, not a crash.
  kor_align(aln, libs, 100, 0, 0.0f, nullptr, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", nullptr, nullptr, kRr, 0,
            2, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("No gap penalties were given"), std::string::npos);
}

// A caller that aligns pair after pair with one matrix file: every call
// logs what the first logs (the file opened, its codes, the report), the
// file being read once while it stays the same, and aligns alike.
TEST_F(Pairwise, PairAfterPairLogsAsTheFirst) {
  const float gaps[2] = {-1000.0f, -100.0f};
  std::vector<std::string> logs, texts;
  for (int call = 0; call < 3; ++call) {
    void* a = kor_alignment_new(nullptr);
    int ierr = 1;
    for (const char* s : {"GDVEKGKKIFVQKCAQCHTVEKGGKHKTGPNLHGLFGRKTGQA", "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAE"})
      kor_alignment_append_sequence(a, s, libs, &ierr);
    ASSERT_EQ(ierr, 0);
    {
      Log log;
      kor_align(a, libs, 99999, 0, 0.0f, gaps, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", nullptr, nullptr, kRr, 0, 1,
                &ierr);
      ASSERT_EQ(ierr, 0) << e2e::slot_text();
      logs.push_back(log.text());
    }
    std::string t;
    for (int k = 0; k < 2; ++k) {
      char* row = kor_alignment_row_get(a, k);
      t += std::string(row ? row : "") + "\n";
      g_free(row);
    }
    texts.push_back(t);
    kor_alignment_free(a);
  }
  EXPECT_NE(logs[0].find("rq1.sim.mat"), std::string::npos) << logs[0];
  EXPECT_NE(logs[0].find("Pairwise dynamic programming alignment (ALIGN):"), std::string::npos) << logs[0];
  for (int call = 1; call < 3; ++call) {
    EXPECT_EQ(logs[call], logs[0]) << "call " << call;
    EXPECT_EQ(texts[call], texts[0]) << "call " << call;
  }
}

TEST_F(Pairwise, ConsensusAgreementPerPosition) {
  int ierr = 1;
  kor_alignment_append_sequence(aln, "GHWKLMVNDACWY", libs, &ierr);
  kor_alignment_append_sequence(aln, "GHWLMVNDACWY", libs, &ierr);
  const float gaps[2] = {-0.5f, -0.1f};
  kor_alignment_consensus(aln, libs, 1, gaps, 0, 0, 0, nullptr, nullptr, "SIMILAR", 0.0f, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  const std::string pap = written("PAP", "ACCURACY");
  EXPECT_NE(pap.find("GHW-LMVNDACWY"), std::string::npos) << pap;
  // Every run pairs the ends; none pairs the inserted K.
  const size_t row = pap.find(" _accurac");
  ASSERT_NE(row, std::string::npos) << pap;
  const std::string acc = pap.substr(row, pap.find('\n', row) - row);
  EXPECT_EQ(acc.back(), '9') << acc;
}

TEST_F(Pairwise, SequenceToStructure) {
  read_pir(kTwoStructures);
  const float g1[2] = {-450.0f, -50.0f};
  const float g2[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, 0.0f};
  const float fix[5] = {0, 0, 0, 0, 0};
  const std::string gapdst = dir + "/gapdst.mat";
  int ierr = 1;
  Log log;
  kor_align2d(aln, io, libs, 0, 1, kRr, "BLOCK", 100, 50, 0, 0.0f, g1, g2, 1, 1, fix, 0, 0, nullptr, nullptr, 1,
              0.0f, 0, nullptr, 1, gapdst.c_str(), 0, 10.0f, "SIMILAR", &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text() << log.text();
  auto r = rows();
  const auto [ra, rb] = reference();
  const double agree = agreement(e2e::pairs_of(r["d1lfma_"], r["d1yeb__"]), e2e::pairs_of(ra, rb));
  EXPECT_GE(agree, 0.9) << r["d1lfma_"] << "\n" << r["d1yeb__"];
  EXPECT_NE(log.text().find("Pairwise dynamic programming alignment (ALIGN2D):"), std::string::npos);
  // The gap-penalty matrix file: (n + 2)^2 lines for the n template positions.
  std::ifstream f(gapdst);
  int lines = 0;
  for (std::string l; std::getline(f, l);) ++lines;
  const int n = static_cast<int>(e2e::pairs_of(ra, ra).size());
  EXPECT_EQ(lines, (n + 2) * (n + 2));
  // With the gap function off nothing is aligned, and the command says so.
  const std::string before = written();
  kor_align2d(aln, io, libs, 0, 1, kRr, "BLOCK", 100, 50, 0, 0.0f, g1, g2, 1, 0, fix, 0, 0, nullptr, nullptr, 1,
              0.0f, 0, nullptr, 0, nullptr, 0, 10.0f, "SIMILAR", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(written(), before);
  EXPECT_NE(log.text().find("gap function is off"), std::string::npos);
}

// A target of two chains against a template of two: the second chain, 8
// residues short at its start, starts where its residues match, though the
// template's chains lie far apart (the gap before it joins no residues).
TEST_F(Pairwise, SecondChainStartsWhereItMatches) {
  const std::string chain =
      "DIKELHVKTVKRGENVTMECSMSKVKDKDKLAWYRQSFGKVPQYFVRYYSSNSGYKFAEGFKDSRFSMTVNDQKFDLNIIGTREDDGGEYFCGEVEGNTIKFTSGTRLQF";
  read_pir(">P1;2qhl\nstructureX:2qhl:2:A:111:B::::\n" + chain + "/" + chain + "*\n\n>P1;t\nsequence:t::::::::\n" +
           chain.substr(10) + "/" + chain.substr(8) + "*\n");
  const float g1[2] = {-600.0f, -100.0f};
  const float g2[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, 0.0f};
  const float fix[5] = {0, 0, 0, 0, 0};
  int ierr = 1;
  kor_align2d(aln, io, libs, 0, 1, "${LIB}/gonnet.sim.mat", "BLOCK", 99999, 50, 0, 0.0f, g1, g2, 1, 1, fix, 0, 0,
              nullptr, nullptr, 1, 0.0f, 0, nullptr, 0, nullptr, 0, 1.0f, "SIMILAR", &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  auto r = rows();
  EXPECT_EQ(r["2qhl"], chain + "/" + chain);
  EXPECT_EQ(r["t"], std::string(10, '-') + chain.substr(10) + "/" + std::string(8, '-') + chain.substr(8)) << r["t"];
}

// A gap-penalty matrix file whose write fails (here at a file-size limit, as
// on a full device) leaves the file already at the name as it was, and no
// other file beside it.
TEST_F(Pairwise, AFailedGapMatrixWriteLeavesTheFileAtTheName) {
  read_pir(kTwoStructures);
  const float g1[2] = {-450.0f, -50.0f};
  const float g2[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, 0.0f};
  const float fix[5] = {0, 0, 0, 0, 0};
  kortest::ScratchDir files;
  auto align = [&](const std::string& gapdst) {
    int ierr = -1;
    kor_align2d(aln, io, libs, 0, 1, kRr, "BLOCK", 100, 50, 0, 0.0f, g1, g2, 1, 1, fix, 0, 0, nullptr, nullptr, 1,
                0.0f, 0, nullptr, 1, gapdst.c_str(), 0, 10.0f, "SIMILAR", &ierr);
    return ierr;
  };
  ASSERT_EQ(align(files / "full.mat"), 0) << e2e::slot_text();
  const std::string full = kortest::read_file(files / "full.mat");
  ASSERT_GT(full.size(), 1000u);
  const std::string keep = files / "keep.mat";
  const std::string before(full.size(), 'k');
  kortest::write_file(keep, before);
  EXPECT_EXIT(([&] {
                Log log;
                int e = 0;
                {
                  kortest::FileSizeLimit limit(full.size() / 2);
                  if (!limit.set()) std::exit(2);
                  e = align(keep);
                }
                std::exit(e == 1 ? 0 : 3);
              }()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(kortest::read_file(keep) == before) << "the file at the name changed";
  EXPECT_EQ(files.entries(), (std::vector<std::string>{"full.mat", "keep.mat"}));
}

// The domains in an ungapped alignment from their first residues, which is
// not their structural alignment (d1lfma_ begins five residues later).
const std::string kShifted =
    ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n"
    "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLENPKKYIPGTKMIFAGIKKKGERQDLVAYLKSATS"
    "-----*\n"
    ">P1;d1yeb__\nsequence:d1yeb__::::::::\n"
    "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTNPKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE*\n";

TEST_F(Pairwise, FixedPositionsAndModesThatMergeNothing) {
  const float g1[2] = {-600.0f, -100.0f};
  const float g2[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, 0.0f};
  const float none[5] = {0, 0, 0, 0, 0};
  const float hold[5] = {10000.0f, 0, 0, 0, 0};
  int ierr = 1;
  auto align2d = [&](const char* what, const float* fix) {
    kor_align2d(aln, io, libs, 0, 1, "${LIB}/gonnet.sim.mat", what, 100, 50, 0, 0.0f, g1, g2, 1, 1, fix, 0, 0,
                nullptr, nullptr, 1, 0.0f, 0, nullptr, 0, nullptr, 0, 0.0f, "SIMILAR", &ierr);
  };
  // A last entry "_fix_pos" holds the input's pairs: every character counts
  // at the first level here, the offset of 10000 keeps them all.
  read_pir(kShifted + ">P1;_fix_pos\nsequence:_fix_pos::::::::\n" + std::string(108, 'A') + "*\n");
  ASSERT_EQ(nseq(), 3);
  Log log;
  align2d("BLOCK", hold);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_EQ(nseq(), 2);
  auto r = rows();
  const auto held = e2e::pairs_of(r["d1lfma_"], r["d1yeb__"]);
  ASSERT_EQ(held.size(), 103u);
  for (size_t k = 0; k < held.size(); ++k) EXPECT_EQ(held[k], std::make_pair(int(k) + 1, int(k) + 1));
  // Without it the shift is found.
  kor_alignment_clear(aln);
  read_pir(kShifted);
  align2d("BLOCK", none);
  ASSERT_EQ(ierr, 0);
  r = rows();
  const auto [ra, rb] = reference();
  EXPECT_GE(agreement(e2e::pairs_of(r["d1lfma_"], r["d1yeb__"]), e2e::pairs_of(ra, rb)), 0.9);
  // The mode ALIGNMENT merges nothing: the alignment stays as it was.
  const std::string before = written();
  align2d("ALIGNMENT", none);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(written(), before);
  EXPECT_NE(log.text().find("merging them: the alignment is left as it was"), std::string::npos);
  // Structure alignment refuses a diagonal limit not above the overhang,
  // and with FIT off only superposes.
  kor_alignment_clear(aln);
  read_pir(kTwoStructures);
  const std::string input = written();
  const float g3[2] = {0.0f, 1.75f};
  kor_align3d(aln, io, libs, 5, 5, 0, 0.0f, g3, 1, "CA", 0, "SHORT", 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("greater than the overhang"), std::string::npos);
  kor_align3d(aln, io, libs, 100, 0, 0, 0.0f, g3, 0, "CA", 0, "SHORT", 0, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(written(), input);
  EXPECT_NE(log.text().find("FIT is off"), std::string::npos);
  EXPECT_NE(log.text().find("Alignment score                  :       0.0000"), std::string::npos);
}

TEST_F(Pairwise, StructureToStructure) {
  read_pir(kTwoStructures);
  const float g3[2] = {0.0f, 1.75f};
  int ierr = 1;
  Log log;
  kor_align3d(aln, io, libs, 100, 0, 0, 0.0f, g3, 1, "CA", 0, "LONG", 1, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text() << log.text();
  auto r = rows();
  const auto [ra, rb] = reference();
  EXPECT_GE(agreement(e2e::pairs_of(r["d1lfma_"], r["d1yeb__"]), e2e::pairs_of(ra, rb)), 0.9);
  const std::string t = log.text();
  EXPECT_NE(t.find("Start from the centres"), std::string::npos);
  // The aligned residues and the RMS deviation over them agree with
  // TM-align's on the same two structures.
  auto value_in = [](const std::string& text, const std::string& label, int k) {
    std::istringstream w(text.substr(text.rfind(label) + label.size()));
    double v = 0;
    for (int i = 0; i <= k; ++i) w >> v;
    return v;
  };
  auto value = [&](const std::string& label, int k) { return value_in(t, label, k); };
  const double count = value("Numb of aligned residues         :", 0);
  const double rms = value("RMS after superposition          :", 1);
  // The pairs within the equivalence cut-off (twice the gap extension) and
  // the RMS deviation over them, after the last superposition of the
  // settled alignment.
  EXPECT_EQ(value("Maximal distance for equivalence :", 0), 3.5);
  EXPECT_EQ(value("Numb of aligned atoms            :", 0), 103.0);
  EXPECT_NEAR(value("RMS after superposition          :", 0), 0.7144, 5e-5);
  // One pass from the alignment as read, without further starts: the
  // superposition is fitted again after every realignment.
  {
    kor_alignment_clear(aln);
    read_pir(kTwoStructures);
    const size_t mark = log.text().size();
    kor_align3d(aln, io, libs, 100, 0, 0, 0.0f, g3, 1, "CA", 0, "LONG", 0, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    const std::string one = log.text().substr(mark);
    EXPECT_EQ(value_in(one, "Numb of aligned atoms            :", 0), 103.0);
    EXPECT_NEAR(value_in(one, "RMS after superposition          :", 0), 0.7144, 5e-5);
  }
  std::string pdb[2];
  for (int e = 0; e < 2; ++e) {
    pdb[e] = dir + "/s" + std::to_string(e) + ".pdb";
    ASSERT_EQ(kortest::run_tool({"gzip", "-dc", e2e::test_data(e == 0 ? "d1lfma_.pdb.gz" : "d1yeb__.pdb.gz")}, pdb[e]),
              0);
  }
  const std::string tm = dir + "/tm.out";
  if (kortest::run_tool({"TMalign", pdb[0], pdb[1]}, tm) != 0) GTEST_SKIP() << "TMalign (tm-align) is not installed";
  std::ifstream f(tm);
  std::string line;
  double tcount = -1, trms = -1;
  while (std::getline(f, line))
    if (line.rfind("Aligned length=", 0) == 0)
      std::sscanf(line.c_str(), "Aligned length= %lf, RMSD= %lf", &tcount, &trms);
  ASSERT_GT(tcount, 0);
  EXPECT_NEAR(count, tcount, 3);
  EXPECT_NEAR(rms, trms, 0.1);
  EXPECT_EQ(nseq(), 2);
  // Three entries are refused.
  kor_alignment_append_sequence(aln, "GHW", libs, &ierr);
  kor_align3d(aln, io, libs, 100, 0, 0, 0.0f, g3, 1, "CA", 0, "SHORT", 0, &ierr);
  EXPECT_EQ(ierr, 1);
}

}  // namespace
