// Residue neighbours, secondary structure from C-alpha distances, main-chain
// curvature, the derived-data cache and the template drivers.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "derived_fixtures.h"
#include "file_support.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "routines/structure/getdata_routines.h"
#include "test_support.h"

namespace gd = getdata_routines;
using kortest::built_atom;
using kortest::built_residue;

namespace {

bool has_tag(const kortest::LogCapture& cap, const std::string& tag) {
  for (auto& l : cap.lines())
    if (l.find(tag) != std::string::npos) return true;
  return false;
}
int count_tag(const kortest::LogCapture& cap, const std::string& tag) {
  int n = 0;
  for (auto& l : cap.lines())
    if (l.find(tag) != std::string::npos) ++n;
  return n;
}

// One-atom residues (a C-alpha each) at the given points.
std::vector<built_residue> ca_chain(const std::vector<std::array<float, 3>>& p, const char* name = "ALA") {
  std::vector<built_residue> r;
  for (auto& q : p) r.push_back({name, {{"CA", q[0], q[1], q[2]}}});
  return r;
}

std::vector<std::array<float, 3>> helix(int n, float z0 = 0.0f) {
  std::vector<std::array<float, 3>> p;
  for (int i = 0; i < n; ++i) {
    const double t = i * 100.0 * M_PI / 180.0;
    p.push_back({static_cast<float>(2.3 * std::cos(t)), static_cast<float>(2.3 * std::sin(t)), z0 + 1.5f * i});
  }
  return p;
}

std::vector<std::array<float, 3>> strand(int n, float y0, float z0) {
  std::vector<std::array<float, 3>> p;
  for (int i = 0; i < n; ++i) p.push_back({3.3f * i, y0 + (i % 2 ? 0.9f : -0.9f), z0});
  return p;
}

// Library entry k: the distances of the first nw points of the pattern.
void set_entry(memory_libraries::libraries& b, int k, int type, const std::vector<std::array<float, 3>>& pat, int nw,
               std::array<float, 6> cut) {
  b.itypss(k) = type;
  b.nresss(k) = nw;
  for (int q = 1; q <= 6; ++q) b.sscut(q, k) = cut[static_cast<size_t>(q - 1)];
  for (int a = 1; a <= nw; ++a)
    for (int c = 1; c <= nw; ++c) {
      auto& p = pat[static_cast<size_t>(a - 1)];
      auto& q = pat[static_cast<size_t>(c - 1)];
      b.dstss(a, c, k) = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                   (p[2] - q[2]) * (p[2] - q[2]));
    }
}

void library(memory_libraries::libraries& b, int n) {
  b.nss = n;
  b.maxss = std::max(n, 1);
  b.maxresss = 6;
  memory_libraries::alloc_libraries(b);
}

struct SsResult {
  std::vector<int32_t> ss, m;
  kor::garray<float, 3> fit;
};

SsResult assign(memory_model::model& m, memory_libraries::libraries& b, int kstrand = 1) {
  SsResult r;
  const int n = m.seq.nres;
  r.ss.assign(static_cast<size_t>(n), -7);
  r.m.assign(static_cast<size_t>(n), -7);
  memory_array::alloc3real(r.fit, 1, 3, 1, std::max(n, 1), 1, std::max(b.nss, 1), false, "test", "ssfit");
  int ierr = -1;
  gd::defss(r.ss.data(), n, b, m.cd.x.data(), m.cd.y.data(), m.cd.z.data(), m.cd.atmnam, m.cd.natm, r.fit,
            m.cd.iatmr1, kstrand, r.m.data(), ierr);
  EXPECT_EQ(ierr, 0);
  return r;
}

const std::array<float, 6> helix_cut = {0.5f, 1.0f, 0.4f, 0.8f, 0.0f, 4.0f};

}  // namespace

