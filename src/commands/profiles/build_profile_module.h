// Profile building: iterated search of a sequence database with the
// profile's PSSM. Each iteration scores every database sequence by local
// alignment against the PSSM, fits the background of score against log
// length, turns the scores into z-scores and E-values, and adds the
// sequences at or below the E-value cut-off that are not yet members: each
// is aligned again with traceback and placed into the profile's columns,
// with new columns for its insertions or without them.
//
// Integer units: the residue-residue matrix (a distance matrix first turned
// into similarities, largest - entry) is mapped linearly onto 0..1000,
// entry -> NINT(scale (entry - rmin)) with scale = 1000 / (rmax - rmin). The
// other settings follow the same map so that they keep their meaning: the
// gap values are scaled (NINT(scale gap); a positive gap value is refused,
// message 192, since a gap must never raise a score), the offset becomes
// NINT(scale (matrix_offset + rmin)) so that entry + offset is the scaled
// score entry + matrix_offset, and lambda, the natural-log odds per unit of
// the matrix file, becomes lambda / scale. With matrix_offset 0 the PSSM
// of a column of one residue type is the scaled matrix row.
#pragma once

#include <string_view>

#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"
#include "memory/memory_sequence_db.h"
#include "routines/profiles/profile_routines.h"

namespace build_profile_module {

using memory_libraries::libraries;
using memory_profile::profile;
using memory_sequence_db::sequence_db;
using profile_routines::pair_table;

// The best local score of the PSSM (lq rows, nsym columns, column-major)
// against the sequence of residue codes (1..nsym).
int gotoh_scoreonly(const int16_t* pssm, const int32_t* seq, int lq, int ls, int gap_open, int gap_ext, int nsym,
                    int offset);
// The same with traceback into ialn (profile position, residue; 0 a gap).
// Without a positive cell: message 251 and ierr 1.
void align_lingp_prof5(const int16_t* pssm, const int32_t* seq, int lq, int ls, int gap_open, int gap_ext, int& score,
                       pair_table& ialn, int& naln, int offset, int nsym, bool trace, int& ierr);

// Placing a hit (member m) into the residue table; -1 marks a column
// inserted during the iteration in the rows of earlier members.
bool is_seq_in_profile(const int32_t* list, int n, int i);
void count_gaps(const int32_t* column, int n, int& g);
void disperse6_en(profile& prf, int m, int& L, const int32_t* seq, int ls, pair_table& ialn, int& n,
                  const libraries& libs);
void disperse_profile(profile& prf, int& L, int m, const int32_t* seq, int ls, pair_table& ialn, int& n,
                      const libraries& libs);
void get_id_eqv(const profile& prf, int m, int L, const pair_table& ialn, int n, const libraries& libs, int& nid,
                int& neqv, float& fid);
void profile_convert(profile& prf, int nseq, int npos, const libraries& libs);

// The command. The gap penalties, matrix offset and iteration count are the
// profile's header values. A rejected z-score distribution (with
// check_distribution) ends the build with message 659 and ierr 1.
void build_profile(std::string_view rr_file, const sequence_db& sdb, profile& prf, float evalue_cutoff, float lambda,
                   bool check_distribution, bool write_scores, std::string_view scores_file, bool insert_gaps,
                   bool use_statistics, std::string_view pssm_weights_type, const libraries& libs, bool write_pssm,
                   std::string_view pssm_file, int& ierr);

}  // namespace build_profile_module
