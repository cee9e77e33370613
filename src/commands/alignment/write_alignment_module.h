// Writing alignments: the writing command (option ALIGNMENT_FORMAT: PIR,
// FASTA, QUANTA, PAP or INSIGHT) and the writers of the layouts.
//
// The command works on a copy of the alignment's tables in which a
// chain-break letter follows the last residue of every chain but the last
// (on the gap that stands there, or in a position inserted for it); the
// alignment itself keeps its contents, only its position capacity may grow.
// Letters are passed to the writers as lists of one-letter elements (ld
// rows, one column per entry: element (k-1) + ld*(j-1) + 1 is position k
// of entry j); only the first character of an element is written.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "common/garray.h"
#include "memory/memory_alnsequence.h"
#include "memory/memory_sequence.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace write_alignment_module {

using memory_alignment::alignment;
using memory_libraries::libraries;

// Writes every entry of the alignment to the open file in the chosen
// layout. block_mode, block_size and features (option ALIGNMENT_FEATURES)
// serve the PAP and INSIGHT writer. The file is neither opened nor closed.
void write_alignment(kor_file* fh, std::string_view format, alignment& aln, bool block_mode, int block_size,
                     std::string_view features, const libraries& libs, int& ierr);

// The segment name of the QUANTA layout: segid when not blank, else "@"
// when the chain is not blank, else blank.
void newsegnam(std::string_view chain, std::string_view segid, kor::ftext newseg);

// PIR (fasta false) or FASTA text of entries 1..nentries, positions 1..npos
// (75 a line). PIR: comment lines first, then per entry an empty line, the
// title line, the header line and the sequence lines ending in "*" (a line
// "*" alone for an entry without positions). ierr 1 when the file reported
// an error (tested after each entry's header).
void wrpir(kor_file* fh, kor::ftext_list letters, int nentries, int ld, int npos,
           const kor::garray<memory_alnsequence::alnsequence, 1>& alnseq,
           const kor::garray<memory_sequence::sequence, 1>& seq, kor::ftext_list comments, bool fasta, int& ierr);

// The QUANTA layout: "MOL" lines, then per position the residue (name,
// segment and number) or gap mark of each entry, four entries a line.
void wrqnt(kor_file* fh, const int32_t* ialn, kor::ftext_list letters, int nseq, int ld,
           const kor::garray<memory_sequence::sequence, 1>& seq, int npos,
           const kor::garray<memory_alnsequence::alnsequence, 1>& alnseq, const libraries& libs, int& ierr);

// The PAP (insight false) and INSIGHT block layouts of entries 1..nseq; with
// tolog the lines go to the run log instead of the file. accuracy has one
// value per position, profile ld x 4 (helix, beta, accessibility,
// straightness). features: words of ACCURACY HELIX BETA ACCESSIBILITY
// STRAIGHTNESS CONSERVATION INDICES GAPS PRED_SS CONF_SS.
void wrpap(kor_file* fh, bool tolog, const alignment& aln, int nseq, int ld, kor::ftext_list letters, int npos,
           bool block_mode, int block_size, const float* accuracy, std::string_view features, bool insight,
           const float* profile, const libraries& libs, int& ierr);

}  // namespace write_alignment_module
