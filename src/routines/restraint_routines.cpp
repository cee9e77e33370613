#include "routines/restraint_routines.h"

#include "common/restr_common.h"
#include "routines/io_routines.h"

namespace restraint_routines {

int get_multi_restraint_natm(const int32_t* header, int /*nheader*/, int k, int nfeat, int natm) {
  if (k >= 2) return header[3 * k + 3];
  int n = natm;
  for (int j = 2; j <= nfeat; ++j) n -= header[3 * j + 3];
  return n;
}

void check_nphycns(int n, std::string_view name, std::string_view routine, int& ierr) {
  ierr = 0;
  if (n != restr_common.nphycns) {
    io_routines::wrtmsg(683, routine, {.I = {restr_common.nphycns, n}, .S = {name}});
    ierr = 1;
  }
}

}  // namespace restraint_routines
