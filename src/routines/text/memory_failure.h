// The boundary of the library for failed allocations: every exported
// function runs its work under a handler that turns an allocation failure
// that climbed to it into the error flag and one catalogue message (162 with
// what the memory was for and the bytes asked for; 163 when the request's
// size is not known, as for a container's own growth). The host process goes
// on.
#pragma once

#include <string_view>
#include <utility>

namespace memory_failure {

// Called inside a catch (...) handler of an exported function: for a failed
// allocation writes the message under the function's name and sets *ierr to
// 1 (ierr may be null); any other exception is thrown on.
void caught(std::string_view function, int* ierr);

// Runs body() and returns its result; after a failed allocation, reported
// as caught() does, returns fallback.
template <class R, class F>
R guarded(std::string_view function, int* ierr, R fallback, F&& body) {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    caught(function, ierr);
  }
  return fallback;
}

template <class F>
void guarded(std::string_view function, int* ierr, F&& body) {
  try {
    std::forward<F>(body)();
  } catch (...) {
    caught(function, ierr);
  }
}

}  // namespace memory_failure
