// The readers of the residue-type library and of the per-environment
// libraries. The first byte chooses the reader; the rest is the file. The
// libraries object holds the installation's residue types (read again after
// the residue-type reader ran, so that every input sees the same table).
#include <string>

#include "common/cmpcsr_common.h"
#include "common/special_common.h"
#include "fuzz_support.h"
#include "memory/memory_libraries.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/residues/residue_type_routines.h"

namespace {

memory_libraries::libraries& libs() {
  // Built on the first call and kept for the life of the process, so the readers that are handed
  // this object all write into the same one. The initialized flag is set before the object is
  // created.
  static memory_libraries::libraries* l = [] {
    special_common.korvanel_initialized = true;
    return memory_libraries::new_libraries();
  }();
  return *l;
}

void installed_residue_types() {
  int ierr = 0;
  // A failure here aborts, because it means the installation's own file could not be read, which
  // says nothing about the input under test.
  residue_type_routines::read_restyp_lib(std::string(KOR_SOURCE_DIR) + "/korlib/restyp.lib", libs(), ierr);
  if (ierr != 0) std::abort();
}

// A model of three residues (ALA SER HIS, chain A) for the donor/acceptor
// reader.
struct small_model {
  // Both arrays are indexed from 1: iatmr1 gives the first atom of each residue, iresatm the
  // residue of each atom. They must agree: atom 6 is the first with residue 2, so iatmr1(2) is 6.
  kor::garray<int32_t, 1> iatmr1, iresatm;
  kor::garray<kor::chr, 1> atmnam{4};
  char resnam[3][4];
  small_model() {
    const char* names[] = {"N", "CA", "C", "O", "CB", "N", "CA", "OG", "O", "N", "ND1", "NE2", "CD2", "CG"};
    const int res[] = {1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3};
    iatmr1.resize({1}, {3}, false, "fuzz", "iatmr1");
    iresatm.resize({1}, {14}, false, "fuzz", "iresatm");
    atmnam.resize({1}, {14}, false, "fuzz", "atmnam");
    for (int a = 1; a <= 14; ++a) {
      atmnam(a).assign(names[a - 1]);
      iresatm(a) = res[a - 1];
    }
    iatmr1(1) = 1;
    iatmr1(2) = 6;
    iatmr1(3) = 10;
    // Exactly 12 bytes, three names of four characters padded with a blank. The literal's
    // terminating null is left out, as it would not fit.
    std::memcpy(resnam, "ALA SER HIS ", 12);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  // The static initializer loads the residue types once, before the first reader runs; the comma
  // expression only supplies a value to store.
  static bool once = (installed_residue_types(), true);
  (void)once;
  const std::string path = kor_fuzz::put_file("library.lib", data + 1, size - 1);
  memory_libraries::libraries& l = libs();
  int ierr = 0;
  constexpr int kReaders = 15;
  // The remainder picks the reader while the high bits of the same byte still serve as options: 3
  // and 138 both reach case 3, but only 138 has bit 0x80 set.
  switch (data[0] % kReaders) {
    case 0:
      residue_type_routines::read_restyp_lib(path, l, ierr);
      installed_residue_types();
      break;
    case 1:
      rdlib_routines::rdresgrp(path, l, ierr);
      break;
    case 2:
      rdlib_routines::rdsslib(path, l, ierr);
      break;
    case 3:
      rdlib_routines::rdrdih(path, data[0] & 0x80, l, ierr);
      break;
    case 4: {
      int n = 0, sets = 0;
      rdlib_routines::rdvdw(path, l.chmatm, l.vdwcnt, n, sets, ierr);
      break;
    }
    case 5:
      rdlib_routines::rdclass(path, l.amnch, l.smnch, l.rmnch, l.nmnch, memory_libraries::MAXMNCH, data[0] & 0x80, l,
                              ierr);
      break;
    case 6: {
      int n = 0;
      rdlib_routines::rdwilmot(path, l.mnchmap, n, l.mnchsym, l, ierr);
      break;
    }
    case 7:
      rdlib_routines::rdrwgh1(l.wmnch, l.nmnch, path, l, ierr);
      break;
    case 8:
      rdlib_routines::rdrwgh2(cmpcsr_common.wmnch2, l.nmnch, path, l, ierr);
      break;
    case 9:
    case 10: {
      float kind = 0.0f;
      if (data[0] % kReaders == 9)
        rdlib_routines::rdrrwght(path, l.rrwght.data(), l.maxrestyp, kind, l, ierr);
      else
        rdlib_routines::rdrrwght_gx(path, l.rrwght.data(), l.maxrestyp, kind, l, ierr);
      break;
    }
    case 11: {
      static float freq[21];
      rdlib_routines::rdbkgrnd(path, freq, l, ierr);
      break;
    }
    case 12: {
      static kor::fchar<4> names[50];
      static float v1[50], v2[50];
      int n = 0;
      // The top two bits give a column argument from 1 to 4; byte 12 gives 1 and byte 192 gives 4.
      rdlib_routines::rdsolv(path, kor::ftext_array(names, 50), v1, v2, n, 50, 1 + (data[0] >> 6), ierr);
      break;
    }
    case 14:
      rdlib_routines::rdrwgh3(cmpcsr_common.wmnch4, l.nmnch, path, l, ierr);
      break;
    // Only remainder 13 arrives here, as the others have their own case.
    default: {
      static small_model m;
      static kor::fchar<2> dcls[14], acls[14];
      static int32_t idonor[14], iacc[14], iaccb[14];
      int nd = 0, na = 0;
      rdlib_routines::rd_dnr_accpt(path, kor::ftext_array(dcls, 14), kor::ftext_array(acls, 14), idonor, iacc, iaccb,
                                   14, 3, m.iatmr1, m.iresatm, m.atmnam, kor::ftext_list(&m.resnam[0][0], 3, 4), nd,
                                   na, ierr);
      break;
    }
  }
  // The reader's ierr is not checked: refusing a malformed file is an accepted outcome, so just
  // the error state is cleared before the next input.
  kor_error_clear();
  kor_fuzz::clear_scratch();
  return 0;
}
