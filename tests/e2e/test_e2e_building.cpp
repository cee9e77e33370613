// Coordinates of a model through the shared library: transfer from a
// template through a self-alignment gives the template's atoms exactly, and
// building by interpolation gives every atom coordinates.
#include <gtest/gtest.h>

#include <glib.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

struct E2eBuilding : e2e::ModelTest {
  void* aln = nullptr;
  std::string data_dir = KOR_TEST_DATA;
  char* dirs[2] = {data_dir.data(), nullptr};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("building"));
    io->atom_files_directory = dirs;
    aln = kor_alignment_new(nullptr);
    ASSERT_EQ(read_model(data_dir + "/1znf.pdb"), 0) << slot_text();
  }
  void TearDown() override {
    if (io) io->atom_files_directory = nullptr;
    kor_alignment_free(aln);
    ModelTest::TearDown();
  }
  // The coordinate columns of the model's atom records.
  std::vector<std::string> xyz() {
    const std::string out = tmp + "/m.pdb";
    EXPECT_EQ(e2e::write_model(mdl, libs, out, "PDB", 1), 0) << slot_text();
    std::vector<std::string> v;
    std::ifstream f(out);
    for (std::string l; std::getline(f, l);)
      if (l.rfind("ATOM", 0) == 0) v.push_back(l.substr(30, 24));
    return v;
  }
  void move_all(float by) {
    int* all = nullptr;
    int n = 0;
    kor_selection_all(mdl, &all, &n);
    const float v[3] = {by, by, by};
    kor_selection_translate(mdl, all, n, v);
    g_free(all);
  }
};

}  // namespace

TEST_F(E2eBuilding, TransferThroughASelfAlignmentGivesTheTemplateExactly) {
  const std::vector<std::string> original = xyz();
  ASSERT_GT(original.size(), 150u);
  const std::string pir = tmp + "/self.pir";
  std::ofstream(pir) << ">P1;1znf\nstructureX:1znf:1:E:25:E::::\nYKCGLCERSFVEKSALSRHQRVHKN*\n\n"
                        ">P1;model\nsequence:model::::::::\nYKCGLCERSFVEKSALSRHQRVHKN*\n";
  int eof = 0, ierr = 1;
  kor_alignment_read(aln, io, libs, "1znf model", 5, 2, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  move_all(3.0f);
  ASSERT_NE(xyz(), original);
  kor_transfer_xyz(mdl, aln, io, libs, 0.0f, nullptr, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(xyz(), original);
  // A template that cannot be read: the transfer fails with the reader's error.
  kor_alignment_free(aln);
  aln = kor_alignment_new(nullptr);
  std::ofstream(pir) << ">P1;nofile\nstructureX:nofile:1:E:25:E::::\nYKCGLCERSFVEKSALSRHQRVHKN*\n\n"
                        ">P1;model\nsequence:model::::::::\nYKCGLCERSFVEKSALSRHQRVHKN*\n";
  kor_alignment_read(aln, io, libs, "nofilemodel ", 6, 2, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  kor_transfer_xyz(mdl, aln, io, libs, 0.0f, "", &ierr);
  EXPECT_NE(ierr, 0);
}

TEST_F(E2eBuilding, InterpolationGivesEveryAtomCoordinates) {
  // No topology library: the model passes the topology check; every atom is
  // wiped and laid out again.
  int ierr = 1;
  kor_model_build(mdl, libs, "3d_interpolation", 1, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  for (const std::string& c : xyz()) EXPECT_EQ(c.find("-999"), std::string::npos) << c;
  kor_model_build(mdl, libs, "NO_SUCH_METHOD", 0, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("BUILD_METHOD"), std::string::npos);
}
