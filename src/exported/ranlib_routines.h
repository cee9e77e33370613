// Pseudo-random numbers. The generators keep nothing between calls: ran3,
// ran21, ran22 and iran1 work on a rand_state that the caller passes (every
// libraries object carries one), ran4 and iran2 on one integer word.
//
//   ran3   subtractive generator, uniform real in [0, 1)
//   ran4   linear congruential step on a word, uniform real in 0..1
//   ran21  standard normal deviate (polar method on ran3)
//   ran22  normal deviate with mean and sd, clamped to lo..hi
//   iran1  shuffled congruential generator, integer in lo..hi
//   iran2  congruential step on a word, integer in lo..hi
//
// Integer arithmetic is 32-bit two's complement except where a generator
// needs wider products; reals are single precision throughout.
#pragma once

#include <cstdint>

// The random-number state: 158 signed 32-bit integers in this order, which
// is also the serialised order. Table positions are 1-based in the
// algorithms: table position p is table[p - 1].
struct rand_state {
  int32_t seed;        // the seed word; also the congruential state of iran1
  int32_t next_index;  // position 1..55 that ran3 replaced last (0 after init)
  int32_t lag_index;   // second position 1..55 that ran3 reads (31 after init)
  int32_t table_ready;
  int32_t table[55];  // subtractive table, 0..999999999
  int32_t shuffle_last;  // value iran1 took from shuffle_table last
  int32_t shuffle_ready;
  int32_t shuffle_table[97];  // 0..714024
};
static_assert(sizeof(rand_state) == 158 * sizeof(int32_t), "rand_state must be 158 contiguous integers");

namespace ranlib_routines {

// The seed of a new state, before the front end sets one.
constexpr int32_t kDefaultSeed = -1;

// Defines every field of a new state: both tables not ready, the seed at
// kDefaultSeed. Called when a libraries object is initialised.
void init_rand_state(rand_state& state);

float ran3(rand_state& state);
float ran4(int32_t& s);
float ran21(rand_state& state);
float ran22(rand_state& state, float mean, float sd, float lo, float hi);
int32_t iran1(rand_state& state, int32_t lo, int32_t hi);
int32_t iran2(int32_t& s, int32_t lo, int32_t hi);

// True when the fields hold values the generators can continue from
// (ready flags 0 or 1; for a ready table, its indices and entries in their
// ranges). A table that is not ready is rebuilt at the next draw anyway.
bool rand_state_valid(const rand_state& state);

}  // namespace ranlib_routines
