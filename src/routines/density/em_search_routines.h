// The fitting search of the density maps on em_common: the rotational
// search of a structure at its position (pdb2map), one step of the
// translation refinement with its Monte Carlo acceptance (translate,
// montecarlomin), the search from one start position with its output files
// (runsearch), and the root of those files' names (target_root).
//
// The search writes into the current directory, each file to a new name
// renamed over its own when complete: root_init_U.pdb (start pose), the
// model map root_init.FORMAT (start position 1 only), root_U_N.pdb for every
// kept pose of rank N and the final model map root_best.FORMAT; U and N are
// written in full.
#pragma once

#include <string>
#include <string_view>

#include "exported/kor_file.h"

namespace memory_density {
struct density;
}

namespace em_search_routines {

using memory_density::density;

// The best orientation of structure s at its position: rounds of Euler-angle
// scans by the nearest-voxel score, each finer and narrower than the last
// (from the step in radians, while the step exceeds 0.2 degrees), then the
// map's score of the best orientation offered to the best-pose list; the
// structure is left in that orientation (save_x ... hold it), and work1_x
// ... take it when it heads the list.
void pdb2map(const density& map, float step, int s, double& score, int& first);

// The component of a random trial shift on one axis (voxels) for a uniform
// number r of [0, 1): -1 below 0.33, 0 below 2/3, +1 from there.
double trial_shift_component(float r);

// One refinement step of structure s: mode 0 the rotational search where
// the structure is, 1 one random shift of at most one voxel per axis
// (trial_shift_component of a uniform number), 2 the 26 neighbouring
// one-voxel shifts; trial
// poses go through the Metropolis test at the temperature maxt. Reports to
// the report file and the run log.
void translate(const density& map, float step, kor_file* report, double& score, int s, int stepno, int mode,
               double& best, int& first);
// The acceptance test of a trial score: better scores always, others with
// probability exp((new - best) / (10 T)) (T = maxt from step 1 on; with T
// 0 only scores not below best). best := new on acceptance; work1_x ...
// take the trial pose when a worse or equal one is accepted by the draw.
void montecarlomin(const density& map, double newscore, int s, int stepno, double& best, double dx, double dy,
                   double dz);

// The search of structure s from one start position (number iunit): moved
// by minus (tx, ty, tz) (map frame), its start pose written and scored, the
// rotation step and steps_num translation steps of translate_type (0 none,
// 1 random, 2 exhaustive), the kept poses and the best-score block written.
// Files are named from root. ierr 1 after a file or map that cannot be
// written.
void runsearch(const density& map, double tx, double ty, double tz, double& score, float step, kor_file* report,
               int translate_type, int s, int iunit, kor_file* best_file, std::string_view em_file_format,
               std::string_view root, int& ierr);

// The root of a structure file's output names: its base name without
// directories, without a compression ending (.gz, .bz2, .Z, .7z) and then
// without its last extension ("/data/1abc.pdb.gz" gives "1abc"); a name
// that would be empty keeps its base name, "structure" when that is empty
// too.
std::string target_root(std::string_view filename);

}  // namespace em_search_routines
