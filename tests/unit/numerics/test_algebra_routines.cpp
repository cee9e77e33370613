// Scalar, distance, transform and small-matrix routines of algebra_routines:
// undefined markers, angle wrapping, guarded division, RMS figures,
// centroids, transforms and rotations, element-wise matrix operations.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "exported/include/ftext.h"
#include "routines/numerics/algebra_routines.h"
#include "test_support.h"

using namespace algebra_routines;
using kortest::LogCapture;

namespace {

// These tests call the free functions of algebra_routines on small literal inputs and compare the
// results, exactly where float arithmetic allows it and with a tolerance where sines, cosines or
// roundings enter. Matrices are stored column by column, packed points as x, y, z triples, and
// atom lists count from 1. Failures show up in two ways: through a status argument plus a message
// that LogCapture collects, or through the end of the process, which the death tests watch from a
// parent process. No data passes between tests, but inside a test later checks often start from
// arrays that earlier calls have changed, so the order of calls matters.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Looks for the text anywhere in the joined messages, so a routine's name is enough and the
// wording of its message may change.
bool logged(const LogCapture& cap, const std::string& what) { return cap.joined().find(what) != std::string::npos; }

// Death tests match patterns against the standard error of the child process, so the log has to be
// sent there to be seen.
void to_stderr(void*, const char* t) { std::fprintf(stderr, "[%s]\n", t); }

}  // namespace

// ---- Undefined values and zero tests -----------------------------------

TEST(UndefinedValues, MarkersAreRecognisedExactly) {
  // The near misses show that the comparison is exact: -999.0001f and 9999.8f are separate floats
  // from the markers and count as defined. NaN equals no marker, so it counts as defined too.
  struct Case {
    float x;
    bool undefined;
  } cases[] = {{9999.9f, true}, {9999.0f, true}, {-999.0f, true}, {-999.0001f, false},
               {9999.8f, false}, {0.0f, false},  {kNaN, false}};
  for (auto c : cases) {
    EXPECT_EQ(undefined_r(c.x), c.undefined) << c.x;
    EXPECT_EQ(defined_r(c.x), !c.undefined) << c.x;
  }
  // Floats near 9999.9 lie 1/1024 apart, so the decimal 9999.9 is stored as 9999 + 922/1024 =
  // 9999.900390625. Data must hold exactly these bits to be taken as undefined.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(9999.9f), std::bit_cast<std::uint32_t>(9999.900390625f));
  // The integer test is sign-sensitive: -999 is a marker and 999 is ordinary data.
  EXPECT_TRUE(undefined_i(-999));
  EXPECT_FALSE(undefined_i(999));
  EXPECT_TRUE(defined_i(0));
}

TEST(UndefinedValues, EveryTestingRoutineProducesTheCanonicalMarker) {
  // 9999.0 and 9999.9 come back as -999.0, never as themselves.
  EXPECT_EQ(degrees(9999.0f), -999.0f);
  // The forms that do not wrap their result test for the markers as well; without that, 9999.9
  // would be scaled like a real angle.
  EXPECT_EQ(degrees2(9999.9f), -999.0f);
  EXPECT_EQ(radians(9999.9f), -999.0f);
  EXPECT_EQ(radians2(9999.9f), -999.0f);
  EXPECT_EQ(angdeg(-999.0f), -999.0f);
  EXPECT_EQ(angrad(9999.0f), -999.0f);
  EXPECT_EQ(joules(9999.0f), -999.0f);
  // One undefined operand is enough, in either position, to make a difference undefined.
  EXPECT_EQ(diffdeg(10.0f, -999.0f), -999.0f);
  EXPECT_EQ(diffdeg(9999.9f, 10.0f), -999.0f);
  EXPECT_EQ(diffrad(1.0f, 9999.0f), -999.0f);
  EXPECT_EQ(diff(9999.0f, 1.0f), -999.0f);
  EXPECT_EQ(diff(1.0f, -999.0f), -999.0f);
  // diffrad2 makes no test and computes with the marker as a number.
  EXPECT_EQ(diffrad2(-999.0f, 0.0f), diffrad2(std::fmod(-999.0f, two_pi_r), 0.0f));
  // Taking 158 whole turns from -999 leaves about -6.26 radians, so the marker is lost in the
  // result. A caller of diffrad2 has to test its arguments beforehand.
  EXPECT_NE(diffrad2(-999.0f, 0.0f), -999.0f);
}

TEST(ZeroTests, ThresholdIsOneUlpBelowTheNearestFloatTo1point2em6) {
  // The threshold's last hexadecimal digit is F, one step below the float nearest to 1.2e-6, so
  // writing the decimal literal in its place would change which values count as zero.
  const float nearest = 1.2e-6f;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(zero_threshold), 0x35A10FAFu);
  EXPECT_EQ(std::nextafter(zero_threshold, 1.0f), nearest);
  // The nearest float lies just above the threshold and is non-zero with either sign, so it is the
  // magnitude that is compared.
  EXPECT_FALSE(zero_r(nearest));
  EXPECT_TRUE(not_zero_r(nearest));
  EXPECT_FALSE(zero_r(-nearest));
  EXPECT_TRUE(zero_r(1.0e-6f));
  EXPECT_TRUE(zero_r(std::nextafter(zero_threshold, 0.0f)));
  // The comparison is strict: the threshold itself is not zero, while the next float below it is.
  EXPECT_FALSE(zero_r(zero_threshold));
  // A value that is not a number is neither zero nor non-zero.
  EXPECT_FALSE(zero_r(kNaN));
  // With NaN both tests are false, so not_zero_r(x) cannot be replaced by !zero_r(x).
  EXPECT_FALSE(not_zero_r(kNaN));
  EXPECT_TRUE(zero_i(0));
  EXPECT_TRUE(not_zero_i(-3));
  // Equality has no tolerance; two neighbouring floats are already different.
  EXPECT_TRUE(equal(0.1f, 0.1f));
  EXPECT_FALSE(equal(0.1f, std::nextafter(0.1f, 1.0f)));
}

