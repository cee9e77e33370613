// Feature bins of alignments: the binning of values, the rules of the
// features, the gap distance, the local similarity and its callbacks, and
// the precalculation of the per-structure data.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "mdt_fixtures.h"
#include "routines/restraints/mdt_routines.h"
#include "memory/mdt_storage.h"
#include "routines/restraints/mdt_support_routines.h"
#include "memory/user_simloc.h"
#include "test_support.h"

namespace {

using kortest::built_residue;
using kortest::EnergyData;
using kortest::FeatureTable;
using kortest::LogCapture;
using kortest::MdtEnv;
using kortest::RowAlignment;
namespace ms = mdt_support_routines;

// mdt_index with A = entry 1, B = entry 2, C = entry 3 (when there), the
// library's distance type, the libraries' matrix.
struct Binner {
  MdtEnv& env;
  memory_alignment::alignment& aln;
  EnergyData ed;
  int ierr = 0;
  Binner(MdtEnv& e, memory_alignment::alignment& a) : env(e), aln(a) {}
  int bin(int f, int ip, int ra, int rb, int ra2 = 0, int rb2 = 0, int ip2 = 0, int ic = 3, int rc = 0,
          int rc2 = 0) {
    return ms::mdt_index(f, aln, 1, ip, 2, ra, rb, env.lib.idisttype, ra2, rb2, env.lib, ip2, ic, rc, rc2,
                         env.l().rrwght, env.l(), *ed, ierr);
  }
};

TEST(MdtBins, ValuesAtABinEndFallIntoTheNextBin) {
  MdtEnv env;
  ASSERT_EQ(env.ierr, 0);
  const int m = env.nbins(7) - 1;  // 10-degree bins from -180
  EXPECT_EQ(ms::iclsbin(-180.0f, env.lib, 7, m), 1);
  EXPECT_EQ(ms::iclsbin(-170.0f, env.lib, 7, m), 2);
  EXPECT_EQ(ms::iclsbin(179.9f, env.lib, 7, m), 36);
  LogCapture cap;
  EXPECT_EQ(ms::iclsbin(180.0f, env.lib, 7, m), 37);
  EXPECT_EQ(ms::iclsbin(std::numeric_limits<float>::quiet_NaN(), env.lib, 7, m), 37);
  EXPECT_EQ(ms::iclsbin(-999.0f, env.lib, 15, env.nbins(15) - 1), env.nbins(15));
  EXPECT_NE(cap.joined().find("Undefined value; X,x1,x2,n,bin: 180.000000 -180.000000 -170.000000 37"),
            std::string::npos)
      << cap.joined();
  // Identity ranges: 0.3 is the first value of the second bin.
  EXPECT_EQ(ms::iclsbin(0.3f, env.lib, 15, 5), 2);
  EXPECT_EQ(ms::iclsbin(1.0f, env.lib, 15, 5), 5);
  float v[3] = {-175.0f, 5.0f, 200.0f};
  int32_t b[3];
  ms::alliclsbin(3, v, b, env.lib, 7, m);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 19);
  EXPECT_EQ(b[2], 37);
}

TEST(MdtBins, GapDistance) {
  MdtEnv env;
  // A block of five aligned positions between two positions where one entry
  // has a gap; then a position where both have gaps, which is passed over.
  RowAlignment a(env.l(), {"AAAAAAAA-AA", "-AAAAA-AA-A"});
  const int expect[] = {0, 1, 2, 3, 2, 1, 0, 1, 0, 0, 1};
  for (int q = 1; q <= 11; ++q)
    EXPECT_EQ(ms::igap(q, 1, 2, a->naln, a->ialn), expect[q - 1]) << q;
  RowAlignment b(env.l(), {"AA-AA", "AA-AA"});
  const int both[] = {1, 2, 2, 2, 1};  // position 3 is passed over, even from itself
  for (int q = 1; q <= 5; ++q) EXPECT_EQ(ms::igap(q, 1, 2, b->naln, b->ialn), both[q - 1]) << q;
  // Feature 47 bins g: 0, 1, 2, 3-4, ...
  Binner x{env, *a};
  EXPECT_EQ(x.bin(47, 4, 3, 3), 4);  // g = 3
  EXPECT_EQ(x.bin(47, 2, 2, 1), 2);  // g = 1
  EXPECT_EQ(x.bin(47, 1, 1, 0), 1);  // g = 0: a gap in B
  EXPECT_EQ(x.bin(47, 4, 0, 0), env.nbins(47));
  EXPECT_EQ(x.bin(48, 4, 3, 3, 2, 1, 2), 3);  // (3 + 1) / 2 = 2
}

