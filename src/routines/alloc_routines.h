// Capacity raising of the data-model records and the routines that touch
// every list of live objects at once.
//
// amax<type>: each capacity of the record's count and capacity pairs takes
// the larger of itself and its count, exactly (never lower, no spare room);
// then the type's alloc routine grows the arrays keeping their contents, and,
// when the memory level of the run log is on, the memory report is written
// under the routine's own name. Callers that want spare room set the
// capacity before the call.
#pragma once

namespace alloc_routines {

// Empties the fifteen list heads of dynmem_common; once per process at
// start-up, before any object exists.
void nulalloc();
// The current value of the memory level's switch of the run log (0: off).
int log_memory();

}  // namespace alloc_routines
