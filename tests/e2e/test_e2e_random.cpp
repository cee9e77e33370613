// Random numbers of a libraries object through the shared library.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

class E2eRandom : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs)); }
  void TearDown() override { kor_libraries_free(libs); }
  std::vector<float> draws(int n) {
    std::vector<float> v;
    for (int k = 0; k < n; ++k) v.push_back(kor_random_number(libs));
    return v;
  }
  void* libs = nullptr;
};

TEST_F(E2eRandom, SeedsRepeatAndSeparateSequences) {
  kor_libraries_rand_seed_set(libs, -1);
  EXPECT_EQ(kor_libraries_rand_seed_get(libs), 1);
  const std::vector<float> a = draws(20);
  for (float v : a) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  void* other = kor_libraries_new(nullptr);
  kor_random_number(other);
  kor_libraries_rand_seed_set(other, -1);
  std::vector<float> b;
  for (int k = 0; k < 20; ++k) b.push_back(kor_random_number(other));
  EXPECT_EQ(a, b);  // the same negative seed gives the same sequence, whatever came before
  kor_libraries_rand_seed_set(other, -7);
  std::vector<float> c;
  for (int k = 0; k < 20; ++k) c.push_back(kor_random_number(other));
  EXPECT_NE(a, c);
  kor_libraries_free(other);
  // A positive seed on a generator already used keeps its table and only
  // moves on; the getter returns the new seed.
  kor_libraries_rand_seed_set(libs, 12345);
  EXPECT_EQ(kor_libraries_rand_seed_get(libs), 12345);
}

TEST_F(E2eRandom, PerturbMovesFiftyDrawsPerUnit) {
  kor_libraries_rand_seed_set(libs, -3);
  const std::vector<float> seq = draws(101);
  kor_libraries_rand_seed_set(libs, -3);
  kor_random_perturb(libs, 2);
  EXPECT_EQ(kor_random_number(libs), seq[100]);
  kor_libraries_rand_seed_set(libs, -3);
  kor_random_perturb(libs, 0);
  kor_random_perturb(libs, -4);
  EXPECT_EQ(kor_random_number(libs), seq[0]);
}

}  // namespace