TEST(MdtBins, ResidueTypesGroupsAndIndexDifferences) {
  MdtEnv env;
  ASSERT_EQ(env.ierr, 0);
  RowAlignment a(env.l(), {"ACWX-G", "AC-DEF"});
  Binner x{env, *a};
  const int gap = env.l().igaptyp;
  EXPECT_EQ(x.bin(1, 1, 1, 1), 1);
  EXPECT_EQ(x.bin(1, 3, 3, 0), 19);   // W
  EXPECT_EQ(x.bin(2, 3, 3, 0), gap);  // a gap in B
  EXPECT_EQ(x.bin(2, 7, 0, 0), gap);  // beyond the alignment
  EXPECT_EQ(x.bin(67, 1, 1, 1), 2);   // the residue after B's residue 1: C
  EXPECT_EQ(x.bin(67, 6, 5, 5), gap); // after B's last residue
  EXPECT_EQ(x.bin(68, 1, 1, 1, 0, 0, 6), 6);  // A at the second position: G
  EXPECT_EQ(x.bin(69, 1, 1, 1, 0, 0, 5), 4);  // B at the second position: E
  LogCapture cap;
  EXPECT_EQ(x.bin(1, 4, 4, 0), env.nbins(1));  // X: not one of the twenty
  EXPECT_EQ(kortest::message_numbers(cap, "irestyp"), std::vector<int>{402});
  EXPECT_EQ(x.ierr, 0);
  // Groups of grouping 1: AGPST, C, DENQ, HKR, ILMV, FWY.
  EXPECT_EQ(x.bin(71, 1, 1, 1), 1);
  EXPECT_EQ(x.bin(71, 2, 2, 2), 2);
  EXPECT_EQ(x.bin(71, 3, 3, 0), 6);
  EXPECT_EQ(x.bin(72, 5, 0, 3), 3);
  EXPECT_EQ(x.bin(71, 5, 0, 3), env.nbins(71));
  // Index differences: a2 - a from -50 on, one bin per step.
  EXPECT_EQ(x.bin(51, 1, 10, 0, 14), 55);
  EXPECT_EQ(x.bin(52, 1, 0, 3, 0, 1), 49);
  EXPECT_EQ(x.bin(51, 1, 0, 0, 14), env.nbins(51));
  EXPECT_EQ(x.bin(70, 1, 1, 1), 1);  // 5 residues: below 100
}

TEST(MdtBins, FeaturesWithoutARuleAndBadDistanceTypes) {
  MdtEnv env;
  RowAlignment a(env.l(), {"AC", "AC"});
  Binner x{env, *a};
  for (int f : {0, 11, 12, 35, 66, 77, 87, 89, -3}) {
    LogCapture cap;
    x.bin(f, 1, 1, 1);
    EXPECT_EQ(x.ierr, 1) << f;
    EXPECT_EQ(kortest::message_numbers(cap, "mdt_index"), std::vector<int>{716}) << f;
  }
  LogCapture cap;
  const int b = ms::mdt_index(16, *a, 1, 1, 2, 1, 1, 5, 2, 2, env.lib, 2, 3, 0, 0, env.l().rrwght, env.l(), *x.ed,
                              x.ierr);
  EXPECT_EQ(x.ierr, 1);
  EXPECT_EQ(b, env.nbins(16));
  EXPECT_EQ(kortest::message_numbers(cap, "idist"), std::vector<int>{235});
}

// Residues with main-chain atoms (and a CB except for glycine), on a line.
std::vector<built_residue> backbone(const std::string& names) {
  std::vector<built_residue> out;
  float x = 0.0f;
  for (size_t i = 0; i < names.size(); i += 4) {
    const std::string n = names.substr(i, 3);
    built_residue r{n, {{"N", x, 0, 0}, {"CA", x + 1.0f, 0, 0}, {"C", x + 2.0f, 0, 0}, {"O", x + 2.0f, 1.0f, 0}}};
    if (n != "GLY") r.atoms.push_back({"CB", x + 1.0f, -1.5f, 0});
    out.push_back(r);
    x += 3.8f;
  }
  return out;
}

