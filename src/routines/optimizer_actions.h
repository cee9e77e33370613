// Optimizer actions: callbacks of the front end hung on an optimizer, held
// as a singly linked list in order of addition (allocated with glib's
// allocator). This file holds the record and the release of a whole list.
#pragma once

#include <cstdint>

extern "C" {
// The action: data word and the optimizer's front-end value; 0 goes on,
// any other value stops the run.
typedef int32_t (*kor_optimizer_action_func)(void* data, void* frontend_ref);
// Releases the action's data word; may be null.
typedef void (*kor_optimizer_action_free_func)(void* data);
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
