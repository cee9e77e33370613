// Filtering sequence databases by identity groups.
#include "commands/seqdb/seqfilter_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands/seqdb/read_sequence_db_module.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_sequence_db.h"
#include "routines/pairwise/dynprog_routines.h"
#include "routines/seqdb/seqdb_routines.h"
#include "routines/text/file_routines.h"

namespace seqfilter_module {

namespace {

using seqdb_routines::kTypes;

// The founder's side of every alignment: for each residue type t the
// column of scores of the founder's residues against t, so that the
// position matrix of a pair is filled by whole columns.
struct founder_scores {
  int len = 0;
  std::vector<int32_t> types;
  std::vector<float> by_type;  // (len, 21)
  void set(const std::vector<int32_t>& t, int n, const std::vector<float>& rr) {
    len = n;
    types.assign(t.begin(), t.begin() + n);
    by_type.resize(static_cast<size_t>(n) * kTypes);
    for (int b = 1; b <= kTypes; ++b)
      for (int i = 0; i < n; ++i)
        by_type[static_cast<size_t>(b - 1) * n + i] = rr[static_cast<size_t>(types[i] - 1) + kTypes * (b - 1)];
  }
};

}  // namespace

float identity(int identical, int len1, int len2) {
  return 100.0f * static_cast<float>(identical) / static_cast<float>(std::max(1, std::min(len1, len2)));
}

void seqfilter(float gap_open, float gap_ext, float score_offset, std::string_view matrix_file, int id_cutoff,
               int max_length_diff, const sequence_db& sdb, std::string_view groups_file,
               std::string_view representatives_file, const libraries& libs, int& ierr) {
  static constexpr std::string_view routine = "seqfilter";
  ierr = 0;
  read_sequence_db_module::check_sequence_db(sdb, routine, ierr);
  if (ierr) return;
  seqdb_routines::rr_matrix rrm;
  float kind = 0.0f;
  seqdb_routines::read_matrix(matrix_file, rrm, kind, libs, ierr);
  if (ierr) return;
  // Integer scores, halves rounded away from zero.
  std::vector<float> rr(rrm.size());
  for (size_t k = 0; k < rr.size(); ++k) rr[k] = std::round(rrm[k]);
  const float go = std::round(gap_open), ge = std::round(gap_ext), off = std::round(score_offset);

  const int n = sdb.ndbseq;
  int longest = 1;
  for (int k = 1; k <= n; ++k) longest = std::max(longest, sdb.nseqdb(k));
  std::vector<int32_t> t1(static_cast<size_t>(longest)), t2(static_cast<size_t>(longest));
  auto types_of = [&](int k, std::vector<int32_t>& t) {
    seqdb_routines::matrix_types(&sdb.seqdb(std::max(sdb.iseqdb(k), 1)), sdb.nseqdb(k), t.data(), libs);
  };
  founder_scores founder;
  std::vector<float> pos;
  dynprog_routines::pair_table idisp;
  idisp.resize({1, 1}, {2 * longest, 2}, false, "seqfilter", "ialn");

  // The residue codes of each sequence counted by value: a pair can have no
  // more identical aligned pairs than the sum over the codes of the smaller
  // of its two counts, so a pair whose bound lies below the cut-off cannot
  // join and needs no alignment.
  std::vector<std::array<int32_t, 256>> counts(static_cast<size_t>(n) + 1);
  for (int k = 1; k <= n; ++k) {
    counts[static_cast<size_t>(k)].fill(0);
    for (int p = 0; p < sdb.nseqdb(k); ++p) ++counts[static_cast<size_t>(k)][static_cast<uint8_t>(sdb.seqdb(sdb.iseqdb(k) + p))];
  }
  auto bound = [&](int a, int b) {
    int s = 0;
    for (int t = 0; t < 256; ++t) s += std::min(counts[static_cast<size_t>(a)][t], counts[static_cast<size_t>(b)][t]);
    return s;
  };

  std::vector<int> placed(static_cast<size_t>(n) + 1, 0);
  std::vector<std::vector<int>> groups;
  int nplaced = 0;
  const float dfrac = static_cast<float>(max_length_diff) / 100.0f;
  for (int i = 1; i <= n; ++i) {
    if (placed[i]) continue;
    if (groups.size() % 100 == 0)
      log_routines::logout("PROGRESS: GROUPS = " + std::to_string(groups.size()) +
                           " NUM_CLUSTERED_SEQS = " + std::to_string(nplaced));
    // The founder is the group's first member whatever its alignment with
    // itself would give, so that no group is left without a member.
    groups.push_back({i});
    placed[i] = i;
    ++nplaced;
    const int li = sdb.nseqdb(i);
    types_of(i, t1);
    founder.set(t1, li, rr);
    for (int j = i + 1; j <= n; ++j) {
      if (placed[j]) continue;
      const int lj = sdb.nseqdb(j);
      const int d = std::abs(li - lj);
      const float s = static_cast<float>(std::max(1, std::min(li, lj)));
      if (!(d < max_length_diff || static_cast<float>(d) / s < dfrac)) continue;
      // A sequence without residues is identical to none: it stays in a
      // group of its own (the aligner would refuse it, and with it the
      // whole filter).
      if (li < 1 || lj < 1) continue;
      if (identity(bound(i, j), li, lj) < static_cast<float>(id_cutoff)) continue;
      types_of(j, t2);
      pos.resize(static_cast<size_t>(li) * lj);
      for (int q = 0; q < lj; ++q)
        std::copy_n(&founder.by_type[static_cast<size_t>(t2[q] - 1) * li], li, &pos[static_cast<size_t>(q) * li]);
      float score = 0.0f;
      int naln = 0, overhang = 0;
      dynprog_routines::align_lingp(pos.data(), li, lj, go, ge, score, idisp, 1, 2, naln, std::max(li, lj) + 1,
                                    -1.0f, overhang, true, off, 1, 0.0f, true, ierr);
      if (ierr) return;
      int same = 0;
      for (int k = 1; k <= naln; ++k) {
        const int a = idisp(k, 1), b = idisp(k, 2);
        if (a > 0 && b > 0 && sdb.seqdb(sdb.iseqdb(i) + a - 1) == sdb.seqdb(sdb.iseqdb(j) + b - 1)) ++same;
      }
      if (identity(same, li, lj) >= static_cast<float>(id_cutoff)) {
        groups.back().push_back(j);
        placed[j] = i;
        ++nplaced;
      }
    }
  }

  file_routines::output_file gf;
  file_routines::output_file rf;
  file_routines::openf_replace(gf, groups_file, ierr);
  if (ierr) return;
  file_routines::openf_replace(rf, representatives_file, ierr);
  if (ierr) {
    int keep = 1;
    file_routines::closef_replace(gf, groups_file, keep);
    return;
  }
  std::string line;
  for (const std::vector<int>& g : groups) {
    float best = 100.0f;
    int rep = g.front();
    for (int k : g) {
      const float r = sdb.resoldb(k);
      if (r > 0.0f && r < best) {
        best = r;
        rep = k;
      }
    }
    const std::string_view rep_code = kor::trim_right(sdb.codep(rep));
    line.assign(rep_code);
    line += " :";
    for (int k : g) {
      line += ' ';
      line += kor::trim_right(sdb.codep(k));
    }
    file_routines::writelinef(gf, line);
    file_routines::writelinef(rf, rep_code);
  }
  file_routines::closef_replace(gf, groups_file, ierr);
  if (ierr) {
    int keep = 1;
    file_routines::closef_replace(rf, representatives_file, keep);
    return;
  }
  file_routines::closef_replace(rf, representatives_file, ierr);
}

}  // namespace seqfilter_module
