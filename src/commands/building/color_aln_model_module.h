// Colouring a model by a two-entry alignment: per residue a code in the
// B-factors of its atoms (0 aligned, 1 next to a gap of entry 2, 2 facing a
// one-position gap of entry 2).
#pragma once

#include "memory/memory_alignment.h"
#include "memory/memory_model.h"

namespace color_aln_model_module {

// Entry 1 must be the model's sequence (messages 345, 346, 347 under
// "color_aln_model", ierr 1, nothing changed).
void color_aln_model(const memory_alignment::alignment& aln, memory_model::model& mdl, int& ierr);

}  // namespace color_aln_model_module
