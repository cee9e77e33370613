// The front end's energy terms of an energy-data object.
#include "exported/user_terms.h"

#include <glib.h>


namespace {
// The list is reached through the address of a void* field (the energy
// data's user_terms) and through the next links of the nodes.
user_term* node(void* p) { return static_cast<user_term*>(p); }
}  // namespace

extern "C" KOR_API void kor_energy_term_new(void* list, int position, kor_energy_term_eval_func eval,
                                            kor_energy_term_free_func free_func, void* data, float cutoff,
                                            int physical_type) {
  // Without a list or an evaluation the term is refused; its data stays the
  // caller's.
  if (!list || !eval) {
    kor_logerror("kor_energy_term_new", 1, "No energy-data list or no evaluation function was given");
    return;
  }
  auto* t = g_new0(user_term, 1);
  t->eval = eval;
  t->release = free_func;
  t->data = data;
  t->cutoff = cutoff;
  t->physical_type = physical_type;
  t->next = nullptr;
  void** first = static_cast<void**>(list);
  if (*first == nullptr || position <= 0) {
    t->next = node(*first);
    *first = t;
    return;
  }
  user_term* cur = node(*first);
  while (cur->next && position > 0) {
    cur = cur->next;
    --position;
  }
  t->next = cur->next;
  cur->next = t;
}

extern "C" KOR_API void kor_energy_term_del(void* list, int position) {
  void** first = static_cast<void**>(list);
  if (!first || *first == nullptr) return;
  user_term* prev = nullptr;
  user_term* t = node(*first);
  while (t->next && position > 0) {
    prev = t;
    t = t->next;
    --position;
  }
  if (prev)
    prev->next = t->next;
  else
    *first = t->next;
  if (t->release) t->release(t->data);
  g_free(t);
}

void user_terms_free(void*& list) {
  while (list) kor_energy_term_del(&list, 0);
}
