// Disulfide patches from aligned templates.
#include "commands/topology/patch_ss_templates_module.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "commands/topology/patch_module.h"
#include "commands/structure/template_structures_module.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/comparison/compare_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/disulfide_routines.h"
#include "common/io_routines.h"
#include "routines/topology/topology_routines.h"

namespace patch_ss_templates_module {

namespace {
// The residues of entry t that its structure's per-residue arrays hold.
int residues_of(const memory_alignment::alignment& aln, int t) {
  const memory_structure::structure& s = aln.struc(t);
  // If either array is missing the room is 0 and the template contributes no bridge. With 120
  // residues in the entry but extents of 100 the result is 100, which keeps the spans built from
  // it inside both arrays.
  const int room = s.idsta1.allocated() && s.idsta2.allocated() ? std::min(s.idsta1.extent(1), s.idsta2.extent(1)) : 0;
  return std::min(aln.seq(t).nres, room);
}
}  // namespace

// Goes over the templates twice before it touches the model: the first pass finds their atoms, the
// second collects model pairs. Patching starts only when the collection is complete, so an error
// while reading or searching leaves the model unpatched.
void patch_ss_templates(memory_alignment::alignment& aln, memory_model::model& mdl, const io_data& io,
                        const memory_topology::topology& tpl, int cystype, memory_libraries::libraries& libs,
                        int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, "patch_ss_templates", ierr);
  if (ierr != 0) return;
  atom_residue_routines::require_model(mdl, "patch_ss_templates", ierr);
  if (ierr != 0) return;
  const int ntemplates = aln.nseq - 1;
  if (ntemplates < 1) {
    io_routines::wrtmsg(336, "patch_ss_templates");
    ierr = 1;
    return;
  }
  template_structures_module::read_template_structures(aln, ntemplates, io, libs, ierr);
  if (ierr != 0) return;
  check_routines::chk_template_struc(aln, ntemplates, "patch_ss_templates", ierr);
  if (ierr != 0) return;
  for (int t = 1; t <= ntemplates; ++t) {
    memory_structure::structure& s = aln.struc(t);
    const int nres = residues_of(aln, t);
    // Both spans write straight into the structure's own arrays, so the atom indices outlive this
    // loop. The bridge search below reads those in idsta2.
    std::span<int32_t> ca(s.idsta1.data(), static_cast<size_t>(nres));
    std::span<int32_t> sg(s.idsta2.data(), static_cast<size_t>(nres));
    atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, "CA", ca, ierr);
    if (ierr != 0) return;
    atom_residue_routines::fndatmi(nres, s.cd.natm, s.cd.atmnam, s.cd.iatmr1, "SG", sg, ierr);
    if (ierr != 0) return;
  }
  const int model_entry = aln.nseq;
  std::vector<std::pair<int32_t, int32_t>> collected;
  std::vector<char> taken(static_cast<size_t>(mdl.seq.nres) + 1, 0);
  // The range test has to come first, because irestyp is indexed with r.
  auto cysteine = [&](int r) { return r >= 1 && r <= mdl.seq.nres && mdl.seq.irestyp(r) == cystype; };
  for (int t = 1; t <= ntemplates; ++t) {
    const memory_structure::structure& s = aln.struc(t);
    const int nres = residues_of(aln, t);
    kor::garray<int32_t, 2> bridges;
    int maxb = 0, nb = 0;
    disulfide_routines::fndss(bridges, maxb, nb, nres, s.cd.natm, s.idsta2.data(), s.cd.x.data(), s.cd.y.data(),
                              s.cd.z.data(), disulfide_routines::bridge_cutoff, ierr);
    if (ierr != 0) return;
    for (int k = 1; k <= nb; ++k) {
      // Goes from template residue to alignment position, then from position to model residue. A
      // bridge 22-65 at positions 25 and 70, where the model has residues 20 and 61, becomes the
      // pair (20, 61). A value below 1 at either step drops the bridge.
      const int pa = aln.invaln(bridges(1, k), t), pb = aln.invaln(bridges(2, k), t);
      if (pa < 1 || pb < 1 || pa > aln.naln || pb > aln.naln) continue;
      const int ma = aln.ialn(pa, model_entry), mb = aln.ialn(pb, model_entry);
      if (ma < 1 || mb < 1 || !cysteine(ma) || !cysteine(mb)) continue;
      // Keeps a cysteine out of two bridges. Once (20, 61) is held, a later (20, 45) is dropped,
      // and so is the same (20, 61) found in another template.
      if (taken[static_cast<size_t>(ma)] || taken[static_cast<size_t>(mb)]) continue;
      taken[static_cast<size_t>(ma)] = taken[static_cast<size_t>(mb)] = 1;
      collected.emplace_back(ma, mb);
    }
  }
  for (const auto& [ma, mb] : collected) {
    const int32_t irs[2] = {ma, mb};
    patch_module::patch(irs, 2, "DISU", mdl, tpl, libs, ierr);
    if (ierr != 0) return;
  }
  if (mdl.ndisu > 0) io_routines::wrtmsg(522, "patch_ss_templates", {.I = {mdl.ndisu}});
  memory_coordinates::coordinates& cd = mdl.cd;
  // Has to follow the last patch, because the table is built from atom arrays that the patches
  // change.
  dihedral_routines::inddihs(mdl.seq, mdl.idihres, cd.atmnam, cd.iresatm, cd.iatmr1, cd.natm, mdl.ndisu, mdl.iss,
                             libs, ierr);
}

}  // namespace patch_ss_templates_module
