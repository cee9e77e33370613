// Statistics of profile searches: the background line of score against the
// logarithm of sequence length (score = A + B ln(length), spread C), fitted
// on length bins with pruning of outlying scores and bins; z-scores against
// that line and E-values under the standardized extreme-value distribution
// (mean 0, variance 1); the z-score histogram with its model density, its
// chi-square sum and the Kolmogorov-Smirnov test.
//
// Arrays are 0-based here (element k - 1 for item k). Arithmetic is single
// precision except where noted (E-values and the distribution in double).
#pragma once

#include <cstdint>
#include <vector>

namespace profile_stat_routines {

// The usable bins of one binning (at least two scores, not all equal), in
// ascending order of length: their count, mean, sample standard deviation,
// standard error of the mean and centre, and their scores with the binned
// values (ln length) in input order, bin i's at hist[i][0..binfreq[i]).
struct score_bins {
  int nb = 0;
  std::vector<int32_t> binfreq;
  std::vector<float> binmean, binstdd, binsem, binmidp;
  std::vector<std::vector<float>> hist, lhist;
};

void get_stat(const float* x, int n, float& mean, float& sd, float& sem);
void bin_scores(const float* y, const float* x, int n, float w, score_bins& bins);
void fit(const float* x, const float* y, int n, const float* sig, float& a, float& b, float& siga, float& sigb,
         float& chi2, float& r);
float get_stddev(const float* x, int n, float centre);
float get_av_rse(int n, const float* y, const float* x, float a, float b);
// The scores (and values) of the bins whose z-score about the line at the
// bin centre lies in -3..5; m their count.
void prune_by_zsc(int& m, const score_bins& bins, float a, float b, std::vector<float>& score_1,
                  std::vector<float>& llen_1);
// The background line and spread of the n scores of sequences of lengths
// len (each at least 1). ierr 1 after message 657 when fewer than 3 usable
// bins remain at any stage (C then unchanged); message 656 for 3 to 9.
// Without report the same fit writes nothing (no message, no log line).
void regress_param(const float* score, const int32_t* len, int n, float& a, float& b, float& c, int& ierr,
                   bool report = true);

void get_zscore(const float* score, const int32_t* len, int n, float a, float b, float c, double* z);
void get_evalue(const double* z, int n, double* evalue);
double evd(double z);
void get_zhist(const double* z, int n, float zmin, float w, int nbins, std::vector<float>& zhistx,
               std::vector<float>& zhisty1);
void get_zdistr(const std::vector<float>& zhistx, int nbins, std::vector<float>& zhisty2);
void get_chisq(int nbins, const float* observed, const float* expected, float& chisq);
// Sorts z ascending in place.
void ksstat(double* z, int n, float& d, float& prob);
void heapsort(int n, double* values);
float probks(float lambda);

// The statistics of one search of n entries (scores of entries of length
// len): the background line, every entry's z-score and E-value, and the
// tests of the z-scores against the model: their histogram from -4 to 8 in
// bins of 0.1 (centres, observed and model densities), its chi-square sum
// and the Kolmogorov-Smirnov distance. An entry without residues (length
// below 1) has no place on the line: the line, the E-values and the tests
// take the other entries (counted of them), and such an entry's z-score and
// E-value are not numbers, so that it is never a hit. ierr from
// regress_param.
struct search_tests {
  int counted = 0;
  int nbins = 0;
  std::vector<float> zhistx, zhisty1, zhisty2;
  float chisq = 0.0f, d = 0.0f;
};
void search_statistics(const float* score, const int32_t* len, int n, double* z, double* evalue, search_tests& t,
                       int& ierr);

}  // namespace profile_stat_routines
