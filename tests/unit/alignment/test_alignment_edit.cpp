// Changing alignments: appending a sequence text or a model, expanding the
// last entry into numbered model entries, clearing, cutting entries to the
// stretch of base entries, deleting entries and inserting and removing gaps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "api/alignment.h"
#include "commands/alignment/alignment_clear_module.h"
#include "commands/alignment/edit_alignment_module.h"
#include "commands/alignment/expand_alignment_module.h"
#include "commands/alignment/sequence_to_ali_module.h"
#include "exported/dstr.h"
#include "memory/memory_model.h"
#include "pdb_loader.h"
#include "routines/comparison/compare_routines.h"
#include "routines/structure/getdata_routines.h"

using kortest::LogCapture;
using kortest::squeeze;

namespace {

// Entry numbers and the pairs that segments returns both count from 1, and each pair is the first
// and last residue of a chain, ends included. A chain without residues therefore shows as a last
// one below its first, as in {1, 0}.
struct Edit : kortest::AlignmentTest {
  std::vector<std::pair<int, int>> segments(int j) const {
    std::vector<std::pair<int, int>> v;
    for (int s = 1; s <= aln->seq(j).nseg; ++s) v.push_back({aln->seq(j).iress1(s), aln->seq(j).iress2(s)});
    return v;
  }
};

// ---- appending a sequence text ----------------------------------------------

TEST_F(Edit, AppendSequenceTexts) {
  // A slash ends a chain and takes up no residue number or position, so AC/DE gives residues 1..4
  // with chains 1..2 and 3..4. A dash takes a position but no residue number. The longest row,
  // four positions, sets the alignment length.
  rows({{"", "AC/DE"}, {"", "A-C"}, {"", "/AC"}, {"", "AC  "}});
  EXPECT_EQ(aln->nseq, 4);
  auto& s1 = aln->seq(1);
  EXPECT_EQ(s1.nres, 4);
  EXPECT_EQ(segments(1), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(s1.segid(1).str(), "A");
  EXPECT_EQ(s1.segid(2).str(), "B");
  EXPECT_EQ(s1.chnrng[0].str(), "A");
  EXPECT_EQ(s1.chnrng[1].str(), "B");
  EXPECT_EQ(s1.resrng[0].str(), "1");
  // The end of the range is written as a plus sign and the residue count, not as the number of the
  // last residue.
  EXPECT_EQ(s1.resrng[1].str(), "+4");
  EXPECT_EQ(row(1).substr(0, 4), "ACDE");
  EXPECT_STREQ(s1.prottyp, "sequence");
  EXPECT_STREQ(s1.name, "undefined");
  EXPECT_STREQ(aln->alnseq(1).atom_file, "");
  EXPECT_EQ(code(1), "");
  EXPECT_TRUE(aln->alnseq(1).isread);
  EXPECT_EQ(residues(2).size(), 4u);
  // ialn goes from an alignment position to a residue number, with 0 for a gap: positions 1, 2 and
  // 3 of A-C hold 1, 0 and 2.
  EXPECT_EQ(aln->ialn(1, 2), 1);
  EXPECT_EQ(aln->ialn(2, 2), 0);
  EXPECT_EQ(aln->ialn(3, 2), 2);
  EXPECT_EQ(aln->caln(2, 2).s[0], '-');
  EXPECT_EQ(segments(3), (std::vector<std::pair<int, int>>{{1, 0}, {1, 2}}));  // an empty first chain
  EXPECT_EQ(aln->seq(4).nres, 2);  // trailing blanks are not part of the text
  EXPECT_EQ(aln->naln, 4);
}

// A text without a residue would be aligned as a row of gaps only: it is
// refused (message 817) and the alignment stays as it was.
TEST_F(Edit, AppendSequenceRefusesATextWithoutResidues) {
  rows({{"a", "ACD"}});
  for (const char* none : {"", "   ", "---", "/", "-/--"}) {
    // A new capture for each text makes the check strict: each refusal must log message 817
    // exactly once.
    LogCapture log;
    int ierr = 0;
    append_sequence_module::append_sequence(*aln, none, *libs, ierr);
    EXPECT_EQ(ierr, 1) << "[" << none << "]";
    EXPECT_EQ(kortest::message_numbers(log, "append_sequence"), std::vector<int>{817}) << "[" << none << "]";
    EXPECT_EQ(aln->nseq, 1);
    EXPECT_EQ(aln->naln, 3);
  }
}

TEST_F(Edit, AppendSequenceRefusesUnknownLetters) {
  rows({{"a", "ACD"}});
  LogCapture log;
  // J is not a known residue letter, and a blank inside a text is refused although trailing blanks
  // are dropped. Both texts are five characters against the three positions of the present entry,
  // so a length left over from the failed append would show.
  for (const char* bad : {"ACDEJ", "AC DE"}) {
    int ierr = 0;
    append_sequence_module::append_sequence(*aln, bad, *libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(aln->nseq, 1);
    EXPECT_EQ(aln->naln, 3);  // the length is put back too
  }
  EXPECT_NE(squeeze(log.joined()).find("position 5 of entry 1 holds J"), std::string::npos) << log.joined();
}

TEST_F(Edit, TextStartingWithAChainBreakIsWrittenAndRead) {
  // The leading slash makes an empty first chain. The PIR text starts directly with AC, so that
  // chain is gone after reading back, while the real break between C and D survives. Entry b has
  // no break, yet it gets a gap at the same position so that its D and E stay aligned with those
  // of entry a.
  rows({{"a", "/AC/DE"}, {"b", "ACDE"}});
  const std::string pir = write("PIR");
  EXPECT_NE(pir.find("\nAC/DE*\n"), std::string::npos) << pir;
  reset();
  ASSERT_EQ(read(pir, "PIR"), 0);
  EXPECT_EQ(segments(1), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
  EXPECT_EQ(row(1), "AC-DE");
  EXPECT_EQ(row(2), "AC-DE");  // the position inserted for the break
}

// ---- appending a model ---------------------------------------------------------

struct AppendModel : Edit {
  // The fixture owns this model from construction on. GoogleTest runs TearDown even after a fatal
  // failure in SetUp, so the model is freed also when the PDB file can't be loaded.
  memory_model::model* mdl = memory_model::new_model();
  void SetUp() override {
    Edit::SetUp();
    ASSERT_TRUE(kortest::load_pdb(*mdl, *libs, {kortest::data_dir() + "/1znf.pdb"}));
    // Name and resolution are set by hand to known values, so that the test can tell that they
    // reach the new entry.
    cstring_assign(mdl->seq.name, "zinc finger");
    mdl->seq.resol = 2.5f;
  }
  void TearDown() override {
    memory_model::free_model(mdl);
    Edit::TearDown();
  }
  void append(const std::string& file, const std::string& code) {
    sequence_to_ali_module::sequence_to_ali(*aln, mdl->seq, mdl->cd, file, code, *libs);
  }
};

TEST_F(AppendModel, ModelBecomesAnEntryWithItsStructure) {
  // The two-residue entry comes first so that the append has to lengthen the alignment: 25
  // residues need 25 positions, and the old row is filled up with 25 - 2 = 23 gaps.
  rows({{"short", "AC"}});
  append("", "1znf");
  ASSERT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->naln, 25);
  EXPECT_EQ(row(2), "YKCGLCERSFVEKSALSRHQRVHKN");
  EXPECT_EQ(row(1), "AC" + std::string(23, '-'));
  const auto& seq = aln->seq(2);
  EXPECT_STREQ(seq.prottyp, "structureX");
  EXPECT_STREQ(seq.name, "zinc finger");
  EXPECT_FLOAT_EQ(seq.resol, 2.5f);
  EXPECT_STREQ(aln->alnseq(2).atom_file, "1znf");  // the code stands in for the atom file
  EXPECT_EQ(seq.resrng[0].str(), "   1");
  EXPECT_EQ(seq.resrng[1].str(), "+25");
  EXPECT_EQ(seq.chnrng[0].str(), std::string(kor::trim_right(mdl->seq.segid(1))).substr(0, 1));
  const auto& st = aln->struc(2);
  EXPECT_TRUE(st.present);
  EXPECT_FALSE(st.resolve);
  EXPECT_EQ(st.cd.natm, mdl->cd.natm);
  EXPECT_FLOAT_EQ(st.cd.x(7), mdl->cd.x(7));
  EXPECT_EQ(std::string(kor::trim_both(st.cd.atmnam(2))), "CA");
  EXPECT_FALSE(getdata_routines::notmem(1, 2, *aln));  // the coordinates are current ...
  for (int k = 2; k <= 6; ++k) EXPECT_TRUE(getdata_routines::notmem(k, 2, *aln));  // ... derived data are not
  append("1znf.pdb", "");  // a blank code: the atom file name
  EXPECT_EQ(code(3), "1znf.pdb");
  EXPECT_EQ(row(3), row(2));
  // A code holds at most 40 characters; the 45 given are cut without refusing the entry.
  append("", std::string(45, 'c'));
  EXPECT_EQ(code(4), std::string(40, 'c'));
  LogCapture log;
  // With neither a file nor a code the call logs a message but still adds the entry, hence the
  // count of 5 below.
  append("", "");
  EXPECT_NE(squeeze(log.joined()).find("Entry 5 has neither"), std::string::npos) << log.joined();
  EXPECT_EQ(aln->nseq, 5);
}

TEST_F(AppendModel, EndOfRangeOfLongModels) {
  // 9999 and 10000 residues in two chains.
  for (int n : {9999, 10000}) {
    // The model is built by hand. Its counts have to be set before amaxmodel, which sizes the
    // arrays from them, and the arrays are filled after that.
    memory_model::model* big = memory_model::new_model();
    big->seq.nres = n;
    big->seq.nseg = 2;
    big->cd.natm = 0;
    alloc_routines::amaxmodel(*big);
    for (int r = 1; r <= n; ++r) {
      big->seq.irestyp(r) = 1;
      // The remainder keeps residue numbers within four digits: residue 9999 is numbered 9999 and
      // residue 10000 is numbered 0.
      big->cd.resnum(r).assign(std::to_string(r % 10000));
      big->cd.iatmr1(r) = 1;
    }
    big->seq.segid(1).assign("A");
    big->seq.segid(2).assign("B");
    big->seq.iress1(1) = 1;
    big->seq.iress2(1) = 10;
    big->seq.iress1(2) = 11;
    big->seq.iress2(2) = n;
    // Both models go into the same alignment, so the new entry is found through nseq. The order
    // 9999, then 10000 matters for the length check: a shorter entry added after a longer one
    // would leave the length at the longer one's.
    sequence_to_ali_module::sequence_to_ali(*aln, big->seq, big->cd, "big", "big", *libs);
    const auto& seq = aln->seq(aln->nseq);
    // The plus form fits in five characters up to +9999. One residue more would need six, and the
    // range then ends with the last residue's own number, which is 0 here.
    EXPECT_EQ(seq.resrng[1].str(), n == 9999 ? "+9999" : "0");
    EXPECT_EQ(seq.chnrng[0].str(), "A");
    EXPECT_EQ(seq.chnrng[1].str(), "B");
    EXPECT_EQ(aln->naln, n);
    memory_model::free_model(big);
  }
}

// ---- expanding and clearing ----------------------------------------------------

TEST_F(Edit, ExpandTheLastEntry) {
  rows({{"first", "AC-D"}, {"src", "A-CD"}});
  // The first two numbers are the range of the first index and the next two that of the second. A
  // fifth number of 0 replaces the last entry: indices 1..3 with 0..0 make three entries in place
  // of src, so 2 - 1 + 3 = 4 remain. Each index is written with four digits, as in 00010000.
  const int r0[5] = {1, 3, 0, 0, 0};
  int ierr = 1;
  expand_alignment_module::expand_alignment(*aln, r0, "model", "DEFAULT", ".pdb", ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(aln->nseq, 4);
  EXPECT_EQ(code(2), "src_00010000");
  EXPECT_EQ(code(4), "src_00030000");
  // The word DEFAULT turns into .B between the root name and the indices; another word, such as _x
  // below, is used as given.
  EXPECT_STREQ(aln->alnseq(2).atom_file, "model.B00010000.pdb");
  for (int j = 2; j <= 4; ++j) {
    EXPECT_EQ(row(j), "A-CD");
    EXPECT_STREQ(aln->seq(j).prottyp, "structureM");
    EXPECT_STREQ(aln->seq(j).name, "model");
    EXPECT_EQ(segments(j), (std::vector<std::pair<int, int>>{{1, 3}}));
  }
  // With -1 as the fifth number the source entry stays and the new ones follow it: 2 times 2
  // entries after the present 4 make 8. The second index runs fastest, so entries 5 to 8 are 1/1,
  // 1/2, 2/1 and 2/2.
  const int r1[5] = {1, 2, 1, 2, -1};
  expand_alignment_module::expand_alignment(*aln, r1, "m", "_x", "", ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(aln->nseq, 8);  // after the last entry
  EXPECT_EQ(code(4), "src_00030000");
  EXPECT_EQ(code(5), "src_00030000_00010001");
  EXPECT_EQ(code(8), "src_00030000_00020002");
  EXPECT_STREQ(aln->alnseq(6).atom_file, "m_x00010002");
  LogCapture log;
  // The first two cases have a range that ends before it starts; the other two have a fifth number
  // of 8 or -2 with otherwise good ranges. The entry count must stay at 8 after each refusal.
  const int bad[][5] = {{2, 1, 0, 0, 0}, {0, -1, 0, 0, 0}, {1, 1, 0, 0, 8}, {1, 1, 0, 0, -2}};
  for (auto& r : bad) {
    expand_alignment_module::expand_alignment(*aln, r, "m", "_x", "", ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(aln->nseq, 8);
  }
  EXPECT_NE(squeeze(log.joined()).find("354E>"), std::string::npos);
  EXPECT_NE(squeeze(log.joined()).find("799E>"), std::string::npos);
  // The expanded code would be 35 characters plus the nine of _00010000, which is 44 and over the
  // limit of 40.
  aln->alnseq(8).code = std::string(35, 'q');
  expand_alignment_module::expand_alignment(*aln, r0, "m", "_x", "", ierr);  // the code would not fit
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(squeeze(log.joined()).find("223E>"), std::string::npos);
}

TEST_F(Edit, ClearingThenFillingAgain) {
  const std::string text = ">a\nAC-DE\n>b\nA--DE\n";
  ASSERT_EQ(read(text, "FASTA"), 0);
  // The prediction array and the comment count are filled in so that clearing has something to
  // undo.
  compare_routines::allocate_aln_predss(*aln);
  aln->ncomment = 1;
  const std::string before = write("PIR");
  const int maxaln = aln->maxaln;
  alignment_clear_module::alignment_clear(*aln);
  EXPECT_EQ(aln->nseq, 0);
  EXPECT_EQ(aln->naln, 0);
  EXPECT_EQ(aln->ncomment, 0);
  EXPECT_FALSE(aln->iconf.allocated());
  EXPECT_FALSE(aln->pred_ss.allocated());
  // Clearing keeps the capacity and the position table, with its values zeroed, so the table may
  // still be read while the alignment has no entries.
  EXPECT_EQ(aln->maxaln, maxaln);
  EXPECT_EQ(aln->ialn(1, 1), 0);
  ASSERT_EQ(read(text, "FASTA"), 0);
  // Clearing set the comment count to 0. It is put back so that both PIR texts are written from
  // the same state.
  aln->ncomment = 1;
  EXPECT_EQ(write("PIR"), before);
}

// ---- editing ---------------------------------------------------------------------

struct Cut : Edit {
  // Entries: base entries with residues at the given stretches of a
  // 100-position alignment, then the edited entry with residues everywhere.
  void setup(const std::vector<std::pair<int, int>>& bases) {
    // Base entries are named base1, base2 and so on in the order given, and the target is the last
    // entry. Stretches count positions from 1 with both ends included, hence the p - 1 into the
    // string.
    int k = 0;
    for (auto [a, b] : bases) {
      std::string t(100, '-');
      for (int p = a; p <= b; ++p) t[p - 1] = 'A';
      rows({{"base" + std::to_string(++k), t}});
    }
    rows({{"target", std::string(100, 'C')}});
  }
  std::pair<int, int> kept(int j) const {
    // Positions start at 1, so 0 can mean that no residue was found yet; an entry without residues
    // gives {0, 0}.
    int a = 0, b = 0;
    for (int p = 1; p <= aln->naln; ++p)
      if (aln->ialn(p, j) > 0) {
        if (!a) a = p;
        b = p;
      }
    return {a, b};
  }
  int run(const std::vector<std::string>& edited, const std::vector<std::string>& base, int overhang, int minbase) {
    // The lists passed on are built over these two arrays, so the arrays have to live until the
    // call returns. An empty vector is passed as a default list.
    std::vector<kor::fchar<20>> e(edited.size()), b(base.size());
    for (size_t i = 0; i < edited.size(); ++i) e[i] = edited[i];
    for (size_t i = 0; i < base.size(); ++i) b[i] = base[i];
    int ierr = 0;
    edit_alignment_module::edit_alignment(*aln, *io, *libs, overhang,
                                          e.empty() ? kor::ftext_list() : kor::ftext_list(e.data(), (int)e.size()),
                                          b.empty() ? kor::ftext_list() : kor::ftext_list(b.data(), (int)b.size()),
                                          minbase, ierr);
    return ierr;
  }
};

TEST_F(Cut, KeptStretchAndOverhang) {
  struct Case {
    std::vector<std::pair<int, int>> bases;
    int overhang, minbase, from, to;
  };
  // An overhang widens the stretch at both ends and stops at the alignment's ends: 20..80 with 30
  // would be -10..110 and becomes 1..100. For bases 10..50 and 30..90, a minimum of 1 spans
  // 10..90, while 2 keeps the shared 30..50, as does -1. If no position reaches the minimum, the
  // target loses all its residues, but a minimum of 0, or one above the number of bases, cuts
  // nothing.
  const std::vector<Case> cases = {
      {{{20, 80}}, 0, 1, 20, 80},   {{{20, 80}}, 5, 1, 15, 85},         {{{20, 80}}, 30, 1, 1, 100},
      {{{10, 50}, {30, 90}}, 0, 1, 10, 90}, {{{10, 50}, {30, 90}}, 0, 2, 30, 50},
      {{{10, 50}, {30, 90}}, 0, -1, 30, 50}, {{{1, 10}, {20, 30}}, 0, 2, 0, 0},
      {{{20, 80}}, 0, 0, 1, 100},   {{{20, 80}}, 0, 3, 1, 100},
  };
  for (auto& c : cases) {
    reset();
    setup(c.bases);
    const int t = aln->nseq;
    EXPECT_EQ(run({"target"}, {"rest"}, c.overhang, c.minbase), 0);
    // All-gap positions are removed afterwards: measure on the target's own residues.
    const int nres = aln->seq(t).nres;
    if (c.from == 0) {
      EXPECT_EQ(nres, 0);
    } else {
      EXPECT_EQ(nres, c.to - c.from + 1) << c.overhang << " " << c.minbase;
      EXPECT_EQ(aln->ialn(kept(t).first, t), 1);  // renumbered from 1
    }
  }
}

TEST_F(Cut, WordsInTheCodeLists) {
  setup({{20, 80}});
  EXPECT_EQ(run({"ALL"}, {"rest"}, 0, 1), 0);  // no base entry: nothing is cut
  EXPECT_EQ(aln->seq(2).nres, 100);
  // The target counts as a base of itself here, so the minimum of 2 is met where base1 has
  // residues too: 80 - 20 + 1 = 61.
  EXPECT_EQ(run({"last"}, {"all"}, 0, 2), 0);  // the stretch of both entries, itself included
  EXPECT_EQ(aln->seq(2).nres, 61);
  EXPECT_EQ(run({"nosuch", "target"}, {"base1"}, 0, 1), 0);  // codes not found are skipped
}

TEST_F(Cut, SegmentsFollowTheCut) {
  // The target's chains are residues 1..2, 3..4 and 5..10, and the base has residues at positions
  // 5..8. The first two chains lose all their residues and are dropped instead of staying as empty
  // segments.
  rows({{"base", "----AAAA--"}, {"target", "CC/CC/CCCCCC"}});
  ASSERT_EQ(run({"target"}, {"base"}, 0, 1), 0);
  EXPECT_EQ(aln->seq(2).nres, 4);
  // Residues 5..8 were kept: the second chain's 3..4 lost, the third's 5..10 cut to 5..8.
  EXPECT_EQ(segments(2), (std::vector<std::pair<int, int>>{{1, 4}}));
}

TEST_F(Cut, StructureEntriesGetTheirRangeFromTheAtomFile) {
  // 1znf: residues 1..25 of chain E; the edited entry is cut to residues 12..20.
  rows({{"base", std::string(11, '-') + std::string(9, 'A') + std::string(5, '-')},
        {"1znf", "YKCGLCERSFVEKSALSRHQRVHKN"}});
  auto& seq = aln->seq(2);
  // An entry made from text is a plain sequence without an atom file. The type, file and range are
  // set by hand, so that the cut has a structure file in which to look up the new end residues.
  cstring_assign(seq.prottyp, "structureX");
  cstring_assign(aln->alnseq(2).atom_file, "1znf");
  seq.resrng[0] = "FIRST";
  seq.chnrng[0] = "@";
  seq.resrng[1] = "LAST";
  seq.chnrng[1] = "@";
  // The directory list ends with a null pointer and lives on this test's stack, which is why the
  // io field is reset to null at the end.
  const char* dirs[] = {KOR_TEST_DATA, nullptr};
  io->atom_files_directory = const_cast<char**>(dirs);
  EXPECT_EQ(run({"1znf"}, {"base"}, 0, 1), 0);
  EXPECT_EQ(seq.resrng[0].str(), "12");
  EXPECT_EQ(seq.chnrng[0].str(), "E");
  EXPECT_EQ(seq.resrng[1].str(), "20");
  EXPECT_EQ(row(2), "EKSALSRHQ");
  // The file's range now holds 9 residues; asking for more is an error, not a read beyond them.
  aln->ialn(9, 2) = 30;
  LogCapture log;
  EXPECT_EQ(run({"1znf"}, {"all"}, 0, 1), 1);
  EXPECT_NE(squeeze(log.joined()).find("798E>"), std::string::npos) << log.joined();
  cstring_assign(aln->alnseq(2).atom_file, "nosuchfile");
  EXPECT_EQ(run({"1znf"}, {"all"}, 0, 1), 1);
  io->atom_files_directory = nullptr;
}

// ---- deleting entries and editing gaps through the entry routines ---------------

TEST_F(Edit, DeletingEntries) {
  rows({{"a", "AC"}, {"b", "DE"}, {"c", "FG"}});
  const int none[] = {7, -1};
  kor_alnsequence_del(aln, none, 2);
  EXPECT_EQ(aln->nseq, 3);
  // Entry indices count from 0 here. The repeated index must delete one entry, not also the one
  // that moves into the freed place: b becomes the first entry and c the second.
  const int first[] = {0, 0};
  kor_alnsequence_del(aln, first, 2);
  ASSERT_EQ(aln->nseq, 2);
  EXPECT_EQ(code(1), "b");
  EXPECT_EQ(row(2), "FG");
  EXPECT_EQ(aln->seq(2).nres, 2);
  // The freed slot takes a new entry as a fresh one.
  rows({{"d", "ACDEFGHIK"}});
  EXPECT_EQ(aln->seq(3).nres, 9);
  const int all[] = {0, 1, 2};
  kor_alnsequence_del(aln, all, 3);
  EXPECT_EQ(aln->nseq, 0);
  // Deleting every entry leaves the alignment length at the 9 positions of entry d, so AC is
  // filled up with seven gaps.
  rows({{"e", "AC"}});
  EXPECT_EQ(row(1), "AC-------");
}

TEST_F(Edit, AddingAndRemovingGaps) {
  rows({{"a", "ACDEFG--"}, {"b", "ACDEFGHI"}});
  // Residues count from 0 in this call but entries from 1. Three new gaps less the two trailing
  // ones absorbed lengthen the alignment from 8 to 9, and F, residue 5, moves to position 8.
  kor_alnresidue_add_gaps(aln, 4, 1, 3);  // in front of residue 5: two trailing gaps absorb two
  EXPECT_EQ(aln->naln, 9);
  EXPECT_EQ(row(1), "ACDE---FG");
  EXPECT_EQ(row(2), "ACDEFGHI-");
  EXPECT_EQ(aln->invaln(5, 1), 8);
  kor_alnresidue_add_gaps(aln, 6, 1, 2);  // after the last residue: nothing
  EXPECT_EQ(row(1), "ACDE---FG");
  kor_alnresidue_remove_gaps(aln, 3, 1, 2);  // a residue among the positions: nothing
  EXPECT_EQ(row(1), "ACDE---FG");
  kor_alnresidue_remove_gaps(aln, 4, 1, 3);
  EXPECT_EQ(row(1).substr(0, 6), "ACDEFG");
  EXPECT_EQ(aln->naln, 8);  // the longest entry's last residue
  EXPECT_EQ(aln->invaln(5, 1), 5);
  kor_alnresidue_remove_gaps(aln, 0, 2, 1);  // past the start of entry 2's residues
  EXPECT_EQ(row(2), "ACDEFGHI");
  LogCapture log;
  kor_alnresidue_add_gaps(aln, 0, 3, 1);   // no entry 3
  kor_alnresidue_add_gaps(aln, 9, 1, 1);   // no residue 9
  kor_alnresidue_add_gaps(aln, 1, 1, -1);  // a negative count
  EXPECT_EQ(row(1).substr(0, 6), "ACDEFG");
  EXPECT_NE(log.joined().find("797W>"), std::string::npos);
}

TEST_F(Edit, EntryAccessors) {
  rows({{"one", "AC"}, {"two", "DE"}});
  char* c = kor_alignment_codes_get(aln, 1);
  EXPECT_STREQ(c, "two");
  g_free(c);
  // Indices count from 0 in these calls. A code of 41 characters is cut to 40, and a null pointer
  // blanks the code.
  kor_alignment_codes_set(aln, 0, std::string(41, 'x').c_str());
  EXPECT_EQ(code(1), std::string(40, 'x'));
  kor_alignment_codes_set(aln, 0, nullptr);
  EXPECT_EQ(code(1), "");
  // Blanks around the wanted code are ignored. An empty code finds nothing, although the first
  // entry's code is blank at this point.
  EXPECT_EQ(kor_alignment_find_code(aln, " two "), 1);
  EXPECT_EQ(kor_alignment_find_code(aln, ""), -1);
  // The capacity for comments grows in steps: 1 for the first, then 10 when a second is needed,
  // then 25 because the request is beyond 10. Index 24 below is the last of those 25.
  kor_alignment_ncomment_set(aln, 1);
  EXPECT_EQ(aln->maxcomment, 1);
  kor_alignment_ncomment_set(aln, 2);
  EXPECT_EQ(aln->maxcomment, 10);
  kor_alignment_ncomment_set(aln, 25);
  EXPECT_EQ(aln->maxcomment, 25);
  kor_alignment_comment_set(aln, 24, "C; last");
  c = kor_alignment_comment_get(aln, 24);
  EXPECT_STREQ(c, "C; last");
  g_free(c);
  LogCapture log;
  EXPECT_EQ(kor_alignment_codes_get(aln, 99), nullptr);
  EXPECT_EQ(kor_alignment_comment_get(aln, -1), nullptr);
  EXPECT_NE(log.joined().find("214E>"), std::string::npos);
  EXPECT_EQ(kor_alnsequence_has_structure(aln, 0), 0);
  EXPECT_EQ(kor_alignment_alnsequence_get(aln, 1), &aln->alnseq(2));
}

}  // namespace

namespace {

TEST_F(AppendModel, CheckingAModelAgainstAnEntry) {
  append("", "1znf");
  // Three residues against the model's 25 provide the length mismatch for the last check.
  rows({{"short", "YKC"}});
  int ierr = 1;
  kor_alnsequence_check_model(aln, 0, mdl, libs, &ierr);
  EXPECT_EQ(ierr, 0);
  LogCapture log;
  aln->seq(1).irestyp(2) = aln->seq(1).irestyp(1);
  kor_alnsequence_check_model(aln, 0, mdl, libs, &ierr);
  EXPECT_EQ(ierr, 0);  // a different residue type: a warning
  EXPECT_NE(log.joined().find("339W>"), std::string::npos) << log.joined();
  kor_alnsequence_check_model(aln, 1, mdl, libs, &ierr);
  EXPECT_EQ(ierr, 1);  // a different length: an error
  EXPECT_NE(log.joined().find("340E>"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(AppendModel, AnEntryStructureIsWrittenAsPdb) {
  append("", "1znf");
  kortest::ScratchDir d;
  const std::string path = d / "entry.pdb";
  kor_file* fh = kor_file_open(path.c_str(), "w");
  ASSERT_NE(fh, nullptr);
  int ierr = 1;
  kor_alnstructure_write(&aln->struc(1).cd, &aln->seq(1), fh, libs, &ierr);
  EXPECT_EQ(ierr, 0);
  // The file is closed before it is read back, so that buffered text has reached it.
  kor_file_close(fh, &ierr);
  kor::garray<kor::chr, 1> code{1}, resnum{5}, chain{1};
  int n = 0;
  // This range runs from the first residue to the end of the file, so the whole entry is read
  // back. The entry is alone in the alignment and its row has no gaps, which lets the letters be
  // compared directly.
  const std::string_view rr[2] = {"FIRST", "END"}, cr[2] = {"@", " "};
  read_alignment_module::rdseqpdb(path.c_str(), *aln, n, code, resnum, chain, rr, cr, *io, ierr, *libs);
  ASSERT_EQ(ierr, 0);
  std::string back;
  for (int r = 1; r <= n; ++r) back += code(r).s[0];
  EXPECT_EQ(back, row(1));
  kor_alnstructure_write(&aln->struc(1).cd, &aln->seq(1), nullptr, libs, &ierr);
  EXPECT_EQ(ierr, 1);  // no file
}

}  // namespace
