// The chain files of a structure and the sequence comparison of an alignment
// through the exported functions, as a front end drives them, on real data:
// the two-chain structure 2oei (a 37-residue domain, chain A, with a
// 9-residue proline-rich peptide, chain B) and three cytochromes c aligned
// in tests/data/comparison/cytc3.pir with the structure of the first one.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

using e2e::slot_text;

std::string slurp(const std::string& path) {
  gchar* text = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return "<missing " + path + ">";
  std::string s(text);
  g_free(text);
  return s;
}

// The names in a folder, sorted.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) names.emplace_back(n);
    g_dir_close(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The residue letters of a one-entry sequence file: the lines after the
// entry's header lines (the ">" line and those that follow it), without
// blanks and the closing "*".
std::string letters_of(const std::string& text, int header_lines) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line) && line.rfind('>', 0) != 0) {
  }
  for (int k = 1; k < header_lines; ++k) std::getline(in, line);
  while (std::getline(in, line))
    for (char c : line)
      if (c != ' ' && c != '*') out += c;
  return out;
}

// The chain files are written in the working directory: the tests run in
// the scratch folder and go back afterwards.
struct E2eMakeChains : e2e::ModelTest {
  std::string structure = e2e::test_data("2oei.pdb.gz");
  gchar* cwd = nullptr;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("make_chains"));
    ASSERT_EQ(read_model(structure), 0) << slot_text();
    cwd = g_get_current_dir();
    ASSERT_EQ(chdir(tmp.c_str()), 0);
  }
  void TearDown() override {
    if (cwd && chdir(cwd) != 0) ADD_FAILURE() << "cannot go back to " << cwd;
    g_free(cwd);
    ModelTest::TearDown();
  }
};

TEST_F(E2eMakeChains, EveryChainThatPassesTheFiltersGetsItsFile) {
  struct Case {
    const char* allowed_types;
    float max_resolution;
    int min_length, max_nonstd, min_std;
    std::vector<std::string> files;
  };
  // The file gives no resolution: only a largest resolution of 9 A or more
  // lets an X-ray entry through.
  const std::vector<Case> cases = {
      {"structureX", 9.0f, 5, 0, 5, {"2oei.pdbA.chn", "2oei.pdbB.chn"}},
      {"structure", 9.0f, 10, 0, 0, {"2oei.pdbA.chn"}},
      {"structureX", 9.0f, 0, 0, 10, {"2oei.pdbA.chn"}},
      {"structureX", 2.0f, 5, 0, 5, {}},
      {"structureN sequence", 9.0f, 5, 0, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.allowed_types) + " " + std::to_string(c.min_length));
    for (const std::string& n : entries(tmp)) g_remove((tmp + "/" + n).c_str());
    int ierr = -1;
    kor_make_chains(mdl, libs, structure.c_str(), c.allowed_types, c.max_resolution, c.min_length, c.max_nonstd, 0,
                    c.min_std, "FASTA", &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
    EXPECT_EQ(entries(tmp), c.files);
  }
  // The last files of the first case, written again: each chain's residues
  // in the order of the structure file.
  int ierr = -1;
  kor_make_chains(mdl, libs, structure.c_str(), "structureX", 9.0f, 5, 0, 0, 5, "FASTA", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const std::string a = slurp(tmp + "/2oei.pdbA.chn"), b = slurp(tmp + "/2oei.pdbB.chn");
  EXPECT_EQ(a.rfind(">2oei.pdbA", 0), 0u) << a;
  EXPECT_EQ(letters_of(a, 1), "GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP") << a;
  EXPECT_EQ(letters_of(b, 1), "PPPPPPLPP") << b;

  // PIR: the comment line, the entry with its residue range and chain.
  kor_make_chains(mdl, libs, structure.c_str(), "structureX", 9.0f, 20, 0, 0, 0, "PIR", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const std::string pir = slurp(tmp + "/2oei.pdbA.chn");
  EXPECT_EQ(pir.rfind("C; Produced by KORVANEL\n\n>P1;2oei.pdbA\nstructureX:2oei.pdb:252  :A:288  :A:", 0), 0u)
      << pir;
  EXPECT_EQ(letters_of(pir, 2), "GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP") << pir;
}

TEST_F(E2eMakeChains, RefusedCallsLeaveNoFile) {
  // A format the chain writer does not know: the call fails and the opened
  // chain file is not put in place.
  int ierr = 0;
  kor_make_chains(mdl, libs, structure.c_str(), "structureX", 9.0f, 5, 0, 0, 5, "XML", &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text(), "");
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});

  // A model without atoms.
  void* empty = kor_model_new(nullptr);
  ierr = 0;
  kor_make_chains(empty, libs, structure.c_str(), "structure", 9.0f, 0, 0, 0, 0, "PIR", &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("The model has no atoms"), std::string::npos);
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});
  kor_model_free(empty);
}

