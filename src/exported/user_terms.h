// The front end's energy terms held by an energy-data object
// (energy_data::user_terms, a singly linked list in evaluation order): their
// registration and removal (kor_energy_term_new, kor_energy_term_del, in
// korvanel.h) and the release of the whole list; their evaluation is
// routines/user_terms_routines. Nodes are made with glib's allocator.
#pragma once

#include <cstdint>

#include "korvanel.h"

using user_term_eval_fn = kor_energy_term_eval_func;
using user_term_free_fn = kor_energy_term_free_func;

struct user_term {
  user_term_eval_fn eval;
  user_term_free_fn release;  // may be null
  void* data;
  float cutoff;               // largest atom distance of the term, A
  int32_t physical_type;      // physical restraint type (1-based) whose scale weights it
  user_term* next;
};

// Empties the list from its first term on: each term is unlinked, its
// release callback (when set) is called with its data, and its node freed.
void user_terms_free(void*& list);
