/*
 * Walks the list once, releasing payloads before their records.
 */
#include "routines/optimizer_actions.h"

#include <glib.h>

void optimizer_actions_free(optimizer_action*& head) {
  optimizer_action* a = head;
  while (a) {
    // Saved first because g_free invalidates a->next.
    optimizer_action* next = a->next;
    if (a->free_func) a->free_func(a->data);
    g_free(a);
    a = next;
  }
  head = nullptr;
}
