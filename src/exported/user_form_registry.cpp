// The registry of the front end's restraint forms.
#include "exported/user_form_registry.h"

#include <glib.h>

namespace {
// Entry i holds the record of code kFirstCode + i. Registration may move the array, so a record
// pointer should not be kept across a call of kor_user_form_new.
user_form* g_forms = nullptr;
// Counted apart from the features, which have a g_count of their own: code 50 can name both a
// feature and a form.
int g_count = 0;
constexpr int kFirstCode = 50;

// A callback that the front end left null: an error, not a call.
int missing(int code, const char* routine) {
  kor_logerror(routine, 5, "Functional form %d has no callback for this measure", code);
  return 1;
}

using measure_member = kor_user_form_measure_func user_form::*;
using data_member = void* user_form::*;

// Shared path of the six measures. The two member pointers choose which callback of the record is
// called and which data goes with it, so they have to name the same measure; both data members and
// callbacks have one common type each, and the compiler would not notice a mixed pair.
int call_measure(int code, const char* routine, measure_member fn, data_member data, const float* feat,
                 const int* iftyp, const int* modal, int ndim, const float* pcsr, int npcsr, float& result) {
  const user_form* f = user_form_get(code, routine);
  if (!f) return 1;
  // fn itself is a fixed member of user_form; what is tested here is the callback stored in that
  // member of this record, which may be null.
  if (!(f->*fn)) return missing(code, routine);
  return (f->*fn)(f->*data, feat, iftyp, modal, ndim, pcsr, npcsr, &result);
}
}  // namespace

// Takes one evaluation callback and six measure callbacks, each followed by the data pointer
// handed back to it as its first argument. Only the pointers are stored, so what they point to
// must outlive the use of the form.
extern "C" KOR_API int kor_user_form_new(kor_user_form_eval_func eval, void* eval_data,
                                         kor_user_form_measure_func vmin, void* vmin_data,
                                         kor_user_form_measure_func vheavy, void* vheavy_data,
                                         kor_user_form_measure_func rvmin, void* rvmin_data,
                                         kor_user_form_measure_func rvheavy, void* rvheavy_data,
                                         kor_user_form_measure_func rsrmin, void* rsrmin_data,
                                         kor_user_form_measure_func rsrheavy, void* rsrheavy_data) {
  ++g_count;
  g_forms = g_renew(user_form, g_forms, g_count);
  // The record is filled by position, so this order has to follow the member order of user_form.
  // Two swapped measures would still compile, as their types are equal.
  g_forms[g_count - 1] = {eval,    eval_data,    vmin,   vmin_data,   vheavy,   vheavy_data,   rvmin,
                          rvmin_data, rvheavy, rvheavy_data, rsrmin, rsrmin_data, rsrheavy, rsrheavy_data};
  // The third form registered gets 3 + 50 - 1 = 52, which user_form_get turns back into entry 2.
  return g_count + kFirstCode - 1;
}

void user_form_range(int& first, int& last) {
  first = kFirstCode;
  // Before any registration this gives 49, an empty range.
  last = g_count + kFirstCode - 1;
}

const user_form* user_form_get(int code, const char* routine) {
  long i = static_cast<long>(code) - kFirstCode;
  // Code 49 gives i = -1 and fails the first test; with two forms, code 52 gives i = 2 and fails
  // the second.
  if (i >= 0 && i < g_count) return &g_forms[i];
  kor_logerror(routine, 6, "Functional form %d out of range", code);
  return nullptr;
}

// Does its own lookup instead of using call_measure, because the evaluation callback has another
// signature: it also takes the deriv flag and the dvdx array, which are passed through untouched.
int user_form_eval(int code, const float* feat, const int* iftyp, const int* modal, int ndim, const float* pcsr,
                   int npcsr, int deriv, float* dvdx, float& val) {
  const user_form* f = user_form_get(code, "user_form_eval");
  if (!f) return 1;
  if (!f->eval) return missing(code, "user_form_eval");
  return f->eval(f->eval_data, feat, iftyp, modal, ndim, pcsr, npcsr, deriv, dvdx, &val);
}

// This and the five functions below differ only in the member pair and in the routine name under
// which call_measure logs an error. On status 1 from a failed lookup or a null callback, result
// keeps its old value.
int user_form_vmin(int code, const float* feat, const int* iftyp, const int* modal, int ndim, const float* pcsr,
                   int npcsr, float& result) {
  return call_measure(code, "user_form_vmin", &user_form::vmin, &user_form::vmin_data, feat, iftyp, modal, ndim,
                      pcsr, npcsr, result);
}
int user_form_vheavy(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                     const float* pcsr, int npcsr, float& result) {
  return call_measure(code, "user_form_vheavy", &user_form::vheavy, &user_form::vheavy_data, feat, iftyp, modal,
                      ndim, pcsr, npcsr, result);
}
int user_form_rvmin(int code, const float* feat, const int* iftyp, const int* modal, int ndim, const float* pcsr,
                    int npcsr, float& result) {
  return call_measure(code, "user_form_rvmin", &user_form::rvmin, &user_form::rvmin_data, feat, iftyp, modal, ndim,
                      pcsr, npcsr, result);
}
int user_form_rvheavy(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                      const float* pcsr, int npcsr, float& result) {
  return call_measure(code, "user_form_rvheavy", &user_form::rvheavy, &user_form::rvheavy_data, feat, iftyp,
                      modal, ndim, pcsr, npcsr, result);
}
int user_form_rsrmin(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                     const float* pcsr, int npcsr, float& result) {
  return call_measure(code, "user_form_rsrmin", &user_form::rsrmin, &user_form::rsrmin_data, feat, iftyp, modal,
                      ndim, pcsr, npcsr, result);
}
// A further measure needs the same three parts: a callback and data pair in user_form, its place
// in the registration list, and a wrapper like this one.
int user_form_rsrheavy(int code, const float* feat, const int* iftyp, const int* modal, int ndim,
                       const float* pcsr, int npcsr, float& result) {
  return call_measure(code, "user_form_rsrheavy", &user_form::rsrheavy, &user_form::rsrheavy_data, feat, iftyp,
                      modal, ndim, pcsr, npcsr, result);
}
