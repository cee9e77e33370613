// The per-model data files through the shared library: which OUTPUT words
// write which files, and what each leaves in the B-factor column (read back
// from a PDB file written afterwards).
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

bool exists(const std::string& p) { return g_file_test(p.c_str(), G_FILE_TEST_EXISTS); }

struct E2eModelData : e2e::ModelTest {
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("model_data"));
    static_cast<energy_data*>(edat)->radii_factor = 1.0f;
    ASSERT_EQ(read_model(e2e::test_data("1KIG_H.pdb.gz")), 0) << slot_text();
  }
  // The OUTPUT words for root tmp/m (with trailing blanks, which the file
  // names lose); the flag.
  int write_data(const char* output, int column = 1, const char* root_name = "m  ") {
    int ierr = 1;
    const std::string root = tmp + "/" + root_name;
    const std::string hbonds = std::string(KOR_SOURCE_DIR) + "/korlib/dnr_accpt.lib";
    kor_model_write_data(mdl, edat, libs, 2, 6.0f, column, output, root.c_str(), 1.4f, 0.1f, hbonds.c_str(), &ierr);
    return ierr;
  }
  // The B-factor column of every atom of the model, from a PDB file.
  std::vector<std::string> bfactors() {
    const std::string out = tmp + "/b.pdb";
    EXPECT_EQ(e2e::write_model(mdl, libs, out, "PDB", 1), 0);
    std::ifstream in(out);
    std::vector<std::string> b;
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, 4, "ATOM") == 0 || l.compare(0, 6, "HETATM") == 0) b.push_back(l.substr(60, 6));
    g_remove(out.c_str());
    return b;
  }
  std::vector<std::string> files() {
    std::vector<std::string> f;
    GDir* d = g_dir_open(tmp.c_str(), 0, nullptr);
    while (const char* n = g_dir_read_name(d)) f.push_back(n);
    g_dir_close(d);
    std::sort(f.begin(), f.end());
    return f;
  }
};

}  // namespace

TEST_F(E2eModelData, FilesAndBFactorsOfEachKind) {
  const std::vector<std::string> original = bfactors();
  ASSERT_FALSE(original.empty());
  // ATOMIC_SOL alone: nothing.
  ASSERT_EQ(write_data("ATOMIC_SOL"), 0) << slot_text();
  EXPECT_TRUE(files().empty());
  EXPECT_EQ(bfactors(), original);
  // HBONDS alone: its file, the B-factors as they were.
  ASSERT_EQ(write_data("HBONDS"), 0) << slot_text();
  EXPECT_EQ(files(), std::vector<std::string>{"m.hbnds"});
  EXPECT_EQ(bfactors(), original);
  // CRV: no file; the first three residues' curvature is 40 degrees.
  ASSERT_EQ(write_data("CRV"), 0) << slot_text();
  EXPECT_EQ(files().size(), 1u);
  EXPECT_EQ(bfactors()[0], "  4.00");
  // PSA and NGH: three files; the neighbour counts win.
  ASSERT_EQ(write_data("psa ngh"), 0) << slot_text();
  EXPECT_EQ(files(), (std::vector<std::string>{"m.hbnds", "m.ngh", "m.psa", "m.sol"}));
  const std::vector<std::string> ngh = bfactors();
  ASSERT_EQ(write_data("NGH"), 0);
  EXPECT_EQ(bfactors(), ngh);
  EXPECT_EQ(ngh[0].substr(4), "00");  // whole numbers
  // The column of the accessibility values is held in 1..10; ATOMIC_SOL
  // takes the atoms' own values.
  ASSERT_EQ(write_data("PSA", 0), 0);
  const std::vector<std::string> first = bfactors();
  ASSERT_EQ(write_data("PSA", 1), 0);
  EXPECT_EQ(bfactors(), first);
  ASSERT_EQ(write_data("PSA", 25), 0);
  const std::vector<std::string> last = bfactors();
  ASSERT_EQ(write_data("PSA", 10), 0);
  EXPECT_EQ(bfactors(), last);
  EXPECT_NE(first, last);
  ASSERT_EQ(write_data("PSA ATOMIC_SOL"), 0);
  EXPECT_NE(bfactors(), first);
  // Dihedral angles come after the accessibility; a column beyond the
  // angle types takes the last type.
  ASSERT_EQ(write_data("DIH", 99), 0);
  const std::vector<std::string> dih = bfactors();
  ASSERT_EQ(write_data("DIH PSA", 99), 0);
  EXPECT_EQ(bfactors(), dih);
  ASSERT_EQ(write_data("SSM"), 0) << slot_text();
  EXPECT_TRUE(exists(tmp + "/m.ssm"));
  EXPECT_TRUE(exists(tmp + "/m.dih"));
}

