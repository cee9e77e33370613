// Shared set-up of the fuzz harnesses: a scratch directory of the process
// (also the directory of temporary copies, KORVANEL_TMPDIR), the run log sent
// to a sink (to standard error when KOR_FUZZ_VERBOSE is set), the
// installation's message catalogue loaded, and the input written to a file
// for the readers that take file names. The sanitizer options of the
// harnesses are built in, so that a harness run by hand behaves as it does
// under ctest.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/special_common.h"
#include "common/top_common.h"
#include "korvanel.h"
#include "exported/kor_log.h"
#include "memory/memory_libraries.h"
#include "routines/residues/residue_type_routines.h"
#include "common/io_routines.h"

// An allocation too large for the sanitizer's allocator fails as it would in
// a release build (null), which the readers handle; every allocation is
// unwound fully, so that the leak suppressions (lsan.supp) can name the
// frames inside the HDF5 library, which has no frame pointers. Options given
// in the environment still come after these.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "allocator_may_return_null=1:fast_unwind_on_malloc=0";
}
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_options() {
  return "suppressions=" KOR_SOURCE_DIR "/tests/fuzz/lsan.supp";
}

namespace kor_fuzz {

inline std::string& scratch_dir() {
  static std::string dir;
  return dir;
}

inline void remove_scratch() {
  std::error_code ec;
  if (!scratch_dir().empty()) std::filesystem::remove_all(scratch_dir(), ec);
}

inline void log_sink(void*, const char* text) {
  static const bool verbose = std::getenv("KOR_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s\n", text);
}

// Loads the catalogue into top_common; false when it cannot be read.
inline bool load_catalogue(const std::string& path) {
  top_common.msglib = path;
  int ierr = 0;
  io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
  return ierr == 0;
}

inline const std::string& installed_catalogue() {
  static const std::string path = std::string(KOR_SOURCE_DIR) + "/korlib/messages.lib";
  return path;
}

// Once per process.
inline void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/korfuzz_XXXXXX";
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  scratch_dir() = pattern;
  std::atexit(remove_scratch);
  setenv("KORVANEL_TMPDIR", pattern.c_str(), 1);
  setenv("KORINSTALL3v0", KOR_SOURCE_DIR, 1);
  kor_set_log_handler();
  kor_log_function_set(log_sink, nullptr, nullptr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, 1);  // every line is composed
  if (!load_catalogue(installed_catalogue())) {
    std::fprintf(stderr, "the installation's message catalogue could not be read\n");
    std::abort();
  }
}

// Writes the bytes to scratch_dir()/name and returns the path.
inline std::string put_file(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratch_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

// Removes every entry of the scratch directory (temporary copies included),
// so that one input does not see the files of another.
inline void clear_scratch() {
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(scratch_dir(), ec)) std::filesystem::remove_all(e.path(), ec);
}

// The scratch directory as the working directory while it lives, for the
// commands that write their outputs (or read their inputs) there.
struct in_scratch {
  char* here = get_current_dir_name();
  in_scratch() {
    if (!here || chdir(scratch_dir().c_str()) != 0) std::abort();
  }
  ~in_scratch() {
    if (chdir(here) != 0) std::abort();
    std::free(here);
  }
  in_scratch(const in_scratch&) = delete;
  in_scratch& operator=(const in_scratch&) = delete;
};

// Libraries holding the installation's residue types, made once per process
// with the library marked initialised (for the harnesses that call the
// readers directly).
inline memory_libraries::libraries& residue_libraries() {
  static memory_libraries::libraries* libs = [] {
    special_common.korvanel_initialized = true;
    auto* l = memory_libraries::new_libraries();
    int ierr = 0;
    residue_type_routines::read_restyp_lib(std::string(KOR_SOURCE_DIR) + "/korlib/restyp.lib", *l, ierr);
    if (ierr) std::abort();
    return l;
  }();
  return *libs;
}

// The library started through its exported functions, its log sent to the
// sink, and libraries holding the installation's residue types, made once
// per process (for the harnesses that drive the exported functions).
inline void* exported_residue_libraries() {
  static void* libs = [] {
    int ierr = 0;
    kor_start(&ierr);
    if (ierr) std::abort();
    kor_log_function_set(log_sink, nullptr, nullptr);
    void* l = kor_libraries_new(nullptr);
    kor_libraries_read_libs(l, "${LIB}/restyp.lib", &ierr);
    if (ierr) std::abort();
    return l;
  }();
  return libs;
}

// A model read from a structure file of the tests' data through the
// exported functions (the libraries of exported_residue_libraries), made
// once per process and per name.
inline void* exported_model(const std::string& name) {
  static std::vector<std::pair<std::string, void*>> made;
  for (auto& m : made)
    if (m.first == name) return m.second;
  void* libs = exported_residue_libraries();
  void* io = kor_io_data_new();
  void* mdl = kor_model_new(nullptr);
  int ierr = 0;
  const std::string file = std::string(KOR_SOURCE_DIR) + "/tests/data/" + name;
  kor_model_read(mdl, io, libs, file.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
  if (ierr) std::abort();
  kor_io_data_free(io);
  made.emplace_back(name, mdl);
  return mdl;
}

// The whole of a file; empty when it cannot be read.
inline std::string file_text(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char b[4096];
    for (size_t k; (k = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, k);
    std::fclose(f);
  }
  return s;
}

}  // namespace kor_fuzz
