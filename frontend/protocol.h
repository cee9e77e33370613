// The modelling protocol of korvanel-model: the steps from the alignment to
// the optimized models, through the exported interface of libkorvanel.so.3.
//   1. start the library; read the residue types, the per-environment
//      libraries, the topology library and the parameter library;
//   2. read the PIR alignment: the entry TARGET is the target, every other
//      entry with a structure a template (the target is put last);
//   3. generate the target's topology from its entry, with disulfide patches
//      where the templates have bridges between aligned cysteines;
//   4. copy coordinates from the templates and build the rest from internal
//      coordinates;
//   5. derive the restraints: stereochemistry; phi/psi binormal, omega and
//      side-chain dihedrals; template distances between main-chain and
//      side-chain atom classes; the soft-sphere overlap is a dynamic term;
//   6. for each model: randomize the starting coordinates, optimize by the
//      variable-target schedule of the installation's schedule library with
//      conjugate gradients, refine by molecular dynamics with simulated
//      annealing (not with --fast) and finish with conjugate gradients;
//   7. write each model as OUT_DIR/TARGET.NNNN.pdb, its energy report and
//      assessment into the run log OUT_DIR/TARGET.log, and one line per
//      model on standard output: name, objective function, PSZ score, time.
#pragma once

#include <string>
#include <vector>

#include "command_line.h"
#include "korvanel.h"

namespace protocol {

// Objects of the job. The library frees nothing on its own.
struct job {
  command_line::options opt;
  void* libs = nullptr;
  io_data* io = nullptr;
  energy_data* edat = nullptr;
  void* aln = nullptr;
  void* mdl = nullptr;
  std::vector<std::string> templates;  // codes, in alignment order
  std::vector<int> atoms;              // every atom of the model, 1-based
  std::string log_name;

  void start();
  void read_alignment();
  void make_topology();
  void build_coordinates();
  void make_restraints();
  void optimize_by_schedule(int k);
  void refine_by_dynamics(int k);
  void one_model(int k);
  void finish();
};

}  // namespace protocol
