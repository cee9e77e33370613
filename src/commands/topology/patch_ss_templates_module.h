// Disulfide bridges carried from aligned templates: the bridges of every
// template structure (SG atoms closer than 2.5 A) are mapped through the
// alignment onto the model, the last entry, and each model pair of
// cysteines so obtained is patched with "DISU". The model's own
// coordinates are not used.
#pragma once

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_model {
struct model;
}
namespace memory_topology {
struct topology;
}
namespace memory_libraries {
struct libraries;
}

namespace patch_ss_templates_module {

// Entries 1..n-1 are the templates (their structures are read through io;
// each gets its CA and SG atoms in idsta1 and idsta2). A template bridge is
// carried over when both residues align to model residues of type cystype
// that no earlier carried pair holds (earlier templates, and within one
// template earlier bridges, win). Messages: 587 (no alignment), 582 (model
// without atoms), 336 (no template), 522 (the model's bridges, when any).
// ierr 1 after an error; the patches applied before a failing one stay.
void patch_ss_templates(memory_alignment::alignment& aln, memory_model::model& mdl, const io_data& io,
                        const memory_topology::topology& tpl, int cystype, memory_libraries::libraries& libs,
                        int& ierr);

}  // namespace patch_ss_templates_module
