// Model editing: orientation on the principal axes, IUPAC naming, segment
// renaming, library atom order, unbuilding, dihedral rotation, random
// displacement, random regions, mutation, colouring by an alignment and
// residue numbers through an alignment; on a real structure (references
// from numpy and gemmi, tests/tools/make_edit_refs.py) and small cases.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/building/iupac_model_module.h"
#include "commands/building/orient_model_module.h"
#include "commands/building/reorder_atoms_module.h"
#include "commands/building/rotate_dihedrals_module.h"
#include "common/residues_common.h"
#include "edit_fixtures.h"
#include "exported/ranlib_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace {

using kortest::LogCapture;
using memory_model::model;

const std::string kStructure = kortest::data_dir() + "/1o6z_A.pdb.gz";

// A model read from the test structure, with the installation's libraries.
struct Read : ::testing::Test {
  // The libraries are owned by this member, and libs below is a reference into it. Members are
  // built in declaration order, so installed has to stay above libs.
  kortest::InstalledLibraries installed;
  memory_libraries::libraries& libs = *installed.libs;
  model* mdl = memory_model::new_model();
  // A fatal assertion here makes googletest skip the test body, while TearDown still runs and
  // frees the model.
  void SetUp() override {
    ASSERT_EQ(installed.ierr, 0);
    ASSERT_EQ(kortest::read_protein(*mdl, libs, kStructure), 0);
  }
  void TearDown() override { memory_model::free_model(mdl); }
  int atom(int r, const std::string& name) const {
    return atom_residue_routines::indxatm(name, r, mdl->cd.atmnam, mdl->cd.iatmr1, mdl->seq.nres, mdl->cd.natm);
  }
  // Turns a residue number as written in the structure into the 1-based residue index that the
  // model arrays use. Blanks are trimmed from the stored number before the comparison, the first
  // match wins, and 0 means that no residue carries the number, so a caller must check for it
  // before indexing.
  int residue(const std::string& number) const {
    for (int r = 1; r <= mdl->seq.nres; ++r)
      if (kor::trim_both(mdl->cd.resnum(r)) == number) return r;
    return 0;
  }
};

// A model generated from the heavy-atom topology with the structure's
// coordinates.
struct Generated : ::testing::Test {
  // The two members after this one are references into it, so it must be declared first and
  // outlive their use.
  kortest::TopologyModel tm{true};
  model& mdl = *tm.mdl;
  memory_libraries::libraries& libs = tm.libs;
  void SetUp() override {
    ASSERT_EQ(tm.ierr, 0);
    // The topology must have been read before a model can be generated from it, hence the check of
    // tm.ierr ahead of this call.
    ASSERT_EQ(kortest::generate_from_pdb(tm, kStructure), 0);
  }
  int atom(int r, const std::string& name) const {
    return atom_residue_routines::indxatm(name, r, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.seq.nres, mdl.cd.natm);
  }
};

// ---- orientation ---------------------------------------------------------------

TEST_F(Read, OrientationGivesDiagonalDescendingTensorInRightHandedFrame) {
  // One reference row is expected: its first column is skipped below, and columns 1 to 3 hold the
  // principal moments from largest to smallest.
  const auto ref = kortest::edit_refs("moments");
  ASSERT_EQ(ref.size(), 1u);
  // The reference moments are sums over atoms, so they hold for one set of atoms only. This count
  // catches a change in what the reader accepts before it shows up as a puzzling difference in the
  // moments.
  ASSERT_EQ(mdl->cd.natm, 2291);
  // The orientation overwrites the coordinates in place, so copies are taken now to check the
  // returned rotation and translation against them at the end.
  std::vector<double> x0(mdl->cd.x.data(), mdl->cd.x.data() + mdl->cd.natm),
      y0(mdl->cd.y.data(), mdl->cd.y.data() + mdl->cd.natm), z0(mdl->cd.z.data(), mdl->cd.z.data() + mdl->cd.natm);
  float rot[9], tr[3];
  int ierr = -1;
  {
    LogCapture quiet;
    kor_model_orient_f(mdl, rot, tr, ierr);
  }
  ASSERT_EQ(ierr, 0);
  // The inertia tensor is worked out again in double precision from the moved atoms, each with
  // unit weight, so that the test does not rely on the routine's own sums.
  double t[3][3] = {}, c[3] = {};
  const int n = mdl->cd.natm;
  for (int a = 1; a <= n; ++a) {
    c[0] += mdl->cd.x(a) / n;
    c[1] += mdl->cd.y(a) / n;
    c[2] += mdl->cd.z(a) / n;
  }
  for (int a = 1; a <= n; ++a) {
    const double p[3] = {mdl->cd.x(a) - c[0], mdl->cd.y(a) - c[1], mdl->cd.z(a) - c[2]};
    const double r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    // Diagonal terms gather r2 - p[i]*p[i] and the others -p[i]*p[j]. An atom at (3, 0, 0)
    // therefore adds 0 to the xx term and 9 to both yy and zz.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) t[i][j] += (i == j ? r2 : 0.0) - p[i] * p[j];
  }
  for (double ci : c) EXPECT_NEAR(ci, 0.0, 1e-3);
  for (int i = 0; i < 3; ++i) {
    // The moments are sums over thousands of atoms held in single precision, so the tolerance
    // scales with the largest moment instead of being a fixed number.
    EXPECT_NEAR(t[i][i], std::stod(ref[0][static_cast<size_t>(i) + 1]), 2e-5 * t[0][0]) << i;
    for (int j = 0; j < 3; ++j)
      if (i != j) {
        EXPECT_NEAR(t[i][j], 0.0, 2e-5 * t[0][0]);
      }
  }
  EXPECT_GT(t[0][0], t[1][1]);
  EXPECT_GT(t[1][1], t[2][2]);
  // The matrix is stored row by row and its determinant is expanded along the first row. A value
  // of -1 would still give a diagonal tensor but would turn the protein into its mirror image.
  const double det = rot[0] * (rot[4] * rot[8] - rot[5] * rot[7]) - rot[1] * (rot[3] * rot[8] - rot[5] * rot[6]) +
                     rot[2] * (rot[3] * rot[7] - rot[4] * rot[6]);
  EXPECT_NEAR(det, 1.0, 1e-5);
  // Every atom is at R (p + t).
  for (int a = 1; a <= n; a += 97) {
    // The translation is added before the rotation is applied; with the two exchanged, the same
    // nine and three numbers would describe another movement. The stride of 97 samples 24 of the
    // 2291 atoms across the whole chain.
    const double p[3] = {x0[a - 1] + tr[0], y0[a - 1] + tr[1], z0[a - 1] + tr[2]};
    EXPECT_NEAR(mdl->cd.x(a), rot[0] * p[0] + rot[1] * p[1] + rot[2] * p[2], 1e-3);
    EXPECT_NEAR(mdl->cd.y(a), rot[3] * p[0] + rot[4] * p[1] + rot[5] * p[2], 1e-3);
    EXPECT_NEAR(mdl->cd.z(a), rot[6] * p[0] + rot[7] * p[1] + rot[8] * p[2], 1e-3);
  }
}

