// Random numbers of a libraries object and the random displacement of a
// model's atoms, through the shared library.
#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "korvanel.h"

namespace {

std::string slot_text() {
  GError* e = kor_error_get();
  std::string s = e ? e->message : "";
  if (e) g_error_free(e);
  return s;
}

class E2eRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    int ierr = 1;
    kor_start(&ierr);
    ASSERT_EQ(ierr, 0);
    for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
    libs = kor_libraries_new(nullptr);
    kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
  }
  void TearDown() override {
    if (mdl) kor_model_free(mdl);
    if (io) kor_io_data_free(io);
    kor_libraries_free(libs);
  }
  void read_model() {
    int ierr = 1;
    io = kor_io_data_new();
    mdl = kor_model_new(nullptr);
    kor_model_read(mdl, io, libs, KOR_TEST_DATA "/d1lfma_.pdb.gz", "PDB", "FIRST:@LAST:  ", 7, &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
    natm = *static_cast<const int*>(kor_model_coordinates_pt(mdl));
    ASSERT_GT(natm, 500);
  }
  struct xyz {
    float x, y, z;
  };
  xyz at(int atom) {
    xyz p{};
    kor_selection_com_get(mdl, &atom, 1, &p.x, &p.y, &p.z);
    return p;
  }
  std::vector<xyz> all_atoms() {
    std::vector<xyz> v;
    for (int i = 1; i <= natm; ++i) v.push_back(at(i));
    return v;
  }
  std::vector<int> every_atom() {
    std::vector<int> v;
    for (int i = 1; i <= natm; ++i) v.push_back(i);
    return v;
  }
  std::vector<float> draws(int n) {
    std::vector<float> v;
    for (int k = 0; k < n; ++k) v.push_back(kor_random_number(libs));
    return v;
  }
  void* libs = nullptr;
  void* io = nullptr;
  void* mdl = nullptr;
  int natm = 0;
};

TEST_F(E2eRandom, SeedsRepeatAndSeparateSequences) {
  kor_libraries_rand_seed_set(libs, -1);
  EXPECT_EQ(kor_libraries_rand_seed_get(libs), 1);
  const std::vector<float> a = draws(20);
  for (float v : a) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
  void* other = kor_libraries_new(nullptr);
  kor_random_number(other);
  kor_libraries_rand_seed_set(other, -1);
  std::vector<float> b;
  for (int k = 0; k < 20; ++k) b.push_back(kor_random_number(other));
  EXPECT_EQ(a, b);  // the same negative seed gives the same sequence, whatever came before
  kor_libraries_rand_seed_set(other, -7);
  std::vector<float> c;
  for (int k = 0; k < 20; ++k) c.push_back(kor_random_number(other));
  EXPECT_NE(a, c);
  kor_libraries_free(other);
  // A positive seed on a generator already used keeps its table and only
  // moves on; the getter returns the new seed.
  kor_libraries_rand_seed_set(libs, 12345);
  EXPECT_EQ(kor_libraries_rand_seed_get(libs), 12345);
}

TEST_F(E2eRandom, PerturbMovesFiftyDrawsPerUnit) {
  kor_libraries_rand_seed_set(libs, -3);
  const std::vector<float> seq = draws(101);
  kor_libraries_rand_seed_set(libs, -3);
  kor_random_perturb(libs, 2);
  EXPECT_EQ(kor_random_number(libs), seq[100]);
  kor_libraries_rand_seed_set(libs, -3);
  kor_random_perturb(libs, 0);
  kor_random_perturb(libs, -4);
  EXPECT_EQ(kor_random_number(libs), seq[0]);
}

TEST_F(E2eRandom, DisplacementWithinItsBoundsAndRepeatable) {
  read_model();
  const std::vector<xyz> before = all_atoms();
  const std::vector<int> atoms = every_atom();
  int ierr = 1;
  // Zero deviation changes nothing, even for a selection outside the model.
  const int outside[2] = {1, natm + 1000};
  kor_randomize_xyz(mdl, libs, outside, 2, 0.0f, &ierr);
  EXPECT_EQ(ierr, 0);
  // An atom outside the model is refused, nothing moves.
  kor_randomize_xyz(mdl, libs, outside, 2, 1.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find(std::to_string(natm + 1000)), std::string::npos);
  for (int i = 1; i <= natm; i += 97) EXPECT_EQ(at(i).x, before[i - 1].x);

  kor_libraries_rand_seed_set(libs, -11);
  kor_randomize_xyz(mdl, libs, atoms.data(), natm, 3.0f, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const std::vector<xyz> moved = all_atoms();
  // Ring residues move at most 0.5 A along an axis: the cytochrome's atoms
  // that moved more than 0.5 A are the ones of other residues.
  int far = 0, changed = 0;
  for (int i = 0; i < natm; ++i) {
    const float d[3] = {moved[i].x - before[i].x, moved[i].y - before[i].y, moved[i].z - before[i].z};
    for (float v : d) {
      EXPECT_LE(std::fabs(v), 3.0f + 1e-3f);
      far += std::fabs(v) > 0.5f + 1e-3f;
      changed += v != 0.0f;
    }
  }
  EXPECT_GT(far, natm);
  // Every atom of phenylalanine 10, ring and main chain, within 0.5 A.
  for (const char* spec : {"N:10:A", "CA:10:A", "CZ:10:A", "O:10:A"}) {
    const int a = kor_coordinates_find_atom(kor_model_coordinates_pt(mdl), kor_model_sequence_pt(mdl), spec, &ierr);
    ASSERT_EQ(ierr, 0) << spec;
    ASSERT_TRUE(a >= 1 && a <= natm) << spec << " " << a;
    const xyz p = moved[a - 1], q = before[a - 1];
    for (float v : {p.x - q.x, p.y - q.y, p.z - q.z}) EXPECT_LE(std::fabs(v), 0.5f + 1e-4f) << spec;
  }
  EXPECT_GT(changed, 3 * natm - 10);
  // The same seed from the same start gives the same coordinates.
  kor_libraries_rand_seed_set(libs, -11);
  kor_model_free(mdl);
  mdl = nullptr;
  read_model();
  kor_libraries_rand_seed_set(libs, -11);
  kor_randomize_xyz(mdl, libs, atoms.data(), natm, 3.0f, &ierr);
  ASSERT_EQ(ierr, 0);
  const std::vector<xyz> again = all_atoms();
  for (int i = 0; i < natm; ++i) {
    EXPECT_EQ(again[i].x, moved[i].x);
    EXPECT_EQ(again[i].z, moved[i].z);
  }
}

TEST_F(E2eRandom, NegativeDeviationPlacesAtomsInTheCube) {
  read_model();
  const std::vector<int> atoms = every_atom();
  int ierr = 1;
  kor_randomize_xyz(mdl, libs, atoms.data(), natm, -10.0f, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  float lo = 0.0f, hi = 0.0f;
  for (const xyz& p : all_atoms())
    for (float v : {p.x, p.y, p.z}) {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  EXPECT_GE(lo, -10.0f);
  EXPECT_LE(hi, 10.0f);
  EXPECT_LT(lo, -9.0f);
  EXPECT_GT(hi, 9.0f);
}

}  // namespace
