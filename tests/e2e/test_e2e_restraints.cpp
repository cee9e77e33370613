// The restraint functions through the shared library, as a front end calls
// them on a new model: a restraint added through the model's restraint set
// and read back, unpicked, condensed and cleared; the file functions refuse
// a model without atoms. On a real model: a restraint file is written only
// when it reads back, and pseudo atoms keep following the real atoms of a
// model read again.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

bool slot_has(const char* text) {
  GError* e = kor_error_get();
  const bool has = e && std::string(e->message).find(text) != std::string::npos;
  if (e) g_error_free(e);
  return has;
}

// Ends the process: 0 when every call did what it should, else the step.
[[noreturn]] void run() {
  int ierr = 1;
  kor_start(&ierr);
  if (ierr != 0) std::_Exit(2);
  int tag = 0;
  void* mdl = kor_model_new(&tag);
  void* rsr = kor_model_restraints_pt(mdl);
  const int feats[1] = {1}, mods[1] = {1}, fatoms[1] = {2}, atoms[2] = {1, 7};
  const float p[2] = {3.8f, 0.1f};
  int shared = -1;
  kor_restraints_add(rsr, 3, 1, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
  if (ierr != 0 || shared != 0) std::_Exit(3);
  const int dfeats[1] = {3}, dfatoms[1] = {4}, d1[4] = {1, 2, 3, 4}, d2[4] = {4, 3, 2, 1};
  const float cosine[3] = {1.0f, 3.0f, 2.0f}, gauss[2] = {0.5f, 0.1f};
  kor_restraints_add(rsr, 7, 3, dfeats, 1, mods, 1, dfatoms, 1, d1, 4, cosine, 3, 0, &shared, &ierr);
  kor_restraints_add(rsr, 3, 3, dfeats, 1, mods, 1, dfatoms, 1, d2, 4, gauss, 2, 0, &shared, &ierr);
  if (ierr != 0) std::_Exit(4);
  // The front end reads the counts of a set in place: its third word is the
  // number of restraints, its ninth the number picked.
  const auto* words = static_cast<const int32_t*>(rsr);
  if (words[2] != 3 || words[8] != 3) std::_Exit(12);
  int group = 0, nf = 0, na = 0, nf2 = 0, np = 0;
  int *m = nullptr, *a = nullptr, *f = nullptr;
  float* q = nullptr;
  kor_restraints_get(rsr, 0, &group, &m, &nf, &a, &na, &f, &nf2, &q, &np, &ierr);
  if (ierr != 0 || group != 1 || nf != 1 || na != 2 || a[1] != 7 || np != 2 || q[0] != 3.8f) std::_Exit(5);
  g_free(m);
  g_free(a);
  g_free(f);
  g_free(q);
  kor_restraints_get(rsr, 3, &group, &m, &nf, &a, &na, &f, &nf2, &q, &np, &ierr);
  if (ierr != 1 || !slot_has("214E>")) std::_Exit(6);
  // The cosine restraint is made redundant by the later one.
  if (kor_restraints_unpick_redundant(rsr, &ierr) != 1 || ierr != 0 || words[2] != 3 || words[8] != 2)
    std::_Exit(7);
  kor_restraints_remove_unpicked(rsr);
  if (words[2] != 2) std::_Exit(13);
  kor_restraints_get(rsr, 1, &group, &m, &nf, &a, &na, &f, &nf2, &q, &np, &ierr);
  if (ierr != 0 || group != 3 || a[0] != 4) std::_Exit(8);
  g_free(m);
  g_free(a);
  g_free(f);
  g_free(q);
  kor_restraints_write(mdl, "never_written.rsr", &ierr);
  if (ierr != 1 || !slot_has("582E>")) std::_Exit(9);
  kor_restraints_read(mdl, "never_written.rsr", &ierr);
  if (ierr != 1) std::_Exit(10);
  kor_restraints_clear(mdl);
  kor_restraints_get(rsr, 0, &group, &m, &nf, &a, &na, &f, &nf2, &q, &np, &ierr);
  if (ierr != 1) std::_Exit(11);
  kor_model_free(mdl);
  std::_Exit(0);
}

}  // namespace

TEST(E2eRestraints, AddReadBackCondenseAndClear) { EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), ""); }

namespace {

std::string file_text(const std::string& path) {
  gchar* text = nullptr;
  gsize n = 0;
  if (!g_file_get_contents(path.c_str(), &text, &n, nullptr)) return "";
  std::string s(text, n);
  g_free(text);
  return s;
}

struct E2eRestraintFiles : e2e::ModelTest {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("restraint_files"));
    ASSERT_EQ(read_model(e2e::test_data("peptide5.pdb")), 0) << e2e::slot_text();
  }
  int write(const std::string& file) {
    int ierr = -1;
    kor_restraints_write(mdl, file.c_str(), &ierr);
    return ierr;
  }
};