TEST(Neighs, ContactsSymmetryAndOverflow) {
  kortest::DerivedLibs lib;
  kortest::LoadedModel m(*lib, {});
  std::vector<std::array<float, 3>> p;
  for (int i = 0; i < 5; ++i) p.push_back({1.0f * i, 0, 0});
  kortest::build_model(*m, *lib, ca_chain(p));
  std::vector<int32_t> neigh(5), ineigh(50 * 5);
  int ierr = -1;
  gd::neighs(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 5, 5, m->cd.iatmr1, 1.0f, neigh.data(), ineigh.data(),
             50, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(neigh, (std::vector<int32_t>{1, 2, 2, 2, 1}));  // exactly 1.0 A counts
  EXPECT_EQ(ineigh[0], 2);
  EXPECT_EQ(ineigh[50 * 2 + 0], 2);
  EXPECT_EQ(ineigh[50 * 2 + 1], 4);
  // Side-chain-only lists are refused.
  kortest::LogCapture cap;
  gd::neighs(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 5, 5, m->cd.iatmr1, 1.0f, neigh.data(), ineigh.data(),
             50, true, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has_tag(cap, "neighs__294E>")) << cap.joined();
}

TEST(Neighs, OverflowKeepsTheLastAndEmptyResidues) {
  kortest::DerivedLibs lib;
  kortest::LoadedModel m(*lib, {});
  std::vector<std::array<float, 3>> p(52, {0, 0, 0});
  kortest::build_model(*m, *lib, ca_chain(p));
  // Residue 3 has no atom: its first atom is that of residue 4.
  m->cd.iatmr1(3) = m->cd.iatmr1(4);
  std::vector<int32_t> neigh(52), ineigh(50 * 52);
  int ierr = -1;
  kortest::LogCapture cap;
  gd::neighs(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 52, 52, m->cd.iatmr1, 4.0f, neigh.data(),
             ineigh.data(), 50, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(neigh[2], 0);
  // Residue 1: neighbours 2, 4..52 (50 of them) fit; residue 4 has 2, 3?
  // no: 1, 2, 5..52 = 50. Residue 52 sees 1, 2, 4..51 = 50.
  EXPECT_EQ(neigh[0], 50);
  EXPECT_EQ(count_tag(cap, "neighs__292W>"), 0) << cap.joined();
  // One residue more: 51 neighbours of residue 1, the 51st replaces the 50th.
  p.push_back({0, 0, 0});
  kortest::LoadedModel m2(*lib, {});
  kortest::build_model(*m2, *lib, ca_chain(p));
  std::vector<int32_t> n2(53), in2(50 * 53);
  kortest::LogCapture cap2;
  gd::neighs(m2->cd.x.data(), m2->cd.y.data(), m2->cd.z.data(), 53, 53, m2->cd.iatmr1, 4.0f, n2.data(), in2.data(),
             50, false, ierr);
  EXPECT_EQ(n2[0], 50);
  EXPECT_EQ(in2[48], 50);
  EXPECT_EQ(in2[49], 53);
  EXPECT_EQ(count_tag(cap2, "neighs__292W>"), 53 * 2);  // each residue has 52 neighbours: two extra
  EXPECT_NE(cap2.lines()[0].find("51"), std::string::npos);
}

TEST(Wrngh, Layout) {
  kortest::ScratchDir dir;
  kor::garray<kor::chr, 1> resnum{5};
  memory_array::alloc1chr(resnum, 1, 2, false, "test", "resnum");
  resnum(1).assign("    1");
  resnum(2).assign("   2A");
  const int32_t neigh[2] = {2, 0};
  std::vector<int32_t> ineigh(100, 0);
  ineigh[0] = 2, ineigh[1] = 17;
  int ierr = -1;
  gd::wrngh(dir / "m.ngh", neigh, ineigh.data(), 50, resnum, kor::ftext_list("ALA GLY ", 2, 4), 2, false, 6.0f,
            ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kortest::read_file(dir / "m.ngh"),
            "NEAREST NEIGHBOURS\n"
            "FORMAT   : RES INDEX (I4,1X), RES NUMBER (A5,1X), \n"
            "           RES TYPE (A1,1X), NUMBER OF NEIGHBOURS (I3)\n"
            "           (FOLLOWED BY THAT MANY NEIGHBOURS INDICES)\n"
            "ONLY SDCH: NO\n"
            "CONT DIST:   6.00\n"
            "TOTAL RES:      2\n"
            "START --------------------------------------------\n"
            "   1     1 ALA   2\n"
            "    2   17\n"
            "   2    2A GLY   0\n");
}

TEST(Defss, HelixStrandsAndTheCleanUp) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  library(b, 1);
  set_entry(b, 1, 2, helix(5), 5, helix_cut);
  {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, ca_chain(helix(12)));
    SsResult r = assign(*m, b);
    EXPECT_EQ(r.ss, std::vector<int32_t>(12, 2));
    EXPECT_NEAR(r.fit(1, 1, 1), 0.0f, 1e-3f);
    EXPECT_EQ(r.fit(1, 9, 1), 0.0f);  // windows that start within nw - 1 of the end
    // A short segment (12 < 13) is erased.
    b.sscut(6, 1) = 13.0f;
    EXPECT_EQ(assign(*m, b).ss, std::vector<int32_t>(12, 0));
    b.sscut(6, 1) = 12.0f;
    EXPECT_EQ(assign(*m, b).ss, std::vector<int32_t>(12, 2));
    b.sscut(6, 1) = 4.0f;
    // A residue without C-alpha: no code, windows over it do not match.
    m->cd.atmnam(6).assign("CX");
    r = assign(*m, b);
    EXPECT_EQ(r.ss, (std::vector<int32_t>{2, 2, 2, 2, 2, 0, 2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(r.m[5], 0);
    EXPECT_EQ(r.m[6], 7);
  }
  // Shorter than the window: nothing.
  {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, ca_chain(helix(4)));
    EXPECT_EQ(assign(*m, b).ss, std::vector<int32_t>(4, 0));
  }
  // Overlapping entries: the first in the library wins.
  library(b, 2);
  set_entry(b, 2, 3, helix(5), 5, helix_cut);
  {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, ca_chain(helix(8)));
    EXPECT_EQ(assign(*m, b).ss, std::vector<int32_t>(8, 2));
  }
  // Strands: one alone loses its residues (no partner three or more away
  // within 6 A); beside a second strand 4.8 A away both stay.
  library(b, 1);
  set_entry(b, 1, 1, strand(4, 0, 0), 4, {0.5f, 1.0f, 0.4f, 0.8f, 6.0f, 3.0f});
  {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, ca_chain(strand(6, 0, 0)));
    EXPECT_EQ(assign(*m, b).ss, std::vector<int32_t>(6, 0));
    auto two = strand(6, 0, 0);
    for (auto q : strand(6, 0, 4.8f)) two.push_back(q);
    kortest::LoadedModel m2(b, {});
    kortest::build_model(*m2, b, ca_chain(two));
    SsResult r = assign(*m2, b);
    // The windows over the jump from one strand to the next are deformed:
    // a kink in the middle of the stretch splits the two.
    EXPECT_EQ(r.ss, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, -2, 1, 1, 1, 1, 1}));
    EXPECT_NEAR(r.fit(3, 1, 1), 4.8f, 1e-3f);
  }
  // An empty library.
  library(b, 0);
  {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, ca_chain(helix(8)));
    EXPECT_EQ(assign(*m, b).ss, std::vector<int32_t>(8, 0));
  }
}

