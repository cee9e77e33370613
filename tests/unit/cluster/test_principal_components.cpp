// Principal coordinates of labelled distance matrix files.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "commands/cluster/principal_components_module.h"
#include "file_support.h"
#include "routines/text/file_routines.h"
#include "test_support.h"

using kortest::LogCapture;

namespace {

struct run {
  int ierr = -1;
  std::vector<std::string> log;
  std::string coordinates;  // the file, "" when it was not written
  bool written = false;
};

run coordinates_of(const std::string& matrix, const std::string& out_name = "coords") {
  kortest::TempFile in(matrix);
  kortest::ScratchDir dir;
  const std::string out = out_name.find('/') == std::string::npos ? dir / out_name : out_name;
  run r;
  LogCapture cap;
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf(fh, in.path(), "r", ierr);
  EXPECT_EQ(ierr, 0);
  principal_components_module::principal_components(fh, out, 2, r.ierr);
  file_routines::closef(fh, ierr);
  r.log = cap.lines();
  r.written = kortest::exists(out);
  if (r.written) r.coordinates = kortest::read_file(out);
  return r;
}

// The report line that starts with the text, "" when there is none.
std::string line_starting(const run& r, const std::string& start) {
  for (const std::string& l : r.log)
    if (l.compare(0, start.size(), start) == 0) return l;
  return "";
}

// The numbers of row i of the matrix block under the title.
std::vector<float> numbers_of(const std::string& text);
std::vector<float> matrix_row(const run& r, const std::string& title, int i) {
  for (size_t k = 0; k + 1 + static_cast<size_t>(i) < r.log.size(); ++k)
    if (r.log[k] == title) return numbers_of(r.log[k + 1 + static_cast<size_t>(i)]);
  return {};
}

std::vector<float> numbers_of(const std::string& text) {
  std::istringstream s(text);
  std::vector<float> v;
  float x;
  while (s >> x) v.push_back(x);
  return v;
}

}  // namespace

// Two entries at distance 2: eigenvalues 2 and 0, coordinates -1 and 1 (in
// the order of the eigenvector's signs) and 0.
TEST(PrincipalCoordinates, TwoEntries) {
  const run r = coordinates_of("2\none       0 2\ntwo       2 0\n");
  ASSERT_EQ(r.ierr, 0);
  EXPECT_EQ(line_starting(r, "   #"), "   #        Eigenvalue Fract.of variance  Cumul.fract.var.");
  EXPECT_EQ(line_starting(r, "   1  "), "   1          2.000000          1.000000          1.000000");
  EXPECT_EQ(line_starting(r, "   2  "), "   2          0.000000          0.000000          1.000000");
  ASSERT_TRUE(r.written);
  const std::string head = "#COLUMNS N S N N\n#  # LABEL         COORDINATES\n";
  ASSERT_EQ(r.coordinates.substr(0, head.size()), head);
  const std::string one = "   1 'one       ' ", two = "   2 'two       ' ";
  const bool first_negative = r.coordinates.find(one + "   -1.0000    0.0000\n") != std::string::npos;
  EXPECT_EQ(r.coordinates, head + one + (first_negative ? "   -1.0000" : "    1.0000") + "    0.0000\n" + two +
                               (first_negative ? "    1.0000" : "   -1.0000") + "    0.0000\n");
  // The report's coordinate lines are the file's lines.
  EXPECT_EQ(line_starting(r, one) + "\n", r.coordinates.substr(head.size(), one.size() + 21));
  // Recreated distance 2, difference 0.
  EXPECT_EQ(matrix_row(r, "\nDistance matrix recreated from the lower dim.space:", 1), (std::vector<float>{1, 0, 2}));
  EXPECT_EQ(matrix_row(r, "\nDifference between the two matrices:", 2), (std::vector<float>{2, 0, 0}));
}

