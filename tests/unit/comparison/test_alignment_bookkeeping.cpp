// The alignment bookkeeping of compare_routines: guards, default headers,
// segments from chain breaks, the rebuilds of the position tables, removal
// and insertion of positions, insertions and deletions of the last entry,
// identity measures, the description, labelled matrix files, log tables
// and weights files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "exported/dstr.h"
#include "memory/memory_array.h"
#include "routines/comparison/compare_routines.h"

using namespace compare_routines;
using kortest::LogCapture;

namespace {

// The alignment tables count from 1: caln(k, j) is the letter at position k of entry j, and
// ialn(k, j) is the number of the residue there, or 0 where there is none.
struct Bookkeeping : kortest::AlignmentTest {
  // Sets entry j's text as it comes from a file: every letter but the gap
  // and the chain break is the next residue.
  void set_row(int j, const std::string& text) {
    // Both counts only grow here, so a shorter text set later leaves naln at its old value until a
    // routine under test lowers it.
    if (j > aln->nseq) aln->nseq = j;
    aln->naln = std::max<int>(aln->naln, static_cast<int>(text.size()));
    if (aln->maxaln < aln->naln || aln->maxseq < aln->nseq) alloc_routines::amaxalignment(*aln);
    int r = 0;
    // Running to maxaln rather than to the end of the text overwrites what a longer text left
    // behind. "AC/DE" gets the residue numbers 1, 2, 0, 3, 4 and then zeros. A blank inside the
    // text does count as a residue here.
    for (int k = 1; k <= aln->maxaln; ++k) {
      const char c = k <= static_cast<int>(text.size()) ? text[k - 1] : '-';
      aln->caln(k, j).s[0] = c;
      aln->ialn(k, j) = (c == '-' || c == '/' || k > static_cast<int>(text.size())) ? 0 : ++r;
    }
  }
  std::vector<std::pair<int, int>> segments(int j) const {
    std::vector<std::pair<int, int>> v;
    for (int s = 1; s <= aln->seq(j).nseg; ++s) v.push_back({aln->seq(j).iress1(s), aln->seq(j).iress2(s)});
    return v;
  }
};

TEST_F(Bookkeeping, RequireAlignmentNeedsEntriesAndPositions) {
  LogCapture log;
  int ierr = 0;
  require_alignment(*aln, "my_command", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("my_comm_587E>"), std::string::npos) << log.joined();
  aln->nseq = 1;  // an entry, no positions
  require_alignment(*aln, "my_command", ierr);
  EXPECT_EQ(ierr, 1);
  aln->nseq = 0;
  aln->naln = 1;  // a position, no entries
  require_alignment(*aln, "my_command", ierr);
  EXPECT_EQ(ierr, 1);
  aln->nseq = 1;
  // ierr still holds 1 from the refused call before, so this also shows that a successful check
  // resets it.
  require_alignment(*aln, "my_command", ierr);
  EXPECT_EQ(ierr, 0);
}

// Segments are pairs of residue numbers, not positions, which is why "A-C/D-E" gives the same
// result as "AC/DE". Leading, doubled and trailing breaks produce no empty segments, and an entry
// made of breaks alone has none.
TEST_F(Bookkeeping, SegmentsFromChainBreaks) {
  const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> cases = {
      {"AC/DE", {{1, 2}, {3, 4}}},
      {"/AC//DE/", {{1, 2}, {3, 4}}},
      {"A-C/D-E", {{1, 2}, {3, 4}}},
      {"A/C/D", {{1, 1}, {2, 2}, {3, 3}}},
      {"///", {}},
      {"", {}},
  };
  int j = 0;
  for (auto& [text, want] : cases) {
    set_row(++j, text);
    aln->seq(j).chnrng[0] = "B";
  }
  defseg(*aln, aln->nseq, 1);
  for (int i = 1; i <= aln->nseq; ++i) {
    EXPECT_EQ(segments(i), cases[i - 1].second) << cases[i - 1].first;
    // The first segment's identifier comes from chnrng[0] and is set even for the entries that
    // have no segment.
    EXPECT_EQ(aln->seq(i).segid(1).str(), "B");
  }
}

TEST_F(Bookkeeping, LaterSegmentIdentifiersAreKept) {
  set_row(1, "AC/DE");
  auto& seq = aln->seq(1);
  // Room for a second segment has to exist before its identifier is written. "AC/DE" then yields
  // two segments, and defseg may fill in the first identifier but must leave the "Q" of the
  // second.
  seq.maxseg = 3;
  memory_sequence::alloc_sequence(seq);
  seq.segid(2).assign("Q");
  defseg(*aln, 1, 1);
  EXPECT_EQ(seq.segid(2).str(), "Q");
}

TEST_F(Bookkeeping, RebuildsReplaceBreaksAndBlanksByGaps) {
  set_row(1, "AC/D E");
  // set_row numbered the blank as residue 4 and E as residue 5. The correction gives 1, 2, 0, 3,
  // 0, 4, from which ninvtyp must count four residues and place residue 3 at position 4 and
  // residue 4 at position 6.
  aln->ialn(5, 1) = 0;  // the blank stands for no residue
  aln->ialn(6, 1) = 4;
  ninvtyp(*aln, 1, *libs);
  EXPECT_EQ(aln->seq(1).nres, 4);
  EXPECT_EQ(aln->invaln(3, 1), 4);
  EXPECT_EQ(aln->invaln(4, 1), 6);
  rstaln(*aln, *libs);
  EXPECT_EQ(row(1), "AC-D-E");
}

TEST_F(Bookkeeping, PlainTableRebuilds) {
  const int ld = 4;
  std::vector<int> ialn = {1, 0, 2, 0, 0, 1, 2, 3};
  // The value 77 shows that unused rows are really set to 0 and not just left alone.
  std::vector<int> inv(8, 77);
  ninvtyp2(ialn.data(), ld, inv.data(), 3, 2);
  EXPECT_EQ(inv, (std::vector<int>{1, 3, 0, 0, 2, 3, 0, 0}));  // row 4 of entry 2 lies beyond npos
  std::vector<kor::fchar<3>> letters(8), text(8);
  letters[0] = "ALA", letters[1] = "GLY", letters[4] = "SER", letters[5] = "THR";
  // The counts are passed as entries then positions here, while ninvtyp2 above takes positions
  // first. letters is indexed by residue and text by position, both with 4 rows per entry, so
  // text[5], position 2 of entry 2, takes that entry's residue 1 from letters[4].
  rstaln2(ialn.data(), ld, 2, 3, kor::ftext_list(letters.data(), 8), inv.data(), kor::ftext_array(text.data(), 8),
          *libs);
  EXPECT_EQ(text[0].str(), "ALA");
  EXPECT_EQ(text[1].str(), "-");
  EXPECT_EQ(text[2].str(), "GLY");
  EXPECT_EQ(text[5].str(), "SER");
}

TEST_F(Bookkeeping, ResidueSpecificationSplitsAtItsFirstColon) {
  kor::fchar<1> chain("?");
  kor::fchar<5> num("?");
  int ierr = 0;
  rngchn(chain, num, "12A:B:C", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(num.str(), "12A");
  EXPECT_EQ(chain.str(), "B");
  LogCapture log;
  // A missing colon and an empty residue number are both refused, and the number found by the last
  // good call is left as it was.
  for (const char* bad : {"12", ":A"}) {
    rngchn(chain, num, bad, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(num.str(), "12A");
  }
  EXPECT_NE(log.joined().find("287E>"), std::string::npos);
}

// Of two entries with the same code the first is returned. Blanks around the code do not matter, a
// mere beginning of a code does not match, and a blank code gives 0, the answer for not found.
TEST_F(Bookkeeping, FindCodeOnlyAsAWholeWord) {
  rows({{"1abc", "AC"}, {"2xyz", "DE"}, {"1abc", "FG"}});
  EXPECT_EQ(find_aln_code("1abc", *aln), 1);
  EXPECT_EQ(find_aln_code("  2xyz ", *aln), 2);
  EXPECT_EQ(find_aln_code("1ab", *aln), 0);
  EXPECT_EQ(find_aln_code("   ", *aln), 0);
}

TEST_F(Bookkeeping, SmallTests) {
  rows({{"a", "A-"}, {"b", "--"}});
  // The arguments are a position and a range of entries. Column 2 holds gaps in both entries and
  // column 1 has the A of the first; an empty range counts as gaps only.
  EXPECT_TRUE(onlygaps(*aln, 2, 1, 2));
  EXPECT_FALSE(onlygaps(*aln, 1, 1, 2));
  EXPECT_TRUE(onlygaps(*aln, 1, 2, 1));  // no entries
  // With no entries to look at, allhere is true and onehere false. With two entries, position 1
  // has a residue in the first alone, which turns both answers round.
  EXPECT_TRUE(allhere(1, aln->ialn.data(), aln->maxaln, 0));
  EXPECT_FALSE(onehere(1, aln->ialn.data(), aln->maxaln, 0));
  EXPECT_TRUE(onehere(1, aln->ialn.data(), aln->maxaln, 2));
  EXPECT_FALSE(allhere(1, aln->ialn.data(), aln->maxaln, 2));

  kor::garray<int32_t, 2> t;
  int bound = 0;
  expand_ialn(t, 3, &bound);  // a table without columns
  EXPECT_EQ(bound, 33);
  memory_array::alloc2int(t, 1, 33, 1, 2, false, "test", "t");
  t(2, 1) = 5;
  expand_ialn(t, 33, &bound);
  EXPECT_EQ(bound, 33);
  EXPECT_EQ(t(2, 1), 5);
  // One more than the present bound of 33 makes the table grow, here to 64 and not to the 34 asked
  // for. Growing must carry the stored values over, as callers go on using them.
  expand_ialn(t, 34, &bound);
  EXPECT_EQ(bound, 64);
  EXPECT_EQ(t(2, 1), 5);

  allocate_aln_predss(*aln);
  aln->pred_ss(1, 1).s[0] = 'H';
  // A second call on a table that already exists must not wipe it.
  allocate_aln_predss(*aln);
  EXPECT_EQ(aln->pred_ss(1, 1).s[0], 'H');
}

TEST_F(Bookkeeping, DefaultHeaders) {
  rows({{"one", "AC"}, {"two", "DE"}, {"three", "FG"}});
  // The names are indexed by entry of the alignment and not counted from the first entry to fill,
  // so names[0] goes unused when filling starts at entry 2. names[1] is left blank on purpose.
  std::vector<kor::fchar<10>> names(3);
  names[0] = "x1";
  names[2] = "x3";
  defaln(true, "structureX", *aln, 2, kor::ftext_list(names.data(), 3));
  EXPECT_STREQ(aln->alnseq(2).atom_file, "two");  // a blank name: the code
  EXPECT_STREQ(aln->alnseq(3).atom_file, "x3");   // the name of the alignment's third entry
  EXPECT_STREQ(aln->seq(3).prottyp, "structureX");
  EXPECT_STREQ(aln->seq(3).name, "undefined");
  EXPECT_EQ(aln->seq(3).resrng[0].str(), "FIRST");
  EXPECT_EQ(aln->seq(3).chnrng[0].str(), "@");
  EXPECT_EQ(aln->seq(3).resrng[1].str(), "LAST");
  EXPECT_STREQ(aln->seq(1).prottyp, "sequence");  // before ifirst: unchanged
}

// ---- positions -----------------------------------------------------------

TEST_F(Bookkeeping, RemovingEmptyPositions) {
  const int ld = 6;
  // Two entries with 6 rows each. Positions 2 and 4 have no residue in either, so positions 1, 3
  // and 5 move to 1, 2 and 3. The map gives the new position for each old one, with 0 for a
  // removed position and for rows beyond npos.
  std::vector<int> tab = {1, 0, 2, 0, 0, 0, 0, 0, 1, 0, 2, 0};
  int npos = 5;
  std::vector<int> map(ld, 9);
  rm3empty(tab.data(), ld, 2, npos, map.data());
  EXPECT_EQ(npos, 3);
  EXPECT_EQ(tab, (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0}));
  EXPECT_EQ(map, (std::vector<int>{1, 0, 2, 0, 3, 0}));
  std::vector<int> none(ld * 2, 0);
  npos = 4;
  rm3empty(none.data(), ld, 2, npos, map.data());
  EXPECT_EQ(npos, 0);
  EXPECT_EQ(map, std::vector<int>(ld, 0));

  set_row(1, "A-/- C");
  set_row(2, "D----E");
  // Position 4 now holds a blank and a gap, position 5 a blank that set_row numbered as a residue.
  // Both columns go, so rmempty judges by the letters and not by ialn.
  aln->caln(4, 1).s[0] = ' ';
  rmempty(*aln, aln->maxaln, 2);  // the break column stays, gaps and blanks go
  EXPECT_EQ(aln->naln, 3);
  EXPECT_EQ(row(1), "A/C");
  EXPECT_EQ(row(2), "D-E");

  set_row(1, "A--C");
  set_row(2, "-DE-");
  // Unlike rmempty, this closes the gaps within each entry separately: residues move left, the
  // pairing between entries is lost and the number of positions stays at 4.
  rm2empty(*aln, aln->maxaln, 2);
  EXPECT_EQ(aln->naln, 4);
  EXPECT_EQ(row(1), "AC--");
  EXPECT_EQ(row(2), "DE--");
  EXPECT_EQ(residues(2), (std::vector<int>{1, 2, 0, 0}));

  set_row(1, "A/C");
  clean_breaks(*aln, 1);
  EXPECT_EQ(row(1).substr(0, 3), "A-C");
}

TEST_F(Bookkeeping, DispersingGaps) {
  const int ld = 6;
  std::vector<int> tab = {1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0};
  // A 1 takes the next existing position and a 0 opens an empty one, so 1, 2, 3 spreads out to 1,
  // 0, 2, 3, 0. The number of ones must equal npos, which then becomes the number of flags.
  std::vector<int> flags = {1, 0, 1, 1, 0};
  int npos = 3, ierr = 0;
  disperse(flags.data(), tab.data(), 5, ld, 2, npos, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(npos, 5);
  EXPECT_EQ(tab, (std::vector<int>{1, 0, 2, 3, 0, 0, 4, 0, 5, 6, 0, 0}));

  // In a table of reals an opened position is filled with -1 rather than 0, which keeps it apart
  // from a true value of 0.
  std::vector<float> prof = {0.5f, 0.6f, 0.0f, 0.0f};
  std::vector<int> f2 = {0, 1, 1};
  npos = 2;
  disperse2(f2.data(), prof.data(), 3, 4, 1, npos, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(prof, (std::vector<float>{-1.0f, 0.5f, 0.6f, 0.0f}));

  LogCapture log;
  std::vector<int> t3 = {1, 2, 0, 0};
  std::vector<int> f3 = {1, 1, 1};
  npos = 2;
  disperse(f3.data(), t3.data(), 3, 4, 1, npos, ierr);  // one zero too few
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("dispers_247E>"), std::string::npos) << log.joined();
  // Five zeros agree with npos = 0, so the count of ones is right and the refusal comes from the 4
  // rows alone.
  std::vector<int> f4 = {0, 0, 0, 0, 0};
  npos = 0;
  disperse(f4.data(), t3.data(), 5, 4, 1, npos, ierr);  // more final positions than rows
  EXPECT_EQ(ierr, 1);
}

TEST_F(Bookkeeping, InsertionsOfTheLastEntry) {
  // Entry 3 has residues 1-2 aligned, 3-5 unaligned, 6 aligned, 7-8 at the end unaligned.
  rows({{"a", "AC---D--"}, {"b", "AC---D--"}, {"t", "ACEFGDHI"}});
  struct Found {
    int pos, start, end;
  };
  // Collects the insertions by calling until pos comes back as -1. pos carries the search from one
  // call to the next and must not be touched in between; 0 starts from the beginning.
  auto walk = [&](int minlen, int maxlen, int ext) {
    std::vector<Found> v;
    int pos = 0, s = 0, e = 0;
    for (;;) {
      get_next_insertion(*aln, pos, s, e, minlen, maxlen, ext);
      if (pos == -1) {
        EXPECT_EQ(s, 0);
        EXPECT_EQ(e, 0);
        break;
      }
      v.push_back({pos, s, e});
    }
    return v;
  };
  auto v = walk(1, 100, 0);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].pos, 6);
  EXPECT_EQ(v[0].start, 3);
  EXPECT_EQ(v[0].end, 5);
  EXPECT_EQ(v[1].pos, 8);  // the end of the alignment: up to the last residue even without extension
  EXPECT_EQ(v[1].start, 7);
  EXPECT_EQ(v[1].end, 8);
  // The extension adds one residue on both sides, so 3-5 becomes 2-6. The position found does not
  // depend on it.
  v = walk(1, 100, 1);
  EXPECT_EQ(v[0].start, 2);
  EXPECT_EQ(v[0].end, 6);
  // The insertions are 3 and 2 residues long, so a minimum of 4 passes over both.
  EXPECT_TRUE(walk(4, 100, 0).empty());
  int pos = aln->naln, s = 9, e = 9;
  get_next_insertion(*aln, pos, s, e, 1, 100, 0);
  EXPECT_EQ(pos, -1);
}

TEST_F(Bookkeeping, DeletionsOfTheLastEntry) {
  rows({{"a", "ACDEFGHI"}, {"t", "AC--FG-I"}});
  // Entry t has the residues A1, C2, F3, G4 and I5. The position returned is that of the first
  // residue after the gap: 5 for the gap at 3-4 and 8 for the one at 7.
  int pos = 0, s = 0, e = 0;
  get_next_deletion(*aln, pos, s, e, 1);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(s, 2);  // the two flanking residues
  EXPECT_EQ(e, 3);
  get_next_deletion(*aln, pos, s, e, 1);  // a gap of one position
  EXPECT_EQ(pos, 8);
  EXPECT_EQ(s, 4);
  EXPECT_EQ(e, 5);
  get_next_deletion(*aln, pos, s, e, 1);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
  pos = 0;
  // A deletion has no residues of its own in this entry, so without extension the range is empty
  // and a loop from s to e does nothing.
  get_next_deletion(*aln, pos, s, e, 0);
  EXPECT_GT(s, e);  // no residue for ext 0
  // pos still stands at the first gap, so this finds the second one, between residues 4 and 5. Two
  // residues on either side would be 3 to 6, but the entry ends at 5.
  get_next_deletion(*aln, pos, s, e, 2);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(e, 5);  // cut at the entry's last residue
}

// A deletion needs a residue on both sides to be flanked by, which end gaps cannot offer.
TEST_F(Bookkeeping, LeadingAndTrailingGapsAreNoDeletion) {
  rows({{"a", "ACDEF"}, {"t", "--DE-"}});
  int pos = 0, s = 0, e = 0;
  get_next_deletion(*aln, pos, s, e, 1);
  EXPECT_EQ(pos, -1);
}

// ---- identity ----------------------------------------------------------------

TEST_F(Bookkeeping, IdentityMeasures) {
  rows({{"a", "ACDEFGHIKL"}, {"b", "ACDEFGHIKL"}, {"c", "ACW-------"}, {"d", "-------TTT"}, {"e", "----------"}});
  EXPECT_EQ(nidc(*aln, 1, 2), 10);
  EXPECT_EQ(nidc(*aln, 1, 3), 2);
  EXPECT_EQ(nidc(*aln, 3, 4), 0);
  // A residue number beyond an entry's residues counts as no residue.
  aln->seq(3).nres = 1;
  EXPECT_EQ(nidc(*aln, 1, 3), 1);
  aln->seq(3).nres = 3;
  std::vector<int> t(25, -1);
  getidtable(*aln, 5, t.data());
  // Column-major with indices from 1. Identical residues are counted above the diagonal and
  // percentages stand below it, measured against the shorter entry; the diagonal holds the entry's
  // own residue count.
  auto at = [&](int i, int j) { return t[(i - 1) + 5 * (j - 1)]; };
  EXPECT_EQ(at(1, 2), 10);
  EXPECT_EQ(at(2, 1), 100);
  EXPECT_EQ(at(3, 1), 67);  // 2 of 3 residues
  EXPECT_EQ(at(4, 3), 0);
  EXPECT_EQ(at(5, 1), 0);  // an entry without residues: no division by zero
  EXPECT_EQ(at(1, 1), 10);
  EXPECT_EQ(at(5, 5), 0);
  fidbin(*aln, 5);
  EXPECT_FLOAT_EQ(aln->fractglsim(1, 2), 1.0f);
  EXPECT_FLOAT_EQ(aln->fractglsim(3, 1), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(aln->fractglsim(5, 1), 0.0f);
  // The diagonal is 1 even for an entry without residues, whereas its similarity to other entries
  // is 0.
  EXPECT_FLOAT_EQ(aln->fractglsim(5, 5), 1.0f);

  std::vector<int> one(1, -1);
  getidtable(*aln, 1, one.data());
  EXPECT_EQ(one[0], 10);
}

TEST_F(Bookkeeping, IdentityRoundsHalvesUp) {
  rows({{"a", "ACDEFGHI"}, {"b", "AWWWWWWW"}});
  std::vector<int> t(4, 0);
  getidtable(*aln, 2, t.data());
  // One identical residue of 8 is 12.5 per cent; rounding halves to the even number would give 12.
  EXPECT_EQ(t[1], 13);  // 12.5
  // a and b give the residue number at each of three positions, ta and tb the residue types. Only
  // position 1 has a residue in both, and the types are 5 and 5, so the differing types 6 and 7
  // are never compared.
  const std::vector<int> a = {1, 0, 2}, b = {1, 2, 0}, ta = {5, 6}, tb = {5, 7};
  EXPECT_EQ(nidc2(a.data(), b.data(), ta.data(), tb.data(), 2, 2, 3), 1);
}

// ---- description -------------------------------------------------------------

TEST_F(Bookkeeping, Description) {
  rows({{"1abcdefghijk", "AC/DE"}});
  cstring_assign(aln->alnseq(1).atom_file, "atomfile_long_name");
  cstring_assign(aln->seq(1).name, "");
  aln->seq(1).nseg = 2;
  kortest::LogSwitches switches;
  kor_log_set(1, 1);
  LogCapture log;
  descaln("my.ali", *aln);
  std::vector<std::string> l;
  std::istringstream in(log.joined());
  for (std::string x; std::getline(in, x);) l.push_back(x);
  ASSERT_GE(l.size(), 7u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], "Read the alignment from file       : my.ali");
  EXPECT_EQ(l[2], "Total number of alignment positions:     4");
  EXPECT_EQ(l[3], "");
  EXPECT_EQ(l[4], "  #  Code        #_Res #_Segm PDB_code    Name");
  EXPECT_EQ(l[5], std::string(79, '-'));
  // Long texts are cut to their columns, the code to 9 characters and the file name to 11, so the
  // table stays aligned. The empty name leaves no trailing blanks.
  EXPECT_EQ(l[6], "  1  1abcdefgh       4      2 atomfile_lo");
}

// ---- matrices ----------------------------------------------------------------

// The rows of a labelled matrix file as a reader takes them: the code in
// the first 10 columns, then blank-separated numbers.
std::vector<std::vector<double>> read_labelled(const std::string& text, std::vector<std::string>* codes = nullptr) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  // The first line gives the number of rows. Reading stops after that many, so a second matrix
  // following in the same text does no harm.
  const int n = std::stoi(line);
  std::vector<std::vector<double>> rows;
  for (int i = 0; i < n && std::getline(in, line); ++i) {
    // The code is taken by columns because codes may contain blanks themselves, as " bb" does
    // below; splitting at blanks would break it.
    if (codes) codes->push_back(line.substr(0, 10));
    std::istringstream r(line.substr(10));
    std::vector<double> v;
    std::string w;
    while (r >> w) v.push_back(std::stod(w));
    rows.push_back(v);
  }
  return rows;
}

