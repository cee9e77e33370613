// Template-derived distance restraints on the self-alignment of a real
// chain, checked against the atom pairs and distances of an independent
// neighbour search (tests/data/rsrgen, made by tests/tools/make_rsrgen_refs.py
// with scipy's cKDTree and gemmi); two templates and their compression; the
// residue-pair similarity callback.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "commands/restraints/r_distance_module.h"
#include "common/equiv_common.h"
#include "derived_fixtures.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "pdb_loader.h"
#include "routines/residues/rdlib_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"
#include "test_support.h"

namespace {

using key = std::tuple<int, std::string, int, std::string>;

struct SelfAlignment : ::testing::Test {
  kortest::InstalledLibs libs;
  memory_model::model* mdl = memory_model::new_model();
  memory_alignment::alignment* aln = nullptr;
  energy_data* edat = memory_energy_data::new_energy_data();
  memory_state_optimizer::energy_selection all;
  int ntemplates = 1;

  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    ASSERT_TRUE(kortest::load_pdb(*mdl, *libs, {kortest::data_dir() + "/d1yeb__.pdb.gz"}));
    std::vector<int> atoms(static_cast<size_t>(mdl->cd.natm));
    for (int a = 1; a <= mdl->cd.natm; ++a) atoms[a - 1] = a;
    int ierr = 0;
    selection_routines::new_energy_selection(*mdl, atoms.data(), mdl->cd.natm, all, ierr);
    ASSERT_EQ(ierr, 0);
  }
  // Templates 1..n (copies of the chain), the target last; identities f.
  void align(int n, const std::vector<float>& f) {
    ntemplates = n;
    const int nres = mdl->seq.nres;
    aln = kortest::new_alignment(n + 1, nres);
    aln->naln = nres;
    for (int e = 1; e <= n; ++e) {
      kortest::fill_entry(*aln, e, *mdl);
      aln->struc(e).neigh.resize({1}, {nres}, false, "test", "neigh");
    }
    auto& t = aln->seq(n + 1);
    t.nres = nres;
    t.maxres = nres;
    memory_sequence::alloc_sequence(t);
    for (int r = 1; r <= nres; ++r) t.irestyp(r) = mdl->seq.irestyp(r);
    for (int e = 1; e <= n + 1; ++e)
      for (int p = 1; p <= nres; ++p) {
        aln->ialn(p, e) = p;
        aln->invaln(p, e) = p;
      }
    memory_array::alloc2real(aln->fractglsim, 1, n + 1, 1, n + 1, false, "test", "fractglsim");
    for (int e = 1; e <= n; ++e) aln->fractglsim(e, n + 1) = aln->fractglsim(n + 1, e) = f[e - 1];
  }
  void TearDown() override {
    selection_routines::free_energy_selection(all);
    if (aln) memory_alignment::free_alignment(aln);
    memory_energy_data::free_energy_data(edat);
    memory_model::free_model(mdl);
  }
  int run(r_distance_module::settings s) {
    int ierr = -1;
    r_distance_module::r_distance(s, all, all, *aln, *mdl, mdl->rsr, *edat, *libs, ierr);
    return ierr;
  }
  key pair_of(int r) const {
    const auto& s = mdl->rsr;
    const int a = s.indatm(s.iatm(r)), b = s.indatm(s.iatm(r) + 1);
    return {mdl->cd.iresatm(a), std::string(kor::trim_right(mdl->cd.atmnam(a))), mdl->cd.iresatm(b),
            std::string(kor::trim_right(mdl->cd.atmnam(b)))};
  }
  // Template 2 with residue 5 moved by 0.5 A along x, and the restraints of
  // every residue separation from 2 on.
  void move_residue_5_of_template_2() {
    auto& cd = aln->struc(2).cd;
    for (int a = 1; a <= cd.natm; ++a)
      if (cd.iresatm(a) == 5) cd.x(a) += 0.5f;
    mdl->rsr.residue_span_range[0] = 2;
    mdl->rsr.residue_span_range[1] = 99999;
  }
  int atom(int r, const std::string& name) const {
    for (int a = mdl->cd.iatmr1(r); a <= mdl->cd.natm && mdl->cd.iresatm(a) == r; ++a)
      if (kor::trim_right(mdl->cd.atmnam(a)) == name) return a;
    return 0;
  }
};

