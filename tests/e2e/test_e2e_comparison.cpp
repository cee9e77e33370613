// Structure comparison through the exported functions, as a front end uses
// them: superposition of two models. Reference figures come from
// independent tools (tests/tools/make_comparison_refs.py: gemmi and numpy).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The reference lines of tests/data/comparison/refs.txt, by their words
// before the last one (the figure).
std::map<std::string, double> references() {
  std::map<std::string, double> refs;
  std::ifstream in(e2e::test_data("comparison/refs.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t last = line.rfind(' ');
    if (last != std::string::npos) refs[line.substr(0, last)] = std::stod(line.substr(last + 1));
  }
  return refs;
}

std::array<float, 3> position(void* mdl, int atom) {
  std::array<float, 3> p{};
  kor_selection_com_get(mdl, &atom, 1, &p[0], &p[1], &p[2]);
  return p;
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::vector<int> all_atoms(void* mdl) {
  int* out = nullptr;
  int n = 0;
  kor_selection_all(mdl, &out, &n);
  std::vector<int> v(out, out + n);
  g_free(out);
  return v;
}

// One call of kor_superpose and what it hands back.
struct Fit {
  float rms_before = -1, rms_after = -1, drms = -1, cut_rms = -1, cut_drms = -1;
  float r[9] = {}, t[3] = {};
  int n_pos = -1, n_dist = -1, n_cut_pos = -1, n_cut_dist = -1, ierr = -1;
};

Fit superpose(void* mdl, void* mdl2, void* aln, void* libs, const std::vector<int>& inds, int refine, int fit,
              const char* swaps = "") {
  Fit f;
  kor_superpose(mdl, mdl2, aln, libs, inds.data(), static_cast<int>(inds.size()), swaps, "", 0.0f, refine, fit, 0,
                3.5f, &f.rms_before, &f.rms_after, &f.drms, f.r, f.t, &f.n_pos, &f.n_dist, &f.n_cut_pos,
                &f.n_cut_dist, &f.cut_rms, &f.cut_drms, &f.ierr);
  return f;
}

struct E2eSuperpose : e2e::ModelTest {
  void* mdl2 = nullptr;
  void* aln = nullptr;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("superpose"));
    mdl2 = kor_model_new(nullptr);
    aln = kor_alignment_new(nullptr);
  }
  void TearDown() override {
    kor_alignment_free(aln);
    kor_model_free(mdl2);
    ModelTest::TearDown();
  }
};

}  // namespace

// A copy moved by a known rotation and translation comes back onto the
// model: RMS 0 after, the transform handed back is the inverse motion, also
// when the equivalences are refined after the first fit (the transform is
// the whole one from the input position, not the last refinement step's).
TEST_F(E2eSuperpose, MovedCopyComesBackWithTheWholeTransform) {
  const std::string file = e2e::test_data("d1yeb__.pdb.gz");
  ASSERT_EQ(read_model(file), 0);
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  const float rot[9] = {c, -s, 0, s * 0.6f, c * 0.6f, -0.8f, s * 0.8f, c * 0.8f, 0.6f};  // row by row
  const float shift[3] = {12.0f, -7.5f, 30.0f};
  for (int refine : {0, 1}) {
    SCOPED_TRACE(refine);
    ASSERT_EQ(e2e::read_model(mdl2, io, libs, file), 0);
    const std::vector<int> all = all_atoms(mdl2);
    kor_selection_transform(mdl2, all.data(), static_cast<int>(all.size()), rot);
    kor_selection_translate(mdl2, all.data(), static_cast<int>(all.size()), shift);
    const Fit f = superpose(mdl, mdl2, aln, libs, all, refine, 1);
    ASSERT_EQ(f.ierr, 0) << e2e::slot_text();
    EXPECT_EQ(f.n_pos, static_cast<int>(all.size()));
    EXPECT_GT(f.rms_before, 10.0f);
    EXPECT_LT(f.rms_after, 2e-3f);
    EXPECT_EQ(f.n_cut_pos, f.n_pos);
    // The inverse motion: R = rot^T, t = -rot^T shift.
    for (int i = 0; i < 3; ++i) {
      float ti = 0;
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(f.r[3 * i + j], rot[3 * j + i], 1e-5f);
        ti -= rot[3 * j + i] * shift[j];
      }
      EXPECT_NEAR(f.t[i], ti, 2e-3f);
    }
    for (int a = 1; a <= static_cast<int>(all.size()); a += 97) EXPECT_LT(distance(position(mdl, a), position(mdl2, a)), 2e-3f);
  }
}

