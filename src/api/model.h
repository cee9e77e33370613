// Entry routines of models and optimizers.
#pragma once

#include "memory/memory_cg_optimizer.h"
#include "memory/memory_md_optimizer.h"
#include "memory/memory_model.h"
#include "memory/memory_qn_optimizer.h"
#include "memory/memory_state_optimizer.h"

// Each constructor stores the front end's value (given by address) in the
// new object; each destructor passes the handle to the type's free routine.
memory_model::model* kor_model_new_f(void* const* value);
void kor_model_free_f(memory_model::model* mdl);
memory_md_optimizer::md_optimizer* kor_md_optimizer_new_f(void* const* value);
void kor_md_optimizer_free_f(memory_md_optimizer::md_optimizer* opt);
memory_cg_optimizer::cg_optimizer* kor_cg_optimizer_new_f(void* const* value);
void kor_cg_optimizer_free_f(memory_cg_optimizer::cg_optimizer* opt);
memory_qn_optimizer::qn_optimizer* kor_qn_optimizer_new_f(void* const* value);
void kor_qn_optimizer_free_f(memory_qn_optimizer::qn_optimizer* opt);
memory_state_optimizer::state_optimizer* kor_state_optimizer_new_f(void* const* value);
void kor_state_optimizer_free_f(memory_state_optimizer::state_optimizer* opt);
