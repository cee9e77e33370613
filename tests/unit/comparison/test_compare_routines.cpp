// The framework of superposed structures and its report (compare_routines).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exported/include/ftext.h"
#include "memory/memory_alignment.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "routines/comparison/compare_routines.h"
#include "exported/format_routines.h"
#include "test_support.h"

using namespace compare_routines;
using kortest::LogCapture;

namespace {


// Entry j's column starts at maxaln * (j - 1), and i counts positions from 1, so position 2 of
// entry 3 with maxaln 12 is ialn[1 + 24]. A value below 1 is a gap. One gap is enough to keep the
// position out of the framework.
bool all_entries(int i, const int* ialn, int maxaln, int n) {
  for (int j = 1; j <= n; ++j)
    if (ialn[(i - 1) + maxaln * (j - 1)] < 1) return false;
  return true;
}

// The looser counterpart of all_entries: a position joins the framework as soon as one entry has a
// residue there, so gapped positions reach the average and the report.
bool any_entry(int i, const int* ialn, int maxaln, int n) {
  for (int j = 1; j <= n; ++j)
    if (ialn[(i - 1) + maxaln * (j - 1)] >= 1) return true;
  return false;
}

// One structure with one representative atom per residue.
struct Structure {
  std::vector<float> x, y, z;
  // For each residue, the 1-based index of its representative atom. Tests overwrite elements with
  // 0 or -999 to say that a residue has no such atom.
  std::vector<int> idsta1;
  std::string resnum;  // 5 characters per residue
  // Atom and residue are added together, so residue r gets atom r. The number is right-aligned to
  // five characters and may not be longer, because the unsigned padding length would wrap round.
  void residue(float a, float b, float c, int number) {
    x.push_back(a);
    y.push_back(b);
    z.push_back(c);
    idsta1.push_back(static_cast<int>(x.size()));
    resnum += std::string(5 - std::to_string(number).size(), ' ') + std::to_string(number);
  }
  // The entry only borrows pointers into the vectors and the string. Take it after the last
  // residue() call, since growth can move the buffers, and keep the Structure alive while the
  // entry is in use.
  frw_entry entry() const {
    return {x.data(), y.data(), z.data(), static_cast<int>(x.size()), idsta1.data(), static_cast<int>(idsta1.size()),
            resnum.data()};
  }
};

// An alignment of two structures with room for the framework in slot 3.
struct Alignment {
  // maxaln is the stride between the columns of the arrays below, and thus the longest column they
  // can hold.
  static constexpr int maxaln = 12, slots = 3;
  int naln = 0;
  // The two maps are inverse to each other: ialn gives the residue at a position, invaln the
  // position of a residue. Both store 1-based numbers in 0-based vectors.
  std::vector<int> ialn = std::vector<int>(maxaln * slots, 0), invaln = std::vector<int>(maxaln * slots, 0);
  std::vector<char> caln = std::vector<char>(maxaln * slots, '-');
  std::vector<float> fx = std::vector<float>(maxaln, 0.0f), fy = fx, fz = fx;
  std::vector<int> fid = std::vector<int>(maxaln, 0);
  // Declared after the vectors because it is initialised from their buffers. A copied Alignment
  // would still point at the buffers of its source, so objects of this type are used in place.
  frw_points fw{fx.data(), fy.data(), fz.data(), fid.data(), maxaln, 0};
  // Column of entry j: residue index per position (0 gap) and letters.
  void column(int j, const std::vector<int>& res, const std::string& letters) {
    // The last call sets the length for all entries, so the columns of one alignment must be
    // equally long.
    naln = static_cast<int>(res.size());
    for (int i = 0; i < naln; ++i) {
      ialn[i + maxaln * (j - 1)] = res[i];
      caln[i + maxaln * (j - 1)] = letters[i];
      // Gaps leave invaln alone and old values are not cleared, so a column is meant to be filled
      // once, on a fresh object.
      if (res[i] > 0) invaln[res[i] - 1 + maxaln * (j - 1)] = i + 1;
    }
  }
  int build(const std::vector<frw_entry>& e, position_predicate p, int f = 3) {
    // Starts at -1 so that a result nobody set differs from both success (0) and refusal (1).
    int ierr = -1;
    mkfrw_arrays(f, slots, naln, maxaln, ialn.data(), invaln.data(), static_cast<int>(e.size()), e.data(), p, fw,
                 ierr);
    return ierr;
  }
  // Reads slot 3 and fw.nres, so build() has to run first. The capture is opened here, which keeps
  // messages from build() out of the returned lines.
  std::vector<std::string> report(const std::vector<frw_entry>& e, const std::vector<std::string_view>& codes) {
    LogCapture cap;
    wrvertaln_arrays(static_cast<int>(e.size()), ialn.data(), invaln.data(), caln.data(), maxaln, codes.data(),
                     e.data(), 3, fw.nres, fx.data(), fy.data(), fz.data());
    return cap.lines();
  }
};

}  // namespace

