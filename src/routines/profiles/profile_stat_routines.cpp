/*
 * Fits a line of score against ln(length) to binned data, then turns distances from that line into
 * z-scores, E-values and tests against an extreme-value model. search_statistics drives it:
 * regress_param bins the scores, fits the bin means, then prunes and refits for up to five rounds,
 * and its a, b and c feed get_zscore and then get_evalue. The histogram and the Kolmogorov-Smirnov
 * test read the same z-scores; the latter sorts them in place, so it has to come last. Nothing is
 * kept between calls.
 */
#include "routines/profiles/profile_stat_routines.h"

#include <cmath>
#include <string>

#include "exported/format_routines.h"
#include "exported/kor_log.h"
#include "exported/log_routines.h"
#include "common/io_routines.h"

namespace profile_stat_routines {

namespace {

// An extreme-value (Gumbel) variable of unit scale has mean gamma and standard deviation pi /
// sqrt(6). evd, get_evalue and get_zdistr use these to bring z onto that scale and must agree on
// the values.
const float kPi = 3.1415927f;
const float kGamma = 0.5772157f;
float sqrt6() { return std::sqrt(6.0f); }

// Message 657 (fewer than 3 usable bins: ierr 1) or 656 (3 to 9), each
// only when reporting.
bool bins_ok(int nb, bool report, int& ierr) {
  // Callers return on false: with no bins the arrays are empty, and with one bin the determinant
  // in fit is 0.
  if (nb < 3) {
    if (report) io_routines::wrtmsg(657, "regress_param", {.I = {nb}});
    ierr = 1;
    return false;
  }
  if (nb < 10 && report) io_routines::wrtmsg(656, "regress_param", {.I = {nb}});
  return true;
}

// The standard error of each bin mean serves as its sigma, so a well-filled, narrow bin pulls the
// line harder than a sparse one.
void fit_bins(const score_bins& bins, float& a, float& b, bool detail) {
  float siga, sigb, chi2, r;
  fit(bins.binmidp.data(), bins.binmean.data(), bins.nb, bins.binsem.data(), a, b, siga, sigb, chi2, r);
  if (detail)
    log_routines::logout(format_routines::fformat("(a,2x,i8,6f10.4)", {std::string_view("FIT PARAMETERS:"), bins.nb,
                                                                       a, b, siga, sigb, chi2, r}));
}

void bin_lines(const score_bins& bins, std::string_view label, float a, float b) {
  for (int i = 0; i < bins.nb; ++i)
    log_routines::logout(format_routines::fformat(
        "(a2,2x,2i8,5(f10.4,1x))", {label, i + 1, bins.binfreq[i], bins.binmidp[i], bins.binmean[i], bins.binstdd[i],
                                    bins.binsem[i], a + b * bins.binmidp[i]}));
}

std::string free_real(float v) { return format_routines::cformat_float("%.7g", v); }

}  // namespace

// Needs n of at least 2, as the variance divides by n - 1. Scores 2, 4, 6 give mean 4, sd sqrt(8 /
// 2) = 2 and sem 2 / sqrt(3) = 1.15.
void get_stat(const float* x, int n, float& mean, float& sd, float& sem) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += x[i];
  mean = s / static_cast<float>(n);
  float ss = 0.0f;
  for (int i = 0; i < n; ++i) ss += (mean - x[i]) * (mean - x[i]);
  sd = std::sqrt(ss / static_cast<float>(n - 1));
  sem = sd / std::sqrt(static_cast<float>(n));
}

