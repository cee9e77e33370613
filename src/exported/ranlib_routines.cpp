// Pseudo-random numbers.
#include "exported/ranlib_routines.h"

#include <cmath>
#include <cstdlib>

namespace ranlib_routines {

namespace {

constexpr int32_t kBig = 1000000000;
constexpr int32_t kSeed = 161803398;
constexpr float kFactor = 1.0e-9f;
constexpr float kBelowOne = 0x1.fffffep-1f;  // the largest float below 1

constexpr int64_t kShuffleMod = 714025;
constexpr int64_t kShuffleMul = 1366;
constexpr int64_t kShuffleAdd = 150889;

constexpr int32_t kWordMod = 134456;
constexpr int32_t kWordMul = 8121;
constexpr int32_t kWordAdd = 28411;

// Residue of x in 0..714024.
inline int32_t shuffle_reduce(int64_t x) {
  int64_t r = x % kShuffleMod;
  if (r < 0) r += kShuffleMod;
  return static_cast<int32_t>(r);
}

// Fills the subtractive table from |seed|. Seeds whose magnitude exceeds
// 161803398 would start the table from a negative value; the start value is
// then taken as its residue in 0..999999999 so that every entry stays in
// range. Table position p (1..55) is table[p - 1].
void ran3_init(rand_state& st) {
  st.table_ready = 1;
  int64_t mag = st.seed < 0 ? -static_cast<int64_t>(st.seed) : static_cast<int64_t>(st.seed);
  int32_t v = static_cast<int32_t>((kSeed - mag) % kBig);
  if (v < 0) v += kBig;
  int32_t* t = st.table;
  t[54] = v;
  int32_t w = 1;
  for (int i = 1; i <= 54; ++i) {
    const int k = (21 * i) % 55;  // position 1..54
    t[k - 1] = w;
    w = v - w;
    if (w < 0) w += kBig;
    v = t[k - 1];
  }
  for (int pass = 0; pass < 4; ++pass)
    for (int i = 1; i <= 55; ++i) {
      // position i less position 1 + (i + 30) mod 55
      int32_t x = t[i - 1] - t[(i + 30) % 55];
      if (x < 0) x += kBig;
      t[i - 1] = x;
    }
  st.next_index = 0;
  st.lag_index = 31;
  st.seed = 1;
}

void iran1_init(rand_state& st) {
  st.shuffle_ready = 1;
  int32_t x = shuffle_reduce(kShuffleAdd - static_cast<int64_t>(st.seed));
  for (int j = 0; j < 97; ++j) {
    x = shuffle_reduce(kShuffleMul * x + kShuffleAdd);
    st.shuffle_table[j] = x;
  }
  x = shuffle_reduce(kShuffleMul * x + kShuffleAdd);
  st.shuffle_last = x;
  st.seed = x;
}

inline bool ran3_ready(const rand_state& st) {
  // A state restored from a damaged file may hold indices outside 0..55 or
  // a ready flag other than 0 and 1: such a table is built anew.
  return st.table_ready == 1 && st.next_index >= 0 && st.next_index <= 55 && st.lag_index >= 0 &&
         st.lag_index <= 55;
}

inline bool iran1_ready(const rand_state& st) {
  return st.shuffle_ready == 1 && st.shuffle_last >= 0 && st.shuffle_last < kShuffleMod;
}

}  // namespace

void init_rand_state(rand_state& state) {
  state = rand_state{};
  state.seed = kDefaultSeed;
}

float ran3(rand_state& st) {
  if (st.seed < 0 || !ran3_ready(st)) ran3_init(st);
  if (++st.next_index == 56) st.next_index = 1;
  if (++st.lag_index == 56) st.lag_index = 1;
  // Taken modulo 1e9 in 64 bits, so that a table restored from a damaged
  // file gives a value in range (and heals) instead of overflowing.
  int64_t v = (static_cast<int64_t>(st.table[st.next_index - 1]) - st.table[st.lag_index - 1]) % kBig;
  if (v < 0) v += kBig;
  st.table[st.next_index - 1] = static_cast<int32_t>(v);
  // Values from 1e9 - 32 on round to 1e9 in single precision: the draw is
  // then the largest number below 1, so that every draw lies in [0, 1).
  const float r = static_cast<float>(v) * kFactor;
  return r < 1.0f ? r : kBelowOne;
}

float ran4(int32_t& s) {
  uint32_t x = static_cast<uint32_t>(kWordMul) * static_cast<uint32_t>(s) + static_cast<uint32_t>(kWordAdd);
  s = static_cast<int32_t>(x) % kWordMod;
  return static_cast<float>(s) / static_cast<float>(kWordMod);
}

float ran21(rand_state& st) {
  float p, q, r;
  do {
    float a = ran3(st);
    float b = ran3(st);
    p = 2.0f * a - 1.0f;
    q = 2.0f * b - 1.0f;
    r = p * p + q * q;
    // A pair at the exact centre would give 0 * infinity; it is drawn again
    // like a pair outside the unit circle.
  } while (r >= 1.0f || r == 0.0f);
  float f = std::sqrt((-2.0f * std::log(r)) / r);
  return p * f;
}

float ran22(rand_state& st, float mean, float sd, float lo, float hi) {
  float g = ran21(st);
  float x = sd * g + mean;
  float t = (lo >= x) ? lo : x;
  return (hi <= t) ? hi : t;
}

int32_t iran1(rand_state& st, int32_t lo, int32_t hi) {
  if (st.seed < 0 || !iran1_ready(st)) iran1_init(st);
  int j = static_cast<int>(1 + (97 * static_cast<int64_t>(st.shuffle_last)) / kShuffleMod);
  st.shuffle_last = st.shuffle_table[j - 1];
  int64_t span = static_cast<int64_t>(hi) - lo + 1;
  int32_t result = static_cast<int32_t>(lo + (span * st.shuffle_last) / kShuffleMod);
  st.seed = shuffle_reduce(kShuffleMul * st.seed + kShuffleAdd);
  st.shuffle_table[j - 1] = st.seed;
  return result;
}

int32_t iran2(int32_t& s, int32_t lo, int32_t hi) {
  s = static_cast<int32_t>((static_cast<int64_t>(kWordMul) * s + kWordAdd) % kWordMod);
  int64_t span = static_cast<int64_t>(hi) - lo + 1;
  return static_cast<int32_t>(lo + (span * s) / kWordMod);
}

bool rand_state_valid(const rand_state& st) {
  if (st.table_ready != 0 && st.table_ready != 1) return false;
  if (st.shuffle_ready != 0 && st.shuffle_ready != 1) return false;
  if (st.table_ready == 1) {
    if (st.next_index < 0 || st.next_index > 55 || st.lag_index < 0 || st.lag_index > 55) return false;
    for (int32_t v : st.table)
      if (v < 0 || v >= kBig) return false;
  }
  if (st.shuffle_ready == 1) {
    if (st.shuffle_last < 0 || st.shuffle_last >= kShuffleMod) return false;
    for (int32_t v : st.shuffle_table)
      if (v < 0 || v >= kShuffleMod) return false;
  }
  return true;
}

}  // namespace ranlib_routines
