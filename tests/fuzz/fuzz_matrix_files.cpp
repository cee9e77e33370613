// The readers of labelled distance matrix files: the dendrogram command
// (first byte even) and the principal coordinates command (odd); the rest
// is the file. A file the principal coordinates accept gives a coordinates
// file with entries numbered 1, 2, ... after its two head lines.
#include <fstream>
#include <string>

#include "commands/cluster/dendrogram_module.h"
#include "commands/cluster/principal_components_module.h"
#include "common/special_common.h"
#include "exported/kor_error.h"
#include "fuzz_support.h"
#include "routines/text/file_routines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  special_common.korvanel_initialized = true;
  const std::string path = kor_fuzz::put_file("matrix.mat", data + 1, size - 1);
  int ierr = 0;
  if ((data[0] & 1) == 0) {
    dendrogram_module::dendrogram(path, (data[0] & 2) ? 2.5f : 0.0f, ierr);
  } else {
    const std::string out = kor_fuzz::scratch_dir() + "/coords.crd";
    std::remove(out.c_str());
    kor_file* fh = nullptr;
    file_routines::openf(fh, path, "r", ierr);
    if (ierr == 0) {
      principal_components_module::principal_components(fh, out, 2, ierr);
      int cerr = 0;
      file_routines::closef(fh, cerr);
    }
    if (ierr == 0) {
      // The entry lines are numbered 1, 2, ... after the two head lines.
      std::ifstream crd(out);
      std::string line;
      int k = -1;
      while (std::getline(crd, line)) {
        if (++k < 1) continue;
        if (k >= 2 && (line.size() < 4 || std::stoi(line.substr(0, 4)) != k - 1)) __builtin_trap();
      }
      if (k < 2) __builtin_trap();
    }
  }
  kor_error_clear();
  return 0;
}
