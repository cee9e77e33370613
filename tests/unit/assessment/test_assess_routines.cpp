// Model assessment by the PSZ score: the readers of the two potentials, the
// reduced atom list with its virtual glycine C-beta atoms, the binning of the
// two energies, the generator of the shuffles, the compactness, and whole
// assessments of real chains, against independent values (gemmi and numpy,
// tests/data/psz_refs.txt from tools/psz_refs.py).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/restr_common.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "pdb_loader.h"
#include "psz_decoys.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/assessment/assess_routines.h"
#include "routines/assessment/lk_list.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"
#include "installed_libraries.h"

namespace {

using assess_routines::PSZ_Assess;
using assess_routines::psz_result;
using lk_list::Atom_Node;

const std::string kPair = kortest::source_dir() + "/korlib/pair.lib";
const std::string kSurf = kortest::source_dir() + "/korlib/surf.lib";

using Libs = kortest::ResidueTypes;
using Model = kortest::OwnedModel;

// A model read from test files, with its sequence identity set.
std::unique_ptr<Model> load(Libs& l, const std::vector<std::string>& files, float seq_id = 40.0f) {
  auto m = std::make_unique<Model>();
  std::vector<std::string> paths;
  // A bare name is looked up in the test data directory; anything with a slash, such as the path
  // of a temporary file, is used as it is.
  for (auto& f : files) paths.push_back(f.find('/') == std::string::npos ? kortest::data_dir() + "/" + f : f);
  EXPECT_TRUE(kortest::load_pdb(*m->mdl, *l.libs, paths));
  m->mdl->seq_id = seq_id;
  return m;
}

// Passes no calibration, so the default one applies; tests that need another call PSZ_Assess
// themselves.
int run(const Model& m, const Libs& l, psz_result& r) {
  return PSZ_Assess(*m.mdl, *l.libs, kSurf.c_str(), kPair.c_str(), "_", -999.0, &r);
}

// Gives the pending error's text, or an empty string when there is none. Tests clear the error
// before a call that must fail, so that an older message cannot satisfy the check.
std::string last_error() {
  GError* e = kor_error_get();
  return e ? e->message : "";
}

// ---- library files -------------------------------------------------------

TEST(PszTables, ReadInLineOrderSkippingCommentsAndRefuseBadFiles) {
  std::string good = "# a comment\n";
  // Entry (r, k) holds r * 20 + k + 0.5, so a value tells its own place in the table and a
  // misplaced one would be noticed.
  for (int r = 0; r < 20; ++r)
    for (int k = 0; k < 20; ++k) good += std::to_string(r) + " " + std::to_string(k) + " " + std::to_string(r * 20 + k) + ".5\n";
  std::vector<double> t(400, -1.0);
  kortest::TempFile f(good);
  ASSERT_EQ(assess_routines::Read_MFP_Surf(f.path().c_str(), t.data(), 20, 20), 0);
  EXPECT_DOUBLE_EQ(t[0], 0.5);
  EXPECT_DOUBLE_EQ(t[399], 399.5);
  // The last index varies fastest: 3 * 20 + 7 = 67, whose value is 67.5.
  const int idx[2] = {3, 7}, dims[2] = {20, 20};
  EXPECT_DOUBLE_EQ(t[assess_routines::Get_MFP_Index(2, idx, dims)], 67.5);
  // Works out to 719, the last of the 2 * 3 * 4 * 5 * 6 = 720 places, since each index is the
  // highest its dimension allows.
  const int idx5[5] = {1, 2, 3, 4, 5}, dims5[5] = {2, 3, 4, 5, 6};
  EXPECT_EQ(assess_routines::Get_MFP_Index(5, idx5, dims5), (((1 * 3 + 2) * 4 + 3) * 5 + 4) * 6 + 5);
  EXPECT_EQ(assess_routines::Get_MFP_Index(1, idx, dims), -1);  // a dimension count outside 2..5
  // The same values with CRLF or CR line ends, and with no end to the last
  // line.
  auto with_ends = [](std::string text, const std::string& end) {
    // The search goes on after the inserted line end; starting at the same place would find the \n
    // of "\r\n" again and never finish.
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + end.size()))
      text.replace(at, 1, end);
    return text;
  };
  for (const std::string& text : {with_ends(good, "\r\n"), with_ends(good, "\r"), good.substr(0, good.size() - 1)}) {
    std::vector<double> u(400, -1.0);
    kortest::TempFile fu(text);
    ASSERT_EQ(assess_routines::Read_MFP_Surf(fu.path().c_str(), u.data(), 20, 20), 0);
    EXPECT_EQ(u, t);
  }

  struct Bad {
    std::string text, error;
  };
  // Cut just before row 19, column 5, which leaves 19 * 20 + 5 = 385 values.
  std::string cut = good.substr(0, good.find("19 5 "));
  std::string nan_line = good;
  nan_line.replace(nan_line.find("0 1 1.5"), 7, "0 1 nan");
  std::string words = good;
  words.replace(words.find("0 1 1.5"), 7, "0 one 1.5");
  std::string blank = good;
  blank.insert(blank.find("0 1 1.5"), "\n");
  // The last text is given with its length of 9 so that the null byte inside it is kept; the line
  // must be refused and not read as a plain 0 up to that byte.
  const std::vector<Bad> bad = {{cut, "ends after 385 of its 400 values"},
                                {"", "ends after 0 of its 400 values"},
                                {nan_line, "Line 3 of file"},
                                {words, "Line 3 of file"},
                                {blank, "Line 3 of file"},
                                {with_ends(blank, "\r"), "Line 3 of file"},
                                {std::string("0 0 0\0.5\n", 9), "Line 1 of file"}};
  for (const auto& b : bad) {
    kortest::TempFile fb(b.text);
    kor_error_clear();
    EXPECT_EQ(assess_routines::Read_MFP_Surf(fb.path().c_str(), t.data(), 20, 20), 1) << b.error;
    EXPECT_NE(last_error().find(b.error), std::string::npos) << last_error();
  }
  EXPECT_EQ(assess_routines::Read_MFP_Pair("/nonexistent/pair.lib", t.data(), 40, 40, 7, 30), 1);
  EXPECT_NE(last_error().find("Cannot open file '/nonexistent/pair.lib' for reading"), std::string::npos);
}

