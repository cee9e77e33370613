// Entry routines of the profiles: creation and destruction, members' codes
// and entry types, the profile files, conversion from and to alignments,
// profile building and the profile-profile scan.
#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/profiles/aln_to_prof_module.h"
#include "commands/profiles/build_profile_module.h"
#include "commands/profiles/prof_to_aln_module.h"
#include "commands/profiles/profile_profile_scan_module.h"
#include "commands/profiles/read_profile_module.h"
#include "commands/profiles/write_profile_module.h"
#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"
#include "memory/memory_sequence_db.h"

// Creates a new object and keeps the front end's value in it.
void* kor_profile_new_f(void* const& frontend_ref) {
  memory_profile::profile* obj = memory_profile::new_profile();
  // Only the pointer value is stored. Nothing here looks at what it points to or takes ownership
  // of it.
  obj->frontend_ref = frontend_ref;
  return obj;
}

// The handle must not be used after this call.
void kor_profile_free_f(void* prf) { memory_profile::free_profile(static_cast<memory_profile::profile*>(prf)); }

namespace {
// Turns the untyped handle back into a profile. The cast checks nothing, so the pointer must be
// the non-null address of a profile object.
memory_profile::profile& as_prf(void* p) { return *static_cast<memory_profile::profile*>(p); }
// Gives read-only access to the libraries, which is why the routines below can pass them on only
// as const.
const memory_libraries::libraries& as_libs(void* p) { return *static_cast<memory_libraries::libraries*>(p); }
}  // namespace

// The caller's index counts from 0 and the array from 1, so i = 0 reads code(1), and with an upper
// bound of 10, i = 9 reads code(10). The limit handed to the range check is the array's own upper
// bound. A rejected index gives null.
char* kor_profile_code_get_f(void* prf_, const int& i) {
  memory_profile::profile& prf = as_prf(prf_);
  if (!entry_args::in_range(i, prf.code.ub(), "kor_profile_code_get_f")) return nullptr;
  return entry_args::new_trimmed(prf.code(i + 1).view());
}

// Uses the same shift from 0-based to 1-based index as the getter. A rejected index leaves the
// codes unchanged, and since there is no ierr argument the routine itself returns no status.
void kor_profile_code_set_f(void* prf_, const int& i, const char* code, int code_len) {
  memory_profile::profile& prf = as_prf(prf_);
  if (!entry_args::in_range(i, prf.code.ub(), "kor_profile_code_set_f")) return;
  prf.code(i + 1).assign(entry_args::text_of(code, code_len));
}

// Works like the code getter but takes its limit from the prottyp array, so the two arrays are
// checked independently of each other.
char* kor_profile_prottyp_get_f(void* prf_, const int& i) {
  memory_profile::profile& prf = as_prf(prf_);
  if (!entry_args::in_range(i, prf.prottyp.ub(), "kor_profile_prottyp_get_f")) return nullptr;
  return entry_args::new_trimmed(prf.prottyp(i + 1).view());
}

void kor_profile_prottyp_set_f(void* prf_, const int& i, const char* prottyp, int prottyp_len) {
  memory_profile::profile& prf = as_prf(prf_);
  if (!entry_args::in_range(i, prf.prottyp.ub(), "kor_profile_prottyp_set_f")) return;
  // Only the first character is kept, so "Sequence" is stored as "S". An empty text is allowed:
  // substr(0, 1) then gives an empty view rather than an error.
  prf.prottyp(i + 1).assign(entry_args::text_of(prottyp, prottyp_len).substr(0, 1));
}

void kor_profile_read_f(void* prf, void* libs, const char* file, const char* format, int& ierr, int file_len,
                        int format_len) {
  ierr = 0;
  // The reader wants a null-terminated name, which a string view does not promise, so the text is
  // copied into a string that lives until the read is over.
  const std::string name(entry_args::text_of(file, file_len));
  read_profile_module::read_profile(name.c_str(), as_prf(prf), entry_args::text_of(format, format_len), as_libs(libs),
                                    ierr);
}

void kor_profile_write_f(void* prf, void* libs, const char* file, const char* format, int& ierr, int file_len,
                         int format_len) {
  ierr = 0;
  // Unlike the reader, the writer takes the file name as a view, so no terminated copy is needed.
  write_profile_module::write_profile(entry_args::text_of(file, file_len), as_prf(prf),
                                      entry_args::text_of(format, format_len), as_libs(libs), ierr);
}

void kor_profile_from_aln_f(void* aln, void* prf, void* libs, int& ierr) {
  ierr = 0;
  // The target comes first in the call: the profile is filled from the alignment, the reverse of
  // this routine's own argument order.
  aln_to_prof_module::aln_to_prof(as_prf(prf), *static_cast<memory_alignment::alignment*>(aln), as_libs(libs), ierr);
}

void kor_profile_to_aln_f(void* prf, void* aln, void* libs, int& ierr) {
  ierr = 0;
  // Here too the target, now the alignment, comes first. The conversion takes no error flag, so
  // ierr is 0 whenever this routine returns.
  prof_to_aln_module::prof_to_aln(*static_cast<memory_alignment::alignment*>(aln), as_prf(prf), as_libs(libs));
}

