// The dihedral accessors and the disulfide search of the entry routines:
// the angle, class, presence and atoms of a residue's dihedral, and the
// bridges of a template structure.
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "api/entry_routines_gen.h"
#include "derived_fixtures.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "test_support.h"

namespace {

std::vector<int> take(int* a, int n) {
  std::vector<int> v(a, a + n);
  g_free(a);
  return v;
}

}  // namespace

TEST(DihedralAccessors, AngleClassPresenceAndAtoms) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {kortest::data_dir() + "/1KIG_H.pdb.gz"});
  ASSERT_TRUE(m.loaded);
  void* cd = &m->cd;
  void* seq = &m->seq;
  // Residue index 1 (the second residue, VAL 17): phi and chi1 as gemmi has them.
  std::ifstream f(kortest::data_dir() + "/derived/1KIG_H.dih");
  std::string line;
  std::getline(f, line), std::getline(f, line), std::getline(f, line), std::getline(f, line);
  float ref[9];
  sscanf(line.substr(line.find(' ', line.find('|', line.find('|') + 1))).c_str(), "%f %f %f %f %f %f %f %f %f",
         &ref[0], &ref[1], &ref[2], &ref[3], &ref[4], &ref[5], &ref[6], &ref[7], &ref[8]);
  int ierr = -1;
  for (int t : {1, 2, 3, 5}) {
    EXPECT_NEAR(kor_coordinates_dihedral_get_f(cd, seq, lib.libs, t, 1, ierr), ref[t - 1], 0.01f) << t;
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(kor_coordinates_has_dihedral_f(cd, seq, lib.libs, t, 1, ierr), 1);
  }
  // A type the residue type lacks, and the phi of the first residue.
  kortest::LogCapture cap;
  EXPECT_EQ(kor_coordinates_dihedral_get_f(cd, seq, lib.libs, 6, 1, ierr), -999.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_coordinates_has_dihedral_f(cd, seq, lib.libs, 6, 1, ierr), 0);
  EXPECT_EQ(kor_coordinates_dihedral_get_f(cd, seq, lib.libs, 2, 0, ierr), -999.0f);
  EXPECT_EQ(kor_coordinates_has_dihedral_f(cd, seq, lib.libs, 2, 0, ierr), 0);
  // The atoms, in the library's order.
  int* atoms = nullptr;
  int n = -1;
  kor_coordinates_dihatoms_get_f(cd, seq, lib.libs, 2, 1, &atoms, &n, ierr);
  ASSERT_EQ(n, 4);
  auto name = [&](int a) { return std::string(kor::trim_right(m->cd.atmnam(a))); };
  const std::vector<int> v = take(atoms, n);
  EXPECT_EQ(name(v[0]) + name(v[1]) + name(v[2]) + name(v[3]), "CNCAC");
  EXPECT_EQ(m->cd.iresatm(v[0]), 1);
  kor_coordinates_dihatoms_get_f(cd, seq, lib.libs, 2, 0, &atoms, &n, ierr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(atoms, nullptr);
  // A residue without a type, and an index outside the sequence.
  m->seq.irestyp(3) = 0;
  EXPECT_EQ(kor_coordinates_dihedral_get_f(cd, seq, lib.libs, 2, 2, ierr), -999.0f);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(kor_coordinates_has_dihedral_f(cd, seq, lib.libs, 2, 2, ierr), 0);
  EXPECT_EQ(kor_coordinates_dihedral_get_f(cd, seq, lib.libs, 2, m->seq.nres, ierr), -999.0f);
  EXPECT_EQ(ierr, 1);
  // Classes: -175 in a class of 170..190 degrees; -180 and 180 alike; no
  // type: the class count plus one.
  b.maxdihcls = 3;
  memory_libraries::alloc_libraries(b);
  b.ndihcls = 2;
  const int val = m->seq.irestyp(2);
  b.ndihopt(5, val) = 2;
  b.dihcls(1, 1, 5, val) = -100.0f * 0.017453292f;
  b.dihcls(2, 1, 5, val) = 0.0f;
  b.dihcls(1, 2, 5, val) = 170.0f * 0.017453292f;
  b.dihcls(2, 2, 5, val) = 190.0f * 0.017453292f;
  EXPECT_EQ(kor_sequence_dihclass_get_f(seq, lib.libs, 5, -175.0f, 1), 2);
  EXPECT_EQ(kor_sequence_dihclass_get_f(seq, lib.libs, 5, -180.0f, 1), 2);
  EXPECT_EQ(kor_sequence_dihclass_get_f(seq, lib.libs, 5, 180.0f, 1), 2);
  EXPECT_EQ(kor_sequence_dihclass_get_f(seq, lib.libs, 5, -50.0f, 1), 1);
  EXPECT_EQ(kor_sequence_dihclass_get_f(seq, lib.libs, 5, 90.0f, 1), 3);
  EXPECT_EQ(kor_sequence_dihclass_get_f(seq, lib.libs, 5, 90.0f, 2), 3);  // residue type 0
}

TEST(FindSs, BridgesOfATemplate) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  memory_alignment::alignment* aln = kortest::new_alignment(1, 10);
  kortest::LoadedModel m(b, {});
  // The SG atoms of five cysteines: 1-2 and 1-3 and 2-3 within 2.5 A, 4
  // exactly 2.5 from 5; residue 6 a serine, whose OG is no bridge atom.
  std::vector<kortest::built_residue> r;
  const float xs[5] = {0.0f, 1.0f, 2.0f, 30.0f, 32.5f};
  for (float x : xs) r.push_back({"CYS", {{"CA", x, 5.0f, 0}, {"SG", x, 0, 0}}});
  r.push_back({"SER", {{"CA", 1.5f, 5.0f, 0}, {"OG", 1.5f, 0, 0}}});
  kortest::build_model(*m, b, r);
  kortest::fill_entry(*aln, 1, *m);
  auto& s = aln->struc(1);
  // The per-residue atom index as a command left it (the CA atoms): the
  // search looks up the SG atoms itself.
  for (int k = 1; k <= 6; ++k) s.idsta1(k) = 2 * k - 1;
  int* bridges = nullptr;
  int n = -1, ierr = -1;
  kor_find_ss_f(&bridges, &n, &s, 6, ierr);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(take(bridges, 2 * n), (std::vector<int>{1, 2, 1, 3, 2, 3}));
  // Residue counts of 1 or 0 test no pair; a count beyond the structure is held to it.
  kor_find_ss_f(&bridges, &n, &s, 1, ierr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(bridges, nullptr);
  kor_find_ss_f(&bridges, &n, &s, 0, ierr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(ierr, 0);
  kor_find_ss_f(&bridges, &n, &s, 1000, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(n, 3);
  g_free(bridges);
  // A residue whose first atom is outside the atoms: an error, no array.
  s.cd.iatmr1(3) = 99;
  kortest::LogCapture cap;
  kor_find_ss_f(&bridges, &n, &s, 6, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(bridges, nullptr);
  EXPECT_EQ(n, 0);
  memory_alignment::free_alignment(aln);
}