r_distance_module::settings model7(float width) {
  r_distance_module::settings s;
  s.group = 9;
  s.width_model = 7;
  s.width_offsets[0] = width;
  s.width_offsets[1] = 0.0f;
  s.cutoff = 6.0f;
  s.span_sign = true;
  return s;
}

}  // namespace

TEST_F(SelfAlignment, PairsAndMeansOfAnIndependentNeighbourSearch) {
  align(1, {1.0f});
  std::map<key, double> ref;
  std::ifstream in(kortest::data_dir() + "/rsrgen/d1yeb_pairs6.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    int ra, rb;
    std::string na, nb;
    double d;
    ss >> ra >> na >> rb >> nb >> d;
    ref[{ra, na, rb, nb}] = d;
  }
  ASSERT_GT(ref.size(), 10000u);
  // One pair excluded explicitly: it gets no restraint.
  const key excluded = ref.begin()->first;
  const int ea = atom(std::get<0>(excluded), std::get<1>(excluded));
  const int eb = atom(std::get<2>(excluded), std::get<3>(excluded));
  ASSERT_GT(ea, 0);
  restraint_routines::append_excluded_pair(mdl->rsr, ea, eb);
  kor::garray<int32_t, 2> none;
  restraint_routines::mkexcl(mdl->rsr.nexcl, mdl->rsr.iexcl, none, 0, none, 0, none, 0, false, false, false, true,
                             mdl->hash, mdl->iatttyp, mdl->cd.iresatm, mdl->cd.natm);
  mdl->rsr.residue_span_range[0] = 1;
  mdl->rsr.residue_span_range[1] = 99999;
  ASSERT_EQ(run(model7(0.3f)), 0);
  const auto& s = mdl->rsr;
  EXPECT_EQ(s.nselcsr, 0);
  std::set<key> made;
  for (int r = 1; r <= s.ncsr; ++r) {
    const key k = pair_of(r);
    EXPECT_TRUE(made.insert(k).second);
    auto it = ref.find(k);
    ASSERT_NE(it, ref.end()) << std::get<0>(k) << std::get<1>(k) << " " << std::get<2>(k) << std::get<3>(k);
    const int32_t* h = &s.itcsr(s.ispec(r));
    EXPECT_EQ(h[0], 3);
    EXPECT_EQ(h[3], 9);
    EXPECT_NEAR(s.pcsr(s.ipcsr(r)), it->second, 2e-4);
    EXPECT_FLOAT_EQ(s.pcsr(s.ipcsr(r) + 1), 0.3f);
  }
  EXPECT_EQ(made.size(), ref.size() - 1);
  EXPECT_EQ(made.count(excluded), 0u);
  // Residue separations of 2 or more only: the pairs of neighbouring
  // residues are left out.
  mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = 0;
  mdl->rsr.residue_span_range[0] = 2;
  ASSERT_EQ(run(model7(0.3f)), 0);
  size_t far = 0;
  for (auto& [k, d] : ref) far += std::get<0>(k) - std::get<2>(k) >= 2 && k != excluded;
  EXPECT_EQ(static_cast<size_t>(mdl->rsr.ncsr), far);
}

TEST_F(SelfAlignment, TwoTemplatesGiveTwoModesThatCompress) {
  align(2, {1.0f, 0.5f});
  move_residue_5_of_template_2();
  auto s = model7(0.3f);
  s.cutoff = 5.0f;
  ASSERT_EQ(run(s), 0);
  const auto& set = mdl->rsr;
  int two = 0, one = 0;
  const float w1 = (1.0f + 3.264654f) / (1.0f + 3.264654f + 0.5f + 3.264654f * 0.25f);
  for (int r = 1; r <= set.ncsr; ++r) {
    const key k = pair_of(r);
    const bool moved = (std::get<0>(k) == 5) != (std::get<2>(k) == 5);
    const int32_t* h = &set.itcsr(set.ispec(r));
    const float* p = &set.pcsr(set.ipcsr(r));
    if (moved) {
      ++two;
      ASSERT_EQ(h[0], 4);
      ASSERT_EQ(h[1], 2);
      EXPECT_NEAR(p[0], w1, 1e-6);
      EXPECT_NEAR(p[0] + p[1], 1.0f, 1e-6);
      EXPECT_NE(p[2], p[3]);
    } else {
      ++one;
      EXPECT_EQ(h[0], 3);  // identical modes merged
    }
  }
  EXPECT_GT(two, 0);
  EXPECT_GT(one, 0);
  // With a threshold above the second mode's relative weight only the first
  // template's distance is left.
  mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = 0;
  s.threshold = 0.5f;
  ASSERT_EQ(run(s), 0);
  for (int r = 1; r <= set.ncsr; ++r) EXPECT_EQ(set.itcsr(set.ispec(r)), 3);
}

