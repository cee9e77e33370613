/*
 * Gives C callers access to single elements of library arrays, to the address of their storage and
 * to the resizing of a rank 3 float array. Calls pass through two layers: the extern "C" function
 * refuses a null handle, and the _f routine behind it casts the handle to the array type and
 * shifts the indices by one. The _f routines do not test the handle themselves, so code that calls
 * them directly must pass a real array. No state is kept here between calls; all data stays in the
 * array behind the handle.
 */
#include "api/array_accessors.h"

#include "korvanel.h"
#include "common/garray.h"
#include "memory/memory_array.h"
#include "common/io_routines.h"
#include "routines/text/memory_failure.h"

namespace {
// The storage address is the first member of every garray of element type
// T, whatever its number of dimensions: the pt routines serve all of them.
template <class T>
T* first_element(void* array) {
  // In a standard-layout class the address of the object is also the address of its first member,
  // which is what the cast below relies on. Ranks 1 and 4 stand in for the others. The assertion
  // does not check the order of the members: garray must keep its storage pointer first.
  static_assert(std::is_standard_layout_v<kor::garray<T, 1>> && std::is_standard_layout_v<kor::garray<T, 4>>);
  // The handle is read as the address of a T*, and the pointer found there is returned. The rank
  // is never consulted.
  return *reinterpret_cast<T**>(array);
}
// A NULL array handle is refused with the message (the error slot).
bool array_given(const void* array, const char* function) {
  // The accessors return no error flag, so after a refusal the caller sees only a zero or null
  // result, or an unchanged array, together with the message.
  return io_routines::handle_given(array, function, "array", nullptr);
}
}  // namespace

// The handle carries no record of type or rank. The cast takes the routine's own on faith, so
// calling this on a float array would return the bits of a float read as an integer.
int kor_int1_get_f(void* const& array, const int& i) {
  return static_cast<const kor::garray<int32_t, 1>*>(array)->operator()(i + 1);
}
void kor_int1_set_f(void* const& array, const int& i, const int& value) {
  (*static_cast<kor::garray<int32_t, 1>*>(array))(i + 1) = value;
}
// Returning int32_t storage as int* compiles only where the two are the same type.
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
// The bytes are stored as signed and only viewed as unsigned, without conversion: a stored -1 is
// seen by the caller as 255.
unsigned char* kor_uchar1_pt_f(void* const& array) {
  return reinterpret_cast<unsigned char*>(first_element<int8_t>(array));
}
// Both indices are shifted: (0, 2) reaches element (1, 3).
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
// Has three outcomes: a negative size leaves the array as it was, a size of 0 frees its storage,
// and otherwise the array is allocated with the new sizes.
void kor_float3_dimension_f(void* const& array, const int& size1, const int& size2, const int& size3,
                            const int& keep) {
  auto& a = *static_cast<kor::garray<float, 3>*>(array);
  const int sizes[3] = {size1, size2, size3};
  // The sizes come from the caller: a negative one is refused (the message
  // fills the error slot), a size of 0 empties the array.
  for (int d = 0; d < 3; ++d)
    if (sizes[d] < 0) {
      // The message gets the bad size and its dimension counted from 1: sizes 4, -2, 5 report -2
      // and 2. Only the first negative size is reported.
      io_routines::wrtmsg(814, "kor_float3_dimension_f", {.I = {sizes[d], d + 1}, .S = {"kor_float3"}});
      return;
    }
  // Tested after the loop over negative sizes, so 0, -1, 5 is refused rather than emptying the
  // array. One zero is enough to release everything, and keep has no effect then.
  if (size1 == 0 || size2 == 0 || size3 == 0) {
    a.release();
    return;
  }
  // The lower bounds of 1 match the shift in the accessors: with size1 = 4, the caller's indices 0
  // to 3 reach elements 1 to 4.
  memory_array::alloc3real(a, 1, size1, 1, size2, 1, size3, keep != 0, "kor_float3_dimension_f", "kor_float3");
}

