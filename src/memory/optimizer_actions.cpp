#include "memory/optimizer_actions.h"

#include <glib.h>

#include "memory/memory_optimizer.h"

void optimizer_actions_free(optimizer_action*& head) {
  optimizer_action* a = head;
  while (a) {
    optimizer_action* next = a->next;
    if (a->free_func) a->free_func(a->data);
    g_free(a);
    a = next;
  }
  head = nullptr;
}

int32_t do_optimizer_actions(const optimizer_action* head, const memory_optimizer::optimizer& opt, int32_t step,
                             int32_t final) {
  int32_t result = 0;
  for (const optimizer_action* a = head; a; a = a->next) {
    if (a->interval < 1) continue;
    bool due;
    if (step == 0 && a->first != 0) due = true;
    else if (step != 0 && final == 0 && step % a->interval == 0) due = true;
    else due = step != 0 && final != 0 && a->last != 0 && step % a->interval != 0;
    if (!due) continue;
    result = a->func(a->data, opt.frontend_ref);
    if (result != 0) break;
  }
  return result;
}

// Every optimizer record begins with the common part, so the front end's
// handle of any of the four kinds is the address of that part.
extern "C" {

void kor_optimizer_action_new(void* optimizer, kor_optimizer_action_func func, kor_optimizer_action_free_func free_func,
                              void* data, int interval, int first, int last) {
  // Without an optimizer or a function there is nothing to hang; the data
  // stays the caller's.
  if (!optimizer || !func) {
    kor_logerror("kor_optimizer_action_new", 1, "No optimizer or no action function was given");
    return;
  }
  auto& opt = *static_cast<memory_optimizer::optimizer*>(optimizer);
  auto* a = g_new(optimizer_action, 1);
  *a = {func, free_func, data, interval, first, last, nullptr};
  optimizer_action** tail = &opt.actions;
  while (*tail) tail = &(*tail)->next;
  *tail = a;
}

void kor_optimizer_actions_free(void* optimizer) {
  if (!optimizer) return;
  optimizer_actions_free(static_cast<memory_optimizer::optimizer*>(optimizer)->actions);
}

}  // extern "C"