TEST_F(Bookkeeping, LabelledMatrixFiles) {
  rows({{"a", "A"}, {" bb", "A"}});
  kortest::ScratchDir d;
  // Stored by columns, so 7 is row 2, column 1 and 1.5 is row 1, column 2. The 7 is replaced by
  // 1.5 in the file and in the caller's array alike.
  std::vector<float> m = {0.0f, 7.0f, 1.5f, 0.0f};
  int ierr = 0;
  writ5mat(d / "m.mat", *aln, m.data(), ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m[1], 1.5f);  // the upper triangle copied over the lower
  EXPECT_EQ(kortest::read_file(d / "m.mat"), "   2\n         a    0.0000    1.5000\n        bb    1.5000    0.0000\n");

  // Values that fill their fields still stand apart.
  std::vector<float> big = {12345.5f, -1234.25f, 99999.0f, -0.5f};
  writ5mat(d / "big.mat", *aln, big.data(), ierr);
  auto r = read_labelled(kortest::read_file(d / "big.mat"));
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (std::vector<double>{12345.5, 99999.0}));
  EXPECT_EQ(r[1], (std::vector<double>{99999.0, -0.5}));

  kor_file* fh = nullptr;
  file_routines::openf(fh, d / "i.mat", "w", ierr);
  std::vector<int> im = {5, 1000, -100, 7};
  // This writer and the next leave both triangles as given, so 1000 and -100 stay different. They
  // append to an open file that the caller closes.
  writi3mat(fh, *aln, im.data());
  std::vector<float> fm = {1.0f, 10000.0f, -2.5f, 3.25f};
  writ3mat(fh, *aln, fm.data());
  file_routines::closef(fh, ierr);
  const std::string text = kortest::read_file(d / "i.mat");
  EXPECT_EQ(text.substr(0, 50), "   2\n         a   5 -100\n        bb 1000   7\n   2\n");
  std::vector<std::string> codes;
  auto ri = read_labelled(text, &codes);
  EXPECT_EQ(codes[1], "        bb");
  EXPECT_EQ(ri[1], (std::vector<double>{1000, 7}));
  // Searching from offset 5 skips the header of the first matrix and finds that of the second.
  auto rf = read_labelled(text.substr(text.find("   2\n", 5)));
  EXPECT_EQ(rf[1], (std::vector<double>{10000.0, 3.25}));
}