TEST(Framework, IdenticalStructuresGiveZeroDistances) {
  Structure s;
  for (int r = 1; r <= 4; ++r) s.residue(1.0f * r, 2.0f, -1.0f * r, r + 9);
  std::vector<frw_entry> e = {s.entry(), s.entry()};
  Alignment a;
  a.column(1, {1, 2, 3, 4}, "ACDE");
  a.column(2, {1, 2, 3, 4}, "ACKE");
  ASSERT_EQ(a.build(e, all_entries), 0);
  EXPECT_EQ(a.fw.nres, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(a.fx[k], s.x[k]);
    EXPECT_EQ(a.fz[k], s.z[k]);
    EXPECT_EQ(a.fid[k], k + 1);
    EXPECT_EQ(a.ialn[k + Alignment::maxaln * 2], k + 1);
    EXPECT_EQ(a.invaln[k + Alignment::maxaln * 2], k + 1);
  }
  std::vector<std::string> lines = a.report(e, {"1abcdefgh", "2xy"});
  const std::string sep = "# " + std::string(7 * 2 + 17, '=');
  // The header arrives as one captured line with its newlines inside. Codes are cut to six
  // characters. The star marks rows whose letters agree, so row 3, with D against K, has none.
  std::vector<std::string> expect = {
      "# Sequence alignment of the structurally conserved regions\n"
      "# [average distance and standard deviation are with respect\n"
      "#  to the framework (i.e., average structure)]\n"
      "#\n"
      "#  N av ds st dv   1abcde 2xy",
      sep,
      "   1 0.000 0.000 * A   10 A   10",
      "   2 0.000 0.000 * C   11 C   11",
      "   3 0.000 0.000   D   12 K   12",
      "   4 0.000 0.000 * E   13 E   13",
      sep,
  };
  EXPECT_EQ(lines, expect);
  // The separator is as wide as a full line with its closing blank.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1].size(), lines[2].size() + 1);
}

TEST(Framework, HolesAreFilledFromTheirNeighbours) {
  // Entry 1 has atoms at positions 1 and 4 only (its other residues have no
  // representative atom); positions 5 and 6 have none at all.
  Structure s;
  s.residue(0, 0, 0, 1);
  s.residue(50, 50, 50, 2);
  s.residue(50, 50, 50, 3);
  s.residue(8, 4, -4, 4);
  s.residue(50, 50, 50, 5);
  s.residue(50, 50, 50, 6);
  // Both 0 and -999 must count as no atom. The unused atoms sit at 50, so a hole that took its
  // coordinates from one of them would show at once.
  s.idsta1[1] = 0;
  s.idsta1[2] = -999;
  s.idsta1[4] = 0;
  s.idsta1[5] = 0;
  std::vector<frw_entry> e = {s.entry()};
  Alignment a;
  a.column(1, {1, 2, 3, 4, 5, 6}, "AAAAAA");
  LogCapture cap;
  ASSERT_EQ(a.build(e, all_entries), 0);
  // Holes are filled from left to right, each from the already filled predecessor and the next
  // defined point. With x = 0 and 8 that gives 4, then (4 + 8) / 2 = 6, not evenly spaced points.
  EXPECT_EQ(a.fx[1], 4.0f);  // (a + b) / 2
  EXPECT_EQ(a.fy[1], 2.0f);
  EXPECT_EQ(a.fx[2], 6.0f);  // ((a + b) / 2 + b) / 2
  EXPECT_EQ(a.fz[2], -3.0f);
  EXPECT_EQ(a.fx[4], 8.0f);  // after the last defined point: copies
  EXPECT_EQ(a.fx[5], 8.0f);
  EXPECT_EQ(a.fy[5], 4.0f);
  int n326 = 0;
  for (const std::string& l : cap.lines())
    if (l.find("mkfrw") != std::string::npos) ++n326;
  // One message for each filled position: 2, 3, 5 and 6.
  EXPECT_EQ(n326, 4);

  // The first residue without a defined predecessor copies its successor.
  Alignment b;
  // Now only position 4 is defined. Position 1 takes its 8, and position 2 then becomes (8 + 8) /
  // 2 = 8.
  s.idsta1[0] = 0;
  std::vector<frw_entry> e2 = {s.entry()};
  b.column(1, {1, 2, 3, 4, 5, 6}, "AAAAAA");
  ASSERT_EQ(b.build(e2, all_entries), 0);
  EXPECT_EQ(b.fx[0], 8.0f);
  EXPECT_EQ(b.fz[0], -4.0f);
  EXPECT_EQ(b.fx[1], 8.0f);
}

