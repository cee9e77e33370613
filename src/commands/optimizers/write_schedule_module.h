// Writing a model's optimization schedule as a schedule file: the header
// line "# MTH NRNG" with the group numbers 1..nphycns ("%6d" each), a line of
// 6 nphycns + 11 dashes, then per step its number (columns 1-2), optimizer
// code (3-5), upper end of the residue range (6-10), a blank and each
// group's scaling factor ("%6.3f"). An integer too wide for its columns gets
// the columns it needs after one blank, so that every file written reads
// back; the lower end of the range is not written (it reads back as 0).
#pragma once

#include <string_view>

namespace memory_model {
struct schedule;
}

namespace write_schedule_module {

// Creates or replaces the file. A scaling factor that "%6.3f" would not
// write after a blank (below 0, 9.9995 or more, not a number) is refused
// before the file is opened: message 950, ierr 1; so is a step count above
// 50 (message 223).
void write_schedule(std::string_view file, const memory_model::schedule& s, int nphycns, int& ierr);

}  // namespace write_schedule_module