// ---- Angles --------------------------------------------------------------

TEST(Angles, WrappingIntoTheClosedInterval) {
  // Both ends of the interval are kept, so 180 and -180 stay distinct. Larger angles lose as many
  // turns as needed: 725 - 720 = 5, and 540 - 360 = 180, which stays at the upper end.
  struct Case {
    float in, out;
  } deg[] = {{180.0f, 180.0f}, {-180.0f, -180.0f}, {190.0f, -170.0f}, {-190.0f, 170.0f}, {360.0f, 0.0f},
             {540.0f, 180.0f}, {-540.0f, -180.0f}, {725.0f, 5.0f},    {-725.0f, -5.0f},  {0.0f, 0.0f}};
  for (auto c : deg) EXPECT_EQ(angdeg(c.in), c.out) << c.in;
  EXPECT_EQ(angrad(pi_r), pi_r);
  EXPECT_EQ(angrad(-pi_r), -pi_r);
  // Three times pi_r is rounded, so the wrapped value may land at either end of the interval; the
  // absolute value accepts both.
  EXPECT_NEAR(std::fabs(angrad(3.0f * pi_r)), pi_r, 1e-6f);
  EXPECT_EQ(radians(180.0f), pi_r);
  // Here too the rounded product may fall just past 180 and wrap to the negative end, hence the
  // absolute value.
  EXPECT_NEAR(std::fabs(degrees(pi_r)), 180.0f, 1e-4f);
  EXPECT_EQ(degrees2(2.0f * pi_r), 2.0f * pi_r * 57.29578f);  // not wrapped
  EXPECT_EQ(radians2(540.0f), 540.0f * 0.017453292f);
  // 1.5 pi is 270 degrees, which wraps to 270 - 360 = -90.
  EXPECT_NEAR(degrees(1.5f * pi_r), -90.0f, 1e-4f);
}

TEST(Angles, WrappedDifferences) {
  // The result is first minus second: 170 + 170 = 340, and 340 - 360 = -20.
  EXPECT_EQ(diffdeg(170.0f, -170.0f), -20.0f);
  EXPECT_EQ(diffdeg(-170.0f, 170.0f), 20.0f);
  // The raw difference is -600 and one added turn gives -240, still outside -180 to 180. The short
  // way round is therefore assured just for arguments that are already wrapped.
  EXPECT_EQ(diffdeg(-300.0f, 300.0f), -240.0f);  // the correction is made once
  EXPECT_EQ(diffdeg(180.0f, -180.0f), 0.0f);
  // diff is a plain subtraction with the marker test; it does not treat its arguments as angles.
  EXPECT_EQ(diff(350.0f, 10.0f), 340.0f);
  // The raw difference of 6 exceeds pi, so one turn comes off and about -0.28 remains.
  EXPECT_FLOAT_EQ(diffrad(3.0f, -3.0f), 6.0f - two_pi_r);
  EXPECT_EQ(diffrad(3.0f, -3.0f), diffrad2(3.0f, -3.0f));
  EXPECT_EQ(joules(2.0f), 2.0f * 4.1868f);
}

// ---- Guarded division ----------------------------------------------------

TEST(GuardedDivision, SmallDivisorsAreRaisedWithTheirSign) {
  // A zero divisor becomes +1.0e-15, and a tiny negative one becomes -1.0e-15, so a later quotient
  // keeps its sign.
  EXPECT_EQ(divide3(0.0f), 1.0e-15f);
  EXPECT_EQ(divide3(-1.0e-20f), -1.0e-15f);
  EXPECT_EQ(divide3(-2.0f), -2.0f);
  EXPECT_EQ(divide3(1.0e-15f), 1.0e-15f);
  // The limit itself passes unchanged, while the float just below it is raised to the limit.
  EXPECT_EQ(divide3(std::nextafter(1.0e-15f, 0.0f)), 1.0e-15f);
  // divide2 returns the quotient, and for a divisor below the limit it gives 0 instead of the huge
  // value that a raised divisor would produce.
  EXPECT_EQ(divide2(1.0f, 0.0f), 0.0f);
  EXPECT_EQ(divide2(1.0f, 1.0e-16f), 0.0f);
  EXPECT_EQ(divide2(3.0f, 2.0f), 1.5f);
  // A divisor whose magnitude equals the limit is still divided by, with its sign.
  EXPECT_EQ(divide2(1.0f, -1.0e-15f), 1.0f / -1.0e-15f);
}

