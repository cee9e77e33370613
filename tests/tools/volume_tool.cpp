// A small front end over the shared library for the volume checks against
// independent computations (tests/tools/check_volume.py): reads the protein
// atoms of a PDB file (no HETATM, water or hydrogen) with the installation's
// topology library and runs the volume or the cavity command on them, the run
// log on standard output.
//
//   volume_tool volume FILE ROOT GRID STEPS WORDS
//   volume_tool cavity FILE ROOT GRID STEPS WORDS PROBE SHORT LONG MINVOL CLUSTER
//
// ROOT is the output file name without its ".cav"; the status is the
// command's error flag (2 for a failure before the command).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvanel.h"

namespace {

void to_stdout(void*, const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) return 2;
  const std::string mode = argv[1];
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return 2;
  kor_log_function_set(to_stdout, nullptr, nullptr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, level == 0 || level == 3 ? 1 : 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  void* tpl = kor_libraries_topology_get(libs);
  if (ierr == 0) kor_topology_read(tpl, libs, "${LIB}/topology.lib", &ierr);
  if (ierr == 0) kor_topology_model_make(tpl, &ierr);
  if (ierr != 0) return 2;
  auto* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = io->water_io = io->hydrogen_io = 0;
  void* mdl = kor_model_new(nullptr);
  const char range[] = "FIRST:@LAST:  ";
  kor_model_read(mdl, io, libs, argv[2], "PDB", range, 7, &ierr);
  if (ierr != 0) return 2;
  auto* edat = static_cast<energy_data*>(kor_energy_data_new());
  edat->radii_factor = 1.0f;
  const float grid = static_cast<float>(std::atof(argv[4]));
  const int steps = std::atoi(argv[5]);
  if (mode == "volume") {
    kor_volume(mdl, edat, libs, argv[3], argv[6], grid, steps, 0, &ierr);
  } else if (mode == "cavity" && argc == 12) {
    kor_volume_cavity(mdl, edat, libs, argv[3], argv[6], grid, steps, static_cast<float>(std::atof(argv[7])),
                      static_cast<float>(std::atof(argv[8])), static_cast<float>(std::atof(argv[9])),
                      static_cast<float>(std::atof(argv[10])), static_cast<float>(std::atof(argv[11])), 0, 0, &ierr);
  } else {
    return 2;
  }
  std::fflush(stdout);
  return ierr;
}
