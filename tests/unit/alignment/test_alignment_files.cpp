// Alignment files: the PIR and FASTA reader and writer, the reading and
// writing commands (chain breaks, completion of entries, letter checks),
// the PAP, INSIGHT and QUANTA layouts and the secondary-structure
// prediction reader.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "exported/dstr.h"
#include "routines/comparison/compare_routines.h"
#include "routines/alignment/pir_comment_line.h"

using kortest::LogCapture;
using kortest::squeeze;
using memory_alignment::alignment;

namespace {

struct Files : kortest::AlignmentTest {
  std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  }
};

// ---- PIR header lines ---------------------------------------------------------

TEST_F(Files, HeaderFields) {
  struct Case {
    std::string line;
    std::string type, file, r0, c0, r1, c1, name, source;
    float resol, rfactor;
  };
  const std::vector<Case> cases = {
      {"structureX:1abc:  5 :A:  60:A:a name:a source:2.00:0.19", "structureX", "1abc", "5", "A", "60", "A",
       "a name", "a source", 2.0f, 0.19f},
      {" sequence :  x.pdb :123456: BC:LAST:@: n : s ::2.5abc", "sequence", "x.pdb", "12345", "B", "LAST", "@", "n",
       "s", -1.0f, 2.5f},
      {":::::::::", "", "", "", "", "", "", "", "", -1.0f, -1.0f},
      {"s:f:.:.:.:.:n:s:x1: -1e1", "s", "f", ".", ".", ".", ".", "n", "s", -1.0f, -10.0f},
  };
  for (auto& c : cases) {
    memory_sequence::sequence seq;
    memory_sequence::init_sequence(seq);
    memory_alnsequence::alnsequence as;
    memory_alnsequence::init_alnsequence(as);
    GString* g = g_string_new(c.line.c_str());
    int ierr = 0;
    parse_pir_comment_line(seq, as, g, ierr);
    g_string_free(g, TRUE);
    EXPECT_EQ(ierr, 0) << c.line;
    EXPECT_STREQ(seq.prottyp, c.type.c_str()) << c.line;
    EXPECT_STREQ(as.atom_file, c.file.c_str());
    EXPECT_EQ(seq.resrng[0].str(), c.r0);
    EXPECT_EQ(seq.chnrng[0].str(), c.c0);
    EXPECT_EQ(seq.resrng[1].str(), c.r1);
    EXPECT_EQ(seq.chnrng[1].str(), c.c1);
    EXPECT_STREQ(seq.name, c.name.c_str());
    EXPECT_STREQ(seq.source, c.source.c_str());
    EXPECT_FLOAT_EQ(seq.resol, c.resol) << c.line;
    EXPECT_FLOAT_EQ(seq.rfactor, c.rfactor) << c.line;
    memory_sequence::dealloc_sequence(seq);
    memory_alnsequence::dealloc_alnsequence(as);
  }
}

TEST_F(Files, HeaderFieldCountIsChecked) {
  for (auto& [line, n] : std::vector<std::pair<std::string, int>>{{"a:b:c:d:e:f:g:h:i", 9},
                                                                  {"s:f:1:A:2:A:na:me:src:1:2", 11}}) {
    LogCapture log;
    reset();
    EXPECT_EQ(read(">P1;x\n" + line + "\nAC*\n", "PIR"), 1);
    EXPECT_NE(squeeze(log.joined()).find("There should be 10 fields separated by colons"), std::string::npos);
    EXPECT_NE(squeeze(log.joined()).find("This line actually contains " + std::to_string(n) + " fields."), std::string::npos)
        << log.joined();
  }
}

// ---- PIR and FASTA reading ------------------------------------------------------

const char* kHeader = "sequence:x::::::::\n";

TEST_F(Files, SequenceLinesGivePositionsAndResidues) {
  ASSERT_EQ(read(std::string(">P1;a\n") + kHeader + "AC-DE/\nFG*\n>P1;b\n" + kHeader + "ACDE*\n", "PIR"), 0);
  ASSERT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->naln, 8);
  EXPECT_EQ(residues(1), (std::vector<int>{1, 2, 0, 3, 4, 0, 5, 6}));
  EXPECT_EQ(row(1), "AC-DE-FG");  // the chain break became a gap ...
  ASSERT_EQ(aln->seq(1).nseg, 2);   // ... and a segment boundary
  EXPECT_EQ(aln->seq(1).iress2(1), 4);
  EXPECT_EQ(aln->seq(1).nres, 6);
  EXPECT_EQ(row(2), "ACDE----");
  EXPECT_EQ(aln->seq(2).nres, 4);
  EXPECT_EQ(aln->invaln(4, 2), 4);
}

