// The front end's features, restraint forms and energy terms, the feature
// functions and the objective function of a selection, through the shared
// library only, as a front end written in C calls them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "korvanel.h"

namespace {

extern "C" int e2e_angle_yes(void*, int* isangle) {
  *isangle = 1;
  return 0;
}
extern "C" int e2e_angle_no(void*, int* isangle) {
  *isangle = 0;
  return 0;
}
extern "C" int e2e_value(void*, void*, const int*, int, float* value) {
  *value = 1.0f;
  return 0;
}
extern "C" int e2e_deriv(void*, void*, const int*, int n, float, float* dx, float* dy, float* dz) {
  for (int i = 0; i < n; ++i) dx[i] = dy[i] = dz[i] = 0.0f;
  return 0;
}
extern "C" int e2e_form(void*, const float* feat, const int*, const int*, int, const float*, int, int, float*,
                        float* val) {
  *val = feat[0];
  return 0;
}

std::string last_error() {
  GError* e = kor_error_get();
  return e ? e->message : "";
}

TEST(E2eObjfunc, UserFeaturesAndFormsGetTheirCodes) {
  int f1 = kor_user_feature_new(e2e_value, nullptr, e2e_deriv, nullptr, e2e_angle_yes, nullptr);
  int f2 = kor_user_feature_new(e2e_value, nullptr, e2e_deriv, nullptr, e2e_angle_no, nullptr);
  EXPECT_EQ(f2, f1 + 1);
  EXPECT_GE(f1, 50);
  int form = kor_user_form_new(e2e_form, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_GE(form, 50);
  int ierr = 1;
  // The angular test and the differences follow the feature's own answer.
  EXPECT_EQ(kor_feature_isangle(f1, &ierr), 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_feature_isangle(f2, &ierr), 0);
  EXPECT_NEAR(kor_feature_delta(3.1f, -3.1f, f1, &ierr), 6.2f - 6.2831855f, 1e-5);
  EXPECT_NEAR(kor_feature_delta(3.1f, -3.1f, f2, &ierr), 6.2f, 1e-5);
  EXPECT_FLOAT_EQ(kor_feature_delta(3.0f, 1.0f, 1, &ierr), 2.0f);
  EXPECT_NEAR(kor_feature_delta(-3.1f, 3.1f, 3, &ierr), 2.0f * 3.1415927f - 6.2f, 1e-5);
  for (int t = 1; t <= 15; ++t) EXPECT_EQ(kor_feature_isangle(t, &ierr), t >= 2 && t <= 4 ? 1 : 0) << t;
  kor_feature_isangle(f2 + 7, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(last_error().find("Feature type " + std::to_string(f2 + 7) + " out of range"), std::string::npos);
}

struct Freed {
  std::string order;
};
extern "C" void e2e_free(void* data) { static_cast<Freed*>(data)->order += 'x'; }
extern "C" int e2e_term(void*, void*, int, const int*, int, float* e, float*, float*, float*, void*, void*) {
  *e = 0.0f;
  return 0;
}

TEST(E2eObjfunc, EnergyTermsAndTheObjectiveOfASelection) {
  int ierr = 1;
  kor_start(&ierr);
  ASSERT_EQ(ierr, 0);
  void* edat = kor_energy_data_new();
  Freed freed;
  for (int i = 0; i < 3; ++i) kor_energy_term_new(edat, i, e2e_term, e2e_free, &freed, 0.0f, 1);
  kor_energy_term_del(edat, 1);
  EXPECT_EQ(freed.order, "x");
  kor_energy_data_free(edat);  // the other two are released with the object
  EXPECT_EQ(freed.order, "xxx");

  void* mdl = kor_model_new(nullptr);
  void* libs = kor_libraries_new(nullptr);
  edat = kor_energy_data_new();
  int range[2] = {0, 99999};
  float scale[2] = {1.0f, 1.0f};
  float value = 123.0f;
  kor_selection_objfunc(mdl, edat, libs, nullptr, 0, range, &value, scale, 2, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(last_error().find("schedule_scale"), std::string::npos) << last_error();
  EXPECT_EQ(value, 123.0f);
  std::vector<float> all(64, 1.0f);
  int n = 0;
  for (; n < 64; ++n) {
    kor_selection_objfunc(mdl, edat, libs, nullptr, 0, range, &value, all.data(), n, &ierr);
    if (last_error().find("schedule_scale") == std::string::npos) break;
  }
  ASSERT_LT(n, 64) << "no length of the scaling factors is accepted";
  EXPECT_EQ(ierr, 1);  // the model has no atoms
  EXPECT_EQ(value, 123.0f);

  // A pseudo atom of an empty model is its atom 1.
  int def[2] = {1, 2};
  EXPECT_EQ(kor_pseudo_atom_append(mdl, 6, def, 2), 1);
  int type = 0, *atoms = nullptr, count = 0;
  kor_pseudo_atom_get(mdl, 0, &type, &atoms, &count);
  EXPECT_EQ(type, 6);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(atoms[1], 2);
  g_free(atoms);
  kor_pseudo_atom_update(mdl, 0, &ierr);
  EXPECT_EQ(ierr, 1);
  float v = kor_feature_eval(mdl, def, 2, 1, &ierr);
  EXPECT_EQ(ierr, 1);  // the model has no such atoms
  EXPECT_EQ(v, 0.0f);
  kor_energy_data_free(edat);
  kor_libraries_free(libs);
  kor_model_free(mdl);
}

TEST(E2eObjfunc, GbsaTermsAndExcludedPairs) {
  int ierr = 1;
  kor_start(&ierr);
  ASSERT_EQ(ierr, 0);
  // The GBSA term reads nothing when it is created (a missing library is
  // only found at its first evaluation); deleting it, or the energy data,
  // releases it.
  void* edat = kor_energy_data_new();
  kor_gbsa_create(edat, 0, 34, "/nonexistent/solv.lib", 1, 8.0f);
  kor_gbsa_create(edat, 1, 34, nullptr, 2, 6.0f);
  ASSERT_NE(static_cast<energy_data*>(edat)->user_terms, nullptr);
  kor_energy_term_del(edat, 0);
  ASSERT_NE(static_cast<energy_data*>(edat)->user_terms, nullptr);
  kor_energy_data_free(edat);

  void* mdl = kor_model_new(nullptr);
  EXPECT_EQ(kor_model_nexcl_get(mdl), 0);
  kor_model_nexcl_set(mdl, 2);
  EXPECT_EQ(kor_model_nexcl_get(mdl), 2);
  int pair[2] = {12, 5};
  kor_excluded_pair_set(mdl, 1, pair);
  int* got = nullptr;
  int n = 0;
  kor_excluded_pair_get(mdl, 1, &got, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(got[0], 5);
  EXPECT_EQ(got[1], 12);
  g_free(got);
  kor_excluded_pair_get(mdl, 2, &got, &n);  // beyond the pairs: an error, nothing read
  EXPECT_EQ(n, 0);
  EXPECT_EQ(got, nullptr);
  EXPECT_NE(last_error().find("outside the range"), std::string::npos) << last_error();
  kor_model_free(mdl);
}

}  // namespace
