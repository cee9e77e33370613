// Growable arrays of one to four dimensions: the one container behind every
// array of the data model and most work arrays of the algorithms.
//
//   kor::garray<float, 2> x;                      // not allocated
//   x.resize({1, 1}, {3, natm}, true, "alloc_coordinates", "x");
//   x(2, 7) = 1.5f;                               // element (2, 7)
//
// - Every dimension d has its own bounds lb(d)..ub(d) (d counts from 1); any
//   lower bound is allowed, 1 is the usual one. A not-allocated array reports
//   1..0 in every dimension.
// - Storage is one contiguous block, column-major: the first index varies
//   fastest. data() is the address of the first element (all lower bounds);
//   it stays valid until the next resize that changes the bounds or release.
// - resize() gives exactly the wanted bounds. With keep set, elements whose
//   indices lie in both the old and the new bounds keep their values at the
//   same indices; all others hold the fill value: 0, 0.0, false, blanks, or a
//   default-constructed record. Kept values move in whole contiguous runs.
//   The same bounds as now: nothing happens, whatever keep says.
// - An upper bound below its lower bound is refused (catalogue message 215,
//   code 3, then the abnormal end of the run); an allocated array is never
//   empty. Exhausted memory leaves the array as it was: with a status the
//   failure is catalogue message 162 (the bytes asked for) and the status
//   holds the failure code, without one no_memory::failure is thrown, which
//   the exported function turns into the error flag and that message.
//   Growers of record arrays may ask for an empty range to be accepted.
// - Text arrays, garray<kor::chr, R>, hold blank-padded texts of one width,
//   elen(), fixed by the constructor or set_elen() while not allocated; an
//   element is reached as a kor::ftext (a std::string_view when const).
// - Element access has no checks in release builds; debug builds stop the run
//   on an index outside the bounds. Use data() for the buffer of an array
//   that may hold no elements.
// - Records (non-arithmetic T) are moved, never copied: a kept record brings
//   the storage it owns, dropped records are destroyed.
// - Layout: standard layout with the storage address as first member, so the
//   address of a garray is the array handle that the element accessors take;
//   an all-zero garray is a valid not-allocated array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "exported/include/ftext.h"

namespace kor {

// Element tag of text arrays (blank-padded fixed-width texts).
struct chr {};

namespace detail {
// Failure paths of the resize, out of line (garray.cpp).
[[noreturn]] void garray_bounds_fail(std::string_view routine, std::string_view label);
// No memory for the extents of elements of the given width: with a status
// message 162 and the failure code, without one no_memory::failure.
void garray_alloc_fail(std::string_view routine, std::string_view label, const size_t* ext, int rank,
                       size_t elem_bytes, int* status);
[[noreturn]] void garray_index_fail(int dim, long index, int lb, int ub);
[[noreturn]] void garray_elen_fail();
// Zero-filled storage of the given size in bytes (> 0), or null.
void* garray_storage_new(size_t bytes);
void garray_storage_free(void* p);
// Replaces the storage source (tests only; null restores the default).
using storage_alloc_fn = void* (*)(size_t bytes);
void set_storage_alloc(storage_alloc_fn f);
}  // namespace detail

template <class T, int R>
class garray {
  static_assert(R >= 1 && R <= 4, "arrays have one to four dimensions");

 public:
  static constexpr int rank = R;
  static constexpr bool is_text = std::is_same_v<T, chr>;
  static constexpr bool is_record = !is_text && !std::is_arithmetic_v<T>;
  using storage_type = std::conditional_t<is_text, char, T>;
  using reference = std::conditional_t<is_text, ftext, T&>;
  using const_reference = std::conditional_t<is_text, std::string_view, const T&>;
  using bounds = std::array<int, R>;

  garray() { reset_shape(); }
  explicit garray(int elen)
    requires is_text
      : elen_(elen < 0 ? 0 : elen) {
    reset_shape();
  }
  ~garray() { release(); }
  garray(const garray&) = delete;
  garray& operator=(const garray&) = delete;
  garray(garray&& o) noexcept { take(o); }
  garray& operator=(garray&& o) noexcept {
    if (this != &o) {
      release();
      take(o);
    }
    return *this;
  }