TEST(PszTables, ShippedFilesHoldEveryValue) {
  // A file with too few values makes the readers return 1, so 0 from both means the tables are
  // filled to the end.
  std::vector<double> pair(assess_routines::kPairSize), surf(assess_routines::kSurfSize);
  EXPECT_EQ(assess_routines::Read_MFP_Pair(kPair.c_str(), pair.data(), 40, 40, 7, 30), 0);
  EXPECT_EQ(assess_routines::Read_MFP_Surf(kSurf.c_str(), surf.data(), 20, 20), 0);
}

// ---- binning -------------------------------------------------------------

Atom_Node node(const char* name, float x, int res, const char* chain = "A") {
  // Only x is set among the coordinates, so the distance between two of these nodes is the
  // difference of their x.
  Atom_Node n;
  n.atom_name = name;
  n.x = x;
  n.res_number = res;
  n.chain = chain;
  n.letter = 'A';
  n.res_name = "ALA";
  return n;
}

// Within a chain the class is the residue separation less 3, at most 6: 3 gives 0, 8 gives 5, 9
// and 20 give 6. Closer residues are not counted. Atoms of different chains are in class 6
// whatever their numbers.
TEST(PszBins, PairSeparationClassesAndDistanceBins) {
  struct Case {
    float d;
    int sep;
    const char* chain2;
    int offset;  // class x 30 + bin, -1: not counted
  };
  // Distance bins include their upper edge: 0.5 is in bin 0, 0.51 in bin 1, 5.0 in bin 9 and 15.0
  // in bin 29. Beyond 15 and at exactly 0 a pair is not counted.
  const std::vector<Case> cases = {
      {15.0f, 3, "A", 0 * 30 + 29}, {15.01f, 3, "A", -1}, {0.5f, 3, "A", 0}, {0.51f, 3, "A", 1},
      {5.0f, 0, "A", -1},           {5.0f, 1, "A", -1},   {5.0f, 2, "A", -1}, {5.0f, 8, "A", 5 * 30 + 9},
      {5.0f, 9, "A", 6 * 30 + 9},   {5.0f, 20, "A", 6 * 30 + 9}, {5.0f, 1, "B", 6 * 30 + 9}, {0.0f, 5, "A", -1},
  };
  for (const auto& c : cases) {
    lk_list::atom_list list = {node("CA", 0.0f, 1), node("CA", c.d, 1 + c.sep, c.chain2)};
    auto terms = assess_routines::pair_terms(list, 15.0, 0.5, 30);
    if (c.offset < 0) {
      EXPECT_TRUE(terms.empty()) << c.d << " " << c.sep;
    } else {
      ASSERT_EQ(terms.size(), 1u) << c.d << " " << c.sep;
      EXPECT_EQ(terms[0].offset, c.offset) << c.d << " " << c.sep;
    }
  }
  // The table is indexed [type of the earlier node][type of the later node].
  std::vector<double> table(assess_routines::kPairSize, 0.0);
  // Residues 1 and 5 are 4 apart, which is class 1, and 5.0 falls in bin 9. The entry with the
  // types exchanged holds 100, so a lookup in the wrong order would be plain to see.
  lk_list::atom_list list = {node("CA", 0.0f, 1), node("CB", 5.0f, 5)};
  list[0].type = 2, list[1].type = 7;
  table[((2 * 40 + 7) * 7 + 1) * 30 + 9] = 1.25;
  table[((7 * 40 + 2) * 7 + 1) * 30 + 9] = 100.0;
  double e = 0.0;
  const int dims[4] = {40, 40, 7, 30};
  assess_routines::Calc_Pair_Energy(list, table.data(), 4, dims, 15.0, 0.5, e);
  EXPECT_DOUBLE_EQ(e, 1.25);
  // A table with another number of dimensions than 4 is answered with a hugely negative return
  // value.
  EXPECT_LT(assess_routines::Calc_Pair_Energy(list, table.data(), 3, dims, 15.0, 0.5, e), -1.0e29);
}

