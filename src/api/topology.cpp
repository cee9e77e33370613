// Entry routines of the topology library held in a libraries object (its
// address, clearing it, whether one is loaded, reading a residue topology
// file followed by the installation's sub-model file, reducing it to its
// sub-model and writing it) and of a model's topology (generation from an
// alignment entry, clearing, patches and disulfide patches).
#include <algorithm>
#include <cstring>
#include <string_view>

#include <span>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/topology/generate_topology_module.h"
#include "commands/topology/make_topology_model_module.h"
#include "commands/topology/patch_module.h"
#include "commands/topology/patch_ss_model_module.h"
#include "commands/topology/patch_ss_templates_module.h"
#include "commands/topology/read_topology_module.h"
#include "commands/topology/write_topology_model_module.h"
#include "common/lib_common.h"
#include "common/residues_common.h"
#include "exported/strpool.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "common/io_routines.h"
#include "routines/topology/pseudo_atoms_routines.h"

using memory_libraries::libraries;
using memory_model::model;
using memory_topology::topology;

namespace {
using entry_args::text_of;
}  // namespace

// The address points into libs itself, not to a copy, so it is valid only as long as libs lives
// and must not be freed on its own.
void* kor_libraries_topology_get_f(void* libs) { return &static_cast<libraries*>(libs)->tpl; }

// Empties the library (the sub-model number stays); the next read adds to
// the empty library.
void kor_topology_clear_f(void* t, void* l) {
  topology& tpl = *static_cast<topology*>(t);
  const libraries& libs = *static_cast<const libraries*>(l);
  tpl.nresdef = libs.nrestyp;
  tpl.nreads = 1;
  tpl.nsubmodel = 0;
  tpl.npatchtyp = 0;
  // The name pool is freed and made anew, so no patch name outlives the count npatchtyp, which is
  // now 0.
  strpool_free(tpl.patnam);
  strpool_new(tpl.patnam);
  // The loop ends at the smaller of maxrestyp and the array's upper bound. An unallocated restyp
  // gives 0, so the loop body is never entered and a library that was never filled can be cleared
  // too.
  const int last = std::min(libs.maxrestyp, tpl.restyp.allocated() ? tpl.restyp.ub() : 0);
  for (int i = 1; i <= last; ++i) {
    memory_residue_type::residue_type& r = tpl.restyp(i);
    r.natm = r.nangl = r.nbond = r.ndihe = r.nic = r.nimpr = 0;
    // Four characters are copied without a terminating zero; the bytes after them in the field
    // stay as they were.
    std::memcpy(r.patch[0], "NONE", 4);
    std::memcpy(r.patch[1], "NONE", 4);
    r.defined = 0;
  }
}

// Judged from nsubmodel alone, whereas the routines below that need a library ask
// atom_residue_routines::topology_read.
int kor_topology_in_memory_f(void* tpl) { return static_cast<const topology*>(tpl)->nsubmodel > 0 ? 1 : 0; }

void kor_topology_read_f(void* t, void* l, const char* file, int& ierr, int file_len) {
  topology& tpl = *static_cast<topology*>(t);
  libraries& libs = *static_cast<libraries*>(l);
  ierr = 0;
  read_topology_module::read_topology(text_of(file, file_len), tpl, libs, ierr);
  if (ierr != 0) return;
  // Runs only after the caller's file was read without error, and works on the same tpl. A failure
  // here does not undo the first read.
  read_topology_module::rdmodtop(lib_common.korlib, tpl, libs, ierr);
  if (ierr != 0) return;
  // The file's sub-model must be the one the libraries are set to: nsubmodel 3 with nradset 1
  // gives message 585 and ierr 1. What was read stays in tpl after this refusal.
  if (tpl.nsubmodel != libs.nradset) {
    io_routines::wrtmsg(585, "kor_topology_read_f", {.I = {tpl.nsubmodel, libs.nradset}});
    ierr = 1;
  }
}

void kor_topology_model_write_f(void* t, void* l, const char* file, int& ierr, int file_len) {
  const topology& tpl = *static_cast<const topology*>(t);
  const libraries& libs = *static_cast<const libraries*>(l);
  ierr = 0;
  if (!atom_residue_routines::topology_read(tpl)) {
    io_routines::wrtmsg(589, "kor_topology_model_write_f");
    ierr = 1;
    return;
  }
  write_topology_model_module::write_topology_model(
      text_of(file, file_len), kor::ftext_list(libs.chmatm.data(), libs.natmtyp, libs.chmatm.elen()), tpl, ierr);
}

void kor_topology_model_make_f(void* t, int& ierr) {
  topology& tpl = *static_cast<topology*>(t);
  ierr = 0;
  if (!atom_residue_routines::topology_read(tpl)) {
    io_routines::wrtmsg(589, "kor_topology_model_make_f");
    ierr = 1;
    return;
  }
  // Works on the caller's library itself, not on a copy, so everything that shares this tpl sees
  // the result.
  make_topology_model_module::make_topology_model(tpl, ierr);
}

// ---- a model's topology -----------------------------------------------------

