// Reading alignment files into an alignment: the reading command (option
// ALIGNMENT_FORMAT: PIR, FASTA, PAP, INSIGHT or PSS), the PIR and FASTA
// reader with the completion of template entries from their structure
// files, the PAP and INSIGHT block reader and the secondary-structure
// prediction reader.
//
// New entries follow the entries the alignment already holds (m = nseq on
// entry). The requested codes are a list of fixed-length texts: element k
// (k > m) names the code that entry k is to receive; the word "all" (any
// case) in one of them asks for every entry of the file, and "@oNe@" as
// element m + 1 for the next entry of the file (PIR and FASTA only).
//
// PIR and FASTA files are read in one pass that grows the alignment as it
// goes; PAP, INSIGHT and PSS files are read twice at the same file position:
// a dimensions pass that only counts (nseq, naln) and, after the caller has
// grown the alignment and restored its counts, a store pass.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "common/garray.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_libraries {
struct libraries;
}

namespace read_alignment_module {

using memory_alignment::alignment;
using memory_libraries::libraries;

// The reading command. rmgaps removes positions that are gaps in every
// entry afterwards; compact packs each entry's row to the left. atom_files
// name the atom files of PAP and INSIGHT entries (element i for entry i).
// types: the entry types accepted from PIR files ("@" accepts all).
// one_entry restricts the formats to PIR and FASTA. After the format's
// reader: unfilled new entries become copies of earlier entries with the
// same code (else message 373, an error), chain breaks become segments and
// then gaps, the residue tables are rebuilt and every letter is checked
// (message 374 for a letter above the 20 amino acids, 375 and an error for
// one that names no residue type).
void read_alignment(kor_file* fh, kor::ftext_list codes, alignment& aln, bool rmgaps, bool compact,
                    std::string_view format, kor::ftext_list atom_files, std::string_view types, const io_data& io,
                    bool& eof, bool dims_only, libraries& libs, int& ierr, bool one_entry = false);

// The code of a PIR or FASTA entry line: the first word of the 40
// characters after its prefix (">P1;" or ">"), ended by any blank-like byte.
std::string entry_code(std::string_view line, size_t prefix);

// The PIR and FASTA reader: reads the requested entries after the
// alignment's present ones and sets nseq (the number of the last slot
// filled in one-entry mode, else at least the number of requested codes).
// Reading stops right after the last requested entry; eof is set when the
// file ended first. Comment lines ("C;" or "R;") are kept with keep_comments.
void rdpir(kor_file* fh, alignment& aln, kor::ftext_list codes, std::string_view types, const io_data& io, bool& eof,
           bool fasta, libraries& libs, int& ierr, bool keep_comments = true);

// The residues of a residue range of a PDB file (first model only), in file
// order: one-letter code, residue number (left-justified) and chain. The
// lists are allocated here (to at least the alignment's position capacity,
// the code list filled with the gap letter beyond the residues read).
// Range words: start "FIRST", end "LAST" or "END"; chain "@" is any chain.
void rdseqpdb(const char* path, alignment& aln, int& nres, kor::garray<kor::chr, 1>& code,
              kor::garray<kor::chr, 1>& resnum, kor::garray<kor::chr, 1>& chain, const std::string_view resrng[2],
              const std::string_view chnrng[2], const io_data& io, int& ierr, libraries& libs);
// Fills the row of slot j with the residues of its range in its structure
// file (an entry whose sequence is "*").
void get_seq_from_pdb(alignment& aln, int j, libraries& libs, const io_data& io, int& ierr);
// Completes the open parts of slot j's range (blank or "." residue numbers,
// "." chains) by finding the slot's residues in its structure file
// (message 648 and an error when they are not there).
void get_range_from_pdb(alignment& aln, libraries& libs, const io_data& io, int j, int& ierr);

// The PAP and INSIGHT block reader (see the writer for the layouts).
void rdpap(kor_file* fh, alignment& aln, kor::ftext_list codes, bool insight, bool dims_only, const libraries& libs,
           int& ierr);
// A sequence line: not " _..." (annotation), not "#..." or ";..." (comment)
// and not " #..." (gap statistics).
bool seqlin(std::string_view line);
// Code widths of INSIGHT (colon column + 1) and PAP files, from the first
// line (INSIGHT) or the first non-blank sequence line (PAP), which is read
// again afterwards.
int lencod(kor_file* fh, int& ierr);
int lencod2(kor_file* fh, int& ierr);

// The secondary-structure prediction reader: one new entry from the "AA:",
// "Pred:" and "Conf:" lines.
void read_prediction(kor_file* fh, alignment& aln, kor::ftext_list codes, bool dims_only, int& ierr);

}  // namespace read_alignment_module
