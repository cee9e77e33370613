#include "routines/saxs/saxs_routines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/include/scratch.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_model.h"
#include "memory/memory_rigid_body.h"
#include "platform/saxs/saxs_fit.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace saxs_routines {

namespace {

using log_routines::logout;

// Single-precision constants of the computations, widened.
const double kFourPi = double(12.566370964050293f);
const double kDistSqMin = double(1.0e-7f);
const double kPrDamp = double(0.23f);
const double kTwoPi = double(6.2831854820251465f);

std::string trimmed(std::string_view t) { return std::string(kor::trim_right(t)); }

// sinc x and cos x from the set-up's tables (the nearest entry) when they
// hold the argument, else computed.
struct tables {
  const double* sinc = nullptr;
  const double* cosv = nullptr;
  int n = 0;          // entries
  double dens = 0.0;  // entries per unit of argument
  explicit tables(const saxsdata& sd) {
    if (sd.use_lookup && sd.sinc_lookup.allocated() && sd.cos_lookup.allocated()) {
      sinc = sd.sinc_lookup.data();
      cosv = sd.cos_lookup.data();
      n = std::min(sd.sinc_lookup.ub(), sd.cos_lookup.ub());
      dens = sd.nlookup;
    }
  }
  // g = sinc - cos at every entry, for the gradient's hot loop.
  std::vector<double> gstore;
  const double* g = nullptr;
  void build_g() {
    if (!on()) return;
    gstore.resize(static_cast<size_t>(n));
    for (int m = 0; m < n; ++m) gstore[static_cast<size_t>(m)] = sinc[m] - cosv[m];
    g = gstore.data();
  }
  bool on() const { return n > 0; }
  // The entry of x (1-based), or 0 when the tables do not hold it.
  int entry(double x) const {
    double m = dens * x + 1.5;
    return (m >= 1.0 && m < n + 1.0) ? static_cast<int>(m) : 0;
  }
  double sinc_of(double x) const {
    int m = on() ? entry(x) : 0;
    return m ? sinc[m - 1] : algebra_routines::sinc(x);
  }
  // g(x) = sinc x - cos x.
  double g_of(double x) const {
    int m = on() ? entry(x) : 0;
    return m ? sinc[m - 1] - cosv[m - 1] : algebra_routines::sinc(x) - std::cos(x);
  }
  // True when every argument up to x lies in the tables.
  bool holds(double x) const { return on() && dens * x + 1.5 < n + 1.0; }
};

// ---- Form-factor files -----------------------------------------------------------

constexpr int kWordLen = 100;

// Reads one data line; false at the end of the file or on a read error
// (ierr set).
bool next_data_line(kor_file* fh, kor::ftext line, int& ierr) {
  bool eof = false;
  file_routines::readdatalinef(fh, line, eof, ierr);
  return ierr == 0 && !eof;
}

// Element parameters of one data line: a1..a5, c, b1..b5, v.
struct element {
  double a[5] = {}, b[5] = {}, c = 0.0, v = 0.0;
};

// The parameters of an element line; false when a word of them is missing
// or not a real.
bool parse_element(std::string_view line, element& e) {
  kor::fchar<kWordLen> words[13];
  int count = 0;
  string_routines::str_sn4(line, kor::ftext_array(words, static_cast<int>(std::size(words))), count);
  if (count < 13) return false;
  auto real = [&](int w, double& out) {
    float v = 0.0f;
    int st = 0;
    string_routines::str_r(words[w - 1].view(), v, st);
    out = v;
    return st == 0;
  };
  for (int k = 0; k < 5; ++k)
    if (!real(2 + k, e.a[k]) || !real(8 + k, e.b[k])) return false;
  return real(7, e.c) && real(13, e.v);
}

double element_ff(const element& e, double s, double rho) {
  const double q = 1.0 / kFourPi;
  double sq = s * q;
  double f = e.c;
  for (int k = 0; k < 5; ++k) f += e.a[k] * std::exp(-e.b[k] * (sq * sq));
  return f - rho * e.v * std::exp(-(s * s) * q);
}

// Writes formfactor(row, i) for i = 1..ns when the table holds the row.
template <class F>
void fill_row(saxsdata& sd, int row, F&& value) {
  if (row < 1 || row > sd.formfactor.ub(1)) return;
  int ns = std::min(sd.ns, sd.formfactor.ub(2));
  for (int i = 1; i <= ns; ++i) sd.formfactor(row, i) = value(sd.s(i));
}

std::string file_name(const saxsdata& sd) { return trimmed(std::string_view(sd.formfactor_file, memory_saxsdata::SAXS_TEXT)); }

// Reads the element file: rows[k - 1] = data line k for k = 1..natomtyp;
// reading ends at a line that cannot be read as an element (a blank one
// among them).
void read_elements(saxsdata& sd, std::string_view routine, std::vector<element>& rows, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file_name(sd), "r", ierr);
  if (ierr != 0) return;
  kor::fchar<2000> line;
  while (next_data_line(fh, line, ierr)) {
    if (static_cast<int>(rows.size()) >= sd.natomtyp) {
      logout(" \\n" + std::string(routine) + ":More formfactors in " + file_name(sd) +
             " than specified in natomtyp\\n ignoring these lines");
      break;
    }
    element e;
    if (!parse_element(line.view(), e)) break;
    rows.push_back(e);
  }
  file_routines::closef(fh, ierr);
}

struct heavy_row {
  const char* names;
  int type;
  std::pair<int, int> others[9];  // (residue type, form-factor type); residue type 0 ends the list
};

const heavy_row kHeavyRows[] = {
    {"CA", 2, {{6, 3}, {24, 3}}},
    {"CT", 4, {}},
    {"C", 1, {}},
    {"CB", 3, {{1, 4}, {6, 1}, {8, 2}, {17, 2}, {18, 2}}},
    {"CG", 3, {{3, 1}, {5, 1}, {7, 1}, {12, 1}, {19, 1}, {20, 1}, {22, 1}, {27, 1}, {10, 2}}},
    {"CG1", 4, {{8, 3}}},
    {"CG2", 4, {}},
    {"CD", 3, {{4, 1}, {14, 1}, {23, 1}}},
    {"CD1", 1, {{5, 2}, {19, 2}, {20, 2}, {8, 4}, {10, 4}}},
    {"CD2", 1, {{5, 2}, {7, 2}, {20, 2}, {26, 2}, {10, 4}}},
    {"CE", 1, {{9, 3}, {11, 4}}},
    {"CE1", 1, {{5, 2}, {7, 2}, {20, 2}, {26, 2}, {27, 2}}},
    {"CE2", 1, {{5, 2}, {20, 2}}},
    {"CE3", 1, {{19, 2}}},
    {"CZ", 1, {{5, 2}}},
    {"CZ1", 1, {}},
    {"CZ2", 1, {{19, 2}}},
    {"CZ3", 1, {{19, 2}}},
    {"CH2 CHA CHC CHD", 2, {}},
    {"CAA CBA CBB CBC CAD CBD", 3, {}},
    {"N", 6, {{13, 5}, {37, 5}}},
    {"ND", 5, {}},
    {"ND1", 5, {{7, 6}}},
    {"ND2", 5, {{12, 7}}},
    {"NH1", 5, {{15, 7}}},
    {"NH2", 5, {{15, 7}}},
    {"NE", 5, {{15, 6}}},
    {"NE1", 5, {{19, 6}}},
    {"NE2", 5, {{14, 7}, {23, 7}}},
    {"NZ", 5, {{9, 8}}},
    {"NA NB NC", 5, {}},
    {"O OE1 OE2 OD1 OD2 O1A O2A OXT OT1 OT2", 9, {}},
    {"OG", 9, {{16, 10}}},
    {"OG1", 9, {{17, 10}}},
    {"OH", 9, {{20, 10}}},
    {"SD", 11, {}},
    {"SG", 11, {{2, 12}}},
    {"P", 13, {}},
    {"AU", 14, {}},
};

// The heavy-atom groups: element row and hydrogens of types 1..14.
const int kGroupRow[14] = {3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 10, 10, 9, 15};
const int kGroupH[14] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 0, 1, 0, 0};

// ---- Profiles ----------------------------------------------------------------------

// The SAXS atoms of nonzero type, in list order.
struct saxs_atoms {
  std::vector<int> atom, type;
};

