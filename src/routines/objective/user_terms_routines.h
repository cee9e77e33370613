// The evaluation of the front end's energy terms of an energy-data object
// (the list of exported/user_terms.h) for the objective function and its
// set-up.
#pragma once

#include "exported/user_terms.h"

namespace user_terms_routines {

// The largest cut-off of the terms whose physical type has a non-zero scale
// factor (only strictly larger cut-offs replace the running value, which
// starts at 0.0). A term whose type lies outside 1..nphycns counts as
// inactive.
float user_terms_get_cutoff(const void* list, const float* schedule_scale, int nphycns);

// The first term (in list order) whose physical type lies outside
// 1..nphycns: its 0-based position and type; -1 when every type is valid.
int user_terms_bad_type(const void* list, int nphycns, int& type);

// Evaluates the terms in list order for the n selected atoms inds[0..n-1]:
// energy := the sum of s * E over the terms, s = schedule_scale(type); a
// term whose factor is 0.0 is not called. With want_groups each s * E is also
// added to group_energies(type); with deriv, s times the term's derivatives
// is added to dvx, dvy, dvz at the selected atoms. The first non-zero status
// ends the evaluation and is returned (the earlier terms' additions stay).
// A term whose type lies outside 1..nphycns fails with catalogue message 913
// and status 1 before it is called. Derivative storage is kept between
// calls.
int user_terms_eval(void* list, void* model, bool deriv, const int* inds, int n, float& energy, float* dvx,
                    float* dvy, float* dvz, bool want_groups, float* group_energies, const float* schedule_scale,
                    int nphycns, energy_data* edat, void* libs);

}  // namespace user_terms_routines
