#include "api/model.h"

#include <algorithm>
#include <vector>

#include "commands/debug_function_module.h"
#include "commands/energy_module.h"
#include "commands/objfunc_module.h"
#include "commands/optimize_module.h"
#include "commands/pick_hot_atoms_module.h"
#include "commands/report_symmetry_module.h"
#include "common/restr_common.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "routines/alloc_routines.h"
#include "routines/check_routines.h"
#include "routines/cio_routines.h"
#include "routines/features_routines.h"
#include "routines/io_routines.h"
#include "routines/nonb_pairs_routines.h"
#include "routines/objective_function_routines.h"
#include "routines/pseudo_atoms_routines.h"
#include "routines/restraint_routines.h"
#include "routines/selection_routines.h"
#include "routines/rigid_body_routines.h"
#include "memory/memory_array.h"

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

namespace {

// The scaling factors of the model's current schedule step (the step is put
// back in range first, message 451).
const float* schedule_step_scale(memory_model::model& mdl, std::string_view routine, int& ierr) {
  auto& sch = mdl.sched;
  check_routines::chk_schedule(sch.isch, sch.nsch, routine, ierr);
  if (ierr != 0) return nullptr;
  return &sch.scaln(1, sch.isch);
}

kor::ftext_list group_names() {
  const int n = restr_common.nphycns;
  return {n > 0 ? restr_common.csrnam.data() : nullptr, n, 40};
}

}  // namespace

void kor_cg_optimize_f(void* opt_, void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const float& min_atom_shift, const int& max_iterations, const int* residue_span_range,
                       const char* output, float* result, int& ierr, int output_len) {
  auto& opt = *static_cast<memory_cg_optimizer::cg_optimizer*>(opt_);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  const float* scale = schedule_step_scale(mdl, "kor_cg_optimize_f", ierr);
  if (ierr == 0) {
    static int pairs_routine = 0;
    const int nphycns = restr_common.nphycns;
    std::vector<float> group_energies(static_cast<size_t>(std::max(nphycns, 1)));
    optimize_module::cg_optimize(mdl, *static_cast<energy_data*>(edat_), max_iterations, group_energies.data(),
                                 nphycns, inds, n_inds, pairs_routine,
                                 std::string_view(output, static_cast<size_t>(std::max(output_len, 0))), 0,
                                 min_atom_shift, residue_span_range, group_names(),
                                 *static_cast<memory_libraries::libraries*>(libs_), scale, opt, ierr);
  }
  *result = opt.current_energy;
}

void kor_qn_optimize_f(void* opt_, void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const float& min_atom_shift, const float& max_atom_shift, const int& max_iterations,
                       const int* residue_span_range, const char* output, float* result, int& ierr, int output_len) {
  auto& opt = *static_cast<memory_qn_optimizer::qn_optimizer*>(opt_);
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  ierr = 0;
  const float* scale = schedule_step_scale(mdl, "kor_qn_optimize_f", ierr);
  if (ierr == 0) {
    static int pairs_routine = 0;
    const int nphycns = restr_common.nphycns;
    std::vector<float> group_energies(static_cast<size_t>(std::max(nphycns, 1)));
    optimize_module::qn_optimize(mdl, *static_cast<energy_data*>(edat_), max_iterations, group_energies.data(),
                                 nphycns, inds, n_inds, pairs_routine,
                                 std::string_view(output, static_cast<size_t>(std::max(output_len, 0))),
                                 min_atom_shift, max_atom_shift, residue_span_range, group_names(),
                                 *static_cast<memory_libraries::libraries*>(libs_), scale, opt, ierr);
  }
  *result = opt.current_energy;
}

// ---- Rigid bodies -------------------------------------------------------------------------

namespace {

int count_bodies(const memory_rigid_body::rigid_body* b) {
  int n = 0;
  for (; b; b = b->next) ++n;
  return n;
}

// The body at the 0-based index, or null after message 214.
memory_rigid_body::rigid_body* body_at(memory_model::model& mdl, int index, std::string_view routine) {
  memory_rigid_body::rigid_body* b = mdl.rigid;
  for (int k = 0; b && k < index; ++k) b = b->next;
  if (index < 0 || !b) {
    io_routines::wrtmsg(214, routine, {.I = {index, 0, count_bodies(mdl.rigid) - 1}});
    return nullptr;
  }
  return b;
}

}  // namespace

void kor_rigid_body_get_f(void* mdl_, const int& index, int** atoms, int* n, float* scale) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  const memory_rigid_body::rigid_body* b = body_at(mdl, index, "kor_rigid_body_get_f");
  if (!b) {
    *atoms = nullptr;
    *n = 0;
    *scale = 0.0f;
    return;
  }
  *n = b->natmbody;
  *atoms = cio_routines::cintarrdup(b->natmbody > 0 ? b->indatm.data() : nullptr, b->natmbody);
  *scale = b->scale;
}

