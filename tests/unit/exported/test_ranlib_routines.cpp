// Random numbers: reference sequences, reseeding and state bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "exported/ranlib_routines.h"

using namespace ranlib_routines;

namespace {
rand_state fresh(int32_t seed) {
  rand_state s;
  init_rand_state(s);
  s.seed = seed;
  return s;
}
}  // namespace

TEST(Ran3, ReferenceValuesFromSeedMinusOne) {
  for (int32_t seed : {-1, 1}) {
    rand_state s = fresh(seed);
    const float want[5] = {0.29822734f, 0.71511912f, 0.033021107f, 0.87439358f, 0.53419441f};
    const int32_t table_want[5] = {298227348, 715119168, 33021107, 874393600, 534194424};
    for (int i = 0; i < 5; ++i) {
      float r = ran3(s);
      EXPECT_EQ(r, want[i]) << "draw " << i + 1;
      EXPECT_EQ(s.table[s.next_index - 1], table_want[i]);
    }
    EXPECT_EQ(s.seed, 1);
    EXPECT_EQ(s.next_index, 5);
    EXPECT_EQ(s.lag_index, 36);
    EXPECT_EQ(s.table_ready, 1);
    for (int i = 6; i <= 200; ++i) ran3(s);
    EXPECT_EQ(ran3(s), 0.035939358f);
    EXPECT_EQ(ran3(s), 0.83611155f);
    EXPECT_EQ(ran3(s), 0.86634338f);
  }
}

TEST(Ran3, ReferenceValuesFromSeedZero) {
  rand_state s = fresh(0);
  EXPECT_EQ(ran3(s), 0.53392380f);
  EXPECT_EQ(ran3(s), 0.32300881f);
  EXPECT_EQ(ran3(s), 0.40110394f);
}

TEST(Ran3, SeedSignAndReseeding) {
  // n and -n give the same table; a negative seed re-initialises; a seed of
  // 0 or more written to a ready state does not change the sequence.
  rand_state a = fresh(12345), b = fresh(-12345);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ran3(a), ran3(b));
  rand_state c = fresh(777), d = fresh(777);
  for (int i = 0; i < 10; ++i) ran3(c), ran3(d);
  c.seed = 999;
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ran3(c), ran3(d));
  c.seed = -777;
  rand_state e = fresh(-777);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ran3(c), ran3(e));
}

TEST(Ran3, ExtremesOfTheTableValue) {
  // A ready table whose next draw is table[1] - table[31]: values of
  // 1e9 - 32 or more round up to 1.0e9 in single precision; they give the
  // largest number below 1, so that no draw is 1. Table values that no
  // sound state holds (a damaged file) are taken modulo 1e9.
  const float below_one = std::nextafter(1.0f, 0.0f);
  struct Case {
    int32_t first, lag;
    float expected;  // -1: below 1 and not the largest number below 1
  };
  for (Case c : {Case{999999968, 0, below_one}, Case{999999999, 0, below_one}, Case{999999967, 0, -1.0f},
                 Case{0, 0, 0.0f}, Case{2147483647, -2147483647 - 1, -1.0f}, Case{-2147483647 - 1, 0, -1.0f},
                 Case{-1, 0, below_one}}) {
    rand_state s = fresh(1);
    s.table_ready = 1;
    s.next_index = 0;
    s.lag_index = 30;
    s.table[0] = c.first;
    s.table[30] = c.lag;
    const float r = ran3(s);
    if (c.expected >= 0.0f) {
      EXPECT_EQ(r, c.expected) << c.first;
    } else {
      EXPECT_GE(r, 0.0f) << c.first;
      EXPECT_LT(r, below_one) << c.first;
    }
    EXPECT_GE(s.table[0], 0) << c.first;
    EXPECT_LT(s.table[0], 1000000000) << c.first;
  }
}

TEST(Ran3, LargeSeedsStayInRange) {
  for (int32_t seed : {161803399, 2147483647, -2147483647 - 1, 999999999}) {
    rand_state s = fresh(seed);
    for (int i = 0; i < 500; ++i) {
      float r = ran3(s);
      ASSERT_GE(r, 0.0f) << seed;
      ASSERT_LT(r, 1.0f) << seed;
    }
  }
}

TEST(Ran4, ReferenceValues) {
  int32_t s = 0;
  const int32_t states[3] = {28411, 27646, 57};
  const float want[3] = {0.21130332f, 0.20561373f, 0.00042393050f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ran4(s), want[i]);
    EXPECT_EQ(s, states[i]);
  }
}