TEST(Framework, NoDefinedPointAtAllPutsEveryPointAtTheOrigin) {
  Structure s;
  for (int r = 1; r <= 3; ++r) s.residue(5, 5, 5, r);
  for (int& a : s.idsta1) a = 0;
  std::vector<frw_entry> e = {s.entry()};
  Alignment a;
  a.column(1, {1, 2, 3}, "GGG");
  LogCapture cap;
  ASSERT_EQ(a.build(e, all_entries), 0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(a.fx[k], 0.0f);
    EXPECT_EQ(a.fy[k], 0.0f);
    EXPECT_EQ(a.fz[k], 0.0f);
  }
  EXPECT_EQ(cap.lines().size(), 4u) << cap.joined();  // 326 three times, 325 once
  std::vector<std::string> lines = a.report(e, {"only"});
  ASSERT_EQ(lines.size(), 6u);
  // Without any selected atom the text takes the place of both number columns, while the letter
  // and residue number are still shown.
  EXPECT_EQ(lines[2], "   1 NO SEL ATMS * G    1");
}

TEST(Framework, UndefinedAtomsTakeNoPartInTheAverage) {
  Structure s1, s2;
  s1.residue(2, 2, 2, 1);
  s1.residue(4, 0, 0, 2);
  s2.residue(-999.0f, -999.0f, -999.0f, 1);  // no position
  s2.residue(6, 0, 9999.0f, 2);              // z undefined
  std::vector<frw_entry> e = {s1.entry(), s2.entry()};
  Alignment a;
  a.column(1, {1, 2}, "AV");
  a.column(2, {1, 2}, "AV");
  ASSERT_EQ(a.build(e, all_entries), 0);
  EXPECT_EQ(a.fx[0], 2.0f);
  EXPECT_EQ(a.fy[0], 2.0f);
  // One undefined coordinate excludes the whole atom: x stays 4 instead of becoming (4 + 6) / 2 =
  // 5.
  EXPECT_EQ(a.fx[1], 4.0f);
  EXPECT_EQ(a.fz[1], 0.0f);
  std::vector<std::string> lines = a.report(e, {"s1", "s2"});
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "   1 0.000 0.000 * A    1 A    1");
}