void collect_atoms(const saxsdata& sd, int nsaxsatm, const int32_t* isaxsatm, saxs_atoms& out) {
  out.atom.clear();
  out.type.clear();
  for (int a = 0; a < nsaxsatm; ++a) {
    int i = isaxsatm[a];
    int t = (i >= 1 && i <= sd.atmindx.ub()) ? sd.atmindx(i) : 0;
    if (t == 0) continue;
    out.atom.push_back(i);
    out.type.push_back(t);
  }
}

// A band of evenly spaced s values (the set-up's grid, to the rounding of
// its running sum): sin and cos of s_k r then follow from those of a start
// point by rotations through the step, which costs a few products where the
// functions themselves cost tens of nanoseconds.
struct even_band {
  double step = 0.0;          // 0: not evenly spaced (or fewer than 2 points)
  std::vector<double> inv;    // 1 / s_k, 0 for s_k = 0
  std::vector<double> zero;   // 1 for s_k = 0 (sinc 1), else 0
  void set(const double* sb, int K) {
    step = 0.0;
    inv.assign(static_cast<size_t>(std::max(K, 0)), 0.0);
    zero.assign(static_cast<size_t>(std::max(K, 0)), 0.0);
    for (int k = 0; k < K; ++k) {
      if (sb[k] < 0.0) return;
      if (sb[k] > 0.0)
        inv[static_cast<size_t>(k)] = 1.0 / sb[k];
      else
        zero[static_cast<size_t>(k)] = 1.0;
    }
    if (K < 2) return;
    double h = (sb[K - 1] - sb[0]) / (K - 1);
    if (!(h > 0.0)) return;
    for (int k = 0; k < K; ++k)
      if (std::fabs(sb[k] - (sb[0] + k * h)) > 1.0e-9 * h) return;
    step = h;
  }
};

// f(chain, k, sin(s_k r), cos(s_k r)) for k = 0..K-1 of an even band: four
// chains of rotations in step over four runs of at most 64 points, each run
// started afresh from std::sin and std::cos (the rotations' rounding stays
// within 1e-13).
template <class F>
inline void even_sincos(const double* sb, int K, double r, const even_band& eb, F&& f) {
  const int L = std::min(64, (K + 3) / 4);
  const double d = eb.step * r, cd = std::cos(d), sdl = std::sin(d);
  for (int base = 0; base < K; base += 4 * L) {
    const int k0 = base, k1 = base + L, k2 = base + 2 * L, k3 = base + 3 * L;
    const int n0 = std::clamp(K - k0, 0, L), n1 = std::clamp(K - k1, 0, L), n2 = std::clamp(K - k2, 0, L),
              n3 = std::clamp(K - k3, 0, L);
    auto start = [&](int k, int n, double& sn, double& cs) {
      double x = n > 0 ? sb[k] * r : 0.0;
      sn = std::sin(x);
      cs = std::cos(x);
    };
    double s0, c0, s1, c1, s2, c2, s3, c3;
    start(k0, n0, s0, c0);
    start(k1, n1, s1, c1);
    start(k2, n2, s2, c2);
    start(k3, n3, s3, c3);
    for (int j = 0; j < n0; ++j) {
      f(0, k0 + j, s0, c0);
      double t0 = s0 * cd + c0 * sdl;
      c0 = c0 * cd - s0 * sdl;
      s0 = t0;
      if (j < n1) {
        f(1, k1 + j, s1, c1);
        double t1 = s1 * cd + c1 * sdl;
        c1 = c1 * cd - s1 * sdl;
        s1 = t1;
      }
      if (j < n2) {
        f(2, k2 + j, s2, c2);
        double t2 = s2 * cd + c2 * sdl;
        c2 = c2 * cd - s2 * sdl;
        s2 = t2;
      }
      if (j < n3) {
        f(3, k3 + j, s3, c3);
        double t3 = s3 * cd + c3 * sdl;
        c3 = c3 * cd - s3 * sdl;
        s3 = t3;
      }
    }
  }
}

// acc[k] += sinc(s_k r) over the band values sb[0..K), each looked up or
// computed as the tables allow (computed on an even band by rotations).
inline void add_sincs(double* acc, const double* sb, int K, double r, const tables& tb, const even_band* eb) {
  if (!tb.on() && eb && eb->step > 0.0) {
    const double* inv = eb->inv.data();
    const double* zero = eb->zero.data();
    const double ir = 1.0 / r;
    even_sincos(sb, K, r, *eb, [&](int, int k, double sn, double) { acc[k] += sn * inv[k] * ir + zero[k]; });
    return;
  }
  for (int k = 0; k < K; ++k) acc[k] += tb.sinc_of(sb[k] * r);
}

// acc[k] += sum_b sinc(s_k r_b) over the distances r[0..np), all of whose
// arguments the tables hold (the hot loop of the Debye sum).
inline void add_sinc_sums(double* acc, const double* sb, int K, const double* r, int np, const tables& tb) {
  const double* tab = tb.sinc;
  const double dens = tb.dens;
  auto at = [&](double s, double rb) { return tab[static_cast<int>(dens * (s * rb) + 1.5) - 1]; };
  for (int k = 0; k < K; ++k) {
    const double s = sb[k];
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int b = 0;
    for (; b + 4 <= np; b += 4) {
      s0 += at(s, r[b]);
      s1 += at(s, r[b + 1]);
      s2 += at(s, r[b + 2]);
      s3 += at(s, r[b + 3]);
    }
    for (; b < np; ++b) s0 += at(s, r[b]);
    acc[k] += (s0 + s1) + (s2 + s3);
  }
}

// sum_k w[k] g(s_k r) over the band (four partial sums).
inline double sum_g(const double* w, const double* sb, int K, double r, const tables& tb, double smax,
                    const even_band* eb) {
  if (!tb.on() && eb && eb->step > 0.0) {
    const double* inv = eb->inv.data();
    const double* zero = eb->zero.data();
    const double ir = 1.0 / r;
    double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
    even_sincos(sb, K, r, *eb, [&](int c, int k, double sn, double cs) {
      double v = w[k] * ((sn * inv[k] * ir + zero[k]) - cs);
      if (c == 0)
        a0 += v;
      else if (c == 1)
        a1 += v;
      else if (c == 2)
        a2 += v;
      else
        a3 += v;
    });
    return (a0 + a1) + (a2 + a3);
  }
  if (!tb.holds(smax * r)) {
    double a = 0.0;
    for (int k = 0; k < K; ++k) a += w[k] * tb.g_of(sb[k] * r);
    return a;
  }
  const double* st = tb.sinc;
  const double* ct = tb.cosv;
  const double* gt = tb.g;
  const double dens = tb.dens;
  auto term = [&](int k) {
    int m = static_cast<int>(dens * (sb[k] * r) + 1.5) - 1;
    return w[k] * (gt ? gt[m] : st[m] - ct[m]);
  };
  double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
  int k = 0;
  for (; k + 4 <= K; k += 4) {
    a0 += term(k);
    a1 += term(k + 1);
    a2 += term(k + 2);
    a3 += term(k + 3);
  }
  for (; k < K; ++k) a0 += term(k);
  return (a0 + a1) + (a2 + a3);
}

bool word_is(std::string_view field, std::string_view word) { return kor::trim_right(field) == word; }

std::string_view text_of(const char* t) { return std::string_view(t, memory_saxsdata::SAXS_TEXT); }

// The largest |s| of the band, or infinity when the band holds a negative s
// (whose table entries the fast loops would not find).
double band_smax(const saxsdata& sd, int i_low, int i_hi) {
  double m = 0.0;
  for (int i = i_low; i <= i_hi; ++i) {
    if (sd.s(i) < 0.0) return HUGE_VAL;
    m = std::max(m, sd.s(i));
  }
  return m;
}

// ---- Chi gradient ----------------------------------------------------------------

// What the gradient of one data set's chi needs, made once for all its atoms.
struct deriv_setup {
  int i_low = 1, i_hi = 0, K = 0;
  std::vector<double> sb;  // s over the band
  std::vector<double> ck;  // deltai F (real space: also exp(-0.23 s^2))
  even_band eb;
  double pref = 0.0;       // 4 c / N, 0 when N is 0
  double smax = 0.0;
  bool real = false;
  // Reciprocal space: form factors over the band by type, ft[(t - 1) K + k].
  std::vector<double> ft;
  // Real space: bins of the partners, lazily the sums H_b = sum_k ck g(s_k r_b).
  std::vector<double> pb;      // 3 per bin
  std::vector<char> bin_mark;  // bins with a partner
  std::vector<int> touched;    // their list
  std::vector<double> hb;
  std::vector<char> hb_done;
};

