// Reader of the atom-class file.
#include "commands/residues/read_atom_classes_module.h"

#include <algorithm>

#include "exported/assert_routines.h"
#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "memory/memory_atom_classes.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace read_atom_classes_module {

namespace {

// Both the raw line and its shifted copy have this width, and kMaxWords follows from it: words
// need a blank between them, so 300 characters hold at most 150, and the array has room for 151.
constexpr int kLineLen = 300;
constexpr int kMaxWords = kLineLen / 2 + 1;  // words a line can hold

// The words of text (quoted groups kept whole), at most kMaxWords.
// False when the text has an unpaired single quote.
bool split(std::string_view text, kor::fchar<30> (&words)[kMaxWords], int& count) {
  count = 0;
  if (!string_routines::str_sn2_splits(text)) return false;
  string_routines::str_sn2(text, kor::ftext_array(words, kMaxWords), count);
  return true;
}

}  // namespace

// Both passes raise the counts in the same way, so a counting pass gives the sizes the reading
// pass asserts against. The counting pass never splits a line; an unpaired quote or a refused atom
// name therefore shows up only when reading.
void read_atom_classes(memory_atom_classes::atom_classes& atc, bool count_only, std::string_view file, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  atc.nattmod = 0;
  atc.ngrpatm = 0;
  kor::fchar<kLineLen> raw, line;
  kor::fchar<30> words[kMaxWords];
  while (true) {
    bool eof = false;
    file_routines::readdatalinef(fh, raw, eof, ierr);
    if (ierr != 0 || eof) break;
    // Shift the line left to its first non-blank character.
    std::string_view r = raw.view();
    size_t first = r.find_first_not_of(' ');
    line = first == std::string_view::npos ? std::string_view() : r.substr(first);
    std::string_view l = line.view();
    if (l.substr(0, 6) == "ATMGRP") {
      ++atc.ngrpatm;
      if (count_only) continue;
      KOR_ASSERT(atc.ngrpatm <= atc.maxgrpatm);
      int n = 0;
      if (!split(l.substr(7), words, n)) {
        io_routines::wrtmsg(754, "read_atom_classes", {.S = {l}});
        ierr = 1;
        break;
      }
      atc.grpatm(atc.ngrpatm).assign(n >= 1 ? words[0].view() : std::string_view());
      // Holds the number of the class's first atom entry, taken before its ATOM lines are read. If
      // three entries came before, the class starts at 4; a class without entries shares its start
      // with the next one.
      atc.iattmod(atc.ngrpatm) = atc.nattmod + 1;
    } else if (l.substr(0, 4) == "ATOM") {
      ++atc.nattmod;
      if (count_only) continue;
      KOR_ASSERT(atc.nattmod <= atc.maxattmod);
      int n = 0;
      if (!split(l.substr(5), words, n)) {
        io_routines::wrtmsg(754, "read_atom_classes", {.S = {l}});
        ierr = 1;
        break;
      }
      // A missing word is stored as an empty text, so the entry never keeps what an earlier
      // reading left there.
      atc.attmod(1, atc.nattmod).assign(n >= 1 ? words[0].view() : std::string_view());
      atc.attmod(2, atc.nattmod).assign(n >= 2 ? words[1].view() : std::string_view());
      // The link back from entry to class: an ATOM line belongs to the latest ATMGRP line, so the
      // order of lines in the file matters.
      atc.iatmgrp(atc.nattmod) = atc.ngrpatm;
      // The test is made on the stored name, whose trailing blanks must go before it can equal a
      // single character.
      std::string_view atom = kor::trim_right(atc.attmod(2, atc.nattmod).view());
      if (atom == "+" || atom == "-") {
        io_routines::wrtmsg(713, "read_atom_classes", {.S = {l}});
        ierr = 1;
        break;
      }
    } else if (!kor::trim_right(l).empty()) {
      io_routines::wrtmsg(712, "read_atom_classes", {.S = {"ATMGRP", "ATOM", l}});
      ierr = 1;
      break;
    }
  }
  file_routines::closef(fh, ierr);
}

}  // namespace read_atom_classes_module
