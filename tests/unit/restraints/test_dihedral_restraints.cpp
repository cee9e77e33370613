// Template-derived dihedral and phi/psi binormal restraints from the
// installation's feature tables, for real pairs (kBromodomains, kSh3 below):
// the set-up reads the template,
// the restraints' modes are the classes of the libraries, the weights sum
// to 1 and, for the omega and chi1 dihedrals, the heaviest class is mostly
// the template's own.
#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "commands/restraints/make_restraints_module.h"
#include "commands/structure/read_model_module.h"
#include "common/cmpcsr_common.h"
#include "common/mdt_mdt_common.h"
#include "exported/dstr.h"
#include "mdt_fixtures.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_state_optimizer.h"
#include "memory/alloc_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/records/selection_routines.h"

namespace {

std::vector<std::string> pir_rows(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(">P1;", 0) != 0) continue;
    std::getline(f, line);
    std::string seq;
    while (std::getline(f, line)) {
      const size_t star = line.find('*');
      seq += line.substr(0, star);
      if (star != std::string::npos) break;
    }
    rows.push_back(seq);
  }
  return rows;
}

// A template and its target (the model) in tests/data/mdt: the alignment
// file (template first), the template's code and residue range, the
// model's file and residue range, each of one chain.
struct pair_files {
  const char* alignment;
  const char* code;
  const char* first;
  const char* last;
  const char* chain;
  const char* model;
  const char* model_first;
  const char* model_last;
  const char* model_chain;
};

// 1e6i_A as the template of 4qyd_A, two bromodomains at 32 % identity.
constexpr pair_files kBromodomains = {"1e6i_A-4qyd_A.pir", "1e6i", "329", "439", "A", "4qyd.pdb.gz", "4", "117", "A"};
// 5np2_B as the template of 4afu_D, two SH3 domains at 44 % identity; three
// glycines of the template have positive phi outside the left-handed helix,
// where 4afu_D has an Arg, an Asp and a Glu in the strand region.
constexpr pair_files kSh3 = {"5np2_B-4afu_D.pir", "5np2", "60", "120", "B", "4afu.pdb.gz", "3", "60", "D"};

struct TablePair : ::testing::Test {
  kortest::MdtEnv env{"CA  CA  "};
  memory_model::model* mdl = memory_model::new_model();
  std::unique_ptr<kortest::RowAlignment> aln;
  energy_data* edat = memory_energy_data::new_energy_data();
  memory_state_optimizer::energy_selection sels[3];
  io_data io{};
  char* dirs[2] = {nullptr, nullptr};
  kor::fchar<600> saved[kor_max_mdtfiles][2];
  int saved_n = 0;
  int cut = 0;  // residues at the end of the target row turned into gaps

