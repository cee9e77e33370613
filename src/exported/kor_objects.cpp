// Exported constructors and destructors of alignments, models and
// optimizers: thin boundary functions over their entry routines.
#include "api/alignment.h"
#include "api/model.h"
#include "korvanel.h"

extern "C" {

void* kor_alignment_new(void* value) { return kor_alignment_new_f(&value); }
void kor_alignment_free(void* aln) { kor_alignment_free_f(static_cast<memory_alignment::alignment*>(aln)); }

void* kor_model_new(void* value) { return kor_model_new_f(&value); }
void kor_model_free(void* mdl) { kor_model_free_f(static_cast<memory_model::model*>(mdl)); }

void* kor_md_optimizer_new(void* value) { return kor_md_optimizer_new_f(&value); }
void kor_md_optimizer_free(void* opt) {
  kor_md_optimizer_free_f(static_cast<memory_md_optimizer::md_optimizer*>(opt));
}
void* kor_cg_optimizer_new(void* value) { return kor_cg_optimizer_new_f(&value); }
void kor_cg_optimizer_free(void* opt) {
  kor_cg_optimizer_free_f(static_cast<memory_cg_optimizer::cg_optimizer*>(opt));
}
void* kor_qn_optimizer_new(void* value) { return kor_qn_optimizer_new_f(&value); }
void kor_qn_optimizer_free(void* opt) {
  kor_qn_optimizer_free_f(static_cast<memory_qn_optimizer::qn_optimizer*>(opt));
}
void* kor_state_optimizer_new(void* value) { return kor_state_optimizer_new_f(&value); }
void kor_state_optimizer_free(void* opt) {
  kor_state_optimizer_free_f(static_cast<memory_state_optimizer::state_optimizer*>(opt));
}

}  // extern "C"
