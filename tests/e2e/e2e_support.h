// Helpers of the end-to-end tests.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace e2e