TEST_F(Bookkeeping, EmptyAlignmentMatrixFile) {
  kortest::ScratchDir d;
  int ierr = 0;
  // A null matrix is acceptable here because an alignment without entries has no element to read.
  writ5mat(d / "e.mat", *aln, nullptr, ierr);
  EXPECT_EQ(kortest::read_file(d / "e.mat"), "   0\n");
  LogCapture log;
  writi2mat(*aln, nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "");
}

TEST_F(Bookkeeping, LogTables) {
  rows({{"short", "A"}, {"twelvecharsX", "A"}});
  LogCapture log;
  // Row 2 shows two rules: below the diagonal 2.5 is written as a whole number, rounded to 3, and
  // 12345.678 needs 9 characters where the column has 8, so it becomes asterisks.
  std::vector<float> m = {1.0f, 2.5f, -2.5f, 12345.678f};
  writ4mat(*aln, m.data());
  ASSERT_EQ(log.lines().size(), 3u);
  EXPECT_EQ(log.lines()[0], "        short   twelvech");
  EXPECT_EQ(log.lines()[1], "short      1.000  -2.500");
  EXPECT_EQ(log.lines()[2], "twelvech       3********");
  log.clear();
  std::vector<int> im = {1, 2, 3, 4};
  writi2mat(*aln, im.data());
  EXPECT_EQ(log.lines()[0], "            shorttwelvech");  // right-aligned codes of 8 columns touch
  EXPECT_EQ(log.lines()[2], "twelvech        2       4");
  log.clear();
  // The same numbers as in writ4mat, but the label takes one column more.
  writmat(*aln, m.data());
  EXPECT_EQ(log.lines()[1], "short       1.000  -2.500");
}

