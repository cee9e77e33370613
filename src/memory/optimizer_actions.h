// Optimizer actions: callbacks of the front end hung on an optimizer, held
// as a singly linked list in order of addition (allocated with glib's
// allocator): the record, the runner that calls the due actions, and the
// release of a whole list. The exported kor_optimizer_action_new and
// kor_optimizer_actions_free (korvanel.h) are defined here.
#pragma once

#include <cstdint>

#include "korvanel.h"

namespace memory_optimizer {
struct optimizer;
}

struct optimizer_action {
  kor_optimizer_action_func func;
  kor_optimizer_action_free_func free_func;
  void* data;
  int32_t interval;  // due at every multiple of it; below 1: never
  int32_t first;     // nonzero: also due at step 0
  int32_t last;      // nonzero: due at the final call when the last step was not a multiple
  optimizer_action* next;
};

// Releases every action of the list from head on, in order: takes the next
// link, calls free_func with the data when free_func is not null, frees the
// record; then sets head to null.
void optimizer_actions_free(optimizer_action*& head);

// Calls the actions of the list that are due at this step (final 0) or at
// the one call after a run (final nonzero), in list order, each with its
// data and the optimizer's front-end value; returns the first nonzero result
// (the remaining actions are not called), else 0.
int32_t do_optimizer_actions(const optimizer_action* head, const memory_optimizer::optimizer& opt, int32_t step,
                             int32_t final);
