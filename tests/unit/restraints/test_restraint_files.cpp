// Restraint files: the text layout and its writer, the reader (with a table
// of malformed files), the round trip of a hand-made set on a real
// structure, the binary form as h5dump reads it, and a failed write.
#include <gtest/gtest.h>
#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/objective/define_symmetry_module.h"
#include "commands/restraints/read_restraints_module.h"
#include "commands/restraints/spline_restraints_module.h"
#include "commands/restraints/write_restraints_module.h"
#include "routines/text/file_routines.h"
#include "memory/memory_array.h"
#include "routines/records/check_routines.h"
#include "memory/alloc_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "rsr_fixtures.h"

using memory_model::model;
using restraint_routines::addone;

namespace {

// The process id keeps test programs that run at the same time apart, and the counter keeps calls
// within one program apart, so two calls with the same base still give different paths.
std::string tmpname(const char* base) {
  static int serial = 0;
  return std::string(g_get_tmp_dir()) + "/kor_rsr_" + std::to_string(::getpid()) + "_" + std::to_string(++serial) +
         "_" + base;
}

// A path removed at the end of the scope.
struct TmpPath {
  std::string path;
  explicit TmpPath(const char* base) : path(tmpname(base)) {}
  // A path that was never created is no problem here: std::remove then just returns an error,
  // which is ignored. The refused format word at the end of the binary test relies on this.
  ~TmpPath() { std::remove(path.c_str()); }
};

// Writes the model to a temporary file and returns its bytes. It uses EXPECT and not ASSERT
// because a function that returns a value cannot hold a fatal assertion; after a failed write the
// test goes on with whatever was read.
std::string write_text(const model& m) {
  TmpPath f("w.rsr");
  int ierr = 0;
  write_restraints_module::write_restraints(f.path, m, "TEXT", ierr);
  EXPECT_EQ(ierr, 0);
  return kortest::read_file(f.path);
}

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& s) {
  // A final line end adds no empty last element, so the size is the version line plus one for each
  // record written.
  std::vector<std::string> v;
  std::stringstream in(s);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// Reads the text as a restraint file into the model, as the entry routine
// does (count pass, room, full pass); returns the error flag.
int read_text(model& m, const std::string& text, kortest::LogCapture* cap = nullptr) {
  TmpPath f("r.rsr");
  {
    FILE* fp = std::fopen(f.path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), fp);
    std::fclose(fp);
  }
  auto& rsr = m.rsr;
  // The counts before the first pass. A model that already holds a set must keep it, so the second
  // pass has to start filling just behind these.
  const int n0 = rsr.ncsr, t0 = rsr.ntcsr, a0 = rsr.narrays;
  int ierr = 0;
  read_restraints_module::read_restraints(f.path, m, 10, 12, 30, true, restr_common.maxresf, ierr);
  // A failed count pass ends here, before the counts are put back. What a test sees in the model
  // afterwards is therefore what the reader itself left there.
  if (ierr) return ierr;
  // Makes room for the counts as the first pass left them, so it must come before they are set
  // back below. With the order turned round, the second pass would fill arrays sized for the old
  // set.
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  rsr.ncsr = n0;
  rsr.ntcsr = t0;
  rsr.narrays = a0;
  read_restraints_module::read_restraints(f.path, m, 10, 12, 30, false, restr_common.maxresf, ierr);
  (void)cap;
  return ierr;
}

// A model of ten residues with five atoms each. Residue r holds atoms 5r-4 to 5r, so the real
// atoms are 1 to 50 and 51 is the first number a pseudo atom can have; many expected values below
// rest on this.
struct FileTest : ::testing::Test {
  kortest::RestraintTables tables{10, 12, 30};
  kortest::ModelHolder m;
  void SetUp() override {
    std::vector<kortest::test_residue> res;
    for (int r = 1; r <= 10; ++r) res.push_back({std::to_string(r), {"N", "CA", "C", "O", "CB"}});
    kortest::build_model(*m, res);
  }
};

TEST_F(FileTest, AnEmptySetIsTheVersionLine) {
  // The whole file is compared, so this also checks that no blank or empty line follows the
  // version line.
  EXPECT_EQ(write_text(*m), "KORVANEL5 VERSION: KORVANEL FORMAT\n");
}

