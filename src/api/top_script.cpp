// Entry routines of the older script's file units, error test, stop and
// trace file.
//
// A unit (30 to 89) is a text file opened for reading and writing at once,
// read and written a whole line at a time from its current line. The unit
// holds the file's lines; a write makes its line the last of the file, as a
// sequential write does. A changed unit goes back to its file when it is
// closed, and at the end of the process for the units still open, through a
// new file renamed over the name (file_routines::openf_replace), so that a
// failed run never leaves a file half written.
#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "exported/finish.h"
#include "exported/kor_file.h"
#include "exported/log_routines.h"
#include "main/top_routines.h"
#include "memory/memory_model.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace {

using entry_args::text_of;

constexpr int kFirstUnit = 30;
constexpr int kLastUnit = 89;
// The width of the line kor_top_read hands back.
constexpr size_t kReadWidth = 150;
// Items of one written line: more start a new line.
constexpr int kItemsPerLine = 999;

struct unit_file {
  bool open = false;
  std::string name;                // the file, its name expanded
  std::vector<std::string> lines;  // the file's lines, without their endings
  size_t next = 0;                 // 0-based line read or written next
  bool changed = false;            // lines differ from the file
  bool append = false;             // opened with the access APPEND
};

void write_back_all();

std::array<unit_file, kLastUnit - kFirstUnit + 1>& units() {
  static std::array<unit_file, kLastUnit - kFirstUnit + 1> table;
  static const bool at_end = [] {
    // Registered after the table exists, so it runs before the table goes.
    std::atexit(write_back_all);
    return true;
  }();
  (void)at_end;
  return table;
}

bool in_units(int unit, std::string_view routine, int& ierr) {
  if (unit >= kFirstUnit && unit <= kLastUnit) return true;
  io_routines::wrtmsg(554, routine, {.I = {unit}});
  ierr = 1;
  return false;
}

unit_file* open_unit(int unit, std::string_view routine, int& ierr) {
  if (!in_units(unit, routine, ierr)) return nullptr;
  unit_file& u = units()[static_cast<size_t>(unit - kFirstUnit)];
  if (u.open) return &u;
  io_routines::wrtmsg(553, routine, {.I = {unit}});
  ierr = 1;
  return nullptr;
}

// Writes the unit's lines to its file; ierr 1 after a failure, reported by
// the file layer (the file then stays as it was).
void write_back(unit_file& u, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  file_routines::openf_replace(fh, u.name, ierr);
  if (ierr != 0) return;
  for (const std::string& line : u.lines) file_routines::writelinef(fh, line);
  file_routines::closef_replace(fh, u.name, ierr);
  if (ierr == 0) u.changed = false;
}

void close_unit(unit_file& u, int& ierr) {
  ierr = 0;
  if (u.changed) write_back(u, ierr);
  u = unit_file{};
}

void write_back_all() {
  for (unit_file& u : units()) {
    if (!u.open) continue;
    int ierr = 0;
    close_unit(u, ierr);
  }
}

// The words of a status or access text: every word must be one of the
// allowed words (case ignored); a blank text is the first of them. The
// index of the word (0-based), or -1.
int only_word(std::string_view text, std::initializer_list<std::string_view> allowed) {
  char** words = g_strsplit_set(std::string(kor::trim_both(text)).c_str(), " \t", -1);
  int found = 0, chosen = 0;
  bool bad = false;
  for (char** w = words; *w; ++w) {
    if (**w == '\0') continue;
    int k = 0, hit = -1;
    for (std::string_view a : allowed) {
      if (a.size() == std::char_traits<char>::length(*w) && g_ascii_strncasecmp(*w, a.data(), a.size()) == 0) hit = k;
      ++k;
    }
    if (hit < 0 || (found > 0 && hit != chosen)) bad = true;
    chosen = hit;
    ++found;
  }
  g_strfreev(words);
  if (bad) return -1;
  return found == 0 ? 0 : chosen;
}

// Opens the unit on the file: message 224 first; a missing file with the
// status OLD is message 225, an existing one with NEW message 226, every
// other failure message 228 (a status, access or action word the unit does
// not take, a file open on another unit, a file that cannot be read or
// made). A unit already open is closed first.
void openf5(int unit, std::string_view name, std::string_view status, std::string_view access,
            std::string_view action, int& ierr) {
  ierr = 1;
  io_routines::wrtmsg(224, "openf5", {.I = {unit}, .S = {status, access, name}});
  char* expanded_c = kor_file_expand(std::string(kor::trim_right(name)).c_str());
  const std::string expanded = expanded_c ? expanded_c : "";
  g_free(expanded_c);
  const bool exists = !expanded.empty() && g_file_test(expanded.c_str(), G_FILE_TEST_EXISTS);
  if (!exists && string_routines::strgin(status, "OLD")) {
    io_routines::wrtmsg(225, "openf5", {.S = {name}});
    return;
  }
  if (exists && string_routines::strgin(status, "NEW")) {
    io_routines::wrtmsg(226, "openf5", {.S = {name}});
    return;
  }
  const int st = only_word(status, {"UNKNOWN", "OLD", "NEW", "REPLACE"});
  const int ac = only_word(access, {"SEQUENTIAL", "APPEND"});
  const int act = only_word(action, {"READWRITE"});
  auto& table = units();
  unit_file& u = table[static_cast<size_t>(unit - kFirstUnit)];
  bool taken = false;
  for (const unit_file& other : table) taken = taken || (&other != &u && other.open && other.name == expanded);
  int jerr = 0;
  if (u.open) close_unit(u, jerr);
  if (expanded.empty() || st < 0 || ac < 0 || act < 0 || taken || jerr != 0) {
    io_routines::wrtmsg(228, "openf5", {.S = {name}});
    return;
  }
  unit_file fresh;
  fresh.name = expanded;
  fresh.append = ac == 1;
  if (exists && st != 3) {
    kor_file* fh = nullptr;
    file_routines::openf(fh, expanded, "r", jerr);
    if (jerr == 0) {
      GString* line = g_string_new(nullptr);
      bool eof = false;
      for (;;) {
        cio_routines::dstr_readline(fh, line, eof, jerr);
        if (eof || jerr != 0) break;
        fresh.lines.emplace_back(line->str, line->len);
      }
      g_string_free(line, TRUE);
      file_routines::closef(fh, jerr);
    }
  } else {
    // A new file is made at once; an existing one replaced goes back with
    // the unit's lines.
    fresh.changed = true;
    if (!exists) write_back(fresh, jerr);
  }
  if (jerr != 0) {
    io_routines::wrtmsg(228, "openf5", {.S = {name}});
    return;
  }
  fresh.open = true;
  u = std::move(fresh);
  ierr = 0;
}