  // ---- shape ----
  bool allocated() const { return alloc_; }
  int lb(int d = 1) const { return alloc_ ? lb_[d - 1] : 1; }
  int ub(int d = 1) const { return alloc_ ? ub_[d - 1] : 0; }
  int extent(int d = 1) const { return alloc_ ? ub_[d - 1] - lb_[d - 1] + 1 : 0; }
  // Number of elements (0 when not allocated).
  int64_t size() const {
    if (!alloc_) return 0;
    int64_t n = 1;
    for (int d = 0; d < R; ++d) n *= int64_t(ub_[d]) - lb_[d] + 1;
    return n;
  }
  // Text arrays: the width of every element.
  int elen() const { return elen_; }
  void set_elen(int n)
    requires is_text
  {
    if (n < 0) n = 0;
    if (alloc_ && n != elen_) detail::garray_elen_fail();
    elen_ = n;
  }

  // ---- storage ----
  storage_type* data() { return data_; }
  const storage_type* data() const { return data_; }

  // ---- elements ----
  template <class... I>
    requires(sizeof...(I) == R && (std::is_integral_v<I> && ...))
  reference operator()(I... idx) {
    const ptrdiff_t o = offset({static_cast<int>(idx)...});
    if constexpr (is_text)
      return ftext(data_ + o, elen_);
    else
      return data_[o];
  }
  template <class... I>
    requires(sizeof...(I) == R && (std::is_integral_v<I> && ...))
  const_reference operator()(I... idx) const {
    const ptrdiff_t o = offset({static_cast<int>(idx)...});
    if constexpr (is_text)
      return std::string_view(data_ + o, static_cast<size_t>(elen_));
    else
      return data_[o];
  }

  // ---- resize ----
  // Gives the array exactly the bounds lo..hi (see the file comment).
  // empty_ok accepts an empty range (hi == lo - 1) in a dimension.
  void resize(const bounds& lo, const bounds& hi, bool keep, std::string_view routine,
              std::string_view label, int* status = nullptr, bool empty_ok = false);

  // Releases the storage; the array is not allocated afterwards.
  void release() {
    if (data_) {
      if constexpr (!std::is_trivially_destructible_v<storage_type>) {
        const int64_t n = size();
        for (int64_t i = 0; i < n; ++i) data_[i].~storage_type();
      }
      detail::garray_storage_free(data_);
    }
    data_ = nullptr;
    alloc_ = false;
    reset_shape();
  }

 private:
  // Storage units per element along the first dimension.
  ptrdiff_t unit() const {
    if constexpr (is_text)
      return elen_;
    else
      return 1;
  }

  ptrdiff_t offset(const std::array<int, R>& ix) const {
#ifndef NDEBUG
    for (int d = 0; d < R; ++d)
      if (!alloc_ || ix[d] < lb_[d] || ix[d] > ub_[d]) [[unlikely]]
        detail::garray_index_fail(d + 1, ix[d], lb_[d], ub_[d]);
#endif
    ptrdiff_t o = off_ + ptrdiff_t(ix[0]) * unit();
    for (int d = 1; d < R; ++d) o += ptrdiff_t(ix[d]) * st_[d];
    return o;
  }

  void reset_shape() {
    for (int d = 0; d < R; ++d) {
      lb_[d] = 1;
      ub_[d] = 0;
      st_[d] = 0;
    }
    off_ = 0;
  }

  void take(garray& o) {
    data_ = o.data_;
    off_ = o.off_;
    for (int d = 0; d < R; ++d) {
      st_[d] = o.st_[d];
      lb_[d] = o.lb_[d];
      ub_[d] = o.ub_[d];
    }
    elen_ = o.elen_;
    alloc_ = o.alloc_;
    o.data_ = nullptr;
    o.alloc_ = false;
    o.reset_shape();
  }

  // Moves the elements with indices in olo..ohi from the present storage to
  // nd (strides nst, origin noff), in whole contiguous runs.
  void carry_over(storage_type* nd, const ptrdiff_t* nst, ptrdiff_t noff, const int* olo,
                  const int* ohi, const int* nlo, const int* nhi);

