// Feature bins of a real pair alignment (1e6i_A-4qyd_A of pdb-nr70-pairs,
// two bromodomains at 32 % identity) through the front end's functions
// kor_mdt_precalc and kor_mdt_index, against bins computed independently
// (tests/tools/make_mdt_refs.py: dihedral classes from gemmi's angles,
// accessibility from FreeSASA with the same radii, identity and gap
// distances counted by hand). The structures are read by the library's PDB
// reader as templates are; their dihedral angles come from the template
// driver, their accessibilities from the surface calculation with the radii
// of the reference. The restraint set-up reads the template from its file
// and sets up the installation's phi table on the pair.
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/restraints/mdtrsr_module.h"
#include "commands/structure/read_model_module.h"
#include "mdt_fixtures.h"
#include "memory/memory_energy_data.h"
#include "memory/alloc_routines.h"
#include "routines/structure/getdata_routines.h"
#include "routines/restraints/mdt_support_routines.h"
#include "routines/structure/psa_routines.h"

namespace {

using kortest::MdtEnv;

std::vector<std::string> pir_rows(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind(">P1;", 0) != 0) continue;
    std::getline(f, line);  // the header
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

// Reads chain `chain` from first to last as a template structure is read.
bool read_chain(memory_model::model& m, const std::string& path, const char* first, const char* last,
                memory_libraries::libraries& libs) {
  io_data io{};  // no hetero atoms (but MSE), waters or hydrogens
  m.seq.resrng[0] = first;
  m.seq.resrng[1] = last;
  m.seq.chnrng[0] = "A";
  m.seq.chnrng[1] = "A";
  int ierr = 0;
  read_model_module::read_model(path.c_str(), m, "PDB", io, true, libs, ierr);
  if (ierr != 0) return false;
  m.cd.maxatm = m.cd.natm + 20;
  alloc_routines::amaxmodel(m);
  read_model_module::read_model(path.c_str(), m, "PDB", io, false, libs, ierr);
  return ierr == 0;
}

float radius_of(std::string_view name) {
  for (char c : name) {
    if (c == ' ' || (c >= '0' && c <= '9')) continue;
    switch (c) {
      case 'C': return 1.80f;
      case 'N': return 1.65f;
      case 'O': return 1.60f;
      case 'S': return 1.90f;
      default: return 1.80f;
    }
  }
  return 1.80f;
}

// The residue accessibilities in percent of the reference areas (surface
// areas, 21 slices, probe 1.4, the radii above) into the structure.
void accessibility(memory_alignment::alignment& aln, int e) {
  memory_structure::structure& s = aln.struc(e);
  const int natm = s.cd.natm, nres = aln.seq(e).nres;
  std::vector<float> radii(static_cast<size_t>(natm)), acc(static_cast<size_t>(natm));
  for (int a = 1; a <= natm; ++a) radii[static_cast<size_t>(a - 1)] = radius_of(s.cd.atmnam(a));
  float step = 0.05f, probe = 1.4f;
  psa_routines::cnctarea(step, probe, s.cd.x.data(), s.cd.y.data(), s.cd.z.data(), radii.data(), natm, acc.data());
  psa_routines::cntacc(acc.data(), natm, radii.data(), probe);
  kor::garray<float, 2> resacc;
  resacc.resize({1, 1}, {psa_routines::nresacc, nres}, false, "test", "resacc");
  psa_routines::resarea(2, s.cd.iatmr1, s.cd.atmnam, nres, natm, acc.data(), aln.seq(e).irestyp, resacc);
  for (int r = 1; r <= nres; ++r) s.acc(r) = resacc(2, r);
}

struct Reference {
  int p, ra, rb;
  std::vector<int> bins;
  float pa, pb;
};

}  // namespace

