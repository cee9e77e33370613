/*
 * Copies the last entry's row, residue types and range into local buffers, then writes them into a
 * run of new entries, one for each pair of numbers. The checks come before the first change to the
 * alignment, so a refused request leaves it as it was. After them the entry count is set, the
 * tables are enlarged and the slots are filled in order.
 */
#include "commands/alignment/expand_alignment_module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/alloc_routines.h"
#include "routines/text/filename_routines.h"
#include "common/io_routines.h"

namespace expand_alignment_module {

void expand_alignment(memory_alignment::alignment& aln, const int r[5], std::string_view root,
                      std::string_view middle, std::string_view suffix, int& ierr) {
  ierr = 0;
  if (r[1] < 0 || r[3] < 0 || r[1] < r[0] || r[3] < r[2]) {
    io_routines::wrtmsg(354, "expand_alignment", {.i = {std::span<const int>(r, 4)}});
    ierr = 1;
    return;
  }
  const int L = aln.nseq;
  // With 5 entries, r[4] 0 gives first 5, -1 gives 6, and 2 gives 3, which drops old entries 3 to
  // 5 in favour of the new ones.
  const int first = L - r[4];
  // The source entry must exist and the new entries must follow on the
  // entries kept, leaving no unfilled slot between them.
  if (L < 1 || first < 1 || first > L + 1) {
    io_routines::wrtmsg(799, "expand_alignment", {.I = {first, L, r[4]}});
    ierr = 1;
    return;
  }
  const kor::fchar<40> source_code = aln.alnseq(L).code;
  // The code grows by "_" and eight digits: 31 characters make 40 and fit, 32 make 41 and are
  // refused.
  const int need = kor::len_trim(source_code.view()) + 1 + 8;
  if (need > 40) {
    io_routines::wrtmsg(223, "expand_alignment", {.I = {need, 40}, .S = {"LEN(CODE)"}});
    ierr = 1;
    return;
  }
  // The source entry, set aside: its place may be taken by the first new entry.
  const auto& src = aln.seq(L);
  const int nres = src.nres;
  const kor::fchar<5> resrng[2] = {src.resrng[0], src.resrng[1]};
  const kor::fchar<1> chnrng[2] = {src.chnrng[0], src.chnrng[1]};
  // One element more than needed, so that the buffers can use the same 1-based indexes as the
  // tables.
  std::vector<int32_t> types(static_cast<size_t>(nres) + 1), row(static_cast<size_t>(aln.naln) + 1),
      inv(static_cast<size_t>(aln.naln) + 1);
  std::string letters(static_cast<size_t>(aln.naln) + 1, ' ');
  for (int t = 1; t <= nres; ++t) types[t] = src.irestyp(t);
  for (int p = 1; p <= aln.naln; ++p) {
    row[p] = aln.ialn(p, L);
    letters[p] = aln.caln(p, L).s[0];
    inv[p] = aln.invaln(p, L);
  }

  // Ranges 1-3 and 1-2 give 6 entries; with first 5 the new count is 4 + 6 = 10.
  const long long N = static_cast<long long>(r[1] - r[0] + 1) * (r[3] - r[2] + 1);
  // amaxalignment gets its sizes from aln alone, so the count must be raised before the call.
  aln.nseq = static_cast<int>(first - 1 + N);
  alloc_routines::amaxalignment(aln);

  const int nfield = static_cast<int>(root.size() + middle.size() + suffix.size()) + 50;
  // The second number runs fastest: (1,1), (1,2), (2,1) and so on take consecutive slots.
  int k = first;
  for (int i = r[0]; i <= r[1]; ++i)
    for (int j = r[2]; j <= r[3]; ++j, ++k) {
      auto& seq = aln.seq(k);
      auto& as = aln.alnseq(k);
      as.code = "default";
      filename_routines::gennam2(source_code.view(), "_", "_", i, j, as.code, "");
      std::string file(static_cast<size_t>(nfield), ' ');
      kor::ftext ff(file.data(), nfield);
      ff.assign("default");
      filename_routines::gennam2(root, middle, ".B", i, j, ff, suffix);
      cstring_assign_from_fortran(as.atom_file, ff.view());
      cstring_assign(seq.prottyp, "structureM");
      cstring_assign(seq.name, "model");
      cstring_assign(seq.source, "model");
      seq.resol = -1.0f;
      seq.rfactor = -1.0f;
      seq.resrng[0] = resrng[0];
      seq.resrng[1] = resrng[1];
      seq.chnrng[0] = chnrng[0];
      seq.chnrng[1] = chnrng[1];
      seq.nres = nres;
      // The slot's residue list must hold nres types before they are written below.
      if (nres > seq.maxres) alloc_routines::amaxstructure(aln.struc(k), seq);
      seq.nseg = 1;
      seq.iress1(1) = 1;
      seq.iress2(1) = nres;
      for (int t = 1; t <= nres; ++t) seq.irestyp(t) = types[t];
      for (int p = 1; p <= aln.naln; ++p) {
        aln.ialn(p, k) = row[p];
        aln.caln(p, k).s[0] = letters[p];
        aln.invaln(p, k) = inv[p];
      }
    }
}

}  // namespace expand_alignment_module