// A first pass finds each bin's mean and scatter to decide which bins are usable; a second fills
// only those, numbered without holes. y and x must not point into bins, which is cleared before
// they are read.
void bin_scores(const float* y, const float* x, int n, float w, score_bins& bins) {
  bins = score_bins{};
  if (n < 1) return;
  float lmin = x[0], lmax = x[0];
  for (int j = 1; j < n; ++j) {
    lmin = std::min(lmin, x[j]);
    lmax = std::max(lmax, x[j]);
  }
  // The intervals are open at the top, so the added 1 makes room for the largest value: a span of
  // 1.0 with w 0.1 gives 11 bins. If all x are equal there is one bin.
  const int nk = static_cast<int>(std::lround((lmax - lmin) / w + 1.0f));
  auto lo = [&](int k) { return lmin + static_cast<float>(k - 1) * w; };
  auto hi = [&](int k) { return lmin + static_cast<float>(k) * w; };
  // Each value's candidate bin by the interval test, found in one pass.
  std::vector<int> kof(static_cast<size_t>(n), 0);
  for (int j = 0; j < n; ++j) {
    // The division can round differently from lo and hi, so the quotient is a first guess; the
    // loops below shift k by the same bounds that decide membership.
    int k = static_cast<int>((x[j] - lmin) / w) + 1;
    k = std::max(1, std::min(nk, k));
    while (k > 1 && x[j] < lo(k)) --k;
    while (k < nk && !(x[j] < hi(k))) ++k;
    // 0 marks a value that no interval holds; the later passes skip it.
    kof[static_cast<size_t>(j)] = (x[j] >= lo(k) && x[j] < hi(k)) ? k : 0;
  }
  std::vector<int> cnt(static_cast<size_t>(nk) + 1, 0);
  std::vector<float> sy(static_cast<size_t>(nk) + 1, 0.0f), ss(static_cast<size_t>(nk) + 1, 0.0f);
  for (int j = 0; j < n; ++j)
    if (kof[static_cast<size_t>(j)] > 0) {
      ++cnt[static_cast<size_t>(kof[static_cast<size_t>(j)])];
      sy[static_cast<size_t>(kof[static_cast<size_t>(j)])] += y[j];
    }
  std::vector<float> mean(static_cast<size_t>(nk) + 1, 0.0f);
  for (int k = 1; k <= nk; ++k)
    if (cnt[static_cast<size_t>(k)] > 0)
      mean[static_cast<size_t>(k)] = sy[static_cast<size_t>(k)] / static_cast<float>(cnt[static_cast<size_t>(k)]);
  for (int j = 0; j < n; ++j) {
    const int k = kof[static_cast<size_t>(j)];
    if (k > 0) ss[static_cast<size_t>(k)] += (mean[static_cast<size_t>(k)] - y[j]) * (mean[static_cast<size_t>(k)] - y[j]);
  }
  std::vector<int> slot(static_cast<size_t>(nk) + 1, -1);
  // A lone score equals its bin's mean, so its ss is 0 and the bin is dropped; a zero standard
  // error would make fit divide by 0. If only the middle one of three bins is dropped, the slots
  // are 0, -1, 1.
  for (int k = 1; k <= nk; ++k)
    if (cnt[static_cast<size_t>(k)] > 0 && ss[static_cast<size_t>(k)] > 0.0f) slot[static_cast<size_t>(k)] = bins.nb++;
  if (bins.nb == 0) return;
  const size_t nb = static_cast<size_t>(bins.nb);
  bins.binfreq.assign(nb, 0);
  bins.binmean.assign(nb, 0.0f);
  bins.binstdd.assign(nb, 0.0f);
  bins.binsem.assign(nb, 0.0f);
  bins.binmidp.assign(nb, 0.0f);
  bins.hist.assign(nb, {});
  bins.lhist.assign(nb, {});
  for (int j = 0; j < n; ++j) {
    const int k = kof[static_cast<size_t>(j)];
    if (k == 0 || slot[static_cast<size_t>(k)] < 0) continue;
    const size_t i = static_cast<size_t>(slot[static_cast<size_t>(k)]);
    ++bins.binfreq[i];
    bins.hist[i].push_back(y[j]);
    bins.lhist[i].push_back(x[j]);
  }
  for (int k = 1; k <= nk; ++k) {
    if (slot[static_cast<size_t>(k)] < 0) continue;
    const size_t i = static_cast<size_t>(slot[static_cast<size_t>(k)]);
    // Half the sum of both edges: lmin 4.0, w 0.1 and k 3 give (0.2 + 8.0 + 0.3) / 2 = 4.25.
    bins.binmidp[i] = ((static_cast<float>(k - 1) * w + lmin + lmin) + static_cast<float>(k) * w) / 2.0f;
    get_stat(bins.hist[i].data(), bins.binfreq[i], bins.binmean[i], bins.binstdd[i], bins.binsem[i]);
  }
}