TEST_F(FileTest, RestraintLineLayouts) {
  auto& rsr = m->rsr;
  const int a[8] = {1, 7, 3, 4, 2, 3, 4, 5};
  const float gauss[2] = {3.8f, 0.1f};
  addone(rsr, a, 2, gauss, 2, 3, 1, 1, 1);
  // 100000 takes the line out of the fixed four-decimal layout. The choice is made for the whole
  // line: 0.5 would fit in the narrow column, but is written in the wide one too.
  const float big[2] = {100000.0f, 0.5f};
  addone(rsr, a, 2, big, 2, 3, 1, 1, 1);
  // The largest values here that stay in the fixed layout. The nearest floats are 99999.9921875
  // and -9999.990234375, hence 99999.9922 and -9999.9902 below; each takes ten characters, so the
  // line grows but a blank still parts them.
  const float nearly[2] = {99999.99f, -9999.99f};
  addone(rsr, a, 2, nearly, 2, 3, 1, 1, 1);
  const float tiny[2] = {3.8f, 0.00004f};
  addone(rsr, a, 2, tiny, 2, 3, 1, 1, 1);
  // Eight atoms for a form with two features. The header gets three more words, 1 3 4, the last
  // being the atoms of the second feature, which leaves 8 - 4 = 4 for the first.
  const float bi[6] = {1.0f, -1.2f, 2.1f, 0.3f, 0.4f, 0.25f};
  addone(rsr, a, 8, bi, 6, 9, 1, 3, 25);
  const std::vector<std::string> l = lines(write_text(*m));
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[1], "R    3   1   1   1   2   2   1     1     7       3.8000    0.1000 ");
  // The header and two atoms take 42 characters, then come three blanks, two columns of ten and
  // the closing blank: 42 + 3 + 20 + 1 = 66.
  EXPECT_EQ(l[1].size(), 66u);
  EXPECT_EQ(l[2], "R    3   1   1   1   2   2   1     1     7             1e+05            0.5 ");
  EXPECT_EQ(l[3], "R    3   1   1   1   2   2   1     1     7    99999.9922 -9999.9902 ");
  // A standard deviation that "%9.4f" would write as zero: the line keeps
  // every value exactly.
  EXPECT_EQ(l[4], "R    3   1   1   1   2   2   1     1     7               3.8          4e-05 ");
  // Ten header words: the letter and the first word take 6 characters and the other nine take 4
  // each, 6 + 36 = 42.
  EXPECT_EQ(l[5].substr(0, 42), "R    9   1   3  25   8   6   2   1   3   4");
}

TEST_F(FileTest, OtherLineLayouts) {
  auto& rsr = m->rsr;
  // The count is set first because the next call makes room for the arrays it counts. Array 2 is
  // never given a size, which is how the bare A line comes about.
  rsr.narrays = 2;
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  memory_vector::setdim1realvec(rsr.arrays(1), 2, "t");
  rsr.arrays(1).data(1) = 1.5f;
  rsr.arrays(1).data(2) = -2.0f;
  // As with the arrays, the count goes in before the call that sizes the storage; the pair is
  // filled in afterwards.
  rsr.nexcl = 1;
  alloc_routines::amaxrestraints(rsr);
  rsr.iexcl(1, 1) = 3;
  rsr.iexcl(2, 1) = 12;
  int ierr = 0;
  const int s1[2] = {1, 2}, s2[2] = {11, 12}, flags[2] = {0, 0};
  define_symmetry_module::define_symmetry(2, 2, m->sym, s1, s2, flags, 0.5f, ierr);
  // The 1 in keep makes the second call add its segment to the first, so both S lines appear. The
  // segment has no atoms, and none only fills the argument places.
  const int none[1] = {0}, keep[2] = {1, 0};
  define_symmetry_module::define_symmetry(0, 0, m->sym, none, none, keep, 1.0f, ierr);
  auto& psd = m->psd;
  psd.npsd = 1;
  psd.nindpsd = 3;
  alloc_routines::amaxpseudo_atoms(psd);
  psd.iatpsd(1) = 51;
  psd.ipstyp(1) = 1;
  psd.npsdef(1) = 3;
  // ipsd is the 1-based place in indpsd where the defining atoms of a pseudo atom begin, and
  // npsdef tells how many follow: here places 1 to 3, atoms 2, 7 and 12.
  psd.ipsd(1) = 1;
  psd.indpsd(1) = 2;
  psd.indpsd(2) = 7;
  psd.indpsd(3) = 12;
  // No scale is set on this body, so the 1.00000 on its B line is the value a newly appended body
  // starts with.
  rigid_body_routines::append_rigid_body(m->rigid);
  auto& b = *m->rigid;
  b.natmbody = 3;
  memory_array::alloc1int(b.indatm, 1, 3, false, "t", "i");
  b.indatm(1) = 10;
  b.indatm(2) = 11;
  b.indatm(3) = 12;
  const std::vector<std::string> l = lines(write_text(*m));
  // The version line, two A, one E, two S, one P and one B line, in that order.
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[1], "A     1.5000   -2.0000");
  EXPECT_EQ(l[2], "A ");
  EXPECT_EQ(l[3], "E      3    12");
  EXPECT_EQ(l[4], "S      2     1     2    11    12  0.5000  0.5000");
  EXPECT_EQ(l[5], "S      0");
  EXPECT_EQ(l[6], "P     51     1     3     2     7    12");
  EXPECT_EQ(l[7], "B      1.00000     10     11     12 ");
  // The letter and the scale take 14 characters, three atoms take 7 each, and a blank closes the
  // line: 14 + 21 + 1 = 36.
  EXPECT_EQ(l[7].size(), 36u);
  // An atom number as wide as its field keeps a blank before it (the line of
  // a model that large).
  rsr.iexcl(2, 1) = 123456;
  TmpPath f("wide.rsr");
  kor_file* fh = nullptr;
  file_routines::openf(fh, f.path, "w", ierr);
  ASSERT_EQ(ierr, 0);
  // Called directly on an open file, so no version line is written and the file holds this one
  // record.
  write_restraints_module::write_excluded_atom(fh, rsr, 1);
  file_routines::closef(fh, ierr);
  EXPECT_EQ(kortest::read_file(f.path), "E      3 123456\n");
}

