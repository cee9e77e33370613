// Initialisation and release of feature tables.
#include "memory/memory_kor_mdt.h"

#include <cstddef>
#include <type_traits>

#include "memory/mdt_storage.h"

// The front end provides this record's storage.
static_assert(std::is_standard_layout_v<kor_mdt>);
static_assert(offsetof(kor_mdt, nelems) == 0);
static_assert(offsetof(kor_mdt, maxelems) == 4);
static_assert(offsetof(kor_mdt, nbinslast) == 8);
static_assert(offsetof(kor_mdt, nfeat) == 12);
static_assert(offsetof(kor_mdt, maxfeat) == 16);
static_assert(offsetof(kor_mdt, features) == 24);
static_assert(offsetof(kor_mdt, ndim) == 32);
static_assert(offsetof(kor_mdt, iusedata) == 36);
// The data flags fill 36 to 92, which is 56 bytes or 14 flags of 4 bytes.
static_assert(offsetof(kor_mdt, nprotscope) == 92);
static_assert(offsetof(kor_mdt, elemtype) == 96);
// The element type ends at 100, so 4 bytes of padding bring this pointer to a multiple of 8.
static_assert(offsetof(kor_mdt, elems) == 104);
static_assert(sizeof(kor_mdt) == 112);

namespace memory_kor_mdt {

void init_kor_mdt(kor_mdt& mdt) {
  // Looping by reference over the array itself covers every flag, whatever their number.
  for (int32_t& f : mdt.iusedata) f = 0;
  mdt.nprotscope = 0;
  kor_mdt_init_c(mdt);
}

void dealloc_kor_mdt(kor_mdt& mdt) { kor_mdt_free_c(mdt); }

}  // namespace memory_kor_mdt
