// HDF5 files through the file layer: create, append in steps, read back,
// compressed names, shape checks and the error stack turned into one error.
#include <glib.h>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <hdf5_hl.h>

#include <cstring>
#include <string>
#include <vector>

#include "exported/kor_compress.h"
#include "exported/kor_file.h"
#include "exported/kor_hdf.h"
#include "file_support.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::ScratchDir;

namespace {

std::string slot_message() {
  GError* e = kor_error_get();
  if (!e) return "<empty>";
  std::string m = e->message;
  g_error_free(e);
  return m;
}

// Temporary copies go to a directory of the test's own, so that leftovers
// can be seen; the previous setting comes back afterwards.
class TmpDirGuard {
 public:
  explicit TmpDirGuard(const std::string& dir) {
    const char* old = g_getenv("KORVANEL_TMPDIR");
    had_ = old != nullptr;
    if (old) old_ = old;
    g_setenv("KORVANEL_TMPDIR", dir.c_str(), TRUE);
  }
  ~TmpDirGuard() {
    if (had_) g_setenv("KORVANEL_TMPDIR", old_.c_str(), TRUE);
    else g_unsetenv("KORVANEL_TMPDIR");
  }

 private:
  bool had_ = false;
  std::string old_;
};

struct HdfFiles : ::testing::Test {
  ScratchDir dir;
  ScratchDir tmp;
  TmpDirGuard guard{tmp.path()};

  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_FALSE(tmp.path().empty());
  }
};

// A new extendable one-dimensional dataset of unsigned bytes (size 0).
hid_t make_extendable(hid_t file, const char* path) {
  hsize_t dims = 0, maxdims = H5S_UNLIMITED, chunk = 4;
  hid_t space = H5Screate_simple(1, &dims, &maxdims);
  hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
  H5Pset_chunk(plist, 1, &chunk);
  hid_t ds = H5Dcreate2(file, path, H5T_NATIVE_UCHAR, space, H5P_DEFAULT, plist, H5P_DEFAULT);
  H5Pclose(plist);
  H5Sclose(space);
  return ds;
}

void append(hid_t ds, hsize_t& size, const std::string& bytes) {
  EXPECT_EQ(kor_dataset_append_uchar(ds, &size, bytes.size(), reinterpret_cast<const unsigned char*>(bytes.data())),
            0);
}

