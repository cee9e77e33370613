// The restraint-generation functions through the shared library, as the
// front end calls them: a model read from a file but without a topology is
// refused (message 421) and keeps its restraints; the helix and sheet
// functions add picked restraints to it.
#include <gtest/gtest.h>

#include <glib.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

bool slot_has(const char* text) { return e2e::slot_text().find(text) != std::string::npos; }

}  // namespace

TEST(E2eRestraintGeneration, NoTopologyRefusedHelixAndSheetMade) {
  void* libs = nullptr;
  ASSERT_NO_FATAL_FAILURE(e2e::start_with_libraries(libs));
  int ierr = 1;
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  void* edat = kor_energy_data_new();
  void* aln = kor_alignment_new(nullptr);
  void* mdl = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(mdl, io, libs, e2e::test_data("1KIG_H.pdb.gz")), 0);
  std::vector<int> all(200);
  for (int k = 0; k < 200; ++k) all[k] = k + 1;
  const int range[2] = {0, 99999};
  const float offsets[2] = {0.0f, 1.0f}, gaps[3] = {0.0f, 0.0f, 0.0f};
  kor_restraints_make(mdl, edat, aln, io, libs, all.data(), 200, nullptr, 0, nullptr, 0, range, 1, "STEREO", 1, 9,
                      "LOCAL", 1, 6.0f, 0.01f, 0, 0, 1, 0, 5, 4.0f, 0.5f, 2, 2, offsets, gaps, 2, "CA  CA  ", 4,
                      6.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has("421E>"));
  void* rsr = kor_model_restraints_pt(mdl);
  int group = 0, nf = 0, na = 0, nf2 = 0, np = 0;
  int *m = nullptr, *a = nullptr, *f = nullptr;
  float* q = nullptr;
  kor_restraints_get(rsr, 0, &group, &m, &nf, &a, &na, &f, &nf2, &q, &np, &ierr);
  EXPECT_EQ(ierr, 1);  // still no restraint
  // A helix over residues 2..8 of the chain: its first restraint is a
  // one-mode binormal of group 25.
  const int helix[2] = {2, 8};
  kor_restraints_make_alpha(mdl, helix, libs, &ierr);
  ASSERT_EQ(ierr, 0);
  kor_restraints_get(rsr, 0, &group, &m, &nf, &a, &na, &f, &nf2, &q, &np, &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(group, 25);
  EXPECT_EQ(na, 8);
  EXPECT_EQ(np, 6);
  g_free(m);
  g_free(a);
  g_free(f);
  g_free(q);
  // A sheet pair that is not N and O is refused.
  const int atoms[2] = {2, 3};
  kor_restraints_make_sheet(mdl, atoms, 2, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has("433E>"));
  kor_model_free(mdl);
  kor_alignment_free(aln);
  kor_energy_data_free(edat);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}