TEST_F(Read, OrientationLeavesUndefinedAtomsOutAndInPlace) {
  // The same centroid and frame as without the atom; the atom stays undefined.
  memory_model::model* other = memory_model::new_model();
  ASSERT_EQ(kortest::read_protein(*other, libs, kStructure), 0);
  const int a = 500;
  // All three coordinates are set to the undefined value. Taken as a real position, it would pull
  // the centroid and the axes far from those of the remaining atoms.
  other->cd.x(a) = other->cd.y(a) = other->cd.z(a) = -999.0f;
  // Reference: the set without atom 500, as a contiguous array.
  std::vector<float> x, y, z;
  for (int i = 1; i <= mdl->cd.natm; ++i)
    if (i != a) {
      x.push_back(mdl->cd.x(i));
      y.push_back(mdl->cd.y(i));
      z.push_back(mdl->cd.z(i));
    }
  float r1[9], t1[3], r2[9], t2[3];
  {
    LogCapture quiet;
    // Both calls move their coordinates in place, so the comparisons below are between two
    // oriented sets.
    orient_model_module::orient_model(x.data(), y.data(), z.data(), static_cast<int>(x.size()), r1, t1);
    orient_model_module::orient_model(other->cd.x.data(), other->cd.y.data(), other->cd.z.data(), other->cd.natm,
                                      r2, t2);
  }
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t1[k], t2[k]);
  for (int k = 0; k < 9; ++k) EXPECT_FLOAT_EQ(r1[k], r2[k]);
  EXPECT_EQ(other->cd.x(a), -999.0f);
  EXPECT_EQ(other->cd.y(a), -999.0f);
  EXPECT_EQ(other->cd.z(a), -999.0f);
  // The contiguous array lacks atom 500 and counts from 0, so its element 499 is atom 501. The
  // atom after the gap must therefore have been moved like its neighbours.
  EXPECT_FLOAT_EQ(other->cd.x(a + 1), x[static_cast<size_t>(a - 1)]);
  memory_model::free_model(other);
}

TEST(Orientation, MirrorSetAndLogLayout) {
  kortest::Initialized init;
  // Atoms on the axes with distinct spreads: x 3, y 2, z 1; mirrored in y.
  float x[6] = {3, -3, 0, 0, 0, 0}, y[6] = {0, 0, -2, 2, 0, 0}, z[6] = {0, 0, 0, 0, 1, -1};
  float r[9], t[3];
  // Notes are off by default, and the matrices looked for below are written to the log as notes.
  kortest::NotesOn notes;
  LogCapture log;
  // The squares sum to 18 along x, 8 along y and 2 along z. The moment about x is thus 8 + 2 = 10,
  // about y 18 + 2 = 20 and about z 18 + 8 = 26.
  orient_model_module::orient_model(x, y, z, 6, r, t);
  const double det = r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
                     r[2] * (r[3] * r[7] - r[4] * r[6]);
  EXPECT_NEAR(det, 1.0, 1e-6);
  // Largest moment about the axis of least spread: z; new z along old x.
  EXPECT_NEAR(std::fabs(r[2]), 1.0f, 1e-6);
  EXPECT_NEAR(std::fabs(r[6]), 1.0f, 1e-6);
  const std::string all = log.joined();
  EXPECT_NE(all.find("               Inertia matrix for centered system:"), std::string::npos);
  EXPECT_NE(all.find("               Eigenvectors and eigenvalues for the righthanded CS:"), std::string::npos);
  EXPECT_NE(all.find("               ROTATION_MATRIX (pre-multiply) ="), std::string::npos);
  // Eigenvalues 26, 20, 10 in descending order in the 12-column general form.
  const std::string eigen = all.substr(all.find("Eigenvectors"));
  // The search starts at the eigenvector heading, so that equal figures logged ahead of it cannot
  // satisfy these checks.
  EXPECT_NE(eigen.find("  26.00    "), std::string::npos) << all;
  EXPECT_LT(eigen.find("  26.00    "), eigen.find("  20.00    "));
  EXPECT_LT(eigen.find("  20.00    "), eigen.find("  10.00    "));
}

TEST(Orientation, OrthogReportsOnlyBeyondTolerance) {
  kortest::Initialized init;
  struct Case {
    float scale;
    bool report;
  } cases[] = {{1.0f, false}, {1.0000166f, false}, {1.0000667f, true}};  // det 1, 1.00005, 1.0002
  // A scaled identity has the cube of its scale as determinant: 1.0000667 cubed is about 1.0002.
  // The middle case is off by 1.66e-5 on the diagonal, more than the 1e-6 allowed below, so it has
  // to be corrected even though nothing is reported.
  for (const Case& c : cases) {
    float r[9] = {c.scale, 0, 0, 0, c.scale, 0, 0, 0, c.scale};
    LogCapture log;
    orient_model_module::orthog(r);
    EXPECT_EQ(log.joined().find("orthogonality error") != std::string::npos, c.report) << c.scale;
    // In a 3 by 3 matrix stored as nine numbers, the indices 0, 4 and 8, those divisible by 4, are
    // the diagonal.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(r[k], k % 4 == 0 ? 1.0f : 0.0f, 1e-6);
  }
}

// ---- IUPAC naming ----------------------------------------------------------------

