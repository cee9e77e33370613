// Release of the front end's energy terms.
#include "exported/user_terms.h"

#include <glib.h>

void user_terms_free(void*& list) {
  while (list) {
    auto* t = static_cast<user_term*>(list);
    list = t->next;
    if (t->release) t->release(t->data);
    g_free(t);
  }
}
