// The residue topology library and sub-model readers, the reduction and the
// writer. The first byte chooses: 0 the input as a topology file, which,
// when it reads, is written and must read back to the same entries; 1 the
// input as a topology file read twice into one library; 2 the installation's
// topology library with the input as its sub-model file, then the reduction
// to each of its sub-models and the writer. The residue types and atom
// types are the installation's.
#include <cstdlib>
#include <cstring>
#include <string>

#include "commands/topology/make_topology_model_module.h"
#include "commands/topology/read_topology_module.h"
#include "commands/topology/write_topology_model_module.h"
#include "common/residues_common.h"
#include "exported/kor_error.h"
#include "exported/strpool.h"
#include "fuzz_support.h"
#include "memory/memory_libraries.h"
#include "memory/memory_topology.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/residues/residue_type_routines.h"

namespace {

std::string korlib(const char* name) { return std::string(KOR_SOURCE_DIR) + "/korlib/" + name; }

memory_libraries::libraries& libs() {
  static memory_libraries::libraries* l = [] {
    auto* p = new memory_libraries::libraries;
    memory_libraries::init_libraries(*p);
    int ierr = 0;
    residue_type_routines::read_restyp_lib(korlib("restyp.lib"), *p, ierr);
    if (ierr == 0) rdlib_routines::rdvdw(korlib("radii.lib"), p->chmatm, p->vdwcnt, p->natmtyp, p->nradset, ierr);
    if (ierr != 0) std::abort();
    if (p->natmtyp > p->maxatmtyp) p->maxatmtyp = p->natmtyp;
    memory_libraries::alloc_libraries(*p);
    return p;
  }();
  return *l;
}

struct fresh_topology {
  memory_topology::topology tpl;
  fresh_topology() { memory_topology::init_topology(tpl, libs()); }
  ~fresh_topology() { memory_topology::dealloc_topology(tpl); }
};

void write(const memory_topology::topology& tpl, const std::string& path, int& ierr) {
  const memory_libraries::libraries& l = libs();
  write_topology_model_module::write_topology_model(
      path, kor::ftext_list(l.chmatm.data(), l.natmtyp, l.chmatm.elen()), tpl, ierr);
}

// The entries of two libraries agree in what a file carries.
bool same(const memory_topology::topology& a, const memory_topology::topology& b) {
  if (a.nresdef != b.nresdef || a.npatchtyp != b.npatchtyp || a.autang != b.autang || a.autdih != b.autdih)
    return false;
  auto entry = [](const memory_residue_type::residue_type& x, const memory_residue_type::residue_type& y) {
    if (x.defined != y.defined) return false;
    if (!x.defined) return true;
    return x.natm == y.natm && x.nbond == y.nbond && x.nangl == y.nangl && x.ndihe == y.ndihe &&
           x.nimpr == y.nimpr && x.nic == y.nic && std::memcmp(x.atmchg, y.atmchg, sizeof(float) * x.natm) == 0 &&
           std::memcmp(x.icval, y.icval, sizeof(x.icval[0]) * x.nic) == 0 && x.reschg == y.reschg;
  };
  for (int r = 1; r <= a.nresdef; ++r)
    if (!entry(a.restyp(r), b.restyp(r))) return false;
  for (int p = 1; p <= a.npatchtyp; ++p)
    if (!entry(a.patchtyp(p).rt, b.patchtyp(p).rt) || a.patchtyp(p).ndelatm != b.patchtyp(p).ndelatm) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  if (!residues_common.strpool) strpool_new(residues_common.strpool);
  memory_libraries::libraries& l = libs();
  const std::string input = kor_fuzz::put_file("input.rtf", data + 1, size - 1);
  const std::string output = kor_fuzz::scratch_dir() + "/written.rtf";
  int ierr = 0;
  switch (data[0] % 3) {
    case 0: {
      fresh_topology first;
      read_topology_module::read_topology(input, first.tpl, l, ierr);
      if (ierr != 0) break;
      write(first.tpl, output, ierr);
      if (ierr != 0) break;
      fresh_topology back;
      read_topology_module::read_topology(output, back.tpl, l, ierr);
      // A library that reads is written so that it reads back the same.
      if (ierr != 0 || !same(first.tpl, back.tpl)) std::abort();
      break;
    }
    case 1: {
      fresh_topology t;
      read_topology_module::read_topology(input, t.tpl, l, ierr);
      read_topology_module::read_topology(input, t.tpl, l, ierr);
      break;
    }
    default: {
      fresh_topology t;
      read_topology_module::read_topology(korlib("topology_allh.lib"), t.tpl, l, ierr);
      if (ierr != 0) std::abort();
      read_topology_module::rdmodtop(input, t.tpl, l, ierr);
      if (ierr != 0) break;
      for (int s = 0; s <= t.tpl.nsubmodel + 1; ++s) {
        t.tpl.submodel = s;
        make_topology_model_module::make_topology_model(t.tpl, ierr);
      }
      write(t.tpl, output, ierr);
      break;
    }
  }
  kor_error_clear();
  return 0;
}
