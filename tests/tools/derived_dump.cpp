// Prints the structure-derived data of PDB files, for the checks of the
// library against independent tools over large sets of structures
// (tests/tools/check_derived_large.py):
//
//   korvanel_derived_dump FILE...
//
// For every residue of every file one line
//   FILE CHAIN|RESNUM|NAME SS PHI PSI ALPHA
// (blanks of the residue number written as "_")
// with the secondary-structure code from C-alpha distances (the installed
// secondary-structure library) and the angles in degrees (-999.0 undefined).
// The atoms are read as the unit tests read them (tests/pdb_loader.h).
#include <cstdio>
#include <string>
#include <vector>

#include "common/top_common.h"
#include "derived_fixtures.h"
#include "exported/kor_log.h"
#include "memory/memory_array.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"
#include "routines/residues/rdlib_routines.h"

int main(int argc, char** argv) {
  kor_set_log_handler();
  kor_log_function_set([](void*, const char*) {}, nullptr, nullptr);  // the run log is not wanted here
  top_common.msglib = kortest::source_dir() + "/korlib/messages.lib";
  int ierr = 0;
  io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
  if (ierr != 0) return 2;
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  rdlib_routines::rdsslib(kortest::source_dir() + "/korlib/sstruc.lib", b, ierr);
  if (ierr != 0) return 2;
  for (int f = 1; f < argc; ++f) {
    kortest::LoadedModel m(b, {argv[f]});
    if (!m.loaded) {
      std::printf("%s unreadable\n", argv[f]);
      continue;
    }
    const int nres = m->seq.nres;
    auto& cd = m->cd;
    kor::garray<float, 2> dih;
    memory_array::alloc2real(dih, 1, nres, 1, 9, false, "dump", "dih");
    dihedral_routines::diheds(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam,
                              m->seq, cd.natm, 0, 1, 1, 4, dih, b, ierr);
    std::vector<int32_t> ss(static_cast<size_t>(nres)), mres(static_cast<size_t>(nres));
    kor::garray<float, 3> fit;
    memory_array::alloc3real(fit, 1, 3, 1, nres, 1, std::max(b.nss, 1), false, "dump", "ssfit");
    getdata_routines::defss(ss.data(), nres, b, cd.x.data(), cd.y.data(), cd.z.data(), cd.atmnam, cd.natm, fit,
                            cd.iatmr1, 1, mres.data(), ierr);
    for (int r = 1; r <= nres; ++r) {
      std::string num(cd.resnum(r));
      for (char& c : num)
        if (c == ' ') c = '_';
      const int seg = atom_residue_routines::chain_for_residue(m->seq, r);
      std::printf("%s %s|%s|%s %d %.4f %.4f %.4f\n", argv[f], std::string(m->seq.segid(seg).view().substr(0, 1)).c_str(),
                  num.c_str(),
                  std::string(kor::trim_right(atom_residue_routines::int2str(m->seq.irestyp(r), b))).c_str(),
                  ss[static_cast<size_t>(r - 1)], dih(r, 2), dih(r, 3), dih(r, 1));
    }
  }
  return 0;
}
