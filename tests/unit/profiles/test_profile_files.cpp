// The text and binary profile files: round trips, the fixed columns of the
// text form, the refusals of sizes no file can hold, and the dispatch on
// the format words.
#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/profiles/read_profile_module.h"
#include "commands/profiles/write_profile_module.h"
#include "exported/dstr.h"
#include "file_support.h"
#include "profile_fixtures.h"
#include "test_support.h"

using kortest::LogCapture;
using kortest::OwnedProfile;

namespace {

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> v;
  for (std::string l; std::getline(in, l);) v.push_back(l);
  return v;
}

void fill_members(memory_profile::profile& p) {
  const double ev[3] = {429.6, 0.9207, 1.0e-120};
  for (int i = 1; i <= p.nseq; ++i) {
    p.iter(i) = i;
    p.nres(i) = 100 + i;
    p.i1res(i) = 1;
    p.i2res(i) = 7;
    p.j1res(i) = 3;
    p.j2res(i) = 9;
    p.neqv(i) = 5 + i;
    p.fid(i) = 37.4f + static_cast<float>(i);
    p.evalue(i) = ev[(i - 1) % 3];
  }
  p.prottyp(2).assign("X");
  p.n_prof_iterations = 3;
  p.gap_penalties_1d[0] = -500.0f;
  p.gap_penalties_1d[1] = -50.0f;
  p.matrix_offset = -450.0f;
  cstring_assign(p.rr_file, "blosum.sim.mat");
}

// A member line: its fields in the fixed columns, then the residues.
std::string member_line(int i, const std::string& code, const std::string& residues) {
  std::string s = std::to_string(i);
  s = std::string(5 - s.size(), ' ') + s + " " + code + std::string(40 - code.size(), ' ') + " S ";
  for (int k = 0; k < 7; ++k) s += "    0 ";
  return s + "   0.    0.0     " + residues;
}

}  // namespace

TEST(ProfileTextFile, ColumnsAndRoundTrip) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"ACDEF-GH", "AC-EWWGH", "SCDKF--H"}, *libs);
  fill_members(*p);
  kortest::ScratchDir d;
  int ierr = -1;
  write_profile_module::write_profile(d / "p.prf", *p, "text", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  const std::vector<std::string> l = lines_of(d / "p.prf");
  ASSERT_EQ(l.size(), 9u);
  EXPECT_EQ(l[0], "# Number of sequences:      3");
  EXPECT_EQ(l[1], "# Length of profile  :      8");
  EXPECT_EQ(l[2], "# N_PROF_ITERATIONS  :      3");
  EXPECT_EQ(l[3], "# GAP_PENALTIES_1D   :   -500.0   -50.0");
  EXPECT_EQ(l[4], "# MATRIX_OFFSET      : -450.0");
  EXPECT_EQ(l[5], "# RR_FILE            : blosum.sim.mat");
  EXPECT_EQ(l[6].size(), 108u + 8u);
  EXPECT_EQ(l[6].substr(0, 48), "    1 m1                                       S");
  EXPECT_EQ(l[6].substr(49, 42), "    1   101     1     7     3     9     6 ");
  // The E-value column (g10.2) as a compiled Fortran program writes it.
  EXPECT_EQ(l[6].substr(91, 17), "  38.   0.43E+03 ");
  EXPECT_EQ(l[7].substr(91, 17), "  39.   0.92     ");
  EXPECT_EQ(l[8].substr(91, 17), "  40.   0.10-119 ");
  EXPECT_EQ(l[7].substr(47, 1), "X");
  EXPECT_EQ(l[7].substr(108), "AC-EWWGH");

  OwnedProfile q;
  q->n_prof_iterations = 11;
  cstring_assign(q->rr_file, "kept");
  read_profile_module::read_profile((d / "p.prf").c_str(), *q, "TXT", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(q->nseq, 3);
  EXPECT_EQ(q->naln, 8);
  EXPECT_EQ(q->n_prof_iterations, 11) << "the text form's header values are not read";
  EXPECT_STREQ(q->rr_file, "kept");
  EXPECT_STREQ(q->filename, (d / "p.prf").c_str());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.row(i, *libs), p.row(i, *libs));
    EXPECT_EQ(q->code(i).trimmed(), p->code(i).trimmed());
    EXPECT_EQ(q->neqv(i), p->neqv(i));
    EXPECT_EQ(q->j2res(i), 9);
    EXPECT_EQ(q->iprofile(i), 0);
    EXPECT_FLOAT_EQ(q->fid(i), std::round(p->fid(i)));
  }
  EXPECT_DOUBLE_EQ(q->evalue(1), 430.0);
  EXPECT_DOUBLE_EQ(q->evalue(2), 0.92);
  EXPECT_DOUBLE_EQ(q->evalue(3), 1.0e-120);
}

