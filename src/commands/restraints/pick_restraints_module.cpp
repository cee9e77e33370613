// Picking restraints.
#include "commands/restraints/pick_restraints_module.h"

#include <cstdlib>
#include <vector>

#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace pick_restraints_module {

using io_routines::wrtmsg;

namespace {

// The tests of the functions below, inlined into the loop of
// pick_restraints.
[[gnu::always_inline]] inline bool strong_enough(int form, int modality, const float* params, int npar,
                                                 float threshold) {
  using restraint_routines::builtin_form;
  if (algebra_routines::undefined_r(threshold) || !restraint_routines::is_builtin_form(form)) return true;
  switch (static_cast<builtin_form>(form)) {
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic:
      return npar >= 2 && params[1] < threshold;
    case builtin_form::multi_gaussian:
      for (int k = 2 * modality + 1; k <= 3 * modality && k <= npar; ++k)
        if (params[k - 1] < threshold) return true;
      return false;
    case builtin_form::cosine:
      return npar >= 2 && params[1] > threshold;
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::factor:
    case builtin_form::multi_binormal:
    case builtin_form::spline:
      return true;
  }
  return true;
}

// Whether two of the atoms (all within the model) lie a residue separation
// within the span apart (any one atom: true).
[[gnu::always_inline]] inline bool pair_in_span(const int32_t* atoms, int n, const int32_t* iresatm, int span_lo,
                                                int span_hi) {
  if (n == 1) return true;
  for (int i = 0; i < n - 1; ++i) {
    const int ri = iresatm[atoms[i] - 1];
    for (int j = i + 1; j < n; ++j) {
      const int d = std::abs(ri - iresatm[atoms[j] - 1]);
      if (span_lo <= d && d <= span_hi) return true;
    }
  }
  return false;
}

[[gnu::always_inline]] inline bool in_range(const int32_t* atoms, int n, const int32_t* iresatm, int natm,
                                            int span_lo, int span_hi, int& ierr) {
  ierr = 0;
  if (n == 1) return true;
  for (int i = 0; i < n; ++i) {
    if (atoms[i] < 1 || atoms[i] > natm) {
      wrtmsg(299, "csrrng", {.I = {atoms[i], natm}});
      ierr = 1;
      return true;
    }
  }
  return pair_in_span(atoms, n, iresatm, span_lo, span_hi);
}

[[gnu::always_inline]] inline bool selected_restraint(float threshold, const float* params, int modality,
                                                      const int32_t* atoms, int n, const int32_t* iresatm, int natm,
                                                      int span_lo, int span_hi, int minsel, int npar, int form,
                                                      const int32_t* selected, int& ierr) {
  ierr = 0;
  if (!strong_enough(form, modality, params, npar, threshold)) return false;
  const bool inside = in_range(atoms, n, iresatm, natm, span_lo, span_hi, ierr);
  if (ierr) return true;
  if (!inside) return false;
  const int count = restraint_routines::nselat(atoms, n, selected, natm, ierr);
  if (ierr) return true;
  return count == n || count >= minsel;
}

}  // namespace

bool is_restraint_strong_enough(int form, int modality, const float* params, int npar, float threshold) {
  return strong_enough(form, modality, params, npar, threshold);
}

bool csrrng(const int32_t* atoms, int n, const int32_t* iresatm, int natm, int span_lo, int span_hi, int& ierr) {
  return in_range(atoms, n, iresatm, natm, span_lo, span_hi, ierr);
}

bool csrsel(float threshold, const float* params, int modality, const int32_t* atoms, int n, const int32_t* iresatm,
            int natm, int span_lo, int span_hi, int minsel, int npar, int form, const int32_t* selected, int& ierr) {
  return selected_restraint(threshold, params, modality, atoms, n, iresatm, natm, span_lo, span_hi, minsel, npar,
                            form, selected, ierr);
}

void pick_restraints(const memory_state_optimizer::energy_selection& sel, memory_restraints::restraints& rsr,
                     const float* thresholds, int ngroup, const int32_t* iresatm, int natm, int minsel, int& ierr) {
  ierr = 0;
  check_routines::chk_model(sel.nsel, natm, "pick_restraints", ierr);
  if (ierr) return;
  const int n = rsr.ncsr;
  std::vector<int32_t> before(rsr.indcsr.data(), rsr.indcsr.data() + rsr.nselcsr);
  std::vector<char> picked(static_cast<size_t>(n) + 1, 0);
  for (int32_t r : before)
    if (r >= 1 && r <= n) picked[static_cast<size_t>(r)] = 1;
  const int32_t* flags = sel.picatm.data();
  int count = 0;
  int32_t* list = rsr.indcsr.data();
  const int span_lo = rsr.residue_span_range[0], span_hi = rsr.residue_span_range[1];
  for (int i = 1; i <= n; ++i) {
    const int32_t* p = rsr.itcsr.data() + (rsr.ispec(i) - 1);
    const int group = p[3];
    const float t = group >= 1 && group <= ngroup ? thresholds[group - 1] : algebra_routines::undefined_real;
    const float* params = rsr.pcsr.data() + (rsr.ipcsr(i) - 1);
    const int32_t* atoms = rsr.indatm.data() + (rsr.iatm(i) - 1);
    const int na = p[4];
    bool ok = false;
    if (strong_enough(p[0], p[1], params, p[5], t)) {
      // The selected atoms first: a restraint with too few of them is not
      // picked whatever its residue separation, which then need not be
      // looked at. An atom out of range takes the tests in their order,
      // for their messages.
      int selected = 0;
      bool in_model = true;
      for (int k = 0; k < na; ++k) {
        const int a = atoms[k];
        if (a < 1 || a > natm) {
          in_model = false;
          break;
        }
        selected += flags[a - 1] != 0;
      }
      if (!in_model)
        ok = selected_restraint(t, params, p[1], atoms, na, iresatm, natm, span_lo, span_hi, minsel, p[5], p[0],
                                flags, ierr);
      else if (selected == na || selected >= minsel)
        ok = pair_in_span(atoms, na, iresatm, span_lo, span_hi);
    }
    if (ierr) {
      // The picked list stays what it was.
      std::copy(before.begin(), before.end(), list);
      rsr.nselcsr = static_cast<int>(before.size());
      return;
    }
    if (ok || picked[static_cast<size_t>(i)]) list[count++] = i;
  }
  rsr.nselcsr = count;
  wrtmsg(612, "pick_restraints", {.I = {sel.nsel, rsr.nselcsr}});
  if (rsr.nselcsr == 0) wrtmsg(613, "pick_restraints");
}

}  // namespace pick_restraints_module
