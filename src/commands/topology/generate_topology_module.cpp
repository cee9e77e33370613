// Topology generation from an alignment entry.
#include "commands/topology/generate_topology_module.h"

#include <cstdint>
#include <vector>

#include "commands/topology/patch_module.h"
#include "commands/structure/template_structures_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/comparison/compare_routines.h"
#include "common/io_routines.h"
#include "routines/topology/topology_routines.h"

namespace generate_topology_module {

// Checks the alignment and the entry, reads the other entries' structures if a residue type of the
// entry has no topology, then passes the chains to genseg in order. The template list, entry
// number and alignment travel in one template_set, which holds pointers, so the list must live
// until the last chain is built.
void generate_topology(int entry, bool terminal_patches, memory_alignment::alignment& aln,
                       memory_model::model& mdl, const memory_topology::topology& tpl, const io_data& io,
                       memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, "generate_topology", ierr);
  if (ierr != 0) return;
  if (entry < 0 || entry >= aln.nseq) {
    io_routines::wrtmsg(214, "generate_topology", {.I = {entry, 0, aln.nseq - 1}});
    ierr = 1;
    return;
  }
  const int e = entry + 1;
  std::vector<int32_t> templates;
  {
    const memory_sequence::sequence& s = aln.seq(e);
    // One residue without topology is enough to load every other entry, so the scan stops there.
    bool all = true;
    for (int r = 1; r <= s.nres && all; ++r) all = topology_routines::topology_available(s.irestyp(r), tpl);
    if (!all) {
      if (aln.nseq < 2) {
        io_routines::wrtmsg(477, "generate_topology", {.I = {aln.nseq}});
        ierr = 1;
        return;
      }
      for (int t = 1; t <= aln.nseq; ++t) {
        // With three entries and entry = 1, e is 2 and the list becomes 1, 3.
        if (t == e) continue;
        template_structures_module::read_template_structure(aln, t, io, libs, ierr);
        if (ierr != 0) return;
        templates.push_back(t);
      }
    }
  }
  patch_module::template_set set;
  set.list = &templates;
  set.entry = e;
  set.aln = &aln;
  for (int c = 1; c <= aln.seq(e).nseg; ++c) {
    const memory_sequence::sequence& s = aln.seq(e);
    const int first = s.iress1(c), last = s.iress2(c);
    // Copied before genseg runs, because addblkatms may overwrite residue types in the entry's
    // sequence.
    std::vector<int32_t> types;
    for (int r = first; r <= last; ++r) types.push_back(s.irestyp(r));
    // Lets addblkatms turn a residue of the new segment back into a residue of the entry.
    set.first_residue = first;
    patch_module::genseg(terminal_patches, set, mdl, tpl, types, libs, ierr);
    if (ierr != 0) return;
  }
  atom_residue_routines::assign_segids(mdl.seq.segid, mdl.seq.nseg);
}

}  // namespace generate_topology_module