TEST(Defss, SegmentTests) {
  // sstyp and endseg on code arrays: kinks and termini join the segment.
  const int32_t ss[8] = {2, 2, -2, 2, 2, -1, 0, 1};
  EXPECT_TRUE(gd::sstyp(ss, 3, 8, 2));   // a kink after code 2
  EXPECT_TRUE(gd::sstyp(ss, 6, 8, 2));   // a terminus after code 2
  EXPECT_FALSE(gd::sstyp(ss, 7, 8, 2));
  EXPECT_FALSE(gd::sstyp(ss, 8, 8, 2));
  EXPECT_TRUE(gd::endseg(ss, 3, 8, 2));  // a kink ends a segment
  EXPECT_FALSE(gd::endseg(ss, 1, 8, 2));
  EXPECT_TRUE(gd::endseg(ss, 5, 8, 2));  // followed by a terminus, neither 2 nor a kink
  EXPECT_TRUE(gd::endseg(ss, 8, 8, 1));
}

TEST(Wrss, Layout) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  library(b, 2);
  set_entry(b, 1, 1, strand(4, 0, 0), 4, {0.5f, 1.0f, 0.4f, 0.8f, 6.0f, 3.0f});
  set_entry(b, 2, 2, helix(5), 5, helix_cut);
  kortest::LoadedModel m(b, {});
  kortest::build_model(*m, b, ca_chain(helix(6)));
  m->cd.atmnam(2).assign("CX");
  SsResult r = assign(*m, b);
  kortest::ScratchDir dir;
  int ierr = -1;
  gd::wrss(dir / "m.ssm", r.ss.data(), 6, m->cd.resnum, kor::ftext_list("ALA ALA ALA ALA ALA ALA ", 6, 4), r.fit,
           r.m.data(), 1, 2, ierr);
  ASSERT_EQ(ierr, 0);
  const std::string f = kortest::read_file(dir / "m.ssm");
  const std::string head =
      "#       ... integer index\nRES#    ... residue number A5\nRES     ... residue name A4\n"
      "P1b     ... beta strand DRMS\nP2b     ... maximal beta strand distance difference\n"
      "P3b     ... minimal non-neighboring beta residue distance\nP1a     ... alpha helix DRMS\n"
      "P2a     ... maximal alpha helix distance difference\nSS      ... secondary structure code:\n"
      "            1 = strand; 2 = helix; -1 = terminus; -2 = kink\n\n"
      "   #  RES#  RES     P1b   P2b   P3b     P1a   P2a   SS\n" +
      std::string(54, '-') + "\n";
  EXPECT_EQ(f.substr(0, head.size()), head);
  const std::string body = f.substr(head.size());
  // Residue 2 has no C-alpha: zeros and code 0.
  EXPECT_NE(body.find("   2     2 ALA     0.00  0.00  0.00    0.00  0.00    0\n"), std::string::npos) << body;
}

