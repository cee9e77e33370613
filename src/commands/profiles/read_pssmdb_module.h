// Reading a PSSM database text file (the form make_pssmdb_module writes)
// into a pssmdbobj: entries are counted by their separator lines "//"
// first, then each is read: its name line, its number of positions (one
// integer, checked against what the file can hold: message 194), one line
// of exactly 20 integers per position, and the separator. Only the format
// word text (any case) is known; any other format reads nothing and is no
// error.
#pragma once

#include <glib.h>

#include <string_view>

#include "exported/kor_file.h"
#include "memory/memory_pssmdbobj.h"

namespace read_pssmdb_module {

using memory_pssmdbobj::pssmdbobj;

void read_pssmdb(std::string_view file, std::string_view format, pssmdbobj& db, int& ierr);
void read_pssmdb_text(kor_file* fh, pssmdbobj& db, GString* line, int& ierr);

}  // namespace read_pssmdb_module