// Weighted least squares for y = a + b x, each point weighted by 1 / sig^2, so no sig may be 0.
// Points (1, 2), (2, 4), (3, 6) with sig 1 give s 3, sx 6, sxx 14, sy 12, sxy 28, hence d 6, a 0
// and b 2.
void fit(const float* x, const float* y, int n, const float* sig, float& a, float& b, float& siga, float& sigb,
         float& chi2, float& r) {
  float s = 0.0f, sx = 0.0f, sy = 0.0f, sxx = 0.0f, sxy = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float g = 1.0f / (sig[i] * sig[i]);
    s += g;
    sx += g * x[i];
    sy += g * y[i];
    sxx += g * x[i] * x[i];
    sxy += g * x[i] * y[i];
  }
  // This is 0 when all x are equal, so at least two distinct x are needed.
  const float d = s * sxx - sx * sx;
  a = (sxx * sy - sx * sxy) / d;
  b = (s * sxy - sx * sy) / d;
  siga = std::sqrt(sxx / d);
  sigb = std::sqrt(s / d);
  // Correlation between the errors of a and b, not between x and y.
  r = -sx / std::sqrt(s * sxx);
  chi2 = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float t = (y[i] - a - b * x[i]) / sig[i];
    chi2 += t * t;
  }
}

// Measures spread about a given centre, not the sample mean. prune_by_zsc passes the line's value,
// so a bin lying off the line gets a larger spread.
float get_stddev(const float* x, int n, float centre) {
  float ss = 0.0f;
  for (int i = 0; i < n; ++i) ss += (x[i] - centre) * (x[i] - centre);
  return std::sqrt(ss / static_cast<float>(n - 1));
}

float get_av_rse(int n, const float* y, const float* x, float a, float b) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += std::fabs(y[i] - (a + b * x[i]));
  return s / static_cast<float>(n);
}

// The window is lopsided, so high scores survive further from the line than low ones: with p 50
// and s 10, scores from 20 to 100 stay. The survivors are copies, which lets the caller rebuild
// bins from them.
void prune_by_zsc(int& m, const score_bins& bins, float a, float b, std::vector<float>& score_1,
                  std::vector<float>& llen_1) {
  m = 0;
  score_1.clear();
  llen_1.clear();
  for (int i = 0; i < bins.nb; ++i) {
    const float p = a + b * bins.binmidp[static_cast<size_t>(i)];
    const std::vector<float>& h = bins.hist[static_cast<size_t>(i)];
    const float s = get_stddev(h.data(), bins.binfreq[static_cast<size_t>(i)], p);
    for (size_t j = 0; j < h.size(); ++j) {
      const float z = (h[j] - p) / s;
      if (z >= -3.0f && z <= 5.0f) {
        ++m;
        score_1.push_back(h[j]);
        llen_1.push_back(bins.lhist[static_cast<size_t>(i)][j]);
      }
    }
  }
}

