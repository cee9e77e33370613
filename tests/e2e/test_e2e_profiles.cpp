// Profiles through the exported functions as a front end calls them: an
// alignment turned into a profile, its members' codes and types, the text
// and binary files, back into an alignment; a PSSM database made from a
// list of profiles, read, and a scan of one profile against the list.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <iterator>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

// Profiles are built from alignments, written to files in a temporary folder and read back, and
// the checks look at what survives the trip or which error is reported. The fixture owns one
// alignment and one profile that the tests fill; further objects are created and freed within the
// tests. Status comes back through an integer, 0 for success and 1 for failure, with the message
// in the error slot. The database test depends on order: profiles are written first, then their
// list, then the database, and only then is the scan run.
struct Profiles : ::testing::Test {
  void* libs = nullptr;
  void* aln = nullptr;
  void* prf = nullptr;
  std::string dir;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
    aln = kor_alignment_new(nullptr);
    prf = kor_profile_new(nullptr);
    dir = e2e::make_temp_dir("kor_e2e_profiles");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    kor_profile_free(prf);
    kor_alignment_free(aln);
    kor_libraries_free(libs);
    e2e::remove_temp_dir(dir);
  }
  std::string code(void* p, int i) {
    // The returned string belongs to the caller and is released with g_free. A null is turned into
    // text, since a std::string can't be built from a null pointer.
    char* c = kor_profile_code_get(p, i);
    std::string s = c ? c : "(null)";
    g_free(c);
    return s;
  }
};