TEST_F(Bookkeeping, ClassSubstitutionTable) {
  std::vector<kor::fchar<1>> codes(3);
  codes[0] = "A";
  codes[1] = "B";
  codes[2] = "-";
  // m(i, j), column-major with ld 3: class 3 is the undefined one.
  std::vector<int> m = {5, 1, 2, 3, 4, 0, 1, 1, 8};
  std::vector<int> rowsum(3, 0);
  LogCapture log;
  writimat(kor::ftext_list(codes.data(), 3), 3, 3, m.data(), 1, rowsum.data());
  // The row sums leave out the diagonal: 3 + 1, 1 + 1 and 2 + 0.
  EXPECT_EQ(rowsum, (std::vector<int>{4, 2, 2}));
  const std::string t = log.joined();
  // T = (5 + 4 + 4 + 2) / 100 = 0.15 over the two defined classes.
  EXPECT_NE(t.find("      A       5      3      1"), std::string::npos) << t;
  EXPECT_NE(t.find("   Summary (% does not count undefined):"), std::string::npos);
  // Class A has 5 on the diagonal and 4 off it, including the 1 in the undefined column. Divided
  // by T these are 33.3 and 26.7 per cent, together 60.0.
  EXPECT_NE(t.find("      A      5     4     9   33.3   26.7   60.0"), std::string::npos) << t;
  EXPECT_NE(t.find("   SUMS      9     6    15   60.0   40.0  100.0"), std::string::npos) << t;
  // The undefined class after the totals, of the grand total 25.
  EXPECT_NE(t.find("      -      8     2    10   32.0    8.0   40.0"), std::string::npos) << t;

  // With nothing counted the total is 0, and the percentages must come out as 0.0 instead of the
  // result of a division by zero.
  std::vector<int> zero(9, 0);
  log.clear();
  writimat(kor::ftext_list(codes.data(), 3), 3, 3, zero.data(), 0, rowsum.data());
  EXPECT_NE(log.joined().find("      A      0     0     0    0.0    0.0    0.0"), std::string::npos) << log.joined();
}

