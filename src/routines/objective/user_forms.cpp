/*
 * Hands a restraint of a form that is not built in to user_form_eval and scales the outcome by w.
 * One entry starts from ready feature values and returns the energy alone; the other computes the
 * features from coordinates and spreads the per-feature derivatives over the atoms. Both unpack
 * the restraint header through work_for, whose static buffers they share, so its pointers are
 * meant for use within one call.
 */
#include "routines/objective/user_forms.h"

#include <algorithm>

#include "common/restr_common.h"
#include "exported/user_form_registry.h"
#include "memory/include/scratch.h"
#include "routines/features/features_routines.h"
#include "routines/records/check_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace user_forms {

namespace {

// Feature codes and modalities of the ndim features, and the derivative
// array (at least ndim reals).
struct form_work {
  int* codes;
  int* modal;
  float* g;
};

form_work work_for(int ndim, const int32_t* itcsr) {
  static kor::scratch<int> ibuf;
  static kor::scratch<float> gbuf;
  int n = std::max(ndim, 1);
  form_work fw{nullptr, nullptr, nullptr};
  // One block holds both arrays: n codes first, then n modalities.
  fw.codes = ibuf.get(2 * n);
  fw.modal = fw.codes + n;
  // The derivative array never has fewer than maxresf reals, even for a single feature.
  fw.g = gbuf.get(std::max(n, restr_common.maxresf));
  restraint_routines::restraint_header h{itcsr, 0};
  for (int i = 1; i <= ndim; ++i) {
    fw.codes[i - 1] = h.feature(i);
    fw.modal[i - 1] = h.modality(i);
  }
  return fw;
}

}  // namespace

float user_form(float w, const float* feat, int ndim, const float* p, int np, const int32_t* itcsr, int /*nitcsr*/,
                int& ierr) {
  form_work fw = work_for(ndim, itcsr);
  float e = 0.0f;
  ierr = user_form_eval(itcsr[0], feat, fw.codes, fw.modal, ndim, p, np, 0, fw.g, e);
  if (ierr != 0) return 0.0f;
  return w * e;
}

float user_form2(bool deriv, int ndim, float w, const int* iatm, int natm, const float* p, int np, const float* x,
                 const float* y, const float* z, int natm_mdl, memory_model::model& mdl, float* dvx, float* dvy,
                 float* dvz, const int32_t* itcsr, int nitcsr, int& ierr) {
  ierr = 0;
  features_routines::value_work vw(ndim);
  float* feat = vw.v;
  features_routines::feature(x, y, z, natm_mdl, mdl, iatm, natm, feat, itcsr, nitcsr, ierr);
  if (ierr != 0) return 0.0f;
  form_work fw = work_for(ndim, itcsr);
  float e = 0.0f;
  ierr = user_form_eval(itcsr[0], feat, fw.codes, fw.modal, ndim, p, np, deriv ? 1 : 0, fw.g, e);
  if (ierr != 0) return 0.0f;
  e = w * e;
  if (!deriv) return e;
  // The callback's derivatives come without the weight, so w is applied here as it was to the
  // energy.
  for (int i = 0; i < ndim; ++i) fw.g[i] = w * fw.g[i];
  features_routines::deriv_work dw(natm);
  float *dx = dw.dx, *dy = dw.dy, *dz = dw.dz;
  features_routines::featder(x, y, z, natm_mdl, mdl, iatm, natm, feat, dx, dy, dz, itcsr, nitcsr, ierr);
  // The weighted energy is still returned here, with ierr set and no gradient added.
  if (ierr != 0) return e;
  int first = 0;
  for (int i = 1; i <= ndim; ++i) {
    // The atoms of the features lie one after another in iatm, and first is the offset of feature
    // i. With features of 2 and 3 atoms the offsets are 0 and 2. A single feature owns all natm
    // atoms, so no lookup is needed.
    int m = ndim == 1 ? natm : check_routines::get_multi_restraint_natm(itcsr, nitcsr, i, ndim, natm);
    features_routines::add_gradient(fw.g[i - 1], iatm + first, m, dx + first, dy + first, dz + first, dvx, dvy,
                                    dvz);
    first += m;
  }
  return e;
}

}  // namespace user_forms
