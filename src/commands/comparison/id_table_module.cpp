/*
 * Computes one square table of pairwise identities and uses it twice. It is first printed with
 * counts above the diagonal and percentages below, then overwritten in place with symmetric
 * distances for the matrix file, so the log must be written before the conversion. Both writers
 * take their row names from a temporary alignment whose codes are the labels.
 */
#include "commands/comparison/id_table_module.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "memory/alloc_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace id_table_module {

namespace {

// The label of an entry: its code's first six characters, "@" and the
// resolution.
std::string label(const memory_alignment::alignment& aln, int i) {
  std::string code(aln.alnseq(i).code.view().substr(0, 6));
  const float resol = aln.seq(i).resol;
  if (resol < 0.0f) return code + "@n/a";
  // Three characters hold 9.9 at most, so a resolution of 12.5 is shown as 9.9.
  return format_routines::fformat("(a6,'@',f3.1)", {std::string_view(code), std::min(std::fabs(resol), 9.9f)});
}

// A temporary alignment that holds nothing but the labels as its codes.
struct labels {
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  explicit labels(const memory_alignment::alignment& from) {
    aln->maxseq = std::max(from.nseq, 1);
    alloc_routines::amaxalignment(*aln);
    aln->nseq = from.nseq;
    for (int i = 1; i <= from.nseq; ++i) aln->alnseq(i).code = label(from, i);
  }
  // Frees the temporary alignment on the early return after a failed open as well.
  ~labels() { memory_alignment::free_alignment(aln); }
  labels(const labels&) = delete;
  labels& operator=(const labels&) = delete;
};

}  // namespace

void id_table(const memory_alignment::alignment& aln, std::string_view file, int& ierr) {
  constexpr std::string_view routine = "id_table";
  ierr = 0;
  compare_routines::require_alignment(aln, routine, ierr);
  if (ierr != 0) return;
  const int n = aln.nseq;
  for (int i = 1; i <= n; ++i)
    if (aln.seq(i).nres < 1) {
      io_routines::wrtmsg(695, routine, {.S = {aln.alnseq(i).code.view()}});
      ierr = 1;
      return;
    }
  const labels lab(aln);
  std::vector<int32_t> table(static_cast<size_t>(n) * static_cast<size_t>(n));
  compare_routines::getidtable(aln, n, table.data());
  log_routines::logout(
      "\\nSequence identity comparison (ID_TABLE):\\n\\n   Diagonal       ... number of residues;\\n"
      "   Upper triangle ... number of identical residues;\\n"
      "   Lower triangle ... % sequence identity, id/min(length).\\n");
  compare_routines::writi2mat(*lab.aln, table.data());
  // Columns are stored one after another: with n = 3, entry (2, 3) lies at 1 + 3 * 2 = 7.
  auto at = [&](int i, int j) -> int32_t& { return table[static_cast<size_t>((i - 1) + n * (j - 1))]; };
  // The loop starts at 2, so the first diagonal element is cleared here.
  at(1, 1) = 0;
  for (int i = 2; i <= n; ++i) {
    for (int j = 1; j < i; ++j) {
      // Reads the percentage below the diagonal, then replaces the identity count above it: 40 %
      // identity gives 60 in both places.
      at(i, j) = 100 - at(i, j);
      at(j, i) = at(i, j);
    }
    at(i, i) = 0;
  }
  file_routines::output_file fh;
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  compare_routines::writi3mat(fh, *lab.aln, table.data());
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace id_table_module
