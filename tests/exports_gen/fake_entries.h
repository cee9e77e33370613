// Entry routines standing in for the real ones behind the generator's test
// table: each records what it received, so that the test can compare it
// with what the caller passed to the exported function.
#pragma once

#include <string>
#include <string_view>

struct received {
  const void* handle = nullptr;
  const void* handle2 = nullptr;
  int n = 0;
  const int* n_addr = nullptr;
  float x = 0;
  const float* x_addr = nullptr;
  const void* arr = nullptr;
  const void* ro = nullptr;
  const void* codes = nullptr;
  const void* nout = nullptr;
  const void* xout = nullptr;
  const void* hout = nullptr;
  const void* sout = nullptr;
  const int* ierr = nullptr;
  const char* text[4] = {};
  int len[4] = {-99, -99, -99, -99};
  double d[3] = {};
  const double* d_addr[3] = {};
  const void* darr = nullptr;
  int k = 0;
  const void* value = nullptr;
  const void* const* value_addr = nullptr;
  int calls = 0;
  std::string last;  // name of the entry routine called last
  bool fail = false;    // the entry routines throw std::bad_alloc
  std::string caught;   // the exported function that handled an exception
  std::string refused;  // "function argument" of the last NULL handle refused
};

extern received g_received;

// The handler the generated functions call on an exception: records the
// function and sets the flag, as the library's does.
namespace memory_failure {
void caught(std::string_view function, int* ierr);
}

// The check of object handles: records a refused NULL handle and sets the
// flag, as the library's does.
namespace io_routines {
bool handle_given(const void* handle, std::string_view routine, std::string_view what, int* ierr);
}
