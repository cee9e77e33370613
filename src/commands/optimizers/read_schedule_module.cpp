/*
 * Reads a table of optimization steps from a text file and applies the caller's per-group factors
 * to it. read_schedule copies the present schedule into a work object, has rdsch_io fill that copy
 * from the open file, multiplies the scaling factors and hands the result to commit_schedule. The
 * caller's schedule is written in that last step alone, so an error on the way leaves it
 * unchanged.
 */
#include "commands/optimizers/read_schedule_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "exported/include/ftext.h"
#include "memory/include/scratch.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace read_schedule_module {

namespace {

using memory_model::MAXSCH;

// The nearest integer, halves away from zero, held within the integers.
int nearest(float v) {
  // Below 2^31 - 1, so that whatever passes the test fits an int after lround; the negated
  // comparison also sends NaN into the branch, where it becomes 0. For example 2.5 gives 3, -2.5
  // gives -3 and 3.0e9 the largest int.
  constexpr float lim = 2.0e9f;
  if (!(std::fabs(v) < lim)) return std::isnan(v) ? 0 : (v > 0.0f ? std::numeric_limits<int>::max()
                                                                     : std::numeric_limits<int>::min());
  return static_cast<int>(std::lround(v));
}

// "#" in column 1 and nothing else but blanks.
bool table_end(std::string_view line) { return kor::trim_right(line) == "#"; }

}  // namespace

void rdsch_io(kor_file* fh, int& count, memory_model::schedule& s, int nphycns, int& ierr) {
  ierr = 0;
  // A line of 512 characters holds at most 256 words: room for every number
  // of a line, of which the first nphycns + 3 are taken.
  static kor::scratch<float> store;
  const size_t room = std::max<size_t>(static_cast<size_t>(nphycns) + 3, 256);
  float* values = store.get(room);
  kor::fchar<512> line;
  bool eof = false;
  for (;;) {
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr != 0) return;
    if (eof) {
      io_routines::wrtmsg(221, "rdsch_io");
      ierr = 1;
      return;
    }
    if (line.s[0] == '-') break;
  }
  count = 0;
  for (;;) {
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr != 0 || eof || table_end(line.view())) return;
    if (kor::trim_right(line.view()).empty()) continue;  // a blank line holds no step
    // Tested before the increment, so that count - 1 stays a valid index into mth and nrng.
    if (count == MAXSCH) {
      io_routines::wrtmsg(223, "rdsch_io", {.I = {count + 1, MAXSCH}, .S = {"MAXSCH"}});
      ierr = 1;
      return;
    }
    count += 1;
    int k = 0, status = 0;
    string_routines::str_rn2(line.view(), std::span<float>(values, room), k, status);
    // With nphycns 2, the line "1 3 5 0.5" gives k = 4: group 1 takes 0.5, and since k - 3 = 1 is
    // below 2, group 2 gets 1.0 with message 222.
    k = std::min(k, nphycns + 3);
    if (k < 3) {
      io_routines::wrtmsg(947, "rdsch_io", {.I = {count, k}});
      ierr = 1;
      return;
    }
    s.mth[count - 1] = nearest(values[1]);
    s.nrng[count - 1][0] = 0;
    s.nrng[count - 1][1] = nearest(values[2]);
    for (int g = 1; g <= k - 3; ++g) s.scaln(g, count) = values[g + 2];
    if (k - 3 < nphycns) {
      io_routines::wrtmsg(222, "rdsch_io", {.I = {count}});
      for (int g = k - 2; g <= nphycns; ++g) s.scaln(g, count) = 1.0f;
    }
  }
}

void copy_schedule(const memory_model::schedule& from, memory_model::schedule& to) {
  std::memcpy(to.mth, from.mth, sizeof from.mth);
  std::memcpy(to.nrng, from.nrng, sizeof from.nrng);
  to.nsch = from.nsch;
  to.isch = from.isch;
  // The target gets the same bounds as the source, which the flat copy below relies on to keep
  // each factor at its (group, step) place.
  memory_array::alloc2real(to.scaln, from.scaln.lb(1), from.scaln.ub(1), from.scaln.lb(2), from.scaln.ub(2), false,
                           "copy_schedule", "scaln");
  std::memcpy(to.scaln.data(), from.scaln.data(), from.scaln.size() * sizeof(float));
}

// from needs at least as many rows as to. Steps past count keep their old values in to, and isch
// is not copied.
void commit_schedule(const memory_model::schedule& from, int count, int nsch, memory_model::schedule& to) {
  const int rows = to.scaln.extent(1);
  for (int i = 1; i <= count; ++i) {
    to.mth[i - 1] = from.mth[i - 1];
    to.nrng[i - 1][0] = from.nrng[i - 1][0];
    to.nrng[i - 1][1] = from.nrng[i - 1][1];
    for (int g = 1; g <= rows; ++g) to.scaln(g, i) = from.scaln(g, i);
  }
  to.nsch = nsch;
}

void read_schedule(std::string_view file, memory_model::schedule& s, int nphycns, const float* factors, int& ierr) {
  ierr = 0;
  if (nphycns > s.scaln.extent(1)) {
    io_routines::wrtmsg(223, "read_schedule", {.I = {nphycns, s.scaln.extent(1)}, .S = {"scaln"}});
    ierr = 1;
    return;
  }
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  memory_model::schedule work;
  copy_schedule(s, work);
  int count = 0;
  rdsch_io(fh, count, work, nphycns, ierr);
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  // A factor that was missing in the file is 1.0 here and so ends up as factors[g - 1] itself.
  for (int i = 1; i <= count; ++i)
    for (int g = 1; g <= nphycns; ++g) work.scaln(g, i) = factors[g - 1] * work.scaln(g, i);
  commit_schedule(work, count, count, s);
}

}  // namespace read_schedule_module