// F(s): the roll-off (and with it the nitrogen convolution) of the fit, as
// the fit applied them to the profile.
double fit_factor(const saxsdata& sd, double s, bool mixture) {
  if (mixture || !sd.use_rolloff) return 1.0;
  double f = 1.0 - sd.rolloff_a * std::exp(-sd.rolloff_b * s * s);
  if (sd.use_conv) f *= saxs_fit_conv_factor(s);
  return f;
}

// norm_sd supplies N (a mixture's chi is that of its first data set); real
// chooses the space whose profile is differentiated.
void make_deriv_setup(const saxsdata& sd, const saxsdata& norm_sd, bool mixture, bool real, int i_low, int i_hi,
                      const double* deltai, deriv_setup& d) {
  d.i_low = i_low;
  d.i_hi = i_hi;
  d.K = std::max(i_hi - i_low + 1, 0);
  d.real = real;
  d.sb.assign(static_cast<size_t>(d.K), 0.0);
  d.ck.assign(static_cast<size_t>(d.K), 0.0);
  double nsum = 0.0;
  for (int i = i_low; i <= i_hi; ++i) {
    double ws = norm_sd.w_s(i) * norm_sd.sigma_exp(i);
    nsum += ws * ws;
  }
  d.smax = band_smax(sd, i_low, i_hi);
  for (int k = 0; k < d.K; ++k) {
    int i = i_low + k;
    double s = sd.s(i);
    d.sb[k] = s;
    double c = deltai[i - 1] * fit_factor(sd, s, mixture);
    if (real) c *= std::exp(-(kPrDamp * s) * s);
    d.ck[k] = c;
  }
  d.eb.set(d.sb.data(), d.K);
  d.pref = nsum != 0.0 ? 4.0 * sd.scale / nsum : 0.0;
  if (!real) {
    int ntype = sd.formfactor.ub(1);
    d.ft.assign(static_cast<size_t>(std::max(ntype, 0)) * d.K, 0.0);
    for (int t = 1; t <= ntype; ++t)
      for (int k = 0; k < d.K; ++k) d.ft[static_cast<size_t>(t - 1) * d.K + k] = sd.formfactor(t, i_low + k);
  } else {
    size_t nr = static_cast<size_t>(std::max(sd.nr, 0));
    d.pb.assign(3 * nr, 0.0);
    d.bin_mark.assign(nr, 0);
    d.hb.assign(nr, 0.0);
    d.hb_done.assign(nr, 0);
    d.touched.clear();
  }
}

// A partner is any other SAXS atom, less those of atom i's group when i has
// one (group[j] == group[i] != 0).
inline bool partner(int i, int j, const int32_t* group) {
  return j != i && !(group && group[i - 1] != 0 && group[j - 1] == group[i - 1]);
}

// The reciprocal-space gradient of atom i (without the factor pref).
void recip_atom(const saxsdata& sd, const deriv_setup& d, const tables& tb, int i, const double* x, const double* y,
                const double* z, int nsaxsatm, const int32_t* isaxsatm, const int32_t* group, double g[3],
                std::vector<double>& wi) {
  g[0] = g[1] = g[2] = 0.0;
  int ti = (i >= 1 && i <= sd.atmindx.ub()) ? sd.atmindx(i) : 0;
  if (ti == 0) return;  // no scatterer
  const int K = d.K;
  wi.resize(static_cast<size_t>(K));
  for (int k = 0; k < K; ++k) wi[k] = d.ft[static_cast<size_t>(ti - 1) * K + k] * d.ck[k];
  std::vector<double> w(static_cast<size_t>(K));
  int last_t = -1;
  for (int a = 0; a < nsaxsatm; ++a) {
    int j = isaxsatm[a];
    if (!partner(i, j, group)) continue;
    int tj = sd.atmindx(j);
    if (tj == 0) continue;
    double r2 = saxs_distsq(x[i - 1], y[i - 1], z[i - 1], x[j - 1], y[j - 1], z[j - 1]);
    if (r2 == 0.0) continue;  // coincident atoms: the pair's gradient vanishes
    if (tj != last_t) {
      const double* fj = &d.ft[static_cast<size_t>(tj - 1) * K];
      for (int k = 0; k < K; ++k) w[k] = wi[k] * fj[k];
      last_t = tj;
    }
    double r = std::sqrt(r2);
    double f = sum_g(w.data(), d.sb.data(), K, r, tb, d.smax, &d.eb) / r2;
    g[0] += f * (x[i - 1] - x[j - 1]);
    g[1] += f * (y[i - 1] - y[j - 1]);
    g[2] += f * (z[i - 1] - z[j - 1]);
  }
}

// The real-space gradient of atom i (without pref); false for a pair beyond
// the last bin (message 705).
bool real_atom(const saxsdata& sd, deriv_setup& d, const tables& tb, int i, const double* x, const double* y,
               const double* z, int nsaxsatm, const int32_t* isaxsatm, const int32_t* group, double g[3],
               int& ierr) {
  g[0] = g[1] = g[2] = 0.0;
  if (i < 1 || i > sd.atmindx.ub() || sd.atmindx(i) == 0) return true;  // no scatterer
  const double dr = sd.dr;
  const int nr = sd.nr;
  bool ok = true;
  for (int a = 0; a < nsaxsatm; ++a) {
    int j = isaxsatm[a];
    if (!partner(i, j, group)) continue;
    int tj = sd.atmindx(j);
    if (tj == 0) continue;
    double r = saxs_dist(x[i - 1], y[i - 1], z[i - 1], x[j - 1], y[j - 1], z[j - 1]);
    double bin = r / dr + 1.5;
    if (!(bin < nr + 1.0)) {
      io_routines::wrtmsg(705, "saxs_chi_real_deriv", {.I = {nr}});
      ierr = 1;
      ok = false;
      break;
    }
    int b = static_cast<int>(bin);
    double* p = &d.pb[3 * static_cast<size_t>(b - 1)];
    if (!d.bin_mark[b - 1]) {
      d.bin_mark[b - 1] = 1;
      d.touched.push_back(b);
    }
    double f0 = sd.formfactor(tj, 1);
    p[0] += f0 * (x[i - 1] - x[j - 1]);
    p[1] += f0 * (y[i - 1] - y[j - 1]);
    p[2] += f0 * (z[i - 1] - z[j - 1]);
  }
  if (ok) {
    double phi = sd.formfactor(sd.atmindx(i), 1);
    for (int b : d.touched) {
      if (b < 2) continue;  // distance 0 takes no part
      double* p = &d.pb[3 * static_cast<size_t>(b - 1)];
      if (!(std::fabs(p[0]) > 1.0e-15 || std::fabs(p[1]) > 1.0e-15 || std::fabs(p[2]) > 1.0e-15)) continue;
      double rb = (b - 1) * dr;
      if (!d.hb_done[b - 1]) {
        double h = 0.0;
        for (int k = 0; k < d.K; ++k) h += d.ck[k] * tb.g_of(d.sb[k] * rb);
        d.hb[b - 1] = h;
        d.hb_done[b - 1] = 1;
      }
      double f = phi / (rb * rb) * d.hb[b - 1];
      g[0] += f * p[0];
      g[1] += f * p[1];
      g[2] += f * p[2];
    }
  }
  for (int b : d.touched) {
    double* p = &d.pb[3 * static_cast<size_t>(b - 1)];
    p[0] = p[1] = p[2] = 0.0;
    d.bin_mark[b - 1] = 0;
  }
  d.touched.clear();
  return ok;
}

// One of the four per-atom routines: a setup of its own, then the atom.
void one_atom(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x, const double* y,
              const double* z, int natm, const int32_t* excluded, int nexcluded, int nsaxsatm,
              const int32_t* isaxsatm, int i_low, int i_hi, const double* deltai, bool real, int& ierr) {
  ierr = 0;
  deriv_setup d;
  make_deriv_setup(sd, sd, false, real, i_low, i_hi, deltai, d);
  // The rigid forms: the excluded atoms (and atom i) form one group.
  std::vector<int32_t> group;
  if (excluded) {
    group.assign(static_cast<size_t>(natm), 0);
    for (int k = 0; k < nexcluded; ++k)
      if (excluded[k] >= 1 && excluded[k] <= natm) group[static_cast<size_t>(excluded[k] - 1)] = 1;
    if (i >= 1 && i <= natm) group[static_cast<size_t>(i - 1)] = 1;
  }
  const int32_t* grp = excluded ? group.data() : nullptr;
  const tables tb(sd);
  double g[3];
  if (real) {
    if (!real_atom(sd, d, tb, i, x, y, z, nsaxsatm, isaxsatm, grp, g, ierr)) return;
  } else {
    std::vector<double> wi;
    recip_atom(sd, d, tb, i, x, y, z, nsaxsatm, isaxsatm, grp, g, wi);
  }
  dx = d.pref * g[0];
  dy = d.pref * g[1];
  dz = d.pref * g[2];
}

}  // namespace

