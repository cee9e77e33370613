// Model editing through the shared library as the front end calls it: a
// real structure read, picked by a sphere, its residues mutated, randomized
// and oriented, and the unbuilt atoms no longer defined.
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

TEST(E2eEditing, PickMutateRandomizeOrientUnbuild) {
  void* libs = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
  int ierr = 1;
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = 0;
  void* mdl = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(mdl, io, libs, e2e::test_data("1KIG_H.pdb.gz")), 0);

  // Every atom within 6 A of atom 20, whole residues.
  const float slab[5] = {-1e30f, 1e30f, 0, 0, 0};
  const int widen[2] = {0, 0}, ins[2] = {1, 100};
  int* picked = nullptr;
  int npicked = 0;
  kor_top_pick_atoms(mdl, nullptr, libs, nullptr, 0, &picked, &npicked, 0, 6.0f, slab, widen, ins, "ALL", "ALL",
                     "RESIDUE", "SPHERE", "INITIALIZE", "ALL", "INDEX     20        ", 10, "                    ",
                     10, &ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_GT(npicked, 10);
  for (int k = 1; k < npicked; ++k) EXPECT_LT(picked[k - 1], picked[k]);

  kor_selection_mutate(mdl, libs, picked, npicked, "ALA", &ierr);
  EXPECT_EQ(ierr, 0);

  void* cd = kor_model_coordinates_pt(mdl);
  char* num = kor_coordinates_resnum_get(cd, 0);
  ASSERT_NE(num, nullptr);
  g_free(num);

  kor_randomize_xyz(mdl, libs, picked, npicked, 1.0f, &ierr);
  EXPECT_EQ(ierr, 0);
  float rot[9], tr[3];
  kor_model_orient(mdl, rot, tr, &ierr);
  EXPECT_EQ(ierr, 0);
  const double det = rot[0] * (rot[4] * rot[8] - rot[5] * rot[7]) - rot[1] * (rot[3] * rot[8] - rot[5] * rot[6]) +
                     rot[2] * (rot[3] * rot[7] - rot[4] * rot[6]);
  EXPECT_NEAR(det, 1.0, 1e-5);

  kor_selection_unbuild(mdl, picked, npicked);
  int* defined = nullptr;
  int ndefined = 0;
  kor_selection_defined(mdl, picked, npicked, &defined, &ndefined);
  EXPECT_EQ(ndefined, 0);
  g_free(defined);
  // An index outside the model is refused, not written.
  const int bad[] = {1000000};
  kor_randomize_xyz(mdl, libs, bad, 1, 1.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  g_free(picked);
  kor_model_free(mdl);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}
