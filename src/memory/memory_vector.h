// Growable vectors: 1-based storage with a length kept apart from its
// capacity. Storing past the end or setting a larger length grows the
// storage to the larger of the new length and six fifths of the old
// capacity, keeping the contents; a smaller length never gives storage back.
// The module also grows arrays whose elements are vectors, internal-
// coordinate entries or PSSM records.
//
//   memory_vector::realvec v;                     // no storage, length 0
//   memory_vector::set1realvec(v, 3, 2.5f, "rdrsr");  // length 3, capacity 3
//
// Elements 1..n are in use; the storage (data, 1..capacity) may be filled in
// place after setdim. The vector owns its storage; the record that holds a
// vector releases it (data.release(), or its destructor).
//
// Reads outside 1..capacity give the fill value, stores outside it store
// nothing, a negative length counts as 0, and a slice store takes no more
// values than it is given.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "exported/include/ftext.h"
#include "common/garray.h"
#include "memory/memory_array.h"

namespace memory_vector {

using kor::chr;
using kor::garray;

// Width of the texts of a strvec.
inline constexpr int strvec_len = 150;
// The name under which every vector's storage grows.
inline constexpr std::string_view vec_label = "vec%d";

namespace detail {
template <class T>
garray<T, 1> vector_storage() {
  if constexpr (std::is_same_v<T, chr>)
    return garray<chr, 1>(strvec_len);
  else
    return {};
}
}  // namespace detail

template <class T>
struct gvector {
  garray<T, 1> data = detail::vector_storage<T>();  // 1..capacity, or not allocated
  int n = 0;                                        // length

