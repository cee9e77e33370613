/*
 * Aligns two blocks that share one alignment table and merges them in place. alnseq saves the
 * table, packs each block, obtains scores from residue types, profiles or a file, hands them to an
 * engine of dynprog_routines and spreads the packed blocks along the position pairs that come
 * back. The unnamed helpers prepare weights, types and profiles in the row layout that block_score
 * and distseq5 read. Once packing has begun the table is in a transient state, so error returns
 * from then on go through the fail lambda, which puts the snapshot back. Score matrices are
 * column-major, with positions of side 1 running fastest.
 */
#include "routines/pairwise/alnseq_routines.h"

#include <algorithm>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "exported/no_memory.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/pairwise/position_score_routines.h"
#include "routines/pairwise/seq_weight_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/text/string_routines.h"

namespace alnseq_routines {

void aln_snapshot::save(const alignment& aln, bool with_prof) {
  naln_ = aln.naln;
  nseq_ = aln.nseq;
  with_prof_ = with_prof && aln.prof.allocated();
  ialn_.resize(static_cast<size_t>(naln_) * nseq_);
  for (int j = 1; j <= nseq_; ++j)
    for (int k = 1; k <= naln_; ++k) ialn_[(k - 1) + static_cast<size_t>(naln_) * (j - 1)] = aln.ialn(k, j);
  if (with_prof_) {
    prof_.resize(static_cast<size_t>(naln_) * 4);
    for (int c = 1; c <= 4; ++c)
      for (int k = 1; k <= naln_; ++k) prof_[(k - 1) + static_cast<size_t>(naln_) * (c - 1)] = aln.prof(k, c);
  }
}

void aln_snapshot::restore(alignment& aln) const {
  aln.nseq = nseq_;
  aln.naln = naln_;
  // This is the present capacity, which can exceed the one at the save. Clearing the rows past the
  // saved length removes residue numbers that a longer, abandoned result left there; the capacity
  // itself is not shrunk.
  const int rows = aln.ialn.ub(1);
  for (int j = 1; j <= nseq_; ++j) {
    for (int k = 1; k <= naln_; ++k) aln.ialn(k, j) = ialn_[(k - 1) + static_cast<size_t>(naln_) * (j - 1)];
    for (int k = naln_ + 1; k <= rows; ++k) aln.ialn(k, j) = 0;
  }
  if (with_prof_)
    for (int c = 1; c <= 4; ++c)
      for (int k = 1; k <= naln_; ++k) aln.prof(k, c) = prof_[(k - 1) + static_cast<size_t>(naln_) * (c - 1)];
}

namespace {

constexpr int kTypes = 21;  // the 20 standard types and the gap

// The sequence weights of both blocks (1.0 each without weighting), logged
// one line per entry when computed.
void sequence_weights(const settings& s, const alignment& aln, int l1, int l2, std::vector<float>& w) {
  w.assign(static_cast<size_t>(aln.nseq), 1.0f);
  if (!s.sequence_weighting) return;
  const int ld = aln.ialn.ub(1);
  const memory_sequence::sequence* seq = &aln.seq(1);
  // Each block is weighted on its own over its packed length, and both calls fill the one array w,
  // so the weights of block 2 start at w[align_block].
  seq_weight_routines::seq_weight(seq, &aln.ialn(1, 1), ld, aln.nseq, 1, s.align_block, l1, w.data());
  seq_weight_routines::seq_weight(seq, &aln.ialn(1, 1), ld, aln.nseq, s.align_block + 1, aln.nseq, l2, w.data());
  for (int i = 1; i <= aln.nseq; ++i)
    log_routines::logout(format_routines::fformat(
        "(a,i6,a,g12.4)", {std::string_view("alnseq_sw___> Sequence weights "), i, std::string_view(":"), w[i - 1]}));
}

// The scoring types of the entries first..last at positions 1..npos,
// position by position (row i at t[(i - 1) * n]).
std::vector<int32_t> type_rows(const alignment& aln, int first, int last, int npos, int igaptyp) {
  const int n = last - first + 1;
  std::vector<int32_t> t(static_cast<size_t>(npos) * n);
  if (npos < 1) return t;
  for (int k = first; k <= last; ++k) {
    const memory_sequence::sequence& seq = aln.seq(k);
    const int32_t* col = &aln.ialn(1, k);
    int32_t* out = t.data() + (k - first);
    // The entries of one position lie side by side, so block_score can take a pointer to a row:
    // with n = 3, position 2 of the second entry goes to t[4].
    for (int i = 0; i < npos; ++i) out[static_cast<size_t>(i) * n] = position_score_routines::scoring_type(seq, col[i], igaptyp);
  }
  return t;
}

// The profile of entries first..last, position by position (20 values each).
std::vector<float> profile_rows(const alignment& aln, int first, int last, int npos, const std::vector<float>& w,
                                float pcount) {
  const int ld = aln.ialn.ub(1);
  std::vector<float> prf(static_cast<size_t>(ld) * 20);
  seq_weight_routines::seq_profile(&aln.seq(1), &aln.ialn(1, 1), ld, aln.nseq, first, last, npos, w.data(), pcount,
                                   prf.data(), true);
  std::vector<float> rows(static_cast<size_t>(npos) * 20);
  // Transposes the column-major result so that the 20 values of a position are contiguous: type 4
  // (from 0) at position 3 moves from prf[2 + 4 * ld] to rows[44].
  for (int i = 1; i <= npos; ++i)
    for (int t = 0; t < 20; ++t) rows[static_cast<size_t>(i - 1) * 20 + t] = prf[(i - 1) + static_cast<size_t>(ld) * t];
  return rows;
}

// Whether every scoring type lies within the residue-residue matrix.
bool in_matrix(const std::vector<int32_t>& t) {
  // Types are later used as unchecked indices into a 21 x 21 table, so one value outside the range
  // must send the whole alignment to the full matrix.
  return std::all_of(t.begin(), t.end(), [](int32_t x) { return x >= 1 && x <= kTypes; });
}

// The score of each residue type pair of two one-sequence blocks (weights
// w1 and w2) at pair[(b - 1) * kTypes + (a - 1)], a the type of side 1 and
// b that of side 2: the values of block_score of every pair.
void type_pairs(float w1, float w2, const std::vector<float>& rr, std::vector<float>& pair) {
  // Costs 441 calls of block_score whatever the lengths, against 90000 for two sequences of 300
  // positions. Each call passes a and b as blocks of one type.
  pair.resize(static_cast<size_t>(kTypes) * kTypes);
  for (int32_t b = 1; b <= kTypes; ++b)
    for (int32_t a = 1; a <= kTypes; ++a)
      pair[static_cast<size_t>(b - 1) * kTypes + (a - 1)] =
          position_score_routines::block_score(&a, 1, &b, 1, &w1, &w2, rr.data(), kTypes);
}

// The number of words of an option variable's chosen value.
int chosen_words(const optvar_routines::optvar& v) {
  int n = 0;
  bool in = false;
  for (char c : v.chosen.trimmed()) {
    const bool blank = c == ' ';
    if (!blank && !in) ++n;
    in = !blank;
  }
  return n;
}

}  // namespace

int alnseq(const settings& s, int& overhang, dynprog_routines::pair_table& idisp, float& score, alignment& aln,
           const libraries& libs, int& ierr, const gap_inputs* vargap, const float* offset, int offset_ld) {
  static constexpr std::string_view routine = "alnseq";
  ierr = 0;
  if (s.diagonal <= overhang) io_routines::wrtmsg(248, routine, {.I = {s.diagonal, overhang}});
  const int nb = s.align_block;
  // Both blocks need an entry, so with 5 entries the last valid align_block is 4. The table has
  // not changed yet, so plain returns suffice until the snapshot below.
  if (nb < 1 || nb >= aln.nseq) {
    io_routines::wrtmsg(69, routine, {.I = {nb, aln.nseq}});
    ierr = 1;
    return 0;
  }
  std::vector<float> rr(kTypes * kTypes, 0.0f);
  float sign = -1.0f;
  rdlib_routines::rdrrwght(s.rr_file, rr.data(), kTypes, sign, libs, ierr);
  if (ierr != 0) return 0;

  aln_snapshot before;
  before.save(aln);
  auto fail = [&]() {
    before.restore(aln);
    // Some callers have only logged a message, such as for a wrong number of words or mismatched
    // sizes; they still must report a non-zero ierr.
    if (ierr == 0) ierr = 1;
    return 0;
  };
  const int ld = aln.ialn.ub(1);
  int l1 = aln.naln, l2 = aln.naln;
  // Both lengths enter as the common length and return as the packed ones. Afterwards the same row
  // of the two blocks no longer means the same position, so each side must be indexed within its
  // own length.
  compare_routines::rm3empty(&aln.ialn(1, 1), ld, nb, l1);
  compare_routines::rm3empty(&aln.ialn(1, nb + 1), ld, aln.nseq - nb, l2);
  const int n1 = nb, n2 = aln.nseq - nb;

  int md = mode::block;
  std::vector<float> m;
  // Allocation waits until a branch needs it, so the lookup by type runs without l1 * l2 floats.
  // l1 and l2 are final here, and at uses l1 as the leading dimension.
  auto need_matrix = [&]() {
    no_memory::assign(m, static_cast<size_t>(l1) * l2, 0.0f, "the score matrix of the alignment");
  };
  // Blocks of one sequence each: the matrix holds the scores of residue
  // type pairs (the column of a position of side 2 is its type's column of
  // a profile of side 1), and the engine reads them by type unless the
  // matrix itself is needed.
  std::vector<float> pair;
  std::vector<int32_t> t1, t2;
  bool by_types = false;
  auto at = [&m, l1](int i, int j) -> float& { return m[(i - 1) + static_cast<size_t>(l1) * (j - 1)]; };
  auto add_offsets = [&]() {
    if (!offset) return;
    for (int j = 1; j <= l2; ++j)
      for (int i = 1; i <= l1; ++i) at(i, j) += offset[(i - 1) + static_cast<int64_t>(offset_ld) * (j - 1)];
  };
  if (!s.weights_in) {
    optvar_routines::optvar what;
    optvar_routines::read_optvar("BLOCK ALIGNMENT LAST PROFILE", s.align_what, what, "ALIGN_WHAT", false, false, ierr);
    if (ierr != 0) return fail();
    if (chosen_words(what) != 1) {
      io_routines::wrtmsg(63, routine, {.S = {"ALIGN_WHAT"}});
      return fail();
    }
    md = optvar_routines::num_optvar(what);
    const memory_sequence::sequence* seq = &aln.seq(1);
    const int32_t* tab = &aln.ialn(1, 1);
    std::vector<float> w;
    switch (md) {
      case mode::block: {
        sequence_weights(s, aln, l1, l2, w);
        t1 = type_rows(aln, 1, nb, l1, libs.igaptyp);
        t2 = type_rows(aln, nb + 1, aln.nseq, l2, libs.igaptyp);
        if (n1 == 1 && n2 == 1 && in_matrix(t1) && in_matrix(t2)) {
          type_pairs(w[0], w[static_cast<size_t>(nb)], rr, pair);
          by_types = true;
          // Each of these needs individual pairs rather than types: an offset differs by position,
          // the file holds the whole matrix, the variable-gap engine reads one, and suboptimal
          // iterations penalise single pairs.
          if (offset || s.weights_out || vargap || s.n_subopt > 1) {
            std::vector<float> by_type;
            std::vector<const float*> cols;
            dynprog_routines::type_columns({pair.data(), kTypes, t1.data(), t2.data()}, l1, l2, by_type, cols);
            need_matrix();
            for (int j = 1; j <= l2; ++j) std::copy_n(cols[static_cast<size_t>(j - 1)], l1, &at(1, j));
            by_types = false;
          }
          // If by_types is still true, offset is null and this returns before touching the empty
          // m.
          add_offsets();
          break;
        }
        need_matrix();
        for (int i = 1; i <= l1; ++i)
          for (int j = 1; j <= l2; ++j)
            at(i, j) = position_score_routines::block_score(&t1[static_cast<size_t>(i - 1) * n1], n1,
                                                            &t2[static_cast<size_t>(j - 1) * n2], n2, &w[0],
                                                            &w[static_cast<size_t>(nb)], rr.data(), kTypes);
        add_offsets();
        break;
      }
      case mode::alignment_mode:
        // Entry k of block 1 is scored against entry nb + k, so the counts must agree: 5 entries
        // with nb = 2 leave 3 on the other side and fail.
        if (n1 != n2) {
          io_routines::wrtmsg(235, routine, {.I = {nb, n2}});
          return fail();
        }
        need_matrix();
        for (int i = 1; i <= l1; ++i)
          for (int j = 1; j <= l2; ++j)
            at(i, j) = position_score_routines::distseq3(tab, ld, 1, nb, nb + 1, i, j, seq, rr.data(), kTypes, libs);
        break;
      case mode::last:
        need_matrix();
        for (int i = 1; i <= l1; ++i)
          for (int j = 1; j <= l2; ++j)
            at(i, j) = position_score_routines::distseq4(tab, ld, nb, aln.nseq, i, j, seq, rr.data(), kTypes, libs);
        break;
      default: {
        sequence_weights(s, aln, l1, l2, w);
        const auto p1 = profile_rows(aln, 1, nb, l1, w, s.profile_weight);
        const auto p2 = profile_rows(aln, nb + 1, aln.nseq, l2, w, s.profile_weight);
        need_matrix();
        for (int i = 1; i <= l1; ++i)
          for (int j = 1; j <= l2; ++j)
            at(i, j) = position_score_routines::distseq5(&p1[static_cast<size_t>(i - 1) * 20],
                                                         &p2[static_cast<size_t>(j - 1) * 20]);
        add_offsets();
        break;
      }
    }
  } else {
    optvar_routines::optvar type;
    optvar_routines::read_optvar("SIMILAR DISTANCE", s.weights_type, type, "WEIGHTS_TYPE", false, false, ierr);
    if (ierr != 0) return fail();
    // The engines minimise sign times the score, so -1 makes large values win (similarities) and 1
    // small ones (distances).
    sign = optvar_routines::have_opt(type, "SIMILAR") ? -1.0f : 1.0f;
    io_routines::wrtmsg(655, routine);
    need_matrix();
    int r = 0, c = 0;
    compare_routines::read_weights_from_file(s.weights_in_file, r, c, m.data(), l1, l2, ierr);
    if (ierr != 0) return fail();
    if (r != l1 || c != l2) {
      io_routines::wrtmsg(62, routine, {.I = {r, c, l1, l2}, .S = {kor::trim_right(s.weights_in_file)}});
      return fail();
    }
    add_offsets();
  }
  // Comes after the offsets, so the file holds scores that include them; reading it back with the
  // same offset adds them a second time.
  if (s.weights_out) {
    compare_routines::write_weights_to_file(s.weights_out_file, l1, l2, m.data(), l1, ierr);
    if (ierr != 0) return fail();
  }

  int naln = aln.naln;
  // m is empty when by_types is true, so that case must be caught before the last branch, which
  // reads m.
  if (vargap)
    dynprog_routines::align_vargp(m.data(), std::max(l1, 1), std::max(l2, 1), l1, l2, s.gap_open, s.gap_ext,
                                  s.gap_diag, score, idisp, 1, 2, naln, s.diagonal, sign, overhang,
                                  s.local_alignment, s.matrix_offset, vargap->gapdst, vargap->maximal_gap_length,
                                  s.n_subopt, s.subopt_offset, true, ierr);
  else if (by_types)
    dynprog_routines::align_lingp_types({pair.data(), kTypes, t1.data(), t2.data()}, l1, l2, s.gap_open, s.gap_ext,
                                        score, idisp, 1, 2, naln, s.diagonal, sign, overhang, s.local_alignment,
                                        s.matrix_offset, s.n_subopt, s.subopt_offset, true, ierr);
  else
    dynprog_routines::align_lingp(m.data(), l1, l2, s.gap_open, s.gap_ext, score, idisp, 1, 2, naln, s.diagonal, sign,
                                  overhang, s.local_alignment, s.matrix_offset, s.n_subopt, s.subopt_offset, true,
                                  ierr);
  if (ierr != 0) return fail();
  aln.naln = naln;
  // Capacity has to grow before disperse writes rows up to the new length, and the leading
  // dimension is read again below because the growth may change it.
  if (aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
  if (md == mode::alignment_mode) return md;

  const int ldn = aln.ialn.ub(1);
  // Column 1 of idisp gives a packed row of block 1, or 0 for a gap, so 1, 2, 0, 3 moves row 3 to
  // row 4 and leaves row 3 empty.
  compare_routines::disperse(&idisp(1, 1), &aln.ialn(1, 1), aln.naln, ldn, nb, l1, ierr);
  if (ierr == 0) compare_routines::disperse(&idisp(1, 2), &aln.ialn(1, nb + 1), aln.naln, ldn, n2, l2, ierr);
  if (ierr != 0) return fail();
  compare_routines::rstaln(aln, libs);
  return md;
}

}  // namespace alnseq_routines
