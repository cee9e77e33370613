// Weighted pair-group average clustering, the clusters of a cut, the tree
// drawings and the dendrogram command.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cluster/dendrogram_module.h"
#include "file_support.h"
#include "memory/memory_alignment.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "test_support.h"

using dendrogram_module::size_clusters;
using dendrogram_module::wpga;
using kortest::LogCapture;
using kortest::message_numbers;

namespace {

struct tree {
  std::vector<int32_t> pairs;
  std::vector<float> levels;
};

tree cluster(std::vector<float> d, int m) {
  tree t{std::vector<int32_t>(2 * static_cast<size_t>(std::max(m, 1))), std::vector<float>(static_cast<size_t>(std::max(m, 1)))};
  std::vector<float> work(static_cast<size_t>(std::max(m, 1)));
  wpga(d.data(), m, m, t.pairs.data(), t.levels.data(), work.data());
  return t;
}

// The clusters of a cut as lists of members, largest first.
std::vector<std::vector<int>> cut(const tree& t, int n, float c) {
  std::vector<int32_t> sizes(static_cast<size_t>(n)), members(static_cast<size_t>(n * n));
  int ncl = -1;
  size_clusters(n, c, ncl, sizes.data(), members.data(), t.levels.data(), t.pairs.data());
  std::vector<std::vector<int>> out;
  for (int l = 0; l < ncl; ++l)
    out.emplace_back(members.begin() + l * n, members.begin() + l * n + sizes[static_cast<size_t>(l)]);
  return out;
}

std::vector<float> matrix(int n, std::initializer_list<std::tuple<int, int, float>> entries, float other) {
  std::vector<float> d(static_cast<size_t>(n * n), other);
  for (int i = 0; i < n; ++i) d[static_cast<size_t>(i * n + i)] = 0.0f;
  for (auto [a, b, v] : entries) d[static_cast<size_t>((a - 1) + n * (b - 1))] = d[static_cast<size_t>((b - 1) + n * (a - 1))] = v;
  return d;
}

using lists = std::vector<std::vector<int>>;

}  // namespace

TEST(Dendrogram, TwoPairsThenOneClusterAndTheirCuts) {
  const tree t = cluster(matrix(4, {{1, 2, 1.0f}, {3, 4, 2.0f}}, 5.0f), 4);
  EXPECT_EQ(t.pairs, (std::vector<int32_t>{1, 2, 3, 4, 1, 3, 0, 0}));
  EXPECT_EQ(t.levels[0], 1.0f);
  EXPECT_EQ(t.levels[1], 2.0f);
  EXPECT_EQ(t.levels[2], 5.0f);
  EXPECT_EQ(cut(t, 4, 3.0f), (lists{{1, 2}, {3, 4}}));
  EXPECT_EQ(cut(t, 4, 5.0f), (lists{{1, 2}, {3, 4}}));
  EXPECT_EQ(cut(t, 4, 5.5f), (lists{{1, 2, 3, 4}}));
  EXPECT_EQ(cut(t, 4, 1.0f), (lists{{1}, {2}, {3}, {4}}));
}

TEST(Dendrogram, SmallCasesTiesAndTheUnstableSizeOrder) {
  const tree two = cluster({0.0f, 0.7f, 0.7f, 0.0f}, 2);
  EXPECT_EQ(two.pairs[0], 1);
  EXPECT_EQ(two.pairs[1], 2);
  EXPECT_EQ(two.levels[0], 0.7f);
  const tree one = cluster({0.0f}, 1);
  EXPECT_EQ(cut(one, 1, 1.0f), (lists{{1}}));
  // Equal distances: the lowest-numbered neighbour is the nearest.
  const tree eq = cluster(matrix(3, {}, 1.0f), 3);
  EXPECT_EQ(eq.pairs[0], 1);
  EXPECT_EQ(eq.pairs[1], 2);
  // Sizes 1, 2, 1, 2 for clusters named 1, 2, 4, 5 (items 2+3 and 5+6):
  // the exchanges give 2, 5, 4, 1.
  const tree t = cluster(matrix(6, {{2, 3, 0.1f}, {5, 6, 0.1f}}, 9.0f), 6);
  EXPECT_EQ(cut(t, 6, 1.0f), (lists{{2, 3}, {5, 6}, {4}, {1}}));
}

