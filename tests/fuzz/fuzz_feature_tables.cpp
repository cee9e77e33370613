// The bin library reader and the feature-table reader with its checks. The
// first byte chooses: even, the rest is a bin library read into a fresh
// feature library; odd, the rest is a table read against the bin library of
// the installation, then checked, and every slice along its last feature is
// read. The libraries object holds the installation's per-environment
// libraries.
#include <cstring>
#include <string>
#include <vector>

#include "common/cmpcsr_common.h"
#include "common/dihlib_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "common/radii_common.h"
#include "common/resgrp_common.h"
#include "common/special_common.h"
#include "common/sstruc_common.h"
#include "fuzz_support.h"
#include "main/top_kor_routines.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_libraries.h"
#include "memory/memory_mdt_library.h"
#include "routines/restraints/mdt_routines.h"
#include "memory/mdt_storage.h"

namespace {

std::string korlib(const char* name) { return std::string(KOR_SOURCE_DIR) + "/korlib/" + name; }

memory_libraries::libraries& libs() {
  static memory_libraries::libraries* l = [] {
    special_common.korvanel_initialized = true;
    resgrp_common.grpfil = korlib("resgrp.lib");
    sstruc_common.sslib = korlib("sstruc.lib");
    dihlib_common.dihfnam = korlib("resdih.lib");
    radii_common.vdwfnam = korlib("radii.lib");
    radii_common.vdwfnam14 = korlib("radii14.lib");
    mdt_mdt_common.fnwilmot = korlib("mnchdef.lib");
    cmpcsr_common.mnchf = korlib("mnch.lib");
    cmpcsr_common.mnchf1 = korlib("mnch1.lib");
    cmpcsr_common.mnchf2 = korlib("mnch2.lib");
    cmpcsr_common.mnchf3 = korlib("mnch3.lib");
    mdt_dat_common.rrfil = korlib("rr_mat.lib");
    memory_libraries::libraries* x = memory_libraries::new_libraries();
    int ierr = 0;
    top_kor_routines::read_all_libs(*x, korlib("restyp.lib"), ierr);
    if (ierr != 0) std::abort();
    return x;
  }();
  return *l;
}

const char kDistatm[] = "CA  CB  ";

// A library whose bins every feature a table may name: the installation's.
mdt_library& installed_bins() {
  static mdt_library* lib = [] {
    auto* x = new mdt_library;
    memory_mdt_library::init_mdt_library(*x);
    int ierr = 0;
    mdt_routines::rdbin(korlib("mdt/bins.lib"), *x, 1, kor::ftext_list(kDistatm, 2, 4), libs(), ierr);
    if (ierr != 0) std::abort();
    return x;
  }();
  return *lib;
}

// Every entry of the registry is consistent: bins present exactly when
// counted, symbols terminated.
void check_registry(const mdt_library& lib) {
  for (int k = 1; k <= lib.nlibfeat; ++k) {
    const mdt_libfeature& f = lib.libfeatures[k - 1];
    if (f.nbins < 0 || (f.nbins > 0) != (f.bins != nullptr)) std::abort();
    for (int b = 0; b < f.nbins; ++b)
      if (f.bins[b].symbol && std::strlen(f.bins[b].symbol) > 200) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  memory_libraries::libraries& l = libs();
  const std::string path = kor_fuzz::put_file("table.mdt", data + 1, size - 1);
  int ierr = 0;
  if (data[0] % 2 == 0) {
    mdt_library lib;
    memory_mdt_library::init_mdt_library(lib);
    mdt_routines::rdbin(path, lib, 1 + data[0] / 2 % 6, kor::ftext_list(kDistatm, 2, 4), l, ierr);
    check_registry(lib);
    memory_mdt_library::dealloc_mdt_library(lib);
  } else {
    mdt_library& lib = installed_bins();
    kor_mdt t;
    memory_kor_mdt::init_kor_mdt(t);
    t.elemtype = 1 + data[0] / 2 % 8;
    mdt_routines::rdmdt(path, t, lib, ierr);
    if (ierr == 0) mdt_routines::setup_check(t, lib, ierr);
    if (ierr == 0) {
      // Every slice along the last feature, at the first bins of the others
      // and at their last bins; reading past the elements is an error, never
      // a read outside the storage.
      t.nbinslast = t.features[t.nfeat - 1].nbins;
      std::vector<int32_t> bins(static_cast<size_t>(t.nfeat));
      std::vector<float> w(static_cast<size_t>(t.nbinslast));
      for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < t.nfeat; ++k) bins[k] = pass == 0 ? t.features[k].istart : t.features[k].iend;
        int count = 0, e = 0;
        pdf_weights_from_mdt(t, w.data(), bins.data(), count, e);
      }
    }
    memory_kor_mdt::dealloc_kor_mdt(t);
  }
  kor_fuzz::clear_scratch();
  return 0;
}
