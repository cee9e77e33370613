// The consistency checks of restraints, feature tables, models, templates
// and schedules: each case gives its catalogue messages (under the caller's
// name) and its error flag.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "exported/dstr.h"
#include "memory/memory_alignment.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_libraries.h"
#include "memory/memory_restraints.h"
#include "memory/memory_sequence.h"
#include "memory/memory_structure.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "memory_fixtures.h"
#include "test_support.h"
#include "installed_libraries.h"

using kortest::LogCapture;
namespace cr = check_routines;

namespace {

constexpr float kPi = 3.14159265f;

using kortest::squeezed;

std::vector<int> numbers(const LogCapture& cap, const std::string& routine) {
  return kortest::message_numbers(cap, routine);
}

// The seven leading words of a restraint header, in stored order. A restraint with more features
// adds three words for each further one: points or modality, feature type, atom count. So {10, 10,
// 3, 1, 8, 132, 2, 12, 3, 4} is form 10 with 10 points on feature 3, and a second feature 3 with
// 12 points and 4 atoms.
std::vector<int32_t> header(int form, int modality, int feat, int group, int natm, int npar, int nfeat) {
  return {form, modality, feat, group, natm, npar, nfeat};
}

// A restraint set with the given restraints appended by hand.
struct rset {
  memory_restraints::restraints rsr;
  // The set owns its arrays for the length of a test: they are initialised, then allocated, and
  // released in the destructor, so a test needs no cleanup of its own even when an ASSERT ends it
  // early.
  rset() {
    memory_restraints::init_restraints(rsr);
    memory_restraints::alloc_restraints(rsr);
  }
  ~rset() { memory_restraints::dealloc_restraints(rsr); }
  // Appends one restraint and returns its 1-based number. Header words, parameters and atom
  // indices go to three shared arrays, and the restraint keeps just its start position in each.
  int add(const std::vector<int32_t>& h, const std::vector<int>& atoms, const std::vector<float>& p) {
    int r = rsr.ncsr + 1;
    rsr.ncsr = r;
    // The start positions are taken before the totals grow. With 6 parameters stored, ppos is 7;
    // read after the increment it would point past the new block.
    int hpos = rsr.ntcsr + 1, ppos = rsr.nprmcsr + 1, apos = rsr.natmcsr + 1;
    rsr.ntcsr += static_cast<int>(h.size());
    rsr.nprmcsr += static_cast<int>(p.size());
    rsr.natmcsr += static_cast<int>(atoms.size());
    // Room has to be made between raising the totals and writing: the call receives nothing but
    // the set, so the new sizes must already be in its counters, and the writes below go to the
    // enlarged arrays.
    alloc_routines::amaxrestraints(rsr);
    rsr.ispec(r) = hpos;
    rsr.ipcsr(r) = ppos;
    rsr.iatm(r) = apos;
    for (size_t k = 0; k < h.size(); ++k) rsr.itcsr(hpos + static_cast<int>(k)) = h[k];
    for (size_t k = 0; k < p.size(); ++k) rsr.pcsr(ppos + static_cast<int>(k)) = p[k];
    for (size_t k = 0; k < atoms.size(); ++k) rsr.indatm(apos + static_cast<int>(k)) = atoms[k];
    return r;
  }
  // Parameter k of a restraint, counted from 1. For form 4 with two modes, 1-2 are the weights,
  // 3-4 the means and 5-6 the deviations.
  float p(int irsr, int k) { return rsr.pcsr(rsr.ipcsr(irsr) + k - 1); }
};

// Parameters of a one-feature spline: the six range values, then n values.
std::vector<float> spline1(float flag, float lo, float hi, float step, int n, int extra = 0) {
  std::vector<float> p = {flag, lo, hi, step, 0.0f, 0.0f};
  // Growing the vector keeps the six range values and fills the rest with 0.5. The extra values
  // stand for the derivative block: n = 37 and extra = 37 give 80 in total.
  p.resize(6 + static_cast<size_t>(n + extra), 0.5f);
  return p;
}

}  // namespace

