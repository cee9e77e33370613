// The reader of libs.lib and the expansion of file names. The input is a
// libs.lib; every value it stores is then expanded as the file layer expands
// a name, and so is every line of the input.
#include <string>

#include "common/assess_common.h"
#include "common/equiv_common.h"
#include "common/lib_common.h"
#include "common/mdt_mdt_common.h"
#include "common/sigma_common.h"
#include "exported/kor_filename.h"
#include "fuzz_support.h"
#include "main/top_routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  const std::string path = kor_fuzz::put_file("libs.lib", data, size);
  setenv("LIBS_LIB3v0", path.c_str(), 1);
  int ierr = 0;
  top_routines::inienv(ierr);
  kor_error_clear();
  if (ierr == 0) {
    const kor::fchar<600>* values[] = {&top_common.msglib,  &top_common.libdir,      &top_common.topdir,
                                       &top_common.bindir,  &top_common.incdir,      &top_common.dynlibdir,
                                       &sigma_common.modfil, &mdt_mdt_common.mdtlib, &lib_common.matfnam,
                                       &equiv_common.eqvlib, &assess_common.surflib, &assess_common.pairlib};
    for (const kor::fchar<600>* v : values) {
      kor::fchar<600> out;
      expand_filename(v->view(), out);
    }
  }
  // Each line as a name.
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    char* e = kor_file_expand(line.c_str());
    g_free(e);
    start = end + 1;
  }
  return 0;
}
