// Segment matching: block scores, odometers, the matched alignment text and
// the command.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "commands/cluster/segment_matching_module.h"
#include "common/residues_common.h"
#include "memory/memory_array.h"
#include "routines/residues/rdlib_routines.h"

using kortest::LogCapture;
using kortest::message_numbers;
namespace sm = segment_matching_module;

// ---- odometers and placement scores --------------------------------------------

TEST(SegmentOdometers, Placements) {
  int ind[2] = {0, 0};
  const int iadd1[1] = {4}, iend1[1] = {9}, istart1[1] = {2};
  EXPECT_EQ(sm::roll3_ind(ind, iadd1, iend1, istart1, 1, true), 1);
  EXPECT_EQ(ind[0], 5);  // max(iadd + 1, istart)
  // The last segment at its end: the first one moves, the last is reset.
  int at[2] = {3, 9};
  const int iadd[2] = {0, 4}, iend[2] = {5, 9}, istart[2] = {1, 1};
  EXPECT_EQ(sm::roll3_ind(at, iadd, iend, istart, 2, false), 0);
  EXPECT_EQ(at[0], 4);
  EXPECT_EQ(at[1], 8);
  int last[2] = {5, 9};
  EXPECT_EQ(sm::roll3_ind(last, iadd, iend, istart, 2, false), 1);
  EXPECT_EQ(last[0], 5);
  EXPECT_EQ(last[1], 9);
  EXPECT_EQ(sm::alnscore(nullptr, 1, 0, nullptr), 0.0f);
}

TEST(SegmentOdometers, SteppingThroughRanges) {
  int v[2] = {-1, 0};
  const int lo[2] = {-1, 0}, hi[2] = {1, 2}, step[2] = {1, 1};
  std::vector<std::pair<int, int>> seen;
  while (sm::rollstep_ind(v, lo, hi, step, 2) == 0) seen.emplace_back(v[0], v[1]);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{-1, 1}, {-1, 2}, {0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  // Two segments, N -1..0 and C 0..1 each: 16 combinations, the C value of
  // the second segment fastest.
  int g[4] = {-1, 0, -1, 0};
  const int glo[4] = {-1, 0, -1, 0}, ghi[4] = {0, 1, 0, 1}, gstep[4] = {1, 1, 1, 1};
  int count = 1;
  EXPECT_EQ(sm::rollstep_ind(g, glo, ghi, gstep, 4), 0);
  EXPECT_EQ(std::vector<int>(g, g + 4), (std::vector<int>{-1, 0, -1, 1}));
  ++count;
  while (sm::rollstep_ind(g, glo, ghi, gstep, 4) == 0) ++count;
  EXPECT_EQ(count, 16);
}

// ---- fixture: a crafted alignment ----------------------------------------------

namespace {

// Block 1 is entry 1, block 2 entries 2 and 3, entry 4 marks two segments:
// positions 3..5 (WYF) and 9..10 (KR). Block 2 holds WYF at 5..7 (entry 3
// with A for F) and KR at 10..11.
struct SegmentMatching : kortest::AlignmentTest {
  kortest::ScratchDir dir;
  std::string matrix;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(kortest::AlignmentTest::SetUp());
    rows({{"one", "ACWYFDEHKRIL"}, {"two", "MNPQWYFSTKRV"}, {"three", "MNPQWYASTKRV"}, {"marks", "--AAA---AA--"}});
    // One for equal residues, zero otherwise and for gaps.
    const std::string codes = "ACDEFGHIKLMNPQRSTVWY-";
    std::string m = "#SIMILARITY\n" + codes + "\n";
    for (size_t i = 0; i < codes.size(); ++i) {
      for (size_t j = 0; j < codes.size(); ++j) m += (i == j && codes[i] != '-') ? " 1" : " 0";
      m += "\n";
    }
    matrix = dir / "sim.mat";
    kortest::write_file(matrix, m);
  }

  struct settings {
    std::vector<int> loops{0, 0, 0}, shifts{-2, 3, -2, 2}, ngrow{0, 0, 0, 0}, cgrow{0, 0, 0, 0};
    float cutoff = 4.5f;
    int interval = 100;
    int block = 1;
    std::string rr;  // the similarity matrix when empty
    std::string root;
  };
  struct outcome {
    int ierr = -1;
    std::vector<std::string> log;
    std::vector<int> messages;
  };
  outcome match(const settings& s) {
    std::vector<float> rrwght(static_cast<size_t>(libs->maxrestyp * libs->maxrestyp));
    LogCapture cap;
    outcome o;
    sm::segment_matching(s.rr.empty() ? matrix : s.rr, dir / "scores.dist", *aln, s.block, rrwght.data(),
                         libs->maxrestyp, s.loops.data(), static_cast<int>(s.loops.size()), s.shifts.data(),
                         static_cast<int>(s.shifts.size()), s.root.empty() ? dir / "seg" : s.root, "default", ".ali",
                         s.cutoff, s.interval, s.ngrow.data(), static_cast<int>(s.ngrow.size()), s.cgrow.data(),
                         static_cast<int>(s.cgrow.size()), *libs, o.ierr);
    o.log = cap.lines();
    o.messages = message_numbers(cap, "segment_matching");
    return o;
  }
  // The rows of an alignment file read back.
  std::vector<std::string> read_back(const std::string& file, const std::string& format) {
    reset();
    EXPECT_EQ(read_path(file, format), 0) << file;
    std::vector<std::string> r;
    for (int j = 1; j <= aln->nseq; ++j) r.push_back(row(j));
    return r;
  }
};

std::vector<std::string> lines_with(const std::vector<std::string>& log, const std::string& part) {
  std::vector<std::string> v;
  for (const std::string& l : log)
    if (l.find(part) != std::string::npos) v.push_back(l);
  return v;
}

}  // namespace

