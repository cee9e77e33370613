// Tables and small commands of the alignment analysis: the identity table
// and its distance file, the residue cross-reference file, the evaluation
// of an alignment against a reference and the copy of predicted secondary
// structure to every entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "commands/comparison/compare_alignments_module.h"
#include "commands/comparison/id_table_module.h"
#include "commands/comparison/transfer_res_prop_module.h"
#include "commands/comparison/write_pdb_xref_module.h"
#include "edit_fixtures.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "topology_fixtures.h"

namespace {

using memory_alignment::alignment;

struct Owned {
  alignment* aln = memory_alignment::new_alignment();
  ~Owned() { memory_alignment::free_alignment(aln); }
  alignment& operator*() { return *aln; }
  alignment* operator->() { return aln; }
};

// Entries of `len` positions, entry j holding residues of type types[j-1][p]
// at positions p with type > 0 (gaps where 0).
void make(alignment& aln, const std::vector<std::vector<int>>& types) {
  std::vector<std::vector<int32_t>> ones(types.size(), std::vector<int32_t>(types[0].size(), 1));
  kortest::fill_alignment(aln, ones);
  for (size_t j = 1; j <= types.size(); ++j) {
    int r = 0;
    for (size_t p = 1; p <= types[0].size(); ++p) {
      const int t = types[j - 1][p - 1];
      aln.ialn(static_cast<int>(p), static_cast<int>(j)) = t > 0 ? ++r : 0;
      if (t > 0) aln.seq(static_cast<int>(j)).irestyp(r) = t;
    }
    aln.seq(static_cast<int>(j)).nres = r;
    aln.seq(static_cast<int>(j)).iress2(1) = r;
  }
}

}  // namespace

