// The structure comparison command on three cytochromes c: its plot files
// keep undefined values undefined and average over the pairs that gave a
// value, the caller's dihedral data stay as they were, and bad settings are
// refused before anything is read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/comparison/compare_module.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "routines/residues/atom_residue_routines.h"

namespace {

using memory_alignment::alignment;

std::vector<std::vector<std::string>> rows_of(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::vector<std::string> w;
    std::string x;
    while (s >> x) w.push_back(x);
    rows.push_back(w);
  }
  return rows;
}

struct CompareStructures : ::testing::Test {
  kortest::InstalledLibraries libs;
  alignment* aln = memory_alignment::new_alignment();
  std::string dir = kortest::data_dir();
  char* dirs[2] = {dir.data(), nullptr};
  io_data io{};
  float cutoffs[11] = {3.5f, 3.5f, 60, 60, 60, 60, 60, 60, 60, 60, 60};
  compare_module::settings set;
  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    io.atom_files_directory = dirs;
    const std::string file = kortest::data_dir() + "/comparison/cytc3.pir";
    int eof = 0, ierr = 1;
    kortest::LogCapture quiet;
    kor_alignment_read_f(aln, &io, libs.libs, "d1yeb__d1lfma_d1cih__", 3, nullptr, 0, file.c_str(), 0, "PIR", &eof,
                         ierr, 7, 0, static_cast<int>(file.size()), 3);
    ASSERT_EQ(ierr, 0);
    set.cutoffs = cutoffs;
  }
  void TearDown() override { memory_alignment::free_alignment(aln); }
  int compare() {
    kortest::LogCapture quiet;
    int ierr = -1;
    compare_module::compare(*aln, 4.0f, io, *libs, set, ierr);
    return ierr;
  }
};

}  // namespace

// Entry 2 (d1lfma_) starts five positions late: at those positions its
// column of the reference distances and its angles are undefined (NaN), not
// 0. With CB as fit atoms a glycine of entry 2 gives no pair, and the
// position's pairwise average is that of the pairs that gave one.
TEST_F(CompareStructures, PlotFilesKeepUndefinedValuesAndAverageOverContributingPairs) {
  set.fit_atoms = "CB";
  set.plot = true;
  kortest::ScratchDir scratch;
  const std::string here = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(scratch.path().c_str()), 0);
  const int ierr = compare();
  ASSERT_EQ(chdir(here.c_str()), 0);
  ASSERT_EQ(ierr, 0);
  const auto poscmp = rows_of(kortest::read_file(scratch / "poscmp.vgpl"));
  const auto posdif = rows_of(kortest::read_file(scratch / "posdif.vgpl"));
  const auto dihs = rows_of(kortest::read_file(scratch / "dihs.vgpl"));
  ASSERT_GT(poscmp.size(), 100u);
  ASSERT_EQ(poscmp.size(), posdif.size());
  for (size_t k = 0; k < 5; ++k) {
    ASSERT_EQ(poscmp[k].size(), 4u);
    EXPECT_EQ(poscmp[k][0], std::to_string(k + 1));
    EXPECT_EQ(poscmp[k][1], "0.000");  // the reference itself
    EXPECT_EQ(poscmp[k][2], "NaN");
    EXPECT_NE(poscmp[k][3], "NaN");
    ASSERT_EQ(dihs[k].size(), 19u);
    for (size_t t = 1; t <= 9; ++t) EXPECT_EQ(dihs[k][t], "NaN");
  }
  int checked = 0;
  for (int p = 6; p <= aln->naln; ++p) {
    const int r1 = aln->ialn(p, 1), r2 = aln->ialn(p, 2), r3 = aln->ialn(p, 3);
    if (r1 < 1 || r2 < 1 || r3 < 1) continue;
    auto code = [&](int i, int r) { return atom_residue_routines::int2chr(aln->seq(i).irestyp(r), *libs); };
    if (code(2, r2) != 'G' || code(1, r1) == 'G' || code(3, r3) == 'G') continue;
    for (size_t k = 0; k < posdif.size(); ++k)
      if (posdif[k][0] == std::to_string(p)) {
        EXPECT_EQ(posdif[k][1], poscmp[k][3]) << "position " << p;  // pair 1-3 alone
        ++checked;
      }
  }
  EXPECT_GE(checked, 1);
}

// Symmetric side-chain angles are folded in the command's copy: the
// structures' dihedral tables are those the angles were computed as.
TEST_F(CompareStructures, LeavesTheDihedralTablesAsComputed) {
  ASSERT_EQ(compare(), 0);
  std::vector<float> before;
  for (int i = 1; i <= 3; ++i)
    for (int r = 1; r <= aln->seq(i).nres; ++r)
      for (int t = 1; t <= 9; ++t) before.push_back(aln->struc(i).dih(r, t));
  int negative_chi2 = 0;
  for (int r = 1; r <= aln->seq(1).nres; ++r) {
    const char c = atom_residue_routines::int2chr(aln->seq(1).irestyp(r), *libs);
    const float chi2 = aln->struc(1).dih(r, 6);
    if ((c == 'D' || c == 'F' || c == 'Y') && chi2 < 0.0f && chi2 != -999.0f) ++negative_chi2;
  }
  EXPECT_GE(negative_chi2, 1);
  ASSERT_EQ(compare(), 0);
  std::vector<float> after;
  for (int i = 1; i <= 3; ++i)
    for (int r = 1; r <= aln->seq(i).nres; ++r)
      for (int t = 1; t <= 9; ++t) after.push_back(aln->struc(i).dih(r, t));
  EXPECT_EQ(before, after);
}

// Refused before any structure is read: a word outside the OUTPUT words, a
// cut-off list of the wrong size.
TEST_F(CompareStructures, RefusesBadSettings) {
  set.output = "FULL";
  EXPECT_EQ(compare(), 1);
  set.output = "long";  // letter case does not matter
  set.cutoffs = std::span<const float>(cutoffs, 10);
  EXPECT_EQ(compare(), 1);
  EXPECT_FALSE(aln->struc(1).present);
}
