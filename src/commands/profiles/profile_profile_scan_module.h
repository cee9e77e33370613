// The profile-profile scan: a query profile against every profile of a list
// file, scored through a position-position matrix (correlation z-scores of
// PSSM rows, SCORE_TYPE CCMAT, or the other profile's PSSM value at the
// query's consensus residue, the other words), by score only against a
// PSSM database made from the same list (then judged by the score
// statistics) or by local alignment of every listed profile. Each hit is
// aligned with the query, merged with it into an aligned profile, and
// reported in the run log, the summary file and its own profile file.
//
// Matrices: the query's (npos x 21) and the other profile's (rows x nsym,
// leading dimension its row count) are 16-bit, column-major; only columns
// 1..20 enter. The position-position matrix C(i, j) has leading dimension
// m, the query's length.
#pragma once

#include <string_view>

#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"
#include "routines/profiles/profile_routines.h"
#include "routines/text/optvar_routines.h"
#include "exported/kor_timer.h"

namespace profile_profile_scan_module {

using memory_libraries::libraries;
using memory_profile::profile;
using memory_pssmdbobj::pssmdbobj;
using optvar_routines::optvar;
using profile_routines::pair_table;

// The correlation of row ia of a (leading dimension lda) and row ib of b.
float corrcoeff(const int16_t* a, int lda, int ia, float mean_a, const int16_t* b, int ldb, int ib, float mean_b,
                int nsym);
// 250 times the z-score, over the m x n pairs, of the correlation of the
// two positions' values (0 where a row or the whole set has no spread).
void get_ccmat(int m, const int16_t* a, int n, const int16_t* b, int ldb, int nsym, int16_t* c);
// C(i, j) = b(j, consensus type of query position i) (a row of zeros for a
// position without a positive value).
void get_consensus_mat(int m, const int16_t* a, int n, const int16_t* b, int ldb, int nsym, int16_t* c);
int gotoh_prfprf_scoreonly(const int16_t* c, int m, int n, int gap_open, int gap_ext, int offset);
void swaln_prfprf_full(const int16_t* c, int m, int n, int gap_open, int gap_ext, int& score, pair_table& ialn,
                       int& naln, int offset, bool trace, int& ierr);
void profile_profile_aln(int m, const int16_t* a, int n, const int16_t* b, int gap_open, int gap_ext, int offset,
                         const optvar& score_type, pair_table& ialn, int& naln, int& score, int& ierr);
void get_scores_pssmdb(int m, const int16_t* a, const pssmdbobj& db, int gap_open, int gap_ext, int offset,
                       int32_t* lengths, float* scores, const optvar& score_type, kor_timer* timers[3]);
void process_scores(const float* score, const int32_t* prflen, int n, double* zscore, double* e_value, int& ierr);

// The aligned profile of query and hit (capacities set by the caller).
void create_alnprof(const profile& query, const profile& hit, const pair_table& ialn, int naln, profile& out,
                    const libraries& libs);
void get_seqid(const profile& out, const pair_table& ialn, int naln, int m1, int m2, const libraries& libs,
               float& identity, int& neqv);

void profile_profile_scan(const profile& prf, std::string_view profile_list_file, std::string_view profile_format,
                          std::string_view rr_file, float lambda, float evalue_cutoff, std::string_view aln_prefix,
                          bool use_pssmdb, bool write_alnprof, bool write_scores, std::string_view scores_file,
                          std::string_view pssm_weights_type, bool write_summary, std::string_view summary_file,
                          const pssmdbobj& pssmdb, float score_offset, std::string_view score_type,
                          const libraries& libs, int& ierr);

}  // namespace profile_profile_scan_module
