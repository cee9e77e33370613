// Sequence weights and weighted profiles of a group of aligned entries:
// position-based weights (each position shares one unit among the residue
// types present, each type's share among the entries that have it), and the
// profile of weighted residue-type frequencies mixed with background
// frequencies by a pseudocount, optionally as natural-log odds.
//
// Only the standard residue types 1..20 count; gaps and other types add
// nothing anywhere. Tables as in position_score_routines (ialn with maxaln
// rows; seq[k - 1] is entry k's sequence; weight[k - 1] entry k's weight).
#pragma once

#include <cstdint>

#include "memory/memory_sequence.h"

namespace seq_weight_routines {

using memory_sequence::sequence;

// Background frequencies of the 20 standard types (type t at t - 1).
extern const float background[20];

// The weights of entries iseq1..iseq2 over positions 1..naln (the others
// are left as they are), summing to 1 (all 0.0 when no entry of the group
// has a standard residue there).
void seq_weight(const sequence* seq, const int32_t* ialn, int maxaln, int nseq, int iseq1, int iseq2, int naln,
                float* weight);
// The same for the listed entries members[0..nmembers) (1-based numbers).
void seq_weight_members(const sequence* seq, const int32_t* ialn, int maxaln, const int* members, int nmembers,
                        int naln, float* weight);

// Rows 1..naln of the profile seqprf (maxaln rows, 20 columns,
// column-major): wobs f(t) + wpc b(t) with f the weighted frequencies and
// (wpc, wobs) from weights(pcount, 20, observed residues); with logodds the
// natural logarithm of each value over b(t). A position without a standard
// residue takes the background row (all log-odds 0); a value of 0 (no
// pseudocount) takes the log-odds ln(1e-10).
void seq_profile(const sequence* seq, const int32_t* ialn, int maxaln, int nseq, int iseq1, int iseq2, int naln,
                 const float* weight, float pcount, float* seqprf, bool logodds);

// The pseudocount rule: wpc = pcount ntyp / (pcount ntyp + nobs) when pcount
// exceeds 1e-10 (else 0), wobs = 1 - wpc.
void weights(float pcount, int ntyp, float nobs, float& wpc, float& wobs);

}  // namespace seq_weight_routines
