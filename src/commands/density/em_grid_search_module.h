// The grid search command: structures read from PDB files docked into a
// density map from start positions chosen by START_TYPE, each by the
// fitting search (em_search_routines::runsearch), with a report file, a
// best-score file "bestCC_" + root per structure, and the search's
// coordinate files and model maps in the current directory. Roots are the
// structure files' base names without their extensions, made distinct
// within one run by appending "-2", "-3", ... to repeated ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"

namespace memory_density {
struct density;
}

namespace em_grid_search_module {

// Options (one word each, ALL refused): dock_order "INPUT SIZE",
// start_type "CENTER ENTIRE SPECIFIC", translate_type "NONE RANDOM
// EXHAUSTIVE". The angular step is in degrees; outside (0, 90] it becomes
// 2 asin(resolution / nz) (with a warning; the arcsine's argument at most
// 1). Every structure gets the start type; with ENTIRE the map is cut into
// n^3 units (n the nearest integer to the map's edge over the structure's
// size, at least 1 and at most the grid count) and every unit whose
// initial score is not negative is searched, best first. Refused (ierr 1):
// a map without a grid (109), no structure or no kept pose (114), fewer
// file names or run counts than structures (114), a structure file
// without atoms (115) or with a field that cannot be read (116). The
// command's tables are released at its end, whatever happened; so is a
// set-up of the density restraint.
void em_grid_search(memory_density::density& map, std::string_view em_file_format, int prots_num,
                    std::string_view dock_order, std::string_view start_type, std::string_view translate_type,
                    int steps_num, float step, float maxt, int models_num, kor_file* report, kor::ftext_list files,
                    const int* nblocks, int& ierr);

// The search of structure s from the start positions of start_type (1
// CENTER, 2 ENTIRE, 3 SPECIFIC); files named from root.
void one_search_pass(const memory_density::density& map, int start_type, int s, kor_file* report,
                     kor_file* best_file, float step, std::string_view em_file_format, int translate_type,
                     std::string_view root, int& ierr);

// Reads the prots_num structures (em_common.prots_num) of the files into
// em_common: per structure nblocks[i] runs of ATOM or HETATM records from
// the first ATOM record on, in the map frame, with masses, centre, box and
// size; dock order 2 puts larger structures first. maxatm is raised to the
// largest atom count.
void read_pdb(const memory_density::density& map, int& maxatm, int dock_order, kor::ftext_list files,
              const int* nblocks, int& ierr);

// Distinct roots of the structures' files, in table order.
std::vector<std::string> distinct_roots();

}  // namespace em_grid_search_module