// Refused alike when the empty positions are removed: the blank column went
// first, and the entry kept a residue more than the alignment held.
TEST_F(Files, BlankBeforeTheTerminatorIsAPosition) {
  for (const bool rmgaps : {false, true}) {
    LogCapture log;
    EXPECT_EQ(read(std::string(">P1;a\n") + kHeader + "ACDE *\n", "PIR", {"all"}, {}, rmgaps), 1) << rmgaps;
    EXPECT_NE(squeeze(log.joined()).find("Alignment position 5 of entry 1 holds , which is no residue code"),
              std::string::npos)
        << log.joined();
  }
}

TEST_F(Files, ReadingErrors) {
  struct Case {
    std::string text, message;
  };
  const std::vector<Case> cases = {
      {std::string(">P1;a\n") + kHeader + "ACDE\n", "672"},           // no terminator
      {">P1;a\n", "261"},                                            // no header line
      {">P1;a\nC;comment\nAC*\n", "Invalid PIR file header line"},   // a comment as header
      {">P1;a\nstructureX::FIRST:@:END:@::::\nAC*\n", "372"},         // a structure without atom file
      {std::string(">P1;a\n") + kHeader + "AC*\n>P1;b\n" + kHeader + "AJ*\n", "position 2 of entry 2 holds J,"},
  };
  for (auto& c : cases) {
    LogCapture log;
    reset();
    EXPECT_EQ(read(c.text, "PIR"), 1) << c.text;
    EXPECT_NE(squeeze(log.joined()).find(c.message), std::string::npos) << c.text << "\n" << log.joined();
  }
}

TEST_F(Files, UnusualLettersAreReportedButRead) {
  LogCapture log;
  ASSERT_EQ(read(std::string(">P1;a\n") + kHeader + "ACX.K*\n>P1;_fix_pos\n" + kHeader + "00123*\n", "PIR"), 0);
  EXPECT_EQ(row(1), "ACX.K");
  EXPECT_NE(squeeze(log.joined()).find("position 3 of entry 1 holds X,"), std::string::npos) << log.joined();
  EXPECT_NE(squeeze(log.joined()).find("position 4 of entry 1 holds .,"), std::string::npos);
  EXPECT_EQ(row(2), "00123");  // "_fix_pos" entries hold any letters
}

TEST_F(Files, FastaEntries) {
  const std::string text = ">one first entry\nACDE*\nFG\n>two\nKL\n\nMN\nC;a comment\n>three\nPQ\n";
  ASSERT_EQ(read(text, "FASTA"), 0);
  ASSERT_EQ(aln->nseq, 3);
  EXPECT_EQ(code(1), "one");
  EXPECT_EQ(row(1).substr(0, 6), "ACDEFG");  // a "*" ends a line, not the sequence
  EXPECT_EQ(row(2).substr(0, 2), "KL");      // the blank line ends it
  EXPECT_EQ(aln->seq(2).nres, 2);
  EXPECT_EQ(aln->ncomment, 1);
  EXPECT_EQ(std::string(kor::trim_right(aln->comment(1))), "C;a comment");
  EXPECT_EQ(row(3).substr(0, 2), "PQ");
  EXPECT_STREQ(aln->seq(1).prottyp, "sequence");
  EXPECT_FLOAT_EQ(aln->seq(1).resol, -1.0f);
  // "R;" inside a FASTA sequence is sequence text (";" then is no residue).
  reset();
  LogCapture log;
  EXPECT_EQ(read(">a\nPQ\nR;RS\n", "FASTA"), 1);
  EXPECT_NE(squeeze(log.joined()).find("position 4 of entry 1 holds ;"), std::string::npos) << log.joined();
}

TEST_F(Files, RequestedCodes) {
  const std::string text = std::string(">P1;2xyz\n") + kHeader + "AC*\n>P1;1abc\n" + kHeader + "DE*\n>P1;3qqq\n" +
                           kHeader + "FG*\n>P1;1abc\n" + kHeader + "HI*\n";
  ASSERT_EQ(read(text, "PIR", {"1abc", "2xyz", "1abc"}), 0);
  ASSERT_EQ(aln->nseq, 3);
  EXPECT_EQ(row(1), "DE");
  EXPECT_EQ(row(2), "AC");
  EXPECT_EQ(row(3), "DE");  // a repeated code: a copy of the entry read
  EXPECT_EQ(code(3), "1abc");

  reset();
  LogCapture log;
  ASSERT_EQ(read(text, "PIR", {"all"}), 0);
  EXPECT_EQ(aln->nseq, 4);  // every entry, the repeated code too
  EXPECT_EQ(row(4), "HI");

  reset();
  EXPECT_EQ(read(text, "PIR", {"1abc", "nope"}), 1);
  EXPECT_NE(squeeze(log.joined()).find("Entry 2: code nope is not in the alignment file"), std::string::npos) << log.joined();
}

