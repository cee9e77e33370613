// Dihedral accessors through the shared library on a model read from a
// real file, as the front end calls them.
#include <gtest/gtest.h>

#include <glib.h>

#include <cstdlib>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

TEST(E2eDerived, DihedralsOfAReadModel) {
  void* libs = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
  int ierr = 1;
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  void* mdl = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(mdl, io, libs, e2e::test_data("1KIG_H.pdb.gz")), 0);
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  // VAL 17 (index 1): phi, psi and chi1 as gemmi computes them.
  EXPECT_NEAR(kor_coordinates_dihedral_get(cd, seq, libs, 2, 1, &ierr), -94.7625f, 0.01f);
  EXPECT_NEAR(kor_coordinates_dihedral_get(cd, seq, libs, 3, 1, &ierr), 117.0038f, 0.01f);
  EXPECT_NEAR(kor_coordinates_dihedral_get(cd, seq, libs, 5, 1, &ierr), -167.5625f, 0.01f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_coordinates_has_dihedral(cd, seq, libs, 2, 0, &ierr), 0);
  EXPECT_EQ(kor_coordinates_has_dihedral(cd, seq, libs, 2, 1, &ierr), 1);
  int* atoms = nullptr;
  int n = 0;
  kor_coordinates_dihatoms_get(cd, seq, libs, 5, 1, &atoms, &n, &ierr);
  EXPECT_EQ(n, 4);
  g_free(atoms);
  // The installed classes of chi1 of valine hold its usual rotamers.
  const int cls = kor_sequence_dihclass_get(seq, libs, 5, -167.5625f, 1);
  EXPECT_GE(cls, 1);
  kor_model_free(mdl);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}
