/*
 * Gathers the four main-chain atoms of every model into arrays of equal layout, so that pairing
 * the atoms of two models needs nothing more than an equal index. fast_rmsd first compares residue
 * counts, then fills and centres every model, and starts on the pairs only when all models are
 * complete; a bad model therefore stops the run before a deviation is written. For each pair it
 * sums the products of the centred coordinates, finds the singular values of that sum and turns
 * them into the residual of the best fit. The uncentred copies serve the deviation as the models
 * stand.
 */
#include "commands/comparison/fast_rmsd_module.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_model.h"
#include "common/io_routines.h"

namespace fast_rmsd_module {

namespace {

constexpr std::string_view kRoutine = "fast_rmsd";
// Marks a slot that no atom has filled; a coordinate of exactly this value counts as missing too.
constexpr double kUndefined = -999.0;

// Main-chain atom type of a 4-character name, letter case ignored: 1 CA,
// 2 C, 3 N, 4 O; 0 for any other name.
int main_chain_type(std::string_view name) {
  char u[4];
  for (int k = 0; k < 4; ++k) {
    // Shorter names are padded with blanks, so "ca" becomes "CA  " and matches; characters after
    // the fourth are ignored.
    const char c = k < static_cast<int>(name.size()) ? name[static_cast<size_t>(k)] : ' ';
    u[k] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view n(u, 4);
  if (n == "O   ") return 4;
  if (n == "N   ") return 3;
  if (n == "C   ") return 2;
  if (n == "CA  ") return 1;
  return 0;
}

// The four main-chain atoms of every residue of one model, in the order
// residue, type; as read and centred.
struct main_chain {
  std::vector<double> x, y, z;     // as read
  std::vector<double> cx, cy, cz;  // centred on their centroid
};

}  // namespace

void fast_rmsd(const memory_model::model* const* models, int n, float& deviation, int& ierr) {
  ierr = 0;
  int nres = 0;
  for (int i = 0; i < n; ++i) nres = std::max(nres, models[i]->seq.nres);
  for (int i = 0; i < n; ++i)
    if (models[i]->seq.nres != nres) {
      io_routines::wrtmsg(697, kRoutine);
      ierr = 1;
      return;
    }
  if (n > 0 && nres < 1) {
    io_routines::wrtmsg(160, kRoutine);
    ierr = 1;
    return;
  }
  const size_t m = static_cast<size_t>(nres) * 4;
  std::vector<main_chain> mc(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    const memory_model::model& mdl = *models[i];
    main_chain& c = mc[static_cast<size_t>(i)];
    c.x.assign(m, kUndefined);
    c.y.assign(m, kUndefined);
    c.z.assign(m, kUndefined);
    for (int a = 1; a <= mdl.cd.natm; ++a) {
      const int t = main_chain_type(mdl.cd.atmnam(a));
      const int r = mdl.cd.iresatm(a);
      if (t == 0 || r < 1 || r > nres) continue;
      // Residue 2's N (type 3) goes to slot 1 * 4 + 2 = 6, and the error report below gets the
      // residue back as 6 / 4 + 1 = 2. A second atom of the same name in a residue overwrites the
      // first.
      const size_t k = static_cast<size_t>(r - 1) * 4 + static_cast<size_t>(t - 1);
      c.x[k] = mdl.cd.x(a);
      c.y[k] = mdl.cd.y(a);
      c.z[k] = mdl.cd.z(a);
    }
    double sx = 0, sy = 0, sz = 0;
    for (size_t k = 0; k < m; ++k) {
      if (c.x[k] == kUndefined || c.y[k] == kUndefined || c.z[k] == kUndefined) {
        io_routines::wrtmsg(696, kRoutine, {.I = {static_cast<int>(k / 4) + 1, i + 1}});
        ierr = 1;
        return;
      }
      sx += c.x[k];
      sy += c.y[k];
      sz += c.z[k];
    }
    sx = sx / nres / 4.0;
    sy = sy / nres / 4.0;
    sz = sz / nres / 4.0;
    c.cx.resize(m);
    c.cy.resize(m);
    c.cz.resize(m);
    for (size_t k = 0; k < m; ++k) {
      c.cx[k] = c.x[k] - sx;
      c.cy[k] = c.y[k] - sy;
      c.cz[k] = c.z[k] - sz;
    }
  }
  // The scale grows with the number of residues, as the sums do, and keeps the cubic's
  // coefficients moderate for long chains; sigma is multiplied by the same s later, so it cancels.
  const double s = static_cast<double>(10.0f * static_cast<float>(nres));
  for (int j = 1; j < n; ++j) {
    const main_chain& p = mc[0];
    const main_chain& g = mc[static_cast<size_t>(j)];
    double v = 0, e0 = 0, r[3][3] = {};
    for (size_t k = 0; k < m; ++k) {
      const double dx = p.x[k] - g.x[k], dy = p.y[k] - g.y[k], dz = p.z[k] - g.z[k];
      v += dx * dx + dy * dy + dz * dz;
      const double pu[3] = {p.cx[k], p.cy[k], p.cz[k]}, gv[3] = {g.cx[k], g.cy[k], g.cz[k]};
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) r[a][b] += pu[a] * gv[b];
      e0 += pu[0] * pu[0] + pu[1] * pu[1] + pu[2] * pu[2] + gv[0] * gv[0] + gv[1] * gv[1] + gv[2] * gv[2];
    }
    const double d = std::sqrt(v / nres / 4.0);
    for (auto& row : r)
      for (double& e : row) e /= s;
    double sm[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) sm[a][b] = r[a][0] * r[b][0] + r[a][1] * r[b][1] + r[a][2] * r[b][2];
    // The characteristic cubic of S = R R^T: l^3 + a l^2 + b l + c.
    const double ca = -(sm[0][0] + sm[1][1] + sm[2][2]);
    const double cb = sm[0][0] * sm[1][1] + sm[0][0] * sm[2][2] + sm[1][1] * sm[2][2] - sm[0][1] * sm[0][1] -
                      sm[0][2] * sm[0][2] - sm[1][2] * sm[1][2];
    const double cc = sm[0][2] * sm[0][2] * sm[1][1] - 2 * sm[0][1] * sm[0][2] * sm[1][2] +
                      sm[0][1] * sm[0][1] * sm[2][2] + sm[0][0] * (sm[1][2] * sm[1][2] - sm[1][1] * sm[2][2]);
    const double k9 = static_cast<double>(1.0f / 9.0f), k54 = static_cast<double>(1.0f / 54.0f);
    const double two_pi = static_cast<double>(6.2831855f);
    // q vanishes when the three eigenvalues coincide: for 1, 1, 1, ca = -3 and cb = 3 give 9 - 9 =
    // 0, and the division by sqrt(q^3) below must then be skipped.
    const double q = (ca * ca - 3.0 * cb) * k9;
    const double h = (2.0 * ca * ca * ca - 9.0 * ca * cb + 27.0 * cc) * k54;
    double lambda[3];
    if (q > 0.0) {
      // The argument of the arccosine, kept within [-1, 1] against rounding.
      const double theta = std::acos(std::clamp(h / std::sqrt(q * q * q), -1.0, 1.0));
      lambda[0] = -2.0 * std::sqrt(q) * std::cos(theta / 3.0) - ca / 3.0;
      lambda[1] = -2.0 * std::sqrt(q) * std::cos((theta + two_pi) / 3.0) - ca / 3.0;
      lambda[2] = -2.0 * std::sqrt(q) * std::cos((theta - two_pi) / 3.0) - ca / 3.0;
    } else {
      lambda[0] = lambda[1] = lambda[2] = -ca / 3.0;  // S a multiple of the unit matrix
    }
    double sigma[3];
    // Rounding can push a zero eigenvalue slightly below zero, as with planar coordinates, and its
    // root would be NaN.
    for (int k = 0; k < 3; ++k) sigma[k] = std::sqrt(std::max(lambda[k], 0.0)) * s;
    // Ascending order puts the smallest value at index 0, the one whose sign may change below.
    std::sort(sigma, sigma + 3);
    // A reflection is no superposition: the smallest singular value counts
    // against the fit when det R is negative.
    const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) -
                       r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                       r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
    if (det < 0.0) sigma[0] = -sigma[0];
    // The squared distances left after the best rotation sum to e0 - 2 (s1 + s2 + s3); for
    // identical models e0 is twice the sum of the singular values, which leaves zero.
    float e = static_cast<float>(e0 - 2.0 * (sigma[0] + sigma[1] + sigma[2]));
    if (e < 0.0f) e = 0.0f;  // rounding below an exact fit
    const float dev = static_cast<float>(std::sqrt(static_cast<double>(e) / nres / 4.0));
    // Tested before the assignment, so a failing pair leaves deviation at the value of the pair
    // before it.
    if (!std::isfinite(dev) || !std::isfinite(d)) {
      io_routines::wrtmsg(161, kRoutine, {.I = {j + 1}});
      ierr = 1;
      return;
    }
    deviation = dev;
    log_routines::logout(format_routines::fformat("(2f10.4)", {dev, d}));
  }
}

}  // namespace fast_rmsd_module