// One line of the items, left-adjusted, trailing blanks removed, joined by
// single blanks.
std::string joined(const char* block, int width, int first, int count) {
  std::string line;
  for (int k = first; k < first + count; ++k) {
    if (k > first) line += ' ';
    const std::string_view item = text_of(block + static_cast<size_t>(k) * static_cast<size_t>(width), width);
    line += kor::trim_both(item);
  }
  return line;
}

}  // namespace

void kor_top_error_f(const int& error_status, const int& stop_status) {
  if (error_status < stop_status) return;
  char line[201];
  std::snprintf(line, sizeof line, "top_error__E> ERROR_STATUS >= STOP_ON_ERROR: %8d%8d", error_status, stop_status);
  log_routines::logerror(line);
  finish_error("");
}

void kor_top_write_f(const int& unit, const char* lines, const int& n_lines, int& ierr, int lines_len) {
  ierr = 0;
  unit_file* u = open_unit(unit, "kor_top_write_f", ierr);
  if (!u) return;
  const int width = std::max(lines_len, 0);
  const int n = lines ? std::max(n_lines, 0) : 0;
  u->lines.resize(u->next);
  int k = 0;
  do {
    const int count = std::min(kItemsPerLine, n - k);
    u->lines.push_back(joined(lines, width, k, count));
    k += count;
  } while (k < n);
  u->next = u->lines.size();
  u->changed = true;
}

void kor_top_read_f(const int& unit, char** line, int& ierr) {
  ierr = 0;
  if (!entry_args::given(line, "kor_top_read_f", "places for the line", ierr)) return;
  unit_file* u = open_unit(unit, "kor_top_read_f", ierr);
  if (!u) return;
  if (u->next >= u->lines.size()) {
    io_routines::wrtmsg(991, "kor_top_read_f", {.I = {unit, static_cast<int>(u->lines.size())}});
    ierr = 1;
    return;
  }
  const std::string& l = u->lines[u->next++];
  *line = entry_args::new_trimmed(std::string_view(l).substr(0, kReadWidth));
}

void kor_top_open_f(const int& unit, const char* file, const char* directory, const char* status, const char* access,
                    int* nlines, int& ierr, int file_len, int directory_len, int status_len, int access_len) {
  ierr = 0;
  if (!in_units(unit, "kor_top_open_f", ierr) ||
      !entry_args::given(nlines, "kor_top_open_f", "places for the count of lines", ierr))
    return;
  const std::string full = entry_args::prefixed_name(text_of(file, file_len), text_of(directory, directory_len));
  openf5(unit, full, text_of(status, status_len), text_of(access, access_len), "READWRITE", ierr);
  if (ierr != 0) return;
  unit_file& u = units()[static_cast<size_t>(unit - kFirstUnit)];
  *nlines = static_cast<int>(u.lines.size());
  // A unit opened for appending writes after the file's last line; any other
  // starts at its first.
  u.next = u.append ? u.lines.size() : 0;
}

void kor_top_close_f(const int& unit) {
  if (unit < kFirstUnit || unit > kLastUnit) return;
  unit_file& u = units()[static_cast<size_t>(unit - kFirstUnit)];
  int ierr = 0;
  if (u.open) close_unit(u, ierr);
}

void kor_top_stop_f() {
  io_routines::wrtmsg(529, "kor_top_stop_f");
  finish_ok();
}

void kor_top_switch_trace_f(void* mdl_, const char* file, const char* directory, int& ierr, int file_len,
                            int directory_len) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  if (file_routines::isopenf(mdl.trace_file)) {
    file_routines::closef(mdl.trace_file, ierr);
    if (ierr != 0) return;
  }
  const std::string full = entry_args::prefixed_name(text_of(file, file_len), text_of(directory, directory_len));
  // Written as the optimizer goes, readable under its name from the start.
  mdl.trace_file = kor_file_open_in_place(full.c_str());
  ierr = mdl.trace_file ? 0 : 1;
}
