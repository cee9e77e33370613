// Questions about the topology library and a model's linked residues.
#include "routines/topology_routines.h"

#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/atom_residue_routines.h"

namespace topology_routines {

bool topology_available(int code, const memory_residue_type::restyp_array& restyp) {
  // The order of the tests matters: the bound is read only from an allocated table, and the record
  // only for a code within that bound.
  return code >= 1 && restyp.allocated() && code <= restyp.ub() && restyp(code).natm >= 1;
}

int count_residues_with_topology(const memory_sequence::sequence& seq, const memory_libraries::libraries& libs) {
  int n = 0;
  for (int r = 1; r <= seq.nres; ++r) {
    const int code = seq.irestyp(r);
    if (topology_available(code, libs.tpl.restyp) && libs.tpl.restyp(code).natm >= 2) ++n;
  }
  return n;
}

bool residues_bonded(const memory_model::model& mdl, int i, int j) {
  const int nres = mdl.seq.nres, natm = mdl.cd.natm;
  // Refusing residues outside 1..nres keeps the atom table from being indexed with them. A chain
  // scan whose last exceeds nres therefore ends its run at nres.
  if (i < 1 || i > nres || j < 1 || j > nres) return false;
  const auto& iatmr1 = mdl.cd.iatmr1;
  const int j1 = iatmr1(j), j2 = atom_residue_routines::iatmr2(iatmr1, nres, natm, j);
  const int i2 = atom_residue_routines::iatmr2(iatmr1, nres, natm, i);
  for (int a = iatmr1(i); a <= i2; ++a)
    for (int k = 1; k <= mdl.mtop.natc(a); ++k) {
      // Only the lists of residue i's atoms are read. get_connected_chain_end asks with the higher
      // residue first, the other scans with the lower, so they agree only if a bond is listed
      // under both of its atoms.
      const int b = mdl.mtop.iatc(k, a);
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
  // The test against last comes first, so no bond leading out of the range is counted.
  for (int r = start; r < last && residues_bonded(mdl, r, r + 1); ++r) ++n;
  return n;
}

void find_longest_residue_chain(const memory_model::model& mdl, int first, int last, int& start, int& length) {
  // These values stand when first > last, as the loop then never runs: the length is 1 even for an
  // empty range.
  start = first;
  length = 1;
  for (int r = first; r <= last;) {
    const int n = get_connected_chain_len(mdl, r, last);
    if (n > length) {
      start = r;
      length = n;
    }
    r += n;
  }
}

}  // namespace topology_routines