// Part of the input travels inside the profile: the gap penalties, the matrix offset and the
// iteration count are not arguments of build_profile, so they must be stored in prf before the
// call. The E-value cutoff, lambda, the flags and the remaining texts are passed directly and are
// not stored here.
void kor_profile_build_f(void* prf_, void* sdb, void* libs, const float* gap_penalties_1d, const float& matrix_offset,
                         const char* rr_file, const int& n_prof_iterations, const float& evalue_cutoff,
                         const float& lambda, const int& check_distribution, const int& write_scores,
                         const char* scores_file, const int& insert_gaps, const int& use_statistics,
                         const char* pssm_weights_type, const int& write_pssm, const char* pssm_file, int& ierr,
                         int rr_file_len, int scores_file_len, int pssm_weights_type_len, int pssm_file_len) {
  ierr = 0;
  // This check comes before the first write to the profile, so a missing array leaves the earlier
  // settings as they were.
  if (!entry_args::given(gap_penalties_1d, "kor_profile_build_f", "GAP_PENALTIES_1D", ierr)) return;
  memory_profile::profile& prf = as_prf(prf_);
  const std::string_view rr = entry_args::text_of(rr_file, rr_file_len);
  // The settings go into the profile first: they stay even when the build
  // fails.
  prf.gap_penalties_1d[0] = gap_penalties_1d[0];
  prf.gap_penalties_1d[1] = gap_penalties_1d[1];
  prf.matrix_offset = matrix_offset;
  prf.n_prof_iterations = n_prof_iterations;
  // The matrix file name is used twice, stored in the profile here and passed to the build as rr
  // below. Both must come from the same text, or the profile would name a different file from the
  // one given to the build.
  cstring_assign_from_fortran(prf.rr_file, rr);
  build_profile_module::build_profile(rr, *static_cast<memory_sequence_db::sequence_db*>(sdb), prf, evalue_cutoff,
                                      lambda, check_distribution != 0, write_scores != 0,
                                      entry_args::text_of(scores_file, scores_file_len), insert_gaps != 0,
                                      use_statistics != 0, entry_args::text_of(pssm_weights_type, pssm_weights_type_len),
                                      as_libs(libs), write_pssm != 0, entry_args::text_of(pssm_file, pssm_file_len),
                                      ierr);
}

// As in the build, the matrix offset and gap penalties reach the scan only through the profile, so
// they are written into it first. They replace what an earlier build stored and stay after the
// scan: a profile built with an offset of -400 and scanned with -300 holds -300 afterwards. The
// iteration count is not touched.
void kor_profile_scan_f(void* prf_, void* pssmdb, void* libs, const char* profile_list_file,
                        const float& matrix_offset, const char* profile_format, const char* rr_file,
                        const float* gap_penalties_1d, const float& lambda, const float& evalue_cutoff,
                        const char* aln_prefix, const int& use_pssmdb, const int& write_alnprof,
                        const int& write_scores, const char* scores_file, const char* pssm_weights_type,
                        const int& write_summary, const char* summary_file, const float& score_offset,
                        const char* score_type, int& ierr, int profile_list_file_len, int profile_format_len,
                        int rr_file_len, int aln_prefix_len, int scores_file_len, int pssm_weights_type_len,
                        int summary_file_len, int score_type_len) {
  ierr = 0;
  // Nothing in the profile has changed yet at this point, so returning here keeps its old
  // settings.
  if (!entry_args::given(gap_penalties_1d, "kor_profile_scan_f", "GAP_PENALTIES_1D", ierr)) return;
  memory_profile::profile& prf = as_prf(prf_);
  const std::string_view rr = entry_args::text_of(rr_file, rr_file_len);
  prf.matrix_offset = matrix_offset;
  prf.gap_penalties_1d[0] = gap_penalties_1d[0];
  prf.gap_penalties_1d[1] = gap_penalties_1d[1];
  cstring_assign_from_fortran(prf.rr_file, rr);
  // pssmdb is dereferenced whatever use_pssmdb says, so the caller must pass a valid object even
  // when that flag is 0. The matrix file name is again both stored in the profile and passed as
  // rr, and the two have to agree.
  profile_profile_scan_module::profile_profile_scan(
      prf, entry_args::text_of(profile_list_file, profile_list_file_len),
      entry_args::text_of(profile_format, profile_format_len), rr, lambda, evalue_cutoff,
      entry_args::text_of(aln_prefix, aln_prefix_len), use_pssmdb != 0, write_alnprof != 0, write_scores != 0,
      entry_args::text_of(scores_file, scores_file_len), entry_args::text_of(pssm_weights_type, pssm_weights_type_len),
      write_summary != 0, entry_args::text_of(summary_file, summary_file_len),
      *static_cast<memory_pssmdbobj::pssmdbobj*>(pssmdb), score_offset,
      entry_args::text_of(score_type, score_type_len), as_libs(libs), ierr);
}
