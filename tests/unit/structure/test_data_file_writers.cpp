// The per-model data files (accessibilities, neighbours, dihedral angles,
// secondary structure, hydrogen bonds) and the comparison and weights
// matrices, written for a small real structure: a write that fails leaves
// the file already at the name as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "commands/alignment/append_sequence_module.h"
#include "derived_fixtures.h"
#include "file_support.h"
#include "memory/memory_array.h"
#include "routines/comparison/compare_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/structure/detect_h_bonds_routines.h"
#include "routines/structure/getdata_routines.h"
#include "routines/structure/psa_routines.h"
#include "test_support.h"

namespace {

// The zinc finger of tests/data with what each writer is given: residue
// names and chains as the data command passes them, and the values the
// library computes from the coordinates.
struct ZincFinger {
  kortest::DerivedLibs lib;
  kortest::LoadedModel m{*lib, {kortest::data_dir() + "/1znf.pdb"}};
  int natm = 0, nres = 0;
  std::string names, chains;
  kor::ftext_list resnam() const { return kor::ftext_list(names.data(), nres, 4); }
  kor::ftext_list segids() const { return kor::ftext_list(chains.data(), nres, 20); }
  std::vector<float> radii, acc;
  kor::garray<float, 2> resacc, dih;
  static constexpr int maxngh = 50;
  std::vector<int32_t> neigh, ineigh, ss, ssm;
  kor::garray<float, 3> ssfit;

  void compute() {
    memory_libraries::libraries& b = *lib;
    auto& cd = m->cd;
    natm = cd.natm;
    nres = m->seq.nres;
    for (int r = 1; r <= nres; ++r) {
      names += std::string(atom_residue_routines::int2crm(m->seq.irestyp(r), b));
      chains += std::string(m->seq.segid(atom_residue_routines::chain_for_residue(m->seq, r)).view());
    }
    radii.assign(static_cast<size_t>(natm), 1.8f);
    acc.assign(static_cast<size_t>(natm), 0.0f);
    float step = 0.1f, probe = 1.4f;
    psa_routines::cnctarea(step, probe, cd.x.data(), cd.y.data(), cd.z.data(), radii.data(), natm, acc.data());
    psa_routines::cntacc(acc.data(), natm, radii.data(), probe);
    memory_array::alloc2real(resacc, 1, psa_routines::nresacc, 1, nres, false, "test", "resacc");
    psa_routines::resarea(2, cd.iatmr1, cd.atmnam, nres, natm, acc.data(), m->seq.irestyp, resacc);
    int ierr = 0;
    neigh.assign(static_cast<size_t>(nres), 0);
    ineigh.assign(static_cast<size_t>(maxngh * nres), 0);
    getdata_routines::neighs(cd.x.data(), cd.y.data(), cd.z.data(), nres, natm, cd.iatmr1, 6.0f, neigh.data(),
                             ineigh.data(), maxngh, false, ierr);
    ASSERT_EQ(ierr, 0);
    memory_array::alloc2real(dih, 1, nres, 1, 9, false, "test", "dih");
    dihedral_routines::diheds(cd.x.data(), cd.y.data(), cd.z.data(), cd.iresatm, cd.iatmr1, cd.atmnam,
                              m->seq, natm, 0, 1, 1, 9, dih, b, ierr);
    ASSERT_EQ(ierr, 0);
    ss.assign(static_cast<size_t>(nres), 0);
    ssm.assign(static_cast<size_t>(nres), 0);
    memory_array::alloc3real(ssfit, 1, 3, 1, nres, 1, 1, false, "test", "ssfit");
    getdata_routines::defss(ss.data(), nres, b, cd.x.data(), cd.y.data(), cd.z.data(), cd.atmnam, natm, ssfit,
                            cd.iatmr1, 1, ssm.data(), ierr);
    ASSERT_EQ(ierr, 0);
  }
};

}  // namespace

