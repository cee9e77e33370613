// The report of an allocation failure at an exported function.
#include "routines/text/memory_failure.h"

#include <new>
#include <stdexcept>

#include "exported/no_memory.h"
#include "common/io_routines.h"

namespace memory_failure {

void caught(std::string_view function, int* ierr) {
  try {
    throw;
  } catch (const no_memory::failure& f) {
    io_routines::wrtmsg(162, function, {.S = {f.purpose(), f.bytes()}});
  } catch (const std::bad_alloc&) {
    io_routines::wrtmsg(163, function, {.S = {function}});
  } catch (const std::length_error&) {
    io_routines::wrtmsg(163, function, {.S = {function}});
  }
  if (ierr) *ierr = 1;
}

}  // namespace memory_failure