TEST(ProfileTextFile, EmptyProfilesCommentsAndShortLines) {
  kortest::ResidueTypes libs;
  kortest::ScratchDir d;
  OwnedProfile none({}, *libs);
  none->naln = 5;
  int ierr = -1;
  write_profile_module::write_profile_text(d / "e.prf", *none, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(lines_of(d / "e.prf").size(), 6u);
  OwnedProfile back;
  read_profile_module::read_profile((d / "e.prf").c_str(), *back, "", *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(back->nseq, 0);
  EXPECT_EQ(back->naln, 5);
  // "#" lines between members are skipped; a short line reads blanks.
  std::string text = "# Number of sequences:      2\n# Length of profile  :      3\n# x\n";
  text += member_line(1, "a", "ACD") + "\n# between\n" + member_line(2, "b", "A") + "\n";
  kortest::TempFile f(text);
  LogCapture cap;
  read_profile_module::read_profile(f.path().c_str(), *back, "text", *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(back.row(1, *libs), "ACD");
  EXPECT_EQ(back->sprofile(2, 2), atom_residue_routines::ichr2int(' ', *libs));
}

TEST(ProfileTextFile, RefusesImpossibleSizesAndBadLines) {
  kortest::ResidueTypes libs;
  const char* cases[] = {
      "# Number of sequences:     -1\n# Length of profile  :      3\n",
      "# Number of sequences: 999999\n# Length of profile  :      3\n",
      "# Number of sequences:      1\n# Length of profile  : 99999999\n",
      "# Number of sequences:      0\n# Length of profile  : 999999999\n",
      "# Number of sequences:      1\n",
      "# Number of sequences:      x\n# Length of profile  :      3\n",
      "# Number of sequences:      1\n# Length of profile  :      1\n    x bad\n",
  };
  const std::string cut = "# Number of sequences:      2\n# Length of profile  :      1\n" + member_line(1, "a", "A") + "\n";
  std::vector<std::string> all(std::begin(cases), std::end(cases));
  all.push_back(cut);
  for (const std::string& c : all) {
    kortest::TempFile f(c);
    OwnedProfile p;  // every case ends with the flag and no file name
    LogCapture cap;
    int ierr = 0;
    read_profile_module::read_profile(f.path().c_str(), *p, "text", *libs, ierr);
    EXPECT_EQ(ierr, 1) << c;
    EXPECT_EQ(p->filename, nullptr);
  }
}

TEST(ProfileBinaryFile, RoundTripAndShapes) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"ACDEF-GH", "AC-EWWGH", "SCDKF--H"}, *libs);
  fill_members(*p);
  kortest::ScratchDir d;
  int ierr = -1;
  write_profile_module::write_profile(d / "p.h5", *p, "Binary", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  OwnedProfile q;
  cstring_assign(q->rr_file, "kept");
  read_profile_module::read_profile((d / "p.h5").c_str(), *q, "BINARY", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(q->nseq, 3);
  EXPECT_EQ(q->naln, 8);
  EXPECT_EQ(q->n_prof_iterations, 3);
  EXPECT_EQ(q->gap_penalties_1d[0], -500.0f);
  EXPECT_EQ(q->matrix_offset, -450.0f);
  EXPECT_STREQ(q->rr_file, "kept");
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.row(i, *libs), p.row(i, *libs));
    EXPECT_EQ(q->code(i).view(), p->code(i).view());
    EXPECT_EQ(q->prottyp(i).view(), p->prottyp(i).view());
    EXPECT_EQ(q->fid(i), p->fid(i));
    EXPECT_EQ(q->evalue(i), p->evalue(i));
    EXPECT_EQ(q->nres(i), p->nres(i));
  }
  // A compressed name: written through the file layer's compression, read
  // back through its temporary copy.
  write_profile_module::write_profile(d / "p.h5.gz", *p, "BINARY", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kortest::read_file(d / "p.h5.gz").substr(0, 2), "\x1f\x8b");
  OwnedProfile z;
  read_profile_module::read_profile((d / "p.h5.gz").c_str(), *z, "BINARY", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(z.row(3, *libs), p.row(3, *libs));
  // A profile of no members reads back as one.
  OwnedProfile none({}, *libs);
  write_profile_module::write_profile(d / "e.h5", *none, "binary", *libs, ierr);
  ASSERT_EQ(ierr, 0);
  read_profile_module::read_profile((d / "e.h5").c_str(), *q, "binary", *libs, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(q->nseq, 0);
  // Neither word when writing: the option reader refuses it.
  LogCapture cap;
  write_profile_module::write_profile(d / "x.prf", *p, "TXT", *libs, ierr);
  EXPECT_EQ(ierr, 1);
  read_profile_module::read_profile((d / "missing.h5").c_str(), *q, "binary", *libs, ierr);
  EXPECT_EQ(ierr, 1);
}

// A binary profile whose residue dataset is declared but not stored (a
// file cut or damaged, or made by hand) holds no residues: the reader
// refuses it before making room for them, instead of reading the dataset's
// fill value as residues, or taking hundreds of megabytes for a file of a
// few kilobytes.
TEST(ProfileBinaryFile, RefusesResiduesTheFileDoesNotStore) {
  kortest::ResidueTypes libs;
  OwnedProfile p({"ACDEF-GH", "AC-EWWGH", "SCDKF--H"}, *libs);
  fill_members(*p);
  kortest::ScratchDir d;
  const struct {
    const char* name;
    hsize_t positions;
  } cases[] = {{"as_written.h5", 8}, {"wider.h5", hsize_t{1} << 24}};
  for (const auto& c : cases) {
    const std::string path = d / c.name;
    int ierr = -1;
    write_profile_module::write_profile(path, *p, "BINARY", *libs, ierr);
    ASSERT_EQ(ierr, 0);
    // /sequence again, of 3 members x c.positions, with no storage.
    const hid_t f = H5Fopen(path.c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
    ASSERT_GE(f, 0);
    ASSERT_GE(H5Ldelete(f, "/sequence", H5P_DEFAULT), 0);
    const hsize_t dims[2] = {3, c.positions};
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    const hid_t plist = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_alloc_time(plist, H5D_ALLOC_TIME_LATE);
    const signed char fill = 'A';
    H5Pset_fill_value(plist, H5T_NATIVE_SCHAR, &fill);
    const hid_t ds = H5Dcreate2(f, "/sequence", H5T_NATIVE_SCHAR, space, H5P_DEFAULT, plist, H5P_DEFAULT);
    ASSERT_GE(ds, 0);
    H5Dclose(ds);
    H5Pclose(plist);
    H5Sclose(space);
    ASSERT_GE(H5Fclose(f), 0);
    OwnedProfile q;
    LogCapture cap;
    read_profile_module::read_profile(path.c_str(), *q, "BINARY", *libs, ierr);
    EXPECT_EQ(ierr, 1) << c.name;
    EXPECT_EQ(kortest::message_numbers(cap, "read_profile"), std::vector<int>{191}) << cap.joined();
    // The declared size in whole numbers.
    EXPECT_NE(cap.joined().find(" 3 sequences of " + std::to_string(c.positions) + " positions"), std::string::npos)
        << cap.joined();
    EXPECT_EQ(q->nseq, 0) << c.name;
    EXPECT_EQ(q->filename, nullptr);
  }
}

// A write that fails part way (the file size limit stands in for a full
// device) leaves the file already at the name byte for byte, and nothing
// beside it.
TEST(ProfileFiles, AFailedWriteLeavesTheOldFile) {
  kortest::ResidueTypes libs;
  std::vector<std::string> rows(300, std::string(120, 'A'));
  for (size_t i = 0; i < rows.size(); ++i) rows[i][i % 120] = 'W';
  OwnedProfile big(rows, *libs);
  OwnedProfile small({"ACDEF-GH", "AC-EWWGH"}, *libs);
  for (const char* format : {"TEXT", "BINARY"}) {
    kortest::ScratchDir d;
    int ierr = -1;
    write_profile_module::write_profile(d / "big", *big, format, *libs, ierr);
    ASSERT_EQ(ierr, 0) << format;
    const auto size = std::filesystem::file_size(d / "big");
    write_profile_module::write_profile(d / "keep", *small, format, *libs, ierr);
    ASSERT_EQ(ierr, 0) << format;
    const std::string before = kortest::read_file(d / "keep");
    ASSERT_LT(before.size(), size / 2) << format;
    LogCapture cap;
    {
      kortest::FileSizeLimit limit(size / 2);
      ASSERT_TRUE(limit.set());
      write_profile_module::write_profile(d / "keep", *big, format, *libs, ierr);
    }
    EXPECT_EQ(ierr, 1) << format;
    EXPECT_EQ(kortest::read_file(d / "keep"), before) << format;
    EXPECT_EQ(d.entries(), (std::vector<std::string>{"big", "keep"})) << format;
  }
}
