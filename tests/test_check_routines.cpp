// The checks run before a restraint is stored: codes, spline layouts, atom
// indices and room in the set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "routines/check_routines.h"
#include "rsr_fixtures.h"

using namespace check_routines;

namespace {

// Runs chk_rsr_type with 10 forms, 12 features, 30 groups and the user
// ranges given; returns the message number written (0 for none).
int type_check(std::vector<int> h, std::vector<float> p, bool withderiv = false, int uform2 = 49, int ufeat2 = 49) {
  // The capture has to stand before the call, since the message number is read back from the
  // logged text. The user ranges run from 50 to ufeat2 and uform2, so the default of 49 makes both
  // of them empty.
  kortest::LogCapture cap;
  int ierr = 0;
  chk_rsr_type(h.data(), static_cast<int>(h.size()), p.data(), static_cast<int>(p.size()), 10, 12, 30, 7, 50, ufeat2,
               50, uform2, "read_restraint", withderiv, ierr);
  if (ierr == 0) return 0;
  // The log shows the routine name cut to seven letters, then underscores, the number and a
  // severity letter. From "read_re_309E>" the underscore is skipped and stoi stops at the E, which
  // gives 309; -1 means that an error was flagged without such a line.
  const std::string s = cap.joined();
  const size_t at = s.find("read_re");
  return at == std::string::npos ? -1 : std::stoi(s.substr(at + 7).substr(s.substr(at + 7).find_first_not_of('_')));
}

std::vector<float> spline1(int n, float lo, float step, bool closed, int extra = 0) {
  // Six header values come before the points: the open or closed mark, both ends, the step and two
  // zeros. A closed grid leaves out the point at its upper end, so 36 closed and 37 open points
  // with a step of pi/18 both run from -pi to pi. The extra values make room for derivatives.
  std::vector<float> p = {closed ? -1.0f : 1.0f, lo, lo + step * static_cast<float>(closed ? n : n - 1), step, 0, 0};
  for (int k = 0; k < n + extra; ++k) p.push_back(0.1f * static_cast<float>(k));
  return p;
}

TEST(ChkRsrType, CodesAndGroups) {
  // In the integer rows, entry 0 is the form, 2 the feature, 3 the group, 5 the number of
  // parameters and 6 the number of features. Each refused row spoils one of the codes, so that its
  // number tells which check answered.
  const std::vector<float> two = {1.0f, 0.1f};
  EXPECT_EQ(type_check({3, 1, 1, 1, 2, 2, 1}, two), 0);
  EXPECT_EQ(type_check({0, 1, 1, 1, 2, 2, 1}, two), 309);
  EXPECT_EQ(type_check({11, 1, 1, 1, 2, 2, 1}, two), 309);
  EXPECT_EQ(type_check({60, 1, 1, 1, 2, 2, 1}, two, false, 50), 309);
  EXPECT_EQ(type_check({50, 1, 1, 1, 2, 2, 1}, two, false, 50), 0);
  // Group 0 is accepted although forms start at 1; the upper limit of 30 is itself allowed.
  EXPECT_EQ(type_check({3, 1, 1, 0, 2, 2, 1}, two), 0);
  EXPECT_EQ(type_check({3, 1, 1, 30, 2, 2, 1}, two), 0);
  EXPECT_EQ(type_check({3, 1, 1, 31, 2, 2, 1}, two), 311);
  EXPECT_EQ(type_check({3, 1, 13, 1, 2, 2, 1}, two), 310);
  EXPECT_EQ(type_check({3, 1, 50, 1, 2, 2, 1}, two, false, 49, 50), 0);
  // The binormal form is checked on its first feature only; user forms on all.
  EXPECT_EQ(type_check({9, 1, 3, 25, 8, 6, 2, 1, 99, 4}, {1, 0, 0, 1, 1, 0}), 0);
  // Feature 99 is the second one here. It lies outside both 1 to 12 and the empty user range, yet
  // only form 50 is refused for it.
  EXPECT_EQ(type_check({50, 1, 3, 25, 8, 6, 2, 1, 99, 4}, {1, 0, 0, 1, 1, 0}, false, 50), 310);
}

TEST(ChkRsrType, SplineLayouts) {
  const float pi = 3.14159265f;
  // One feature, 37 points: 43 parameters, 80 with the derivatives.
  EXPECT_EQ(type_check({10, 37, 3, 11, 4, 43, 1}, spline1(37, -pi, pi / 18, false)), 0);
  EXPECT_EQ(type_check({10, 37, 3, 11, 4, 80, 1}, spline1(37, -pi, pi / 18, false, 37), true), 0);
  // The same 80 values (6 + 37 + 37) without the derivative flag no longer fit the expected 43.
  EXPECT_EQ(type_check({10, 37, 3, 11, 4, 80, 1}, spline1(37, -pi, pi / 18, false, 37)), 312);
  EXPECT_EQ(type_check({10, 36, 3, 11, 4, 42, 1}, spline1(36, -pi, pi / 18, true)), 0);
  std::vector<float> off = spline1(37, -pi, pi / 18, false);
  // The upper end no longer equals the lower end plus 36 steps, while the count of values stays
  // right. Open and closed grids report this under different numbers.
  off[2] += 0.02f;
  EXPECT_EQ(type_check({10, 37, 3, 11, 4, 43, 1}, off), 688);
  off = spline1(36, -pi, pi / 18, true);
  off[2] -= 0.02f;
  EXPECT_EQ(type_check({10, 36, 3, 11, 4, 42, 1}, off), 689);
  // Two features of 10 x 12 points: 120 + 12, and 240 derivatives more.
  std::vector<int> h2 = {10, 10, 3, 25, 8, 132, 2, 12, 3, 4};
  std::vector<float> p2 = spline1(10, 0.0f, 0.5f, false);
  // Only the six header values of the first feature are kept. The second call adds its own header
  // and 12 values, and the resize fills the grid up to 12 + 10 * 12 = 132.
  p2.resize(6);
  for (float v : spline1(12, 0.0f, 0.5f, true)) p2.push_back(v);
  p2.resize(12 + 120, 0.0f);
  EXPECT_EQ(type_check(h2, p2), 0);
  p2.resize(12 + 360, 0.0f);
  EXPECT_EQ(type_check(h2, p2, true), 0);
  std::vector<int> h3 = h2;
  // One derivative for each feature at each grid point: 2 * 120 = 240. A form other than the
  // spline needs none.
  EXPECT_EQ(check_routines::get_spline_space_deriv(h3.data()), 240);
  h3[0] = 3;
  EXPECT_EQ(check_routines::get_spline_space_deriv(h3.data()), 0);
  // Degenerate grids: no points, one point, a step of zero, negative counts
  // whose product looks right.
  EXPECT_EQ(type_check({10, 0, 1, 1, 2, 6, 1}, {1, 0, 0, 1, 0, 0}), 312);
  EXPECT_EQ(type_check({10, 1, 1, 1, 2, 7, 1}, {1, 0, 0, 1, 0, 0, 5}), 856);
  EXPECT_EQ(type_check({10, 3, 1, 1, 2, 9, 1}, {1, 0, 0, 0, 0, 0, 1, 2, 3}), 856);
  // Here -2 * -3 = 6 points and two headers make 18, just the number of values given, so the total
  // alone would not reveal the bad counts.
  EXPECT_EQ(type_check({10, -2, 1, 1, 2, 18, 2, -3, 1, 0}, std::vector<float>(18, 1.0f)), 312);
}

TEST(ChkRsrIndatm, OnlyTheLowerBound) {
  const int atoms[4] = {3, 1, 0, 9};
  int ierr = 0;
  // Only the first two entries, 3 and 1, are looked at, so the zero in third place does no harm
  // until the range is widened to four.
  chk_rsr_indatm(atoms, 4, 1, 2, 5, "read_restraint", ierr);
  EXPECT_EQ(ierr, 0);
  kortest::LogCapture cap;
  chk_rsr_indatm(atoms, 4, 1, 4, 5, "read_restraint", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("read_re_333E> Atom index        0 below 1"), std::string::npos) << cap.joined();
}

TEST(ChkRsrSpace, GrowsByDoublingWithMinima) {
  kortest::ModelHolder m;
  auto& rsr = m->rsr;
  rsr.ncsr = 0;
  chk_rsr_space(rsr, 1, 1, 1);
  EXPECT_EQ(rsr.maxcsr, 2048);
  EXPECT_EQ(rsr.maxprmcsr, 1);
  // 2047 stored and one more asked for make 2048, equal to the present room, and the room is still
  // expected to double.
  rsr.ncsr = 2047;
  chk_rsr_space(rsr, 1, 0, 0);
  EXPECT_EQ(rsr.maxcsr, 4096);
  rsr.ncsr = 0;
  rsr.ntcsr = 5000;
  chk_rsr_space(rsr, 0, 9000, 0);
  EXPECT_EQ(rsr.maxtcsr, 5080);
  EXPECT_EQ(rsr.maxprmcsr, 9000);
  EXPECT_EQ(rsr.itcsr.ub(), 5080);
  rsr.ntcsr = 0;
  rsr.narrays = 2;
  chk_rsr_space(rsr, 0, 0, 0);
  EXPECT_EQ(rsr.maxarrays, 10);
  // The count was raised by hand with no arrays made for it, so it goes back to 0 before the
  // holder frees the model.
  rsr.narrays = 0;
}

TEST(ChkModel, EmptySelectionWarnsEmptyModelFails) {
  kortest::LogCapture cap;
  int ierr = 0;
  chk_model(0, 100, "pick_restraints", ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(cap.joined().find("449W>"), std::string::npos);
  chk_model(0, 0, "pick_restraints", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(cap.joined().find("450E>"), std::string::npos);
}

}  // namespace