// ---- Form factors ----------------------------------------------------------------

void saxs_formallatm(saxsdata& sd, int& ierr) {
  std::vector<element> rows;
  read_elements(sd, "saxs_formallatm", rows, ierr);
  const double rho = sd.rho_solv;
  for (size_t k = 0; k < rows.size(); ++k)
    fill_row(sd, static_cast<int>(k) + 1, [&](double s) { return element_ff(rows[k], s, rho); });
}

void saxs_formheavatm(saxsdata& sd, int& ierr) {
  std::vector<element> rows;
  read_elements(sd, "saxs_formheavatm", rows, ierr);
  if (ierr != 0) return;
  // The rows that the file does not give, also those after a line that
  // ended the reading, are zero (as in all-atom mode).
  rows.resize(static_cast<size_t>(std::max(sd.natomtyp, 0)));
  const double rho = sd.rho_solv;
  for (int j = 1; j <= 14; ++j) {
    int row = kGroupRow[j - 1];
    if (row > sd.natomtyp) {
      fill_row(sd, j, [](double) { return 0.0; });
      continue;
    }
    const element& e = rows[static_cast<size_t>(row - 1)];
    const element& h = rows[0];
    int nh = kGroupH[j - 1];
    fill_row(sd, j, [&](double s) { return element_ff(e, s, rho) + nh * element_ff(h, s, rho); });
  }
}

void saxs_formca(saxsdata& sd, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file_name(sd), "r", ierr);
  if (ierr != 0) return;
  const double q = 1.0 / kFourPi;
  const double rho = sd.rho_solv;
  kor::fchar<2000> line;
  int k = 0;
  bool clear_last = true;
  while (next_data_line(fh, line, ierr)) {
    ++k;
    if (k > sd.natomtyp) {
      logout("saxs_formca: More formfactors in " + file_name(sd) + " than specified");
      logout("    in natomtyp - ignoring these...");
      logout(" " + std::string("    -> natomtyp = ") + std::to_string(sd.natomtyp) + "\\n");
      break;
    }
    kor::fchar<kWordLen> words[10];
    int count = 0;
    string_routines::str_sn4(line.view(), kor::ftext_array(words, static_cast<int>(std::size(words))), count);
    if (count < 4) {
      logout("saxs_formca: Not enough columns in formfactor file");
      logout("  ----- exit ----- \\n");
      clear_last = false;
      break;
    }
    if (count > 7 && k == 1) {
      logout("saxs_formca: More parameters in file than needed - ");
      logout(" omitted everything beyond column 7!\\n");
    }
    double p[6];
    bool ok = count >= 7;
    for (int w = 0; ok && w < 6; ++w) {
      float v = 0.0f;
      int st = 0;
      string_routines::str_r(words[w + 1].view(), v, st);
      p[w] = v;
      ok = st == 0;
    }
    if (!ok) {
      clear_last = false;
      break;
    }
    fill_row(sd, k, [&](double s) {
      double s2 = s * s;
      return p[0] * std::exp(-p[1] * s2) + p[2] * std::exp(-p[3] * s2) + p[4] - rho * p[5] * std::exp(-s2 * q);
    });
  }
  file_routines::closef(fh, ierr);
  if (ierr != 0 || !clear_last) return;
  fill_row(sd, sd.natomtyp + 1, [](double) { return 0.0; });
}

int saxs_assformfac_allat(char letter) {
  switch (letter) {
    case 'S':
      return 10;
    case 'P':
      return 9;
    case 'M':
      return 8;
    case 'O':
      return 5;
    case 'N':
      return 4;
    case 'C':
      return 3;
    default:
      return 1;
  }
}

int saxs_assformfac_heavat(std::string_view name, int restyp) {
  for (const heavy_row& row : kHeavyRows) {
    if (string_routines::indexw(row.names, name) == 0) continue;
    for (const auto& [code, type] : row.others)
      if (code != 0 && code == restyp) return type;
    return row.type;
  }
  std::string n(name.substr(0, std::min<size_t>(name.size(), 4)));
  n.resize(4, ' ');
  logout(" \\nsaxs_assformfac_heavat: ATOM <" + n + "> unknown \\n");
  return 1;
}

int saxs_assignformfactorca(int restyp) {
  if (restyp >= 1 && restyp <= 20) return restyp;
  logout(format_routines::fformat("(A24,A27,I3)", {std::string_view("\\nsaxs_assignformfactorca:"), std::string_view("unrecognized residue type "), restyp}));
  return 21;
}

bool read_formfactors(saxsdata& sd, int& ierr) {
  ierr = 0;
  std::string_view rep = kor::trim_right(text_of(sd.represtyp));
  if (rep == "heav")
    saxs_formheavatm(sd, ierr);
  else if (rep == "allh")
    saxs_formallatm(sd, ierr);
  else if (rep == "CA")
    saxs_formca(sd, ierr);
  else
    return false;
  return true;
}

// ---- Profile files -----------------------------------------------------------

void read_profile_points(kor_file* fh, std::vector<profile_point>& points, int& ierr) {
  ierr = 0;
  points.clear();
  static std::string buffer;
  buffer.assign(16384, ' ');
  kor::ftext line(buffer.data(), static_cast<int>(buffer.size()));
  int blank = 0;  // the first blank line after the points so far
  while (next_data_line(fh, line, ierr)) {
    kor::fchar<600> words[3];
    int count = 0;
    string_routines::str_sn4(line.view(), kor::ftext_array(words, 3), count);
    if (count == 0) {
      if (blank == 0 && !points.empty()) blank = fh->linenum;
      continue;
    }
    profile_point p;
    p.nfields = count;
    p.line = fh->linenum;
    if (blank != 0) {
      // A blank line inside the profile: no point, and no line to skip.
      std::string name = trimmed(file_routines::get_filename(fh).view());
      io_routines::wrtmsg(138, "saxs_read", {.I = {blank, points.back().line, p.line}, .S = {name}});
      ierr = 1;
      return;
    }
    for (int w = 0; w < std::min(count, 3) || w < 2; ++w) {
      float v = 0.0f;
      int st = 1;
      if (w < count) string_routines::str_r(words[w].view(), v, st);
      if (st != 0) {
        std::string name = trimmed(file_routines::get_filename(fh).view());
        io_routines::wrtmsg(127, "saxs_read", {.I = {p.line, w + 1}, .S = {name}});
        ierr = 1;
        return;
      }
      p.v[w] = v;
    }
    points.push_back(p);
  }
}

// ---- Profiles ----------------------------------------------------------------------

