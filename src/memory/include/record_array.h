// The one grower of arrays of records (sequences, aligned sequences,
// structures, residue types, patch types): gives a one-dimensional growable
// array of records exactly the bounds lo..hi.
//
// - Bounds equal to the present ones: nothing happens, whatever keep says.
// - An upper bound below the lower one, the empty range lo - 1 included, is
//   refused with catalogue message 215 (code 3, the label as text) and the
//   abnormal end of the run. Exhausted memory is message 215 code 2: with a
//   status the array is left as it was and the status holds the failure
//   code, without one the run ends.
// - With keep set, the records whose indices lie in both the old and the new
//   bounds move whole into the new storage (their arrays and strings go with
//   them; nothing is copied); every other new element is a fresh record
//   prepared by init(record). Records outside the new bounds are dropped
//   without their strings being released: a caller that shrinks the array
//   releases them first.
#pragma once

#include <algorithm>
#include <string_view>

#include "common/garray.h"

namespace kor {

template <class T, class Init>
void alloc1records(garray<T, 1>& a, int lo, int hi, bool keep, std::string_view routine, std::string_view label,
                   int* status, Init&& init) {
  if (status) *status = 0;
  const bool was = a.allocated();
  const int olo = a.lb(1);
  const int ohi = a.ub(1);
  if (was && olo == lo && ohi == hi) return;
  a.resize({lo}, {hi}, keep, routine, label, status);
  if (status && *status != 0) return;
  const int klo = (keep && was) ? std::max(lo, olo) : 1;
  const int khi = (keep && was) ? std::min(hi, ohi) : 0;
  for (int i = lo; i <= hi; ++i)
    if (i < klo || i > khi) init(a(i));
}

}  // namespace kor
