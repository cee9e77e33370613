// The calibration file of the PSZ assessment (PSZ_LIB of libs.lib), read by
// kor_assess_psz as the front end assesses a model: the input is the
// calibration, the model a cytochrome of tests/data read once with
// kor_model_read (40% sequence identity). An assessment that succeeds gives a score within 0..1
// and finite energies; one that fails leaves the places of the results as
// they were.
#include <cmath>
#include <string>

#include "common/assess_common.h"
#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_model.h"

namespace {

void* model(void* libs) {
  static void* mdl = [libs] {
    void* m = kor_model_new(nullptr);
    void* io = kor_io_data_new();
    const std::string file = std::string(KOR_SOURCE_DIR) + "/tests/data/d1lfma_.pdb.gz";
    const char range[] = "FIRST:@END:@  ";
    int ierr = 1;
    kor_model_read(m, io, libs, file.c_str(), "PDB", range, 7, &ierr);
    kor_io_data_free(io);
    if (ierr != 0) std::abort();
    static_cast<memory_model::model*>(m)->seq_id = 40.0f;  // as a model file's REMARK gives it
    return m;
  }();
  return mdl;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  void* mdl = model(libs);
  kor_fuzz::clear_scratch();
  const std::string path = kor_fuzz::put_file("psz.lib", data, size);
  assess_common.pszlib = path;
  const float unset = -12345.0f;
  float r[8] = {unset, unset, unset, unset, unset, unset, unset, unset};
  int ierr = -1;
  kor_assess_psz(mdl, libs, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5], &r[6], &r[7], &ierr);
  if (ierr == 0) {
    if (!(r[0] >= 0.0f && r[0] <= 1.0f)) std::abort();
    for (float v : r)
      if (!std::isfinite(v)) std::abort();
  } else {
    if (ierr != 1) std::abort();
    for (float v : r)
      if (v != unset) std::abort();
  }
  kor_error_clear();
  return 0;
}
