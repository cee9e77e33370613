// Template structures of alignment entries read once through the cache,
// read again when the range or file changes, failures that leave nothing
// current, BLK positions, the template data of the feature tables and the
// fitted-structure files.
#include <gtest/gtest.h>

#include <glib.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/structure/read_model_module.h"
#include "commands/structure/template_structures_module.h"
#include "derived_fixtures.h"
#include "exported/dstr.h"
#include "file_support.h"
#include "memory/memory_alignment.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_sequence.h"
#include "routines/structure/getdata_routines.h"
#include "test_support.h"

namespace ts = template_structures_module;
namespace gd = getdata_routines;

namespace {

bool has_tag(const kortest::LogCapture& cap, const std::string& tag) {
  for (auto& l : cap.lines())
    if (l.find(tag) != std::string::npos) return true;
  return false;
}

// Two templates (a trypsin chain and a cytochrome c, copied into a scratch
// directory that io searches) and a sequence entry.
struct Templates : ::testing::Test {
  kortest::DerivedLibs lib;
  kortest::ScratchDir dir;
  memory_alignment::alignment* aln = kortest::new_alignment(3, 400);
  io_data io{};
  char* dirs[2] = {nullptr, nullptr};

  void SetUp() override {
    io.hetatm_io = io.water_io = io.hydrogen_io = 1;
    dirs[0] = g_strdup(dir.path().c_str());
    io.atom_files_directory = dirs;
    const char* files[2] = {"1KIG_H.pdb.gz", "d1yeb__.pdb.gz"};
    for (int i = 1; i <= 2; ++i) {
      kortest::write_file(dir / files[i - 1], kortest::read_file(kortest::data_dir() + "/" + files[i - 1]));
      entry(i, std::string(files[i - 1]).substr(0, std::string(files[i - 1]).find('.')));
    }
    cstring_assign(aln->seq(3).prottyp, "sequence");
  }
  void TearDown() override {
    memory_alignment::free_alignment(aln);
    g_free(dirs[0]);
  }

  // Entry i: a structure whose aligned sequence is the file's own residues.
  void entry(int i, const std::string& code) {
    memory_sequence::sequence& seq = aln->seq(i);
    cstring_assign(seq.prottyp, "structureX");
    cstring_assign(aln->alnseq(i).atom_file, code.c_str());
    aln->alnseq(i).code = code;
    seq.resrng[0] = "FIRST";
    seq.resrng[1] = "LAST";
    seq.chnrng[0] = "@";
    seq.chnrng[1] = " ";
    // The file's residues, as the reader types them.
    memory_coordinates::coordinates cd;
    memory_sequence::sequence s;
    memory_sequence::init_sequence(s);
    memory_sequence::alloc_sequence(s);
    memory_coordinates::init_coordinates(cd);
    memory_coordinates::alloc_coordinates(cd, 1);
    const std::string path = dir / (code + ".pdb.gz");
    int ierr = 0;
    read_model_module::rdpdb(path.c_str(), io, cd, s, true, "FIRST", "LAST", '@', ' ', true, *lib, nullptr, ierr);
    ASSERT_EQ(ierr, 0);
    s.maxres = s.nres;
    s.maxseg = s.nseg;
    memory_sequence::alloc_sequence(s);
    cd.maxatm = cd.natm;
    memory_coordinates::alloc_coordinates(cd, s.maxres);
    read_model_module::rdpdb(path.c_str(), io, cd, s, true, "FIRST", "LAST", '@', ' ', false, *lib, nullptr, ierr);
    ASSERT_EQ(ierr, 0);
    seq.nres = s.nres;
    seq.maxres = s.nres;
    memory_sequence::alloc_sequence(seq);
    for (int r = 1; r <= s.nres; ++r) seq.irestyp(r) = s.irestyp(r);
    memory_sequence::dealloc_sequence(s);
    memory_coordinates::dealloc_coordinates(cd);
  }

  int read(int n = 3) {
    int ierr = -1;
    ts::read_template_structures(*aln, n, io, *lib, ierr);
    return ierr;
  }
};

}  // namespace