TEST_F(FileTest, SplineRestraintsAreWrittenWithoutTheirDerivedValues) {
  auto& rsr = m->rsr;
  const int a[2] = {1, 7};
  std::vector<float> p = {1.0f, 2.0f, 3.5f, 0.5f, 0.0f, 0.0f, 4.0f, 3.0f, 2.0f, 1.0f};
  // In memory a spline of modality 4 has 6 + 4 values followed by 4 derived ones, 14 in all. The
  // line below shows 10 as its parameter count, not the 14 given to addone.
  p.resize(14, 0.0f);
  addone(rsr, a, 2, p.data(), 14, 10, 4, 1, 9);
  // A spline with a single parameter holds the number of an array in place of its own values.
  // There is nothing derived to leave out, so its count of 1 is written unchanged.
  const float ref = 1.0f;
  addone(rsr, a, 2, &ref, 1, 10, 4, 1, 9);
  const std::vector<std::string> l = lines(write_text(*m));
  EXPECT_EQ(l[1], "R   10   4   1   9   2  10   1     1     7       1.0000    2.0000    3.5000    0.5000    0.0000    "
                  "0.0000    4.0000    3.0000    2.0000    1.0000 ");
  EXPECT_EQ(l[2], "R   10   4   1   9   2   1   1     1     7       1.0000 ");
}

TEST_F(FileTest, ReaderSettlesFeaturesAndNumbersArrays) {
  kortest::RestraintTables more(12, 12, 30);
  auto& rsr = m->rsr;
  // The model already has three arrays, so the first array of the file becomes number 4.
  rsr.narrays = 3;
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  const std::string text =
      "KORVANEL5 VERSION: KORVANEL FORMAT\n"
      "A   1.0 2.0 3.5 0.5 0 0 4 3 2 1 0 0 0 0\n"
      "R 3 1 1 1 2 2 5   1 7   3.8 0.1\n"
      "R 9 1 3 25 8 6 1  1 2 3 4 2 3 4 5   1 0 0 1 1 0\n"
      "R 10 4 1 9 2 1 0   1 7   1.0\n"
      "Kxyz whatever\n"
      "# a comment\n"
      "\n"
      "E 17 3\n";
  ASSERT_EQ(read_text(*m, text), 0);
  // The K line, the comment and the empty line are passed over without an error and add nothing.
  ASSERT_EQ(rsr.ncsr, 3);
  EXPECT_EQ(rsr.nselcsr, 3);
  // ispec is the 1-based start of a restraint's header, so offset 6 is the seventh word, the
  // feature count. The file says 5, but this form has one feature, and the reader stores 1.
  EXPECT_EQ(rsr.itcsr(rsr.ispec(1) + 6), 1);
  // The file gives this restraint 1 feature and no further words. The reader makes it 2 and puts
  // in 1 3 4, the same ten words addone builds for such a restraint.
  EXPECT_EQ(std::vector<int>(rsr.itcsr.data() + rsr.ispec(2) - 1, rsr.itcsr.data() + rsr.ispec(2) + 9),
            (std::vector<int>{9, 1, 3, 25, 8, 6, 2, 1, 3, 4}));
  // The spline names array 1 of its file; with three arrays in front of it that becomes 1 + 3 = 4.
  EXPECT_FLOAT_EQ(rsr.pcsr(rsr.ipcsr(3)), 4.0f);
  // The pair was written as 17 3 and is stored with the smaller atom first.
  EXPECT_EQ(rsr.iexcl(1, 1), 3);
  EXPECT_EQ(rsr.iexcl(2, 1), 17);
  // The same file again: its restraints twice, all picked.
  rsr.narrays = 3;
  ASSERT_EQ(read_text(*m, text), 0);
  EXPECT_EQ(rsr.ncsr, 6);
  EXPECT_EQ(rsr.nselcsr, 6);
  // The array count was put back to 3 before this read, so the file's array is number 4 again and
  // the second copy of the spline refers to it as well.
  EXPECT_FLOAT_EQ(rsr.pcsr(rsr.ipcsr(6)), 4.0f);
}

TEST_F(FileTest, EmptyArrayAndSpacing) {
  const std::string text = "A \nA      2.5   3\n";
  // The text has no version line, and the reader accepts it.
  ASSERT_EQ(read_text(*m, text), 0);
  ASSERT_EQ(m->rsr.narrays, 2);
  // An empty array still takes a number. If it were dropped, the next array would move from 2 to 1
  // and splines that name arrays by number would point to the wrong one.
  EXPECT_EQ(m->rsr.arrays(1).n, 0);
  EXPECT_EQ(m->rsr.arrays(2).n, 2);
  EXPECT_EQ(write_text(*m), "KORVANEL5 VERSION: KORVANEL FORMAT\nA \nA     2.5000    3.0000\n");
}

