// The registry of the front end's features.
#include "exported/user_feature_registry.h"

#include <glib.h>

namespace {
// Entry i holds the record of code kFirstCode + i. The array may move when a feature is
// registered, so a pointer from user_feature_get holds only until the next registration.
user_feature* g_features = nullptr;
int g_count = 0;
constexpr int kFirstCode = 50;

// A callback that the front end left null: an error, not a call.
int missing(int code, const char* routine) {
  kor_logerror(routine, 5, "Feature type %d has no callback for this operation", code);
  return 1;
}
}  // namespace

extern "C" KOR_API int kor_user_feature_new(kor_user_feature_eval_func eval, void* eval_data,
                                            kor_user_feature_deriv_func deriv, void* deriv_data,
                                            kor_user_feature_isangle_func isangle, void* isangle_data) {
  ++g_count;
  g_features = g_renew(user_feature, g_features, g_count);
  g_features[g_count - 1] = {eval, eval_data, deriv, deriv_data, isangle, isangle_data};
  // The first registration makes g_count 1 and returns 1 + 50 - 1 = 50. Null callbacks are
  // accepted here and reported only when the operation is asked for.
  return g_count + kFirstCode - 1;
}

void user_feature_range(int& first, int& last) {
  first = kFirstCode;
  // With nothing registered last is 49, below first, so a loop from first to last does not run.
  last = g_count + kFirstCode - 1;
}

const user_feature* user_feature_get(int code, const char* routine) {
  long i = static_cast<long>(code) - kFirstCode;
  if (i >= 0 && i < g_count) return &g_features[i];
  kor_logerror(routine, 6, "Feature type %d out of range", code);
  return nullptr;
}

int user_feature_eval(int code, void* model, const int* atoms, int n, float& value) {
  const user_feature* f = user_feature_get(code, "user_feature_eval");
  if (!f) return 1;
  if (!f->eval) return missing(code, "user_feature_eval");
  // The callback's own status is returned unchanged. When the record or the callback is missing,
  // status 1 comes back before value is touched.
  return f->eval(f->eval_data, model, atoms, n, &value);
}

int user_feature_deriv(int code, void* model, const int* atoms, int n, float value, float* dx, float* dy,
                       float* dz) {
  const user_feature* f = user_feature_get(code, "user_feature_deriv");
  if (!f) return 1;
  if (!f->deriv) return missing(code, "user_feature_deriv");
  return f->deriv(f->deriv_data, model, atoms, n, value, dx, dy, dz);
}

// result is written by the callback alone, so it means something only after the status has been
// checked.
int user_feature_angle(int code, int& result) {
  const user_feature* f = user_feature_get(code, "user_feature_angle");
  if (!f) return 1;
  if (!f->isangle) return missing(code, "user_feature_angle");
  return f->isangle(f->isangle_data, &result);
}
