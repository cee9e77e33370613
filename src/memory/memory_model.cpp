/*
 * Builds, grows, releases and measures the models on the list dynmem_common.first_model.
 * init_model sets scalars and embedded records to their starting state and ends in alloc_model,
 * which sizes the arrays from the capacities held in the model, its coordinates and its sequence.
 * To enlarge a model, the capacities are raised first and alloc_model is called again.
 * dealloc_model is the counterpart that kor::free_type runs, and model_bytes supplies the size of
 * one model for the list report.
 */
#include "memory/memory_model.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "common/restr_common.h"
#include "korvanel.h"
#include "exported/dstr.h"
#include "exported/kor_error.h"
#include "exported/kor_file.h"
#include "exported/kor_log.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_model {

using namespace memory_array;

// The front end reads and writes the schedule's leading fields in place.
static_assert(std::is_standard_layout_v<schedule>);
// The front end's kor_schedule is laid over the start of schedule, so the four shared fields must
// agree in position: 50 steps put nrng at byte 200, nsch at 600 and isch at 604. scaln is outside
// the shared part and has to stay behind these fields.
static_assert(offsetof(schedule, mth) == offsetof(kor_schedule, mth));
static_assert(offsetof(schedule, nrng) == offsetof(kor_schedule, nrng));
static_assert(offsetof(schedule, nsch) == offsetof(kor_schedule, nsch));
static_assert(offsetof(schedule, isch) == offsetof(kor_schedule, isch));
static_assert(MAXSCH == sizeof(kor_schedule::mth) / sizeof(int32_t));

model* new_model() { return kor::new_type(dynmem_common.first_model, init_model, "model"); }

void free_model(model* mdl) { kor::free_type(dynmem_common.first_model, mdl, dealloc_model); }

// Expects a record that owns nothing yet: the pointers are overwritten and the two strings newly
// created without releasing earlier ones.
void init_model(model& mdl) {
  memory_coordinates::init_coordinates(mdl.cd);
  mdl.gprsr = nullptr;
  mdl.rigid = nullptr;
  mdl.prev = nullptr;
  mdl.next = nullptr;
  mdl.frontend_ref = nullptr;

  mdl.ndisu = 0;
  mdl.maxdisu = 1;
  mdl.trace_file = nullptr;
  // -999 cannot be mistaken for a real identity, which lies between 0 and 100 percent.
  mdl.seq_id = -999.0f;
  mdl.obj_value = -999.0f;
  dstr_new(mdl.remark);
  dstr_new(mdl.header);

  schedule& s = mdl.sched;
  s.isch = 1;
  s.nsch = 1;
  s.mth[0] = 1;
  s.nrng[0][0] = 0;
  s.nrng[0][1] = 1000000;
  // The table has one row per physical restraint type; without a feature
  // list read yet it still gets one row, so that a model can exist.
  const int p = std::max(restr_common.maxphycns, 1);
  // alloc_model does not touch this table, so it gets its full 50 step columns here. The number of
  // rows is fixed by the restraint types known at this moment; with 1.0 everywhere, no type is
  // scaled in any step.
  alloc2real(s.scaln, 1, p, 1, MAXSCH, false, "init_model", "scaln");
  std::fill(s.scaln.data(), s.scaln.data() + s.scaln.size(), 1.0f);

  memory_pseudo_atoms::init_pseudo_atoms(mdl.psd);
  memory_hash_contacts::init_hash_contacts(mdl.hash);
  memory_symmetry::init_symmetry(mdl.sym);
  memory_restraints::init_restraints(mdl.rsr);
  memory_model_topology::init_model_topology(mdl.mtop);
  memory_sequence::init_sequence(mdl.seq);
  memory_vector::init1intcoor(mdl.intcoor, "init_model");
  // Has to come last, because it reads maxatm, maxres and maxdisu and grows the embedded records,
  // all of which the lines above initialise.
  alloc_model(mdl);
}

// Passing true for keep preserves the contents, so this serves both the first allocation and later
// growth. The per-atom arrays share the one capacity a and must grow together, since they are
// indexed by the same atom number.
void alloc_model(model& mdl) {
  static constexpr std::string_view r = "alloc_model";
  const int a = mdl.cd.maxatm;
  const int nr = mdl.seq.maxres;
  alloc1real(mdl.charge, 1, a, true, r, "charge");
  alloc1real(mdl.vx, 1, a, true, r, "vx");
  alloc1real(mdl.vy, 1, a, true, r, "vy");
  alloc1real(mdl.vz, 1, a, true, r, "vz");
  alloc1real(mdl.dvx, 1, a, true, r, "dvx");
  alloc1real(mdl.dvy, 1, a, true, r, "dvy");
  alloc1real(mdl.dvz, 1, a, true, r, "dvz");
  alloc1int(mdl.iatta, 1, a, true, r, "iatta");
  alloc1int(mdl.iatttyp, 1, a, true, r, "iatttyp");
  // Four atoms for each of 9 dihedral types per residue: a capacity of 100 residues gives 4 * 9 *
  // 100 = 3600 integers.
  alloc3int(mdl.idihres, 1, 4, 1, 9, 1, nr, true, r, "idihres");
  alloc1int(mdl.natngh, 1, a, true, r, "natngh");
  alloc2int(mdl.iss, 1, 2, 1, mdl.maxdisu, true, r, "iss");

  // The coordinates are told the residue capacity and the topology the atom capacity, because
  // those numbers are kept in other records of the model.
  memory_coordinates::alloc_coordinates(mdl.cd, nr);
  memory_sequence::alloc_sequence(mdl.seq);
  memory_pseudo_atoms::alloc_pseudo_atoms(mdl.psd);
  memory_hash_contacts::alloc_hash_contacts(mdl.hash);
  memory_symmetry::alloc_symmetry(mdl.sym);
  memory_restraints::alloc_restraints(mdl.rsr);
  memory_model_topology::alloc_model_topology(mdl.mtop, a);
}