void saxs_computeis(saxsdata& sd, const double* x, const double* y, const double* z, int natm, int nsaxsatm,
                    const int32_t* isaxsatm, int& ierr) {
  (void)natm;
  ierr = 0;
  for (int i = 1; i <= sd.intensity.ub(); ++i) sd.intensity(i) = 0.0;
  int i_low, i_hi;
  saxs_bandpass2i(sd, i_low, i_hi);
  const int K = i_hi - i_low + 1;
  if (K < 1) return;

  // The atoms by type (stable), so that the pairs of two types are summed in
  // runs: A_tu(s) = sum over the pairs of types t, u of sinc(s r), and then
  // I(s) = sum_t n_t f_t^2 + 2 sum_{t<=u} f_t f_u A_tu.
  static saxs_atoms atoms;
  collect_atoms(sd, nsaxsatm, isaxsatm, atoms);
  const int n = static_cast<int>(atoms.atom.size());
  if (n == 0) return;
  std::vector<int> order(static_cast<size_t>(n));
  for (int a = 0; a < n; ++a) order[a] = a;
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return atoms.type[a] < atoms.type[b]; });
  std::vector<double> px(n), py(n), pz(n);
  std::vector<int> typ(n);
  for (int a = 0; a < n; ++a) {
    int i = atoms.atom[order[a]];
    px[a] = x[i - 1];
    py[a] = y[i - 1];
    pz[a] = z[i - 1];
    typ[a] = atoms.type[order[a]];
  }
  // Runs of one type: [start[u], start[u + 1]).
  std::vector<int> start, run_type;
  for (int a = 0; a < n; ++a)
    if (a == 0 || typ[a] != typ[a - 1]) {
      start.push_back(a);
      run_type.push_back(typ[a]);
    }
  const int nt = static_cast<int>(run_type.size());
  start.push_back(n);

  std::vector<double> sb(static_cast<size_t>(K));
  for (int k = 0; k < K; ++k) sb[k] = sd.s(i_low + k);
  const double smax = band_smax(sd, i_low, i_hi);
  even_band eb;
  eb.set(sb.data(), K);
  const tables tb(sd);
  static kor::scratch<double> acc_store;
  double* acc = acc_store.get(static_cast<size_t>(nt) * nt * K);
  std::fill(acc, acc + static_cast<size_t>(nt) * nt * K, 0.0);

  // Per atom and partner type: the distances first, then per s point the sum
  // of their sincs (four partial sums, the s point's accumulator touched once).
  std::vector<double> rs(static_cast<size_t>(n));
  for (int u = 0; u < nt; ++u) {
    for (int a = start[u]; a < start[u + 1]; ++a) {
      for (int v = u; v < nt; ++v) {
        double* au = acc + (static_cast<size_t>(u) * nt + v) * K;
        const int b0 = std::max(a + 1, start[v]), np = start[v + 1] - b0;
        if (np <= 0) continue;
        double rmax = 0.0;
        for (int b = 0; b < np; ++b) {
          rs[b] = saxs_dist(px[a], py[a], pz[a], px[b0 + b], py[b0 + b], pz[b0 + b]);
          rmax = std::max(rmax, rs[b]);
        }
        if (tb.holds(smax * rmax))
          add_sinc_sums(au, sb.data(), K, rs.data(), np, tb);
        else
          for (int b = 0; b < np; ++b) add_sincs(au, sb.data(), K, rs[b], tb, &eb);
      }
    }
  }
  for (int k = 0; k < K; ++k) {
    int i = i_low + k;
    double v = 0.0;
    for (int u = 0; u < nt; ++u) {
      double fu = sd.formfactor(run_type[u], i);
      v += (start[u + 1] - start[u]) * fu * fu;
      for (int w = u; w < nt; ++w)
        v += 2.0 * fu * sd.formfactor(run_type[w], i) * acc[(static_cast<size_t>(u) * nt + w) * K + k];
    }
    sd.intensity(i) = v;
  }
}

void saxs_computepr(saxsdata& sd, const double* x, const double* y, const double* z, int natm, int nsaxsatm,
                    const int32_t* isaxsatm, int& ierr) {
  (void)natm;
  ierr = 0;
  const int nr = std::min(sd.nr, sd.p_r.ub());
  for (int b = 1; b <= sd.p_r.ub(); ++b) sd.p_r(b) = 0.0;
  static saxs_atoms atoms;
  collect_atoms(sd, nsaxsatm, isaxsatm, atoms);
  const int n = static_cast<int>(atoms.atom.size());
  const double dr = sd.dr;
  for (int a = 0; a < n; ++a) {
    int i = atoms.atom[a];
    double fi = sd.formfactor(atoms.type[a], 1);
    for (int b = a + 1; b < n; ++b) {
      int j = atoms.atom[b];
      double r = saxs_dist(x[i - 1], y[i - 1], z[i - 1], x[j - 1], y[j - 1], z[j - 1]);
      double bin = r / dr + 1.5;
      if (!(bin < nr + 1.0)) {
        io_routines::wrtmsg(705, "saxs_computepr", {.I = {sd.nr}});
        ierr = 1;
        return;
      }
      sd.p_r(static_cast<int>(bin)) += (2.0 * fi) * sd.formfactor(atoms.type[b], 1);
    }
    if (nr >= 1) sd.p_r(1) += fi * fi;
  }
}

void saxs_pr2is(saxsdata& sd) {
  const int nr = std::min(sd.nr, sd.p_r.ub());
  std::vector<int> bins;
  for (int b = 1; b <= nr; ++b)
    if (sd.p_r(b) != 0.0) bins.push_back(b);
  const tables tb(sd);
  const double dr = sd.dr;
  const int ns = std::min(sd.ns, sd.intensity.ub());
  for (int i = 1; i <= ns; ++i) {
    double s = sd.s(i);
    double v = 0.0;
    for (int b : bins) v += sd.p_r(b) * tb.sinc_of(s * ((b - 1) * dr));
    sd.intensity(i) = v * std::exp(-(kPrDamp * s) * s);
  }
}

void saxs_freqweight(double* w_s, const double* s, std::string_view wswitch, double s_hybrid, int ns) {
  std::string_view w = kor::trim_right(wswitch);
  for (int i = 0; i < ns; ++i) {
    if (w == "hybrid")
      w_s[i] = s[i] > s_hybrid ? s[i] : s_hybrid;
    else if (w == "sq")
      w_s[i] = s[i];
    else
      w_s[i] = 1.0;
  }
}

float saxs_sqnormfunc(const double* a, const double* b, int i_low, int i_hi) {
  float sum = 0.0f;
  for (int i = i_low; i <= i_hi; ++i) {
    double p = a[i - 1] * b[i - 1];
    sum = static_cast<float>(double(sum) + p * p);
  }
  return sum;
}

double saxs_distsq(double x1, double y1, double z1, double x2, double y2, double z2) {
  double dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  return dx * dx + dy * dy + dz * dz;
}

double saxs_dist(double x1, double y1, double z1, double x2, double y2, double z2) {
  double d = saxs_distsq(x1, y1, z1, x2, y2, z2);
  return std::sqrt(d < kDistSqMin ? kDistSqMin : d);
}

// ---- Fits -----------------------------------------------------------------------

void saxs_bandpass2i(const saxsdata& sd, int& i_low, int& i_hi) {
  // s values are known to single precision (files) or carry the rounding of
  // a running sum (the set-up's grid): a point within a relative 1e-6 of a
  // limit counts as at the limit.
  const double hi = sd.s_hi + 1.0e-6 * std::fabs(sd.s_hi);
  const double lo = sd.s_low - 1.0e-6 * std::fabs(sd.s_low);
  const int ns = std::min(sd.ns, sd.s.ub());
  i_hi = ns;
  for (int i = 1; i <= ns; ++i)
    if (sd.s(i) > hi) {
      i_hi = i - 1;
      break;
    }
  i_low = ns + 1;
  for (int i = 1; i <= ns; ++i)
    if (sd.s(i) >= lo) {
      i_low = i;
      break;
    }
}

double saxs_scale(saxsdata& sd, const double* wt, double wsum, int i_low, int i_hi) {
  double A = 0.0, B = 0.0, C = 0.0, D = 0.0;
  for (int i = i_low; i <= i_hi; ++i) {
    double w = wt[i - 1], I = sd.intensity(i), E = sd.int_exp(i);
    A += w * E * I;
    B += w * I * I;
    C += w * I;
    D += w * E;
  }
  // A profile that is zero over the band cannot be scaled: the factor 1; a
  // profile constant over the band cannot tell the offset from the scale:
  // the offset 0.
  double c = 1.0;
  if (B != 0.0) {
    c = A / B;
    if (sd.use_offset) {
      double den = wsum - C * C / B;
      sd.offset = den != 0.0 ? ((A / B) * C - D) / den : 0.0;
      c = (A + sd.offset * C) / B;
    }
  }
  const int ns = std::min(sd.ns, sd.intensity.ub());
  if (sd.use_rolloff) {
    int use_offset = sd.use_offset, use_conv = sd.use_conv;
    saxs_fit_test_(sd.intensity.data(), sd.int_exp.data(), sd.w_s.data(), sd.sigma_exp.data(), sd.s.data(), &ns,
                   &i_low, &i_hi, &c, &sd.rolloff_b, &sd.rolloff_a, &sd.offset, &use_offset, &use_conv);
    return c;
  }
  for (int i = 1; i <= ns; ++i) sd.intensity(i) *= c;
  return c;
}

void saxs_chi(double& chi, saxsdata& sd, int i_low, int i_hi) {
  chi = 0.0;
  double W = 0.0, N = 0.0;
  static kor::scratch<double> wt_store;
  double* wt = wt_store.get(std::max(sd.ns, i_hi));
  for (int i = i_low; i <= i_hi; ++i) {
    wt[i - 1] = sd.w_s(i) * sd.w_s(i);
    W += wt[i - 1];
    double ws = sd.w_s(i) * sd.sigma_exp(i);
    N += ws * ws;
  }
  sd.scale = saxs_scale(sd, wt, W, i_low, i_hi);
  for (int i = i_low; i <= i_hi; ++i) {
    double r = sd.int_exp(i) - sd.intensity(i);
    if (sd.use_offset) r = sd.int_exp(i) + sd.offset - sd.intensity(i);
    chi += wt[i - 1] * r * r;
  }
  chi = N != 0.0 ? chi / N : 0.0;
}

