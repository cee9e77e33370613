// Topology generation from residue sequences: the counts of short peptides
// and of two chains against hand-counted values, terminal patches and what
// moves with the atoms of a patch, disulfide patches, residues without a
// topology that take their atoms from templates, the chain queries, and
// the bookkeeping of emptied residues and empty chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/topology/patch_module.h"
#include "commands/topology/read_topology_module.h"
#include "common/special_common.h"
#include "memory/memory_alignment.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/topology/model_topology_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "routines/topology/topology_routines.h"
#include "test_support.h"
#include "topology_fixtures.h"

using kortest::LogCapture;
using kortest::TempFile;
using kortest::TopologyModel;
using memory_model::model;

namespace {

struct counts {
  int atoms, bonds, angles, dihedrals, impropers;
  bool operator==(const counts&) const = default;
};

counts of(const model& m) { return {m.cd.natm, m.mtop.nbnd, m.mtop.nang, m.mtop.ndih, m.mtop.nimp}; }

std::ostream& operator<<(std::ostream& o, const counts& c) {
  return o << c.atoms << " atoms " << c.bonds << " bonds " << c.angles << " angles " << c.dihedrals
           << " dihedrals " << c.impropers << " impropers";
}

std::string name(const model& m, int a) { return std::string(kor::trim_right(m.cd.atmnam(a))); }

std::vector<std::string> names(const model& m, int ires) {
  std::vector<std::string> out;
  const int last = atom_residue_routines::iatmr2(m.cd.iatmr1, m.seq.nres, m.cd.natm, ires);
  for (int a = m.cd.iatmr1(ires); a <= last; ++a) out.push_back(name(m, a));
  return out;
}

// The segment of an atom's residue.
int segment_of(const model& m, int atom) {
  return atom_residue_routines::chain_for_residue(m.seq, m.cd.iresatm(atom));
}

// Every bonded entry and internal-coordinate entry lies in one chain.
void expect_within_chains(const model& m) {
  const memory_model_topology::model_topology& t = m.mtop;
  struct list {
    const kor::garray<int32_t, 2>& a;
    int n, natf;
  } lists[] = {{t.iatb, t.nbnd, 2}, {t.iata, t.nang, 3}, {t.iatd, t.ndih, 4}, {t.iati, t.nimp, 4}};
  for (const list& l : lists)
    for (int e = 1; e <= l.n; ++e)
      for (int k = 2; k <= l.natf; ++k) EXPECT_EQ(segment_of(m, l.a(k, e)), segment_of(m, l.a(1, e)));
  for (int e = 1; e <= m.intcoor.n; ++e) {
    const memory_vector::intcoor& ic = m.intcoor.data(e);
    int seg = 0;
    for (int a : ic.iatic)
      if (a > 0) {
        if (seg == 0) seg = segment_of(m, a);
        EXPECT_EQ(segment_of(m, a), seg) << "entry " << e;
      }
  }
}

// Sum of the charges of each residue.
std::vector<double> residue_charges(const model& m) {
  std::vector<double> q(static_cast<size_t>(m.seq.nres), 0.0);
  for (int a = 1; a <= m.cd.natm; ++a) q[static_cast<size_t>(m.cd.iresatm(a) - 1)] += m.charge(a);
  return q;
}

}  // namespace

// Counts worked out by hand (atoms from the library and its patches; a
// tree of n atoms has n - 1 bonds, a ring one more; angles: the sum over
// atoms of d(d - 1)/2 for d bonded partners; dihedrals: the sum over bonds
// of (d1 - 1)(d2 - 1); impropers: the library's, less those naming a
// missing or removed atom).
TEST(TopologyGeneration, CountsOfShortPeptides) {
  struct Case {
    bool heavy;
    std::vector<std::string> chains;
    counts expected;
  } cases[] = {
      {true, {"ACG"}, {16, 15, 19, 19, 5}},
      {false, {"ACG"}, {31, 30, 52, 68, 7}},
      {true, {"A"}, {6, 5, 6, 4, 2}},
      {false, {"A"}, {13, 12, 21, 24, 2}},
      {true, {"GA", "PS"}, {24, 23, 29, 31, 7}},  // no improper across the chains
      {false, {"GA"}, {20, 19, 33, 40, 4}},
  };
  for (const Case& c : cases) {
    TopologyModel t(c.heavy);
    ASSERT_EQ(t.ierr, 0) << t.installed.log;
    for (const std::string& ch : c.chains) ASSERT_EQ(t.chain(ch), 0) << ch;
    EXPECT_EQ(of(*t.mdl), c.expected) << (c.heavy ? "heavy " : "all ") << c.chains[0];
    EXPECT_EQ(t.mdl->seq.nseg, static_cast<int>(c.chains.size()));
    expect_within_chains(*t.mdl);
    // Every residue keeps an integral charge.
    for (double q : residue_charges(*t.mdl)) EXPECT_NEAR(q, std::round(q), 1e-4);
  }
}