TEST_F(Files, RepeatedCodeInListModeIsPassedOver) {
  const std::string text =
      std::string(">P1;a\n") + kHeader + "AC*\n>P1;a\n" + kHeader + "DE*\n>P1;b\n" + kHeader + "FG*\n";
  LogCapture log;
  ASSERT_EQ(read(text, "PIR", {"a", "b"}), 0);
  EXPECT_EQ(row(1), "AC");
  EXPECT_EQ(row(2), "FG");
  EXPECT_NE(squeeze(log.joined()).find("Code a occurs again"), std::string::npos) << log.joined();
}

TEST_F(Files, ReadAllOfAnEmptyFile) {
  LogCapture log;
  EXPECT_EQ(read("C;nothing here\n", "PIR"), 1);  // the slot of "all" stays unfilled
  EXPECT_NE(squeeze(log.joined()).find("373"), std::string::npos);
}

TEST_F(Files, LongLinesAreReadInPieces) {
  std::string seq(9000, 'A');
  seq[4095] = 'C';
  seq[4096] = 'D';
  ASSERT_EQ(read(">P1;a\n" + std::string(kHeader) + seq + "*\n", "PIR"), 0);
  EXPECT_EQ(aln->naln, 9000);
  EXPECT_EQ(aln->caln(4096, 1).s[0], 'C');
  EXPECT_EQ(aln->caln(4097, 1).s[0], 'D');
  reset();
  // A piece that begins with ">" ends a FASTA sequence.
  ASSERT_EQ(read(">a\n" + std::string(4096, 'A') + ">b\nCC\n", "FASTA"), 0);
  ASSERT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->seq(1).nres, 4096);
  EXPECT_EQ(code(2), "b");
}

TEST_F(Files, FormatOption) {
  const std::string text = ">a\nAC\n";
  EXPECT_EQ(read(text, "fasta"), 0);
  reset();
  EXPECT_EQ(read(text, "ALL"), 0);  // all formats: read as FASTA
  EXPECT_EQ(aln->nseq, 1);
  LogCapture log;
  EXPECT_EQ(read(text, "PIR FASTA"), 1);
  EXPECT_NE(squeeze(log.joined()).find("662"), std::string::npos);
  // The message lists the formats the reader takes, in this order.
  EXPECT_NE(squeeze(log.joined()).find("it takes one of: PIR FASTA INSIGHT PAP PSS"), std::string::npos)
      << log.joined();
  EXPECT_EQ(read(text, ""), 1);
  EXPECT_NE(squeeze(log.joined()).find("663"), std::string::npos);
}

TEST_F(Files, OneEntryAtATime) {
  const std::string text = std::string(">P1;a\n") + kHeader + "AC*\n>P1;b\n" + kHeader + "DEF*\n";
  kortest::TempFile f(text);
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf(fh, f.path(), "r", ierr);
  std::vector<std::string> got;
  for (int i = 0; i < 3; ++i) {
    std::vector<kor::fchar<5>> codes(static_cast<size_t>(aln->nseq) + 1);
    codes.back() = "@oNe@";
    bool eof = false;
    read_alignment_module::read_alignment(fh, kor::ftext_list(codes.data(), static_cast<int>(codes.size())), *aln,
                                          false, false, "PIR", {}, "@", *io, eof, false, *libs, ierr, true);
    EXPECT_EQ(ierr, 0);
    if (eof) break;
    got.push_back(code(aln->nseq));
  }
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(aln->nseq, 2);
  EXPECT_EQ(row(2), "DEF");
  LogCapture log;
  std::vector<kor::fchar<5>> codes(1);
  codes[0] = "@oNe@";
  bool eof = false;
  read_alignment_module::read_alignment(fh, kor::ftext_list(codes.data(), 1), *aln, false, false, "PAP", {}, "@", *io,
                                        eof, false, *libs, ierr, true);
  EXPECT_EQ(ierr, 1);  // only PIR and FASTA one entry at a time
  file_routines::closef(fh, ierr);
}

TEST_F(Files, EmptySequenceOfASequenceEntry) {
  ASSERT_EQ(read(std::string(">P1;a\n") + kHeader + "*\n>P1;b\n" + kHeader + "AC*\n", "PIR"), 0);
  EXPECT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->seq(1).nres, 0);
  EXPECT_EQ(aln->seq(1).nseg, 0);
  EXPECT_EQ(row(2), "AC");
}

TEST_F(Files, RemovingAllGapPositions) {
  ASSERT_EQ(read(">a\nA--C\n>b\nD--E\n", "FASTA", {"all"}, {}, true), 0);
  EXPECT_EQ(aln->naln, 2);
  EXPECT_EQ(row(1), "AC");
}

// ---- writing --------------------------------------------------------------------