// The bin is half the count, rounded up, less 1: 3 neighbours give 1 and 38 give 18. Counts above
// 40 stay in the last bin, 19, and no neighbours give -1.
TEST(PszBins, SurfaceNeighbourCounts) {
  // A C-beta with c neighbours within 10 A (others far away): its bin.
  for (auto [c, bin] : std::vector<std::pair<int, int>>{{0, -1}, {1, 0}, {2, 0}, {3, 1}, {38, 18}, {39, 19},
                                                        {40, 19}, {41, 19}, {45, 19}}) {
    lk_list::atom_list list = {node("CB", 0.0f, 1)};
    for (int k = 0; k < c; ++k) list.push_back(node("CB", 1000.0f + 0.001f * k, k + 2));
    // Every neighbour ends up at 9.99, just inside the cutoff.
    for (int k = 0; k < c; ++k) list[static_cast<size_t>(k) + 1].y = 0.0f, list[static_cast<size_t>(k) + 1].x = 9.99f;
    auto bins = assess_routines::surface_bins(list, 40.0, 2.0, 20);
    EXPECT_EQ(bins[0], bin) << c;
    // The atom itself is not among its neighbours.
    EXPECT_EQ(list[0].neighbours, c);
  }
}

// ---- generator and statistics ---------------------------------------------

std::vector<std::string> refs(const std::string& kind) {
  // Returns what follows the kind on each matching line, in file order. The blank is part of the
  // match, so a kind that merely begins with the same letters is not taken. A file that cannot be
  // opened gives an empty list, which is why callers check the count first.
  std::ifstream f(kortest::data_dir() + "/psz_refs.txt");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(f, line))
    if (line.compare(0, kind.size() + 1, kind + " ") == 0) out.push_back(line.substr(kind.size() + 1));
  return out;
}

