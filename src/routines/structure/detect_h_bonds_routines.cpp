// Hydrogen bonds from donor-acceptor distances and angles.
#include "routines/structure/detect_h_bonds_routines.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/kor_file.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/text/file_routines.h"
#include "routines/residues/rdlib_routines.h"

namespace detect_h_bonds_routines {

void detect_h_bonds(std::string_view libfile, const float* x, const float* y, const float* z, int natm, int nres,
                    const kor::garray<int32_t, 1>& iatmr1, const kor::garray<int32_t, 1>& iresatm,
                    const kor::garray<kor::chr, 1>& atmnam, kor::ftext_list chains, kor::ftext_list resnam,
                    const kor::garray<kor::chr, 1>& resnum, std::string_view outfile, int& ierr) {
  ierr = 0;
  const size_t room = static_cast<size_t>(std::max(natm, 1));
  std::vector<int32_t> idonor(room), iacc(room), iaccb(room);
  std::string dclass(2 * room, ' '), aclass(2 * room, ' ');
  int ndonor = 0, nacc = 0;
  rdlib_routines::rd_dnr_accpt(libfile, kor::ftext_array(dclass.data(), static_cast<int>(room), 2),
                               kor::ftext_array(aclass.data(), static_cast<int>(room), 2), idonor, iacc, iaccb, natm,
                               nres, iatmr1, iresatm, atmnam, resnam, ndonor, nacc, ierr);
  if (ierr != 0) return;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, outfile, ierr);
  if (ierr != 0) return;
  file_routines::writelinef(fh, "#   DONOR                ACCEPTOR");
  file_routines::writelinef(fh, "#   RES    ATOM          RES    ATOM    HBOND_TYPE  DISTANCE ANGLE(D-A-AA)");
  auto valid = [&](int a) { return a >= 1 && a <= natm && iresatm(a) >= 1 && iresatm(a) <= nres; };
  // The candidate pairs come from a cell grid over the acceptors (points
  // 0..nacc-1) and the donors (points nacc..): only acceptors in the cells
  // around a donor can lie within the largest distance, so the search grows
  // with the atoms, not with their product. An atom that cannot take part
  // stays out of the grid.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const size_t npts = static_cast<size_t>(nacc) + static_cast<size_t>(ndonor);
  std::vector<float> px(npts, nan), py(npts, nan), pz(npts, nan);
  auto place = [&](size_t p, int a) {
    px[p] = x[a - 1];
    py[p] = y[a - 1];
    pz[p] = z[a - 1];
  };
  for (int l = 0; l < nacc; ++l) {
    const int a = iacc[static_cast<size_t>(l)], aa = iaccb[static_cast<size_t>(l)];
    if (valid(a) && valid(aa)) place(static_cast<size_t>(l), a);
  }
  for (int k = 0; k < ndonor; ++k) {
    const int d = idonor[static_cast<size_t>(k)];
    if (valid(d)) place(static_cast<size_t>(nacc) + static_cast<size_t>(k), d);
  }
  cell_grid_routines::cell_grid grid;
  cell_grid_routines::build(grid, px.data(), py.data(), pz.data(), static_cast<int>(npts), max_distance);
  std::vector<int> near;
  std::string line;
  for (int k = 0; k < ndonor; ++k) {
    const int d = idonor[static_cast<size_t>(k)];
    const int p = nacc + k;
    if (!cell_grid_routines::in_grid(grid, p)) continue;
    // The acceptors in list order, as a search over all of them meets them.
    near.clear();
    cell_grid_routines::for_each_near(grid, p, [&](int q) {
      if (q < nacc) near.push_back(q);
    });
    std::sort(near.begin(), near.end());
    for (int l : near) {
      const int a = iacc[static_cast<size_t>(l)], aa = iaccb[static_cast<size_t>(l)];
      const float dist = algebra_routines::dist1(x[a - 1], y[a - 1], z[a - 1], x[d - 1], y[d - 1], z[d - 1]);
      if (dist < min_distance || dist > max_distance) continue;
      const int idx[3] = {aa, a, d};
      const float angle = algebra_routines::angle_3pts(x, y, z, natm, idx, 3);
      if (angle < min_angle) continue;
      const int rd = iresatm(d), ra = iresatm(a);
      if (std::abs(rd - ra) < 2) continue;
      line = format_routines::fformat(
          "(a5,1x,a1,1x,a4,1x,a4,4x,a5,1x,a1,1x,a4,1x,a4,4x,a2,'-',a2,5x,f6.2,4x,f6.2)",
          {resnum(rd), chains.at1(rd).substr(0, 1), resnam.at1(rd).substr(0, 4), atmnam(d), resnum(ra),
           chains.at1(ra).substr(0, 1), resnam.at1(ra).substr(0, 4), atmnam(a),
           std::string_view(dclass).substr(2 * static_cast<size_t>(k), 2),
           std::string_view(aclass).substr(2 * static_cast<size_t>(l), 2), dist, angle});
      file_routines::writelinef(fh, kor::trim_right(line));
    }
  }
  file_routines::closef_replace(fh, outfile, ierr);
}

}  // namespace detect_h_bonds_routines
