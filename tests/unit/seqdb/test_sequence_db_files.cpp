// Sequence databases: reading PIR and FASTA files (chain lists, cleaning,
// the length window), writing them back, the binary file both ways (and as
// another HDF5 writer lays it out) and its checks, and the entry accessors.
#include <glib.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <hdf5_hl.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/seqdb/convert_sequence_db_module.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "commands/seqdb/write_sequence_db_module.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "memory/memory_sequence_db.h"
#include "routines/residues/atom_residue_routines.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::ScratchDir;
using memory_sequence_db::sequence_db;

namespace {

std::string data(const std::string& name) { return kortest::source_dir() + "/tests/data/seqdb/" + name; }

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void spit(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct Db : ::testing::Test {
  kortest::ResidueTypes libs;
  sequence_db* sdb = memory_sequence_db::new_sequence_db();
  ScratchDir dir;
  ~Db() override { memory_sequence_db::free_sequence_db(sdb); }

  int read(const std::string& list, const std::string& file, const std::string& format, bool clean = false,
           int minlen = 0, int maxlen = 100000) {
    int ierr = -1;
    read_sequence_db_module::read_sequence_db(list, file, format, *sdb, clean, minlen, maxlen, *libs, ierr);
    return ierr;
  }
  int write(const std::string& list, const std::string& file, const std::string& format) {
    int ierr = -1;
    write_sequence_db_module::write_sequence_db(list, file, format, *sdb, *libs, ierr);
    return ierr;
  }
  std::string code(int k) const { return std::string(kor::trim_right(sdb->codep(k).view())); }
  // The letters of sequence k.
  std::string letters(const sequence_db& d, int k) const {
    std::string s;
    for (int j = 0; j < d.nseqdb(k); ++j) s += atom_residue_routines::int2chr(d.seqdb(d.iseqdb(k) + j), *libs);
    return s;
  }
  std::string letters(int k) const { return letters(*sdb, k); }
};

TEST_F(Db, ReadsEveryListedEntryOfAPirFile) {
  LogCapture cap;
  ASSERT_EQ(read("ALL", data("small.pir"), "pir"), 0);
  // The entry under ">F1;" is neither listed nor read.
  ASSERT_EQ(sdb->ndbseq, 4);
  EXPECT_EQ(code(1), "1ejgA");
  EXPECT_EQ(code(3), "seq1");
  EXPECT_EQ(code(4), "1igqB");
  const char types[] = "XXSX";  // structureN also describes a structure
  const int lengths[] = {46, 55, 12, 57};
  int start = 1;
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(sdb->prottypdb(k).view()[0], types[k - 1]) << k;
    EXPECT_EQ(sdb->nseqdb(k), lengths[k - 1]) << k;
    EXPECT_EQ(sdb->iseqdb(k), start) << k;
    start += lengths[k - 1];
  }
  EXPECT_EQ(sdb->ndbres, start - 1);
  EXPECT_FLOAT_EQ(sdb->resoldb(1), 0.54f);
  EXPECT_FLOAT_EQ(sdb->resoldb(2), 1.90f);
  // Gaps and chain breaks are residues of the uncleaned sequence.
  EXPECT_EQ(letters(3), "MKQ-LED/KVEX");
  // The residue capacity grew at once to 200 residues per listed code.
  EXPECT_GE(sdb->maxdbres, 5000);
  const std::string log = cap.joined();
  EXPECT_NE(log.find("\nSEQ_DATABASE_FILE         : " + data("small.pir")), std::string::npos) << log;
  EXPECT_NE(log.find("CLEAN_SEQUENCES           :         F"), std::string::npos) << log;
  EXPECT_NE(log.find("Number of sequences       :         4"), std::string::npos) << log;
  EXPECT_NE(log.find("Number of residues        :       170"), std::string::npos) << log;
  EXPECT_NE(log.find("Length of longest sequence:        57\n"), std::string::npos) << log;
}

TEST_F(Db, CleaningAndTheLengthWindowKeepTheSequencesContiguous) {
  // Cleaned, seq1 loses its gap, its chain break and its unknown residue.
  ASSERT_EQ(read("all", data("small.fasta"), "FASTA", true, 9, 55), 0);
  ASSERT_EQ(sdb->ndbseq, 3);
  EXPECT_EQ(code(1), "1ejgA");  // the code stops at the blank before the description
  EXPECT_EQ(code(2), "1gk6A");
  EXPECT_EQ(code(3), "seq1");
  EXPECT_EQ(letters(2), "MKQLEDKVEELLSKNYHLENEVARLKKLVGDLLNVKMALDIEIATYRKLLEGEES");
  EXPECT_EQ(letters(3), "MKQLEDKVE");
  EXPECT_EQ(sdb->iseqdb(3), 46 + 55 + 1);
  EXPECT_EQ(sdb->ndbres, 46 + 55 + 9);
  EXPECT_FLOAT_EQ(sdb->resoldb(1), -1.0f);
  EXPECT_EQ(sdb->prottypdb(1).view()[0], 'S');
  // Both limits are inclusive.
  ASSERT_EQ(read("all", data("small.fasta"), "FASTA", true, 46, 46), 0);
  ASSERT_EQ(sdb->ndbseq, 1);
  EXPECT_EQ(code(1), "1ejgA");
  ASSERT_EQ(read("all", data("small.fasta"), "FASTA", true, 47, 54), 0);
  EXPECT_EQ(sdb->ndbseq, 0);
  EXPECT_EQ(sdb->ndbres, 0);
}

// The codes listed from the headers are the codes the entry reader reads
// there: a description parted from the code by a tab, and a PIR code after
// a blank, are read (the listing took the whole text up to the first blank,
// which no entry has, and the read failed on a file the alignment reader
// reads).
TEST_F(Db, HeaderCodesAreTheCodesOfTheEntries) {
  // (format, file)
  const std::pair<const char*, const char*> cases[] = {
      {"FASTA", ">1abcA\tfirst chain\nACDEFG\n>2xyzB\t\tsecond\nKLMN\n"},
      {"PIR", ">P1;1abcA\tx\nsequence:1abcA:::::::0.00: 0.00\nACDEFG*\n>P1; 2xyzB\nsequence:2xyzB:::::::0.00: 0.00\n"
              "KLMN*\n"},
  };
  for (const auto& [format, text] : cases) {
    SCOPED_TRACE(format);
    const std::string file = dir / "headers.txt";
    spit(file, text);
    for (const bool convert : {false, true}) {
      SCOPED_TRACE(convert ? "convert" : "read");
      if (convert) {
        int ierr = -1;
        const std::string out = dir / "headers.h5";
        convert_sequence_db_module::convert_sequence_db("all", file, format, out, *sdb, false, 0, 1000, *libs,
                                                        ierr);
        ASSERT_EQ(ierr, 0);
        ASSERT_EQ(read("all", out, "BINARY"), 0);
      } else {
        ASSERT_EQ(read("all", file, format), 0);
      }
      ASSERT_EQ(sdb->ndbseq, 2);
      EXPECT_EQ(code(1), "1abcA");
      EXPECT_EQ(code(2), "2xyzB");
      EXPECT_EQ(letters(1), "ACDEFG");
      EXPECT_EQ(letters(2), "KLMN");
    }
  }
}

// What the letters of a text database read as: blanks within a line are no
// residues; hetero residues (water "w") are read as such with one warning
// that gives the line of the first, and cleaning drops them with a word;
// lower case other than w soft-masks the file, read with one warning at the
// line of the first; a letter that names no residue type refuses the file at
// its line, the last letter of a line too; a file of another format is
// refused; an empty one is read with a warning. The reading and the
// conversion agree.
TEST_F(Db, LettersFormatsAndEmptyDatabasesAreReadAsTheySay) {
  const std::string binary = dir / "small.h5";
  ASSERT_EQ(read("all", data("small.fasta"), "FASTA"), 0);
  ASSERT_EQ(write("all", binary, "BINARY"), 0);
  std::string lower = slurp(data("small.fasta"));
  const size_t at = lower.find("KLVGDLL");
  ASSERT_NE(at, std::string::npos);
  lower[at + 2] = 'v';  // line 5
  struct {
    const char* what;
    std::string text;  // "" for the binary file
    const char* format;
    bool clean;
    int ierr;
    std::vector<int> messages;
    const char* letters;  // of the last sequence, when read
    const char* said;
  } cases[] = {
      {"blanks within a line", ">x\nAC DE\tFG \n", "FASTA", false, 0, {}, "ACDEFG", ""},
      {"water", ">x\nAwwK\n>y\nM\n", "FASTA", false, 0, {767}, "M", "on line       2, entry x): they are read"},
      {"water, cleaned", ">x\nM\n>y\nwww\n", "FASTA", true, 0, {767}, "", "on line       4, entry y): cleaning drops"},
      {"water in PIR", ">P1;x\nsequence:x:::::::0.00: 0.00\nAC\nD.E*\n", "PIR", false, 0, {767}, "ACD.E", "line       4"},
      {"a soft-masked letter", lower, "FASTA", false, 0, {768},
       "DKLKKAIVQVEHDERPARLILNRRPPAEGYAWLKYEDDGQEFEANLADVKLVALIEG", "1 lower-case letters are read as the residues"},
      {"no residue at the end of a line", ">x\nACDEj\nKLM\n", "FASTA", false, 1, {766}, nullptr,
       "Line       2 of the sequence database"},
      {"a digit in PIR", ">P1;x\nsequence:x:::::::0.00: 0.00\nAC\nD1E*\n", "PIR", false, 1, {766}, nullptr,
       "Line       4"},
      {"binary read as FASTA", "", "FASTA", false, 1, {769}, nullptr, "read it with the format BINARY"},
      {"FASTA read as PIR", ">x\nACD\n", "PIR", false, 1, {770}, nullptr, "no PIR entry"},
      {"an empty file", "\n", "FASTA", false, 0, {771}, nullptr, "holds no sequence"},
      {"every sequence outside the window", ">x\nAC\n", "FASTA", true, 0, {771}, nullptr, "holds no sequence"},
  };
  for (const auto& c : cases) {
    const std::string file = c.text.empty() ? binary : dir / "case.seq";
    if (!c.text.empty()) spit(file, c.text);
    const int minlen = std::string(c.what).find("window") != std::string::npos ? 5 : 0;
    for (const bool convert : {false, true}) {
      LogCapture cap;
      int ierr = -1;
      if (convert)
        convert_sequence_db_module::convert_sequence_db("all", file, c.format, dir / "out.h5", *sdb, c.clean, minlen,
                                                        1000, *libs, ierr);
      else
        ierr = read("all", file, c.format, c.clean, minlen);
      EXPECT_EQ(ierr, c.ierr) << c.what << convert;
      std::vector<int> said = kortest::message_numbers(cap, "read_sequence_db");
      for (int m : kortest::message_numbers(cap, "convert_db")) said.push_back(m);
      EXPECT_EQ(said, c.messages) << c.what << convert << "\n" << cap.joined();
      EXPECT_NE(cap.joined().find(c.said), std::string::npos) << c.what << convert << "\n" << cap.joined();
      if (!convert && c.letters != nullptr) {
        ASSERT_GE(sdb->ndbseq, 1) << c.what;
        EXPECT_EQ(letters(sdb->ndbseq), c.letters) << c.what;
      }
    }
  }
  // Water is the residue type the library gives "w".
  spit(dir / "w.fasta", ">x\nwww\n");
  ASSERT_EQ(read("all", dir / "w.fasta", "FASTA"), 0);
  EXPECT_EQ(sdb->seqdb(1), atom_residue_routines::ichr2int('w', *libs));
  EXPECT_TRUE(libs->hetatm(sdb->seqdb(1)));
}

// Lower case in a FASTA database. A soft-masked file (lower case for the
// residues a masking tool marked) reads the residues the letters name, "w"
// as tryptophan wherever it stands in the file, with one warning at the
// first lower-case line; a file the library wrote, whose only lower case
// is the water it writes as "w", reads back as written. The reading and the
// conversion agree.
TEST_F(Db, SoftMaskedAndOwnFastaFilesReadAsTheyMean) {
  ASSERT_EQ(read("all", data("small.fasta"), "FASTA"), 0);
  std::vector<std::string> plain;
  for (int k = 1; k <= sdb->ndbseq; ++k) plain.push_back(letters(k));
  // Two masked stretches of small.fasta, the second holding its tryptophan.
  std::string masked = slurp(data("small.fasta"));
  for (const std::string stretch : {"KLVGDLL", "GYAWLKY"}) {
    const size_t at = masked.find(stretch);
    ASSERT_NE(at, std::string::npos);
    for (size_t k = at; k < at + stretch.size(); ++k) masked[k] = static_cast<char>(std::tolower(masked[k]));
  }
  const std::string water = dir / "water.fasta", own = dir / "own.fasta";
  spit(water, ">x\nAwwK\n>y\nMw.\n");
  ASSERT_EQ(read("all", water, "FASTA"), 0);
  ASSERT_EQ(write("all", own, "FASTA"), 0);
  EXPECT_EQ(slurp(own), ">x\nAwwK\n>y\nMw.\n");
  struct {
    const char* what;
    std::string text;  // "" for the file the library wrote
    std::vector<std::string> letters;
    std::vector<int> messages;
    const char* said;
  } cases[] = {
      {"soft-masked", masked, plain, {768},
       "14 lower-case letters are read as the residues they name (the first on line       5, entry 1gk6A)"},
      // The file is soft-masked by its second entry: the first entry's "w"
      // is tryptophan too.
      {"w before the other lower case", ">x\nMKwwA\n>y\nKLacdE\n", {"MKWWA", "KLACDE"}, {768},
       "(the first on line       2, entry x)"},
      {"written by the library", "", {"AwwK", "Mw."}, {767}, "on line       2, entry x): they are read"},
      // Headers and the lines after an entry's end are no sequence.
      {"other lower case outside the sequences", ">x chain x\nAwwK\n\nnot a sequence\n>y\nMw.\n", {"AwwK", "Mw."},
       {767}, "on line       2, entry x): they are read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = c.text.empty() ? own : dir / "case.fasta";
    if (!c.text.empty()) spit(file, c.text);
    for (const bool convert : {false, true}) {
      SCOPED_TRACE(convert ? "convert" : "read");
      LogCapture cap;
      if (convert) {
        int ierr = -1;
        convert_sequence_db_module::convert_sequence_db("all", file, "FASTA", dir / "out.h5", *sdb, false, 0, 1000,
                                                        *libs, ierr);
        ASSERT_EQ(ierr, 0) << cap.joined();
      } else {
        ASSERT_EQ(read("all", file, "FASTA"), 0) << cap.joined();
      }
      std::vector<int> said = kortest::message_numbers(cap, "read_sequence_db");
      EXPECT_EQ(said, c.messages) << cap.joined();
      EXPECT_NE(cap.joined().find(c.said), std::string::npos) << cap.joined();
      if (convert) {
        ASSERT_EQ(read("all", dir / "out.h5", "BINARY"), 0);
      }
      ASSERT_EQ(sdb->ndbseq, static_cast<int>(c.letters.size()));
      // (The letters of the types read: "w" water, "W" tryptophan.)
      for (int k = 1; k <= sdb->ndbseq; ++k) EXPECT_EQ(letters(k), c.letters[static_cast<size_t>(k - 1)]) << k;
    }
  }
  // The rule is the whole file's, whichever entries a chain list reads:
  // an entry whose only lower case is "w" is read as soft-masked when
  // another entry holds other lower case, and as written when none does.
  const std::string list = dir / "codes.list", file = dir / "listed.fasta";
  const struct {
    const char* what;
    const char* text;
    const char* code;
    const char* letters;
  } listed[] = {
      {"w, other lower case in an entry not read", ">x\nAwK\n>y\nkLM\n", "x", "AWK"},
      {"w, no other lower case", ">x\nAwK\n>y\nKLM\n", "x", "AwK"},
      {"other lower case", ">x\nAwK\n>y\nkLM\n", "y", "KLM"},
  };
  for (const auto& c : listed) {
    SCOPED_TRACE(c.what);
    spit(list, std::string(c.code) + "\n");
    spit(file, c.text);
    LogCapture cap;
    ASSERT_EQ(read(list, file, "FASTA"), 0) << cap.joined();
    ASSERT_EQ(sdb->ndbseq, 1);
    EXPECT_EQ(letters(1), c.letters);
  }
}

TEST_F(Db, AChainListIsReadInItsOwnOrderWithRepeats) {
  const std::string list = dir / "codes.list";
  spit(list, "1igqB\nseq1\n1ejgA\nseq1\n");
  ASSERT_EQ(read(list, data("small.pir"), "PIR"), 0);
  ASSERT_EQ(sdb->ndbseq, 4);
  EXPECT_EQ(code(1), "1igqB");
  EXPECT_EQ(code(2), "seq1");
  EXPECT_EQ(code(3), "1ejgA");
  EXPECT_EQ(code(4), "seq1");
  EXPECT_EQ(letters(4), "MKQ-LED/KVEX");

  // A code the file does not hold.
  spit(list, "1ejgA\n1gl2A\n");
  LogCapture cap;
  EXPECT_EQ(read(list, data("small.pir"), "PIR"), 1);
  EXPECT_EQ(kortest::message_numbers(cap, "read_sequence_db1"), std::vector<int>{367});
}

TEST_F(Db, RefusesAFormatOrAMissingFile) {
  LogCapture cap;
  EXPECT_NE(read("all", data("small.pir"), "GENBANK"), 0);
  EXPECT_NE(read("all", dir / "none.pir", "PIR"), 0);
  EXPECT_NE(read("all", dir / "none.h5", "BINARY"), 0);
  EXPECT_EQ(cap.joined().find("SEQ_DATABASE_FILE"), std::string::npos);
}

TEST_F(Db, TextAndBinaryFormsReadBackTheSameDatabase) {
  ASSERT_EQ(read("all", data("small.pir"), "PIR"), 0);
  sequence_db* back = memory_sequence_db::new_sequence_db();
  auto same = [&](const std::string& what) {
    ASSERT_EQ(back->ndbseq, sdb->ndbseq) << what;
    EXPECT_EQ(back->ndbres, sdb->ndbres) << what;
    for (int k = 1; k <= sdb->ndbseq; ++k) {
      EXPECT_EQ(back->codep(k).view(), sdb->codep(k).view()) << what << k;
      // FASTA entries are plain sequences.
      EXPECT_EQ(back->prottypdb(k).view()[0], what == "FASTA" ? 'S' : sdb->prottypdb(k).view()[0]) << what << k;
      EXPECT_EQ(back->nseqdb(k), sdb->nseqdb(k)) << what << k;
      EXPECT_EQ(letters(*back, k), letters(k)) << what << k;
    }
  };
  for (const std::string format : {"PIR", "FASTA", "BINARY"}) {
    const std::string file = dir / ("out." + format), list = dir / "out.list";
    ASSERT_EQ(write(format == "PIR" ? list : "all", file, format), 0) << format;
    int ierr = -1;
    read_sequence_db_module::read_sequence_db(format == "PIR" ? list : "all", file, format, *back, false, 0, 1000,
                                              *libs, ierr);
    ASSERT_EQ(ierr, 0) << format;
    same(format);
    if (format != "FASTA") {
      for (int k = 1; k <= sdb->ndbseq; ++k) EXPECT_FLOAT_EQ(back->resoldb(k), sdb->resoldb(k)) << format << k;
    }
  }
  EXPECT_EQ(slurp(dir / "out.list"), "1ejgA\n1gk6A\nseq1\n1igqB\n");
  // The text form names the structures as such, with their codes and ranges.
  const std::string pir = slurp(dir / "out.PIR");
  EXPECT_NE(pir.find(">P1;1ejgA\nstructure:1ejgA:FIRST: :LAST : "), std::string::npos) << pir;
  EXPECT_NE(pir.find(">P1;seq1\nsequence:seq1:"), std::string::npos) << pir;
  memory_sequence_db::free_sequence_db(back);
}

TEST_F(Db, AnEmptyDatabaseWritesEmptyFiles) {
  LogCapture cap;
  ASSERT_EQ(write(dir / "codes", dir / "empty.pir", "PIR"), 0);
  EXPECT_EQ(slurp(dir / "empty.pir"), "");
  EXPECT_EQ(slurp(dir / "codes"), "");
  ASSERT_EQ(write("all", dir / "empty.h5", "binary"), 0);
  ASSERT_EQ(read("all", dir / "empty.h5", "BINARY"), 0);
  EXPECT_EQ(sdb->ndbseq, 0);
  EXPECT_NE(cap.joined().find("Number of sequences       :         0"), std::string::npos);
}

TEST_F(Db, AFailedWriteLeavesTheOldFile) {
  ASSERT_EQ(read("all", data("small.pir"), "PIR"), 0);
  const std::string file = dir / "keep.h5";
  spit(file, "old contents");
  sdb->iseqdb(2) = 10000;  // beyond the residues held
  LogCapture cap;
  EXPECT_EQ(write("all", file, "BINARY"), 1);
  EXPECT_EQ(write("all", file, "FASTA"), 1);
  // (write_sequence_db2, then write_sequence_db1)
  EXPECT_EQ(kortest::message_numbers(cap, "write_sequence_db"), (std::vector<int>{181, 181}));
  EXPECT_EQ(slurp(file), "old contents");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"keep.h5"});
}

