// A small front end over the shared library for the checks of the density
// maps against independent readers and writers (check_density_maps.py).
// It runs in the folder given, where the library writes its files.
//
//   density_tool read DIR FORMAT N VOXEL RES OX OY OZ MAP
//       reads MAP (kor_density_read: no filter, GAUSS, CCF); the library
//       writes the map as read to DIR/EM_map.FORMAT
//   density_tool search DIR FORMAT N VOXEL RES OX OY OZ MAP START TRANSLATE
//                STEPS ANGLE PDB
//       reads MAP as above, then docks PDB into it (kor_density_grid_search,
//       MRC model maps, one kept pose): DIR/<root>_init.MRC is the model
//       density of the start pose, DIR/<root>_1_1.pdb the best pose
//
// Exit status 0 on success, 1 after a library error (its message on
// standard error), 2 for bad arguments.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "korvanel.h"

namespace {

int fail(const char* what) {
  GError* e = kor_error_get();
  std::fprintf(stderr, "%s: %s\n", what, e ? e->message : "?");
  if (e) g_error_free(e);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 11) {
    std::fprintf(stderr, "usage: density_tool read|search DIR FORMAT N VOXEL RES OX OY OZ MAP ...\n");
    return 2;
  }
  const std::string cmd = argv[1];
  if ((cmd == "search" && argc != 16) || (cmd != "search" && cmd != "read")) return 2;
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return fail("start");
  for (int level = 0; level < 5; ++level) kor_log_set(level, level >= 3 ? 1 : 0);
  if (chdir(argv[2]) != 0) return 2;
  void* den = kor_density_new(nullptr);
  const float fv[2] = {0.0f, 0.0f};
  const int n = std::atoi(argv[4]);
  kor_density_read(den, argv[10], argv[3], n, "NONE", std::strtof(argv[5], nullptr), std::strtof(argv[6], nullptr),
                   fv, "GAUSS", std::strtof(argv[7], nullptr), std::strtof(argv[8], nullptr),
                   std::strtof(argv[9], nullptr), "CCF", &ierr);
  if (ierr != 0) return fail("read");
  if (cmd == "search") {
    const std::string pdb = argv[15];
    const int runs = 1;
    kor_density_grid_search(den, "MRC", 1, "INPUT", argv[11], argv[12], std::atoi(argv[13]),
                            std::strtof(argv[14], nullptr), 10.0f, 1, "search.log", pdb.c_str(), int(pdb.size()), 1,
                            &runs, 1, &ierr);
    if (ierr != 0) return fail("search");
  }
  kor_density_free(den);
  return 0;
}