TEST_F(Templates, ReadOnceAgainWhenTheRangeChanges) {
  kortest::LogSwitches sw;
  kor_log_set(1, 1);  // notes: the file layer's "Open" lines
  auto opens = [&] {
    kortest::LogCapture cap;
    EXPECT_EQ(read(), 0);
    int n = 0;
    for (auto& l : cap.lines()) n += l.rfind("openf___224", 0) == 0;
    return n;
  };
  // Each file once (its two passes over one uncompressed copy).
  EXPECT_EQ(opens(), 4);
  EXPECT_EQ(opens(), 0);
  auto& s1 = aln->struc(1);
  ASSERT_TRUE(s1.present);
  EXPECT_TRUE(aln->struc(2).present);
  EXPECT_FALSE(aln->struc(3).present);  // a sequence entry: skipped without a message
  EXPECT_EQ(s1.cd.natm, 1880);
  EXPECT_FALSE(gd::notmem(gd::kind_coordinates, 1, *aln));
  const float x = s1.cd.x(1);
  // Nothing changed: nothing is read (the moved atom stays moved).
  s1.cd.x(1) = x + 10.0f;
  ASSERT_EQ(read(), 0);
  EXPECT_EQ(s1.cd.x(1), x + 10.0f);
  EXPECT_TRUE(s1.present);
  // Another text for the same last residue: read again.
  aln->seq(1).resrng[1] = " 251 ";
  EXPECT_EQ(opens(), 2);
  EXPECT_EQ(s1.cd.x(1), x);
}

TEST_F(Templates, UnresolvableCodeStopsBeforeTheNextEntry) {
  cstring_assign(aln->alnseq(1).atom_file, "nosuch");
  kortest::LogCapture cap;
  EXPECT_NE(read(), 0);
  EXPECT_FALSE(aln->struc(1).present);
  EXPECT_FALSE(aln->struc(2).present);  // not reached
}

TEST_F(Templates, FailedReadsLeaveNothingCurrent) {
  ASSERT_EQ(read(), 0);
  auto& s1 = aln->struc(1);
  const float x = s1.cd.x(1);
  s1.cd.x(1) = x + 10.0f;
  // A range without atoms: message 288, the error, the structure absent.
  aln->seq(1).resrng[0] = "9000";
  aln->seq(1).resrng[1] = "9001";
  {
    kortest::LogCapture cap;
    EXPECT_NE(read(1), 0);
    EXPECT_TRUE(has_tag(cap, "read_te_288")) << cap.joined();
  }
  EXPECT_FALSE(s1.present);
  EXPECT_FALSE(s1.acc.allocated());
  EXPECT_TRUE(gd::notmem(gd::kind_coordinates, 1, *aln));
  // Back to the first range: read again, although that range was current
  // before the failure.
  aln->seq(1).resrng[0] = "FIRST";
  aln->seq(1).resrng[1] = "LAST";
  ASSERT_EQ(read(1), 0);
  EXPECT_EQ(s1.cd.x(1), x);
  // A file gone after its name was found: the error flag.
  s1.resolve = false;
  std::remove((dir / "1KIG_H.pdb.gz").c_str());
  aln->seq(1).resrng[1] = " 251 ";
  kortest::LogCapture cap;
  EXPECT_EQ(read(1), 1);
  EXPECT_TRUE(has_tag(cap, "read_te_288")) << cap.joined();
  EXPECT_TRUE(has_tag(cap, "read_te_782E>")) << cap.joined();
  EXPECT_FALSE(s1.present);
}

TEST_F(Templates, BlkPositionsTakeTheTypesFound) {
  memory_libraries::libraries& b = *lib;
  auto& seq = aln->seq(2);
  const int t5 = seq.irestyp(5), t6 = seq.irestyp(6);
  seq.irestyp(5) = b.iblktyp;
  seq.irestyp(6) = b.iblktyp;
  seq.irestyp(7) = b.iblktyp;
  const int ntypes = b.nrestyp;
  kortest::LogSwitches sw;
  kor_log_set(1, 1);
  kortest::LogCapture cap;
  ASSERT_EQ(read(), 0);
  // Standard residues become their HETATM twins with code ".", added once
  // per residue name.
  for (int p : {5, 6, 7}) {
    const int t = seq.irestyp(p);
    EXPECT_EQ(b.modres(t).view(), ".");
    EXPECT_TRUE(b.hetatm(t));
  }
  EXPECT_EQ(b.chmres(seq.irestyp(5)).view(), b.chmres(t5).view());
  EXPECT_EQ(b.chmres(seq.irestyp(6)).view(), b.chmres(t6).view());
  const int added = b.nrestyp - ntypes;
  EXPECT_GE(added, 1);
  EXPECT_LE(added, 3);
  EXPECT_TRUE(has_tag(cap, "replace_706_>")) << cap.joined();
}

