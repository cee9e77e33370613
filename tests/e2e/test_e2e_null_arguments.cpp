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

// The base fixture supplies the model, io, library and energy handles and the temporary directory
// that the cases use. Most tests build a table of named closures and run each one in a child
// process with EXPECT_EXIT, so whatever a call changes or breaks is gone before the next case
// starts. A closure makes the call and turns its outcome into a value, and the child turns that
// value into an exit code: 0 for the expected outcome, 2 for a call that returned with something
// else.
struct E2eNullArguments : e2e::ModelTest {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("null"));
    // The cases need a model with atoms: without one, a call could fail for want of a model and
    // hide how it treats the null argument.
    ASSERT_EQ(read_model(e2e::test_data("peptide5.pdb")), 0) << slot_text();
  }
};

TEST_F(E2eNullArguments, NullStringsAreEmptyTextsOrErrors) {
  int ierr = 0, flag = 0, status = 0, compressed = 0, format = 0;
  char *open_name = nullptr, *comp_name = nullptr;
  // The coordinate and sequence handles are taken once from the loaded model, and the closures
  // below use them by reference.
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int one[1] = {1};
  // The closures capture the locals above by reference, which holds because the table is run in
  // this same function, before they go out of scope.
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
         // The result pointer starts as null, so the g_free below is valid even if the call hands
         // nothing back: g_free ignores a null pointer.
         int found = 0, *atoms = nullptr, count = 0;
         kor_model_find_atoms(mdl, nullptr, nullptr, 0, 1, nullptr, 0, 1, &found, &atoms, &count, libs);
         g_free(atoms);
       }},
  };
  // Only survival is checked: neither flags nor returned values are looked at, since an empty text
  // and an error are both accepted. A child ended by a signal does not count as exited with code
  // 0. std::_Exit leaves at once, without running destructors or the fixture's TearDown in the
  // child. The empty pattern accepts whatever the child prints.
  for (const auto& [name, call] : calls) EXPECT_EXIT({ call(); std::_Exit(0); }, ::testing::ExitedWithCode(0), "")
                                             << name;
}

// The restraint kind of the spline conversion is an array of three integers:
// without it the call is refused (message 37) and the restraints stay.
TEST_F(E2eNullArguments, ANullRestraintKindIsRefused) {
  // This test runs in the test process itself, without a child, so a crash here would end the
  // whole program.
  void* rsr = kor_model_restraints_pt(mdl);
  // One feature over two atoms: each of feats, mods and fatoms holds one entry, and the 2 in
  // fatoms says that the feature takes both entries of atoms. The counts passed below must agree
  // with these lengths.
  const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2}, atoms[2] = {1, 7};
  const float p[2] = {3.8f, 0.1f};
  int shared = -1, ierr = 1;
  // A well-formed restraint goes in first, so that the conversion has something to work on. Its
  // success is asserted, because a failure here would make the refusal below meaningless.
  kor_restraints_add(rsr, 3, 1, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
  ASSERT_EQ(ierr, 0);
  // Empties the slot, so that the text searched for below can only come from the spline call.
  kor_error_clear();
  kor_restraints_spline(mdl, edat, libs, 5, 0.5f, nullptr, 1.0f, nullptr, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("restraint kind (three integers) was not given"), std::string::npos);
}