// ---- weights ---------------------------------------------------------------------

TEST_F(Bookkeeping, WeightsFilesRoundTrip) {
  kortest::ScratchDir d;
  std::vector<float> w = {1.0f, -1234.5f, 2.25f, 10000.0f, 3.0f, 0.0f};  // 2 x 3, ld 2
  int ierr = 0;
  write_weights_to_file(d / "w", 2, 3, w.data(), 2, ierr);
  EXPECT_EQ(ierr, 0);
  const std::string text = kortest::read_file(d / "w");
  std::istringstream in(text);
  std::string l1, l2, l3;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  EXPECT_EQ(l1, "     2     3");
  EXPECT_EQ(l2, "    1.00    2.25    3.00");
  EXPECT_EQ(l3, " -1234.50 10000.00    0.00");  // full fields keep a blank between them

  // The array read into has more rows than the file, so column j starts at 4 * (j - 1) and not at
  // 2 * (j - 1). The values written fit two decimals, which is why they come back unchanged.
  std::vector<float> back(4 * 5, -7.0f);
  int nrow = 0, ncol = 0;
  read_weights_from_file(d / "w", nrow, ncol, back.data(), 4, 5, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nrow, 2);
  EXPECT_EQ(ncol, 3);
  EXPECT_FLOAT_EQ(back[1], -1234.5f);
  EXPECT_FLOAT_EQ(back[4 * 1 + 1], 10000.0f);
  EXPECT_FLOAT_EQ(back[4 * 2 + 0], 3.0f);
}