TEST(GuardedDivision, DivideReportsAndClearsItsFlag) {
  LogCapture cap;
  // A start value that is neither 0 nor 1 proves that the routine writes the flag in both
  // outcomes.
  int ierr = 7;
  EXPECT_EQ(divide(0.0f, ierr), 1.0e-15f);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(logged(cap, "divide"));
  // Without this the message of the first call would still be there when the second call is
  // checked for silence.
  cap.clear();
  EXPECT_EQ(divide(2.0f, ierr), 2.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_TRUE(cap.lines().empty());
}

// ---- Distances and RMS ---------------------------------------------------

TEST(Distances, PointToPoint) {
  // The coordinate differences are 1, 2 and 2, so the squares add up to 9 and the root is exact in
  // float.
  EXPECT_EQ(dist1(0, 0, 0, 1, 2, 2), 3.0f);
  EXPECT_EQ(dist1sq(0, 0, 0, 1, 2, 2), 9.0f);
  float a[3] = {1, 2, 2}, b[3] = {0, 0, 0};
  EXPECT_EQ(dist2(a, b), 3.0f);
  EXPECT_EQ(dist2sq(a, b), 9.0f);
}

namespace {
// Three atoms of set 2 at distances 1, 2 and 10 (along x) from set 1.
struct ThreeAtoms {
  // y and z agree between the sets, so each distance is just the difference in x. The squares 1, 4
  // and 100 are the terms behind the expected values in the test that follows.
  float x1[3] = {0, 5, -3}, y1[3] = {1, 1, 1}, z1[3] = {2, 0, 4};
  float x2[3] = {1, 7, 7}, y2[3] = {1, 1, 1}, z2[3] = {2, 0, 4};
};
}  // namespace

TEST(Rms, CutOffsCountAtomsAtOrWithinTheCutOff) {
  ThreeAtoms s;
  int count = -1;
  // The atoms at distances 1 and 2 count, the second lying exactly on the cut-off, and (1 + 4) / 2
  // = 2.5.
  EXPECT_EQ(rmsq4(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 3, 2.0f, count), std::sqrt(2.5f));
  EXPECT_EQ(count, 2);
  // The sign of the cut-off has no effect here, unlike in drmsq3, where a negative cut-off selects
  // nothing.
  EXPECT_EQ(rmsq4(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 3, -2.0f, count), std::sqrt(2.5f));
  EXPECT_EQ(count, 2);
  // With no atom in range the result is 0 and not a division by a zero count.
  EXPECT_EQ(rmsq4(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 3, 0.5f, count), 0.0f);
  EXPECT_EQ(count, 0);
  // The list names atoms 3 and 1, so atom 2 is left out although it lies within the cut-off: (100
  // + 1) / 2 = 50.5.
  const int list[2] = {3, 1};
  EXPECT_EQ(rmsq7(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 3, list, 2, 10.0f, count), std::sqrt(50.5f));
  EXPECT_EQ(count, 2);
  // rmsq6 returns the largest of the three distances, not a mean.
  EXPECT_EQ(rmsq6(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 3), 10.0f);
  EXPECT_EQ(rmsq3(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 3), std::sqrt(105.0f / 3.0f));
  EXPECT_EQ(rmsq3(s.x1, s.y1, s.z1, s.x2, s.y2, s.z2, 0), 0.0f);
}

TEST(Rms, ShiftsSpreadsAndPackedSets) {
  float x1[4] = {1, 2, 3, 4}, y1[4] = {0, 0, 0, 0}, z1[4] = {5, 5, 5, 5};
  float x2[4] = {2, 3, 4, 5};
  EXPECT_EQ(rmsq3(x1, y1, z1, x1, y1, z1, 4), 0.0f);
  EXPECT_EQ(rmsq3(x1, y1, z1, x2, y1, z1, 4), 1.0f);
  EXPECT_EQ(rmsq1(x1, x2, 4), 1.0f);
  EXPECT_EQ(rmsq1(x1, x2, 0), 0.0f);
  // The mean is 2, so the deviations are -1, 0 and 1. A divisor of n also keeps the single-value
  // case below defined, where n - 1 would be 0.
  float v[3] = {1, 2, 3};
  EXPECT_EQ(rmsq5(v, 3), std::sqrt((1.0f + 0.0f + 1.0f) / 3.0f));  // divisor n, not n - 1
  EXPECT_EQ(rmsq5(v, 1), 0.0f);
  EXPECT_EQ(rmsq5(v, 0), 0.0f);
  // Two packed points, each 1 apart in z: (1 + 1) / 2 = 1. The divisor is the number of points,
  // not the number of coordinates.
  float a[6] = {0, 0, 0, 1, 1, 1}, b[6] = {0, 0, 1, 1, 1, 2};
  EXPECT_EQ(rmsq2(a, b, 2), 1.0f);
  EXPECT_EQ(rmsq6(x1, y1, z1, x1, y1, z1, 0), 0.0f);
}

TEST(Centroids, AveragesAndCentringInPlaceOrIntoACopy) {
  // The sums are 9, 6 and -6, so the centroid is (3, 2, -2), a set of values that float holds
  // exactly.
  float x[3] = {1, 2, 6}, y[3] = {0, 3, 3}, z[3] = {-1, -1, -4};
  float c[3] = {9, 9, 9};
  EXPECT_EQ(aver1(x, 3), 3.0f);
  EXPECT_EQ(aver1(x, 0), 0.0f);
  aver3(x, y, z, 3, c);
  EXPECT_EQ(c[0], 3.0f);
  EXPECT_EQ(c[1], 2.0f);
  EXPECT_EQ(c[2], -2.0f);
  float packed[9] = {1, 0, -1, 2, 3, -1, 6, 3, -4};
  float pc[3];
  aver2(packed, 3, pc);
  EXPECT_EQ(pc[0], 3.0f);
  EXPECT_EQ(pc[2], -2.0f);
  // pc still holds the previous centroid, so the zeros prove that an empty set overwrites the
  // output.
  aver2(packed, 0, pc);
  EXPECT_EQ(pc[0], 0.0f);
  EXPECT_EQ(pc[1], 0.0f);
  EXPECT_EQ(pc[2], 0.0f);

  // Points 3 and 1 give (6 + 1) / 2, (3 + 0) / 2 and (-4 - 1) / 2; the divisor is the list length,
  // not the number of atoms.
  const int list[2] = {3, 1};
  float cx, cy, cz;
  aver4(x, y, z, 3, list, 2, cx, cy, cz);
  EXPECT_EQ(cx, 3.5f);
  EXPECT_EQ(cy, 1.5f);
  EXPECT_EQ(cz, -2.5f);
  aver4(x, y, z, 3, list, 0, cx, cy, cz);  // an empty list gives zeros, not NaN
  EXPECT_EQ(cx, 0.0f);
  EXPECT_EQ(cy, 0.0f);
  EXPECT_EQ(cz, 0.0f);

  float xc[3], yc[3], zc[3];
  // The copying form has to run before centr3, which shifts x, y and z themselves and would change
  // what is tested here.
  centr4(x, y, z, xc, yc, zc, 3, c);
  EXPECT_EQ(x[0], 1.0f);  // input unchanged
  EXPECT_EQ(xc[0], -2.0f);
  EXPECT_EQ(zc[2], -2.0f);
  // From here on the arrays are centred: x is now -2, -1, 3.
  centr3(x, y, z, 3, c);
  EXPECT_EQ(x[2], 3.0f);
  EXPECT_EQ(y[0], -2.0f);
  EXPECT_EQ(c[1], 2.0f);
  float c1 = 5;
  // No elements means a mean of 0 and an untouched array, so x[2] keeps the value left by centr3.
  centr1(x, 0, c1);
  EXPECT_EQ(c1, 0.0f);
  EXPECT_EQ(x[2], 3.0f);
  // The points are already centred, so the centroid found now is zero.
  centr5(x, y, z, 3, cx, cy, cz);
  EXPECT_EQ(cx, 0.0f);
  centr2(packed, 3, pc);
  EXPECT_EQ(packed[0], -2.0f);
  EXPECT_EQ(packed[8], -2.0f);
}

TEST(DistanceMatrixRms, PairsDivisorsAndTheFewPointWarning) {
  // Moving the third point from y = 4 to y = 5 changes two of the three pair distances and leaves
  // the pair of points 1 and 2 alone.
  float x1[3] = {0, 3, 0}, y1[3] = {0, 0, 4}, z1[3] = {0, 0, 0};
  float x2[3] = {0, 3, 0}, y2[3] = {0, 0, 5}, z2[3] = {0, 0, 0};
  // Distances 3, 4, 5 against 3, 5, sqrt(34): differences 0, -1, 5 - sqrt(34).
  const float e3 = 5.0f - std::sqrt(34.0f);
  EXPECT_EQ(drmsq1(x1, y1, z1, x1, y1, z1, 3), 0.0f);
  // Three points form 3 pairs, and the divisor is that number, not the number of points.
  EXPECT_EQ(drmsq1(x1, y1, z1, x2, y2, z2, 3), std::sqrt((0.0f + 1.0f + e3 * e3) / 3.0f));
  EXPECT_EQ(drmsq1(x1, y1, z1, x2, y2, z2, 2), 0.0f);  // one pair, divisor 1
  int count = 42;
  EXPECT_EQ(drmsq3(x1, y1, z1, x2, y2, z2, 3, 1.0f, count), drmsq1(x1, y1, z1, x2, y2, z2, 3));
  EXPECT_EQ(count, 3);
  // The cut-off applies to the size of the difference between the two distances: 1 is dropped,
  // while 0 and about 0.83 stay, so the divisor falls to 2. At a cut-off of 1.0 the first of these
  // was still included.
  EXPECT_EQ(drmsq3(x1, y1, z1, x2, y2, z2, 3, 0.9f, count), std::sqrt((0.0f + e3 * e3) / 2.0f));
  EXPECT_EQ(count, 2);
  // No magnitude is at or below a negative cut-off, so even the pair with difference 0 is dropped
  // and the result is 0.
  EXPECT_EQ(drmsq3(x1, y1, z1, x2, y2, z2, 3, -1.0f, count), 0.0f);
  EXPECT_EQ(count, 0);
  float a[9] = {0, 0, 0, 3, 0, 0, 0, 4, 0}, b[9] = {0, 0, 0, 3, 0, 0, 0, 5, 0};
  EXPECT_EQ(drmsq2(a, b, 3), drmsq1(x1, y1, z1, x2, y2, z2, 3));

  LogCapture cap;
  // A new start value shows that drmsq3 leaves the count alone when it gives up early; a caller
  // must test for the negative result before using the count.
  count = 42;
  EXPECT_EQ(drmsq1(x1, y1, z1, x2, y2, z2, 1), -1.0f);
  EXPECT_EQ(drmsq3(x1, y1, z1, x2, y2, z2, 1, 1.0f, count), -1.0f);
  EXPECT_EQ(count, 42);
  // This has to be an ASSERT, because the following checks index into the captured lines.
  ASSERT_EQ(cap.lines().size(), 2u);
  EXPECT_EQ(cap.lines()[0], "drmsq1__W> n<2");
  EXPECT_EQ(cap.lines()[1], "drmsq3__W> n<2");
}

namespace {
// Runs in the child process of the death test. With one point the packed form asserts, where
// drmsq1 and drmsq3 warn and return -1.
void packed_drms_of_one_point() {
  kor_log_function_set(to_stderr, nullptr, nullptr);
  float a[3] = {0, 0, 0};
  drmsq2(a, a, 1);
}
}  // namespace

TEST(DistanceMatrixRmsDeathTest, PackedFormAssertsTwoPoints) {
  EXPECT_EXIT(packed_drms_of_one_point(), testing::ExitedWithCode(1), "assertion n >= 2 failed in algebra_routines");
}

// ---- Transforms and rotations --------------------------------------------

TEST(Transforms, MatrixFirstThenTranslation) {
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, v[3] = {1, 2, 3}, zero[3] = {0, 0, 0};
  float x[1] = {0}, y[1] = {0}, z[1] = {0};
  trnsf1(x, y, z, 1, id, v);
  EXPECT_EQ(x[0], 1.0f);
  EXPECT_EQ(y[0], 2.0f);
  EXPECT_EQ(z[0], 3.0f);

  const float axis[3] = {0, 0, 1};
  float r[9];
  // A quarter turn about z carries (1, 0) to (0, 1). The cosine of the rounded angle is not
  // exactly 0, hence the tolerances.
  scr2mat(axis, pi_r / 2.0f, r);
  float px[2] = {1, 5}, py[2] = {0, 0}, pz[2] = {0, 0};
  trnsf1(px, py, pz, 2, r, zero);
  EXPECT_NEAR(px[0], 0.0f, 1e-7f);
  EXPECT_NEAR(py[0], 1.0f, 1e-7f);
  // A general matrix: each component from the old x, y, z, summed in order.
  const float t[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};  // rows (1 2 3) (4 5 6) (7 8 9)
  // The first row gives 1 + 2 + 6 = 9, plus the shift of 1. If the new x were stored before y is
  // formed, the second row would start from 10 instead of 1 and the result would be 59, not 23.
  float q[3] = {1, 1, 2};
  trnsf2(q, 1, t, v);
  EXPECT_EQ(q[0], 1 + 2 + 6 + 1.0f);
  EXPECT_EQ(q[1], 4 + 5 + 12 + 2.0f);
  EXPECT_EQ(q[2], 7 + 8 + 18 + 3.0f);
  float ix[1] = {1}, iy[1] = {1}, iz[1] = {2}, ox[1], oy[1], oz[1];
  // The copying form leaves its input alone, so the same point can be rotated in place afterwards.
  trnsf3(ix, iy, iz, ox, oy, oz, 1, t, zero);
  EXPECT_EQ(ix[0], 1.0f);
  EXPECT_EQ(ox[0], 9.0f);
  EXPECT_EQ(oz[0], 33.0f);
  rotat1(ix, iy, iz, 1, t);
  EXPECT_EQ(iy[0], 21.0f);
}

TEST(Transforms, UndefinedXStaysOnlyXIsTested) {
  // The columns (0, 1, 0) and (-1, 0, 0) map x to -y and y to x, a turn of +90 degrees about z.
  const float r[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1}, v[3] = {1, 1, 1};
  float x[2] = {-999.0f, 5.0f}, y[2] = {5.0f, -999.0f}, z[2] = {5.0f, 5.0f};
  // The first point is skipped as a whole because of its x, though its y and z are ordinary
  // numbers.
  trnsf1_undf(x, y, z, 2, r, v);
  EXPECT_EQ(x[0], -999.0f);
  EXPECT_EQ(y[0], 5.0f);
  EXPECT_EQ(z[0], 5.0f);
  EXPECT_EQ(x[1], 999.0f + 1.0f);  // the y marker treated as a number
  EXPECT_EQ(y[1], 6.0f);
}

TEST(Transforms, ListedAtomsOnlyAndListedTwiceMovesTwice) {
  float x[3] = {0, 0, 0}, y[3] = {0, 0, 0}, z[3] = {0, 0, 0};
  // Atom 2 occurs twice. The routines walk through the list without removing duplicates, so
  // callers must do that if an atom is to move once.
  const int list[3] = {2, 3, 2};
  // A list length of 0 moves nothing; it does not stand for all atoms.
  trans3(x, y, z, 3, 1, 2, 3, list, 0);
  EXPECT_EQ(x[1], 0.0f);
  trans3(x, y, z, 3, 1, 2, 3, list, 3);
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_EQ(x[1], 2.0f);
  EXPECT_EQ(z[2], 3.0f);
  const float r[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // +90 degrees about z
  // With a list length of 1 only atom 2 turns: (2, 4, 6) becomes (-4, 2, 6), while atom 3 keeps
  // its shifted position.
  rotate_selection(x, y, z, 3, list, 1, r);
  EXPECT_EQ(x[1], -4.0f);
  EXPECT_EQ(y[1], 2.0f);
  EXPECT_EQ(x[2], 1.0f);
  trans1(x, y, z, 3, 1, 0, 0);
  EXPECT_EQ(x[0], 1.0f);
  float p[6] = {0, 0, 0, 1, 1, 1};
  const float d[3] = {1, 2, 3};
  trans2(p, 2, d);
  EXPECT_EQ(p[5], 4.0f);
}

TEST(Rotations, AxisAngleMatrices) {
  const float ux[3] = {1, 0, 0};
  float r[9], s[9];
  scr2mat(ux, 0.0f, r);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(r[k], (k % 4 == 0) ? 1.0f : 0.0f) << k;
  // A half turn about x should be diag(1, -1, -1). Element 5 is a sine of the rounded pi, so it is
  // merely close to 0.
  scr2mat(ux, pi_r, r);
  EXPECT_EQ(r[0], 1.0f);
  EXPECT_NEAR(r[4], -1.0f, 1e-7f);
  EXPECT_NEAR(r[8], -1.0f, 1e-7f);
  EXPECT_NEAR(r[5], 0.0f, 1e-6f);
  // rotmat gives the same matrix within the last bit.
  const float u[3] = {0.48f, 0.6f, 0.64f};
  // The axis has unit length: 0.2304 + 0.36 + 0.4096 = 1. Neither routine is tried here with
  // another length.
  scr2mat(u, 1.1f, r);
  rotmat(u, 1.1f, s);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], s[k], 2e-7f) << k;
}

