// Structure comparison through the exported functions, as a front end uses
// them: superposition of two models. Reference figures come from
// independent tools (tests/tools/make_comparison_refs.py: gemmi and numpy).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace {

// The reference lines of tests/data/comparison/refs.txt, by their words
// before the last one (the figure).
std::map<std::string, double> references() {
  std::map<std::string, double> refs;
  std::ifstream in(e2e::test_data("comparison/refs.txt"));
  std::string line;
  while (std::getline(in, line)) {
    const size_t last = line.rfind(' ');
    if (last != std::string::npos) refs[line.substr(0, last)] = std::stod(line.substr(last + 1));
  }
  return refs;
}

std::array<float, 3> position(void* mdl, int atom) {
  std::array<float, 3> p{};
  kor_selection_com_get(mdl, &atom, 1, &p[0], &p[1], &p[2]);
  return p;
}

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

std::vector<int> all_atoms(void* mdl) {
  int* out = nullptr;
  int n = 0;
  kor_selection_all(mdl, &out, &n);
  std::vector<int> v(out, out + n);
  g_free(out);
  return v;
}

// One call of kor_superpose and what it hands back.
struct Fit {
  float rms_before = -1, rms_after = -1, drms = -1, cut_rms = -1, cut_drms = -1;
  float r[9] = {}, t[3] = {};
  int n_pos = -1, n_dist = -1, n_cut_pos = -1, n_cut_dist = -1, ierr = -1;
};

Fit superpose(void* mdl, void* mdl2, void* aln, void* libs, const std::vector<int>& inds, int refine, int fit,
              const char* swaps = "") {
  Fit f;
  kor_superpose(mdl, mdl2, aln, libs, inds.data(), static_cast<int>(inds.size()), swaps, "", 0.0f, refine, fit, 0,
                3.5f, &f.rms_before, &f.rms_after, &f.drms, f.r, f.t, &f.n_pos, &f.n_dist, &f.n_cut_pos,
                &f.n_cut_dist, &f.cut_rms, &f.cut_drms, &f.ierr);
  return f;
}

struct E2eSuperpose : e2e::ModelTest {
  void* mdl2 = nullptr;
  void* aln = nullptr;
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("superpose"));
    mdl2 = kor_model_new(nullptr);
    aln = kor_alignment_new(nullptr);
  }
  void TearDown() override {
    kor_alignment_free(aln);
    kor_model_free(mdl2);
    ModelTest::TearDown();
  }
};

}  // namespace

// A copy moved by a known rotation and translation comes back onto the
// model: RMS 0 after, the transform handed back is the inverse motion, also
// when the equivalences are refined after the first fit (the transform is
// the whole one from the input position, not the last refinement step's).
TEST_F(E2eSuperpose, MovedCopyComesBackWithTheWholeTransform) {
  const std::string file = e2e::test_data("d1yeb__.pdb.gz");
  ASSERT_EQ(read_model(file), 0);
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  const float rot[9] = {c, -s, 0, s * 0.6f, c * 0.6f, -0.8f, s * 0.8f, c * 0.8f, 0.6f};  // row by row
  const float shift[3] = {12.0f, -7.5f, 30.0f};
  for (int refine : {0, 1}) {
    SCOPED_TRACE(refine);
    ASSERT_EQ(e2e::read_model(mdl2, io, libs, file), 0);
    const std::vector<int> all = all_atoms(mdl2);
    kor_selection_transform(mdl2, all.data(), static_cast<int>(all.size()), rot);
    kor_selection_translate(mdl2, all.data(), static_cast<int>(all.size()), shift);
    const Fit f = superpose(mdl, mdl2, aln, libs, all, refine, 1);
    ASSERT_EQ(f.ierr, 0) << e2e::slot_text();
    EXPECT_EQ(f.n_pos, static_cast<int>(all.size()));
    EXPECT_GT(f.rms_before, 10.0f);
    EXPECT_LT(f.rms_after, 2e-3f);
    EXPECT_EQ(f.n_cut_pos, f.n_pos);
    // The inverse motion: R = rot^T, t = -rot^T shift.
    for (int i = 0; i < 3; ++i) {
      float ti = 0;
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(f.r[3 * i + j], rot[3 * j + i], 1e-5f);
        ti -= rot[3 * j + i] * shift[j];
      }
      EXPECT_NEAR(f.t[i], ti, 2e-3f);
    }
    for (int a = 1; a <= static_cast<int>(all.size()); a += 97) EXPECT_LT(distance(position(mdl, a), position(mdl2, a)), 2e-3f);
  }
}