void kor_model_topology_generate_f(void* mdl_, void* aln_, void* io_, void* libs_, const int& entry,
                                   const int& patch_default, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  memory_alignment::alignment& aln = *static_cast<memory_alignment::alignment*>(aln_);
  libraries& libs = *static_cast<libraries*>(libs_);
  ierr = 0;
  // Checked before the model or the alignment is touched, so a refusal leaves both as they were.
  if (!atom_residue_routines::topology_read(libs.tpl)) {
    io_routines::wrtmsg(589, "generate_topology_f");
    ierr = 1;
    return;
  }
  // Any nonzero patch_default counts as true, so 1 and -1 act alike.
  generate_topology_module::generate_topology(entry, patch_default != 0, aln, mdl, libs.tpl,
                                              *static_cast<const io_data*>(io_), libs, ierr);
  if (ierr != 0) return;
  // Generation can succeed and still leave no segment; that is an error here, and psdjob is not
  // run. The entry number is 0-based while alnseq is 1-based, so entry 0 is reported with the code
  // of alnseq(1).
  if (mdl.seq.nseg < 1) {
    io_routines::wrtmsg(590, "generate_topology_f", {.S = {aln.alnseq(entry + 1).code.view()}});
    ierr = 1;
    return;
  }
  pseudo_atoms_routines::psdjob(mdl);
}

void kor_model_topology_clear_f(void* mdl_) {
  model& mdl = *static_cast<model*>(mdl_);
  // The counts of atoms, residues, segments and bonded terms go to 0 first, because the pseudo
  // atom calls below get only mdl and must find it already empty.
  mdl.cd.natm = 0;
  mdl.seq.nres = 0;
  mdl.seq.nseg = 0;
  mdl.mtop.nbnd = mdl.mtop.nang = mdl.mtop.ndih = mdl.mtop.nimp = 0;
  // The bridges named residues that are gone.
  mdl.ndisu = 0;
  memory_vector::setdim1intcoor(mdl.intcoor, 0, "clear_model_topology_f");
  // Pseudo atoms placed from atoms that are gone go with them.
  pseudo_atoms_routines::drop_orphan_pseudo_atoms(mdl);
  // Comes after the orphans are dropped, so that it works on the pseudo atoms that remain.
  pseudo_atoms_routines::psdjob(mdl);
}

// ---- patches ----------------------------------------------------------------

namespace {
// The entry routine's refusal of a libraries object without a topology
// library (message 583 under the routine's name).
bool have_topology(const libraries& libs, const char* routine, int& ierr) {
  ierr = 0;
  if (atom_residue_routines::topology_read(libs.tpl)) return true;
  io_routines::wrtmsg(583, routine);
  ierr = 1;
  return false;
}
}  // namespace

void kor_model_patch_f(void* mdl_, void* libs_, const char* name, const int* residues, const int& n_residues,
                       int& ierr, int name_len) {
  model& mdl = *static_cast<model*>(mdl_);
  const libraries& libs = *static_cast<const libraries*>(libs_);
  if (!have_topology(libs, "kor_model_patch_f", ierr)) return;
  const int n = std::max(n_residues, 0);
  // A null residues gives an empty span whatever n_residues says, and a negative count is taken as
  // 0. patch() gets its count from the span, so null with n_residues 3 passes 0 and nothing is
  // read through the pointer.
  std::span<const int32_t> irs(residues, residues ? static_cast<size_t>(n) : 0);
  patch_module::patch(irs, static_cast<int>(irs.size()), text_of(name, name_len), mdl, libs.tpl, libs, ierr);
  if (ierr != 0) return;
  pseudo_atoms_routines::psdjob(mdl);
  memory_coordinates::coordinates& cd = mdl.cd;
  // The dihedral index is worked out from atom names, residue atom ranges and the disulfide list,
  // so it is redone once patch() has changed the model. A failure here sets ierr with the patch
  // already applied.
  dihedral_routines::inddihs(mdl.seq, mdl.idihres, cd.atmnam, cd.iresatm, cd.iatmr1, cd.natm, mdl.ndisu, mdl.iss,
                             libs, ierr);
}

void kor_model_patch_ss_f(void* mdl_, void* libs_, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  const libraries& libs = *static_cast<const libraries*>(libs_);
  if (!have_topology(libs, "kor_model_patch_ss_f", ierr)) return;
  patch_ss_model_module::patch_ss_model(mdl, libs.tpl, libs, ierr);
  // Unlike in kor_model_patch_f, this runs whatever ierr patch_ss_model returned; ierr reaches the
  // caller unchanged.
  pseudo_atoms_routines::psdjob(mdl);
}

void kor_model_patch_ss_templates_f(void* mdl_, void* aln_, void* io_, void* libs_, int& ierr) {
  model& mdl = *static_cast<model*>(mdl_);
  libraries& libs = *static_cast<libraries*>(libs_);
  if (!have_topology(libs, "kor_model_patch_ss_templates_f", ierr)) return;
  // The alignment and io data are used only once the library check has passed.
  patch_ss_templates_module::patch_ss_templates(*static_cast<memory_alignment::alignment*>(aln_), mdl,
                                                *static_cast<const io_data*>(io_), libs.tpl, residues_common.icystyp,
                                                libs, ierr);
  pseudo_atoms_routines::psdjob(mdl);
}
