/*
 * Turns a set of atoms onto its own principal axes. orient_model works on packed copies of the
 * atoms that have coordinates: it centres them, takes eigenvectors of the inertia tensor as the
 * new axes, has orthog remove rounding error from the matrix, rotates the copies and writes them
 * back through idx. Matrices inside are column-major and reached through at(), while the rotation
 * handed to the caller is stored row by row.
 */
#include "commands/building/orient_model_module.h"

#include <cmath>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/fit_routines.h"
#include "common/io_routines.h"

namespace orient_model_module {

namespace {

// Element (i, j), 1-based, of a column-major 3x3 matrix.
inline float& at(float* m, int i, int j) { return m[(i - 1) + 3 * (j - 1)]; }

float det3(float* m) {
  return at(m, 1, 1) * at(m, 2, 2) * at(m, 3, 3) + at(m, 1, 2) * at(m, 2, 3) * at(m, 3, 1) +
         at(m, 1, 3) * at(m, 2, 1) * at(m, 3, 2) - at(m, 1, 3) * at(m, 2, 2) * at(m, 3, 1) -
         at(m, 1, 1) * at(m, 2, 3) * at(m, 3, 2) - at(m, 1, 2) * at(m, 2, 1) * at(m, 3, 3);
}

void log_heading(const char* title) { log_routines::lognote(std::string("\\n") + std::string(15, ' ') + title + "\\n"); }

}  // namespace

void orthog(float* r) {
  constexpr float tol = 1.0e-4f;
  const float d = det3(r);
  // This block only reports; the correction below runs whatever the determinant is.
  if (std::fabs(d - 1.0f) > tol) {
    std::string s = format_routines::fformat("('\\n\\nDeterminant ',f10.5,' for rotation matrix :\\n\\n')", {d});
    for (int i = 1; i <= 3; ++i)
      s += format_routines::fformat("(3x,3f8.4)", {at(r, i, 1), at(r, i, 2), at(r, i, 3)}) + "\\n";
    log_routines::logout(s);
    float rowsq[3], colsq[3];
    for (int i = 1; i <= 3; ++i) {
      rowsq[i - 1] = 0.0f;
      colsq[i - 1] = 0.0f;
      for (int j = 1; j <= 3; ++j) {
        rowsq[i - 1] += at(r, i, j) * at(r, i, j);
        colsq[i - 1] += at(r, j, i) * at(r, j, i);
      }
    }
    log_routines::logout(" matrix element    sum of squares for row      sum of squares for column\\n");
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        if (std::fabs(rowsq[i - 1] - 1.0f) > tol && std::fabs(colsq[j - 1] - 1.0f) > tol)
          log_routines::logout(
              format_routines::fformat("(5x,i2,',',i2,15x,f10.5,18x,f10.5)", {i, j, rowsq[i - 1], colsq[j - 1]}));
    log_routines::logerror("\\northog____E> orthogonality error in rotation matrix - check if serious");
  }
  // r := (r r^T)^(-1/2) r.
  float a[9], mu[3], v[9], b[9], c[9];
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += at(r, i, k) * at(r, j, k);
      at(a, i, j) = s;
    }
  algebra_routines::meign(a, mu, v, 3, 3);
  float sk[3];
  // The floor keeps the factor finite for a singular matrix, at 1.0e6 at most. For r equal to
  // twice the identity, the eigenvalues are 4, the factors 0.5, and the result is the identity.
  for (int k = 0; k < 3; ++k) sk[k] = 1.0f / std::sqrt(std::fmax(mu[k], 1.0e-12f));
  // With V the eigenvectors in columns, b is V scaled column by column and c is V^T r, so b c is
  // the wanted product. c must be complete before r is overwritten in the last loop.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      at(b, i, j) = at(v, i, j) * sk[j - 1];
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += at(v, k, i) * at(r, k, j);
      at(c, i, j) = s;
    }
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      float s = 0.0f;
      for (int k = 1; k <= 3; ++k) s += at(b, i, k) * at(c, k, j);
      at(r, i, j) = s;
    }
}