  storage_type* data_ = nullptr;  // first member: the handle's storage address
  ptrdiff_t off_ = 0;             // element (i, j, ..) is data_[off_ + i*st_[0] + j*st_[1] ..]
  ptrdiff_t st_[R];               // strides in storage units
  int lb_[R];
  int ub_[R];
  int elen_ = 0;  // text width (text arrays only)
  bool alloc_ = false;
};

template <class T>
using garray1 = garray<T, 1>;
template <class T>
using garray2 = garray<T, 2>;
template <class T>
using garray3 = garray<T, 3>;
template <class T>
using garray4 = garray<T, 4>;

// ---------------------------------------------------------------------------

template <class T, int R>
void garray<T, R>::resize(const bounds& lo, const bounds& hi, bool keep, std::string_view routine,
                          std::string_view label, int* status, bool empty_ok) {
  if (status) *status = 0;
  int nlo[R], nhi[R];
  for (int d = 0; d < R; ++d) {
    nlo[d] = lo[d];
    nhi[d] = hi[d];
    if (hi[d] < lo[d]) {
      if (!empty_ok || int64_t(hi[d]) != int64_t(lo[d]) - 1) detail::garray_bounds_fail(routine, label);
      nlo[d] = 1;  // an empty dimension counts as 1..0
      nhi[d] = 0;
    }
  }
  if (alloc_) {
    bool same = true;
    for (int d = 0; d < R; ++d) same = same && nlo[d] == lb_[d] && nhi[d] == ub_[d];
    if (same) return;
  }

  // New shape, with the byte count checked against overflow.
  bool too_big = false;
  const size_t elem_bytes = is_text ? size_t(elen_) : sizeof(storage_type);
  size_t ext[R];
  size_t count = 1;
  for (int d = 0; d < R; ++d) {
    ext[d] = size_t(int64_t(nhi[d]) - nlo[d] + 1);
    if (ext[d] != 0 && count > SIZE_MAX / ext[d]) too_big = true;
    count *= ext[d];
  }
  if (!too_big && elem_bytes != 0 && count > size_t(PTRDIFF_MAX) / elem_bytes) too_big = true;
  const size_t bytes = too_big ? 0 : count * elem_bytes;

  storage_type* nd = nullptr;
  if (too_big || bytes > 0) {
    if (!too_big) nd = static_cast<storage_type*>(detail::garray_storage_new(bytes));
    if (!nd) {
      detail::garray_alloc_fail(routine, label, ext, R, elem_bytes, status);  // returns only with a status
      return;
    }
  }
  // Fill: the storage comes zeroed; texts are blanks, records default.
  if constexpr (is_text) {
    if (bytes) std::memset(nd, ' ', bytes);
  } else if constexpr (is_record) {
    for (size_t i = 0; i < count; ++i) ::new (static_cast<void*>(nd + i)) storage_type();
  }
  // Strides: every partial product of the extents is bounded by the count
  // (an array without elements needs none).
  ptrdiff_t nst[R];
  ptrdiff_t noff = 0;
  for (int d = 0; d < R; ++d) {
    nst[d] = count == 0 ? 0 : d == 0 ? unit() : nst[d - 1] * ptrdiff_t(ext[d - 1]);
    noff -= ptrdiff_t(nlo[d]) * nst[d];
  }

  if (keep && alloc_ && data_) {
    int olo[R], ohi[R];
    bool overlap = true;
    for (int d = 0; d < R; ++d) {
      olo[d] = lb_[d] > nlo[d] ? lb_[d] : nlo[d];
      ohi[d] = ub_[d] < nhi[d] ? ub_[d] : nhi[d];
      if (ohi[d] < olo[d]) overlap = false;
    }
    if (overlap && count > 0) carry_over(nd, nst, noff, olo, ohi, nlo, nhi);
  }

  release();
  data_ = nd;
  off_ = noff;
  for (int d = 0; d < R; ++d) {
    st_[d] = nst[d];
    lb_[d] = nlo[d];
    ub_[d] = nhi[d];
  }
  alloc_ = true;
}

template <class T, int R>
void garray<T, R>::carry_over(storage_type* nd, const ptrdiff_t* nst, ptrdiff_t noff, const int* olo,
                              const int* ohi, const int* nlo, const int* nhi) {
  // Leading dimensions with the same bounds in both shapes are contiguous in
  // both: one run then spans them and the overlap of the next dimension.
  int k = 0;
  while (k < R - 1 && lb_[k] == nlo[k] && ub_[k] == nhi[k]) ++k;
  const ptrdiff_t run = ptrdiff_t(ohi[k] - olo[k] + 1) * st_[k];
  int idx[R];
  for (int d = 0; d < R; ++d) idx[d] = olo[d];
  for (;;) {
    ptrdiff_t so = off_, sn = noff;
    for (int d = 0; d < R; ++d) {
      so += ptrdiff_t(idx[d]) * st_[d];
      sn += ptrdiff_t(idx[d]) * nst[d];
    }
    if constexpr (std::is_trivially_copyable_v<storage_type>) {
      std::memcpy(nd + sn, data_ + so, size_t(run) * sizeof(storage_type));
    } else {
      for (ptrdiff_t i = 0; i < run; ++i) nd[sn + i] = std::move(data_[so + i]);
    }
    int d = k + 1;
    while (d < R && ++idx[d] > ohi[d]) {
      idx[d] = olo[d];
      ++d;
    }
    if (d >= R) break;
  }
}

}  // namespace kor
