// Listing of the residues that hold selected atoms: the runs of consecutive
// marked residues of a model, one line per run, under a fixed heading.
#pragma once

#include <cstdint>

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace pick_atoms_module {

// marks: one per residue 1..nres of the model (nonzero: the residue holds a
// selected atom). A run is found by residue index alone and may cross from
// one chain into the next.
void dispsel(const int32_t* marks, const memory_model::model& mdl, const memory_libraries::libraries& libs);

}  // namespace pick_atoms_module
