// The optimizers as the front end reaches them through the shared library:
// actions hung on every kind of optimizer and released with it or on
// request, a run refused for a model without atoms (the final value still
// returned), and a model's rigid bodies counted, set and read back.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <string>

#include "korvanel.h"

namespace {

std::string g_released;

int never_called(void*, void*) { return 1; }
void release(void* data) { g_released += *static_cast<const char*>(data); }

// The whole session; its result is the child's exit status.
int session() {
  int ierr = 1;
  kor_start(&ierr);
  if (ierr != 0) return 2;
  static const char a = 'a', b = 'b', c = 'c';
  // Actions of every kind of optimizer are released with it, in order.
  int tag = 0;
  void* const opts[4] = {kor_cg_optimizer_new(&tag), kor_qn_optimizer_new(&tag), kor_md_optimizer_new(&tag),
                         kor_state_optimizer_new(&tag)};
  for (void* o : opts) {
    kor_optimizer_action_new(o, never_called, release, const_cast<char*>(&a), 1, 0, 0);
    kor_optimizer_action_new(o, never_called, nullptr, const_cast<char*>(&b), 1, 0, 0);
    kor_optimizer_action_new(o, never_called, release, const_cast<char*>(&c), 1, 0, 0);
  }
  kor_optimizer_actions_free(opts[0]);
  if (g_released != "ac") return 3;
  kor_cg_optimizer_free(opts[0]);
  kor_qn_optimizer_free(opts[1]);
  kor_md_optimizer_free(opts[2]);
  kor_state_optimizer_free(opts[3]);
  if (g_released != "acacacac") return 4;

  // A run on a model without atoms: the error flag, the slot's message,
  // and the optimizer's value (0 before any run) as the result.
  void* mdl = kor_model_new(&tag);
  void* edat = kor_energy_data_new();
  void* libs = kor_libraries_new(&tag);
  void* cg = kor_cg_optimizer_new(&tag);
  void* qn = kor_qn_optimizer_new(&tag);
  const int span[2] = {0, 99999};
  float result = -1;
  kor_error_clear();
  kor_cg_optimize(cg, mdl, edat, libs, nullptr, 0, 0.01f, 100, span, "REPORT", &result, &ierr);
  if (ierr != 1 || result != 0.0f || !kor_error_get()) return 5;
  result = -1;
  kor_qn_optimize(qn, mdl, edat, libs, nullptr, 0, 0.01f, 0.5f, 100, span, nullptr, &result, &ierr);
  if (ierr != 1 || result != 0.0f) return 6;

  // Rigid bodies: the count, a body's atoms and scale factor.
  kor_model_nrigid_set(mdl, 2);
  const int atoms[3] = {4, 5, 6};
  kor_rigid_body_set(mdl, 1, atoms, 3, -0.25f);
  int* got = nullptr;
  int n = 0;
  float scale = 0;
  kor_rigid_body_get(mdl, 1, &got, &n, &scale);
  if (kor_model_nrigid_get(mdl) != 2 || n != 3 || got[2] != 6 || scale != 0.25f) return 7;
  g_free(got);
  kor_model_nrigid_set(mdl, 0);
  if (kor_model_nrigid_get(mdl) != 0) return 8;

  kor_cg_optimizer_free(cg);
  kor_qn_optimizer_free(qn);
  kor_libraries_free(libs);
  kor_energy_data_free(edat);
  kor_model_free(mdl);
  return 0;
}

TEST(E2eOptimizers, ActionsRunsAndRigidBodies) {
  EXPECT_EXIT(std::_Exit(session()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