// Each malformed file gives its message, then message 308 naming the file
// and the line, and leaves the model as it was.
TEST_F(FileTest, MalformedFilesLeaveTheModelUnchanged) {
  struct bad_file {
    const char* name;
    std::string text;
    // 0 stands for a case where no particular message is looked for, just message 308 with the
    // place.
    int message;
    int line;
  };
  // The head is well formed and holds a restraint and an excluded pair. They come before the bad
  // line, so a reader that stored records as it went would leave them in the model.
  const std::string head = "KORVANEL5 VERSION: KORVANEL FORMAT\nR 3 1 1 1 2 2 1  1 2  1.0 0.1\nE 1 2\n";
  const std::vector<bad_file> cases = {
      {"restraint atom beyond the model", head + "R 3 1 1 1 2 2 1  1 51  1.0 0.1\n", 855, 4},
      {"restraint atom 0", head + "R 3 1 1 1 2 2 1  0 5  1.0 0.1\n", 333, 4},
      {"restraint on a pseudo atom the file lacks", head + "R 3 1 1 1 2 2 1  1 51  1.0 0.1\nP 52 1 1 3\n", 855, 5},
      {"excluded pair beyond the model", head + "E 3 77\n", 855, 4},
      {"excluded pair atom -1", head + "E -1 7\n", 855, 4},
      {"pseudo atom over a real atom", head + "P 50 1 2 3 4\n", 855, 4},
      {"pseudo atom defined on a pseudo atom", head + "P 51 1 2 3 51\n", 855, 4},
      {"pseudo atom without atoms", head + "P 51 1 0\n", 858, 4},
      {"negative atom count", head + "R 3 1 1 1 -2 2 1  1 2  1.0 0.1\n", 858, 4},
      {"negative parameter count", head + "R 3 1 1 1 2 -2 1  1 2  1.0 0.1\n", 858, 4},
      {"negative feature count", head + "R 10 2 1 1 2 8 -1  1 2  1 0 1 1 0 0 3 4\n", 858, 4},
      {"counts beyond the line", head + "R 3 1 1 1 2000000000 2 1  1 2  1.0 0.1\n", 857, 4},
      {"truncated restraint", head + "R 3 1 1 1 2 2 1  1 2  1.0\n", 857, 4},
      {"truncated header", head + "R 3 1 1\n", 0, 4},
      {"truncated pseudo atom", head + "P 51 1 3 1 2\n", 857, 4},
      {"truncated symmetry", head + "S 2 1 2 11 12 0.5\n", 857, 4},
      {"symmetry atom beyond the model", head + "S 1 1 99 0.5\n", 855, 4},
      {"negative symmetry count", head + "S -1\n", 858, 4},
      {"rigid body atom beyond the model", head + "B 1.0 3 4 500\n", 855, 4},
      {"rigid body without atoms", head + "B 1.0\n", 694, 4},
      {"header number written as a real", head + "R 3.0 1 1 1 2 2 1  1 2  1.0 0.1\n", 0, 4},
      {"unknown form", head + "R 0 1 1 1 2 2 1  1 2  1.0 0.1\n", 309, 4},
      {"unknown group", head + "R 3 1 1 99 2 2 1  1 2  1.0 0.1\n", 311, 4},
      {"unknown feature", head + "R 3 1 77 1 2 2 1  1 2  1.0 0.1\n", 310, 4},
      {"array number outside the file", head + "R 10 4 1 9 2 1 1  1 7  1.0\n", 673, 4},
      {"huge array number", head + "R 10 4 1 9 2 1 1  1 7  1e30\n", 673, 4},
      {"spline of the wrong size", head + "R 10 4 1 9 2 9 1  1 7  1 2 3.5 0.5 0 0 4 3 2\n", 312, 4},
      {"further features beyond the atoms", head + "R 10 2 1 1 2 16 2 2 1 3  1 2  1 0 1 1 0 0 1 0 1 1 0 0 1 2 3 4\n",
       859, 4},
      {"unknown kind of line", head + "X 1 2\n", 305, 4},
      {"blanks before an A line", head + "  A 1.0\n", 0, 4},
  };
  // The model holds a set already; nothing of it may change.
  auto& rsr = m->rsr;
  const int a[2] = {1, 2};
  const float p[2] = {1.0f, 0.1f};
  addone(rsr, a, 2, p, 2, 3, 1, 1, 1);
  // One model serves all the cases, so anything a case leaves behind shows up in its own
  // comparison with this text and in those that follow.
  const std::string before = write_text(*m);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kortest::LogCapture cap;
    EXPECT_EQ(read_text(*m, c.text), 1);
    const std::string log = cap.joined();
    if (c.message > 0) {
      // The leading underscore and the E> after the number tie the match to an error message's
      // label, so the same digits elsewhere in the log do not count.
      EXPECT_NE(log.find("_" + std::to_string(c.message) + "E>"), std::string::npos) << log;
    }
    const size_t at = log.find("308E> Restraint file ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(", line " + std::string(8 - std::to_string(c.line).size(), ' ') + std::to_string(c.line) + ":",
                       at),
              std::string::npos)
        << log;
    EXPECT_EQ(write_text(*m), before);
    // The file text shows picked restraints, so the counts are checked apart from it.
    EXPECT_EQ(rsr.ncsr, 1);
    EXPECT_EQ(rsr.nselcsr, 1);
    EXPECT_EQ(m->psd.npsd, 0);
    EXPECT_EQ(m->rigid, nullptr);
  }
}

