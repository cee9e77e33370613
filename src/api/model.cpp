#include "api/model.h"

#include <algorithm>
#include <vector>

#include "commands/objfunc_module.h"
#include "common/restr_common.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "routines/alloc_routines.h"
#include "routines/check_routines.h"
#include "routines/cio_routines.h"
#include "routines/features_routines.h"
#include "routines/io_routines.h"
#include "routines/pseudo_atoms_routines.h"
#include "routines/restraint_routines.h"

void* kor_model_new_f(void* const& value) {
  memory_model::model* mdl = memory_model::new_model();
  mdl->frontend_ref = value;
  return mdl;
}

void kor_model_free_f(void* mdl) { memory_model::free_model(static_cast<memory_model::model*>(mdl)); }

void* kor_md_optimizer_new_f(void* const& value) {
  memory_md_optimizer::md_optimizer* opt = memory_md_optimizer::new_md_optimizer();
  opt->frontend_ref = value;
  return opt;
}

void kor_md_optimizer_free_f(void* opt) {
  memory_md_optimizer::free_md_optimizer(static_cast<memory_md_optimizer::md_optimizer*>(opt));
}

void* kor_cg_optimizer_new_f(void* const& value) {
  memory_cg_optimizer::cg_optimizer* opt = memory_cg_optimizer::new_cg_optimizer();
  opt->frontend_ref = value;
  return opt;
}

void kor_cg_optimizer_free_f(void* opt) {
  memory_cg_optimizer::free_cg_optimizer(static_cast<memory_cg_optimizer::cg_optimizer*>(opt));
}

void* kor_qn_optimizer_new_f(void* const& value) {
  memory_qn_optimizer::qn_optimizer* opt = memory_qn_optimizer::new_qn_optimizer();
  opt->frontend_ref = value;
  return opt;
}

void kor_qn_optimizer_free_f(void* opt) {
  memory_qn_optimizer::free_qn_optimizer(static_cast<memory_qn_optimizer::qn_optimizer*>(opt));
}

void* kor_state_optimizer_new_f(void* const& value) {
  memory_state_optimizer::state_optimizer* opt = memory_state_optimizer::new_state_optimizer();
  opt->frontend_ref = value;
  return opt;
}

// The selections' index arrays go with the object; the model stays.
void kor_state_optimizer_free_f(void* opt) {
  memory_state_optimizer::free_state_optimizer(static_cast<memory_state_optimizer::state_optimizer*>(opt));
}

// ---- Features of a model's atoms ---------------------------------------------

namespace {

// The model's atoms and the count that one feature of the code takes:
// message 596 for an index outside the model, 903 for a count the feature
// cannot take (its computation would read or write past the atoms given).
bool feature_atoms_ok(const memory_model::model& mdl, const int* atoms, int n, int code, const char* routine,
                      int& ierr) {
  ierr = 0;
  for (int i = 0; i < n; ++i) {
    if (atoms[i] < 1 || atoms[i] > mdl.cd.natmall) {
      io_routines::wrtmsg(596, routine, {.I = {atoms[i], mdl.cd.natmall}});
      ierr = 1;
      return false;
    }
  }
  int need = features_routines::feature_atom_count(code);
  if (n < 0 || (need > 0 && n != need) || (need < 0 && n < -need)) {
    io_routines::wrtmsg(903, routine, {.I = {0, 1, code, n, need < 0 ? -need : need}});
    ierr = 1;
    return false;
  }
  return true;
}

// The one-feature restraint header of a feature code.
struct feature_header {
  int32_t w[7];
  explicit feature_header(int code) : w{0, 0, code, 0, 0, 0, 1} {}
};

}  // namespace

float kor_feature_eval_f(void* mdl_, const int* atoms, const int& n_atoms, const int& feature_type, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (!feature_atoms_ok(mdl, atoms, n_atoms, feature_type, "kor_feature_eval_f", ierr)) return 0.0f;
  std::vector<float> values(static_cast<size_t>(std::max(restr_common.maxresf, 1)));
  feature_header h(feature_type);
  features_routines::feature(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natmall, mdl, atoms,
                             n_atoms, values.data(), h.w, 7, ierr);
  return ierr == 0 ? values[0] : 0.0f;
}