  void load(const pair_files& p) {
    ASSERT_EQ(env.ierr, 0);
    auto& libs = env.l();
    const std::string dir = kortest::data_dir() + "/mdt/";
    // The template first, the target (the model) last.
    std::vector<std::string> rows = pir_rows(dir + p.alignment);
    ASSERT_EQ(rows.size(), 2u);
    for (size_t q = rows[1].size(), left = static_cast<size_t>(cut); left > 0 && q-- > 0;)
      if (rows[1][q] != '-') rows[1][q] = '-', --left;
    aln = std::make_unique<kortest::RowAlignment>(libs, rows);
    auto& t = (*aln)->seq(1);
    cstring_assign(t.prottyp, "structureX");
    cstring_assign((*aln)->alnseq(1).atom_file, p.code);
    t.resrng[0] = p.first;
    t.resrng[1] = p.last;
    t.chnrng[0] = p.chain;
    t.chnrng[1] = p.chain;
    dirs[0] = g_strdup(dir.c_str());
    io.atom_files_directory = dirs;
    // The model: the target's structure as read.
    io_data plain{};
    mdl->seq.resrng[0] = p.model_first;
    mdl->seq.resrng[1] = p.model_last;
    mdl->seq.chnrng[0] = p.model_chain;
    mdl->seq.chnrng[1] = p.model_chain;
    int ierr = 0;
    const std::string path = dir + p.model;
    read_model_module::read_model(path.c_str(), *mdl, "PDB", plain, true, libs, ierr);
    ASSERT_EQ(ierr, 0);
    mdl->cd.maxatm = mdl->cd.natm + 20;
    alloc_routines::amaxmodel(*mdl);
    read_model_module::read_model(path.c_str(), *mdl, "PDB", plain, false, libs, ierr);
    ASSERT_EQ(ierr, 0);
    ASSERT_EQ(mdl->seq.nres, (*aln)->seq(2).nres + cut);
    mdl->cd.natmall = mdl->cd.natm;
    memory_array::alloc3int(mdl->idihres, 1, 4, 1, 9, 1, mdl->seq.maxres, false, "test", "idihres");
    dihedral_routines::inddihs(mdl->seq, mdl->idihres, mdl->cd.atmnam, mdl->cd.iresatm, mdl->cd.iatmr1,
                               mdl->cd.natm, 0, mdl->iss, libs, ierr);
    ASSERT_EQ(ierr, 0);
    std::vector<int> all(static_cast<size_t>(mdl->cd.natm));
    for (int a = 1; a <= mdl->cd.natm; ++a) all[a - 1] = a;
    for (auto& e : sels) selection_routines::new_energy_selection(*mdl, all.data(), mdl->cd.natm, e, ierr);
    // The installation's feature tables.
    saved_n = mdt_mdt_common.n_mdtfiles;
    const char* names[9] = {"phi_dihedral", "psi_dihedral", "omega_dihedral", "chi1_dihedral", "chi2_dihedral",
                            "chi3_dihedral", "chi4_dihedral", "chi5_dihedral", "phi_psi_binormal"};
    for (int k = 0; k < 9; ++k) {
      saved[k][0] = mdt_mdt_common.mdtfiles[k][0];
      saved[k][1] = mdt_mdt_common.mdtfiles[k][1];
      mdt_mdt_common.mdtfiles[k][0] = kortest::korlib(std::string("mdt/") + names[k] + ".mdt");
      mdt_mdt_common.mdtfiles[k][1] = kortest::korlib("mdt/bins.lib");
    }
    mdt_mdt_common.n_mdtfiles = 9;
  }
  void TearDown() override {
    for (int k = 0; k < 9; ++k) {
      mdt_mdt_common.mdtfiles[k][0] = saved[k][0];
      mdt_mdt_common.mdtfiles[k][1] = saved[k][1];
    }
    mdt_mdt_common.n_mdtfiles = saved_n;
    for (auto& e : sels) selection_routines::free_energy_selection(e);
    memory_energy_data::free_energy_data(edat);
    aln.reset();
    memory_model::free_model(mdl);
    g_free(dirs[0]);
  }
  int run(const char* type, int prior = 1) {
    make_restraints_module::settings s;
    s.restraint_type = type;
    s.basis_pdf_weight = "LOCAL";
    s.distatm = kor::ftext_list("CA  CA  ", 2, 4);
    s.prior_choice = prior;
    s.threshold = 0.0f;
    s.accessibility_row = 2;
    s.accessibility_type = 2;
    kor_mdt mdt;
    mdt_library lib;
    memory_kor_mdt::init_kor_mdt(mdt);
    memory_mdt_library::init_mdt_library(lib);
    int ierr = -1;
    make_restraints_module::make_restraints(true, true, true, **aln, mdl->rsr, *edat, sels, *mdl, io, s, env.l(), 10,
                                            mdt, lib, ierr);
    memory_kor_mdt::dealloc_kor_mdt(mdt);
    memory_mdt_library::dealloc_mdt_library(lib);
    return ierr;
  }
  float weight_sum(int r) const {
    const auto& s = mdl->rsr;
    const int32_t* h = &s.itcsr(s.ispec(r));
    if (h[0] == 3) return 1.0f;
    float sum = 0.0f;
    for (int k = 0; k < h[1]; ++k) sum += s.pcsr(s.ipcsr(r) + k);
    return sum;
  }
};

struct RealPair : TablePair {
  void SetUp() override { load(kBromodomains); }
};

// The bromodomain pair whose target entry lacks the model's last three
// residues.
struct ShortTarget : TablePair {
  void SetUp() override {
    cut = 3;
    load(kBromodomains);
  }
};

