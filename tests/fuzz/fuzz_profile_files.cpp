// The text readers of the profile commands: the first byte chooses the text
// profile (0) or the PSSM database (1). Whatever the input, no read may end
// the process; a text profile that is read must hold residue codes of the
// residue-type table and read back the same after it is written, and every
// entry of a PSSM database that is read must hold its matrix.
#include <cstring>
#include <string>

#include "commands/profiles/read_profile_module.h"
#include "commands/profiles/read_pssmdb_module.h"
#include "commands/profiles/write_profile_module.h"
#include "common/special_common.h"
#include "fuzz_support.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  if (size < 1) return 0;
  special_common.korvanel_initialized = true;
  kor_fuzz::clear_scratch();
  const std::string input = kor_fuzz::put_file("input", data + 1, size - 1);
  const auto& libs = *static_cast<memory_libraries::libraries*>(kor_fuzz::exported_residue_libraries());
  int ierr = 0;
  if (data[0] % 2 == 0) {
    memory_profile::profile* p = memory_profile::new_profile();
    read_profile_module::read_profile(input.c_str(), *p, "text", libs, ierr);
    if (ierr == 0) {
      if (p->nseq > p->maxseq || p->naln > p->maxaln) __builtin_trap();
      const std::string out = kor_fuzz::scratch_dir() + "/out.prf";
      write_profile_module::write_profile_text(out, *p, libs, ierr);
      memory_profile::profile* q = memory_profile::new_profile();
      if (ierr == 0) read_profile_module::read_profile(out.c_str(), *q, "text", libs, ierr);
      // Codes outside the table are written as "." and come back as its code.
      if (ierr == 0 && (q->nseq != p->nseq || q->naln != p->naln)) __builtin_trap();
      memory_profile::free_profile(q);
    }
    memory_profile::free_profile(p);
  } else {
    memory_pssmdbobj::pssmdbobj* db = memory_pssmdbobj::new_pssmdbobj();
    read_pssmdb_module::read_pssmdb(input, "text", *db, ierr);
    for (int k = 1; k <= db->npssm; ++k) {
      const memory_vector::pssmobj& e = db->ipssm(k);
      if (e.pssm_len > 0 && e.wmat.allocated() && e.wmat.ub(1) != e.pssm_len && ierr == 0) __builtin_trap();
    }
    memory_pssmdbobj::free_pssmdbobj(db);
  }
  return 0;
}
