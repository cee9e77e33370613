/*
 * Loads measured points into a prepared data set and brings everything that depends on the s grid
 * in line with them. The points are parsed into a local list and checked there; then s, intensity
 * and error are stored, followed by the weights, the form factors if the grid changed, the s
 * limits, the step and the norm. That order matters: the weights need the new s values and errors,
 * and the norm needs the finished weights.
 */
#include "commands/saxs/saxs_read_module.h"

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

namespace saxs_read_module {

namespace {
using log_routines::logout;
using sv = std::string_view;
}  // namespace

void saxs_read(memory_saxsdata::saxsdata& sd, kor_file* fh, int& ierr) {
  ierr = 0;
  if (sd.ns < 1) {
    io_routines::wrtmsg(136, "saxs_read", {});
    ierr = 1;
    return;
  }
  std::vector<saxs_routines::profile_point> pts;
  saxs_routines::read_profile_points(fh, pts, ierr);
  if (ierr != 0) return;
  const std::string name(kor::trim_right(file_routines::get_filename(fh).view()));
  const int count = static_cast<int>(pts.size());
  if (count < 2) {
    io_routines::wrtmsg(128, "saxs_read", {.I = {count}, .S = {name}});
    ierr = 1;
    return;
  }
  // The error of the points without one: 0.3 I of the last point.
  const bool last_without = pts.back().nfields < 3;
  // A last intensity of 20 gives an error of about 6. If the last intensity is 0 or negative, so
  // is this value, and the first point without an error of its own is refused below with 129.
  const double sigma0 = double(0.3f) * pts.back().v[1];
  // Every point is checked before the record changes: a scattering vector
  // below 0 or below the one before it, or an error that is not above 0,
  // would be fitted as it stands.
  for (int k = 1; k <= count; ++k) {
    const saxs_routines::profile_point& p = pts[k - 1];
    const double sigma = p.nfields < 3 ? sigma0 : p.v[2];
    // Stays 0 for a good point. Equal neighbours pass, as only a smaller s gets 762: 0.01, 0.01,
    // 0.02 is accepted. The negated test of the error also catches a NaN, which a test for sigma
    // <= 0 would let through.
    int message = 0;
    if (p.v[0] < 0.0)
      message = 761;
    else if (k > 1 && p.v[0] < pts[k - 2].v[0])
      message = 762;
    else if (!(sigma > 0.0))
      message = 129;
    if (message != 0) {
      const double value = message == 129 ? sigma : p.v[0];
      const int before = k > 1 ? pts[k - 2].line : 0;
      io_routines::wrtmsg(message, "saxs_read", {.I = {p.line, before}, .R = {static_cast<float>(value)}, .S = {name}});
      ierr = 1;
      return;
    }
  }
  if (count != sd.ns) {
    logout("saxs_read: ns other than specified in ini_saxs");
    logout(format_routines::fformat("(A,I6,A,I6)",
                                    {sv("           ns_old = "), sd.ns, sv(" changed to ns_file = "), count}));
    // The arrays below are allocated with maxs entries, so a larger count would be written past
    // their end. Nothing in sd has changed at this point.
    if (count > sd.maxs) {
      logout("more frequencies than specified in ini_saxs(maxs)");
      logout("exit...");
      ierr = 1;
      return;
    }
  }
  const int old_ns = sd.ns;
  // Decided before sd.s is overwritten. A shorter file that matches the leading s values exactly
  // still counts as the same grid, and its form factors are kept; a longer one has points for
  // which none were computed.
  bool same_grid = count <= old_ns;
  for (int k = 1; k <= count && same_grid; ++k) same_grid = sd.s(k) == pts[k - 1].v[0];
  sd.ns = count;
  memory_array::alloc1real8(sd.int_exp, 1, sd.maxs, true, "saxs_read", "int_exp");
  memory_array::alloc1real8(sd.sigma_exp, 1, sd.maxs, true, "saxs_read", "sigma_exp");
  if (last_without) {
    logout("saxs_read: No experimental error specified");
    logout("           error set to 0.3 I(s_max)");
  }
  for (int k = 1; k <= count; ++k) {
    const saxs_routines::profile_point& p = pts[k - 1];
    sd.s(k) = p.v[0];
    sd.int_exp(k) = p.v[1];
    sd.sigma_exp(k) = p.nfields < 3 ? sigma0 : p.v[2];
  }
  // The weights of the file's own s values, over the errors.
  saxs_routines::saxs_freqweight(sd.w_s.data(), sd.s.data(), sv(sd.wswitch, memory_saxsdata::SAXS_TEXT), sd.hybrid_s,
                                 count);
  // Divides in place, so it has to follow a fresh fill of w_s: a weight of 2 with an error of 4
  // becomes 0.5, and a second pass would divide by the error again.
  for (int k = 1; k <= count; ++k) sd.w_s(k) /= sd.sigma_exp(k);
  if (count > old_ns) io_routines::wrtmsg(135, "saxs_read", {.I = {count - old_ns, old_ns}, .S = {name}});
  if (!same_grid) {
    // The form factors at the file's s values.
    int fferr = 0;
    // A separate status lets the limits, step and norm below still be brought up to date after a
    // failure, which the caller sees in ierr.
    saxs_routines::read_formfactors(sd, fferr);
    if (fferr != 0) ierr = 1;
  }

  // The points were checked to be in ascending order, so the ends are also the smallest and
  // largest s.
  const double s_last = sd.s(count), s_first = sd.s(1);
  if (s_last != sd.s_max) {
    logout("saxs_read: s_max in file differs from initial value");
    logout(format_routines::fformat("(A,F8.5,A,F8.5)",
                                    {sv("       old s_max = "), sd.s_max, sv(" -> s_max = "), s_last}));
    sd.s_max = s_last;
  }
  if (s_first != sd.s_min) {
    logout("saxs_read: s_min in file differs from initial value");
    logout(format_routines::fformat("(A,F8.5,A,F8.5)",
                                    {sv("       old s_min = "), sd.s_min, sv(" -> s_min = "), s_first}));
    sd.s_min = s_first;
  }
  sd.ds = (s_last - s_first) / (count - 1);
  int i_low = 0, i_hi = 0;
  // Takes the whole data set, hence the call after the grid, limits and step are final. The norm
  // then covers the points i_low to i_hi only.
  saxs_routines::saxs_bandpass2i(sd, i_low, i_hi);
  sd.norm = saxs_routines::saxs_sqnormfunc(sd.int_exp.data(), sd.w_s.data(), i_low, i_hi);
  logout(format_routines::fformat("(A,F20.5,A,F8.4,A,F8.4)",
                                  {sv("saxs_read: Norm (=Integral) of SAXS data: "), sd.norm,
                                   sv(" - integral ranged from s_low="), sd.s_low, sv(" to s_hi="), sd.s_hi}));
  logout(format_routines::fformat("(7X,A,I5,A,I5)", {sv("i_low="), i_low, sv(" i_hi="), i_hi}));
}

}  // namespace saxs_read_module
