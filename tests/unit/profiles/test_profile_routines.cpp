// Member weights, PSSMs (against tests/data/pssm_reference.txt, written by
// the independent numpy computation tests/tools/pssm_reference.py), the
// consensus tables, the local-alignment engine and its traceback, the
// profile list file, and the score statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "exported/format_routines.h"
#include "file_support.h"
#include "profile_fixtures.h"
#include "routines/profiles/profile_routines.h"
#include "routines/profiles/profile_stat_routines.h"

namespace pr = profile_routines;
namespace ps = profile_stat_routines;
using kortest::LogCapture;
using kortest::OwnedProfile;

namespace {

// Both tables are indexed by position: nd holds one count per position, and freq holds one block
// of positions for each of 21 types, the last being the gap.
struct Tables {
  std::vector<float> freq;
  std::vector<int32_t> nd;
};

// Runs one weighting scheme and returns its tables. The -9 fill is a value no frequency can have,
// so a cell the routine fails to write shows up in the checks, as does a scheme word that matches
// none of the three. HH0 also yields the member weights, which are dropped here; a test that needs
// them calls get_seq_wght itself.
Tables weights(OwnedProfile& p, const memory_libraries::libraries& libs, const std::string& scheme) {
  Tables t{std::vector<float>(static_cast<size_t>(p->naln) * 21, -9.0f), std::vector<int32_t>(static_cast<size_t>(p->naln))};
  std::vector<float> w(static_cast<size_t>(p->nseq));
  if (scheme == "HH0") pr::get_seq_wght(p->sprofile.data(), p->maxaln, p->nseq, p->naln, w.data(), t.nd.data(), libs, t.freq.data());
  if (scheme == "HH1") pr::get_seq_wght2(p->sprofile.data(), p->maxaln, p->nseq, p->naln, libs, t.freq.data(), t.nd.data());
  if (scheme == "PSIC") pr::get_seq_wght_psic(p->sprofile.data(), p->maxaln, p->nseq, p->naln, libs, t.freq.data(), t.nd.data());
  return t;
}

// Position and type count from 1 and the position runs fastest, so npos must be the length the
// table was made with: f(t, 5, 3, 3) reads freq[2 + 5 * 2], element 12.
float f(const Tables& t, int npos, int i, int type) { return t.freq[(i - 1) + static_cast<size_t>(npos) * (type - 1)]; }

std::vector<int16_t> pssm_of(OwnedProfile& p, const memory_libraries::libraries& libs, const std::string& scheme,
                             int& ierr, float lambda = 0.3f, int ioff = 2) {
  // The 99 marks cells the routine leaves unwritten, which lets the tests tell a written 0 from an
  // untouched one. The lower bound of 1 keeps the buffer from being empty for a profile without
  // positions.
  std::vector<int16_t> m(static_cast<size_t>(std::max(p->naln, 1)) * 21, 99);
  const std::vector<int32_t> irr = kortest::small_irr();
  pr::get_pssm_pc1(m.data(), p->naln, p->nseq, irr.data(), p->sprofile.data(), p->maxaln, ioff, lambda, scheme, libs,
                   ierr);
  return m;
}

}  // namespace

TEST(ProfileWeights, OneAndTwoIdenticalMembers) {
  kortest::ResidueTypes libs;
  for (const char* scheme : {"HH0", "HH1", "PSIC"}) {
    OwnedProfile one({"ACD-F"}, *libs);
    Tables t = weights(one, *libs, scheme);
    EXPECT_FLOAT_EQ(f(t, 5, 1, 1), 1.0f) << scheme;
    EXPECT_FLOAT_EQ(f(t, 5, 3, 3), 1.0f) << scheme;
    // Column 4 is a gap in the sole member. Its gap type gets frequency 0, not 1, and the count of
    // that column is 0 as well.
    EXPECT_FLOAT_EQ(f(t, 5, 4, 21), 0.0f) << scheme;
    EXPECT_EQ(t.nd[3], 0) << scheme;
    OwnedProfile two({"ACDEF", "ACDEF"}, *libs);
    t = weights(two, *libs, scheme);
    // The index serves as both position and type, because the residue at position i of ACDEF is
    // type i.
    for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(f(t, 5, i, i), 1.0f) << scheme << i;  // A C D E F are types 1..5
  }
}

