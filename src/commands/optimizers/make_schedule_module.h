// A model's schedule from a section of the schedule library (SCHED_LIB).
//
// The library holds sections that begin at marker lines whose first nine
// characters are "#SCHEDULE"; columns 11-12 of the marker hold K, the number
// of final steps (an integer field, blanks ignored, all blank 0). Each
// section holds one schedule table in the schedule file's format
// (read_schedule_module), ended by a "#" line when another section follows.
// Anything outside the tables is not read.
#pragma once

#include <string_view>

namespace memory_model {
struct schedule;
}

namespace make_schedule_module {

// Reads section `section` (counted from 1) into s, then:
// - shortens it for a model of nres residues: the first step whose upper
//   range is above nres and is not 9999 becomes the last;
// - gives the last K steps (those from step 3 on) the factors of the last K
//   steps of the section, from the last backwards;
// - multiplies each step's factor of group g by factors[g - 1].
// isch is not touched. Errors leave s as it was: the file layer's, the table
// reader's (221, 223, 947), a marker whose columns 11-12 are not an integer
// (949), a library without that section (948).
void make_schedule(std::string_view library, int section, memory_model::schedule& s, int nphycns, int nres,
                   const float* factors, int& ierr);

}  // namespace make_schedule_module
