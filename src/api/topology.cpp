// Entry routines of the topology library held in a libraries object: its
// address, clearing it, whether one is loaded, reading a residue topology
// file (followed by the installation's sub-model file), reducing it to its
// sub-model and writing it.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "api/entry_routines_gen.h"
#include "commands/make_topology_model_module.h"
#include "commands/read_topology_module.h"
#include "commands/write_topology_model_module.h"
#include "common/lib_common.h"
#include "exported/strpool.h"
#include "memory/memory_libraries.h"
#include "memory/memory_topology.h"
#include "routines/atom_residue_routines.h"
#include "routines/io_routines.h"

using memory_libraries::libraries;
using memory_topology::topology;

namespace {
std::string_view text_of(const char* s, int len) { return s ? std::string_view(s, static_cast<size_t>(len)) : ""; }
}  // namespace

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
  strpool_free(tpl.patnam);
  strpool_new(tpl.patnam);
  const int last = std::min(libs.maxrestyp, tpl.restyp.allocated() ? tpl.restyp.ub() : 0);
  for (int i = 1; i <= last; ++i) {
    memory_residue_type::residue_type& r = tpl.restyp(i);
    r.natm = r.nangl = r.nbond = r.ndihe = r.nic = r.nimpr = 0;
    std::memcpy(r.patch[0], "NONE", 4);
    std::memcpy(r.patch[1], "NONE", 4);
    r.defined = 0;
  }
}

int kor_topology_in_memory_f(void* tpl) { return static_cast<const topology*>(tpl)->nsubmodel > 0 ? 1 : 0; }

void kor_topology_read_f(void* t, void* l, const char* file, int& ierr, int file_len) {
  topology& tpl = *static_cast<topology*>(t);
  libraries& libs = *static_cast<libraries*>(l);
  ierr = 0;
  read_topology_module::read_topology(text_of(file, file_len), tpl, libs, ierr);
  if (ierr != 0) return;
  read_topology_module::rdmodtop(lib_common.korlib, tpl, libs, ierr);
  if (ierr != 0) return;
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
  make_topology_model_module::make_topology_model(tpl, ierr);
}
