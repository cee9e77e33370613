/*
 * Formats one row of the memory report and sends it to the run log; record_row and list_total in
 * the header both end here when the detail level is above 1.
 */
#include "memory/memory_report.h"

#include <string>

#include "exported/include/ftext.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"

namespace memory_report {

namespace {
std::string_view bare(std::string_view t) { return kor::trim_both(t); }
}  // namespace

void write_row(std::string_view label, char type, int lb, int ub, int64_t size, int64_t bytes) {
  const std::string_view letter(&type, 1);
  // The widths add up to 77 columns: 18 for label and letter, 13 for the bounds, 26 blanks and 20
  // for size and bytes.
  const std::string row = format_routines::fformat("(a15,1x,a1,1x,(i4,1x,i7,1x),26x,i9,1x,i10)",
                                                   {bare(label), letter, lb, ub, static_cast<long long>(size),
                                                    static_cast<long long>(bytes)});
  log_routines::logmemory(row);
}

}  // namespace memory_report
