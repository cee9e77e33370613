/*
 * Places pseudo atoms from the real atoms that define them and passes the gradient on a pseudo
 * atom back to those atoms by the chain rule. Pseudo atoms are numbered right behind the real
 * ones, so pseudo atom i is atom natm + i, and both directions rely on this. Placing restarts a
 * save area and records there each construction vector with its length, except for plain averages.
 * The gradient step reads these back, so it must follow a placement made with the same
 * coordinates.
 */
#include "routines/topology/pseudo_atoms_routines.h"

#include <cmath>

#include "exported/finish.h"
#include "memory/memory_model.h"
#include "memory/memory_pseudo_atoms.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "exported/assert_routines.h"
#include "common/io_routines.h"

namespace pseudo_atoms_routines {

namespace {

// Shared by placement and gradient, so that both treat the same vectors as having no direction.
constexpr float kShort = 1.2e-7f;
constexpr float kTetra = 0.57721645f;  // placement factor of types 4 and 5
constexpr float kPerp = 0.8165912f;    // the w offset of type 5

// Placement factor K of the types with one construction vector.
float factor_of(int type) {
  // K is the signed distance from the first defining atom along the unit construction vector; the
  // negative value of type 7 places the pseudo atom on the opposite side. Type 5 has two vectors
  // and is placed separately.
  switch (type) {
    case 2:
    case 3:
      return 1.0f;
    case 4:
      return kTetra;
    case 6:
      return 0.33333334f;
    case 7:
      return -1.0758121f;
    default:
      return 0.0f;
  }
}

// The pair (a, b) of the transfer matrices of the types with one vector.
void pair_of(int type, float& a, float& b) {
  // a is K times the weight of the first atom in the construction vector and b is K itself, so a
  // change in factor_of must be repeated here. Type 2 has weight 3 and K = 1, giving 3 and 1; type
  // 7 has weight 2, giving 2 * -1.0758121 = -2.1516242. Type 5 shares the pair of type 4 because
  // its in-plane part is built the same way.
  switch (type) {
    case 2:
      a = 3.0f, b = 1.0f;
      break;
    case 3:
      a = 2.0f, b = 1.0f;
      break;
    case 4:
    case 5:
      a = 1.1544329f, b = kTetra;
      break;
    case 6:
      a = 0.33333334f, b = 0.33333334f;
      break;
    case 7:
      a = -2.1516242f, b = -1.0758121f;
      break;
    default:
      a = b = 0.0f;
  }
}

inline void position(const float* x, const float* y, const float* z, int a, float* r) {
  r[0] = x[a - 1];
  r[1] = y[a - 1];
  r[2] = z[a - 1];
}

// 1/|v|, or 0 with warning 912 when the vector has no direction.
float inverse_length(float len, int iatm, int type) {
  // Returning 0 cancels the offset along this vector instead of dividing by a vanishing length;
  // with a single vector the pseudo atom then falls on its first defining atom.
  if (len >= kShort) return 1.0f / len;
  io_routines::wrtmsg(912, "update_pseudo_position", {.I = {iatm, type}, .R = {len}});
  return 0.0f;
}

[[noreturn]] void bad_type(const char* routine, int type) {
  io_routines::wrtmsg(235, routine, {.I = {type}});
  finish_abort("");
}

}  // namespace

// 0 means that the number is free but at least one, and -1 that the type is unknown;
// check_pseudo_atom depends on the two being distinct.
int defining_atoms_of_type(int type) {
  switch (type) {
    case 1:
      return 0;
    case 2:
      return 4;
    case 3:
    case 4:
    case 5:
    case 7:
      return 3;
    case 6:
      return 2;
    default:
      return -1;
  }
}

// Stops at the first failure, testing type, number and indices in this order. The placement and
// gradient routines index their arrays with these values without testing them again.
void check_pseudo_atom(const memory_pseudo_atoms::pseudo_atoms& p, int i, int natm, const char* routine,
                       int& ierr) {
  ierr = 0;
  int type = p.ipstyp(i), n = p.npsdef(i);
  int need = defining_atoms_of_type(type);
  if (need < 0) {
    io_routines::wrtmsg(235, routine, {.I = {type}});
    ierr = 1;
    return;
  }
  if ((need == 0 && n < 1) || (need > 0 && n != need)) {
    io_routines::wrtmsg(911, routine, {.I = {i, type, n, need == 0 ? 1 : need}});
    ierr = 1;
    return;
  }
  for (int k = 0; k < n; ++k) {
    int a = p.indpsd(p.ipsd(i) + k);
    // The upper limit is the number of real atoms, so a pseudo atom cannot be defined through
    // another one.
    if (a < 1 || a > natm) {
      io_routines::wrtmsg(596, routine, {.I = {a, natm}});
      ierr = 1;
      return;
    }
  }
}

// Sums the vectors from the three other atoms to the first, so the result points away from them.
// With the first atom at the origin and the others at x = -1, sx is 3. The length is returned
// unchecked and may be 0.
void gets4(const float* x, const float* y, const float* z, int /*natm_all*/, const int* def, int n, float& sx,
           float& sy, float& sz, float& s) {
  if (n != 4) assert_routines::assert_fail("ndef == 4", "pseudo_atoms", __LINE__);
  int a = def[0] - 1, b = def[1] - 1, c = def[2] - 1, d = def[3] - 1;
  sx = ((3.0f * x[a] - x[b]) - x[c]) - x[d];
  sy = ((3.0f * y[a] - y[b]) - y[c]) - y[d];
  sz = ((3.0f * z[a] - z[b]) - z[c]) - z[d];
  float v[3] = {sx, sy, sz};
  s = algebra_routines::vsize2(v);
}

void gets3(const float* x, const float* y, const float* z, int /*natm_all*/, const int* def, int n, float& sx,
           float& sy, float& sz, float& s) {
  if (n != 3) assert_routines::assert_fail("ndef == 3", "pseudo_atoms", __LINE__);
  int a = def[0] - 1, b = def[1] - 1, c = def[2] - 1;
  sx = (2.0f * x[a] - x[b]) - x[c];
  sy = (2.0f * y[a] - y[b]) - y[c];
  sz = (2.0f * z[a] - z[b]) - z[c];
  float v[3] = {sx, sy, sz};
  s = algebra_routines::vsize2(v);
}

void gets2(const float* x, const float* y, const float* z, int /*natm_all*/, const int* def, int n, float& sx,
           float& sy, float& sz, float& s) {
  if (n != 2) assert_routines::assert_fail("ndef == 2", "pseudo_atoms", __LINE__);
  int a = def[0] - 1, b = def[1] - 1;
  sx = x[a] - x[b];
  sy = y[a] - y[b];
  sz = z[a] - z[b];
  float v[3] = {sx, sy, sz};
  s = algebra_routines::vsize2(v);
}

// The cross product of the two edges leaving the first atom, normal to the plane of the three; it
// vanishes when they lie on a line.
void getw3(const float* x, const float* y, const float* z, int /*natm_all*/, const int* def, int n, float& wx,
           float& wy, float& wz, float& w) {
  if (n != 3) assert_routines::assert_fail("ndef == 3", "pseudo_atoms", __LINE__);
  int a = def[0] - 1, b = def[1] - 1, c = def[2] - 1;
  algebra_routines::vectr1(x[a] - x[b], y[a] - y[b], z[a] - z[b], x[a] - x[c], y[a] - y[c], z[a] - z[c], wx, wy,
                           wz);
  float v[3] = {wx, wy, wz};
  w = algebra_routines::vsize2(v);
}

// The vector goes where saved points, which the caller must have set from npsdsv before this call
// advances it. first is the 1-based index of the same place.
void updtsv(float& px, float& py, float& pz, float r1x, float r1y, float r1z, float t, float sx, float sy, float sz,
            float s, int& first, int& npsdsv, int step, float* saved) {
  px = r1x + t * sx;
  py = r1y + t * sy;
  pz = r1z + t * sz;
  first = npsdsv + 1;
  npsdsv = npsdsv + step;
  saved[0] = sx;
  saved[1] = sy;
  saved[2] = sz;
  saved[3] = s;
}

void update_pseudo_position(memory_pseudo_atoms::pseudo_atoms& psd, int iatm, float* x, float* y, float* z,
                            int natm, int natm_all) {
  // Room for 8 values, the most that one type saves, is made before the pointer into psdsv is
  // taken, as growing the array may move it. The extra space avoids a reallocation for every
  // pseudo atom.
  if (psd.npsdsv + 8 > psd.maxpsdsv) {
    psd.maxpsdsv = psd.npsdsv + 40;
    alloc_routines::amaxpseudo_atoms(psd);
  }
  int i = iatm - natm;
  int type = psd.ipstyp(i), n = psd.npsdef(i);
  const int* def = psd.indpsd.data() + (psd.ipsd(i) - 1);
  int a = def[0] - 1;
  float* saved = psd.psdsv.data() + psd.npsdsv;  // psdsv(npsdsv + 1 ..)
  float sx, sy, sz, s;
  switch (type) {
    case 1:
      // A plain average has constant derivatives, so nothing is saved and ipsdsv(i) is left alone.
      algebra_routines::aver4(x, y, z, natm_all, def, n, x[iatm - 1], y[iatm - 1], z[iatm - 1]);
      return;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7: {
      if (type == 2)
        gets4(x, y, z, natm_all, def, n, sx, sy, sz, s);
      else if (type == 6)
        gets2(x, y, z, natm_all, def, n, sx, sy, sz, s);
      else
        gets3(x, y, z, natm_all, def, n, sx, sy, sz, s);
      float t = factor_of(type) * inverse_length(s, iatm, type);
      int first = 0;
      updtsv(x[iatm - 1], y[iatm - 1], z[iatm - 1], x[a], y[a], z[a], t, sx, sy, sz, s, first, psd.npsdsv, 4,
             saved);
      psd.ipsdsv(i) = first;
      return;
    }
    case 5: {
      float wx, wy, wz, wl;
      gets3(x, y, z, natm_all, def, n, sx, sy, sz, s);
      getw3(x, y, z, natm_all, def, n, wx, wy, wz, wl);
      // The two offsets are scaled separately, so when the three atoms lie on a line only the part
      // along the normal drops out.
      float t1 = kTetra * inverse_length(s, iatm, type);
      float t2 = kPerp * inverse_length(wl, iatm, type);
      x[iatm - 1] = (x[a] + t1 * sx) + t2 * wx;
      y[iatm - 1] = (y[a] + t1 * sy) + t2 * wy;
      z[iatm - 1] = (z[a] + t1 * sz) + t2 * wz;
      psd.ipsdsv(i) = psd.npsdsv + 1;
      psd.npsdsv += 8;
      saved[0] = sx;
      saved[1] = sy;
      saved[2] = sz;
      saved[3] = s;
      saved[4] = wx;
      saved[5] = wy;
      saved[6] = wz;
      saved[7] = wl;
      return;
    }
    default:
      bad_type("update_pseudo_position", type);
  }
}

void pseudo(float* x, float* y, float* z, int natm, int natm_all, int n, int m, const int* atoms,
            memory_pseudo_atoms::pseudo_atoms& psd) {
  // Restarts the save area, which invalidates the places recorded by an earlier call.
  psd.npsdsv = 0;
  // The pseudo atoms must be the last m entries of the list: n = 10 and m = 3 takes entries 8 to
  // 10.
  for (int j = n - m + 1; j <= n; ++j) update_pseudo_position(psd, atoms[j - 1], x, y, z, natm, natm_all);
}

void psdjob(memory_model::model& mdl) {
  auto& cd = mdl.cd;
  auto& psd = mdl.psd;
  int count = cd.natm + psd.npsd;
  cd.natmall = count;
  // Must precede the loop, which writes per-atom entries behind the last real atom.
  if (count > cd.maxatm) {
    cd.maxatm = count + 20;
    alloc_routines::amaxmodel(mdl);
  }
  for (int i = 1; i <= psd.npsd; ++i) {
    int k = cd.natm + i;
    // The atom number follows the real atoms as they now stand.
    psd.iatpsd(i) = k;
    // A pseudo atom belongs to the residue of its first defining atom, or to 0 when that is not a
    // real atom.
    int res = 0;
    if (psd.npsdef(i) >= 1) {
      int d = psd.indpsd(psd.ipsd(i));
      if (d >= 1 && d <= cd.natm) res = cd.iresatm(d);
    }
    cd.iresatm(k) = res;
    cd.atmnam(k).assign("PSD ");
    mdl.iatttyp(k) = 0;
  }
}

// Expects natm and indpsd to be up to date already: a defining index outside 1..natm marks an atom
// that is gone, and one such index drops the pseudo atom. The survivors are closed up and numbered
// again without gaps behind the real atoms.
void drop_orphan_pseudo_atoms(memory_model::model& mdl) {
  auto& psd = mdl.psd;
  const int natm = mdl.cd.natm;
  int kept = 0, nind = 0;
  for (int i = 1; i <= psd.npsd; ++i) {
    const int first = psd.ipsd(i), n = psd.npsdef(i);
    bool defined = true;
    for (int j = first; j < first + n; ++j) defined = defined && psd.indpsd(j) >= 1 && psd.indpsd(j) <= natm;
    if (!defined) continue;
    ++kept;
    // Moved forward only: nind never passes first - 1.
    for (int j = 0; j < n; ++j) psd.indpsd(nind + 1 + j) = psd.indpsd(first + j);
    psd.ipsd(kept) = nind + 1;
    psd.npsdef(kept) = n;
    psd.ipstyp(kept) = psd.ipstyp(i);
    psd.iatpsd(kept) = natm + kept;
    psd.ipsdsv(kept) = psd.ipsdsv(i);
    nind += n;
  }
  psd.npsd = kept;
  psd.nindpsd = nind;
}

// Derivatives of r1 + K v/|v| as symmetric matrices packed as xx, xy, xz, yy, yz, zz: am for the
// first atom, bm for each of the others. For v = (2,0,0), s = 2, a = 2 and b = 1, the yy terms are
// 0.25 * 4 + 1 = 2 and -0.125 * 4 = -0.5. With two other atoms they add up to 1, as moving all
// atoms together must move the pseudo atom equally.
void pmatrices(float a, float b, float sx, float sy, float sz, float s, float* am, float* bm) {
  // Written as a negation so that a length that is not a number also comes here. The identity in
  // am passes the whole gradient to the first atom.
  if (!(s >= kShort)) {
    // No direction: the offset does not move with the atoms.
    am[0] = am[3] = am[5] = 1.0f;
    am[1] = am[2] = am[4] = 0.0f;
    for (int k = 0; k < 6; ++k) bm[k] = 0.0f;
    return;
  }
  float s2 = s * s;
  float s3 = s2 * s;
  float ca = a / s3, cb = b / s3;
  float v[3] = {sx, sy, sz};
  const int ii[6] = {0, 0, 0, 1, 1, 2}, jj[6] = {0, 1, 2, 1, 2, 2};
  for (int k = 0; k < 6; ++k) {
    int i = ii[k], j = jj[k];
    if (i == j) {
      am[k] = ca * (s2 - v[i] * v[i]) + 1.0f;
      bm[k] = -cb * (s2 - v[i] * v[i]);
    } else {
      am[k] = -ca * v[i] * v[j];
      bm[k] = cb * v[i] * v[j];
    }
  }
}

// Adds to the in-plane matrix the derivative of the normal offset: the t w product comes from the
// changing length of w and C from the cross product itself. C is antisymmetric, so the sum needs
// all nine elements, stored row by row.
void abcmat(const float* ra, const float* rb, float c3, float c1, float wx, float wy, float wz, const float* p6,
            float* m9) {
  float d[3] = {ra[0] - rb[0], ra[1] - rb[1], ra[2] - rb[2]};
  float q[3];
  algebra_routines::vectr1(wx, wy, wz, d[0], d[1], d[2], q[0], q[1], q[2]);
  float t[3] = {c3 * q[0], c3 * q[1], c3 * q[2]};
  float w[3] = {wx, wy, wz};
  float C[3][3] = {{0.0f, d[2], -d[1]}, {-d[2], 0.0f, d[0]}, {d[1], -d[0], 0.0f}};
  // Maps row and column to the place in the packed symmetric matrix.
  const int idx[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m9[3 * i + j] = (p6[idx[i][j]] + t[i] * w[j]) + c1 * C[i][j];
}

void dderv(float gx, float gy, float gz, const float* m6, float& ix, float& iy, float& iz) {
  ix = (m6[0] * gx + m6[1] * gy) + m6[2] * gz;
  iy = (m6[1] * gx + m6[3] * gy) + m6[4] * gz;
  iz = (m6[2] * gx + m6[4] * gy) + m6[5] * gz;
}

void dderv2(float gx, float gy, float gz, const float* m9, float& ix, float& iy, float& iz) {
  ix = (m9[0] * gx + m9[1] * gy) + m9[2] * gz;
  iy = (m9[3] * gx + m9[4] * gy) + m9[5] * gz;
  iz = (m9[6] * gx + m9[7] * gy) + m9[8] * gz;
}

// Adds to the gradients of the defining atoms and does not clear that of the pseudo atom, so a
// second call on the same arrays would add the shares again.
void dpseudo(const float* x, const float* y, const float* z, int natm, float* dvx, float* dvy, float* dvz,
             const int* atoms, int n, int /*natm_all*/, int m, const memory_pseudo_atoms::pseudo_atoms& psd) {
  for (int j = n - m + 1; j <= n; ++j) {
    int iatm = atoms[j - 1];
    int i = iatm - natm;
    int type = psd.ipstyp(i), nd = psd.npsdef(i);
    const int* def = psd.indpsd.data() + (psd.ipsd(i) - 1);
    float gx = dvx[iatm - 1], gy = dvy[iatm - 1], gz = dvz[iatm - 1];
    if (type == 1) {
      // Each atom gets an equal share, so nd must be at least 1.
      float q = 1.0f / static_cast<float>(nd);
      for (int k = 0; k < nd; ++k) {
        int d = def[k] - 1;
        dvx[d] += q * gx;
        dvy[d] += q * gy;
        dvz[d] += q * gz;
      }
      continue;
    }
    if (type < 1 || type > 7) bad_type("dpseudo", type);
    const float* sv = psd.psdsv.data() + (psd.ipsdsv(i) - 1);
    float a, b;
    pair_of(type, a, b);
    float am[6], bm[6];
    pmatrices(a, b, sv[0], sv[1], sv[2], sv[3], am, bm);
    float ix, iy, iz;
    if (type != 5) {
      dderv(gx, gy, gz, am, ix, iy, iz);
      dvx[def[0] - 1] += ix;
      dvy[def[0] - 1] += iy;
      dvz[def[0] - 1] += iz;
      // One product serves the remaining atoms, since each enters the construction vector with
      // weight -1.
      dderv(gx, gy, gz, bm, ix, iy, iz);
      for (int k = 1; k < nd; ++k) {
        int d = def[k] - 1;
        dvx[d] += ix;
        dvy[d] += iy;
        dvz[d] += iz;
      }
      continue;
    }
    float wl = sv[7];
    float c1 = 0.0f, c3 = 0.0f;
    // Leaving both at 0 removes the normal terms, matching the placement, where this offset was 0
    // too.
    if (wl >= kShort) {
      c1 = kPerp / wl;
      c3 = -kPerp / (wl * wl * wl);
    }
    float r1[3], r2[3], r3[3];
    position(x, y, z, def[0], r1);
    position(x, y, z, def[1], r2);
    position(x, y, z, def[2], r3);
    // The differences ra - rb are r3 - r2, r1 - r3 and r2 - r1, each the edge opposite the atom
    // that receives the gradient. Their order fixes the sign, and they add up to zero, so the
    // normal part exerts no net pull.
    const float* ra[3] = {r3, r1, r2};
    const float* rb[3] = {r2, r3, r1};
    for (int k = 0; k < 3; ++k) {
      float m9[9];
      abcmat(ra[k], rb[k], c3, c1, sv[4], sv[5], sv[6], k == 0 ? am : bm, m9);
      dderv2(gx, gy, gz, m9, ix, iy, iz);
      int d = def[k] - 1;
      dvx[d] += ix;
      dvy[d] += iy;
      dvz[d] += iz;
    }
  }
}

}  // namespace pseudo_atoms_routines
