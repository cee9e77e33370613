// File names, compressed files and file search.
#include "exported/kor_filename.h"

#include <glib.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exported/dstr.h"
#include "exported/kor_compress.h"
#include "exported/kor_system.h"

namespace {

// One recognised ending, its dot included, with the KOR_COMPRESSION_ value that goes with it. The
// length of text is also what gets cut from a name to find its stem.
struct Ending {
  const char* text;
  int format;
};
// Searched in this order.
constexpr Ending kEndings[] = {
    {".Z", KOR_COMPRESSION_Z},
    {".gz", KOR_COMPRESSION_GZ},
    {".bz2", KOR_COMPRESSION_BZ2},
    {".7z", KOR_COMPRESSION_7Z},
};

// Just these two spellings count. "w+", which kor_hdf_open passes for a file opened for change, is
// no write mode here, so kor_file_prep uncompresses the existing data for it first.
bool is_write_mode(const char* mode) { return std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0; }

// The name must be longer than the ending: a file called just ".gz" has no stem and counts as
// uncompressed.
bool ends_with(std::string_view s, std::string_view e) {
  return s.size() > e.size() && s.substr(s.size() - e.size()) == e;
}

// The ending of a compressed file that the name has, if any.
const Ending* compressed_ending(std::string_view n) {
  // The result points into the static table, so callers may keep it and must not free it.
  for (const Ending& e : kEndings)
    if (ends_with(n, e.text)) return &e;
  return nullptr;
}

// Hands value over to the caller, who frees it with g_free, or frees it here when the caller
// passed no place for it.
void set_out(char** out, char* value) {
  if (out) *out = value;
  else g_free(value);
}

// A plan's temporary file that nobody asked for is removed again.
void set_open_out(char** out, char* value, bool made) {
  // The made flag protects a name the caller supplied: kor_file_unprep plans with the written copy
  // as tmpname and no openname, and removing that copy here would lose the data about to be
  // compressed.
  if (!out && value && made) g_remove(value);
  set_out(out, value);
}

// Joins a null-terminated list with ":" (a null list gives "").
std::string join_list(const char* const* list) {
  std::string s;
  for (int i = 0; list && list[i]; ++i) {
    if (i) s += ':';
    s += list[i];
  }
  return s;
}

// The compression step works on names that are already expanded: they are
// tested and removed as they stand, never expanded a second time.
bool path_exists(const char* path) {
  // The stat follows symbolic links, so a link whose target is gone counts as missing.
  GStatBuf st;
  return g_stat(path, &st) == 0;
}

// Whether a search for a file to read takes the name: it exists (itself or
// compressed beside it, as kor_file_exists_z has it) and is no directory (a
// folder named after a code, beside that code's file, is not read).
bool file_to_read(const char* name) {
  if (!kor_file_exists_z(name)) return false;
  char* e = kor_file_expand(name);
  GStatBuf st;
  // The stat fails when the name exists only in compressed form. That leaves directory false and
  // the name is accepted: with only 1abc.gz present, "1abc" passes. st is read only after a
  // successful stat.
  const bool directory = g_stat(e, &st) == 0 && S_ISDIR(st.st_mode);
  g_free(e);
  return !directory;
}

// Removes a temporary copy; a failure is logged and gives false.
bool remove_copy(const char* path) {
  if (g_remove(path) == 0) return true;
  kor_logerror("kor_file_delete", 10, "Cannot delete file %s: %s", path, g_strerror(errno));
  return false;
}

// Makes the unique empty file of the template; -1 when it cannot.
int make_tmp(std::string& tmpl) {
  // g_mkstemp replaces the XXXXXX inside the string itself, so tmpl holds the real name
  // afterwards. The file stays on disk, closed and empty, which reserves the name until the caller
  // opens it again.
  int fd = g_mkstemp(tmpl.data());
  if (fd >= 0) ::close(fd);
  return fd;
}

}  // namespace