// Two homologous cytochromes c on the CA pairs of their alignment give the
// RMS deviation that numpy's Kabsch superposition gives on the same pairs;
// without a fit nothing moves and the transform is the identity; the whole
// transform of a refined fit moves the input coordinates onto the result.
TEST_F(E2eSuperpose, HomologuesThroughTheirAlignment) {
  const std::map<std::string, double> refs = references();
  ASSERT_TRUE(refs.count("pair_rms 103"));
  ASSERT_EQ(read_model(e2e::test_data("d1yeb__.pdb.gz")), 0);
  const std::string other = e2e::test_data("d1lfma_.pdb.gz");
  ASSERT_EQ(e2e::read_model(mdl2, io, libs, other), 0);
  int eof = 0, ierr = 1;
  const char codes[] = "d1yeb__d1lfma_";
  kor_alignment_read(aln, io, libs, codes, 7, 2, nullptr, 0, 0, e2e::test_data("comparison/cytc3.pir").c_str(), 0,
                     "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  int* ca = nullptr;
  int nca = 0;
  const std::vector<int> all = all_atoms(mdl);
  kor_selection_atom_types(mdl, all.data(), static_cast<int>(all.size()), "CA", &ca, &nca);
  const std::vector<int> cas(ca, ca + nca);
  g_free(ca);

  const std::array<float, 3> before = position(mdl2, 5);
  Fit f = superpose(mdl, mdl2, aln, libs, cas, 1, 0);
  ASSERT_EQ(f.ierr, 0) << e2e::slot_text();
  EXPECT_EQ(f.rms_after, f.rms_before);
  EXPECT_EQ(std::vector<float>(f.r, f.r + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(distance(before, position(mdl2, 5)), 0.0f);

  f = superpose(mdl, mdl2, aln, libs, cas, 0, 1);
  ASSERT_EQ(f.ierr, 0);
  EXPECT_EQ(f.n_pos, 103);
  EXPECT_EQ(f.n_dist, 103 * 102 / 2);
  EXPECT_NEAR(f.rms_after, refs.at("pair_rms 103"), 1e-3);

  // Refined: the whole transform handed back takes a fresh copy of the
  // input onto where the model was moved.
  void* fresh = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(mdl2, io, libs, other), 0);
  ASSERT_EQ(e2e::read_model(fresh, io, libs, other), 0);
  f = superpose(mdl, mdl2, aln, libs, cas, 1, 1);
  ASSERT_EQ(f.ierr, 0);
  EXPECT_LE(f.n_cut_pos, f.n_pos);
  const std::vector<int> fall = all_atoms(fresh);
  kor_selection_transform(fresh, fall.data(), static_cast<int>(fall.size()), f.r);
  kor_selection_translate(fresh, fall.data(), static_cast<int>(fall.size()), f.t);
  for (int a = 1; a <= static_cast<int>(fall.size()); a += 61)
    EXPECT_LT(distance(position(fresh, a), position(mdl2, a)), 1e-3f) << "atom " << a;
  kor_model_free(fresh);
}

// Refusals: an alignment with positions but one entry, and a model without
// atoms; nothing is handed back or moved.
TEST_F(E2eSuperpose, RefusesAnAlignmentOfOneEntryAndAnEmptyModel) {
  ASSERT_EQ(read_model(e2e::test_data("d1yeb__.pdb.gz")), 0);
  const std::vector<int> all = all_atoms(mdl);
  Fit f = superpose(mdl, mdl2, aln, libs, all, 0, 1);
  EXPECT_EQ(f.ierr, 1);
  EXPECT_NE(e2e::slot_text().find("no atoms"), std::string::npos);
  EXPECT_EQ(f.rms_after, -1.0f);

  ASSERT_EQ(e2e::read_model(mdl2, io, libs, e2e::test_data("d1yeb__.pdb.gz")), 0);
  int ierr = 1;
  kor_alignment_append_sequence(aln, "TEFKAG", libs, &ierr);
  ASSERT_EQ(ierr, 0);
  f = superpose(mdl, mdl2, aln, libs, all, 0, 1);
  EXPECT_EQ(f.ierr, 1);
  EXPECT_NE(e2e::slot_text().find("two are needed"), std::string::npos);
}

// The main-chain deviation after optimal superposition, in closed form,
// equals numpy's Kabsch on the same atoms: zero for a moved copy, the proper
// rotation's deviation for a mirror image (not zero), and the homologue's
// figure; models of different lengths or without residues are refused and
// leave the result alone.
TEST_F(E2eSuperpose, FastMainChainDeviation) {
  const std::map<std::string, double> refs = references();
  const std::string file = e2e::test_data("d1yeb__.pdb.gz");
  ASSERT_EQ(read_model(file), 0);
  ASSERT_EQ(e2e::read_model(mdl2, io, libs, file), 0);
  const std::vector<int> all = all_atoms(mdl2);
  const float rot[9] = {0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f};
  const float shift[3] = {-20.0f, 4.0f, 9.5f};
  kor_selection_transform(mdl2, all.data(), static_cast<int>(all.size()), rot);
  kor_selection_translate(mdl2, all.data(), static_cast<int>(all.size()), shift);
  float rmsd = -1;
  int ierr = 1;
  kor_model_fast_rmsd(mdl, mdl2, &rmsd, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(rmsd, 0.0f, 2e-3f);

  const float mirror[9] = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  kor_selection_transform(mdl2, all.data(), static_cast<int>(all.size()), mirror);
  kor_model_fast_rmsd(mdl, mdl2, &rmsd, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(rmsd, refs.at("mirror_rms"), 1e-3);

  ASSERT_EQ(e2e::read_model(mdl2, io, libs, e2e::test_data("d1cih__.pdb.gz")), 0);
  kor_model_fast_rmsd(mdl, mdl2, &rmsd, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(rmsd, refs.at("fast_rms"), 1e-3);

  ASSERT_EQ(e2e::read_model(mdl2, io, libs, e2e::test_data("d1lfma_.pdb.gz")), 0);
  rmsd = -5;
  kor_model_fast_rmsd(mdl, mdl2, &rmsd, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("different numbers of residues"), std::string::npos);
  void* empty = kor_model_new(nullptr);
  void* empty2 = kor_model_new(nullptr);
  kor_model_fast_rmsd(empty, empty2, &rmsd, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("no residues"), std::string::npos);
  EXPECT_EQ(rmsd, -5.0f);
  kor_model_free(empty2);
  kor_model_free(empty);
}

namespace {

// The run log's lines while alive.
struct Log {
  std::vector<std::string> lines;
  Log() {
    kor_log_function_set(
        [](void* d, const char* t) {
          std::stringstream s(t);
          std::string l;
          while (std::getline(s, l)) static_cast<Log*>(d)->lines.push_back(l);
        },
        nullptr, this);
  }
  ~Log() { kor_log_function_set(nullptr, nullptr, nullptr); }
  // The n rows of the n x n log table that follows the first line holding
  // title (from line from on), as words after the row's code.
  std::vector<std::vector<std::string>> table(const std::string& title, size_t n, size_t from = 0) const {
    size_t k = from;
    while (k < lines.size() && lines[k].find(title) == std::string::npos) ++k;
    while (k < lines.size() && lines[k].compare(0, 8, std::string(8, ' ')) != 0) ++k;
    std::vector<std::vector<std::string>> rows;
    for (size_t r = 1; r <= n && k + r < lines.size(); ++r) {
      std::stringstream s(lines[k + r].substr(std::min<size_t>(8, lines[k + r].size())));
      std::vector<std::string> words;
      std::string w;
      while (s >> w) words.push_back(w);
      rows.push_back(words);
    }
    return rows;
  }
  bool has(const std::string& s) const {
    for (const std::string& l : lines)
      if (l.find(s) != std::string::npos) return true;
    return false;
  }
};

std::string read_file(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Words of the lines of a file.
std::vector<std::vector<std::string>> file_rows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(read_file(path));
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::vector<std::string> words;
    std::string w;
    while (s >> w) words.push_back(w);
    rows.push_back(words);
  }
  return rows;
}

struct E2eCompare : e2e::ModelTest {
  void* aln = nullptr;
  std::string dir = e2e::test_data("");
  char* dirs[2] = {dir.data(), nullptr};
  float cutoffs[11] = {3.5f, 3.5f, 60, 60, 60, 60, 60, 60, 60, 60, 60};
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("compare", {1, 0, 0, 0, 0}));
    io->atom_files_directory = dirs;
    aln = kor_alignment_new(nullptr);
  }
  void TearDown() override {
    io->atom_files_directory = nullptr;
    kor_alignment_free(aln);
    ModelTest::TearDown();
  }
  int read(const std::string& file, const char* codes, int len, int n) {
    int eof = 0, ierr = 1;
    kor_alignment_read(aln, io, libs, codes, len, n, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
    return ierr;
  }
  int compare(const char* fit_atoms, const std::string& matrix, const char* output, int plot = 0,
              const char* varatom = "CA") {
    int ierr = 1;
    kor_compare_structures(aln, edat, io, libs, 2, 1, fit_atoms, matrix.c_str(), output, plot, 0, cutoffs, varatom,
                           &ierr);
    return ierr;
  }
};

double number(const std::string& w) { return std::stod(w); }

}  // namespace

// Three cytochromes c: the position RMS matrix (each structure fitted on the
// first, then every pair within the cut-off in that frame), the identity
// table and the phi, psi, omega and chi1 RMS matrices equal the independent
// figures of gemmi and numpy. With both RMS and DRMS each matrix goes to a
// file of its own, and the caller's entry codes are left as they were.
TEST_F(E2eCompare, ThreeCytochromesAgreeWithIndependentFigures) {
  const std::map<std::string, double> refs = references();
  ASSERT_EQ(read(e2e::test_data("comparison/cytc3.pir"), "d1yeb__d1lfma_d1cih__", 7, 3), 0) << e2e::slot_text();
  const std::string matrix = tmp + "/rms.mat";
  Log log;
  ASSERT_EQ(compare("CA", matrix, "RMS DRMS"), 0) << e2e::slot_text();
  const auto pos = log.table("Position comparison", 3);
  const auto ident = log.table("Sequence comparison", 3);
  ASSERT_EQ(pos.size(), 3u);
  ASSERT_EQ(ident.size(), 3u);
  const auto rms_file = file_rows(matrix), drms_file = file_rows(matrix + ".drms");
  ASSERT_EQ(rms_file.size(), 4u);
  ASSERT_EQ(drms_file.size(), 4u);
  EXPECT_NE(rms_file[1][2], drms_file[1][2]);  // two different matrices
  for (int i = 1; i <= 3; ++i)
    for (int j = i + 1; j <= 3; ++j) {
      SCOPED_TRACE(std::to_string(i) + "-" + std::to_string(j));
      const std::string key = std::to_string(i) + " " + std::to_string(j);
      int n = -1;
      for (const auto& [k, v] : refs)
        if (k.starts_with("pos_rms " + key + " ")) {
          n = std::stoi(k.substr(k.rfind(' ') + 1));
          EXPECT_NEAR(number(rms_file[static_cast<size_t>(i)][static_cast<size_t>(j)]), v, 2e-3);
          EXPECT_NEAR(number(pos[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]), v, 2e-3);
        }
      EXPECT_EQ(std::stoi(pos[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)]), n);
      for (const auto& [k, v] : refs)
        if (k.starts_with("ident " + key + " ")) {
          EXPECT_EQ(std::stoi(ident[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]),
                    std::stoi(k.substr(k.rfind(' ') + 1)));
          EXPECT_EQ(std::stoi(ident[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)]), static_cast<int>(v));
        }
      const char* names[] = {"", "", "PHI", "PSI", "OMEG", "CHI1"};
      for (int t = 2; t <= 5; ++t) {
        const auto dih = log.table("Dihedral angle comparison: " + std::string(names[t]), 3);
        ASSERT_EQ(dih.size(), 3u);
        for (const auto& [k, v] : refs)
          if (k.starts_with("dih_rms " + std::to_string(t) + " " + key + " ")) {
            EXPECT_EQ(std::stoi(dih[static_cast<size_t>(j - 1)][static_cast<size_t>(i - 1)]),
                      std::stoi(k.substr(k.rfind(' ') + 1)))
                << names[t];
            EXPECT_NEAR(number(dih[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)]), v, 0.02) << names[t];
          }
      }
    }
  char* code = kor_alignment_codes_get(aln, 0);
  EXPECT_STREQ(code, "d1yeb__");
  g_free(code);
}