void saxs_scale_mix(const saxsdata& sd, double* saxsintens, int n, double* scalefacs, const double* wt, int i_low,
                    int i_hi, int& ierr) {
  ierr = 0;
  if (sd.use_offset) {
    logout("saxs_scale_mix: offset not implemented for mixtures");
    logout("                choose offset=False in ini_saxs \\n");
    ierr = 1;
    return;
  }
  auto J = [&](int k, int i) -> double& { return saxsintens[(k - 1) + static_cast<size_t>(n) * (i - 1)]; };
  std::vector<double> b(static_cast<size_t>(n), 0.0), M(static_cast<size_t>(n) * n, 0.0);
  auto m = [&](int k, int l) -> double& { return M[(k - 1) + static_cast<size_t>(n) * (l - 1)]; };
  for (int k = 1; k <= n; ++k) {
    double bk = 0.0;
    for (int i = i_low; i <= i_hi; ++i) bk += sd.int_exp(i) * J(k, i) * wt[i - 1];
    b[k - 1] = bk;
    for (int l = k; l <= n; ++l) {
      double v = 0.0;
      for (int i = i_low; i <= i_hi; ++i) v += wt[i - 1] * J(k, i) * J(l, i);
      m(k, l) = v;
      m(l, k) = v;
    }
  }
  double a = m(1, 1);
  if (a == 0.0) a = 1.0;  // a first profile of zero over the band: no normalisation
  for (double& v : M) v /= a;
  if (n == 2) {
    double det = m(1, 1) * m(2, 2) - m(1, 2) * m(1, 2);
    double c1, c2;
    if (det != 0.0) {
      c1 = ((m(2, 2) * b[0] - m(1, 2) * b[1]) / det) / a;
      c2 = ((m(1, 1) * b[1] - m(1, 2) * b[0]) / det) / a;
      if (c1 < 0.0) {
        c1 = 0.0;
        c2 = (b[1] / m(2, 2)) / a;
      } else if (c2 < 0.0) {
        c2 = 0.0;
        c1 = (b[0] / m(1, 1)) / a;
      }
    } else {
      // The two profiles are proportional over the band (or one is zero):
      // the first that is not zero takes the fit.
      c1 = m(1, 1) != 0.0 ? (b[0] / m(1, 1)) / a : 0.0;
      c2 = c1 == 0.0 && m(2, 2) != 0.0 ? (b[1] / m(2, 2)) / a : 0.0;
    }
    scalefacs[0] = c1;
    scalefacs[1] = c2;
    logout("scalefacs(1)=" + free_real(c1));
    logout("scalefacs(2)=" + free_real(c2));
  } else {
    std::vector<float> inv(M.size());
    for (size_t e = 0; e < M.size(); ++e) inv[e] = static_cast<float>(M[e]);
    algebra_routines::minv2(inv.data(), n, n, ierr);
    for (int k = 1; k <= n; ++k) {
      double v = 0.0;
      for (int l = 1; l <= n; ++l) v += double(inv[(k - 1) + static_cast<size_t>(n) * (l - 1)]) * b[l - 1];
      scalefacs[k - 1] = v / a;
    }
  }
  for (int k = 1; k <= n; ++k)
    for (int i = 1; i <= sd.ns; ++i) J(k, i) = scalefacs[k - 1] * J(k, i);
}

void saxs_chi_mix(double& chi, const saxsdata& sd, int i_low, int i_hi, int n, double* saxsintens,
                  double* scalefacs, int& ierr) {
  ierr = 0;
  chi = 0.0;
  double N = 0.0;
  static kor::scratch<double> wt_store;
  double* wt = wt_store.get(std::max(sd.ns, i_hi));
  for (int i = i_low; i <= i_hi; ++i) {
    wt[i - 1] = sd.w_s(i) * sd.w_s(i);
    double ws = sd.w_s(i) * sd.sigma_exp(i);
    N += ws * ws;
  }
  saxs_scale_mix(sd, saxsintens, n, scalefacs, wt, i_low, i_hi, ierr);
  for (int i = i_low; i <= i_hi; ++i) {
    double r = sd.int_exp(i);
    for (int k = 1; k <= n; ++k) r -= saxsintens[(k - 1) + static_cast<size_t>(n) * (i - 1)];
    chi += wt[i - 1] * r * r;
  }
  chi = N != 0.0 ? chi / N : 0.0;
}

// ---- P(r) resampling and smoothing ------------------------------------------------

void saxs_resample_pr(const saxsdata& sd, double sample_dr, int n_out, double* p_out, const double* r_out,
                      int& ierr) {
  ierr = 0;
  if (sample_dr < sd.dr) {
    logout(" sample_dr is smaller than dr in ini_saxs!\\n");
    ierr = 1;
    return;
  }
  int j = 1;
  double e = 0.0;
  const int nr = std::min(sd.nr, sd.p_r.ub());
  for (int k = 2; k <= nr; ++k) {
    double r = sd.dr * (k - 1.0);
    if (r > e) {
      ++j;
      if (j > n_out) break;
      p_out[j - 1] = 0.0;
      e = r_out[j - 1] + 0.5 * sample_dr;
    }
    p_out[j - 1] += sd.p_r(k);
  }
  if (!sd.pr_smooth) {
    logout("no smoothing");
    return;
  }
  logout("smoothing");
  saxs_1dconvolve(p_out, n_out, sd.dr_exp, kTwoPi / sd.s_max);
}

void saxs_1dconvolve(double* y, int n, double dx, double fwhm) {
  logout("saxs_1dconcolve");
  if (!(fwhm > 0.0 && std::isfinite(fwhm) && dx > 0.0) || n < 1) return;
  const double sigma = fwhm / 2.3548200130462646;
  // Points farther than the whole profile never meet: the kernel need not be
  // longer than that.
  double mr = std::min(std::round(4.0 * sigma / dx), static_cast<double>(n));
  const int M = static_cast<int>(mr);
  std::vector<double> kernel(2 * static_cast<size_t>(M) + 1), acc(static_cast<size_t>(n), 0.0);
  const double norm = 1.0 / (std::sqrt(kTwoPi) * sigma);
  for (int m = 1; m <= 2 * M + 1; ++m) {
    double x = (m - M - 1) * dx;
    kernel[m - 1] = norm * std::exp(-x * x / (2.0 * sigma * sigma));
  }
  const double floor = double(1.2e-7f);
  for (int i = 2; i <= n; ++i) {
    if (!(y[i - 1] > floor)) continue;
    for (int j = std::max(1, i - M); j <= std::min(n, i + M); ++j) acc[j - 1] += y[i - 1] * kernel[M + j - i];
  }
  for (int i = 0; i < n; ++i) y[i] = acc[i];
}

// ---- Chi gradient of one atom -------------------------------------------------

void saxs_chi_deriv(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x, const double* y,
                    const double* z, int natm, int nsaxsatm, const int32_t* isaxsatm, int i_low, int i_hi,
                    const double* deltai, int& ierr) {
  one_atom(sd, i, dx, dy, dz, x, y, z, natm, nullptr, 0, nsaxsatm, isaxsatm, i_low, i_hi, deltai, false, ierr);
}

void saxs_chi_deriv_rig(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x,
                        const double* y, const double* z, int natm, const int32_t* excluded, int nexcluded,
                        int nsaxsatm, const int32_t* isaxsatm, int i_low, int i_hi, const double* deltai, int& ierr) {
  one_atom(sd, i, dx, dy, dz, x, y, z, natm, excluded, nexcluded, nsaxsatm, isaxsatm, i_low, i_hi, deltai, false,
           ierr);
}

void saxs_chi_real_deriv(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x,
                         const double* y, const double* z, int natm, int nsaxsatm, const int32_t* isaxsatm, int i_low,
                         int i_hi, const double* deltai, int& ierr) {
  one_atom(sd, i, dx, dy, dz, x, y, z, natm, nullptr, 0, nsaxsatm, isaxsatm, i_low, i_hi, deltai, true, ierr);
}

void saxs_chi_real_deriv_rig(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x,
                             const double* y, const double* z, int natm, const int32_t* excluded, int nexcluded,
                             int nsaxsatm, const int32_t* isaxsatm, int i_low, int i_hi, const double* deltai,
                             int& ierr) {
  one_atom(sd, i, dx, dy, dz, x, y, z, natm, excluded, nexcluded, nsaxsatm, isaxsatm, i_low, i_hi, deltai, true,
           ierr);
}

