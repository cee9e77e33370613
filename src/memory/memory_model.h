// A model: the top-level object for one molecular model with its atoms,
// sequence, topology, restraints, pseudo atoms, symmetry, rigid bodies,
// optimization schedule and the per-atom arrays of the energy evaluation and
// the optimizers. List dynmem_common.first_model.
//
// A is the atom capacity cd.maxatm, R the residue capacity seq.maxres. In
// the atom arrays the real atoms (1..cd.natm) come first, the pseudo atoms
// after them (to cd.natmall).
#pragma once

#include <glib.h>

#include <cstdint>
#include <string_view>

#include "common/dynmem_common.h"
#include "exported/kor_file.h"
#include "common/garray.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_hash_contacts.h"
#include "memory/memory_model_topology.h"
#include "memory/memory_pseudo_atoms.h"
#include "memory/memory_restraints.h"
#include "memory/memory_rigid_body.h"
#include "memory/memory_sequence.h"
#include "memory/memory_symmetry.h"
#include "memory/memory_vector.h"

namespace memory_model {

using kor::garray;

// Steps of a schedule at most.
inline constexpr int MAXSCH = 50;

// The optimization schedule of a model; handled by the model's routines.
// Its first four fields are the front end's kor_schedule (korvanel.h), at
// the same offsets.
struct schedule {
  int32_t mth[MAXSCH] = {};      // optimization method of each step
  int32_t nrng[MAXSCH][2] = {};  // per step [step-1]: residue range lower [0], upper [1]
  int32_t nsch = 1;              // number of steps
  int32_t isch = 1;              // current step
  garray<float, 2> scaln;   // (1..P, 1..MAXSCH) scale of each physical restraint type per step
};

struct model {
  int32_t ndisu = 0;    // disulfide bridges in iss
  int32_t maxdisu = 1;  // capacity of iss
  kor_file* trace_file = nullptr;  // the optimization trace file while open
  float seq_id = -999.0f;     // % sequence identity to the best template
  float obj_value = -999.0f;  // objective value stored when an optimization ends
  GString* remark = nullptr;  // free text for the header of written files
  memory_coordinates::coordinates cd;
  memory_sequence::sequence seq;
  GString* header = nullptr;  // HEADER record of the file the model was read from
  garray<float, 1> charge;    // (1..A)
  garray<float, 1> vx;        // (1..A) velocities
  garray<float, 1> vy;
  garray<float, 1> vz;
  garray<float, 1> dvx;  // (1..A) derivatives of the objective function
  garray<float, 1> dvy;
  garray<float, 1> dvz;
  garray<int32_t, 1> iatta;    // (1..A) atom class in the group restraints' table
  garray<int32_t, 1> iatttyp;  // (1..A) topology atom type
  garray<int32_t, 3> idihres;  // (1..4, 1..9, 1..R) atoms of each dihedral of each residue
  garray<int32_t, 1> natngh;   // (1..A) per-atom integers of the non-bonded pair list
  garray<int32_t, 2> iss;      // (1..2, 1..maxdisu) residues of each disulfide bridge
  memory_pseudo_atoms::pseudo_atoms psd;
  memory_hash_contacts::hash_contacts hash;
  memory_vector::intcoorvec intcoor;  // internal coordinates
  schedule sched;
  memory_symmetry::symmetry sym;
  memory_restraints::restraints rsr;
  memory_group_restraints::group_restraints* gprsr = nullptr;  // not owned
  memory_model_topology::model_topology mtop;
  memory_rigid_body::rigid_body* rigid = nullptr;  // first rigid body
  void* frontend_ref = nullptr;                    // the front end's value, kept unchanged
  model* prev = nullptr;
  model* next = nullptr;
};

model* new_model();
void free_model(model* mdl);
// Initial values, the schedule's first step, the embedded records, then
// alloc_model: every atom and residue array with one element.
void init_model(model& mdl);
// Grows the model's arrays and embedded records to the capacities, keeping
// contents (the schedule, the internal coordinates and the rigid bodies are
// not touched).
void alloc_model(model& mdl);
// Releases everything the model owns and closes its trace file.
void dealloc_model(model& mdl);
// Bytes held by every model of the list from first on; the list row at level > 1.
int64_t mem1model(const model* first, std::string_view label, int level);

}  // namespace memory_model
