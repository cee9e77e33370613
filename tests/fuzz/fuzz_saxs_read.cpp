// The exported reader of measured SAXS profiles, kor_saxs_read, on SAXS data
// set up by kor_saxs_ini for a real model (a peptide of five residues), as a
// front end calls them. A profile that is refused leaves the data as they
// were, so reading the same file again gives the same outcome.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "korvanel.h"

namespace {

void* fresh_data() {
  void* mdl = kor_fuzz::exported_model("peptide5.pdb");
  void* sd = kor_saxsdata_new();
  std::vector<int> atoms;
  for (int i = 1; i <= 33; ++i) atoms.push_back(i);
  const std::string ff = std::string(KOR_SOURCE_DIR) + "/tests/data/saxs/elements.lib";
  int ierr = 0;
  kor_saxs_ini(sd, mdl, atoms.data(), static_cast<int>(atoms.size()), 0.0, 0.4, 100, 81, 15, "allh", ff.c_str(),
               "unity", 0.0, 0.0, 0.4, "reciprocal", 0.334, 1, 5000, 0.1, 300, 0.5, 0, 0, 0, 0, 0, &ierr);
  if (ierr) std::abort();
  return sd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  kor_fuzz::clear_scratch();
  const std::string in = kor_fuzz::put_file("in.dat", data, size);
  void* sd = fresh_data();
  int first = -1, second = -1;
  kor_saxs_read(sd, in.c_str(), &first);
  kor_saxs_read(sd, in.c_str(), &second);
  if ((first != 0 && first != 1) || second != first) std::abort();
  kor_saxsdata_free(sd);
  return 0;
}