// Checks which header word each message belongs to: 309 for the form, 311 for the group, 310 for
// the feature type and 752 for a header too short for its feature count. Group 0 and the group
// equal to the limit both pass, so the accepted range is 0..ngroup.
TEST(ChkRsrType, FormsGroupsAndFeatures) {
  struct Case {
    const char* what;
    std::vector<int32_t> h;
    int uform2;  // user forms 50..uform2 (49: none)
    int ngroup;
    int msg;     // 0: passes
  };
  std::vector<Case> cases = {
      {"form 0", header(0, 1, 1, 1, 2, 2, 1), 49, 30, 309},
      {"form 11, no user forms", header(11, 1, 1, 1, 2, 2, 1), 49, 30, 309},
      {"form 60, one user form", header(60, 1, 1, 1, 2, 2, 1), 50, 30, 309},
      {"form 50, one user form", header(50, 1, 1, 1, 2, 2, 1), 50, 30, 0},
      {"group 0", header(3, 1, 1, 0, 2, 2, 1), 49, 30, 0},
      {"group = nphycns", header(3, 1, 1, 30, 2, 2, 1), 49, 30, 0},
      {"group above", header(3, 1, 1, 31, 2, 2, 1), 49, 30, 311},
      {"group negative", header(3, 1, 1, -1, 2, 2, 1), 49, 30, 311},
      {"feature 0", header(3, 1, 0, 1, 2, 2, 1), 49, 30, 310},
      {"feature above built-ins", header(3, 1, 13, 1, 2, 2, 1), 49, 30, 310},
      // A form below 10 is checked on its first feature only, whatever word 7 says.
      {"form 9 with a bad second feature", {9, 1, 3, 1, 8, 4, 2, 1, 99, 4}, 49, 30, 0},
      {"user form with a bad second feature", {50, 1, 3, 1, 8, 4, 2, 1, 99, 4}, 50, 30, 310},
      {"user form whose header cannot hold its features", {50, 1, 3, 1, 8, 4, 3, 1, 3, 4}, 50, 30, 752},
  };
  // In the 752 case word 7 announces 3 features, which takes 7 + 2 * 3 = 13 words, but the header
  // has 10. The same ten words with a count of 2 fit, and there the bad type 99 is found instead,
  // giving 310.
  for (const Case& c : cases) {
    LogCapture cap;
    // Starting from -1, a value the checks do not expect, shows that the routine sets the flag
    // itself on success as well as on failure.
    int ierr = -1;
    float params[2] = {1.0f, 0.1f};
    // The 10 and 12 are the highest built-in form and feature, which is why form 11 and feature 13
    // fail. User forms run from 50 to uform2, so 49 makes that range empty.
    cr::chk_rsr_type(c.h.data(), static_cast<int>(c.h.size()), params, 2, 10, 12, c.ngroup, 7, 50, 49, 50, c.uform2,
                     "caller", false, ierr);
    EXPECT_EQ(ierr, c.msg ? 1 : 0) << c.what;
    EXPECT_EQ(numbers(cap, "caller"), c.msg ? std::vector<int>{c.msg} : std::vector<int>{}) << c.what;
  }
}

// A spline needs 6 range values per feature plus one value per grid point, and the derivative
// block adds one value per grid point and feature. Two features of 10 x 12 points give 2 * 6 + 120
// = 132, or 132 + 240 = 372 with derivatives. A form that is not a spline has no such block and
// yields 0.
TEST(ChkRsrSpline, ParameterCountsWithAndWithoutDerivatives) {
  // One feature of 37 points: 6 + 37 parameters, 80 with the derivative block.
  std::vector<int32_t> h1 = header(10, 37, 3, 1, 4, 43, 1);
  EXPECT_EQ(cr::get_spline_space_deriv(h1.data()), 37);
  // Two features of 10 x 12 points: 120 + 12, and 240 derivatives.
  std::vector<int32_t> h2 = {10, 10, 3, 1, 8, 132, 2, 12, 3, 4};
  EXPECT_EQ(cr::get_spline_space_deriv(h2.data()), 240);
  std::vector<int32_t> h3 = header(3, 1, 1, 1, 2, 2, 1);
  EXPECT_EQ(cr::get_spline_space_deriv(h3.data()), 0);

  // Sized for the larger count, 6 + 37 + 37 = 80, so that the same buffer serves the cases with
  // and without derivatives. The range of 2 pi in steps of pi / 18 is 36 steps, hence 37 points.
  std::vector<float> p1 = spline1(0.0f, -kPi, kPi, kPi / 18.0f, 37, 37);
  std::vector<float> p2(132 + 240, 0.0f);
  // The six-value range blocks follow one another, one per feature. 0..9 and 0..11 in steps of 1
  // match the 10 and 12 points in the header, so these cases can fail on the parameter count
  // alone.
  for (int k = 0; k < 2; ++k) {
    p2[6 * k + 0] = 0.0f;
    p2[6 * k + 1] = 0.0f;
    p2[6 * k + 2] = k == 0 ? 9.0f : 11.0f;
    p2[6 * k + 3] = 1.0f;
  }
  struct Case {
    std::vector<int32_t>* h;
    const float* p;
    int npar;
    bool deriv;
    bool ok;
  };
  // Each length is tried with both settings of the derivative flag for the first header: 43 fits
  // without derivatives and 80 with them, and swapping the two fails. The last case is one value
  // short of 132.
  Case cases[] = {{&h1, p1.data(), 43, false, true},  {&h1, p1.data(), 80, true, true},
                  {&h1, p1.data(), 80, false, false}, {&h1, p1.data(), 43, true, false},
                  {&h2, p2.data(), 132, false, true}, {&h2, p2.data(), 372, true, true},
                  {&h2, p2.data(), 131, false, false}};
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    // Index 6 is header word 7, the number of features, which the routine takes as an argument of
    // its own.
    cr::chk_rsr_spline(c.h->data(), static_cast<int>(c.h->size()), (*c.h)[6], c.p, c.npar, 5, "rdparf", c.deriv, ierr);
    EXPECT_EQ(ierr, c.ok ? 0 : 1) << c.npar << " " << c.deriv;
    EXPECT_EQ(numbers(cap, "rdparf"), c.ok ? std::vector<int>{} : std::vector<int>{312});
  }
  // The count message names the counts: given, features, expected, restraint, points.
  LogCapture cap;
  int ierr = 0;
  cr::chk_rsr_spline(h2.data(), 10, 2, p2.data(), 131, 5, "rdparf", false, ierr);
  ASSERT_FALSE(cap.lines().empty());
  EXPECT_NE(cap.joined().find("131"), std::string::npos);
  EXPECT_NE(cap.joined().find("132"), std::string::npos);
  // A point count below 1 never matches.
  std::vector<int32_t> h0 = header(10, 0, 3, 1, 4, 6, 1);
  std::vector<float> p0 = spline1(0.0f, 0.0f, 0.0f, 1.0f, 0);
  cr::chk_rsr_spline(h0.data(), 7, 1, p0.data(), 6, 5, "rdparf", false, ierr);
  EXPECT_EQ(ierr, 1);
}