// Distances that break the triangle inequality: a negative eigenvalue takes
// no part in the coordinates; shares and cumulative shares of the sum.
TEST(PrincipalCoordinates, ANegativeEigenvalue) {
  const run r = coordinates_of("3\na         0 1 1\nb         1 0 3\nc         1 3 0\n");
  ASSERT_EQ(r.ierr, 0);
  const float want[3][3] = {{4.5f, 1.227273f, 1.227273f}, {0.0f, 0.0f, 1.227273f}, {-0.833333f, -0.227273f, 1.0f}};
  for (int k = 0; k < 3; ++k) {
    const std::vector<float> v = numbers_of(line_starting(r, "   " + std::to_string(k + 1) + "  "));
    ASSERT_EQ(v.size(), 4u) << k;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v[static_cast<size_t>(c + 1)], want[k][c], 2e-6) << k << " " << c;
  }
  // The recreated b-c distance is 2 * sqrt(4.5) / sqrt(2) = 3, a-b is 1.5.
  const std::vector<float> b = matrix_row(r, "\nDistance matrix recreated from the lower dim.space:", 2);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_NEAR(b[1], 1.5f, 1e-3);
  EXPECT_NEAR(b[3], 3.0f, 1e-3);
}

// Comment lines are skipped before the count and between rows; labels keep
// their blanks; numbers past the n-th are ignored; every distance zero
// gives zero shares.
TEST(PrincipalCoordinates, LayoutOfTheFile) {
  const run r = coordinates_of("# a comment\n 2 \n  left    0 0 9\n# between\n    right 0 0\n");
  ASSERT_EQ(r.ierr, 0);
  EXPECT_NE(r.coordinates.find("   1 '  left    ' "), std::string::npos) << r.coordinates;
  EXPECT_NE(r.coordinates.find("   2 '    right ' "), std::string::npos) << r.coordinates;
  EXPECT_EQ(line_starting(r, "   1  "), "   1          0.000000          0.000000          0.000000");
}

// Faulty files: the flag, no coordinates file, no report.
TEST(PrincipalCoordinates, FaultyFilesAreRefused) {
  const struct {
    const char* what;
    const char* matrix;
  } cases[] = {
      {"two integers on the count line", "2 2\na         0 1\nb         1 0\n"},
      {"a count that is no number", "two\na         0 1\nb         1 0\n"},
      {"one entry for two dimensions", "1\na         0\n"},
      {"a count beyond the file", "900\na         0 1\n"},
      {"an empty line between rows", "2\na         0 1\n\nb         1 0\n"},
      {"a short row", "2\na         0 1\nb         1\n"},
      {"a label of eleven characters", "2\nabcdefghijk 0 1\nb           1 0\n"},
      {"a tab between numbers", "2\na         0\t1\nb         1 0\n"},
      {"the end before the last row", "2\na         0.0000 1.0000\n"},
      {"not a number", "2\na         0 nan\nb         nan 0\n"},
      {"a square beyond the reals", "2\na         0 1e30\nb         1e30 0\n"},
      {"a negative distance", "3\na         0 -1 2\nb         -1 0 3\nc         2 3 0\n"},
  };
  for (const auto& k : cases) {
    const run r = coordinates_of(k.matrix);
    EXPECT_EQ(r.ierr, 1) << k.what;
    EXPECT_FALSE(r.written) << k.what;
    EXPECT_EQ(line_starting(r, "   #"), "") << k.what;
  }
}

// A matrix that is not symmetric is used with a warning naming the first
// pair that differs; a symmetric one draws none.
TEST(PrincipalCoordinates, AnAsymmetricMatrixIsNamed) {
  const auto warned = [](const run& r) {
    for (const std::string& l : r.log)
      if (l.find("is not symmetric: entries (       1,       3)") != std::string::npos) return true;
    return false;
  };
  const run asym = coordinates_of("3\na         0 1 2\nb         1 0 3\nc         2.5 3 0\n");
  EXPECT_EQ(asym.ierr, 0);
  EXPECT_TRUE(warned(asym));
  const run sym = coordinates_of("3\na         0 1 2\nb         1 0 3\nc         2 3 0\n");
  EXPECT_EQ(sym.ierr, 0);
  EXPECT_FALSE(warned(sym));
}