// Each writer writes its file once; a second write of other content that
// fails (here at a file-size limit, as on a full device) leaves that file
// as it was, and no other file beside it.
TEST(DataFileWriters, AFailedWriteLeavesTheFileAtTheName) {
  ZincFinger z;
  ASSERT_TRUE(z.m.loaded);
  ASSERT_NO_FATAL_FAILURE(z.compute());
  auto& cd = z.m->cd;
  const std::string hbond_lib = kortest::source_dir() + "/korlib/dnr_accpt.lib";
  // Four entries for the labelled matrix.
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  for (const char* s : {"GHWKLMVNDAC", "GHWLMVNDAC", "GHWKLMVDAC", "GHWKLMVNDA"}) {
    int ierr = 0;
    append_sequence_module::append_sequence(*aln, s, *z.lib, ierr);
    ASSERT_EQ(ierr, 0);
    aln->alnseq(aln->nseq).code = std::string("entry") + s[4];
  }
  std::vector<float> matrix(16), weights(12 * 9);
  for (size_t i = 0; i < weights.size(); ++i) weights[i] = 0.25f * static_cast<float>(i % 37) - 3.0f;
  for (size_t i = 0; i < matrix.size(); ++i) matrix[i] = 1.5f * static_cast<float>(i % 5);

  // A writer of the file at the name; its flag.
  using writer = std::function<int(const std::string&)>;
  struct Case {
    const char* what;
    writer write;
  };
  const Case cases[] = {
      {"atomic accessibilities",
       [&](const std::string& f) {
         int ierr = -1;
         psa_routines::wrsol(f, cd.resnum, z.resnam(), z.nres, cd.atmnam, z.natm, cd.iresatm, z.segids(),
                             z.acc.data(), z.radii.data(), cd.x.data(), cd.y.data(), cd.z.data(), 1.4f, 0.1f, 2, 1.0f,
                             ierr);
         return ierr;
       }},
      {"residue accessibilities",
       [&](const std::string& f) {
         int ierr = -1;
         psa_routines::wrpsa(f, z.resacc, z.nres, cd.resnum, z.resnam(), 1.4f, 0.1f, 2, z.segids(), ierr);
         return ierr;
       }},
      {"neighbours",
       [&](const std::string& f) {
         int ierr = -1;
         getdata_routines::wrngh(f, z.neigh.data(), z.ineigh.data(), z.maxngh, cd.resnum, z.resnam(), z.nres, false,
                                 6.0f, ierr);
         return ierr;
       }},
      {"dihedral angles",
       [&](const std::string& f) {
         int ierr = -1;
         dihedral_routines::wrdih(f, z.dih, z.resnam(), cd.resnum, z.segids(), z.nres, 9, ierr);
         return ierr;
       }},
      {"secondary structure",
       [&](const std::string& f) {
         int ierr = -1;
         getdata_routines::wrss(f, z.ss.data(), z.nres, cd.resnum, z.resnam(), z.ssfit, z.ssm.data(), 1, 1, ierr);
         return ierr;
       }},
      {"hydrogen bonds",
       [&](const std::string& f) {
         int ierr = -1;
         detect_h_bonds_routines::detect_h_bonds(hbond_lib, cd.x.data(), cd.y.data(), cd.z.data(), z.natm, z.nres,
                                                 cd.iatmr1, cd.iresatm, cd.atmnam, z.segids(), z.resnam(),
                                                 cd.resnum, f, ierr);
         return ierr;
       }},
      {"labelled matrix",
       [&](const std::string& f) {
         int ierr = -1;
         compare_routines::writ5mat(f, *aln, matrix.data(), ierr);
         return ierr;
       }},
      {"weights matrix",
       [&](const std::string& f) {
         int ierr = -1;
         compare_routines::write_weights_to_file(f, 12, 9, weights.data(), 12, ierr);
         return ierr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kortest::ScratchDir dir;
    const std::string file = dir / "keep.dat";
    // What a user keeps at the name: a file of other bytes, larger than
    // half the written one.
    ASSERT_EQ(c.write(dir / "full.dat"), 0);
    const std::string full = kortest::read_file(dir / "full.dat");
    ASSERT_GT(full.size(), 100u);
    const std::string before(full.size(), 'k');
    kortest::write_file(file, before);
    EXPECT_EXIT(([&] {
                  int e = 0;
                  {
                    kortest::LogCapture cap;
                    kortest::FileSizeLimit limit(full.size() / 2);
                    if (!limit.set()) std::exit(2);
                    e = c.write(file);
                  }
                  std::exit(e == 1 ? 0 : 3);
                }()),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(kortest::read_file(file) == before) << "the file at the name changed";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full.dat", "keep.dat"}));
    // Written again without a limit, the file at the name is the new one.
    EXPECT_EQ(c.write(file), 0);
    EXPECT_TRUE(kortest::read_file(file) == full);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"full.dat", "keep.dat"}));
  }
  memory_alignment::free_alignment(aln);
}