TEST_F(SelfAlignment, LocalWeightsFollowTheSimilarityOfTheNeighbourhood) {
  // Template 1 is the target itself; template 2 has residue 5 moved and
  // every residue of another type (the next of the twenty in the code
  // order), as a distant homologue would. Neighbours: the residues within
  // three along the chain. The installed atom equivalences map the atoms of
  // the changed residues.
  int ierr = -1;
  rdlib_routines::rdatmeqv(kor::fchar<600>(kortest::korlib("atmeqv.lib")), equiv_common.natmeqv_,
                           equiv_common.atmeqv_, ierr);
  ASSERT_EQ(ierr, 0);
  align(2, {1.0f, 1.0f});
  const int nres = mdl->seq.nres;
  for (int e = 1; e <= 2; ++e) {
    auto& st = aln->struc(e);
    st.ineigh.resize({1, 1}, {6, nres}, false, "test", "ineigh");
    for (int r = 1; r <= nres; ++r) {
      int m = 0;
      for (int q = std::max(1, r - 3); q <= std::min(nres, r + 3); ++q)
        if (q != r) st.ineigh(++m, r) = q;
      st.neigh(r) = m;
    }
  }
  for (int r = 1; r <= nres; ++r) aln->seq(2).irestyp(r) = mdl->seq.irestyp(r) % 20 + 1;
  move_residue_5_of_template_2();
  auto s = model7(0.3f);
  s.cutoff = 5.0f;
  s.local = true;
  ASSERT_EQ(run(s), 0);
  const auto& set = mdl->rsr;
  int two = 0;
  for (int r = 1; r <= set.ncsr; ++r) {
    const int32_t* h = &set.itcsr(set.ispec(r));
    if (h[0] != 4) continue;
    ++two;
    ASSERT_EQ(h[1], 2);
    const float* p = &set.pcsr(set.ipcsr(r));
    // The identical neighbourhood weighs most, but the other template keeps
    // a share well above the weights' floor (0.033 / 1.066 = 0.031 for a
    // template whose neighbourhood is as unlike the target as a gap).
    EXPECT_GT(p[0], p[1]);
    EXPECT_GT(p[1], 0.1f);
    EXPECT_LT(p[1], 0.4f);
  }
  EXPECT_GT(two, 0);
}

namespace {
struct Calls {
  std::set<std::tuple<int, int, int>> seen;
  int status = 0;
};
int pair_similarity(void* data, void* /*aln*/, int i, int j, int k, float* result) {
  auto* c = static_cast<Calls*>(data);
  c->seen.insert({i, j, k});
  *result = 1.0f;
  return c->status;
}
}  // namespace

TEST_F(SelfAlignment, SimilarityCallbackSeesOneBasedIndicesAndItsErrorStops) {
  align(2, {1.0f, 0.5f});
  mdl->rsr.residue_span_range[0] = 2;
  mdl->rsr.residue_span_range[1] = 3;
  Calls calls;
  kor_user_distsimloc_new(edat, pair_similarity, nullptr, &calls);
  auto s = model7(0.3f);
  s.local = true;
  ASSERT_EQ(run(s), 0);
  ASSERT_FALSE(calls.seen.empty());
  for (auto& [i, j, k] : calls.seen) {
    EXPECT_GE(i, 1);
    EXPECT_GE(j, 1);
    EXPECT_LE(i, mdl->seq.nres);
    EXPECT_TRUE(k == 1 || k == 2);
    EXPECT_GE(std::abs(i - j), 2);
  }
  EXPECT_GT(mdl->rsr.ncsr, 0);
  const int before = mdl->rsr.ncsr;
  calls.status = 3;
  EXPECT_NE(run(s), 0);
  EXPECT_EQ(mdl->rsr.ncsr, before);
}
