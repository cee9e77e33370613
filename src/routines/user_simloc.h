// The front end's local-similarity callbacks held by an energy-data object:
// one record for the one-residue form (energy_data::user_simloc) and one for
// the residue-pair form (energy_data::user_distsimloc). Records are made
// with glib's allocator.
#pragma once

#include <cstdint>

// Writes the similarity for (i, j, k) to result; returns 0 on success.
using user_simloc_eval_fn = int (*)(void* data, void* alignment, int i, int j, int k, float* result);
using user_simloc_free_fn = void (*)(void* data);

struct user_simloc_rec {
  user_simloc_eval_fn eval;
  user_simloc_free_fn release;  // may be null
  void* data;
};

// Releases the record in the slot, if any (its release callback first, when
// set, with its data), and empties the slot.
void user_simloc_free(void*& slot);
void user_distsimloc_free(void*& slot);
