// File-name builders of the numerical code: names made from a root, parts
// and numbers, directories put in front, extensions replaced, the last path
// component. Texts are fixed-length, blank-padded.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace memory_alnsequence {
struct alnsequence;
}

namespace filename_routines {

// True when the text holds the word (any case) among its first 512
// characters; words stand between blanks or at the start or the trimmed end
// of the text.
bool has_word_nocase(std::string_view text, std::string_view word);
// When fname holds the word DEFAULT (any case): fname := root joined to part
// (to altpart when part holds DEFAULT), then number 1 and number 2 in four
// zero-filled columns each, then the suffix. A name that does not fit ends
// the run (catalogue message 223).
void gennam2(std::string_view root, std::string_view part, std::string_view altpart, int n1, int n2,
             kor::ftext fname, std::string_view suffix);
// Appends "/" to a non-blank directory that does not end in "/".
void adddir(kor::ftext dir);
// Puts the directory (when not blank) in front of the file name, with one "/".
void prefix(std::string_view dir, kor::ftext fname);
// The atom-file name with its extension old replaced by new (appended when
// it has neither), in the directory of the structure path unless name_only
// is set. New string; the caller frees it.
char* edit_file_extension(const char* atom_file, const char* atom_path, std::string_view old_ext,
                          std::string_view new_ext, int name_only);
// The same for an alignment entry (its atom_file and atom_path).
char* edit_file_extension(const memory_alnsequence::alnsequence& entry, std::string_view old_ext,
                          std::string_view new_ext, int name_only);
// The last path component of name, cut or blank-padded.
void rootfn(const char* name, kor::ftext base);

}  // namespace filename_routines
