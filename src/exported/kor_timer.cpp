// CPU timers, time marks and the date-and-time text.
#include "exported/kor_timer.h"

#include <unistd.h>

#include <ctime>

namespace {

kor_timer* g_global_timer = nullptr;
char* g_job_start = nullptr;

// Seconds of user and system time since the reading, and a new reading.
// A failing times() call contributes nothing.
double elapsed_since_reading(kor_timer* t) {
  struct tms old = t->reading;
  if (times(&t->reading) == static_cast<clock_t>(-1)) {
    t->reading = old;
    return 0.0;
  }
  long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return 0.0;
  clock_t d = (t->reading.tms_utime - old.tms_utime) + (t->reading.tms_stime - old.tms_stime);
  if (t->reading.tms_utime < old.tms_utime || t->reading.tms_stime < old.tms_stime) {
    // The counts went back: this is a new process (a forked child), whose
    // own times began at 0. What the timer held was its parent's.
    t->incremental = 0.0;
    t->total = 0.0;
    d = t->reading.tms_utime + t->reading.tms_stime;
  }
  return static_cast<double>(static_cast<int>(d)) / static_cast<double>(ticks);
}

void accumulate(kor_timer* t) {
  double e = elapsed_since_reading(t);
  t->incremental += e;
  t->total += e;
}

}  // namespace

extern "C" {

kor_timer* kor_timer_new(void) { return static_cast<kor_timer*>(g_malloc0(sizeof(kor_timer))); }

void kor_timer_free(kor_timer* timer) { g_free(timer); }

void kor_timer_start(kor_timer* timer) {
  if (!timer) return;
  if (!timer->running) {
    timer->running = 1;
    if (times(&timer->reading) == static_cast<clock_t>(-1)) timer->reading = {};
  } else {
    timer->incremental = 0.0;
  }
}

void kor_timer_stop(kor_timer* timer) {
  if (!timer || !timer->running) return;
  accumulate(timer);
  timer->running = 0;
}

void kor_timer_mark(kor_timer* timer, double* incremental, double* total) {
  if (!timer) {
    if (incremental) *incremental = 0.0;
    if (total) *total = 0.0;
    return;
  }
  if (timer->running) accumulate(timer);
  if (total) *total = timer->total;
  if (incremental) *incremental = timer->incremental;
  timer->incremental = 0.0;
}

char* kor_current_time_get(void) {
  time_t now = std::time(nullptr);
  struct tm local;
  char buf[64];
  if (now == static_cast<time_t>(-1) || !localtime_r(&now, &local) ||
      std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &local) == 0)
    return g_strdup("Unknown");
  return g_strdup(buf);
}

// Before start-up or after shut-down there is no global timer: the times
// are written as 0.00 and the starting time as "Unknown".
void kor_time_mark(void) {
  char* now = kor_current_time_get();
  double inc = 0.0, tot = 0.0;
  kor_timer_mark(g_global_timer, &inc, &tot);
  kor_logout("time_mark___> Total, incremental CPU time [sec]: %10.2f %10.2f\n", tot, inc);
  kor_logout("time_mark___> Starting, current date and time  : %s  %s", g_job_start ? g_job_start : "Unknown",
             now);
  g_free(now);
}

}  // extern "C"

void init_global_timers() {
  g_free(g_job_start);
  g_job_start = kor_current_time_get();
  kor_timer_free(g_global_timer);
  g_global_timer = kor_timer_new();
  kor_timer_start(g_global_timer);
}

void close_global_timers() {
  if (!g_global_timer) return;
  char* now = kor_current_time_get();
  double inc = 0.0, tot = 0.0;
  kor_timer_mark(g_global_timer, &inc, &tot);
  kor_lognote(
      "Starting time                                            : %s\n"
      "Closing time                                             : %s",
      g_job_start ? g_job_start : "Unknown", now);
  kor_logout("Total CPU time [seconds]                                 : %10.2f", tot);
  g_free(now);
  g_free(g_job_start);
  g_job_start = nullptr;
  kor_timer_free(g_global_timer);
  g_global_timer = nullptr;
}

const char* kor_job_start_time() { return g_job_start; }