void orient_model(float* x, float* y, float* z, int natm, float* rotation, float* translation) {
  // The atoms with coordinates, packed.
  std::vector<int> idx;
  idx.reserve(static_cast<size_t>(natm > 0 ? natm : 0));
  // idx remembers where each packed atom came from, so atoms left out keep their values on the way
  // back.
  for (int i = 0; i < natm; ++i)
    if (algebra_routines::defined_xyz(x[i], y[i], z[i])) idx.push_back(i);
  const int n = static_cast<int>(idx.size());
  std::vector<float> px(static_cast<size_t>(n)), py(static_cast<size_t>(n)), pz(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    px[static_cast<size_t>(k)] = x[idx[static_cast<size_t>(k)]];
    py[static_cast<size_t>(k)] = y[idx[static_cast<size_t>(k)]];
    pz[static_cast<size_t>(k)] = z[idx[static_cast<size_t>(k)]];
  }
  float cx = 0.0f, cy = 0.0f, cz = 0.0f;
  algebra_routines::centr5(px.data(), py.data(), pz.data(), n, cx, cy, cz);
  io_routines::wrtmsg(501, "orient_model", {.R = {cx, cy, cz}});

  float t[9];
  fit_routines::inertia(px.data(), py.data(), pz.data(), n, t);
  log_heading("Inertia matrix for centered system:");
  std::string s;
  for (int i = 1; i <= 3; ++i)
    s += format_routines::fformat("(15x,i3,3g12.4)", {i, at(t, i, 1), at(t, i, 2), at(t, i, 3)}) + "\\n";
  log_routines::lognote(s);

  float d[3], e[9];
  algebra_routines::meigns(t, d, e, 3, 3);
  // The sign of an eigenvector is arbitrary, so the three may form a left-handed set with
  // determinant -1. Negating one column makes it +1 and leaves the axis on the same line; without
  // this the rotation would mirror the model.
  if (det3(e) < 0.0f)
    for (int i = 1; i <= 3; ++i) at(e, i, 1) = -at(e, i, 1);
  log_heading("Eigenvectors and eigenvalues for the righthanded CS:");
  s.clear();
  for (int k = 1; k <= 3; ++k)
    s += format_routines::fformat("(15x,i3,3g12.4,4x,g12.4)", {k, at(e, 1, k), at(e, 2, k), at(e, 3, k), d[k - 1]}) +
         "\\n";
  log_routines::lognote(s);

  // R = E^T: row k of R is eigenvector k.
  float r[9];
  // A point's coordinate along a new axis is its dot product with that eigenvector, hence the
  // transpose.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) at(r, i, j) = at(e, j, i);
  orthog(r);
  log_heading("ROTATION_MATRIX (pre-multiply) =");
  s.clear();
  for (int i = 1; i <= 3; ++i)
    s += format_routines::fformat("(18x,3g12.4)", {at(r, i, 1), at(r, i, 2), at(r, i, 3)}) + "\\n";
  log_routines::lognote(s);

  algebra_routines::rotat1(px.data(), py.data(), pz.data(), n, r);
  for (int k = 0; k < n; ++k) {
    x[idx[static_cast<size_t>(k)]] = px[static_cast<size_t>(k)];
    y[idx[static_cast<size_t>(k)]] = py[static_cast<size_t>(k)];
    z[idx[static_cast<size_t>(k)]] = pz[static_cast<size_t>(k)];
  }
  // The shift belongs before the rotation: a centroid at (10, 0, 0) gives (-10, 0, 0), to be added
  // to a point before R is applied.
  translation[0] = -cx;
  translation[1] = -cy;
  translation[2] = -cz;
  // The layout changes here: element (1, 2) is r[3] inside and rotation[1] for the caller.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) rotation[3 * (i - 1) + (j - 1)] = at(r, i, j);
}

}  // namespace orient_model_module