extern "C" {

// Replaces the LIB and JOB references first, then looks up what is left in the environment; an
// unset variable is replaced by nothing. A null name gives an empty string. The caller frees the
// result with g_free.
char* kor_file_expand(const char* name) {
  GString* d = g_string_new(name ? name : "");
  const char* lib = kor_libdir_get();
  const char* job = kor_jobname_get();
  dstr_strsubg(d, "${LIB}", lib);
  dstr_strsubg(d, "$(LIB)", lib);
  dstr_strsubg(d, "${JOB}", job);
  dstr_strsubg(d, "$(JOB)", job);
  size_t offset = 0;
  for (;;) {
    // The view is taken anew on each pass, because erasing and inserting change the string and may
    // move its buffer.
    std::string_view t(d->str, d->len);
    size_t open = t.find("${", offset), close = t.find('}', offset);
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) {
      open = t.find("$(", offset);
      close = t.find(')', offset);
      if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) break;
    }
    // The variable's name is copied out before the erase below overwrites the characters it is
    // read from.
    std::string var(t.substr(open + 2, close - open - 2));
    const char* value = var.empty() ? nullptr : std::getenv(var.c_str());
    g_string_erase(d, static_cast<gssize>(open), static_cast<gssize>(close - open + 1));
    size_t vlen = value ? std::strlen(value) : 0;
    if (vlen) g_string_insert_len(d, static_cast<gssize>(open), value, static_cast<gssize>(vlen));
    // The search goes on behind the inserted value, so references inside a value are not expanded
    // and a variable that names itself cannot loop for ever. With X=dir, "a${X}b" has open 1 and
    // close 4; four characters go, three come in, and offset 4 is the "b" of "adirb".
    offset = open + vlen;
  }
  return g_string_free(d, FALSE);
}

// Gives 1 for whatever the expanded name leads to, directories included; file_to_read is the test
// that leaves those out.
int kor_file_exists(const char* name) {
  char* e = kor_file_expand(name);
  GStatBuf st;
  int r = g_stat(e, &st) == 0;
  g_free(e);
  return r;
}

void kor_inquire(const char* name, int* flag) {
  int r = kor_file_exists(name);
  if (flag) *flag = r;
}

int kor_file_exists_z(const char* name) {
  if (kor_file_exists(name)) return 1;
  std::string base = name ? name : "";
  for (const Ending& e : kEndings)
    if (kor_file_exists((base + e.text).c_str())) return 1;
  return 0;
}

int kor_file_exists_z_(const char* const* name) { return kor_file_exists_z(name ? *name : nullptr); }

// The removal uses the expanded name, while the message shows the name as given. ierr receives 0
// or -1, unlike the 1 that the preparation functions set.
void kor_file_delete(const char* name, int* ierr) {
  char* e = kor_file_expand(name);
  int r = g_remove(e);
  if (r != 0) {
    kor_logerror("kor_file_delete", 10, "Cannot delete file %s: %s", name ? name : "", g_strerror(errno));
    r = -1;
  }
  g_free(e);
  if (ierr) *ierr = r;
}

// Creates an empty file named after the first len characters of name, without its directory:
// "/data/1abc.pdb.gz" with len 14 gives "1abc.pdb." and six random characters. The caller owns
// both the returned string and the file. Null after a logged error.
char* kor_file_tmpname(const char* name, size_t len) {
  std::string stem(name ? name : "", 0, name ? std::min(len, std::strlen(name)) : 0);
  char* b = g_path_get_basename(stem.c_str());
  std::string base = std::string(b) + ".XXXXXX";
  g_free(b);
  const char* env = std::getenv("KORVANEL_TMPDIR");
  if (env) {
    // A variable that is set but empty selects the current directory. When the file cannot be made
    // there, the system's directory and then the current one are tried, each from a fresh
    // template.
    std::string t = *env ? std::string(env) + G_DIR_SEPARATOR_S + base : base;
    if (make_tmp(t) >= 0) return g_strdup(t.c_str());
  }
  const char* sys = g_get_tmp_dir();
  {
    std::string t = std::string(sys) + G_DIR_SEPARATOR_S + base;
    if (make_tmp(t) >= 0) return g_strdup(t.c_str());
  }
  {
    std::string t = base;
    if (make_tmp(t) >= 0) return g_strdup(t.c_str());
  }
  kor_logerror("kor_file_tmpname", 1,
               "Cannot create a temporary file for %s: no usable temporary directory "
               "(tried KORVANEL_TMPDIR, %s and the current directory): %s",
               name ? name : "", sys, g_strerror(errno));
  return nullptr;
}