// A file's pseudo atoms are appended after those of the model; its records
// that name them by the numbers of its P lines follow them there.
TEST_F(FileTest, RecordsFollowTheFilesOwnPseudoAtoms) {
  auto& rsr = m->rsr;
  // The atoms of restraint i: iatm gives the 1-based start in indatm, and the fifth header word
  // gives how many there are.
  auto atoms_of = [&](int i) {
    const int32_t* a = rsr.indatm.data() + (rsr.iatm(i) - 1);
    return std::vector<int>(a, a + rsr.itcsr(rsr.ispec(i) + 4));
  };
  ASSERT_EQ(read_text(*m, "P 51 1 2 1 2 3\nR 3 1 1 1 2 2 1  1 51  1.0 0.1\n"), 0);
  // This file calls its pseudo atom 51, a number the model has already given to the first file's.
  // Its R, E and S lines all come before the P line, so they can be settled only after that line
  // is known.
  const std::string second = "R 3 1 1 1 2 2 1  2 51  2.0 0.2\nE 51 3\nS 1 51 4 1.0\nP 51 2 2 7 8\n";
  ASSERT_EQ(read_text(*m, second), 0);
  ASSERT_EQ(m->psd.npsd, 2);
  EXPECT_EQ(m->psd.iatpsd(2), 52);
  EXPECT_EQ(m->psd.ipstyp(2), 2);
  // The restraint read earlier must stay on the old 51; only the records of the new file move to
  // 52.
  EXPECT_EQ(atoms_of(1), (std::vector<int>{1, 51}));
  EXPECT_EQ(atoms_of(2), (std::vector<int>{2, 52}));
  EXPECT_EQ(rsr.iexcl(1, 1), 3);
  // The line says 51 3. With 51 renumbered to 52 and the smaller atom first, the stored pair is 3,
  // 52.
  EXPECT_EQ(rsr.iexcl(2, 1), 52);
  EXPECT_EQ(m->sym.iatsym1(1), 52);
  // P lines in another order: each record keeps the pseudo atom its line names.
  ASSERT_EQ(read_text(*m, "P 54 3 1 9\nP 53 4 1 10\nR 3 1 1 1 2 2 1  53 54  3.0 0.3\n"), 0);
  // P lines are appended in file order: the file's 54 becomes 53 and its 53 becomes 54. The
  // restraint on 53 54 therefore ends on 54, 53, where keeping the numbers as written would swap
  // its two atoms.
  EXPECT_EQ(atoms_of(3), (std::vector<int>{54, 53}));
  EXPECT_EQ(m->psd.ipstyp(3), 3);
  // Written and read into a fresh model: the same file.
  const std::string text = write_text(*m);
  // The fresh model needs the same 50 atoms, so that pseudo atoms 51 to 54 of the file get the
  // same numbers again.
  kortest::ModelHolder again;
  std::vector<kortest::test_residue> res;
  for (int r = 1; r <= 10; ++r) res.push_back({std::to_string(r), {"N", "CA", "C", "O", "CB"}});
  kortest::build_model(*again, res);
  ASSERT_EQ(read_text(*again, text), 0);
  EXPECT_EQ(write_text(*again), text);
}

TEST_F(FileTest, UserFilesAreRefused) {
  kortest::LogCapture cap;
  // The line after the first is a valid restraint, so the refusal comes from the USER line alone.
  EXPECT_EQ(read_text(*m, "USER restraints\nR 3 1 1 1 2 2 1  1 2  1.0 0.1\n"), 1);
  EXPECT_NE(cap.joined().find("rdcsrs__703E>"), std::string::npos);
  EXPECT_EQ(m->rsr.ncsr, 0);
}

TEST_F(FileTest, OnlyAVersionLineAddsNothing) {
  kortest::LogSwitches switches;
  kor_log_set(1, 1);
  kortest::LogCapture cap;
  EXPECT_EQ(read_text(*m, "KORVANEL5 VERSION: KORVANEL FORMAT\n"), 0);
  const std::string log = cap.joined();
  const size_t first = log.find("rdcsr2__307_> Read from the restraint file:        0 restraints,        0");
  ASSERT_NE(first, std::string::npos) << log;
  // read_text runs the reader twice, once to count and once to fill, so the message is looked for
  // a second time behind the first.
  EXPECT_NE(log.find("rdcsr2__307_>", first + 1), std::string::npos);
  EXPECT_EQ(m->rsr.ncsr, 0);
}