TEST_F(Bookkeeping, WeightsFilesReading) {
  struct Case {
    std::string text;
    // Where -5 is expected the header was refused and both counts stay as the caller set them.
    // Once the header is accepted they are set, and a row that fails later does not undo that.
    int ierr, nrow, ncol;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"# c\n# d\n 1 2\n# between\n 1.5 2.5\n", 0, 1, 2, ""},
      {"0 4\nnot read at all\n", 0, 0, 4, ""},
      {"2 2\n1 2\n\n", 1, 2, 2, ""},              // a blank line where a row is expected
      {"1 2 3\n1 2\n", 1, -5, -5, "376"},        // three numbers in the header
      {"2 2\n1 2\n", 1, 2, 2, "261"},            // the file ends
      {"1 2\n1 x\n", 1, 1, 2, "Could not read"},  // not a number
      {"3 2\n1 2\n", 1, -5, -5, "795"},          // more rows than the array holds
      {"-1 2\n", 1, -5, -5, "795"},
  };
  for (auto& c : cases) {
    kortest::TempFile f(c.text);
    std::vector<float> w(2 * 4, 0.0f);
    int nrow = -5, ncol = -5, ierr = 0;
    LogCapture log;
    read_weights_from_file(f.path(), nrow, ncol, w.data(), 2, 4, ierr);
    EXPECT_EQ(ierr != 0, c.ierr != 0) << c.text;
    EXPECT_EQ(nrow, c.nrow) << c.text;
    EXPECT_EQ(ncol, c.ncol) << c.text;
    if (!c.message.empty()) {
      EXPECT_NE(log.joined().find(c.message), std::string::npos) << c.text << log.joined();
    }
    if (c.ierr == 0 && c.nrow == 1) {
      EXPECT_FLOAT_EQ(w[0], 1.5f);
      // The second column starts at index 2 because the array has 2 rows, although the file fills
      // just one.
      EXPECT_FLOAT_EQ(w[2], 2.5f);
    }
  }
}

}  // namespace