TEST_F(Files, PirLayout) {
  rows({{"first", std::string(75, 'A')}, {"", std::string(76, 'C')}, {"third", ""}});
  aln->seq(1).resol = 2.5f;
  aln->ncomment = 2;
  alloc_routines::amaxalignment(*aln);
  aln->comment(1).assign("   C; indented comment");
  aln->comment(2).assign("R; second");
  auto l = lines_of(write("PIR"));
  ASSERT_EQ(l.size(), 17u);
  EXPECT_EQ(l[0], "C; indented comment");
  EXPECT_EQ(l[1], "R; second");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[3], ">P1;first");
  EXPECT_EQ(l[4], "sequence::1    : :+75  : :undefined:undefined: 2.50:-1.00");
  EXPECT_EQ(l[5], std::string(75, 'A'));  // 76 positions: 75 on the first line
  EXPECT_EQ(l[6], "-*");
  EXPECT_EQ(l[8], ">P1;");  // a blank code
  EXPECT_EQ(l[10], std::string(75, 'C'));
  EXPECT_EQ(l[11], "C*");
  EXPECT_EQ(l[15], std::string(75, '-'));  // the third entry: gaps only
  EXPECT_EQ(l[16], "-*");
  aln->naln = 0;  // entries without positions still end their sequences
  l = lines_of(write("PIR"));
  EXPECT_EQ(l[5], "*");
  l = lines_of(write("FASTA"));
  EXPECT_EQ(l, (std::vector<std::string>{">first", ">", ">third"}));
}

TEST_F(Files, HeaderOfAnEntryNeverSet) {
  rows({{"a", "AC"}});
  auto& seq = aln->seq(1);
  cstring_free(seq.prottyp);
  cstring_free(seq.name);
  cstring_free(seq.source);
  seq.resrng[0] = "";
  seq.resrng[1] = "";
  seq.chnrng[0] = "";
  seq.chnrng[1] = "";
  EXPECT_EQ(lines_of(write("PIR"))[2], "::     : :     : :::-1.00:-1.00");
}

TEST_F(Files, ColonsInHeaderFieldsAreReplaced) {
  rows({{"a", "AC"}});
  cstring_assign(aln->seq(1).name, "protein: kinase");
  cstring_assign(aln->seq(1).source, "a\nb");
  LogCapture log;
  const std::string text = write("PIR");
  EXPECT_NE(text.find(":protein; kinase:a b:"), std::string::npos) << text;
  EXPECT_NE(squeeze(log.joined()).find("800W>"), std::string::npos) << log.joined();
  memory_alignment::free_alignment(aln);
  aln = memory_alignment::new_alignment();
  ASSERT_EQ(read(text, "PIR"), 0);
  EXPECT_STREQ(aln->seq(1).name, "protein; kinase");
}

TEST_F(Files, ChainBreaksArePutBack) {
  // Entry 1: chains AC and DE with a gap between them in the row;
  // entry 2: chains GH and KL that follow each other directly.
  rows({{"one", "AC-/DE"}, {"two", "GH/KL"}});
  aln->alnacc(1) = 0.5f;
  aln->alnacc(2) = 0.9f;
  aln->alnacc(3) = 0.9f;
  aln->alnacc(4) = 0.3f;
  aln->maxaln = aln->naln;
  alloc_routines::amaxalignment(*aln);
  auto l = lines_of(write("FASTA"));
  ASSERT_EQ(l.size(), 4u);
  // Entry 1's gap took its break; then a position was inserted for entry
  // 2's break, which moved entry 1's break one position on.
  EXPECT_EQ(l[1], "AC-/DE");
  EXPECT_EQ(l[3], "GH/KL-");
  EXPECT_EQ(aln->naln, 5);     // the alignment keeps its contents ...
  EXPECT_EQ(aln->maxaln, 25);  // ... and has room for the inserted position
  EXPECT_EQ(row(1), "AC-DE");
  // The position of a chain break has no accuracy.
  const std::string pap = write("PAP", "ACCURACY");
  EXPECT_NE(pap.find(" _accurac"), std::string::npos);
  // The break positions (3 and the inserted 4) have accuracy 0.
  EXPECT_EQ(lines_of(pap)[2].substr(10, 5), "48002");
}

