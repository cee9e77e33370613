// Rigid bodies: quaternion and angle matrices against scipy's rotations
// (tests/data/optimizer_refs.txt, written by tools/optimizer_refs.py), the
// choice of the moved bodies and their set-up, the numbering of atoms by
// body, "B" lines, the rigid-body block of the state vector (state to
// coordinates to state bit for bit, the gradient against central
// differences, shifts) and the random displacement of bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "memory/memory_array.h"
#include "memory/memory_rigid_body.h"
#include "optim_support.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/quaternion_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/records/selection_routines.h"

namespace {

using memory_rigid_body::rigid_body;
using namespace rigid_body_routines;

// Appends a body of the given atoms and scale factor to the model's list.
rigid_body* add_body(memory_model::model& mdl, const std::vector<int>& atoms, float scale = 1.0f) {
  // The atom and position arrays are 1-based and sized to exactly n, so the count in use equals
  // the capacity. The positions are left unset here, and the selection fills them in during
  // set-up. An empty atom list skips both allocations, so such a body has no arrays to index.
  rigid_body* b = append_rigid_body(mdl.rigid);
  const int n = static_cast<int>(atoms.size());
  b->natmbody = n;
  b->ibodyopt = n;
  if (n > 0) {
    memory_array::alloc1int(b->indatm, 1, n, false, "test", "indatm");
    memory_array::alloc2real(b->bodypos, 1, 3, 1, n, false, "test", "bodypos");
  }
  for (int k = 1; k <= n; ++k) b->indatm(k) = atoms[static_cast<size_t>(k - 1)];
  rigid_body_set_scale(*b, scale);
  return b;
}

// Atom number i + 1 sits at index i. Neighbours are at least 1.1 apart in x (the step from i = 2
// to 3 is 1.3 - 0.2), so no two atoms coincide, and the sine and cosine terms keep the atoms off a
// single line.
std::vector<std::array<float, 3>> grid_atoms(int n) {
  std::vector<std::array<float, 3>> r;
  for (int i = 0; i < n; ++i)
    r.push_back({1.3f * i + 0.1f * (i % 3), 0.7f * std::sin(1.1f * i) + 2.0f, 0.9f * std::cos(0.7f * i) - 1.0f});
  return r;
}

TEST(Quaternions, MatricesEqualScipyRotations) {
  auto refs = kortest::optimizer_refs("Q");
  // Without a minimum count, an empty reference table would let the loop below pass without
  // comparing anything.
  ASSERT_GE(refs.size(), 10u);
  for (auto& r : refs) {
    float q[4] = {float(r[0]), float(r[1]), float(r[2]), float(r[3])}, p[9], m[9];
    quaternion_routines::quat_to_invrotmatrix(q, p);
    quaternion_routines::quat_to_rotmatrix(q, m);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Each row holds the four quaternion components and then nine matrix entries column by
        // column, so entry (i, j) is r[4 + i + 3 * j].
        EXPECT_NEAR(p[i + 3 * j], r[4 + i + 3 * j], 2e-6) << i << j;
        // The two matrices must be exact transposes of each other, so this comparison has no
        // tolerance.
        EXPECT_EQ(m[j + 3 * i], p[i + 3 * j]);
      }
  }
  auto eul = kortest::optimizer_refs("E");
  ASSERT_GE(eul.size(), 10u);
  for (auto& r : eul) {
    float a[3] = {float(r[0]), float(r[1]), float(r[2])}, m[9];
    rigid_body_rotmat(a, m);
    // These rows hold three angles followed by the nine entries, in the same storage order as m.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(m[k], r[3 + k], 2e-6) << k;
  }
}