TEST(Defmcc, CurvatureOfLinesAndTurns) {
  kortest::DerivedLibs lib;
  memory_libraries::libraries& b = *lib;
  auto curv = [&](const std::vector<std::array<float, 3>>& p, std::vector<int> no_ca = {}) {
    kortest::LoadedModel m(b, {});
    kortest::build_model(*m, b, ca_chain(p));
    for (int r : no_ca) m->cd.atmnam(r).assign("CX");
    std::vector<float> c(p.size(), -1.0f);
    int ierr = -1;
    gd::defmcc(c.data(), m->seq, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), m->cd.iatmr1,
               m->cd.atmnam, m->cd.natm, ierr);
    EXPECT_EQ(ierr, 0);
    return c;
  };
  std::vector<std::array<float, 3>> line;
  for (int i = 0; i < 7; ++i) line.push_back({3.8f * i, 0, 0});
  EXPECT_EQ(curv({line.begin(), line.begin() + 6}), std::vector<float>(6, 40.0f));
  std::vector<float> c = curv(line);
  EXPECT_NEAR(c[3], 0.0f, 0.05f);
  EXPECT_EQ(c[2], 40.0f);
  EXPECT_EQ(c[4], 40.0f);
  // A reversal at residue 4.
  std::vector<std::array<float, 3>> turn;
  for (int i = 0; i < 4; ++i) turn.push_back({3.8f * i, 0, 0});
  for (int i = 1; i < 4; ++i) turn.push_back({3.8f * (3 - i), 0.5f, 0});
  EXPECT_GT(curv(turn)[3], 170.0f);
  // Windows with at most one C-alpha keep 40; no C-alpha at all: 40 everywhere.
  EXPECT_EQ(curv(line, {1, 2, 3})[3], 40.0f);
  EXPECT_NEAR(curv(line, {1, 2})[3], 0.0f, 0.05f);
  EXPECT_EQ(curv(line, {1, 2, 3, 4, 5, 6, 7}), std::vector<float>(7, 40.0f));
}

