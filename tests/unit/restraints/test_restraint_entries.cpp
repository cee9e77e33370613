// The restraint functions of the exported interface on models with atoms
// (a real structure read by the test loader): adding and reading back
// restraints, files, clearing, picking and unpicking, restraints by atom
// specifications, reindexing, splines, symmetry pairs and group restraints.
#include <gtest/gtest.h>
#include <glib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "commands/restraints/add_restraint_module.h"
#include "korvanel.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "routines/restraints/restraint_routines.h"
#include "rsr_fixtures.h"

namespace {

// Returns the text of the pending error, or an empty string if there is none. The GError belongs
// to the caller, and its message is copied before g_error_free releases it.
std::string slot() {
  GError* e = kor_error_get();
  if (!e) return "";
  std::string m = e->message;
  g_error_free(e);
  return m;
}

// Message n is in the error slot.
bool slot_has(int n) {
  // Message numbers stand after an underscore and before E>, so 691 is looked for as _691E>. The
  // number must have at most four digits, because the padding length 4 - size is unsigned and
  // would wrap.
  const std::string s = slot();
  return s.find("_" + std::to_string(n) + "E>") != std::string::npos ||
         s.find(std::string(4 - std::to_string(n).size(), '_') + std::to_string(n) + "E>") != std::string::npos;
}

struct EntryTest : ::testing::Test {
  kortest::RestraintTables tables{10, 12, 30};
  kortest::ModelHolder m;
  // An untyped handle to the restraint set of m. The exported functions work through it, while the
  // checks read the same set directly as m->rsr.
  void* rsr = nullptr;
  void SetUp() override {
    kortest::load_pdb(*m, kortest::data_dir() + "/1znf.pdb");
    rsr = kor_model_restraints_pt(m.mdl);
    // Clears what loading may have left in the error slot, so that a message found later comes
    // from the call under test.
    kor_error_clear();
  }
  int add(int form, int group, std::vector<int> feats, std::vector<int> mods, std::vector<int> fatoms,
          std::vector<int> atoms, std::vector<float> p, int share = 0, int* shared = nullptr) {
    // ierr starts at -1, which is neither success nor failure, so a call that forgot to set it
    // would fail the check. dummy gives the call a place to write the array number when the test
    // does not ask for it.
    int ierr = -1, dummy = 0;
    kor_restraints_add(rsr, form, group, feats.data(), static_cast<int>(feats.size()), mods.data(),
                       static_cast<int>(mods.size()), fatoms.data(), static_cast<int>(fatoms.size()), atoms.data(),
                       static_cast<int>(atoms.size()), p.data(), static_cast<int>(p.size()), share,
                       shared ? shared : &dummy, &ierr);
    return ierr;
  }
  // A header has 7 integers for one feature and 3 more for each further one. In 9 1 3 25 8 6 2 1 3
  // 4 these are form, modality, feature, group, 8 atoms, 6 parameters and 2 features, then
  // modality, feature and atom count of the second.
  std::vector<int> header(int i, int len) {
    const auto& r = m->rsr;
    return std::vector<int>(r.itcsr.data() + r.ispec(i) - 1, r.itcsr.data() + r.ispec(i) - 1 + len);
  }
};

TEST_F(EntryTest, AddingChecksThePiecesAndStoresPicked) {
  EXPECT_EQ(add(3, 1, {1}, {1}, {2}, {1, 7}, {3.8f, 0.1f}), 0);
  EXPECT_EQ(header(1, 7), (std::vector<int>{3, 1, 1, 1, 2, 2, 1}));
  EXPECT_EQ(m->rsr.nselcsr, 1);
  EXPECT_EQ(add(9, 25, {3, 3}, {1, 1}, {4, 4}, {1, 2, 3, 4, 2, 3, 4, 5}, {1, 0, 0, 1, 1, 0}), 0);
  EXPECT_EQ(header(2, 10), (std::vector<int>{9, 1, 3, 25, 8, 6, 2, 1, 3, 4}));
  EXPECT_EQ(add(3, 0, {1}, {1}, {2}, {1, 7}, {3.8f, 0.1f}), 0);  // group 0
  const int n = m->rsr.ncsr;
  // Two features of two atoms each need four atoms, and three are given. The refusals that follow
  // each spoil one more thing: atom 0, a form that is not accepted, and group 31 where group 1 was
  // accepted. None of them may leave a restraint behind.
  EXPECT_EQ(add(3, 1, {1, 1}, {1, 1}, {2, 2}, {1, 2, 3}, {3.8f, 0.1f}), 1);
  EXPECT_TRUE(slot_has(691));
  EXPECT_EQ(add(3, 1, {1}, {1}, {2}, {0, 7}, {3.8f, 0.1f}), 1);
  EXPECT_TRUE(slot_has(333));
  EXPECT_EQ(add(11, 1, {1}, {1}, {2}, {1, 7}, {3.8f, 0.1f}), 1);
  EXPECT_TRUE(slot_has(309));
  EXPECT_EQ(add(3, 31, {1}, {1}, {2}, {1, 7}, {3.8f, 0.1f}), 1);
  EXPECT_TRUE(slot_has(311));
  EXPECT_EQ(m->rsr.ncsr, n);
  // Splines: the full list gains its derived values; sharing moves it into
  // an array; a one-parameter spline names an array.
  std::vector<float> sp = {1.0f, 2.0f, 3.5f, 0.5f, 0, 0, 4, 3, 2, 1};
  EXPECT_EQ(add(10, 9, {1}, {4}, {2}, {1, 7}, sp), 0);
  // Ten values went in and 14 are stored: one derived value is added for each of the four spline
  // points.
  EXPECT_EQ(header(m->rsr.ncsr, 7)[5], 14);
  int shared = -1;
  EXPECT_EQ(add(10, 9, {1}, {4}, {2}, {1, 7}, sp, 1, &shared), 0);
  EXPECT_EQ(shared, 1);
  EXPECT_EQ(m->rsr.narrays, 1);
  EXPECT_EQ(m->rsr.arrays(1).n, 14);
  EXPECT_EQ(header(m->rsr.ncsr, 7)[5], 1);
  // Sharing the same values again does not reuse array 1 but makes array 2, which is why the
  // reference to array 2 below is accepted and the one to 3 is not.
  EXPECT_EQ(add(10, 9, {1}, {4}, {2}, {1, 7}, sp, 1, &shared), 0);
  // A lone parameter is taken as an array number and cut to an integer, not rounded: 2.9 names
  // array 2.
  EXPECT_EQ(add(10, 9, {1}, {4}, {2}, {3, 9}, {2.9f}, 0, &shared), 0);
  EXPECT_EQ(shared, 2);
  EXPECT_EQ(add(10, 9, {1}, {4}, {2}, {3, 9}, {3.0f}, 0, &shared), 1);
  EXPECT_TRUE(slot_has(673));
  EXPECT_EQ(shared, 0);
  // Reading one back: the shared array's contents for a reference.
  int group = 0, nf = 0, na = 0, nf2 = 0, np = 0, ierr = 0;
  int *mods = nullptr, *atoms = nullptr, *feats = nullptr;
  float* params = nullptr;
  // The index counts from 0 here, while ispec and the header helper count from 1. The arrays
  // returned are allocated with GLib and have to be released by the caller with g_free.
  kor_restraints_get(rsr, m->rsr.ncsr - 1, &group, &mods, &nf, &atoms, &na, &feats, &nf2, &params, &np, &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(group, 9);
  EXPECT_EQ(nf, 1);
  EXPECT_EQ(na, 2);
  EXPECT_EQ(atoms[1], 9);
  EXPECT_EQ(np, 14);
  EXPECT_EQ(params[6], 4.0f);
  g_free(mods);
  g_free(atoms);
  g_free(feats);
  g_free(params);
  // The index ncsr is one past the last restraint. The pointers still hold the addresses freed
  // above, so the call must set them to null on failure, or a caller that frees them would do so
  // twice.
  kor_restraints_get(rsr, m->rsr.ncsr, &group, &mods, &nf, &atoms, &na, &feats, &nf2, &params, &np, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has(214));
  EXPECT_EQ(params, nullptr);
  EXPECT_EQ(np, 0);
  // A restraint without parameters is valid; it reads back with a null pointer and a count of 0,
  // so there is nothing to free for it.
  EXPECT_EQ(add(8, 1, {1}, {1}, {1}, {5}, {}), 0);
  kor_restraints_get(rsr, m->rsr.ncsr - 1, &group, &mods, &nf, &atoms, &na, &feats, &nf2, &params, &np, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(params, nullptr);
  EXPECT_EQ(np, 0);
  g_free(mods);
  g_free(atoms);
  g_free(feats);
}

// Only a spline finds its parameters through an array number: a restraint of
// another form asked to share keeps its own parameters.
TEST_F(EntryTest, OnlySplinesShareTheirParameters) {
  // Starts at -1 so that the expected 0, meaning no array was used, has to be written by the call.
  int shared = -1;
  EXPECT_EQ(add(3, 1, {1}, {1}, {2}, {1, 7}, {3.8f, 0.1f}, 1, &shared), 0);
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(m->rsr.narrays, 0);
  EXPECT_EQ(add(7, 3, {3}, {1}, {4}, {1, 2, 3, 4}, {1.0f, 3.0f, 2.0f}, 1, &shared), 0);
  EXPECT_EQ(shared, 0);
  const std::vector<std::vector<float>> want = {{3.8f, 0.1f}, {1.0f, 3.0f, 2.0f}};
  for (int i = 0; i < 2; ++i) {
    int group = 0, nf = 0, na = 0, nf2 = 0, np = 0, ierr = 0;
    int *mods = nullptr, *atoms = nullptr, *feats = nullptr;
    float* params = nullptr;
    kor_restraints_get(rsr, i, &group, &mods, &nf, &atoms, &na, &feats, &nf2, &params, &np, &ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(std::vector<float>(params, params + np), want[static_cast<size_t>(i)]) << i;
    g_free(mods);
    g_free(atoms);
    g_free(feats);
    g_free(params);
  }
}

TEST_F(EntryTest, FilesClearingPickingAndUnpicking) {
  add(3, 1, {1}, {1}, {2}, {3, 5}, {1.5f, 0.1f});
  add(3, 2, {2}, {1}, {3}, {3, 5, 7}, {1.9f, 0.1f});
  add(7, 3, {3}, {1}, {4}, {1, 2, 3, 4}, {1.0f, 3.0f, 2.0f});
  add(3, 3, {3}, {1}, {4}, {4, 3, 2, 1}, {0.5f, 0.1f});
  std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_entries_XXXXXX";
  // g_mkstemp writes the chosen name over the XXXXXX in the string itself, hence data() and a
  // non-const string. It returns an open descriptor, which is closed because the write function
  // opens the file by name.
  const int fd = g_mkstemp(tmpl.data());
  ASSERT_GE(fd, 0);
  close(fd);
  int ierr = -1;
  kor_restraints_write(m.mdl, tmpl.c_str(), &ierr);
  ASSERT_EQ(ierr, 0);
  // The set is emptied first, so the four restraints found afterwards can only come from the file.
  // Reading also picks them.
  kor_restraints_clear(m.mdl);
  EXPECT_EQ(m->rsr.ncsr, 0);
  kor_restraints_read(m.mdl, tmpl.c_str(), &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(m->rsr.ncsr, 4);
  EXPECT_EQ(m->rsr.nselcsr, 4);
  // The redundant cosine dihedral goes.
  EXPECT_EQ(kor_restraints_unpick_redundant(rsr, &ierr), 1);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m->rsr.nselcsr, 3);
  // Atoms (5, 3): the two-atom restraint on (3, 5), not the one on (3, 5, 7).
  const int two[2] = {5, 3};
  kor_restraints_unpick(m.mdl, two, 2, &ierr);
  EXPECT_EQ(std::vector<int>(m->rsr.indcsr.data(), m->rsr.indcsr.data() + m->rsr.nselcsr), (std::vector<int>{2, 4}));
  // Picking never unpicks.
  std::vector<float> filter(30, -999.0f);
  const int span[2] = {0, 99999};
  std::vector<int> all;
  for (int a = 1; a <= m->cd.natm; ++a) all.push_back(a);
  // With no atoms passed and a minimum of 5 nothing new qualifies, and the two restraints picked
  // before remain. The next call, with all atoms and a minimum of 0, also picks again the two that
  // were unpicked above.
  kor_restraints_pick(m.mdl, all.data(), 0, span, 5, filter.data(), 30, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m->rsr.nselcsr, 2);
  kor_restraints_pick(m.mdl, all.data(), static_cast<int>(all.size()), span, 0, filter.data(), 30, &ierr);
  EXPECT_EQ(m->rsr.nselcsr, 4);
  EXPECT_EQ(m->rsr.residue_span_range[1], 99999);
  kor_restraints_pick(m.mdl, all.data(), 3, span, 0, filter.data(), 29, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has(683));
  kor_restraints_unpick_all(rsr);
  kor_restraints_remove_unpicked(rsr);
  EXPECT_EQ(m->rsr.ncsr, 0);
  // A file that cannot be opened, and a model without atoms.
  kor_restraints_read(m.mdl, (tmpl + ".missing").c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  kortest::ModelHolder empty;
  kor_restraints_read(empty.mdl, tmpl.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has(582));
  kor_restraints_write(empty.mdl, tmpl.c_str(), &ierr);
  EXPECT_EQ(ierr, 1);
  std::remove(tmpl.c_str());
}

TEST_F(EntryTest, RestraintsByAtomSpecifications) {
  // 1znf residue 1 is TYR: N CA C O CB ...
  auto top_add = [&](std::vector<float> v, std::vector<std::string> specs) {
    std::string block;
    // The specifications are passed as one block of 12-character fields padded with blanks and
    // without terminators. A specification longer than 12 characters would make the unsigned
    // padding length wrap.
    for (auto& s : specs) block += s + std::string(12 - s.size(), ' ');
    int ierr = -1;
    kor_restraints_top_add(m.mdl, v.data(), static_cast<int>(v.size()), block.data(), 12,
                           static_cast<int>(specs.size()), &ierr);
    return ierr;
  };
  EXPECT_EQ(top_add({0}, {"CB:1", "N:1"}), 0);
  EXPECT_EQ(m->rsr.nexcl, 1);
  // CB is atom 5 and N is atom 1; the excluded pair is stored with the smaller number first,
  // whatever order the names came in.
  EXPECT_EQ(m->rsr.iexcl(1, 1), 1);
  EXPECT_EQ(m->rsr.iexcl(2, 1), 5);
  EXPECT_EQ(top_add({0, 5, 6}, {"CA:1", "C:1"}), 0);
  EXPECT_EQ(m->rsr.nexcl, 2);
  EXPECT_EQ(m->rsr.ncsr, 0);
  EXPECT_EQ(top_add({3, 1, 1, 1, 2, 2, 1, 3.8f, 0.1f}, {"N:1", "CA:2"}), 0);
  ASSERT_EQ(m->rsr.ncsr, 1);
  EXPECT_EQ(m->rsr.nselcsr, 1);
  EXPECT_EQ(header(1, 7), (std::vector<int>{3, 1, 1, 1, 2, 2, 1}));
  EXPECT_FLOAT_EQ(m->rsr.pcsr(2), 0.1f);
  EXPECT_EQ(top_add({9, 1, 3, 25, 8, 6, 5, 1, 0, 0, 1, 1, 0},
                    {"N:1", "CA:1", "C:1", "N:2", "CA:1", "C:1", "N:2", "CA:2"}),
            0);
  // The values claim 5 features, but 2 is stored, which fits the 8 atoms at 4 for each feature.
  EXPECT_EQ(header(2, 10)[6], 2);
  // The sixth value promises 3 parameters and only 2 follow. The next two calls give one name too
  // many for the 2 atoms, and a name that the residue does not have.
  EXPECT_EQ(top_add({3, 1, 1, 1, 2, 3, 1, 3.8f, 0.1f}, {"N:1", "CA:2"}), 1);
  EXPECT_TRUE(slot_has(399));
  EXPECT_EQ(top_add({3, 1, 1, 1, 2, 2, 1, 3.8f, 0.1f}, {"N:1", "CA:2", "C:2"}), 1);
  EXPECT_TRUE(slot_has(864));
  EXPECT_EQ(top_add({3, 1, 1, 1, 2, 2, 1, 3.8f, 0.1f}, {"N:1", "XX:2"}), 1);
  EXPECT_TRUE(slot_has(442));
  EXPECT_EQ(top_add({0}, {"N:1", "XX:2"}), 1);
  EXPECT_TRUE(slot_has(445));
  EXPECT_EQ(top_add({5, 3, 4}, {"N:1", "CA:1", "C:1", "O:1"}), 0);
  EXPECT_EQ(m->psd.npsd, 1);
  EXPECT_EQ(m->psd.ipstyp(1), 3);
  EXPECT_EQ(m->psd.npsdef(1), 4);
  EXPECT_EQ(top_add({5, 3, 2}, {"N:1", "CA:1", "C:1"}), 1);
  // The refused definition, which promised 2 atoms and named 3, adds no pseudo atom, and the
  // earlier refusals have not changed the restraint or exclusion counts either.
  EXPECT_EQ(m->psd.npsd, 1);
  EXPECT_EQ(m->rsr.ncsr, 2);
  EXPECT_EQ(m->rsr.nexcl, 2);
  int v = 0;
  // Halves are rounded away from zero; rounding to even would give 2 and -2.
  EXPECT_TRUE(add_restraint_module::nearest_int(2.5f, v) && v == 3);
  EXPECT_TRUE(add_restraint_module::nearest_int(-2.5f, v) && v == -3);
}

// A pseudo atom defined by the names of its atoms joins the model's atoms
// after the real ones, so that a file written from the model reads back.
TEST_F(EntryTest, PseudoAtomsDefinedByAtomNamesJoinTheModel) {
  const std::string specs = "N:1        CA:1       C:1        ";
  const float v[3] = {5, 3, 3};
  int ierr = -1;
  kor_restraints_top_add(m.mdl, v, 3, specs.data(), 11, 3, &ierr);
  ASSERT_EQ(ierr, 0);
  const int natm = m->cd.natm;
  EXPECT_EQ(m->psd.iatpsd(1), natm + 1);
  EXPECT_EQ(m->cd.natmall, natm + 1);
  EXPECT_EQ(add(3, 1, {1}, {1}, {2}, {1, natm + 1}, {1.5f, 0.1f}), 0);
  std::string tmpl = std::string(g_get_tmp_dir()) + "/kor_entries_XXXXXX";
  const int fd = g_mkstemp(tmpl.data());
  ASSERT_GE(fd, 0);
  close(fd);
  kor_restraints_write(m.mdl, tmpl.c_str(), &ierr);
  ASSERT_EQ(ierr, 0);
  kor_restraints_clear(m.mdl);
  kor_restraints_read(m.mdl, tmpl.c_str(), &ierr);
  std::remove(tmpl.c_str());
  ASSERT_EQ(ierr, 0) << slot();
  // The count is 1 and not 2, so clearing and reading back do not leave the old definition beside
  // the one from the file.
  EXPECT_EQ(m->psd.npsd, 1);
  EXPECT_EQ(m->psd.ipstyp(1), 3);
  EXPECT_EQ(m->rsr.ncsr, 1);
  EXPECT_EQ(m->cd.natmall, natm + 1);
}

TEST_F(EntryTest, ReindexingSplinesSymmetryAndGroupRestraints) {
  add(3, 1, {1}, {1}, {2}, {1, 7}, {3.8f, 0.1f});
  add(3, 1, {1}, {1}, {2}, {2, 8}, {3.8f, 0.1f});
  kor_restraints_unpick_all(rsr);
  kortest::ModelHolder same;
  kortest::load_pdb(*same, kortest::data_dir() + "/1znf.pdb");
  int ierr = -1;
  // Nothing is picked before the call. Between equal models both restraints map onto themselves,
  // and reindexing picks what it could move.
  kor_restraints_reindex(m.mdl, same.mdl, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m->rsr.nselcsr, 2);
  // Splines through the exported function: the residue span range is left
  // at (0, 99999) even when nothing is converted.
  energy_data* edat = memory_energy_data::new_energy_data();
  auto* libs = memory_libraries::new_libraries();
  // The three numbers are form, feature and group. No restraint here has form 4, so nothing is
  // converted; with form 3 below both match, and their splines are added beside them, giving 2 + 2
  // = 4.
  const int kind[3] = {4, 1, 1};
  kor_restraints_spline(m.mdl, edat, libs, 5, 0.5f, kind, 4.0f, "", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m->rsr.residue_span_range[0], 0);
  EXPECT_EQ(m->rsr.residue_span_range[1], 99999);
  const int gauss[3] = {3, 1, 1};
  kor_restraints_spline(m.mdl, edat, libs, 5, 0.5f, gauss, 4.0f, "", &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m->rsr.ncsr, 4);
  kor_restraints_spline(m.mdl, edat, libs, 5, 0.5f, gauss, 4.0f, "PLOTS", &ierr);
  EXPECT_EQ(ierr, 1);
  // Symmetry pairs: atoms of the model only.
  const int a1[2] = {1, 2}, a2[2] = {10, 11}, bad[2] = {1, 9999}, flags[2] = {0, 0};
  kor_symmetry_define(m.mdl, a1, 2, a2, 2, flags, 1.0f, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m->sym.natmsym, 2);
  kor_symmetry_define(m.mdl, a1, 2, bad, 2, flags, 1.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has(596));
  // The two atom lists differ in length, 2 against 1. Like the atom outside the model before it,
  // that is refused without touching the two pairs already defined, although the flags ask for a
  // fresh start.
  kor_symmetry_define(m.mdl, a1, 2, a2, 1, flags, 1.0f, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(slot_has(595));
  EXPECT_EQ(m->sym.natmsym, 2);
  // Group restraints: linked and unlinked; without a link every class is 0.
  m->iatta(3) = 7;
  auto* gprsr = memory_group_restraints::new_group_restraints();
  kor_model_gprsr_set(m.mdl, libs, gprsr);
  EXPECT_EQ(m->gprsr, gprsr);
  // The model holds the very pointer it was given and does not own it, so the link is cut before
  // the test frees the object. Unlinking also resets the class set by hand to 7.
  kor_model_gprsr_unset(m.mdl, libs);
  EXPECT_EQ(m->gprsr, nullptr);
  EXPECT_EQ(m->iatta(3), 0);
  memory_group_restraints::free_group_restraints(gprsr);
  memory_libraries::free_libraries(libs);
  memory_energy_data::free_energy_data(edat);
}

}  // namespace