// Creates name with "abc" in "/seq"; reopens it read-write, finds the size
// and appends "defgh".
void write_in_two_sessions(const std::string& name) {
  kor_file rec{};
  hid_t file = kor_hdf_create(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  hid_t ds = make_extendable(file, "/seq");
  ASSERT_GE(ds, 0);
  hsize_t size = 0;
  append(ds, size, "abc");
  EXPECT_EQ(size, 3u);
  H5Dclose(ds);
  ASSERT_EQ(kor_hdf_close(file, &rec), 0);

  file = kor_hdf_open(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  EXPECT_STREQ(rec.mode, "w+");
  hsize_t found = 99;
  ASSERT_EQ(kor_dataset_get_ndsize(file, "/seq", 1, &found), 0);
  EXPECT_EQ(found, 3u);
  ds = H5Dopen2(file, "/seq", H5P_DEFAULT);
  ASSERT_GE(ds, 0);
  append(ds, found, "defgh");
  EXPECT_EQ(found, 8u);
  H5Dclose(ds);
  ASSERT_EQ(kor_hdf_close(file, &rec), 0);
}

std::string read_seq(const std::string& name) {
  kor_file rec{};
  hid_t file = kor_hdf_open(name.c_str(), 0, H5P_DEFAULT, &rec);
  if (file < 0) return "<not opened>";
  hsize_t n = 0;
  std::string s = "<no size>";
  if (kor_dataset_get_ndsize(file, "/seq", 1, &n) == 0) {
    std::vector<signed char> buf(n + 1, 0);
    s = kor_dataset_read_char(file, "/seq", 1, &n, buf.data()) == 0
            ? std::string(reinterpret_cast<const char*>(buf.data()), n)
            : "<not read>";
  }
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
  return s;
}

// A plain file with a 2 x 3 integer dataset "/m", a 10-element float
// dataset "/v", a 1-D "/g/d" of 4 doubles in a group and a fixed-size
// (not extendable) byte dataset "/fixed".
std::string make_sample(const ScratchDir& dir) {
  std::string name = dir / "sample.hdf5";
  hid_t file = H5Fcreate(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  hsize_t m[2] = {2, 3}, v = 10, d = 4, f = 2;
  const int mi[6] = {1, 2, 3, 4, 5, 6};
  float vf[10];
  for (int i = 0; i < 10; ++i) vf[i] = 0.5f * static_cast<float>(i);
  const double gd[4] = {1.25, -2.5, 3.0, 1e300};
  const unsigned char fx[2] = {1, 2};
  H5LTmake_dataset(file, "/m", 2, m, H5T_NATIVE_INT, mi);
  H5LTmake_dataset(file, "/v", 1, &v, H5T_NATIVE_FLOAT, vf);
  hid_t g = H5Gcreate2(file, "/g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Gclose(g);
  H5LTmake_dataset(file, "/g/d", 1, &d, H5T_NATIVE_DOUBLE, gd);
  H5LTmake_dataset(file, "/fixed", 1, &f, H5T_NATIVE_UCHAR, fx);
  H5Fclose(file);
  return name;
}

}  // namespace

TEST_F(HdfFiles, CreatedFileAppendedInStepsReadsBackWhole) {
  std::string name = dir / "db.hdf5";
  write_in_two_sessions(name);
  EXPECT_EQ(read_seq(name), "abcdefgh");
  EXPECT_TRUE(tmp.entries().empty());

  // The file is ordinary HDF5 for other tools.
  char* h5dump = g_find_program_in_path("h5dump");
  if (h5dump) {
    std::string out = dir / "header.txt";
    EXPECT_EQ(kortest::run_tool({h5dump, "-H", name}, out), 0);
    std::string header = kortest::read_file(out);
    EXPECT_NE(header.find("DATASET \"seq\""), std::string::npos) << header;
    EXPECT_NE(header.find("( 8 ) / ( H5S_UNLIMITED )"), std::string::npos) << header;
    g_free(h5dump);
  }
}

TEST_F(HdfFiles, RecordCarriesNamesFromOpeningToClosing) {
  std::string name = dir / "db.hdf5";
  kor_file rec{};
  hid_t file = kor_hdf_create(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  EXPECT_STREQ(rec.name, name.c_str());
  EXPECT_STREQ(rec.realname, name.c_str());
  EXPECT_STREQ(rec.mode, "w");
  EXPECT_EQ(rec.compressed, 0);
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
  EXPECT_EQ(rec.name, nullptr);
  EXPECT_EQ(rec.realname, nullptr);
  EXPECT_EQ(rec.mode, nullptr);

  // Names are expanded before they are opened; the record keeps the name given.
  g_setenv("KORTEST_HDF_DIR", dir.path().c_str(), TRUE);
  file = kor_hdf_open("${KORTEST_HDF_DIR}/db.hdf5", 0, H5P_DEFAULT, &rec);
  g_unsetenv("KORTEST_HDF_DIR");
  ASSERT_GE(file, 0);
  EXPECT_STREQ(rec.name, "${KORTEST_HDF_DIR}/db.hdf5");
  EXPECT_STREQ(rec.realname, name.c_str());
  EXPECT_STREQ(rec.mode, "r");
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
}

TEST_F(HdfFiles, CompressedNamesGoThroughTemporaryCopies) {
  std::string gz = dir / "db.hdf5.gz";
  {
    // Creating writes a temporary HDF5 file; closing compresses it into the name.
    kor_file rec{};
    hid_t file = kor_hdf_create(gz.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec);
    ASSERT_GE(file, 0);
    EXPECT_EQ(rec.compressed, 1);
    ASSERT_NE(rec.realname, nullptr);
    std::string temp = rec.realname;
    EXPECT_EQ(temp.rfind(tmp.path() + "/db.hdf5.", 0), 0u) << temp;
    EXPECT_TRUE(kortest::exists(temp));
    EXPECT_FALSE(kortest::exists(gz));
    EXPECT_EQ(kor_hdf_close(file, &rec), 0);
    EXPECT_FALSE(kortest::exists(temp));
  }
  std::string bytes = kortest::read_file(gz);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x8b);

  // Appending read-write rewrites the compressed file.
  write_in_two_sessions(gz);
  bytes = kortest::read_file(gz);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"db.hdf5.gz"});
  EXPECT_TRUE(tmp.entries().empty());

  // Reading leaves the compressed file as it was and no copy behind.
  {
    kor_file rec{};
    hid_t file = kor_hdf_open(gz.c_str(), 0, H5P_DEFAULT, &rec);
    ASSERT_GE(file, 0);
    EXPECT_EQ(rec.compressed, 1);
    EXPECT_STREQ(rec.mode, "r");
    EXPECT_EQ(tmp.entries().size(), 1u);
    EXPECT_EQ(kor_hdf_close(file, &rec), 0);
  }
  EXPECT_EQ(read_seq(gz), "abcdefgh");
  // The name without its ending finds the compressed file.
  EXPECT_EQ(read_seq(dir / "db.hdf5"), "abcdefgh");
  EXPECT_EQ(kortest::read_file(gz), bytes);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"db.hdf5.gz"});
  EXPECT_TRUE(tmp.entries().empty());
}

