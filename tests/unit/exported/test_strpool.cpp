// String pool: identifiers, trimming, growth and lookups.
#include <gtest/gtest.h>

#include <string>

#include "exported/strpool.h"

namespace {
struct pool {
  strpool* p = nullptr;
  pool() { strpool_new(p); }
  ~pool() { strpool_free(p); }
  std::string get(int id, int len = 8) {
    std::string s(static_cast<size_t>(len), '#');
    strpool_get_strn(p, id, kor::ftext(s.data(), len));
    return s;
  }
};
}  // namespace

TEST(Strpool, IdentifiersAndTrimming) {
  pool s;
  EXPECT_EQ(s.p->count, 0u);
  EXPECT_EQ(s.p->capacity, 32u);
  EXPECT_EQ(strpool_addn(s.p, "ALA"), 1);
  EXPECT_EQ(strpool_addn(s.p, "ALA   "), 1);  // trailing blanks never count
  EXPECT_EQ(strpool_addn(s.p, "ALA"), 1);
  EXPECT_EQ(s.p->count, 1u);
  EXPECT_EQ(strpool_addn(s.p, "ala"), 2);     // case counts
  EXPECT_EQ(strpool_addn(s.p, " ALA"), 3);    // leading blanks count
  EXPECT_EQ(strpool_addn(s.p, "ALA\t"), 4);   // a tab is no blank
  EXPECT_EQ(strpool_addn(s.p, "     "), 5);   // stored as the empty string
  EXPECT_EQ(strpool_addn(s.p, ""), 5);
  EXPECT_STREQ(s.p->strings[4], "");
  EXPECT_EQ(strpool_get_idn(s.p, " ALA  "), 3);
  EXPECT_EQ(strpool_get_idn(s.p, "GLY"), 0);
  EXPECT_EQ(s.p->count, 5u);  // a lookup adds nothing
}

TEST(Strpool, GettingStrings) {
  pool s;
  strpool_addn(s.p, "LONGNAME12");
  strpool_addn(s.p, "CA");
  EXPECT_EQ(s.get(2), "CA      ");
  EXPECT_EQ(s.get(1), "LONGNAME");  // cut to the text
  for (int id : {0, -1, 3}) EXPECT_EQ(s.get(id), "        ") << id;
}

TEST(Strpool, GrowthKeepsIdentifiers) {
  pool s;
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(strpool_addn(s.p, "n" + std::to_string(i)), i);
  EXPECT_EQ(s.p->capacity, 32u);
  EXPECT_EQ(strpool_addn(s.p, "n33"), 33);
  EXPECT_EQ(s.p->capacity, 64u);
  for (int i = 1; i <= 33; ++i) EXPECT_EQ(strpool_get_idn(s.p, "n" + std::to_string(i)), i);
  EXPECT_EQ(s.get(7), "n7      ");
  for (int i = 34; i <= 65; ++i) strpool_addn(s.p, "n" + std::to_string(i));
  EXPECT_EQ(s.p->capacity, 128u);
  EXPECT_EQ(s.get(65), "n65     ");
}

TEST(Strpool, FreeAndRenew) {
  strpool* p = nullptr;
  strpool_new(p);
  strpool_addn(p, "X");
  strpool_free(p);
  EXPECT_EQ(p, nullptr);
  strpool_free(p);  // nothing to release
  strpool_new(p);   // a topology reset stores a new pool in the same handle
  EXPECT_EQ(strpool_get_idn(p, "X"), 0);
  EXPECT_EQ(strpool_addn(p, "Y"), 1);
  strpool_free(p);
}