// An array of values that a command needs, given as a null pointer, is
// refused (message 921, the flag set) before anything is read or stored;
// each call runs in a child process.
TEST_F(E2eNullArguments, NullArraysOfSettingsAreRefused) {
  // Every closure here returns the flag of its call. The flag starts at 0 in each, so the 1 that
  // the child expects has to be set by the call.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_profile_build",
       [&] {
         int ierr = 0;
         // The objects made in these closures are not freed: the child leaves through std::_Exit
         // and the system takes its memory back.
         void* prf = kor_profile_new(nullptr);
         void* sdb = kor_sequence_db_new(nullptr);
         // The fourth argument is the null array; the other pointers are given, so it alone can be
         // the cause of the refusal.
         kor_profile_build(prf, sdb, libs, nullptr, 0.0f, "${LIB}/blosum62.sim.mat", 1, 0.1f, 1.0f, 0, 0, "", 0, 0,
                           "HH1", 0, "", &ierr);
         return ierr;
       }},
      {"kor_profile_scan",
       [&] {
         int ierr = 0;
         void* prf = kor_profile_new(nullptr);
         void* db = kor_pssmdbobj_new(nullptr);
         // Here the null array comes right after the matrix file. The database is new and empty,
         // yet the expected message is the one about the missing array, so that check has to come
         // before any complaint about the contents.
         kor_profile_scan(prf, db, libs, "list", 0.0f, "TEXT", "${LIB}/blosum62.sim.mat", nullptr, 1.0f, 0.1f, "hit",
                          0, 0, 0, "", "HH1", 0, "", 0.0f, "CCMAT", &ierr);
         return ierr;
       }},
      {"kor_malign3d",
       [&] {
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         // The null array is the eighth argument. The alignment has no entries, so the call must
         // object to the array before it objects to having nothing to align.
         kor_malign3d(aln, io, libs, 100, 0, 0, 0.0f, nullptr, 0, "CA", "SHORT", 0, 0, 0, "  ", 1, &ierr);
         return ierr;
       }},
      {"kor_compare_structures",
       [&] {
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         // The twelfth argument is the null array, again with an empty alignment.
         kor_compare_structures(aln, edat, io, libs, 1, 1, "CA", "", "SHORT", 0, 0, nullptr, "CA", &ierr);
         return ierr;
       }},
  };
  // Both signs are needed: the flag alone could come from another error, such as a file that
  // cannot be read, and the text alone would not show that the caller was told. Exit code 2 marks
  // a call that returned without the refusal, while a crash ends the child by a signal, so a
  // failure report tells the two apart.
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
  // The slot is cleared inside the child, just before the call, so a message left by the set-up
  // cannot pass for the refusal. A closure must return exactly 1: those for functions without a
  // flag make that 1 from the error slot, and those that fail at a preparing step return 0, which
  // ends the child with code 2.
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
  // Valid stand-by arguments: each case passes these wherever it does not pass null, so that only
  // the argument under test is missing. Two atoms go with a count of 2, and span is the pair that
  // the calls below take as one range.
  const int two[2] = {1, 2}, span[2] = {0, 99999};
  // The calls take this array with a count of 39, so its length must not fall below that number.
  const std::vector<float> ones(39, 1.0f);
  float value = 0;
  auto flagged = [](int ierr) { return ierr; };
  // For functions that return nothing and have no flag: an error in the slot counts as 1. This
  // relies on expect_refused having cleared the slot just before.
  auto no_flag = [] { return kor_error_get() ? 1 : 0; };
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_cg_optimize", [&] {
         // The three optimizer cases leave out the span and give the atoms; the next test does the
         // reverse for this same function, with the span given and the atoms null.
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
         // The three arrays of 39 values are given, so the missing span is the one fault. The
         // result places are real variables too, because null places have a test of their own
         // below.
         int ierr = 0, n = 0;
         float* terms = nullptr;
         kor_energy(mdl, edat, libs, two, 2, 0, 0, nullptr, "NO_REPORT", "", 0, &value, ones.data(), 39, ones.data(),
                    39, ones.data(), 39, &terms, &n, &ierr);
         return flagged(ierr);
       }},
      {"kor_rms_profile", [&] {
         // The span is given here and the array of 39 values is null. The count still says 39, so
         // a call that trusted the count would read through the null pointer.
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
         // Three arrays are null at once, each with a count of 1, while the atoms and the
         // parameters are given. One refusal is enough to pass, so this case does not tell which
         // of the three was noticed.
         int ierr = 0, shared = 0;
         const float p[2] = {3.0f, 0.1f};
         kor_restraints_add(kor_model_restraints_pt(mdl), 3, 1, nullptr, 1, nullptr, 1, nullptr, 1, two, 2, p, 2, 0,
                            &shared, &ierr);
         return flagged(ierr);
       }},
      {"kor_symmetry_define", [&] {
         // No count follows the null array, unlike the two atom lists before it, so the null
         // pointer itself has to be the reason for the refusal.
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
         // Both arrays are null, so the case passes whichever of them is noticed first.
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
         // The function has no flag, so the error slot is the only way to see the refusal.
         kor_selection_translate(mdl, two, 2, nullptr);
         return no_flag();
       }},
      {"kor_selection_transform", [&] {
         kor_selection_transform(mdl, two, 2, nullptr);
         return no_flag();
       }},
      {"kor_selection_com_get", [&] {
         // The places for the three results are given and the atom list is null with a count of 2.
         // The reverse case, atoms given and places null, is in the test of result places.
         float x = 0, y = 0, z = 0;
         kor_selection_com_get(mdl, nullptr, 2, &x, &y, &z);
         return no_flag();
       }},
      {"kor_rigid_body_set", [&] {
         // One rigid body is made first so that index 0 exists. Without it, a complaint about the
         // index could come instead of the one about the null list of 3 atoms.
         kor_model_nrigid_set(mdl, 1);
         kor_rigid_body_set(mdl, 0, nullptr, 3, 1.0f);
         return no_flag();
       }},
      {"kor_pseudo_atom_append", [&] { return kor_pseudo_atom_append(mdl, 1, nullptr, 3) == 0 ? no_flag() : 0; }},
  };
  // The pseudo atom case at the end of the table asks for two things: the function must return 0
  // and the slot must hold an error. Any other return value becomes 0, which fails the case.
  expect_refused(calls);
}

