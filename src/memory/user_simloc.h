// The front end's local-similarity callbacks held by an energy-data object:
// one record for the one-residue form (energy_data::user_simloc) and one for
// the residue-pair form (energy_data::user_distsimloc). Records are made
// with glib's allocator by kor_user_simloc_new and kor_user_distsimloc_new
// (korvanel.h).
#pragma once

#include <cstdint>

#include "korvanel.h"

// Writes the similarity for (i, j, k) to result; returns 0 on success.
using user_simloc_eval_fn = kor_user_simloc_func;
using user_simloc_free_fn = kor_destroy_func;

struct user_simloc_rec {
  user_simloc_eval_fn eval;
  user_simloc_free_fn release;  // may be null
  void* data;
};

// Releases the record in the slot, if any (its release callback first, when
// set, with its data), and empties the slot.
void user_simloc_free(void*& slot);
void user_distsimloc_free(void*& slot);
// The callback's result for (i, j, k), with the value in result; 0 without
// a call when the slot is empty.
int user_simloc_eval(void* slot, void* alignment, int i, int j, int k, float& result);
int user_distsimloc_eval(void* slot, void* alignment, int i, int j, int k, float& result);