// The N-terminal patch replaces the amide hydrogen by three; what named it
// loses it; the C-terminal patch adds OXT after the last residue's atoms.
TEST(TopologyGeneration, TerminalPatches) {
  TopologyModel t(false);
  ASSERT_EQ(t.ierr, 0);
  ASSERT_EQ(t.chain("AA"), 0);
  const model& m = *t.mdl;
  EXPECT_EQ(names(m, 1), (std::vector<std::string>{"N", "H1", "H2", "H3", "CA", "HA", "CB", "HB1", "HB2", "HB3",
                                                   "C", "O"}));
  EXPECT_EQ(names(m, 2), (std::vector<std::string>{"N", "H", "CA", "HA", "CB", "HB1", "HB2", "HB3", "C", "O", "OXT"}));
  EXPECT_EQ(m.cd.iatmr1(2), 13);
  EXPECT_FLOAT_EQ(m.charge(1), -0.30f);
  EXPECT_FLOAT_EQ(m.charge(2), 0.33f);
  const std::vector<double> q = residue_charges(m);
  EXPECT_NEAR(q[0], 1.0, 1e-5);
  EXPECT_NEAR(q[1], -1.0, 1e-5);
  // The entry "-C CA *N H" of residue 1 has lost both ends: no -C, and H
  // was deleted.
  bool found = false;
  for (int e = 1; e <= m.intcoor.n; ++e) {
    const memory_vector::intcoor& ic = m.intcoor.data(e);
    if (ic.iatic[0] == 0 && ic.iatic[1] == 5 && ic.iatic[2] == 1 && ic.iatic[3] == 0 && ic.impr) found = true;
  }
  EXPECT_TRUE(found);
  for (int b = 1; b <= m.mtop.nbnd; ++b)
    for (int k = 1; k <= 2; ++k) EXPECT_FALSE(m.mtop.iatb(k, b) < 13 && name(m, m.mtop.iatb(k, b)) == "H");
  // A single residue takes both patches; a chain of waters none.
  TopologyModel one(false);
  ASSERT_EQ(one.chain("G"), 0);
  EXPECT_EQ(names(*one.mdl, 1),
            (std::vector<std::string>{"N", "H1", "H2", "H3", "CA", "HA2", "HA3", "C", "O", "OXT"}));
  TopologyModel water(false);
  const std::vector<int32_t> w = kortest::types_named({"TIP3", "TIP3", "TIP3"}, water.libs);
  ASSERT_EQ(water.chain(w), 0);
  EXPECT_EQ(water.mdl->cd.natm, 9);
  EXPECT_EQ(water.mdl->mtop.nbnd, 6);
  EXPECT_EQ(water.mdl->mtop.nang, 3);
  EXPECT_FALSE(topology_routines::residues_bonded(*water.mdl, 1, 2));
  EXPECT_EQ(topology_routines::get_connected_chain_start(*water.mdl, 1, 3), 3);
  EXPECT_EQ(topology_routines::get_connected_chain_end(*water.mdl, 1, 3), 1);
}