TEST_F(E2eModelData, RefusedCalls) {
  EXPECT_EQ(write_data("XYZ"), 1);
  EXPECT_EQ(write_data(""), 1);
  EXPECT_EQ(write_data(nullptr), 1);
  EXPECT_TRUE(files().empty());
  void* empty = kor_model_new(nullptr);
  std::swap(empty, mdl);
  EXPECT_EQ(write_data("PSA"), 1);
  EXPECT_NE(slot_text().find("no atoms"), std::string::npos);
  std::swap(empty, mdl);
  kor_model_free(empty);
  // A file that cannot be written ends the call; files before it stay.
  EXPECT_NE(write_data("NGH", 1, "no_such_dir/m"), 0);
}

// A probe radius or integration step that is not a finite number or is
// negative, or a radii factor that makes no finite radius or a negative one,
// gives no accessibility: the call fails and the files of an earlier call stay
// as they were, B-factors too (they were written as NaN areas, areas of a
// negative probe or of spheres of negative radius, and the call read as good).
TEST_F(E2eModelData, AccessibilitySettingsOutOfRangeRefused) {
  const std::vector<std::string> original = bfactors();
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  auto* ed = static_cast<energy_data*>(edat);
  const struct {
    float probe, step, radii_factor;
    const char* message;
  } cases[] = {{nan, 0.1f, 1.0f, "probe radius must be a finite number"},
               {inf, 0.1f, 1.0f, "probe radius must be a finite number"},
               {1.4f, nan, 1.0f, "step must be a finite number"},
               {1.4f, -inf, 1.0f, "step must be a finite number"},
               {-1.0f, 0.1f, 1.0f, "probe radius of the accessibility must not be negative"},
               {1.4f, -0.1f, 1.0f, "step of the accessibility must not be negative"},
               {1.4f, 0.1f, nan, "scaled radius"},
               {1.4f, 0.1f, inf, "scaled radius"},
               {1.4f, 0.1f, -1.0f, "radius of atom 1 of the accessibility must not be negative"}};
  for (const auto& c : cases) {
    ed->radii_factor = c.radii_factor;
    for (const char* ext : {".psa", ".sol"}) std::ofstream(tmp + "/m" + ext) << "earlier\n";
    int ierr = 0;
    const std::string root = tmp + "/m";
    kor_model_write_data(mdl, edat, libs, 2, 6.0f, 1, "PSA", root.c_str(), c.probe, c.step, "", &ierr);
    EXPECT_EQ(ierr, 1) << c.probe << " " << c.step;
    EXPECT_NE(slot_text().find(c.message), std::string::npos) << slot_text();
    for (const char* ext : {".psa", ".sol"}) {
      std::ifstream in(tmp + "/m" + ext);
      std::string line;
      std::getline(in, line);
      EXPECT_EQ(line, "earlier") << ext << " " << c.probe << " " << c.step;
    }
    EXPECT_EQ(bfactors(), original);
  }
  // 0 takes the default probe (1.4) and step (0.05).
  ed->radii_factor = 1.0f;
  int ierr = 1;
  kor_model_write_data(mdl, edat, libs, 2, 6.0f, 1, "PSA", (tmp + "/m").c_str(), 0.0f, 0.0f, "", &ierr);
  EXPECT_EQ(ierr, 0) << slot_text();
}
