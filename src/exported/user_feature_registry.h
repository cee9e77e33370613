// The registry of the front end's features (codes from 50 on, in order of
// registration, process-wide, never shrunk): registration is the exported
// kor_user_feature_new (korvanel.h); the feature evaluators, the angular
// test and the restraint code checks reach the callbacks through the
// functions here. An unregistered code logs "Feature type %d out of range"
// (error type 6) under the caller's routine name and gives status 1.
#pragma once

#include "korvanel.h"

struct user_feature {
  kor_user_feature_eval_func eval;
  void* eval_data;
  kor_user_feature_deriv_func deriv;
  void* deriv_data;
  kor_user_feature_isangle_func isangle;
  void* isangle_data;
};

// first := 50, last := 49 + the number of registered features.
void user_feature_range(int& first, int& last);
// The record of the code, or null after the out-of-range error.
const user_feature* user_feature_get(int code, const char* routine);
int user_feature_eval(int code, void* model, const int* atoms, int n, float& value);
int user_feature_deriv(int code, void* model, const int* atoms, int n, float value, float* dx, float* dy,
                       float* dz);
int user_feature_angle(int code, int& result);
