// Template structures of the entries of an alignment: their atom files
// located and read (each file at most once while the entry's residue range
// and resolved file stay the same: kind 1 of the derived-data cache of
// getdata_routines), BLK positions of the aligned sequences given the
// residue types found, the data the feature tables need of the templates,
// and the superposed templates written as fitted coordinate files.
//
// These routines read and write coordinate files through the structure-file
// commands, so they sit in the commands layer; the cache and the derived
// data themselves are getdata_routines.
#pragma once

#include <string_view>

#include "korvanel.h"

namespace memory_alignment {
struct alignment;
}
namespace memory_sequence {
struct sequence;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_coordinates {
struct coordinates;
}

namespace template_structures_module {

using memory_alignment::alignment;
using memory_libraries::libraries;

// The structures of entries 1..n in order; stops at the first entry that
// cannot be located, read or matched (ierr set).
void read_template_structures(alignment& aln, int n, const io_data& io, libraries& libs, int& ierr);

// The structure of entry i, unless the entry has none (its type text does
// not hold "structure") or it is current (same residue range and resolved
// atom file as at the last successful read). The atom file code is
// resolved against the atom-file directories of io (message of the
// resolver and ierr when nothing is found); a file gone missing after the
// resolution is message 288 and 782 with ierr set; a failed read or a
// sequence that does not match the alignment's is message 288, ierr set,
// the structure's arrays released. After a successful read the structure
// is present, cache kind 1 recorded, and BLK positions carry the types
// found; after a failed one nothing of it counts as current.
void read_template_structure(alignment& aln, int i, const io_data& io, libraries& libs, int& ierr);

// Each chain segment of an entry takes the identifier of the file's chain
// that holds its first residue (the entry's header may name none, "@").
void take_chain_ids(memory_sequence::sequence& seq, const memory_sequence::sequence& seqpdb);

// Every BLK position p of seq takes the type of residue p of seqpdb; a
// type with a one-letter code other than "." becomes its HETATM twin with
// code "." (found or added, message 706).
void replace_blk_residues(memory_sequence::sequence& seq, const memory_sequence::sequence& seqpdb, libraries& libs);

// The template data that a feature table needs (needed[0] structures,
// needed[2] atom accessibility, needed[3] neighbours, needed[12]
// dihedrals, nonzero = needed) for entries 1..n; nread counts the entries
// that have them (messages 643 and 288 per entry, 289 at the end).
void getdata(const int* needed, int& nread, int n, alignment& aln, float dist, int sdch, int acctyp, int krow,
             const io_data& io, libraries& libs, int& ierr);

// The fitted file of entry i: its atom file code's last path component
// (so that a code never leads outside the directory the file belongs in)
// with the extension ext_old replaced by ext_new, or ext_new appended, in
// the directory of the resolved atom file, or the current directory with
// curdir. New string, freed with g_free; null (message 783, ierr 1) when
// the code names no file.
char* fitted_file_name(const alignment& aln, int i, std::string_view ext_old, std::string_view ext_new, bool curdir,
                       int& ierr);

// The rigid transformation (x' = R x + t) that carries the atoms of entry
// i's resolved atom file, read again over the entry's residue range into
// cd (its capacity grown to the entry structure's), onto x, y, z: the same
// atoms wherever the caller has put them, n of them. Every atom defined in
// both sets is a pair; fewer than three: message 296, ierr 1.
void fit_atom_file(alignment& aln, int i, const float* x, const float* y, const float* z, int n,
                   memory_coordinates::coordinates& cd, const io_data& io, libraries& libs, float* r, float* t,
                   int& ierr);

// Writes every entry's superposed structure to a new file named from its
// atom file code (its last path component only, with the extension
// ext_old replaced by ext_new or ext_new appended), in the directory of
// the resolved atom file, or the current directory with curdir: the atoms
// in memory, or with wholepdb a copy of the whole atom file transformed
// onto them (fit on the positions whose residues are equivalent, cut-off
// 2 rcut). Each file is made under a new name and renamed into place after
// a clean close; a fitted name that is the entry's own atom file is refused
// (message 983) before anything of that entry is written. On success every
// entry's atom file code becomes its new file.
void write_fitted_structures(alignment& aln, std::string_view ext_old, std::string_view ext_new, bool curdir,
                             float rcut, bool wholepdb, const io_data& io, bool transform, libraries& libs,
                             int& ierr);

}  // namespace template_structures_module
