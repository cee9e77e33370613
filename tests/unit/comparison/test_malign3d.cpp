// Multiple structure alignment on three cytochromes c (tests/data): the
// rounds converge within their limits and leave the structures superposed
// on their framework, identical structures settle in one pass, residues
// without the fit atom follow their neighbours, and bad inputs are refused
// with the error flag (too few entries or framework residues included).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/comparison/malign3d_module.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "test_support.h"

namespace {

using memory_alignment::alignment;

struct Malign3d : ::testing::Test {
  kortest::InstalledLibraries libs;
  alignment* aln = memory_alignment::new_alignment();
  std::string dir = kortest::data_dir();
  char* dirs[2] = {dir.data(), nullptr};
  io_data io{};
  malign3d_module::settings set;
  malign3d_module::result res;
  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    io.atom_files_directory = dirs;
    set.gap_penalties_3d[0] = 0.0f;
    set.gap_penalties_3d[1] = 3.0f;
  }
  void TearDown() override { memory_alignment::free_alignment(aln); }
  // Entries of a PIR file by their codes, all of one length.
  int read(const std::string& codes, int n, const std::string& file = "comparison/cytc3.pir") {
    const std::string path = kortest::data_dir() + "/" + file;
    int eof = 0, ierr = 1;
    kortest::LogCapture quiet;
    kor_alignment_read_f(aln, &io, libs.libs, codes.c_str(), n, nullptr, 0, path.c_str(), 0, "PIR", &eof, ierr,
                         static_cast<int>(codes.size()) / n, 0, static_cast<int>(path.size()), 3);
    return ierr;
  }
  // The run, its log into cap or out of sight.
  int run(kortest::LogCapture* cap = nullptr) {
    std::unique_ptr<kortest::LogCapture> own;
    if (cap == nullptr) own = std::make_unique<kortest::LogCapture>();
    int ierr = -1;
    malign3d_module::malign3d(*aln, io, *libs, set, res, ierr);
    return ierr;
  }
  // The residues of entry i in alignment order (each row is its residues
  // 1..nres in order, with gaps between them).
  std::vector<int> row(int i) const {
    std::vector<int> r;
    for (int p = 1; p <= aln->naln; ++p) r.push_back(aln->ialn(p, i));
    return r;
  }
  // RMS over the positions where entries i and j both have a CA.
  double ca_rms(int i, int j) const {
    double s = 0;
    int n = 0;
    for (int p = 1; p <= aln->naln; ++p) {
      const int a = aln->ialn(p, i), b = aln->ialn(p, j);
      if (a < 1 || b < 1) continue;
      const int ka = aln->struc(i).idsta1(a), kb = aln->struc(j).idsta1(b);
      if (ka < 1 || kb < 1) continue;
      const auto& ca = aln->struc(i).cd;
      const auto& cb = aln->struc(j).cd;
      const double dx = ca.x(ka) - cb.x(kb), dy = ca.y(ka) - cb.y(kb), dz = ca.z(ka) - cb.z(kb);
      s += dx * dx + dy * dy + dz * dz;
      ++n;
    }
    return n > 0 ? std::sqrt(s / n) : -1.0;
  }
};

}  // namespace

// The three cytochromes: at least 3 and at most 20 rounds, the last
// superposition settled before its 20th pass, every entry's residues in
// their order, the framework (entry 4) over the positions where all three
// have a residue, the structures superposed closely on one another.
TEST_F(Malign3d, ThreeCytochromesConvergeAndSuperpose) {
  ASSERT_EQ(read("d1yeb__d1lfma_d1cih__", 3), 0);
  std::vector<int> nres;
  for (int i = 1; i <= 3; ++i) nres.push_back(aln->seq(i).nres);
  ASSERT_EQ(run(), 0);
  EXPECT_GE(res.rounds, 3);
  EXPECT_LT(res.rounds, 20);
  EXPECT_LT(res.passes, 20);
  EXPECT_LT(res.change, 1.0e-5f);
  int all = 0;
  for (int p = 1; p <= aln->naln; ++p) all += aln->ialn(p, 1) > 0 && aln->ialn(p, 2) > 0 && aln->ialn(p, 3) > 0;
  EXPECT_EQ(res.framework_size, all);
  EXPECT_EQ(aln->seq(4).nres, all);
  EXPECT_GT(all, 95);
  for (int i = 1; i <= 3; ++i) {
    int last = 0, count = 0;
    for (int r : row(i))
      if (r > 0) {
        EXPECT_EQ(r, last + 1);
        last = r;
        ++count;
      }
    EXPECT_EQ(count, nres[static_cast<size_t>(i - 1)]);
    EXPECT_EQ(aln->invaln(aln->seq(i).nres, i) > 0, true);
  }
  for (int i = 1; i <= 3; ++i)
    for (int j = i + 1; j <= 3; ++j) EXPECT_LT(ca_rms(i, j), 2.0) << i << " " << j;
}

// The same structure three times, aligned without gaps: the superposition
// settles in one pass and, without realignment, the positions stay as they
// were; with realignment on CB, which glycines lack, the alignment is still
// the one without gaps: residues without the fit atom follow their
// neighbours instead of pairing with any framework residue for nothing.
TEST_F(Malign3d, IdenticalStructuresSettleAndStayAligned) {
  ASSERT_EQ(read("yeb_ayeb_byeb_c", 3, "comparison/yeb3.pir"), 0);
  const std::vector<int> before = row(1);
  set.improve_alignment = false;
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(res.rounds, 1);
  EXPECT_EQ(res.passes, 1);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(row(i), before);
  set.improve_alignment = true;
  set.fit_atoms = "CB";
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(res.rounds, 3);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(row(i), before) << "entry " << i;
}

// Each refusal sets the error flag: the band not above the overhang (before
// any structure is read), one entry, a first entry of two residues, a fit
// atom that no residue has (no pairs to fit).
TEST_F(Malign3d, RefusesWhatItCannotAlign) {
  ASSERT_EQ(read("d1yeb__d1lfma_d1cih__", 3), 0);
  set.off_diagonal = set.overhang = 5;
  {
    kortest::LogCapture cap;
    EXPECT_EQ(run(&cap), 1);
    EXPECT_EQ(kortest::message_numbers(cap, "malign3d"), std::vector<int>{316});
  }
  EXPECT_FALSE(aln->struc(1).present);
  set.off_diagonal = 100;
  set.fit_atoms = "XX";
  EXPECT_EQ(run(), 1);
  set.fit_atoms = "CA";
  set.output = "FULL";
  EXPECT_EQ(run(), 1);
  set.output = "";
  memory_alignment::free_alignment(aln);
  aln = memory_alignment::new_alignment();
  ASSERT_EQ(read("d1yeb__", 1), 0);
  {
    kortest::LogCapture cap;
    EXPECT_EQ(run(&cap), 1);
    EXPECT_EQ(kortest::message_numbers(cap, "malign3d"), std::vector<int>{327});
  }
  memory_alignment::free_alignment(aln);
  aln = memory_alignment::new_alignment();
  ASSERT_EQ(read("twoyeb", 2, "comparison/short.pir"), 0);
  ASSERT_EQ(aln->seq(1).nres, 2);
  {
    kortest::LogCapture cap;
    EXPECT_EQ(run(&cap), 1);
    EXPECT_EQ(kortest::message_numbers(cap, "malign3d"), std::vector<int>{329});
  }
}
