// The readers of the fixed library files that start-up reads. The first byte
// chooses the reader (restraint-width models, feature-table list, atom
// equivalences, feature list); the rest is the file.
#include <string>

#include "fuzz_support.h"
#include "routines/residues/rdlib_routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  const std::string path = kor_fuzz::put_file("library.lib", data + 1, size - 1);
  int ierr = 0;
  switch (data[0] & 3) {
    case 0: {
      static int nx[kor_maxamod], na[kor_maxamod], nmod;
      static float a[kor_maxamod][kor_maxna];
      rdlib_routines::rdamod(path, nx, na, a, nmod, ierr);
      break;
    }
    case 1: {
      static kor::fchar<600> files[kor_max_mdtfiles][2];
      int n = 0;
      rdlib_routines::rdmdtfil(path, files, n, ierr);
      break;
    }
    case 2: {
      static int natmeqv[kor_neqvtyp][kor_neqvtyp];
      static kor::fchar<4> atmeqv[kor_neqvtyp][kor_neqvtyp][kor_maxatmeqv];
      rdlib_routines::rdatmeqv(path, natmeqv, atmeqv, ierr);
      break;
    }
    default:
      rdlib_routines::rdfeats(path, ierr);
      break;
  }
  kor_error_clear();
  return 0;
}
