// The GBSA solvation term as an energy term of an energy-data object: its
// record, its registration and its evaluation, loading and release
// callbacks.
#include <glib.h>

#include <cstdint>

#include "api/gbsa.h"
#include "korvanel.h"
#include "memory/memory_libraries.h"
#include "common/io_routines.h"

namespace {

struct gbsa_term_data {
  const memory_libraries::libraries* libs;  // whose atom types radii and gammas follow; null when none loaded
  void* neighbor_list;
  char* library_file;
  int32_t column;
  float cutoff;
  float* radii;
  float* gammas;
};

// 1 when the parameters of the libraries' atom types were read and checked,
// 0 otherwise (then no parameters are held: the next evaluation tries
// again).
int gbsa_load_library(gbsa_term_data* t, const memory_libraries::libraries& libs) {
  g_free(t->radii);
  g_free(t->gammas);
  t->libs = nullptr;
  const gsize n = static_cast<gsize>(libs.natmtyp > 0 ? libs.natmtyp : 1);
  t->radii = g_new0(float, n);
  t->gammas = g_new0(float, n);
  int ierr = 0;
  if (!t->library_file) {
    io_routines::wrtmsg(918, "gbsa_load_library", {});
    ierr = 1;
  } else {
    kor_gbsa_read_library(t->library_file, t->radii, t->gammas, t->column, libs, ierr);
  }
  if (ierr != 0) {
    g_free(t->radii);
    g_free(t->gammas);
    t->radii = t->gammas = nullptr;
    return 0;
  }
  t->libs = &libs;
  return 1;
}

extern "C" int gbsa_eval(void* data, void* model, int deriv, const int* inds, int nsel, float* energy, float* dx,
                         float* dy, float* dz, void* edat, void* libs) {
  auto* t = static_cast<gbsa_term_data*>(data);
  const auto& l = *static_cast<const memory_libraries::libraries*>(libs);
  if (t->libs != &l && gbsa_load_library(t, l) == 0) return 1;
  int ierr = 0;
  *energy = kor_gbsa_score(model, deriv, inds, nsel, dx, dy, dz, *static_cast<const energy_data*>(edat), t->radii,
                           t->gammas, t->cutoff, l.natmtyp, t->neighbor_list, ierr);
  return ierr;
}

extern "C" void gbsa_free(void* data) {
  auto* t = static_cast<gbsa_term_data*>(data);
  kor_gbsa_neighbor_free(t->neighbor_list);
  g_free(t->library_file);
  g_free(t->radii);
  g_free(t->gammas);
  g_free(t);
}

}  // namespace

extern "C" KOR_API void kor_gbsa_create(void* list, int position, int physical_type, const char* library_file,
                                        int column, float cutoff) {
  if (!list) {
    kor_logerror("kor_gbsa_create", 1, "No energy-data list was given");
    return;
  }
  auto* t = g_new0(gbsa_term_data, 1);
  t->neighbor_list = kor_gbsa_neighbor_new();
  t->library_file = g_strdup(library_file);
  t->column = column;
  t->cutoff = cutoff;
  kor_energy_term_new(list, position, gbsa_eval, gbsa_free, t, cutoff, physical_type);
}
