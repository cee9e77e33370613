// Residue numbers and chain identifiers of one model given to another
// through an alignment.
#pragma once

#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"

namespace transfer_res_numb_module {

// With an alignment of positions, entry 1 pairs with the source and entry 2
// with the target (checked, message 340 and ierr 1; fewer than two entries
// message 844); without positions residue p pairs with residue p. Paired
// target residues take the source's number text and chain identifier,
// unpaired ones follow the residue before them with the next insertion code
// (A to Z, then a to z, then the next number). Unpaired residues before the
// first paired one are numbered down from its new number (residue 1 then
// "   1 " only when no residue is paired; message 341 whenever residue 1 is
// unpaired). Duplicates within a chain: message 342.
void transfer_res_numb(const memory_alignment::alignment& aln, memory_model::model& target,
                       const memory_model::model& source, const memory_libraries::libraries& libs, int& ierr);

}  // namespace transfer_res_numb_module
