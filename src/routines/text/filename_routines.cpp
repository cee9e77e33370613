// File-name builders of the numerical code.
#include "routines/text/filename_routines.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "exported/finish.h"
#include "memory/memory_alnsequence.h"
#include "common/io_routines.h"

namespace filename_routines {

namespace {

bool blank_like(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 33 || u == 255;
}

// The text without leading blank-like characters and trailing blanks.
std::string_view strip(std::string_view t) {
  size_t b = 0;
  while (b < t.size() && blank_like(t[b])) ++b;
  return kor::trim_right(t.substr(b));
}

// A four-column number whose first three columns are zero-filled.
void put_number(char* at, int v) {
  char f[8];
  if (v < -999 || v > 9999) std::memcpy(f, "****", 4);
  else std::snprintf(f, sizeof f, "%4d", v);
  for (int i = 0; i < 3; ++i)
    if (f[i] == ' ') f[i] = '0';
  std::memcpy(at, f, 4);
}

}  // namespace

bool has_word_nocase(std::string_view text, std::string_view word) {
  auto up = [](std::string_view t) {
    std::string s(t.substr(0, std::min<size_t>(t.size(), 512)));
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  };
  std::string t = up(kor::trim_right(text));
  std::string w = up(word);
  size_t b = 0;
  while (b < w.size() && blank_like(w[b])) ++b;
  w = std::string(kor::trim_right(std::string_view(w).substr(b)));
  if (w.empty() || t.empty()) return false;
  for (size_t at = t.find(w); at != std::string::npos; at = t.find(w, at + 1)) {
    size_t e = at + w.size();
    if ((at == 0 || t[at - 1] == ' ') && (e == t.size() || t[e] == ' ')) return true;
  }
  return false;
}

void gennam2(std::string_view root, std::string_view part, std::string_view altpart, int n1, int n2,
             kor::ftext fname, std::string_view suffix) {
  if (!has_word_nocase(fname, "DEFAULT")) return;
  std::string name(kor::trim_right(root));
  name += strip(has_word_nocase(part, "DEFAULT") ? altpart : part);
  fname.assign(name);
  int n = kor::len_trim(fname);
  if (fname.len < n + 8) {
    io_routines::wrtmsg(223, "gennam2", {.I = {n + 8, 8}, .S = {"LEN(FNAME)"}});
    finish_abort("routines/io_routines");
  }
  put_number(fname.s + n, n1);
  put_number(fname.s + n + 4, n2);
  std::string full(kor::trim_right(fname));
  full += strip(suffix);
  fname.assign(full);
}

void adddir(kor::ftext dir) {
  int n = kor::len_trim(dir);
  if (n >= 1 && dir.s[n - 1] != '/' && n < dir.len) dir.s[n] = '/';
}

void prefix(std::string_view dir, kor::ftext fname) {
  size_t b = 0;
  while (b < dir.size() && dir[b] == ' ') ++b;
  std::string_view d = kor::trim_right(dir.substr(b));
  if (d.empty()) return;
  std::string_view f = fname.view();
  size_t fb = 0;
  while (fb < f.size() && f[fb] == ' ') ++fb;
  std::string fn(kor::trim_right(f.substr(fb)));
  std::string out(d);
  if (out.back() != '/' && (fn.empty() || fn.front() != '/')) out += '/';
  out += fn;
  fname.assign(out);
}

char* edit_file_extension(const char* atom_file, const char* atom_path, std::string_view old_ext,
                          std::string_view new_ext, int name_only) {
  std::string_view o = kor::trim_right(old_ext), nw = kor::trim_right(new_ext);
  std::string name = atom_file ? atom_file : "";
  auto ends = [&](std::string_view e) { return e.size() <= name.size() && name.compare(name.size() - e.size(), e.size(), e) == 0; };
  if (!ends(nw)) {
    if (!o.empty() && ends(o)) name.resize(name.size() - o.size());
    name += nw;
  }
  if (name_only) return g_strdup(name.c_str());
  char* dir = g_path_get_dirname(atom_path ? atom_path : "");
  char* r = g_build_filename(dir, name.c_str(), nullptr);
  g_free(dir);
  return r;
}

char* edit_file_extension(const memory_alnsequence::alnsequence& entry, std::string_view old_ext,
                          std::string_view new_ext, int name_only) {
  return edit_file_extension(entry.atom_file, entry.atom_path, old_ext, new_ext, name_only);
}

void rootfn(const char* name, kor::ftext base) {
  char* b = g_path_get_basename(name ? name : "");
  base.assign(b);
  g_free(b);
}

}  // namespace filename_routines
