#include "routines/compare_routines.h"

#include <string>
#include <vector>

#include "routines/algebra_routines.h"
#include "routines/assert_routines.h"
#include "routines/format_routines.h"
#include "routines/io_routines.h"
#include "routines/log_routines.h"

namespace compare_routines {

using namespace algebra_routines;

namespace {

inline int& cell(int* t, int maxaln, int i, int j) { return t[(i - 1) + static_cast<std::ptrdiff_t>(maxaln) * (j - 1)]; }
inline int cell(const int* t, int maxaln, int i, int j) {
  return t[(i - 1) + static_cast<std::ptrdiff_t>(maxaln) * (j - 1)];
}
inline char cell(const char* t, int maxaln, int i, int j) {
  return t[(i - 1) + static_cast<std::ptrdiff_t>(maxaln) * (j - 1)];
}

// The representative atom of residue r of the entry when it has one with
// defined coordinates, else 0.
int usable_atom(const frw_entry& e, int r) {
  if (r < 1) return 0;
  KOR_ASSERT(r <= e.nres);
  int a = e.idsta1[r - 1];
  if (a < 1) return 0;
  KOR_ASSERT(a <= e.natm);
  if (!defined_r(e.x[a - 1]) || !defined_r(e.y[a - 1]) || !defined_r(e.z[a - 1])) return 0;
  return a;
}

}  // namespace

void mkfrw_arrays(int f, int nslots, int naln, int maxaln, int* ialn, int* invaln, int n, const frw_entry* entries,
                  position_predicate pred, frw_points& fw, int& ierr) {
  ierr = 0;
  if (f > nslots || f < 1) {
    io_routines::wrtmsg(247, "mkfrw", {.I = {nslots, f}});
    ierr = 1;
    return;
  }
  KOR_ASSERT(fw.capacity >= naln);

  fw.nres = 0;
  for (int i = 1; i <= naln; ++i) {
    if (pred(i, ialn, maxaln, n)) {
      ++fw.nres;
      cell(ialn, maxaln, i, f) = fw.nres;
      cell(invaln, maxaln, fw.nres, f) = i;
      fw.idsta1[fw.nres - 1] = fw.nres;
    } else {
      cell(ialn, maxaln, i, f) = 0;
    }
  }

  const int nres = fw.nres;
  for (int k = 1; k <= nres; ++k) {
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    int p = cell(invaln, maxaln, k, f), c = 0;
    for (int j = 1; j <= n; ++j) {
      const frw_entry& e = entries[j - 1];
      int a = usable_atom(e, cell(ialn, maxaln, p, j));
      if (a < 1) continue;
      sx += e.x[a - 1];
      sy += e.y[a - 1];
      sz += e.z[a - 1];
      ++c;
    }
    if (c > 0) {
      float fc = static_cast<float>(c);
      fw.x[k - 1] = sx / fc;
      fw.y[k - 1] = sy / fc;
      fw.z[k - 1] = sz / fc;
    } else {
      fw.x[k - 1] = undefined_real;
      fw.y[k - 1] = 0.0f;
      fw.z[k - 1] = 0.0f;
    }
  }

  // Holes take the midpoint of their defined neighbours, or a copy of the
  // one they have; a filled point counts as defined for the next holes.
  for (int k = 1; k <= nres; ++k) {
    if (defined_r(fw.x[k - 1])) continue;
    io_routines::wrtmsg(326, "mkfrw", {.I = {k}});
    int kprev = undefined_int, knext = undefined_int;
    for (int i = k - 1; i >= 1; --i)
      if (defined_r(fw.x[i - 1])) {
        kprev = i;
        break;
      }
    for (int i = k + 1; i <= nres; ++i)
      if (defined_r(fw.x[i - 1])) {
        knext = i;
        break;
      }
    if (defined_i(kprev) && defined_i(knext)) {
      fw.x[k - 1] = (fw.x[kprev - 1] + fw.x[knext - 1]) * 0.5f;
      fw.y[k - 1] = (fw.y[kprev - 1] + fw.y[knext - 1]) * 0.5f;
      fw.z[k - 1] = (fw.z[kprev - 1] + fw.z[knext - 1]) * 0.5f;
    } else if (defined_i(kprev)) {
      fw.x[k - 1] = fw.x[kprev - 1];
      fw.y[k - 1] = fw.y[kprev - 1];
      fw.z[k - 1] = fw.z[kprev - 1];
    } else if (defined_i(knext)) {
      fw.x[k - 1] = fw.x[knext - 1];
      fw.y[k - 1] = fw.y[knext - 1];
      fw.z[k - 1] = fw.z[knext - 1];
    } else {
      io_routines::wrtmsg(325, "mkfrw", {.I = {k}});
      fw.x[k - 1] = fw.y[k - 1] = fw.z[k - 1] = 0.0f;
    }
  }
}

bool frwbrk(const int* invaln_f, int k) { return k == 1 || invaln_f[k - 1] - invaln_f[k - 2] >= 2; }

void wrvertaln_arrays(int n, const int* ialn, const int* invaln, const char* caln, int maxaln,
                      const std::string_view* codes, const frw_entry* entries, int f, int fnres, const float* fx,
                      const float* fy, const float* fz) {
  std::string line =
      "# Sequence alignment of the structurally conserved regions\\n"
      "# [average distance and standard deviation are with respect\\n"
      "#  to the framework (i.e., average structure)]\\n"
      "#\\n"
      "#  N av ds st dv   ";
  for (int j = 0; j < n; ++j) {
    kor::fchar<6> code(codes[j]);
    line.append(code.view());
    line += ' ';
  }
  log_routines::logout(line);

  const std::string separator = "# " + std::string(static_cast<std::size_t>(7 * (n > 0 ? n : 0) + 17), '=');
  const int* invaln_f = invaln + static_cast<std::ptrdiff_t>(maxaln) * (f - 1);
  std::vector<float> dists;
  dists.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
  for (int k = 1; k <= fnres; ++k) {
    if (frwbrk(invaln_f, k)) log_routines::logout(separator);
    const int p = invaln_f[k - 1];
    char mark = '*';
    dists.clear();
    std::string entries_text;
    for (int j = 1; j <= n; ++j) {
      const frw_entry& e = entries[j - 1];
      const int r = cell(ialn, maxaln, p, j);
      const int a = usable_atom(e, r);
      if (a >= 1) dists.push_back(dist1(e.x[a - 1], e.y[a - 1], e.z[a - 1], fx[k - 1], fy[k - 1], fz[k - 1]));
      const char ch = cell(caln, maxaln, p, j);
      if (ch != cell(caln, maxaln, p, 1)) mark = ' ';
      entries_text += ch;
      if (r >= 1)
        entries_text.append(e.resnum[r - 1].view());
      else
        entries_text.append(5, ' ');
      entries_text += ' ';
    }
    line = format_routines::fformat("(i4)", {k});
    line += ' ';
    if (dists.empty()) {
      line += "NO SEL ATMS";
    } else {
      const int nd = static_cast<int>(dists.size());
      line += format_routines::fformat("(f5.3,1x,f5.3)", {aver1(dists.data(), nd), rmsq5(dists.data(), nd)});
    }
    line += ' ';
    line += mark;
    line += ' ';
    line += entries_text;
    log_routines::logout(line);
  }
  log_routines::logout(separator);
}

}  // namespace compare_routines
