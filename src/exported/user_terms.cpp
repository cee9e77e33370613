// The front end's energy terms of an energy-data object.
#include "exported/user_terms.h"

#include <glib.h>

#include "memory/include/scratch.h"
#include "routines/io_routines.h"

namespace {
// The list is reached through the address of a void* field (the energy
// data's user_terms) and through the next links of the nodes.
user_term* node(void* p) { return static_cast<user_term*>(p); }
}  // namespace

extern "C" KOR_API void kor_energy_term_new(void* list, int position, kor_energy_term_eval_func eval,
                                            kor_energy_term_free_func free_func, void* data, float cutoff,
                                            int physical_type) {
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
  if (*first == nullptr) return;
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

float user_terms_get_cutoff(const void* list, const float* schedule_scale, int nphycns) {
  float c = 0.0f;
  for (auto* t = static_cast<const user_term*>(list); t; t = t->next) {
    if (t->physical_type < 1 || t->physical_type > nphycns) continue;
    if (schedule_scale[t->physical_type - 1] != 0.0f && t->cutoff > c) c = t->cutoff;
  }
  return c;
}

int user_terms_bad_type(const void* list, int nphycns, int& type) {
  int pos = 0;
  for (auto* t = static_cast<const user_term*>(list); t; t = t->next, ++pos) {
    if (t->physical_type < 1 || t->physical_type > nphycns) {
      type = t->physical_type;
      return pos;
    }
  }
  return -1;
}

int user_terms_eval(void* list, void* model, bool deriv, const int* inds, int n, float& energy, float* dvx,
                    float* dvy, float* dvz, bool want_groups, float* group_energies, const float* schedule_scale,
                    int nphycns, energy_data* edat, void* libs) {
  static kor::scratch<float> work;
  int status = 0;
  energy = 0.0f;
  float *dx = nullptr, *dy = nullptr, *dz = nullptr;
  if (deriv) {
    dx = work.get(3 * static_cast<size_t>(n > 0 ? n : 1));
    dy = dx + n;
    dz = dy + n;
  }
  int pos = 0;
  for (auto* t = static_cast<user_term*>(list); t && status == 0; t = t->next, ++pos) {
    int type = t->physical_type;
    if (type < 1 || type > nphycns) {
      io_routines::wrtmsg(913, "user_terms_eval", {.I = {pos, type, nphycns}});
      return 1;
    }
    double s = schedule_scale[type - 1];
    if (s == 0.0) continue;
    float e = 0.0f;
    status = t->eval(t->data, model, deriv ? 1 : 0, inds, n, &e, dx, dy, dz, edat, libs);
    if (status != 0) break;
    float fs = static_cast<float>(s);
    energy += fs * e;
    if (want_groups) group_energies[type - 1] += fs * e;
    if (deriv) {
      for (int k = 0; k < n; ++k) {
        int a = inds[k] - 1;
        dvx[a] += fs * dx[k];
        dvy[a] += fs * dy[k];
        dvz[a] += fs * dz[k];
      }
    }
  }
  return status;
}