TEST_F(Read, IupacNamingAgreesWithIndependentDihedrals) {
  const auto ref = kortest::edit_refs("test");
  // Without a lower bound on the rows, an empty reference would leave the loop below with nothing
  // to check and the test would pass.
  ASSERT_GT(ref.size(), 50u);
  std::map<int, std::pair<int, int>> swapped;  // residue -> first pair before
  std::vector<float> x0(mdl->cd.x.data(), mdl->cd.x.data() + mdl->cd.natm);
  std::vector<float> occ0(mdl->cd.occ.data(), mdl->cd.occ.data() + mdl->cd.natm);
  int ierr = -1;
  {
    LogCapture quiet;
    kor_model_to_iupac_f(mdl, &libs, ierr);
  }
  ASSERT_EQ(ierr, 0);
  int changed = 0;
  for (const auto& row : ref) {
    const int r = residue(row[1]);
    ASSERT_GT(r, 0) << row[1];
    const std::string& name = row[2];
    const double before = std::stod(row[3]);
    // These defaults serve the residues whose pair is CD1 and CD2; the lines below replace them
    // for ASP, GLU and ARG. The last atom of the tested dihedral is the first atom of the pair, so
    // exchanging the pair changes the dihedral.
    const char* pair[2] = {"CD1", "CD2"};
    const char* test[4] = {"CA", "CB", "CG", "CD1"};
    if (name == "ASP") pair[0] = "OD1", pair[1] = "OD2", test[3] = "OD1";
    if (name == "GLU") pair[0] = "OE1", pair[1] = "OE2", test[0] = "CB", test[1] = "CG", test[2] = "CD", test[3] = "OE1";
    if (name == "ARG") pair[0] = "NH1", pair[1] = "NH2", test[0] = "CD", test[1] = "NE", test[2] = "CZ", test[3] = "NH1";
    const int a = atom(r, pair[0]), b = atom(r, pair[1]);
    // The two atoms of a pair lie about 180 degrees apart around the bond, so one of them falls
    // within 90 degrees of zero. A dihedral of -150 calls for an exchange and becomes about 30.
    const bool should = std::fabs(before) > 90.0;
    // Exact equality is right here, since the exchange hands over stored coordinates and computes
    // nothing.
    EXPECT_EQ(mdl->cd.x(a), should ? x0[static_cast<size_t>(b - 1)] : x0[static_cast<size_t>(a - 1)]) << row[1];
    const double after = kortest::dihedral_deg(*mdl, atom(r, test[0]), atom(r, test[1]), atom(r, test[2]),
                                               atom(r, test[3]));
    // In the convention afterwards; a distorted group may stay outside (message 484).
    if (should)
      EXPECT_LT(std::fabs(after), std::fabs(before)) << row[1] << " " << name;
    else
      EXPECT_LE(std::fabs(after), 90.0 + 1e-3) << row[1] << " " << name;
    // An ideal planar group would give exactly 180 - |before| after an exchange. The 15 degrees
    // leave room for groups in the structure that are not quite planar.
    EXPECT_NEAR(std::fabs(after), should ? 180.0 - std::fabs(before) : std::fabs(before), 15.0) << row[1];
    changed += should;
  }
  // Ensures that the structure really exercises the exchange and not just the residues that are
  // left alone.
  EXPECT_GT(changed, 5);
  // Occupancies stay with the atom index even where the coordinates of a pair were exchanged.
  for (int a = 1; a <= mdl->cd.natm; ++a) EXPECT_EQ(mdl->cd.occ(a), occ0[static_cast<size_t>(a - 1)]);
}

TEST_F(Read, IupacSubmodelRulesAndMessages) {
  // A tyrosine turned to chi2 = 120 and an aspartate to -150 by exchanging
  // their pairs first; then the call under sub-models 3 and 2.
  int tyr = 0, asp = 0;
  for (int r = 1; r <= mdl->seq.nres && (!tyr || !asp); ++r) {
    const std::string_view n = kor::trim_right(atom_residue_routines::int2crm(mdl->seq.irestyp(r), libs));
    if (n == "TYR" && !tyr) tyr = r;
    if (n == "ASP" && !asp) asp = r;
  }
  ASSERT_TRUE(tyr && asp);
  for (int sub : {3, 2}) {
    // The sub-model decides what happens to the aspartate below: under 2 it is reported and left
    // as it is. The pairs are exchanged afresh in each round, because the call under 3 brings the
    // tyrosine back into the convention.
    libs.tpl.submodel = sub;
    iupac_model_module::swapatm(*mdl, atom(tyr, "CD1"), atom(tyr, "CD2"));
    // The CE pair has to go with the CD pair. Exchanging just one of them would leave CE1 next to
    // the position of CD2 and stretch the ring bonds.
    iupac_model_module::swapatm(*mdl, atom(tyr, "CE1"), atom(tyr, "CE2"));
    iupac_model_module::swapatm(*mdl, atom(asp, "OD1"), atom(asp, "OD2"));
    // These marker values are set after the manual exchange, so finding them on CD2 later shows
    // that the routine's own exchange carries velocity and charge along with the coordinates.
    mdl->vx(atom(tyr, "CD1")) = 7.0f;
    mdl->charge(atom(tyr, "CD1")) = -0.5f;
    kortest::NotesOn notes;
    LogCapture log;
    iupac_model_module::iupac_model(*mdl, libs);
    const std::vector<int> got = kortest::message_numbers(log, "iupac_model");
    std::vector<int> tyr_msgs, asp_msgs;
    bool in_asp = false;
    for (int m : got) {
      if (m == 485) in_asp = true;
      (in_asp ? asp_msgs : tyr_msgs).push_back(m);
    }
    // Other residues may report too; those of these two come in this order.
    if (sub == 3) {
      EXPECT_EQ(mdl->vx(atom(tyr, "CD2")), 7.0f);
      EXPECT_EQ(mdl->charge(atom(tyr, "CD2")), -0.5f);
      EXPECT_NE(std::find(got.begin(), got.end(), 397), got.end());
    } else {
      // Sub-model 2: the aspartate is reported (485, 397, 484) and not exchanged.
      const int od1 = atom(asp, "OD1");
      const double chi2 = kortest::dihedral_deg(*mdl, atom(asp, "CA"), atom(asp, "CB"), atom(asp, "CG"), od1);
      EXPECT_GT(std::fabs(chi2), 90.0);
      auto it = std::find(got.begin(), got.end(), 485);
      ASSERT_NE(it, got.end());
      // The two messages after the iterator are read next, so there must be at least three entries
      // from here to the end.
      ASSERT_GE(got.end() - it, 3);
      EXPECT_EQ(*(it + 1), 397);
      EXPECT_EQ(*(it + 2), 484);
      iupac_model_module::swapatm(*mdl, atom(asp, "OD1"), atom(asp, "OD2"));  // back into the convention
    }
  }
}

// ---- segment renaming ------------------------------------------------------------

struct Segments : ::testing::Test {
  kortest::Initialized init;
  model* mdl = memory_model::new_model();
  // Two segments of the given lengths, one atom per residue.
  void make(std::vector<int> lengths) {
    int nres = 0;
    for (int l : lengths) nres += l;
    mdl->cd.natm = mdl->cd.natmall = nres;
    mdl->cd.maxatm = nres;
    mdl->seq.nres = mdl->seq.maxres = nres;
    mdl->seq.nseg = mdl->seq.maxseg = static_cast<int>(lengths.size());
    // The allocation takes no sizes as arguments, so the counts and maxima must be in the model
    // before this call, and the arrays can be filled only after it.
    alloc_routines::amaxmodel(*mdl);
    int r = 0;
    for (size_t s = 0; s < lengths.size(); ++s) {
      mdl->seq.iress1(static_cast<int>(s) + 1) = r + 1;
      r += lengths[s];
      mdl->seq.iress2(static_cast<int>(s) + 1) = r;
    }
    for (int i = 1; i <= nres; ++i) {
      mdl->cd.iatmr1(i) = i;
      mdl->cd.iresatm(i) = i;
      mdl->cd.resnum(i).assign("  77X");
    }
  }
  void TearDown() override { memory_model::free_model(mdl); }
  std::string num(int r) const { return std::string(mdl->cd.resnum(r)); }
};