// A hand-made set on a real structure, with every kind of record: written,
// read into a fresh model, written again: the same file.
TEST(RestraintFileRoundTrip, EveryKindOfRecordOnARealStructure) {
  kortest::RestraintTables tables(10, 12, 30);
  kortest::ModelHolder m;
  kortest::load_pdb(*m, kortest::data_dir() + "/1znf.pdb");
  // Records below name atoms above 100, so a structure that is too small stops the test here.
  ASSERT_GT(m->cd.natm, 100);
  const int natm = m->cd.natm;
  auto& rsr = m->rsr;
  // Bonds from consecutive atoms' distances, with ordinary and tiny widths.
  for (int a = 1; a < 40; ++a) {
    const int at[2] = {a, a + 1};
    const float dx = m->cd.x(a) - m->cd.x(a + 1), dy = m->cd.y(a) - m->cd.y(a + 1), dz = m->cd.z(a) - m->cd.z(a + 1);
    // Atoms 7, 14, 21, 28 and 35 get a width of 2.5e-6, which four decimals would write as zero;
    // the other 34 of the 39 bonds get an ordinary one.
    const float p[2] = {std::sqrt(dx * dx + dy * dy + dz * dz), a % 7 == 0 ? 2.5e-6f : 0.05f};
    addone(rsr, at, 2, p, 2, 3, 1, 1, 1);
  }
  const int d4[4] = {5, 6, 7, 8};
  // Three weights, three means and three standard deviations, for a modality of 3.
  const float mg[9] = {0.2f, 0.5f, 0.3f, -1.1f, 0.9f, 2.8f, 0.3f, 0.25f, 0.4f};
  addone(rsr, d4, 4, mg, 9, 4, 3, 3, 14);
  const int d8[8] = {1, 2, 3, 4, 2, 3, 4, 5};
  const float bn[12] = {0.6f, 0.4f, -1.2f, 2.1f, -1.0f, 2.3f, 0.3f, 0.4f, 0.35f, 0.45f, 0.1f, -0.2f};
  addone(rsr, d8, 8, bn, 12, 9, 2, 3, 25);
  const float sp[10] = {1.0f, 2.0f, 3.5f, 0.5f, -0.5f, 0.25f, 4.0f, 3.0f, 2.0f, 1.0f};
  std::vector<float> spl(sp, sp + 10);
  spl.resize(14, 0.0f);
  // The atom count is 2, so just the first two entries of d4 are used.
  addone(rsr, d4, 2, spl.data(), 14, 10, 4, 1, 9);
  // A spline in memory carries its derived values.
  spline_restraints_module::tospl(rsr.pcsr.data() + rsr.ipcsr(rsr.ncsr) - 1, 14,
                                  rsr.itcsr.data() + rsr.ispec(rsr.ncsr) - 1, 7);
  // One unpicked restraint, which the file does not keep.
  const int gone[2] = {9, 10};
  // Two atoms and the first two values of mg; the values do not matter, since this restraint is to
  // be left out of the file.
  addone(rsr, gone, 2, mg, 2, 3, 1, 1, 1);
  // Picked restraints are listed in the order they were added, so shortening the list by one drops
  // the restraint just added. It stays in the set, and the restraint on a pseudo atom added
  // further down takes its place in the list.
  rsr.nselcsr -= 1;
  rsr.nexcl = 3;
  alloc_routines::amaxrestraints(rsr);
  // The last pair names the first pseudo atom, natm + 1, so pseudo atom numbers are tested in
  // excluded pairs too.
  const int pairs[3][2] = {{1, 9}, {12, 30}, {40, natm + 1}};
  for (int k = 1; k <= 3; ++k) {
    rsr.iexcl(1, k) = pairs[k - 1][0];
    rsr.iexcl(2, k) = pairs[k - 1][1];
  }
  auto& psd = m->psd;
  psd.npsd = 2;
  psd.nindpsd = 5;
  alloc_routines::amaxpseudo_atoms(psd);
  const int def[5] = {1, 2, 3, 20, 21};
  for (int k = 1; k <= 5; ++k) psd.indpsd(k) = def[k - 1];
  psd.iatpsd(1) = natm + 1;
  psd.ipstyp(1) = 1;
  psd.npsdef(1) = 3;
  psd.ipsd(1) = 1;
  psd.iatpsd(2) = natm + 2;
  psd.ipstyp(2) = 3;
  psd.npsdef(2) = 2;
  // The first pseudo atom uses places 1 to 3 of indpsd, so the second starts at 4.
  psd.ipsd(2) = 4;
  const int onpsd[2] = {natm + 1, 30};
  const float onp[2] = {4.5f, 0.3f};
  addone(rsr, onpsd, 2, onp, 2, 3, 1, 1, 9);
  int ierr = 0;
  const int s1[3] = {1, 2, 3}, s2[3] = {101, 102, 103}, flags[2] = {0, 0};
  define_symmetry_module::define_symmetry(3, 3, m->sym, s1, s2, flags, 0.75f, ierr);
  const int keep[2] = {1, 0};
  define_symmetry_module::define_symmetry(2, 2, m->sym, s1, s2, keep, 1.0e-6f, ierr);
  for (int k = 0; k < 2; ++k) {
    auto* b = rigid_body_routines::append_rigid_body(m->rigid);
    b->natmbody = 3;
    memory_array::alloc1int(b->indatm, 1, 3, false, "t", "i");
    for (int j = 1; j <= 3; ++j) b->indatm(j) = 50 + 10 * k + j;
    // The second scale is too small for the five decimals of the ordinary B line, so it tests that
    // scales survive as exactly as parameters do.
    rigid_body_routines::rigid_body_set_scale(*b, k == 0 ? 1.0f : 3.0e-7f);
  }
  rsr.narrays = 1;
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  memory_vector::setdim1realvec(rsr.arrays(1), 3, "t");
  rsr.arrays(1).data(1) = 0.125f;
  rsr.arrays(1).data(2) = 1.0e-7f;
  // Together with the tiny value before it, this puts both ends of the range into one array.
  rsr.arrays(1).data(3) = 123456.78f;

  const std::string first = write_text(*m);
  kortest::ModelHolder back;
  // The same structure gives the same number of atoms, so the pseudo atoms keep the numbers natm +
  // 1 and natm + 2.
  kortest::load_pdb(*back, kortest::data_dir() + "/1znf.pdb");
  ASSERT_EQ(read_text(*back, first), 0);
  EXPECT_EQ(back->rsr.ncsr, rsr.nselcsr);
  EXPECT_EQ(back->psd.npsd, 2);
  const std::string second = write_text(*back);
  EXPECT_EQ(second, first);
  // The values came back exactly, the tiny ones too.
  for (int i = 1; i <= back->rsr.ncsr; ++i) {
    const int q = back->rsr.itcsr(back->rsr.ispec(i) + 5);
    // The file numbers restraints by their place among the picked ones. Behind the unpicked
    // restraint the two numberings differ by one, so the original is found through indcsr.
    const int orig = rsr.indcsr(i);
    // Splines, form 10, are left out of the exact comparison because the file does not carry their
    // derived values.
    for (int k = 0; k < q && back->rsr.itcsr(back->rsr.ispec(i)) != 10; ++k)
      EXPECT_EQ(back->rsr.pcsr(back->rsr.ipcsr(i) + k), rsr.pcsr(rsr.ipcsr(orig) + k)) << i << " " << k;
  }
  // Entry 4 is the first pair of the second segment, as the first segment has three.
  EXPECT_EQ(back->sym.wghsym(4), 1.0e-6f);
  EXPECT_EQ(back->rigid->next->scale, 3.0e-7f);
  EXPECT_EQ(back->rsr.arrays(1).data(2), 1.0e-7f);
}

