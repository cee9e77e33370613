/*
 * Runs the chosen analyses of one model as a row of independent blocks. A typical block allocates
 * its own work arrays, has a routine fill them from the coordinates, passes them to the routine
 * that writes the file, and then spreads one number per residue over the atoms through
 * residue_bfactors. The blocks share the residue names, the model and ierr, which is tested
 * between steps, so a block is reached only when those before it succeeded. Since biso is
 * overwritten in full, with PSA and DIH both chosen it ends up holding the dihedral angles.
 */
#include "commands/structure/write_data_module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/garray.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/structure/detect_h_bonds_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/structure/psa_routines.h"
#include "routines/text/string_routines.h"

namespace write_data_module {

namespace {

// Also the stride of ineigh: the allocation, the search and the writer must all use the same
// number.
constexpr int kMaxNeighbours = 50;

// The root without its trailing blanks, directly followed by the ending.
std::string file_name(std::string_view root, std::string_view ending) {
  kor::fchar<1024> name;
  string_routines::concat(root, ending, name);
  return name.str();
}

// biso(a) := value(residue of a) for every atom.
template <class Value>
void residue_bfactors(memory_model::model& mdl, Value&& value) {
  auto& cd = mdl.cd;
  for (int a = 1; a <= cd.natm; ++a) {
    const int r = cd.iresatm(a);
    // An atom whose residue index lies outside 1..nres gets 0. The test also protects the callers'
    // lambdas, which index their arrays by r without checking it.
    cd.biso(a) = r >= 1 && r <= mdl.seq.nres ? value(r) : 0.0f;
  }
}

}  // namespace

void write_data(const optvar_routines::optvar& output, memory_model::model& mdl, kor::ftext_list segids,
                std::string_view root, const data_settings& s, const memory_libraries::libraries& libs,
                std::string_view hbond_lib, int& ierr) {
  namespace ar = atom_residue_routines;
  using memory_array::alloc2real;
  auto& cd = mdl.cd;
  auto& seq = mdl.seq;
  const int natm = cd.natm, nres = seq.nres;
  // Sizes the per-residue work arrays, which are then indexed up to nres, so nres must not exceed
  // maxres. The floor of 1 keeps them from being empty.
  const int maxres = std::max(seq.maxres, 1);
  std::vector<kor::fchar<4>> names(static_cast<size_t>(std::max(nres, 1)));
  for (int i = 1; i <= nres; ++i) names[static_cast<size_t>(i - 1)] = ar::int2crm(seq.irestyp(i), libs);
  const kor::ftext_list resnam(names.data(), nres);
  ierr = 0;
  auto chosen = [&](const char* word) { return optvar_routines::have_opt(output, word); };

  if (chosen("PSA")) {
    // Missing residue definitions only give a message here; ierr stays 0 and the calculation goes
    // on.
    if (libs.tpl.nresdef == 0) io_routines::wrtmsg(637, "write_data");
    std::vector<int32_t> itype(static_cast<size_t>(std::max(natm, 1)), 0);
    bool warned = false;
    for (int a = 1; a <= natm; ++a) {
      // An atom without a valid residue is looked up with residue type 0 instead of reading
      // irestyp out of range. The flag warned is declared outside the loop, so one flag serves all
      // the atoms.
      const int r = cd.iresatm(a);
      ar::iup2crm(cd.atmnam(a), itype[static_cast<size_t>(a - 1)], r >= 1 && r <= nres ? seq.irestyp(r) : 0, warned,
                  libs, ierr);
      if (ierr != 0) return;
    }
    const int ntyp = libs.natmtyp;
    std::vector<float> radii(static_cast<size_t>(std::max(ntyp, 1)), 0.0f);
    // Radii are indexed by atom type, not by atom, and scaled before the surface is computed: 1.7
    // with radfac 1.1 enters as 1.87.
    for (int t = 1; t <= ntyp; ++t) radii[static_cast<size_t>(t - 1)] = s.radfac * libs.vdwcnt(t, libs.tpl.submodel);
    std::vector<float> rad(static_cast<size_t>(std::max(natm, 1)), 0.0f);
    kor::garray<float, 2> resacc;
    alloc2real(resacc, 1, psa_routines::nresacc, 1, maxres, false, "write_data", "resacc");
    // s is const, so psa gets local copies; the same two variables go on to both writers, and the
    // files therefore show the values as psa left them.
    float probe = s.probe, step = s.step;
    psa_routines::psa(s.surftyp, probe, step, cd.x.data(), cd.y.data(), cd.z.data(), natm, nres, cd.iatmr1,
                      itype.data(), seq.irestyp, cd.atmnam, radii.data(), ntyp, rad.data(), cd.atmacc.data(), resacc,
                      ierr);
    if (ierr != 0) return;
    psa_routines::wrsol(file_name(root, ".sol"), cd.resnum, resnam, nres, cd.atmnam, natm, cd.iresatm, segids,
                        cd.atmacc.data(), rad.data(), cd.x.data(), cd.y.data(), cd.z.data(), probe, step, s.surftyp,
                        s.radfac, ierr);
    if (ierr != 0) return;
    psa_routines::wrpsa(file_name(root, ".psa"), resacc, nres, cd.resnum, resnam, probe, step, s.surftyp, segids,
                        ierr);
    if (ierr != 0) return;
    // ATOMIC_SOL has an effect only together with PSA, as it is tested inside this block.
    if (chosen("ATOMIC_SOL")) {
      for (int a = 1; a <= natm; ++a) cd.biso(a) = cd.atmacc(a);
    } else {
      // A column outside the range is moved to the nearest end: 0 becomes 1. In resacc the column
      // is the first index and the residue the second; dih below has them the other way round.
      const int k = std::clamp(s.column, 1, psa_routines::nresacc);
      residue_bfactors(mdl, [&](int r) { return resacc(k, r); });
    }
  }

  if (chosen("NGH")) {
    std::vector<int32_t> neigh(static_cast<size_t>(maxres), 0);
    // One block of kMaxNeighbours entries per residue: 200 residues take 10000 integers.
    std::vector<int32_t> ineigh(static_cast<size_t>(kMaxNeighbours) * static_cast<size_t>(maxres), 0);
    getdata_routines::neighs(cd.x.data(), cd.y.data(), cd.z.data(), nres, natm, cd.iatmr1, s.dist, neigh.data(),
                             ineigh.data(), kMaxNeighbours, s.sdch != 0, ierr);
    if (ierr != 0) return;
    getdata_routines::wrngh(file_name(root, ".ngh"), neigh.data(), ineigh.data(), kMaxNeighbours, cd.resnum, resnam,
                            nres, s.sdch != 0, s.dist, ierr);
    if (ierr != 0) return;
    residue_bfactors(mdl, [&](int r) { return static_cast<float>(neigh[static_cast<size_t>(r - 1)]); });
  }

  if (chosen("DIH")) {
    const int ndih = libs.ndihtyp;
    kor::garray<float, 2> dih;
    alloc2real(dih, 1, maxres, 1, memory_libraries::MDIHTYP, false, "write_data", "dih");
    dihedral_routines::diheds(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam, seq, natm,
                              0, 1, 1, ndih, dih, libs, ierr);
    if (ierr != 0) return;
    dihedral_routines::wrdih(file_name(root, ".dih"), dih, resnam, cd.resnum, segids, nres, ndih, ierr);
    if (ierr != 0) return;
    // The inner max keeps the upper bound from falling below 1 when the library has no dihedral
    // types, since std::clamp is undefined for reversed bounds.
    const int k = std::clamp(s.column, 1, std::max(ndih, 1));
    residue_bfactors(mdl, [&](int r) { return dih(r, k); });
  }

  if (chosen("SSM")) {
    std::vector<int32_t> ss(static_cast<size_t>(maxres), 0), m(static_cast<size_t>(maxres), 0);
    kor::garray<float, 3> ssfit;
    memory_array::alloc3real(ssfit, 1, 3, 1, maxres, 1, std::max(libs.nss, 1), false, "write_data", "ssfit");
    getdata_routines::defss(ss.data(), nres, libs, cd.x.data(), cd.y.data(), cd.z.data(), cd.atmnam, natm, ssfit,
                            cd.iatmr1, 1, m.data(), ierr);
    if (ierr != 0) return;
    // The last strand and the last helix entry of the library give the
    // measures of the file's columns (0, no columns, when there is none).
    int kb = 0, ka = 0;
    // Later matches replace earlier ones: types 1, 2, 1 give kb = 3 and ka = 2.
    for (int t = 1; t <= libs.nss; ++t) {
      if (libs.itypss(t) == 1) kb = t;
      if (libs.itypss(t) == 2) ka = t;
    }
    getdata_routines::wrss(file_name(root, ".ssm"), ss.data(), nres, cd.resnum, resnam, ssfit, m.data(), kb, ka,
                           ierr);
    if (ierr != 0) return;
    residue_bfactors(mdl, [&](int r) { return static_cast<float>(ss[static_cast<size_t>(r - 1)]); });
  }

  // This kind writes no file; its result is left only in the B-factors, at a tenth of its value,
  // so 45 is stored as 4.5.
  if (chosen("CRV")) {
    std::vector<float> curv(static_cast<size_t>(maxres), 0.0f);
    getdata_routines::defmcc(curv.data(), seq, cd.x.data(), cd.y.data(), cd.z.data(), cd.iatmr1, cd.atmnam, natm,
                             ierr);
    if (ierr != 0) return;
    residue_bfactors(mdl, [&](int r) { return 0.1f * curv[static_cast<size_t>(r - 1)]; });
  }

  // Leaves the B-factors as the earlier kinds set them. As the last step it needs no test of ierr,
  // which goes straight back to the caller.
  if (chosen("HBONDS")) {
    detect_h_bonds_routines::detect_h_bonds(hbond_lib, cd.x.data(), cd.y.data(), cd.z.data(), natm, nres, cd.iatmr1,
                                            cd.iresatm, cd.atmnam, segids, resnam, cd.resnum,
                                            file_name(root, ".hbnds"), ierr);
  }
}

}  // namespace write_data_module
