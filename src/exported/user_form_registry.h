// The registry of the front end's restraint forms (form codes from 50 on, in
// order of registration, process-wide, never shrunk): registration is the
// exported kor_user_form_new (korvanel.h); the user-form routines of the
// objective function and the violation reports reach the seven callbacks
// through the functions here. An unregistered code logs "Functional form %d
// out of range" (error type 6) under the calling function's name and gives
// status 1. Arrays are passed by address, counts and the flag by value.
#pragma once

#include "korvanel.h"

struct user_form {
  kor_user_form_eval_func eval;
  void* eval_data;
  kor_user_form_measure_func vmin;
  void* vmin_data;
  kor_user_form_measure_func vheavy;
  void* vheavy_data;
  kor_user_form_measure_func rvmin;
  void* rvmin_data;
  kor_user_form_measure_func rvheavy;
  void* rvheavy_data;
  kor_user_form_measure_func rsrmin;
  void* rsrmin_data;
  kor_user_form_measure_func rsrheavy;
  void* rsrheavy_data;
};

// first := 50, last := 49 + the number of registered forms.
void user_form_range(int& first, int& last);
const user_form* user_form_get(int code, const char* routine);
int user_form_eval(int code, const float* feat, const int* iftyp, const int* modal, int ndim, const float* pcsr,
                   int npcsr, int deriv, float* dvdx, float& val);
int user_form_vmin(int code, const float* feat, const int* iftyp, const int* modal, int ndim, const float* pcsr,
                   int npcsr, float& result);
int user_form_vheavy(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                     const float* pcsr, int npcsr, float& result);
int user_form_rvmin(int code, const float* feat, const int* iftyp, const int* modal, int ndim, const float* pcsr,
                    int npcsr, float& result);
int user_form_rvheavy(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                      const float* pcsr, int npcsr, float& result);
int user_form_rsrmin(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                     const float* pcsr, int npcsr, float& result);
int user_form_rsrheavy(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                       const float* pcsr, int npcsr, float& result);