TEST_F(Files, ReadWriteReadIsStable) {
  const std::string text =
      "C; comment line\n\n>P1;1abc\nstructureX:1abc:1:A:+8:B:a name:a source: 2.00: 0.19\nAC-DE/FG-H*\n\n"
      ">P1;2xyz\nsequence:2xyz:::::::-1.00:-1.00\n-CKDEQFGWH*\n";
  ASSERT_EQ(read(text, "PIR"), 0);
  const std::string pir = write("PIR");
  EXPECT_EQ(pir,
            "C; comment line\n\n>P1;1abc\nstructureX:1abc:1    :A:+8   :B:a name:a source: 2.00: 0.19\nAC-DE/FG-H*\n\n"
            ">P1;2xyz\nsequence:2xyz:     : :     : :::-1.00:-1.00\n-CKDEQFGWH*\n");
  const std::string fasta = write("FASTA");
  EXPECT_EQ(fasta, ">1abc\nAC-DE/FG-H\n>2xyz\n-CKDEQFGWH\n");
  for (auto& [t, f] : std::vector<std::pair<std::string, std::string>>{{pir, "PIR"}, {fasta, "FASTA"}}) {
    memory_alignment::free_alignment(aln);
    aln = memory_alignment::new_alignment();
    ASSERT_EQ(read(t, f), 0);
    EXPECT_EQ(write(f), t);
    EXPECT_EQ(aln->seq(1).nseg, 2);
  }
}

TEST_F(Files, WritingOptionErrors) {
  rows({{"a", "AC"}});
  LogCapture log;
  int status = 0;
  EXPECT_EQ(write("PIR FASTA", "", false, 0, &status), "");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(write("", "", false, 0, &status), "");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(write("PAP", "NOSUCH", false, 0, &status), "");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(write("fasta", "", false, 0, &status), ">a\nAC\n");
  EXPECT_EQ(status, 0);
  EXPECT_NE(squeeze(log.joined()).find("it takes one of: PIR FASTA QUANTA INSIGHT PAP"), std::string::npos)
      << log.joined();
  // Every format at once: each layout once, PIR and FASTA as FASTA, PAP and
  // INSIGHT as INSIGHT.
  EXPECT_EQ(write("ALL", "", false, 0, &status), write("FASTA") + write("QUANTA") + write("INSIGHT"));
  EXPECT_EQ(status, 0);
}

// ---- PAP, INSIGHT and QUANTA ------------------------------------------------------

// The golden file; with KOR_UPDATE_GOLDEN set in the environment it is
// first rewritten from the output (check the new file by eye).
std::string golden(const std::string& name, const std::string& output) {
  const std::string path = kortest::data_dir() + "/aln/" + name;
  if (std::getenv("KOR_UPDATE_GOLDEN")) kortest::write_file(path, output);
  return kortest::read_file(path);
}

struct Layouts : Files {
  void SetUp() override {
    Files::SetUp();
    // Two entries of 80 positions, the second of two chains.
    std::string a, b;
    for (int k = 0; k < 80; ++k) {
      a += "ACDEFGHIKLMNPQRSTVWY"[k % 20];
      b += k % 7 == 3 ? '-' : "ACDEFGHIKLMNPQRSTVWY"[(k + (k % 5 == 0)) % 20];
    }
    b[40] = '/';
    rows({{"1abc", a}, {"2xyz_long", b}});
    auto& s = aln->seq(2);
    s.resrng[0] = "  10A";
    s.resrng[1] = "120";
    s.chnrng[0] = "A";
    s.segid(1).assign("A");
    s.segid(2).assign("");
    aln->seq(1).resrng[0] = "";
    cstring_assign(aln->alnseq(1).atom_file, "1abc");
    cstring_assign(aln->alnseq(2).atom_file, "  pdb2xyz.ent ");
    for (int k = 1; k <= aln->naln; ++k) {
      aln->alnacc(k) = (k % 11) / 10.0f;
      aln->prof(k, 1) = (k % 7) / 6.0f;
      aln->prof(k, 2) = (k % 5) / 4.0f;
      aln->prof(k, 3) = (k % 3) / 2.0f;
      aln->prof(k, 4) = (k % 2) * 1.0f;
    }
  }
};

TEST_F(Layouts, PapGolden) {
  const std::string out = write("PAP", "ALL");
  EXPECT_EQ(out, golden("layouts.pap", out));
}

TEST_F(Layouts, InsightGolden) {
  // The INSIGHT layout has no position numbers and no statistics.
  const std::string out = write("INSIGHT", "INDICES GAPS");
  EXPECT_EQ(out, golden("layouts.ins", out));
}

TEST_F(Layouts, QuantaGolden) {
  LogCapture log;
  const std::string out = write("QUANTA");
  EXPECT_EQ(out, golden("layouts.qnt", out));
  EXPECT_NE(squeeze(log.joined()).find("314W>"), std::string::npos);  // entry 1 has no start residue number
}

