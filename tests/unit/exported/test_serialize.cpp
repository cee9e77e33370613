// Serialisation of typed arrays and of the random-number state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exported/kor_file.h"
#include "exported/kor_serialize.h"
#include "memory/memory_libraries.h"
#include "exported/ranlib_routines.h"
#include "test_support.h"

using kortest::LogCapture;

namespace {

// An in-memory stream: bytes written are appended, reads consume from the
// front.
struct memory_stream {
  std::string bytes;
  // Read position. Consumed bytes stay in the string, so its size counts everything written. A
  // test may shorten bytes, but not below pos, or the subtraction in read would wrap round.
  size_t pos = 0;

  // Hands out what is left, up to length. At the end it returns a short count, or 0, with ierr
  // still 0, so the count alone tells the reader that data ran out.
  static size_t read(void* data, char* buffer, size_t length, int* ierr) {
    auto* s = static_cast<memory_stream*>(data);
    size_t n = std::min(length, s->bytes.size() - s->pos);
    if (n) std::memcpy(buffer, s->bytes.data() + s->pos, n);
    s->pos += n;
    *ierr = 0;
    return n;
  }
  static void write(void* data, const char* buffer, size_t length, int* ierr) {
    static_cast<memory_stream*>(data)->bytes.append(buffer, length);
    *ierr = 0;
  }
  // The handle keeps the address of this object and passes it back as data, so the stream must
  // outlive the handle and stay where it is.
  kor_file* open() { return kor_file_open_stream(&read, &write, nullptr, this); }
};

void close(kor_file* fh) {
  int ierr = 0;
  kor_file_close(fh, &ierr);
}

std::string hex(const std::string& b) {
  std::string s;
  char t[4];
  // Taken as unsigned char because a negative char would be widened with its sign: the byte FE
  // would print as FFFFFFFE and not fit in t, which holds two digits, a blank and the NUL.
  for (unsigned char c : b) {
    std::snprintf(t, sizeof t, "%02X ", c);
    s += t;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// The seed goes in after init_rand_state, which sets a default one. The tables are not built here
// but at the first draw.
rand_state seeded(int32_t seed) {
  rand_state s;
  ranlib_routines::init_rand_state(s);
  s.seed = seed;
  return s;
}

}  // namespace

// An order of 1 means little-endian and 0 big-endian. Every test here calls the setup itself, so
// each can run alone; both spellings of the entry give the same result.
TEST(Serialize, SetupFindsThisHostsByteOrder) {
  kor_serialize_setup();
  const int expected = (G_BYTE_ORDER == G_LITTLE_ENDIAN) ? 1 : 0;
  EXPECT_EQ(kor_serialize_order(KOR_SER_INT), expected);
  EXPECT_EQ(kor_serialize_order(KOR_SER_FLOAT), expected);
  EXPECT_EQ(kor_serialize_order(KOR_SER_DOUBLE), expected);
  kor_serialize_setup_();
  EXPECT_EQ(kor_serialize_order(KOR_SER_INT), expected);
}

TEST(Serialize, ValuesAreWrittenLittleEndian) {
  kor_serialize_setup();
  memory_stream m;
  kor_file* fh = m.open();
  // Starts at -1 so that the check for 0 shows that the call really sets it.
  int ierr = -1;
  const int32_t i[2] = {1, -2};
  const float f[1] = {1.0f};
  const double d[1] = {1.0};
  EXPECT_EQ(kor_serialize_int(fh, i, 2, &ierr), 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_serialize_float(fh, f, 1, &ierr), 1);
  EXPECT_EQ(kor_serialize_double(fh, d, 1, &ierr), 1);
  EXPECT_EQ(kor_serialize_int(fh, i, 0, &ierr), 1);  // nothing written
  // 20 bytes, low byte first: 1, then -2 as FE FF FF FF, 1.0f (3F800000) and 1.0
  // (3FF0000000000000).
  EXPECT_EQ(hex(m.bytes), "01 00 00 00 FE FF FF FF 00 00 80 3F 00 00 00 00 00 00 F0 3F");
  int32_t ri[2] = {0, 0};
  float rf = 0;
  double rd = 0;
  // A count of 0 succeeds and must consume nothing, or the two integers read next would be out of
  // step.
  EXPECT_EQ(kor_unserialize_int(fh, ri, 0, &ierr), 1);
  EXPECT_EQ(kor_unserialize_int(fh, ri, 2, &ierr), 1);
  EXPECT_EQ(kor_unserialize_float(fh, &rf, 1, &ierr), 1);
  EXPECT_EQ(kor_unserialize_double(fh, &rd, 1, &ierr), 1);
  EXPECT_EQ(ri[0], 1);
  EXPECT_EQ(ri[1], -2);
  EXPECT_EQ(rf, 1.0f);
  EXPECT_EQ(rd, 1.0);
  close(fh);
}

TEST(Serialize, StateRoundTripRepeatsTheNumbers) {
  kor_serialize_setup();
  rand_state s = seeded(-31337);
  // 70 draws take the index past the end of the 55-entry table and round to 15, so the state is
  // saved in the middle of a second pass. The iran1 call fills the shuffle table too.
  for (int i = 0; i < 70; ++i) ranlib_routines::ran3(s);
  ranlib_routines::iran1(s, 1, 50);
  memory_stream m;
  kor_file* fh = m.open();
  int ierr = -1;
  ASSERT_EQ(serialize_rand_state(fh, s, &ierr), 1);
  EXPECT_EQ(m.bytes.size(), 632u);
  std::vector<float> first;
  std::vector<int> ifirst;
  // These draws come after the save and move s on. The replay alternates the two generators in the
  // same order, since both work on the one state.
  for (int i = 0; i < 100; ++i) {
    first.push_back(ranlib_routines::ran3(s));
    ifirst.push_back(ranlib_routines::iran1(s, 1, 1000));
  }
  ASSERT_EQ(unserialize_rand_state(fh, s, &ierr), 1);
  EXPECT_EQ(ierr, 0);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ranlib_routines::ran3(s), first[i]);
    EXPECT_EQ(ranlib_routines::iran1(s, 1, 1000), ifirst[i]);
  }
  close(fh);
}

