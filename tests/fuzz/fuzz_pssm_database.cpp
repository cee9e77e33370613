// The profile list and the profiles of kor_pssmdb_make, as a front end
// builds a PSSM database: the first byte chooses the input, even a text
// profile (listed twice, a blank line between), odd a profile list (whose
// names, relative to the scratch directory, may name the seed profile
// "p.prf" written there too); the weighting is "HH1" or, with bit 1,
// "HH0". A database that is made reads back with kor_pssmdbobj_read to
// one named matrix per listed profile, each as long as its profile.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"

namespace {

const char* const kProfile =
    "# Number of sequences:      2\n"
    "# Length of profile  :      4\n"
    "# N_PROF_ITERATIONS  :      1\n"
    "# GAP_PENALTIES_1D   :   -500.0   -50.0\n"
    "# MATRIX_OFFSET      : -450.0\n"
    "# RR_FILE            : x\n"
    "    1 a                                        S     0     0     0     0     0     0     0   50.   0.10E-05 "
    "ACDE\n"
    "    2 b                                        S     0     0     0     0     0     0     0   50.   0.10E-05 "
    "A-DW\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  if (size < 1) return 0;
  kor_fuzz::clear_scratch();
  kor_fuzz::in_scratch scratch;
  const bool list = (data[0] & 1) != 0;
  kor_fuzz::put_file("p.prf", reinterpret_cast<const uint8_t*>(kProfile), std::char_traits<char>::length(kProfile));
  if (list) {
    kor_fuzz::put_file("list", data + 1, size - 1);
  } else {
    kor_fuzz::put_file("in.prf", data + 1, size - 1);
    const std::string names = "in.prf\n\nin.prf\n";
    kor_fuzz::put_file("list", reinterpret_cast<const uint8_t*>(names.data()), names.size());
  }
  int ierr = 1;
  kor_pssmdb_make(libs, "list", "text", "${LIB}/rq1.sim.mat", 0.0f, 0.003466f, "db.pssm", (data[0] & 2) ? "HH0" : "HH1",
                  &ierr);
  if (ierr == 0) {
    auto* db = static_cast<memory_pssmdbobj::pssmdbobj*>(kor_pssmdbobj_new(nullptr));
    int rerr = 1;
    kor_pssmdbobj_read(db, "db.pssm", "text", &rerr);
    if (rerr != 0) std::abort();
    // Every entry is a listed profile: none without its name.
    for (int k = 1; k <= db->npssm; ++k)
      if (db->ipssm(k).pssm_code.trimmed().empty()) std::abort();
    if (!list) {
      auto* prf = static_cast<memory_profile::profile*>(kor_profile_new(nullptr));
      kor_profile_read(prf, libs, "in.prf", "text", &rerr);
      if (rerr != 0 || db->npssm != 2) std::abort();
      for (int k = 1; k <= 2; ++k)
        if (db->ipssm(k).pssm_len != prf->naln) std::abort();
      kor_profile_free(prf);
    }
    kor_pssmdbobj_free(db);
  }
  kor_error_clear();
  return 0;
}