TEST_F(E2eMakeChains, ASegmentIdentifierCannotNameAnotherFolder) {
  const std::string sub = tmp + "/2oei.pdb..";
  ASSERT_EQ(g_mkdir(sub.c_str(), 0700), 0);
  // "../A" would put the file in that folder, "${TMPDIR}" in the temporary
  // folder (the file layer expands variables in names).
  void* seq = kor_model_sequence_pt(mdl);
  kor_sequence_segid_set(seq, 0, "../A");
  kor_sequence_segid_set(seq, 1, "${TMPDIR}");
  int ierr = -1;
  kor_make_chains(mdl, libs, structure.c_str(), "structure", 9.0f, 5, 0, 0, 0, "PIR", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(entries(sub), std::vector<std::string>{});
  EXPECT_EQ(entries(tmp), (std::vector<std::string>{"2oei.pdb..", "2oei.pdb.._A.chn", "2oei.pdb_{TMPDIR}.chn"}));
  // The code in the file is the chain's own.
  EXPECT_NE(slurp(tmp + "/2oei.pdb.._A.chn").find(">P1;2oei.pdb../A\n"), std::string::npos);
  g_rmdir(sub.c_str());
}

// The labelled matrix file of the pair scores: its labels and rows.
struct Matrix {
  std::vector<std::string> labels;
  std::vector<std::vector<double>> rows;
};

Matrix read_matrix(const std::string& text) {
  Matrix m;
  std::istringstream in(text);
  int n = 0;
  in >> n;
  for (int i = 0; i < n; ++i) {
    std::string label;
    in >> label;
    m.labels.push_back(label);
    m.rows.emplace_back(static_cast<size_t>(n));
    for (double& v : m.rows.back()) in >> v;
  }
  return m;
}

struct E2eCompareSequences : e2e::ModelTest {
  void* aln = nullptr;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("compare_sequences"));
    ASSERT_EQ(read_model(e2e::test_data("d1yeb__.pdb.gz")), 0) << slot_text();
    aln = kor_alignment_new(nullptr);
    int ierr = 1, eof = -1;
    kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, e2e::test_data("comparison/cytc3.pir").c_str(), 0,
                       "PIR", &eof, &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
  }
  void TearDown() override {
    kor_alignment_free(aln);
    ModelTest::TearDown();
  }
};

TEST_F(E2eCompareSequences, PairScoresVariabilitiesAndBIsoValues) {
  const std::string cmp = tmp + "/pairs.mat", var = tmp + "/variability";
  int ierr = -1;
  kor_compare_sequences(aln, mdl, nullptr, "${LIB}/rq1.sim.mat", cmp.c_str(), var.c_str(), 1, libs, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();

  // Entries 0 (yeast iso-1) and 2 (yeast iso-2) are far closer to each
  // other than either is to entry 1 (a bacterial cytochrome).
  const Matrix m = read_matrix(slurp(cmp));
  ASSERT_EQ(m.labels.size(), 3u) << slurp(cmp);
  EXPECT_EQ(m.labels[0].substr(0, 7), "d1yeb_@");
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(m.rows[i][j], m.rows[j][i]) << i << " " << j;
  EXPECT_GT(m.rows[0][2], m.rows[0][1]);
  EXPECT_GT(m.rows[0][2], m.rows[1][2]);

  // One line per alignment position; the model's residues (those of entry
  // 0, which has no gap) carry a tenth of their position's variability on
  // every atom.
  std::vector<double> variability;
  std::istringstream lines(slurp(var));
  int position = 0, pairs = 0;
  double v = 0.0;
  while (lines >> position >> v >> pairs) {
    EXPECT_EQ(position, static_cast<int>(variability.size()) + 1);
    EXPECT_LE(pairs, 3);
    variability.push_back(v);
  }
  ASSERT_EQ(variability.size(), 108u);
  EXPECT_GT(*std::max_element(variability.begin(), variability.end()), 0.0);
  const std::string written = tmp + "/model.pdb";
  ASSERT_EQ(e2e::write_model(mdl, libs, written), 0) << slot_text();
  std::istringstream pdb(slurp(written));
  std::string line, last;
  int residue = 0, atoms = 0;
  while (std::getline(pdb, line)) {
    if (line.rfind("ATOM", 0) != 0) continue;
    if (line.substr(22, 5) != last) ++residue, last = line.substr(22, 5);
    ASSERT_LE(residue, 108);
    EXPECT_NEAR(std::stod(line.substr(60, 6)), 0.1 * variability[static_cast<size_t>(residue - 1)], 0.006) << line;
    ++atoms;
  }
  EXPECT_EQ(residue, 108);
  EXPECT_GT(atoms, 800);
}

TEST_F(E2eCompareSequences, AModelWithoutAtomsIsRefusedBeforeAnyFile) {
  void* empty = kor_model_new(nullptr);
  const std::string cmp = tmp + "/pairs.mat", var = tmp + "/variability";
  const float scores[2] = {0.0f, 0.0f};
  int ierr = 0;
  kor_compare_sequences(aln, empty, scores, "${LIB}/rq1.sim.mat", cmp.c_str(), var.c_str(), 1, libs, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("The model has no atoms"), std::string::npos);
  EXPECT_EQ(entries(tmp), std::vector<std::string>{});
  kor_model_free(empty);
}

}  // namespace
