// Sequence comparison of an alignment.
#include "commands/seqdb/sequence_comparison_module.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_libraries.h"
#include "routines/comparison/compare_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace sequence_comparison_module {

namespace {

// Scores an alignment twice with one residue-type matrix, first by pair of entries and then by
// position. Both passes look up types through type_at and scores through element, and leave out
// pairs with too many gaps through ngap, so they count by the same rule. The pair scores are
// logged and filed first; the position pass then writes a row per position and sets B-iso values
// as it goes.
constexpr std::string_view kRoutine = "sequence_comparison";

// The residue type of entry j at position p, the gap type where it has none.
int type_at(const alignment& aln, int p, int j, int gap) {
  const int r = aln.ialn(p, j);
  return r > 0 ? aln.seq(j).irestyp(r) : gap;
}

// A matrix entry; a type outside the matrix scores 0.
float element(const std::vector<float>& m, int mdim, int a, int b) {
  if (a < 1 || b < 1 || a > mdim || b > mdim) return 0.0f;
  // Stored by columns with 1-based types: with mdim 21, types 2 and 3 read index 1 + 21 x 2 = 43.
  return m[static_cast<size_t>(a - 1) + static_cast<size_t>(mdim) * (b - 1)];
}

// Averages over the counted positions, not over naln: scores 4 and 2 plus one skipped position
// give 6 / 2 = 3. With no counted position the result is 0.
float pair_score(const alignment& aln, int ja, int jb, const std::vector<float>& m, int mdim, int allowed, int gap) {
  float sum = 0.0f;
  int count = 0;
  for (int p = 1; p <= aln.naln; ++p) {
    const int a = type_at(aln, p, ja, gap), b = type_at(aln, p, jb, gap);
    // The count runs from 0 to 2: allowed 0 keeps residue pairs only, 1 drops just gap against
    // gap, 2 keeps every position.
    if (ngap(a, b, gap) <= allowed) {
      sum += element(m, mdim, a, b);
      ++count;
    }
  }
  return sum / static_cast<float>(std::max(1, count));
}

}  // namespace

int ngap(int type1, int type2, int gap) { return (type1 == gap ? 1 : 0) + (type2 == gap ? 1 : 0); }

