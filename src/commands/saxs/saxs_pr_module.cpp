#include "commands/saxs/saxs_pr_module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_saxsdata.h"
#include "routines/saxs/saxs_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace saxs_pr_module {

void saxs_pr(const memory_model::model& mdl, memory_saxsdata::saxsdata& sd, std::string_view file, int& ierr) {
  using format_routines::fformat;
  using log_routines::logout;
  using sv = std::string_view;
  ierr = 0;
  sv space = kor::trim_right(sv(sd.spaceflag, memory_saxsdata::SAXS_TEXT));
  if (space == "reciprocal") {
    io_routines::wrtmsg(134, "saxs_pr", {});
    ierr = 1;
    return;
  }
  if (space != "real") {
    logout(" \\nsaxs_intens: unrecognized spaceflag: " + std::string(space) + "\\n Bye, Bye... ");
    ierr = 1;
    return;
  }
  const int natm = mdl.cd.natm;
  saxs_routines::check_saxsdata(sd, natm, false, ierr);
  if (ierr != 0) return;
  saxs_routines::double_xyz c;
  c.set(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), natm);
  saxs_routines::saxs_computepr(sd, c.x.data(), c.y.data(), c.z.data(), natm, sd.nsaxsatm, sd.isaxsatm.data(), ierr);
  if (ierr != 0) return;

  constexpr sv r = "saxs_pr";
  const int n = sd.nr_exp;
  // Cleared: an array of the same size keeps its storage, and the points
  // that this P(r) does not reach are zero, not an earlier one's.
  memory_array::alloc1real8(sd.p_r_resamp, 1, n, false, r, "p_r_resamp");
  std::fill(sd.p_r_resamp.data(), sd.p_r_resamp.data() + n, 0.0);
  if (std::abs(sd.dr - sd.dr_exp) > double(0.001f)) {
    if (!sd.p_r_exp_read) {
      logout("saxs_pr: no experimental p_r read -");
      logout(" allocating p_r_exp and r_exp");
      memory_array::alloc1real8(sd.p_r_exp, 1, n, false, r, "p_r_exp");
      memory_array::alloc1real8(sd.r_exp, 1, n, false, r, "r_exp");
      for (int j = 1; j <= n; ++j) sd.r_exp(j) = (j - 1) * sd.dr_exp;
    }
    // The points of the experimental P(r), unless a set-up since has given
    // the data more points than it holds: then the set-up's grid, and the
    // experimental P(r) stays as it was read.
    std::vector<double> grid;
    const double* r_out = sd.r_exp.data();
    if (sd.r_exp.ub() < n) {
      for (int j = 1; j <= n; ++j) grid.push_back((j - 1) * sd.dr_exp);
      r_out = grid.data();
    }
    saxs_routines::saxs_resample_pr(sd, sd.dr_exp, n, sd.p_r_resamp.data(), r_out, ierr);
    if (ierr != 0) return;
  } else {
    // The steps agree: the fine bins as they are (as far as both grids go).
    sd.p_r_resamp(1) = 0.0;
    for (int j = 2; j <= std::min(n, sd.nr); ++j) sd.p_r_resamp(j) = sd.p_r(j);
  }

  if (kor::trim_right(file) == "None") return;
  file_routines::output_file fh;
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  auto line = [&](const std::string& t) { file_routines::writelinef(fh, kor::trim_right(t)); };
  line(fformat("(A1,1X,A6,F14.3,A11,F8.5)", {sv("#"), sv("r_max="), (n - 1) * sd.dr_exp, sv(" sample_dr="), sd.dr_exp}));
  for (int j = 1; j <= n; ++j) line(fformat("(F22.5,2X,F22.5)", {(j - 1.0) * sd.dr_exp, sd.p_r_resamp(j)}));
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace saxs_pr_module