TEST(Quaternions, UnnormalisedWAndZero) {
  // No normalisation: (0, 0, 0, 2) gives the diagonal 7.
  float q[4] = {0, 0, 0, 2}, m[9];
  quaternion_routines::quat_to_rotmatrix(q, m);
  // The value 7 pins down the form of the diagonal: 2 * (w * w + x * x) - 1 gives 2 * 4 - 1 = 7,
  // whereas 1 - 2 * (y * y + z * z), equal to it for unit quaternions, would give 1.
  EXPECT_EQ(m[0], 7.0f);
  EXPECT_EQ(m[4], 7.0f);
  EXPECT_EQ(m[8], 7.0f);
  EXPECT_EQ(m[1], 0.0f);
  // W(q) rows and its transpose.
  float w[16], v[16];
  const float qq[4] = {1, 2, 3, 4};
  quaternion_routines::quat_to_w_matrix(qq, w);
  quaternion_routines::quat_to_trans_w_matrix(qq, v);
  const float row1[4] = {4, 3, -2, -1}, row4[4] = {1, 2, 3, 4};
  for (int j = 0; j < 4; ++j) {
    // Storage is column-major, so w[0 + 4 * j] walks along the first row. In the transpose the
    // same four values fill the first column, v[0] to v[3].
    EXPECT_EQ(w[0 + 4 * j], row1[j]);
    EXPECT_EQ(w[3 + 4 * j], row4[j]);
    EXPECT_EQ(v[j + 4 * 0], row1[j]);
  }
  float n[4] = {0, 3, 0, 4};
  // The length is sqrt(9 + 16) = 5, giving 3 / 5 and 4 / 5.
  quaternion_routines::quat_normalize(n);
  EXPECT_FLOAT_EQ(n[1], 0.6f);
  EXPECT_FLOAT_EQ(n[3], 0.8f);
  // A zero quaternion becomes the identity instead of NaN.
  float z[4] = {0, 0, 0, 0};
  quaternion_routines::quat_normalize(z);
  EXPECT_EQ(z[3], 1.0f);
  EXPECT_EQ(z[0], 0.0f);
}