// The binary form holds the set's arrays as they are in memory.
std::string h5dump(const std::vector<std::string>& args) {
  // Runs h5dump with these arguments and returns what it printed. argv points into the strings of
  // args, which outlive the call, and ends with a null pointer as g_spawn_sync requires.
  std::vector<const char*> argv = {"h5dump"};
  for (auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* err = nullptr;
  // The program is looked up in PATH. The output is allocated by GLib, so it is copied into a
  // string and released with g_free.
  const bool ok = g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                               nullptr, &out, nullptr, &status, &err);
  EXPECT_TRUE(ok) << (err ? err->message : "");
  if (err) g_error_free(err);
  std::string s = out ? out : "";
  g_free(out);
  return s;
}

// The values of a one-dimensional dataset as h5dump prints them.
std::vector<double> dataset(const std::string& file, const std::string& path) {
  const std::string s = h5dump({"-d", path, "-w", "0", file});
  std::vector<double> v;
  const size_t b = s.find("DATA {");
  // A dataset that is not in the file gives an empty result, which the comparisons below then
  // report.
  if (b == std::string::npos) return v;
  // The text "DATA {" is six characters long, so the body runs from b + 6 up to the closing brace.
  std::string body = s.substr(b + 6, s.find('}', b) - b - 6);
  for (char& c : body)
    if (c == ',') c = ' ';
  std::stringstream in(body);
  std::string tok;
  while (in >> tok) {
    const size_t colon = tok.find(':');
    // h5dump puts the index of the first value in front of a row, as in "(0): 1, 3"; that word is
    // skipped, and 1 and 3 are kept.
    if (tok[0] == '(' || colon != std::string::npos) continue;
    v.push_back(std::stod(tok));
  }
  return v;
}

