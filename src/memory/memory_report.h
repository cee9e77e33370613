// Rows of the memory report and the measure of a list of live objects.
//
// Every row has one layout: the label (leading blanks removed, trailing
// blanks cut) right-aligned in 15 columns or cut to its first 15 characters,
// a blank, the type letter, a blank, the lower bound in 4 columns, a blank,
// the upper bound in 7 columns, a blank, 26 blanks, the size in 9 columns, a
// blank and the bytes in 10 columns; it goes to the run log at the memory
// level.
//
// The mem1<type> routines measure with detail level 0 all that they embed
// and write at most one row of their own, only at a detail level above 1:
//  - an embedded record: label, "s", 1, 1, its total, its total;
//  - a list of top-level objects: label, "s", 1, the number of objects, the
//    largest single-object total, the sum of the totals.
// Byte counts are 64-bit, so that totals beyond 2 GiB stay right.
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_report {

// Writes one row of the report.
void write_row(std::string_view label, char type, int lb, int ub, int64_t size, int64_t bytes);

// The row of an embedded record, written when level > 1; returns total.
inline int64_t record_row(std::string_view label, int level, int64_t total) {
  if (level > 1) write_row(label, 's', 1, 1, total, total);
  return total;
}

// Measures a list of top-level objects from its head along the next links:
// object_bytes(obj) gives one object's total. Writes the list row when
// level > 1 and returns the sum (0 for an empty list).
template <class T, class F>
int64_t list_total(const T* head, std::string_view label, int level, F&& object_bytes) {
  int64_t sum = 0;
  int64_t largest = 0;
  int count = 0;
  for (const T* o = head; o; o = o->next) {
    const int64_t b = object_bytes(*o);
    sum += b;
    if (b > largest) largest = b;
    ++count;
  }
  if (level > 1) write_row(label, 's', 1, count, largest, sum);
  return sum;
}

}  // namespace memory_report