  int capacity() const { return data.allocated() ? data.ub() : 0; }
};

// One internal coordinate of a model's topology (40 bytes; all 0 when new).
struct intcoor {
  float bnd1 = 0.f;                 // bond length at the first atom (1-2, or 1-3 when improper)
  float bnd2 = 0.f;                 // bond length at the last atom (3-4)
  float dih = 0.f;                  // dihedral angle 1-2-3-4
  float ang1 = 0.f;                 // bond angle at the first end (1-2-3, or 1-3-2 when improper)
  float ang2 = 0.f;                 // bond angle at the last end (2-3-4)
  int32_t iatic[4] = {0, 0, 0, 0};  // the four atoms, in the order of the line
  bool impr = false;                // an improper entry (third atom marked "*")
};
static_assert(sizeof(intcoor) == 40);

// One position-specific scoring matrix of a PSSM database.
struct pssmobj {
  int32_t pssm_len = 0;       // number of positions
  garray<int16_t, 2> wmat;    // scores, positions x 20 residue types
  kor::fchar<600> pssm_code;  // the entry's header line, blank-padded
};

using strvec = gvector<chr>;
using intvec = gvector<int32_t>;
using realvec = gvector<float>;
using logvec = gvector<bool>;
using intcoorvec = gvector<intcoor>;

// ---- the operations, common to every kind ----
namespace detail {

template <class T>
void setdim(gvector<T>& v, int m, std::string_view routine) {
  if (m < 0) m = 0;
  const int c = v.capacity();
  if (m > c) {
    const int64_t grown = std::min<int64_t>(int64_t(6) * c / 5, INT_MAX);
    v.data.resize({1}, {std::max<int>(m, static_cast<int>(grown))}, true, routine, vec_label);
  }
  v.n = m;  // after the growth: a vector that cannot grow keeps its length
}

template <class T>
void init(gvector<T>& v, std::string_view routine, int m) {
  v.data.release();
  v.n = 0;
  if (m > 0) v.data.resize({1}, {m}, false, routine, vec_label);
}

template <class T>
bool inside(const gvector<T>& v, int i) {
  return i >= 1 && i <= v.capacity();
}

template <class T, class V>
void set1(gvector<T>& v, int i, const V& value, std::string_view routine) {
  setdim(v, std::max(v.n, i), routine);
  if (!inside(v, i)) return;
  if constexpr (std::is_same_v<T, chr>)
    v.data(i).assign(value);
  else
    v.data(i) = value;
}

template <class T, class V>
void set11(gvector<T>& v, int i1, int i2, std::span<const V> values, std::string_view routine) {
  setdim(v, std::max(v.n, i2), routine);
  const int64_t count = std::min<int64_t>(int64_t(i2) - i1 + 1, int64_t(values.size()));
  for (int64_t k = 0; k < count; ++k) {
    const int i = static_cast<int>(i1 + k);
    if (!inside(v, i)) continue;
    if constexpr (std::is_same_v<T, chr>)
      v.data(i).assign(values[k]);
    else
      v.data(i) = values[k];
  }
}

template <class T>
T get1(const gvector<T>& v, int i) {
  return inside(v, i) ? v.data(i) : T{};
}

template <class T>
std::vector<T> get11(const gvector<T>& v, int i1, int i2) {
  std::vector<T> out;
  if (i2 < i1) return out;
  out.reserve(size_t(int64_t(i2) - i1 + 1));
  for (int64_t i = i1; i <= i2; ++i) out.push_back(get1(v, static_cast<int>(i)));
  return out;
}

// The length field and the storage.
template <class T>
int64_t mem(const gvector<T>& v) {
  return 4 + memory_array::array_bytes(v.data);
}

}  // namespace detail

// ---- intvec ----
inline void init1intvec(intvec& v, std::string_view routine) { detail::init(v, routine, 0); }
inline void init1intvec(intvec& v, std::string_view routine, int m) { detail::init(v, routine, m); }
inline void setdim1intvec(intvec& v, int m, std::string_view routine) { detail::setdim(v, m, routine); }
inline int getdim1intvec(const intvec& v) { return v.n; }
inline void set1intvec(intvec& v, int i, int32_t value, std::string_view routine) {
  detail::set1(v, i, value, routine);
}
inline void set11intvec(intvec& v, int i1, int i2, std::span<const int32_t> values,
                        std::string_view routine) {
  detail::set11(v, i1, i2, values, routine);
}
inline int32_t get1intvec(const intvec& v, int i) { return detail::get1(v, i); }
// Elements i1..i2 (none when i2 < i1); element i1 comes first.
inline std::vector<int32_t> get11intvec(const intvec& v, int i1, int i2) { return detail::get11(v, i1, i2); }
inline int64_t mem1intvec(const intvec& v, std::string_view /*label*/, int /*level*/) {
  return detail::mem(v);
}

// ---- realvec ----
inline void init1realvec(realvec& v, std::string_view routine) { detail::init(v, routine, 0); }
inline void init1realvec(realvec& v, std::string_view routine, int m) { detail::init(v, routine, m); }
inline void setdim1realvec(realvec& v, int m, std::string_view routine) { detail::setdim(v, m, routine); }
inline int getdim1realvec(const realvec& v) { return v.n; }
inline void set1realvec(realvec& v, int i, float value, std::string_view routine) {
  detail::set1(v, i, value, routine);
}
inline void set11realvec(realvec& v, int i1, int i2, std::span<const float> values,
                         std::string_view routine) {
  detail::set11(v, i1, i2, values, routine);
}
inline float get1realvec(const realvec& v, int i) { return detail::get1(v, i); }
// Elements i1..i2 (none when i2 < i1); element i1 comes first.
inline std::vector<float> get11realvec(const realvec& v, int i1, int i2) { return detail::get11(v, i1, i2); }
inline int64_t mem1realvec(const realvec& v, std::string_view /*label*/, int /*level*/) {
  return detail::mem(v);
}

// ---- logvec ----
inline void init1logvec(logvec& v, std::string_view routine) { detail::init(v, routine, 0); }
inline void init1logvec(logvec& v, std::string_view routine, int m) { detail::init(v, routine, m); }
inline void setdim1logvec(logvec& v, int m, std::string_view routine) { detail::setdim(v, m, routine); }
inline int getdim1logvec(const logvec& v) { return v.n; }
inline void set1logvec(logvec& v, int i, bool value, std::string_view routine) {
  detail::set1(v, i, value, routine);
}
inline void set11logvec(logvec& v, int i1, int i2, std::span<const bool> values, std::string_view routine) {
  detail::set11(v, i1, i2, values, routine);
}
inline bool get1logvec(const logvec& v, int i) { return detail::get1(v, i); }
// Elements i1..i2 (none when i2 < i1); element i1 comes first.
inline std::vector<bool> get11logvec(const logvec& v, int i1, int i2) { return detail::get11(v, i1, i2); }
inline int64_t mem1logvec(const logvec& v, std::string_view /*label*/, int /*level*/) {
  return detail::mem(v);
}

// ---- strvec: texts of 150 characters, cut or blank-padded on the way in ----
inline void init1strvec(strvec& v, std::string_view routine) { detail::init(v, routine, 0); }
inline void init1strvec(strvec& v, std::string_view routine, int m) { detail::init(v, routine, m); }
inline void setdim1strvec(strvec& v, int m, std::string_view routine) { detail::setdim(v, m, routine); }
inline int getdim1strvec(const strvec& v) { return v.n; }
inline void set1strvec(strvec& v, int i, std::string_view value, std::string_view routine) {
  detail::set1(v, i, value, routine);
}
inline void set11strvec(strvec& v, int i1, int i2, std::span<const std::string_view> values,
                        std::string_view routine) {
  detail::set11(v, i1, i2, values, routine);
}
kor::fchar<strvec_len> get1strvec(const strvec& v, int i);
// Elements i1..i2 (none when i2 < i1); element i1 comes first.
std::vector<kor::fchar<strvec_len>> get11strvec(const strvec& v, int i1, int i2);
inline int64_t mem1strvec(const strvec& v, std::string_view /*label*/, int /*level*/) {
  return detail::mem(v);
}

// ---- vector of internal-coordinate entries: entries are used in place ----
inline void init1intcoor(intcoorvec& v, std::string_view routine) { detail::init(v, routine, 0); }
inline void init1intcoor(intcoorvec& v, std::string_view routine, int m) { detail::init(v, routine, m); }
inline void setdim1intcoor(intcoorvec& v, int m, std::string_view routine) { detail::setdim(v, m, routine); }
inline int getdim1intcoor(const intcoorvec& v) { return v.n; }
// Bytes of an array of entries: 40 each, 0 when its upper bound is below 1.
inline int64_t mem1intcoor(const garray<intcoor, 1>& a, std::string_view /*label*/, int /*level*/) {
  if (!a.allocated() || a.ub() < 1) return 0;
  return int64_t(40) * a.extent();
}

// ---- arrays of records: the one-dimensional resize, with kept records moved
// whole (with the storage they own) and new ones empty ----
inline void alloc1strvec(garray<strvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                         std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1strvec(garray<strvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                         std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1intvec(garray<intvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                         std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1intvec(garray<intvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                         std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1realvec(garray<realvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                          std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1realvec(garray<realvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                          std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1logvec(garray<logvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                         std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1logvec(garray<logvec, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                         std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
inline void alloc1intcoor(garray<intcoor, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                          std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label);
}
inline void alloc1intcoor(garray<intcoor, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                          std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status);
}
// A PSSM database may hold no matrices: the empty range (u1 = l1 - 1) is
// accepted and leaves an allocated array of no records.
inline void alloc1pssmobj(garray<pssmobj, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                          std::string_view label) {
  a.resize({l1}, {u1}, keep, routine, label, nullptr, true);
}
inline void alloc1pssmobj(garray<pssmobj, 1>& a, int l1, int u1, bool keep, std::string_view routine,
                          std::string_view label, int& status) {
  a.resize({l1}, {u1}, keep, routine, label, &status, true);
}

}  // namespace memory_vector