TEST(PszShuffles, GeneratorMatchesTheSubtractiveMethodAndShufflesRepeat) {
  auto lines = refs("random");
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& l : lines) {
    std::istringstream in(l);
    int seed, n;
    in >> seed >> n;
    // The state is carried through all n draws; a fresh one for each draw would not follow the
    // reference sequence.
    assess_routines::random_state s;
    // The generator changes the seed it is given, so it works on a copy and the original is kept
    // for the messages. After the draws the copy must be 1.
    int sd = seed;
    for (int i = 0; i < n; ++i) {
      double want;
      in >> want;
      EXPECT_FLOAT_EQ(assess_routines::Get_Random_Number(s, sd), static_cast<float>(want)) << seed << " " << i;
    }
    EXPECT_EQ(sd, 1);
  }
  // Shuffle i >= 1 restarts from seed -i: the same cells give the same order.
  std::vector<assess_routines::Residue_Cell> a, b;
  // Twenty different letters, so comparing the sorted result with the alphabet below proves that
  // the shuffle neither lost nor doubled a cell.
  for (char c : std::string("ACDEFGHIKLMNPQRSTVWY")) a.push_back({c, 0.0f});
  b = a;
  // Each shuffle has its own fresh state, so equal results cannot come from one having continued
  // the other's sequence.
  assess_routines::random_state s1, s2;
  assess_routines::Shuffle_Sequence(a, 5, s1);
  assess_routines::Shuffle_Sequence(b, 5, s2);
  std::string sa, sb;
  for (auto& c : a) sa += c.letter;
  for (auto& c : b) sb += c.letter;
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, "ACDEFGHIKLMNPQRSTVWY");
  // The order comes from sorting by the random keys, which stay in the cells and must rise along
  // the list.
  for (size_t i = 1; i < a.size(); ++i) EXPECT_LE(a[i - 1].key, a[i].key);
  std::string sorted = sa;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, "ACDEFGHIKLMNPQRSTVWY");
}

// The order by key is the exchange sort's, ties and all: keys all
// different, some equal, all equal, a key that is not a number.
TEST(PszShuffles, OrderByKeyIsTheExchangeSorts) {
  // The reference order. It exchanges whenever the first key is not less than the second, so ties
  // move too: equal keys a, b, c become b a c, then c a b, then c b a. A stable sort would leave
  // them as they were. A key that is not a number compares as not less and is exchanged at every
  // comparison.
  auto exchange = [](std::vector<assess_routines::Residue_Cell> c) {
    for (size_t p = 0; p + 1 < c.size(); ++p)
      for (size_t q = p + 1; q < c.size(); ++q)
        if (!(c[p].key < c[q].key)) std::swap(c[p], c[q]);
    return c;
  };
  auto letters = [](const std::vector<assess_routines::Residue_Cell>& c) {
    std::string s;
    for (const auto& x : c) s += x.letter;
    return s;
  };
  // A fixed start makes every run use the same keys.
  unsigned seed = 7;
  auto next = [&](unsigned n) {
    // Unsigned arithmetic wraps by definition. After the shift the number is below 65536, so a
    // limit of 1 << 20 leaves it unchanged.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  // Forty cells with distinct letters, counting upper and lower case apart, so the string of
  // letters identifies the order completely even when keys are equal.
  const std::string alphabet = "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy";
  // The level count limits how many different keys there can be: 1 makes all equal, 3 and 12 give
  // many ties among forty cells, and 0 chooses finely spaced keys instead.
  for (unsigned levels : {0u, 3u, 1u, 12u, 1u << 20}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<assess_routines::Residue_Cell> cells;
      for (char c : alphabet)
        cells.push_back({c, levels == 0 ? static_cast<float>(next(1u << 20)) * 1.0e-6f
                                        : static_cast<float>(next(levels)) * 0.125f});
      if (levels == 12 && round == 0) cells[5].key = std::nanf("");
      const auto want = exchange(cells);
      assess_routines::Order_By_Key(cells);
      EXPECT_EQ(letters(cells), letters(want)) << levels << " " << round;
    }
  }
}

TEST(PszShuffles, Statistics) {
  // The mean is 12 / 4 = 3 and the squared deviations add up to 4 + 1 + 0 + 9 = 14. Dividing by 3
  // and not 4 shows that the sample standard deviation is used.
  const double v[4] = {1.0, 2.0, 3.0, 6.0};
  EXPECT_DOUBLE_EQ(assess_routines::Obtain_Average(v, 4), 3.0);
  EXPECT_NEAR(assess_routines::Obtain_St_Dev(v, 4), std::sqrt(14.0 / 3.0), 1e-12);
  EXPECT_NEAR(assess_routines::Obtain_Z_Score(7.0, v, 4), 4.0 / std::sqrt(14.0 / 3.0), 1e-12);
  const double same[3] = {2.0, 2.0, 2.0};
  // Equal values have no spread to divide by, and the result is the fixed value 9999.
  EXPECT_EQ(assess_routines::Obtain_Z_Score(1.0, same, 3), 9999.0);
}

