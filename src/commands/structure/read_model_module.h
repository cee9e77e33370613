// Reading coordinate files into a model or a template structure: the
// reading command (FILE_FORMAT PDB, CHARMM or UHBD), the PDB reader with its
// line filter, header records and BLK residue table, and the CHARMM and UHBD
// readers.
//
// Every file is read twice with the same arguments: a counting pass
// (counting true) leaves in natm, nres and (PDB and CHARMM) nseg the numbers
// that the reading pass will store; the caller grows the records to those
// counts; the reading pass (counting false) stores them. A reading pass
// whose counts exceed the capacities ends the run with an assertion.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "exported/include/ftext.h"
#include "korvanel.h"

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

namespace read_model_module {

using memory_coordinates::coordinates;
using memory_libraries::libraries;
using memory_model::model;
using memory_sequence::sequence;

// Reads the file at path into the model in the format chosen by file_format
// (option FILE_FORMAT, words "PDB CHARMM UHBD", exactly one; "ALL" reads
// PDB). The model's residue range (seq.resrng, seq.chnrng) selects what a
// PDB read keeps. seq_id and obj_value become -999.0 and the remark text is
// emptied first. After the reading pass: CHARMM and UHBD models get B-factor
// 0.0 and occupancy 1.0, a UHBD model one chain; the chains read are
// reported (messages 297, 298) and repeated chain identifiers and residue
// numbers are reported without changing anything.
void read_model(const char* path, model& mdl, std::string_view file_format, const io_data& io, bool counting,
                libraries& libs, int& ierr);

// While an uncompressed_copy of a compressed file lives, the readers read
// its contents, uncompressed once into memory, in place of the file, so
// that the two passes of a read uncompress it once; messages and the file
// handle still name the file. A plain file is read as it is.
class uncompressed_copy {
 public:
  // ierr 1 (reported) when the file cannot be uncompressed.
  uncompressed_copy(const char* path, int& ierr);
  ~uncompressed_copy();
  uncompressed_copy(const uncompressed_copy&) = delete;
  uncompressed_copy& operator=(const uncompressed_copy&) = delete;

 private:
  char* path_ = nullptr;
  std::string data_;                  // the uncompressed contents
  const char* saved_path_ = nullptr;  // the copy held before this one
  const std::string* saved_data_ = nullptr;
};

// The number of atoms of chain i (1..nseg).
int count_atoms_in_chain(const model& mdl, int i);

// Makes the sequence one chain of all its residues (its identifier kept).
void sequence_onechain(sequence& seq);

// The PDB reader. Reads the atoms of the first model of the file that the
// io switches admit, from the start residue (resfirst/chnfirst; "FIRST" for
// the first atom of the chain, "@" any chain) to the end residue (reslast/
// chnlast; "LAST" the last residue of the chain, "END" or "LAST" with a
// blank chain the end of the file, "+N" N residues). With collect_chains
// the chains are recorded in seq (TER before an ATOM line, or a change of
// chain identifier, starts one). With a model, its header fields are reset
// and filled from the header records and the file's BLK residue remarks
// type its residues. Residue names missing from the residue-type table
// become new types of libs (reading pass, message 459). No atom read:
// message 303 and ierr kNoAtoms.
inline constexpr int kNoAtoms = 4;
void rdpdb(const char* path, const io_data& io, coordinates& cd, sequence& seq, bool collect_chains,
           std::string_view resfirst, std::string_view reslast, char chnfirst, char chnlast, bool counting,
           libraries& libs, model* mdl, int& ierr);

// The line filter of PDB atom lines, on a line buffer of at least 27
// columns: renames MSE and MET to MET (record ATOM, selenium SE to SD), MEX
// and ABU to CYS (record ATOM) and the GLU atom OE to OE1, in the buffer;
// then accepts ATOM and HETATM lines by the io switches (waters, hetero
// atoms, hydrogens; never atoms whose name has Q second or is UNK), and
// applies the alternate locations: res_altloc, kept by the caller across
// lines, is reset at a residue other than the previous residue (prev_resnum,
// prev_chain) and then takes the first non-blank indicator of the residue;
// lines with another indicator are refused.
bool pdblin(kor::ftext line, std::string_view prev_resnum, char prev_chain, char& res_altloc, const io_data& io,
            const libraries& libs);

// The header records of one PDB line (80 columns) into the model: HEADER,
// COMPND, SOURCE, EXPDTA, REMARK 2 resolution and the REMARK 6 lines of
// written models (identity, objective value, BLK residues into blk).
void read_pdb_model_records(std::string_view line, model& mdl, GHashTable* blk);

// The residue type of a residue that a BLK remark of the file names: the
// HETATM type with code "." whose names are the residue name; 0 when the
// residue is not in the table or no such type exists.
int read_blk_res(std::string_view resnum, char chain, std::string_view resnam, const GHashTable* blk,
                 const libraries& libs);

// The CHARMM coordinate (card) reader: atoms into the model's coordinates
// and charges, residues and segments (chains) into its sequence. A residue
// name missing from the table ends the reading pass (message 260, ierr 1).
void rdchrm(const char* path, model& mdl, const io_data& io, bool counting, libraries& libs, int& ierr);

// The UHBD reader: every "ATOM  " line; residues numbered 1, 2, ... in file
// order; names missing from the table take the BLK type (message 459). No
// chains are set.
void rduhbd(const char* path, coordinates& cd, sequence& seq, bool counting, libraries& libs, int& ierr);

}  // namespace read_model_module
