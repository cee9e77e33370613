// Reducing the topology library to one of its sub-models: the atoms that
// the sub-model leaves out ("####" in its column of the sub-model table)
// are removed from every residue and patch, their charges move onto the
// kept atoms bonded to them (directly or through other removed atoms), the
// charges of each residue are corrected in proportion to their magnitudes
// so that they add up to its total charge, and every bonded entry,
// internal-coordinate entry and patch deletion entry that names a removed
// atom is dropped. Names are compared by their plain part (without "n:",
// "-", "+", "#" or "*"); a patch entry naming an atom that the patch lacks
// is kept when residue type 1 keeps an atom of that name.
#pragma once

namespace memory_topology {
struct topology;
}

namespace make_topology_model_module {

// Reduces every residue type, then every patch, to the library's
// sub-model. A sub-model number outside 1 .. the number of sub-models read
// is refused (message 810, nothing changed). Message 520 when a residue's
// charges do not add up to its total after the correction (the reduction
// goes on). ierr 1 after an error; the entries before stay reduced.
void make_topology_model(memory_topology::topology& tpl, int& ierr);

}  // namespace make_topology_model_module