// On an early return a and b hold the last completed fit, or the caller's values if the first
// binning already failed, so check ierr before using them.
void regress_param(const float* score, const int32_t* len, int n, float& a, float& b, float& c, int& ierr,
                   bool report) {
  ierr = 0;
  const bool detail = report && get_log(1) > 1;
  std::vector<float> llen(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) llen[static_cast<size_t>(j)] = std::log(static_cast<float>(len[j]));
  score_bins bins;
  bin_scores(score, llen.data(), n, 0.1f, bins);
  if (!bins_ok(bins.nb, report, ierr)) return;
  fit_bins(bins, a, b, detail);
  if (detail) bin_lines(bins, "A:", a, b);
  std::vector<float> score_1, llen_1;
  int prev = n;
  // Each cycle prunes against the latest line and bins afresh, since losing the shortest sequences
  // moves every bin edge. Scores in unusable bins drop out too, as prune_by_zsc sees only the kept
  // bins. An unchanged count means that nothing was removed, so the loop ends.
  for (int cycle = 1; cycle <= 5; ++cycle) {
    int m = 0;
    prune_by_zsc(m, bins, a, b, score_1, llen_1);
    bin_scores(score_1.data(), llen_1.data(), m, 0.1f, bins);
    if (!bins_ok(bins.nb, report, ierr)) return;
    fit_bins(bins, a, b, detail);
    if (detail)
      log_routines::logout(
          format_routines::fformat("(a,2x,4i8)", {std::string_view("NUMBER OF SCORES: "), n, prev, m, prev - m}));
    if (m == prev) break;
    prev = m;
  }
  if (detail) bin_lines(bins, "B:", a, b);
  const float avrse = get_av_rse(bins.nb, bins.binmean.data(), bins.binmidp.data(), a, b);
  if (report) log_routines::logout("AVERAGE RESIDUAL STANDARD ERROR: " + free_real(avrse));
  score_1.clear();
  llen_1.clear();
  // Whole bins are dropped here: with avrse 2, one whose mean lies more than 6 from the line goes.
  // The negated test also drops a distance that is not a number.
  for (int i = 0; i < bins.nb; ++i) {
    const float dist = std::fabs(bins.binmean[static_cast<size_t>(i)] - (a + b * bins.binmidp[static_cast<size_t>(i)]));
    if (!(dist <= 3.0f * avrse)) continue;
    score_1.insert(score_1.end(), bins.hist[static_cast<size_t>(i)].begin(), bins.hist[static_cast<size_t>(i)].end());
    llen_1.insert(llen_1.end(), bins.lhist[static_cast<size_t>(i)].begin(), bins.lhist[static_cast<size_t>(i)].end());
  }
  bin_scores(score_1.data(), llen_1.data(), static_cast<int>(score_1.size()), 0.1f, bins);
  if (!bins_ok(bins.nb, report, ierr)) return;
  fit_bins(bins, a, b, detail);
  if (detail) bin_lines(bins, "C:", a, b);
  float q = 0.0f;
  int nq = 0;
  // c is the root mean square of the single scores, not the bin means, about the line at their bin
  // centre.
  for (int i = 0; i < bins.nb; ++i) {
    const float p = a + b * bins.binmidp[static_cast<size_t>(i)];
    for (float h : bins.hist[static_cast<size_t>(i)]) q += (h - p) * (h - p);
    nq += bins.binfreq[static_cast<size_t>(i)];
  }
  c = std::sqrt(q / static_cast<float>(nq));
  if (report) log_routines::logout("AVERAGE RESIDUAL STANDARD DEVIATION: " + free_real(c));
}

// Takes the line at the sequence's own ln length, not at a bin centre. With a 10, b 5 and c 4, a
// score of 45 at length 100 gives p 33.03 and z 2.99. Lengths must be at least 1 and c not 0.
void get_zscore(const float* score, const int32_t* len, int n, float a, float b, float c, double* z) {
  for (int i = 0; i < n; ++i) {
    const float p = a + b * std::log(static_cast<float>(len[i]));
    z[i] = static_cast<double>((score[i] - p) / c);
  }
}

