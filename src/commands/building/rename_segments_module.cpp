/*
 * Relabels the segments of a model and renumbers their residues in two passes. The first pass only
 * checks the numbers and the second writes identifiers and numbers, so a refused number leaves the
 * model as it was. Both passes take the first number from the same lambda, which keeps the checked
 * and the written values equal.
 */
#include "commands/building/rename_segments_module.h"

#include <cstdio>
#include <string_view>

#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

namespace rename_segments_module {

void rename_segments(memory_model::model& mdl, const char* ids, int n_ids, const int* starts, int n_starts,
                     int& ierr, int id_len) {
  constexpr std::string_view routine = "rename_segments";
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0) return;
  if (n_ids < 0 || n_starts < 0) {
    io_routines::wrtmsg(840, routine, {.I = {n_ids < 0 ? n_ids : n_starts}, .S = {n_ids < 0 ? "segment identifiers" : "start numbers"}});
    ierr = 1;
    return;
  }
  if (id_len < 0) id_len = 0;
  // A null array counts as one of length zero: every identifier becomes blank, or every segment
  // falls back to its default start.
  if (!ids) n_ids = 0;
  if (!starts) n_starts = 0;
  const int nseg = mdl.seq.nseg;
  auto start_of = [&](int s) {
    return s <= n_starts && algebra_routines::defined_i(starts[s - 1]) ? starts[s - 1] : mdl.seq.iress1(s);
  };
  // Every new number must fit its four columns before anything changes.
  for (int s = 1; s <= nseg; ++s) {
    const int first = mdl.seq.iress1(s), last = mdl.seq.iress2(s);
    if (last < first) continue;
    // Numbers rise by one within a segment, so testing both ends covers all of them. A start of
    // 9990 with 20 residues ends at 10009 and is refused.
    for (const long number : {static_cast<long>(start_of(s)), static_cast<long>(start_of(s)) + (last - first)}) {
      if (number <= 9999 && number >= -999) continue;
      io_routines::wrtmsg(4, routine, {.S = {std::to_string(number), std::to_string(s)}});
      ierr = 1;
      return;
    }
  }
  if (n_ids < nseg) io_routines::wrtmsg(615, routine, {.I = {n_ids, nseg}});
  if (n_ids > nseg) io_routines::wrtmsg(616, routine, {.I = {n_ids, nseg}});
  for (int s = 1; s <= nseg; ++s) {
    // The identifiers lie end to end without separators: with id_len 5, identifier 3 is the
    // characters at offsets 10 to 14.
    if (s <= n_ids)
      mdl.seq.segid(s).assign(std::string_view(ids + static_cast<size_t>(s - 1) * id_len, static_cast<size_t>(id_len)));
    else
      mdl.seq.segid(s).blank();
    const int first = mdl.seq.iress1(s), last = mdl.seq.iress2(s);
    const int start = start_of(s);
    for (int r = first; r <= last; ++r) {
      char text[16];
      std::snprintf(text, sizeof text, "%4ld ", static_cast<long>(start) + (r - first));
      mdl.cd.resnum(r).assign(text);
    }
  }
}

}  // namespace rename_segments_module
