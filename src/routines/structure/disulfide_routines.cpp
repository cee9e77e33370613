// Disulfide bridges from the distances of the SG atoms.
#include "routines/structure/disulfide_routines.h"

#include <algorithm>

#include "memory/memory_array.h"
#include "routines/numerics/algebra_routines.h"
#include "common/io_routines.h"

namespace disulfide_routines {

void fndss(kor::garray<int32_t, 2>& iss, int& maxss, int& nss, int n, int natm, const int32_t* isg, const float* x,
           const float* y, const float* z, float cutoff, int& ierr) {
  ierr = 0;
  nss = 0;
  for (int i = 1; i < n; ++i) {
    const int a = isg[i - 1];
    if (a <= 0) continue;
    for (int j = i + 1; j <= n; ++j) {
      const int b = isg[j - 1];
      if (b <= 0) continue;
      // Both indices are checked before either is used to read a coordinate.
      for (int k : {a, b}) {
        if (k > natm) {
          io_routines::wrtmsg(299, "fndss", {.I = {k, natm}});
          ierr = 1;
          return;
        }
      }
      if (algebra_routines::dist1(x[a - 1], y[a - 1], z[a - 1], x[b - 1], y[b - 1], z[b - 1]) >= cutoff) continue;
      ++nss;
      // An unallocated or too narrow array grows even if maxss claims room. From maxss 0 the first
      // pair makes room for 64 and the 65th for 128, so repeated growth stays rare.
      if (nss > maxss || !iss.allocated() || iss.ub(2) < nss) {
        maxss = std::max({nss, 2 * maxss, 64});
        memory_array::alloc2int(iss, 1, 2, 1, maxss, true, "fndss", "iss");
      }
      // The pair holds positions in isg, not atom numbers.
      iss(1, nss) = i;
      iss(2, nss) = j;
    }
  }
}

}  // namespace disulfide_routines
