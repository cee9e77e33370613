// Helpers of the end-to-end tests.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "korvanel.h"

namespace e2e {

// The message in the library's error slot (empty when the slot is clear);
// the slot is cleared.
inline std::string slot_text() {
  GError* e = kor_error_get();
  std::string m = e ? e->message : "";
  if (e) g_error_free(e);
  return m;
}

// A file of the tests' data folder.
inline std::string test_data(const std::string& name) { return std::string(KOR_TEST_DATA) + "/" + name; }

// A path in the tests' temporary folder that no other test process uses at
// the same time (the tests run in parallel, one process each): the name with
// this process's number before it.
inline std::string temp_path(const std::string& name) {
  return ::testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
}

// A new folder below $TMPDIR (or /tmp) whose name starts with tag; empty
// when it cannot be made.
inline std::string make_temp_dir(const std::string& tag) {
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/" + tag + "_XXXXXX";
  return g_mkdtemp(dir.data()) ? dir : std::string();
}

// Removes a folder made by make_temp_dir with the files in it.
inline void remove_temp_dir(const std::string& dir) {
  if (dir.empty()) return;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) g_remove((dir + "/" + n).c_str());
    g_dir_close(d);
  }
  g_rmdir(dir.c_str());
}

// Starts the library with the five levels of the run log switched as
// log_levels has them (all off by default) and reads the installation's
// libraries into a new libraries object. Call it under
// ASSERT_NO_FATAL_FAILURE.
inline void start_with_libraries(void*& libs, std::array<int, 5> log_levels = {}) {
  int ierr = 1;
  kor_start(&ierr);
  ASSERT_EQ(ierr, 0);
  for (int level = 0; level < 5; ++level) kor_log_set(level, log_levels[static_cast<size_t>(level)]);
  libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
}

// Reads every residue of a PDB file into mdl; the error flag.
inline int read_model(void* mdl, void* io, void* libs, const std::string& file) {
  int ierr = 1;
  kor_model_read(mdl, io, libs, file.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
  return ierr;
}

// Writes the model's atoms to a file (noter and whole as kor_model_write
// takes them) and closes it; the error flag of both.
inline int write_model(void* mdl, void* libs, const std::string& file, const char* format = "PDB", int noter = 0,
                       int whole = 1) {
  kor_file* fh = kor_file_open(file.c_str(), "w");
  if (!fh) return -1;
  int ierr = 1;
  kor_model_write(mdl, libs, nullptr, 0, fh, format, noter, whole, &ierr);
  kor_file_close(fh, &ierr);
  return ierr;
}

// The set-up of the tests on one model: the library started, the
// installation's libraries, input settings, energy data, an empty model and
// a temporary folder, all released afterwards (the folder with its files).
// A fixture's SetUp calls start under ASSERT_NO_FATAL_FAILURE, then reads
// its structure with read_model.
struct ModelTest : ::testing::Test {
  void* libs = nullptr;
  io_data* io = nullptr;
  void* edat = nullptr;
  void* mdl = nullptr;
  std::string tmp;

  void start(const std::string& tag, std::array<int, 5> log_levels = {}) {
    ASSERT_NO_FATAL_FAILURE(start_with_libraries(libs, log_levels));
    io = static_cast<io_data*>(kor_io_data_new());
    edat = kor_energy_data_new();
    mdl = kor_model_new(nullptr);
    tmp = make_temp_dir("kor_e2e_" + tag);
    ASSERT_FALSE(tmp.empty());
  }
  int read_model(const std::string& file) { return e2e::read_model(mdl, io, libs, file); }
  void TearDown() override {
    kor_model_free(mdl);
    kor_energy_data_free(edat);
    kor_io_data_free(io);
    kor_libraries_free(libs);
    remove_temp_dir(tmp);
  }
};

using constructor = void* (*)(void*);

// Runs the constructor in a child with standard output sent to a file and
// returns what the child wrote there; the child must end with status 1.
inline std::string refused_output(constructor make) {
  std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_e2e_objects_XXXXXX";
  char* path = tmpl.data();
  int fd = mkstemp(path);
  if (fd < 0) return "<no temporary file>";
  close(fd);
  EXPECT_EXIT(
      {
        if (!std::freopen(path, "w", stdout)) std::_Exit(3);
        int tag = 0;
        make(&tag);
        std::fputs("object created\n", stdout);
        std::fflush(stdout);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  std::string out;
  if (FILE* f = std::fopen(path, "r")) {
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  std::remove(path);
  return out;
}

// The residue pairs (i, j), numbered from 1, of two aligned rows ("-" a gap).
inline std::vector<std::pair<int, int>> pairs_of(const std::string& a, const std::string& b) {
  std::vector<std::pair<int, int>> p;
  int i = 0, j = 0;
  for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
    const bool ra = a[k] != '-', rb = b[k] != '-';
    i += ra;
    j += rb;
    if (ra && rb) p.emplace_back(i, j);
  }
  return p;
}

}  // namespace e2e
