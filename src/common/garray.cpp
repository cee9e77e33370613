// Failure paths and storage of the growable arrays.
#include "common/garray.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "exported/finish.h"
#include "common/io_routines.h"
#include "exported/no_memory.h"

namespace kor::detail {

namespace {
// Numeric arrays get their zero fill from calloc alone; resize itself writes only texts and
// records.
void* default_alloc(size_t bytes) { return std::calloc(bytes, 1); }
storage_alloc_fn g_alloc = &default_alloc;
}  // namespace

void* garray_storage_new(size_t bytes) { return g_alloc(bytes); }
// Uses std::free whichever source is installed, so a replacement must return memory that std::free
// accepts.
void garray_storage_free(void* p) { std::free(p); }
void set_storage_alloc(storage_alloc_fn f) { g_alloc = f ? f : &default_alloc; }

namespace {
void write215(std::string_view routine, int code, std::string_view label) {
  io_routines::msgargs args;
  // I[0] fills placeholder @I1 of the catalogue text, S[0] fills @S1.
  args.I[0] = code;
  args.S[0] = label;
  io_routines::wrtmsg(215, routine, args);
}
}  // namespace

void garray_bounds_fail(std::string_view routine, std::string_view label) {
  write215(routine, 3, label);
  finish_abort("");
}

void garray_alloc_fail(std::string_view routine, std::string_view label, const size_t* ext, int rank,
                       size_t elem_bytes, int* status) {
  std::string bytes;
  // The factors are passed separately because their product may overflow size_t, one of the cases
  // that lead here. A float array of 3 by 100 passes 3, 100 and 4.
  switch (rank) {
    case 1: bytes = no_memory::product_text({ext[0], elem_bytes}); break;
    case 2: bytes = no_memory::product_text({ext[0], ext[1], elem_bytes}); break;
    case 3: bytes = no_memory::product_text({ext[0], ext[1], ext[2], elem_bytes}); break;
    default: bytes = no_memory::product_text({ext[0], ext[1], ext[2], ext[3], elem_bytes}); break;
  }
  const std::string purpose =
      (label.empty() ? std::string("an array") : "array " + std::string(label)) + " of " + std::string(routine);
  if (!status) throw no_memory::failure(purpose, bytes);
  io_routines::wrtmsg(162, routine, {.S = {purpose, bytes}});
  *status = ENOMEM;
}

// Reached from offset() in debug builds. A not-allocated array has bounds 1..0, so x(2, 7) reports
// index 2 outside 1..0 of dimension 1.
void garray_index_fail(int dim, long index, int lb, int ub) {
  std::string s = "garray_____E> index " + std::to_string(index) + " outside " + std::to_string(lb) + ".." +
                  std::to_string(ub) + " of dimension " + std::to_string(dim);
  finish_abort(s);
}

// Strides and block size are computed from the text width, so set_elen accepts only the present
// width while storage exists.
void garray_elen_fail() { finish_abort("garray_____E> text width changed while allocated"); }

}  // namespace kor::detail
