// Disulfide bridges from the model's own coordinates: every pair of
// residues whose first atoms named SG lie closer than 2.5 A is patched with
// "DISU" (lower residue first, pairs in residue order), then the residue
// dihedral table is rebuilt. SG atoms without coordinates take no part.
#pragma once

namespace memory_model {
struct model;
}
namespace memory_topology {
struct topology;
}
namespace memory_libraries {
struct libraries;
}

namespace patch_ss_model_module {

// A model without atoms is message 582; a residue in two candidate pairs
// is message 523 and nothing is patched. A pair already bridged is skipped
// by the patch (message 481). Message 522 gives the number of bridges when
// there is at least one. ierr 1 after an error; the patches applied before
// a failing one stay.
void patch_ss_model(memory_model::model& mdl, const memory_topology::topology& tpl,
                    const memory_libraries::libraries& libs, int& ierr);

}  // namespace patch_ss_model_module