// A patch moves every per-atom array with its atoms; new atoms have no
// coordinates.
TEST(TopologyGeneration, PatchMovesPerAtomArrays) {
  TopologyModel t(false);
  ASSERT_EQ(t.chain("AG", false), 0);
  model& m = *t.mdl;
  for (int a = 1; a <= m.cd.natm; ++a) {
    m.cd.x(a) = static_cast<float>(a);
    m.cd.y(a) = m.cd.z(a) = 0.5f;
    m.cd.biso(a) = 10.0f + a;
    m.cd.occ(a) = 1.0f;
    m.vx(a) = -static_cast<float>(a);
  }
  const int natm = m.cd.natm;
  ASSERT_EQ(t.patch({1}, "NTER"), 0);
  EXPECT_EQ(m.cd.natm, natm + 2);
  EXPECT_EQ(name(m, 2), "H1");
  for (int a : {2, 3, 4}) {
    EXPECT_EQ(m.cd.x(a), -999.0f);
    EXPECT_EQ(m.cd.occ(a), 0.0f);
  }
  EXPECT_EQ(m.cd.x(1), 1.0f);      // N stays first
  EXPECT_EQ(m.cd.x(5), 3.0f);      // CA was atom 3
  EXPECT_EQ(m.cd.biso(5), 13.0f);
  EXPECT_EQ(m.vx(5), -3.0f);
  EXPECT_EQ(name(m, 13), "N");     // the glycine, two atoms later
  EXPECT_EQ(m.cd.x(13), 11.0f);
  EXPECT_EQ(m.cd.iatmr1(2), 13);
  // Regenerated automatic angles equal a fresh regeneration.
  const int nang = m.mtop.nang;
  int ierr = -1;
  model_topology_routines::mkangs(m.mtop, m.cd.natm, 1, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(m.mtop.nang, nang);
}

// Disulfide patches: recorded once (lower residue first), a second time
// refused without error; the errors of bad calls.
TEST(TopologyGeneration, DisulfidePatch) {
  TopologyModel t(false);
  ASSERT_EQ(t.chain("CGC"), 0);
  model& m = *t.mdl;
  const int natm = m.cd.natm, nbnd = m.mtop.nbnd;
  ASSERT_EQ(t.patch({3, 1}, "DISU"), 0);
  EXPECT_EQ(m.ndisu, 1);
  EXPECT_EQ(m.iss(1, 1), 1);
  EXPECT_EQ(m.iss(2, 1), 3);
  EXPECT_EQ(m.cd.natm, natm - 2);  // the two thiol hydrogens
  EXPECT_EQ(m.mtop.nbnd, nbnd - 2 + 1);
  for (double q : residue_charges(m)) EXPECT_NEAR(q, std::round(q), 1e-4);
  const int after = m.cd.natm;
  for (std::vector<int32_t> pair : {std::vector<int32_t>{1, 3}, std::vector<int32_t>{3, 1}}) {
    LogCapture cap;
    int ierr = -1;
    patch_module::patch(pair, 2, "DISU", m, t.libs.tpl, t.libs, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(kortest::message_numbers(cap, "patch"), std::vector<int>{481});
    EXPECT_EQ(m.cd.natm, after);
    EXPECT_EQ(m.ndisu, 1);
  }
  struct Case {
    std::vector<int32_t> residues;
    std::string patch;
    int msg;
  } cases[] = {{{1}, "DISU", 813}, {{}, "NTER", 813}, {{1, 9}, "DISU", 812}, {{0}, "NTER", 812},
               {{1}, "XXXX", 482}, {{3, 3}, "DISU", 813}};
  for (const Case& c : cases) {
    LogCapture cap;
    int ierr = -1;
    patch_module::patch(c.residues, static_cast<int>(c.residues.size()), c.patch, m, t.libs.tpl, t.libs, ierr);
    EXPECT_EQ(ierr, 1);
    EXPECT_EQ(kortest::message_numbers(cap, "patch"), std::vector<int>{c.msg}) << c.patch;
    EXPECT_EQ(m.cd.natm, after);
    EXPECT_EQ(m.mtop.nbnd, nbnd - 2 + 1);
    EXPECT_EQ(m.ndisu, 1);
  }
  // The 33rd bridge grows the list to 64 (the first growth makes 32).
  TopologyModel many(true);
  ASSERT_EQ(many.chain(std::string(66, 'C')), 0);
  for (int k = 0; k < 33; ++k) ASSERT_EQ(many.patch({2 * k + 1, 2 * k + 2}, "DISU"), 0);
  EXPECT_EQ(many.mdl->ndisu, 33);
  EXPECT_EQ(many.mdl->maxdisu, 64);
  // A model without atoms.
  TopologyModel empty;
  LogCapture cap;
  int ierr = -1;
  const int32_t one[1] = {1};
  patch_module::patch(one, 1, "NTER", *empty.mdl, empty.libs.tpl, empty.libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "patch"), std::vector<int>{582});
}

// Residues without a topology take the atoms of their aligned templates
// (in template order, each name once) and the later template's type.
TEST(TopologyGeneration, ResiduesFromTemplates) {
  TopologyModel t;
  memory_libraries::libraries& libs = t.libs;
  const int lig = residue_type_routines::add_residue_type(libs, ".", "LIG", "LIG", true, libs.idefatm);
  const int ala = atom_residue_routines::ichr2int('A', libs);
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  kortest::fill_alignment(*aln, {{ala, lig}, {ala, lig}, {ala, libs.iblktyp}});
  kortest::fill_structure(*aln, 1, {{"N", "CA"}, {"CA", "CB"}});
  kortest::fill_structure(*aln, 2, {{"N"}, {"CA", "CG"}});
  const std::vector<int32_t> templates = {1, 2};
  patch_module::template_set ts{&templates, 3, 1, aln};
  LogCapture cap;
  int ierr = -1;
  const std::vector<int32_t> types = {ala, libs.iblktyp};
  patch_module::genseg(false, ts, *t.mdl, libs.tpl, types, libs, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  EXPECT_EQ(names(*t.mdl, 2), (std::vector<std::string>{"CA", "CB", "CG"}));
  EXPECT_EQ(t.mdl->seq.irestyp(2), lig);
  EXPECT_EQ(aln->seq(3).irestyp(2), lig);
  EXPECT_EQ(t.mdl->iatttyp(t.mdl->cd.natm), special_common.iatund);
  EXPECT_EQ(t.mdl->charge(t.mdl->cd.natm), 0.0f);
  // No template with atoms there: message 631.
  const std::vector<int32_t> none;
  patch_module::template_set empty{&none, 3, 1, aln};
  LogCapture cap2;
  patch_module::genseg(false, empty, *t.mdl, libs.tpl, types, libs, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap2, "addblkatms"), std::vector<int>{631});
  memory_alignment::free_alignment(aln);
}

// Generation only appends; an empty chain adds nothing; residue numbers.
TEST(TopologyGeneration, EmptyChainsAndResidueNumbers) {
  TopologyModel t;
  ASSERT_EQ(t.chain("AG"), 0);
  const counts before = of(*t.mdl);
  const int nic = t.mdl->intcoor.n;
  ASSERT_EQ(t.chain(std::vector<int32_t>{}), 0);
  EXPECT_EQ(of(*t.mdl), before);
  EXPECT_EQ(t.mdl->intcoor.n, nic);
  EXPECT_EQ(t.mdl->seq.nseg, 1);
  EXPECT_EQ(std::string(t.mdl->cd.resnum(2).view()), "   2 ");
  // A residue type below 1: message 260.
  LogCapture cap;
  EXPECT_EQ(t.chain(std::vector<int32_t>{0}), 1);
}

// A patch that deletes every atom of a residue leaves a residue without
// atoms whose range is empty, and everything after it consistent.
TEST(TopologyGeneration, PatchEmptyingAResidue) {
  kortest::InstalledLibraries l;
  memory_libraries::libraries& libs = *l.libs;
  TempFile lib(
      "AUTO ANGLES DIHE\n"
      "RESI ALA 0.0\nATOM N NH1 0.0\nATOM CA CT1 0.0\nATOM C C 0.0\nBOND N CA CA C C +N\n"
      "IC -C N CA C 1 2 3 4 5\n"
      "PRES KILL 0.0\nDELE ATOM N\nDELE ATOM CA\nDELE ATOM C\n"
      "PRES CAP 0.0\nATOM X C 0.1\nBOND X C\n");
  int ierr = -1;
  read_topology_module::read_topology(lib.path(), libs.tpl, libs, ierr);
  ASSERT_EQ(ierr, 0);
  model* m = memory_model::new_model();
  const std::vector<int32_t> none;
  patch_module::template_set ts{&none, 0, 1, nullptr};
  LogCapture quiet;
  patch_module::genseg(false, ts, *m, libs.tpl, kortest::types_of("AAA", libs), libs, ierr);
  ASSERT_EQ(ierr, 0);
  const int32_t two[1] = {2}, three[1] = {3};
  patch_module::patch(two, 1, "KILL", *m, libs.tpl, libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(m->cd.natm, 6);
  EXPECT_EQ(m->cd.iatmr1(2), 4);
  EXPECT_EQ(m->cd.iatmr1(3), 4);
  EXPECT_EQ(atom_residue_routines::natmres(m->cd.iatmr1, 2, 3, 6), 0);
  EXPECT_EQ(m->mtop.nbnd, 4);  // N-CA, CA-C of residues 1 and 3
  EXPECT_FALSE(topology_routines::residues_bonded(*m, 1, 2));
  patch_module::patch(three, 1, "CAP", *m, libs.tpl, libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(names(*m, 3), (std::vector<std::string>{"N", "CA", "C", "X"}));
  EXPECT_EQ(m->cd.iatmr1(2), 4);
  for (int e = 1; e <= m->intcoor.n; ++e)
    for (int a : m->intcoor.data(e).iatic) EXPECT_LE(a, m->cd.natm);
  memory_model::free_model(m);
}

TEST(TopologyGeneration, ChainQueries) {
  TopologyModel t;
  // A ligand-like unbonded residue (water) first, then a peptide.
  std::vector<int32_t> types = kortest::types_named({"TIP3", "ALA", "GLY", "SER"}, t.libs);
  ASSERT_EQ(t.chain(types), 0);
  const model& m = *t.mdl;
  EXPECT_EQ(topology_routines::get_connected_chain_start(m, 1, 4), 2);
  EXPECT_EQ(topology_routines::get_connected_chain_end(m, 1, 4), 4);
  EXPECT_EQ(topology_routines::get_connected_chain_len(m, 2, 4), 3);
  int start = 0, length = 0;
  topology_routines::find_longest_residue_chain(m, 1, 4, start, length);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(length, 3);
  // The N-terminal patch went to the alanine.
  EXPECT_NEAR(residue_charges(m)[1], 1.0, 1e-4);
  EXPECT_FALSE(topology_routines::topology_available(0, t.libs.tpl));
  EXPECT_EQ(topology_routines::count_residues_with_topology(m.seq, t.libs), 3);  // the water keeps only O
}
