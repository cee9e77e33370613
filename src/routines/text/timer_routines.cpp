// Timer companions of the numerical code.
#include "routines/text/timer_routines.h"

#include "exported/dstr.h"

namespace timer_routines {

// Thin wrappers that hand the caller's handle to the kor_timer functions and keep no state here,
// so new_timer must fill a handle before the other calls use it.
void new_timer(kor_timer*& handle) { handle = kor_timer_new(); }
void free_timer(kor_timer*& handle) { kor_timer_free(handle); }
void timer_start(kor_timer*& handle) { kor_timer_start(handle); }
void timer_stop(kor_timer*& handle) { kor_timer_stop(handle); }
void timer_mark(kor_timer*& handle, double& incremental, double& total) {
  kor_timer_mark(handle, &incremental, &total);
}

float timer_counter(kor_timer*& handle) {
  double inc = 0.0, tot = 0.0;
  kor_timer_mark(handle, &inc, &tot);
  return static_cast<float>(tot);
}

void dattim(kor::ftext text) {
  char* now = kor_current_time_get();
  // The text must be filled before g_free releases the string.
  cstring_to_fortran(now, -1, text.s, text.len);
  g_free(now);
}

}  // namespace timer_routines
