// The GBSA solvation term's library reading, scoring and neighbour-list
// handles (the routines behind the term's callbacks in api/gbsa_term.cpp;
// only that file calls them).
#pragma once

#include <cstdint>

#include "korvanel.h"

namespace memory_libraries {
struct libraries;
}

// A new empty neighbour list (e_gbsa_module::gbsa_neighbor_list) as a handle,
// and its release with its tables (null is ignored).
void* kor_gbsa_neighbor_new();
void kor_gbsa_neighbor_free(void* list);

// radii and gammas (one entry per atom type of libs) from the solvation
// library: the radius and the value of the given column of each type line;
// the file must list exactly the atom types of libs in their order. ierr 0
// on success, 1 after the reader's or the check's message.
void kor_gbsa_read_library(const char* library_file, float* radii, float* gammas, int column,
                           const memory_libraries::libraries& libs, int& ierr);

// The term's energy for the model's nsel selected atoms inds[0..nsel); with
// deriv their derivatives into dx, dy, dz (selection order).
float kor_gbsa_score(void* model, int deriv, const int* inds, int nsel, float* dx, float* dy, float* dz,
                     const energy_data& edat, const float* radii, const float* gammas, float cutoff, int ntypes,
                     void* neighbor_list, int& ierr);