TEST(RigidBodies, SelectionOfMovedBodiesAndFreeAtoms) {
  // One row of the table. The moved flags need one entry per body, in list order, and the messages
  // must be sorted. The values of nrigid and free count only in rows with ierr 0, as they are not
  // compared after an error.
  struct Case {
    const char* name;
    std::vector<std::vector<int>> bodies;
    std::vector<int> sel;
    int ierr, nrigid;
    std::vector<int> free;
    std::vector<bool> moved;
    std::vector<int> messages;
  };
  // A body is checked only once a selected atom picks it. With body {1, 2, 1}, selecting atom 1
  // finds that atom twice and fails with 690, while selecting atom 2 merely reports 698 for a
  // partly selected body and moves it.
  const Case cases[] = {
      {"one of two moved", {{1, 2, 3}, {4, 5}}, {1, 2, 3, 6}, 0, 1, {6}, {true, false}, {}},
      {"partly selected body moves whole", {{1, 2, 3}}, {1, 2}, 0, 1, {}, {true}, {698}},
      {"duplicates counted once", {}, {5, 3, 3, 1, 5}, 0, 0, {1, 3, 5}, {}, {}},
      {"atom twice in a selected body", {{1, 2, 1}}, {1}, 1, 0, {}, {true}, {690}},
      {"atom twice, not selected: unnoticed", {{1, 2, 1}, {4}}, {2, 4}, 0, 2, {}, {true, true}, {698}},
      {"selected atom held by two bodies", {{1, 2}, {2, 3}}, {2}, 1, 1, {}, {true, false}, {690, 698}},
      {"body atom outside the real atoms", {{1, 9}}, {1}, 1, 0, {}, {true}, {693}},
      {"pseudo atom never free", {}, {2, 9}, 0, 0, {2}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kortest::OptRun r;
    r.m.set_atoms(grid_atoms(8));
    r.mdl().cd.natmall = 9;  // one pseudo atom after the real ones
    for (auto& b : c.bodies) add_body(r.mdl(), b);
    std::vector<int32_t> inds(9, 0);
    // Starting from -1 shows that the routine sets all three results itself, even when they end up
    // as 0.
    int nfree = -1, nrigid = -1, ierr = -1;
    kortest::LogCapture cap;
    // The real atom count 8 and the total 9 are passed separately. Atom 9 is therefore a valid
    // number that is still dropped from the free atoms, and it is rejected with 693 as a body
    // member.
    select_rigid_bodies(c.sel.data(), static_cast<int>(c.sel.size()), 8, 9, r.mdl().rigid, inds.data(), nfree,
                        nrigid, ierr);
    EXPECT_EQ(ierr, c.ierr);
    std::vector<int> msgs = kortest::message_numbers(cap, "select_rigid_bodies");
    // The messages can come from either of two routines. They are merged and sorted, so the test
    // does not fix which routine reports one or in what order.
    for (int m : kortest::message_numbers(cap, "check_selected_rigid_body")) msgs.push_back(m);
    std::sort(msgs.begin(), msgs.end());
    EXPECT_EQ(msgs, c.messages);
    if (c.ierr == 0) {
      EXPECT_EQ(nrigid, c.nrigid);
      EXPECT_EQ(std::vector<int>(inds.begin(), inds.begin() + nfree), c.free);
    }
    size_t k = 0;
    // The flags are checked after errors too: a body picked before the failure stays marked as
    // selected.
    for (rigid_body* b = r.mdl().rigid; b; b = b->next, ++k) EXPECT_EQ(b->selected, c.moved[k]) << k;
  }
}

TEST(RigidBodies, SetUpOfATwoAtomBodyAndTheOptimizeSelection) {
  kortest::OptRun r;
  r.m.set_atoms({{0, 0, 0}, {2, 0, 0}, {5, 5, 5}});
  rigid_body* b = add_body(r.mdl(), {1, 2}, 2.0f);
  b->quat[0] = 0.3f;  // whatever a previous run left
  ASSERT_EQ(r.select({1, 2, 3}), 0);
  EXPECT_EQ(r.osel.natm, 1);
  EXPECT_EQ(r.osel.nrigid, 1);
  // Three entries for the one free atom plus six for the one moved body.
  EXPECT_EQ(r.osel.nvar, 9);
  EXPECT_EQ(r.osel.inds(1), 3);
  // The atoms at x = 0 and x = 2 have equal weight, so the centre is at 1 and the stored positions
  // are relative to it, -1 and 1.
  EXPECT_EQ(b->centre[0], 1.0f);
  EXPECT_EQ(b->bodypos(1, 1), -1.0f);
  EXPECT_EQ(b->bodypos(1, 2), 1.0f);
  EXPECT_EQ(b->quat[0], 0.0f);
  EXPECT_EQ(b->quat[3], 1.0f);
  EXPECT_FLOAT_EQ(b->mass, 0.024022f);
  // Both atoms lie on the x axis, which gives no inertia about x. They are at distance 1 from the
  // y and z axes, so those two moments equal the total mass.
  EXPECT_EQ(b->inertia[0], 0.0f);
  EXPECT_FLOAT_EQ(b->inertia[1], 0.024022f);
  EXPECT_FLOAT_EQ(b->inertia[2], 0.024022f);
  // Right after set-up the body's entries are (centre, 0, 0, 0).
  std::vector<float> s = r.state();
  // Free atoms come first in the state, then six entries per moved body.
  EXPECT_EQ(s, (std::vector<float>{5, 5, 5, 1, 0, 0, 0, 0, 0}));
  // A rigid-body error releases the selection's array.
  add_body(r.mdl(), {2});
  // Atom 2 now belongs to both bodies, so selecting it makes the set-up fail.
  int ierr = 0;
  std::vector<int> all = {1, 2, 3};
  state_routines::new_optimize_selection(r.mdl(), all.data(), 3, r.osel, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(r.osel.inds.allocated());
}

TEST(RigidBodies, AtomsNumberedByBody) {
  kortest::OptRun r;
  r.m.set_atoms(grid_atoms(6));
  add_body(r.mdl(), {1, 2});
  add_body(r.mdl(), {5});
  add_body(r.mdl(), {2, 6});
  std::vector<int32_t> cls(6, -1);
  int ierr = -1;
  selection_routines::rigid_body_classify_atoms(r.mdl().rigid, cls.data(), 6, ierr);
  EXPECT_EQ(ierr, 0);
  // Bodies are numbered from 1 in list order, without any selection having been made. Atom 2 is in
  // bodies 1 and 3 and gets 3, because the later body overwrites the earlier one. Atoms 3 and 4
  // are in no body, and their initial -1 becomes 0.
  EXPECT_EQ(cls, (std::vector<int32_t>{1, 3, 0, 0, 2, 3}));
  add_body(r.mdl(), {7});
  kortest::LogCapture cap;
  selection_routines::rigid_body_classify_atoms(r.mdl().rigid, cls.data(), 6, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "rigid_body_classify_atoms"), std::vector<int>{693});
}

TEST(RigidBodies, BLinesKeepCapacityAndScale) {
  kortest::OptRun r;
  std::string text = "B      0.30000 ";
  // Seventeen atoms, numbered 2 to 10, then 1, then 2 to 8. The repeated numbers are accepted, so
  // reading a line does not check for duplicates.
  for (int a = 1; a <= 17; ++a) text += "     " + std::to_string(a % 10 + 1) + " ";
  GString* line = g_string_new(text.c_str());
  int ierr = -1;
  read_rigid_body(line, r.mdl().rigid, ierr);
  ASSERT_EQ(ierr, 0);
  rigid_body* b = r.mdl().rigid;
  EXPECT_EQ(b->natmbody, 17);
  // The capacity is larger than the number of atoms, so loops over a body must stop at natmbody,
  // not at ibodyopt or the array's extent.
  EXPECT_EQ(b->ibodyopt, 32);
  EXPECT_EQ(b->bodypos.extent(2), 32);
  EXPECT_EQ(b->scale, 0.3f);
  // A failed line leaves no half-built body behind.
  g_string_assign(line, "B 1.0 4 x");
  kortest::LogCapture cap;
  read_rigid_body(line, r.mdl().rigid, ierr);
  EXPECT_NE(ierr, 0);
  EXPECT_EQ(r.mdl().rigid, b);
  EXPECT_EQ(b->next, nullptr);
  g_string_free(line, TRUE);
}

// Bodies B1 (moved, scale 3), B2 (not moved), B3 (moved, scale 0.7) and three
// free atoms.
struct ThreeBodies : kortest::OptRun {
  ThreeBodies() {
    m.set_atoms(grid_atoms(12));
    add_body(mdl(), {1, 2, 3, 4}, 3.0f);
    add_body(mdl(), {5, 6}, 1.0f);
    add_body(mdl(), {7, 8, 9}, 0.7f);
    // The five pairs link B1 with B3 twice, B1 with a free atom twice and B3 with a free atom
    // once. Forces thus reach both moved bodies and all three free atoms, and none involves B2.
    kortest::add_restraint(mdl().rsr, 3, 1, {{1, {2, 8}}}, {4.0f, 0.5f});
    kortest::add_restraint(mdl().rsr, 3, 1, {{1, {4, 10}}}, {3.0f, 0.4f});
    kortest::add_restraint(mdl().rsr, 3, 1, {{1, {9, 11}}}, {2.0f, 0.6f});
    kortest::add_restraint(mdl().rsr, 3, 1, {{1, {1, 12}}}, {6.0f, 0.3f});
    kortest::add_restraint(mdl().rsr, 3, 1, {{1, {3, 7}}}, {5.0f, 0.5f});
    // An ASSERT macro returns from its function and cannot be used in a constructor, hence EXPECT.
    // Atoms 5 and 6 are left out so that B2 stays unmoved.
    EXPECT_EQ(select({1, 2, 3, 4, 7, 8, 9, 10, 11, 12}), 0);
  }
};

TEST(RigidBodyState, StateToCoordinatesToStateIsExact) {
  ThreeBodies r;
  ASSERT_EQ(r.osel.natm, 3);
  ASSERT_EQ(r.osel.nrigid, 2);
  // Three free atoms take 9 entries and two moved bodies 12. B1 therefore starts at index 9 and B3
  // at index 15, with no gap for B2.
  ASSERT_EQ(r.osel.nvar, 21);
  std::vector<float> s = r.state();
  // B3's entries follow B1's directly.
  const rigid_body* b3 = r.mdl().rigid->next->next;
  EXPECT_EQ(s[15], b3->centre[0]);
  const float untouched[2] = {r.m.x()[4], r.m.x()[5]};
  // Each entry gets a shift of its own, so swapped entries would show up, and the rotations are no
  // longer zero.
  for (size_t i = 0; i < s.size(); ++i) s[i] += 0.37f * std::sin(2.3f * static_cast<float>(i) + 0.4f);
  std::vector<float> x(12, -7.0f), y(12, -7.0f), z(12, -7.0f);
  state_routines::state_to_xyz(s.data(), x.data(), y.data(), z.data(), r.osel, 12, r.mdl());
  EXPECT_EQ(x[4], -7.0f);  // the atoms of the body that is not moved are left alone
  std::vector<float> back(s.size());
  // This must follow the call above, which places the bodies at s. Rounded coordinates alone could
  // not give back the angles to the last bit.
  state_routines::xyz_to_state(x.data(), y.data(), z.data(), back.data(), r.osel, 12, r.mdl());
  EXPECT_EQ(0, std::memcmp(back.data(), s.data(), s.size() * sizeof(float)));
  EXPECT_EQ(r.m.x()[4], untouched[0]);
  EXPECT_EQ(r.m.x()[5], untouched[1]);
  // With scale 3 a rotation entry of 0.1 turns B1 by 0.3: its atoms keep
  // their distances to each other.
  const float d12 = algebra_routines::dist1(x[0], y[0], z[0], x[1], y[1], z[1]);
  const float d0 = algebra_routines::dist1(r.m.x()[0], r.m.y()[0], r.m.z()[0], r.m.x()[1], r.m.y()[1], r.m.z()[1]);
  EXPECT_NEAR(d12, d0, 1e-5);
}

TEST(RigidBodyState, RotationEntriesAndShifts) {
  kortest::OptRun r;
  r.m.set_atoms({{0, 0, 0}, {2, 0, 0}});
  add_body(r.mdl(), {1, 2});
  ASSERT_EQ(r.select(), 0);
  std::vector<float> s = r.state();
  s[3] = static_cast<float>(M_PI / 2);  // about z: (1, 0, 0) goes to (0, -1, 0)
  // The centre is (1, 0, 0) and the second atom's body position is (1, 0, 0), which turns to (0,
  // -1, 0), so the atom ends at (1, -1, 0). The result goes into the model's own coordinates, so
  // the state taken next includes the turn.
  state_routines::state_to_xyz(s.data(), r.m.x(), r.m.y(), r.m.z(), r.osel, 2, r.mdl());
  EXPECT_NEAR(r.m.x()[1], 1.0f, 1e-6);
  EXPECT_NEAR(r.m.y()[1], -1.0f, 1e-6);
  // A centre moved by (1, 0, 0): every atom moves 1.
  std::vector<float> s2 = r.state();
  s2[0] += 1.0f;
  // The shifts are measured on atoms, not state entries: one changed entry in six still gives a
  // mean of 1. The third value accumulates, 0.5 + 1 = 1.5, while the other two are overwritten by
  // each call.
  float mx = 0, mean = 0, acc = 0.5f;
  state_routines::movsiz(s.data(), s2.data(), r.osel, r.mdl().rigid, mx, mean, acc);
  EXPECT_FLOAT_EQ(mx, 1.0f);
  EXPECT_FLOAT_EQ(mean, 1.0f);
  EXPECT_FLOAT_EQ(acc, 1.5f);
  // The same state twice: no shift, nothing added.
  state_routines::movsiz(s.data(), s.data(), r.osel, r.mdl().rigid, mx, mean, acc);
  EXPECT_EQ(mx, 0.0f);
  EXPECT_EQ(acc, 1.5f);
}

TEST(RigidBodyState, GradientMatchesFiniteDifferences) {
  ThreeBodies r;
  std::vector<float> s = r.state();
  // Moving the angles away from zero tests the rotation derivatives at a general orientation.
  for (size_t i = 0; i < s.size(); ++i) s[i] += 0.2f * std::cos(1.7f * static_cast<float>(i));
  int ierr = 0;
  std::vector<float> g;
  r.eval(s, &g, ierr);
  ASSERT_EQ(ierr, 0);
  double num = 0, den = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    std::vector<float> sp = s, sm = s;
    const float h = 2e-3f;
    sp[i] += h;
    sm[i] -= h;
    // Dividing by the step actually taken matters in single precision. Near a coordinate of 14
    // floats are about 1e-6 apart, so the real step can differ from 4e-3 by about 2e-4 of its
    // size, a fair part of the tolerance.
    const double fd = (double(r.eval(sp, nullptr, ierr)) - double(r.eval(sm, nullptr, ierr))) /
                      (double(sp[i]) - double(sm[i]));
    num += (fd - g[i]) * (fd - g[i]);
    den += double(g[i]) * g[i];
  }
  // The error is taken relative to the gradient's length, so a vanishing gradient would make the
  // comparison meaningless.
  ASSERT_GT(den, 1.0);
  EXPECT_LT(std::sqrt(num / den), 1e-3);
  // At zero angles a gradient (0, 1, 0) on the atom at body position
  // (1, 0, 0) gives -1 times the scale factor for the rotation about z.
  kortest::OptRun one;
  one.m.set_atoms({{-1, 0, 0}, {1, 0, 0}});
  add_body(one.mdl(), {1, 2}, 2.0f);
  ASSERT_EQ(one.select(), 0);
  std::vector<float> dx = {0, 0}, dy = {0, 1}, dz = {0, 0}, gs(6);
  state_routines::dxyz_to_state(dx.data(), dy.data(), dz.data(), gs.data(), one.osel, 2, one.mdl());
  EXPECT_EQ(gs[3], -2.0f);
  // The centre's entries are the sums of the atoms' gradients, here 0 + 1 for y.
  EXPECT_EQ(gs[1], 1.0f);
}

