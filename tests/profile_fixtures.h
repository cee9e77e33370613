// Profiles for the tests of the profile routines and commands: a profile
// made from one-letter member rows (equal lengths), released with the
// object, and a small integer residue-residue matrix.
#pragma once

#include <string>
#include <vector>

#include "installed_libraries.h"
#include "memory/memory_profile.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"

namespace kortest {

struct OwnedProfile {
  Initialized init;
  memory_profile::profile* prf = memory_profile::new_profile();
  OwnedProfile() = default;
  OwnedProfile(const std::vector<std::string>& rows, const memory_libraries::libraries& libs) { set(rows, libs); }
  ~OwnedProfile() { memory_profile::free_profile(prf); }
  OwnedProfile(const OwnedProfile&) = delete;
  OwnedProfile& operator=(const OwnedProfile&) = delete;
  memory_profile::profile& operator*() { return *prf; }
  memory_profile::profile* operator->() { return prf; }
  void set(const std::vector<std::string>& rows, const memory_libraries::libraries& libs) {
    prf->nseq = static_cast<int>(rows.size());
    prf->naln = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    alloc_routines::amaxprofile(*prf);
    for (int j = 1; j <= prf->nseq; ++j) {
      prf->code(j).assign("m" + std::to_string(j));
      prf->prottyp(j).assign("S");
      for (int i = 1; i <= prf->naln; ++i)
        prf->sprofile(i, j) = atom_residue_routines::ichr2int(rows[j - 1][i - 1], libs);
    }
  }
  // Member j's row as one-letter codes.
  std::string row(int j, const memory_libraries::libraries& libs) const {
    std::string s;
    for (int i = 1; i <= prf->naln; ++i) s += atom_residue_routines::int2chr(prf->sprofile(i, j), libs);
    return s;
  }
};

// irr(a, b) = 4 on the diagonal, (a + b) mod 5 - 2 elsewhere (symmetric),
// column-major over 21 standard types.
inline std::vector<int32_t> small_irr() {
  std::vector<int32_t> m(21 * 21);
  for (int a = 1; a <= 21; ++a)
    for (int b = 1; b <= 21; ++b) m[(a - 1) + 21 * (b - 1)] = a == b ? 4 : (a + b) % 5 - 2;
  return m;
}

}  // namespace kortest