void sequence_comparison(std::string_view matrix_file, const alignment& aln, memory_coordinates::coordinates& cd,
                         int nres, int mdim, std::string_view comparison_file, std::string_view variability_file,
                         int allowed_gaps, const libraries& libs, int& ierr) {
  ierr = 0;
  compare_routines::require_alignment(aln, kRoutine, ierr);
  if (ierr) return;
  const int n = aln.nseq;
  const int gap = libs.igaptyp;
  // The labels: six characters of the code, "@" and the resolution.
  memory_alignment::alignment* labels = memory_alignment::new_alignment();
  labels->maxseq = n;
  alloc_routines::amaxalignment(*labels);
  labels->nseq = n;
  for (int j = 1; j <= n; ++j) {
    // The sign is dropped and the value capped because f3.1 has room for three characters: 12.0
    // becomes 9.9.
    const float r = std::min(std::fabs(aln.seq(j).resol), 9.9f);
    std::string l = format_routines::fformat("(a6,a,f3.1)", {aln.alnseq(j).code.view(), std::string_view("@"), r});
    l.erase(std::remove(l.begin(), l.end(), ' '), l.end());
    labels->alnseq(j).code = l;
  }
  // Until the labels are freed below, every return has to go through this.
  auto done = [&]() { memory_alignment::free_alignment(labels); };
  mdim = std::max(mdim, 1);
  std::vector<float> m(static_cast<size_t>(mdim) * mdim, 0.0f);
  float kind = 0.0f;
  rdlib_routines::rdrrwght(matrix_file, m.data(), mdim, kind, libs, ierr);
  if (ierr) return done();
  if (kind == 1.0f) {
    io_routines::wrtmsg(384, kRoutine);
    ierr = 1;
    return done();
  }
  std::vector<float> s(static_cast<size_t>(n) * n, 0.0f);
  // Half the matrix is computed, diagonal included, and mirrored; both halves hold the score with
  // entry i's type as the first matrix index.
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      const float v = pair_score(aln, i, j, m, mdim, allowed_gaps, gap);
      s[static_cast<size_t>(i - 1) + static_cast<size_t>(n) * (j - 1)] = v;
      s[static_cast<size_t>(j - 1) + static_cast<size_t>(n) * (i - 1)] = v;
    }
  compare_routines::writmat(*labels, s.data());
  file_routines::output_file fh;
  file_routines::openf_replace(fh, comparison_file, ierr);
  if (ierr) return done();
  compare_routines::writ3mat(fh, *labels, s.data());
  file_routines::closef_replace(fh, comparison_file, ierr);
  // Freed before the error test, so that both outcomes release the labels; nothing below uses
  // them.
  done();
  if (ierr) return;

  file_routines::openf_replace(fh, variability_file, ierr);
  if (ierr) return;
  std::vector<float> values;
  // One slot for each pair k < l, 6 for 4 entries; an entry is not paired with itself here.
  values.reserve(static_cast<size_t>(n) * (n - 1) / 2);
  for (int p = 1; p <= aln.naln; ++p) {
    values.clear();
    for (int k = 1; k < n; ++k)
      for (int l = k + 1; l <= n; ++l) {
        const int a = type_at(aln, p, k, gap), b = type_at(aln, p, l, gap);
        if (ngap(a, b, gap) <= allowed_gaps) values.push_back(element(m, mdim, a, b));
      }
    const int count = static_cast<int>(values.size());
    const float var = algebra_routines::rmsq5(values.data(), count);
    file_routines::writelinef(fh, format_routines::fformat("(i5,f8.2,i6)", {p, var, count}));
    const int r = aln.ialn(p, 1);
    // A gap in the first entry still gets its row in the file, but there is no residue to colour.
    if (r < 1) continue;
    if (r > nres) {
      io_routines::wrtmsg(384, kRoutine, {.I = {p, r, nres}, .S = {aln.alnseq(1).code.view()}});
      ierr = 1;
      // The close gets its own status variable, so the caller still sees ierr 1 whatever the close
      // does to it.
      int keep = 1;
      file_routines::closef_replace(fh, variability_file, keep);
      return;
    }
    const int last = atom_residue_routines::iatmr2(cd.iatmr1, nres, cd.natm, r);
    // Uses the unrounded variability: 12.5 sets 1.25 on each atom of residue r. Residues not
    // aligned to the first entry keep their earlier values.
    for (int a = cd.iatmr1(r); a <= last; ++a) cd.biso(a) = 0.1f * var;
  }
  file_routines::closef_replace(fh, variability_file, ierr);
  if (ierr) return;
  // The residue - gap score shown is that of the single type iglytyp; other types can score
  // differently against a gap.
  log_routines::logout(format_routines::fformat(
      "(a,2a,a,f8.2,a,f8.2,a,i8,2a,2a,a)",
      {std::string_view("\\n\\n\\nSEQCOMP: Sequence comparison : "),
       std::string_view("\\n         Residue-residue weights: "), kor::trim_both(matrix_file),
       std::string_view("\\n         Residue - gap score    : "), element(m, mdim, residues_common.iglytyp, gap),
       std::string_view("\\n         Gap - gap score        : "), element(m, mdim, gap, gap),
       std::string_view("\\n         Number of allowed gaps : "), allowed_gaps,
       std::string_view("\\n         Comparison matrix file : "), kor::trim_both(comparison_file),
       std::string_view("\\n         Variability file       : "), kor::trim_both(variability_file),
       std::string_view("\\n\\n")}));
}

}  // namespace sequence_comparison_module