// ---- reduced lists against gemmi and numpy -----------------------------------

TEST(PszLists, VirtualGlycineCbAndCompactnessAgreeWithAnIndependentComputation) {
  Libs l;
  std::map<std::string, std::vector<std::string>> cb_refs;
  // Groups the reference lines by file name and keeps their order, because the glycines below are
  // matched to them by position.
  for (auto& line : refs("cb")) cb_refs[line.substr(0, line.find(' '))].push_back(line.substr(line.find(' ') + 1));
  auto comp = refs("compactness");
  ASSERT_EQ(comp.size(), 3u);
  for (const auto& c : comp) {
    std::istringstream in(c);
    std::string file;
    double want;
    in >> file >> want;
    auto m = load(l, {file});
    lk_list::atom_list list;
    ASSERT_TRUE(lk_list::Read_PDB_File_1(*m->mdl, *l.libs, '_', list));
    ASSERT_TRUE(lk_list::Insert_CB_GLY(list));
    // Every glycine has one new C-beta right after its O.
    size_t checked = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      if (list[k].letter != 'G' || list[k].atom_name != "CB") continue;
      ASSERT_GT(k, 0u);
      EXPECT_EQ(list[k - 1].atom_name, "O");
      // The n-th glycine is compared with the n-th reference line. A glycine too many makes at()
      // throw; one too few shows in the count after the loop. The residue number serves only the
      // messages.
      const auto& want_line = cb_refs[file].at(checked++);
      std::istringstream w(want_line);
      int resnum;
      double x, y, z;
      w >> resnum >> x >> y >> z;
      EXPECT_NEAR(list[k].x, x, 2e-3) << file << " " << resnum;
      EXPECT_NEAR(list[k].y, y, 2e-3) << file << " " << resnum;
      EXPECT_NEAR(list[k].z, z, 2e-3) << file << " " << resnum;
      // Its distance to C-alpha is the C-alpha to C distance.
      const Atom_Node *ca = nullptr, *cc = nullptr;
      for (auto& n : list)
        if (n.res_number == list[k].res_number) {
          if (n.atom_name == "CA") ca = &n;
          if (n.atom_name == "C") cc = &n;
        }
      ASSERT_TRUE(ca && cc);
      EXPECT_NEAR(lk_list::node_distance(*ca, list[k]), lk_list::node_distance(*ca, *cc), 1e-4);
    }
    EXPECT_EQ(checked, cb_refs[file].size()) << file;
    // Changes the list in place, so it has to follow the checks that look for the O, CA and C
    // atoms.
    lk_list::Remove_Atom(list, {"CA", "CB"});
    EXPECT_NEAR(assess_routines::Calc_Compactness(list), want, 1e-5 * want) << file;
  }
}

// ---- whole assessments -----------------------------------------------------

