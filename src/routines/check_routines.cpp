#include "routines/check_routines.h"

#include "exported/user_feature_registry.h"
#include "routines/io_routines.h"

namespace check_routines {

bool isangle(int ifeat, int& ierr) {
  if (ifeat < 16) {
    ierr = 0;
    return ifeat == 2 || ifeat == 3 || ifeat == 4;
  }
  int answer = 0;
  ierr = user_feature_angle(ifeat, answer);
  return ierr == 0 && answer != 0;
}

void chk_model(int nsel, int natm, std::string_view routine, int& ierr) {
  ierr = 0;
  if (nsel < 1) {
    io_routines::wrtmsg(449, routine);
    if (natm < 1) {
      io_routines::wrtmsg(450, routine);
      ierr = 1;
    }
  }
}

void chk_rsr(int ncsr, int nselcsr, std::string_view routine) {
  if (nselcsr < 1) {
    io_routines::wrtmsg(453, routine);
    if (ncsr < 1) io_routines::wrtmsg(454, routine);
  }
}

void chk_rsr_combination(bool sphere, bool lennard, bool group, std::string_view routine) {
  if (!sphere && !lennard && !group) io_routines::wrtmsg(455, routine);
  if (sphere && lennard) io_routines::wrtmsg(456, routine);
  if (sphere && group) io_routines::wrtmsg(457, routine);
  if (lennard && group) io_routines::wrtmsg(458, routine);
}

}  // namespace check_routines
