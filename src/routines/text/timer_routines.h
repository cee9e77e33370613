// The timer companions of the numerical code, which holds a timer in a
// handle variable, and the fixed-length date-and-time text.
#pragma once

#include "exported/kor_timer.h"
#include "exported/include/ftext.h"

namespace timer_routines {

void new_timer(kor_timer*& handle);
// Releases the timer; the handle keeps its value.
void free_timer(kor_timer*& handle);
void timer_start(kor_timer*& handle);
void timer_stop(kor_timer*& handle);
void timer_mark(kor_timer*& handle, double& incremental, double& total);
// Marks the timer (resetting its increment) and returns its total seconds.
float timer_counter(kor_timer*& handle);
// The current date and time "YYYY/MM/DD HH:MM:SS" (or "Unknown"), cut or
// blank-padded into the text.
void dattim(kor::ftext text);

}  // namespace timer_routines
