// Writing a model (or a template structure) as a coordinate file: the
// model-writing command (FILE_FORMAT PDB, MMCIF, GRASP, CHARMM, UHBD), the
// chain-end rules behind the TER records, and the PDB writer, with the
// header line, the BLK-residue remarks and the copy of a PDB file under a
// rigid transformation.
//
// The writers append to a file that the caller has opened for writing; they
// neither open nor close it (wrpdb3 excepted). Lines are formed in fixed
// columns and written without trailing blanks. A PDB file whose values do
// not fit their fields (message 3) or a value that is no finite number
// (message 6, every format of atom records) is refused before anything is
// written; mmCIF values wider than their usual columns are written whole,
// the fields being separated. A write error is left
// pending on the handle after the first line and reported by the command's
// final check.
#pragma once

#include <string_view>
#include <vector>

#include "exported/include/ftext.h"
#include "exported/kor_file.h"

namespace memory_coordinates {
struct coordinates;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace write_model_module {

using memory_coordinates::coordinates;
using memory_libraries::libraries;
using memory_model::model;
using memory_sequence::sequence;

// Writes the atoms of the list (1-based indices into the model's real
// atoms, in list order; with whole every atom 1..natm) in the formats
// chosen by file_format (exactly one word of "PDB MMCIF GRASP CHARMM UHBD";
// "ALL" writes all five in this order). noter: no TER records (PDB). A model
// without atoms (582), a bad format word, a list entry outside 1..natm (596,
// nothing written) or a writer's failure set ierr.
void write_model(kor_file* fh, const model& mdl, const int* atoms, int natoms, std::string_view file_format,
                 bool noter, bool whole, const libraries& libs, int& ierr);

// ---- chain ends ---------------------------------------------------------------
// A chain-end table holds per chain (0-based entry c - 1) the residue after
// whose last written atom a TER record is due, or -1.

// The last residue of chain c that is not of a HETATM type; -1 when none.
int get_atm_chain_end(const sequence& seq, int c, const libraries& libs);
// The HETATM rule for every chain.
void get_chain_ends(const sequence& seq, std::vector<int>& ends, const libraries& libs);
// The model rule: with topology bonds, the end of the bonded run of each
// chain of several residues (-1 when it is the chain's first residue);
// otherwise the HETATM rule.
void get_chain_ends_model(const model& mdl, std::vector<int>& ends, const libraries& libs);
// A TER record is due after the atom just written (its residue in chain c)
// when next (the next atom written, -1 for none) lies in a residue after the
// chain's end.
bool end_of_connected_chain(const coordinates& cd, int c, int next, const std::vector<int>& ends);

// ---- PDB --------------------------------------------------------------------------

// The header line: "EXPDTA    THEORETICAL MODEL, KORVANEL ", the version,
// a blank and the date and time; cut or blank-padded to the text (GRASP).
void pdbhead(kor::ftext text);
// The head of a PDB file: the HEADER record that the format puts first
// (readers such as DSSP refuse a file that does not begin with one): the
// caller's line, or the classification THEORETICAL MODEL and the date
// (DD-MON-YY); "EXPDTA    THEORETICAL MODEL" (the method alone, a value of
// the format's list, which readers that check it accept); then
// "REMARK   6 KORVANEL ", the version, a blank and the date and time.
void write_pdb_header(kor_file* fh, std::string_view header = {});
// The atoms of the list with the header line, (with a model) its remarks,
// the BLK-residue remarks, TER records at chain ends unless noter, and END.
void wrpdb(kor_file* fh, const coordinates& cd, const sequence& seq, const int* atoms, int natoms, bool noter,
           const libraries& libs, const model* mdl, int& ierr);
// Every atom, TER records on, no model remarks.
void wrpdb_whole(kor_file* fh, const coordinates& cd, const sequence& seq, const libraries& libs, int& ierr);
// One "REMARK   6 KORVANEL BLK RESIDUE" line per residue whose type has the
// one-letter code ".".
void write_pdb_blk_residues(kor_file* fh, const coordinates& cd, const sequence& seq, const libraries& libs);
// Copies the PDB file in to out, moving the coordinates of its ATOM and
// HETATM lines to R p + t (R 3x3 column by column); the new header line
// comes first, every other line is copied without trailing blanks. The copy
// is made under a new name and renamed to out after a clean close; an out
// that is the file in itself is refused (message 983) and nothing written.
void wrpdb3(const char* in, const char* out, const float rotation[9], const float translation[3], int& ierr);

// ---- GRASP, CHARMM, UHBD ---------------------------------------------------------
// (written by write_model alone; GRASP records hold every atom, with its
// radius and charge in the occupancy and B-factor columns)

// The sum of the first n values, in index order: the total charge that the
// GRASP, CHARMM and UHBD writers report.
float totchrg(const float* charge, int n);

}  // namespace write_model_module