struct GlycinePair : TablePair {
  void SetUp() override { load(kSh3); }
};

}  // namespace

TEST_F(RealPair, BinormalModesAreTheClassesOfTheResidueType) {
  auto& libs = env.l();
  ASSERT_EQ(run("PHI-PSI_BINORMAL"), 0);
  const auto& s = mdl->rsr;
  int expect = 0;
  for (int i = 1; i <= mdl->seq.nres; ++i) expect += mdl->idihres(1, 2, i) != -999 && mdl->idihres(1, 3, i) != -999;
  ASSERT_EQ(s.ncsr, expect);
  EXPECT_EQ(s.nselcsr, expect);
  for (int r = 1; r <= s.ncsr; ++r) {
    const int32_t* h = &s.itcsr(s.ispec(r));
    ASSERT_EQ(h[0], 9);
    EXPECT_EQ(h[3], 25);
    EXPECT_EQ(h[4], 8);
    EXPECT_NEAR(weight_sum(r), 1.0f, 1e-5);
    // Every mode's mean pair is one of the residue type's classes.
    const int i = mdl->cd.iresatm(s.indatm(s.iatm(r) + 1));
    const int t = mdl->seq.irestyp(i);
    const int n = h[1];
    for (int k = 0; k < n; ++k) {
      const float phi = s.pcsr(s.ipcsr(r) + n + 2 * k), psi = s.pcsr(s.ipcsr(r) + n + 2 * k + 1);
      bool found = false;
      for (int c = 1; c <= libs.nmnch; ++c) found |= libs.amnch(c, 1, t) == phi && libs.amnch(c, 2, t) == psi;
      EXPECT_TRUE(found) << r << " " << k;
    }
  }
  // Prior weights by both neighbours come from the installation's table.
  mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
  EXPECT_EQ(run("PHI-PSI_BINORMAL", 4), 0);
  EXPECT_EQ(s.ncsr, expect);
  // Libraries read from a list of library files that names no such table
  // leave it empty: choice 4 is refused, not given zero weights.
  float* table = &cmpcsr_common.wmnch4[0][0][0][0];
  const size_t size = sizeof cmpcsr_common.wmnch4 / sizeof(float);
  std::vector<float> saved(table, table + size);
  std::fill(table, table + size, 0.0f);
  {
    kortest::LogCapture cap;
    EXPECT_EQ(run("PHI-PSI_BINORMAL", 4), 1);
    EXPECT_EQ(kortest::message_numbers(cap, "r_phi_psi_binormal"), std::vector<int>{625}) << cap.joined();
  }
  std::copy(saved.begin(), saved.end(), table);
}

