// The residue-type table of a libraries object: reading the residue-type
// library, the one-letter index, and the registry that finds a residue type
// by all of its descriptors or appends a new one.
//
// The table: per type i (1..nrestyp) its PDB-name field brkres (25
// characters, names separated by blanks), one-letter code modres, CHARMM
// name chmres (4 characters), HETATM flag hetatm and standard type stdres
// (1..21). The first 21 types of a library are the standard types, each its
// own standard type; types 1 to 20 are the amino acids in the order
// A C D E F G H I K L M N P Q R S T V W Y. ichrtyp(k) is the lowest type
// whose one-letter code has the character code k (k = 1..256), 0 when none.
//
// Residue-type library file: one record per data line (lines starting with
// "#" are comments; every other line, a blank one too, is a record), at most
// 500 characters, with five "|" separators (text after the fifth ignored):
//   KEYWORD | NAMES | CODE | STANDARD CODE | CHARMM NAME | ...
// KEYWORD is "ATOM", "HETATM" or "DEFATM" (the first word of the field); the
// DEFATM record, needed among the first 21 of a library of 21 types or
// more, makes the type that later types naming no standard code count as.
// The library must have types named GAP, GLY, HOH, CYS, PRO, BRK and BLK.
#pragma once

#include <string_view>

namespace memory_libraries {
struct libraries;
}

namespace residue_type_routines {

// The number of standard residue types.
inline constexpr int nrtyp = 21;

// Replaces the residue-type table of libs by the library in file, rebuilds
// the one-letter index and sets the special types (libs.igaptyp,
// libs.iwattyp, libs.iblktyp and the global residues_common: GLY, CYS, PRO,
// BRK, the codes of the gap and the chain break). Refused (message 321)
// once a topology or parameters are in libs. ierr 0 on success, 1 after a
// reported error (the rows read so far stay; the index and the globals are
// then not updated), or the file layer's flag when the file cannot be
// opened.
void read_restyp_lib(std::string_view file, memory_libraries::libraries& libs, int& ierr);

// Sets the standard type of type i, just read, from its standard-code field
// (the rules of the reader); ierr 1 after message 219 or 217.
void map_restyp_to_stdres(memory_libraries::libraries& libs, int i, std::string_view stdcode, int& ierr);

// Rebuilds ichrtyp from the one-letter codes of types 1..nrestyp.
void build_restyp_mapping(memory_libraries::libraries& libs);

// The first type whose HETATM flag, CHARMM name, one-letter code (the first
// character of code) and PDB-name field all equal the given ones (texts
// compared whole, trailing blanks not counting); 0 when none.
int find_residue_type(const memory_libraries::libraries& libs, std::string_view code, std::string_view names,
                      std::string_view charmm, bool het);

// Appends a type (std, its standard type, must lie in 1..21: an internal
// error otherwise) and returns its index; the capacity grows by half when
// full. The one-letter index is rebuilt.
int add_residue_type(memory_libraries::libraries& libs, std::string_view code, std::string_view names,
                     std::string_view charmm, bool het, int std);

}  // namespace residue_type_routines