TEST(PszAssess, ReportsAndRepeatsItsScore) {
  Libs l;
  auto m = load(l, {"d1lfma_.pdb.gz"});
  kortest::LogCapture cap;
  psz_result r1{}, r2{};
  ASSERT_EQ(run(*m, l, r1), 0) << last_error();
  ASSERT_EQ(run(*m, l, r2), 0);
  // Exact equality is meant: the shuffles restart from fixed seeds, so a second run has to
  // reproduce the same numbers.
  EXPECT_EQ(r1.score, r2.score);
  EXPECT_EQ(r1.combined_z, r2.combined_z);
  EXPECT_GT(r1.score, 0.99f);       // 1 - cos(0.4) ^ ((C + 0.4) / exp(z)), with z well below 0:
  EXPECT_LT(r1.combined_z, -2.0f);  // a native structure fits its own sequence
  const std::string log = cap.joined();
  for (const char* row : {">> Model assessment by PSZ potential\n\n", "Surface library          : ",
                          "Chain identifier         : _\n", "% sequence identity      :    40.000000\n",
                          "Sequence length          : ", "Compactness              : ", "Z score (combined)       : ",
                          "PSZ score                : "})
    EXPECT_NE(log.find(row), std::string::npos) << row;
  // The number is right-aligned in 12 columns; with three digits that is 9 blanks in front. The
  // reference line is a 14-character file name, a blank and the length.
  std::string length_row = "Sequence length          : ";
  for (auto& line : refs("length"))
    if (line.compare(0, 14, "d1lfma_.pdb.gz") == 0) length_row += std::string(12 - 3, ' ') + line.substr(15) + "\n";
  EXPECT_NE(log.find(length_row), std::string::npos) << log;
  // Shuffled and combined energies are consistent with the native ones.
  EXPECT_NEAR(r1.compactness, 0.53882662f, 1e-5);
}

// The installation's calibration brings the z-score to the sigmoid's scale:
// the score is the sigmoid of the calibrated z-score, which the report
// shows; the shipped calibration leaves a native below 1; bad files are
// refused.
TEST(PszAssess, CalibratedZScore) {
  Libs l;
  auto m = load(l, {"d1lfma_.pdb.gz"});
  kortest::LogCapture cap;
  assess_routines::psz_calibration cal;
  // The comment and the blank line are skipped, and the keys need not come in a fixed order.
  kortest::TempFile good("# comment\nSCALE 0.25\n\nLENGTH_POWER 0.5\nSHIFT -1\n");
  ASSERT_EQ(assess_routines::Read_PSZ_Calibration(good.path().c_str(), cal), 0);
  EXPECT_EQ(cal.scale, 0.25);
  EXPECT_EQ(cal.length_power, 0.5);
  EXPECT_EQ(cal.shift, -1.0);
  psz_result r{};
  ASSERT_EQ(PSZ_Assess(*m->mdl, *l.libs, kSurf.c_str(), kPair.c_str(), "_", -999.0, &r, cal), 0);
  int n = 0;
  for (auto& line : refs("length"))
    if (line.compare(0, 14, "d1lfma_.pdb.gz") == 0) n = std::stoi(line.substr(15));
  ASSERT_GT(n, 0);
  // The calibrated value is scale * z * (100 / n) ^ power + shift, and combined_z itself stays
  // uncalibrated. For z = -4 and n = 400 it would be 0.25 * -4 * 0.5 - 1 = -1.5.
  const double s = 0.4, z = 0.25 * r.combined_z * std::sqrt(100.0 / n) - 1.0;
  EXPECT_NEAR(r.score, 1.0 - std::pow(std::cos(s), (r.compactness + s) / std::exp(z)), 1e-5);
  EXPECT_NE(cap.joined().find("Z score (calibrated)     : "), std::string::npos);
  assess_routines::psz_calibration shipped;
  ASSERT_EQ(assess_routines::Read_PSZ_Calibration((kortest::source_dir() + "/korlib/psz.lib").c_str(), shipped), 0);
  ASSERT_EQ(PSZ_Assess(*m->mdl, *l.libs, kSurf.c_str(), kPair.c_str(), "_", -999.0, &r, shipped), 0);
  EXPECT_GT(r.score, 0.5f);
  EXPECT_LT(r.score, 0.9999f);
  // In turn: no value, a word for a number, an unknown key, a value that is not finite, and a
  // second value on the line.
  for (const char* bad : {"SCALE\n", "SCALE x\n", "WIDTH 2\n", "SCALE nan\n", "SCALE 0.2 0.3\n"}) {
    kortest::TempFile f(bad);
    EXPECT_EQ(assess_routines::Read_PSZ_Calibration(f.path().c_str(), cal), 1) << bad;
  }
  EXPECT_EQ(assess_routines::Read_PSZ_Calibration("/nonexistent/psz.lib", cal), 1);
}

