// Entry routines of the array element accessors. An array handle is the
// address of a kor::garray of the routine's element type and rank (int:
// int32_t, float, double, uchar: the 1-byte integer arrays, int8_t).
// Indices are 0-based: index i reaches element i + 1. Nothing is checked
// in release builds; the caller keeps indices within the bounds. The pt
// routines return data(), the library's own storage (null without storage),
// for an array of their element type of any number of dimensions.
#pragma once

#include <cstdint>

int kor_int1_get_f(void* const& array, const int& i);
void kor_int1_set_f(void* const& array, const int& i, const int& value);
int* kor_int1_pt_f(void* const& array);
float kor_float1_get_f(void* const& array, const int& i);
void kor_float1_set_f(void* const& array, const int& i, const float& value);
float* kor_float1_pt_f(void* const& array);
double kor_double1_get_f(void* const& array, const int& i);
void kor_double1_set_f(void* const& array, const int& i, const double& value);
double* kor_double1_pt_f(void* const& array);
unsigned char* kor_uchar1_pt_f(void* const& array);
int kor_int2_get_f(void* const& array, const int& i, const int& j);
void kor_int2_set_f(void* const& array, const int& i, const int& j, const int& value);
float kor_float2_get_f(void* const& array, const int& i, const int& j);
void kor_float2_set_f(void* const& array, const int& i, const int& j, const float& value);
double kor_double2_get_f(void* const& array, const int& i, const int& j);
void kor_double2_set_f(void* const& array, const int& i, const int& j, const double& value);
int kor_int3_get_f(void* const& array, const int& i, const int& j, const int& k);
void kor_int3_set_f(void* const& array, const int& i, const int& j, const int& k, const int& value);
float kor_float3_get_f(void* const& array, const int& i, const int& j, const int& k);
void kor_float3_set_f(void* const& array, const int& i, const int& j, const int& k, const float& value);
void kor_float3_dimension_f(void* const& array, const int& size1, const int& size2, const int& size3,
                            const int& keep);