void kor_feature_deriv_f(void* mdl_, const int* atoms, const int& n_atoms, const int& feature_type,
                         const float& value, float* dx, float* dy, float* dz, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (!feature_atoms_ok(mdl, atoms, n_atoms, feature_type, "kor_feature_deriv_f", ierr)) return;
  std::vector<float> values(static_cast<size_t>(std::max(restr_common.maxresf, 1)));
  values[0] = value;
  feature_header h(feature_type);
  features_routines::featder(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natmall, mdl, atoms,
                             n_atoms, values.data(), dx, dy, dz, h.w, 7, ierr);
}

float kor_feature_delta_f(const float& value1, const float& value2, const int& feature_type, int& ierr) {
  float d = 0.0f;
  features_routines::deltaf(value1, value2, feature_type, d, ierr);
  return ierr == 0 ? d : 0.0f;
}

int kor_feature_isangle_f(const int& feature_type, int& ierr) {
  return check_routines::isangle(feature_type, ierr) ? 1 : 0;
}

// ---- Pseudo atoms ------------------------------------------------------------

void kor_pseudo_atom_update_f(void* mdl_, const int& atom, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  if (atom <= mdl.cd.natm || atom > mdl.cd.natmall) {
    io_routines::wrtmsg(214, "kor_pseudo_atom_update_f", {.I = {atom, mdl.cd.natm + 1, mdl.cd.natmall}});
    ierr = 1;
    return;
  }
  pseudo_atoms_routines::check_pseudo_atom(mdl.psd, atom - mdl.cd.natm, mdl.cd.natm, "kor_pseudo_atom_update_f",
                                           ierr);
  if (ierr != 0) return;
  mdl.psd.npsdsv = 0;
  pseudo_atoms_routines::update_pseudo_position(mdl.psd, atom, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(),
                                                mdl.cd.natm, mdl.cd.natmall);
}

void kor_pseudo_atom_get_f(void* mdl_, const int& index, int* type, int** atoms, int* n) {
  auto& psd = static_cast<memory_model::model*>(mdl_)->psd;
  int k = index + 1;
  if (k < 1 || k > psd.npsd) {
    io_routines::wrtmsg(214, "kor_pseudo_atom_get_f", {.I = {index, 0, psd.npsd - 1}});
    *type = 0;
    *atoms = nullptr;
    *n = 0;
    return;
  }
  *n = psd.npsdef(k);
  *atoms = cio_routines::cintarrdup(psd.indpsd.data() + (psd.ipsd(k) - 1), *n);
  *type = psd.ipstyp(k);
}

int kor_pseudo_atom_append_f(void* mdl_, const int& type, const int* atoms, const int& n_) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  auto& psd = mdl.psd;
  int n = n_ > 0 ? n_ : 0;
  int k = ++psd.npsd;
  if (k > psd.maxpsd) {
    psd.maxpsd = std::max({psd.maxpsd * 3 / 2, k, 20});
    alloc_routines::amaxpseudo_atoms(psd);
  }
  psd.iatpsd(k) = mdl.cd.natm + k;
  psd.ipstyp(k) = type;
  psd.npsdef(k) = n;
  psd.ipsd(k) = psd.nindpsd + 1;
  psd.nindpsd += n;
  if (psd.nindpsd > psd.maxindpsd) {
    psd.maxindpsd = std::max({psd.maxindpsd * 3 / 2, 20, psd.nindpsd});
    alloc_routines::amaxpseudo_atoms(psd);
  }
  for (int i = 0; i < n; ++i) psd.indpsd(psd.ipsd(k) + i) = atoms[i];
  pseudo_atoms_routines::psdjob(mdl);
  return psd.iatpsd(k);
}

// ---- Objective function of a selection ---------------------------------------

void kor_selection_objfunc_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                             const int* residue_span_range, float* value, const float* schedule_scale,
                             const int& n_schedule_scale, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  top_kor_routines::set_rsr_range(mdl.rsr, residue_span_range);
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_selection_objfunc_f", ierr);
  if (ierr != 0) return;
  objfunc_module::get_objfunc(restr_common.nphycns, mdl, inds, n_inds, *static_cast<energy_data*>(edat_), *value,
                              schedule_scale, *static_cast<memory_libraries::libraries*>(libs_), ierr);
}
