// The front end's local-similarity callback records: installing, calling
// and releasing them.
#include "memory/user_simloc.h"

#include <glib.h>

#include "common/io_routines.h"

namespace {

// Runs the release callback before g_free, because the callback and its data pointer are read from
// the record itself. Emptying the slot afterwards makes a second release do nothing.
void release_record(void*& slot) {
  if (slot) {
    auto* rec = static_cast<user_simloc_rec*>(slot);
    if (rec->release) rec->release(rec->data);
    g_free(rec);
  }
  slot = nullptr;
}

// The slot holds one record at a time: the old one and its data are released before the new one is
// made, so the new data must not depend on them.
void install(void*& slot, user_simloc_eval_fn eval, user_simloc_free_fn release, void* data) {
  release_record(slot);
  auto* rec = g_new(user_simloc_rec, 1);
  *rec = {eval, release, data};
  slot = rec;
}

int call(void* slot, void* alignment, int i, int j, int k, float& result) {
  // With no callback installed the call counts as a success and result keeps the value the caller
  // gave it.
  if (!slot) return 0;
  const auto* rec = static_cast<const user_simloc_rec*>(slot);
  return rec->eval(rec->data, alignment, i, j, k, &result);
}

}  // namespace

void user_simloc_free(void*& slot) { release_record(slot); }
void user_distsimloc_free(void*& slot) { release_record(slot); }

int user_simloc_eval(void* slot, void* alignment, int i, int j, int k, float& result) {
  return call(slot, alignment, i, j, k, result);
}

int user_distsimloc_eval(void* slot, void* alignment, int i, int j, int k, float& result) {
  return call(slot, alignment, i, j, k, result);
}

extern "C" {

KOR_API void kor_user_simloc_new(energy_data* edat, kor_user_simloc_func eval, kor_destroy_func release,
                                 void* data) {
  // On refusal nothing is installed and release is not called, so data remains the caller's.
  if (!io_routines::handle_given(edat, "kor_user_simloc_new", "edat", nullptr)) return;
  install(edat->user_simloc, eval, release, data);
}

KOR_API void kor_user_distsimloc_new(energy_data* edat, kor_user_simloc_func eval, kor_destroy_func release,
                                     void* data) {
  if (!io_routines::handle_given(edat, "kor_user_distsimloc_new", "edat", nullptr)) return;
  install(edat->user_distsimloc, eval, release, data);
}

}  // extern "C"
