// Cubic-spline restraints.
#include "commands/restraints/spline_restraints_module.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/restr_common.h"
#include "exported/format_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/objective/e_spline_module.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"

namespace spline_restraints_module {

using io_routines::wrtmsg;
using memory_restraints::restraints;
using restraint_routines::builtin_feature;
using restraint_routines::builtin_form;

namespace {

// A spline of more reals than this is refused before it is allocated.
constexpr int64_t kMaxSplineReals = 50000000;

// The header of restraint irsr: its first word and its length.
const int32_t* header_of(const restraints& rsr, int irsr, int& len) {
  // Headers lie back to back and ispec holds their 1-based starts, so a header ends one word
  // before the next one begins, or at ntcsr for the last restraint. With starts 1 and 8, restraint
  // 1 has 7 words.
  const int h = rsr.ispec(irsr);
  const int e = irsr < rsr.ncsr ? rsr.ispec(irsr + 1) - 1 : rsr.ntcsr;
  len = e - h + 1;
  return rsr.itcsr.data() + (h - 1);
}

// The first feature takes seven header words and each further one three, so the count in hd[6] is
// capped by what len can hold: hd[6] = 5 with len 13 gives 1 + 6 / 3 = 3 features. Shorter headers
// and counts below 2 mean one feature.
int nfeatures(const int32_t* hd, int len) {
  if (len < 7 || hd[6] < 2) return 1;
  return std::min(hd[6], 1 + (len - 7) / 3);
}

// Further features keep their code at hd[3 * d + 2], so feature 2 reads hd[8] and feature 3 reads
// hd[11]. In a spline header the word before it is that feature's point count.
int feature_code(const int32_t* hd, int d) { return d < 2 ? hd[2] : hd[3 * d + 2]; }

// The spacing is a divisor in crspline, so zero is refused as well as negative values. A NaN in
// either setting fails the comparisons too and ends in message 862.
bool settings_ok(float spacing, float width, const char* routine, int& ierr) {
  if (spacing > 0.0f && width >= 0.0f) return true;
  wrtmsg(862, routine, {.R = {spacing, width}});
  ierr = 1;
  return false;
}

}  // namespace

// The function-local static gives one count for the whole run; it is returned by reference so that
// write_spline_plot can raise it.
int& plot_counter() {
  static int counter = 0;
  return counter;
}

// Angular features are settled before the form is looked at, so they get the full circle whatever
// the form. On an error lo and hi stay as the caller set them.
void rsrrng(int irsr, int ifeat, float& lo, float& hi, float width, const restraints& rsr, int& ierr) {
  ierr = 0;
  int len = 0;
  const int32_t* hd = header_of(rsr, irsr, len);
  const int code = feature_code(hd, ifeat);
  const bool angular = check_routines::isangle(code, ierr);
  if (ierr) return;
  if (angular) {
    lo = -3.1415927f;
    hi = 3.1415927f;
    return;
  }
  const float* p = nullptr;
  int np = 0;
  objective_function_routines::get_restraint_param(rsr, irsr, rsr.ispec(irsr), p, np);
  const int form = hd[0];
  const int m = hd[1];
  auto too_few = [&](int need) {
    if (np >= need) return false;
    wrtmsg(863, "rsrrng", {.I = {irsr, form, np, need}});
    ierr = 1;
    return true;
  };
  // The cast in the switch is made only for a number known to be a built-in form; other forms end
  // here with message 235.
  if (!restraint_routines::is_builtin_form(form)) {
    wrtmsg(235, "rsrrng", {.I = {form}});
    ierr = 1;
    return;
  }
  switch (static_cast<builtin_form>(form)) {
    case builtin_form::harmonic:
      if (ifeat != 1) break;
      if (too_few(2)) return;
      // With mean 3.0, deviation 0.1 and width 4 the range is 2.6 to 3.4. For a distance with mean
      // 0.3 the lower end would be -0.1 and is raised to 0.
      lo = p[0] - width * p[1];
      hi = p[0] + width * p[1];
      if (code == restraint_routines::code(builtin_feature::distance)) lo = std::max(lo, 0.0f);
      return;
    case builtin_form::multi_gaussian: {
      if (ifeat != 1) break;
      if (too_few(3 * m) || m < 1) {
        if (!ierr) too_few(3);
        return;
      }
      // Each end uses the deviation of its own mode, so modes of unequal width give a range that
      // reaches further on the broader side.
      const int a = restraint_routines::iming1(irsr, rsr), b = restraint_routines::imaxg1(irsr, rsr);
      lo = restraint_routines::rmean1(irsr, a, rsr) - width * restraint_routines::rstdv1(irsr, a, rsr);
      hi = restraint_routines::rmean1(irsr, b, rsr) + width * restraint_routines::rstdv1(irsr, b, rsr);
      if (code == restraint_routines::code(builtin_feature::distance)) lo = std::max(lo, 0.0f);
      return;
    }
    case builtin_form::spline:
      if (too_few(6 * ifeat)) return;
      // Each feature has six leading values, with the bounds second and third: feature 2 reads
      // p[7] and p[8].
      lo = p[6 * (ifeat - 1) + 1];
      hi = p[6 * (ifeat - 1) + 2];
      return;
    // Non-angular features of these forms have no range to sample, so they share message 202 with
    // the later features of the two Gaussian forms.
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::cosine:
    case builtin_form::factor:
    case builtin_form::multi_binormal:
      break;
  }
  wrtmsg(202, "rsrrng");
  ierr = 1;
}

// Works in four steps: range and point count per feature, size check and leading values, sampling
// of the old restraint over the grid, then header and derivatives. The set is only read; the
// caller decides whether the result is appended (spline_restraints) or written over the old
// restraint (splinelast).
void crspline(int irsr, spline_made& out, const restraints& rsr, const energy_data& edat, float width, int minpts,
              float spacing, int maxresf, int& ierr) {
  ierr = 0;
  if (!settings_ok(spacing, width, "crspline", ierr)) return;
  int len = 0;
  const int32_t* hd = header_of(rsr, irsr, len);
  const int nd = nfeatures(hd, len);
  out.n.assign(static_cast<size_t>(nd), 0);
  out.lo.assign(static_cast<size_t>(nd), 0.0f);
  out.hi.assign(static_cast<size_t>(nd), 0.0f);
  int64_t total = 1;
  for (int d = 1; d <= nd; ++d) {
    float lo = 0.0f, hi = 0.0f;
    rsrrng(irsr, d, lo, hi, width, rsr, ierr);
    if (ierr) return;
    // Truncating after adding 2 gives enough points to reach hi or pass it: a range of 1.0 at
    // spacing 0.3 gives 5.33, so 5 points spanning 1.2.
    const float count = (hi - lo) / spacing + 2.0f;
    // Tested as a float because converting a huge value or a NaN to int is undefined; the negated
    // comparisons are also true for NaN.
    if (!(count < 1.0e8f) || !(count >= 0.0f)) {
      wrtmsg(861, "crspline", {.I = {irsr, d}, .R = {lo, hi, spacing}});
      ierr = 1;
      return;
    }
    const int n = std::max(static_cast<int>(count), minpts);
    out.n[static_cast<size_t>(d - 1)] = n;
    out.lo[static_cast<size_t>(d - 1)] = lo;
    // The upper bound is moved to the last grid point, so that bounds, spacing and count agree.
    // Raising n to minpts therefore lengthens the range at its upper end and leaves the spacing
    // alone.
    out.hi[static_cast<size_t>(d - 1)] = lo + spacing * static_cast<float>(n - 1);
    total *= n;
    // Checked after every factor, so the 64-bit product cannot overflow before the limit stops it.
    // Fewer than two points, possible when hi is below lo and minpts is small, make no curve.
    if (total > kMaxSplineReals || n < 2) {
      wrtmsg(861, "crspline", {.I = {irsr, d}, .R = {lo, hi, spacing}});
      ierr = 1;
      return;
    }
  }
  // Values plus one derivative block per feature plus six leading values each: 20 points of one
  // feature need 46 reals, and a 10 by 12 grid needs 12 + 3 * 120 = 372.
  const int64_t nreal = nd == 1 ? 2 * total + 6 : 6 * int64_t(nd) + (nd + 1) * total;
  if (nreal > kMaxSplineReals) {
    wrtmsg(861, "crspline", {.I = {irsr, nd}, .R = {out.lo[0], out.hi[0], spacing}});
    ierr = 1;
    return;
  }
  out.params.assign(static_cast<size_t>(nreal), 0.0f);
  float* p = out.params.data();
  for (int d = 1; d <= nd; ++d) {
    float* q = p + 6 * (d - 1);
    // A positive flag marks the feature as not periodic. The end slopes q[4] and q[5] keep the 0
    // of the fill above, except with one feature, where they are computed at the end.
    q[0] = 1.0f;
    q[1] = out.lo[static_cast<size_t>(d - 1)];
    q[2] = out.hi[static_cast<size_t>(d - 1)];
    q[3] = spacing;
  }
  // The values: the abscissae are running sums along each feature.
  const float* rp = nullptr;
  int rnp = 0;
  objective_function_routines::get_restraint_param(rsr, irsr, rsr.ispec(irsr), rp, rnp);
  std::vector<float> feat(static_cast<size_t>(std::max(maxresf, nd)), 0.0f);
  std::vector<int> idx(static_cast<size_t>(nd), 1);
  for (int d = 0; d < nd; ++d) feat[static_cast<size_t>(d)] = out.lo[static_cast<size_t>(d)];
  float* values = p + (nd == 1 ? 6 : 6 * nd);
  for (int64_t g = 0; g < total; ++g) {
    values[g] = objective_function_routines::featpdf(1.0f, feat.data(), hd, len, rnp, rp, edat, ierr);
    if (ierr) return;
    // Steps the grid like an odometer, feature 1 fastest: a 3 by 2 grid runs (1,1), (2,1), (3,1),
    // (1,2) and so on. A feature that overflows restarts from its exact lower bound, so rounding
    // of the running sum does not carry over to the next grid line.
    for (int d = 0; d < nd; ++d) {
      if (++idx[static_cast<size_t>(d)] <= out.n[static_cast<size_t>(d)]) {
        feat[static_cast<size_t>(d)] += spacing;
        break;
      }
      idx[static_cast<size_t>(d)] = 1;
      feat[static_cast<size_t>(d)] = out.lo[static_cast<size_t>(d)];
    }
  }
  // The header: that of the replaced restraint, as a spline of these points.
  out.header.assign(hd, hd + (nd == 1 ? 7 : len));
  // Word 1 is the form, word 2 the points of feature 1, word 6 the number of parameters and word 7
  // the number of features; the feature, group and atom count words are kept from the old header.
  out.header[0] = code(builtin_form::spline);
  out.header[1] = out.n[0];
  out.header[5] = static_cast<int32_t>(nreal);
  out.header[6] = nd;
  // Feature 2 has its point count at index 7 and feature 3 at index 10, where precalc_ndspline
  // looks for them.
  for (int d = 2; d <= nd; ++d) out.header[static_cast<size_t>(3 * d + 1)] = out.n[static_cast<size_t>(d - 1)];
  if (nd == 1) {
    const int n = out.n[0];
    float* y2 = values + n;
    // The second derivatives must be in y2 before dsplint can take the slopes at the two bounds
    // from them.
    e_spline_module::mkspline(p[0], spacing, values, n, y2);
    p[4] = e_spline_module::dsplint(p[0], values, y2, n, p[1], p[1], p[2], spacing, 0.0f, 0.0f);
    p[5] = e_spline_module::dsplint(p[0], values, y2, n, p[2], p[1], p[2], spacing, 0.0f, 0.0f);
  } else {
    precalc_ndspline(nd, p, static_cast<int>(nreal), out.header.data(), static_cast<int>(out.header.size()));
  }
}

void my_addone(restraints& rsr, const int32_t* atoms, int natm, const float* params, int npar, const int32_t* header,
               int nheader) {
  // Copies first: the atoms, features and group may lie in the set itself.
  const std::vector<int32_t> a(atoms, atoms + natm);
  const std::vector<int32_t> h(header, header + nheader);
  // Numbers in the set are 1-based, so the new header starts one word after the last one in use;
  // header_of depends on headers staying contiguous.
  const int start = rsr.ntcsr + 1;
  rsr.ncsr += 1;
  rsr.nselcsr += 1;
  rsr.ntcsr += nheader;
  // The restraint and header counts are already raised here, while parameters and atoms are passed
  // as amounts still to come. Destination pointers are taken after this call, so they stay right
  // if it reallocates. The parameters are not copied first and must lie outside the set, as those
  // of crspline do.
  check_routines::chk_rsr_space(rsr, 1, npar, natm);
  const int i = rsr.ncsr;
  rsr.ispec(i) = start;
  rsr.indcsr(rsr.nselcsr) = i;
  std::copy(h.begin(), h.end(), rsr.itcsr.data() + (start - 1));
  // Before it is raised, natmcsr serves as the 0-based offset of the first free slot, and natmcsr
  // + 1 as its 1-based number: with 10 in use, the atoms go to offset 10 and iatm becomes 11. The
  // parameters follow the same pattern.
  std::copy(a.begin(), a.end(), rsr.indatm.data() + rsr.natmcsr);
  rsr.iatm(i) = rsr.natmcsr + 1;
  rsr.natmcsr += natm;
  std::copy(params, params + npar, rsr.pcsr.data() + rsr.nprmcsr);
  rsr.ipcsr(i) = rsr.nprmcsr + 1;
  rsr.nprmcsr += npar;
}

void spline_restraints(memory_model::model& mdl, restraints& rsr, energy_data& edat,
                       const memory_libraries::libraries& libs, int& pairs_kind, std::string_view output,
                       float spacing, float width, const int32_t* selector, int minpts, int nphycns, int maxresf,
                       int& ierr) {
  ierr = 0;
  atom_residue_routines::require_model(mdl, "spline_restraints", ierr);
  if (ierr) return;
  optvar_routines::optvar var;
  optvar_routines::read_optvar("SPLINE", output, var, "OUTPUT", false, true, ierr);
  if (ierr) return;
  const bool plots = optvar_routines::have_opt(var, "SPLINE");
  if (!settings_ok(spacing, width, "spline_restraints", ierr)) return;
  {
    // Passes edat through preppdf, with every scale factor 1, before crspline evaluates restraints
    // with it. The selection is freed before ierr is tested, so a failure does not leak it.
    memory_state_optimizer::energy_selection sel;
    selection_routines::new_energy_selection(mdl, nullptr, 0, sel, ierr);
    if (ierr) return;
    const std::vector<float> scale(static_cast<size_t>(std::max(nphycns, 1)), 1.0f);
    objective_function_routines::preppdf(mdl, sel, rsr, edat, pairs_kind, libs, scale.data(), nphycns, ierr);
    selection_routines::free_energy_selection(sel);
    if (ierr) return;
  }
  // Fixed before the loop because my_addone lengthens the picked list. Without this a selector
  // that names the spline form would match each new spline in turn and the loop would not end.
  const int npicked = rsr.nselcsr;
  int converted = 0;
  spline_made made;
  std::vector<int32_t> atoms;
  for (int i = 1; i <= npicked && ierr == 0; ++i) {
    const int r = rsr.indcsr(i);
    if (r < 1 || r > rsr.ncsr) continue;
    int len = 0;
    const int32_t* hd = header_of(rsr, r, len);
    if (hd[0] != selector[0] || hd[2] != selector[1] || hd[3] != selector[2]) continue;
    // Kept as positions, not pointers, because the header array may move when the spline is
    // appended before the plot is written.
    const int h1 = rsr.ispec(r), h2 = h1 + len - 1;
    ++converted;
    crspline(r, made, rsr, edat, width, minpts, spacing, maxresf, ierr);
    if (ierr) break;
    // Zero marks the entry for removal by rmrsrs. It is set only once sampling has succeeded, so a
    // restraint that fails stays picked.
    rsr.indcsr(i) = 0;
    atoms.assign(rsr.indatm.data() + (rsr.iatm(r) - 1), rsr.indatm.data() + (rsr.iatm(r) - 1 + hd[4]));
    my_addone(rsr, atoms.data(), static_cast<int>(atoms.size()), made.params.data(),
              static_cast<int>(made.params.size()), made.header.data(), static_cast<int>(made.header.size()));
    // Must directly follow the append, since the plot takes the last restraint of the set as the
    // new spline.
    if (plots && made.n.size() == 1)
      write_spline_plot(mdl, rsr, plot_counter(), made.lo[0], made.hi[0], spacing, r, h1, h2, libs, edat, made.n[0],
                        ierr);
  }
  // The replaced restraints leave the picked list on every way out.
  restraint_routines::rmrsrs(rsr.indcsr.data(), rsr.nselcsr);
  if (ierr) return;
  wrtmsg(463, "spline_restraints", {.I = {converted}});
  // Each conversion clears one entry and appends one, so the compacted list must keep its length:
  // 10 picked with 3 converted grow to 13 and shrink back to 10.
  if (rsr.nselcsr != npicked) {
    wrtmsg(247, "spline_restraints", {.I = {rsr.nselcsr, npicked}});
    ierr = 1;
  }
}

// Works only on the last restraint because its parameters end the parameter array and can grow
// there without moving others. The picked list is not touched, so a picked restraint stays picked
// as a spline.
void splinelast(restraints& rsr, const energy_data& edat, float width, int minpts, float spacing, int maxresf,
                int& ierr) {
  ierr = 0;
  const int i = rsr.ncsr;
  if (i < 1) return;
  spline_made made;
  crspline(i, made, rsr, edat, width, minpts, spacing, maxresf, ierr);
  if (ierr) return;
  const int q = static_cast<int>(made.params.size());
  const int h = rsr.ispec(i);
  const int old = rsr.itcsr(h + 5);
  // The old parameters are overwritten, so their number is taken off first: 100 in use, 2 of them
  // old, and 46 new ones need 144.
  const int64_t need = int64_t(rsr.nprmcsr) - old + q;
  if (need > rsr.maxprmcsr) {
    // The new limit must be set before amaxrestraints is called. Doubling keeps repeated calls
    // from reallocating each time: a limit of 1000 with 1044 needed becomes 2000.
    rsr.maxprmcsr = static_cast<int>(std::max({2 * int64_t(rsr.maxprmcsr), need + 20, int64_t(1000)}));
    alloc_routines::amaxrestraints(rsr);
  }
  std::copy(made.params.begin(), made.params.end(), rsr.pcsr.data() + (rsr.ipcsr(i) - 1));
  rsr.nprmcsr = static_cast<int>(need);
  int32_t* hd = rsr.itcsr.data() + (h - 1);
  hd[0] = code(builtin_form::spline);
  hd[1] = made.n[0];
  hd[5] = q;
  for (size_t d = 2; d <= made.n.size(); ++d) hd[3 * d + 1] = made.n[d - 1];
}

void tospl(float* params, int npar, int32_t* header, int nheader) {
  // With one feature the n values start at offset 6 and the second derivatives follow at 6 + n, so
  // params needs room for 2 n + 6 reals.
  if (nheader < 7 || header[6] < 2) {
    const int n = header[1];
    float* y = params + 6;
    float* y2 = params + 6 + n;
    e_spline_module::mkspline(params[0], params[3], y, n, y2);
    params[4] = e_spline_module::dsplint(params[0], y, y2, n, params[1], params[1], params[2], params[3], 0.0f, 0.0f);
    params[5] = e_spline_module::dsplint(params[0], y, y2, n, params[2], params[1], params[2], params[3], 0.0f, 0.0f);
  } else {
    precalc_ndspline(header[6], params, npar, header, nheader);
  }
  header[5] = npar;
}

void precalc_ndspline(int nd, float* params, int /*npar*/, const int32_t* header, int /*nheader*/) {
  std::vector<int> n(static_cast<size_t>(nd)), stride(static_cast<size_t>(nd)), idx(static_cast<size_t>(nd), 1);
  int64_t total = 1;
  int nmax = 1;
  // The stride is the distance between neighbours along a feature: on a 3 by 2 grid it is 1 for
  // feature 1 and 3 for feature 2. The scratch arrays are sized for the longest line.
  for (int d = 1; d <= nd; ++d) {
    const int nk = d == 1 ? header[1] : header[3 * d + 1];
    n[static_cast<size_t>(d - 1)] = nk;
    stride[static_cast<size_t>(d - 1)] = static_cast<int>(total);
    total *= nk;
    nmax = std::max(nmax, nk);
  }
  kor::garray<float, 1> pnts, deriv;
  memory_array::alloc1real(pnts, 1, nmax, false, "precalc_ndspline", "pnts");
  memory_array::alloc1real(deriv, 1, nmax, false, "precalc_ndspline", "deriv");
  float* values = params + 6 * nd;
  for (int64_t g = 0; g < total; ++g) {
    for (int d = 1; d <= nd; ++d) {
      // A point starts a line along feature d only where its index there is 1, so each line is
      // solved once. On a 3 by 2 grid the lines of feature 1 start at g = 0 and 3, those of
      // feature 2 at 0, 1 and 2.
      if (idx[static_cast<size_t>(d - 1)] != 1) continue;
      const int nk = n[static_cast<size_t>(d - 1)];
      const int s = stride[static_cast<size_t>(d - 1)];
      for (int j = 0; j < nk; ++j) pnts(j + 1) = values[g + int64_t(j) * s];
      const float* lead = params + 6 * (d - 1);
      e_spline_module::mkspline(lead[0], lead[3], pnts.data(), nk, deriv.data());
      // Block d lies d * total reals after the values and has the same layout, so a derivative is
      // found at the same g and stride as its value.
      float* block = values + total * d;
      for (int j = 0; j < nk; ++j) block[g + int64_t(j) * s] = deriv(j + 1);
    }
    for (int d = 0; d < nd; ++d) {
      if (++idx[static_cast<size_t>(d)] <= n[static_cast<size_t>(d)]) break;
      idx[static_cast<size_t>(d)] = 1;
    }
  }
}

namespace {

// Writes the text to the file of that name in the working directory under
// a new name renamed over it when complete: a symbolic link of that name is
// replaced, never followed.
void write_plot_file(const std::string& name, const std::string& text, int& ierr) {
  ierr = 0;
  file_routines::write_file_replace(name, text.data(), text.size(), ierr);
}

void append_line(std::string& s, std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  s += line;
  s.push_back('\n');
}

}  // namespace

void write_spline_plot(const memory_model::model& mdl, const restraints& rsr, int& counter, float lo, float hi,
                       float spacing, int irsr, int h1, int h2, const memory_libraries::libraries& libs,
                       const energy_data& edat, int n, int& ierr) {
  ierr = 0;
  // Raised before anything can fail, so a failed plot still uses up its number and a later one
  // does not overwrite its files.
  counter += 1;
  const int32_t* old = rsr.itcsr.data() + (h1 - 1);
  const int oldlen = h2 - h1 + 1;
  const float* op = nullptr;
  int onp = 0;
  objective_function_routines::get_restraint_param(rsr, irsr, h1, op, onp);
  int newlen = 0;
  const int last = rsr.ncsr;
  const int32_t* fresh = header_of(rsr, last, newlen);
  const float* np_ = nullptr;
  int nnp = 0;
  objective_function_routines::get_restraint_param(rsr, last, rsr.ispec(last), np_, nnp);
  std::vector<float> feat(static_cast<size_t>(std::max(restr_common.maxresf, 2)), 0.0f);
  // The lambda sets the enclosing ierr, so each call has to be followed by a test before its
  // result is used.
  auto value = [&](const int32_t* hd, int len, int np, const float* p, float x) {
    feat[0] = x;
    return objective_function_routines::featpdf(1.0f, feat.data(), hd, len, np, p, edat, ierr);
  };
  char counter4[32];
  // Counter 7 gives spl.S00070001; counts above 9999 simply widen the name.
  g_snprintf(counter4, sizeof counter4, "%04d", counter);
  // Caption: the replaced restraint's number and header words 1 to 4, its
  // first two atoms and the residue type of the second atom's residue.
  const int* atoms = rsr.indatm.data() + (rsr.iatm(irsr) - 1);
  // A restraint of one atom repeats it as the second, and one without atoms shows 0 for both. The
  // residue type stays 0 when the second atom lies outside the model's atoms.
  const int a1 = old[4] >= 1 ? atoms[0] : 0;
  const int a2 = old[4] >= 2 ? atoms[1] : a1;
  int restyp = 0;
  if (a2 >= 1 && a2 <= mdl.cd.natmall) {
    const int ires = mdl.cd.iresatm(a2);
    if (ires >= 1 && ires <= mdl.seq.nres) restyp = mdl.seq.irestyp(ires);
  }
  std::string sample;
  append_line(sample, format_routines::fformat("(a,5i4,1x,2i5,1x,a)",
                                               {std::string_view("#CAPTION_TEXT "), irsr, old[0], old[1], old[2],
                                                old[3], a1, a2, atom_residue_routines::int2crm(restyp, libs)}));
  float x = lo;
  for (int k = 1; k <= n; ++k) {
    const float v = value(old, oldlen, onp, op, x);
    if (ierr) return;
    append_line(sample, format_routines::fformat("(i4,3f10.5)", {k, x, v}));
    // Adds the spacing step by step from lo as crspline does, so the abscissae match the spline
    // points exactly.
    x += spacing;
  }
  write_plot_file(std::string("spl.S") + counter4 + "0001", sample, ierr);
  if (ierr) return;
  std::string compare;
  x = lo;
  // 200 points enclose 199 intervals, so the last falls on hi up to rounding: 2.0 to 3.99 gives
  // steps of 0.01.
  const float step = (hi - lo) / 199.0f;
  for (int k = 1; k <= 200; ++k) {
    const float v = value(old, oldlen, onp, op, x);
    if (ierr) return;
    const float s = value(fresh, newlen, nnp, np_, x);
    if (ierr) return;
    append_line(compare, format_routines::fformat("(i4,3f10.5)", {k, x, v, s}));
    x += step;
  }
  write_plot_file(std::string("spl.I") + counter4 + "0001", compare, ierr);
}

void chk_spline_grid(const int32_t* header, const float* params, int irsr, std::string_view routine, int& ierr) {
  ierr = 0;
  if (header[0] != code(restraint_routines::builtin_form::spline)) return;
  const int nd = std::max(header[6], 1);
  for (int k = 1; k <= nd; ++k) {
    const int n = k == 1 ? header[1] : header[3 * k + 1];
    // Feature 2 takes its count from header[7] and its spacing from params[9]. The negated
    // comparison below also refuses a NaN spacing.
    const float step = params[6 * (k - 1) + 3];
    if (n < 2 || !(step > 0.0f)) {
      wrtmsg(856, routine, {.I = {irsr, k, n}, .R = {step}});
      ierr = 1;
      return;
    }
  }
}

}  // namespace spline_restraints_module