extern "C" {

// A 0 can be a stored value or the answer to a null handle; only the message tells them apart. The
// other getters behave alike.
KOR_API int kor_int1_get(void* array, int i) {
  if (!array_given(array, "kor_int1_get")) return 0;
  return kor_int1_get_f(array, i);
}
KOR_API void kor_int1_set(void* array, int i, int value) {
  if (!array_given(array, "kor_int1_set")) return;
  kor_int1_set_f(array, i, value);
}
// Null is returned both for a null handle and for an array without storage. An address obtained
// earlier must be fetched again after the array is resized or released.
KOR_API int* kor_int1_pt(void* array) {
  if (!array_given(array, "kor_int1_pt")) return nullptr;
  return kor_int1_pt_f(array);
}
KOR_API float kor_float1_get(void* array, int i) {
  if (!array_given(array, "kor_float1_get")) return 0;
  return kor_float1_get_f(array, i);
}
KOR_API void kor_float1_set(void* array, int i, float value) {
  if (!array_given(array, "kor_float1_set")) return;
  kor_float1_set_f(array, i, value);
}
KOR_API float* kor_float1_pt(void* array) {
  if (!array_given(array, "kor_float1_pt")) return nullptr;
  return kor_float1_pt_f(array);
}
KOR_API double kor_double1_get(void* array, int i) {
  if (!array_given(array, "kor_double1_get")) return 0;
  return kor_double1_get_f(array, i);
}
KOR_API void kor_double1_set(void* array, int i, double value) {
  if (!array_given(array, "kor_double1_set")) return;
  kor_double1_set_f(array, i, value);
}
KOR_API double* kor_double1_pt(void* array) {
  if (!array_given(array, "kor_double1_pt")) return nullptr;
  return kor_double1_pt_f(array);
}
KOR_API unsigned char* kor_uchar1_pt(void* array) {
  if (!array_given(array, "kor_uchar1_pt")) return nullptr;
  return kor_uchar1_pt_f(array);
}
KOR_API int kor_int2_get(void* array, int i, int j) {
  if (!array_given(array, "kor_int2_get")) return 0;
  return kor_int2_get_f(array, i, j);
}
KOR_API void kor_int2_set(void* array, int i, int j, int value) {
  if (!array_given(array, "kor_int2_set")) return;
  kor_int2_set_f(array, i, j, value);
}
KOR_API float kor_float2_get(void* array, int i, int j) {
  if (!array_given(array, "kor_float2_get")) return 0;
  return kor_float2_get_f(array, i, j);
}
KOR_API void kor_float2_set(void* array, int i, int j, float value) {
  if (!array_given(array, "kor_float2_set")) return;
  kor_float2_set_f(array, i, j, value);
}
KOR_API double kor_double2_get(void* array, int i, int j) {
  if (!array_given(array, "kor_double2_get")) return 0;
  return kor_double2_get_f(array, i, j);
}
KOR_API void kor_double2_set(void* array, int i, int j, double value) {
  if (!array_given(array, "kor_double2_set")) return;
  kor_double2_set_f(array, i, j, value);
}
KOR_API int kor_int3_get(void* array, int i, int j, int k) {
  if (!array_given(array, "kor_int3_get")) return 0;
  return kor_int3_get_f(array, i, j, k);
}
KOR_API void kor_int3_set(void* array, int i, int j, int k, int value) {
  if (!array_given(array, "kor_int3_set")) return;
  kor_int3_set_f(array, i, j, k, value);
}
KOR_API float kor_float3_get(void* array, int i, int j, int k) {
  if (!array_given(array, "kor_float3_get")) return 0;
  return kor_float3_get_f(array, i, j, k);
}
KOR_API void kor_float3_set(void* array, int i, int j, int k, float value) {
  if (!array_given(array, "kor_float3_set")) return;
  kor_float3_set_f(array, i, j, k, value);
}
KOR_API void kor_float3_dimension(void* array, int size1, int size2, int size3, int keep) {
  if (!array_given(array, "kor_float3_dimension")) return;
  // The one wrapper here whose routine can allocate, hence the only one run through guarded.
  memory_failure::guarded("kor_float3_dimension", nullptr,
                          [&] { kor_float3_dimension_f(array, size1, size2, size3, keep); });
}

}  // extern "C"
