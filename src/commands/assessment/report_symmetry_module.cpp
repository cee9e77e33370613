/*
 * Compares the distances within copy A with the matching distances within copy B and logs the
 * pairs that differ too much. The heading is written first, then record_ok checks the whole
 * symmetry record, and only a record that passes is used to index the coordinates. Nothing in the
 * model or the record is changed.
 */
#include "commands/assessment/report_symmetry_module.h"

#include <cmath>
#include <string>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "common/io_routines.h"

namespace report_symmetry_module {

using namespace std::string_view_literals;

namespace {

// The record's entries and segments lie within the model and the record.
bool record_ok(const memory_model::model& mdl, const memory_symmetry::symmetry& s) {
  const int natm = mdl.cd.natmall;
  const int nent = s.natmsym;
  // The counts are tested against the array extents before an entry is read, because the loops
  // below index the arrays up to these counts.
  if (nent < 0 || nent > s.iatsym1.extent(1) || nent > s.iatsym2.extent(1) || nent > s.wghsym.extent(1) ||
      s.nsegsym < 0 || s.nsegsym > s.isegsym.extent(1)) {
    io_routines::wrtmsg(961, "report_symmetry", {.I = {s.nsegsym, nent, 1, nent}});
    return false;
  }
  for (int e = 1; e <= nent; ++e)
    for (int atom : {s.iatsym1(e), s.iatsym2(e)})
      if (atom < 1 || atom > natm) {
        io_routines::wrtmsg(960, "report_symmetry", {.I = {e, atom, natm}});
        return false;
      }
  // Starting from 0 forces the first segment to begin at entry 1 or later, and the strict increase
  // rules out empty segments. Starts 1, 5, 5 fail at g = 3.
  int previous = 0;
  for (int g = 1; g <= s.nsegsym; ++g) {
    int first = s.isegsym(g);
    if (first <= previous || first > nent) {
      io_routines::wrtmsg(961, "report_symmetry", {.I = {g, first, previous + 1, nent}});
      return false;
    }
    previous = first;
  }
  return true;
}

}  // namespace

void report_symmetry(const memory_model::model& mdl, const memory_symmetry::symmetry& sym, float cutoff) {
  std::string head = "\nreport__> Symmetry breaking contribution to -Ln[Molec.pdf]:\n";
  head += format_routines::fformat("(10x,a,f10.5)", {"All Diff larger than cutoff are reported: "sv, cutoff});
  head += "\n\n";
  head += format_routines::fformat("(4a6,6a8)",
                                   {"Atm1A"sv, "Atm2A"sv, "Atm1B"sv, "Atm2B"sv, "WghA"sv, "WghB"sv, "DistA"sv, "DistB"sv, "Diff"sv,
                                    "Term"sv});
  // The rule is as wide as the columns: 4 x 6 + 6 x 8 = 72.
  head += "\n" + std::string(72, '-');
  log_routines::logout(head);
  if (!record_ok(mdl, sym)) return;
  const float* x = mdl.cd.x.data();
  const float* y = mdl.cd.y.data();
  const float* z = mdl.cd.z.data();
  auto dist = [&](int a, int b) {
    return algebra_routines::dist1(x[a - 1], y[a - 1], z[a - 1], x[b - 1], y[b - 1], z[b - 1]);
  };
  std::string row;
  for (int g = 1; g <= sym.nsegsym; ++g) {
    const int first = sym.isegsym(g);
    // A segment ends just before the next one starts, the last at natmsym. Starts 1 and 4 with 6
    // entries give 1..3 and 4..6, three pairs each; a segment of one entry gives none.
    const int last = g < sym.nsegsym ? sym.isegsym(g + 1) - 1 : sym.natmsym;
    for (int i = first; i < last; ++i) {
      for (int j = i + 1; j <= last; ++j) {
        const float da = dist(sym.iatsym1(i), sym.iatsym1(j));
        const float db = dist(sym.iatsym2(i), sym.iatsym2(j));
        const float diff = da - db;
        // Written as a negated comparison so that a difference that is not a number is skipped
        // too. A difference equal to the cut-off is not reported.
        if (!(std::fabs(diff) > cutoff)) continue;
        const float wa = sym.wghsym(i), wb = sym.wghsym(j);
        // Weights 1 and 0.5 with distances 10 and 8 give 0.5 x 2 x 2 = 2.
        const float term = ((wa * wb) * diff) * diff;
        row.clear();
        format_routines::fformat_append(row, "(4i6,6f8.3)",
                                        std::initializer_list<format_routines::farg>{
                                            sym.iatsym1(i), sym.iatsym1(j), sym.iatsym2(i), sym.iatsym2(j), wa, wb,
                                            da, db, diff, term});
        log_routines::logout(row);
      }
    }
  }
}

}  // namespace report_symmetry_module