TEST_F(Segments, IdentifiersAndNumbers) {
  struct Case {
    std::vector<int> lengths;
    std::string ids;
    int idlen, nids;
    std::vector<int> starts;
    std::vector<std::string> expect;  // residue numbers of the first residue of each segment and the last
    std::vector<int> messages;
  } cases[] = {
      {{100, 100}, "AB", 1, 2, {}, {"   1 ", " 200 "}, {}},
      {{100, 100}, "AB", 1, 2, {1, 1}, {"   1 ", " 100 "}, {}},
      {{100, 100}, "AB", 1, 2, {5, -999}, {"   5 ", " 200 "}, {}},
      {{3, 2, 2}, "A", 1, 1, {}, {"   1 ", "   7 "}, {615}},
      {{20}, "AB", 1, 2, {9980}, {"9980 ", "9999 "}, {616}},
  };
  // By default a residue gets its own index as number. In the third case segment 1 starts at 5,
  // yet the -999 for segment 2 leaves its last residue at 200 and does not continue from 104. In
  // the last case 9980 + 19 = 9999 just fits the four-digit field.
  for (const Case& c : cases) {
    // Each case needs arrays of another size, so the model is replaced. The member always points
    // at the current one, which TearDown then frees.
    memory_model::free_model(mdl);
    mdl = memory_model::new_model();
    make(c.lengths);
    kortest::NotesOn notes;
    LogCapture log;
    int ierr = -1;
    // The identifiers are passed as one run of characters without a terminator: nids says how many
    // there are and the trailing length how wide each one is, so "AB" with 2 and 1 means A and B.
    kor_model_rename_segments_f(mdl, c.ids.data(), c.nids, c.starts.data(), static_cast<int>(c.starts.size()), ierr,
                                c.idlen);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(kortest::message_numbers(log, "rename_segments"), c.messages);
    EXPECT_EQ(num(1), c.expect[0]);
    EXPECT_EQ(num(mdl->seq.nres), c.expect[1]);
    // A segment identifier is a field of 20 characters, padded with blanks.
    EXPECT_EQ(std::string(mdl->seq.segid(1)), "A" + std::string(19, ' '));
    if (c.nids < mdl->seq.nseg) {
      EXPECT_EQ(std::string(kor::trim_right(mdl->seq.segid(2))), "");
    }
  }
  // 9990 for 20 residues would need 10009: refused, nothing renamed.
  {
    LogCapture log;
    int ierr = -1;
    const int start = 9990;
    kor_model_rename_segments_f(mdl, "Q", 1, &start, 1, ierr, 1);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(log, "rename_segments"), std::vector<int>{4});
    // The model is still that of the last case above, so its first number 9980 and its identifier
    // A are what the refused call has to leave in place.
    EXPECT_EQ(num(1), "9980 ");
    EXPECT_EQ(std::string(kor::trim_right(mdl->seq.segid(1))), "A");
  }
  // A 25-character identifier keeps its first 20 characters.
  int ierr = -1;
  const std::string longid = "ABCDEFGHIJKLMNOPQRSTUVWXY";
  kor_model_rename_segments_f(mdl, longid.data(), 1, nullptr, 0, ierr, 25);
  EXPECT_EQ(std::string(mdl->seq.segid(1)), longid.substr(0, 20));
  // A negative count changes nothing.
  {
    LogCapture log;
    kor_model_rename_segments_f(mdl, "Z", -1, nullptr, 0, ierr, 1);
  }
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(std::string(mdl->seq.segid(1)), longid.substr(0, 20));
}

// ---- library atom order ----------------------------------------------------------

struct Order : ::testing::Test {
  kortest::TopologyModel tm{true};
  model& mdl = *tm.mdl;
  void SetUp() override {
    ASSERT_EQ(tm.ierr, 0);
    ASSERT_EQ(tm.chain("AFKW"), 0);
    for (int a = 1; a <= mdl.cd.natm; ++a) {
      // Each atom gets values derived from its index, so an atom that ends up in the wrong place,
      // or with the values of another, is recognised by number.
      mdl.cd.x(a) = static_cast<float>(a);
      mdl.cd.y(a) = mdl.cd.z(a) = 0.0f;
      mdl.cd.occ(a) = 0.01f * a;
      mdl.vx(a) = 0.1f * a;
    }
  }
  std::string name(int a) const { return std::string(kor::trim_right(mdl.cd.atmnam(a))); }
  // Describes the bonds by atom keys instead of indices, which change when atoms are renumbered.
  // The smaller key goes first, so the order of the two atoms within a bond does not matter.
  std::set<std::string> bonds_by_name() const {
    std::set<std::string> s;
    for (int b = 1; b <= mdl.mtop.nbnd; ++b) {
      std::string k1 = kortest::atom_key(mdl, mdl.mtop.iatb(1, b)), k2 = kortest::atom_key(mdl, mdl.mtop.iatb(2, b));
      s.insert(k1 < k2 ? k1 + "-" + k2 : k2 + "-" + k1);
    }
    return s;
  }
  // Reverses the atoms of residue r, carrying everything with them.
  void scramble(int r) {
    const int first = mdl.cd.iatmr1(r), last = atom_residue_routines::iatmr2(mdl.cd.iatmr1, mdl.seq.nres,
                                                                             mdl.cd.natm, r);
    // Maps each old index to its new one; element 0 is unused because atoms count from 1. For a
    // residue with atoms 6 to 16, atom 6 goes to 16 and 7 to 15. The reversal is its own inverse,
    // so reading the map in either direction gives the same order.
    std::vector<int32_t> inew(static_cast<size_t>(mdl.cd.natm) + 1);
    for (int a = 1; a <= mdl.cd.natm; ++a) inew[static_cast<size_t>(a)] = a;
    for (int a = first; a <= last; ++a) inew[static_cast<size_t>(a)] = first + last - a;
    reorder_atoms_module::renumber_atoms(mdl, inew);
  }
};

TEST_F(Order, ScrambledResidueComesBackWithItsBondsAndValues) {
  std::vector<std::string> names;
  for (int a = 1; a <= mdl.cd.natm; ++a) names.push_back(name(a));
  const std::set<std::string> bonds = bonds_by_name();
  const int r = 2;  // phenylalanine
  scramble(r);
  const int first = mdl.cd.iatmr1(r);
  // Proves that the scramble changed something; otherwise the checks after reordering would hold
  // without any work being done.
  EXPECT_NE(name(first), names[static_cast<size_t>(first - 1)]);
  EXPECT_EQ(bonds_by_name(), bonds);  // the scramble itself keeps the chemistry
  int ierr = -1;
  {
    LogCapture quiet;
    kor_model_reorder_atoms_f(&mdl, &tm.libs, ierr);
  }
  ASSERT_EQ(ierr, 0);
  for (int a = 1; a <= mdl.cd.natm; ++a) {
    EXPECT_EQ(name(a), names[static_cast<size_t>(a - 1)]) << a;
    EXPECT_EQ(mdl.cd.x(a), static_cast<float>(a));  // coordinates,
    EXPECT_FLOAT_EQ(mdl.cd.occ(a), 0.01f * a);        // occupancies
    EXPECT_FLOAT_EQ(mdl.vx(a), 0.1f * a);             // and velocities follow their atoms
  }
  EXPECT_EQ(bonds_by_name(), bonds);
  // The dihedral table names the library's atoms again.
  const int cd1 = atom_residue_routines::indxatm("CD1", r, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.seq.nres, mdl.cd.natm);
  // Tables that store atom indices have to follow the renumbering too. The fourth atom of chi2 in
  // phenylalanine is CD1.
  EXPECT_EQ(mdl.idihres(4, dihedral_routines::dih_chi2, r), cd1);
}