TEST(MdtBins, DistancesByTheDistanceType) {
  struct Case {
    const char* distatm;
    int type;
    float d;  // residues 1 and 3 (ALA, ALA); GLY is residue 2
  } cases[] = {{"CA  CB  ", 1, 0.0f}, {"SDCHSDCH", 2, 7.6f}, {"MNCHMNCH", 3, 5.6f}, {"ALL ALL ", 4, 5.6f}};
  for (const Case& c : cases) {
    MdtEnv env(c.distatm);
    ASSERT_EQ(env.ierr, 0);
    ASSERT_EQ(env.lib.idisttype, c.type);
    RowAlignment a(env.l(), {"AGA", "AGA"});
    a.structure(env.l(), 1, backbone("ALA GLY ALA"));
    FeatureTable t(env.lib, {16, 17});
    int ierr = 0;
    mdt_routines::precalc(1, 2, t.t, *a, env.l(), env.lib, ierr);
    ASSERT_EQ(ierr, 0);
    Binner x{env, *a};
    const int n = env.nbins(16);
    if (c.type == 1) {
      // CA of residue 1 to CB of residue 3: sqrt(7.6^2 + 1.5^2).
      EXPECT_EQ(x.bin(16, 1, 1, 1, 3, 3), 1 + static_cast<int>(std::sqrt(7.6f * 7.6f + 2.25f))) << c.distatm;
      EXPECT_EQ(x.bin(16, 1, 1, 1, 2, 2), n);  // glycine has no CB
      EXPECT_EQ(a->struc(1).idsta2(2), 0);
    } else {
      EXPECT_EQ(x.bin(16, 1, 1, 1, 3, 3), 1 + static_cast<int>(c.d)) << c.distatm;
    }
    EXPECT_EQ(x.bin(16, 1, 0, 1, 3, 3), n);
    EXPECT_EQ(x.bin(17, 1, 1, 1, 3, 3), n);  // B has no structure
    if (c.type == 2) {
      // The side chain of glycine is its CA: to residue 1's CB.
      EXPECT_EQ(x.bin(16, 1, 1, 1, 2, 2), 1 + static_cast<int>(std::sqrt(3.8f * 3.8f + 1.5f * 1.5f)));
    }
  }
}

TEST(MdtBins, StoredPerResidueValues) {
  MdtEnv env;
  RowAlignment a(env.l(), {"AGAG", "AGAG"});
  a.structure(env.l(), 1, backbone("ALA GLY ALA GLY"));
  a.structure(env.l(), 2, backbone("ALA GLY ALA GLY"));
  for (int e = 1; e <= 2; ++e) {
    memory_structure::structure& s = a->struc(e);
    for (int r = 1; r <= 4; ++r)
      for (int t = 1; t <= 9; ++t) s.dih(r, t) = -999.0f;
    s.dih(2, 2) = e == 1 ? -60.0f : 60.0f;  // phi of residue 2
    s.dih(2, 3) = -45.0f;
    s.dih(3, 2) = -60.0f;
    s.dih(3, 3) = -45.0f;
    s.dih(3, 4) = e == 1 ? 178.0f : 2.0f;   // omega before residue 3
    for (int r = 1; r <= 4; ++r) s.acc(r) = 10.0f * r;
  }
  FeatureTable t(env.lib, {7, 58, 59, 62, 63, 75, 76, 13, 32, 43, 44});
  int ierr = 0;
  mdt_routines::precalc(2, t.t.nfeat, t.t, *a, env.l(), env.lib, ierr);
  ASSERT_EQ(ierr, 0);
  Binner x{env, *a};
  EXPECT_EQ(x.bin(7, 2, 2, 2), 13);  // -60: [-60, -50)
  EXPECT_EQ(x.bin(58, 2, 2, 2), 1);
  EXPECT_EQ(x.bin(59, 2, 2, 2), 2);
  EXPECT_EQ(x.bin(58, 1, 1, 1), env.nbins(58));  // no phi
  EXPECT_EQ(x.bin(62, 3, 3, 3), 1);
  EXPECT_EQ(x.bin(63, 3, 3, 3), 2);
  EXPECT_EQ(x.bin(75, 4, 4, 4), 1);  // the omega class of the residue before
  EXPECT_EQ(x.bin(76, 4, 4, 4), 2);
  EXPECT_EQ(x.bin(76, 1, 1, 1), env.nbins(76));  // residue 0 is not valid
  EXPECT_EQ(x.bin(13, 1, 1, 1), 2);              // 10%
  EXPECT_EQ(x.bin(32, 4, 4, 4), 4);              // 40%
  EXPECT_EQ(x.bin(13, 1, 5, 1), env.nbins(13));  // beyond the residues
  // Main-chain classes from phi and psi with the libraries' maps.
  EXPECT_EQ(x.bin(43, 3, 3, 3), 1);              // helix
  EXPECT_EQ(x.bin(44, 3, 3, 3), 1);
  EXPECT_EQ(x.bin(43, 1, 1, 1), env.nbins(43));  // undefined
  // Phi difference B - A: 120 degrees; undefined angles give the undefined bin.
  EXPECT_EQ(x.bin(41, 2, 2, 2), 31);
  EXPECT_EQ(x.bin(41, 1, 1, 1), env.nbins(41));
}