TEST(Cache, NotmemSetmem) {
  kortest::Initialized init;
  memory_alignment::alignment* aln = kortest::new_alignment(1, 10);
  auto& s = aln->seq(1);
  s.resrng[0] = "  12";
  s.resrng[1] = "20";
  s.chnrng[0] = "A";
  s.chnrng[1] = "A";
  // A fresh slot is stale, for a blank range too.
  EXPECT_TRUE(gd::notmem(3, 1, *aln));
  gd::setmem(3, 1, true, *aln);
  EXPECT_FALSE(gd::notmem(3, 1, *aln));  // null path equals null path
  s.resrng[0] = "12";  // leading blanks do not count
  EXPECT_FALSE(gd::notmem(3, 1, *aln));
  cstring_assign(aln->alnseq(1).atom_path, "");  // empty equals null
  EXPECT_FALSE(gd::notmem(3, 1, *aln));
  cstring_assign(aln->alnseq(1).atom_path, "/x/a.pdb");
  EXPECT_TRUE(gd::notmem(3, 1, *aln));
  gd::setmem(3, 1, true, *aln);
  EXPECT_FALSE(gd::notmem(3, 1, *aln));
  s.resrng[1] = "20a";
  EXPECT_TRUE(gd::notmem(3, 1, *aln));
  s.resrng[1] = "20";
  gd::setmem(3, 1, false, *aln);
  EXPECT_TRUE(gd::notmem(3, 1, *aln));
  EXPECT_EQ(aln->alnseq(1).mem_chain[2][1].str(), "=");
  EXPECT_EQ(aln->alnseq(1).mem_resnum[2][1].view(), "23@  ");
  EXPECT_EQ(aln->alnseq(1).mem_path[2], nullptr);
  EXPECT_TRUE(gd::notmem(1, 1, *aln));  // slot 1 untouched: still fresh
  // Entry types.
  cstring_assign(s.prottyp, "structureX");
  EXPECT_TRUE(gd::sequence_has_structure(s));
  cstring_assign(s.prottyp, "STRUCTUREN");
  EXPECT_TRUE(gd::sequence_has_structure(s));
  cstring_assign(s.prottyp, "sequence");
  EXPECT_FALSE(gd::sequence_has_structure(s));
  cstring_free(s.prottyp);
  EXPECT_FALSE(gd::sequence_has_structure(s));
  memory_alignment::free_alignment(aln);
}

namespace {

// An alignment of two templates and a sequence entry without structure.
struct Templates {
  kortest::DerivedLibs lib;
  memory_alignment::alignment* aln = kortest::new_alignment(3, 40);
  Templates() {
    memory_libraries::libraries& b = *lib;
    kortest::LoadedModel m1(b, {}), m2(b, {});
    std::vector<built_residue> r1, r2;
    for (auto& q : helix(10)) r1.push_back({"ALA", {{"N", q[0] + 1, q[1], q[2]}, {"CA", q[0], q[1], q[2]}}});
    for (auto& q : helix(8)) r2.push_back({"GLY", {{"CA", q[0], q[1], q[2]}, {"O", q[0], q[1] + 1.2f, q[2]}}});
    kortest::build_model(*m1, b, r1);
    kortest::build_model(*m2, b, r2);
    kortest::fill_entry(*aln, 1, *m1, "/data/one.pdb");
    kortest::fill_entry(*aln, 2, *m2, "/data/two.pdb");
    cstring_assign(aln->seq(3).prottyp, "sequence");
  }
  ~Templates() { memory_alignment::free_alignment(aln); }
};

}  // namespace

