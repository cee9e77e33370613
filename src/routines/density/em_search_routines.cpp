// The fitting search of the density maps.
#include "routines/density/em_search_routines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/em_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_density.h"
#include "routines/density/em_routines.h"
#include "routines/text/file_routines.h"

namespace em_search_routines {

using format_routines::fformat;

namespace {

// Single-precision pi, widened. The angle bounds and counts of the scan derive from this value, so
// a double-precision pi would shift the angles slightly and could change a truncated count.
constexpr double kPi = double(3.1415927f);
constexpr double kHalfPi = double(1.5707964f);
constexpr float kDeg = 57.29578f;

void note(const std::string& t) { log_routines::lognote(t); }
void report_line(kor_file* fh, const std::string& t) { file_routines::writelinef(fh, kor::trim_right(t)); }

// The global score of a raw score: normalised by the model's and the map's
// sums of squares with CCF, as it is with LCCF.
double global_score(const density& map, double score, double last) {
  // The CCF divisor uses gridprot_sqr_sum as it stands in em_common, so the result depends on
  // which model density was computed last. A product that is not positive gives 0.0 instead of a
  // division by zero. For a function type other than 1 and 2 the caller's last is handed back
  // unchanged.
  if (map.ccf_func_type == 1) {
    double d = std::sqrt(em_common.gridprot_sqr_sum * double(map.grid_sqr_sum));
    return d > 0 ? score / d : 0.0;
  }
  if (map.ccf_func_type == 2) return score;
  return last;
}

// The orientations of one structure scored by the nearest-voxel score with
// the structure's atoms held apart (the rigid move and the score of
// em_routines, fused; the same arithmetic in the same order).
struct scan {
  const density& map;
  int s;
  int natm = 0, nsel = 0;
  double mass = 0, cx = 0, cy = 0, cz = 0;
  double *ox, *oy, *oz, *m, *rx, *ry, *rz;
  int* sel;
  float* fm;
  kor::scratch<double> dbuf;
  kor::scratch<int> ibuf;
  kor::scratch<float> fbuf;

  // Takes a snapshot of the reference coordinates, masses and stored centre. Later changes to the
  // atoms or to the centre are not seen, so a trial must be placed and its centre recomputed
  // before the scan is built.
  scan(const density& mp, int st) : map(mp), s(st) {
    const em_structure& S = em_common.pdb(s);
    natm = S.natm;
    nsel = em_common.nsatom(s);
    mass = S.mass;
    cx = S.com_x;
    cy = S.com_y;
    cz = S.com_z;
    // One block is cut into seven arrays of natm values each: three for the reference coordinates,
    // one for the masses and three for the rotated coordinates. The size is held at one atom or
    // more so that an empty structure still makes a valid request.
    double* p = dbuf.get(static_cast<size_t>(7 * std::max(natm, 1)));
    ox = p;
    oy = ox + natm;
    oz = oy + natm;
    m = oz + natm;
    rx = m + natm;
    ry = rx + natm;
    rz = ry + natm;
    sel = ibuf.get(nsel);
    fm = fbuf.get(nsel);
    for (int i = 1; i <= natm; ++i) {
      const em_atom& a = em_common.prot(s, i);
      ox[i - 1] = a.orig_x;
      oy[i - 1] = a.orig_y;
      oz[i - 1] = a.orig_z;
      m[i - 1] = a.mass;
    }
    // insatom holds 1-based atom numbers, and sel keeps them 0-based to index the arrays above.
    // The masses are narrowed here because the products in score are formed in single precision.
    for (int k = 1; k <= nsel; ++k) {
      int a = em_common.insatom(k, s);
      sel[k - 1] = a - 1;
      fm[k - 1] = float(m[a - 1]);
    }
  }

