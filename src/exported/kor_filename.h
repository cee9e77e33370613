// File names: expansion of "${LIB}", "$(JOB)" and environment references,
// existence and removal, the compression step of opening and closing
// (kor_file_compression, kor_file_prep, kor_file_unprep; the data are
// compressed in process, kor_compress.h) and the search of a short name in
// directory and extension lists (kor_file_exists_z_path, kor_fullfn,
// pdbnam). The kor_* functions are declared in korvanel.h.
#pragma once

#include <string_view>

#include "korvanel.h"
#include "exported/include/ftext.h"

// The numerical code's forms: the text leaves fixed form (trailing blanks
// removed) before it is expanded or removed.
void expand_filename(std::string_view text, kor::ftext result);
void delete_file(std::string_view text, int& ierr);
// Frees path, then sets it to the coordinate file found for the code in the
// directories (null list: none) with the extensions "", ".atm", ".pdb",
// ".ent", ".crd", also with the prefix "pdb" and in compressed form; null
// and an error when nothing is found.
void pdbnam(const char* const* dirs, const char* code, char*& path, int& ierr);
// Whether the name ends as a compressed file's does (".Z", ".gz", ".bz2",
// ".7z"): an existing file of that name is read uncompressed.
bool kor_file_compressed_name(const char* name);
// kor_file_prep for reading through a descriptor: a compressed file's copy is
// uncompressed into *fd (open, at its start, its name already removed: the
// caller only closes it); *fd is -1 for a file that is not compressed,
// which is opened by the name returned, and after an error (*ierr 1).
char* kor_file_prep_read(const char* name, int* compressed, int* fd, int* ierr);
