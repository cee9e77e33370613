// Alignments through the shared library, as a front end drives them:
// reading a file by name, reading entry by entry from an open file,
// appending sequences and models, writing, editing, deleting and clearing.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

std::string scratch(const std::string& name, const std::string& text) {
  std::string path = e2e::temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Session {
  void* libs = nullptr;
  void* io = nullptr;
  void* aln = nullptr;
  Session() {
    int ierr = 1;
    kor_start(&ierr);
    EXPECT_EQ(ierr, 0);
    libs = kor_libraries_new(nullptr);
    io = kor_io_data_new();
    aln = kor_alignment_new(nullptr);
    kor_read_restyp_lib(libs, (std::string(KOR_SOURCE_DIR) + "/korlib/restyp.lib").c_str(), &ierr);
    EXPECT_EQ(ierr, 0);
  }
  ~Session() {
    kor_alignment_free(aln);
    kor_io_data_free(io);
    kor_libraries_free(libs);
  }
  std::string write(const char* format, const char* features = "") {
    const std::string path = e2e::temp_path("e2e_written.ali");
    kor_file* fh = kor_file_open(path.c_str(), "w");
    EXPECT_NE(fh, nullptr);
    int ierr = 1;
    kor_alignment_write(aln, libs, fh, format, features, 0, 0, &ierr);
    EXPECT_EQ(ierr, 0);
    kor_file_close(fh, &ierr);
    std::string text = slurp(path);
    std::remove(path.c_str());
    return text;
  }
  std::string code(int i) {
    char* c = kor_alignment_codes_get(aln, i);
    std::string s = c ? c : "<null>";
    g_free(c);
    return s;
  }
};

const char* kPir =
    "C; two entries\n\n>P1;1abc\nsequence:1abc:::::::-1.00:-1.00\nAC-DE/FG*\n\n>P1;2xyz\n"
    "sequence:2xyz:::::::-1.00:-1.00\nACKDEQFG*\n";

}  // namespace