TEST(MdtBins, PrecalculationComputesOnlyWhatTheTableNamesOncePerKind) {
  MdtEnv env;
  RowAlignment a(env.l(), {"AGA", "AGA", "A-A"});
  a.structure(env.l(), 1, backbone("ALA GLY ALA"));
  a.structure(env.l(), 2, backbone("ALA GLY ALA"));
  for (int e = 1; e <= 2; ++e)
    for (int r = 1; r <= 3; ++r) {
      a->struc(e).dih(r, 5) = 65.0f;  // chi1
      a->struc(e).dih(r, 2) = -60.0f;
      a->struc(e).idihc(r, 2) = 77;  // left as it is: no class feature in the table
    }
  // Give feature 4 bins of its own: the chi1 bins come from feature 3, the
  // first that asks for them.
  mdt_libfeature_nbins_set(env.lib, 4, 3);
  mdt_range_set(env.lib, 4, 1, -1000.0f, 1000.0f);
  FeatureTable t(env.lib, {3, 4, 16});
  int ierr = 0;
  mdt_routines::precalc(3, 3, t.t, *a, env.l(), env.lib, ierr);
  ASSERT_EQ(ierr, 0);
  for (int e = 1; e <= 2; ++e) {
    EXPECT_EQ(a->struc(e).idih(1, 5), 25) << e;  // [60, 70) of feature 3
    EXPECT_EQ(a->struc(e).idihc(1, 2), 77);
    EXPECT_EQ(a->struc(e).idih(1, 2), 0);        // phi bins not computed
    EXPECT_FALSE(a->struc(e).iacc.allocated());
    EXPECT_EQ(a->struc(e).idsta1(1), 2);         // CA
  }
  EXPECT_FALSE(a->fractglsim.allocated());
  // Identity data: once, with the bins of the first feature that asks, over
  // every entry (the third has no structure).
  mdt_libfeature_nbins_set(env.lib, 50, 2);
  mdt_range_set(env.lib, 50, 1, -1.0f, 2.0f);
  FeatureTable id(env.lib, {15, 50});
  mdt_routines::precalc(3, 2, id.t, *a, env.l(), env.lib, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(a->iglbsim.ub(1), 3);
  EXPECT_EQ(a->fractglsim(1, 3), 2.0f / 2.0f);
  EXPECT_EQ(a->fractglsim(2, 2), 1.0f);
  EXPECT_EQ(a->iglbsim(1, 2), 5);  // 1.0: >= 70%, the bins of 15
  EXPECT_EQ(a->iglbsim(3, 1), 5);
  Binner x{env, *a};
  EXPECT_EQ(x.bin(15, 1, 1, 1), 5);
  EXPECT_EQ(x.bin(50, 1, 1, 1), 2);  // 5 is beyond feature 50's bins: its undefined bin
  // Nothing with count 0; a feature outside the library and a kind without
  // a computation are errors.
  mdt_routines::precalc(0, 2, id.t, *a, env.l(), env.lib, ierr);
  EXPECT_EQ(ierr, 0);
  kor_mdt bad;
  memory_kor_mdt::init_kor_mdt(bad);
  mdt_nfeat_set(bad, 1);
  bad.features[0].ifeat = 89;
  LogCapture cap;
  mdt_routines::precalc(1, 1, bad, *a, env.l(), env.lib, ierr);
  EXPECT_EQ(ierr, 1);
  kor_mdt_libfeature_register(&env.lib, 89, "ODD (89)", 5, 1, 1, 0, 0);
  mdt_routines::precalc(1, 1, bad, *a, env.l(), env.lib, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "precalc"), (std::vector<int>{247, 414}));
  memory_kor_mdt::dealloc_kor_mdt(bad);
}

