// Hydrogen bonds from donor-acceptor distances and angles, and their file.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "derived_fixtures.h"
#include "file_support.h"
#include "routines/structure/detect_h_bonds_routines.h"
#include "test_support.h"

using kortest::built_residue;

namespace {

const std::string kHeader =
    "#   DONOR                ACCEPTOR\n"
    "#   RES    ATOM          RES    ATOM    HBOND_TYPE  DISTANCE ANGLE(D-A-AA)\n";

// Runs the detection on the model; the file's lines after the header.
std::string bonds(memory_model::model& m, memory_libraries::libraries& b, const std::string& lib,
                  int* ierr_out = nullptr) {
  kortest::ScratchDir dir;
  std::string names, chains;
  for (int r = 1; r <= m.seq.nres; ++r) {
    names += std::string(atom_residue_routines::int2crm(m.seq.irestyp(r), b));
    chains += std::string(m.seq.segid(atom_residue_routines::chain_for_residue(m.seq, r)).view());
  }
  int ierr = -1;
  detect_h_bonds_routines::detect_h_bonds(lib, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.natm, m.seq.nres,
                                          m.cd.iatmr1, m.cd.iresatm, m.cd.atmnam,
                                          kor::ftext_list(chains.data(), m.seq.nres, 20),
                                          kor::ftext_list(names.data(), m.seq.nres, 4), m.cd.resnum, dir / "m.hbnds",
                                          ierr);
  if (ierr_out) *ierr_out = ierr;
  if (ierr != 0) return kortest::exists(dir / "m.hbnds") ? "written" : "none";
  std::string f = kortest::read_file(dir / "m.hbnds");
  EXPECT_EQ(f.substr(0, kHeader.size()), kHeader);
  return f.substr(std::min(f.size(), kHeader.size()));
}

// ALA 1 with its carbonyl C and O; ALA 2 far away; ALA 3 whose N sits at
// the given place (the O of residue 1 at the origin, its C on -x).
std::vector<built_residue> triple(float nx, float ny, float nz, float cx = -1.23f) {
  return {{"ALA", {{"C", cx, 0, 0}, {"O", 0, 0, 0}}},
          {"ALA", {{"CA", 40, 40, 40}}},
          {"ALA", {{"N", nx, ny, nz}, {"CA", nx + 1.0f, ny + 1.0f, nz}}}};
}

}  // namespace

TEST(DetectHBonds, DistanceAngleAndSequenceRules) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  const std::string library = kortest::source_dir() + "/korlib/dnr_accpt.lib";
  struct Case {
    float x, y;
    bool bond;
  } cases[] = {
      {2.49f, 0, false}, {2.5f, 0, true}, {3.5f, 0, true}, {3.51f, 0, false},
      // 125 and 115 degrees at the acceptor, 3 A away.
      {3.0f * 0.5735764f, 3.0f * 0.8191520f, true}, {3.0f * 0.4226183f, 3.0f * 0.9063078f, false},
  };
  for (const Case& c : cases) {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, triple(c.x, c.y, 0));
    const std::string got = bonds(*m, b, library);
    EXPECT_EQ(!got.empty(), c.bond) << c.x << " " << c.y << "\n" << got;
  }
  // The line: donor N of residue 3, acceptor O of residue 1, classes MC-MC.
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, triple(3.0f, 0, 0));
  EXPECT_EQ(bonds(*m, b, library),
            "    3 A ALA  N           1 A ALA  O       MC-MC       3.00    180.00\n");
  // Consecutive residues never, whatever their chains; an antecedent at the
  // acceptor's own place gives 90 degrees and no bond.
  auto consecutive = triple(3.0f, 0, 0);
  consecutive.erase(consecutive.begin() + 1);
  kortest::LoadedModel c1(b, {});
  kortest::build_model(*c1, b, consecutive);
  EXPECT_EQ(bonds(*c1, b, library), "");
  consecutive[1].chain = "B";
  kortest::LoadedModel c2(b, {});
  kortest::build_model(*c2, b, consecutive);
  EXPECT_EQ(bonds(*c2, b, library), "");
  kortest::LoadedModel same(b, {});
  kortest::build_model(*same, b, triple(3.0f, 0, 0, 0.0f));
  EXPECT_EQ(bonds(*same, b, library), "");
}