// p is the chance of a z at least this high, 1 - evd(z), and n scales it to an expected count. For
// z 5 and n 1000, t is -6.99, p 0.00092 and the E-value 0.92.
void get_evalue(const double* z, int n, double* evalue) {
  const double pi = kPi, s6 = sqrt6(), gamma = kGamma;
  for (int i = 0; i < n; ++i) {
    const double x = z[i] * pi / s6;
    const double t = -x - gamma;
    const double p = 1.0 - std::exp(-std::exp(t));
    evalue[i] = static_cast<double>(n) * p;
  }
}

double evd(double z) {
  const double pi = kPi, s6 = sqrt6(), gamma = kGamma;
  return std::exp(-std::exp(-z * pi / s6 - gamma));
}

// Values outside the range enter no bin but still count in n, so the densities times w sum to the
// share inside. With n 1000 and w 0.1, 40 values in a bin give 40 / (0.1 * 1000) = 0.4.
void get_zhist(const double* z, int n, float zmin, float w, int nbins, std::vector<float>& zhistx,
               std::vector<float>& zhisty1) {
  zhistx.assign(static_cast<size_t>(nbins), 0.0f);
  zhisty1.assign(static_cast<size_t>(nbins), 0.0f);
  std::vector<int> count(static_cast<size_t>(nbins), 0);
  for (int i = 0; i < n; ++i)
    for (int j = 1; j <= nbins; ++j) {
      const double lo = zmin + static_cast<float>(j - 1) * w;
      const double hi = zmin + static_cast<float>(j) * w;
      if (z[i] >= lo && z[i] < hi) {
        ++count[static_cast<size_t>(j - 1)];
        break;
      }
    }
  for (int j = 1; j <= nbins; ++j) {
    zhistx[static_cast<size_t>(j - 1)] = ((static_cast<float>(j - 1) * w + zmin + zmin) + static_cast<float>(j) * w) / 2.0f;
    zhisty1[static_cast<size_t>(j - 1)] = static_cast<float>(count[static_cast<size_t>(j - 1)]) / (w * static_cast<float>(n));
  }
}

// The derivative of evd at the bin centres: u works out to -a z - gamma, the exponent evd uses.
// The peak lies at mu, about -0.45, with height a / e = 0.47.
void get_zdistr(const std::vector<float>& zhistx, int nbins, std::vector<float>& zhisty2) {
  zhisty2.assign(static_cast<size_t>(nbins), 0.0f);
  const float a = kPi / sqrt6();
  const float mu = -(sqrt6() * kGamma / kPi);
  for (int j = 0; j < nbins; ++j) {
    const float u = -a * (zhistx[static_cast<size_t>(j)] - mu);
    zhisty2[static_cast<size_t>(j)] = a * std::exp(u - std::exp(u));
  }
}

// A bin where both densities are 0 would divide by 0; over the range search_statistics uses, the
// model density stays above 0.
void get_chisq(int nbins, const float* observed, const float* expected, float& chisq) {
  chisq = 0.0f;
  for (int j = 0; j < nbins; ++j) {
    const float d = observed[j] - expected[j];
    chisq += d * d / (observed[j] + expected[j]);
  }
}

void ksstat(double* z, int n, float& d, float& prob) {
  heapsort(n, z);
  const float e = static_cast<float>(n);
  d = 0.0f;
  float fo = 0.0f;
  for (int j = 1; j <= n; ++j) {
    const float fn = static_cast<float>(j) / e;
    const float ff = static_cast<float>(evd(z[j - 1]));
    // The observed distribution jumps at each value, so the gap is taken on both sides of the
    // jump. For the smallest of four values with ff 0.3, that is max(0.3, 0.05) = 0.3.
    const float dt = std::max(std::fabs(fo - ff), std::fabs(fn - ff));
    if (dt > d) d = dt;
    fo = fn;
  }
  const float s = std::sqrt(e);
  // The factor adjusts for sample size: n 100 and d 0.1 give 10.131 * 0.1 = 1.013 and a prob of
  // about 0.26.
  prob = probks((s + 0.12f + 0.11f / s) * d);
}