// Decides which name to open and which compressed file stands behind it; no data are converted
// here. Returns 1 when compression applies, and then openname may still come back null if no
// temporary file could be made. The outputs may each be null; the strings given out belong to the
// caller.
int kor_file_compression(const char* name, const char* mode, const char* tmpname, char** openname,
                         char** compname, int* format) {
  if (!name) name = "";
  if (!mode) mode = "";
  std::string_view n(name);
  bool write = is_write_mode(mode);
  bool exists = path_exists(name);
  const Ending* hit = nullptr;
  std::string comp;
  size_t stem = 0;
  // For writing, or when the file exists, only the name's own ending counts, so a plain file wins
  // over a compressed one beside it. A missing file to read is looked for with each ending added:
  // "a.pdb" finds "a.pdb.Z" before "a.pdb.gz".
  if (write || exists) {
    hit = compressed_ending(n);
    if (hit) {
      comp = name;
      stem = n.size() - std::strlen(hit->text);
    }
  } else {
    for (const Ending& e : kEndings) {
      std::string c = std::string(n) + e.text;
      if (path_exists(c.c_str())) {
        hit = &e;
        comp = c;
        // The ending was added here and is not part of name, so the whole name serves as the stem.
        stem = n.size();
        break;
      }
    }
  }
  if (!hit) {
    set_out(openname, g_strdup(name));
    set_out(compname, nullptr);
    if (format) *format = KOR_COMPRESSION_NONE;
    return 0;
  }
  if (tmpname) set_open_out(openname, g_strdup(tmpname), false);
  else set_open_out(openname, kor_file_tmpname(name, stem), true);
  set_out(compname, g_strdup(comp.c_str()));
  if (format) *format = hit->format;
  return 1;
}

// Expects a name that is already expanded. The string returned is the caller's to free even when
// ierr is 1, and after a failed decompression the file it names has been removed.
char* kor_file_prep(const char* name, const char* mode, int* compressed, int* ierr) {
  int dummy_c, dummy_e;
  if (!compressed) compressed = &dummy_c;
  if (!ierr) ierr = &dummy_e;
  if (!mode) mode = "";
  *ierr = 0;
  char* open = nullptr;
  char* comp = nullptr;
  int format = KOR_COMPRESSION_NONE;
  *compressed = kor_file_compression(name, mode, nullptr, &open, &comp, &format);
  // For "w" and "wb" nothing is uncompressed: the temporary file starts empty, and its contents
  // reach the compressed file in kor_file_unprep.
  if (*compressed && !open) {
    *ierr = 1;  // no temporary file could be made; reported
  } else if (*compressed && !is_write_mode(mode) && path_exists(comp)) {
    kor_lognote("Uncompressing %s file in process:\n%s > %s", kor_compression_name(format), comp, open);
    if (!kor_uncompress_file("kor_file_prep", comp, open, format)) {
      g_remove(open);
      *ierr = 1;
    }
  }
  g_free(comp);
  return open;
}

// Takes the name as first given and expands it itself, together with the realname and compressed
// flag that the preparation produced. Call it after the file is closed, so that buffered data are
// in the copy before it is compressed.
void kor_file_unprep(const char* name, const char* realname, const char* mode, int compressed, int* ierr) {
  int dummy;
  if (!ierr) ierr = &dummy;
  *ierr = 0;
  if (!compressed) return;
  if (!mode) mode = "";
  if (!realname) realname = "";
  // Reading changed nothing, so the copy is dropped without a write-back.
  if (mode[0] == 'r') {
    if (!remove_copy(realname)) *ierr = 1;
    return;
  }
  char* expanded = kor_file_expand(name);
  char* comp = nullptr;
  int format = KOR_COMPRESSION_NONE;
  // Passing realname as the temporary name keeps the plan from creating a second temporary file;
  // only the compressed name and the format are wanted.
  int applies = kor_file_compression(expanded, mode, realname, nullptr, &comp, &format);
  g_free(expanded);
  if (applies && !path_exists(realname)) {
    if (is_write_mode(mode)) {
      // What was written is gone: the write-back cannot be done.
      kor_logerror("kor_file_unprep", 1, "Cannot compress %s: its temporary copy %s no longer exists", comp,
                   realname);
      *ierr = 1;
    }
  } else if (applies) {
    if (!kor_compression_can_write(format)) {
      kor_logerror("kor_file_unprep", 5, "Cannot curently compress %s: format not supported", comp);
      *ierr = 1;
      g_remove(realname);
    } else {
      kor_lognote("Compressing file in process (%s):\n%s > %s", kor_compression_name(format), realname, comp);
      if (kor_compress_file("kor_file_unprep", realname, comp, format)) {
        if (!remove_copy(realname)) *ierr = 1;
      } else {
        *ierr = 1;
        g_remove(realname);
      }
    }
  }
  g_free(comp);
}