// 27 placements; the best one (segment 1 at 5, segment 2 at 10, score 4.5,
// equal to the cut-off) is written as PAP and PIR files.
TEST_F(SegmentMatching, TheBestPlacementIsWritten) {
  const outcome o = match({});
  std::string all;
  for (const std::string& l : o.log) all += l + "\n";
  ASSERT_EQ(o.ierr, 0) << all;
  ASSERT_EQ(lines_with(o.log, "   Segm").size(), 1u) << all;
  EXPECT_EQ(lines_with(o.log, "   Segm")[0], "\n   Segm  Start  Lngth  -Loop  +Loop -Shift +Shift N-Grw1 N-Grw2 C-Grw1 C-Grw2");
  EXPECT_EQ(lines_with(o.log, "      1      3")[0], "      1      3      3      0      0     -2      3      0      0      0      0");
  EXPECT_EQ(lines_with(o.log, "      2      9")[0], "      2      9      2      0      0     -2      2      0      0      0      0");
  const std::string pir = dir / "seg.A00010000.ali";
  EXPECT_EQ(lines_with(o.log, "Aln,Scr"), (std::vector<std::string>{"  Aln,Scr,SegE,ResE,WResE: " + pir +
                                                                        "      4.5    2    5    8"}));
  EXPECT_NE(all.find("\nTotal number of alignments evaluated  :          27.\n"), std::string::npos) << all;
  EXPECT_NE(all.find("\nNumber of alignments written out      :            1\n"), std::string::npos) << all;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"scores.dist", "seg.A00010000.ali", "seg.P00010000.pap", "sim.mat"}));
  const std::vector<std::string> want = {"AC----WYFDEH--KRIL-", "--MNPQWYF---STKR--V", "--MNPQWYA---STKR--V"};
  EXPECT_EQ(read_back(pir, "PIR"), want);
  EXPECT_EQ(code(3), "three");
  EXPECT_EQ(read_back(dir / "seg.P00010000.pap", "PAP"), want);
  // The distribution: 1000 bins from the top, the last line counting every
  // placement; the best score in the top bin.
  std::istringstream dist(kortest::read_file(dir / "scores.dist"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(dist, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 1000u);
  EXPECT_EQ(lines.back().substr(lines.back().size() - 11), "         27");
  EXPECT_EQ(lines.front().substr(10), "          1          1");
}

// Progress lines at every tenth placement and one for the last.
TEST_F(SegmentMatching, ProgressLines) {
  settings s;
  s.interval = 10;
  s.cutoff = 100.0f;
  const outcome o = match(s);
  ASSERT_EQ(o.ierr, 0);
  const std::vector<std::string> p = lines_with(o.log, "#,s,is,i: ");
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0].substr(0, 22), "#,s,is,i:          10.");
  EXPECT_EQ(p[2].substr(0, 22), "#,s,is,i:          27.");
  EXPECT_EQ(p[2].substr(p[2].size() - 10), "    6   11");  // the last placement
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"scores.dist", "sim.mat"}));
}

