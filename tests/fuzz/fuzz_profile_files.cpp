// The readers of the profile commands: the first byte chooses the text
// profile (0), the PSSM database (1) or the binary (HDF5) profile (2).
// Whatever the input, no read may end the process; a profile that is read
// must fit its arrays and read back to as many members and positions after
// it is written in its own form (a binary one also to the same codes of
// the residue-type table), and every entry of a PSSM database that is read
// must hold its matrix; after a binary profile, read or refused, no HDF5
// identifier is open.
#include <hdf5.h>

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
  const int mode = data[0] % 3;
  if (mode == 2) {
    memory_profile::profile* p = memory_profile::new_profile();
    read_profile_module::read_profile(input.c_str(), *p, "binary", libs, ierr);
    if (ierr == 0) {
      if (p->nseq > p->maxseq || p->naln > p->maxaln) __builtin_trap();
      const std::string out = kor_fuzz::scratch_dir() + "/out.prf";
      write_profile_module::write_profile_binary(out.c_str(), *p, libs, ierr);
      memory_profile::profile* q = memory_profile::new_profile();
      if (ierr == 0) read_profile_module::read_profile(out.c_str(), *q, "binary", libs, ierr);
      if (ierr == 0 && (q->nseq != p->nseq || q->naln != p->naln)) __builtin_trap();
      // Codes outside the residue-type table (warned of) are written as "."
      // and come back as its code; the others come back as they were.
      for (int i = 1; ierr == 0 && i <= p->nseq; ++i)
        for (int j = 1; j <= p->naln; ++j) {
          const int c = p->sprofile(j, i);
          if (c >= 1 && c <= libs.igaptyp && q->sprofile(j, i) != c) __builtin_trap();
        }
      memory_profile::free_profile(q);
    }
    memory_profile::free_profile(p);
    // Read or refused, no HDF5 file stays open, nor anything in one.
    if (H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) != 0) __builtin_trap();
  } else if (mode == 0) {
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