// Tries the name as it stands, then every directory and extension without a prefix, then all of
// them again with "pdb". An unprefixed match in the last directory therefore beats a prefixed one
// in the first. With null lists only the name itself is tried.
char* kor_file_exists_z_path(const char* name, const char* const* dirs, const char* const* exts) {
  if (!name) name = "";
  if (file_to_read(name)) return g_strdup(name);
  for (const char* prefix : {"", "pdb"}) {
    std::string base = std::string(prefix) + name;
    for (int i = 0; dirs && dirs[i]; ++i)
      for (int j = 0; exts && exts[j]; ++j) {
        GString* p = g_string_new(dirs[i]);
        dstr_append_path(p, base.c_str());
        g_string_append(p, exts[j]);
        // The path returned lacks any compression ending: if only "1abc.ent.gz" is there, the
        // result ends in "1abc.ent", and opening it finds the compressed file again through
        // kor_file_compression.
        if (file_to_read(p->str)) return g_string_free(p, FALSE);
        g_string_free(p, TRUE);
      }
  }
  return nullptr;
}

char* kor_fullfn(const char* name, const char* const* dirs, const char* const* exts, int* ierr) {
  char* path = kor_file_exists_z_path(name, dirs, exts);
  int r = 0;
  if (!path) {
    kor_logerror("kor_fullfn", 1,
                 "File not found: %s\n              Directories: %s\n              Extensions : %s\n"
                 "              Prefixes   : nothing, pdb",
                 name ? name : "", join_list(dirs).c_str(), join_list(exts).c_str());
    r = 1;
  }
  if (ierr) *ierr = r;
  return path;
}

// Expanded anew on each call; the caller frees the string.
char* kor_bindir_get(void) { return kor_file_expand(stored_bindir()); }

char* kor_inifil_get(void) { return kor_file_expand(stored_inifil()); }

}  // extern "C"

// Judges the spelling alone and does not look at the disk; a null name gives false.
bool kor_file_compressed_name(const char* name) { return compressed_ending(name ? name : "") != nullptr; }

char* kor_file_prep_read(const char* name, int* compressed, int* fd, int* ierr) {
  *fd = -1;
  *ierr = 0;
  char* open = nullptr;
  char* comp = nullptr;
  int format = KOR_COMPRESSION_NONE;
  *compressed = kor_file_compression(name, "r", nullptr, &open, &comp, &format);
  if (*compressed && !open) {
    *ierr = 1;  // no temporary file could be made; reported
  } else if (*compressed) {
    // The copy loses its name before anything is written to it: however the
    // process ends, even during the decompression, nothing is left behind.
    const int copy = ::open(open, O_RDWR | O_CLOEXEC);
    // Saved at once, since the removal and the note that follow may change errno before the
    // failure is reported.
    const int e = errno;
    // An open descriptor keeps the data reachable after the name is gone. The returned name of a
    // compressed file thus serves for messages only, and reading must go through fd.
    g_remove(open);
    kor_lognote("Uncompressing %s file in process:\n%s > %s", kor_compression_name(format), comp, open);
    if (copy < 0) {
      kor_logerror("kor_file_prep", 1, "Cannot uncompress %s into %s: %s", comp, open, g_strerror(e));
      *ierr = 1;
    } else if (!kor_uncompress_to_fd("kor_file_prep", comp, copy, format) || lseek(copy, 0, SEEK_SET) != 0) {
      ::close(copy);
      *ierr = 1;
    } else {
      *fd = copy;
    }
  }
  g_free(comp);
  return open;
}

void expand_filename(std::string_view text, kor::ftext result) {
  // The copy also supplies the terminating null that a string_view does not promise.
  std::string t(kor::trim_right(text));
  char* e = kor_file_expand(t.c_str());
  result.assign(e);
  g_free(e);
}

void delete_file(std::string_view text, int& ierr) {
  std::string t(kor::trim_right(text));
  kor_file_delete(t.c_str(), &ierr);
}

void pdbnam(const char* const* dirs, const char* code, char*& path, int& ierr) {
  static const char* const kExts[] = {"", ".atm", ".pdb", ".ent", ".crd", nullptr};
  // The old path is freed before code is used, so code must not point into it, and path must be
  // null or a g_malloc string on entry.
  g_free(path);
  path = nullptr;
  ierr = 0;
  // An empty code would otherwise make the search try bare names such as ".pdb" and "pdb.ent" in
  // the directories.
  if (!code || !*code) {
    kor_logerror("pdbnam", 1, "Cannot find a structure file: no file name was given");
    ierr = 1;
    return;
  }
  path = kor_file_exists_z_path(code, dirs, kExts);
  if (!path) {
    kor_logerror("pdbnam", 1,
                 "Filename for PDB code not found: %s\n              Directories: %s\n              Extensions : %s\n"
                 "              (Also tried prepending 'pdb', and looking for .Z, .gz, .bz2, .7z)",
                 code ? code : "", join_list(dirs).c_str(), join_list(kExts).c_str());
    ierr = 1;
  }
}