// A matrix that is not symmetric still gives m - 1 merges.
TEST(Dendrogram, AnAsymmetricMatrixStillEnds) {
  std::vector<float> d = {0.0f, 1.0f, 3.0f, 2.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f};
  const tree t = cluster(d, 3);
  EXPECT_LT(t.pairs[0], t.pairs[1]);
  EXPECT_LT(t.pairs[2], t.pairs[3]);
  EXPECT_EQ(cut(t, 3, 1.0e36f).size(), 1u);
}

// ---- tree drawings -----------------------------------------------------------

namespace {

// An alignment whose entries carry the codes (and nothing else).
struct coded {
  kortest::Initialized initialized;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  explicit coded(std::vector<std::string> codes) {
    aln->nseq = static_cast<int>(codes.size());
    if (aln->nseq > aln->maxseq) alloc_routines::amaxalignment(*aln);
    for (int i = 1; i <= aln->nseq; ++i) aln->alnseq(i).code = codes[static_cast<size_t>(i - 1)];
  }
  ~coded() { memory_alignment::free_alignment(aln); }
};

const std::vector<int32_t> kPairs4 = {1, 2, 3, 4, 1, 3};
const std::vector<float> kLevels4 = {1.0f, 2.0f, 5.0f};

}  // namespace

// The four-item tree, byte for byte, to the run log and to a file.
TEST(TreeDrawing, FourItemsToTheLogAndToAFile) {
  const std::string want = kortest::read_file(kortest::data_dir() + "/cluster/tree4.txt");
  coded c({"alpha", "beta", "gamma", "delta"});
  int ierr = -1;
  {
    LogCapture cap;
    dendrogram_module::prndnd(kPairs4.data(), kLevels4.data(), *c.aln, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(cap.joined(), want + "\n\n\n");  // the closing text gives two line breaks
  }
  kortest::ScratchDir dir;
  dendrogram_module::prndnd_qa(dir / "tree", kPairs4.data(), kLevels4.data(), *c.aln, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kortest::read_file(dir / "tree"), want + "\n\n");
}

// Labels: a blank code shows the item number, a long code its first ten
// characters, leading blanks stay.
TEST(TreeDrawing, Labels) {
  coded c({"", "ABCDEFGHIJKLMNOP", "  gamma", "delta"});
  LogCapture cap;
  int ierr = -1;
  dendrogram_module::prndnd(kPairs4.data(), kLevels4.data(), *c.aln, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_GE(cap.lines().size(), 7u);
  EXPECT_EQ(cap.lines()[0].substr(67), "          1     1.0000");
  EXPECT_EQ(cap.lines()[2].substr(67), " ABCDEFGHIJ     5.0000");
  EXPECT_EQ(cap.lines()[4].substr(67), "   gamma        2.0000");
}

// One item: message 247 and the flag, no file; two items or equal levels:
// nothing drawn, the flag clear (message 353 from three items on).
TEST(TreeDrawing, TooFewItemsAndEqualLevels) {
  kortest::ScratchDir dir;
  struct {
    std::vector<std::string> codes;
    std::vector<int32_t> pairs;
    std::vector<float> levels;
    int ierr;
    std::vector<int> messages;
  } cases[] = {
      {{"a"}, {0, 0}, {0.0f}, 1, {247}},
      {{"a", "b"}, {1, 2}, {0.5f}, 0, {}},
      {{"a", "b", "c"}, {1, 2, 1, 3}, {2.0f, 2.0f}, 0, {353}},
  };
  for (auto& k : cases) {
    coded c(k.codes);
    LogCapture cap;
    int ierr = -1;
    dendrogram_module::prndnd_qa(dir / "tree", k.pairs.data(), k.levels.data(), *c.aln, ierr);
    EXPECT_EQ(ierr, k.ierr) << k.codes.size();
    EXPECT_EQ(message_numbers(cap, "prndnd_qa"), k.messages) << k.codes.size();
    EXPECT_FALSE(kortest::exists(dir / "tree")) << k.codes.size();
    cap.clear();
    dendrogram_module::prndnd(k.pairs.data(), k.levels.data(), *c.aln, ierr);
    EXPECT_EQ(ierr, k.ierr);
    EXPECT_EQ(cap.lines().size(), k.messages.size()) << cap.joined();
  }
}

// ---- the dendrogram command ----------------------------------------------------

namespace {

const char kMatrix4[] =
    "   4\n"
    "alpha         0.0000    1.0000    5.0000    5.0000\n"
    "beta          1.0000    0.0000    5.0000    5.0000\n"
    "gamma         5.0000    5.0000    0.0000    2.0000\n"
    "delta         5.0000    5.0000    2.0000    0.0000\n";

struct run {
  int ierr = -1;
  std::string log;
  std::vector<int> messages;   // of the command
  std::vector<int> printer;    // of the tree printer
};

run dendrogram_of(const std::string& contents, float cut) {
  kortest::Initialized initialized;
  kortest::TempFile f(contents);
  LogCapture cap;
  run r;
  dendrogram_module::dendrogram(f.path(), cut, r.ierr);
  r.log = cap.joined();
  r.messages = message_numbers(cap, "dendrogram");
  r.printer = message_numbers(cap, "prndnd");
  return r;
}

}  // namespace

TEST(DendrogramCommand, FourEntriesWithAndWithoutACut) {
  const std::string head = "\n\nWeighted pair-group average clustering based on a distance matrix:\n\n\n";
  const std::string tree = kortest::read_file(kortest::data_dir() + "/cluster/tree4.txt") + "\n\n\n";
  const run none = dendrogram_of(kMatrix4, 0.0f);
  EXPECT_EQ(none.ierr, 0);
  EXPECT_EQ(none.log, head + tree);
  const run cut = dendrogram_of(kMatrix4, 3.0f);
  EXPECT_EQ(cut.ierr, 0);
  EXPECT_EQ(cut.log, head + tree +
                         "CLUSTER_CUT             :     3.00\n"
                         "Total number of clusters:      2\n"
                         "Members of all clusters are listed next, from large to small. \n\n"
                         "Codes of the members of cluster i, its size  :      1     2\n"
                         "alpha      beta\n"
                         "\nIndices of the members of cluster i, its size:      1     2\n"
                         "    1    2\n"
                         "\n"
                         "Codes of the members of cluster i, its size  :      2     2\n"
                         "gamma      delta\n"
                         "\nIndices of the members of cluster i, its size:      2     2\n"
                         "    3    4\n"
                         "\n");
}

// Two entries: no drawing, the listing follows. One entry is refused before
// anything is logged (the tree printer would find nothing to merge).
// Codes lose their leading blanks in the listing. Rows may run on past
// 32768 characters and end without a line feed.
TEST(DendrogramCommand, SmallMatricesAndCodes) {
  const run two = dendrogram_of("2\n   one    0 3\ntwo       3 0", 5.0f);
  EXPECT_EQ(two.ierr, 0);
  EXPECT_NE(two.log.find("Total number of clusters:      1\n"), std::string::npos) << two.log;
  EXPECT_NE(two.log.find("\none        two\n"), std::string::npos) << two.log;
  EXPECT_EQ(two.log.find("+----+"), std::string::npos);
  const run one = dendrogram_of("1\nonly      0.0\n", 1.0f);
  EXPECT_EQ(one.ierr, 1);
  EXPECT_EQ(one.messages, std::vector<int>{765});
  EXPECT_EQ(one.log.find("Weighted pair-group"), std::string::npos);
  std::string wide = "2\na         0" + std::string(40000, ' ') + " 7\nb         7 0\n";
  const run w = dendrogram_of(wide, 8.0f);
  EXPECT_EQ(w.ierr, 0) << w.log;
  EXPECT_NE(w.log.find("Total number of clusters:      1"), std::string::npos);
}

// Faulty files are refused before anything is logged: the message names
// the fault.
TEST(DendrogramCommand, FaultyMatricesAreRefused) {
  struct {
    const char* what;
    std::string contents;
    int message;
  } cases[] = {
      {"empty file", "", 261},
      {"fewer rows", "3\na         0.0000 1.0000 2.0000\nb         1.0000 0.0000 3.0000\n", 261},
      {"no count", "four\n", 90},
      {"real count", "2.5\na         0 1\nb         1 0\n", 90},
      {"zero count", "0\n", 91},
      {"count beyond the limit", "50000\n", 91},
      {"count beyond the file", "3000\na         0 1\n", 92},
      {"missing number", "2\na         0 1\nb         1.000\n", 93},
      {"unreadable number", "2\na         0 x\nb         1 0\n", 93},
      {"not a number", "2\na         0 nan\nb         nan 0\n", 93},
      {"too large", "2\na         0 1e36\nb         1e36 0\n", 94},
      {"asymmetric", "3\na         0 1 2\nb         1 0 3\nc         2 3.5 0\n", 95},
      {"a negative distance", "3\na         0 -1 2\nb         -1 0 3\nc         2 3 0\n", 763},
      {"a negative diagonal", "2\na         -0.5 1\nb         1 0\n", 763},
  };
  for (auto& k : cases) {
    const run r = dendrogram_of(k.contents, 1.0f);
    EXPECT_EQ(r.ierr, 1) << k.what;
    EXPECT_EQ(r.messages, std::vector<int>{k.message}) << k.what << "\n" << r.log;
    EXPECT_EQ(r.log.find("Weighted pair-group"), std::string::npos) << k.what;
  }
  LogCapture cap;
  int ierr = -1;
  dendrogram_module::dendrogram("/nonexistent/matrix.mat", 1.0f, ierr);
  EXPECT_EQ(ierr, 1);
}

// ---- against an independent weighted linkage -----------------------------------

namespace {

// The labelled matrix file's distances (column j holds row j of the file).
std::vector<float> read_matrix(const std::string& path, int& n) {
  std::istringstream s(kortest::read_file(path));
  std::string line;
  std::getline(s, line);
  n = std::stoi(line);
  std::vector<float> d;
  while (std::getline(s, line)) {
    std::istringstream row(line.substr(10));
    float v;
    while (row >> v) d.push_back(v);
  }
  return d;
}

}  // namespace

// The C-alpha RMSDs of 14 lactate and malate dehydrogenase chains (computed
// by tests/tools/cluster_references.py with gemmi and numpy): the merges
// join the clusters that scipy's weighted linkage joins, at its heights.
TEST(Dendrogram, MergesEqualAnIndependentWeightedLinkage) {
  const std::string matrix = kortest::data_dir() + "/cluster/ldh_rmsd.mat";
  kortest::ScratchDir dir;
  const int rc = kortest::run_tool(
      {kortest::system_python(), kortest::source_dir() + "/tests/tools/cluster_references.py", "linkage", matrix, dir / "ref"});
  if (rc == 77) GTEST_SKIP() << "numpy, scipy or gemmi is not installed";
  ASSERT_EQ(rc, 0);
  int n = 0;
  std::vector<float> d = read_matrix(matrix, n);
  ASSERT_EQ(d.size(), static_cast<size_t>(n * n));
  const tree t = cluster(d, n);
  // Our merges as (sorted members of the joined cluster, level).
  std::vector<std::vector<int>> members(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) members[static_cast<size_t>(i)] = {i};
  std::map<std::vector<int>, float> ours;
  for (int k = 0; k < n - 1; ++k) {
    auto& a = members[static_cast<size_t>(t.pairs[2 * k])];
    auto& b = members[static_cast<size_t>(t.pairs[2 * k + 1])];
    a.insert(a.end(), b.begin(), b.end());
    b.clear();
    std::sort(a.begin(), a.end());
    ours[a] = t.levels[static_cast<size_t>(k)];
  }
  std::istringstream ref(kortest::read_file(dir / "ref"));
  std::string line;
  int merges = 0;
  while (std::getline(ref, line)) {
    std::istringstream f(line);
    double height;
    f >> height;
    std::vector<int> joined;
    int item;
    while (f >> item) joined.push_back(item);
    ++merges;
    ASSERT_EQ(ours.count(joined), 1u) << line;
    EXPECT_NEAR(ours[joined], height, 2e-5 * height) << line;
  }
  EXPECT_EQ(merges, n - 1);
}
