#include "memory/memory_sequence.h"

#include "exported/dstr.h"
#include "memory/include/record_array.h"
#include "memory/memory_array.h"
#include "memory/memory_report.h"

namespace memory_sequence {

using namespace memory_array;

void init_sequence(sequence& seq) {
  seq.nres = 0;
  seq.maxres = 1;
  seq.nseg = 0;
  seq.maxseg = 1;
  seq.resol = -1.0f;
  seq.rfactor = -1.0f;
  cstring_init(seq.name);
  cstring_init(seq.source);
  cstring_init(seq.prottyp);
  for (auto& c : seq.chnrng) c = "";
  for (auto& r : seq.resrng) r = "";
}

void alloc_sequence(sequence& seq) {
  static constexpr std::string_view r = "alloc_sequence";
  alloc1chr(seq.segid, 1, seq.maxseg, true, r, "segid");
  alloc1int(seq.irestyp, 1, seq.maxres, true, r, "irestyp");
  alloc1int(seq.iress1, 1, seq.maxseg, true, r, "iress1");
  alloc1int(seq.iress2, 1, seq.maxseg, true, r, "iress2");
}

void dealloc_sequence(sequence& seq) {
  seq.segid.release();
  seq.irestyp.release();
  seq.iress1.release();
  seq.iress2.release();
  cstring_free(seq.name);
  cstring_free(seq.source);
  cstring_free(seq.prottyp);
  seq.maxres = 0;
  seq.maxseg = 0;
}

int64_t mem1sequence(const sequence& seq, std::string_view label, int level) {
  int64_t n = 36 + 10 + 2;
  if (seq.segid.allocated())
    n += mem1chr(seq.segid, "", 0) + mem1int(seq.iress1, "", 0) + mem1int(seq.irestyp, "", 0) +
         mem1int(seq.iress2, "", 0);
  return memory_report::record_row(label, level, n);
}

void alloc1sequence(garray<sequence, 1>& a, int lo, int hi, bool keep, std::string_view routine,
                    std::string_view label, int* status) {
  kor::alloc1records(a, lo, hi, keep, routine, label, status, [](sequence& s) {
    s = sequence();
    init_sequence(s);
  });
}

}  // namespace memory_sequence