// A set whose atoms the model lacks would give a file that no read takes
// back: the write refuses it with the reader's message and leaves the file
// already at the name as it was.
TEST_F(E2eRestraintFiles, WrittenOnlyWhenItReadsBack) {
  const std::string file = tmp + "/model.rsr";
  void* rsr = kor_model_restraints_pt(mdl);
  const int feats[1] = {1}, mods[1] = {1}, fatoms[1] = {2};
  const float p[2] = {3.8f, 0.1f};
  auto add = [&](int a, int b) {
    const int atoms[2] = {a, b};
    int shared = 0, ierr = 0;
    kor_restraints_add(rsr, 3, 1, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
    ASSERT_EQ(ierr, 0) << e2e::slot_text();
  };
  add(1, 7);
  ASSERT_EQ(write(file), 0) << e2e::slot_text();
  const std::string good = file_text(file);
  struct Case {
    const char* what;
    void (*edit)(void* mdl, void* rsr);
    const char* message;
  };
  const std::vector<Case> cases = {
      {"restraint atom beyond the model",
       [](void*, void* rsr) {
         const int f[1] = {1}, m[1] = {1}, fa[1] = {2}, atoms[2] = {2, 999};
         const float q[2] = {3.0f, 0.1f};
         int shared = 0, ierr = 0;
         kor_restraints_add(rsr, 3, 1, f, 1, m, 1, fa, 1, atoms, 2, q, 2, 0, &shared, &ierr);
       },
       "855E>"},
      {"excluded pair left unset", [](void* mdl, void*) { kor_model_nexcl_set(mdl, 1); }, "855E>"},
      {"excluded pair beyond the model",
       [](void* mdl, void*) {
         kor_model_nexcl_set(mdl, 1);
         const int pair[2] = {5, 40};
         kor_excluded_pair_set(mdl, 0, pair);
       },
       "855E>"},
      {"pseudo atom defined on an atom beyond the model",
       [](void* mdl, void*) {
         const int atoms[2] = {1, 999};
         kor_pseudo_atom_append(mdl, 1, atoms, 2);
       },
       "855E>"},
      {"pseudo atom without atoms", [](void* mdl, void*) { kor_pseudo_atom_append(mdl, 1, nullptr, 0); }, "858E>"},
      {"rigid body left empty", [](void* mdl, void*) { kor_model_nrigid_set(mdl, 1); }, "694E>"},
      {"rigid body atom beyond the model",
       [](void* mdl, void*) {
         kor_model_nrigid_set(mdl, 1);
         const int atoms[2] = {3, 34};
         kor_rigid_body_set(mdl, 0, atoms, 2, 1.0f);
       },
       "855E>"},
  };
  for (const Case& c : cases) {
    kor_restraints_clear(mdl);
    add(1, 7);
    c.edit(mdl, rsr);
    kor_error_clear();
    EXPECT_EQ(write(file), 1) << c.what;
    EXPECT_NE(e2e::slot_text().find(c.message), std::string::npos) << c.what << ": " << e2e::slot_text();
    EXPECT_EQ(file_text(file), good) << c.what;
  }
  // Put right, the set is written and read back whole.
  kor_restraints_clear(mdl);
  add(1, 7);
  add(2, 33);
  ASSERT_EQ(write(file), 0) << e2e::slot_text();
  void* copy = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(copy, io, libs, e2e::test_data("peptide5.pdb")), 0);
  int ierr = -1;
  kor_restraints_read(copy, file.c_str(), &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  EXPECT_EQ(static_cast<const int32_t*>(kor_model_restraints_pt(copy))[2], 2);
  kor_model_free(copy);
}

// Pseudo atom k is atom natm + k of the model as it stands: read again from
// a larger file, the model writes its pseudo atom under the new number, and
// the file reads back into a model of that file.
TEST_F(E2eRestraintFiles, PseudoAtomsFollowTheAtomsOfAModelReadAgain) {
  const int defining[3] = {1, 2, 3};
  ASSERT_EQ(kor_pseudo_atom_append(mdl, 1, defining, 3), 34);
  ASSERT_EQ(read_model(e2e::test_data("1znf.pdb")), 0) << e2e::slot_text();
  const std::string file = tmp + "/pseudo.rsr";
  ASSERT_EQ(write(file), 0) << e2e::slot_text();
  void* copy = kor_model_new(nullptr);
  ASSERT_EQ(e2e::read_model(copy, io, libs, e2e::test_data("1znf.pdb")), 0);
  int ierr = -1;
  kor_restraints_read(copy, file.c_str(), &ierr);
  EXPECT_EQ(ierr, 0) << e2e::slot_text();
  int type = 0, n = 0, *atoms = nullptr;
  kor_pseudo_atom_get(copy, 0, &type, &atoms, &n);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(std::vector<int>(atoms, atoms + 3), std::vector<int>(defining, defining + 3));
  g_free(atoms);
  // The file names it by the number after the real atoms of that model.
  const int one[1] = {5};
  const int next = kor_pseudo_atom_append(copy, 1, one, 1);
  const std::string text = file_text(file);
  const size_t at = text.find("\nP ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(std::atoi(text.c_str() + at + 3), next - 1) << text;
  kor_model_free(copy);
}

}  // namespace