TEST(Framework, RunsOfPositionsAndGapsInTheReport) {
  // Positions 5, 6, 7 and 10 hold residues of both entries; entry 2 also
  // has a residue at 8, entry 1 at 9.
  Structure s1, s2;
  for (int r = 1; r <= 5; ++r) s1.residue(1.0f * r, 0, 0, r);
  for (int r = 1; r <= 5; ++r) s2.residue(1.0f * r, 0.5f, 0, 100 + r);
  std::vector<frw_entry> e = {s1.entry(), s2.entry()};
  Alignment a;
  a.column(1, {0, 0, 0, 0, 1, 2, 3, 0, 4, 5}, "----ABC-DE");
  a.column(2, {0, 0, 0, 0, 1, 2, 3, 4, 0, 5}, "----ABCF-E");
  ASSERT_EQ(a.build(e, all_entries), 0);
  ASSERT_EQ(a.fw.nres, 4);
  // Framework residue 4 lies at position 10, and position 8, which entry 1 leaves empty, has no
  // framework residue.
  EXPECT_EQ(a.invaln[3 + Alignment::maxaln * 2], 10);
  EXPECT_EQ(a.ialn[7 + Alignment::maxaln * 2], 0);
  const int* col = a.invaln.data() + Alignment::maxaln * 2;
  // A run starts at the first framework residue and wherever the position is not the previous one
  // plus 1. The positions are 5, 6, 7, 10, so residues 1 and 4 start runs.
  EXPECT_TRUE(frwbrk(col, 1));
  EXPECT_FALSE(frwbrk(col, 2));
  EXPECT_FALSE(frwbrk(col, 3));
  EXPECT_TRUE(frwbrk(col, 4));
  std::vector<std::string> lines = a.report(e, {"first", "second"});
  const std::string sep = "# " + std::string(31, '=');
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].substr(lines[0].rfind('\n') + 1), "#  N av ds st dv   first  second");
  EXPECT_EQ(lines[1], sep);
  // The y values 0 and 0.5 average to 0.25, so both entries lie 0.25 away and the deviation is 0.
  EXPECT_EQ(lines[2], "   1 0.250 0.000 * A    1 A  101");
  EXPECT_EQ(lines[5], sep);
  EXPECT_EQ(lines[6], "   4 0.250 0.000 * E    5 E  105");
  EXPECT_EQ(lines[7], sep);

  // With the at-least-one predicate positions 8 and 9 join; a gap shows its
  // letter and a blank residue number, and contributes no distance.
  Alignment b;
  b.column(1, {0, 0, 0, 0, 1, 2, 3, 0, 4, 5}, "----ABC-DE");
  b.column(2, {0, 0, 0, 0, 1, 2, 3, 4, 0, 5}, "----ABCF-E");
  ASSERT_EQ(b.build(e, any_entry), 0);
  // Positions 5 to 10 now form a single run, so the nine lines are the header, six rows and only
  // two separators.
  ASSERT_EQ(b.fw.nres, 6);
  lines = b.report(e, {"first", "second"});
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5], "   4 0.000 0.000   -      F  104");
  EXPECT_EQ(lines[6], "   5 0.000 0.000   D    4 -");
}

TEST(Framework, EntrySlotOutsideTheAlignmentIsRefused) {
  Structure s;
  s.residue(1, 1, 1, 1);
  std::vector<frw_entry> e = {s.entry()};
  Alignment a;
  a.column(1, {1}, "A");
  EXPECT_EQ(a.build(e, all_entries, 3), 0);  // the last slot is accepted
  // A marker value, to show that a refused call leaves the residue count untouched.
  a.fw.nres = 42;
  LogCapture cap;
  EXPECT_EQ(a.build(e, all_entries, 4), 1);
  EXPECT_EQ(a.fw.nres, 42);
  EXPECT_NE(cap.joined().find("mkfrw"), std::string::npos);
  EXPECT_EQ(a.build(e, all_entries, 0), 1);
}