  // Rotates all atoms, finds the shift that brings their mass-weighted centre back to the stored
  // one, then sums mass times map value over the selected atoms only. The shift is returned
  // through dx, dy, dz. The em_common atoms are not moved, so the winning pose has to be rebuilt
  // afterwards.
  double score(double phi, double theta, double psi, double& dx, double& dy, double& dz) {
    double a[9];
    em_routines::euler_matrix(phi, theta, psi, a);
    double sx = 0, sy = 0, sz = 0;
    for (int i = 0; i < natm; ++i) {
      rx[i] = a[0] * ox[i] + a[1] * oy[i] + a[2] * oz[i];
      ry[i] = a[3] * ox[i] + a[4] * oy[i] + a[5] * oz[i];
      rz[i] = a[6] * ox[i] + a[7] * oy[i] + a[8] * oz[i];
      sx += m[i] * rx[i];
      sy += m[i] * ry[i];
      sz += m[i] * rz[i];
    }
    // Without mass there is no centre to hold, so the rotated coordinates are used unshifted and
    // the division is avoided.
    if (mass != 0) {
      dx = sx / mass - cx;
      dy = sy / mass - cy;
      dz = sz / mass - cz;
    } else {
      dx = dy = dz = 0;
    }
    const int nx = map.grid_dim[0], ny = map.grid_dim[1], nz = map.grid_dim[2];
    const double inv = 1.0 / double(map.voxel_size);
    const float* q = map.grid.data();
    double sc = 0;
    for (int k = 0; k < nsel; ++k) {
      int i = sel[k];
      int ix = em_routines::nint((rx[i] - dx) * inv), iy = em_routines::nint((ry[i] - dy) * inv),
          iz = em_routines::nint((rz[i] - dz) * inv);
      // Atoms that land off the grid add nothing, and the test must come before the map is read
      // because the index below is not checked.
      if (ix < 1 || ix > nx || iy < 1 || iy > ny || iz < 1 || iz > nz) continue;
      // z varies fastest. With nz = 10 and ny = 20, grid point (ix, iy, iz) = (2, 3, 4) is element
      // 3 + 10 * (2 + 20 * 1) = 223. The product is single precision and the sum double, and
      // changing either can alter which of two close orientations wins.
      sc += double(fm[k] * q[(iz - 1) + int64_t(nz) * ((iy - 1) + int64_t(ny) * (ix - 1))]);
    }
    return sc;
  }
};

int angle_count(double range, float step) { return static_cast<int>(2.0 * range / double(step) - 1.0); }

std::string hyphens(int n) { return std::string(size_t(n), '-'); }

// One ATOM line of a coordinate file of the search.
std::string atom_line(int k, const em_atom& a, double x, double y, double z) {
  return fformat("('ATOM',2x,i5,1x,a4,1x,a3,2x,a5,3x,3f8.3,18x,a4)",
                 {k, a.atmnam.view().substr(0, 4), a.resnam.view().substr(0, 3), a.resnum.view(), x, y, z,
                  a.segid.view().substr(0, 4)});
}

// Writes one coordinate file; coords(k, x, y, z) gives atom k's file
// coordinates.
template <class Coords>
void write_pose(const std::string& name, int s, Coords coords, int& ierr) {
  file_routines::output_file fh;
  file_routines::openf_replace(fh, name, ierr);
  if (ierr != 0) return;
  const int natm = em_common.pdb(s).natm;
  for (int k = 1; k <= natm; ++k) {
    double x, y, z;
    coords(k, x, y, z);
    report_line(fh, atom_line(k, em_common.prot(s, k), x, y, z));
  }
  file_routines::closef_replace(fh, name, ierr);
}

// newgridprot := the model density of structure s in its present pose, and
// the model map written under the name root.
void write_model_map(const density& map, int s, std::string_view format, const std::string& root, int& ierr) {
  // Flag 0 keeps the density unstandardised. The call also renews gridprot_sqr_sum, which
  // global_score divides by with CCF.
  em_routines::convert2map(map, s, 0);
  const double* g = em_common.gridprot.data();
  float* ng = em_common.newgridprot.data();
  const int64_t n = em_common.gridprot.size();
  // write_density takes its values from newgridprot, so the double grid is narrowed into it first.
  // Both grids must already be allocated with the same number of points.
  for (int64_t i = 0; i < n; ++i) ng[i] = float(g[i]);
  em_routines::write_density(map, s, format, root, ierr);
}

}  // namespace

// Finds the best orientation of structure s about its stored centre by a coarse-to-fine scan,
// rescores that pose with the map's own score function and offers it to the best-pose list. On
// return the save and working coordinates hold the pose that was scored. The work1 coordinates
// change only when its score equals the top of the list.
void pdb2map(const density& map, float step, int s, double& score, int& first) {
  float st = step;
  double phic = kPi, thc = kHalfPi, psc = kPi;
  double rphi = kPi, rth = kHalfPi, rpsi = kPi;
  int round = 0;
  // Starting from 0.0 means that only an orientation with a positive score can be found. The value
  // carries over between rounds, so a finer round must beat the coarser one strictly, and of equal
  // scores the first one met stays.
  double best = 0.0;
  em_common.best_tmp_phi = em_common.best_tmp_teta = em_common.best_tmp_psi = 0.0;
  em_common.best_tmp_dx = em_common.best_tmp_dy = em_common.best_tmp_dz = 0.0;
  scan sc(map, s);
  bool found_any = false;
  // Rounds go on while the step is above about 0.2 degrees, and each divides it by five. A start
  // of 30 degrees gives rounds at 30, 6, 1.2 and 0.24 degrees, and 0.048 ends the loop. A smaller
  // starting step runs no round at all.
  while (st * kDeg + 0.8f > 1.0f) {
    bool found = false;
    ++round;
    const int nphi = angle_count(rphi, st), nth = angle_count(rth, st), npsi = angle_count(rpsi, st);
    // Each angle starts one step below its window because the loop adds the step before use. In
    // round one phi starts at -st, so the first angle scored is 0.
    double phi = phic - rphi - st;
    for (int i = 0; i < nphi; ++i) {
      phi += st;
      double th = thc - rth - st;
      for (int j = 0; j < nth; ++j) {
        th += st;
        double ps = psc - rpsi - st;
        for (int k = 0; k < npsi; ++k) {
          ps += st;
          double dx, dy, dz;
          double v = sc.score(phi, th, ps, dx, dy, dz);
          if (v > best) {
            best = v;
            em_common.best_tmp_phi = phi;
            em_common.best_tmp_teta = th;
            em_common.best_tmp_psi = ps;
            em_common.best_tmp_dx = dx;
            em_common.best_tmp_dy = dy;
            em_common.best_tmp_dz = dz;
            found = true;
          }
        }
      }
    }
    const double deg = double(kDeg);
    if (found) {
      found_any = true;
      note(fformat("('rotate > Summary of search round',i2,' - increase in the score')", {round}));
      note(fformat("('rotate > Orientation range:\\nrotate > phi=',f5.1,'->',f5.1,'  theta=',f5.1,'->',f5.1,"
                   "'  psi=',f5.1,'->',f5.1)",
                   {(phic - rphi) * deg, (phic + rphi) * deg, (thc - rth) * deg, (thc + rth) * 180.0 / kPi,
                    (psc - rpsi) * deg, (psc + rpsi) * deg}));
      note(fformat("('rotate > Step size:',f6.2)", {double(st * kDeg)}));
      note(fformat("('rotate > The rotation angles (phi, teta, psi) for the best fit are:\\nrotate > ',"
                   "f5.1,1x,f5.1,1x,f5.1)",
                   {em_common.best_tmp_phi * deg, em_common.best_tmp_teta * deg, em_common.best_tmp_psi * deg}));
      note(fformat("('rotate > The translation vector (x, y, z) for the best fit is:\\nrotate > ',"
                   "f7.1,1x,f7.1,1x,f7.1)",
                   {em_common.best_tmp_dx, em_common.best_tmp_dy, em_common.best_tmp_dz}));
      note(fformat("('rotate > The simple score is:',f10.2)", {best}));
      note("rotate > " + hyphens(62));
      // The next round is centred on the new best angles. After a round without an increase the
      // old centre stays and only the window and step shrink.
      phic = em_common.best_tmp_phi;
      thc = em_common.best_tmp_teta;
      psc = em_common.best_tmp_psi;
    } else {
      note(fformat("('rotate > Search round',i2,' - no increase in the score')", {round}));
      note("rotate > " + hyphens(62));
    }
    st = st / 5.0f;
    // The half-widths in degrees go from 180, 90 and 180 to 20 for all three, then to 2.5 and so
    // on. rth copies rphi after its division, so the order of these two lines matters.
    if (round == 1) {
      rphi = rphi / 9;
      rth = rphi;
      rpsi = rpsi / 9;
    } else {
      rphi /= 8;
      rth /= 8;
      rpsi /= 8;
    }
  }
  const int natm = em_common.pdb(s).natm;
  if (found_any) {
    // The pose of the best orientation, as the scan placed it.
    double dx, dy, dz;
    // The scan worked in its own arrays, so the move is repeated here on the atoms themselves. It
    // starts from the same reference coordinates and stored centre, which must not have changed
    // since the scan was built.
    em_routines::rotateandtranslatepdb(s, em_common.best_tmp_phi, em_common.best_tmp_teta, em_common.best_tmp_psi,
                                       dx, dy, dz);
    for (int i = 1; i <= natm; ++i) {
      em_atom& a = em_common.prot(s, i);
      a.save_x = a.x;
      a.save_y = a.y;
      a.save_z = a.z;
    }
  }
  // When no orientation was found, this brings back the pose saved last, and that pose is the one
  // scored below.
  for (int i = 1; i <= natm; ++i) {
    em_atom& a = em_common.prot(s, i);
    a.x = a.save_x;
    a.y = a.save_y;
    a.z = a.save_z;
  }
  // The scan used the quick nearest-voxel sum, while the list compares these fuller scores. The
  // two are on different scales and must not be mixed. With any other function type score keeps
  // the value the caller passed in.
  if (map.ccf_func_type == 1)
    em_routines::ccf_pdb2map(map, s, score, 2);
  else if (map.ccf_func_type == 2)
    em_routines::lccf_pdb2map(map, s, score);
  // Walks down the list from the best score. With 9, 7, 4 stored, a score of 8 fails at rank 1 and
  // is inserted at rank 2, while a score of 7 stops at rank 2 as a duplicate. Scores that are not
  // positive are never inserted.
  for (int k = 1; k <= em_common.models_num; ++k) {
    if (score <= 0.0) break;
    double b = em_common.best_ccf(s, k);
    if (score == b) break;
    if (score > b) {
      em_routines::keep_bestccf(s, score, k, first);
      break;
    }
  }
  // Exact equality is intended: the list holds this very value if the pose was just inserted at
  // rank 1. A score that ties with the old top also passes and makes its pose the accepted one.
  if (em_common.best_ccf(s, 1) != score) {
    note("rotate > no increase in the score");
    return;
  }
  for (int i = 1; i <= natm; ++i) {
    em_atom& a = em_common.prot(s, i);
    a.work1_x = a.save_x;
    a.work1_y = a.save_y;
    a.work1_z = a.save_z;
  }
}

namespace {

// What the refinement reports at the end of each step, kept between steps.
struct refinement_report {
  double vec[3] = {0, 0, 0};     // best translation vector (voxels)
  double ang[3] = {0, 0, 0};     // best rotation angles (radians)
  double second[3] = {0, 0, 0};  // shift of the rigid move for them
  double global = 0;
};
// Outlives a call of translate, so a closing report can repeat values accepted in an earlier step.
refinement_report g_report;
// Set by montecarlomin when it is called for step 1, and held constant through the later steps.
double g_temperature = 0;

// The angles and second shift come from the best_tmp fields, which each pdb2map call resets. It
// must therefore run before the next scan.
void keep_accepted(const double d[3]) {
  for (int c = 0; c < 3; ++c) g_report.vec[c] = d[c];
  g_report.ang[0] = em_common.best_tmp_phi;
  g_report.ang[1] = em_common.best_tmp_teta;
  g_report.ang[2] = em_common.best_tmp_psi;
  g_report.second[0] = em_common.best_tmp_dx;
  g_report.second[1] = em_common.best_tmp_dy;
  g_report.second[2] = em_common.best_tmp_dz;
}

template <class Fn>
void each_atom(int s, Fn fn) {
  const int natm = em_common.pdb(s).natm;
  for (int i = 1; i <= natm; ++i) fn(em_common.prot(s, i));
}

std::string com_text(int s, const char* lead) {
  const em_structure& st = em_common.pdb(s);
  return fformat("(a,f5.1,1x,f5.1,1x,f5.1)", {std::string_view(lead), st.com_x, st.com_y, st.com_z});
}

std::string vector_text(const char* lead, const double d[3]) {
  return fformat("(a,f7.1,1x,f7.1,1x,f7.1)", {std::string_view(lead), d[0], d[1], d[2]});
}

void trial_notes(const double d[3]) {
  note(vector_text("TranRot> The translation vector in voxel units (x, y, z):", d));
  note("TranRot> " + hyphens(71));
}

// The reference coordinates of a trial: work2 minus the shift in voxels.
void place_trial(int s, const double d[3], float v) {
  double sh[3];
  // Trials start from work2 and not from the current reference coordinates, so successive trials
  // do not add up. The caller must recompute the centre afterwards, since the rotation scan holds
  // the structure at its stored centre.
  for (int c = 0; c < 3; ++c) sh[c] = double(float(d[c]) * v);
  each_atom(s, [&](em_atom& a) {
    a.orig_x = a.work2_x - sh[0];
    a.orig_y = a.work2_y - sh[1];
    a.orig_z = a.work2_z - sh[2];
  });
}

}  // namespace

// Maps a draw from [0, 1) to a step of one voxel back, none or one forward. For example 0.2 gives
// -1, 0.5 gives 0 and 0.9 gives 1.
double trial_shift_component(float r) { return r < 0.33f ? -1.0 : (r < 2.0f / 3.0f ? 0.0 : 1.0); }

// Runs one step of the search: mode 0 rotates in place, mode 1 tries one random voxel shift, and
// mode 2 tries all 26 neighbouring shifts. Each trial is scanned by pdb2map, and the shifted ones
// are then judged by montecarlomin. An accepted pose reaches the closing report through work1 and
// becomes the reference of the next step.
void translate(const density& map, float step, kor_file* report, double& score, int s, int stepno, int mode,
               double& best, int& first) {
  best = em_common.best_ccf(s, 1);
  const float v = map.voxel_size;
  if (mode == 0) {
    pdb2map(map, step, s, score, first);
    report_line(report, "TranRot> Minimization step no. 1 (only rotation)");
    report_line(report, "TranRot> " + std::string(38, '='));
    // best was read before pdb2map ran. The list itself cannot serve for this test, because its
    // top entry may already be the new score.
    if (score > best) {
      const double zero[3] = {0, 0, 0};
      keep_accepted(zero);
      best = score;
    } else {
      report_line(report, "TranRot> Summary of global rotation - no increase in the score");
      return;
    }
  } else if (mode == 1) {
    each_atom(s, [](em_atom& a) {
      a.work2_x = a.orig_x;
      a.work2_y = a.orig_y;
      a.work2_z = a.orig_z;
    });
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = trial_shift_component(float(em_routines::em_random()));
    trial_notes(d);
    // A zero shift would repeat the present position, so no scan is made. The score of 0.0 lies
    // below any positive best and leads to the restore branch below.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) {
      score = 0.0;
    } else {
      place_trial(s, d, v);
      em_routines::com(s);
      pdb2map(map, step, s, score, first);
      montecarlomin(map, score, s, stepno, best, d[0], d[1], d[2]);
    }
    // montecarlomin sets best to the new score when it accepts a trial, even a worse one. A best
    // still above the score therefore means rejection, and both the reference coordinates and
    // their centre are put back.
    if (best > score) {
      each_atom(s, [](em_atom& a) {
        a.orig_x = a.work2_x;
        a.orig_y = a.work2_y;
        a.orig_z = a.work2_z;
      });
      em_routines::com(s);
      return;
    }
    keep_accepted(d);
    report_line(report, fformat("('TranRot> Minimization step no.',i4)", {stepno}));
    report_line(report, "TranRot> " + std::string(25, '='));
    note(com_text(s, "TranRot> The new center of mass of the protein (x, y, z):"));
  } else if (mode == 2) {
    // work2 stays fixed through all the trials below, so every shift is measured from the same
    // starting position.
    each_atom(s, [](em_atom& a) {
      a.work2_x = a.orig_x;
      a.work2_y = a.orig_y;
      a.work2_z = a.orig_z;
    });
    report_line(report, fformat("('TranRot> Local exhaustive optimization for minimization step no.',i4)", {stepno}));
    for (int ix = -1; ix <= 1; ++ix)
      for (int iy = -1; iy <= 1; ++iy)
        for (int iz = -1; iz <= 1; ++iz) {
          if (ix == 0 && iy == 0 && iz == 0) continue;
          const double d[3] = {double(ix), double(iy), double(iz)};
          trial_notes(d);
          place_trial(s, d, v);
          em_routines::com(s);
          pdb2map(map, step, s, score, first);
          montecarlomin(map, score, s, stepno, best, d[0], d[1], d[2]);
          // Equality marks a trial that was accepted. Later accepted trials overwrite the report,
          // so it ends with the last of them.
          if (best == score) keep_accepted(d);
        }
  }
  // The closing report: the accepted pose is the next step's reference.
  each_atom(s, [](em_atom& a) {
    a.orig_x = a.work1_x;
    a.orig_y = a.work1_y;
    a.orig_z = a.work1_z;
  });
  // The loop of mode 2 leaves the centre of its last trial, so it is recomputed from the accepted
  // pose. The other modes need no call here, because their rotation kept the centre where it was
  // stored.
  if (mode == 2) em_routines::com(s);
  g_report.global = global_score(map, best, g_report.global);
  report_line(report, com_text(s, "TranRot> The new center of mass of the protein (x, y, z):"));
  report_line(report, vector_text("TranRot> The best translation vector in voxel units (x, y, z):", g_report.vec));
  report_line(report, "TranRot> The rotation angles (phi, theta, psi) for the best fit are:");
  report_line(report, fformat("('TranRot> ',f5.1,1x,f5.1,1x,f5.1)",
                              {g_report.ang[0] * double(kDeg), g_report.ang[1] * double(kDeg),
                               g_report.ang[2] * double(kDeg)}));
  report_line(report, "TranRot> The second translation vector (x, y, z) for the best fit is:");
  report_line(report, vector_text("TranRot> ", g_report.second));
  report_line(report, fformat("('TranRot> The global score is:',f15.4)", {g_report.global}));
  report_line(report, "TranRot> " + hyphens(63));
}

