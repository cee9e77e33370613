/*
 * Decides by comparing text whether data derived from an alignment entry can be reused. setmem
 * copies the entry's current range and path into slot k - 1; notmem later compares that slot with
 * the live values, so setmem belongs after the computation.
 */
#include "routines/getdata_routines.h"

#include <cctype>
#include <cstring>

#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "routines/string_routines.h"

namespace getdata_routines {

bool sequence_has_structure(const memory_sequence::sequence& seq) {
  static constexpr char word[] = "structure";
  const char* t = seq.prottyp;
  if (!t) return false;
  const size_t n = std::strlen(t), w = sizeof(word) - 1;
  // Written as a sum because both sizes are unsigned: for a 4-character type, n - w would wrap to
  // a huge bound.
  for (size_t i = 0; i + w <= n; ++i) {
    size_t k = 0;
    while (k < w && std::tolower(static_cast<unsigned char>(t[i + k])) == word[k]) ++k;
    if (k == w) return true;
  }
  return false;
}

bool notmem(int k, int i, const memory_alignment::alignment& aln) {
  const auto& a = aln.alnseq(i);
  const auto& s = aln.seq(i);
  using string_routines::string_compare;
  const int m = k - 1;
  return !(string_compare(a.mem_resnum[m][0], s.resrng[0]) && string_compare(a.mem_resnum[m][1], s.resrng[1]) &&
           string_compare(a.mem_chain[m][0], s.chnrng[0]) && string_compare(a.mem_chain[m][1], s.chnrng[1]) &&
           cstring_compare(a.mem_path[m], a.atom_path) == 0);
}

void setmem(int k, int i, bool flag, memory_alignment::alignment& aln) {
  auto& a = aln.alnseq(i);
  const int m = k - 1;
  if (flag) {
    const auto& s = aln.seq(i);
    a.mem_chain[m][0] = s.chnrng[0];
    a.mem_chain[m][1] = s.chnrng[1];
    a.mem_resnum[m][0] = s.resrng[0];
    a.mem_resnum[m][1] = s.resrng[1];
    cstring_assign(a.mem_path[m], a.atom_path);
  } else {
    // No separate stale flag exists. A null path matches an empty atom_path, so for an entry
    // without a path only these markers force a mismatch.
    a.mem_chain[m][0] = "#";
    a.mem_chain[m][1] = "=";
    a.mem_resnum[m][0] = "12@";
    a.mem_resnum[m][1] = "23@";
    cstring_free(a.mem_path[m]);
  }
}

}  // namespace getdata_routines