// An open range (flag 0) needs one point more than it has steps, while a closed one (flag -1)
// needs as many points as steps because its end meets its start. The two kinds report different
// messages, 688 and 689.
TEST(ChkRsrSpline, RangeMustFitTheStep) {
  struct Case {
    float flag, lo, hi, step;
    int n;
    int msg;
  };
  const Case cases[] = {
      {0.0f, -kPi, kPi, kPi / 18.0f, 37, 0},      // open, 36 steps
      {-1.0f, -kPi, kPi, kPi / 18.0f, 36, 0},     // closed, 36 steps
      {0.0f, -kPi, kPi, kPi / 18.0f, 36, 688},    // open with the closed count
      {-1.0f, -kPi, kPi, kPi / 18.0f, 37, 689},   // closed with the open count
      {0.0f, 0.0f, 10.0f, 1.0f, 11, 0},
      {0.0f, 0.0f, 10.009f, 1.0f, 11, 0},         // within 0.01
      {0.0f, 0.0f, 10.02f, 1.0f, 11, 688},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> h = header(10, c.n, 3, 1, 4, 6 + c.n, 1);
    // The vector has exactly 6 + n values, so the parameter count is right in each case and what
    // remains to be judged is the range. For 11 points at step 1 the span should be 10: 10.009 is
    // off by 0.009 and passes, 10.02 is off by 0.02 and fails.
    std::vector<float> p = spline1(c.flag, c.lo, c.hi, c.step, c.n);
    LogCapture cap;
    int ierr = -1;
    // The call goes through the general type check rather than the spline check, which shows that
    // a header of form 10 has its spline ranges examined on this path too.
    cr::chk_rsr_type(h.data(), 7, p.data(), static_cast<int>(p.size()), 10, 12, 30, 9, 50, 49, 50, 49, "addrsr", false,
                     ierr);
    EXPECT_EQ(ierr, c.msg ? 1 : 0) << c.n << " " << c.hi;
    EXPECT_EQ(numbers(cap, "addrsr"), c.msg ? std::vector<int>{c.msg} : std::vector<int>{});
  }
}

// Atom indices must lie in 1..100 here, and index 100 itself is accepted. The bounds first and
// last are 1-based positions in the index list, not atom numbers.
TEST(ChkRsrIndatm, BothBoundsAreChecked) {
  struct Case {
    std::vector<int32_t> atoms;
    int first, last;
    bool fails;
    int named;  // the index the message names
  };
  const Case cases[] = {
      {{1, 2, 100}, 1, 3, false, 0},
      {{1, 0, 5}, 1, 3, true, 0},
      {{1, 2, 101}, 1, 3, true, 101},  // above the model's atoms
      {{0, 2, 3}, 2, 3, false, 0},     // only positions first..last count
      {{-4, 200, 3}, 1, 3, true, -4},  // the first bad one is named
  };
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    cr::chk_rsr_indatm(c.atoms.data(), 100, c.first, c.last, 12, "read_rs", ierr);
    EXPECT_EQ(ierr, c.fails ? 1 : 0);
    if (c.fails) {
      // An ASSERT rather than an EXPECT, because the next statement reads the first logged line
      // and needs it to exist.
      ASSERT_EQ(numbers(cap, "read_rs"), std::vector<int>{333});
      EXPECT_NE(squeezed(cap.lines()[0]).find("index " + std::to_string(c.named) + " of restraint 12"), std::string::npos)
          << cap.lines()[0];
    } else {
      EXPECT_TRUE(cap.lines().empty());
    }
  }
}

