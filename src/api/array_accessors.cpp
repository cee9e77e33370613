#include "api/array_accessors.h"

#include "korvanel.h"
#include "common/garray.h"
#include "memory/memory_array.h"
#include "routines/text/memory_failure.h"

namespace {
// The storage address is the first member of every garray of element type
// T, whatever its number of dimensions: the pt routines serve all of them.
template <class T>
T* first_element(void* array) {
  static_assert(std::is_standard_layout_v<kor::garray<T, 1>> && std::is_standard_layout_v<kor::garray<T, 4>>);
  return *reinterpret_cast<T**>(array);
}
}  // namespace

int kor_int1_get_f(void* const& array, const int& i) {
  return static_cast<const kor::garray<int32_t, 1>*>(array)->operator()(i + 1);
}
void kor_int1_set_f(void* const& array, const int& i, const int& value) {
  (*static_cast<kor::garray<int32_t, 1>*>(array))(i + 1) = value;
}
int* kor_int1_pt_f(void* const& array) { return first_element<int32_t>(array); }
float kor_float1_get_f(void* const& array, const int& i) {
  return static_cast<const kor::garray<float, 1>*>(array)->operator()(i + 1);
}
void kor_float1_set_f(void* const& array, const int& i, const float& value) {
  (*static_cast<kor::garray<float, 1>*>(array))(i + 1) = value;
}
float* kor_float1_pt_f(void* const& array) { return first_element<float>(array); }
double kor_double1_get_f(void* const& array, const int& i) {
  return static_cast<const kor::garray<double, 1>*>(array)->operator()(i + 1);
}
void kor_double1_set_f(void* const& array, const int& i, const double& value) {
  (*static_cast<kor::garray<double, 1>*>(array))(i + 1) = value;
}
double* kor_double1_pt_f(void* const& array) { return first_element<double>(array); }
unsigned char* kor_uchar1_pt_f(void* const& array) {
  return reinterpret_cast<unsigned char*>(first_element<int8_t>(array));
}
int kor_int2_get_f(void* const& array, const int& i, const int& j) {
  return static_cast<const kor::garray<int32_t, 2>*>(array)->operator()(i + 1, j + 1);
}
void kor_int2_set_f(void* const& array, const int& i, const int& j, const int& value) {
  (*static_cast<kor::garray<int32_t, 2>*>(array))(i + 1, j + 1) = value;
}
float kor_float2_get_f(void* const& array, const int& i, const int& j) {
  return static_cast<const kor::garray<float, 2>*>(array)->operator()(i + 1, j + 1);
}
void kor_float2_set_f(void* const& array, const int& i, const int& j, const float& value) {
  (*static_cast<kor::garray<float, 2>*>(array))(i + 1, j + 1) = value;
}
double kor_double2_get_f(void* const& array, const int& i, const int& j) {
  return static_cast<const kor::garray<double, 2>*>(array)->operator()(i + 1, j + 1);
}
void kor_double2_set_f(void* const& array, const int& i, const int& j, const double& value) {
  (*static_cast<kor::garray<double, 2>*>(array))(i + 1, j + 1) = value;
}
int kor_int3_get_f(void* const& array, const int& i, const int& j, const int& k) {
  return static_cast<const kor::garray<int32_t, 3>*>(array)->operator()(i + 1, j + 1, k + 1);
}
void kor_int3_set_f(void* const& array, const int& i, const int& j, const int& k, const int& value) {
  (*static_cast<kor::garray<int32_t, 3>*>(array))(i + 1, j + 1, k + 1) = value;
}
float kor_float3_get_f(void* const& array, const int& i, const int& j, const int& k) {
  return static_cast<const kor::garray<float, 3>*>(array)->operator()(i + 1, j + 1, k + 1);
}
void kor_float3_set_f(void* const& array, const int& i, const int& j, const int& k, const float& value) {
  (*static_cast<kor::garray<float, 3>*>(array))(i + 1, j + 1, k + 1) = value;
}
void kor_float3_dimension_f(void* const& array, const int& size1, const int& size2, const int& size3,
                            const int& keep) {
  memory_array::alloc3real(*static_cast<kor::garray<float, 3>*>(array), 1, size1, 1, size2, 1, size3,
                           keep != 0, "kor_float3_dimension_f", "kor_float3");
}

extern "C" {

KOR_API int kor_int1_get(void* array, int i) { return kor_int1_get_f(array, i); }
KOR_API void kor_int1_set(void* array, int i, int value) { kor_int1_set_f(array, i, value); }
KOR_API int* kor_int1_pt(void* array) { return kor_int1_pt_f(array); }
KOR_API float kor_float1_get(void* array, int i) { return kor_float1_get_f(array, i); }
KOR_API void kor_float1_set(void* array, int i, float value) { kor_float1_set_f(array, i, value); }
KOR_API float* kor_float1_pt(void* array) { return kor_float1_pt_f(array); }
KOR_API double kor_double1_get(void* array, int i) { return kor_double1_get_f(array, i); }
KOR_API void kor_double1_set(void* array, int i, double value) { kor_double1_set_f(array, i, value); }
KOR_API double* kor_double1_pt(void* array) { return kor_double1_pt_f(array); }
KOR_API unsigned char* kor_uchar1_pt(void* array) { return kor_uchar1_pt_f(array); }
KOR_API int kor_int2_get(void* array, int i, int j) { return kor_int2_get_f(array, i, j); }
KOR_API void kor_int2_set(void* array, int i, int j, int value) { kor_int2_set_f(array, i, j, value); }
KOR_API float kor_float2_get(void* array, int i, int j) { return kor_float2_get_f(array, i, j); }
KOR_API void kor_float2_set(void* array, int i, int j, float value) { kor_float2_set_f(array, i, j, value); }
KOR_API double kor_double2_get(void* array, int i, int j) { return kor_double2_get_f(array, i, j); }
KOR_API void kor_double2_set(void* array, int i, int j, double value) {
  kor_double2_set_f(array, i, j, value);
}
KOR_API int kor_int3_get(void* array, int i, int j, int k) { return kor_int3_get_f(array, i, j, k); }
KOR_API void kor_int3_set(void* array, int i, int j, int k, int value) {
  kor_int3_set_f(array, i, j, k, value);
}
KOR_API float kor_float3_get(void* array, int i, int j, int k) { return kor_float3_get_f(array, i, j, k); }
KOR_API void kor_float3_set(void* array, int i, int j, int k, float value) {
  kor_float3_set_f(array, i, j, k, value);
}
KOR_API void kor_float3_dimension(void* array, int size1, int size2, int size3, int keep) {
  memory_failure::guarded("kor_float3_dimension", nullptr,
                          [&] { kor_float3_dimension_f(array, size1, size2, size3, keep); });
}

}  // extern "C"
