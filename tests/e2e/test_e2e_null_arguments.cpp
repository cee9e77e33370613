// Null strings and a null restraint kind given to the exported functions:
// an empty text or an error of the call, never the end of the process.
// Each call runs in a child process, so that one that crashes fails its own
// case.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

struct E2eNullArguments : e2e::ModelTest {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("null"));
    ASSERT_EQ(read_model(e2e::test_data("peptide5.pdb")), 0) << slot_text();
  }
};

TEST_F(E2eNullArguments, NullStringsAreEmptyTextsOrErrors) {
  int ierr = 0, flag = 0, status = 0, compressed = 0, format = 0;
  char *open_name = nullptr, *comp_name = nullptr;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int one[1] = {1};
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"kor_log_write", [] { kor_log_write(nullptr); }},
      {"kor_logout", [] { kor_logout(nullptr); }},
      {"kor_logwarning", [] { kor_logwarning(nullptr, nullptr); }},
      {"kor_logerror", [] { kor_logerror(nullptr, 1, nullptr); }},
      {"kor_install_dir_set", [] { kor_install_dir_set(nullptr); }},
      {"kor_jobname_set", [] { kor_jobname_set(nullptr); }},
      {"kor_system", [&] { kor_system(nullptr, nullptr, &status); }},
      {"kor_file_open", [] { kor_file_open(nullptr, nullptr); }},
      {"kor_file_expand", [] { g_free(kor_file_expand(nullptr)); }},
      {"kor_file_exists", [] { kor_file_exists(nullptr); }},
      {"kor_inquire", [&] { kor_inquire(nullptr, &flag); }},
      {"kor_file_exists_z", [] { kor_file_exists_z(nullptr); }},
      {"kor_file_delete", [&] { kor_file_delete(nullptr, &ierr); }},
      {"kor_file_compression", [&] { kor_file_compression(nullptr, nullptr, nullptr, &open_name, &comp_name, &format); }},
      {"kor_file_prep", [&] { g_free(kor_file_prep(nullptr, nullptr, &compressed, &ierr)); }},
      {"kor_file_unprep", [&] { kor_file_unprep(nullptr, nullptr, nullptr, 0, &ierr); }},
      {"kor_fullfn", [&] { g_free(kor_fullfn(nullptr, nullptr, nullptr, &ierr)); }},
      {"kor_model_read", [&] { kor_model_read(mdl, io, libs, nullptr, nullptr, nullptr, 0, &ierr); }},
      {"kor_restraints_read", [&] { kor_restraints_read(mdl, nullptr, &ierr); }},
      {"kor_model_build", [&] { kor_model_build(mdl, libs, nullptr, 0, &ierr); }},
      {"kor_selection_mutate", [&] { kor_selection_mutate(mdl, libs, one, 1, nullptr, &ierr); }},
      {"kor_residue_type_from_name", [&] { kor_residue_type_from_name(nullptr, libs); }},
      {"kor_coordinates_find_atom", [&] { kor_coordinates_find_atom(cd, seq, nullptr, &ierr); }},
      {"kor_residue_find_atom", [&] { kor_residue_find_atom(cd, seq, 0, nullptr); }},
      {"kor_sequence_segid_set", [&] { kor_sequence_segid_set(seq, 0, nullptr); }},
      {"kor_model_find_atoms", [&] {
         int found = 0, *atoms = nullptr, count = 0;
         kor_model_find_atoms(mdl, nullptr, nullptr, 0, 1, nullptr, 0, 1, &found, &atoms, &count, libs);
         g_free(atoms);
       }},
  };
  for (const auto& [name, call] : calls) EXPECT_EXIT({ call(); std::_Exit(0); }, ::testing::ExitedWithCode(0), "")
                                             << name;
}

// The restraint kind of the spline conversion is an array of three integers:
// without it the call is refused (message 37) and the restraints stay.
TEST_F(E2eNullArguments, ANullRestraintKindIsRefused) {
  void* rsr = kor_model_restraints_pt(mdl);
  const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2}, atoms[2] = {1, 7};
  const float p[2] = {3.8f, 0.1f};
  int shared = -1, ierr = 1;
  kor_restraints_add(rsr, 3, 1, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
  ASSERT_EQ(ierr, 0);
  kor_error_clear();
  kor_restraints_spline(mdl, edat, libs, 5, 0.5f, nullptr, 1.0f, nullptr, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("restraint kind (three integers) was not given"), std::string::npos);
}