TEST(Framework, AlignmentObjectFormGrowsTheFrameworkEntry) {
  kortest::Initialized initialized;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->nseq = 2;
  aln->maxseq = 3;  // the framework goes to the spare entry 3
  aln->naln = 5;
  alloc_routines::amaxalignment(*aln);
  for (int j = 1; j <= 2; ++j) {
    memory_structure::structure& s = aln->struc(j);
    memory_sequence::sequence& q = aln->seq(j);
    q.nres = 4;
    s.cd.natm = 4;
    // The counts are set before this call and the arrays written after it, since a fresh entry's
    // arrays hold nothing yet.
    alloc_routines::amaxstructure(s, q);
    for (int r = 1; r <= 4; ++r) {
      s.cd.x(r) = 1.0f * r;
      s.cd.y(r) = j == 1 ? 0.0f : 1.0f;
      s.cd.z(r) = 0.0f;
      s.idsta1(r) = r;
      s.cd.resnum(r).assign("   " + std::to_string(10 * j + r));
    }
    aln->alnseq(j).code = j == 1 ? "first" : "second";
  }
  // Entry 2 has a gap at position 3.
  const int res[2][5] = {{1, 2, 3, 4, 0}, {1, 2, 0, 3, 4}};
  for (int j = 1; j <= 2; ++j)
    for (int i = 1; i <= 5; ++i) {
      aln->ialn(i, j) = res[j - 1][i - 1];
      if (res[j - 1][i - 1] > 0) aln->invaln(res[j - 1][i - 1], j) = i;
      aln->caln(i, j).assign(res[j - 1][i - 1] > 0 ? "A" : "-");
    }
  // Pins the starting capacity, so that the larger values checked below can only come from mkfrw.
  ASSERT_EQ(aln->struc(3).cd.maxatm, 1);
  int ierr = -1;
  compare_routines::mkfrw(3, *aln, 2, all_entries, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_GE(aln->struc(3).cd.maxatm, 5);
  EXPECT_GE(aln->seq(3).maxres, 5);
  ASSERT_EQ(aln->seq(3).nres, 3);  // positions 1, 2 and 4
  EXPECT_EQ(aln->invaln(3, 3), 4);
  EXPECT_EQ(aln->ialn(3, 3), 0);
  EXPECT_EQ(aln->struc(3).idsta1(3), 3);
  EXPECT_EQ(aln->struc(3).cd.x(1), 1.0f);
  EXPECT_EQ(aln->struc(3).cd.y(1), 0.5f);
  EXPECT_EQ(aln->struc(3).cd.x(3), 3.5f);  // residue 4 of entry 1 and 3 of entry 2
  EXPECT_EQ(aln->struc(3).cd.natm, 0) << "the atom count is not the framework's to set";

  LogCapture cap;
  // Entry 4 lies beyond maxseq, so the call must fail and keep the three residues of the earlier
  // framework.
  compare_routines::mkfrw(4, *aln, 2, all_entries, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(aln->seq(3).nres, 3);
  {
    cap.clear();
    compare_routines::wrvertaln(2, *aln, 3);
    ASSERT_EQ(cap.lines().size(), 7u);  // a separator before framework residue 3 (position 4)
    EXPECT_EQ(cap.lines()[0].substr(cap.lines()[0].rfind('\n') + 1), "#  N av ds st dv   first  second");
    EXPECT_EQ(cap.lines()[2], "   1 0.500 0.000 * A   11 A   21");
  }
  memory_alignment::free_alignment(aln);
}

// A fresh entry's capacities are 1 while its arrays hold nothing: an
// alignment of one position must still get them allocated.
TEST(Framework, FreshEntryAndOnePosition) {
  kortest::Initialized initialized;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  aln->nseq = 1;
  aln->maxseq = 2;
  aln->naln = 1;
  alloc_routines::amaxalignment(*aln);
  memory_structure::structure& s = aln->struc(1);
  memory_sequence::sequence& q = aln->seq(1);
  q.nres = 1;
  s.cd.natm = 1;
  alloc_routines::amaxstructure(s, q);
  s.cd.x(1) = 2.0f;
  s.cd.y(1) = -1.0f;
  s.cd.z(1) = 0.5f;
  s.idsta1(1) = 1;
  aln->ialn(1, 1) = 1;
  aln->invaln(1, 1) = 1;
  // Capacity 1 already seems to suffice for one position, so comparing sizes alone would skip the
  // allocation. These two checks make sure the test really starts from that state.
  ASSERT_EQ(aln->struc(2).cd.maxatm, 1);
  ASSERT_FALSE(aln->struc(2).cd.x.allocated());
  int ierr = -1;
  compare_routines::mkfrw(2, *aln, 1, all_entries, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(aln->seq(2).nres, 1);
  EXPECT_EQ(aln->struc(2).cd.x(1), 2.0f);
  EXPECT_EQ(aln->struc(2).cd.z(1), 0.5f);
  memory_alignment::free_alignment(aln);
}