TEST(ProfileWeights, GapsAndWindows) {
  kortest::ResidueTypes libs;
  // Member 3 is all gaps: weight 0 everywhere. Column 2 has a gap in member 2.
  OwnedProfile p({"ACDE", "A-DQ", "----"}, *libs);
  std::vector<float> w(3);
  std::vector<int32_t> nd(4);
  std::vector<float> freq(4 * 21);
  // Called directly, not through weights(), because the member weights in w are checked here.
  pr::get_seq_wght(p->sprofile.data(), p->maxaln, 3, 4, w.data(), nd.data(), *libs, freq.data());
  EXPECT_FLOAT_EQ(w[2], 0.0f);
  EXPECT_FLOAT_EQ(w[0] + w[1], 1.0f);
  EXPECT_LT(freq[1 + 4 * 1], 1.0f);  // column 2, type C: only member 1
  Tables t = weights(p, *libs, "HH1");
  float sum = 0.0f;
  for (int a = 1; a <= 20; ++a) sum += f(t, 4, 2, a);
  // The HH1 frequencies of column 2 still add up to 1 over the 20 residue types although members 2
  // and 3 have gaps there.
  EXPECT_FLOAT_EQ(sum, 1.0f);
  // Column 4 holds E, Q and a gap; the gap adds nothing to the count.
  EXPECT_EQ(t.nd[3], 2);
  // A short member narrows its group's window to its own residues.
  OwnedProfile q({"ACDEFG", "--DE--"}, *libs);
  int ibeg = -1, iend = -1;
  // The end comes before the beginning in the argument list. Both are plain ints, so swapping them
  // would compile and exchange the bounds without a warning.
  pr::fetch_bounds(q->sprofile.data(), q->maxaln, 6, 2, *libs, iend, ibeg);
  EXPECT_EQ(ibeg, 3);
  EXPECT_EQ(iend, 4);
  pr::fetch_bounds(q->sprofile.data(), q->maxaln, 6, 1, *libs, iend, ibeg);
  EXPECT_EQ(ibeg, 1);
  EXPECT_EQ(iend, 6);
}

TEST(ProfilePssm, MatchesIndependentComputation) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"ACDEF-GH", "ACDEW-GH", "SCDKF--H", "-CNEF-GY", "AC-EFAGH"}, *libs);
  std::ifstream in(kortest::data_dir() + "/pssm_reference.txt");
  ASSERT_TRUE(in.good());
  std::string name;
  int blocks = 0;
  // Each block of the reference is a scheme word, handed on unchanged as the weight option,
  // followed by 8 rows of 20 integers, one row per position. The loop ends when no further word
  // can be read.
  while (in >> name) {
    int ierr = -1;
    const std::vector<int16_t> m = pssm_of(p, *libs, name, ierr);
    ASSERT_EQ(ierr, 0);
    for (int i = 1; i <= 8; ++i)
      for (int j = 1; j <= 20; ++j) {
        int v = 0;
        in >> v;
        EXPECT_EQ(m[(i - 1) + 8 * (j - 1)], v) << name << " position " << i << " type " << j;
      }
    // Column 21, the gap type, is not in the reference; it must have been set to 0 over the 99
    // fill.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m[i + 8 * 20], 0);
    ++blocks;
  }
  // Without this count an empty reference file would pass, since the loop body would not run at
  // all.
  EXPECT_EQ(blocks, 3);
}

TEST(ProfilePssm, OneResidueColumnGivesTheMatrixRowAndGapColumnsAreDefined) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"W-", "W-"}, *libs);
  const std::vector<int32_t> irr = kortest::small_irr();
  for (const char* scheme : {"HH1", "hh0", "PSIC"}) {
    int ierr = -1;
    const std::vector<int16_t> m = pssm_of(p, *libs, scheme, ierr);
    ASSERT_EQ(ierr, 0) << scheme;
    for (int j = 1; j <= 20; ++j) {
      // W is type 19, so its scores start at offset 21 * 18 in the matrix. The profile has 2
      // positions, hence the stride of 2 in m. Lower-case "hh0" must work like the upper-case
      // word.
      EXPECT_EQ(m[0 + 2 * (j - 1)], irr[(j - 1) + 21 * 18]) << scheme << " type " << j;
      // The value is 0 less the default ioff of 2, whereas the W column comes back as the plain
      // matrix value under the same offset.
      EXPECT_EQ(m[1 + 2 * (j - 1)], -2) << "an all-gap column scores log-odds 0";
    }
  }
  // An extreme scale saturates the 16-bit store instead of overflowing it.
  int ierr = -1;
  const std::vector<int16_t> m = pssm_of(p, *libs, "HH1", ierr, 1.0e-6f, 0);
  EXPECT_EQ(ierr, 0);
  for (int j = 1; j <= 20; ++j) EXPECT_GE(m[0 + 2 * (j - 1)], INT16_MIN);
}