TEST(E2eAlignments, ReadWriteAppendAndClear) {
  Session s;
  const std::string file = scratch("e2e_read.pir", kPir);
  const char codes[] = "2xyz1abc";  // a block of two codes of 4 characters
  int eof = -1, ierr = 1;
  kor_alignment_read(s.aln, s.io, s.libs, codes, 4, 2, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(eof, 0);
  EXPECT_EQ(s.code(0), "2xyz");
  EXPECT_EQ(s.code(1), "1abc");
  EXPECT_EQ(kor_alignment_find_code(s.aln, "1abc"), 1);
  const auto* words = static_cast<const int32_t*>(s.aln);  // nseq, maxseq, naln, maxaln, ncomment, maxcomment
  EXPECT_EQ(words[0], 2);
  EXPECT_GE(words[1], 2);
  EXPECT_EQ(words[2], 8);
  EXPECT_GE(words[3], 8);
  EXPECT_EQ(words[4], 1);
  EXPECT_GE(words[5], 1);
  EXPECT_EQ(s.write("FASTA"), ">2xyz\nACKDEQFG\n>1abc\nAC-DE/FG\n");

  kor_alignment_append_sequence(s.aln, "KL/MN", s.libs, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(s.write("PIR").find("\n>P1;\nsequence::1    :A:+4   :B:undefined:undefined:-1.00:-1.00\nKL/MN----*\n"),
            std::string::npos)
      << s.write("PIR");
  kor_alignment_append_sequence(s.aln, "KJ", s.libs, &ierr);
  EXPECT_EQ(ierr, 1);
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  g_error_free(e);

  kor_alignment_write(s.aln, s.libs, nullptr, "PIR", "", 0, 0, &ierr);  // no file: refused
  EXPECT_EQ(ierr, 1);
  const int del[] = {0};
  kor_alnsequence_del(s.aln, del, 1);
  EXPECT_EQ(s.code(0), "1abc");

  kor_alignment_clear(s.aln);
  kor_alignment_write(s.aln, s.libs, nullptr, "PIR", "", 0, 0, &ierr);  // no entries: refused
  EXPECT_EQ(ierr, 1);

  // No codes: refused before the file is opened.
  kor_alignment_read(s.aln, s.io, s.libs, nullptr, 0, 0, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
  EXPECT_EQ(ierr, 1);
  std::remove(file.c_str());
}

// The entries as read: their header lines (the range texts as held,
// the numbers as written) and rows padded with gaps to the alignment's
// length, a chain break where the file has it.
TEST(E2eAlignments, EntriesAsRead) {
  Session s;
  const std::string file = scratch("e2e_entries.pir",
                                   ">P1;t\nsequence:t: 5:A:12:B:a name:a source:2.1:\nAC-DE/FG*\n\n"
                                   ">P1;u\nsequence:u::::::::\nAC\nK*\n");
  int eof = -1, ierr = 1;
  kor_alignment_read(s.aln, s.io, s.libs, "all", 3, 1, nullptr, 0, 0, file.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(*static_cast<const int32_t*>(s.aln), 2);
  auto taken = [](char* t) {
    std::string v = t ? t : "<null>";
    g_free(t);
    return v;
  };
  EXPECT_EQ(taken(kor_alignment_header_get(s.aln, 0)), "sequence:t:5    :A:12   :B:a name:a source: 2.10:-1.00");
  EXPECT_EQ(taken(kor_alignment_header_get(s.aln, 1)), "sequence:u:     : :     : :::-1.00:-1.00");
  EXPECT_EQ(taken(kor_alignment_row_get(s.aln, 0)), "AC-DE/FG");
  EXPECT_EQ(taken(kor_alignment_row_get(s.aln, 1)), "ACK-----");
  EXPECT_EQ(taken(kor_alignment_row_get(s.aln, 1000)), "<null>");
  EXPECT_EQ(taken(kor_alignment_header_get(s.aln, -1)), "<null>");
  std::remove(file.c_str());
}

// A read adds the file's entries after those the alignment holds, whatever
// the format: each entry keeps its own row from position 1, the code and
// atom-file lists name the new entries, and the earlier rows are gaps where
// the new ones run longer.
TEST(E2eAlignments, ReadingAppendsAfterThePresentEntries) {
  const std::string pir = scratch("e2e_append.pir", kPir);
  const std::string pap = e2e::test_data("aln/layouts.pap");
  std::string pap_alone;  // the PAP file's entries read into an empty alignment
  {
    Session s;
    int eof = 0, ierr = 1;
    kor_alignment_read(s.aln, s.io, s.libs, "all", 3, 1, "f1f2", 2, 2, pap.c_str(), 0, "PAP", &eof, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    pap_alone = s.write("PIR");
  }
  Session s;
  int eof = 0, ierr = 1;
  kor_alignment_read(s.aln, s.io, s.libs, "all", 3, 1, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_alignment_read(s.aln, s.io, s.libs, "2xyz", 4, 1, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_alignment_read(s.aln, s.io, s.libs, "all", 3, 1, "f1f2", 2, 2, pap.c_str(), 0, "PAP", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  const auto* words = static_cast<const int32_t*>(s.aln);  // nseq, maxseq, naln, maxaln, ...
  EXPECT_EQ(words[0], 5);
  const char* codes[] = {"1abc", "2xyz", "2xyz", "1abc", "2xyz_long"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.code(i), codes[i]) << i;
  const std::string all = s.write("PIR");
  // The PAP entries are written as they are from an empty alignment (with
  // their atom files f1 and f2), and the PIR rows run on as gaps.
  const std::string pap_entries = pap_alone.substr(pap_alone.find(">P1;"));
  ASSERT_NE(all.find(">P1;1abc\nstructureX:f1"), std::string::npos) << all;
  EXPECT_EQ(all.substr(all.rfind(">P1;1abc\nstructureX")), pap_entries);
  EXPECT_EQ(words[2], 81);  // the PAP file's positions
  EXPECT_NE(all.find(">P1;2xyz\nsequence:2xyz:     : :     : :::-1.00:-1.00\nACKDEQFG----"), std::string::npos)
      << all;
  // A code that the file lacks is not found, even when an entry read before
  // has it; the failed read leaves the alignment as it was.
  const struct {
    const char* codes;
    int code_len, n_codes;
    const std::string& file;
    const char* format;
  } failing[] = {{"2xyz", 4, 1, pap, "PAP"}, {"1abczzzz", 4, 2, pir, "PIR"}};
  for (const auto& f : failing) {
    kor_alignment_read(s.aln, s.io, s.libs, f.codes, f.code_len, f.n_codes, nullptr, 0, 0, f.file.c_str(), 0,
                       f.format, &eof, &ierr);
    EXPECT_EQ(ierr, 1) << f.format;
    EXPECT_NE(e2e::slot_text().find(f.format[1] == 'A' ? "2xyz" : "zzzz"), std::string::npos) << f.format;
    EXPECT_EQ(words[0], 5) << f.format;
    EXPECT_EQ(words[2], 81) << f.format;
    EXPECT_EQ(s.write("PIR"), all) << f.format;
  }
  std::remove(pir.c_str());
}

TEST(E2eAlignments, OneEntryAtATimeFromAnOpenFile) {
  Session s;
  const std::string file = scratch("e2e_one.pir", kPir);
  kor_file* fh = kor_file_open(file.c_str(), "r");
  ASSERT_NE(fh, nullptr);
  int eof = 0, ierr = 1, n = 0;
  while (true) {
    kor_alignment_read_one(s.aln, fh, s.io, s.libs, 0, "PIR", &eof, &ierr);
    ASSERT_EQ(ierr, 0);
    if (eof) break;
    ++n;
  }
  EXPECT_EQ(n, 2);
  EXPECT_EQ(s.code(1), "2xyz");
  kor_alignment_read_one(s.aln, fh, s.io, s.libs, 0, "PAP", &eof, &ierr);
  EXPECT_EQ(ierr, 1);  // one entry at a time: PIR and FASTA only
  kor_file_close(fh, &ierr);
  std::remove(file.c_str());
  // An entry that cannot be read (a letter that is no residue) is not added.
  const std::string before = s.write("PIR");
  const std::string bad = scratch("e2e_one_bad.pir", ">P1;3bad\nsequence:3bad:::::::-1.00:-1.00\nAC1DE*\n");
  fh = kor_file_open(bad.c_str(), "r");
  ASSERT_NE(fh, nullptr);
  kor_alignment_read_one(s.aln, fh, s.io, s.libs, 0, "PIR", &eof, &ierr);
  EXPECT_EQ(ierr, 1);
  kor_file_close(fh, &ierr);
  EXPECT_EQ(static_cast<const int32_t*>(s.aln)[0], 2);
  EXPECT_EQ(s.write("PIR"), before);
  std::remove(bad.c_str());
}

TEST(E2eAlignments, GapsInsertionsAndDeletions) {
  Session s;
  int ierr = 1;
  kor_alignment_append_sequence(s.aln, "ACDEFGHI", s.libs, &ierr);
  kor_alignment_append_sequence(s.aln, "AC---GHI", s.libs, &ierr);
  ASSERT_EQ(ierr, 0);
  int pos = 0, first = 0, last = 0;
  kor_alignment_next_delete(s.aln, 0, &pos, &first, &last, 1);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 3);
  kor_alignment_next_delete(s.aln, pos, &pos, &first, &last, 1);
  EXPECT_EQ(pos, -1);
  kor_alignment_next_insert(s.aln, 0, &pos, &first, &last, 1, 10, 0);
  EXPECT_EQ(pos, -1);
  kor_alnresidue_remove_gaps(s.aln, 2, 2, 3);
  EXPECT_EQ(s.write("FASTA"), ">\nACDEFGHI\n>\nACGHI---\n");
  kor_alnresidue_add_gaps(s.aln, 2, 2, 3);
  EXPECT_EQ(s.write("FASTA"), ">\nACDEFGHI\n>\nAC---GHI\n");
  // The entry cut to the stretch of the first entry's residues 3..6.
  kor_alignment_codes_set(s.aln, 0, "base");
  kor_alignment_codes_set(s.aln, 1, "cut");
  const int ranges[5] = {1, 2, 0, 0, -1};
  kor_top_expand_alignment(s.aln, ranges, "m", "DEFAULT", ".pdb", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(s.code(3), "cut_00020000");
  kor_alignment_edit(s.aln, s.io, s.libs, 0, "cut ", 4, 1, "base", 4, 1, 1, &ierr);
  EXPECT_EQ(ierr, 0);
  // The last entry stands for a model file, which is not there.
  kor_alignment_edit(s.aln, s.io, s.libs, 0, "last", 4, 1, "base", 4, 1, 1, &ierr);
  EXPECT_EQ(ierr, 1);
}