void kor_rigid_body_set_f(void* mdl_, const int& index, const int* atoms, const int& n_, const float& scale) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  memory_rigid_body::rigid_body* b = body_at(mdl, index, "kor_rigid_body_set_f");
  if (!b) return;
  const int n = std::max(n_, 0);
  if (n > b->ibodyopt) {
    b->ibodyopt = n;
    memory_array::alloc1int(b->indatm, 1, n, false, "kor_rigid_body_set_f", "indatm");
    memory_array::alloc2real(b->bodypos, 1, 3, 1, n, false, "kor_rigid_body_set_f", "bodypos");
  }
  b->natmbody = n;
  for (int k = 1; k <= n; ++k) b->indatm(k) = atoms[k - 1];
  rigid_body_routines::rigid_body_set_scale(*b, scale);
}

int kor_model_nrigid_get_f(void* mdl_) { return count_bodies(static_cast<memory_model::model*>(mdl_)->rigid); }

void kor_model_nrigid_set_f(void* mdl_, const int& n) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  if (n < 0) {
    io_routines::wrtmsg(214, "kor_model_nrigid_set_f", {.I = {n, 0, 2147483647}});
    return;
  }
  if (n == 0) {
    memory_rigid_body::dealloc_rigid_body(mdl.rigid);
    return;
  }
  memory_rigid_body::rigid_body* b = mdl.rigid;
  int k = 1;
  for (; b && k < n; ++k) b = b->next;
  if (b) {
    memory_rigid_body::dealloc_rigid_body(b->next);
    return;
  }
  for (int have = count_bodies(mdl.rigid); have < n; ++have) {
    memory_rigid_body::rigid_body* nb = rigid_body_routines::append_rigid_body(mdl.rigid);
    nb->natmbody = 0;
    nb->ibodyopt = 0;
  }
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

// ---- Energy reports, derivative check, hot atoms, symmetry report ------------

void kor_symmetry_report_f(void* mdl_, const float& cutoff) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  report_symmetry_module::report_symmetry(mdl, mdl.sym, cutoff);
}

void kor_energy_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds, const int& dmin_plot,
                  const int& normalize_by_restraints, const int* residue_span_range, const char* output,
                  const char* file, const int& smoothing_residues, float* value, const float* viol_report_cut,
                  const int& n_viol_report_cut, const float* viol_report_cut2, const int& n_viol_report_cut2,
                  const float* schedule_scale, const int& n_schedule_scale, float** terms, int* n_terms, int& ierr,
                  int output_len, int file_len) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  ierr = 0;
  const int nphycns = restr_common.nphycns;
  std::vector<float> group_terms(static_cast<size_t>(std::max(nphycns, 1)), 0.0f);
  top_kor_routines::set_rsr_range(mdl.rsr, residue_span_range);
  restraint_routines::check_nphycns(n_viol_report_cut, "viol_report_cut", "kor_energy_f", ierr);
  if (ierr == 0) restraint_routines::check_nphycns(n_viol_report_cut2, "viol_report_cut2", "kor_energy_f", ierr);
  if (ierr == 0) restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_energy_f", ierr);
  if (ierr != 0) return;
  float v = 0.0f;
  energy_module::energy(group_terms.data(), nphycns, mdl, inds, n_inds, mdl.rsr, *static_cast<energy_data*>(edat_),
                        pairs_routine, group_names(), v, viol_report_cut, viol_report_cut2,
                        std::string_view(output ? output : "", static_cast<size_t>(output_len)), dmin_plot != 0,
                        normalize_by_restraints != 0,
                        std::string_view(file ? file : "", static_cast<size_t>(file_len)), smoothing_residues,
                        mdl.seq.maxres, schedule_scale, *static_cast<memory_libraries::libraries*>(libs_),
                        restr_common.maxresf, ierr);
  if (value) *value = v;
  *n_terms = nphycns;
  *terms = cio_routines::crealarrdup(group_terms.data(), nphycns);
}

