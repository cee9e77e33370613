/*
 * Walks the linked list of energy terms to find the largest active cut-off, to find a term of
 * invalid type, or to sum the weighted energies and gradients. The physical type is a 1-based
 * index into schedule_scale and group_energies, so each walk tests its range before using it.
 * Terms write their derivatives to a scratch block, from which the scaled values are added to the
 * caller's arrays.
 */
#include "routines/objective/user_terms_routines.h"

#include "memory/include/scratch.h"
#include "common/io_routines.h"

namespace user_terms_routines {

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
    // One block of 3 n reals is split into dx, dy and dz; an empty selection still requests three
    // reals. Without deriv the pointers handed to the terms stay null.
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
    // Only exactly zero skips a term; a negative factor is still evaluated.
    if (s == 0.0) continue;
    float e = 0.0f;
    status = t->eval(t->data, model, deriv ? 1 : 0, inds, n, &e, dx, dy, dz, edat, libs);
    if (status != 0) break;
    float fs = static_cast<float>(s);
    energy += fs * e;
    if (want_groups) group_energies[type - 1] += fs * e;
    if (deriv) {
      for (int k = 0; k < n; ++k) {
        // Derivatives are indexed by position in the selection, the totals by atom: inds[k] = 7
        // adds to element 6.
        int a = inds[k] - 1;
        dvx[a] += fs * dx[k];
        dvy[a] += fs * dy[k];
        dvz[a] += fs * dz[k];
      }
    }
  }
  return status;
}

}  // namespace user_terms_routines
