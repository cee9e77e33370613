// New segment identifiers and consecutive residue numbers for the segments
// (chains) of a model.
#pragma once

#include "memory/memory_model.h"

namespace rename_segments_module {

// Segment s (1..nseg) gets identifier s of ids (n_ids texts of id_len
// characters each, cut or blank-padded to 20; blank beyond n_ids; message
// 615 or 616 when n_ids is below or above nseg) and its residues the numbers
// start, start + 1, ... ("%4d" and a blank insertion code), start being
// starts[s] when given and not -999, else the index of the segment's first
// residue. A model without atoms is message 582; a negative count message
// 840; a number outside -999..9999 message 4; ierr 1 and nothing changes.
void rename_segments(memory_model::model& mdl, const char* ids, int n_ids, const int* starts, int n_starts,
                     int& ierr, int id_len);

}  // namespace rename_segments_module