TEST_F(Layouts, PapAndInsightReadBack) {
  for (const char* format : {"PAP", "INSIGHT"}) {
    for (const char* features : {"", "INDICES CONSERVATION GAPS ACCURACY"}) {
      const std::string text = write(format, features);
      alignment* orig = aln;
      aln = memory_alignment::new_alignment();
      ASSERT_EQ(read(text, format, {"1abc", "2xyz_long"}), 0) << format << features;
      EXPECT_EQ(aln->nseq, 2);
      EXPECT_EQ(aln->naln, 81);  // one position more for the chain break
      EXPECT_EQ(code(2), "2xyz_long");
      EXPECT_EQ(aln->seq(2).nseg, 2);
      EXPECT_EQ(aln->seq(2).nres, orig->seq(2).nres);
      EXPECT_STREQ(aln->alnseq(2).atom_file, "2xyz_long");
      EXPECT_EQ(aln->seq(2).resrng[0].str(), "FIRST");
      memory_alignment::free_alignment(orig);
      // The same file with "all" gives the same entries.
      alignment* first = aln;
      aln = memory_alignment::new_alignment();
      ASSERT_EQ(read(text, format, {"all"}), 0);
      EXPECT_EQ(aln->nseq, 2) << format << features;
      EXPECT_EQ(code(1), "1abc");
      memory_alignment::free_alignment(first);
    }
  }
}

TEST_F(Files, PapBlocksAndWidths) {
  rows({{std::string(40, 'c'), std::string(150, 'A')}, {"b", std::string(150, 'A')}});
  const std::string text = write("PAP");
  auto l = lines_of(text);
  // W = 42: blocks of 36 positions, 5 of them (36 36 36 36 6), one empty line between.
  ASSERT_EQ(l.size(), 14u);
  EXPECT_EQ(l[0], std::string(40, 'c') + "  " + std::string(36, 'A') + " ");
  EXPECT_EQ(l[2], "");
  EXPECT_EQ(l[12].size(), 42u + 6 + 1);
  // and it reads back: a code field of 42 columns
  alignment* orig = aln;
  aln = memory_alignment::new_alignment();
  ASSERT_EQ(read(text, "PAP", {"all"}), 0);
  EXPECT_EQ(aln->naln, 150);
  EXPECT_EQ(code(1), std::string(40, 'c'));
  memory_alignment::free_alignment(orig);
}

}  // namespace

namespace {

TEST_F(Files, PapFeatureRows) {
  rows({{"a", std::string(150, 'A')}, {"b", "AA" + std::string(148, '-')}});
  const float acc[] = {1.0f, 0.1f, 0.106f, -0.1f, 1.06f, -0.11f};
  for (int k = 1; k <= 6; ++k) {
    aln->alnacc(k) = acc[k - 1];
    aln->prof(k, 1) = 0.1f;
    aln->prof(k, 3) = 0.1f;
  }
  auto l = lines_of(write("PAP", "INDICES ACCURACY HELIX ACCESSIBILITY CONSERVATION"));
  // W = 10: blocks of 68, 68 and 14 positions, an empty line before the second and third.
  EXPECT_EQ(l[0].substr(15, 5), "   10");  // position 10 in columns 16-20
  EXPECT_EQ(l[3].substr(10, 6), "9010  ");
  EXPECT_EQ(l[4], " _consrvd **");
  EXPECT_EQ(l[5], " _helix");  // 0.1 is no helix digit
  EXPECT_EQ(l[6].substr(10, 6), "000000");
  EXPECT_EQ(l[7], "");
  EXPECT_EQ(l[8].substr(0, 12), " _aln.p   70");  // position 70 overwrites the end of the label
  EXPECT_EQ(l[15], "");
  EXPECT_EQ(l[17].size(), 10u + 14 + 1);
  const std::string insight = write("INSIGHT", "INDICES");
  EXPECT_EQ(lines_of(insight)[2], "");
  EXPECT_EQ(lines_of(insight)[3], "");
  EXPECT_EQ(lines_of(insight)[0].substr(0, 11), "a       : A");
}

TEST_F(Files, PapGapStatisticsAndConservationInBlocks) {
  rows({{"a", "AC--F-"}, {"b", "ACDEFG"}});
  auto l = lines_of(write("PAP", "GAPS"));
  const std::vector<std::string> tail(l.end() - 5, l.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"", " #LENGTH SEQ.1 :     3", " #LENGTH SEQ.2 :     6",
                                            " #GAP1 (i1,len):     2    2", " #GAP1 (i1,len):     3    1"}));
  reset();
  rows({{"a", "A-C"}, {"b", "A-D"}, {"c", "A-C"}, {"d", "A-E"}});
  l = lines_of(write("PAP", "CONSERVATION", true, 1));
  EXPECT_EQ(l[4], " _consrvd **");  // entries 1 and 2 against 3 and 4, gaps count as equal
  LogCapture log;
  l = lines_of(write("PAP", "GAPS"));  // four entries: a warning, statistics of the first two
  EXPECT_NE(log.joined().find("315W>"), std::string::npos);
  l = lines_of(write("PAP", "CONSERVATION", true, 3));  // blocks beyond the entries: no star
  EXPECT_EQ(l[4], " _consrvd");
}