// Arrays that the selection, objective, optimizer, schedule, trajectory,
// restraint, state-optimizer, superposition, SAXS and alignment functions
// read, given as null pointers with a count that asks for values, are
// refused with message 921; nothing ends the process.
TEST_F(E2eNullArguments, NullArraysThatTheCallsReadAreRefused) {
  const int two[2] = {1, 2}, span[2] = {0, 99999};
  const std::vector<float> ones(39, 1.0f);
  float value = 0;
  auto no_flag = [] { return kor_error_get() ? 1 : 0; };
  // Brings a state optimizer to the point where a state can be given to it: two atoms of the
  // loaded model, the libraries and the energy data. It returns false if the start itself failed,
  // so that a case can tell a bad start from a refusal.
  auto started = [&](void* opt) {
    int ierr = 0;
    kor_state_optimizer_start(opt, mdl, libs, edat, two, 2, &ierr);
    return ierr == 0;
  };
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_selection_objfunc atoms", [&] {
         // The three objective function cases leave out the atoms, the span and the scale array in
         // turn and give the other two, so each refusal can be put down to one argument.
         int ierr = 0;
         kor_selection_objfunc(mdl, edat, libs, nullptr, 2, span, &value, ones.data(), 39, &ierr);
         return ierr;
       }},
      {"kor_selection_objfunc span", [&] {
         int ierr = 0;
         kor_selection_objfunc(mdl, edat, libs, two, 2, nullptr, &value, ones.data(), 39, &ierr);
         return ierr;
       }},
      {"kor_selection_objfunc scale", [&] {
         int ierr = 0;
         kor_selection_objfunc(mdl, edat, libs, two, 2, span, &value, nullptr, 39, &ierr);
         return ierr;
       }},
      {"kor_selection_hot_atoms span", [&] {
         // The atoms and both arrays of 39 values are given, and out starts as null with a length
         // of 0; only the span is missing.
         int ierr = 0, n = 0, *out = nullptr;
         kor_selection_hot_atoms(mdl, edat, libs, two, 2, &out, &n, nullptr, 5.0f, ones.data(), 39, ones.data(), 39,
                                 &ierr);
         return ierr;
       }},
      {"kor_cg_optimize atoms", [&] {
         int ierr = 0;
         kor_cg_optimize(kor_cg_optimizer_new(nullptr), mdl, edat, libs, nullptr, 2, 0.01f, 5, span, "NO_REPORT",
                         &value, &ierr);
         return ierr;
       }},
      {"kor_energy atoms", [&] {
         int ierr = 0, n = 0;
         float* terms = nullptr;
         kor_energy(mdl, edat, libs, nullptr, 2, 0, 0, span, "NO_REPORT", "", 0, &value, ones.data(), 39, ones.data(),
                    39, ones.data(), 39, &terms, &n, &ierr);
         return ierr;
       }},
      {"kor_restraints_pick atoms", [&] {
         int ierr = 0;
         kor_restraints_pick(mdl, nullptr, 2, span, 1, ones.data(), 39, &ierr);
         return ierr;
       }},
      {"kor_top_optimize span", [&] {
         // Atoms are given with their count and the span is null; the words and numbers are
         // ordinary values that should not cause an error of their own.
         int ierr = 0;
         kor_top_optimize(mdl, edat, libs, two, 2, 1, 0, 300.0f, 1.0f, 0.01f, 0.4f, 0, 0, 5, nullptr, "FINAL",
                          "NO_REPORT", &value, &ierr);
         return ierr;
       }},
      {"kor_top_make_schedule scale", [&] {
         // The span is given and the scale array is null with a count of 39. The next case makes
         // the same call with the array present, as a preparing step.
         int ierr = 0;
         kor_top_make_schedule(mdl, 1, span, nullptr, 39, &ierr);
         return ierr;
       }},
      {"kor_schedule_update range", [&] {
         // The schedule is made with valid arguments first, and its handle is taken from the model
         // only after that, so that the update works on a schedule that exists and the null range
         // is what it has to refuse.
         int ierr = 0, first = 0, last = 0;
         kor_top_make_schedule(mdl, 1, span, ones.data(), 39, &ierr);
         kor_schedule_update(kor_model_schedule_pt(mdl), nullptr, &first, &last, &ierr);
         return ierr;
       }},
      {"kor_traj_write_header atoms", [&] {
         // This function reports through a status instead of an error flag. Any value other than 0
         // is turned into 1, the one value that expect_refused accepts; the message in the slot is
         // still checked there.
         int unit = 0, status = 0;
         // The path lies in the test's temporary directory. It is kept in a named string because
         // the pointer from c_str() is valid only as long as the string is.
         const std::string dcd = tmp + "/null.dcd";
         kor_traj_write_header(mdl, dcd.c_str(), 1, nullptr, 3, &unit, &status);
         return status != 0 ? 1 : 0;
       }},
      {"kor_restraints_top_add numbers", [&] {
         // Texts are passed as one block of fixed-width fields: a width of 8 and a count of 2
         // split the 16 characters into "CA:1" and "CA:2", each padded with spaces. Changing a
         // name therefore means keeping its padding.
         int ierr = 0;
         kor_restraints_top_add(mdl, nullptr, 5, "CA:1    CA:2    ", 8, 2, &ierr);
         return ierr;
       }},
      {"kor_restraints_unpick atoms", [&] {
         int ierr = 0;
         kor_restraints_unpick(mdl, nullptr, 2, &ierr);
         return ierr;
       }},
      {"kor_restraints_make atoms", [&] {
         // Three lists are null, but only the first has a count above 0, namely 5. The other two
         // have a count of 0 and ask for no values, so they are not what the case is about. The
         // atom names follow the fixed-width rule: two fields of 4 characters.
         int ierr = 0;
         const float offsets[2] = {0.0f, 1.0f}, gaps[3] = {0.0f, 0.0f, 0.0f};
         void* aln = kor_alignment_new(nullptr);
         kor_restraints_make(mdl, edat, aln, io, libs, nullptr, 5, nullptr, 0, nullptr, 0, span, 1, "STEREO", 1, 9,
                             "LOCAL", 1, 6.0f, 0.01f, 0, 0, 1, 0, 5, 4.0f, 0.5f, 2, 2, offsets, gaps, 2, "CA  CA  ",
                             4, 6.0f, &ierr);
         return ierr;
       }},
      {"kor_rotate_dihedrals atoms", [&] {
         // The null atom list comes with a count of 5; the dihedral name is one field of 4
         // characters.
         int ierr = 0;
         kor_rotate_dihedrals(mdl, libs, nullptr, 5, 30.0f, "RANDOM", "CHI1", 4, 1, &ierr);
         return ierr;
       }},
      {"kor_feature_eval atoms", [&] {
         int ierr = 0;
         kor_feature_eval(mdl, nullptr, 2, 1, &ierr);
         return ierr;
       }},
      {"kor_state_optimizer_start atoms", [&] {
         int ierr = 0;
         kor_state_optimizer_start(kor_state_optimizer_new(nullptr), mdl, libs, edat, nullptr, 3, &ierr);
         return ierr;
       }},
      {"kor_state_optimizer_state_set state", [&] {
         // The order matters: the optimizer is made, then started, then given a state. If the
         // start fails the closure returns 0, which expect_refused counts as a failure, so an
         // optimizer that never started cannot pass as a refused null state.
         int ierr = 0;
         void* opt = kor_state_optimizer_new(nullptr);
         if (!started(opt)) return 0;
         kor_state_optimizer_state_set(opt, edat, nullptr, 6, &ierr);
         return ierr;
       }},
      {"kor_state_optimizer_energy_only state", [&] {
         // Goes through the same preparation as the case above, because this call also needs a
         // started optimizer before its null state can be the thing refused.
         int ierr = 0;
         void* opt = kor_state_optimizer_new(nullptr);
         if (!started(opt)) return 0;
         kor_state_optimizer_energy_only(opt, edat, nullptr, 6, libs, &ierr);
         return ierr;
       }},
      {"kor_superpose atoms", [&] {
         // Every place for a result is backed by real storage: five values in rms, nine in r,
         // three in t and four counts in n. The alignment holds the model twice, as a and b, so
         // the null atom list with a count of 5 is the only thing missing.
         int ierr = 0, n[4];
         float r[9], t[3], rms[5];
         void* aln = kor_alignment_new(nullptr);
         kor_alignment_append_model(aln, mdl, libs, "a", "a");
         kor_alignment_append_model(aln, mdl, libs, "b", "b");
         kor_superpose(mdl, mdl, aln, libs, nullptr, 5, "", "CA", 3.5f, 0, 1, 0, 3.5f, &rms[0], &rms[1], &rms[2], r,
                       t, &n[0], &n[1], &n[2], &n[3], &rms[3], &rms[4], &ierr);
         return ierr;
       }},
      {"kor_model_write atoms", [&] {
         // The close reports into its own flag. Sharing ierr would let a successful close
         // overwrite the error that the write has just set.
         int ierr = 0, closed = 0;
         const std::string pdb = tmp + "/null.pdb";
         kor_file* fh = kor_file_open(pdb.c_str(), "w");
         kor_model_write(mdl, libs, nullptr, 3, fh, "PDB", 0, 0, &ierr);
         kor_file_close(fh, &closed);
         return ierr;
       }},
      {"kor_saxs_ini atoms", [&] {
         // The element file is given by a path in the test data and the other settings are filled
         // in, so the null list with a count of 5 is what should stop the call.
         int ierr = 0;
         const std::string ff = e2e::test_data("saxs/elements.lib");
         kor_saxs_ini(kor_saxsdata_new(), mdl, nullptr, 5, 0.0, 0.4, 100, 81, 15, "allh", ff.c_str(), "unity", 0.0,
                      0.0, 0.4, "real", 0.334, 0, 5000, 0.1, 300, 0.5, 0, 0, 0, 0, 0, &ierr);
         return ierr;
       }},
      {"kor_top_expand_alignment ranges", [&] {
         int ierr = 0;
         kor_top_expand_alignment(kor_alignment_new(nullptr), nullptr, "root", "_", ".pdb", &ierr);
         return ierr;
       }},
      {"kor_selection_unbuild atoms", [&] {
         kor_selection_unbuild(mdl, nullptr, 3);
         return no_flag();
       }},
      {"kor_alnsequence_del entries", [&] {
         // The append needs a flag of its own but the deletion has none, so the outcome is read
         // from the slot. A sequence is put in first so that the alignment is not empty when the
         // null list of 2 entries arrives.
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         kor_alignment_append_sequence(aln, "GDVAK", libs, &ierr);
         kor_alnsequence_del(aln, nullptr, 2);
         return no_flag();
       }},
  };
  expect_refused(calls);
  // Segment matching: each of its four arrays of ranges left out in turn.
  const char* arrays[4] = {"loop lengths", "shift ranges", "N-terminal growth", "C-terminal growth"};
  std::vector<std::pair<const char*, std::function<int()>>> matching;
  // One case for each k from 0 to 3. The index is captured by value because the closures run after
  // the loop has ended, when a reference to k would no longer be valid; the rest is captured by
  // reference and outlives the table.
  for (int k = 0; k < 4; ++k)
    matching.emplace_back(arrays[k], [&, k] {
      int ierr = 0;
      void* aln = kor_alignment_new(nullptr);
      // Two equal sequences of 17 residues and one of 8, which occurs in them unchanged from the
      // seventh residue to the fourteenth.
      for (const char* s : {"GSAKKGATLFKTRCQQC", "GSAKKGATLFKTRCQQC", "ATLFKTRC"})
        kor_alignment_append_sequence(aln, s, libs, &ierr);
      const int r[2] = {0, 0};
      const int* given[4] = {r, r, r, r};
      // With k = 2 the call gets a range, a range, null and a range, so only the third array is
      // missing. The count of 2 beside it stays, which makes the null pointer an array that should
      // have held values.
      given[k] = nullptr;
      const std::string root = tmp + "/match";
      kor_segment_matching(aln, libs, "${LIB}/rq1.sim.mat", (root + ".dist").c_str(), 1, given[0], 2, given[1], 2,
                           given[2], 2, given[3], 2, 0.0f, 1, root.c_str(), "t", ".ali", &ierr);
      return ierr;
    });
  expect_refused(matching);
}