TEST(RigidBodies, RandomDisplacementMovesWholeBodies) {
  kortest::OptRun r;
  r.m.set_atoms(grid_atoms(6));
  add_body(r.mdl(), {1, 2});      // not moved
  add_body(r.mdl(), {3, 4, 5});  // moved
  // Atom 3 alone brings in its whole body, and atom 6 is selected as a free atom.
  ASSERT_EQ(r.select({3, 6}), 0);
  std::vector<float> x0(r.m.x(), r.m.x() + 6), y0(r.m.y(), r.m.y() + 6), z0(r.m.z(), r.m.z() + 6);
  // The copy starts from the same generator state, so the test can repeat the draws and predict
  // the shift.
  rand_state seed = r.libs->rand_state, copy = seed;
  rigid_bodies_randomize(r.mdl().rigid, r.m.x(), r.m.y(), r.m.z(), 6, 1.0f, seed);
  float t[3];
  for (float& v : t) v = ranlib_routines::ran3(copy) - 0.5f;
  EXPECT_EQ(0, std::memcmp(&seed, &copy, sizeof seed));  // three draws, for the moved body only
  for (int a : {0, 1, 5}) EXPECT_EQ(r.m.x()[a], x0[a]);
  for (int a : {2, 3, 4}) {
    // A draw u in x, y, z order shifts every atom of the body by 2 * (u - 0.5) times the deviation
    // of 1; u = 0.75 would give 0.5.
    EXPECT_NEAR(r.m.x()[a] - x0[a], 2.0f * t[0], 1e-5);
    EXPECT_NEAR(r.m.y()[a] - y0[a], 2.0f * t[1], 1e-5);
    EXPECT_NEAR(r.m.z()[a] - z0[a], 2.0f * t[2], 1e-5);
  }
  // A negative deviation puts the centre in the cube about the origin; the
  // shape stays.
  const float d34 = algebra_routines::dist1(r.m.x()[2], r.m.y()[2], r.m.z()[2], r.m.x()[3], r.m.y()[3], r.m.z()[3]);
  rigid_bodies_randomize(r.mdl().rigid, r.m.x(), r.m.y(), r.m.z(), 6, -5.0f, seed);
  const rigid_body* b = r.mdl().rigid->next;
  for (float c : b->centre) EXPECT_LE(std::fabs(c), 5.0f);
  EXPECT_NEAR(algebra_routines::dist1(r.m.x()[2], r.m.y()[2], r.m.z()[2], r.m.x()[3], r.m.y()[3], r.m.z()[3]), d34,
              1e-5);
}

}  // namespace