TEST_F(Profiles, AlignmentProfileFilesAndBack) {
  int ierr = -1;
  kor_alignment_append_sequence(aln, "ACDEFGHIKLMNPQRSTVWY", libs, &ierr);
  ASSERT_EQ(ierr, 0);
  // Gaps in columns 6 and 20 leave this row 18 residues over the same 20 columns as the first.
  kor_alignment_append_sequence(aln, "ACDEF-HIKLMNPQRSTVW-", libs, &ierr);
  kor_alignment_codes_set(aln, 0, "first");
  kor_alignment_codes_set(aln, 1, "second");
  kor_profile_from_aln(aln, prf, libs, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_EQ(code(prf, 1), "second");
  kor_profile_prottyp_set(prf, 1, "");
  char* t = kor_profile_prottyp_get(prf, 1);
  EXPECT_STREQ(t, "");
  g_free(t);
  // Three characters go in, but after either file format only the first comes back, "X".
  kor_profile_prottyp_set(prf, 1, "Xyz");
  // Changed in the profile and not in the alignment, so finding it in the file shows that the
  // profile's own code is written.
  kor_profile_code_set(prf, 0, "renamed");
  for (const char* format : {"TEXT", "BINARY"}) {
    const std::string file = dir + "/p." + format;
    kor_profile_write(prf, libs, file.c_str(), format, &ierr);
    ASSERT_EQ(ierr, 0) << format << e2e::slot_text();
    void* back = kor_profile_new(nullptr);
    // The format name is matched without regard to case: the file written as "BINARY" is read as
    // "binary".
    kor_profile_read(back, libs, file.c_str(), format[0] == 'B' ? "binary" : "", &ierr);
    ASSERT_EQ(ierr, 0) << format;
    EXPECT_EQ(code(back, 0), "renamed");
    char* p = kor_profile_prottyp_get(back, 1);
    EXPECT_STREQ(p, "X");
    g_free(p);
    void* a2 = kor_alignment_new(nullptr);
    kor_profile_to_aln(back, a2, libs, &ierr);
    // The alignment object is read as an array of 32-bit integers: element 0 is the number of
    // sequences, element 2 the number of columns. The 20 columns include the gapped ones, so this
    // check depends on the object's layout.
    EXPECT_EQ(static_cast<const int32_t*>(a2)[0], 2);
    EXPECT_EQ(static_cast<const int32_t*>(a2)[2], 20);
    kor_alignment_free(a2);
    kor_profile_free(back);
  }
  kor_profile_write(prf, libs, (dir + "/x").c_str(), "TXT", &ierr);
  EXPECT_EQ(ierr, 1);
  // An index past the last member gives a null pointer, not an empty string.
  EXPECT_EQ(kor_profile_code_get(prf, 99999), nullptr);
}

TEST_F(Profiles, PssmDatabaseAndScan) {
  int ierr = -1;
  const char* rows[3] = {"MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEGLYTHMKALRPDEDRLSPLHSVYVDQWDWERVMGDGERQFSTLKSTVEAIWAGIKATEAAVSEEFGLAPFLPDQIHFVHSQELLSRYPDLDAKGRERAIAKDLGAVFLVGIGGKLSDGHRHDVRAPDYDDWSTPSELGHAGLNGDILVWNPVLEDAFELSSMGIRVDADTLKHQLALTGDEDRLELEWHQALLRGEMPQTIGGGIGQSRLTMLLLQLPHIGQVQAGVWPAACRPSEDS",
                         "GSHMSLFKYFNEEIIRQEKEIFEKEGAKIKGSFLNRLKNLKTTIFSLYEEEKKETDLEAIIESKGIIDFLKRGQRVQIVRSIKVYSNASTPSRL",
                         "MAFKVVQFDKNLSASDTMQQLHKCLKEHGIAMLVNFSHREEGVEWVLKQLEEHGVKVEGKDLAAEFPEKLIANAIKEMAGYNHVDVVNQIHLPL"};
  std::ofstream list(dir + "/list");
  for (int k = 0; k < 3; ++k) {
    void* a = kor_alignment_new(nullptr);
    void* p = kor_profile_new(nullptr);
    // Each profile comes from an alignment of a single sequence, so the three files hold one
    // member each.
    kor_alignment_append_sequence(a, rows[k], libs, &ierr);
    kor_profile_from_aln(a, p, libs, &ierr);
    const std::string file = dir + "/f" + std::to_string(k) + ".prf";
    kor_profile_write(p, libs, file.c_str(), "TEXT", &ierr);
    ASSERT_EQ(ierr, 0);
    list << file << "\n";
    kor_profile_free(p);
    kor_alignment_free(a);
  }
  // Closing flushes the buffered paths; without it the database could be made from an empty or
  // partial list.
  list.close();
  kor_pssmdb_make(libs, (dir + "/list").c_str(), "text", "${LIB}/rq1.sim.mat", 0.0f, 0.003466f,
                  (dir + "/db").c_str(), "HH1", &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  void* db = kor_pssmdbobj_new(nullptr);
  kor_pssmdbobj_read(db, (dir + "/db").c_str(), "binary", &ierr);
  EXPECT_EQ(ierr, 1);  // only the text form is read
  // The object's first integer counts its profiles. It stays 0 after the refused read, and the
  // same object then takes the text read and counts 3, one for each line of the list.
  EXPECT_EQ(*static_cast<const int32_t*>(db), 0);
  kor_pssmdbobj_read(db, (dir + "/db").c_str(), "text", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(*static_cast<const int32_t*>(db), 3);
  // The query: the second profile itself, in list mode (no statistics).
  kor_profile_read(prf, libs, (dir + "/f1.prf").c_str(), "text", &ierr);
  const float gaps[2] = {-600.0f, -60.0f};
  const std::string prefix = dir + "/hit";
  // The matrix, 0.003466 and "HH1" repeat the values the database was made with.
  kor_profile_scan(prf, db, libs, (dir + "/list").c_str(), 0.0f, "text", "${LIB}/rq1.sim.mat", gaps, 0.003466f,
                   0.01f, prefix.c_str(), 0, 1, 0, "", "HH1", 1, (dir + "/summary").c_str(), -50.0f,
                   "CONS_BY_MAXPSSM", &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  std::ifstream sum(dir + "/summary");
  int lines = 0;
  for (std::string l; std::getline(sum, l);) ++lines;
  EXPECT_GE(lines, 1);
  // Alignment files are named by the prefix and a four-digit number starting at 1, here
  // "hit_0001.ali".
  EXPECT_TRUE(std::ifstream(prefix + "_0001.ali").good());
  kor_pssmdbobj_free(db);
}

// A binary profile or sequence database that does not open is named with
// the reason: a missing file, a text file, a cut file, a folder; a cut
// compressed file keeps the reason of the file layer, which could not
// uncompress it.
TEST_F(Profiles, BinaryFilesThatDoNotOpenAreNamedWithTheReason) {
  void* io = kor_io_data_new();
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, e2e::test_data("seqdb/small.pir").c_str(), 0, "PIR",
                     &eof, &ierr);
  // Freed before the assertion, which would leave the test on failure and leak the object.
  kor_io_data_free(io);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  kor_profile_from_aln(aln, prf, libs, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  // Writes the profile to the first path and the first half of its bytes to the second. An
  // assertion that fails in here leaves only the lambda, so the callers wrap it to stop the test
  // as well.
  auto cut = [&](const std::string& whole, const std::string& part) {
    kor_profile_write(prf, libs, whole.c_str(), "BINARY", &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // With more than 500 bytes, the half kept is at least 250, enough to hold the HDF5 signature
    // at the start. The cut file is then reported as truncated and not as some other kind of file.
    ASSERT_GT(bytes.size(), 500u);
    std::ofstream(part, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  };
  ASSERT_NO_FATAL_FAILURE(cut(dir + "/whole.bin", dir + "/cut.bin"));
  // The .gz ending makes the writer compress, so this cut damages the compressed stream and the
  // failure comes before any HDF5 data is looked at.
  ASSERT_NO_FATAL_FAILURE(cut(dir + "/whole.bin.gz", dir + "/cut.bin.gz"));
  ASSERT_EQ(g_mkdir((dir + "/folder.bin").c_str(), 0700), 0);
  struct Case {
    std::string file;
    std::string reason;
  };
  const Case cases[] = {{dir + "/missing.bin", "No such file or directory"},
                        {e2e::test_data("seqdb/small.fasta"), "not an HDF5 file"},
                        {dir + "/cut.bin", "the file is truncated"},
                        {dir + "/folder.bin", "Is a directory"},
                        {dir + "/cut.bin.gz", "Cannot uncompress " + dir + "/cut.bin.gz"}};
  void* sdb = kor_sequence_db_new(nullptr);
  const int window[2] = {0, 99999};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Both readers get the same file in turn, and the slot is read after each, so each must give
    // the path and the reason in its own message. The profile and the database object are reused
    // after every failed read.
    kor_profile_read(prf, libs, c.file.c_str(), "BINARY", &ierr);
    EXPECT_EQ(ierr, 1);
    std::string m = e2e::slot_text();
    EXPECT_NE(m.find(c.file), std::string::npos) << m;
    EXPECT_NE(m.find(c.reason), std::string::npos) << m;
    kor_sequence_db_read(sdb, libs, "all", c.file.c_str(), "BINARY", 0, window, &ierr);
    EXPECT_EQ(ierr, 1);
    m = e2e::slot_text();
    EXPECT_NE(m.find(c.file), std::string::npos) << m;
    EXPECT_NE(m.find(c.reason), std::string::npos) << m;
  }
  kor_sequence_db_free(sdb);
}

}  // namespace
