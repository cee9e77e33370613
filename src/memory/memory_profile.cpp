// Lifecycle, growth, release and size of profiles.
#include "memory/memory_profile.h"

#include "exported/dstr.h"
#include "memory/memory_array.h"
#include "common/dynmem_common.h"
#include "memory/include/free_type.h"
#include "memory/include/new_type.h"
#include "memory/memory_report.h"

namespace memory_profile {

// The list head goes to kor::new_type together with init_profile, and free_profile pairs the same
// head with dealloc_profile, so scratch records and listed ones share one set-up and one release
// path.
profile* new_profile() { return kor::new_type(dynmem_common.first_profile, init_profile, "profile"); }

void free_profile(profile* obj) { kor::free_type(dynmem_common.first_profile, obj, dealloc_profile); }

using namespace memory_array;

void init_profile(profile& p) {
  // Runs first so that alloc_profile below, which keeps contents, finds no old arrays to carry
  // over. This routine does not assign the two strings itself, so both pointers must be null or
  // owned on entry.
  dealloc_profile(p);
  p.nseq = 0;
  p.naln = 0;
  p.maxseq = 1;
  p.maxaln = 1;
  p.matrix_offset = 0.0f;
  p.n_prof_iterations = 0;
  p.gap_penalties_1d[0] = 900.0f;
  p.gap_penalties_1d[1] = 50.0f;
  p.frontend_ref = nullptr;
  // Only this record's own links are cleared, its neighbours' are not; on a record still in the
  // list, a walk along next would end here.
  p.prev = nullptr;
  p.next = nullptr;
  alloc_profile(p);
}

// Reads maxseq and maxaln and changes neither: to make room, raise the capacity first, then call
// this. With maxseq 50 and maxaln 300, sprofile becomes 300 by 50 and the other twelve arrays hold
// 50 elements each.
void alloc_profile(profile& p) {
  constexpr std::string_view r = "alloc_profile";
  const int m = p.maxseq;
  alloc1int(p.iprofile, 1, m, true, r, "iprofile");
  alloc2int(p.sprofile, 1, p.maxaln, 1, m, true, r, "sprofile");
  alloc1chr(p.code, 1, m, true, r, "code");
  alloc1chr(p.prottyp, 1, m, true, r, "prottyp");
  alloc1int(p.iter, 1, m, true, r, "iter");
  alloc1int(p.i1res, 1, m, true, r, "i1res");
  alloc1int(p.i2res, 1, m, true, r, "i2res");
  alloc1int(p.j1res, 1, m, true, r, "j1res");
  alloc1int(p.j2res, 1, m, true, r, "j2res");
  alloc1int(p.neqv, 1, m, true, r, "neqv");
  alloc1int(p.nres, 1, m, true, r, "nres");
  alloc1real(p.fid, 1, m, true, r, "fid");
  alloc1real8(p.evalue, 1, m, true, r, "evalue");
}

// Because maxseq and maxaln survive, they no longer describe real storage afterwards; run
// alloc_profile or init_profile before indexing any array again.
void dealloc_profile(profile& p) {
  p.iprofile.release();
  p.sprofile.release();
  p.code.release();
  p.prottyp.release();
  p.iter.release();
  p.i1res.release();
  p.i2res.release();
  p.j1res.release();
  p.j2res.release();
  p.neqv.release();
  p.nres.release();
  p.fid.release();
  p.evalue.release();
  cstring_free(p.rr_file);
  cstring_free(p.filename);
}

int64_t mem1profile(const profile* first, std::string_view name, int level) {
  return memory_report::list_total(first, name, level, [](const profile& prf) {
    const profile* p = &prf;
    int64_t b = 36 + mem1int(p->iprofile, "", 0) + mem2int(p->sprofile, "", 0) + mem1chr(p->code, "", 0) +
                mem1chr(p->prottyp, "", 0);
    b += mem1int(p->iter, "", 0) + mem1int(p->i1res, "", 0) + mem1int(p->i2res, "", 0) +
         mem1int(p->j1res, "", 0) + mem1int(p->j2res, "", 0) + mem1int(p->neqv, "", 0) +
         mem1int(p->nres, "", 0);
    b += mem1real(p->fid, "", 0) + mem1real8(p->evalue, "", 0);
    // Two floats, 8 bytes, so the fixed share of each profile is 36 + 8 = 44.
    b += static_cast<int64_t>(sizeof p->gap_penalties_1d);
    return b;
  });
}

}  // namespace memory_profile