TEST(PszAssess, SequenceIdentityDecidesTheScoreRange) {
  Libs l;
  auto m = load(l, {"d1lfma_.pdb.gz"});
  psz_result r{};
  // Zero identity is accepted and simply gives the score 0. The range includes both ends, so 100
  // is accepted as well.
  m->mdl->seq_id = 0.0f;
  ASSERT_EQ(run(*m, l, r), 0);
  EXPECT_EQ(r.score, 0.0f);
  m->mdl->seq_id = 100.0f;
  EXPECT_EQ(run(*m, l, r), 0);
  for (float bad : {-999.0f, 100.5f}) {
    m->mdl->seq_id = bad;
    // A marker value: a refused call must leave the result as it was.
    r.score = 7.0f;
    kor_error_clear();
    EXPECT_EQ(run(*m, l, r), 1);
    EXPECT_EQ(r.score, 7.0f);
    // The message shows the value with three decimals, so 100.5 has to appear as 100.500.
    std::ostringstream want;
    want << "Sequence identity " << std::fixed << std::setprecision(3) << bad << " out of range";
    EXPECT_NE(last_error().find(want.str()), std::string::npos) << last_error();
  }
}

TEST(PszAssess, ChainsWithoutWhatTheAssessmentNeedsAreErrors) {
  Libs l;
  struct Case {
    std::string pdb, error;
  };
  // An alanine and a glycine without O. The virtual C-beta is inserted after the glycine's O, so
  // it cannot be made here.
  const std::string gly_no_o =
      "ATOM      1  N   ALA A   1       0.000   0.000   0.000\n"
      "ATOM      2  CA  ALA A   1       1.458   0.000   0.000\n"
      "ATOM      3  C   ALA A   1       2.009   1.420   0.000\n"
      "ATOM      4  CB  ALA A   1       1.988  -0.773  -1.199\n"
      "ATOM      5  N   GLY A   2       3.300   1.600   0.000\n"
      "ATOM      6  CA  GLY A   2       3.900   2.900   0.000\n"
      "ATOM      7  C   GLY A   2       5.400   2.800   0.000\n";
  const std::vector<Case> cases = {
      {"HETATM    1  O   HOH W   1       0.000   0.000   0.000\n", "no standard amino acids"},
      {"ATOM      1  P     A B   1       0.000   0.000   0.000\n", "no standard amino acids"},
      {gly_no_o, "cannot create virtual CB for Glycine # 2"},
      {gly_no_o.substr(0, gly_no_o.find("ATOM      5")), "at least 2 are needed"},
  };
  for (const auto& c : cases) {
    kortest::TempFile f(c.pdb, "kortest_XXXXXX.pdb");
    auto m = load(l, {f.path()});
    psz_result r{};
    kor_error_clear();
    EXPECT_EQ(run(*m, l, r), 1) << c.error;
    EXPECT_NE(last_error().find(c.error), std::string::npos) << last_error();
  }
  // Missing or short tables.
  auto m = load(l, {"d1lfma_.pdb.gz"});
  std::string text;
  {
    std::ifstream in(kSurf);
    std::string line;
    // A hundred lines hold at most 100 of the 400 values, so the reader must report that the file
    // ends early.
    for (int i = 0; i < 100 && std::getline(in, line); ++i) text += line + "\n";
  }
  kortest::TempFile shortsurf(text);
  psz_result r{};
  EXPECT_EQ(PSZ_Assess(*m->mdl, *l.libs, shortsurf.path().c_str(), kPair.c_str(), "_", -1.0, &r), 1);
  EXPECT_NE(last_error().find("ends after"), std::string::npos);
  EXPECT_EQ(PSZ_Assess(*m->mdl, *l.libs, kSurf.c_str(), "/nonexistent", "_", -1.0, &r), 1);
}

TEST(PszAssess, OnlyTheFirstChainIsAssessed) {
  Libs l;
  auto one = load(l, {"d1lfma_.pdb.gz"});
  auto two = load(l, {"d1lfma_.pdb.gz", "1znf.pdb"});  // two segments: the first counts
  psz_result a{}, b{};
  ASSERT_EQ(run(*one, l, a), 0);
  ASSERT_EQ(run(*two, l, b), 0);
  // Compared exactly, since a single pair or neighbour counted from the second segment would
  // change the energies.
  EXPECT_EQ(a.score, b.score);
  EXPECT_EQ(a.pair_energy, b.pair_energy);
}

