/*
 * Turns a text profile of r, P(r) and an optional error into the experimental arrays of a data
 * set. The lines are parsed into a local list first, and the record is touched only once that list
 * is known to hold two points or more. The step of the grid is then derived from the stored end
 * points.
 */
#include "commands/saxs/saxs_pr_read_module.h"

#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_saxsdata.h"
#include "routines/saxs/saxs_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace saxs_pr_read_module {

void saxs_pr_read(memory_saxsdata::saxsdata& sd, kor_file* fh, int& ierr) {
  using log_routines::logout;
  using sv = std::string_view;
  ierr = 0;
  std::vector<saxs_routines::profile_point> pts;
  saxs_routines::read_profile_points(fh, pts, ierr);
  if (ierr != 0) return;
  const int n = static_cast<int>(pts.size());
  if (n < 2) {
    const std::string name(kor::trim_right(file_routines::get_filename(fh).view()));
    io_routines::wrtmsg(128, "saxs_pr_read", {.I = {n}, .S = {name}});
    ierr = 1;
    return;
  }
  if (n != sd.nr_exp) {
    logout(format_routines::fformat("(A,I6)", {sv("saxs_pr_read: nr_exp = "), n}));
    sd.nr_exp = n;
  }
  constexpr sv r = "saxs_pr_read";
  memory_array::alloc1real8(sd.p_r_exp, 1, n, false, r, "p_r_exp");
  memory_array::alloc1real8(sd.p_r_sig, 1, n, false, r, "p_r_sig");
  memory_array::alloc1real8(sd.r_exp, 1, n, false, r, "r_exp");
  if (pts[0].nfields < 3) logout("saxs_p_r_read: No experimental error specified");
  for (int k = 1; k <= n; ++k) {
    const saxs_routines::profile_point& p = pts[k - 1];
    sd.r_exp(k) = p.v[0];
    sd.p_r_exp(k) = p.v[1];
    sd.p_r_sig(k) = p.nfields >= 3 ? p.v[2] : 1.0;
  }
  sd.p_r_exp_read = true;
  // The mean spacing, taken from the end points alone: 51 points from 0 to 100 give 100 / 50 = 2.
  // The refusal of fewer than two points keeps the divisor at 1 or more.
  sd.dr_exp = (sd.r_exp(n) - sd.r_exp(1)) / (n - 1);
  logout(format_routines::fformat("(A,F8.5)", {sv("saxs_pr_read: dr_exp = "), sd.dr_exp}));
}

}  // namespace saxs_pr_read_module