TEST_F(Db, ABinaryWriteCutShortLeavesTheOldFileAndTheProcessWhole) {
  ASSERT_EQ(read("all", data("small.pir"), "PIR"), 0);
  const std::string file = dir / "keep.h5", full = dir / "full.h5";
  ASSERT_EQ(write("all", full, "BINARY"), 0);
  const auto size = std::filesystem::file_size(full);
  spit(file, "old contents");
  // The disk fills under the write: an error, and the process still closes
  // the library cleanly when it exits.
  EXPECT_EXIT(([&] {
                int e = 0;
                {
                  LogCapture cap;
                  kortest::FileSizeLimit limit(size / 2);
                  if (!limit.set()) std::exit(2);
                  e = write("all", file, "BINARY");
                }
                std::exit(e == 1 ? 0 : 3);
              }()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(slurp(file), "old contents");
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full.h5", "keep.h5"}));
}

// Binary files as another writer lays them out, with its own string padding.
struct Binary : Db {
  struct layout {
    std::vector<int> iseqdb, nseqdb;
    std::vector<std::string> codes;
    std::vector<unsigned char> seqdb;
    H5T_str_t pad = H5T_STR_NULLPAD;
    size_t code_size = 40;
  };
  static void text(hid_t f, const char* path, const std::vector<std::string>& v, size_t size, H5T_str_t pad) {
    std::vector<char> buf(v.size() * size + 1, pad == H5T_STR_SPACEPAD ? ' ' : '\0');
    for (size_t i = 0; i < v.size(); ++i) std::memcpy(&buf[i * size], v[i].data(), std::min(size, v[i].size()));
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, size);
    H5Tset_strpad(t, pad);
    const hsize_t n = v.size();
    H5LTmake_dataset(f, path, 1, &n, t, buf.data());
    H5Tclose(t);
  }
  std::string make(const layout& l) {
    const std::string name = dir / "db.h5";
    hid_t f = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t n = l.iseqdb.size(), nr = l.seqdb.size();
    std::vector<float> resol(n, 2.5f);
    std::vector<std::string> types(n, "X");
    int none = 0;
    H5LTmake_dataset_int(f, "/iseqdb", 1, &n, n ? l.iseqdb.data() : &none);
    H5LTmake_dataset_int(f, "/nseqdb", 1, &n, n ? l.nseqdb.data() : &none);
    H5LTmake_dataset_float(f, "/resoldb", 1, &n, resol.data());
    text(f, "/prottypdb", types, 1, l.pad);
    text(f, "/codep", l.codes, l.code_size, l.pad);
    H5LTmake_dataset(f, "/seqdb", 1, &nr, H5T_NATIVE_UCHAR, l.seqdb.data());
    H5Fclose(f);
    return name;
  }
};

TEST_F(Binary, ReadsAnotherWritersLayout) {
  // Codes of another length, null-padded, come back as 40 blank-padded
  // characters; residue codes 1..20 are the standard residues.
  layout l{{1, 4}, {3, 2}, {"1abcA", "a-rather-long-code-of-forty-characters!!"}, {1, 2, 3, 20, 19}};
  l.code_size = 48;
  ASSERT_EQ(read("all", make(l), "BINARY"), 0);
  ASSERT_EQ(sdb->ndbseq, 2);
  EXPECT_EQ(sdb->codep(1).view(), std::string("1abcA") + std::string(35, ' '));
  EXPECT_EQ(code(2), "a-rather-long-code-of-forty-characters!!");
  EXPECT_EQ(letters(1), "ACD");
  EXPECT_EQ(letters(2), "YW");
  EXPECT_FLOAT_EQ(sdb->resoldb(2), 2.5f);
}

TEST_F(Binary, RefusesWhatDoesNotFit) {
  struct bad {
    layout l;
    const char* routine;
    int message;  // 0: an HDF5 report
  };
  const std::vector<bad> cases = {
      // 39 codes for 40 sequences would leave one code unread.
      {{std::vector<int>(40, 1), std::vector<int>(40, 1), std::vector<std::string>(39, "c"), {5}}, "", 0},
      // A sequence beyond the residues.
      {{{1, 3}, {2, 2}, {"a", "b"}, {1, 2, 3}}, "read_sequence_db2", 181},
      {{{0}, {1}, {"a"}, {1}}, "read_sequence_db2", 181},
      {{{1}, {-1}, {"a"}, {1}}, "read_sequence_db2", 181},
      // A residue code outside the residue table (a negative signed byte).
      {{{1}, {2}, {"a"}, {1, 200}}, "read_sequence_db2", 182},
  };
  for (const bad& c : cases) {
    LogCapture cap;
    EXPECT_EQ(read("all", make(c.l), "BINARY"), 1) << c.message;
    if (c.message) {
      EXPECT_EQ(kortest::message_numbers(cap, c.routine), std::vector<int>{c.message});
      EXPECT_EQ(sdb->ndbseq, 0);
      EXPECT_EQ(sdb->ndbres, 0);
    } else {
      EXPECT_NE(cap.joined().find("Corrupt datafile"), std::string::npos) << cap.joined();
    }
  }
}

TEST_F(Binary, WarnsWhenTheLengthsDoNotAddUp) {
  LogCapture cap;
  ASSERT_EQ(read("all", make({{1}, {2}, {"a"}, {1, 2, 3}}), "BINARY"), 0);
  EXPECT_EQ(kortest::message_numbers(cap, "read_sequence_db2"), std::vector<int>{650});
  EXPECT_EQ(sdb->ndbres, 3);
}

TEST_F(Db, TheAccessorsReachEntriesAndResidues) {
  ASSERT_EQ(read("all", data("small.pir"), "PIR"), 0);
  char* c = kor_sequence_db_code_get_f(sdb, 2);
  EXPECT_STREQ(c, "seq1");
  g_free(c);
  const std::string longer(45, 'q');
  kor_sequence_db_code_set_f(sdb, 2, longer.c_str(), static_cast<int>(longer.size()));
  EXPECT_EQ(sdb->codep(3).view(), std::string(40, 'q'));
  kor_sequence_db_prottyp_set_f(sdb, 0, "", 0);
  c = kor_sequence_db_prottyp_get_f(sdb, 0);
  EXPECT_STREQ(c, "");
  g_free(c);
  c = kor_sequence_db_prottyp_get_f(sdb, 1);
  EXPECT_STREQ(c, "X");
  g_free(c);
  kor_sequence_db_restype_set_f(sdb, 3, 1, 200);
  EXPECT_EQ(kor_sequence_db_restype_get_f(sdb, 3, 1), 200 - 256);
  EXPECT_EQ(sdb->seqdb(sdb->iseqdb(4) + 1), 200 - 256);
  // Indices outside the database are refused, nothing is touched.
  LogCapture cap;
  kor_sequence_db_restype_set_f(sdb, 3, 57, 1);
  EXPECT_EQ(kor_sequence_db_restype_get_f(sdb, 4, 0), 0);
  c = kor_sequence_db_code_get_f(sdb, -1);
  EXPECT_STREQ(c, "");
  g_free(c);
  EXPECT_EQ(kortest::message_numbers(cap, "kor_sequence_db"), (std::vector<int>{214, 214, 214}));
  EXPECT_EQ(kor_sequence_db_nseq_get_f(sdb), 4);
}

// A chain-list value that is absent or blank names no list file: the
// database is written as with the word all.
TEST_F(Db, ABlankChainListWritesNoList) {
  ASSERT_EQ(read("all", data("small.pir"), "PIR"), 0);
  for (const char* list : {static_cast<const char*>(nullptr), "", "  "}) {
    const std::string file = dir / "out.fasta";
    int ierr = -1;
    kor_sequence_db_write_f(sdb, libs.libs, list, file.c_str(), "FASTA", ierr, list ? int(strlen(list)) : 0,
                            int(file.size()), 5);
    EXPECT_EQ(ierr, 0) << (list ? list : "NULL");
    EXPECT_EQ(slurp(file).substr(0, 6), ">1ejgA") << (list ? list : "NULL");
    std::filesystem::remove(file);
  }
}

}  // namespace