TEST_F(Templates, TemplateDataOfFeatureTables) {
  int needed[14] = {};
  int nread = -1, ierr = -1;
  kortest::LogSwitches sw;
  kor_log_set(1, 1);
  {
    kortest::LogCapture cap;
    ts::getdata(needed, nread, 3, *aln, 6.0f, 0, 2, 1, io, *lib, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(nread, 3);  // no structures asked for: every entry counts
    EXPECT_TRUE(has_tag(cap, "getdata_643_>")) << cap.joined();
    EXPECT_FALSE(aln->struc(1).present);
  }
  needed[0] = 1;
  needed[12] = 1;
  ts::getdata(needed, nread, 3, *aln, 6.0f, 0, 2, 1, io, *lib, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(nread, 2);
  EXPECT_NE(aln->struc(1).dih(10, 2), -999.0f);
  EXPECT_FALSE(gd::notmem(gd::kind_dihedrals, 1, *aln));
  // A failed read stops before the derived data.
  cstring_assign(aln->alnseq(2).atom_file, "nosuch");
  kortest::LogCapture cap;
  ts::getdata(needed, nread, 3, *aln, 6.0f, 0, 2, 1, io, *lib, ierr);
  EXPECT_NE(ierr, 0);
  EXPECT_FALSE(has_tag(cap, "getdata_289"));
}

TEST_F(Templates, FittedStructureFiles) {
  ASSERT_EQ(read(), 0);
  memory_libraries::libraries& b = *lib;
  // Superpose (here: turn) the first template by 90 degrees about z.
  auto& s1 = aln->struc(1);
  std::vector<float> x0(s1.cd.x.data(), s1.cd.x.data() + s1.cd.natm), y0(s1.cd.y.data(), s1.cd.y.data() + s1.cd.natm);
  for (int a = 1; a <= s1.cd.natm; ++a) {
    const float x = s1.cd.x(a), y = s1.cd.y(a);
    s1.cd.x(a) = -y;
    s1.cd.y(a) = x;
  }
  aln->nseq = 2;
  int ierr = -1;
  ts::write_fitted_structures(*aln, ".pdb", ".fit", false, 3.5f, true, io, true, b, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(std::string(aln->alnseq(1).atom_file), dir / "1KIG_H.fit");
  EXPECT_EQ(std::string(aln->alnseq(2).atom_file), dir / "d1yeb__.fit");
  // The whole file, every coordinate turned; the structure in memory in the
  // common frame again.
  const std::string fitted = kortest::read_file(dir / "1KIG_H.fit");
  const size_t p = fitted.find("\nATOM  ") + 1;
  const float fx = std::stof(fitted.substr(p + 30, 8)), fy = std::stof(fitted.substr(p + 38, 8));
  EXPECT_NEAR(fx, -y0[0], 2e-3f);
  EXPECT_NEAR(fy, x0[0], 2e-3f);
  EXPECT_NEAR(s1.cd.x(1), -y0[0], 2e-3f);
  // The entries now name the fitted files: reading them reads the fitted file.
  s1.cd.x(1) = 1000.0f;
  cstring_free(aln->alnseq(1).atom_file);
  aln->alnseq(1).atom_file = g_strdup("1KIG_H.fit");
  ASSERT_EQ(read(1), 0);
  EXPECT_NEAR(s1.cd.x(1), -y0[0], 2e-3f);
  // The atoms in memory only; a code with a path that would lead out of the
  // directory keeps only its last component.
  cstring_assign(aln->alnseq(2).atom_file, "../elsewhere/d1yeb__.fit");
  ts::write_fitted_structures(*aln, ".fit", ".pdb2", false, 3.5f, false, io, true, b, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(kortest::exists(dir / "1KIG_H.pdb2"));
  EXPECT_EQ(std::string(aln->alnseq(2).atom_file), dir / "d1yeb__.pdb2");
  EXPECT_TRUE(kortest::exists(dir / "d1yeb__.pdb2"));
  // A code that names no file.
  cstring_assign(aln->alnseq(2).atom_file, "..");
  kortest::LogCapture cap;
  ts::write_fitted_structures(*aln, ".pdb", ".fit", false, 3.5f, false, io, true, b, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_TRUE(has_tag(cap, "write_f_783E>")) << cap.joined();
  EXPECT_EQ(std::string(aln->alnseq(1).atom_file), dir / "1KIG_H.pdb2");  // nothing changed
}
