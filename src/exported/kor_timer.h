// CPU timers and time marks: a timer adds up the user and system processor
// time of the process while it runs, keeping a total and an increment that
// each mark reads and resets. One global timer runs from start-up to
// shut-down, beside the job's starting date and time. The exported functions
// (kor_timer_*, kor_current_time_get, kor_time_mark) are declared in
// korvanel.h; timer_routines has the companions of the numerical code.
#pragma once

#include <sys/times.h>

#include "korvanel.h"

struct kor_timer {
  double incremental;  // seconds added since the last mark (or creation)
  double total;        // seconds added since creation
  int running;         // nonzero while the timer runs
  struct tms reading;  // process times at the last reading
};

// Start-up: records the job starting time, then creates and starts the
// global timer. Shut-down: writes the closing lines and releases both.
void init_global_timers();
void close_global_timers();
// The job starting time recorded at start-up, or null before start-up and
// after shut-down. Owned by the timers; not to be freed.
const char* kor_job_start_time();