TEST_F(Files, PapReadingRules) {
  // Comment and annotation lines end blocks; a line whose code is not
  // requested still belongs to its block; TABs are blanks.
  const std::string text =
      "# a comment\n"
      "x     ACD\n"
      "skip  WWWWWWW\n"
      "y     EF-\n"
      " _helix 123\n"
      "x\t    GH\n"
      "y     KL\n"
      "; end\n";
  ASSERT_EQ(read(text, "PAP", {"x", "y"}), 0);
  EXPECT_EQ(aln->naln, 5);
  EXPECT_EQ(row(1), "ACDGH");
  EXPECT_EQ(row(2), "EF-KL");
  EXPECT_EQ(aln->seq(2).nres, 4);
  // A second line of an entry in one block replaces the first one.
  reset();
  ASSERT_EQ(read("x  ACDE\ny  AC-E\nx  -CGH\n\nx  KL\n", "PAP", {"x", "y"}), 0);
  EXPECT_EQ(row(1), "-CGHKL");
  EXPECT_EQ(aln->seq(1).nres, 5);
  EXPECT_EQ(residues(1), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(row(2), "AC-E--");
  LogCapture log;
  reset();
  EXPECT_EQ(read("\n# only comments\n", "PAP"), 1);
  EXPECT_NE(log.joined().find("381E>"), std::string::npos);
  reset();
  EXPECT_EQ(read("oneword\n", "PAP"), 1);
  EXPECT_NE(log.joined().find("380E>"), std::string::npos);
  reset();
  EXPECT_EQ(read("x\tACD\n", "PAP"), 1);  // the width is told before TABs become blanks
  reset();
  EXPECT_EQ(read(std::string(43, 'c') + " ACD\n", "PAP"), 1);
  EXPECT_NE(log.joined().find("223E>"), std::string::npos);
  reset();
  log.clear();
  read("x ACD\ny CDE\n", "INSIGHT", {"all"});  // no colon: a code width of 1
  EXPECT_NE(log.joined().find("382W>"), std::string::npos);
}

TEST_F(Files, Predictions) {
  std::string text;
  for (int r = 0; r < 2; ++r) {
    text += "Conf: " + std::string(60, '7') + "\n";
    text += "Pred: " + std::string(60, 'H') + "\n";
    text += "  AA: " + std::string(60, 'A') + "\n";
  }
  text[6 + 4] = 'x';                    // a letter as confidence: 0
  text.replace(text.find("Pred: ") + 9, 1, " ");  // a blank prediction
  rows({{"first", "AC"}});
  ASSERT_EQ(read(text + "conf: 99\n Conf: 99\n", "PSS", {"first", "pred"}), 0);
  ASSERT_EQ(aln->nseq, 2);
  EXPECT_EQ(aln->naln, 120);
  EXPECT_EQ(code(2), "pred");
  EXPECT_STREQ(aln->seq(2).prottyp, "sequence");
  EXPECT_EQ(aln->iconf(1, 2), 7);
  EXPECT_EQ(aln->iconf(5, 2), 0);
  EXPECT_EQ(aln->pred_ss(4, 2).s[0], ' ');
  EXPECT_EQ(aln->pred_ss(120, 2).s[0], 'H');
  EXPECT_EQ(aln->seq(2).nres, 120);
  EXPECT_EQ(row(1).substr(0, 3), "AC-");  // the entries before keep their rows

  reset();
  ASSERT_EQ(read(" AA: ACD\n  AA: EF\nPred: HHC\nConf:\n", "PSS", {"p"}), 0);
  EXPECT_EQ(row(1), "ACDEF");  // "AA:" values beyond the predictions still have positions
  EXPECT_EQ(aln->naln, 5);
}

TEST_F(Files, QuantaRows) {
  rows({{"a", "ACD"}, {"b", "A-C"}, {"c", "ACD"}, {"d", "ACD"}, {"e", "AC-"}});
  aln->seq(1).resrng[0] = "  10";
  aln->seq(1).resrng[1] = "12";
  auto l = lines_of(write("QUANTA"));
  ASSERT_EQ(l.size(), 5u + 3 * 2);
  EXPECT_EQ(l[5], "1   ALA :10           ALA :1            ALA :1            ALA :1");
  EXPECT_EQ(l[6], "1   ALA :1");
  EXPECT_EQ(l[7], "2   CYS :11           *   *             CYS :2            CYS :2");
  EXPECT_EQ(l[9].substr(0, 10), "3   ASP :1");  // the last residue: the end residue number "12"
  EXPECT_EQ(l[9].substr(0, 11), "3   ASP :12");
  EXPECT_EQ(l[10], "3   *   *");
}

}  // namespace