// Identical structures: distance RMS 0 over every distance, position RMS 0;
// a blank code is shown as the entry's number and blank again afterwards.
// FIT_ATOMS "all" picks every atom in the pairwise comparison too.
TEST_F(E2eCompare, IdenticalStructuresAndBlankCodes) {
  const std::string pir = tmp + "/same.pir";
  {
    std::ofstream f(pir);
    const std::string seq =
        "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTN\n"
        "PKKYIPGTKMAFGGLKKEKDRNDLITYLKKACE*\n";
    f << ">P1;a\nstructureX:d1yeb__:FIRST:@:LAST:@::::\n" << seq << "\n>P1;b\nstructureX:d1yeb__:FIRST:@:LAST:@::::\n"
      << seq;
  }
  ASSERT_EQ(read(pir, "ab", 1, 2), 0) << e2e::slot_text();
  kor_alignment_codes_set(aln, 1, "");
  Log log;
  const std::string matrix = tmp + "/drms.mat";
  ASSERT_EQ(compare("all", matrix, "DRMS"), 0) << e2e::slot_text();
  const auto pos = log.table("Position comparison", 2);
  const auto drms = log.table("Distance comparison", 2);
  ASSERT_EQ(pos.size(), 2u);
  ASSERT_EQ(drms.size(), 2u);
  EXPECT_EQ(pos[0][1], "0.000");
  EXPECT_GT(std::stoi(pos[1][0]), 800);  // every atom
  EXPECT_EQ(drms[0][1], "0.000");
  const long long n = std::stoll(pos[1][0]);
  EXPECT_EQ(std::stoll(drms[1][0]), n * (n - 1) / 2);
  const auto file = file_rows(matrix);
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[1][2], "0.0000");
  EXPECT_EQ(file[2][0], "2");  // the blank code shown as its number
  EXPECT_TRUE(log.has("  2  2" + std::string(16, ' ') + "d1yeb__"));
  char* code = kor_alignment_codes_get(aln, 1);
  EXPECT_STREQ(code, "");
  g_free(code);
}