// Two homologous cytochromes c on the CA pairs of their alignment give the
// RMS deviation that numpy's Kabsch superposition gives on the same pairs;
// without a fit nothing moves and the transform is the identity; the whole
// transform of a refined fit moves the input coordinates onto the result.
TEST_F(E2eSuperpose, HomologuesThroughTheirAlignment) {
  const std::map<std::string, double> refs = references();
  ASSERT_TRUE(refs.count("pair_rms 103"));
  ASSERT_EQ(read_model(e2e::test_data("d1yeb__.pdb.gz")), 0);
  const std::string other = e2e::test_data("d1lfma_.pdb.gz");
  ASSERT_EQ(e2e::read_model(mdl2, io, libs, other), 0);
  int eof = 0, ierr = 1;
  const char codes[] = "d1yeb__d1lfma_";
  kor_alignment_read(aln, io, libs, codes, 7, 2, nullptr, 0, 0, e2e::test_data("comparison/cytc3.pir").c_str(), 0,
                     "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << e2e::slot_text();
  int* ca = nullptr;
  int nca = 0;
  const std::vector<int> all = all_atoms(mdl);
  kor_selection_atom_types(mdl, all.data(), static_cast<int>(all.size()), "CA", &ca, &nca);
  const std::vector<int> cas(ca, ca + nca);
  g_free(ca);

  const std::array<float, 3> before = position(mdl2, 5);
  Fit f = superpose(mdl, mdl2, aln, libs, cas, 1, 0);
  ASSERT_EQ(f.ierr, 0) << e2e::slot_text();
  EXPECT_EQ(f.rms_after, f.rms_before);
  EXPECT_EQ(std::vector<float>(f.r, f.r + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(distance(before, position(mdl2, 5)), 0.0f);

  f = superpose(mdl, mdl2, aln, libs, cas, 0, 1);
  ASSERT_EQ(f.ierr, 0);
  EXPECT_EQ(f.n_pos, 103);
  EXPECT_EQ(f.n_dist, 103 * 102 / 2);
  EXPECT_NEAR(f.rms_after, refs.at("pair_rms 103"), 1e-3);

  // Refined: the whole transform handed back takes a fresh copy of the
  // input onto where the model was moved.
  void* fresh = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(mdl2, io, libs, other), 0);
  ASSERT_EQ(e2e::read_model(fresh, io, libs, other), 0);
  f = superpose(mdl, mdl2, aln, libs, cas, 1, 1);
  ASSERT_EQ(f.ierr, 0);
  EXPECT_LE(f.n_cut_pos, f.n_pos);
  const std::vector<int> fall = all_atoms(fresh);
  kor_selection_transform(fresh, fall.data(), static_cast<int>(fall.size()), f.r);
  kor_selection_translate(fresh, fall.data(), static_cast<int>(fall.size()), f.t);
  for (int a = 1; a <= static_cast<int>(fall.size()); a += 61)
    EXPECT_LT(distance(position(fresh, a), position(mdl2, a)), 1e-3f) << "atom " << a;
  kor_model_free(fresh);
}

// Refusals: an alignment with positions but one entry, and a model without
// atoms; nothing is handed back or moved.
TEST_F(E2eSuperpose, RefusesAnAlignmentOfOneEntryAndAnEmptyModel) {
  ASSERT_EQ(read_model(e2e::test_data("d1yeb__.pdb.gz")), 0);
  const std::vector<int> all = all_atoms(mdl);
  Fit f = superpose(mdl, mdl2, aln, libs, all, 0, 1);
  EXPECT_EQ(f.ierr, 1);
  EXPECT_NE(e2e::slot_text().find("no atoms"), std::string::npos);
  EXPECT_EQ(f.rms_after, -1.0f);

  ASSERT_EQ(e2e::read_model(mdl2, io, libs, e2e::test_data("d1yeb__.pdb.gz")), 0);
  int ierr = 1;
  kor_alignment_append_sequence(aln, "TEFKAG", libs, &ierr);
  ASSERT_EQ(ierr, 0);
  f = superpose(mdl, mdl2, aln, libs, all, 0, 1);
  EXPECT_EQ(f.ierr, 1);
  EXPECT_NE(e2e::slot_text().find("two are needed"), std::string::npos);
}
