/*
 * Fake entry routines note what they were handed in one global record and give back fixed or
 * easily derived results, so a caller can tell both directions of a call apart. Each begins with
 * start, which counts the call and can throw before any argument is noted or any output written.
 * The exception handler and the null-handle check write to the same record, so it has to be reset
 * before a call whose traces are to be read alone.
 */
#include "fake_entries.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "entry_routines_test_gen.h"

received g_received;

namespace {
// The count and the name are set before the throw, so a failing call still shows which routine was
// reached, while its outputs stay as the caller left them.
received& start(const char* name) {
  ++g_received.calls;
  g_received.last = name;
  if (g_received.fail) throw std::bad_alloc();
  return g_received;
}
}  // namespace

void memory_failure::caught(std::string_view function, int* ierr) {
  try {
    // Rethrows the exception being handled, so this may only be called from inside a catch block;
    // with none active the program terminates. Anything but std::bad_alloc passes on to the
    // caller.
    throw;
  } catch (const std::bad_alloc&) {
    g_received.caught = function;
    if (ierr) *ierr = 1;
  }
}

bool io_routines::handle_given(const void* handle, std::string_view routine, std::string_view what, int* ierr) {
  if (handle) return true;
  g_received.refused = std::string(routine) + " " + std::string(what);
  if (ierr) *ierr = 1;
  return false;
}

void kor_test_scalars_f(void* obj, const int& n, const float& x, int* arr, const float* ro, unsigned char* codes,
                        int* nout, float* xout, void** hout, char** sout, int& ierr) {
  received& r = start("kor_test_scalars_f");
  r.handle = obj;
  r.n = n;
  // The address may be that of a temporary or parameter of the calling function: compare it after
  // the call, but do not read through it.
  r.n_addr = &n;
  r.x = x;
  r.x_addr = &x;
  r.arr = arr;
  r.ro = ro;
  r.codes = codes;
  r.nout = nout;
  r.xout = xout;
  r.hout = hout;
  r.sout = sout;
  r.ierr = &ierr;
  *nout = n + 1;
  *xout = x * 2;
  *hout = obj;
  *sout = strdup("out");
  arr[0] = 77;
  ierr = 3;
}

int kor_test_texts_f(const char* a, void* h, const char* blk, const char* b, const char* blk2, int& ierr, int a_len,
                     int blk_len, int b_len, int blk2_len) {
  received& r = start("kor_test_texts_f");
  r.text[0] = a;
  r.text[1] = blk;
  r.text[2] = b;
  r.text[3] = blk2;
  r.len[0] = a_len;
  r.len[1] = blk_len;
  r.len[2] = b_len;
  r.len[3] = blk2_len;
  r.handle = h;
  r.ierr = &ierr;
  ierr = 0;
  // Unequal weights expose swapped lengths: 5 and 2 give 25, the other way round 52.
  return a_len + 10 * b_len;
}

void kor_test_doubles_f(const double& d1, const int& k, const double& d2, const char* t, const double& d3,
                        double* darr, int& ierr, int t_len) {
  received& r = start("kor_test_doubles_f");
  r.d[0] = d1;
  r.d[1] = d2;
  r.d[2] = d3;
  r.d_addr[0] = &d1;
  r.d_addr[1] = &d2;
  r.d_addr[2] = &d3;
  r.k = k;
  r.text[0] = t;
  r.len[0] = t_len;
  r.darr = darr;
  r.ierr = &ierr;
  ierr = 1;
}

void* kor_test_object_new_f(void* const& v) {
  received& r = start("kor_test_object_new_f");
  r.value = v;
  r.value_addr = &v;
  // A non-null address the test can recognise; it is static storage and must not be freed.
  return &g_received;
}

void kor_test_object_free_f(void* obj) { start("kor_test_object_free_f").handle = obj; }

void* kor_test_data_new_f() {
  start("kor_test_data_new_f");
  return &g_received.k;
}

char* kor_test_string_f(const int& i) {
  start("kor_test_string_f");
  // Allocated with malloc, so the caller releases it with free.
  return strdup(std::to_string(i).c_str());
}

float kor_stateopt_energy_only_f(void* opt, int& ierr) {
  received& r = start("kor_stateopt_energy_only_f");
  r.handle = opt;
  r.ierr = &ierr;
  ierr = 0;
  return 0.1f;
}

int kor_rsr_unpick_redundant_f(void* rsr) {
  start("kor_rsr_unpick_redundant_f").handle = rsr;
  return 42;
}

void kor_test_nothing_f() { start("kor_test_nothing_f"); }