void heapsort(int n, double* ra) {
  if (n < 2) return;
  // 1-based heap over ra[0..n).
  auto at = [&](int k) -> double& { return ra[k - 1]; };
  int l = n / 2 + 1, ir = n;
  for (;;) {
    double rra;
    // While l > 1, parents are sifted from the last one up to build a heap with the largest value
    // on top. Afterwards each round moves the top to the shrinking tail and sifts the value it
    // displaced.
    if (l > 1) {
      rra = at(--l);
    } else {
      rra = at(ir);
      at(ir) = at(1);
      if (--ir == 1) {
        at(1) = rra;
        return;
      }
    }
    int i = l, j = l + l;
    while (j <= ir) {
      if (j < ir && at(j) < at(j + 1)) ++j;
      if (rra < at(j)) {
        at(i) = at(j);
        i = j;
        j += j;
      } else {
        j = ir + 1;
      }
    }
    at(i) = rra;
  }
}

// Sums the alternating series 2 exp(-2 j^2 lambda^2) until a term is negligible beside the
// previous one or the sum. Near lambda 0 the terms barely shrink, so 100 do not settle it and the
// result is the limit, 1.
float probks(float lambda) {
  const float a2 = -2.0f * lambda * lambda;
  float fac = 2.0f, sum = 0.0f, prev = 0.0f;
  for (int j = 1; j <= 100; ++j) {
    const float term = fac * std::exp(a2 * static_cast<float>(j) * static_cast<float>(j));
    sum += term;
    if (std::fabs(term) <= 0.001f * prev || std::fabs(term) <= 1.0e-8f * sum) return sum;
    fac = -fac;
    prev = std::fabs(term);
  }
  return 1.0f;
}

void search_statistics(const float* score, const int32_t* len, int n, double* z, double* evalue, search_tests& t,
                       int& ierr) {
  ierr = 0;
  t = search_tests{};
  std::vector<float> sc;
  std::vector<int32_t> ln;
  for (int i = 0; i < n; ++i)
    if (len[i] >= 1) {
      sc.push_back(score[i]);
      ln.push_back(len[i]);
    }
  const int m = static_cast<int>(sc.size());
  t.counted = m;
  float a = 0.0f, b = 0.0f, c = 0.0f;
  regress_param(sc.data(), ln.data(), m, a, b, c, ierr);
  // On failure z and evalue stay as the caller passed them, and t holds only counted.
  if (ierr != 0) return;
  std::vector<double> zc(static_cast<size_t>(m)), ec(static_cast<size_t>(m));
  get_zscore(sc.data(), ln.data(), m, a, b, c, zc.data());
  get_evalue(zc.data(), m, ec.data());
  // k walks the compacted results and advances only on scored entries: lengths 50, 0, 80 receive
  // zc[0], not a number, zc[1].
  for (int i = 0, k = 0; i < n; ++i) {
    const bool scored = len[i] >= 1;
    z[i] = scored ? zc[static_cast<size_t>(k)] : std::nan("");
    evalue[i] = scored ? ec[static_cast<size_t>(k)] : std::nan("");
    k += scored ? 1 : 0;
  }
  const float zmin = -4.0f, zmax = 8.0f, w = 0.1f;
  // 12 / 0.1 + 1 gives 121 bins, the last centred at 8.05.
  t.nbins = static_cast<int>(std::lround((zmax - zmin) / w + 1.0f));
  get_zhist(zc.data(), m, zmin, w, t.nbins, t.zhistx, t.zhisty1);
  get_zdistr(t.zhistx, t.nbins, t.zhisty2);
  get_chisq(t.nbins, t.zhisty1.data(), t.zhisty2.data(), t.chisq);
  float prob = 0.0f;
  ksstat(zc.data(), m, t.d, prob);
}

}  // namespace profile_stat_routines