TEST_F(HdfFiles, FailedOpenOrCreateLeavesNothingBehind) {
  LogCapture log;
  // Not gzip data; gzip data that is not HDF5; a missing file; a missing directory.
  kortest::write_file(dir / "junk.hdf5.gz", "not compressed at all");
  std::string text = dir / "text.hdf5";
  kortest::write_file(text, "plain text, not HDF5\n");
  ASSERT_TRUE(kor_compress_file("test", text.c_str(), (dir / "text.hdf5.gz").c_str(), KOR_COMPRESSION_GZ));
  std::remove(text.c_str());
  for (const char* n : {"junk.hdf5.gz", "text.hdf5.gz", "missing.hdf5"})
    for (unsigned flags : {0u, unsigned(H5F_ACC_RDWR)}) {
      SCOPED_TRACE(std::string(n) + (flags ? " read-write" : " read-only"));
      kor_file rec{};
      testing::internal::CaptureStderr();
      EXPECT_LT(kor_hdf_open((dir / n).c_str(), flags, H5P_DEFAULT, &rec), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // HDF5 prints nothing itself
      EXPECT_EQ(rec.name, nullptr);
      EXPECT_EQ(rec.realname, nullptr);
      EXPECT_EQ(rec.mode, nullptr);
      EXPECT_TRUE(tmp.entries().empty());
    }
  kor_file rec{};
  EXPECT_LT(kor_hdf_create((dir / "nodir/new.hdf5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec), 0);
  EXPECT_EQ(rec.name, nullptr);
  EXPECT_EQ(rec.realname, nullptr);
  // Under a compressed name the file is made in the temporary directory, so
  // a missing directory shows when the copy is written back.
  hid_t file = kor_hdf_create((dir / "nodir/new.hdf5.gz").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  EXPECT_LT(kor_hdf_close(file, &rec), 0);
  EXPECT_TRUE(tmp.entries().empty());
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"junk.hdf5.gz", "text.hdf5.gz"}));

  // A failed close removes a temporary copy and writes nothing back.
  file = kor_hdf_create((dir / "new.hdf5.gz").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  ASSERT_EQ(H5Fclose(file), 0);
  EXPECT_LT(kor_hdf_close(file, &rec), 0);
  EXPECT_EQ(rec.realname, nullptr);
  EXPECT_TRUE(tmp.entries().empty());
  EXPECT_FALSE(kortest::exists(dir / "new.hdf5.gz"));
}

TEST_F(HdfFiles, DatasetSizeOfMissingAndWrongRankDatasets) {
  std::string name = make_sample(dir);
  kor_file rec{};
  hid_t file = kor_hdf_open(name.c_str(), 0, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  LogCapture log;

  hsize_t d[2] = {77, 77};
  EXPECT_EQ(kor_dataset_get_ndsize(file, "/m", 2, d), 0);
  EXPECT_EQ(d[0], 2u);
  EXPECT_EQ(d[1], 3u);
  // Missing datasets named from the root read as empty, in groups too.
  for (const char* path : {"/seqdb", "/g/none", "/nogroup/d"}) {
    SCOPED_TRACE(path);
    d[0] = d[1] = 77;
    EXPECT_EQ(kor_dataset_get_ndsize(file, path, 2, d), 0);
    EXPECT_EQ(d[0], 0u);
    EXPECT_EQ(d[1], 0u);
  }
  d[0] = 77;
  EXPECT_EQ(kor_dataset_get_ndsize(file, "/g/d", 1, d), 0);
  EXPECT_EQ(d[0], 4u);
  EXPECT_TRUE(log.lines().empty());

  // Without the leading "/" nothing is searched first: HDF5's failure.
  EXPECT_LT(kor_dataset_get_ndsize(file, "seqdb", 1, d), 0);
  EXPECT_TRUE(log.lines().empty());
  kor_hdf_handle_error();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("hdf5err____E> ", 0), 0u) << log.lines()[0];
  log.clear();

  d[0] = 77;
  EXPECT_EQ(kor_dataset_get_ndsize(file, "/m", 1, d), -1);
  EXPECT_EQ(d[0], 77u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0],
            "get_datase_E> Corrupt datafile - dimensions of dataset /m are incorrect (was expecting 1, got 2)\n");
  EXPECT_EQ(slot_message(), log.lines()[0]);
  kor_error_clear();
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
}

TEST_F(HdfFiles, WholeReadsCheckTheShapeFirst) {
  std::string name = make_sample(dir);
  kor_file rec{};
  hid_t file = kor_hdf_open(name.c_str(), 0, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  LogCapture log;

  int mi[6] = {};
  hsize_t m[2] = {2, 3};
  ASSERT_EQ(kor_dataset_read_int(file, "/m", 2, m, mi), 0);
  EXPECT_EQ(std::vector<int>(mi, mi + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  float vf[10] = {};
  hsize_t v = 10;
  ASSERT_EQ(kor_dataset_read_float(file, "/v", 1, &v, vf), 0);
  EXPECT_EQ(vf[9], 4.5f);
  double gd[4] = {};
  hsize_t d = 4;
  ASSERT_EQ(kor_dataset_read_double(file, "/g/d", 1, &d, gd), 0);
  EXPECT_EQ(gd[1], -2.5);
  EXPECT_EQ(gd[3], 1e300);
  // Values are converted to the memory type.
  double vd[10] = {};
  ASSERT_EQ(kor_dataset_read(file, "/v", 1, &v, H5T_NATIVE_DOUBLE, vd), 0);
  EXPECT_EQ(vd[3], 1.5);
  EXPECT_TRUE(log.lines().empty());

  struct Case {
    const char* path;
    int ndims;
    hsize_t dims[2];
  };
  const Case bad[] = {
      {"/v", 1, {11, 0}},                      // one element too many
      {"/v", 1, {9, 0}},                       // one too few
      {"/v", 2, {10, 1}},                      // wrong rank
      {"/m", 2, {2, 4}},                       // the second dimension differs
      {"/m", 2, {3, 2}},                       // same count, other shape
      {"/m", 2, {2, 3 + (hsize_t{1} << 32)}},  // differs only above 32 bits
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(std::string(c.path) + " rank " + std::to_string(c.ndims) + " " + std::to_string(c.dims[0]) + " " +
                 std::to_string(c.dims[1]));
    log.clear();
    float sentinel[64];
    for (float& s : sentinel) s = -7.0f;
    EXPECT_EQ(kor_dataset_read_float(file, c.path, c.ndims, c.dims, sentinel), -1);
    for (float s : sentinel) ASSERT_EQ(s, -7.0f);  // nothing read
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0],
              std::string("kor_datase_E> Corrupt datafile - dimensions of dataset ") + c.path + " are incorrect\n");
  }
  kor_error_clear();

  // A missing dataset is HDF5's failure here, with or without "/".
  log.clear();
  EXPECT_LT(kor_dataset_read_float(file, "/none", 1, &v, vf), 0);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
}

// A dataset that declares elements the file does not store (its storage
// never allocated, as in a damaged or hand-made file) is refused before
// HDF5 reads its fill value into the buffer, whatever its layout.
TEST_F(HdfFiles, WholeReadsRefuseElementsTheFileDoesNotStore) {
  const std::string name = dir.path() + "/unstored.h5";
  kor_file rec{};
  hid_t file = kor_hdf_create(name.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  const struct {
    const char* path;
    bool chunked;
  } cases[] = {{"/contiguous", false}, {"/chunked", true}};
  const hsize_t n = 6, chunk = 2;
  for (const auto& c : cases) {
    hid_t space = H5Screate_simple(1, &n, nullptr);
    hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
    if (c.chunked) H5Pset_chunk(plist, 1, &chunk);
    H5Pset_alloc_time(plist, H5D_ALLOC_TIME_LATE);
    hid_t ds = H5Dcreate2(file, c.path, H5T_NATIVE_FLOAT, space, H5P_DEFAULT, plist, H5P_DEFAULT);
    ASSERT_GE(ds, 0);
    H5Dclose(ds);
    H5Pclose(plist);
    H5Sclose(space);
  }
  ASSERT_EQ(kor_hdf_close(file, &rec), 0);
  file = kor_hdf_open(name.c_str(), 0, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    log.clear();
    float sentinel[6] = {-7, -7, -7, -7, -7, -7};
    EXPECT_EQ(kor_dataset_read_float(file, c.path, 1, &n, sentinel), -1);
    for (float v : sentinel) ASSERT_EQ(v, -7.0f);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], std::string("kor_datase_E> Corrupt datafile - dataset ") + c.path +
                                  " does not store the 6 elements it declares\n");
    EXPECT_FALSE(kor_dataset_stored(file, c.path, n, 4));
  }
  kor_error_clear();
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
}

TEST_F(HdfFiles, AppendFailuresKeepTheSizeHonest) {
  std::string name = make_sample(dir);
  kor_file rec{};
  hid_t file = kor_hdf_open(name.c_str(), H5F_ACC_RDWR, H5P_DEFAULT, &rec);
  ASSERT_GE(file, 0);
  LogCapture log;

  // A dataset that cannot grow: nothing changes.
  hid_t fixed = H5Dopen2(file, "/fixed", H5P_DEFAULT);
  ASSERT_GE(fixed, 0);
  hsize_t size = 2;
  const unsigned char more[3] = {3, 4, 5};
  EXPECT_LT(kor_dataset_append_uchar(fixed, &size, 3, more), 0);
  EXPECT_EQ(size, 2u);
  H5Dclose(fixed);

  // Extended but not written (no valid memory type): the size follows the
  // extension, and the write's own error is still there to be reported.
  hid_t ds = make_extendable(file, "/grow");
  ASSERT_GE(ds, 0);
  size = 0;
  EXPECT_LT(kor_dataset_append(ds, &size, 3, H5I_INVALID_HID, more), 0);
  EXPECT_EQ(size, 3u);
  kor_hdf_handle_error();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].find("Generic"), std::string::npos) << log.lines()[0];
  EXPECT_EQ(log.lines()[0].rfind("hdf5err____E> ", 0), 0u) << log.lines()[0];

  // Nothing to append is no change; the next block lands after the first.
  EXPECT_EQ(kor_dataset_append_uchar(ds, &size, 0, nullptr), 0);
  EXPECT_EQ(size, 3u);
  int ints[2] = {250, 7};
  EXPECT_EQ(kor_dataset_append(ds, &size, 2, H5T_NATIVE_INT, ints), 0);
  EXPECT_EQ(size, 5u);
  H5Dclose(ds);
  unsigned char back[5] = {9, 9, 9, 9, 9};
  hsize_t n = 5;
  ASSERT_EQ(kor_dataset_read(file, "/grow", 1, &n, H5T_NATIVE_UCHAR, back), 0);
  EXPECT_EQ(back[3], 250);
  EXPECT_EQ(back[4], 7);
  EXPECT_EQ(kor_hdf_close(file, &rec), 0);
  kor_error_clear();
}