TEST(Drivers, ComputeOnceRecomputeOnChange) {
  Templates t;
  memory_alignment::alignment& aln = *t.aln;
  memory_libraries::libraries& b = *t.lib;
  int ierr = -1;
  gd::mkamcc(3, aln, ierr);
  ASSERT_EQ(ierr, 0);
  const float first = aln.struc(1).curvn(5);
  EXPECT_NE(first, 40.0f);
  // Current: moving an atom changes nothing until the range changes.
  aln.struc(1).cd.x(10) += 5.0f;
  gd::mkamcc(3, aln, ierr);
  EXPECT_EQ(aln.struc(1).curvn(5), first);
  aln.seq(1).resrng[1] = "10";
  gd::mkamcc(3, aln, ierr);
  EXPECT_NE(aln.struc(1).curvn(5), first);
  // Neighbours and dihedrals.
  gd::mkangh(3, aln, 4.0f, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_GT(aln.struc(2).neigh(1), 0);
  gd::mkadih(3, aln, 9, b, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(aln.struc(2).dih(1, 2), -999.0f);  // phi of a residue without C and N
  EXPECT_NE(aln.struc(1).dih(3, 1), -999.0f);  // alpha from the C-alpha atoms
  // Secondary structure.
  library(b, 1);
  set_entry(b, 1, 2, helix(5), 5, helix_cut);
  gd::mkass(3, aln, b, 1, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(aln.struc(2).isstruc(4), 2);
}

TEST(Drivers, FailedComputationLeavesTheSlotStale) {
  Templates t;
  memory_alignment::alignment& aln = *t.aln;
  int ierr = -1;
  {
    kortest::LogCapture cap;
    gd::mkangh(3, aln, 4.0f, true, ierr);
    EXPECT_EQ(ierr, 1);
  }
  EXPECT_TRUE(gd::notmem(gd::kind_neighbours, 1, aln));
  gd::mkangh(3, aln, 4.0f, false, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_FALSE(gd::notmem(gd::kind_neighbours, 1, aln));
  EXPECT_FALSE(gd::notmem(gd::kind_neighbours, 2, aln));
  EXPECT_TRUE(gd::notmem(gd::kind_neighbours, 3, aln));  // no structure: not visited
  // A structure whose arrays do not hold its residues is refused.
  aln.seq(2).nres = 500;
  kortest::LogCapture cap;
  gd::mkamcc(3, aln, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has_tag(cap, "mkamcc__781E>")) << cap.joined();
}

TEST(Drivers, AccessibilityWithTheDefaultTypes) {
  Templates t;
  memory_alignment::alignment& aln = *t.aln;
  memory_libraries::libraries& b = *t.lib;
  // Atom types and radii: C (CT2) and N and O of the default types.
  b.natmtyp = 3;
  b.maxatmtyp = 3;
  memory_libraries::alloc_libraries(b);
  const char* names[3] = {"CT2", "N", "O"};
  const float radii[3] = {1.9f, 1.65f, 1.6f};
  for (int k = 1; k <= 3; ++k) {
    b.chmatm(k).assign(names[k - 1]);
    for (int c = 1; c <= 11; ++c) b.vdwcnt(k, c) = radii[k - 1];
  }
  int ierr = -1;
  kortest::LogCapture cap;
  gd::mkapsa(3, aln, 1, 2, b, ierr);
  ASSERT_EQ(ierr, 0) << cap.joined();
  EXPECT_TRUE(has_tag(cap, "mkapsa__637W>")) << cap.joined();
  // Residue sums of all atoms equal the atoms' values.
  const auto& s = aln.struc(1);
  EXPECT_NEAR(s.acc(1), s.cd.atmacc(1) + s.cd.atmacc(2), 1e-3f);
  EXPECT_GT(s.acc(1), 0.0f);
  EXPECT_FALSE(gd::notmem(gd::kind_accessibility, 2, aln));
}
