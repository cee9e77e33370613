// The exported restraint reader, kor_restraints_read, on a real model (a
// peptide of five residues read through the exported functions), as a front
// end calls it. A file that is refused leaves the model's restraints and
// pseudo atoms as they were (none); one that is taken is written out, and
// that file read again gives the same text.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "korvanel.h"

namespace {

std::string written(void* mdl) {
  const std::string out = kor_fuzz::scratch_dir() + "/out.rsr";
  int ierr = 0;
  kor_restraints_write(mdl, out.c_str(), &ierr);
  if (ierr) std::abort();
  return kor_fuzz::file_text(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* mdl = kor_fuzz::exported_model("peptide5.pdb");
  kor_fuzz::clear_scratch();
  const std::string in = kor_fuzz::put_file("in.rsr", data, size);
  kor_restraints_clear(mdl);
  static const std::string none = written(mdl);
  int ierr = 0;
  kor_restraints_read(mdl, in.c_str(), &ierr);
  if (ierr != 0) {
    if (written(mdl) != none) std::abort();
    return 0;
  }
  const std::string once = written(mdl);
  const std::string again = kor_fuzz::scratch_dir() + "/again.rsr";
  kor_fuzz::put_file("again.rsr", reinterpret_cast<const uint8_t*>(once.data()), once.size());
  kor_restraints_clear(mdl);
  kor_restraints_read(mdl, again.c_str(), &ierr);
  if (ierr != 0 || written(mdl) != once) std::abort();
  kor_restraints_clear(mdl);
  return 0;
}