TEST_F(Order, RefusalsAndTheLastResidue) {
  // Already in order: nothing moves.
  int ierr = -1;
  // This log collects the messages of all calls in the test. That is why the check for 489 looks
  // at the last entry and the final check expects 583 and 582 together.
  LogCapture log;
  kor_model_reorder_atoms_f(&mdl, &tm.libs, ierr);
  EXPECT_EQ(ierr, 0);
  for (int a = 1; a <= mdl.cd.natm; ++a) EXPECT_EQ(mdl.cd.x(a), static_cast<float>(a));
  // An unknown atom name in a middle residue: 489.
  const int a2 = mdl.cd.iatmr1(2) + 1;
  const std::string saved = name(a2);
  mdl.cd.atmnam(a2).assign("XX");
  kor_model_reorder_atoms_f(&mdl, &tm.libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(log, "reorder_atoms").back(), 489);
  // The name is put back so that the later refusals come from the empty library and the empty
  // model and not from this atom.
  mdl.cd.atmnam(a2).assign(saved);
  // The last residue holds OXT, one more than its library entry: accepted.
  const int last = mdl.seq.nres;
  // OXT is the last atom of the whole model. That it is accepted follows from the first call
  // above, which returned 0 for this same model.
  EXPECT_EQ(atom_residue_routines::indxatm("OXT", last, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.seq.nres, mdl.cd.natm),
            mdl.cd.natm);
  // No topology library: 583; no atoms: 582.
  memory_libraries::libraries* empty = memory_libraries::new_libraries();
  kor_model_reorder_atoms_f(&mdl, empty, ierr);
  EXPECT_EQ(ierr, 1);
  memory_libraries::free_libraries(empty);
  model* none = memory_model::new_model();
  kor_model_reorder_atoms_f(none, &tm.libs, ierr);
  EXPECT_EQ(ierr, 1);
  memory_model::free_model(none);
  EXPECT_EQ(kortest::message_numbers(log, "kor_model_reorder_atoms_f"), (std::vector<int>{583, 582}));
}

// ---- unbuilding ------------------------------------------------------------------

TEST_F(Read, UnbuildMarksOnlyTheSelectedAtoms) {
  // Atom 5 is listed twice: a repeated index must do no harm.
  const int sel[] = {5, 9, 5};
  const float x6 = mdl->cd.x(6);
  kor_selection_unbuild_f(mdl, sel, 3);
  EXPECT_EQ(mdl->cd.x(5), -999.0f);
  EXPECT_EQ(mdl->cd.z(9), -999.0f);
  EXPECT_EQ(mdl->cd.x(6), x6);
  // An index outside the model: message 596, nothing moves.
  const int bad[] = {6, 100000};
  LogCapture log;
  kor_selection_unbuild_f(mdl, bad, 2);
  EXPECT_EQ(mdl->cd.x(6), x6);
  EXPECT_EQ(kortest::message_numbers(log, "selection_check"), std::vector<int>{596});
}

// ---- dihedral rotation -----------------------------------------------------------

TEST_F(Generated, RandomizedDihedralsTurnByTheDrawnAmountAndKeepBonds) {
  const int nres = mdl.seq.nres;
  std::vector<double> bond0;
  for (int b = 1; b <= mdl.mtop.nbnd; ++b) bond0.push_back(kortest::distance(mdl, mdl.mtop.iatb(1, b), mdl.mtop.iatb(2, b)));
  // Residue 60 only; phi, psi and chi1 one at a time.
  const int r = 60;
  // A single atom is enough to select its residue, whichever dihedral is to be turned.
  const int atoms[] = {mdl.cd.iatmr1(r)};
  for (int type : {dihedral_routines::dih_phi, dihedral_routines::dih_psi, dihedral_routines::dih_chi1}) {
    if (algebra_routines::undefined_i(mdl.idihres(1, type, r))) continue;
    int d[4];
    for (int k = 0; k < 4; ++k) d[k] = mdl.idihres(k + 1, type, r);
    const double before = kortest::dihedral_deg(mdl, d[0], d[1], d[2], d[3]);
    // The change the generator gives: ran4 on a copy of the seed.
    int32_t seed = tm.libs.rand_state.seed;
    const float u = ranlib_routines::ran4(seed);
    // A draw u between 0 and 1 becomes a turn between -30 and 30 degrees: u = 0.75 gives 30 * 2 *
    // 0.25 = 15.
    const double expect = 30.0 * 2.0 * (u - 0.5);
    // Types count from 1 and the name table from 0. The names have a fixed width of four
    // characters, so the length is given explicitly.
    const std::string word(tm.libs.dihnam[type - 1], 4);
    int ierr = -1;
    LogCapture log;
    kor_rotate_dihedrals_f(&mdl, &tm.libs, atoms, 1, 30.0f, "randomize", word.data(), 1, ierr, 9, 4);
    ASSERT_EQ(ierr, 0) << log.joined();
    EXPECT_EQ(tm.libs.rand_state.seed, seed);
    double change = kortest::dihedral_deg(mdl, d[0], d[1], d[2], d[3]) - before;
    // Two dihedrals on either side of 180 differ by almost a full turn: from 170 to -175 the raw
    // difference is -345, which this folds to 15.
    change = std::remainder(change, 360.0);
    EXPECT_NEAR(change, expect, 0.02) << word;
  }
  // Turning about a bond moves one side as a rigid body. A bond whose length changed would mean
  // that an atom was left out of the moving side or wrongly included in it.
  for (int b = 1; b <= mdl.mtop.nbnd; ++b)
    EXPECT_NEAR(kortest::distance(mdl, mdl.mtop.iatb(1, b), mdl.mtop.iatb(2, b)), bond0[static_cast<size_t>(b - 1)],
                2e-3) << b;
  (void)nres;
}

