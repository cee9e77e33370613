// Release of the front end's local-similarity callback records.
#include "routines/user_simloc.h"

#include <glib.h>

namespace {
void release_record(void*& slot) {
  if (slot) {
    auto* rec = static_cast<user_simloc_rec*>(slot);
    if (rec->release) rec->release(rec->data);
    g_free(rec);
  }
  slot = nullptr;
}
}  // namespace

void user_simloc_free(void*& slot) { release_record(slot); }
void user_distsimloc_free(void*& slot) { release_record(slot); }