// The places where a call hands back its results (values, arrays and their
// lengths), given as null pointers, are refused with message 921 before
// anything is computed; nothing ends the process.
TEST_F(E2eNullArguments, NullPlacesForTheResultsAreRefused) {
  // In this test the inputs are valid, and it is the places for the output that are null. The
  // error flag is still given where a function has one, so that the refusal can be reported.
  const int two[2] = {1, 2}, span[2] = {0, 99999};
  const std::vector<float> ones(39, 1.0f);
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  auto no_flag = [] { return kor_error_get() ? 1 : 0; };
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_cg_optimize", [&] {
         // Matches the earlier cases of this function, but with the atoms and the span both given;
         // the place for the objective value is the null one.
         int ierr = 0;
         kor_cg_optimize(kor_cg_optimizer_new(nullptr), mdl, edat, libs, two, 2, 0.01f, 5, span, "NO_REPORT", nullptr,
                         &ierr);
         return ierr;
       }},
      {"kor_selection_objfunc", [&] {
         int ierr = 0;
         kor_selection_objfunc(mdl, edat, libs, two, 2, span, nullptr, ones.data(), 39, &ierr);
         return ierr;
       }},
      {"kor_selection_hot_atoms", [&] {
         // The place for the list of atoms and the place for its length are both null, while the
         // span and the two arrays are given.
         int ierr = 0;
         kor_selection_hot_atoms(mdl, edat, libs, two, 2, nullptr, nullptr, span, 5.0f, ones.data(), 39, ones.data(),
                                 39, &ierr);
         return ierr;
       }},
      {"kor_rms_profile", [&] {
         // All six places are null: the profile and its length, the counts and their length, and
         // the two single values. The same order can be read from the earlier case of this
         // function, where real variables are passed.
         int ierr = 0;
         kor_rms_profile(mdl, edat, libs, two, 2, span, 1, 0, 1, ones.data(), 39, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, &ierr);
         return ierr;
       }},
      {"kor_debug_function", [&] {
         // The three settings are given as an array of their own, and the place just before the
         // flag is the null one.
         int ierr = 0;
         const float settings[3] = {0.01f, 0.001f, 0.1f};
         kor_debug_function(mdl, edat, libs, two, 2, span, settings, 0, ones.data(), 39, nullptr, &ierr);
         return ierr;
       }},
      {"kor_feature_deriv", [&] {
         int ierr = 0;
         kor_feature_deriv(mdl, two, 2, 1, 1.0f, nullptr, nullptr, nullptr, &ierr);
         return ierr;
       }},
      {"kor_superpose", [&] {
         // The atom list is null here as well, but with a count of 0, so it asks for nothing. The
         // refusal has to come from the eleven result places, which the earlier case of this
         // function fills with real storage.
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         kor_alignment_append_model(aln, mdl, libs, "a", "a");
         kor_alignment_append_model(aln, mdl, libs, "b", "b");
         kor_superpose(mdl, mdl, aln, libs, nullptr, 0, "", "CA", 3.5f, 0, 1, 0, 3.5f, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &ierr);
         return ierr;
       }},
      {"kor_model_fast_rmsd", [&] {
         int ierr = 0;
         kor_model_fast_rmsd(mdl, mdl, nullptr, &ierr);
         return ierr;
       }},
      {"kor_restraints_add", [&] {
         // The restraint is complete, with one feature over two atoms and two parameters, so the
         // null place before the flag is the only reason to refuse it.
         int ierr = 0;
         const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
         const float p[2] = {3.8f, 0.1f};
         kor_restraints_add(kor_model_restraints_pt(mdl), 3, 1, feats, 1, mods, 1, fatoms, 1, two, 2, p, 2, 1,
                            nullptr, &ierr);
         return ierr;
       }},
      {"kor_restraints_get", [&] {
         int ierr = 0;
         kor_restraints_get(kor_model_restraints_pt(mdl), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, &ierr);
         return ierr;
       }},
      {"kor_coordinates_dihatoms_get", [&] {
         int ierr = 0;
         kor_coordinates_dihatoms_get(cd, seq, libs, 2, 1, nullptr, nullptr, &ierr);
         return ierr;
       }},
      {"kor_alignment_compare_with", [&] {
         // The alignment is compared with itself, which keeps the case down to one object, and it
         // is empty. The missing place must be noticed although there is nothing to compare.
         int ierr = 0;
         void* aln = kor_alignment_new(nullptr);
         kor_alignment_compare_with(aln, aln, nullptr, &ierr);
         return ierr;
       }},
      {"kor_alignment_check_structures", [&] {
         int ierr = 0;
         kor_alignment_check_structures(kor_alignment_new(nullptr), io, libs, 3.0f, nullptr, &ierr);
         return ierr;
       }},
      {"kor_density_forces", [&] {
         // The density is new and holds no map, so the expected text also shows that the missing
         // place is reported ahead of any complaint about the empty density.
         int ierr = 0;
         kor_density_forces(kor_density_new(nullptr), mdl, nullptr, &ierr);
         return ierr;
       }},
      {"kor_top_open", [&] {
         int ierr = 0;
         kor_top_open(40, "null.txt", tmp.c_str(), "UNKNOWN", "SEQUENTIAL", nullptr, &ierr);
         return ierr;
       }},
      {"kor_selection_all", [&] {
         // Functions without a flag are judged by the slot, as in the tests above.
         kor_selection_all(mdl, nullptr, nullptr);
         return no_flag();
       }},
      {"kor_selection_defined", [&] {
         kor_selection_defined(mdl, two, 2, nullptr, nullptr);
         return no_flag();
       }},
      {"kor_selection_com_get", [&] {
         kor_selection_com_get(mdl, two, 2, nullptr, nullptr, nullptr);
         return no_flag();
       }},
      {"kor_model_find_dihedrals", [&] {
         kor_model_find_dihedrals(mdl, "", 1, 1, nullptr, nullptr, nullptr, libs);
         return no_flag();
       }},
      {"kor_rigid_body_get", [&] {
         // Makes body 0 exist, so that reading it back can fail only for the null places.
         kor_model_nrigid_set(mdl, 1);
         kor_rigid_body_get(mdl, 0, nullptr, nullptr, nullptr);
         return no_flag();
       }},
      {"kor_pseudo_atom_get", [&] {
         // A pseudo atom over two atoms is added with valid arguments, so index 0 refers to
         // something when the null places are tried.
         kor_pseudo_atom_append(mdl, 1, two, 2);
         kor_pseudo_atom_get(mdl, 0, nullptr, nullptr, nullptr);
         return no_flag();
       }},
      {"kor_md_optimizer_guide_f_get", [&] {
         kor_md_optimizer_guide_f_get(kor_md_optimizer_new(nullptr), 0, nullptr, nullptr, nullptr);
         return no_flag();
       }},
      {"kor_traj_write_header", [&] {
         // The atoms are given this time, and the places for the unit and the status are null.
         // With no status to look at, the closure falls back on the slot, unlike the earlier case
         // of this function.
         const std::string dcd = tmp + "/places.dcd";
         kor_traj_write_header(mdl, dcd.c_str(), 1, two, 2, nullptr, nullptr);
         return no_flag();
       }},
  };
  expect_refused(calls);
}