TEST_F(Generated, OptimumModeSetsRestrainedDihedralsAndKeepsTheRingRules) {
  // Gaussian restraints on psi of residue 60 and of a proline, a cosine on
  // omega of residue 61.
  int pro = 0;
  // The search leaves out both chain ends, because psi needs the nitrogen of the following
  // residue.
  for (int r = 2; r < mdl.seq.nres && !pro; ++r)
    if (mdl.seq.irestyp(r) == residues_common.iprotyp) pro = r;
  ASSERT_GT(pro, 0);
  // Stores a restraint on the dihedral that the model's own table gives for this type and residue,
  // so the rotation can find it by its four atoms.
  auto restrain = [&](int type, int r, int form, int modality, std::vector<float> p) {
    int32_t d[4];
    for (int k = 0; k < 4; ++k) d[k] = mdl.idihres(k + 1, type, r);
    restraint_routines::addone(mdl.rsr, d, 4, p.data(), static_cast<int>(p.size()), form, modality, 3, 1);
  };
  const float psi_target = 1.0f;
  restrain(dihedral_routines::dih_psi, 60, 3, 1, {psi_target, 0.1f});
  restrain(dihedral_routines::dih_psi, pro, 3, 1, {psi_target, 0.1f});
  // With three periods and a phase of 0, the cosine reaches -1 at 3 * 60 = 180 degrees, which is
  // the 60 degrees expected for omega below.
  restrain(dihedral_routines::dih_omega, 61, 7, 3, {0.0f, -1.0f});  // optimum pi/3
  std::vector<int> sel;
  for (int r : {60, 61, pro}) sel.push_back(mdl.cd.iatmr1(r));
  int dp[4];
  for (int k = 0; k < 4; ++k) dp[k] = mdl.idihres(k + 1, dihedral_routines::dih_psi, pro);
  const double pro_psi = kortest::dihedral_deg(mdl, dp[0], dp[1], dp[2], dp[3]);
  int ierr = -1;
  kortest::NotesOn notes;
  LogCapture log;
  // One word naming two types, in lower case.
  std::string words = std::string(tm.libs.dihnam[dihedral_routines::dih_psi - 1], 4) + " " +
                      std::string(tm.libs.dihnam[dihedral_routines::dih_omega - 1], 4);
  for (char& ch : words) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // The mode is in upper case here and the type names in lower case, while the other test does the
  // reverse, so neither may depend on case. Both names travel in one string counted as one word.
  kor_rotate_dihedrals_f(&mdl, &tm.libs, sel.data(), 3, 0.0f, "OPTIMIZE", words.data(), 1, ierr, 8,
                         static_cast<int>(words.size()));
  ASSERT_EQ(ierr, 0);
  int d[4];
  for (int k = 0; k < 4; ++k) d[k] = mdl.idihres(k + 1, dihedral_routines::dih_psi, 60);
  // Restraint parameters are in radians and the measured dihedral in degrees, so the target of 1.0
  // is compared as about 57.30.
  EXPECT_NEAR(kortest::dihedral_deg(mdl, d[0], d[1], d[2], d[3]), psi_target * 180.0 / M_PI, 0.06);
  for (int k = 0; k < 4; ++k) d[k] = mdl.idihres(k + 1, dihedral_routines::dih_omega, 61);
  EXPECT_NEAR(kortest::dihedral_deg(mdl, d[0], d[1], d[2], d[3]), 60.0, 0.06);
  EXPECT_NEAR(kortest::dihedral_deg(mdl, dp[0], dp[1], dp[2], dp[3]), pro_psi, 1e-3);  // a proline's psi never turns
  EXPECT_EQ(kortest::message_numbers(log, "rotate_dihedrals"), (std::vector<int>{517, 517}));
  EXPECT_EQ(kortest::message_numbers(log, "setodihs"), (std::vector<int>{515, 515}));
  EXPECT_EQ(kortest::message_numbers(log, "chgidih"), std::vector<int>{});
}

TEST(RestraintOptimum, FormsAndLookup) {
  kortest::Initialized init;
  memory_restraints::restraints rsr;
  memory_restraints::init_restraints(rsr);
  const int32_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, rev[4] = {4, 3, 2, 1};
  const float two_gauss[] = {0.5f, 0.5f, 0.3f, -0.7f, 0.1f, 0.1f};
  restraint_routines::addone(rsr, rev, 4, two_gauss, 6, 4, 2, 3, 1);             // 1: equal weights
  const float binormal[] = {0.2f, 0.8f, 1.0f, 1.1f, 2.0f, 2.1f, 0, 0, 0, 0, 0, 0, 0, 0};
  restraint_routines::addone(rsr, a, 8, binormal, 14, 9, 2, 4, 1);             // 2: two dihedrals
  const float spline[] = {1.0f, 2.0f};
  restraint_routines::addone(rsr, a + 4, 4, spline, 2, 10, 1, 3, 1);           // 3: a spline, after 2
  const int d1[4] = {1, 2, 3, 4}, d2[4] = {5, 6, 7, 8}, none[4] = {1, 2, 3, 5};
  // Atoms 1 to 4 occur in restraint 1, in reverse, and again as the first half of restraint 2; the
  // earlier one is returned.
  EXPECT_EQ(rotate_dihedrals_module::ifndcsr(d1, rsr), 1);  // stored in reverse
  // A negative result means the second dihedral of a two-dihedral restraint. The spline, number 3,
  // covers the same atoms 5 to 8 but comes later and is not reached.
  EXPECT_EQ(rotate_dihedrals_module::ifndcsr(d2, rsr), -2);
  EXPECT_EQ(rotate_dihedrals_module::ifndcsr(none, rsr), 0);
  // Both weights are 0.5, and the tie goes to the first mean, 0.3, and not to -0.7.
  EXPECT_FLOAT_EQ(rotate_dihedrals_module::bigmean(1, rsr), 0.3f);
  EXPECT_FLOAT_EQ(rotate_dihedrals_module::bigmean(2, rsr), 2.0f);
  // The second component has the larger weight, 0.8 against 0.2, and its means are 2.0 and 2.1.
  // The sign of the index chooses between them: positive for the first dihedral, negative for the
  // second.
  EXPECT_FLOAT_EQ(rotate_dihedrals_module::bigmean(-2, rsr), 2.1f);
  LogCapture log;
  // No mean can be read from a spline's parameters, so the undefined value comes back together
  // with a message.
  EXPECT_EQ(rotate_dihedrals_module::bigmean(3, rsr), -999.0f);
  EXPECT_EQ(kortest::message_numbers(log, "bigmean"), std::vector<int>{202});
  memory_restraints::dealloc_restraints(rsr);
}

TEST_F(Generated, MovingAtomsAreTheSideOfAtomThree) {
  const int r = 60;
  int d[4];
  for (int k = 0; k < 4; ++k) d[k] = mdl.idihres(k + 1, dihedral_routines::dih_phi, r);
  // The two atoms passed are the ends of the bond that is turned about. The fourth atom of the
  // dihedral must be in the result and the first must not, or the turn would leave the angle as it
  // was.
  const std::vector<int32_t> m = rotate_dihedrals_module::movind(mdl, d[1], d[2]);
  const std::set<int32_t> s(m.begin(), m.end());
  EXPECT_TRUE(s.count(d[3]));                  // C of the residue
  EXPECT_TRUE(s.count(atom(r, "CB")));         // its side chain
  EXPECT_TRUE(s.count(atom(r + 1, "CA")));     // and the chain after it
  EXPECT_FALSE(s.count(d[0]) || s.count(d[1]) || s.count(d[2]));
  EXPECT_FALSE(s.count(atom(r - 1, "CA")));
}

// ---- random displacement ---------------------------------------------------------