// A coordinates file that cannot be made: the report stops after the
// eigenvalues.
TEST(PrincipalCoordinates, AnOutputFileThatCannotBeMade) {
  const run r = coordinates_of("2\none       0 2\ntwo       2 0\n", "/nonexistent/dir/coords");
  EXPECT_EQ(r.ierr, 1);
  EXPECT_NE(line_starting(r, "   #"), "");
  EXPECT_EQ(line_starting(r, "   1 'one"), "");
}

TEST(PrincipalCoordinates, CentringAndRecreatedDistances) {
  // Three points on a line at 0, 1 and 3.
  const float dist[9] = {0, 1, 3, 1, 0, 2, 3, 2, 0};
  float d[3], g[9];
  principal_components_module::get_metric(dist, 3, 3, d, g);
  // Centred coordinates -4/3, -1/3, 5/3: g(i, j) = x_i x_j.
  const float x[3] = {-4.0f / 3, -1.0f / 3, 5.0f / 3};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(g[i + 3 * j], x[i] * x[j], 1e-5) << i << j;
  const float eval[2] = {g[0] + g[4] + g[8], 1.0e-9f};
  float evec[6], cartes[6], dcomp[9];
  const float norm = std::sqrt(eval[0]);
  for (int i = 0; i < 3; ++i) {
    evec[i] = x[i] / norm;
    evec[3 + i] = 1.0f;
  }
  principal_components_module::get_cartes(eval, evec, 3, 3, cartes, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(cartes[2 * i], x[i], 1e-5);
    EXPECT_EQ(cartes[2 * i + 1], 0.0f);  // an eigenvalue not above 1.0e-8
  }
  principal_components_module::get_dist(cartes, dcomp, 3, 2, 3);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(dcomp[k], dist[k], 1e-5) << k;
}

// The C-alpha RMSDs of 14 dehydrogenase chains: eigenvalues and coordinates
// equal numpy's classical scaling (coordinates up to the sign of each axis).
TEST(PrincipalCoordinates, EqualAnIndependentClassicalScaling) {
  const std::string matrix = kortest::data_dir() + "/cluster/ldh_rmsd.mat";
  kortest::ScratchDir dir;
  const int rc = kortest::run_tool(
      {kortest::system_python(), kortest::source_dir() + "/tests/tools/cluster_references.py", "scaling", matrix, dir / "ref"});
  if (rc == 77) GTEST_SKIP() << "numpy, scipy or gemmi is not installed";
  ASSERT_EQ(rc, 0);
  std::istringstream ref(kortest::read_file(dir / "ref"));
  std::string line;
  std::getline(ref, line);
  const std::vector<float> eigen = numbers_of(line);
  const size_t n = eigen.size();
  ASSERT_EQ(n, 14u);
  const run r = coordinates_of(kortest::read_file(matrix));
  ASSERT_EQ(r.ierr, 0);
  for (size_t k = 1; k <= n; ++k) {
    const std::string start = (k < 10 ? "   " : "  ") + std::to_string(k) + "  ";
    const std::vector<float> v = numbers_of(line_starting(r, start));
    ASSERT_EQ(v.size(), 4u) << k;
    EXPECT_NEAR(v[1], eigen[k - 1], 1e-4 * std::fabs(eigen[0])) << k;
  }
  // Coordinates: the file's lines after its two head lines, against the
  // reference's, each axis turned to the reference's sign.
  std::vector<std::vector<float>> got, want;
  std::istringstream file(r.coordinates);
  std::getline(file, line);
  std::getline(file, line);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(std::getline(file, line)) << i;
    got.push_back(numbers_of(line.substr(18)));
    ASSERT_TRUE(std::getline(ref, line)) << i;
    want.push_back(numbers_of(line));
    ASSERT_EQ(got.back().size(), 2u);
    ASSERT_EQ(want.back().size(), 2u);
  }
  for (size_t a = 0; a < 2; ++a) {
    size_t big = 0;
    for (size_t i = 0; i < n; ++i)
      if (std::fabs(want[i][a]) > std::fabs(want[big][a])) big = i;
    const float sign = (got[big][a] < 0) == (want[big][a] < 0) ? 1.0f : -1.0f;
    for (size_t i = 0; i < n; ++i) EXPECT_NEAR(sign * got[i][a], want[i][a], 2e-4) << i << " " << a;
  }
}
