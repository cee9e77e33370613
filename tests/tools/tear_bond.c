/* Loaded before the library (LD_PRELOAD) by the front end's checks: the
   model whose random seed is $KOR_TEAR_SEED gets one more restraint, a lower
   bound of 12 A on the distance between the C-alpha atoms of residue
   $KOR_TEAR_RESIDUE (0-based) and the next one, so that its optimization
   tears the main chain there whatever the protocol does. The restraint is
   added when that model's coordinates are first moved at random
   (kor_randomize_xyz), after its seed is set (kor_libraries_rand_seed_set);
   every call goes through to the library. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static int g_seed = 0, g_added = 0;

static void* real(const char* name) {
  void* f = dlsym(RTLD_NEXT, name);
  if (!f) {
    fprintf(stderr, "tear_bond: no %s\n", name);
    abort();
  }
  return f;
}

__attribute__((visibility("default"))) void kor_libraries_rand_seed_set(void* libs, int seed) {
  g_seed = seed;
  ((void (*)(void*, int))real("kor_libraries_rand_seed_set"))(libs, seed);
}

__attribute__((visibility("default"))) void kor_randomize_xyz(void* mdl, void* libs, const int* inds, int n_inds,
                                                              float deviation, int* ierr) {
  ((void (*)(void*, void*, const int*, int, float, int*))real("kor_randomize_xyz"))(mdl, libs, inds, n_inds,
                                                                                    deviation, ierr);
  const char* seed = getenv("KOR_TEAR_SEED");
  const char* residue = getenv("KOR_TEAR_RESIDUE");
  if (g_added || !seed || !residue || atoi(seed) != g_seed) return;
  g_added = 1;
  void* (*coordinates)(void*) = (void* (*)(void*))real("kor_model_coordinates_pt");
  void* (*sequence)(void*) = (void* (*)(void*))real("kor_model_sequence_pt");
  int (*find)(void*, void*, int, const char*) = (int (*)(void*, void*, int, const char*))real("kor_residue_find_atom");
  const int r = atoi(residue);
  const int atoms[2] = {find(coordinates(mdl), sequence(mdl), r, "CA"),
                        find(coordinates(mdl), sequence(mdl), r + 1, "CA")};
  const int feature = 1, modality = 0, natoms = 2;
  const float params[2] = {12.0f, 0.01f};
  int shared = 0, error = 0;
  void* rsr = ((void* (*)(void*))real("kor_model_restraints_pt"))(mdl);
  ((void (*)(void*, int, int, const int*, int, const int*, int, const int*, int, const int*, int, const float*, int,
             int, int*, int*))real("kor_restraints_add"))(rsr, 1, 28, &feature, 1, &modality, 1, &natoms, 1, atoms,
                                                          2, params, 2, 0, &shared, &error);
  if (error || atoms[0] <= 0 || atoms[1] <= 0) {
    fprintf(stderr, "tear_bond: no restraint between the C-alpha atoms of residues %d and %d\n", r, r + 1);
    abort();
  }
}
