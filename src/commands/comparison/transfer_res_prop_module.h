// The predicted secondary structure and its confidence of one alignment
// entry copied to every entry, position by position.
#pragma once

namespace memory_alignment {
struct alignment;
}

namespace transfer_res_prop_module {

// Copies entry k's pred_ss and iconf (created when absent) to every entry
// at positions 1..naln. k outside 1..nseq: message 214 and ierr 1, the
// alignment untouched.
void transfer_res_prop(memory_alignment::alignment& aln, int k, int& ierr);

}  // namespace transfer_res_prop_module