namespace {

// Template entries completed from their structure files.
struct FromStructures : Files {
  kortest::ScratchDir dir;
  std::vector<std::string> dirs_;
  std::vector<char*> dirv_;
  // A file of chains A (residues 1-5), B (10, 11, 11A, 12, 52, 52A) and C (1-2),
  // and a second model that must not be read.
  void SetUp() override {
    Files::SetUp();
    std::string pdb;
    int atom = 0;
    auto residue = [&](const char* name, char chain, const std::string& num) {
      for (const char* a : {" N  ", " CA "}) {
        char line[100];
        std::snprintf(line, sizeof line, "ATOM  %5d %s %s %c%-5s   %8.3f%8.3f%8.3f  1.00  0.00\n", ++atom, a, name,
                      chain, num.c_str(), 1.0, 2.0, 3.0);
        std::string l(line);
        // the residue number right-justified in columns 23-26, insertion code in 27
        std::string n = num, ins = " ";
        if (!n.empty() && std::isalpha(static_cast<unsigned char>(n.back()))) {
          ins = n.substr(n.size() - 1);
          n.pop_back();
        }
        n = std::string(4 - n.size(), ' ') + n + ins;
        l.replace(22, 5, n);
        pdb += l;
      }
    };
    const char* a[] = {"ALA", "CYS", "ASP", "GLU", "PHE"};
    for (int r = 0; r < 5; ++r) residue(a[r], 'A', std::to_string(r + 1));
    residue("GLY", 'B', "10");
    residue("HIS", 'B', "11");
    residue("ILE", 'B', "11A");
    residue("LYS", 'B', "12");
    residue("LEU", 'B', "52");
    residue("MET", 'B', "52A");
    residue("ASN", 'C', "1");
    residue("PRO", 'C', "2");
    pdb += "ENDMDL\n";
    residue("TRP", 'C', "3");
    kortest::write_file(dir / "three.pdb", pdb);
    dirs_ = {dir.path()};
    dirv_ = {dirs_[0].data(), nullptr};
    io->atom_files_directory = dirv_.data();
  }
  void TearDown() override {
    io->atom_files_directory = nullptr;
    Files::TearDown();
  }
  std::string entry(const std::string& header, const std::string& seq) {
    return ">P1;t\nstructureX:three:" + header + "::::\n" + seq + "*\n";
  }
  std::string range() const {
    const auto& s = aln->seq(aln->nseq);
    return s.resrng[0].str() + ":" + s.chnrng[0].str() + "-" + s.resrng[1].str() + ":" + s.chnrng[1].str();
  }
};

TEST_F(FromStructures, OpenRangesAreFoundInTheFile) {
  struct Case {
    std::string header, seq, range;
  };
  const std::vector<Case> cases = {
      {".:B:.:B", "HIKL", "11:B-52:B"},
      {".:.:.:.", "CDE", "2:A-4:A"},
      {":A::A", "ACDEF", "1:A-5:A"},
      {".:.:.:.", "H.KL", "11:B-52:B"},  // a "." matches any residue
      {".:.:.:.", "FG", "5:A-10:B"},     // across chains
      {"FIRST:A:LAST:A", "WWW", "FIRST:A-LAST:A"},  // a written range is not looked at
  };
  for (auto& c : cases) {
    reset();
    ASSERT_EQ(read(entry(c.header, c.seq), "PIR"), 0) << c.header << " " << c.seq;
    EXPECT_EQ(range(), c.range) << c.header << " " << c.seq;
  }
  reset();
  LogCapture log;
  EXPECT_EQ(read(entry(".:.:.:.", "HIKW"), "PIR"), 1);  // one wrong letter
  EXPECT_NE(log.joined().find("648E>"), std::string::npos) << log.joined();
}

TEST_F(FromStructures, EmptySequencesComeFromTheFile) {
  struct Case {
    std::string header, row;
  };
  const std::vector<Case> cases = {
      {"FIRST:@:END:", "ACDEFGHIKLMNP"},  // the first model only
      {"FIRST:B:LAST:B", "GHIKLM"},       // LAST: up to the change of chain
      {"11A:B:52:B", "IKL"},              // an insertion code is part of the number
      {"FIRST:@:LAST:@", "ACDEF"},
      {"12:B:+3:B", "KLMNP"},             // no such end: up to the end of the model
      {"99:A:END:", ""},                  // a start that is never met: nothing
  };
  for (auto& c : cases) {
    reset();
    ASSERT_EQ(read(entry(c.header, ""), "PIR"), 0) << c.header;
    EXPECT_EQ(row(1), c.row) << c.header;
    EXPECT_EQ(aln->seq(1).nres, static_cast<int>(c.row.size()));
  }
  reset();
  LogCapture log;
  EXPECT_EQ(read(">P1;t\nstructureX:nosuch:FIRST:@:END:::::\n*\n", "PIR"), 1);
  EXPECT_NE(log.joined().find("Filename for PDB code not found"), std::string::npos) << log.joined();
}

}  // namespace
