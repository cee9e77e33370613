// The four optimizer objects: construction with the front end's value, the
// lists of live optimizers and the release of their actions and arrays.
#include <gtest/gtest.h>

#include <glib.h>

#include <vector>

#include "api/model.h"
#include "common/dynmem_common.h"
#include "common/restr_common.h"
#include "memory/memory_array.h"
#include "memory_fixtures.h"

namespace {

std::vector<int> g_released;
void release(void* data) { g_released.push_back(*static_cast<int*>(data)); }
int32_t act(void*, void*) { return 0; }

// Appends an action at the tail, as the front end's action constructor does.
void add_action(memory_optimizer::optimizer& opt, int* data, bool with_release = true) {
  auto* a = static_cast<optimizer_action*>(g_malloc0(sizeof(optimizer_action)));
  a->func = act;
  a->free_func = with_release ? release : nullptr;
  a->data = data;
  a->interval = 5;
  optimizer_action** tail = &opt.actions;
  while (*tail) tail = &(*tail)->next;
  *tail = a;
}

template <class T>
std::vector<T*> live(T* head) {
  std::vector<T*> v;
  T* prev = nullptr;
  for (T* o = head; o; o = o->next) {
    EXPECT_EQ(o->prev, prev);
    v.push_back(o);
    prev = o;
  }
  return v;
}

}  // namespace

TEST(Optimizers, NewOptimizersHoldTheFrontEndValueAndNoActions) {
  kortest::Initialized init;
  int tag = 0;
  void* v = &tag;
  auto* cg = static_cast<memory_cg_optimizer::cg_optimizer*>(kor_cg_optimizer_new_f(v));
  auto* qn = static_cast<memory_qn_optimizer::qn_optimizer*>(kor_qn_optimizer_new_f(v));
  auto* md = static_cast<memory_md_optimizer::md_optimizer*>(kor_md_optimizer_new_f(v));
  auto* st = static_cast<memory_state_optimizer::state_optimizer*>(kor_state_optimizer_new_f(v));
  EXPECT_EQ(cg->frontend_ref, &tag);
  EXPECT_EQ(qn->frontend_ref, &tag);
  EXPECT_EQ(md->frontend_ref, &tag);
  EXPECT_EQ(st->frontend_ref, &tag);
  // The front end's value is the first word of every optimizer.
  EXPECT_EQ(*reinterpret_cast<void**>(cg), &tag);
  EXPECT_EQ(*reinterpret_cast<void**>(st), &tag);
  EXPECT_EQ(cg->actions, nullptr);
  EXPECT_EQ(qn->actions, nullptr);
  EXPECT_EQ(md->guide_factor, 0.0f);
  EXPECT_EQ(md->guide_time, 0.0f);
  EXPECT_EQ(md->friction, 0.0f);
  EXPECT_FALSE(md->xmin.allocated());
  EXPECT_FALSE(md->guide_x.allocated());
  EXPECT_FALSE(md->randf.allocated());
  EXPECT_EQ(st->model, nullptr);
  EXPECT_FALSE(st->state.allocated());
  EXPECT_FALSE(st->opt_sel.inds.allocated());
  EXPECT_EQ(dynmem_common.first_cg_optimizer, cg);
  EXPECT_EQ(dynmem_common.first_qn_optimizer, qn);
  EXPECT_EQ(dynmem_common.first_md_optimizer, md);
  EXPECT_EQ(dynmem_common.first_state_optimizer, st);
  kor_cg_optimizer_free_f(cg);
  kor_qn_optimizer_free_f(qn);
  kor_md_optimizer_free_f(md);
  kor_state_optimizer_free_f(st);
  EXPECT_EQ(dynmem_common.first_cg_optimizer, nullptr);
  EXPECT_EQ(dynmem_common.first_qn_optimizer, nullptr);
  EXPECT_EQ(dynmem_common.first_md_optimizer, nullptr);
  EXPECT_EQ(dynmem_common.first_state_optimizer, nullptr);
}