void kor_debug_function_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                          const int* residue_span_range, const float* settings, const int& detailed,
                          const float* schedule_scale, const int& n_schedule_scale, int* n_deviations, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  ierr = 0;
  *n_deviations = 0;
  const int nphycns = restr_common.nphycns;
  std::vector<float> group_terms(static_cast<size_t>(std::max(nphycns, 1)), 0.0f);
  top_kor_routines::set_rsr_range(mdl.rsr, residue_span_range);
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_debug_function_f", ierr);
  if (ierr != 0) return;
  debug_function_module::debug_function(settings, detailed != 0, group_terms.data(), nphycns, mdl, mdl.rsr,
                                        *static_cast<energy_data*>(edat_), pairs_routine,
                                        *static_cast<memory_libraries::libraries*>(libs_), inds, n_inds,
                                        schedule_scale, *n_deviations, ierr);
}

void kor_rms_profile_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds,
                       const int* residue_span_range, const int& energy_profile, const int& violation_profile,
                       const int& group, const float* schedule_scale, const int& n_schedule_scale, float** profile,
                       int* n_profile, int** counts, int* n_counts, float* rms_vmin, float* rms_vheavy, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  auto& edat = *static_cast<energy_data*>(edat_);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  static int pairs_routine = 0;
  static memory_state_optimizer::energy_selection esel;
  ierr = 0;
  const int nres = mdl.seq.nres;
  std::vector<float> values(static_cast<size_t>(std::max(nres, 1)), 0.0f);
  std::vector<int32_t> numbers(values.size(), 0);
  *profile = nullptr;
  *counts = nullptr;
  *n_profile = *n_counts = 0;
  *rms_vmin = *rms_vheavy = 0.0f;
  const int nphycns = restr_common.nphycns;
  restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "rms_profile_f", ierr);
  if (ierr != 0) return;
  top_kor_routines::set_rsr_range(mdl.rsr, residue_span_range);
  selection_routines::new_energy_selection(mdl, inds, n_inds, esel, ierr);
  if (ierr != 0) return;
  objective_function_routines::preppdf(mdl, esel, mdl.rsr, edat, pairs_routine, libs, schedule_scale, nphycns, ierr);
  if (ierr == 0) {
    nonb_pairs_routines::getpairs(edat, pairs_routine, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(),
                                  mdl.cd.natm, mdl.cd.iresatm.data(), mdl.cd.iatmr1.data(), nres, esel, mdl.rsr, mdl,
                                  ierr);
  }
  if (ierr == 0) {
    pseudo_atoms_routines::pseudo(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, mdl.cd.natmall,
                                  esel.nsel, esel.npsdsel, esel.inds.data(), mdl.psd);
    auto st = energy_module::rms_profile(schedule_scale, group, 0.0f, 0.0f, mdl.rsr, edat, esel, mdl, values.data(),
                                         numbers.data(), energy_profile != 0, violation_profile != 0, nres, nphycns,
                                         restr_common.maxresf, libs, ierr);
    *rms_vmin = st.rms1;
    *rms_vheavy = st.rms2;
  }
  selection_routines::free_energy_selection(esel);
  *n_profile = *n_counts = nres;
  *profile = cio_routines::crealarrdup(values.data(), nres);
  *counts = cio_routines::cintarrdup(numbers.data(), nres);
}

void kor_selection_hot_atoms_f(void* mdl_, void* edat_, void* libs_, const int* inds, const int& n_inds, int** out,
                               int* n_out, const int* residue_span_range, const float& radius,
                               const float* viol_report_cut, const int& n_viol_report_cut, const float* schedule_scale,
                               const int& n_schedule_scale, int& ierr) {
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  static int pairs_routine = 0;
  ierr = 0;
  restraint_routines::check_nphycns(n_viol_report_cut, "viol_report_cut", "kor_selection_hot_atoms_f", ierr);
  if (ierr == 0) restraint_routines::check_nphycns(n_schedule_scale, "schedule_scale", "kor_selection_hot_atoms_f", ierr);
  if (ierr != 0) return;
  top_kor_routines::set_rsr_range(mdl.rsr, residue_span_range);
  // Room for every atom of the model and for every index given, repeats
  // included.
  const int n = std::max(n_inds, 0);
  std::vector<int> buffer(static_cast<size_t>(std::max({mdl.cd.natmall, n, 1})), 0);
  std::copy(inds, inds + n, buffer.begin());
  int count = n;
  const int nphycns = restr_common.nphycns;
  std::vector<float> group_terms(static_cast<size_t>(std::max(nphycns, 1)), 0.0f);
  pick_hot_atoms_module::pick_hot_atoms(group_terms.data(), nphycns, mdl, buffer.data(), count, mdl.rsr,
                                        *static_cast<energy_data*>(edat_), pairs_routine,
                                        *static_cast<memory_libraries::libraries*>(libs_), viol_report_cut, radius,
                                        schedule_scale, restr_common.maxresf, ierr);
  *n_out = count;
  *out = cio_routines::cintarrdup(buffer.data(), count);
}