TEST(HdfErrors, FirstStackEntryOrGenericError) {
  LogCapture log;
  kor_error_clear();
  // The stack holds several entries: only the outermost one is logged.
  kor_file rec{};
  EXPECT_LT(kor_hdf_open("/nonexistent/dir/x.hdf5", 0, H5P_DEFAULT, &rec), 0);
  ASSERT_GT(H5Eget_num(H5E_DEFAULT), 1);
  struct First {
    static herr_t walk(unsigned n, const H5E_error2_t* e, void* data) {
      if (n == 0) *static_cast<std::string*>(data) = e->desc;
      return 0;
    }
  };
  std::string first;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, First::walk, &first);
  ASSERT_FALSE(first.empty());
  kor_hdf_handle_error();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "hdf5err____E> " + first + "\n");
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->code, 10);
  g_error_free(e);

  // An entry without a description.
  log.clear();
  H5Eclear2(H5E_DEFAULT);
  H5Epush2(H5E_DEFAULT, __FILE__, "test", __LINE__, H5E_ERR_CLS, H5E_FILE, H5E_CANTOPENFILE, "%s", "");
  kor_hdf_handle_error();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "hdf5err____E> HDF5 error\n");

  log.clear();
  H5Eclear2(H5E_DEFAULT);
  kor_hdf_handle_error();
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "hdf5err____E> Generic error in HDF5 library\n");
  kor_error_clear();
}