// The prior weights by the neighbours' types read the residue before
// (choice 2), the one after (3) or both (4): an unknown residue (X) refuses
// a choice only where the choice reads it. The target's first and last
// residues have no phi/psi restraint of their own, so that an X there is
// read only as the neighbour of the second or the last but one.
TEST_F(RealPair, PriorWeightsOfTheNeighboursRefuseOnlyAnUnknownNeighbourTheyRead) {
  auto& target = (*aln)->seq(2);
  const int n = target.nres;
  int all = 0;
  for (int i = 1; i <= mdl->seq.nres; ++i) all += mdl->idihres(1, 2, i) != -999 && mdl->idihres(1, 3, i) != -999;
  struct {
    const char* what;
    int residue;  // of the target, made X
    int prior;
    int ierr;
  } cases[] = {
      {"X first, choice 2", 1, 2, 1}, {"X first, choice 3", 1, 3, 0}, {"X first, choice 4", 1, 4, 1},
      {"X last, choice 2", n, 2, 0},  {"X last, choice 3", n, 3, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int saved = target.irestyp(c.residue);
    target.irestyp(c.residue) = atom_residue_routines::ichr2int('X', env.l());
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    kortest::LogCapture cap;
    EXPECT_EQ(run("PHI-PSI_BINORMAL", c.prior), c.ierr);
    EXPECT_EQ(kortest::message_numbers(cap, "r_phi_psi_binormal"), c.ierr ? std::vector<int>{214} : std::vector<int>{});
    if (c.ierr == 0) {
      EXPECT_EQ(mdl->rsr.ncsr, all);
    }
    target.irestyp(c.residue) = saved;
  }
}

TEST_F(RealPair, DihedralRestraintsWeighTheTemplatesClassMost) {
  auto& libs = env.l();
  for (int type : {4, 5}) {  // omega, chi1
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    ASSERT_EQ(run(type == 4 ? "OMEGA_DIHEDRAL" : "CHI1_DIHEDRAL"), 0);
    const auto& s = mdl->rsr;
    ASSERT_GT(s.ncsr, 20);
    auto& a = **aln;
    int agree = 0, compared = 0;
    for (int r = 1; r <= s.ncsr; ++r) {
      const int32_t* h = &s.itcsr(s.ispec(r));
      EXPECT_EQ(h[3], type == 4 ? 13 : 14);
      EXPECT_NEAR(weight_sum(r), 1.0f, 1e-5);
      // The residue of the dihedral's second atom is the restrained one.
      int i = 0;
      for (int q = 1; q <= mdl->seq.nres && !i; ++q)
        if (mdl->idihres(1, type, q) == s.indatm(s.iatm(r))) i = q;
      ASSERT_GT(i, 0);
      const int jr = a.ialn(a.invaln(i, 2), 1);
      if (jr <= 0) continue;
      const int tc = a.struc(1).idihc(jr, type);  // the template's class
      const int t = mdl->seq.irestyp(i);
      if (tc < 1 || tc > libs.ndihopt(type, t)) continue;
      // The heaviest mode's mean is the template class's mean.
      const int n = h[0] == 3 ? 1 : h[1];
      int best = 0;
      for (int k = 1; k < n; ++k)
        if (s.pcsr(s.ipcsr(r) + k) > s.pcsr(s.ipcsr(r) + best)) best = k;
      const float mean = h[0] == 3 ? s.pcsr(s.ipcsr(r)) : s.pcsr(s.ipcsr(r) + n + best);
      ++compared;
      agree += mean == libs.adihlib(tc, type, t);
    }
    ASSERT_GT(compared, 20);
    EXPECT_GE(agree, type == 4 ? compared - 1 : compared * 7 / 10) << agree << " of " << compared;
  }
}

TEST_F(RealPair, ClasslessResiduesAndIdentityBins) {
  auto& libs = env.l();
  ASSERT_EQ(run("CHI1_DIHEDRAL"), 0);
  const int all = mdl->rsr.ncsr;
  // The set-up leaves the identity bins of the table's identity feature.
  EXPECT_GT((**aln).iglbsim(1, 2), 0);
  // A residue type without chi1 classes (as a disulfide's bridge dihedrals
  // are) gets no restraint and is no error.
  const int t = mdl->seq.irestyp(mdl->cd.iresatm(mdl->rsr.indatm(mdl->rsr.iatm(1))));
  int of_type = 0;
  for (int i = 1; i <= mdl->seq.nres; ++i) of_type += mdl->seq.irestyp(i) == t && mdl->idihres(1, 5, i) != -999;
  const int saved = libs.ndihopt(5, t);
  libs.ndihopt(5, t) = 0;
  mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
  EXPECT_EQ(run("CHI1_DIHEDRAL"), 0);
  libs.ndihopt(5, t) = saved;
  EXPECT_EQ(mdl->rsr.ncsr, all - of_type);
}

// Model residues beyond the residues of the alignment's target entry have
// no alignment position: no template is consulted for them, and their
// restraints take the library's class weights (for the binormal form the
// prior weights of the caller's choice), as residues that every template
// leaves in a gap.
TEST_F(ShortTarget, ModelResiduesBeyondTheTargetEntryTakeThePriorWeights) {
  auto& libs = env.l();
  const int n = mdl->seq.nres;
  // The residue of restraint k and the first of its weights.
  const auto& s = mdl->rsr;
  auto residue_of = [&](int k) { return mdl->cd.iresatm(s.indatm(s.iatm(k) + 1)); };
  auto weight = [&](int k, int c) { return s.pcsr(s.ipcsr(k) + c - 1); };
  for (int type : {2, 5}) {  // phi, chi1
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    ASSERT_EQ(run(type == 2 ? "PHI_DIHEDRAL" : "CHI1_DIHEDRAL"), 0);
    // The set-up gives the target entry the types of the residues it lacks.
    for (int r = n - 2; r <= n; ++r) ASSERT_EQ((*aln)->seq(2).irestyp(r), mdl->seq.irestyp(r)) << r;
    int beyond = 0;
    for (int k = 1; k <= s.ncsr; ++k) {
      const int i = residue_of(k);
      const int32_t* h = &s.itcsr(s.ispec(k));
      if (i <= n - 3 || h[0] != 4) continue;
      const int t = mdl->seq.irestyp(i);
      ASSERT_EQ(h[1], libs.ndihopt(type, t));
      for (int c = 1; c <= h[1]; ++c) EXPECT_EQ(weight(k, c), libs.wdihlib(c, type, t)) << i << " " << c;
      ++beyond;
    }
    EXPECT_GT(beyond, 0) << type;
  }
  // The binormal restraints take the prior weights of the choice: the
  // type's own (1), given the residue before (2), after (3) or both (4); at
  // the last residue the residue itself stands in for the one after.
  const int ntarget = (*aln)->seq(2).nres;
  for (int choice = 1; choice <= 4; ++choice) {
    mdl->rsr.ncsr = mdl->rsr.ntcsr = mdl->rsr.natmcsr = mdl->rsr.nprmcsr = mdl->rsr.nselcsr = 0;
    ASSERT_EQ(run("PHI-PSI_BINORMAL", choice), 0) << choice;
    int beyond = 0;
    for (int k = 1; k <= s.ncsr; ++k) {
      const int i = residue_of(k);
      const int32_t* h = &s.itcsr(s.ispec(k));
      if (i <= n - 3) continue;
      const int t = mdl->seq.irestyp(i), before = mdl->seq.irestyp(i - 1),
                after = mdl->seq.irestyp(std::min(ntarget, i + 1));
      const float* table = choice == 1   ? &libs.wmnch(1, t)
                           : choice == 2 ? cmpcsr_common.wmnch2[before - 1][t - 1]
                           : choice == 3 ? cmpcsr_common.wmnch3[after - 1][t - 1]
                                         : cmpcsr_common.wmnch4[after - 1][before - 1][t - 1];
      // The prior weights of the classes that the compression keeps.
      std::vector<float> prior;
      float sum = 0.0f;
      for (int c = 1; c <= libs.nmnch; ++c) {
        const float w = table[c - 1];
        if (w > 0.0001f) prior.push_back(w), sum += w;
      }
      ASSERT_EQ(h[1], static_cast<int>(prior.size())) << choice << " " << i;
      for (int c = 1; c <= h[1]; ++c) EXPECT_NEAR(weight(k, c), prior[c - 1] / sum, 1e-6) << choice << " " << i << " " << c;
      ++beyond;
    }
    EXPECT_GT(beyond, 0) << choice;
  }
}

TEST_F(RealPair, DistanceRestraintsThroughTheCommand) {
  // CA-CA restraints from the real template: the command reads its
  // structure, neighbours and accessibilities itself.
  std::vector<int> ca;
  for (int a = 1; a <= mdl->cd.natm; ++a)
    if (kor::trim_right(mdl->cd.atmnam(a)) == "CA") ca.push_back(a);
  for (int k = 1; k <= 2; ++k) {
    selection_routines::free_energy_selection(sels[k]);
    int ierr = 0;
    selection_routines::new_energy_selection(*mdl, ca.data(), static_cast<int>(ca.size()), sels[k], ierr);
  }
  mdl->rsr.residue_span_range[0] = 2;
  mdl->rsr.residue_span_range[1] = 99999;
  make_restraints_module::settings s;
  s.restraint_type = "DISTANCE";
  s.basis_pdf_weight = "GLOBAL";
  s.width_model = 7;
  s.width_offsets[0] = 0.4f;
  s.width_offsets[1] = 0.0f;
  s.cutoff = 8.0f;
  s.span_sign = true;
  s.accessibility_row = 2;
  s.accessibility_type = 2;
  kor_mdt mdt;
  mdt_library lib;
  memory_kor_mdt::init_kor_mdt(mdt);
  memory_mdt_library::init_mdt_library(lib);
  int ierr = -1;
  make_restraints_module::make_restraints(true, true, true, **aln, mdl->rsr, *edat, sels, *mdl, io, s, env.l(), 10,
                                          mdt, lib, ierr);
  memory_kor_mdt::dealloc_kor_mdt(mdt);
  memory_mdt_library::dealloc_mdt_library(lib);
  ASSERT_EQ(ierr, 0);
  const auto& r = mdl->rsr;
  ASSERT_GT(r.ncsr, 50);
  EXPECT_EQ(r.nselcsr, r.ncsr);
  auto& a = **aln;
  float acc = 0.0f;
  for (int q = 1; q <= a.seq(1).nres; ++q) acc += a.struc(1).acc(q);
  EXPECT_GT(acc, 0.0f);
  // Every mean is the distance of the template's CA atoms of the aligned residues.
  const auto& cd = a.struc(1).cd;
  auto ca_of = [&](int res) {
    for (int at = cd.iatmr1(res); at <= cd.natm && cd.iresatm(at) == res; ++at)
      if (kor::trim_right(cd.atmnam(at)) == "CA") return at;
    return 0;
  };
  for (int k = 1; k <= r.ncsr; ++k) {
    const int32_t* h = &r.itcsr(r.ispec(k));
    ASSERT_EQ(h[0], 3);
    const int i = mdl->cd.iresatm(r.indatm(r.iatm(k))), j = mdl->cd.iresatm(r.indatm(r.iatm(k) + 1));
    EXPECT_GE(i - j, 2);
    const int ti = ca_of(a.ialn(a.invaln(i, 2), 1)), tj = ca_of(a.ialn(a.invaln(j, 2), 1));
    ASSERT_GT(ti, 0);
    ASSERT_GT(tj, 0);
    const float d = std::sqrt(std::pow(cd.x(ti) - cd.x(tj), 2.0f) + std::pow(cd.y(ti) - cd.y(tj), 2.0f) +
                              std::pow(cd.z(ti) - cd.z(tj), 2.0f));
    EXPECT_NEAR(r.pcsr(r.ipcsr(k)), d, 1e-4);
    EXPECT_LE(r.pcsr(r.ipcsr(k)), 8.0f);
    EXPECT_FLOAT_EQ(r.pcsr(r.ipcsr(k) + 1), 0.4f);
  }
}

// A template glycine with positive phi outside the left-handed helix takes a
// conformation that other residues reach only under strain: the binormal
// restraint of a target residue of another type aligned to it puts most of
// its weight on the modes at negative phi (the strand and polyproline
// classes that such residues mostly take), not on its own type's class of
// positive phi.
TEST_F(GlycinePair, TemplateGlycineAtPositivePhiGivesOtherResiduesNegativePhi) {
  auto& libs = env.l();
  ASSERT_EQ(run("PHI-PSI_BINORMAL"), 0);
  const auto& s = mdl->rsr;
  auto& a = **aln;
  const int gly = atom_residue_routines::ichr2int('G', libs);
  int checked = 0;
  for (int r = 1; r <= s.ncsr; ++r) {
    const int32_t* h = &s.itcsr(s.ispec(r));
    ASSERT_EQ(h[0], 9);
    // Atom 2 of the phi dihedral is the residue's N.
    const int i = mdl->cd.iresatm(s.indatm(s.iatm(r) + 1));
    const int jr = a.ialn(a.invaln(i, 2), 1);
    if (jr <= 0 || a.seq(1).irestyp(jr) != gly || mdl->seq.irestyp(i) == gly) continue;
    // The template's angles, degrees.
    const float tphi = a.struc(1).dih(jr, 2), tpsi = a.struc(1).dih(jr, 3);
    if (!(tphi > 20.0f && tphi <= 180.0f) || (tpsi >= -50.0f && tpsi < 125.0f)) continue;
    const int n = h[1];
    float positive = 0.0f, total = 0.0f;
    for (int k = 0; k < n; ++k) {
      const float w = s.pcsr(s.ipcsr(r) + k);
      total += w;
      if (s.pcsr(s.ipcsr(r) + n + 2 * k) > 0.0f) positive += w;
    }
    EXPECT_LT(positive, 0.5f * total) << "residue " << i << ": " << positive << " of " << total;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}
