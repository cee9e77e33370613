#include "api/model.h"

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
