// Clustering, principal coordinates and segment matching through the shared
// library, as a front end calls them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before the path is returned. The caller removes the file.
std::string scratch(const std::string& name, const std::string& text) {
  std::string path = e2e::temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Symmetric distances with the entry count on the first line: alpha and beta lie 1 apart, gamma
// and delta 2, and the two pairs 5 from each other.
const char kMatrix[] =
    "   4\n"
    "alpha         0.0000    1.0000    5.0000    5.0000\n"
    "beta          1.0000    0.0000    5.0000    5.0000\n"
    "gamma         5.0000    5.0000    0.0000    2.0000\n"
    "delta         5.0000    5.0000    2.0000    0.0000\n";

}  // namespace

TEST(E2eCluster, DendrogramAndPrincipalCoordinates) {
  void* libs = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
  const std::string matrix = scratch("e2e_cluster.mat", kMatrix);
  const std::string coords = e2e::temp_path("e2e_cluster.crd");
  // Starts at 1, so a call that never sets the flag fails the check for 0.
  int ierr = 1;
  kor_dendrogram(matrix.c_str(), 3.0f, &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  kor_principal_components(matrix.c_str(), coords.c_str(), &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  std::ifstream c(coords);
  std::string line;
  int lines = 0;
  while (std::getline(c, line)) ++lines;
  EXPECT_EQ(lines, 6);
  // Removed here so that the check after the failing call below can't find the file from this
  // successful one.
  std::remove(coords.c_str());

  // A missing matrix file: the flag and the message, no coordinates file.
  const std::string missing = e2e::temp_path("e2e_no_such.mat");
  kor_dendrogram(missing.c_str(), 3.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(e2e::slot_text().find("e2e_no_such.mat"), std::string::npos);
  kor_principal_components(missing.c_str(), coords.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(exists(coords));
  kor_dendrogram(nullptr, 3.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  std::remove(matrix.c_str());
  kor_libraries_free(libs);
}

TEST(E2eCluster, SegmentMatching) {
  void* libs = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
  void* aln = kor_alignment_new(nullptr);
  int ierr = 1;
  // Four rows of 12 columns. The last has two runs of A, at columns 3-5 and 9-10; the arrays
  // passed below hold three loop values, one more than the runs, and four shift and growth values,
  // two per run.
  const char* rows[] = {"ACWYFDEHKRIL", "MNPQWYFSTKRV", "MNPQWYASTKRV", "--AAA---AA--"};
  const char* codes[] = {"one", "two", "three", "marks"};
  for (int i = 0; i < 4; ++i) {
    kor_alignment_append_sequence(aln, rows[i], libs, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    kor_alignment_codes_set(aln, i, codes[i]);
  }
  // An identity matrix over 21 symbols: a residue scores 1 against itself and 0 otherwise. The i <
  // 20 test keeps the last symbol, the gap, at 0 even against itself.
  std::string sim = "#SIMILARITY\nACDEFGHIKLMNPQRSTVWY-\n";
  for (int i = 0; i < 21; ++i) {
    for (int j = 0; j < 21; ++j) sim += (i == j && i < 20) ? " 1" : " 0";
    sim += "\n";
  }
  const std::string matrix = scratch("e2e_sim.mat", sim);
  const std::string dist = e2e::temp_path("e2e_seg.dist"), root = e2e::temp_path("e2e_seg");
  const int loops[] = {0, 0, 0}, shifts[] = {-2, 3, -2, 2}, growth[] = {0, 0, 0, 0};
  kor_segment_matching(aln, libs, matrix.c_str(), dist.c_str(), 1, loops, 3, shifts, 4, growth, 4, growth, 4, 4.5f,
                       100, root.c_str(), "DEFAULT", ".pir", &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  const std::string pir = root + ".A00010000.pir", pap = root + ".P00010000.pap";
  EXPECT_TRUE(exists(pir));
  EXPECT_TRUE(exists(pap));
  EXPECT_TRUE(exists(dist));
  // The distance file must go before the refused call, whose check is that no such file exists
  // afterwards.
  for (const std::string& f : {pir, pap, dist}) std::remove(f.c_str());
  // Report interval 0: refused.
  kor_segment_matching(aln, libs, matrix.c_str(), dist.c_str(), 1, loops, 3, shifts, 4, growth, 4, growth, 4, 4.5f, 0,
                       root.c_str(), "DEFAULT", ".pir", &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(exists(dist));
  std::remove(matrix.c_str());
  kor_alignment_free(aln);
  kor_libraries_free(libs);
}