TEST(DetectHBonds, LibraryCasesAndFailures) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, triple(3.0f, 0, 0));
  // No donors: the header only.
  kortest::TempFile acceptors("ALA MC ACCEPTOR O   C  \n");
  EXPECT_EQ(bonds(*m, b, acceptors.path()), "");
  // An acceptor whose antecedent is missing is skipped.
  kortest::TempFile no_antecedent("ALA MC DONOR    N   CA \nALA MC ACCEPTOR O   CX \n");
  EXPECT_EQ(bonds(*m, b, no_antecedent.path()), "");
  // A library listed twice lists the pair twice.
  kortest::TempFile twice("ALA MC DONOR    N   CA \nALA MC DONOR    N   CA \nALA MC ACCEPTOR O   C  \n");
  const std::string two = bonds(*m, b, twice.path());
  EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2);
  // A library that cannot be read: its error, no file.
  kortest::LogCapture cap;
  int ierr = 0;
  EXPECT_EQ(bonds(*m, b, kortest::source_dir() + "/no/such/library", &ierr), "none");
  EXPECT_EQ(ierr, 1);
}

TEST(DetectHBonds, RealStructureHasHelixBonds) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  kortest::LoadedModel m(b, {kortest::data_dir() + "/1KIG_H.pdb.gz"});
  ASSERT_TRUE(m.loaded);
  const std::string got = bonds(*m, b, kortest::source_dir() + "/korlib/dnr_accpt.lib");
  const int lines = static_cast<int>(std::count(got.begin(), got.end(), '\n'));
  // About one main-chain bond per residue in a folded protein.
  EXPECT_GT(lines, m->seq.nres / 2);
  EXPECT_NE(got.find("MC-MC"), std::string::npos);
  for (size_t p = 0, e; p < got.size(); p = e + 1) {
    e = got.find('\n', p);
    const std::string l = got.substr(p, e - p);
    ASSERT_EQ(l.size(), 68u) << l;
    const float d = std::stof(l.substr(52, 6)), a = std::stof(l.substr(62, 6));
    EXPECT_TRUE(d >= 2.5f && d <= 3.5f && a >= 120.0f) << l;
  }
}

// Many donors and acceptors far from each other: the search looks only at
// the pairs close enough to bond, so 40,000 blocks of the bonded triple,
// 20 A apart, take well under a second, each block giving its one bond,
// in donor order. (Over all pairs the search would take 1.6e9 distances.)
TEST(DetectHBonds, TheSearchGrowsWithTheAtomsNotTheirPairs) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  std::vector<built_residue> residues;
  constexpr int kSide = 34;  // 34^3 > 40,000 places on a lattice
  constexpr int kBlocks = 40000;
  residues.reserve(3 * kBlocks);
  for (int k = 0; k < kBlocks; ++k) {
    const float ox = 20.0f * static_cast<float>(k % kSide), oy = 20.0f * static_cast<float>((k / kSide) % kSide),
                oz = 20.0f * static_cast<float>(k / (kSide * kSide));
    for (built_residue r : triple(3.0f, 0, 0)) {
      for (auto& a : r.atoms) {
        a.x += ox;
        a.y += oy;
        a.z += oz;
      }
      residues.push_back(r);
    }
  }
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, residues);
  // The process's own CPU time, which other work on a loaded machine does
  // not lengthen as it does the time on the clock.
  const std::clock_t t0 = std::clock();
  const std::string got = bonds(*m, b, kortest::source_dir() + "/korlib/dnr_accpt.lib");
  const double seconds = static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC;
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), kBlocks);
  EXPECT_EQ(got.substr(0, 68), "    3 A ALA  N           1 A ALA  O       MC-MC       3.00    180.00");
  EXPECT_LT(seconds, 10.0);
}
