// The atom-class file: named classes of atoms, each an "ATMGRP name" line
// followed by its "ATOM residue atom" lines ("*" matches any residue or
// atom; a text between single quotes is one word). Lines starting with "#"
// are comments, blank lines are skipped, leading blanks are allowed, lines
// count to their first 300 characters.
#pragma once

#include <string_view>

namespace memory_atom_classes {
struct atom_classes;
}

namespace read_atom_classes_module {

// One pass over the file into atc, replacing what it held (both counts
// start from 0). With count_only the classes and entries are only counted;
// otherwise they are stored, and the caller has grown the record to the
// counts of a counting pass. A line that is neither blank nor a class or
// atom line (message 712), an atom named "+" or "-" (713, reading pass) or
// an unpaired single quote (754) stops the pass with ierr 1; what was read
// before stays.
void read_atom_classes(memory_atom_classes::atom_classes& atc, bool count_only, std::string_view file, int& ierr);

}  // namespace read_atom_classes_module