// An array of values that a command needs, given as a null pointer, is
// refused (message 921, the flag set) before anything is read or stored;
// each call runs in a child process.
TEST_F(E2eNullArguments, NullArraysOfSettingsAreRefused) {
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_profile_build",
       [&] {
         int ierr = 0;
         void* prf = kor_profile_new(nullptr);
         void* sdb = kor_sequence_db_new(nullptr);
         kor_profile_build(prf, sdb, libs, nullptr, 0.0f, "${LIB}/blosum62.sim.mat", 1, 0.1f, 1.0f, 0, 0, "", 0, 0,
                           "HH1", 0, "", &ierr);
         return ierr;
       }},
      {"kor_profile_scan",
       [&] {
         int ierr = 0;
         void* prf = kor_profile_new(nullptr);
         void* db = kor_pssmdbobj_new(nullptr);
         kor_profile_scan(prf, db, libs, "list", 0.0f, "TEXT", "${LIB}/blosum62.sim.mat", nullptr, 1.0f, 0.1f, "hit",
                          0, 0, 0, "", "HH1", 0, "", 0.0f, "CCMAT", &ierr);
         return ierr;
       }},
      {"kor_malign3d",
       [&] {
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         kor_malign3d(aln, io, libs, 100, 0, 0, 0.0f, nullptr, 0, "CA", "SHORT", 0, 0, 0, "  ", 1, &ierr);
         return ierr;
       }},
      {"kor_compare_structures",
       [&] {
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         kor_compare_structures(aln, edat, io, libs, 1, 1, "CA", "", "SHORT", 0, 0, nullptr, "CA", &ierr);
         return ierr;
       }},
  };
  for (const auto& [name, call] : calls)
    EXPECT_EXIT(
        {
          const int ierr = call();
          std::_Exit(ierr == 1 && slot_text().find(" were given") != std::string::npos ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
}

}  // namespace

namespace {

// Each call of the list in a child process: 0 when it returned with the
// error flag set (those that have one) and message 921 in the slot.
void expect_refused(const std::vector<std::pair<const char*, std::function<int()>>>& calls) {
  for (const auto& [name, call] : calls)
    EXPECT_EXIT(
        {
          kor_error_clear();
          const int ierr = call();
          std::_Exit(ierr == 1 && slot_text().find(" were given") != std::string::npos ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
}

}  // namespace

// Arrays that the model's restraint, optimizer, energy and editing
// functions read (a residue span range, a vector, the atoms of a body,
// ...), given as null pointers, are refused with message 921; nothing
// ends the process.
TEST_F(E2eNullArguments, NullArraysOfModelFunctionsAreRefused) {
  const int two[2] = {1, 2}, span[2] = {0, 99999};
  const std::vector<float> ones(39, 1.0f);
  float value = 0;
  auto flagged = [](int ierr) { return ierr; };
  auto no_flag = [] { return kor_error_get() ? 1 : 0; };
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_cg_optimize", [&] {
         int ierr = 0;
         kor_cg_optimize(kor_cg_optimizer_new(nullptr), mdl, edat, libs, two, 2, 0.01f, 5, nullptr, "NO_REPORT", &value,
                         &ierr);
         return flagged(ierr);
       }},
      {"kor_qn_optimize", [&] {
         int ierr = 0;
         kor_qn_optimize(kor_qn_optimizer_new(nullptr), mdl, edat, libs, two, 2, 0.01f, 0.5f, 5, nullptr, "NO_REPORT",
                         &value, &ierr);
         return flagged(ierr);
       }},
      {"kor_md_optimize", [&] {
         int ierr = 0;
         kor_md_optimize(kor_md_optimizer_new(nullptr), mdl, edat, libs, two, 2, 1, 300.0f, 1.0f, 0.4f, 10, 5, nullptr,
                         "FINAL", 0.0f, 0.0f, 0.0f, "NO_REPORT", &value, &ierr);
         return flagged(ierr);
       }},
      {"kor_energy", [&] {
         int ierr = 0, n = 0;
         float* terms = nullptr;
         kor_energy(mdl, edat, libs, two, 2, 0, 0, nullptr, "NO_REPORT", "", 0, &value, ones.data(), 39, ones.data(),
                    39, ones.data(), 39, &terms, &n, &ierr);
         return flagged(ierr);
       }},
      {"kor_rms_profile", [&] {
         int ierr = 0, np = 0, nc = 0, *counts = nullptr;
         float *profile = nullptr, r1 = 0, r2 = 0;
         kor_rms_profile(mdl, edat, libs, two, 2, span, 1, 0, 1, nullptr, 39, &profile, &np, &counts, &nc, &r1, &r2,
                         &ierr);
         return flagged(ierr);
       }},
      {"kor_restraints_pick", [&] {
         int ierr = 0;
         kor_restraints_pick(mdl, two, 2, nullptr, 1, ones.data(), 39, &ierr);
         return flagged(ierr);
       }},
      {"kor_restraints_add", [&] {
         int ierr = 0, shared = 0;
         const float p[2] = {3.0f, 0.1f};
         kor_restraints_add(kor_model_restraints_pt(mdl), 3, 1, nullptr, 1, nullptr, 1, nullptr, 1, two, 2, p, 2, 0,
                            &shared, &ierr);
         return flagged(ierr);
       }},
      {"kor_symmetry_define", [&] {
         int ierr = 0;
         kor_symmetry_define(mdl, two, 2, two, 2, nullptr, 1.0f, &ierr);
         return flagged(ierr);
       }},
      {"kor_restraints_make_alpha", [&] {
         int ierr = 0;
         kor_restraints_make_alpha(mdl, nullptr, libs, &ierr);
         return flagged(ierr);
       }},
      {"kor_model_orient", [&] {
         int ierr = 0;
         kor_model_orient(mdl, nullptr, nullptr, &ierr);
         return flagged(ierr);
       }},
      {"kor_randomize_xyz", [&] {
         int ierr = 0;
         kor_randomize_xyz(mdl, libs, nullptr, 2, 0.5f, &ierr);
         return flagged(ierr);
       }},
      {"kor_selection_translate", [&] {
         kor_selection_translate(mdl, two, 2, nullptr);
         return no_flag();
       }},
      {"kor_selection_transform", [&] {
         kor_selection_transform(mdl, two, 2, nullptr);
         return no_flag();
       }},
      {"kor_selection_com_get", [&] {
         float x = 0, y = 0, z = 0;
         kor_selection_com_get(mdl, nullptr, 2, &x, &y, &z);
         return no_flag();
       }},
      {"kor_rigid_body_set", [&] {
         kor_model_nrigid_set(mdl, 1);
         kor_rigid_body_set(mdl, 0, nullptr, 3, 1.0f);
         return no_flag();
       }},
      {"kor_pseudo_atom_append", [&] { return kor_pseudo_atom_append(mdl, 1, nullptr, 3) == 0 ? no_flag() : 0; }},
  };
  expect_refused(calls);
}