// The alignment-analysis functions as a front end calls them, on the three
// cytochromes: the identity table's labelled file, a description, both
// checks against the templates, the alignment against itself (every pair
// reproduced), an entry index outside the alignment left alone; then the
// multiple structure alignment, after which the comparison finds at least as
// many positions within its cut-off as on the starting alignment.
TEST_F(E2eCompare, AlignmentAnalysisAndMultipleStructureAlignment) {
  ASSERT_EQ(read(e2e::test_data("comparison/cytc3.pir"), "d1yeb__d1lfma_d1cih__", 7, 3), 0) << e2e::slot_text();
  int ierr = 1;
  const std::string ids = tmp + "/ids.mat";
  kor_id_table(aln, ids.c_str(), &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  const auto table = file_rows(ids);
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[0][0], "3");
  ierr = 1;
  kor_alignment_describe(aln, io, libs, &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  int count = -1;
  kor_alignment_check_structures(aln, io, libs, 3.5f, &count, &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_GE(count, 0);
  count = -1;
  kor_alignment_check_seqstruc(aln, io, libs, 6.0f, &count, &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_GE(count, 0);
  float score = -1.0f;
  kor_alignment_compare_with(aln, aln, &score, &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_FLOAT_EQ(score, 100.0f);
  kor_transfer_res_prop(aln, 3);  // entries 0..2: refused, nothing changed

  int before = 0;
  {
    Log log;
    ASSERT_EQ(compare("CA", tmp + "/before.mat", "SHORT"), 0) << e2e::slot_text();
    const auto pos = log.table("Position comparison", 3);
    ASSERT_EQ(pos.size(), 3u);
    before = std::stoi(pos[1][0]) + std::stoi(pos[2][0]) + std::stoi(pos[2][1]);
  }
  const float gaps[2] = {0.0f, 3.0f};
  const char ext[] = ".pdb.fit";
  {
    Log log;
    ierr = 1;
    kor_malign3d(aln, io, libs, 600, 0, 0, 0.0f, gaps, 1, "CA", "LONG", 0, 1, 0, ext, 4, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    EXPECT_TRUE(log.has("Least-squares dynamic programming alignment:"));
    EXPECT_TRUE(log.has("     Max dist from frw for equivalence :    6.0000"));
  }
  Log log;
  ASSERT_EQ(compare("CA", tmp + "/after.mat", "SHORT"), 0) << e2e::slot_text();
  const auto pos = log.table("Position comparison", 3);
  ASSERT_EQ(pos.size(), 3u);
  const int after = std::stoi(pos[1][0]) + std::stoi(pos[2][0]) + std::stoi(pos[2][1]);
  EXPECT_GE(after, before);
  ierr = 0;
  kor_malign3d(aln, io, libs, 5, 5, 0, 0.0f, gaps, 1, "CA", "", 0, 1, 0, ext, 4, &ierr);
  EXPECT_EQ(ierr, 1);  // the band must exceed the overhang
}

// The sequence-structure check lists the consecutive target residues whose
// template CA atoms lie far apart, as the model would have to bond them;
// the last residue of one target chain and the first of the next ask for no
// bond. The template 2oei has two chains (the CA atoms at the junction
// 20.8 A apart); a target aligned residue for residue with it gets that pair
// listed when it is one chain (a gap where the template's chains break),
// and nothing when its chains break where the template's do.
TEST_F(E2eCompare, SequenceStructureCheckStopsAtTargetChainEnds) {
  struct Case {
    const char* target;
    int rows;
  } cases[] = {
      {"GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP-PPPPPPLPP", 1},
      {"GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP/PPPPPPLPP", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    kor_alignment_clear(aln);
    const std::string pir = tmp + "/2oei.pir";
    std::ofstream(pir) << ">P1;tmpl\nstructureX:2oei:FIRST:A:LAST:B::::\n"
                       << "GSDLPAGWMRVQDTSGTYYWHIPTGTTQWEPPGRASP/PPPPPPLPP*\n\n"
                       << ">P1;targ\nsequence:targ::::::::\n" << c.target << "*\n";
    ASSERT_EQ(read(pir, "tmpltarg", 4, 2), 0) << e2e::slot_text();
    Log log;
    int count = -1, ierr = 1;
    kor_alignment_check_seqstruc(aln, io, libs, 5.0f, &count, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    EXPECT_EQ(count, c.rows);
    int listed = 0;
    for (const std::string& l : log.lines) {
      std::istringstream w(l);
      int pos = 0, tmpl = 0;
      std::string r1, r2, n1, n2;
      double d = 0;
      if (w >> pos >> tmpl >> r1 >> r2 >> n1 >> n2 >> d) {
        ++listed;
        EXPECT_EQ(pos, 37);
        EXPECT_EQ(r1 + "-" + r2, "288-1");
        EXPECT_NEAR(d, 20.826, 0.001);
      }
    }
    EXPECT_EQ(listed, c.rows);
  }
}
