/*
 * Keeps the storage of a model's bonded atom tuples. The tuple arrays follow capacities in the
 * record itself, while the two per-atom arrays follow the atom capacity that the model passes in,
 * so they grow whenever the model does.
 */
#include "memory/memory_model_topology.h"

#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_model_topology {

using namespace memory_array;

void init_model_topology(model_topology& t) {
  // Capacities start at 1, not 0, so the first allocation gives each tuple array one column.
  t.nang = t.nbnd = t.ndih = t.nimp = 0;
  t.maxang = t.maxbnd = t.maxdih = t.maximp = 1;
}

void alloc_model_topology(model_topology& t, int natom_capacity) {
  static constexpr std::string_view r = "alloc_model_topology";
  const int a = natom_capacity;
  alloc2int(t.iata, 1, 3, 1, t.maxang, true, r, "iata");
  alloc2int(t.iatb, 1, 2, 1, t.maxbnd, true, r, "iatb");
  alloc2int(t.iatd, 1, 4, 1, t.maxdih, true, r, "iatd");
  alloc2int(t.iati, 1, 4, 1, t.maximp, true, r, "iati");
  // Five slots per atom; natc tells how many of them are in use.
  alloc2int(t.iatc, 1, 5, 1, a, true, r, "iatc");
  alloc1int(t.natc, 1, a, true, r, "natc");
}

void dealloc_model_topology(model_topology& t) {
  t.iata.release();
  t.iatb.release();
  t.iatd.release();
  t.iati.release();
  t.iatc.release();
  t.natc.release();
}

int64_t mem1model_topology(const model_topology& t, std::string_view label, int level) {
  // The eight 4-byte counts and capacities make 32 bytes.
  int64_t n = 32;
  n += mem2int(t.iata, "", 0) + mem2int(t.iatb, "", 0) + mem2int(t.iatd, "", 0) + mem2int(t.iati, "", 0);
  n += mem2int(t.iatc, "", 0) + mem1int(t.natc, "", 0);
  return memory_report::record_row(label, level, n);
}

}  // namespace memory_model_topology
