/*
 * Reads radii and gammas for a library's atom types and computes the solvation energy from them,
 * passing the neighbour list around as an untyped handle. The caller owns both the parameter
 * arrays and the list: it has the arrays filled first, then hands them to scoring with the
 * matching ntypes. One list can serve many scoring calls until it is freed.
 */
#include "api/gbsa.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "common/garray.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/objective/e_gbsa_module.h"
#include "routines/residues/rdlib_routines.h"

void* kor_gbsa_neighbor_new() { return new e_gbsa_module::gbsa_neighbor_list; }

void kor_gbsa_neighbor_free(void* list) { delete static_cast<e_gbsa_module::gbsa_neighbor_list*>(list); }

void kor_gbsa_read_library(const char* library_file, float* radii, float* gammas, int column,
                           const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  const int ntypes = libs.natmtyp;
  const std::string_view file = library_file ? std::string_view(library_file) : std::string_view();
  kor::garray<kor::chr, 1> names{4};
  // At least one name is allocated, so the array exists even when the library has no atom types.
  memory_array::alloc1chr(names, 1, std::max(ntypes, 1), false, "kor_gbsa_read_library", "names");
  // Clamped before the spans are built, since a negative count cast to size_t would become a huge
  // length.
  const size_t n = static_cast<size_t>(std::max(ntypes, 0));
  int count = 0;
  rdlib_routines::rdsolv(file, kor::ftext_array(names.data(), ntypes, 4), std::span<float>(radii, n),
                         std::span<float>(gammas, n), count, ntypes, column, ierr);
  if (ierr != 0) return;
  // The names and their count are compared with libs only after a successful read.
  rdlib_routines::check_atom_types_names(count, names, libs, file, ierr);
}

float kor_gbsa_score(void* model, int deriv, const int* inds, int nsel, float* dx, float* dy, float* dz,
                     const energy_data& edat, const float* radii, const float* gammas, float cutoff, int ntypes,
                     void* neighbor_list, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(model);
  auto& list = *static_cast<e_gbsa_module::gbsa_neighbor_list*>(neighbor_list);
  return e_gbsa_module::e_gbsa(deriv != 0, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), dx, dy, dz,
                               mdl.cd.natm, mdl.iatttyp.data(), inds, nsel, mdl.charge.data(), edat, radii, gammas,
                               cutoff, ntypes, mdl, list, ierr);
}
