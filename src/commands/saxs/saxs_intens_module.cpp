/*
 * Computes a model's SAXS profile for one data set and writes it as a table, with the measured
 * profile beside it when fit is true. The checks and the profile come before the file is opened,
 * so a failure there leaves the output untouched. The profile stays in sd, and a fit also replaces
 * sd.scale.
 */
#include "commands/saxs/saxs_intens_module.h"

#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "memory/memory_model.h"
#include "memory/memory_saxsdata.h"
#include "routines/saxs/saxs_routines.h"
#include "routines/text/file_routines.h"

namespace saxs_intens_module {

void saxs_intens(const memory_model::model& mdl, memory_saxsdata::saxsdata& sd, std::string_view file, bool fit,
                 int& ierr) {
  using format_routines::fformat;
  using sv = std::string_view;
  ierr = 0;
  const int natm = mdl.cd.natm;
  saxs_routines::check_saxsdata(sd, natm, fit, ierr);
  if (ierr != 0) return;
  saxs_routines::double_xyz c;
  c.set(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), natm);
  saxs_routines::model_profile(sd, c.x.data(), c.y.data(), c.z.data(), natm, "saxs_intens", ierr);
  if (ierr != 0) return;

  file_routines::output_file fh;
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  auto line = [&](const std::string& t) { file_routines::writelinef(fh, kor::trim_right(t)); };
  line(fformat("(A1,1X,A7,I7,A10,F14.7)", {sv("#"), sv("nmesh="), sd.ns, sv("meshdens="), sd.ds}));
  if (!fit) {
    for (int i = 1; i <= sd.ns; ++i) line(fformat("(2F22.5)", {sd.s(i), sd.intensity(i)}));
  } else {
    int i_low = 0, i_hi = 0;
    saxs_routines::saxs_bandpass2i(sd, i_low, i_hi);
    std::vector<double> g(static_cast<size_t>(sd.ns), 0.0);
    double gsum = 0.0;
    // Only points inside the band get a weight, the square of w_s; the others stay 0 yet still
    // appear in the table.
    for (int i = i_low; i <= i_hi; ++i) {
      g[static_cast<size_t>(i - 1)] = sd.w_s(i) * sd.w_s(i);
      gsum += g[static_cast<size_t>(i - 1)];
    }
    sd.scale = saxs_routines::saxs_scale(sd, g.data(), gsum, i_low, i_hi);
    for (int i = 1; i <= sd.ns; ++i) {
      // The offset shifts the measured value, not the model's: 10.0 with offset 0.5 is written as
      // 10.5.
      double e = sd.use_offset ? sd.int_exp(i) + sd.offset : sd.int_exp(i);
      line(fformat("(F7.4,2X,F22.5,2X,F22.5)", {sd.s(i), sd.intensity(i), e}));
    }
  }
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace saxs_intens_module