TEST(Optimizers, FreeingReleasesTheActionsInOrderOfAddition) {
  kortest::Initialized init;
  int data[4] = {1, 2, 3, 4};
  auto* cg = memory_cg_optimizer::new_cg_optimizer();
  for (int i = 0; i < 3; ++i) add_action(*cg, &data[i]);
  g_released.clear();
  memory_cg_optimizer::free_cg_optimizer(cg);
  EXPECT_EQ(g_released, (std::vector<int>{1, 2, 3}));

  // An action without a release function is freed without a call.
  auto* md = memory_md_optimizer::new_md_optimizer();
  add_action(*md, &data[0]);
  add_action(*md, &data[1], false);
  add_action(*md, &data[3]);
  memory_array::alloc1real(md->xmin, 1, 10, false, "md_optimize", "xmin");
  memory_array::alloc2real(md->randf, 1, 3, 1, 10, false, "md_optimize", "randf");
  g_released.clear();
  memory_md_optimizer::dealloc_md_optimizer(*md);
  EXPECT_EQ(g_released, (std::vector<int>{1, 4}));
  EXPECT_EQ(md->actions, nullptr);
  EXPECT_FALSE(md->xmin.allocated());
  EXPECT_FALSE(md->randf.allocated());
  memory_md_optimizer::free_md_optimizer(md);  // nothing left to release
  EXPECT_EQ(g_released.size(), 2u);
}

TEST(Optimizers, StateOptimizerLeavesItsModel) {
  kortest::Initialized init;
  restr_common.maxphycns = 2;
  memory_model::model* mdl = memory_model::new_model();
  auto* st = memory_state_optimizer::new_state_optimizer();
  st->model = mdl;
  st->nscale = 2;
  memory_array::alloc1real(st->scaln, 1, 2, false, "test", "scaln");
  memory_array::alloc1real(st->state, 1, 9, false, "test", "state");
  memory_array::alloc1int(st->opt_sel.inds, 1, 3, false, "test", "inds");
  int d = 7;
  add_action(*st, &d);
  g_released.clear();
  memory_state_optimizer::free_state_optimizer(st);
  EXPECT_EQ(g_released, (std::vector<int>{7}));
  EXPECT_EQ(dynmem_common.first_model, mdl);
  EXPECT_EQ(mdl->charge.extent(), 1);
  memory_model::free_model(mdl);
}

TEST(Optimizers, LiveListsAtHeadMiddleAndTail) {
  kortest::Initialized init;
  using memory_qn_optimizer::qn_optimizer;
  qn_optimizer* q[4];
  for (auto& p : q) p = memory_qn_optimizer::new_qn_optimizer();
  EXPECT_EQ(live(dynmem_common.first_qn_optimizer), (std::vector<qn_optimizer*>{q[3], q[2], q[1], q[0]}));
  memory_qn_optimizer::free_qn_optimizer(q[0]);
  memory_qn_optimizer::free_qn_optimizer(q[2]);
  EXPECT_EQ(live(dynmem_common.first_qn_optimizer), (std::vector<qn_optimizer*>{q[3], q[1]}));
  memory_qn_optimizer::free_qn_optimizer(q[3]);
  EXPECT_EQ(live(dynmem_common.first_qn_optimizer), (std::vector<qn_optimizer*>{q[1]}));
  memory_qn_optimizer::free_qn_optimizer(q[1]);
  EXPECT_EQ(dynmem_common.first_qn_optimizer, nullptr);
}

TEST(OptimizersDeathTest, ConstructorsRefuseBeforeStartUp) {
  special_common.korvanel_initialized = false;
  void* v = nullptr;
  EXPECT_EXIT(kor_cg_optimizer_new_f(v), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kor_state_optimizer_new_f(v), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kor_model_new_f(v), ::testing::ExitedWithCode(1), "");
}