TEST(MdtRealPair, BinsAgreeWithIndependentTools) {
  MdtEnv env("CA  CB  ");
  ASSERT_EQ(env.ierr, 0);
  memory_libraries::libraries& libs = env.l();
  const std::string dir = kortest::data_dir() + "/mdt/";
  const std::vector<std::string> rows = pir_rows(dir + "1e6i_A-4qyd_A.pir");
  ASSERT_EQ(rows.size(), 2u);
  kortest::LoadedModel m1(libs, {}), m2(libs, {});
  ASSERT_TRUE(read_chain(*m1, dir + "1e6i.pdb.gz", "329", "439", libs));
  ASSERT_TRUE(read_chain(*m2, dir + "4qyd.pdb.gz", "4", "117", libs));

  // The alignment of the two templates.
  kortest::RowAlignment a(libs, rows);
  for (int e = 1; e <= 2; ++e) {
    memory_model::model& m = e == 1 ? *m1 : *m2;
    ASSERT_EQ(m.seq.nres, a->seq(e).nres) << e;
    for (int r = 1; r <= m.seq.nres; ++r) ASSERT_EQ(m.seq.irestyp(r), a->seq(e).irestyp(r)) << e << " " << r;
    std::vector<int32_t> pos;
    for (int r = 1; r <= m.seq.nres; ++r) pos.push_back(a->invaln(r, e));
    kortest::fill_entry(*a, e, m, e == 1 ? "1e6i.pdb" : "4qyd.pdb");
    for (int r = 1; r <= m.seq.nres; ++r) a->invaln(r, e) = pos[static_cast<size_t>(r - 1)];
  }
  int ierr = 0;
  getdata_routines::mkadih(2, *a, 9, libs, ierr);
  ASSERT_EQ(ierr, 0);
  accessibility(*a, 1);
  accessibility(*a, 2);

  // The references.
  std::ifstream f(dir + "1e6i_A-4qyd_A.bins");
  std::string line;
  std::vector<Reference> ref;
  int natm[2] = {0, 0}, identity_bin = 0;
  float identity = 0.0f;
  while (std::getline(f, line)) {
    if (line.rfind("# atoms", 0) == 0) {
      std::sscanf(line.c_str(), "# atoms %d %d; identity %f bin %d", &natm[0], &natm[1], &identity, &identity_bin);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Reference r;
    s >> r.p >> r.ra >> r.rb;
    for (int k = 0; k < 15; ++k) {
      int b = 0;
      s >> b;
      r.bins.push_back(b);
    }
    s >> r.pa >> r.pb;
    ref.push_back(r);
  }
  ASSERT_EQ(static_cast<int>(ref.size()), a->naln);
  EXPECT_EQ(a->struc(1).cd.natm, natm[0]);  // the same atoms as FreeSASA's
  EXPECT_EQ(a->struc(2).cd.natm, natm[1]);

  // A table of the features, precalculated through the front end's function.
  const std::vector<int> features = {58, 59, 60, 61, 62, 63, 18, 19, 20, 21, 1, 2, 47, 13, 32};
  kor_mdt t;
  kor_mdt_init(&t);
  kor_mdt_nfeat_set(&t, static_cast<int>(features.size()) + 1);
  for (size_t i = 0; i < features.size(); ++i) t.features[i].ifeat = features[i];
  t.features[features.size()].ifeat = 15;
  kor_mdt_precalc(&t, &env.lib, a.aln, &libs, &ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NEAR(a->fractglsim(1, 2), identity, 1e-6);

  kortest::EnergyData ed;
  const float acc_bounds[] = {5.0f, 15.0f, 30.0f, 50.0f};
  int mismatches = 0, near_boundary = 0;
  for (const Reference& r : ref) {
    for (size_t k = 0; k < features.size(); ++k) {
      const int got = kor_mdt_index(features[k], a.aln, 1, r.p, 2, r.ra, r.rb, 0, 0, &env.lib, 0, 1, 0, 0, &libs,
                                    ed.edat, &ierr);
      ASSERT_EQ(ierr, 0);
      const int want = r.bins[k];
      if (got == want) continue;
      // Accessibility near a bin bound may fall either side of it.
      const float pct = features[k] == 13 ? r.pa : features[k] == 32 ? r.pb : -1.0f;
      bool near = false;
      for (float b : acc_bounds) near = near || (pct >= 0.0f && std::fabs(pct - b) < 1.0f);
      if (near && std::abs(got - want) == 1) {
        ++near_boundary;
        continue;
      }
      ++mismatches;
      ADD_FAILURE() << "position " << r.p << " feature " << features[k] << ": " << got << " against " << want;
    }
    EXPECT_EQ(kor_mdt_index(15, a.aln, 1, r.p, 2, r.ra, r.rb, 0, 0, &env.lib, 0, 1, 0, 0, &libs, ed.edat, &ierr),
              identity_bin);
  }
  std::printf("%zu positions x %zu features: %d mismatches, %d accessibility bins on either side of a bound\n",
              ref.size(), features.size(), mismatches, near_boundary);
  kor_mdt_dealloc(&t);
}

// The set-up of the installation's phi table for restraint derivation on
// the pair, 4qyd being the target (the model) and 1e6i the template read
// from its file: the template's features come out as the references have
// them, and the identity bins are those of the table's identity feature.
TEST(MdtRealPair, RestraintSetUpReadsTheTemplateAndBinsItsFeatures) {
  MdtEnv env("CA  CA  ");
  ASSERT_EQ(env.ierr, 0);
  memory_libraries::libraries& libs = env.l();
  const std::string dir = kortest::data_dir() + "/mdt/";
  const std::vector<std::string> rows = pir_rows(dir + "1e6i_A-4qyd_A.pir");
  ASSERT_EQ(rows.size(), 2u);
  kortest::LoadedModel target(libs, {});
  ASSERT_TRUE(read_chain(*target, dir + "4qyd.pdb.gz", "4", "117", libs));
  kortest::RowAlignment a(libs, rows);
  memory_sequence::sequence& s1 = a->seq(1);
  cstring_assign(s1.prottyp, "structureX");
  cstring_assign(a->alnseq(1).atom_file, "1e6i");
  s1.resrng[0] = "329";
  s1.resrng[1] = "439";
  s1.chnrng[0] = "A";
  s1.chnrng[1] = "A";
  char* dirs[2] = {g_strdup(dir.c_str()), nullptr};
  io_data io{};
  io.atom_files_directory = dirs;

  // The template data of a table that needs none count every entry.
  {
    kortest::FeatureTable none(env.lib, {1, 2});
    int count = -1, ierr = 1;
    kor_mdt_getdata(&none.t, &count, a.aln, 6.0f, 0, 2, 1, &io, &libs, &ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(count, 2);
  }

  kor_mdt t;
  kor_mdt_init(&t);
  mdt_library lib;
  memory_mdt_library::init_mdt_library(lib);
  int ierr = 1;
  mdtrsr_module::mdtrsr(1, *a, *target, kor::ftext_list("CA  CA  ", 2, 4), kortest::korlib("mdt/phi_dihedral.mdt"),
                        t, lib, kortest::korlib("mdt/bins.lib"), 1, 6.0f, 0, 2, 1, io, libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(t.ndim, 4);
  EXPECT_TRUE(a->struc(1).present);
  // The target describes the model's atoms.
  const memory_structure::structure& tgt = a->struc(2);
  ASSERT_EQ(tgt.cd.natm, target->cd.natm);
  EXPECT_EQ(a->seq(2).nres, target->seq.nres);
  for (int r = 1; r <= target->seq.nres; ++r) {
    ASSERT_EQ(tgt.cd.iatmr1(r), target->cd.iatmr1(r));
    ASSERT_EQ(std::string_view(tgt.cd.resnum(r)), std::string_view(target->cd.resnum(r)));
  }
  for (int k = 1; k <= target->cd.natm; ++k)
    ASSERT_EQ(std::string_view(tgt.cd.atmnam(k)), std::string_view(target->cd.atmnam(k)));

  // The references of the pair: identity, and per position the bins of
  // features 58 (phi class of A), 2 (type of B) and 47 (gap distance).
  std::ifstream f(dir + "1e6i_A-4qyd_A.bins");
  std::string line;
  float identity = 0.0f;
  int natm[2] = {0, 0}, identity_bin = 0, checked = 0;
  kortest::EnergyData ed;
  while (std::getline(f, line)) {
    if (line.rfind("# atoms", 0) == 0) {
      std::sscanf(line.c_str(), "# atoms %d %d; identity %f bin %d", &natm[0], &natm[1], &identity, &identity_bin);
      EXPECT_NEAR(a->fractglsim(1, 2), identity, 1e-6);
      EXPECT_NEAR(a->fractglsim(2, 1), identity, 1e-6);
      EXPECT_EQ(a->iglbsim(1, 2), identity_bin);  // feature 15's bins, not feature 1's
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    int p = 0, ra = 0, rb = 0;
    std::vector<int> want(15);
    s >> p >> ra >> rb;
    for (int& b : want) s >> b;
    int32_t bins[4] = {0, 0, 0, 0};
    int outrange = -1;
    mdt_support_routines::indices(outrange, t.ndim, bins, *a, 1, p, 2, ra, rb, lib.idisttype, 0, 0, lib, 0, t, 1, 0,
                                  0, libs.rrwght, libs, *ed, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(outrange, 0);
    EXPECT_EQ(bins[0], want[0]) << "position " << p;   // 58
    EXPECT_EQ(bins[1], want[11]) << "position " << p;  // 2
    EXPECT_EQ(bins[2], identity_bin);                  // 15
    EXPECT_EQ(bins[3], want[12]) << "position " << p;  // 47
    ++checked;
  }
  EXPECT_EQ(checked, a->naln);

  // The target alone: no template is read; the identity data cover it.
  kortest::RowAlignment alone(libs, {rows[1]});
  ierr = 1;
  mdtrsr_module::mdtrsr(1, *alone, *target, kor::ftext_list("CA  CA  ", 2, 4),
                        kortest::korlib("mdt/phi_dihedral.mdt"), t, lib, kortest::korlib("mdt/bins.lib"), 1, 6.0f, 0,
                        2, 1, io, libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(alone->fractglsim(1, 1), 1.0f);
  EXPECT_EQ(alone->struc(1).cd.natm, target->cd.natm);

  kor_mdt_dealloc(&t);
  memory_mdt_library::dealloc_mdt_library(lib);
  g_free(dirs[0]);
}
