// A random-number state read into a libraries object from a file, as
// kor_libraries_unserialize reads what kor_libraries_serialize wrote. A
// state that is refused leaves the object's state exactly as it was; a
// state that is taken lets the generators go on with numbers in 0..1 and
// integers in their range.
#include <cstring>
#include <string>

#include "exported/kor_serialize.h"
#include "exported/ranlib_routines.h"
#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_libraries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  static bool once = [] {
    kor_serialize_setup();
    return true;
  }();
  (void)once;
  const std::string path = kor_fuzz::put_file("state.bin", data, size);
  memory_libraries::libraries libs;
  memory_libraries::init_libraries(libs);
  for (int k = 0; k < 7; ++k) ranlib_routines::ran3(libs.rand_state);
  ranlib_routines::iran1(libs.rand_state, 1, 9);
  const rand_state before = libs.rand_state;
  kor_file* fh = kor_file_open(path.c_str(), "rb");
  if (!fh) std::abort();
  int ierr = 0;
  const int ok = kor_libraries_unserialize(fh, &libs, &ierr);
  kor_file_close(fh, &ierr);
  kor_error_clear();
  if (!ok) {
    if (std::memcmp(&libs.rand_state, &before, sizeof before) != 0) std::abort();
  } else {
    for (int k = 0; k < 300; ++k) {
      const float r = ranlib_routines::ran3(libs.rand_state);
      if (!(r >= 0.0f && r <= 1.0f)) std::abort();
      const int i = ranlib_routines::iran1(libs.rand_state, -5, 5);
      if (i < -5 || i > 5) std::abort();
    }
  }
  memory_libraries::dealloc_libraries(libs);
  return 0;
}