// The three numbers passed are the restraints, parameters and atom indices about to be added.
// Capacities start from minimum sizes, double when the need reaches them, and jump straight to the
// need when doubling is not enough.
TEST(ChkRsrSpace, CapacitiesDoubleWithTheirMinima) {
  rset s;
  cr::chk_rsr_space(s.rsr, 1, 5, 3);
  EXPECT_EQ(s.rsr.maxcsr, 2048);
  EXPECT_EQ(s.rsr.maxprmcsr, 8192);
  EXPECT_EQ(s.rsr.maxatmcsr, 8192);
  EXPECT_EQ(s.rsr.maxtcsr, 1);  // no header words counted yet
  // Looks at the array's own upper bound, so the test also proves that the storage grew and not
  // just the recorded capacity.
  EXPECT_EQ(s.rsr.pcsr.ub(), 8192);
  // The restraint test keeps one slot free: 2047 + 1 >= 2048 doubles.
  s.rsr.ncsr = 2047;
  // A marker in the first header word. The call below enlarges this array, and finding 42
  // afterwards shows that the contents were carried over.
  s.rsr.itcsr(1) = 42;
  s.rsr.ntcsr = 3000;
  s.rsr.narrays = 4;
  cr::chk_rsr_space(s.rsr, 1, 0, 0);
  EXPECT_EQ(s.rsr.maxcsr, 4096);
  EXPECT_EQ(s.rsr.maxtcsr, 3080);
  EXPECT_EQ(s.rsr.maxarrays, 10);
  EXPECT_EQ(s.rsr.maxprmcsr, 8192);
  EXPECT_EQ(s.rsr.itcsr(1), 42);
  // A need above twice the capacity is met exactly.
  s.rsr.nprmcsr = 8000;
  // 8000 in use plus 20000 wanted is 28000, more than twice the present 8192 (16384), so the
  // capacity becomes 28000 itself.
  cr::chk_rsr_space(s.rsr, 0, 20000, 0);
  EXPECT_EQ(s.rsr.maxprmcsr, 28000);
  // Nothing to do: nothing changes.
  cr::chk_rsr_space(s.rsr, 0, 0, 0);
  EXPECT_EQ(s.rsr.maxprmcsr, 28000);
  EXPECT_EQ(s.rsr.maxcsr, 4096);
}

// 453 reports an empty selection; having no restraints and no energy term switched on adds 454 and
// 455. The other three name pairs of terms that are on together: sphere with lennard 456, sphere
// with korvanel 457, lennard with korvanel 458, so with three terms on they appear together.
TEST(ChkRsr, EvaluationSetUpWarnings) {
  struct Case {
    int nrsr, npick;
    bool sphere, lennard, korvanel;
    std::vector<int> msgs;
  };
  const Case cases[] = {
      {5, 5, true, false, false, {}},
      {5, 0, false, false, true, {453}},
      {0, 0, false, false, false, {453, 454, 455}},
      {1, 1, true, true, false, {456}},
      {1, 1, true, false, true, {457}},
      {1, 1, false, true, true, {458}},
      {1, 1, true, true, true, {456, 457, 458}},
  };
  for (const Case& c : cases) {
    LogCapture cap;
    // Both routines log under the same caller name into one capture, so the expected list depends
    // on this order of calls. Neither returns an error flag; they just log.
    cr::chk_rsr(c.nrsr, c.npick, "energy");
    cr::chk_rsr_combination(c.sphere, c.lennard, c.korvanel, "energy");
    EXPECT_EQ(numbers(cap, "energy"), c.msgs);
  }
}

// Separates warnings from errors. A table with an unexpected number of proteins (386) or sequences
// (446) is logged but leaves the flag at 0, while a wrong bin count or an unknown restraint type
// sets it to 1. In the last case the table warning comes before the type error.
TEST(ChkRsrMdt, TablesAgainstRestraintTypes) {
  struct Case {
    int rsrtyp, nprot, nseq, nbins;
    std::vector<int> msgs;
    int ierr;
    const char* limit;
  };
  // ndihcls 4 (so 5 bins at most), 6 main-chain classes unless set below.
  const Case cases[] = {
      {1, 1, 1, 5, {}, 0, ""},
      {8, 1, 1, 6, {223}, 1, "NDIHC"},
      {9, 1, 1, 6, {}, 0, ""},
      {9, 1, 1, 5, {447}, 1, ""},
      {10, 2, 2, 999, {}, 0, ""},
      {0, 1, 1, 999, {235}, 1, ""},
      {25, 1, 1, 1, {235}, 1, ""},
      {3, 2, 1, 3, {386}, 0, ""},
      {3, 1, 3, 3, {446}, 0, ""},
      {0, 2, 1, 3, {386, 235}, 1, ""},
  };
  // Type 8 allows ndihcls + 1 = 5 bins, so 6 exceeds the limit. Type 9 wants as many bins as
  // main-chain classes: 6 passes and 5 gives 447. Type 10 accepts 999 bins, so its bin count is
  // not checked against these limits.
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    cr::chk_rsr_mdt(c.rsrtyp, c.nprot, c.nseq, c.nbins, 4, 6, "mkmdtr", 50, ierr);
    EXPECT_EQ(ierr, c.ierr) << c.rsrtyp << " " << c.nbins;
    EXPECT_EQ(numbers(cap, "mkmdtr"), c.msgs) << c.rsrtyp << " " << c.nbins;
    if (*c.limit) {
      EXPECT_NE(cap.joined().find(c.limit), std::string::npos);
    }
  }
  // A binormal table of 51 bins against 51 classes meets the limit of 50.
  LogCapture cap;
  int ierr = 0;
  // Bins and classes agree at 51, which rules out message 447 and leaves the size limit of 50 as
  // the reason for failing.
  cr::chk_rsr_mdt(9, 1, 1, 51, 4, 51, "mkmdtr", 50, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(numbers(cap, "mkmdtr"), std::vector<int>{223});
  EXPECT_NE(squeezed(cap.joined()).find("51 > 50 ( MRNGCORR)"), std::string::npos) << cap.joined();
}

