// Failure paths and storage of the growable arrays.
#include "common/garray.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "exported/finish.h"
#include "common/io_routines.h"

namespace kor::detail {

namespace {
void* default_alloc(size_t bytes) { return std::calloc(bytes, 1); }
storage_alloc_fn g_alloc = &default_alloc;
}  // namespace

void* garray_storage_new(size_t bytes) { return g_alloc(bytes); }
void garray_storage_free(void* p) { std::free(p); }
void set_storage_alloc(storage_alloc_fn f) { g_alloc = f ? f : &default_alloc; }

namespace {
void write215(std::string_view routine, int code, std::string_view label) {
  io_routines::msgargs args;
  args.I[0] = code;
  args.S[0] = label;
  io_routines::wrtmsg(215, routine, args);
}
}  // namespace

void garray_bounds_fail(std::string_view routine, std::string_view label) {
  write215(routine, 3, label);
  finish_abort("");
}

void garray_alloc_fail(std::string_view routine, std::string_view label, int* status) {
  write215(routine, 2, label);
  if (status) {
    *status = ENOMEM;
    return;
  }
  finish_error("");
}

void garray_index_fail(int dim, long index, int lb, int ub) {
  std::string s = "garray_____E> index " + std::to_string(index) + " outside " + std::to_string(lb) + ".." +
                  std::to_string(ub) + " of dimension " + std::to_string(dim);
  finish_abort(s);
}

void garray_elen_fail() { finish_abort("garray_____E> text width changed while allocated"); }

}  // namespace kor::detail
