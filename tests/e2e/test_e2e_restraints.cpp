// The restraint functions through the shared library, as a front end calls
// them on a new model: a restraint added through the model's restraint set
// and read back, unpicked, condensed and cleared; the file functions refuse
// a model without atoms.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <string>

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