TEST(Serialize, StateThroughAFileOnDisk) {
  kor_serialize_setup();
  std::string path = ::testing::TempDir() + "/korvanel_rand_state.bin";
  rand_state s = seeded(-5);
  ranlib_routines::ran3(s);
  int ierr = 0;
  kor_file* fh = kor_file_open(path.c_str(), "wb");
  ASSERT_NE(fh, nullptr);
  ASSERT_EQ(serialize_rand_state(fh, s, &ierr), 1);
  // Closing before the file is reopened makes sure that buffered bytes have been written; a
  // failure would show in ierr.
  kor_file_close(fh, &ierr);
  ASSERT_EQ(ierr, 0);
  float next = ranlib_routines::ran3(s);
  // A different seed and no draw yet, so agreement with next can only come from the file.
  rand_state t = seeded(7);
  fh = kor_file_open(path.c_str(), "rb");
  ASSERT_NE(fh, nullptr);
  ASSERT_EQ(unserialize_rand_state(fh, t, &ierr), 1);
  kor_file_close(fh, &ierr);
  EXPECT_EQ(ranlib_routines::ran3(t), next);
  std::remove(path.c_str());
}

TEST(Serialize, ShortReadStopsInTheFifthRunAndKeepsTheState) {
  kor_serialize_setup();
  rand_state src = seeded(-77);
  ranlib_routines::ran3(src);
  memory_stream m;
  kor_file* fh = m.open();
  int ierr = 0;
  ASSERT_EQ(serialize_rand_state(fh, src, &ierr), 1);
  // Leaves fewer bytes than the 220 of the table alone, so the read of that run comes up short.
  m.bytes.resize(100);
  rand_state dst = seeded(12);
  // Three draws make dst a ready state in use, so any field overwritten by the failed read would
  // show in the comparison.
  for (int i = 0; i < 3; ++i) ranlib_routines::ran3(dst);
  const rand_state before = dst;
  kor_error_clear();
  LogCapture cap;
  EXPECT_EQ(unserialize_rand_state(fh, dst, &ierr), 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("Unexpected end of file while trying to read buffer of size 220"), std::string::npos)
      << cap.joined();
  // Nothing of the partial read reaches the state: the draws go on in [0, 1).
  EXPECT_EQ(std::memcmp(&dst, &before, sizeof dst), 0);
  rand_state cont = before;
  for (int i = 0; i < 1000; ++i) {
    const float r = ranlib_routines::ran3(dst);
    ASSERT_EQ(r, ranlib_routines::ran3(cont));
    ASSERT_TRUE(r >= 0.0f && r <= 1.0f) << r;
  }
  close(fh);
}

TEST(Serialize, DamagedStateIsRefusedAndTheOldOneKept) {
  kor_serialize_setup();
  rand_state bad = seeded(-3);
  ranlib_routines::ran3(bad);
  // Out of range for the 55-entry table. Writing does not check this and returns 1; the stream is
  // complete, so the refusal on reading rests on the contents and not on a short read.
  bad.next_index = 400;
  memory_stream m;
  kor_file* fh = m.open();
  int ierr = 0;
  ASSERT_EQ(serialize_rand_state(fh, bad, &ierr), 1);
  rand_state dst = seeded(-9);
  ranlib_routines::ran3(dst);
  rand_state kept = dst;
  LogCapture cap;
  EXPECT_EQ(unserialize_rand_state(fh, dst, &ierr), 0);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(std::memcmp(&dst, &kept, sizeof dst), 0);
  EXPECT_NE(cap.joined().find("damaged"), std::string::npos);
  close(fh);
}

TEST(Serialize, LibrariesObjectState) {
  kor_serialize_setup();
  auto* libs = new memory_libraries::libraries;
  memory_libraries::init_libraries(*libs);
  EXPECT_EQ(libs->rand_state.table_ready, 0);
  EXPECT_EQ(libs->rand_state.shuffle_ready, 0);
  EXPECT_EQ(libs->rand_state.seed, ranlib_routines::kDefaultSeed);
  for (int i = 0; i < 10; ++i) ranlib_routines::ran3(libs->rand_state);
  memory_stream m;
  kor_file* fh = m.open();
  int ierr = -1;
  ASSERT_EQ(kor_libraries_serialize(fh, libs, &ierr), 1);
  // The same size as a bare rand_state, so the library object adds no bytes of its own.
  EXPECT_EQ(m.bytes.size(), 632u);
  float a = ranlib_routines::ran3(libs->rand_state);
  // The shuffle table was not ready when the state was saved. Restoring brings that back, and the
  // repeated iran1 builds the table again and must reach the same number.
  int32_t k = ranlib_routines::iran1(libs->rand_state, 1, 99);
  ASSERT_EQ(kor_libraries_unserialize(fh, libs, &ierr), 1);
  EXPECT_EQ(ranlib_routines::ran3(libs->rand_state), a);
  EXPECT_EQ(ranlib_routines::iran1(libs->rand_state, 1, 99), k);
  close(fh);
  // Releases what the object holds; the object itself came from new and is deleted afterwards.
  memory_libraries::dealloc_libraries(*libs);
  delete libs;
}