// 80 and 100 residues with 60 identical aligned ones: 60 above the
// diagonal, 75 (% of the shorter) below, distance 25 in the file; labels
// carry the resolution, "n/a" without one (the log shows their first 8
// characters).
TEST(IdentityTable, CountsPercentagesAndDistances) {
  kortest::ResidueTypes libs;
  Owned aln;
  std::vector<int> a(100, 1), b(100, 1);
  for (int p = 80; p < 100; ++p) a[static_cast<size_t>(p)] = 0;
  for (int p = 60; p < 100; ++p) b[static_cast<size_t>(p)] = 2;
  make(*aln, {a, b});
  aln->alnseq(1).code = "1abcA";
  aln->alnseq(2).code = "xyz";
  aln->seq(1).resol = 2.0f;
  aln->seq(2).resol = -1.0f;
  kortest::ScratchDir dir;
  kortest::LogCapture log;
  int ierr = 1;
  id_table_module::id_table(*aln, dir / "id.mat", ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kortest::read_file(dir / "id.mat"), "   2\n1abcA @2.0   0  25\nxyz   @n/a  25   0\n");
  const std::string text = log.joined();
  EXPECT_NE(text.find("1abcA @2       80      60"), std::string::npos) << text;
  EXPECT_NE(text.find("xyz   @n       75     100"), std::string::npos) << text;

  aln->seq(2).nres = 0;  // an entry without residues
  id_table_module::id_table(*aln, dir / "none.mat", ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_FALSE(kortest::exists(dir / "none.mat"));
}

// Residues 10 to 20 by index; a last residue beyond the model shows
// "UNDEFD" and the rows stop at the model's last residue.
TEST(CrossReference, RangeByIndexAndClippedRows) {
  kortest::InstalledLibraries libs;
  kortest::OwnedModel mdl;
  ASSERT_EQ(kortest::read_protein(*mdl, *libs, kortest::data_dir() + "/d1yeb__.pdb.gz"), 0);
  ASSERT_EQ(mdl->seq.nres, 108);
  kortest::ScratchDir dir;
  int ierr = 1;
  write_pdb_xref_module::write_pdb_xref(dir / "x.txt", *mdl, "!10", "!20", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  std::string text = kortest::read_file(dir / "x.txt");
  EXPECT_NE(text.find("Length [residues]                              :     11\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nINT_RESNUM PDB_RESNUM RESNAM:     10 " +
                      std::string(atom_residue_routines::rnumchn(mdl->cd.resnum, 10, mdl->seq).view()) + " " +
                      std::string(atom_residue_routines::int2str(mdl->seq.irestyp(10), *libs)) + "\n"),
            std::string::npos)
      << text;
  size_t rows = 0;
  for (size_t at = text.find("INT_RESNUM"); at != std::string::npos; at = text.find("INT_RESNUM", at + 1)) ++rows;
  EXPECT_EQ(rows, 11u);

  write_pdb_xref_module::write_pdb_xref(dir / "y.txt", *mdl, "", "!200", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  text = kortest::read_file(dir / "y.txt");
  EXPECT_NE(text.find("Ending    residue index (int), PDB number (str):    200 UNDEFD"), std::string::npos) << text;
  rows = 0;
  for (size_t at = text.find("INT_RESNUM"); at != std::string::npos; at = text.find("INT_RESNUM", at + 1)) ++rows;
  EXPECT_EQ(rows, 108u);
}

// The alignment against itself scores 100; shifted by one residue every
// pair falls in the Delta 1 bin and the score is 0; alignments of
// different entry counts or of one entry are refused.
TEST(CompareAlignments, ScoresAndRefusals) {
  kortest::ResidueTypes libs;
  Owned ref, same, shifted, single;
  const std::vector<int> ten(10, 1);
  make(*ref, {ten, ten});
  make(*same, {ten, ten});
  std::vector<int> head(11, 1), tail(11, 1);
  head[10] = 0;
  tail[0] = 0;
  make(*shifted, {head, tail});  // residue r of SEQ1 with residue r - 1 of SEQ2
  compare_routines::rstaln(*ref, *libs);
  compare_routines::rstaln(*same, *libs);
  compare_routines::rstaln(*shifted, *libs);
  kortest::LogCapture log;
  float score = -1;
  int ierr = 1;
  compare_alignments_module::compare_alignments(*same, *ref, score, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(score, 100.0f);
  compare_alignments_module::compare_alignments(*shifted, *ref, score, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(score, 0.0f);
  EXPECT_NE(log.joined().find("       1       9     90.0      9     90.0      0      0.0"), std::string::npos)
      << log.joined();

  make(*single, {ten});
  compare_alignments_module::compare_alignments(*single, *ref, score, ierr);
  EXPECT_EQ(ierr, 1);
  compare_routines::rstaln(*single, *libs);
  Owned single2;
  make(*single2, {ten});
  compare_alignments_module::compare_alignments(*single, *single2, score, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(score, 0.0f);
}

// Entry 2's prediction goes to every entry; an index outside the entries
// changes nothing.
TEST(TransferResidueProperties, CopiesOneEntryToAll) {
  kortest::Initialized init;
  Owned aln;
  make(*aln, {{1, 1, 1}, {1, 0, 1}, {1, 1, 1}});
  compare_routines::allocate_aln_predss(*aln);
  const char ss[] = "HE-";
  for (int p = 1; p <= 3; ++p) {
    aln->pred_ss(p, 2).assign(std::string_view(&ss[p - 1], 1));
    aln->iconf(p, 2) = p + 6;
  }
  kortest::LogCapture log;
  int ierr = 0;
  transfer_res_prop_module::transfer_res_prop(*aln, 4, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(aln->iconf(1, 1), 0);
  transfer_res_prop_module::transfer_res_prop(*aln, 2, ierr);
  ASSERT_EQ(ierr, 0);
  for (int e = 1; e <= 3; ++e)
    for (int p = 1; p <= 3; ++p) {
      EXPECT_EQ(aln->iconf(p, e), p + 6);
      EXPECT_EQ(aln->pred_ss(p, e), std::string_view(&ss[p - 1], 1));
    }
}
