// The list of the front end's energy terms held by an energy-data object
// (energy_data::user_terms, a singly linked list in evaluation order).
// Nodes are made with glib's allocator.
#pragma once

#include <cstdint>

// Computes the term's unscaled energy (and, when deriv is set, its
// derivatives for the n atoms inds[0..n-1], 1-based); returns 0 on success.
using user_term_eval_fn = int (*)(void* data, void* model, int deriv, const int* inds, int n, float* energy,
                                  float* dx, float* dy, float* dz, void* edata, void* libs);
using user_term_free_fn = void (*)(void* data);

struct user_term {
  user_term_eval_fn eval;
  user_term_free_fn release;  // may be null
  void* data;
  float cutoff;               // largest atom distance of the term, A
  int32_t physical_type;      // physical restraint group whose scale weights it
  user_term* next;
};

// Empties the list from its first term on: each term is unlinked, its
// release callback (when set) is called with its data, and its node freed.
void user_terms_free(void*& list);
