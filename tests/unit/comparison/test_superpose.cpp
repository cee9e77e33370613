// The exchange of symmetric side-chain atoms before a superposition of two
// models: exchanged names are put back, correct ones kept, and nothing
// happens for models of different size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/comparison/superpose_module.h"
#include "edit_fixtures.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "routines/residues/atom_residue_routines.h"

namespace {

using memory_model::model;

void swap_atoms(model& m, int r, const char* a, const char* b) {
  const int i = atom_residue_routines::indxatm(a, r, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
  const int j = atom_residue_routines::indxatm(b, r, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
  ASSERT_TRUE(i > 0 && j > 0);
  std::swap(m.cd.x(i), m.cd.x(j));
  std::swap(m.cd.y(i), m.cd.y(j));
  std::swap(m.cd.z(i), m.cd.z(j));
}

struct SymmetricSwaps : ::testing::Test {
  kortest::InstalledLibraries libs;
  kortest::OwnedModel mdl, mdl2;
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  std::vector<int32_t> picked;
  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    const std::string file = kortest::data_dir() + "/d1yeb__.pdb.gz";
    ASSERT_EQ(kortest::read_protein(*mdl, *libs, file), 0);
    ASSERT_EQ(kortest::read_protein(*mdl2, *libs, file), 0);
    picked.assign(static_cast<size_t>(mdl->cd.natm), 1);
  }
  void TearDown() override { memory_alignment::free_alignment(aln); }
  // Superposition without a fit; the messages of the exchanges.
  std::vector<int> run(std::string_view types, superpose_module::superposition& res) {
    superpose_module::settings set;
    set.picked = picked.data();
    set.n_selected = mdl->cd.natm;
    set.swap_residue_types = types;
    set.do_superposition = false;
    kortest::NotesOn notes;
    kortest::LogCapture log;
    int ierr = 1;
    superpose_module::superpose(*aln, *mdl, *mdl2, set, *libs, res, ierr);
    EXPECT_EQ(ierr, 0);
    return kortest::message_numbers(log, "match");
  }
};

}  // namespace

// Every second aspartate and every phenylalanine of MODEL2 gets its
// symmetric atoms exchanged: those come back (one message each), the
// untouched aspartates stay as they are and are not reported.
TEST_F(SymmetricSwaps, ExchangedNamesArePutBackAndCorrectOnesKept) {
  int changed = 0, asp = 0;
  for (int r = 1; r <= mdl->seq.nres; ++r) {
    const char code = atom_residue_routines::int2chr(mdl->seq.irestyp(r), *libs);
    if (code == 'D' && asp++ % 2 == 0) {
      swap_atoms(*mdl2, r, "OD1", "OD2");
      ++changed;
    } else if (code == 'F') {  // both pairs of the ring
      swap_atoms(*mdl2, r, "CD1", "CD2");
      swap_atoms(*mdl2, r, "CE1", "CE2");
      ++changed;
    }
  }
  ASSERT_GE(asp, 2);
  superpose_module::superposition res;
  EXPECT_TRUE(run("", res).empty());  // no exchanges asked for
  EXPECT_GT(res.rms_after, 0.1f);

  std::vector<int> want(static_cast<size_t>(changed), 356);
  want.insert(want.begin(), 359);
  EXPECT_EQ(run("FD", res), want);
  EXPECT_EQ(res.rms_after, 0.0f);
  for (int a = 1; a <= mdl->cd.natm; ++a) ASSERT_EQ(mdl->cd.x(a), mdl2->cd.x(a)) << a;
}

TEST_F(SymmetricSwaps, ModelsOfDifferentSizeAreLeftAlone) {
  mdl2->seq.nres -= 1;  // one residue fewer: the pairing by index still works
  superpose_module::superposition res;
  EXPECT_EQ(run("D", res), std::vector<int>{360});
}