namespace {
// Closes the trace file while the model is destroyed. A failure to close
// leaves the error slot as it was before (an earlier error the front end has
// not read yet survives) and is reported as a warning.
void close_trace_file(model& mdl) {
  if (!mdl.trace_file) return;
  // Fetched before closing, as a failed close puts its own error into the slot.
  GError* earlier = kor_error_get();
  int ierr = 0;
  kor_file_close(mdl.trace_file, &ierr);
  mdl.trace_file = nullptr;
  if (ierr != 0) {
    GError* failure = kor_error_get();
    // The earlier error goes back before the warning is logged; the close failure lives on just in
    // the local copy, whose message the warning needs, and is freed afterwards.
    kor_error_set(earlier);
    kor_logwarning("free_model", "Trace file could not be closed: %s",
                   failure && failure->message ? failure->message : "unknown error");
    if (failure) g_error_free(failure);
  }
  if (earlier) g_error_free(earlier);
}
}  // namespace

// gprsr is not released, since the model merely refers to group restraints owned elsewhere. scaln,
// the internal coordinates and the rigid bodies are released here although alloc_model does not
// handle them.
void dealloc_model(model& mdl) {
  memory_coordinates::dealloc_coordinates(mdl.cd);
  memory_sequence::dealloc_sequence(mdl.seq);
  mdl.charge.release();
  mdl.vx.release();
  mdl.vy.release();
  mdl.vz.release();
  mdl.dvx.release();
  mdl.dvy.release();
  mdl.dvz.release();
  mdl.iatta.release();
  mdl.iatttyp.release();
  mdl.idihres.release();
  mdl.natngh.release();
  mdl.iss.release();
  mdl.sched.scaln.release();
  mdl.intcoor.data.release();
  memory_pseudo_atoms::dealloc_pseudo_atoms(mdl.psd);
  memory_hash_contacts::dealloc_hash_contacts(mdl.hash);
  memory_symmetry::dealloc_symmetry(mdl.sym);
  memory_restraints::dealloc_restraints(mdl.rsr);
  memory_model_topology::dealloc_model_topology(mdl.mtop);
  memory_rigid_body::dealloc_rigid_body(mdl.rigid);
  dstr_free(mdl.remark);
  dstr_free(mdl.header);
  close_trace_file(mdl);
}

namespace {
// Adds up one model for the list total; the empty names and level 0 keep the nested size functions
// from writing rows of their own.
int64_t model_bytes(const model& m) {
  // 16 for the scalars; the schedule: scaln, 200 for mth, 400 for nrng, 8
  // for nsch and isch.
  int64_t n = 16 + mem2real(m.sched.scaln, "", 0) + 200 + 400 + 8;
  n += memory_pseudo_atoms::mem1pseudo_atoms(m.psd, "", 0);
  // charge stands for the whole group: alloc_model allocates it along with the other atom arrays
  // and dealloc_model releases them together.
  if (m.charge.allocated()) {
    n += memory_coordinates::mem1coordinates(m.cd, "", 0);
    n += mem1real(m.charge, "", 0) + mem1real(m.vx, "", 0) + mem1real(m.vy, "", 0) + mem1real(m.vz, "", 0);
    n += mem1real(m.dvx, "", 0) + mem1real(m.dvy, "", 0) + mem1real(m.dvz, "", 0);
    n += mem1int(m.iatta, "", 0) + mem1int(m.iatttyp, "", 0) + mem3int(m.idihres, "", 0);
    n += memory_sequence::mem1sequence(m.seq, "", 0);
    n += mem1int(m.natngh, "", 0);
    n += memory_restraints::mem1restraints(m.rsr, "", 0);
    n += memory_hash_contacts::mem1hash_contacts(m.hash, "", 0);
    n += mem2int(m.iss, "", 0);
    n += memory_rigid_body::mem1rigid_body(m.rigid, "", 0);
  }
  // Tested separately because the internal coordinates are allocated apart from the arrays of
  // alloc_model.
  if (m.intcoor.data.allocated()) n += memory_vector::mem1intcoor(m.intcoor.data, "", 0);
  n += memory_symmetry::mem1symmetry(m.sym, "", 0);
  n += memory_model_topology::mem1model_topology(m.mtop, "", 0);
  return n;
}
}  // namespace

int64_t mem1model(const model* first, std::string_view label, int level) {
  return memory_report::list_total(first, label, level, model_bytes);
}

}  // namespace memory_model