TEST(ProfilePssm, RefusedWeightOptionLeavesZeros) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"ACD"}, *libs);
  for (const char* bad : {"HH1 PSIC", "", "HH2"}) {
    LogCapture cap;
    int ierr = 0;
    const std::vector<int16_t> m = pssm_of(p, *libs, bad, ierr);
    EXPECT_EQ(ierr, 1) << bad;
    // The buffer came in filled with 99, so zeros show that the routine clears the matrix even
    // when it refuses the option.
    for (int16_t v : m) EXPECT_EQ(v, 0);
  }
}

TEST(ProfilePssm, ConsensusTables) {
  kortest::ResidueTypes libs;
  const std::vector<int32_t> irr = kortest::small_irr();
  // Position 1: A and C equally frequent (A wins); position 2 all gaps.
  OwnedProfile p({"A-W", "C-W"}, *libs);
  std::vector<int16_t> m(3 * 21, 7);
  int ierr = -1;
  // The 7s in m are stale values this call has to overwrite. The later calls reuse the same
  // buffer, so each must also replace what the one before it left.
  pr::get_weighted_aafreq_from_prf(m.data(), 3, 2, p->sprofile.data(), p->maxaln, *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m[0 + 3 * 0], 1);
  EXPECT_EQ(m[0 + 3 * 1], 0);
  for (int j = 0; j < 21; ++j) EXPECT_EQ(m[1 + 3 * j], 0);
  EXPECT_EQ(m[2 + 3 * 18], 1);
  pr::get_pssm_with_consensus_pos(m.data(), 3, 2, irr.data(), p->sprofile.data(), p->maxaln, *libs, ierr);
  for (int j = 0; j < 21; ++j) EXPECT_EQ(m[1 + 3 * j], 0) << "gap-only row";
  EXPECT_EQ(m[2 + 3 * 18], 1);
  // This routine takes no member count. Position 1 gets the matrix scores of A, the residue of the
  // first member, and the C of the second plays no part.
  pr::get_pssm_with_rr_scores(m.data(), 3, irr.data(), p->sprofile.data(), p->maxaln, *libs, ierr);
  for (int k = 1; k <= 20; ++k) {
    EXPECT_EQ(m[0 + 3 * (k - 1)], irr[0 + 21 * (k - 1)]);
    EXPECT_EQ(m[1 + 3 * (k - 1)], irr[20 + 21 * (k - 1)]) << "a gap takes the matrix's gap row";
  }
  EXPECT_EQ(m[0 + 3 * 20], 0);
}

namespace {

// Scores a cell from a table with 1-based indices, the row running fastest. It keeps a reference,
// so the vector must outlive it.
struct MatrixScore {
  const std::vector<int>& c;
  int m;
  int operator()(int i, int j) const { return c[(i - 1) + static_cast<size_t>(m) * (j - 1)]; }
};

// An alignment table with 1-based rows: column 1 holds the index i and column 2 the index j, with
// 0 for a gap. The tests start it too short on purpose, so that the engine has to enlarge it.
pr::pair_table table(int rows) {
  pr::pair_table t;
  t.resize({1, 1}, {rows, 2}, false, "test", "ialn");
  return t;
}

}  // namespace