// Refusals come before anything is written.
TEST_F(SegmentMatching, Refusals) {
  const std::string distance = dir / "dist.mat";
  kortest::write_file(distance, "#DISTANCE\nAC\n0 1\n1 0\n");
  struct kase {
    const char* what;
    settings s;
    int message;
  };
  std::vector<kase> cases;
  auto add = [&](const char* what, auto edit, int message) {
    settings s;
    edit(s);
    cases.push_back({what, s, message});
  };
  add("a distance matrix", [&](settings& s) { s.rr = distance; }, 362);
  add("loops", [](settings& s) { s.loops = {0, 0}; }, 363);
  add("N growth", [](settings& s) { s.ngrow = {0, 0}; }, 364);
  add("C growth", [](settings& s) { s.cgrow = {0, 0, 0, 0, 0, 0}; }, 365);
  add("three segments asked for", [](settings& s) {
    s.loops = {0, 0, 0, 0};
    s.shifts = s.ngrow = s.cgrow = {0, 0, 0, 0, 0, 0};
  }, 223);
  add("report interval 0", [](settings& s) { s.interval = 0; }, 97);
  add("no block 1", [](settings& s) { s.block = 0; }, 99);
  add("no block 2", [](settings& s) { s.block = 3; }, 99);
  add("growth before position 1", [](settings& s) { s.ngrow = {-3, 0, 0, 0}; }, 100);
  add("growth to an empty segment", [](settings& s) { s.cgrow = {0, 0, -2, -2}; }, 100);
  add("no start for a segment", [](settings& s) { s.shifts = {-2, 3, 5, 6}; }, 102);
  add("a loop that leaves no room", [](settings& s) { s.loops = {0, 9, 0}; }, 102);
  add("a file root too long", [&](settings& s) { s.root = dir / std::string(600, 'r'); }, 223);
  for (const kase& k : cases) {
    const outcome o = match(k.s);
    EXPECT_EQ(o.ierr, 1) << k.what;
    EXPECT_EQ(o.messages, std::vector<int>{k.message}) << k.what;
    EXPECT_TRUE(lines_with(o.log, "Segm  Start").empty()) << k.what;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"dist.mat", "sim.mat"})) << k.what;
  }
  // Block 2 ends at position 6: segment 1 grown to 7 positions is longer.
  reset();
  rows({{"one", "ACWYFDEHKRIL"}, {"two", "MNPQWY------"}, {"three", "MNPQWY------"}, {"marks", "--AAA---AA--"}});
  settings longer;
  longer.cgrow = {4, 4, 0, 0};
  EXPECT_EQ(match(longer).messages, std::vector<int>{101});
  // The last entry without residues marks no segment.
  reset();
  rows({{"one", "ACW"}, {"two", "ACW"}, {"marks", "---"}});
  settings none;
  none.loops = {0};
  none.shifts = none.ngrow = none.cgrow = {};
  EXPECT_EQ(match(none).messages, std::vector<int>{98});
}

// ---- block scores and the matched text -----------------------------------------

TEST_F(SegmentMatching, BlockScores) {
  std::vector<float> rrwght(static_cast<size_t>(libs->maxrestyp * libs->maxrestyp));
  float sign = 0;
  int ierr = 0;
  rdlib_routines::rdrrwght(matrix, rrwght.data(), libs->maxrestyp, sign, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  const int ld = aln->maxaln;
  std::vector<float> score(static_cast<size_t>(ld * 2), -7.0f);
  // Segment 1 (3 positions) scores at 10 starts; segment 2 is longer than
  // the 12 positions: its column stays as it was, and the bounds move by
  // 1.0e32.
  const int lenblk[2] = {3, 13}, i1blk[2] = {3, 1};
  float upper = 0, lower = 0;
  sm::prepscore(score.data(), aln->seq, aln->ialn.data(), 12, ld, lenblk, 2, rrwght.data(), libs->maxrestyp, upper,
                lower, 1, 3, i1blk, *libs);
  EXPECT_EQ(score[4], 2.5f);  // WYF against WYF and WYA
  EXPECT_EQ(score[0], 0.0f);
  EXPECT_EQ(score[9], 0.0f);
  EXPECT_EQ(score[10], -7.0f);  // beyond the last start
  EXPECT_EQ(score[static_cast<size_t>(ld)], -7.0f);
  EXPECT_EQ(upper, 2.5f - 1.0e32f);
  EXPECT_EQ(lower, 0.0f + 1.0e32f);
  const int ind[1] = {5};
  EXPECT_EQ(sm::alnscore(score.data(), ld, 1, ind), 2.5f);
}

// One segment of entry 1 (positions 4..6) placed at 6 in entry 2 of a
// ten-position alignment.
TEST_F(SegmentMatching, MatchedText) {
  reset();
  rows({{"a", "ABCDEFGHIK"}, {"b", "LMNPQRSTVW"}});
  kor::garray<kor::chr, 2> caln2{1};
  memory_array::alloc2chr(caln2, 1, aln->maxaln, 1, 2, false, "test", "caln2");
  const int ind[1] = {6}, i1blk[1] = {4}, lenblk[1] = {3};
  int length = -1, ierr = -1;
  const int capacity = aln->maxaln;
  sm::alnblk(*aln, caln2, 1, 2, length, ind, i1blk, lenblk, 1, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(length, 17);
  EXPECT_GE(aln->maxaln, 17);  // the input's capacity was raised
  EXPECT_GT(aln->maxaln, capacity);
  std::string a, b;
  for (int k = 1; k <= length; ++k) {
    a += caln2(k, 1).s[0];
    b += caln2(k, 2).s[0];
  }
  EXPECT_EQ(a, "ABC-----DEFGHIK--");
  EXPECT_EQ(b, "---LMNPQRST----VW");
}
