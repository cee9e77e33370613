// Atom selection of the script commands and the listing of selected residue
// segments, on the test structure: sphere searches against gemmi's
// neighbour search (tests/tools/make_edit_refs.py), segment searches
// against the residues' own atom lists, the selection states and modes,
// and the listing's columns.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "edit_fixtures.h"

namespace {

using kortest::LogCapture;
using memory_model::model;

// Each test gets a freshly read model. The loaded libraries are reached through installed, so
// installed must stay declared before libs, since members are initialised in declaration order.
struct Pick : ::testing::Test {
  kortest::InstalledLibraries installed;
  memory_libraries::libraries& libs = *installed.libs;
  model* mdl = memory_model::new_model();
  std::vector<int> result;
  // Starts at -1, so a 0 or 1 seen by a test must have been set by a call.
  int ierr = -1;
  void SetUp() override {
    ASSERT_EQ(installed.ierr, 0);
    ASSERT_EQ(kortest::read_protein(*mdl, libs, kortest::data_dir() + "/1o6z_A.pdb.gz"), 0);
  }
  void TearDown() override { memory_model::free_model(mdl); }

  struct Args {
    std::vector<int> sel;
    std::string res = "ALL", atoms = "ALL", mode = "ATOM", search = "SEGMENT", status = "INITIALIZE", scope = "ALL";
    std::string centre[2] = {"", ""}, range[2] = {"", ""};
    float radius = 0.0f;
    float slab[5] = {-1e30f, 1e30f, 0, 0, 0};
  };
  // Runs the command; result holds the new selection.
  void pick(const Args& a) {
    // The centre and range texts each travel as one block of two ten-character columns, padded
    // with blanks. "50:A" and "CA" become "50:A", six blanks, "CA", eight blanks. The first column
    // must be padded before the second is appended, or the second would start too early.
    const int w = 10;
    std::string centre = a.centre[0], range = a.range[0];
    centre.resize(w, ' ');
    range.resize(w, ' ');
    centre += a.centre[1];
    range += a.range[1];
    centre.resize(2 * w, ' ');
    range.resize(2 * w, ' ');
    int* out = nullptr;
    int n = -1;
    const int widen[2] = {0, 0}, ins[2] = {1, 100};
    // The texts are passed without relying on a terminating null, so their lengths follow at the
    // end in the same order as the texts.
    kor_top_pick_atoms_f(mdl, nullptr, &libs, a.sel.data(), static_cast<int>(a.sel.size()), &out, &n, 7, a.radius,
                         a.slab, widen, ins, a.res.data(), a.atoms.data(), a.mode.data(), a.search.data(),
                         a.status.data(), a.scope.data(), centre.data(), range.data(), ierr,
                         static_cast<int>(a.res.size()), static_cast<int>(a.atoms.size()),
                         static_cast<int>(a.mode.size()), static_cast<int>(a.search.size()),
                         static_cast<int>(a.status.size()), static_cast<int>(a.scope.size()), w, w);
    // The copy must come before the buffer is released. The max gives an empty range if n is still
    // -1.
    result.assign(out, out + std::max(n, 0));
    g_free(out);
  }
  // A set drops order and repeats, so tests that care about either must look at result itself.
  std::set<std::string> keys() const {
    std::set<std::string> s;
    for (int a : result) s.insert(kortest::atom_key(*mdl, a));
    return s;
  }
  std::set<std::string> refs(const std::string& kind) const {
    std::set<std::string> s;
    for (const auto& row : kortest::edit_refs(kind)) s.insert(row[1] + " " + row[2]);
    return s;
  }
  // Turns a residue number as printed in the coordinates into the 1-based index of the first
  // residue bearing it, or 0 if there is none. The chain is not compared.
  int residue(const std::string& number) const {
    for (int r = 1; r <= mdl->seq.nres; ++r)
      if (kor::trim_both(mdl->cd.resnum(r)) == number) return r;
    return 0;
  }
};

TEST_F(Pick, SphereSearchesMatchTheNeighbourSearch) {
  Args a;
  a.search = "SPHERE";
  a.centre[0] = "50:A";
  a.centre[1] = "CA";
  a.radius = 8.0f;
  {
    LogCapture quiet;
    pick(a);
  }
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(keys(), refs("sphere"));
  // The same centre by index.
  a.centre[0] = "INDEX";
  const int ca = atom_residue_routines::indxatm("CA", residue("50"), mdl->cd.atmnam, mdl->cd.iatmr1, mdl->seq.nres,
                                               mdl->cd.natm);
  // With INDEX in the first column, the second carries the atom index as text instead of an atom
  // name.
  a.centre[1] = std::to_string(ca);
  {
    LogCapture quiet;
    pick(a);
  }
  EXPECT_EQ(keys(), refs("sphere"));
  // Spheres about every atom of residues 100 to 102.
  Args b;
  b.search = "SPHERE_SEGMENT";
  b.range[0] = "100:A";
  b.range[1] = "102:A";
  b.radius = 5.0f;
  {
    LogCapture quiet;
    pick(b);
  }
  EXPECT_EQ(keys(), refs("sphseg"));
  // Strictly rising indices also show that an atom reached from several centres is listed once.
  for (size_t k = 1; k < result.size(); ++k) EXPECT_LT(result[k - 1], result[k]);
}

TEST_F(Pick, SegmentSearchStatesAndModes) {
  const int r1 = residue("30"), r2 = residue("40");
  // The three lists are filled in ascending atom order, so comparing them with result checks the
  // order too.
  std::vector<int> mainchain, all_atoms, in_range;
  for (int a = 1; a <= mdl->cd.natm; ++a) {
    all_atoms.push_back(a);
    const int r = mdl->cd.iresatm(a);
    if (r < r1 || r > r2) continue;
    in_range.push_back(a);
    const std::string n(kor::trim_right(mdl->cd.atmnam(a)));
    if (n == "N" || n == "CA" || n == "C" || n == "O" || n == "OT1" || n == "OT2") mainchain.push_back(a);
  }
  // These arguments are carried from step to step and each step changes only some fields, so the
  // steps can't be reordered freely.
  Args a;
  a.range[0] = "30:A";
  a.range[1] = "40:A";
  a.atoms = "MNCH";
  {
    LogCapture quiet;
    pick(a);
  }
  EXPECT_EQ(result, mainchain);
  // Residue mode: whole residues.
  a.mode = "residue";
  {
    LogCapture quiet;
    pick(a);
  }
  // The atom type is still MNCH, so the side chain atoms here come from the residue mode alone.
  EXPECT_EQ(result, in_range);
  // Removing the stretch from everything.
  a.mode = "ATOM";
  a.atoms = "ALL";
  a.status = "REMOVE";
  a.sel = all_atoms;
  {
    LogCapture quiet;
    pick(a);
  }
  EXPECT_EQ(result.size(), all_atoms.size() - in_range.size());
  // Adding without ALL: the candidates are the selection, nothing is added.
  a.status = "";
  a.scope = "";
  // Given in descending order on purpose: the result is expected back sorted.
  a.sel = {mainchain[0], 1};
  {
    LogCapture quiet;
    pick(a);
  }
  EXPECT_EQ(result, (std::vector<int>{1, mainchain[0]}));
  // INITIALIZE with REMOVE: message 580, empty.
  a.status = "INITIALIZE REMOVE";
  a.scope = "ALL";
  LogCapture log;
  pick(a);
  EXPECT_TRUE(result.empty());
  EXPECT_EQ(kortest::message_numbers(log, "selatm"), std::vector<int>{580});
  // Blank range texts: every residue.
  a.status = "INITIALIZE";
  a.range[0] = a.range[1] = "";
  pick(a);
  // sel still holds two atoms from the earlier step; INITIALIZE makes the result independent of
  // them.
  EXPECT_EQ(result, all_atoms);
}

TEST_F(Pick, UnresolvedCentreStopsTheSearch) {
  Args a;
  a.search = "SPHERE";
  a.status = "";
  a.sel = {3, 1};
  // A sphere this large would add many atoms, so getting back just 1 and 3 shows that no search
  // was made.
  a.radius = 100.0f;
  for (auto c : {std::pair<std::string, std::string>{"9999:A", "CA"}, {"50:A", "XX"}, {"INDEX", "0"}}) {
    a.centre[0] = c.first;
    a.centre[1] = c.second;
    LogCapture log;
    pick(a);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(result, (std::vector<int>{1, 3}));
    // An atom name missing from an existing residue gives 461; a missing residue or index 0 gives
    // 460.
    EXPECT_EQ(kortest::message_numbers(log, "selatm").at(0), c.second == "XX" ? 461 : 460);
  }
  // Indices outside the model: message 596, nothing returned.
  a.sel = {0};
  // The centre is still the unresolved one from the last pass, which alone would return the
  // selection. The empty result is what tells this case apart.
  LogCapture log;
  pick(a);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(result.empty());
}

TEST_F(Pick, ListingOfSelectedSegments) {
  // Residues 10 and 11, and the last residue.
  std::vector<int> sel = {mdl->cd.iatmr1(residue("30")), mdl->cd.iatmr1(residue("31")) + 1, mdl->cd.natm};
  Args a;
  a.sel = sel;
  a.status = "";
  a.scope = "";
  // With status and scope blank the selection stays as given, so the call serves only to produce
  // the listing.
  LogCapture log;
  pick(a);
  std::vector<std::string> lines;
  bool after = false;
  for (const std::string& l : log.lines()) {
    if (l.find("SEGMENT  RESNUM   AA ---  RESNUM   AA    LEN") != std::string::npos) after = true;
    if (after) lines.push_back(l);
  }
  // The header is kept as lines[0], so the segment rows start at lines[1]; the size check guards
  // the indexing below.
  ASSERT_GE(lines.size(), 4u);
  // Builds the expected row from residue indices; the length counts both ends, so two neighbouring
  // residues give 2.
  auto row = [&](int k, int first, int last) {
    char buf[80];
    auto name = [&](int r) { return std::string(atom_residue_routines::int2crm(mdl->seq.irestyp(r), libs)); };
    std::snprintf(buf, sizeof buf, "%7d %5s:A %-4s --- %5s:A %-4s   %4d", k,
                  std::string(mdl->cd.resnum(first)).c_str(), name(first).c_str(),
                  std::string(mdl->cd.resnum(last)).c_str(), name(last).c_str(), last - first + 1);
    return std::string(kor::trim_right(buf));
  };
  // One selected atom in each of two adjacent residues is enough to join them into one segment.
  EXPECT_EQ(lines[1], row(1, residue("30"), residue("31")));
  EXPECT_EQ(lines[2], row(2, mdl->seq.nres, mdl->seq.nres));
  EXPECT_EQ(lines[3], "");
}

TEST_F(Pick, LoopsOfTheAlignment) {
  // The model's own sequence as the last entry; the template lacks
  // residues 4 and 5 (an insertion of the target).
  const int n = mdl->seq.nres;
  std::vector<int32_t> types(mdl->seq.irestyp.data(), mdl->seq.irestyp.data() + n);
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  kortest::fill_alignment(*aln, {types, types});
  for (int p = 4; p <= 5; ++p) aln->ialn(p, 1) = 0;
  // After the gap the template's residue numbers lag by two: position 6 holds residue 4 and
  // position n holds n - 2, which is why its length is cut to match.
  for (int p = 6; p <= n; ++p) aln->ialn(p, 1) = p - 2;
  aln->seq(1).nres = n - 2;
  auto loops = [&](int widen) {
    Args a;
    a.range[0] = "LOOPS";
    a.atoms = "CA";
    int* out = nullptr;
    int nout = -1;
    const int w[2] = {widen, widen}, ins[2] = {1, 100};
    std::string block(20, ' ');
    block.replace(0, 5, "LOOPS");
    LogCapture quiet;
    // The trailing numbers are the lengths of the literals and must change with them.
    kor_top_pick_atoms_f(mdl, aln, &libs, nullptr, 0, &out, &nout, 0, 0.0f, a.slab, w, ins, "ALL", "CA", "ATOM",
                         "SEGMENT", "INITIALIZE", "ALL", block.data(), block.data(), ierr, 3, 2, 4, 7, 10, 3, 10,
                         10);
    std::vector<int> residues;
    // CA gives one atom per residue, so each residue appears once in the list.
    for (int k = 0; k < nout; ++k) residues.push_back(mdl->cd.iresatm(out[k]));
    g_free(out);
    return residues;
  };
  EXPECT_EQ(loops(0), (std::vector<int>{4, 5}));
  EXPECT_EQ(ierr, 0);
  // Widening by one at both ends stretches 4 to 5 into 3 to 6.
  EXPECT_EQ(loops(1), (std::vector<int>{3, 4, 5, 6}));
  memory_alignment::free_alignment(aln);
}

}  // namespace
