// Segment matching: the segments of block 1 of an alignment (the runs of
// positions at which its last entry has residues) laid onto block 2 in
// every allowed way, under growth of their ends, spacing and shift limits;
// placements scored by the residue-residue similarity of the two blocks
// over the segments; those at or above a cut-off written as PAP and PIR
// alignments; the score histogram to a file.
//
// Block 1 is entries 1..b (b = align_block), block 2 entries b+1..e-1 of
// the e entries; positions and indices count from 1. Tables are
// column-major with a leading dimension: score(p, i) is
// score[(p - 1) + ld * (i - 1)].
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_sequence {
struct sequence;
}

namespace segment_matching_module {

// The command. rrwght (nrr x nrr) receives the similarity matrix of
// rr_file. loop_lengths: m + 1 minimum loops (before segment 1, between
// segments, after segment m); shift_ranges, n_growth and c_growth: per
// segment its lowest and highest shift of the block-2 start, and growth of
// its first and last position. Errors (messages, ierr 1): a matrix that is
// no similarity matrix (362), counts that do not fit (363, 364, 365, 223),
// a report interval below 1 (97), an empty block (99), no segment (98),
// and, for any growth combination, a grown segment outside the alignment
// or empty (100), longer than block 2 (101) or without a start in block 2
// (102), all found before anything is logged or written; scores that are
// not finite (103). Output names longer than 600 characters and more than
// 9999 written alignments are message 223.
void segment_matching(std::string_view rr_file, std::string_view distribution_file,
                      memory_alignment::alignment& aln, int align_block, float* rrwght, int nrr,
                      const int* loop_lengths, int n_loop_lengths, const int* shift_ranges, int n_shift_ranges,
                      std::string_view file_root, std::string_view file_tag, std::string_view pir_extension,
                      float score_cutoff, int report_interval, const int* n_growth, int n_n_growth,
                      const int* c_growth, int n_c_growth, const memory_libraries::libraries& libs, int& ierr);

// score(p, i), p = 1..L2 - lenblk(i) + 1: the sum over the positions of
// segment i (block-1 start i1blk(i)) of the mean similarity
// rrwght(block-2 type, block-1 type) over all pairs of a block-1 and a
// block-2 entry, block 2 read from position p on; gaps, and types above
// the gap type, score as the gap type. upper and lower: the sums over the
// segments of their best and worst table values.
void prepscore(float* score, const kor::garray<memory_sequence::sequence, 1>& seq, const int32_t* ialn, int l2,
               int maxaln, const int* lenblk, int m, const float* rrwght, int nrr, float& upper, float& lower, int b,
               int e1, const int* i1blk, const memory_libraries::libraries& libs);
// The score of placement ind: the sum of score(ind(i), i).
float alnscore(const float* score, int ld, int m, const int* ind);
// The placement odometer (the last segment moves fastest; segment i starts
// at least iadd(i) after segment i - 1, segment 1 after iadd(1)): with
// first the first placement (returns 1), else the next one (returns 0),
// or 1 with ind unchanged after the last.
int roll3_ind(int* ind, const int* iadd, const int* iend, const int* istart, int m, bool first);
// The stepping odometer over vector(1..k) (the last element fastest):
// returns 0 with the next vector, 1 after the last.
int rollstep_ind(int* vector, const int* lower, const int* upper, const int* step, int k);

// Copies positions i1..i2 of entries j1..j2 of the alignment's text into
// caln2 (rows = aln.maxaln, one column per entry) from row ipos + 1 on;
// ipos ends at the last row written. Raises aln's position capacity (and
// the rows of caln2, new rows gaps) when the copy needs more rows.
void cpalnblk(memory_alignment::alignment& aln, kor::garray<kor::chr, 2>& caln2, int i1, int i2, int j1, int j2,
              int& ipos, int& ierr);
// The text of the placement ind: block 1 (entries 1..b) unchanged, block 2
// (b+1..e1) slid so that each of its segments stands under block 1's; the
// stretches between segments kept in order, not aligned to each other.
// ipos: the length of the text.
void alnblk(memory_alignment::alignment& aln, kor::garray<kor::chr, 2>& caln2, int b, int e1, int& ipos,
            const int* ind, const int* i1blk, const int* lenblk, int m, int& ierr);

}  // namespace segment_matching_module