TEST(Rotations, AtomsAboutAnAxisAndTheCallersAxis) {
  float x[1] = {1}, y[1] = {0}, z[1] = {0};
  // The axis has length 2, yet the point keeps its distance from the origin, so the length is
  // divided out before the rotation.
  scrot1(x, y, z, 1, 0, 0, 2, pi_r / 2.0f);
  EXPECT_NEAR(x[0], 0.0f, 1e-7f);
  EXPECT_NEAR(y[0], 1.0f, 1e-7f);
  // The axis is held in variables because scrot3 writes the normalised components back to its
  // caller.
  float ax = 0, ay = 0, az = 2;
  float x3[2] = {1, 7}, y3[2] = {0, 7}, z3[2] = {0, 7};
  const int list[1] = {1};
  scrot3(x3, y3, z3, 2, ax, ay, az, pi_r / 2.0f, list, 1);
  EXPECT_NEAR(x3[0], 0.0f, 1e-7f);
  EXPECT_NEAR(y3[0], 1.0f, 1e-7f);
  EXPECT_EQ(x3[1], 7.0f);
  EXPECT_EQ(az, 1.0f);  // normalised in place

  // The Rodrigues form agrees with the matrix; a non-unit axis distorts.
  const float u[3] = {0.48f, 0.6f, 0.64f}, zero[3] = {0, 0, 0};
  float r[9];
  scr2mat(u, 0.7f, r);
  float p[3] = {1.5f, -2.0f, 0.25f}, q[3], m[3] = {1.5f, -2.0f, 0.25f};
  // scrot2 writes to a separate output array, so p can be compared with the copy m that the matrix
  // turns in place.
  scrot2(p, q, 1, u, 0.7f);
  trnsf2(m, 1, r, zero);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(q[k], m[k], 1e-6f);
  const float long_axis[3] = {0, 0, 2};
  float p2[3] = {1, 0, 0}, q2[3];
  // An axis of length 2 is used as it is: the cross product term doubles and (1, 0, 0) ends up
  // about 2 long. Callers of scrot2 have to normalise first.
  scrot2(p2, q2, 1, long_axis, pi_r / 2.0f);
  EXPECT_GT(std::fabs(std::sqrt(q2[0] * q2[0] + q2[1] * q2[1] + q2[2] * q2[2]) - 1.0f), 0.5f);
}

