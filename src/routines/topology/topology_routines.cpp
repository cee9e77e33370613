/*
 * Answers questions about library residue types and about bonds between residues, reading its
 * arguments and keeping no state. The chain functions all rest on residues_bonded, which searches
 * one residue's atom connectivity for a partner inside the other's atom range. Residue indices go
 * straight into the model's atom table, so callers must pass residues the model has.
 */
#include "routines/topology/topology_routines.h"

#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"

namespace topology_routines {

namespace {
// First and last atom of residue r (the last residue runs to natm).
void atom_range(const memory_model::model& mdl, int r, int& a1, int& a2) {
  a1 = mdl.cd.iatmr1(r);
  // A residue ends one atom before its successor starts: with first atoms 1 and 6 and natm 9,
  // residue 1 spans 1..5 and residue 2 spans 6..9.
  a2 = r >= mdl.seq.nres ? mdl.cd.natm : mdl.cd.iatmr1(r + 1) - 1;
}
}  // namespace

bool topology_available(int irestyp, const memory_topology::topology& tpl) {
  return irestyp >= 1 && tpl.restyp.allocated() && irestyp <= tpl.restyp.ub() && tpl.restyp(irestyp).natm >= 1;
}

int count_residues_with_topology(const memory_sequence::sequence& seq, const memory_libraries::libraries& libs) {
  int n = 0;
  for (int r = 1; r <= seq.nres; ++r) {
    const int t = seq.irestyp(r);
    if (topology_available(t, libs.tpl) && libs.tpl.restyp(t).natm >= 2) ++n;
  }
  return n;
}

bool residues_bonded(const memory_model::model& mdl, int i, int j) {
  int i1, i2, j1, j2;
  atom_range(mdl, i, i1, i2);
  atom_range(mdl, j, j1, j2);
  const auto& t = mdl.mtop;
  for (int a = i1; a <= i2; ++a)
    for (int k = 1; k <= t.natc(a); ++k) {
      const int b = t.iatc(k, a);
      if (b >= j1 && b <= j2) return true;
    }
  return false;
}

int get_connected_chain_start(const memory_model::model& mdl, int first, int last) {
  for (int r = first; r <= last - 1; ++r)
    if (residues_bonded(mdl, r, r + 1)) return r;
  return last;
}

int get_connected_chain_end(const memory_model::model& mdl, int first, int last) {
  for (int r = last; r >= first + 1; --r)
    if (residues_bonded(mdl, r, r - 1)) return r;
  return first;
}

int get_connected_chain_len(const memory_model::model& mdl, int start, int last) {
  int n = 1;
  for (int r = start; r < last && residues_bonded(mdl, r, r + 1); ++r) ++n;
  return n;
}

void find_longest_residue_chain(const memory_model::model& mdl, int first, int last, int& start, int& length) {
  start = first;
  length = 1;
  for (int r = first; r <= last;) {
    const int n = get_connected_chain_len(mdl, r, last);
    if (n > length) {
      start = r;
      length = n;
    }
    // The run stopped at r + n - 1, so the next starts at r + n. In 1..5 with only 3-4 unbonded, r
    // goes 1, 4, 6.
    r += n;
  }
}

}  // namespace topology_routines
