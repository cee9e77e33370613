// Entry routines of optimization schedules: the handle of a model's
// schedule, the residue range, check and optimizer code of its current step,
// and the older script's commands that read, build and write it.
#include <algorithm>
#include <string>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/optimizers/make_schedule_module.h"
#include "commands/optimizers/read_schedule_module.h"
#include "commands/optimizers/write_schedule_module.h"
#include "common/restr_common.h"
#include "common/sched_common.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace {

memory_model::schedule& sched_of(void* s) { return *static_cast<memory_model::schedule*>(s); }

using entry_args::text_of;

}  // namespace

// The handle points at the schedule held inside the model itself, so it stays valid only as long
// as the model does and must not be freed on its own.
void* kor_model_schedule_pt_f(void* mdl) { return &static_cast<memory_model::model*>(mdl)->sched; }

// Fills the two ends of a residue range independently: an end that the caller defined is copied
// through, an undefined one is taken from the current step. With an undefined first bound and 50
// as the last, first becomes nrng[isch - 1][0] and last becomes 50.
void kor_schedule_update_f(void* sched_, const int* residue_range, int* first, int* last, int& ierr) {
  auto& s = sched_of(sched_);
  ierr = 0;
  if (!entry_args::given(residue_range, "update_schedule", "bounds of the residue range", ierr) ||
      !entry_args::given(first, "update_schedule", "places for the first residue", ierr) ||
      !entry_args::given(last, "update_schedule", "places for the last residue", ierr))
    return;
  for (int k = 0; k < 2; ++k) {
    int* out = k == 0 ? first : last;
    if (!algebra_routines::undefined_i(residue_range[k])) {
      *out = residue_range[k];
      continue;
    }
    // Reached only for an undefined bound, so a range given in full needs no steps in the
    // schedule. The check has to precede the table look-up because it puts isch back in range, and
    // isch - 1 is the index. If it fails for the second bound, first has already been written.
    check_routines::chk_schedule(s.isch, s.nsch, "update_schedule", ierr);
    if (ierr != 0) return;
    *out = s.nrng[s.isch - 1][k];
  }
}

void kor_schedule_check_f(void* sched_, int& ierr) {
  auto& s = sched_of(sched_);
  check_routines::chk_schedule(s.isch, s.nsch, "check_schedule_f", ierr);
}

// The code of the current step, which is put back in range first (message
// 451); 0 for a schedule without steps (message 452).
int kor_schedule_optimizer_get_f(void* sched_) {
  auto& s = sched_of(sched_);
  int ierr = 0;
  check_routines::chk_schedule(s.isch, s.nsch, "kor_schedule_optimizer_get_f", ierr);
  // The second test keeps isch - 1 below MAXSCH before it is used as an index into mth.
  if (ierr != 0 || s.isch > memory_model::MAXSCH) return 0;
  return s.mth[s.isch - 1];
}

// Replaces the model's schedule with one read from a file. The scaling factors arrive as a bare
// pointer, so their count is checked separately before the reader uses them.
void kor_top_read_schedule_f(void* mdl_, const char* file, const float* schedule_scale, const int& n_schedule_scale,
                             int& ierr, int file_len) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  if (!entry_args::given(schedule_scale, "read_schedule_f", "scaling factors", ierr)) return;
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "read_schedule_f", ierr);
  if (ierr != 0) return;
  read_schedule_module::read_schedule(kor::trim_right(text_of(file, file_len)), mdl.sched, restr_common.nphycns,
                                      schedule_scale, ierr);
  // The current step stays within the new schedule, as after making one.
  if (ierr == 0) mdl.sched.isch = std::max(1, std::min(mdl.sched.isch, mdl.sched.nsch));
}

void kor_top_make_schedule_f(void* mdl_, const int& number, const int* residue_span_range,
                             const float* schedule_scale, const int& n_schedule_scale, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  if (!entry_args::given(residue_span_range, "make_schedule_f", "bounds of the residue span range", ierr) ||
      !entry_args::given(schedule_scale, "make_schedule_f", "scaling factors", ierr))
    return;
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "make_schedule_f", ierr);
  if (ierr != 0) return;
  // The model is checked before the residue span range is stored, so a refused call leaves mdl.rsr
  // as it was. Once stored, the range stays even if making the schedule then fails.
  atom_residue_routines::require_model(mdl, "make_schedule_f", ierr);
  if (ierr != 0) return;
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  auto& s = mdl.sched;
  // The library name comes from the shared sched_common, not from an argument, so it must be set
  // before this call.
  make_schedule_module::make_schedule(sched_common.schlib.trimmed(), number, s, restr_common.nphycns,
                                      mdl.seq.nres, schedule_scale, ierr);
  // The step survives a rebuild where it can: step 7 of a new schedule with 4 steps becomes 4,
  // while step 2 stays 2. With no steps the outer max still gives 1, because isch counts from 1.
  if (ierr == 0) s.isch = std::max(1, std::min(s.isch, s.nsch));
}

void kor_top_write_schedule_f(void* mdl_, const char* file, const char* directory, int& ierr, int file_len,
                              int directory_len) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  const std::string full = entry_args::prefixed_name(text_of(file, file_len), text_of(directory, directory_len));
  write_schedule_module::write_schedule(full, mdl.sched, restr_common.nphycns, ierr);
}
