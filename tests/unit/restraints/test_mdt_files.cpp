// Feature tables: registry and storage operations, the bin library reader,
// the table reader, the checks and summaries, and the set-up of a table.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "installed_libraries.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_mdt_library.h"
#include "routines/records/check_routines.h"
#include "routines/restraints/mdt_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "memory/mdt_storage.h"
#include "test_support.h"

namespace {

using kortest::InstalledLibs;
using kortest::LogCapture;
using kortest::TempFile;

// A feature library with the built-in registry, released with the object.
struct Lib {
  mdt_library lib;
  Lib() { memory_mdt_library::init_mdt_library(lib); }
  ~Lib() { memory_mdt_library::dealloc_mdt_library(lib); }
  // Feature and bin numbers count from 1 in the calls and from 0 in the arrays, so this and
  // symbol() subtract one. Feature 7 is libfeatures[6].
  mdt_libfeature& f(int k) { return lib.libfeatures[k - 1]; }
  std::string symbol(int k, int b) {
    const char* s = f(k).bins[b - 1].symbol;
    return s ? s : "<none>";
  }
};

// An empty feature table, released with the object.
struct Table {
  kor_mdt t;
  Table() { memory_kor_mdt::init_kor_mdt(t); }
  ~Table() { memory_kor_mdt::dealloc_kor_mdt(t); }
};

// The text of the error slot ("" when empty).
std::string slot_text() {
  // The error taken from the slot belongs to the caller. Its message is copied into the string
  // before g_error_free releases it.
  GError* e = kor_error_get();
  std::string t = e ? e->message : "";
  if (e) g_error_free(e);
  return t;
}

const char kDistatm[] = "CA  CA  ";
// The text is cut by width into two names of four characters, with no separator looked for. "CA
// CA  " gives "CA  " twice and "SDCHSDCH" gives SDCH twice, so a short name must be padded with
// blanks to four.
kor::ftext_list distatm(const char* two = kDistatm) { return kor::ftext_list(two, 2, 4); }

// ---------------------------------------------------------------------------
// Registry and storage

TEST(MdtStorage, RegisteringGrowsTheRegistryAndKeepsTheNeededDataList) {
  // A plain library is used here because Lib would fill in the built-in registry, while this test
  // starts from an empty one. It therefore has to be released by hand at the end.
  mdt_library lib;
  mdt_libfeatures_init(lib);
  // The numbers of the needed data come last and end with a 0 that is not counted: 1, 4, 0 gives
  // ndatfil 2. Registering number 88 first also creates the entries 1 to 87, which stay without a
  // name or bins, and leaves room for 30 more entries after it (118).
  kor_mdt_libfeature_register(&lib, 88, "MY FEATURE", 9, 3, 1, 7, 1, 4, 0);
  EXPECT_EQ(lib.nlibfeat, 88);
  EXPECT_EQ(lib.maxlibfeat, 118);
  for (int k = 1; k < 88; ++k) {
    EXPECT_EQ(lib.libfeatures[k - 1].name, nullptr);
    EXPECT_EQ(lib.libfeatures[k - 1].nbins, 0);
  }
  const mdt_libfeature& f = lib.libfeatures[87];
  EXPECT_STREQ(f.name, "MY FEATURE");
  EXPECT_EQ(f.iflag, 1);
  EXPECT_EQ(f.iprot, 3);
  ASSERT_EQ(f.ndatfil, 2);
  EXPECT_EQ(f.idatfil[0], 1);
  EXPECT_EQ(f.idatfil[1], 4);
  {
    LogCapture cap;
    // Feature numbers start at 1, so 0 is refused. The call has no error flag, which is why the
    // refusal is looked for in the log.
    kor_mdt_libfeature_register(&lib, 0, "BAD", 9, 1, 1, 0, 0);
    EXPECT_NE(cap.joined().find("Cannot register MDT feature type 0"), std::string::npos);
  }
  mdt_libfeatures_free(lib);
}

TEST(MdtStorage, BinCountsKeepOrFreeSymbols) {
  Lib l;
  mdt_libfeature_nbins_set(l.lib, 7, 5);
  for (int b = 1; b <= 5; ++b) mdt_symb_set_int(l.lib, 7, b, b * 10);
  mdt_range_set(l.lib, 7, 2, -1.5f, 2.5f);
  kor_mdt_libfeature_nbins_set(&l.f(7), 3);  // the exported form takes the entry
  EXPECT_EQ(l.f(7).nbins, 3);
  EXPECT_EQ(l.symbol(7, 3), "30");
  EXPECT_EQ(l.f(7).bins[1].start, -1.5f);
  // Bin 4 had the symbol "40" before the count went down to 3. Growing again must give an empty
  // bin, with no symbol and a range of 0 to 0, and not bring back what was there before.
  mdt_libfeature_nbins_set(l.lib, 7, 4);
  EXPECT_EQ(l.symbol(7, 4), "<none>");
  EXPECT_EQ(l.f(7).bins[3].end, 0.0f);
  // Trailing blanks are dropped when a symbol is stored, so text from a fixed-width field can be
  // passed as it is.
  mdt_symb_set_str(l.lib, 7, 4, "ab  ");
  EXPECT_EQ(l.symbol(7, 4), "ab");
  int ierr = 0;
  LogCapture cap;
  mdt_libfeature_itsymb_set(l.lib, 11, 1, ierr);  // 11 is not a registered feature
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("Cannot set bins for non-existent MDT feature type 11"), std::string::npos);
  mdt_libfeature_itsymb_set(l.lib, 89, 1, ierr);
  EXPECT_EQ(ierr, 1);
  // ierr still holds 1 from the refused call before, so the 0 shows that the function writes the
  // flag on success as well.
  mdt_libfeature_itsymb_set(l.lib, 7, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(l.f(7).itsymb, 2);
}

TEST(MdtStorage, ElementTypesConvertAsStored) {
  Table tb;
  kor_mdt& t = tb.t;
  // Element types 1 to 8 are float, double, then signed and unsigned integers of 32, 16 and 8
  // bits. Fractions are cut towards zero (-2.7 gives -2). The 16-bit and 8-bit types wrap: 70000 -
  // 65536 = 4464, 300 - 256 = 44, 200 - 256 = -56, and -1 becomes 65535. The signed 32-bit type
  // stops at its largest value instead, so 1e12 gives 2147483647.
  struct Case {
    int type;
    double in, out;
  } cases[] = {{1, 0.1, static_cast<double>(0.1f)}, {2, 0.1, 0.1},         {3, -2.7, -2.0},
               {4, 4000000000.0, 4000000000.0},   {5, -2.7, -2.0},        {5, 70000.0, 4464.0},
               {6, -1.0, 65535.0},                {7, 300.0, 44.0},       {7, 200.0, -56.0},
               {8, 300.0, 44.0},                  {3, 1e12, 2147483647.0}};
  for (const Case& c : cases) {
    memory_kor_mdt::dealloc_kor_mdt(t);
    memory_kor_mdt::init_kor_mdt(t);
    // The type is set before the element count, so that the elements are created for this type.
    // The table is released and started afresh for each case, so nothing stored under the previous
    // type is read as the new one.
    t.elemtype = c.type;
    mdt_nelems_set(t, 2);
    // kor_mdt_bin_set counts elements from 1 and mdt_element_get from 0, so element 2 here is read
    // back at offset 1. Offset 0 was never written and must still be 0.
    kor_mdt_bin_set(t, 2, c.in);
    EXPECT_EQ(mdt_element_get(t, 1), c.out) << c.type << " " << c.in;
    EXPECT_EQ(mdt_element_get(t, 0), 0.0);
  }
  // Bytes per element, indexed by type. The types 0 and 9 lie on either side of the valid range
  // and have size 0.
  const int sizes[] = {0, 4, 8, 4, 4, 2, 2, 1, 1, 0};
  for (int type = 0; type <= 9; ++type) {
    t.elemtype = type;
    EXPECT_EQ(kor_mdt_bin_get_size(&t), sizes[type]) << type;
  }
}

TEST(MdtStorage, CapacitiesGrowAsSpecified) {
  Table tb;
  kor_mdt& t = tb.t;
  kor_mdt_nfeat_set(&t, 1);
  EXPECT_EQ(t.maxfeat, 6);
  t.features[0].istart = 4;
  // Six features still fit the capacity of 6. The seventh is the first to make it grow, to 9, and
  // the istart set above must survive that.
  kor_mdt_nfeat_set(&t, 6);
  kor_mdt_nfeat_set(&t, 7);
  EXPECT_EQ(t.maxfeat, 9);
  EXPECT_EQ(t.features[0].istart, 4);
  EXPECT_EQ(t.features[6].iend, 0);
  kor_mdt_nelems_set(&t, 4);
  EXPECT_EQ(t.maxelems, 4);
  for (int i = 0; i < 4; ++i) mdt_element_set(t, i, i + 1.0);
  // Five elements no longer fit in 4, so the capacity goes to 6 while nelems says 5. The four
  // values written before must be kept.
  kor_mdt_nelems_set(&t, 5);
  EXPECT_EQ(t.maxelems, 6);
  EXPECT_EQ(t.nelems, 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(mdt_element_get(t, i), i + 1.0);
  EXPECT_EQ(mdt_element_get(t, 4), 0.0);  // new elements are cleared
}

// A table of two features: feature 1 bins 1..2, feature 2 bins 3..7 of a
// library feature of 8 bins; element (b1, b2) = 10 b1 + b2.
void two_feature_table(kor_mdt& t) {
  mdt_nfeat_set(t, 2);
  // The fields are istart, iend, nbins, ifeat and stride. A step in the first feature passes over
  // the 5 bins of the second, hence the strides 5 and 1. Bins (2, 7) lie at offset (2 - 1) * 5 +
  // (7 - 3) = 9, the last of the 10 elements, and hold 27.
  t.features[0] = {1, 2, 2, 1, 5};
  t.features[1] = {3, 7, 5, 7, 1};
  mdt_nelems_set(t, 10);
  for (int b1 = 1; b1 <= 2; ++b1)
    for (int b2 = 3; b2 <= 7; ++b2) mdt_element_set(t, (b1 - 1) * 5 + (b2 - 3), 10.0 * b1 + b2);
  t.nbinslast = 5;
}

TEST(MdtStorage, SliceAlongTheLastFeature) {
  Table tb;
  two_feature_table(tb.t);
  float w[5] = {};
  // Only the bins of the independent features are input; the last entry is overwritten. With first
  // bin 2 the slice covers offsets 5 to 9, which hold 23 to 27.
  int32_t bins[2] = {2, 0};
  int count = 0, ierr = 0;
  pdf_weights_from_mdt(tb.t, w, bins, count, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(count, 5);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(w[k], 20.0f + 3.0f + k);
  EXPECT_EQ(bins[1], 7);  // the caller's array is changed

  LogCapture cap;
  // nbinslast must agree with the number of bins of the last feature, here 5. A different value is
  // an error and not a shorter slice.
  tb.t.nbinslast = 4;
  pdf_weights_from_mdt(tb.t, w, bins, count, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("nbinx <> ix1: 4 5"), std::string::npos);
  tb.t.nbinslast = 5;
  bins[0] = 3;  // beyond the table: offset 10 of 10 elements
  // The marker shows that the range check comes before anything is written to w. Without it the
  // values of the first slice would still be there and could hide a partial write.
  std::fill(w, w + 5, -1.0f);
  pdf_weights_from_mdt(tb.t, w, bins, count, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("MDT index is out of range: 10 10"), std::string::npos);
  EXPECT_EQ(w[0], -1.0f);
}

// ---------------------------------------------------------------------------
// Bin library

const char kBins[] =
    "# an authored bin library: text outside blocks is skipped\n"
    "FEATURE  7  PHI OF A\n"
    "  name line, not used\n"
    "  4 3\n"
    "  -180.0 120.0\n"
    "comment between blocks\n"
    "FEATURE  15 identity\n"
    "name\n"
    " 3 2\n"
    "  0.0 5.0           low\n"
    "  5.0 10.0\n"
    "                    undefined\n"
    "FEATURE 70 length\n"
    "x\n"
    "5 0\n"
    "FEATURE 59\n"
    "phi class of B\n"
    "3 1\n"
    "                    negative\n"
    "                    positive\n"
    "                    none\n"
    "FEATURE 1\n"
    "residue type of A, bins replaced by the residue types\n"
    "2 2\n"
    "  1.0 2.0\n"
    "\n"
    "END\n";

TEST(MdtBinLibrary, EachKindOfBinDefinition) {
  InstalledLibs libs;
  ASSERT_EQ(libs.ierr, 0);
  Lib l;
  TempFile f(kBins);
  int ierr = 0;
  // The third argument picks the residue grouping, counted from 1. It decides the bins of features
  // 71 and 72 and is kept in iresgrp, both checked below.
  mdt_routines::rdbin(f.path(), l.lib, 2, distatm(), *libs, ierr);
  ASSERT_EQ(ierr, 0);
  // kind 3: x0 -180, width 120
  ASSERT_EQ(l.f(7).nbins, 4);
  EXPECT_EQ(l.f(7).itsymb, 3);
  // The count in the file includes the undefined bin, so 4 means three real bins of width 120 from
  // -180 up to 180. The fourth row is the undefined bin, which gets its own number as its end (3
  // to 4) and not an angle.
  const float k3[4][2] = {{-180, -60}, {-60, 60}, {60, 180}, {3, 4}};
  for (int b = 1; b <= 4; ++b) {
    EXPECT_EQ(l.f(7).bins[b - 1].start, k3[b - 1][0]);
    EXPECT_EQ(l.f(7).bins[b - 1].end, k3[b - 1][1]);
  }
  EXPECT_EQ(l.symbol(7, 1), "<none>");
  EXPECT_EQ(l.symbol(7, 4), "U");
  // kind 2: two ranges, the undefined bin repeats the last range
  ASSERT_EQ(l.f(15).nbins, 3);
  EXPECT_EQ(l.f(15).bins[1].start, 5.0f);
  EXPECT_EQ(l.f(15).bins[1].end, 10.0f);
  EXPECT_EQ(l.f(15).bins[2].start, 5.0f);
  EXPECT_EQ(l.f(15).bins[2].end, 10.0f);
  EXPECT_EQ(l.symbol(15, 1), "low");
  // The line of this bin has a range but no text after it, so its symbol is set and empty. Kind 3
  // has no symbol lines at all, and there the real bins have none.
  EXPECT_EQ(l.symbol(15, 2), "");
  EXPECT_EQ(l.symbol(15, 3), "undefined");
  // kind 0: n = 5
  ASSERT_EQ(l.f(70).nbins, 5);
  // With kind 0 the bins are unit steps: bin b is named b and starts at b - 1. The last of the
  // five is again the undefined bin, named U.
  for (int b = 1; b <= 4; ++b) {
    EXPECT_EQ(l.symbol(70, b), std::to_string(b));
    EXPECT_EQ(l.f(70).bins[b - 1].start, b - 1.0f);
  }
  EXPECT_EQ(l.symbol(70, 5), "U");
  EXPECT_EQ(l.f(70).bins[4].end, 5.0f);
  // kind 1: symbols only
  EXPECT_EQ(l.symbol(59, 2), "positive");
  // residue types: 22 bins named by the library, ranges from the file stay
  ASSERT_EQ(l.f(1).nbins, 22);
  EXPECT_EQ(l.symbol(1, 1), "ALA");
  EXPECT_EQ(l.symbol(1, 21), "GAP");
  EXPECT_EQ(l.symbol(1, 22), "u");
  EXPECT_EQ(l.f(1).bins[0].end, 2.0f);
  EXPECT_EQ(l.f(66).nbins, 22);  // not registered, but given the bins
  EXPECT_EQ(l.f(66).name, nullptr);
  // residue groups of grouping 2 (three groups), main-chain classes
  ASSERT_EQ(l.f(71).nbins, (*libs).nresgrpl[1] + 1);
  // Features 71 and 72 are not in the file; their bins come from the libraries. There is one bin
  // per group, named by its number, and one more for undefined. nresgrpl[1] is the size of
  // grouping 2 because that array counts from 0.
  EXPECT_EQ(l.symbol(72, 1), "1");
  EXPECT_EQ(l.symbol(72, l.f(72).nbins), "U");
  ASSERT_EQ(l.f(43).nbins, (*libs).nmnch + 1);
  EXPECT_EQ(l.symbol(44, 1), std::string(1, (*libs).mnchsym[0]));
  // Index nmnch is the undefined bin, just after the main-chain classes. As with kind 0, its start
  // is its number less one.
  EXPECT_EQ(l.f(44).bins[(*libs).nmnch].start, static_cast<float>((*libs).nmnch));
  EXPECT_EQ(l.lib.iresgrp, 2);
  EXPECT_EQ(std::string(l.lib.distatm[1], 4), "CA  ");
  EXPECT_EQ(l.lib.idisttype, 1);
}

TEST(MdtBinLibrary, DistanceTypeFromTheAtomNames) {
  InstalledLibs libs;
  TempFile f("END\n");
  struct Case {
    const char* names;
    int type;
  } cases[] = {{"CA  CB  ", 1}, {"SDCHSDCH", 2}, {"MNCHMNCH", 3}, {"ALL ALL ", 4}, {"SDCHMNCH", 1}};
  // The types 2, 3 and 4 need the same keyword in both names. A mixed pair such as SDCHMNCH gets
  // type 1, like two plain atom names.
  for (const Case& c : cases) {
    Lib l;
    int ierr = 0;
    mdt_routines::initmdtdat(f.path(), l.lib, 1, distatm(c.names), *libs, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(l.lib.idisttype, c.type) << c.names;
    EXPECT_EQ(std::string(l.lib.distatm[0], 4), std::string(c.names, 4));
  }
}

TEST(MdtBinLibrary, BadFilesNameTheFileAndLine) {
  InstalledLibs libs;
  struct Case {
    const char* text;
    int message;     // catalogue message in the log
    const char* in;  // text of the error slot
  } cases[] = {
      {"FEATURE 7\nx\n4 3\n-180 120\n", 261, "Unexpected end of file"},
      {"FEATURE 90\nx\n4 3\nEND\n", 413, "Feature type 90"},
      {"FEATURE 11\nx\n4 0\nEND\n", 871, "Line 3"},
      {"FEATURE seven\nx\n4 0\nEND\n", 736, "Line 1"},
      {"FEATURE 7\nx\nfour 0\nEND\n", 736, "Line 3"},
      {"FEATURE 7\nx\n-4 0\nEND\n", 870, "Line 3"},
      {"FEATURE 7\nx\n10001 0\nEND\n", 870, "10001"},
      {"FEATURE 7\nx\n3 2\n1.0 2.0\nabc 3.0\n\nEND\n", 736, "Line 5"},
      {"FEATURE 7\nx\n3 3\nEND\n", 736, "Line 4"},
      {"FEATURE 7\nx\n3 2\n0 1\n", 261, "Unexpected end of file"},
  };
  for (const Case& c : cases) {
    Lib l;
    TempFile f(c.text);
    LogCapture cap;
    int ierr = 0;
    mdt_routines::rdbin(f.path(), l.lib, 1, distatm(), *libs, ierr);
    EXPECT_EQ(ierr, 1) << c.text;
    // Only the last message is compared, because others may come before it. The empty check must
    // stand first, since back() on an empty vector is undefined.
    std::vector<int> nums = kortest::message_numbers(cap, "rdbin");
    EXPECT_TRUE(!nums.empty() && nums.back() == c.message) << c.text << cap.joined();
    const std::string slot = kortest::squeezed(slot_text());
    EXPECT_NE(slot.find(c.in), std::string::npos) << slot;
    EXPECT_NE(slot.find(f.path()), std::string::npos) << slot;
    EXPECT_EQ(l.f(1).nbins, 0);  // built-in bins are not set after an error
  }
  // A grouping outside the libraries' groupings.
  Lib l;
  // The file is valid on its own, so only the grouping number, 0 and then 6, can make the reading
  // fail.
  TempFile f("END\n");
  LogCapture cap;
  int ierr = 0;
  mdt_routines::rdbin(f.path(), l.lib, 0, distatm(), *libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "rdbin"), std::vector<int>{214});
  mdt_routines::rdbin(f.path(), l.lib, 6, distatm(), *libs, ierr);
  EXPECT_EQ(ierr, 1);
}

// ---------------------------------------------------------------------------
// Table file

// Bins for the table tests: feature 7 four bins (kind 3), feature 70 three
// bins (kind 0), feature 59 five bins (kind 0), feature 15 fifty-one,
// feature 61 fifty.
const char kTableBins[] =
    "FEATURE 7\nphi\n4 3\n-180 120\n"
    "FEATURE 70\nlength\n3 0\n"
    "FEATURE 59\nclass\n5 0\n"
    "FEATURE 15\nidentity\n51 0\n"
    "FEATURE 61\npsi class of B\n50 0\n"
    "END\n";

struct TableSetup {
  InstalledLibs libs;
  Lib l;
  TableSetup() {
    TempFile f(kTableBins);
    int ierr = 0;
    mdt_routines::rdbin(f.path(), l.lib, 1, distatm(), *libs, ierr);
    // ASSERT_EQ returns from the enclosing function and cannot be used in a constructor, so a
    // failure here is recorded and the test goes on.
    EXPECT_EQ(ierr, 0);
  }
};

std::string table_text(const std::string& ranges, int n, bool fake = false, int first = 0) {
  std::string s = "Generated for a test\n";
  s += fake ? "OUTPUT OF PROGRAM: FAKE TABLE\n" : "OUTPUT OF PROGRAM: TESTS\n";
  s += "  #  FEATURE NBINS NAME\n";
  s += "     1     7     4 PHI OF A (7)\n";
  s += "     2    70     3 SEQUENCE LENGTH OF A (70)\n";
  s += "     3    59     5 PHI CLASS IN B (59)\n";
  s += "\n";
  s += ranges;
  // The count is right-aligned in nine columns: 60 gets seven blanks before it. n may have at most
  // nine digits, because the unsigned subtraction would wrap round for more.
  s += "MDT TABLE START:" + std::string(9 - std::to_string(n).size(), ' ') + std::to_string(n) + "\n";
  // Each value is its offset from the start plus first and a half, so with first = 0 a value read
  // back tells which element it came from.
  for (int i = 0; i < n; ++i) s += std::to_string(first + i) + ".5\n";
  return s;
}

TEST(MdtTable, ThreeFeatureTableReadsAndGetsItsStrides) {
  TableSetup s;
  Table tb;
  // A zero in a range stands for the library's limit. Bins 2 to 4 of the first feature, all 3 of
  // the second and 1 to 5 of the third leave 3 * 3 * 5 = 45 elements.
  TempFile f(table_text("  # ISTART   IEND\n  1  2  4\n  2  0  0\n  3  1  0\n", 3 * 3 * 5));
  int ierr = 0;
  mdt_routines::rdmdt(f.path(), tb.t, s.l.lib, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(tb.t.nfeat, 3);
  EXPECT_EQ(tb.t.features[1].istart, 0);  // filled in by the check
  EXPECT_EQ(tb.t.nelems, 45);
  EXPECT_EQ(mdt_element_get(tb.t, 44), 44.5);
  mdt_routines::setup_check(tb.t, s.l.lib, ierr);
  ASSERT_EQ(ierr, 0);
  // Strides are built from the last feature backwards: 1, then 5 bins * 1 = 5, then 3 bins * 5 =
  // 15. They use the bins kept in the table and not the library's full counts, so the first
  // feature has 3 bins here and not 4.
  const int expect[3][4] = {{2, 4, 3, 15}, {1, 3, 3, 5}, {1, 5, 5, 1}};  // istart iend nbins stride
  for (int i = 0; i < 3; ++i) {
    const mdt_feature& ft = tb.t.features[i];
    EXPECT_EQ(ft.istart, expect[i][0]) << i;
    EXPECT_EQ(ft.iend, expect[i][1]) << i;
    EXPECT_EQ(ft.nbins, expect[i][2]) << i;
    EXPECT_EQ(ft.stride, expect[i][3]) << i;
  }
  // The element of bins (3, 2, 4): (3-2)*15 + (2-1)*5 + (4-1) = 23.
  int32_t bins[3] = {3, 2, 0};
  float w[5];
  int count = 0;
  tb.t.nbinslast = 5;
  pdf_weights_from_mdt(tb.t, w, bins, count, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(w[3], 23.5f);
  // Needed data: 1 and 13 (dihedrals); proteins A and B: two.
  EXPECT_EQ(tb.t.iusedata[0], 1);
  // Data kinds count from 1 and the array from 0, so kind 13 is entry 12.
  EXPECT_EQ(tb.t.iusedata[12], 1);
  EXPECT_EQ(tb.t.iusedata[2], 0);
  EXPECT_EQ(tb.t.nprotscope, 2);
}

TEST(MdtTable, RangesDefaultAndFakeTablesHoldNoValues) {
  TableSetup s;
  {
    // No range header: every range becomes the library's.
    Table tb;
    // Without ranges the table has all 4 * 3 * 5 = 60 elements. The ranges stay 0 to 0 after
    // reading, and setup_check turns them into full ranges.
    TempFile f(table_text("", 60));
    int ierr = 0;
    mdt_routines::rdmdt(f.path(), tb.t, s.l.lib, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(tb.t.features[0].istart, 0);
    EXPECT_EQ(tb.t.features[0].iend, 0);
    mdt_routines::setup_check(tb.t, s.l.lib, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(tb.t.features[0].iend, 4);
    EXPECT_EQ(tb.t.features[0].stride, 15);
  }
  {
    // A fake table has its size and no values; the numbers after its start
    // line match no rule and are skipped.
    Table tb;
    TempFile f(table_text("", 60, true, 7));
    int ierr = 0;
    mdt_routines::rdmdt(f.path(), tb.t, s.l.lib, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(tb.t.nelems, 60);
    // Had the numbers after the start line been read, this element would hold 7.5.
    EXPECT_EQ(mdt_element_get(tb.t, 0), 0.0);
  }
}

TEST(MdtTable, ProteinCountsFromTheFeatures) {
  TableSetup s;
  struct Case {
    std::vector<int> features;
    int nprot;
  } cases[] = {{{25}, 2}, {{1, 2, 49}, 3}, {{2}, 1}, {{14, 49}, 3}, {{2, 50}, 3}, {{1, 49}, 2}, {{15}, 2}};
  for (const Case& c : cases) {
    Table tb;
    mdt_nfeat_set(tb.t, static_cast<int>(c.features.size()));
    // irddata needs only the feature numbers here, so no ranges or elements are set up.
    for (size_t i = 0; i < c.features.size(); ++i) tb.t.features[i].ifeat = c.features[i];
    int32_t nprot = 0;
    mdt_routines::irddata(tb.t.iusedata, tb.t.nfeat, tb.t, nprot, s.l.lib);
    EXPECT_EQ(nprot, c.nprot) << c.features[0];
  }
}

TEST(MdtTable, ChecksOfTheBinRanges) {
  TableSetup s;
  // In the first case the start, 3, lies after the end, 2. In the second the end, 4, is beyond the
  // 3 bins of feature 70. The message counts the table's features from 0 and gives the library's
  // number in brackets, hence "0 (7)".
  struct Case {
    const char* ranges;
    const char* error;
  } cases[] = {
      {"  # ISTART   IEND\n 1 3 2\n 2 0 0\n 3 0 0\n", "End of bin (2) is less than start (3)\nfor feature number 0 (7)"},
      {"  # ISTART   IEND\n 1 0 0\n 2 2 4\n 3 0 0\n", "Bin start (2) and/or end (4) are\ngreater than the bin size (3)"},
  };
  for (const Case& c : cases) {
    Table tb;
    TempFile f(table_text(c.ranges, 60));
    int ierr = 0;
    mdt_routines::rdmdt(f.path(), tb.t, s.l.lib, ierr);
    // The reader accepts these ranges as they stand; it is setup_check that refuses them, before
    // it sets nprotscope.
    ASSERT_EQ(ierr, 0);
    LogCapture cap;
    mdt_routines::setup_check(tb.t, s.l.lib, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(cap.joined().find(c.error), std::string::npos) << cap.joined();
    EXPECT_EQ(tb.t.nprotscope, 0);
  }
  Table empty;
  LogCapture cap;
  int ierr = 0;
  mdt_routines::setup_check(empty.t, s.l.lib, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("MDT contains no features - perhaps you tried to read in a file\nwhich was not in "
                              "MDT format?"),
            std::string::npos);
}

TEST(MdtTable, BadTableFilesNameTheFileAndLine) {
  TableSetup s;
  const std::string good = table_text("", 60);
  struct Case {
    std::string text;
    int message;
    const char* in;
  } cases[] = {
      {"  #  FEATURE NBINS NAME\n     1    90     4 X\n\n", 413, "line 2"},
      {"  #  FEATURE NBINS NAME\n     1     7     5 PHI\n\n", 714, "line 2"},
      {"  #  FEATURE NBINS NAME\n     1     x     4 PHI\n\n", 270, "Line 2"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\n  # ISTART   IEND\n 1 a 3\n", 270, "Line 5"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\n  # ISTART   IEND\n", 270, "Line 5"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\nMDT TABLE START:        4\n1\n2\nx\n4\n", 270,
       "Line 7"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\nMDT TABLE START:        4\n1\n", 270, "Line 6"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\nMDT TABLE START:        5\n", 870, "Line 4"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\nMDT TABLE START:       -1\n", 870, "Line 4"},
      {"  #  FEATURE NBINS NAME\n     1     7     4 PHI\n\nMDT TABLE START:     four\n", 270, "Line 4"},
  };
  for (const Case& c : cases) {
    Table tb;
    TempFile f(c.text);
    LogCapture cap;
    int ierr = 0;
    mdt_routines::rdmdt(f.path(), tb.t, s.l.lib, ierr);
    EXPECT_EQ(ierr, 1) << c.text;
    std::vector<int> nums = kortest::message_numbers(cap, "rdmdt");
    EXPECT_TRUE(!nums.empty() && nums.back() == c.message) << c.text << cap.joined();
    const std::string slot = kortest::squeezed(slot_text());
    EXPECT_NE(slot.find(c.in), std::string::npos) << slot;
    EXPECT_NE(slot.find(f.path()), std::string::npos) << slot;
  }
}

TEST(MdtTable, SetUpAcceptsFiftyBinsOfTheLastFeatureAndRefusesFiftyOne) {
  TableSetup s;
  TempFile bins(kTableBins);
  // Feature 61 has 50 bins and feature 15 has 51, one on each side of the limit. With 4 bins of
  // feature 7 the tables hold 200 and 204 elements, so the limit concerns the last feature alone.
  for (int last : {61, 15}) {
    const int n = last == 61 ? 50 : 51;
    std::string text = "  #  FEATURE NBINS NAME\n     1     7     4 PHI\n";
    text += "     2    " + std::to_string(last) + "    " + std::to_string(n) + " LAST\n\n";
    text += "MDT TABLE START:" + std::string(9 - std::to_string(4 * n).size(), ' ') + std::to_string(4 * n) + "\n";
    for (int i = 0; i < 4 * n; ++i) text += "0.25\n";
    TempFile f(text);
    Table tb;
    // initusemdt reads the bin library itself, so it gets a fresh registry and not s.l. Only the
    // residue libraries of the set-up are used here.
    Lib l;
    kortest::LogSwitches switches;
    kor_log_set(1, 1);  // notes
    LogCapture cap;
    int ierr = 0;
    mdt_routines::initusemdt(f.path(), tb.t, l.lib, bins.path(), 1, distatm(), *s.libs, ierr);
    if (n == 50) {
      EXPECT_EQ(ierr, 0) << cap.joined();
      EXPECT_EQ(tb.t.nbinslast, 50);
      EXPECT_EQ(tb.t.nprotscope, 2);
      EXPECT_EQ(kortest::message_numbers(cap, "initmdtdat"), std::vector<int>{400});
    } else {
      EXPECT_EQ(ierr, 1);
      EXPECT_EQ(kortest::message_numbers(cap, "initusemdt"), std::vector<int>{223});
      EXPECT_NE(cap.joined().find("MRNGCORR"), std::string::npos);
      EXPECT_EQ(tb.t.nprotscope, 0);
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The installation's tables

namespace {

// The table and bin-library names of the installation's list, with the
// library directory in place of "${LIB}".
std::vector<std::pair<std::string, std::string>> installed_tables() {
  // Each row holds the table's name first and its bin library's second, the order in which the
  // pairs are returned.
  kor::fchar<600> files[kor_max_mdtfiles][2];
  int n = 0, ierr = 0;
  rdlib_routines::rdmdtfil(kortest::korlib("mdt.lib"), files, n, ierr);
  EXPECT_EQ(ierr, 0);
  auto expand = [](std::string s) {
    const std::string key = "${LIB}";
    const size_t k = s.find(key);
    // Only the first occurrence is replaced, and a name without the key is returned unchanged.
    if (k != std::string::npos) s.replace(k, key.size(), kortest::source_dir() + "/korlib");
    return s;
  };
  std::vector<std::pair<std::string, std::string>> out;
  for (int i = 0; i < n; ++i) out.push_back({expand(files[i][0].str()), expand(files[i][1].str())});
  return out;
}

}  // namespace

TEST(MdtInstalledTables, EveryRestraintTypeReadsItsTableAndPassesItsChecks) {
  InstalledLibs libs;
  ASSERT_EQ(libs.ierr, 0);
  const auto tables = installed_tables();
  // The position in the list is the restraint type less one. The loop indexes all nine entries, so
  // a shorter list has to stop the test here.
  ASSERT_EQ(tables.size(), 9u);
  const int classes[9] = {2, 2, 2, 3, 3, 3, 3, 3, 6};
  for (int type = 1; type <= 9; ++type) {
    Table tb;
    Lib l;
    LogCapture cap;
    int ierr = 0;
    mdt_routines::initusemdt(tables[type - 1].first, tb.t, l.lib, tables[type - 1].second, 1,
                             distatm("CA  CA  "), *libs, ierr);
    ASSERT_EQ(ierr, 0) << tables[type - 1].first << "\n" << cap.joined();
    // No line of the shipped files is cut by the reader (no warning on every use).
    EXPECT_EQ(cap.joined().find("W>"), std::string::npos) << cap.joined();
    EXPECT_EQ(tb.t.nbinslast, classes[type - 1]) << type;
    EXPECT_EQ(tb.t.nprotscope, 2);
    EXPECT_EQ(tb.t.iusedata[0], 1);   // template structures
    EXPECT_EQ(tb.t.iusedata[12], 1);  // dihedral angles
    // A template and the target: the check for the restraint type passes.
    kortest::LogCapture cap2;
    check_routines::chk_rsr_mdt(type, tb.t.nprotscope, 2, tb.t.nbinslast, (*libs).ndihcls, (*libs).nmnch, "test",
                                mdt_routines::max_bins_last, ierr);
    EXPECT_EQ(ierr, 0) << type << cap2.joined();
    // Every combination of the independent bins holds a distribution over
    // the classes with no empty class.
    int64_t rows = 1;
    // The last feature is left out, so rows counts the combinations of the independent bins. Its
    // stride is 1, which makes the classes of one row neighbours: class c of row r is at r *
    // nbinslast + c.
    for (int i = 0; i < tb.t.nfeat - 1; ++i) rows *= tb.t.features[i].nbins;
    // This has to hold before the loop, since the offsets below run up to rows * nbinslast - 1.
    ASSERT_EQ(rows * tb.t.nbinslast, tb.t.nelems);
    for (int64_t r = 0; r < rows; ++r) {
      double sum = 0.0;
      for (int c = 0; c < tb.t.nbinslast; ++c) {
        const double v = mdt_element_get(tb.t, r * tb.t.nbinslast + c);
        EXPECT_GT(v, 0.0) << type << " row " << r;
        sum += v;
      }
      EXPECT_NEAR(sum, 1.0, 5e-6) << type << " row " << r;
    }
  }
}