// Accepts a higher score outright and any other with a probability that falls with the loss.
// Acceptance is signalled only by best taking the new score. It relies on the save coordinates and
// the stored centre still being those of the trial just scanned.
void montecarlomin(const density& map, double newscore, int s, int stepno, double& best, double dx, double dy,
                   double dz) {
  if (stepno == 1) g_temperature = em_common.maxt;
  const double T = g_temperature;
  const double d[3] = {dx, dy, dz};
  const std::string temp = fformat("('MC_min > T = ',f7.1)", {T});
  const std::string vec = vector_text("MC_min > The tanslation vector (x, y, z) from last center of mass:\\nMC_min > ", d);
  const std::string centre = com_text(s, "MC_min > The new center of mass of the protein (x, y, z):");
  auto score_note = [&](double v, int dashes) {
    return fformat("('MC_min > The global score is:',f15.4,'\\nMC_min > ',a)",
                   {global_score(map, v, v), std::string_view(hyphens(dashes))});
  };
  if (newscore > best) {
    note(fformat("('MC_min > Summary of minimization step number',i4,1x,'\\nMC_min > ',a)",
                 {stepno, std::string_view(std::string(49, '='))}));
    note(temp);
    note(vec);
    note(centre);
    note(score_note(newscore, 65));
    best = newscore;
    return;
  }
  // A number is drawn only when the score did not rise, so the random sequence, and with it the
  // later trial shifts, depends on the outcomes so far.
  const double r = em_routines::em_random();
  const double delta = newscore - best;
  double P;
  // The loss is weighed against ten times the temperature. With T = 5 and a score 20 below the
  // best, P = exp(-20 / 50) = 0.67, so a draw of 0.5 accepts and 0.8 rejects. At temperature 0 the
  // division is avoided and only an equal score passes.
  if (T != 0)
    P = std::exp(delta / (T * 10.0));
  else
    P = delta >= 0 ? 1.0 : 0.0;
  note(fformat("('MC_min > step no. ',i4,3x,'P=',f8.3,3x,'random=',f8.3)", {stepno, P, r}));
  const std::string summary = fformat("('MC_min > Summary of minimization step number',i4,1x,'(Monte Carlo)',"
                                      "'\\nMC_min > ',a)",
                                      {stepno, std::string_view(std::string(40, '='))});
  if (r < P) {
    best = newscore;
    // A pose accepted here need not be the top of the list, in which case pdb2map left work1
    // alone. Without this copy the closing report of translate would return to an older pose.
    each_atom(s, [](em_atom& a) {
      a.work1_x = a.save_x;
      a.work1_y = a.save_y;
      a.work1_z = a.save_z;
    });
    note(summary);
    note(centre);
    note(vec);
    note(temp);
    note(score_note(newscore, 71));
  } else {
    note(summary);
    note("MC_min > no increase in the score");
    note(temp);
    note(score_note(best, 71));
  }
}