TEST(MdtBins, SideChainBFactorsAndAlphaContent) {
  MdtEnv env;
  RowAlignment a(env.l(), {"AGA"});
  a.structure(env.l(), 1, backbone("ALA GLY ALA"));
  memory_structure::structure& s = a->struc(1);
  // B-factors 0.5 (below 2 on average: scaled by 8 pi^2); CA counts; the
  // glycine's CA alone counts for it.
  for (int k = 1; k <= s.cd.natm; ++k) s.cd.biso(k) = 0.5f;
  s.cd.biso(2) = 0.25f;  // CA of residue 1
  for (int r = 1; r <= 3; ++r) {
    s.dih(r, 2) = -60.0f;
    s.dih(r, 3) = r == 3 ? 130.0f : -45.0f;
  }
  FeatureTable t(env.lib, {33, 30});
  int ierr = 0;
  mdt_routines::precalc(1, 2, t.t, *a, env.l(), env.lib, ierr);
  ASSERT_EQ(ierr, 0);
  // Residue 1: (0.25 + 0.5) / 2 = 0.375; x 39.47842 = 14.80: [0, 15).
  EXPECT_EQ(s.ibiso(1), 1);
  EXPECT_EQ(s.ibiso(2), 2);  // 0.5 x 39.48 = 19.7
  // Two of three residues helical: 0.667 in [0.6, 0.7).
  EXPECT_EQ(s.iacontent, 7);
  Binner x{env, *a};
  EXPECT_EQ(x.bin(30, 1, 1, 0), 7);
  EXPECT_EQ(x.bin(33, 1, 1, 0), 1);
  // Without any counted atom every residue gets the undefined bin.
  int32_t bins[3];
  kor::garray<kor::chr, 1> names{4};
  names.resize({1}, {3}, false, "test", "names");
  for (int k = 1; k <= 3; ++k) names(k).assign(k == 1 ? "N" : k == 2 ? "C" : "O");
  kor::garray<int32_t, 1> first;
  first.resize({1}, {3}, false, "test", "first");
  for (int k = 1; k <= 3; ++k) first(k) = k;
  float b[3] = {5, 5, 5};
  mdt_routines::bisoind(b, first, names, 3, 3, bins, env.lib, 33, env.nbins(33) - 1);
  for (int v : bins) EXPECT_EQ(v, env.nbins(33));
  LogCapture cap;
  mdt_routines::iacontent(nullptr, 0, env.lib, 30, 11, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_EQ(kortest::message_numbers(cap, "iacontent"), std::vector<int>{416});
}

// ---------------------------------------------------------------------------
// Local similarity

struct Calls {
  std::vector<std::vector<int>> args;
  float value = 0.25f;
  int result = 0;
};

int record_call(void* data, void*, int i, int j, int k, float* out) {
  auto* c = static_cast<Calls*>(data);
  c->args.push_back({i, j, k});
  *out = c->value;
  return c->result;
}

TEST(MdtLocalSimilarity, MeanScoreOverTheNeighbours) {
  MdtEnv env;
  // Template A C D E, target A C - G: neighbours of template residue 1 are
  // 2, 3 and 4; target residues aligned to them C (same), gap, G.
  RowAlignment a(env.l(), {"ACDE", "AC-G"});
  a.structure(env.l(), 1, kortest::ca_residues("ACDE"));
  memory_structure::structure& s = a->struc(1);
  s.neigh(1) = 3;
  s.ineigh(1, 1) = 2;
  s.ineigh(2, 1) = 3;
  s.ineigh(3, 1) = 4;
  s.neigh(2) = 0;
  memory_libraries::libraries& l = env.l();
  EnergyData ed;
  int ierr = -1;
  const int C = 2, D = 3, E = 4, G = 6;
  const float expect = (l.rrwght(C, C) + l.rrwght(D, l.igaptyp) + l.rrwght(E, G)) / 3.0f;
  EXPECT_FLOAT_EQ(ms::simloc(*a, 1, l.rrwght, 1, 2, *ed, l, ierr), expect);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(ms::simloc(*a, 2, l.rrwght, 1, 2, *ed, l, ierr), 0.0f);
  // Features 14 and 24 bin it (15 bins over the matrix's range, 0 to 1).
  Binner x{env, *a};
  EXPECT_EQ(x.bin(14, 1, 1, 1), 1 + static_cast<int>(expect / 0.067f));
  EXPECT_EQ(x.bin(24, 1, 1, 1, 2, 2), 1 + static_cast<int>(expect * 0.5f / 0.067f));
  EXPECT_EQ(x.bin(14, 1, 0, 1), env.nbins(14));
}

TEST(MdtLocalSimilarity, ACallbackReplacesTheComputation) {
  MdtEnv env;
  RowAlignment a(env.l(), {"ACDE", "AC-G"});
  EnergyData ed;
  Calls calls;
  calls.value = 3.5f;
  kor_user_simloc_new(ed.edat, record_call, nullptr, &calls);
  int ierr = -1;
  memory_libraries::libraries& l = env.l();
  EXPECT_EQ(ms::simloc(*a, 3, l.rrwght, 1, 2, *ed, l, ierr), 3.5f);
  EXPECT_EQ(ierr, 0);
  ASSERT_EQ(calls.args.size(), 1u);
  EXPECT_EQ(calls.args[0], (std::vector<int>{3, 1, 2}));  // 1-based residue and entries
  // A failing callback stops the binning with its result as the flag.
  calls.result = 3;
  EXPECT_EQ(ms::mdt_index(14, *a, 1, 1, 2, 3, 1, 1, 0, 0, env.lib, 0, 3, 0, 0, l.rrwght, l, *ed, ierr),
            env.nbins(14));
  EXPECT_EQ(ierr, 3);
  // A distance callback leaves the one-residue callback installed.
  Calls dist;
  kor_user_distsimloc_new(ed.edat, record_call, nullptr, &dist);
  EXPECT_NE(ed.edat->user_simloc, nullptr);
  EXPECT_NE(ed.edat->user_distsimloc, nullptr);
  float v = 0.0f;
  EXPECT_EQ(user_distsimloc_eval(ed.edat->user_distsimloc, a.aln, 1, 2, 1, v), 0);
  EXPECT_EQ(v, 0.25f);
  EXPECT_EQ(dist.args.size(), 1u);
  EXPECT_EQ(user_simloc_eval(nullptr, a.aln, 1, 2, 1, v), 0);  // an empty slot calls nothing
}

int g_release_count = 0;
void count_release(void* data) { g_release_count += *static_cast<int*>(data); }

TEST(MdtLocalSimilarity, ReplacingAndDestroyingReleaseOnce) {
  g_release_count = 0;
  int one = 1, ten = 10;
  {
    EnergyData ed;
    kor_user_simloc_new(ed.edat, record_call, count_release, &one);
    kor_user_simloc_new(ed.edat, record_call, count_release, &ten);
    EXPECT_EQ(g_release_count, 1);
    kor_user_distsimloc_new(ed.edat, record_call, count_release, &one);
  }
  EXPECT_EQ(g_release_count, 12);
}

TEST(MdtBins, IndicesStopOutsideTheTableRange) {
  MdtEnv env;
  RowAlignment a(env.l(), {"ACW", "ACW"});
  FeatureTable t(env.lib, {1, 2, 59});
  t.t.features[1].iend = 5;  // residue types 1..5 of B only
  EnergyData ed;
  int32_t bins[3] = {0, 0, 0};
  int out = -1, ierr = -1;
  ms::indices(out, 2, bins, *a, 1, 1, 2, 1, 1, env.lib.idisttype, 0, 0, env.lib, 0, t.t, 1, 1, 1, env.l().rrwght,
              env.l(), *ed, ierr);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(bins[0], 1);
  EXPECT_EQ(bins[1], 1);
  ms::indices(out, 2, bins, *a, 1, 3, 2, 3, 3, env.lib.idisttype, 0, 0, env.lib, 0, t.t, 1, 1, 1, env.l().rrwght,
              env.l(), *ed, ierr);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(bins[1], 19);
}

}  // namespace