TEST_F(FileTest, BinaryFormAsH5dumpReadsIt) {
  auto& rsr = m->rsr;
  const int a[2] = {1, 7};
  const float g[2] = {3.8f, 0.1f};
  addone(rsr, a, 2, g, 2, 3, 1, 1, 1);
  std::vector<float> spl = {1.0f, 2.0f, 3.5f, 0.5f, 0.0f, 0.0f, 4.0f, 3.0f, 2.0f, 1.0f, 0, 0, 0, 0};
  addone(rsr, a, 2, spl.data(), 14, 10, 4, 1, 9);
  const int b3[2] = {2, 9};
  addone(rsr, b3, 2, g, 2, 3, 1, 1, 1);
  // Picked entries become 1 and 3 while ncsr stays 3. Unlike the text form, the binary file still
  // holds the unpicked restraint; only indcsr tells it apart.
  rsr.indcsr(2) = 3;
  rsr.nselcsr = 2;  // restraint 2 unpicked
  TmpPath f1("a.h5");
  int ierr = 0;
  write_restraints_module::write_restraints(f1.path, *m, "BINARY", ierr);
  ASSERT_EQ(ierr, 0);
  const std::string header = h5dump({"-H", f1.path});
  for (const char* d : {"pcsr", "indatm", "iatm", "ipcsr", "ispec", "indcsr", "itcsr"})
    EXPECT_NE(header.find(std::string("DATASET \"") + d + "\""), std::string::npos) << d;
  // With no excluded pairs and no pseudo atoms, their datasets are left out altogether.
  EXPECT_EQ(header.find("iexcl"), std::string::npos);
  EXPECT_EQ(header.find("iatpsd"), std::string::npos);
  EXPECT_EQ(dataset(f1.path, "/indcsr"), (std::vector<double>{1, 3}));
  // Three restraints of two atoms each start at places 1, 3 and 5.
  EXPECT_EQ(dataset(f1.path, "/iatm"), (std::vector<double>{1, 3, 5}));
  // 2 + 14 + 2 = 18 parameters.
  EXPECT_EQ(dataset(f1.path, "/pcsr").size(), 18u);  // the spline with its derived values
  // Three headers of seven words each.
  EXPECT_EQ(dataset(f1.path, "/itcsr").size(), 21u);
  EXPECT_NEAR(dataset(f1.path, "/pcsr")[0], 3.8, 1e-6);
  rsr.nexcl = 3;
  alloc_routines::amaxrestraints(rsr);
  for (int k = 1; k <= 3; ++k) {
    rsr.iexcl(1, k) = k;
    rsr.iexcl(2, k) = 10 + k;
  }
  auto& psd = m->psd;
  psd.npsd = 1;
  psd.nindpsd = 2;
  alloc_routines::amaxpseudo_atoms(psd);
  psd.iatpsd(1) = 51;
  psd.ipstyp(1) = 2;
  psd.npsdef(1) = 2;
  psd.ipsd(1) = 1;
  psd.indpsd(1) = 4;
  psd.indpsd(2) = 5;
  TmpPath f2("b.h5");
  write_restraints_module::write_restraints(f2.path, *m, "BINARY", ierr);
  ASSERT_EQ(ierr, 0);
  // The first index runs fastest in memory, so the two atoms of each pair stand side by side in
  // the dataset.
  EXPECT_EQ(dataset(f2.path, "/iexcl"), (std::vector<double>{1, 11, 2, 12, 3, 13}));
  EXPECT_EQ(dataset(f2.path, "/indpsd"), (std::vector<double>{4, 5}));
  EXPECT_EQ(dataset(f2.path, "/ipstyp"), (std::vector<double>{2}));
  // A set with nothing in it: empty datasets.
  kortest::ModelHolder empty;
  TmpPath f3("c.h5");
  write_restraints_module::write_restraints(f3.path, *empty, "BINARY", ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_NE(h5dump({"-H", f3.path}).find("SIMPLE { ( 0 ) / ( 0 ) }"), std::string::npos);
  // A format word that is not allowed writes nothing.
  kortest::LogCapture cap;
  TmpPath f4("d.h5");
  write_restraints_module::write_restraints(f4.path, *m, "PDB", ierr);
  EXPECT_EQ(ierr, 1);
  // The word is refused before anything is created at the path.
  EXPECT_FALSE(g_file_test(f4.path.c_str(), G_FILE_TEST_EXISTS));
}

// A write that fails part way (the file size limit stands in for a full
// device) returns an error and leaves the file already at the name byte for
// byte, with nothing beside it; the process that met the failure still ends
// cleanly (HDF5 is left holding no file on disk whose close failed).
TEST_F(FileTest, AFailedWriteLeavesTheOldFile) {
  auto& rsr = m->rsr;
  const int a[2] = {1, 7};
  const float g[2] = {3.8f, 0.1f};
  addone(rsr, a, 2, g, 2, 3, 1, 1, 1);
  for (const char* format : {"TEXT", "BINARY"}) {
    kortest::ScratchDir d;
    // Starts at -1 so that the check for 0 passes only if the writer sets the flag itself.
    int ierr = -1;
    write_restraints_module::write_restraints(d / "keep", *m, format, ierr);
    ASSERT_EQ(ierr, 0) << format;
    const std::string before = kortest::read_file(d / "keep");
    kortest::ModelHolder big;
    std::vector<kortest::test_residue> res;
    for (int r = 1; r <= 10; ++r) res.push_back({std::to_string(r), {"N", "CA", "C", "O", "CB"}});
    kortest::build_model(*big, res);
    for (int k = 0; k < 4000; ++k) {
      // The two atoms never coincide: their numbers would be equal only if 6k + 3 were a multiple
      // of 50, and it is odd.
      const int b[2] = {1 + k % 50, 1 + (k * 7 + 3) % 50};
      const float p[2] = {3.0f + 0.001f * static_cast<float>(k), 0.1f};
      addone(big->rsr, b, 2, p, 2, 3, 1, 1, 1);
    }
    // Written once without a limit to learn the full size, from which the limit for the failing
    // write is taken.
    write_restraints_module::write_restraints(d / "big", *big, format, ierr);
    ASSERT_EQ(ierr, 0) << format;
    const auto size = std::filesystem::file_size(d / "big");
    // The limit is half the size of the big file. The old file has to be smaller than that, and
    // the big one cannot fit.
    ASSERT_LT(before.size(), size / 2) << format;
    // The limited write runs in a child process, so the size limit does not reach the rest of the
    // tests. Exit code 2 means the limit could not be set, 3 that the write did not return error
    // 1.
    EXPECT_EXIT(([&] {
                  int e = 0;
                  {
                    kortest::LogCapture cap;
                    // The inner block ends the limit and the log capture before std::exit, which
                    // does not run the destructors of local objects.
                    kortest::FileSizeLimit limit(size / 2);
                    if (!limit.set()) std::exit(2);
                    write_restraints_module::write_restraints(d / "keep", *big, format, e);
                  }
                  std::exit(e == 1 ? 0 : 3);
                }()),
                ::testing::ExitedWithCode(0), "")
        << format;
    // Compared inside EXPECT_TRUE so that a difference does not print the contents of a binary
    // file.
    EXPECT_TRUE(kortest::read_file(d / "keep") == before) << format << ": the file at the name changed";
    // The directory may hold just the two named files, so a partly written file left under another
    // name fails here.
    EXPECT_EQ(d.entries(), (std::vector<std::string>{"big", "keep"})) << format;
  }
}

}  // namespace