// A null error flag: the call returns and its error is in the slot.
TEST_F(E2eNullArguments, ANullErrorFlagLeavesTheErrorInTheSlot) {
  // Here only the flag is null. The calls are chosen to fail for an ordinary reason, such as a
  // file that does not exist, so that there is an error to report without a flag to put it in.
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_coordinates_find_atom", [&] { return kor_coordinates_find_atom(cd, seq, "CA", nullptr); }},
      {"kor_model_read", [&] {
         // The segment is two fields of 7 characters, "FIRST:@" and "LAST:  ", so the second needs
         // its two trailing spaces. The file name is the one thing meant to be wrong.
         kor_model_read(mdl, io, libs, "no_such_file.pdb", "PDB", "FIRST:@LAST:  ", 7, nullptr);
         return 0;
       }},
      {"kor_restraints_read", [&] {
         kor_restraints_read(mdl, "no_such_file.rsr", nullptr);
         return 0;
       }},
      {"kor_alnstructure_read", [&] {
         // Entry 3 is asked of an alignment that has none.
         kor_alnstructure_read(kor_alignment_new(nullptr), 3, io, libs, nullptr);
         return 0;
       }},
  };
  // The closures of functions that return nothing give 0, so the same test serves them and the
  // atom search, whose 0 stands for not found. The text in the slot may be any message; it only
  // has to be there.
  for (const auto& [name, call] : calls)
    EXPECT_EXIT(
        {
          kor_error_clear();
          const int found = call();
          std::_Exit(found == 0 && !slot_text().empty() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
}

namespace {

// Declared extern "C" to fit a callback type of a C interface. It is a real function for the case
// where the optimizer handle is null, so that the callback is not what is missing there.
extern "C" int e2e_no_action(void*, void*) { return 0; }

}  // namespace

// Buffers of the file and serialisation layer and the callbacks and lists
// that the front end's terms and actions hang on, given as null pointers:
// an error and nothing done; nothing ends the process.
TEST_F(E2eNullArguments, NullBuffersListsAndCallbacksAreRefused) {
  auto logged = [] { return kor_error_get() ? 1 : 0; };
  // The path is a temporary string that lives until the call has returned. The caller owns the
  // file that comes back and has to close it.
  auto opened = [&](const char* name, const char* mode) { return kor_file_open((tmp + "/" + name).c_str(), mode); };
  // These closures do their own checking: any value other than 0 passes, and each one combines the
  // signs that matter for its function. That is why they are not run through expect_refused, which
  // also looks for one particular text.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"kor_file_write_buffer", [&] {
         // The file is really open for writing, so the null buffer of 10 bytes is the only fault.
         // The close has its own flag, which keeps ierr as the write left it.
         int ierr = 0, closed = 0;
         kor_file* fh = opened("w.bin", "wb");
         const int ok = kor_file_write_buffer(fh, nullptr, 10, &ierr);
         kor_file_close(fh, &closed);
         return ok == 0 && ierr == 1;
       }},
      {"kor_file_read_buffer", [&] {
         // Three 32-bit integers make 12 bytes, and 12 bytes are asked for on reading. The data is
         // there, so the read cannot fail for reaching the end of the file, only for having
         // nowhere to put it.
         int ierr = 0, closed = 0;
         const int32_t v[3] = {1, 2, 3};
         kor_file* fh = opened("r.bin", "wb");
         kor_serialize_int(fh, v, 3, &ierr);
         kor_file_close(fh, &closed);
         fh = opened("r.bin", "rb");
         const int ok = kor_file_read_buffer(fh, nullptr, 12, &ierr);
         kor_file_close(fh, &closed);
         return ok == 0 && ierr == 1;
       }},
      {"kor_serialize_double", [&] {
         int ierr = 0, closed = 0;
         kor_file* fh = opened("d.bin", "wb");
         const int ok = kor_serialize_double(fh, nullptr, 3, &ierr);
         kor_file_close(fh, &closed);
         return ok == 0 && ierr == 1;
       }},
      {"kor_file_read_line", [&] {
         // The file is null here and the line buffer is real; the buffer is freed by the caller
         // even though the read was refused.
         int ierr = 0, eof = 0;
         GString* line = g_string_new("");
         kor_file_read_line(nullptr, line, &ierr, &eof);
         g_string_free(line, TRUE);
         return ierr == 1;
       }},
      {"kor_file_read_contents", [&] {
         // The length starts at 1 on purpose: the call must set it to 0, so that a caller who
         // ignores the error does not use an old length with a null text.
         int ierr = 0;
         char* text = nullptr;
         size_t n = 1;
         kor_file_read_contents(nullptr, &text, &n, &ierr);
         return ierr == 1 && !text && n == 0;
       }},
      {"kor_energy_term_new", [&] {
         // Besides the error, the list of terms in the energy data must still be empty: a term
         // without callbacks that stayed in the list would be called at the next energy
         // evaluation.
         kor_energy_term_new(edat, 0, nullptr, nullptr, nullptr, 5.0f, 1);
         return logged() && static_cast<energy_data*>(edat)->user_terms == nullptr;
       }},
      {"kor_gbsa_create", [&] {
         kor_gbsa_create(nullptr, 0, 1, "${LIB}/solv.lib", 1, 5.0f);
         return logged();
       }},
      {"kor_optimizer_action_new", [&] {
         // Two bad registrations come first, one without a callback and one without an optimizer.
         // The slot is then cleared and a short optimization is run; it must finish without an
         // error, which shows that no unusable action was left hanging on the optimizer.
         void* opt = kor_cg_optimizer_new(nullptr);
         kor_optimizer_action_new(opt, nullptr, nullptr, nullptr, 1, 1, 1);
         kor_optimizer_action_new(nullptr, e2e_no_action, nullptr, nullptr, 1, 1, 1);
         const int two[2] = {1, 2}, span[2] = {0, 99999};
         int ierr = 0;
         float value = 0;
         kor_error_clear();
         kor_cg_optimize(opt, mdl, edat, libs, two, 2, 0.01f, 3, span, "NO_REPORT", &value, &ierr);
         return ierr == 0;
       }},
      {"kor_optimizer_status_get", [&] { return kor_optimizer_status_get(nullptr) == KOR_OPTIMIZER_FAILED; }},
  };
  // Works like expect_refused but leaves the judgement to the closure, so the message text plays
  // no part here.
  for (const auto& [name, call] : calls)
    EXPECT_EXIT(
        {
          kor_error_clear();
          std::_Exit(call() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << name;
}

// An object handle given as NULL is refused at the exported function with
// the flag (where the function has one) and a message that names the
// argument; nothing is read, written or ended. A destructor takes NULL as
// nothing to free. Each call runs in a child process.
TEST_F(E2eNullArguments, NullObjectHandlesAreRefused) {
  // An existing file is used where a model is read, so that a null handle is the only reason for
  // the call to fail.
  const std::string peptide = e2e::test_data("peptide5.pdb");
  const std::string out = tmp + "/null_handle.pdb";
  const int two[2] = {1, 2}, span[2] = {0, 99999}, minmax[2] = {0, 99999};
  const float filter[2] = {0.0f, 0.0f};
  float value = 0;
  // The message has to name the argument: for "mdl" the text looked for is "argument mdl (its
  // handle is NULL)". A refusal that blamed another argument would fail the case, and so would a
  // right message without the flag.
  auto flagged = [](int ierr, const char* argument) {
    return ierr == 1 && slot_text().find("argument " + std::string(argument) + " (its handle is NULL)") !=
                            std::string::npos;
  };
  // The same text check for functions that have no flag to look at.
  auto slot_only = [](const char* argument) {
    return slot_text().find("argument " + std::string(argument) + " (its handle is NULL)") != std::string::npos;
  };
  // The closures answer with a bool, since each has already compared the flag and the message with
  // what it expects.
  struct Case {
    const char* what;
    std::function<bool()> call;
  };
  const std::vector<Case> cases = {
      {"kor_model_read mdl", [&] {
         // The three read cases take away the model, the io data and the libraries in turn, with
         // the rest of the call unchanged.
         int ierr = 0;
         kor_model_read(nullptr, io, libs, peptide.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
         return flagged(ierr, "mdl");
       }},
      {"kor_model_read io", [&] {
         int ierr = 0;
         kor_model_read(mdl, nullptr, libs, peptide.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
         return flagged(ierr, "io");
       }},
      {"kor_model_read libs", [&] {
         int ierr = 0;
         kor_model_read(mdl, io, nullptr, peptide.c_str(), "PDB", "FIRST:@LAST:  ", 7, &ierr);
         return flagged(ierr, "libs");
       }},
      {"kor_model_write mdl", [&] {
         // The output file is open, so the null model is the only fault; the next case turns this
         // round and gives the model without a file. The close has its own flag so that it cannot
         // overwrite the one being tested.
         int ierr = 0, closed = 1;
         kor_file* fh = kor_file_open(out.c_str(), "w");
         kor_model_write(nullptr, libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
         kor_file_close(fh, &closed);
         return flagged(ierr, "mdl");
       }},
      {"kor_model_write file", [&] {
         int ierr = 0;
         kor_model_write(mdl, libs, nullptr, 0, nullptr, "PDB", 0, 1, &ierr);
         return flagged(ierr, "file");
       }},
      {"kor_alignment_read aln", [&] {
         int ierr = 0, eof = 0;
         kor_alignment_read(nullptr, io, libs, "all ", 4, 1, "", 0, 0, e2e::test_data("cytc.aln").c_str(), 0, "PIR",
                            &eof, &ierr);
         return flagged(ierr, "aln");
       }},
      {"kor_alignment_read_one file", [&] {
         // The alignment is valid and the file handle is null, which is why the message must name
         // the file. The alignment is freed before the check, and the check reads only the flag
         // and the slot.
         int ierr = 0, eof = 0;
         void* aln = kor_alignment_new(nullptr);
         kor_alignment_read_one(aln, nullptr, io, libs, 0, "PIR", &eof, &ierr);
         kor_alignment_free(aln);
         return flagged(ierr, "file");
       }},
      {"kor_restraints_read mdl", [&] {
         // The file name does not lead to a file made by this test. The message must still be
         // about the handle, so the handle has to be checked before the file is opened.
         int ierr = 0;
         kor_restraints_read(nullptr, "x.rsr", &ierr);
         return flagged(ierr, "mdl");
       }},
      {"kor_libraries_read_libs libs", [&] {
         int ierr = 0;
         kor_libraries_read_libs(nullptr, "${LIB}/restyp.lib", &ierr);
         return flagged(ierr, "libs");
       }},
      {"kor_volume mdl", [&] {
         int ierr = 0;
         kor_volume(nullptr, edat, libs, (tmp + "/v").c_str(), "CROSS-SECTIONS", 1.0f, 1, 0, &ierr);
         return flagged(ierr, "mdl");
       }},
      {"kor_cg_optimize opt", [&] {
         int ierr = 0;
         kor_cg_optimize(nullptr, mdl, edat, libs, two, 2, 0.01f, 5, span, "NO_REPORT", &value, &ierr);
         return flagged(ierr, "opt");
       }},
      {"kor_density_read den", [&] {
         // As with the restraint file, the map is only a name, and the null handle has to be
         // reported before any attempt to read it.
         int ierr = 0;
         kor_density_read(nullptr, "map.xplor", "XPLOR", 0, "NONE", 1.0f, 2.0f, filter, "SPHERE", 0.0f, 0.0f, 0.0f,
                          "CCF", &ierr);
         return flagged(ierr, "den");
       }},
      {"kor_saxs_read saxsd", [&] {
         int ierr = 0;
         kor_saxs_read(nullptr, "profile.dat", &ierr);
         return flagged(ierr, "saxsd");
       }},
      {"kor_sequence_db_read sdb", [&] {
         int ierr = 0;
         kor_sequence_db_read(nullptr, libs, "", "db.pir", "PIR", 0, minmax, &ierr);
         return flagged(ierr, "sdb");
       }},
      {"kor_topology_read tpl", [&] {
         int ierr = 0;
         kor_topology_read(nullptr, libs, "${LIB}/topology.lib", &ierr);
         return flagged(ierr, "tpl");
       }},
      {"kor_saxsdata_pt_new saxsd", [&] {
         // The energy data is given and the second handle is null. There is no flag, so the slot
         // has to carry the name of the argument.
         kor_saxsdata_pt_new(edat, 0, nullptr);
         return slot_only("saxsd");
       }},
      {"kor_selection_mutate mdl", [&] {
         int ierr = 0;
         kor_selection_mutate(nullptr, libs, two, 2, "ALA", &ierr);
         return flagged(ierr, "mdl");
       }},
      {"kor_assess_model libs", [&] {
         int ierr = 0;
         float score = 0;
         kor_assess_model(mdl, nullptr, "PSZ", &score, &ierr);
         return flagged(ierr, "libs");
       }},
      {"kor_libraries_serialize libs", [&] {
         // The stream is opened without any of its callbacks and nothing should be sent to it,
         // since the missing libraries must be noticed first. It is closed with a separate flag
         // before the result is judged.
         int ierr = 0;
         kor_file* fh = kor_file_open_stream(nullptr, nullptr, nullptr, nullptr);
         kor_libraries_serialize(fh, nullptr, &ierr);
         int closed = 0;
         kor_file_close(fh, &closed);
         return flagged(ierr, "libs");
       }},
      {"kor_user_simloc_new edat", [&] {
         // All four arguments are null, but the message must name edat, so the handle is checked
         // ahead of the callbacks.
         kor_user_simloc_new(nullptr, nullptr, nullptr, nullptr);
         return slot_only("edat");
       }},
      {"kor_float3_dimension array", [&] {
         kor_float3_dimension(nullptr, 2, 2, 2, 0);
         return slot_only("array");
       }},
      {"kor_mdt_libfeature_register mlib", [&] {
         // The library handle is null while the feature's name and numbers are filled in, so the
         // message has to name mlib.
         kor_mdt_libfeature_register(nullptr, 88, "MY FEATURE", 9, 3, 1, 7, 1, 4, 0);
         return slot_only("mlib");
       }},
      {"kor_mdt_bin_get_size mdt", [&] { return kor_mdt_bin_get_size(nullptr) == 0 && slot_only("mdt"); }},
      {"kor_mdt_nfeat_set mdt", [&] {
         kor_mdt_nfeat_set(nullptr, 2);
         return slot_only("mdt");
       }},
      {"kor_mdt_nelems_set mdt", [&] {
         kor_mdt_nelems_set(nullptr, 2);
         return slot_only("mdt");
       }},
      {"kor_mdt_libfeature_nbins_set feat", [&] {
         kor_mdt_libfeature_nbins_set(nullptr, 3);
         return slot_only("feat");
       }},
      {"kor_int1_get array", [&] { return kor_int1_get(nullptr, 0) == 0 && slot_only("array"); }},
      {"kor_float1_pt array", [&] { return kor_float1_pt(nullptr) == nullptr && slot_only("array"); }},
      {"destructors", [&] {
         // All the destructors run in one child, so a crash in any of them fails this one case.
         // The slot must stay empty at the end: freeing nothing is not an error and must not leave
         // a message.
         kor_model_free(nullptr);
         kor_alignment_free(nullptr);
         kor_libraries_free(nullptr);
         kor_io_data_free(nullptr);
         kor_energy_data_free(nullptr);
         kor_sequence_db_free(nullptr);
         kor_profile_free(nullptr);
         kor_saxsdata_free(nullptr);
         kor_density_free(nullptr);
         kor_group_restraints_free(nullptr);
         kor_pssmdbobj_free(nullptr);
         kor_cg_optimizer_free(nullptr);
         kor_qn_optimizer_free(nullptr);
         kor_md_optimizer_free(nullptr);
         kor_state_optimizer_free(nullptr);
         kor_optimizer_actions_free(nullptr);
         return slot_text().empty();
       }},
  };
  // The slot is cleared in the child before the call, which the destructor case needs most, as it
  // passes only if the slot is still empty afterwards.
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          kor_error_clear();
          std::_Exit(c.call() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "")
        << c.what;
}