TEST(Rotations, ShortAxisIsReportedByTheStatusForms) {
  LogCapture cap;
  int ierr = 0;
  float x[1] = {1}, y[1] = {2}, z[1] = {3};
  scrot1(x, y, z, 1, 0, 0, 0, 1.0f, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(x[0], 1.0f);
  // A non-zero axis can also be too short. On failure it is not rescaled and the coordinates stay
  // as they were.
  float ax = 1e-9f, ay = 0, az = 0;
  const int list[1] = {1};
  scrot3(x, y, z, 1, ax, ay, az, 1.0f, list, 1, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(ax, 1e-9f);
  EXPECT_EQ(y[0], 2.0f);
  // A NaN length compares false with any limit, so a simple test for a length below the limit
  // would let it through; it has to be reported like a short vector.
  float nx = kNaN, ny = 0, nz = 0;
  norml1(nx, ny, nz, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(logged(cap, "norml1"));
  float gx = 0, gy = 3, gz = 4;
  norml1(gx, gy, gz, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(gy, 0.6f);
  // The failed calls left the point at (1, 2, 3), so a half turn about z brings x to -1.
  scrot1(x, y, z, 1, 0, 0, 5, pi_r, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(x[0], -1.0f, 1e-6f);
}

namespace {
// The form without a status argument ends the process, and a length of 9.0e-9 is already too short
// for it.
void normalise_short_vector() {
  kor_log_function_set(to_stderr, nullptr, nullptr);
  float x = 0, y = 0, z = 9.0e-9f;
  norml1(x, y, z);
}
// No log function is set here, so this case rests on the exit code.
void rotate_about_zero_axis() {
  float x[1] = {1}, y[1] = {0}, z[1] = {0};
  scrot1(x, y, z, 1, 0, 0, 0, 1.0f);
}
}  // namespace

TEST(RotationsDeathTest, ShortAxisWithoutStatusEndsTheRun) {
  EXPECT_EXIT(normalise_short_vector(), testing::ExitedWithCode(1), "assertion .*tenm8 failed in algebra_routines");
  EXPECT_EXIT(rotate_about_zero_axis(), testing::ExitedWithCode(1), "");
}

TEST(Rotations, MatrixToAngles) {
  float ang[3];
  const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  rotphi(id, ang);
  EXPECT_EQ(ang[0], 0.0f);
  EXPECT_EQ(ang[1], 0.0f);
  EXPECT_EQ(ang[2], 0.0f);
  const float uy[3] = {0, 1, 0}, uz[3] = {0, 0, 1}, ux[3] = {1, 0, 0};
  float r[9];
  // At 90 degrees about y the turns about x and z act on the same line and cannot be told apart;
  // the x angle is then fixed at 0.
  scr2mat(uy, pi_r / 2.0f, r);  // T(3,1) = -1: the degenerate branch
  rotphi(r, ang);
  EXPECT_EQ(ang[0], 0.0f);
  EXPECT_EQ(ang[1], 90.0f);
  EXPECT_NEAR(ang[2], 0.0f, 1e-4f);
  scr2mat(uy, -pi_r / 2.0f, r);
  rotphi(r, ang);
  EXPECT_EQ(ang[1], -90.0f);
  // The angles run from about -172 to 143 degrees, so a method that confuses a quadrant with the
  // opposite one would fail.
  for (float th : {-3.0f, -1.0f, 0.5f, 2.5f}) {
    scr2mat(uz, th, r);
    rotphi(r, ang);
    EXPECT_NEAR(ang[2], th * 57.29578f, 1e-4f);
    EXPECT_EQ(ang[0], 0.0f);
    EXPECT_EQ(ang[1], 0.0f);
  }
  // A composed rotation Rz(30) Ry(20) Rx(-40) comes back as its angles.
  float rx[9], ry[9], rz[9], t1[9], t2[9];
  scr2mat(ux, radians(-40.0f), rx);
  scr2mat(uy, radians(20.0f), ry);
  scr2mat(uz, radians(30.0f), rz);
  int ierr;
  // The matrix next to the point acts first, so the product Rz (Ry Rx) turns about x, then y, then
  // z. rotphi returns its angles for this order; another order would give other angles.
  mmult(ry, rx, t1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, ierr);
  mmult(rz, t1, t2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, ierr);
  rotphi(t2, ang);
  EXPECT_NEAR(ang[0], -40.0f, 1e-3f);
  EXPECT_NEAR(ang[1], 20.0f, 1e-3f);
  EXPECT_NEAR(ang[2], 30.0f, 1e-3f);
}

TEST(Vectors, ProductsLengthsAndAngles) {
  const float a[3] = {1, 0, 0}, b[3] = {0, 1, 0}, z[3] = {0, 0, 0};
  float c[3];
  vectr2(a, b, c);
  EXPECT_EQ(c[2], 1.0f);
  float c1, c2, c3;
  // Swapping the operands turns the result round: y cross x is -z.
  vectr1(0, 1, 0, 1, 0, 0, c1, c2, c3);
  EXPECT_EQ(c3, -1.0f);
  const float v[3] = {2, 3, 6};
  EXPECT_EQ(vsize2(v), 7.0f);
  EXPECT_EQ(scalr2(v, v), 49.0f);
  EXPECT_FLOAT_EQ(angle2(a, b), pi_r / 2.0f);
  // Parallel vectors whose rounded cosine exceeds 1 still give an angle.
  const float p[3] = {0.1f, 0.7f, 0.3f}, q[3] = {0.3f, 2.1f, 0.9f};
  // q is three times p, and an arc cosine of slightly more than 1 would be NaN. The loose bound on
  // the angle is needed because a cosine error of 6e-8 already means about 3.5e-4 radians.
  EXPECT_FALSE(std::isnan(angle2(p, q)));
  EXPECT_NEAR(angle2(p, q), 0.0f, 1e-3f);
  // A zero vector has no direction; the angle comes out as a right angle, as for a cosine of 0.
  EXPECT_FLOAT_EQ(angle2(a, z), pi_r / 2.0f);
}

TEST(ValueRms, SelectedAndDefinedEntries) {
  // The third pair is skipped for its -999, leaving differences of size 1 and 2 and (1 + 4) / 2 =
  // 2.5.
  const float a[3] = {1, 2, -999}, b[3] = {2, 4, 3};
  int count = -1;
  EXPECT_EQ(rms3vec(a, b, 3, count, 10.0f), std::sqrt(2.5f));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rms3vec(a, b, 3, count, 1.5f), 1.0f);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rms3vec(a, b, 3, count, 0.5f), 0.0f);
  EXPECT_EQ(count, 0);
  // The cut-off applies to the values themselves and includes its own value: at 4.0 all three
  // count, at 3.5 the value 4 drops out and (4 + 9) / 2 remains.
  EXPECT_EQ(rms4vec(b, 3, count, 4.0f), std::sqrt(29.0f / 3.0f));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rms4vec(b, 3, count, 3.5f), std::sqrt(13.0f / 2.0f));
  EXPECT_EQ(count, 2);
  // Dihedral differences the short way round the circle.
  const float d1[3] = {170.0f, 10.0f, 9999.0f}, d2[3] = {-170.0f, 20.0f, 5.0f};
  // The lists pair up entries by position, counting from 1. The third pair holds an undefined
  // value and the fourth has index 0, so neither counts; the other two differ by -20 and -10
  // degrees.
  const int ia[4] = {1, 2, 3, 0}, ib[4] = {1, 2, 3, 1};
  EXPECT_EQ(rms2vec(d1, d2, 3, 3, ia, ib, 4, count, diffdeg, 100.0f), std::sqrt((400.0f + 100.0f) / 2.0f));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(rms2vec(d1, d2, 3, 3, ia, ib, 4, count, diffdeg, 15.0f), 10.0f);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(rmsvec(d1, d2, 2, diffdeg), std::sqrt(250.0f));
  EXPECT_EQ(rmsvec(d1, d2, 0, diffdeg), 0.0f);
  // An index of 0 or -999 on either side rejects the pair, which keeps such entries from being
  // used as subscripts.
  EXPECT_TRUE(select(1, 1));
  EXPECT_FALSE(select(0, 1));
  EXPECT_FALSE(select(1, 0));
  EXPECT_FALSE(select(-999, 3));
}

// ---- Small matrix algebra ------------------------------------------------

TEST(Matrices, ElementWiseOperationsOnLeadingParts) {
  // A 2 x 2 leading part of a 3 x 3 block.
  float a[9] = {3, 1, 99, 2, 4, 99, 99, 99, 99}, b[9], c[9];
  // The fill value makes any write outside the leading 2 x 2 part visible.
  for (float& e : b) e = -1;
  // The scalar comes first: the result is 1 - a, so 3 becomes -2.
  ssub(1.0f, a, b, 2, 2, 3, 3, 3, 3);
  EXPECT_EQ(b[0], -2.0f);
  EXPECT_EQ(b[4], -3.0f);
  EXPECT_EQ(b[2], -1.0f);  // outside the leading part
  sadd(1.0f, a, b, 2, 2, 3, 3, 3, 3);
  EXPECT_EQ(b[3], 3.0f);
  smult(2.0f, a, b, 2, 2, 3, 3, 3, 3);
  EXPECT_EQ(b[1], 2.0f);
  madd(a, b, c, 2, 2, 3, 3, 3, 3, 3, 3);
  EXPECT_EQ(c[4], 12.0f);
  msub(a, b, c, 2, 2, 3, 3, 3, 3, 3, 3);
  EXPECT_EQ(c[4], -4.0f);
  // The in-place forms store into their first matrix: -4 + 4 = 0, and the subtraction after it
  // brings back -4.
  madd2(c, a, 2, 2, 3, 3, 3, 3);
  EXPECT_EQ(c[4], 0.0f);
  msub2(c, a, 2, 2, 3, 3, 3, 3);
  EXPECT_EQ(c[4], -4.0f);
  // From here a itself changes step by step: its leading elements 3, 1, 2, 4 become -2, 0, -1, -3,
  // then 0, 2, 1, -1, then change sign, so the trace ends at 0 + 1.
  ssub2(1.0f, a, 2, 2, 3, 3);
  EXPECT_EQ(a[0], -2.0f);
  EXPECT_EQ(a[8], 99.0f);
  sadd2(2.0f, a, 2, 2, 3, 3);
  EXPECT_EQ(a[0], 0.0f);
  smult2(-1.0f, a, 2, 2, 3, 3);
  EXPECT_EQ(a[1], -2.0f);
  EXPECT_EQ(tracem(a, 2, 3), 1.0f);
}

TEST(Matrices, ProductsAndTheirDimensionCheck) {
  // a: 2 x 3 rows (1 2 3) (4 5 6); b: 3 x 2 rows (1 0) (0 1) (1 1).
  const float a[6] = {1, 4, 2, 5, 3, 6}, b[6] = {1, 0, 1, 0, 1, 1};
  float c[4] = {-7, -7, -7, -7};
  int ierr = 5;
  // The sizes in use come first, then the declared sizes of the three arrays. The first element is
  // 1*1 + 2*0 + 3*1 = 4, and the status drops from 5 to 0.
  mmult(a, b, c, 2, 3, 3, 2, 2, 3, 3, 2, 2, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(c[0], 4.0f);
  EXPECT_EQ(c[1], 10.0f);
  EXPECT_EQ(c[2], 5.0f);
  EXPECT_EQ(c[3], 11.0f);

  LogCapture cap;
  float c2[4] = {-7, -7, -7, -7};
  const float b22[4] = {1, 0, 0, 1};
  // Three columns do not fit two rows. The check comes before any output, so the fill value
  // survives.
  mmult(a, b22, c2, 2, 3, 2, 2, 2, 3, 2, 2, 2, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(c2[0], -7.0f);
  EXPECT_TRUE(logged(cap, "mmult"));

  float m[6] = {1, 4, 2, 5, 3, 6};
  const float id3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // The product overwrites the left factor, so the right factor must be square for the result to
  // fit.
  mmult2(m, id3, 2, 3, 3, 3, 2, 3, 3, 3, ierr);
  EXPECT_EQ(ierr, 0);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(m[k], a[k]);
  mmult2(m, b22, 2, 3, 2, 2, 2, 3, 2, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(m[5], 6.0f);

  // a * I * a^T = a * a^T: rows (14 32) (32 77).
  float aat[4];
  // The third factor is the transpose of the first, so a 2 x 3 matrix gives a 2 x 2 result: 1 + 4
  // + 9 = 14 and 16 + 25 + 36 = 77.
  m3mult(a, id3, aat, 2, 3, 3, 3, 2, 3, 3, 3, 2, 2, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(aat[0], 14.0f);
  EXPECT_EQ(aat[1], 32.0f);
  EXPECT_EQ(aat[2], 32.0f);
  EXPECT_EQ(aat[3], 77.0f);
  float bad[4] = {-7, -7, -7, -7};
  m3mult(a, b22, bad, 2, 3, 2, 2, 2, 3, 2, 2, 2, 2, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(bad[0], -7.0f);
}

TEST(Matrices, TransposeIdentityZeroAndCopies) {
  float a[4] = {1, 3, 2, 4};  // rows (1 2) (3 4)
  mtrans2(a, 2, 2, 2, 2);
  EXPECT_EQ(a[1], 2.0f);
  EXPECT_EQ(a[2], 3.0f);
  const float r23[6] = {1, 4, 2, 5, 3, 6};
  float t[6];
  // The declared sizes swap along with the matrix: the output has 3 rows, so its second column
  // starts at t[3] with the 4.
  mtrans(r23, t, 2, 3, 2, 3, 3, 2);
  EXPECT_EQ(t[0], 1.0f);
  EXPECT_EQ(t[1], 2.0f);
  EXPECT_EQ(t[3], 4.0f);
  EXPECT_EQ(t[5], 6.0f);
  float block[9];
  for (float& e : block) e = 7;
  // Order 2 in storage with 3 rows: the second column starts at element 3, and the rest keeps its
  // 7.
  mid(block, 2, 3);
  const float expect[9] = {1, 0, 7, 0, 1, 7, 7, 7, 7};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(block[k], expect[k]) << k;
  mzero(block, 3, 3, 3, 3);
  EXPECT_EQ(block[8], 0.0f);
  float copy[4];
  mcopy(a, copy, 2, 2, 2, 2, 2, 2);
  EXPECT_EQ(copy[2], 3.0f);
  float v[3];
  // The copy follows storage order, so it takes 1, 4, 2 and not the first row.
  vcopy(r23, v, 3);
  EXPECT_EQ(v[2], 2.0f);
  int iv[2];
  const int is[2] = {5, 6};
  ivcopy(is, iv, 2);
  EXPECT_EQ(iv[1], 6);
  const float id3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_EQ(tracem(id3, 3, 3), 3.0f);
}

TEST(Swaps, ValuesAndFixedLengthTexts) {
  int i = 1, j = 2;
  swap_i(i, j);
  EXPECT_EQ(i, 2);
  float x = 1.5f, y = -2.0f;
  swap_r(x, y);
  EXPECT_EQ(x, -2.0f);
  bool p = true, q = false;
  swap_l(p, q);
  EXPECT_FALSE(p);
  kor::fchar<2> s2("AB");
  kor::fchar<3> s3("XYZ");
  // Each text takes on the length of its new holder: XYZ is cut to XY, and AB is padded with a
  // blank.
  swap_c(s2, s3);
  EXPECT_EQ(std::string(s2.view()), "XY");
  EXPECT_EQ(std::string(s3.view()), "AB ");
  // Swapping back does not restore the lost Z, so this swap is its own inverse just for texts that
  // fit both lengths.
  swap_c(s2, s3);
  EXPECT_EQ(std::string(s2.view()), "AB");
  EXPECT_EQ(std::string(s3.view()), "XY ");
}
