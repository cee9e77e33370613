// The schedule readers on a model of three physical restraint groups: the
// first byte chooses the schedule file (even) or the schedule library (odd,
// the second byte then the section). A read that fails must leave the
// schedule as it was; a schedule that was read and can be written must read
// back to the same text.
#include <cstring>
#include <string>

#include "commands/optimizers/make_schedule_module.h"
#include "commands/optimizers/read_schedule_module.h"
#include "commands/optimizers/write_schedule_module.h"
#include "common/restr_common.h"
#include "common/special_common.h"
#include "fuzz_support.h"
#include "memory/memory_model.h"

namespace {

bool same(const memory_model::schedule& a, const memory_model::schedule& b) {
  return std::memcmp(a.mth, b.mth, sizeof a.mth) == 0 && std::memcmp(a.nrng, b.nrng, sizeof a.nrng) == 0 &&
         a.nsch == b.nsch && a.isch == b.isch &&
         std::memcmp(a.scaln.data(), b.scaln.data(), a.scaln.size() * sizeof(float)) == 0;
}

std::string slurp(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  if (size < 2) return 0;
  special_common.korvanel_initialized = true;
  restr_common.nphycns = restr_common.maxphycns = 3;
  kor_fuzz::clear_scratch();
  const bool library = (data[0] & 1) != 0;
  const int section = data[1] % 8;
  const std::string path = kor_fuzz::put_file("input", data + 2, size - 2);
  memory_model::model* m = memory_model::new_model();
  memory_model::model* copy = memory_model::new_model();
  read_schedule_module::copy_schedule(m->sched, copy->sched);
  const float factors[3] = {1.0f, 0.5f, 2.0f};
  int ierr = 0;
  if (library) make_schedule_module::make_schedule(path, section, m->sched, 3, 40, factors, ierr);
  else read_schedule_module::read_schedule(path, m->sched, 3, factors, ierr);
  if (ierr != 0) {
    if (!same(m->sched, copy->sched)) std::abort();
  } else if (m->sched.nsch >= 0) {
    const std::string out1 = kor_fuzz::scratch_dir() + "/out1", out2 = kor_fuzz::scratch_dir() + "/out2";
    int werr = 0;
    write_schedule_module::write_schedule(out1, m->sched, 3, werr);
    if (werr == 0) {
      const float ones[3] = {1.0f, 1.0f, 1.0f};
      read_schedule_module::read_schedule(out1, copy->sched, 3, ones, werr);
      if (werr != 0) std::abort();
      write_schedule_module::write_schedule(out2, copy->sched, 3, werr);
      if (werr != 0 || slurp(out1) != slurp(out2)) std::abort();
    }
  }
  memory_model::free_model(copy);
  memory_model::free_model(m);
  return 0;
}