TEST(PszAssess, ExportedEntries) {
  Libs l;
  auto m = load(l, {"d1lfma_.pdb.gz"});
  // Both start at values that tell the outcomes apart: the first call must turn ierr to 0 and
  // leave the score alone.
  int ierr = 1;
  float score = -1.0f;
  kor_assess_model(m->mdl, l.libs, "", &score, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(score, -1.0f);
  // The method's name is case-sensitive, so lower case is refused.
  kor_assess_model(m->mdl, l.libs, "psz", &score, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(last_error().find("Only \"PSZ\" is acceptable for assess_method"), std::string::npos);
}

}  // namespace

namespace {

// The structures of the shared data: the native's combined z-score lies below
// those of its two decoys (psz_decoys.h) for every chain of 50 residues or
// more and for nine in ten of the small zinc-finger domains as well.
TEST(PszSharedData, NativesScoreBelowTheirDecoys) {
  const std::string shared = kortest::shared_data_dir();
  if (shared.empty()) GTEST_SKIP() << "shared/data is not beside the project";
  Libs l;
  const int gly = atom_residue_routines::istr2int("GLY", *l.libs);
  int n = 0, first = 0, below_shuffled = 0, below_perturbed = 0, large = 0, large_first = 0;
  std::string report;
  for (const char* family : {"cytochromes", "trypsins", "ldh", "zincfingers"}) {
    GDir* dir = g_dir_open((shared + "/structures/" + family).c_str(), 0, nullptr);
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    // GLib owns the returned name, so it is copied into a string before the next read or the
    // close. The directory's order is unspecified, and the sort below makes the report repeatable.
    while (const char* f = g_dir_read_name(dir))
      if (g_str_has_suffix(f, ".pdb") || g_str_has_suffix(f, ".pdb.gz") || g_str_has_suffix(f, ".ent.gz"))
        names.push_back(f);
    g_dir_close(dir);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string path = shared + "/structures/" + family + "/" + name;
      psz_result native{}, shuffled{}, perturbed{};
      auto m = load(l, {path});
      // A structure that cannot be assessed is passed over, whereas a decoy of one that can must
      // succeed. The minimum counts at the end keep too many from being passed over unnoticed.
      if (run(*m, l, native) != 0) continue;
      // Each decoy starts from a fresh load because the helpers change the model in place; reusing
      // the native would mix the two changes.
      auto s = load(l, {path});
      kortest::shuffle_sequence(*s->mdl, gly, 11);
      ASSERT_EQ(run(*s, l, shuffled), 0) << name;
      auto p = load(l, {path});
      kortest::perturb_coordinates(*p->mdl, 4.0f, 12);
      ASSERT_EQ(run(*p, l, perturbed), 0) << name;
      ++n;
      // The comparison adds 1 or 0. A lower z-score is the better one, and a tie counts against
      // the native.
      below_shuffled += native.combined_z < shuffled.combined_z;
      below_perturbed += native.combined_z < perturbed.combined_z;
      const bool ranks_first = native.combined_z < shuffled.combined_z && native.combined_z < perturbed.combined_z;
      first += ranks_first;
      // The comma keeps both increments under the condition, so large_first never counts a chain
      // of fewer than 50 residues.
      if (m->mdl->seq.nres >= 50) ++large, large_first += ranks_first;
      report += std::string(family) + "/" + name + ": " + std::to_string(native.combined_z) + " " +
                std::to_string(shuffled.combined_z) + " " + std::to_string(perturbed.combined_z) + "\n";
    }
  }
  // Printed before the checks, so the z-scores can be read when the test passes too.
  std::printf("%s%d natives: %d below the shuffled decoy, %d below the perturbed decoy, %d first\n",
              report.c_str(), n, below_shuffled, below_perturbed, first);
  // Without these minimums the comparisons below would pass on an empty set, since 0 equals 0.
  EXPECT_GE(n, 50);
  EXPECT_GE(large, 35);
  EXPECT_EQ(large_first, large) << report;
  // The share is taken over all natives assessed, large ones included: of 60, at least 54 must
  // rank first.
  EXPECT_GE(first, 0.9 * n) << report;
}

}  // namespace