TEST_F(Read, RandomDisplacementBoundsAndUndefinedAtoms) {
  std::vector<int> all;
  for (int a = 1; a <= mdl->cd.natm; ++a) all.push_back(a);
  const int undefined_atom = 10;
  // The atom stays in the selection, so it is the routine that has to leave it out.
  mdl->cd.x(undefined_atom) = mdl->cd.y(undefined_atom) = mdl->cd.z(undefined_atom) = -999.0f;
  std::vector<float> x0(mdl->cd.x.data(), mdl->cd.x.data() + mdl->cd.natm),
      z0(mdl->cd.z.data(), mdl->cd.z.data() + mdl->cd.natm);
  int ierr = -1;
  {
    LogCapture quiet;
    kor_randomize_xyz_f(mdl, &libs, all.data(), static_cast<int>(all.size()), 2.0f, ierr);
  }
  ASSERT_EQ(ierr, 0);
  // Residues with aromatic rings are held to a smaller displacement, 0.5 against 2.0 for the
  // others, so the two maxima are kept apart. The lower bounds below show that the ranges are
  // really used, which a routine that moves nothing would fail.
  float largest_aromatic = 0.0f, largest_other = 0.0f;
  for (int a = 1; a <= mdl->cd.natm; ++a) {
    if (a == undefined_atom) continue;
    const std::string_view res =
        kor::trim_right(atom_residue_routines::int2crm(mdl->seq.irestyp(mdl->cd.iresatm(a)), libs));
    const float dx = std::fabs(mdl->cd.x(a) - x0[static_cast<size_t>(a - 1)]);
    const bool aromatic = res == "TYR" || res == "PHE" || res == "TRP" || res == "HIS";
    float& largest = aromatic ? largest_aromatic : largest_other;
    largest = std::max(largest, dx);
  }
  EXPECT_LE(largest_aromatic, 0.5f);
  EXPECT_GT(largest_aromatic, 0.3f);
  EXPECT_LE(largest_other, 2.0f);
  EXPECT_GT(largest_other, 1.5f);
  EXPECT_EQ(mdl->cd.x(undefined_atom), -999.0f);
  // Negative: a cube about the origin; zero: nothing, no draw.
  const int some[] = {1, 2, 2};
  {
    LogCapture quiet;
    // With a negative amplitude the atoms are placed anew within 5 of the origin on each axis,
    // whatever their position before. Atom 2 is listed twice, which must not take it out of the
    // cube.
    kor_randomize_xyz_f(mdl, &libs, some, 3, -5.0f, ierr);
  }
  for (int a : {1, 2}) EXPECT_LE(std::fabs(mdl->cd.z(a)), 5.0f);
  const int32_t seed = libs.rand_state.seed;
  const float x1 = mdl->cd.x(1);
  const int bad[] = {0};
  LogCapture log;
  // The selection holds the invalid index 0, yet the call succeeds: an amplitude this close to
  // zero ends the work before the indices are examined. The same selection fails below with an
  // amplitude of 1.
  kor_randomize_xyz_f(mdl, &libs, bad, 1, 1.0e-7f, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(libs.rand_state.seed, seed);
  EXPECT_EQ(mdl->cd.x(1), x1);
  EXPECT_EQ(kortest::message_numbers(log, "randomize_xyz"), std::vector<int>{});  // a note, off by default
  kor_randomize_xyz_f(mdl, &libs, bad, 1, 1.0f, ierr);
  EXPECT_EQ(ierr, 1);
  (void)z0;
}

// ---- random region ---------------------------------------------------------------

TEST(Region, GrowsTowardsItsCentreFromTheDrawnAtom) {
  kortest::InstalledLibraries installed;
  model* mdl = memory_model::new_model();
  mdl->cd.natm = mdl->cd.natmall = mdl->cd.maxatm = 6;
  mdl->seq.nres = mdl->seq.maxres = 1;
  alloc_routines::amaxmodel(*mdl);
  // Atoms on a line at 0, 1, 2, 3, 10, 11; atom 3 buried (accessibility at the threshold).
  const float xs[] = {0, 1, 2, 3, 10, 11}, acc[] = {5, 5, 1, 5, 5, 5};
  for (int a = 1; a <= 6; ++a) {
    mdl->cd.x(a) = xs[a - 1];
    mdl->cd.y(a) = mdl->cd.z(a) = 0.0f;
    mdl->cd.atmacc(a) = acc[a - 1];
    // A value that is neither 0 nor 1, so that an atom the routine did not write can be told from
    // one inside or outside the region.
    mdl->cd.biso(a) = 9.0f;
  }
  rand_state& st = installed.libs->rand_state;
  // The drawn start, from a copy of the state.
  rand_state copy = st;
  // Five of the six atoms are candidates, so the routine draws from 1 to 5. Repeating the draw on
  // a copy gives the start without disturbing the state that the routine will use.
  const int start = ranlib_routines::iran1(copy, 1, 5);
  int ierr = -1;
  {
    kortest::NotesOn notes;
    LogCapture log;
    kor_model_make_region_f(mdl, installed.libs, 1.0f, 3, ierr);
    EXPECT_EQ(kortest::message_numbers(log, "make_region"), std::vector<int>{646});
  }
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(mdl->cd.biso(3), 0.0f);
  int n = 0;
  for (int a = 1; a <= 6; ++a) n += mdl->cd.biso(a) == 1.0f;
  EXPECT_EQ(n, 3);
  const int start_atom = start >= 3 ? start + 1 : start;  // candidates skip atom 3
  EXPECT_EQ(mdl->cd.biso(start_atom), 1.0f);
  // Too few candidates or a size below 1: nothing changes.
  for (int size : {6, 0}) {
    LogCapture log;
    kor_model_make_region_f(mdl, installed.libs, 1.0f, size, ierr);
    EXPECT_EQ(ierr, 1);
  }
  EXPECT_EQ(mdl->cd.biso(3), 0.0f);
  memory_model::free_model(mdl);
}

// ---- mutation ----------------------------------------------------------------------

TEST_F(Read, MutationChangesResidueTypesOnly) {
  const int r = 5;
  const int a = mdl->cd.iatmr1(r);
  // Two atoms of one residue and one of the next: the selection is by atom, but the type belongs
  // to the residue. Hence two notes are expected below and not three.
  const int sel[] = {a, a + 1, mdl->cd.iatmr1(r + 1)};
  const int ala = atom_residue_routines::icrm2int("ALA", libs);
  const std::string name0(mdl->cd.atmnam(a).view());
  int ierr = -1;
  kortest::NotesOn notes;
  LogCapture log;
  kor_selection_mutate(mdl, &libs, sel, 3, "ALA", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(mdl->seq.irestyp(r), ala);
  EXPECT_EQ(mdl->seq.irestyp(r + 1), ala);
  EXPECT_EQ(std::string(mdl->cd.atmnam(a).view()), name0);
  int notes_written = 0;
  for (const std::string& l : log.lines()) notes_written += l.find("mutate_mode_> Model residue") == 0;
  EXPECT_EQ(notes_written, 2);
  // Unknown name (indices not examined), bad index: nothing changes.
  const int type6 = mdl->seq.irestyp(r + 2);
  const int bad[] = {mdl->cd.iatmr1(r + 2), 0};
  // Residue names are matched as written, so the lower-case name is unknown.
  kor_selection_mutate(mdl, &libs, bad, 2, "ala", &ierr);
  EXPECT_EQ(ierr, 1);
  // The name is known now, so the index 0 is what is refused. The first index is valid, and its
  // unchanged residue type shows that the check comes before any change.
  kor_selection_mutate(mdl, &libs, bad, 2, "GLY", &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(mdl->seq.irestyp(r + 2), type6);
}

// ---- colouring and residue numbers through an alignment -----------------------

TEST_F(Segments, ColouringByATwoEntryAlignment) {
  make({5});
  for (int r = 1; r <= 5; ++r) mdl->seq.irestyp(r) = 1;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  kortest::fill_alignment(*aln, {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}});
  // Entry 2: residue, residue, gap, residue, gap.
  const int second[] = {1, 2, 0, 3, 0};
  // A 0 stands for a gap at that position.
  for (int p = 1; p <= 5; ++p) aln->ialn(p, 2) = second[p - 1];
  int ierr = -1;
  kor_model_color_f(mdl, aln, ierr);
  ASSERT_EQ(ierr, 0);
  // A residue opposite a gap gets 2, as at positions 3 and 5. One that is paired but beside a gap
  // gets 1, as at 2 and 4, and the others get 0.
  const float expect[] = {0, 1, 2, 1, 2};
  for (int a = 1; a <= 5; ++a) EXPECT_EQ(mdl->cd.biso(a), expect[a - 1]) << a;
  // A residue type that differs: 347, nothing changed.
  mdl->seq.irestyp(3) = 2;
  // Residue 1 still agrees with the alignment. Its marker value surviving shows that all residues
  // are compared before the first one is coloured.
  mdl->cd.biso(1) = 9.0f;
  LogCapture log;
  kor_model_color_f(mdl, aln, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(mdl->cd.biso(1), 9.0f);
  EXPECT_EQ(kortest::message_numbers(log, "color_aln_model"), std::vector<int>{347});
  memory_alignment::free_alignment(aln);
}

TEST_F(Segments, ResidueNumbersThroughAnAlignment) {
  kortest::InstalledLibraries installed;
  // The helper make works on the fixture's own model, so the target is swapped in while it is
  // built and the source swapped back afterwards. TearDown then frees the source, and the target
  // must be freed by the test itself.
  model* source = mdl;
  mdl = memory_model::new_model();
  make({6});
  model* target = mdl;
  mdl = source;
  make({4});
  const char* numbers[] = {"   9 ", "  10 ", "  11 ", "  12 "};
  for (int r = 1; r <= 4; ++r) source->cd.resnum(r).assign(numbers[r - 1]);
  source->seq.segid(1).assign("X");
  for (model* m : {source, target})
    for (int r = 1; r <= m->seq.nres; ++r) m->seq.irestyp(r) = 1;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  // Entry 1 the source (4 residues), entry 2 the target (6).
  kortest::fill_alignment(*aln, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}});
  // The filled alignment gives both entries six residues. The source has four, so its length is
  // cut here and its last two positions are turned into gaps.
  aln->seq(1).nres = 4;
  for (int p = 5; p <= 6; ++p) aln->ialn(p, 1) = 0;
  int ierr = -1;
  {
    LogCapture quiet;
    kor_model_res_num_from_f(target, source, aln, installed.libs, ierr);
  }
  ASSERT_EQ(ierr, 0);
  // Target residues 5 and 6 have no partner. They keep the last number reached, 12, and are told
  // apart by the insertion codes A and B.
  const char* expect[] = {"   9 ", "  10 ", "  11 ", "  12 ", "  12A", "  12B"};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(std::string(target->cd.resnum(r)), expect[r - 1]);
  EXPECT_EQ(std::string(kor::trim_right(target->seq.segid(1))), "X");
  // Without positions residue p takes residue p's number; the target's
  // extra residues keep theirs, and a number twice in one chain is 342.
  aln->naln = 0;
  // Residue 1 receives number 9 from the source, so this 9 on an unpaired residue makes the repeat
  // that message 342 reports. The 77 on residue 6 shows that extra residues are not renumbered.
  target->cd.resnum(5).assign("   9 ");
  target->cd.resnum(6).assign("  77 ");
  LogCapture log;
  kor_model_res_num_from_f(target, source, aln, installed.libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(std::string(target->cd.resnum(6)), "  77 ");
  EXPECT_EQ(kortest::message_numbers(log, "transfer_res_numb"), std::vector<int>{342});
  memory_alignment::free_alignment(aln);
  memory_model::free_model(target);
}

// Unpaired residues keep valid numbers: those before the first paired one
// count down from its number, insertion codes go on after Z with a to z,
// then with the next number.
TEST_F(Segments, ResidueNumbersOfUnpairedResiduesStayValid) {
  kortest::InstalledLibraries installed;
  model* source = mdl;
  mdl = memory_model::new_model();
  make({6});
  model* target = mdl;
  mdl = source;
  make({3});
  for (model* m : {source, target})
    for (int r = 1; r <= m->seq.nres; ++r) m->seq.irestyp(r) = 1;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  kortest::fill_alignment(*aln, {{1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}});
  aln->seq(1).nres = 3;
  struct Case {
    std::vector<int> source_column;  // source residue at each of the 6 positions (target residue = position)
    std::vector<const char*> source_numbers, expect;
    std::vector<int> messages;
  };
  const Case cases[] = {
      {{0, 0, 1, 2, 3, 0}, {"   1 ", "   2 ", "   3 "}, {"  -1 ", "   0 ", "   1 ", "   2 ", "   3 ", "   3A"}, {341}},
      {{1, 2, 3, 0, 0, 0}, {"   7 ", "   8Y", "   8Z"}, {"   7 ", "   8Y", "   8Z", "   8a", "   8b", "   8c"}, {}},
      {{1, 2, 3, 0, 0, 0}, {"   7 ", "   8y", "   8z"}, {"   7 ", "   8y", "   8z", "   9 ", "   9A", "   9B"}, {}},
  };
  // The first case counts down from 1 over two unpaired residues, giving 0 and -1. In the second,
  // 8Z is followed by 8a. In the third, 8z has no code left after it, so numbering goes on with 9,
  // then 9A.
  for (const Case& c : cases) {
    // Only the source column changes between cases. The target's column stays at residues 1 to 6,
    // so position and target residue coincide.
    for (int p = 1; p <= 6; ++p) aln->ialn(p, 1) = c.source_column[static_cast<size_t>(p - 1)];
    for (int r = 1; r <= 3; ++r) source->cd.resnum(r).assign(c.source_numbers[static_cast<size_t>(r - 1)]);
    LogCapture log;
    int ierr = -1;
    kor_model_res_num_from_f(target, source, aln, installed.libs, ierr);
    ASSERT_EQ(ierr, 0);
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(std::string(target->cd.resnum(r)), c.expect[static_cast<size_t>(r - 1)]) << r;
    EXPECT_EQ(kortest::message_numbers(log, "transfer_res_numb"), c.messages);
  }
  memory_alignment::free_alignment(aln);
  memory_model::free_model(target);
}

}  // namespace
