// Reading optimization schedules: the schedule file (read_schedule) and the
// table reader it shares with the schedule library (rdsch_io).
//
// A schedule file is a header (every line up to and including the first one
// that starts with "-"), then one step per line up to a line holding "#"
// alone or the end of the file. A step line holds blank-separated numbers,
// read up to the first word that is not a number: the step number
// (ignored), the optimizer code and the upper end of the residue range
// (rounded to the nearest integer, halves away from zero; the lower end is
// 0), then one scaling factor per physical restraint group; missing factors
// are 1.0 (message 222), at most nphycns factors are taken. Blank lines
// hold no step.
#pragma once

#include <string_view>

#include "exported/kor_file.h"

namespace memory_model {
struct schedule;
}

namespace read_schedule_module {

// Reads the table from the file's current line into s (mth, nrng and the
// scaln columns 1..count; nsch and isch are left alone), counting the steps
// in count. Errors (ierr 1): no "-" line (221), a 51st step (223; count
// stays 50), a step line of fewer than three numbers (947), the file layer's
// read error. s.scaln must have at least nphycns rows.
void rdsch_io(kor_file* fh, int& count, memory_model::schedule& s, int nphycns, int& ierr);

// Reads the schedule file into s and multiplies each step's factor of group
// g by factors[g - 1]. Any failure leaves s as it was. isch is not touched.
void read_schedule(std::string_view file, memory_model::schedule& s, int nphycns, const float* factors, int& ierr);

// The schedule's table before a read: a copy to read into, committed by
// commit_schedule (the steps 1..count and nsch).
void copy_schedule(const memory_model::schedule& from, memory_model::schedule& to);
void commit_schedule(const memory_model::schedule& from, int count, int nsch, memory_model::schedule& to);

}  // namespace read_schedule_module