// Modes whose distance is large compared with their deviations get wider deviations. The ratio r
// is the distance over the smaller deviation; above the limit of 40 both deviations are multiplied
// by r / 40. Here 10 / 0.1 = 100 gives 2.5, turning 0.1 and 1.0 into 0.25 and 2.5.
TEST(ChkRsrMean, DistantModesAreWidened) {
  kortest::LogSwitches switches;
  kor_log_set(1, 1);  // notes on
  rset s;
  // Two modes 10 apart with deviations 0.1 and 1.0: r = 100, factor 2.5.
  int r1 = s.add(header(4, 2, 1, 1, 2, 6, 1), {1, 2}, {0.5f, 0.5f, 3.0f, 13.0f, 0.1f, 1.0f});
  // Dihedral modes at -179 and 179 degrees are 2 degrees apart.
  const float d = kPi / 180.0f;
  // Guards the periodic distance. Across the 180 degree seam the modes are 0.035 radians apart, so
  // r is about 35 and nothing changes; a plain difference of 358 degrees would give r above 6000
  // and widen both.
  int r2 = s.add(header(4, 2, 3, 1, 4, 6, 1), {1, 2, 3, 4}, {0.5f, 0.5f, -179 * d, 179 * d, 0.001f, 0.001f});
  // A single Gaussian has no second mode to be distant from, so even its tiny deviation has to
  // stay as it is.
  int r3 = s.add(header(3, 1, 1, 1, 2, 2, 1), {1, 2}, {3.0f, 0.0001f});
  LogCapture cap;
  int ierr = -1;
  cr::chk_rsr_mean(s.rsr, r1, 40.0f, "mkdstr", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FLOAT_EQ(s.p(r1, 5), 0.25f);
  EXPECT_FLOAT_EQ(s.p(r1, 6), 2.5f);
  ASSERT_EQ(numbers(cap, "mkdstr"), std::vector<int>{644});
  // The row lists the two means, the old deviations, the ratio 100, the distance 10 and the new
  // deviations.
  EXPECT_NE(cap.joined().find("    1    3.000  13.000   0.100   1.000 100.000  10.000   0.250   2.500"), std::string::npos)
      << cap.joined();
  // Empties the capture so that the check for silence below covers just the second and third
  // restraints.
  cap.clear();
  cr::chk_rsr_mean(s.rsr, r2, 40.0f, "mkdstr", ierr);
  cr::chk_rsr_mean(s.rsr, r3, 40.0f, "mkdstr", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(cap.lines().empty()) << cap.joined();
  EXPECT_FLOAT_EQ(s.p(r2, 5), 0.001f);
  EXPECT_FLOAT_EQ(s.p(r3, 2), 0.0001f);
}

TEST(ChkRsrMean, LaterPairsSeeWidenedDeviations) {
  kortest::LogSwitches switches;
  kor_log_set(1, 1);  // notes on
  rset s;
  // Three modes take nine parameters: weights 1-3, means 4-6, deviations 7-9. The deviations are
  // equal at first, so any difference between them at the end comes from the order in which the
  // pairs are handled.
  int r = s.add(header(4, 3, 1, 1, 2, 9, 1), {1, 2}, {1, 1, 1, 0.0f, 10.0f, 20.0f, 0.1f, 0.1f, 0.1f});
  LogCapture cap;
  int ierr = -1;
  cr::chk_rsr_mean(s.rsr, r, 40.0f, "mkdstr", ierr);
  // (1,2): 0.1 -> 0.25 both; (1,3): r = 20 / 0.1 (mode 3) = 200 -> 0.25 * 5, 0.1 * 5;
  // (2,3): r = 10 / 0.5 = 20, left alone.
  EXPECT_FLOAT_EQ(s.p(r, 7), 1.25f);
  EXPECT_FLOAT_EQ(s.p(r, 8), 0.25f);
  EXPECT_FLOAT_EQ(s.p(r, 9), 0.5f);
  // Two notes for three pairs: one for each pair that was widened.
  EXPECT_EQ(numbers(cap, "mkdstr"), (std::vector<int>{644, 644}));
}

// The modes are those that were widened for feature 1 in the test above. With a feature type that
// cannot be classed as angle or distance the check stops before changing anything, so the
// deviation is still 0.1.
TEST(ChkRsrMean, AnUnknownUserFeatureEndsTheCheck) {
  rset s;
  int r = s.add(header(4, 2, 60, 1, 2, 6, 1), {1, 2}, {0.5f, 0.5f, 3.0f, 13.0f, 0.1f, 1.0f});
  LogCapture cap;
  int ierr = 0;
  cr::chk_rsr_mean(s.rsr, r, 40.0f, "mkdstr", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FLOAT_EQ(s.p(r, 5), 0.1f);
  EXPECT_NE(cap.joined().find("Feature type 60 out of range"), std::string::npos);
}

// For the two-mode form a negative weight or deviation is an error (448), while for the single
// Gaussian a negative deviation is a warning (750) that leaves the flag at 0. A weight of exactly
// 0 is allowed, and so is atom 50 in a model of 50 atoms.
TEST(ChkRsrConsistency, WeightsDeviationsAndAtoms) {
  rset s;
  // The restraints are numbered 1 to 5 in the order they are added, which is where the 5 in the
  // expected text \"( 5, 51)\" comes from; a restraint inserted before the last one would change
  // it.
  int ok = s.add(header(4, 2, 1, 1, 2, 6, 1), {1, 50}, {0.0f, 1.0f, 3.0f, 4.0f, 0.1f, 0.2f});
  int badw = s.add(header(4, 2, 1, 1, 2, 6, 1), {1, 2}, {1.0f, -0.1f, 3.0f, 4.0f, 0.1f, 0.2f});
  int badsd = s.add(header(4, 2, 1, 1, 2, 6, 1), {1, 2}, {1.0f, 0.1f, 3.0f, 4.0f, 0.1f, -0.2f});
  int gauss = s.add(header(3, 1, 1, 1, 2, 2, 1), {1, 2}, {3.0f, -0.5f});
  int atoms = s.add(header(3, 1, 1, 1, 2, 2, 1), {1, 51}, {3.0f, 0.5f});
  struct Case {
    int irsr;
    int ierr;
    std::vector<int> msgs;
    const char* text;
  };
  const Case cases[] = {
      {ok, 0, {}, ""},
      {badw, 1, {448}, "-0.1"},
      {badsd, 1, {448}, "-0.2"},
      {gauss, 0, {750}, "-0.5"},
      {atoms, 1, {299}, "( 5, 51)"},
  };
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    cr::chk_rsr_consistency(50, s.rsr, c.irsr, "mkdstr", ierr);
    EXPECT_EQ(ierr, c.ierr) << c.irsr;
    EXPECT_EQ(numbers(cap, "mkdstr"), c.msgs) << c.irsr;
    // An empty text is found in any string, so this line adds nothing to the passing case.
    EXPECT_NE(squeezed(cap.joined()).find(c.text), std::string::npos) << cap.joined();
  }
}

// Types 2 to 4 are angles, and 1 to 15 are known. For an unknown type the answer is also false, so
// a caller has to look at ierr to tell it from an ordinary distance.
TEST(Isangle, BuiltInFeaturesAndUserCodes) {
  LogCapture cap;
  for (int f = 1; f <= 15; ++f) {
    int ierr = -1;
    EXPECT_EQ(cr::isangle(f, ierr), f >= 2 && f <= 4) << f;
    EXPECT_EQ(ierr, 0);
  }
  EXPECT_TRUE(cap.lines().empty());
  int ierr = 0;
  EXPECT_FALSE(cr::isangle(16, ierr));
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("Feature type 16 out of range"), std::string::npos);
}

// An empty selection alone is a warning (449). The atom count is consulted after that: no atoms
// with nothing selected is an error (450), yet no atoms with a selection of 1 logs nothing.
TEST(ChkModel, SelectionAndAtoms) {
  struct Case {
    int nsel, natm, ierr;
    std::vector<int> msgs;
  };
  const Case cases[] = {{10, 100, 0, {}}, {0, 100, 0, {449}}, {0, 0, 1, {449, 450}}, {1, 0, 0, {}}};
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    cr::chk_model(c.nsel, c.natm, "pick", ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(numbers(cap, "pick"), c.msgs);
  }
}

// The step is passed by reference and corrected in place: 0 or 6 of 5 steps becomes 5 with a
// warning, and the flag stays 0. With an empty schedule the correction yields step 0, which is no
// usable step, so 452 follows and the flag is set.
TEST(ChkSchedule, StepOutOfRangeTakesTheLast) {
  struct Case {
    int istep, nsteps, ierr, after;
    std::vector<int> msgs;
  };
  const Case cases[] = {{3, 5, 0, 3, {}}, {0, 5, 0, 5, {451}}, {6, 5, 0, 5, {451}}, {1, 0, 1, 0, {451, 452}}};
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1, istep = c.istep;
    // istep is a copy because the routine writes to it and the table of cases is const.
    cr::chk_schedule(istep, c.nsteps, "sched", ierr);
    EXPECT_EQ(ierr, c.ierr);
    EXPECT_EQ(istep, c.after);
    EXPECT_EQ(numbers(cap, "sched"), c.msgs);
  }
}