// ---- The SAXS term ------------------------------------------------------------------

std::string free_real(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void double_xyz::set(const float* fx, const float* fy, const float* fz, int n) {
  x.assign(fx, fx + std::max(n, 0));
  y.assign(fy, fy + std::max(n, 0));
  z.assign(fz, fz + std::max(n, 0));
}

void check_saxsdata(const saxsdata& sd, int natm, bool need_experiment, int& ierr) {
  ierr = 0;
  const int ns = sd.ns;
  if (ns < 1 || sd.s.ub() < ns || sd.w_s.ub() < ns || sd.intensity.ub() < ns || sd.formfactor.ub(2) < ns ||
      !sd.atmindx.allocated() || !sd.isaxsatm.allocated() || sd.isaxsatm.ub() < sd.nsaxsatm ||
      (word_is(text_of(sd.spaceflag), "real") && sd.p_r.ub() < sd.nr)) {
    io_routines::wrtmsg(136, "saxs", {});
    ierr = 1;
    return;
  }
  const int rows = sd.formfactor.ub(1);
  for (int k = 1; k <= sd.nsaxsatm; ++k) {
    int a = sd.isaxsatm(k);
    if (a < 1 || a > natm || a > sd.atmindx.ub()) {
      io_routines::wrtmsg(130, "saxs", {.I = {a, natm}});
      ierr = 1;
      return;
    }
    int t = sd.atmindx(a);
    if (t < 0 || t > rows) {
      io_routines::wrtmsg(131, "saxs", {.I = {t, a, rows}});
      ierr = 1;
      return;
    }
  }
  if (need_experiment && (sd.int_exp.ub() < ns || sd.sigma_exp.ub() < ns)) {
    io_routines::wrtmsg(132, "saxs", {.I = {ns}});
    ierr = 1;
  }
}

void model_profile(saxsdata& sd, const double* x, const double* y, const double* z, int natm,
                   std::string_view routine, int& ierr) {
  ierr = 0;
  std::string_view space = kor::trim_right(text_of(sd.spaceflag));
  if (space == "reciprocal") {
    saxs_computeis(sd, x, y, z, natm, sd.nsaxsatm, sd.isaxsatm.data(), ierr);
  } else if (space == "real") {
    saxs_computepr(sd, x, y, z, natm, sd.nsaxsatm, sd.isaxsatm.data(), ierr);
    if (ierr == 0) saxs_pr2is(sd);
  } else {
    const bool term = routine == "saxs_forces";
    logout(" \\n" + std::string(routine) + ": unrecognized spaceflag: " + std::string(space) +
           (term ? " Bye, Bye... \\n" : "\\n Bye, Bye... "));
    ierr = 1;
  }
}

void selintersect(const memory_model::model& mdl, int nsaxsatm, const int32_t* isaxsatm, int nsel, const int* sel,
                  int& nint, int* list, int32_t* mask, int& ierr) {
  ierr = 0;
  selection_routines::selection_set_picatm(mdl, isaxsatm, nsaxsatm, mask, ierr);
  if (ierr != 0) return;
  nint = 0;
  for (int k = 0; k < nsel; ++k) list[k] = 0;
  for (int k = 0; k < nsel; ++k)
    if (mask[sel[k] - 1]) list[nint++] = sel[k];
}

namespace {

// saxs_diffspec with the choice of the mixture's residual given.
void diffspec(const saxsdata& sd, bool mixture, int n, const double* saxsintens, int i_low, int i_hi, double* deltai) {
  if (sd.use_offset && mixture) {
    logout("saxs_diffspec: offset not implemented for mixflag");
    return;
  }
  for (int i = i_low; i <= i_hi; ++i) {
    double w = sd.w_s(i), E = sd.int_exp(i);
    double r;
    if (!mixture) {
      r = E - sd.intensity(i);
      if (sd.use_offset) r = E + sd.offset - sd.intensity(i);
    } else {
      r = E;
      for (int k = 1; k <= n; ++k) r -= saxsintens[(k - 1) + static_cast<size_t>(n) * (i - 1)];
    }
    deltai[i - 1] = r * w * w;
  }
}

}  // namespace

void saxs_diffspec(const saxsdata& sd, int n, const double* saxsintens, const double* scalefacs, int i_low, int i_hi,
                   double* deltai, int& ierr) {
  (void)scalefacs;  // the rows of saxsintens are already scaled by them
  ierr = 0;
  diffspec(sd, sd.mixflag, n, saxsintens, i_low, i_hi, deltai);
}

namespace {

// The atoms whose SAXS gradient the term forms, for one data set: need[a]
// for the SAXS atoms of the list and every SAXS atom of a moved rigid body
// (`selected`, as the optimize selection set it; the objective function
// clears the gradient of exactly these atoms); group[a] the number of that
// body (its atoms are not each other's partners), 0 for the others.
// saxs_mask marks the SAXS atoms (isaxsatm): an atom outside them may keep
// the form-factor type of an earlier set-up, but the profile has no part of
// it. The model's rigid bodies are not changed.
void gradient_atoms(const saxsdata& sd, const memory_model::model& mdl, int natm, const int* list, int nint,
                    const int32_t* saxs_mask, std::vector<char>& need, std::vector<int32_t>& group,
                    std::vector<int>& atoms, int& ierr) {
  ierr = 0;
  need.assign(static_cast<size_t>(natm), 0);
  group.assign(static_cast<size_t>(natm), 0);
  atoms.clear();
  auto type_of = [&](int a) { return (a >= 1 && a <= sd.atmindx.ub()) ? sd.atmindx(a) : 0; };
  for (int k = 0; k < nint; ++k) {
    int a = list[k];
    if (a >= 1 && a <= natm) need[a - 1] = 1;
  }
  int body = 0;
  for (const memory_rigid_body::rigid_body* b = mdl.rigid; b; b = b->next) {
    ++body;
    if (!b->selected) continue;
    for (int k = 1; k <= b->natmbody; ++k) {
      int a = b->indatm(k);
      if (a < 1 || a > natm) continue;
      if (group[a - 1] != 0 && group[a - 1] != body) {
        io_routines::wrtmsg(690, "saxs_score", {.I = {a}});
        ierr = 1;
        return;
      }
      group[a - 1] = body;
      need[a - 1] = 1;
    }
  }
  for (int a = 1; a <= natm; ++a) {
    need[a - 1] = need[a - 1] && saxs_mask[a - 1] && type_of(a) != 0;
    if (need[a - 1]) atoms.push_back(a);
  }
}

}  // namespace

void collect_data_sets(const energy_data& edat, int natm, std::string_view routine, data_set_fit& f, int& ierr) {
  ierr = 0;
  f.sets.clear();
  for (auto* nd = static_cast<const memory_energy_data::saxsdata_node*>(edat.saxsdata); nd; nd = nd->next)
    f.sets.push_back(nd->saxsdata);
  const int n = static_cast<int>(f.sets.size());
  if (n == 0) {
    io_routines::wrtmsg(139, routine, {});
    ierr = 1;
    return;
  }
  for (saxsdata* sd : f.sets) {
    check_saxsdata(*sd, natm, true, ierr);
    if (ierr != 0) return;
  }
  f.mixture = f.sets[0]->mixflag;
  if (f.mixture)
    for (int k = 1; k < n; ++k)
      if (f.sets[k]->ns != f.sets[0]->ns) {
        io_routines::wrtmsg(133, routine, {.I = {k + 1, f.sets[k]->ns, f.sets[0]->ns}});
        ierr = 1;
        return;
      }
}

void fit_data_sets(data_set_fit& f, const double* x, const double* y, const double* z, int natm,
                   std::string_view routine, int& ierr) {
  ierr = 0;
  const int n = static_cast<int>(f.sets.size());
  saxsdata& first = *f.sets[0];
  const int cols = first.ns;
  f.saxsintens.assign(static_cast<size_t>(n) * cols, 0.0);
  f.scalefacs.assign(static_cast<size_t>(n), 0.0);
  f.lows.assign(static_cast<size_t>(n), 1);
  f.his.assign(static_cast<size_t>(n), 0);
  if (x)
    for (saxsdata* sd : f.sets) {
      model_profile(*sd, x, y, z, natm, routine, ierr);
      if (ierr != 0) return;
    }
  if (!f.mixture) {
    for (int k = 0; k < n; ++k) {
      saxsdata& sd = *f.sets[k];
      saxs_bandpass2i(sd, f.lows[k], f.his[k]);
      double chi = 0.0;
      saxs_chi(chi, sd, f.lows[k], f.his[k]);
      sd.chi = chi;
    }
    return;
  }
  // A mixture: the profiles in the rows of saxsintens, one band and one chi,
  // and the scaled profiles back in the data sets.
  double* rows = f.saxsintens.data();
  for (int k = 0; k < n; ++k)
    for (int i = 1; i <= cols; ++i) rows[k + static_cast<size_t>(n) * (i - 1)] = f.sets[k]->intensity(i);
  saxs_bandpass2i(first, f.lows[0], f.his[0]);
  for (int k = 1; k < n; ++k) {
    f.lows[k] = f.lows[0];
    f.his[k] = f.his[0];
  }
  double chi = 0.0;
  saxs_chi_mix(chi, first, f.lows[0], f.his[0], n, rows, f.scalefacs.data(), ierr);
  if (ierr != 0) return;
  for (int k = 0; k < n; ++k) {
    f.sets[k]->scale = f.scalefacs[k];
    for (int i = 1; i <= cols; ++i) f.sets[k]->intensity(i) = rows[k + static_cast<size_t>(n) * (i - 1)];
  }
  first.chi = chi;
}

float saxs_score(energy_data& edat, bool deriv, const memory_model::model& mdl, const double* x, const double* y,
                 const double* z, float* dvx, float* dvy, float* dvz, double g, int natm, int nsel, const int* sel,
                 int& ierr) {
  ierr = 0;
  if (g == 0.0 || !edat.saxsdata) return 0.0f;
  static data_set_fit f;
  collect_data_sets(edat, natm, "saxs_score", f, ierr);
  if (ierr != 0) return 0.0f;
  fit_data_sets(f, x, y, z, natm, "saxs_forces", ierr);
  if (ierr != 0) return 0.0f;
  const int n = static_cast<int>(f.sets.size());
  const bool mixture = f.mixture;
  saxsdata& first = *f.sets[0];
  const double* saxsintens = f.saxsintens.data();

  // The value: 0.198586 nsaxsatm g chi of each data set (of the first for a
  // mixture).
  const double kWeight = double(0.198586f);
  auto weight = [&](const saxsdata& sd) { return kWeight * sd.nsaxsatm * g; };
  double total = 0.0;
  if (!mixture)
    for (saxsdata* sd : f.sets) total += sd->chi * weight(*sd);
  else
    total = first.chi * weight(first);
  if (!deriv) return static_cast<float>(total);
  const std::vector<saxsdata*>& sets = f.sets;
  const std::vector<int>& lows = f.lows;
  const std::vector<int>& his = f.his;

  // The gradient, summed in double precision over the data sets and added
  // to the model's gradient once.
  static kor::scratch<double> acc_store, deltai_store;
  double* acc = acc_store.get(3 * static_cast<size_t>(natm));
  std::fill(acc, acc + 3 * static_cast<size_t>(natm), 0.0);
  std::vector<char> touched(static_cast<size_t>(natm), 0);
  std::vector<int32_t> mask(static_cast<size_t>(std::max(mdl.cd.natmall, natm)) + 1);
  std::vector<int> list(static_cast<size_t>(std::max(nsel, 1)));
  std::vector<char> need;
  std::vector<int32_t> group;
  std::vector<int> grad_atoms;
  saxs_atoms all;
  deriv_setup d;
  for (int k = 0; k < n; ++k) {
    saxsdata& sd = *sets[k];
    // The weight of the term's value: a mixture's is its first data set's.
    const double wk = weight(mixture ? first : sd);
    double* deltai = deltai_store.get(std::max(sd.maxs, sd.ns));
    std::fill(deltai, deltai + std::max(sd.maxs, sd.ns), 0.0);
    // A mixture's residual is that of its chi (the first data set's profile
    // and weights); a data set outside a mixture has its own.
    diffspec(mixture ? first : sd, mixture, n, saxsintens, lows[k], his[k], deltai);
    int nint = 0;
    selintersect(mdl, sd.nsaxsatm, sd.isaxsatm.data(), nsel, sel, nint, list.data(), mask.data(), ierr);
    if (ierr != 0) return static_cast<float>(total);
    gradient_atoms(sd, mdl, natm, list.data(), nint, mask.data(), need, group, grad_atoms, ierr);
    if (ierr != 0) return static_cast<float>(total);
    if (grad_atoms.empty()) continue;
    const bool real = word_is(text_of(sd.spaceflag), "real");
    make_deriv_setup(sd, mixture ? first : sd, mixture, real, lows[k], his[k], deltai, d);
    const double f = wk * d.pref;
    if (f == 0.0 || d.K == 0) continue;
    tables tb(sd);
    if (!real) tb.build_g();
    if (real) {
      for (int a : grad_atoms) {
        double gr[3];
        if (!real_atom(sd, d, tb, a, x, y, z, sd.nsaxsatm, sd.isaxsatm.data(), group.data(), gr, ierr))
          return static_cast<float>(total);
        for (int c = 0; c < 3; ++c) acc[3 * static_cast<size_t>(a - 1) + c] += f * gr[c];
        touched[a - 1] = 1;
      }
      continue;
    }
    // Reciprocal space: each pair once, its term given to both atoms that
    // want it; the products f_t f_u deltai F per pair of types first.
    collect_atoms(sd, sd.nsaxsatm, sd.isaxsatm.data(), all);
    const int K = d.K;
    const int rows = sd.formfactor.ub(1);
    std::vector<int> slot(static_cast<size_t>(rows) + 1, -1);
    int nt = 0;
    for (int t : all.type)
      if (slot[t] < 0) slot[t] = nt++;
    std::vector<int> type_of_slot(static_cast<size_t>(nt));
    for (int t = 1; t <= rows; ++t)
      if (slot[t] >= 0) type_of_slot[slot[t]] = t;
    std::vector<double> w(static_cast<size_t>(nt) * nt * K);
    for (int u = 0; u < nt; ++u)
      for (int v = 0; v < nt; ++v) {
        const double* fu = &d.ft[static_cast<size_t>(type_of_slot[u] - 1) * K];
        const double* fv = &d.ft[static_cast<size_t>(type_of_slot[v] - 1) * K];
        double* wuv = &w[(static_cast<size_t>(u) * nt + v) * K];
        for (int q = 0; q < K; ++q) wuv[q] = fu[q] * fv[q] * d.ck[q];
      }
    const int na = static_cast<int>(all.atom.size());
    for (int a = 0; a < na; ++a) {
      const int i = all.atom[a];
      const bool ni = need[i - 1];
      const int gi = group[i - 1];
      const double xi = x[i - 1], yi = y[i - 1], zi = z[i - 1];
      const int si = slot[all.type[a]];
      double gx = 0.0, gy = 0.0, gz = 0.0;
      for (int b = a + 1; b < na; ++b) {
        const int j = all.atom[b];
        const bool nj = need[j - 1];
        if (!ni && !nj) continue;
        if (gi != 0 && group[j - 1] == gi) continue;
        double r2 = saxs_distsq(xi, yi, zi, x[j - 1], y[j - 1], z[j - 1]);
        if (r2 == 0.0) continue;
        const double* wij = &w[(static_cast<size_t>(si) * nt + slot[all.type[b]]) * K];
        double fij = sum_g(wij, d.sb.data(), K, std::sqrt(r2), tb, d.smax, &d.eb) / r2;
        double ex = fij * (xi - x[j - 1]), ey = fij * (yi - y[j - 1]), ez = fij * (zi - z[j - 1]);
        if (ni) {
          gx += ex;
          gy += ey;
          gz += ez;
        }
        if (nj) {
          double* aj = &acc[3 * static_cast<size_t>(j - 1)];
          aj[0] -= f * ex;
          aj[1] -= f * ey;
          aj[2] -= f * ez;
          touched[j - 1] = 1;
        }
      }
      if (ni) {
        double* ai = &acc[3 * static_cast<size_t>(i - 1)];
        ai[0] += f * gx;
        ai[1] += f * gy;
        ai[2] += f * gz;
        touched[i - 1] = 1;
      }
    }
  }
  for (int a = 1; a <= natm; ++a) {
    if (!touched[a - 1]) continue;
    const double* g3 = &acc[3 * static_cast<size_t>(a - 1)];
    dvx[a - 1] = static_cast<float>(double(dvx[a - 1]) + g3[0]);
    dvy[a - 1] = static_cast<float>(double(dvy[a - 1]) + g3[1]);
    dvz[a - 1] = static_cast<float>(double(dvz[a - 1]) + g3[2]);
  }
  return static_cast<float>(total);
}

}  // namespace saxs_routines