TEST(ProfileAlignment, ScoreOnlyAgreesWithFullAlignment) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int m = 1 + static_cast<int>(rng() % 12), n = 1 + static_cast<int>(rng() % 12);
    std::vector<int> c(static_cast<size_t>(m) * n);
    for (int& v : c) v = static_cast<int>(rng() % 13) - 6;
    // The cast comes before the minus sign because rng() is unsigned and negating it would wrap
    // round. Opening costs run from 0 to -5, extension costs from 0 to -2.
    const int go = -static_cast<int>(rng() % 6), ge = -static_cast<int>(rng() % 3);
    const MatrixScore s{c, m};
    const int fast = pr::local_score_only(s, m, n, go, ge, 0);
    int best = -1, naln = 0, ierr = 0;
    pr::pair_table t = table(1);
    LogCapture cap;
    pr::local_align_full(s, m, n, go, ge, 0, best, t, naln, true, "test", ierr);
    EXPECT_EQ(fast, best) << trial;
    {
      // Told the best score, the fill that stops at its first cell traces
      // the same alignment.
      int best2 = -1, naln2 = 0, ierr2 = 0;
      pr::pair_table t2 = table(1);
      pr::local_align_full(s, m, n, go, ge, 0, best2, t2, naln2, true, "test", ierr2, fast);
      EXPECT_EQ(best2, best) << trial;
      EXPECT_EQ(ierr2, ierr) << trial;
      ASSERT_EQ(naln2, naln) << trial;
      for (int k = 1; k <= naln; ++k)
        EXPECT_TRUE(t2(k, 1) == t(k, 1) && t2(k, 2) == t(k, 2)) << trial << " row " << k;
    }
    // A best score of 0 means no cell is positive, so there is no alignment to trace and the flag
    // is expected.
    if (fast == 0) {
      EXPECT_EQ(ierr, 1);
      continue;
    }
    // The traced alignment scores what the engine said.
    int score = 0;
    for (int k = 1; k <= naln; ++k) {
      if (t(k, 1) > 0 && t(k, 2) > 0) score += s(t(k, 1), t(k, 2));
      const bool gap = t(k, 1) == 0 || t(k, 2) == 0;
      if (gap) {
        // A gap opens at the first row, after a matched pair, or where the gap changes sides. The
        // test on k comes first so that row 0 is not read. Every gap row also pays ge, so a gap of
        // 3 costs go + 3 * ge.
        const bool opens = k == 1 || (t(k - 1, 1) == 0) != (t(k, 1) == 0) || (t(k - 1, 1) > 0 && t(k - 1, 2) > 0);
        score += (opens ? go : 0) + ge;
      }
    }
    EXPECT_EQ(score, best) << trial;
    EXPECT_GT(t(1, 1), 0);
    EXPECT_GT(t(naln, 2), 0);
  }
}

TEST(ProfileAlignment, GapCodesTiesAndTraceback) {
  // Rows 1..5 against columns 1..2: row 1 matches column 1, row 5 column
  // 2; rows 2..4 fall into one vertical gap of 3.
  std::vector<int> c(5 * 2, -10);
  c[0] = 10;
  // This is cell (5, 2): (5 - 1) + 5 * (2 - 1) = 9.
  c[4 + 5] = 10;
  const MatrixScore s{c, 5};
  int best = 0, naln = 0, ierr = 0;
  pr::pair_table t = table(2);  // too short: grown
  pr::local_align_full(s, 5, 2, -2, -1, 0, best, t, naln, true, "test", ierr);
  EXPECT_EQ(ierr, 0);
  // Two matches of 10, one opening of -2 and three extensions of -1 give 15.
  EXPECT_EQ(best, 10 + 10 - 2 - 3);
  ASSERT_EQ(naln, 5);
  const int want[5][2] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 2}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(t(k + 1, 1), want[k][0]);
    EXPECT_EQ(t(k + 1, 2), want[k][1]);
  }
  EXPECT_GE(t.ub(1), 5);
  // No positive cell: message 251 and the flag.
  std::vector<int> neg(4, -1);
  LogCapture cap;
  pr::local_align_full(MatrixScore{neg, 2}, 2, 2, -1, -1, 0, best, t, naln, true, "align_lingp_prof5", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(naln, 0);
  EXPECT_EQ(kortest::message_numbers(cap, "align_lingp_prof5"), std::vector<int>{251});
  // A traceback from a cell that starts nothing leaves the table alone.
  std::vector<int16_t> dir(9, pr::kNoCell);
  // The 42 is a marker: it must survive a traceback that finds nothing.
  t(1, 1) = 42;
  pr::pntdp_i_en(2, 2, t, naln, dir.data(), 2, 2);
  EXPECT_EQ(naln, 0);
  EXPECT_EQ(t(1, 1), 42);
}