// Runs the whole search for one starting position: shifts the structure, writes and scores the
// starting pose, resets the best-pose list, makes the rotation step and the refinement steps, then
// writes the ranked poses, scores and model map. A failed write returns at once with ierr set,
// leaving the remaining output undone.
void runsearch(const density& map, double tx, double ty, double tz, double& score, float step, kor_file* report,
               int translate_type, int s, int iunit, kor_file* best_file, std::string_view em_file_format,
               std::string_view root_text, int& ierr) {
  ierr = 0;
  const std::string root(root_text);
  em_structure& st = em_common.pdb(s);
  each_atom(s, [&](em_atom& a) {
    a.orig_x -= tx;
    a.orig_y -= ty;
    a.orig_z -= tz;
  });
  // A rigid shift moves the centre by the same amount, so it is adjusted directly. The bounding
  // box is recomputed from the shifted coordinates.
  st.com_x -= tx;
  st.com_y -= ty;
  st.com_z -= tz;
  em_routines::minmax(s);
  const double ox = map.origin[0], oy = map.origin[1], oz = map.origin[2], v = map.voxel_size;
  const std::string unit = std::to_string(iunit);
  write_pose(root + "_init_" + unit + ".pdb", s,
             [&](int k, double& x, double& y, double& z) {
               const em_atom& a = em_common.prot(s, k);
               // Goes back from the map frame to model coordinates. With origin 10 and voxel size
               // 2, a map-frame value of 2, which is grid point 1, is written as 10.
               x = a.orig_x + ox - v;
               y = a.orig_y + oy - v;
               z = a.orig_z + oz - v;
             },
             ierr);
  if (ierr != 0) return;
  // The working coordinates must hold the starting pose before it is scored, and slot 1 of the
  // best poses is filled from them further down.
  each_atom(s, [](em_atom& a) {
    a.x = a.orig_x;
    a.y = a.orig_y;
    a.z = a.orig_z;
  });
  if (iunit == 1) {
    write_model_map(map, s, em_file_format, root + "_init", ierr);
    if (ierr != 0) return;
  }
  if (map.ccf_func_type == 1)
    em_routines::ccf_pdb2map(map, s, score, 2);
  else if (map.ccf_func_type == 2)
    em_routines::lccf_pdb2map(map, s, score);
  const int nm = em_common.models_num;
  // Clears what an earlier starting position left in the list. Score 0.0 lets any positive score
  // take the place, and rank 0 marks a slot without a pose.
  for (int r = 2; r <= nm; ++r) {
    em_common.best_ccf(s, r) = 0.0;
    em_common.rank(s, r) = 0;
  }
  em_common.best_ccf(s, 1) = score;
  em_common.rank(s, 1) = 1;
  auto both = [&](const std::string& t) {
    report_line(report, t);
    note(t);
  };
  both(com_text(s, "dock   > The first center of mass of the protein on the grid (x, y, z):"));
  both(fformat("('dock   > The first global score is:',f15.4,'\\ndock   > Starting translation/rotation search')",
               {global_score(map, score, score)}));
  both("dock   > " + std::string(63, '='));
  const int natm = st.natm;
  for (int k = 1; k <= natm; ++k) {
    const em_atom& a = em_common.prot(s, k);
    em_common.best_model_x(s, 1, k) = float(a.x);
    em_common.best_model_y(s, 1, k) = float(a.y);
    em_common.best_model_z(s, 1, k) = float(a.z);
  }
  // first stays 1 until the first insertion into the list, which restarts the slot count. It must
  // live across all the translate calls of this search.
  int stepno = 0, first = 1;
  double best = 0;
  translate(map, step, report, score, s, stepno, 0, best, first);
  // stepno is raised before the call, so the first refinement step is number 1, the one that loads
  // the starting temperature. Type 0 stops after the rotation step.
  if (translate_type != 0)
    while (stepno < em_common.steps_num) {
      ++stepno;
      translate(map, step, report, score, s, stepno, translate_type, best, first);
    }
  const float fox = map.origin[0], foy = map.origin[1], foz = map.origin[2], fv = map.voxel_size;
  // The loop goes by storage slot while the file name carries the rank kept for that slot. If slot
  // 3 holds rank 1, its pose goes to the file ending in _1.pdb.
  for (int r = 1; r <= nm; ++r) {
    const int rk = em_common.rank(s, r);
    if (rk == 0) continue;
    write_pose(root + "_" + unit + "_" + std::to_string(rk) + ".pdb", s,
               [&](int k, double& x, double& y, double& z) {
                 x = double(em_common.best_model_x(s, r, k) + fox - fv);
                 y = double(em_common.best_model_y(s, r, k) + foy - fv);
                 z = double(em_common.best_model_z(s, r, k) + foz - fv);
               },
               ierr);
    if (ierr != 0) return;
  }
  auto best_line = [&](const std::string& t) {
    report_line(best_file, t);
    note(t);
  };
  best_line(fformat("('Grid unit',i3)", {iunit}));
  best_line("The best score(s):");
  for (int r = 1; r <= nm; ++r) {
    if (r == 1)
      best_line(fformat("('center of mass of the best position X=',f4.1,'   Y=',f4.1,'   Z=',f4.1)",
                        {st.com_x, st.com_y, st.com_z}));
    // Scores are read by rank, best first. Places that were never filled are listed too, with the
    // 0.0 set at the start.
    const double b = em_common.best_ccf(s, r);
    best_line(fformat("('Solution',i3,3x,f12.4)", {r, global_score(map, b, b)}));
  }
  write_model_map(map, s, em_file_format, root + "_best", ierr);
}

// Derives an output name root by dropping the directory, one compression suffix and the last
// extension. A path such as data/1abc.pdb.gz gives 1abc, and a.b.pdb gives a.b.
std::string target_root(std::string_view filename) {
  std::string base(kor::trim_right(filename));
  size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string root = base;
  for (const char* z : {".gz", ".bz2", ".Z", ".7z"}) {
    size_t n = std::char_traits<char>::length(z);
    // The name must be longer than the suffix, so a file called just .gz keeps its name. The loop
    // stops at the first match, so only one suffix is removed.
    if (root.size() > n && root.compare(root.size() - n, n, z) == 0) {
      root.resize(root.size() - n);
      break;
    }
  }
  size_t dot = root.find_last_of('.');
  // A dot in first place is not taken as the start of an extension, since cutting there would
  // leave nothing.
  if (dot != std::string::npos && dot > 0) root.resize(dot);
  if (root.empty()) root = base;
  // Reached with an empty name when the input is blank or ends in a slash.
  if (root.empty()) root = "structure";
  return root;
}

}  // namespace em_search_routines