TEST(ChkTemplateStruc, FirstMissingStructureOnly) {
  memory_alignment::alignment aln;
  memory_alignment::init_alignment(aln);
  // The number of entries has to be set before amaxalignment, which receives nothing but the
  // alignment, and before the entries are filled in.
  aln.nseq = 3;
  alloc_routines::amaxalignment(aln);
  const char* codes[] = {"1abc", "2def", "3ghi"};
  for (int i = 1; i <= 3; ++i) {
    aln.alnseq(i).code = codes[i - 1];
    aln.struc(i).present = i != 2;
  }
  LogCapture cap;
  int ierr = -1;
  cr::chk_template_struc(aln, 3, "transfer", ierr);
  EXPECT_EQ(ierr, 1);
  ASSERT_EQ(numbers(cap, "transfer"), std::vector<int>{282});
  EXPECT_NE(squeezed(cap.lines()[0]).find("entry 2 is not read; code: 2def"), std::string::npos) << cap.lines()[0];
  aln.struc(2).present = true;
  aln.struc(3).present = false;
  cap.clear();
  // With a count of 2 the third entry lies outside the checked range, so its missing structure
  // raises no error.
  cr::chk_template_struc(aln, 2, "transfer", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(cap.lines().empty());
  memory_alignment::dealloc_alignment(aln);
}

// ---- sequences and structures -------------------------------------------------

namespace {

// A libraries object with the installation's residue types.
using installed = kortest::ResidueTypes;

// The residues of the one-letter codes, one chain with the identifier.
void fill_sequence(memory_sequence::sequence& seq, const std::string& codes, const char* chain,
                   const memory_libraries::libraries& libs) {
  // The residue and segment counts go in before amaxsequence, which has just the sequence to size
  // its arrays from. A sequence can be filled again later with other codes, as the model
  // comparison test does.
  seq.nres = static_cast<int>(codes.size());
  seq.nseg = 1;
  alloc_routines::amaxsequence(seq);
  for (int i = 1; i <= seq.nres; ++i) seq.irestyp(i) = atom_residue_routines::ichr2int(codes[i - 1], libs);
  seq.segid(1).assign(chain);
  seq.iress1(1) = 1;
  seq.iress2(1) = seq.nres;
}

// An alignment of one entry (code 1abc, atom file 1abcA) with the aligned
// residues, and the residues read from its atom file (numbers from 10 on).
struct template_case {
  memory_alignment::alignment aln;
  memory_sequence::sequence pdb;
  memory_coordinates::coordinates cd;
  // Builds both sides that chk_sequence compares. The aligned string goes into the alignment entry
  // and the read string into a separate sequence with chain A; passing different strings creates
  // the mismatch under test.
  template_case(const std::string& aligned, const std::string& read, const memory_libraries::libraries& libs) {
    memory_alignment::init_alignment(aln);
    aln.nseq = 1;
    alloc_routines::amaxalignment(aln);
    fill_sequence(aln.seq(1), aligned, "", libs);
    aln.alnseq(1).code = "1abc";
    cstring_assign(aln.alnseq(1).atom_file, "1abcA");
    memory_sequence::init_sequence(pdb);
    fill_sequence(pdb, read, "A", libs);
    memory_coordinates::init_coordinates(cd);
    memory_coordinates::alloc_coordinates(cd, pdb.nres);
    // Residue i gets the number 9 + i, so number and position differ and a message that mixed them
    // up would be noticed: position 3 must be reported as \"12\".
    for (int i = 1; i <= pdb.nres; ++i) cd.resnum(i).assign(std::to_string(9 + i));
  }
  ~template_case() {
    memory_coordinates::dealloc_coordinates(cd);
    memory_sequence::dealloc_sequence(pdb);
    memory_alignment::dealloc_alignment(aln);
  }
  int check(const memory_libraries::libraries& libs) {
    int ierr = -1;
    check_routines::chk_sequence("pdb", 1, cd, pdb, ierr, aln, "read_template_structure", libs);
    return ierr;
  }
};

// Closing text shared by the mismatch and the length message. The tests compare the whole output,
// so spacing and line breaks count.
const char* const kAdvice =
    "\n  Please check your alignment file header to be sure you correctly specified\n"
    "  the starting and ending residue numbers and chains. The alignment sequence\n"
    "  must match that from the atom file exactly.\n"
    "\n  Another possibility is that some residues in the atom file are missing,\n"
    "  perhaps because they could not be resolved experimentally. (Note that Korvanel\n"
    "  reads only the ATOM and HETATM records in PDB, NOT the SEQRES records.)\n"
    "  In this case, simply replace the section of your alignment corresponding\n"
    "  to these missing residues with gaps.\n";

}  // namespace

// The mark x stands over position 3, and the match row has a blank there and stars elsewhere. The
// prefix holds the first seven letters of the caller's name, then the message number and E.
TEST(ChkSequence, FirstMismatchIsShownSideBySide) {
  installed lib;
  template_case t("ACDEFGHIK", "ACWEFGHIK", *lib.libs);
  LogCapture cap;
  EXPECT_EQ(t.check(*lib.libs), 1);
  const std::string want =
      "read_te_291E> Sequence difference between the alignment and the pdb file\n"
      "                  x  (mismatch at alignment position      3)\n"
      " Alignment      ACDEFGHIK\n"
      "       PDB      ACWEFGHIK\n"
      "     Match      ** ******\n"
      "  Alignment residue type    3 (D, ASP) does not match pdb\n"
      "  residue type   19 (W, TRP),\n"
      "  for align code 1abc (atom file 1abcA), pdb residue number \"12\", chain \"A\"\n" +
      std::string(kAdvice);
  EXPECT_EQ(cap.joined(), want);
}

TEST(ChkSequence, LengthsDifferCentresOnTheFirstPositionBeyond) {
  installed lib;
  // The first four residues agree, so the difference appears where the shorter sequence has ended:
  // at position 5 the PDB row has F and the alignment row nothing.
  template_case t("ACDE", "ACDEF", *lib.libs);
  LogCapture cap;
  EXPECT_EQ(t.check(*lib.libs), 1);
  const std::string want =
      "read_te_290E> Sequence lengths differ between the alignment and the pdb file:       4 and       5 "
      "residues, alignment entry       1, code: 1abc\n"
      "                                 x  (mismatch at alignment position      5)\n"
      " Alignment                   ACDE\n"
      "       PDB                   ACDEF\n"
      "     Match                   ****\n" +
      std::string(kAdvice);
  EXPECT_EQ(cap.joined(), want);
}

TEST(ChkSequence, UnknownAlignedResiduesMatchAnything) {
  installed lib;
  // The dots stand for unknown residues in the alignment and are set against two W in the atom
  // file; the three known residues match as usual.
  template_case t("A..DE", "AWWDE", *lib.libs);
  LogCapture cap;
  EXPECT_EQ(t.check(*lib.libs), 0);
  EXPECT_TRUE(cap.lines().empty()) << cap.joined();
}

TEST(ChkSequence, AMismatchFailsWithTheErrorLogSwitchedOff) {
  installed lib;
  template_case t("ACDE", "ACWE", *lib.libs);
  kortest::LogSwitches switches;
  kor_log_set(3, 0);  // errors off
  // Clears the slot first, so that an error left by an earlier test cannot be taken for the one
  // expected here.
  kor_error_clear();
  LogCapture cap;
  EXPECT_EQ(t.check(*lib.libs), 1);
  EXPECT_TRUE(cap.lines().empty()) << cap.joined();
  // The error returned has to be freed by the receiver, which g_error_free does below.
  GError* e = kor_error_get();
  ASSERT_NE(e, nullptr);  // the error slot holds the message all the same
  EXPECT_NE(std::string(e->message).find("Sequence difference"), std::string::npos);
  g_error_free(e);
}

TEST(ChkStructure, ExtraCAlphaAtomsOfOneResidue) {
  installed lib;
  memory_sequence::sequence seq;
  memory_sequence::init_sequence(seq);
  fill_sequence(seq, "AGG", "B", *lib.libs);
  memory_coordinates::coordinates cd;
  memory_coordinates::init_coordinates(cd);
  // Residue 1 has two C-alpha atoms, one with blanks around its name, residue 2 has one and
  // residue 3 has three. One message per atom beyond the first gives 1 + 0 + 2 = 3.
  const char* names[] = {"N", " CA ", "CB", "CA", "CA", "CA", "CA", "CA"};
  const int res[] = {1, 1, 1, 1, 2, 3, 3, 3};
  cd.natm = 8;
  cd.maxatm = 8;
  memory_coordinates::alloc_coordinates(cd, 3);
  for (int i = 1; i <= 8; ++i) {
    cd.atmnam(i).assign(names[i - 1]);
    cd.iresatm(i) = res[i - 1];
  }
  // Residues 2 and 3 share the number 5. Grouped by number they would have four C-alpha atoms and
  // three messages between them; grouped by residue index they have two.
  const char* numbers_[] = {"7", "5", "5"};  // equal numbers of different residues do not count
  for (int r = 1; r <= 3; ++r) cd.resnum(r).assign(numbers_[r - 1]);
  LogCapture cap;
  check_routines::chk_structure("model.pdb", cd, seq);
  ASSERT_EQ(numbers(cap, "chk_structure"), (std::vector<int>{686, 686, 686}));
  EXPECT_NE(squeezed(cap.lines()[0]).find("Residue 7:B has more than one C-alpha atom; file: model.pdb"),
            std::string::npos)
      << cap.lines()[0];
  EXPECT_NE(squeezed(cap.lines()[2]).find("Residue 5:B"), std::string::npos) << cap.lines()[2];
  memory_coordinates::dealloc_coordinates(cd);
  memory_sequence::dealloc_sequence(seq);
}

// Differing residue types are warnings that leave the flag at 0: D/W, F/Y and H/W at positions 3,
// 5 and 7 give three messages. Differing lengths are an error.
TEST(ChkAlnModel, LengthsAndResidueTypes) {
  installed lib;
  memory_sequence::sequence mdl, ent;
  memory_sequence::init_sequence(mdl);
  memory_sequence::init_sequence(ent);
  fill_sequence(mdl, "ACDEFGH", "A", *lib.libs);
  fill_sequence(ent, "ACWEYGW", "", *lib.libs);
  LogCapture cap;
  int ierr = -1;
  check_routines::chk_aln_model(mdl, ent, *lib.libs, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(numbers(cap, "chk_aln_model"), (std::vector<int>{339, 339, 339}));
  EXPECT_NE(squeezed(cap.lines()[0]).find("position 3; model: 3 D; alignment entry: 19 W"), std::string::npos)
      << cap.lines()[0];
  cap.clear();
  // One residue shorter than the model's seven, with the same residues up to there, so 340 is the
  // sole message and comes from the length.
  fill_sequence(ent, "ACDEFG", "", *lib.libs);
  check_routines::chk_aln_model(mdl, ent, *lib.libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(numbers(cap, "chk_aln_model"), std::vector<int>{340});
  memory_sequence::dealloc_sequence(mdl);
  memory_sequence::dealloc_sequence(ent);
}