TEST(Iran2, ReferenceValuesAndRange) {
  int32_t s = 0;
  for (int32_t want : {3, 3, 1, 7, 7}) EXPECT_EQ(iran2(s, 1, 10), want);
  EXPECT_EQ(s, 93335);
  s = 12345;
  for (int i = 0; i < 20000; ++i) {
    int32_t v = iran2(s, 1, 20000);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 20000);
    ASSERT_GE(s, 0);
    ASSERT_LT(s, 134456);
  }
}

TEST(Iran1, ReferenceValues) {
  rand_state s = fresh(-1);
  const int32_t want[5] = {23, 17, 57, 23, 46};
  int32_t got[5];
  for (int i = 0; i < 5; ++i) got[i] = iran1(s, 1, 100);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], want[i]) << "draw " << i + 1;
  EXPECT_EQ(s.seed, 262237);
  EXPECT_EQ(s.shuffle_last, 327917);
  EXPECT_EQ(s.shuffle_ready, 1);
  // The table as initialised: the first draw refills one entry (with the
  // new seed), every other entry keeps its start value.
  rand_state t = fresh(-1);
  iran1(t, 1, 100);
  const int32_t start[3] = {627429, 388903, 134611};
  for (int k = 0; k < 3; ++k) {
    if (t.shuffle_table[k] != t.seed) {
      EXPECT_EQ(t.shuffle_table[k], start[k]) << k;
    }
  }
}

TEST(Iran1, RangesAndLargeSeeds) {
  for (int32_t seed : {-1, 1000000, 2147483647, -2147483647 - 1}) {
    rand_state s = fresh(seed);
    for (int i = 0; i < 20000; ++i) {
      int32_t v = iran1(s, 1, 5000);
      ASSERT_GE(v, 1) << seed;
      ASSERT_LE(v, 5000) << seed;
      ASSERT_GE(s.seed, 0);
      ASSERT_LT(s.seed, 714025);
    }
  }
  // seed 1000000 starts the table from the residue of 150889 - 1000000.
  rand_state a = fresh(1000000), b = fresh(1000000 - 714025 * 2);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(iran1(a, 1, 1000), iran1(b, 1, 1000));
}

TEST(Normal, Ran21AndRan22) {
  rand_state s = fresh(-5);
  double sum = 0, sum2 = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    float g = ran21(s);
    ASSERT_TRUE(std::isfinite(g));
    sum += g;
    sum2 += double(g) * g;
  }
  double mean = sum / n, var = sum2 / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.05);
  EXPECT_NEAR(var, 1.0, 0.05);
  // Each ran21 draw consumes an even number of uniforms: two states that
  // differ only by one ran21 are two ran3 draws (or more) apart.
  rand_state a = fresh(-9), b = fresh(-9);
  ran21(a);
  ran3(b);
  ran3(b);
  EXPECT_LE(b.next_index, a.next_index + 55);
  rand_state c = fresh(-3);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ran22(c, 5.0f, 3.0f, 2.0f, 2.0f), 2.0f);
    EXPECT_EQ(ran22(c, 5.0f, 3.0f, 4.0f, 1.0f), 1.0f);
    float x = ran22(c, 0.0f, 1.0f, -0.5f, 0.5f);
    EXPECT_GE(x, -0.5f);
    EXPECT_LE(x, 0.5f);
  }
}

TEST(RandState, SameSeedSameNumbersAndDamagedStates) {
  rand_state a = fresh(-4242), b = fresh(-4242);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ran3(a), ran3(b));
    EXPECT_EQ(iran1(a, 1, 1000), iran1(b, 1, 1000));
    EXPECT_EQ(ran22(a, 0.f, 1.f, -3.f, 3.f), ran22(b, 0.f, 1.f, -3.f, 3.f));
  }
  EXPECT_TRUE(rand_state_valid(a));
  // Out-of-range indices of a restored state are rebuilt rather than used.
  rand_state d = a;
  d.next_index = 1000;
  d.shuffle_last = -5;
  EXPECT_FALSE(rand_state_valid(d));
  float r = ran3(d);
  EXPECT_GE(r, 0.0f);
  EXPECT_LT(r, 1.0f);
  int32_t k = iran1(d, 1, 10);
  EXPECT_GE(k, 1);
  EXPECT_LE(k, 10);
  rand_state e = a;
  e.table_ready = 7;
  EXPECT_FALSE(rand_state_valid(e));
}