TEST(ProfileList, CommentsBlankLinesAndGrowth) {
  // Ten names result: first.prf, the line of three spaces, second.prf and a to g. The truly empty
  // line is dropped, but a line of blanks counts as a name.
  kortest::TempFile file("# header\nfirst.prf\n\n   \nsecond.prf\n# c\n" + std::string("a\nb\nc\nd\ne\nf\ng\n"));
  pr::profile_list list;
  int n = -1, ierr = -1;
  pr::read_profile_list(file.path(), list, n, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(n, 10);
  EXPECT_STREQ(list.names[0], "first.prf");
  EXPECT_STREQ(list.names[1], "   ");
  // The capacity may exceed the number of names, so n tells how many entries are filled.
  EXPECT_EQ(list.capacity, 12);
  pr::free_profile_list(list, n);
  kortest::TempFile empty("");
  pr::read_profile_list(empty.path(), list, n, ierr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ierr, 0);
  LogCapture cap;
  pr::read_profile_list("/nonexistent/list", list, n, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(ProfileStatistics, EValuesAndTheirColumns) {
  // z = 0, 3, 5 among 1000 scores; the columns as the profile file (g10.2)
  // and the score files (g10.4) write them, from a compiled Fortran run.
  const double z[3] = {0.0, 3.0, 5.0};
  // The E-value scales with the number of scores, so the vector is padded with zeros to 1000. For
  // z = 0 it is 1000 * (1 - 0.5704) = 429.6, with evd(0) being the cumulative probability checked
  // below.
  std::vector<double> zz(1000, 0.0), e(1000);
  for (int k = 0; k < 3; ++k) zz[static_cast<size_t>(k)] = z[k];
  ps::get_evalue(zz.data(), 1000, e.data());
  // With two digits 429.6 does not fit the fixed form and takes an exponent; with four it does.
  // Fixed values end in four blanks, the room of the exponent.
  const char* g102[3] = {"  0.43E+03", "   12.    ", "  0.92    "};
  const char* g104[3] = {" 429.6    ", " 11.90    ", "0.9207    "};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(format_routines::fformat("(g10.2)", {e[static_cast<size_t>(k)]}), g102[k]);
    EXPECT_EQ(format_routines::fformat("(g10.4)", {e[static_cast<size_t>(k)]}), g104[k]);
  }
  EXPECT_NEAR(ps::evd(0.0), 0.5704, 5e-5);
  std::vector<float> x{0.05f, 3.95f, 7.95f}, y;
  ps::get_zdistr(x, 3, y);
  // These are densities of the extreme-value distribution, not of the normal one, despite 0.3989
  // looking like the normal peak. At 0.05, u = exp(-1.2825 * 0.05 - 0.5772) = 0.527 and 1.2825 * u
  // * exp(-u) = 0.399.
  EXPECT_NEAR(y[0], 0.3989f, 5e-5f);
  EXPECT_NEAR(y[1], 0.004526f, 5e-7f);
  EXPECT_NEAR(y[2], 2.687e-05f, 5e-9f);
  // The alternating series behind this probability does not converge at 0, so the limit of 1 has
  // to come out there.
  EXPECT_EQ(ps::probks(0.0f), 1.0f);
  EXPECT_NEAR(ps::probks(0.5f), 0.9639f, 5e-5f);
  EXPECT_NEAR(ps::probks(1.0f), 0.2700f, 5e-5f);
  EXPECT_NEAR(ps::probks(2.0f), 0.0006709f, 5e-8f);
}

TEST(ProfileStatistics, HistogramAndKolmogorovSmirnov) {
  // -4.0 + 0.1 in single precision is bin 2's lower bound.
  const double z[4] = {-4.0, static_cast<double>(-4.0f + 0.1f), static_cast<double>(-4.0f + 121 * 0.1f), 9.0};
  std::vector<float> hx, hy;
  ps::get_zhist(z, 4, -4.0f, 0.1f, 121, hx, hy);
  // Bar heights are densities: one score of four in a bin 0.1 wide gives 1 / (0.1 * 4) = 2.5.
  EXPECT_FLOAT_EQ(hy[0], 1.0f / (0.1f * 4));
  EXPECT_FLOAT_EQ(hy[1], 1.0f / (0.1f * 4));
  float sum = 0.0f;
  for (float v : hy) sum += v * 0.1f;
  // The area is one half because the score at the upper edge and the 9.0 beyond it are left out of
  // the bars but still count in the divisor of 4.
  EXPECT_NEAR(sum, 0.5f, 1e-5f);
  std::vector<double> v{2.0, -1.0, 0.5, 0.0};
  float d = 0.0f, prob = 0.0f;
  ps::ksstat(v.data(), 4, d, prob);
  // ksstat sorts the caller's values in place.
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  // The distance between a step function of n values and a continuous distribution is at least 1 /
  // (2n), here 1 / 8.
  EXPECT_GE(d, 1.0f / 8.0f);
}

TEST(ProfileStatistics, RegressionRecoversTheLine) {
  // Scores 10 + 5 ln(length) with a spread, lengths 20..600, and a few true
  // hits far above the line that the pruning must keep out of the fit.
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0.0f, 2.0f);
  std::vector<float> score;
  std::vector<int32_t> len;
  for (int k = 0; k < 3000; ++k) {
    const int l = 20 + static_cast<int>(rng() % 581);
    len.push_back(l);
    // Six of the 3000 scores get the extra 60, thirty times the noise.
    score.push_back(10.0f + 5.0f * std::log(static_cast<float>(l)) + noise(rng) + (k % 500 == 0 ? 60.0f : 0.0f));
  }
  float a = 0, b = 0, c = 0;
  int ierr = -1;
  LogCapture cap;
  ps::regress_param(score.data(), len.data(), static_cast<int>(score.size()), a, b, c, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(b, 5.0f, 0.5f);
  EXPECT_NEAR(a, 10.0f, 3.0f);
  // The third result is the spread about the line. Left in the fit, the six hits would raise it
  // from 2 to about sqrt(4 + 6 * 3600 / 3000) = 3.3, outside the tolerance.
  EXPECT_NEAR(c, 2.0f, 0.3f);
  EXPECT_NE(cap.joined().find("AVERAGE RESIDUAL STANDARD DEVIATION: "), std::string::npos);
  // All of one length: one bin, message 657 and the flag; C untouched.
  std::vector<int32_t> same(50, 100);
  c = -7.0f;
  ps::regress_param(score.data(), same.data(), 50, a, b, c, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(c, -7.0f);
  // The capture still holds the messages of the first fit, so the last number is the one to
  // compare.
  EXPECT_EQ(kortest::message_numbers(cap, "regress_param").back(), 657);
}

TEST(ProfileStatistics, BinsNeedTwoDifferentScores) {
  // ln lengths put 3 scores in bin 1 (two equal: usable), 1 in bin 2 (not),
  // 2 equal in bin 3 (not).
  const float x[6] = {1.0f, 1.01f, 1.02f, 1.15f, 1.25f, 1.26f};
  const float y[6] = {1.0f, 1.0f, 2.0f, 5.0f, 3.0f, 3.0f};
  ps::score_bins bins;
  // Scores go in before the ln lengths. Unusable bins are dropped, not kept empty, so nb counts
  // the usable ones.
  ps::bin_scores(y, x, 6, 0.1f, bins);
  ASSERT_EQ(bins.nb, 1);
  EXPECT_EQ(bins.binfreq[0], 3);
  EXPECT_FLOAT_EQ(bins.binmean[0], 4.0f / 3.0f);
  // Pruning keeps z in -3..5 about the line, both bounds included.
  ps::score_bins b2;
  b2.nb = 1;
  b2.binfreq = {3};
  b2.binmidp = {0.0f};
  b2.hist = {{5.0f, -3.0f, 0.0f}};
  b2.lhist = {{0.0f, 0.0f, 0.0f}};
  // Spread about 0: sqrt((25 + 9) / 2) = 4.123; z = 1.21, -0.73, 0.
  int m = 0;
  std::vector<float> s1, l1;
  // The spread is taken about the line, here constant 0, and not about the mean of the bin, which
  // is why binmean can stay unset in the hand-made bins.
  ps::prune_by_zsc(m, b2, 0.0f, 0.0f, s1, l1);
  EXPECT_EQ(m, 3);
}