namespace {

TEST(StateVector, NamesOfPositionsAndPositionsOfAtoms) {
  memory_state_optimizer::optimize_selection osel;
  osel.natm = 2;
  osel.nrigid = 2;
  osel.nvar = 18;
  // The free atoms' entries are grouped by coordinate: all x, then all y, then all z. With two
  // atoms, entry 3 is y of the first and entry 6 is z of the second. Bodies follow at 7 to 12 and
  // 13 to 18, each with its centre as x, y, z and its rotations as z, y, x.
  memory_array::alloc1int(osel.inds, 1, 3, false, "test", "inds");
  osel.inds(1) = 15;
  // Seven digits do not fit the six-character number field, which is then filled with asterisks.
  osel.inds(2) = 1234567;
  struct Case {
    int i;
    const char* text;
  };
  for (const Case& c : {Case{1, "x coordinate of atom     15"}, Case{3, "y coordinate of atom     15"},
                        Case{6, "z coordinate of atom ******"}, Case{7, "x COM coordinate of body   1"},
                        Case{12, "x rotation of body   1"}, Case{14, "y COM coordinate of body   2"},
                        Case{16, "z rotation of body   2"}}) {
    char buf[80];
    // The filler shows that the routine pads the whole buffer with blanks. The text has no
    // terminating null, so it is read back with an explicit length of 80.
    std::memset(buf, 'q', sizeof buf);
    state_routines::describe_state_index(c.i, osel, kor::ftext(buf));
    EXPECT_EQ(std::string(kor::trim_right(std::string_view(buf, 80))), c.text) << c.i;
    EXPECT_EQ(buf[79], ' ');
  }
  // Atom 15 is free, atom 30 in the second moved body, atom 40 neither.
  std::vector<int32_t> free_mask(50, 0), bodies(40, 0);
  free_mask[14] = 1;
  bodies[29] = 2;
  int32_t pos[6];
  state_routines::atom_index_to_state_indices(15, pos, free_mask.data(), bodies.data(), 50, 40, osel);
  // A free atom has just three entries, one in each coordinate group and so natm = 2 apart; the
  // remaining three positions are set to 0.
  EXPECT_EQ(std::vector<int32_t>(pos, pos + 6), (std::vector<int32_t>{1, 3, 5, 0, 0, 0}));
  state_routines::atom_index_to_state_indices(30, pos, free_mask.data(), bodies.data(), 50, 40, osel);
  EXPECT_EQ(std::vector<int32_t>(pos, pos + 6), (std::vector<int32_t>{13, 14, 15, 16, 17, 18}));
  // Atom 40 is in range but has no entry, 45 lies beyond the 40 body numbers though within the 50
  // atoms, and 0 and 51 are outside both arrays. All give zeros, which cannot be mistaken for
  // entries because those count from 1.
  for (int atom : {40, 45, 0, 51}) {
    state_routines::atom_index_to_state_indices(atom, pos, free_mask.data(), bodies.data(), 50, 40, osel);
    EXPECT_EQ(std::vector<int32_t>(pos, pos + 6), std::vector<int32_t>(6, 0)) << atom;
  }
}

}  // namespace
