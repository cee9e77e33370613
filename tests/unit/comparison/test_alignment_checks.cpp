// Alignment checks against template structures and the structure
// description, on a trypsin (1KIG_H): an over-long CA step that an
// alignment asks for, templates misaligned by one residue, a chain break
// where a residue was taken out, and the disulfide bridges that gemmi finds
// (tests/data/comparison/ssbonds.txt, tests/tools/make_comparison_refs.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/alignment/append_sequence_module.h"
#include "commands/alignment/sequence_to_ali_module.h"
#include "commands/comparison/check_alignment_module.h"
#include "commands/comparison/describe_module.h"
#include "edit_fixtures.h"
#include "file_support.h"
#include "installed_libraries.h"
#include "memory/memory_alignment.h"
#include "routines/comparison/compare_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"

namespace {

using memory_alignment::alignment;
using memory_model::model;

// Residue number pairs of the disulfides that gemmi finds, by file.
std::map<std::string, std::vector<std::string>> reference_ssbonds() {
  std::map<std::string, std::vector<std::string>> refs;
  std::ifstream in(kortest::data_dir() + "/comparison/ssbonds.txt");
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream s(line);
    std::string name, pair;
    s >> name;
    auto& v = refs[name];
    v.clear();
    while (s >> pair) v.push_back(pair);
  }
  return refs;
}

std::string trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? "" : std::string(kor::trim_right(s.substr(b)));
}

// The rows of the describe report's disulfide table: "NUM1-NUM2".
std::vector<std::string> ssbond_rows(const kortest::LogCapture& log) {
  std::vector<std::string> rows;
  bool in = false;
  for (const std::string& l : log.lines()) {
    if (l.find(">> CYS--CYS disulfides") != std::string::npos) in = true;
    if (l.find(">> Omega deviations") != std::string::npos) in = false;
    if (in && l.size() >= 42 && l.compare(28, 4, " -- ") == 0)
      rows.push_back(trimmed(l.substr(18, 5)) + "-" + trimmed(l.substr(37, 5)));
  }
  return rows;
}

struct Checks : ::testing::Test {
  kortest::InstalledLibraries libs;
  kortest::OwnedModel mdl;
  alignment* aln = memory_alignment::new_alignment();
  io_data io{};
  std::string file = kortest::data_dir() + "/1KIG_H.pdb.gz";
  void SetUp() override {
    ASSERT_EQ(libs.ierr, 0);
    ASSERT_EQ(kortest::read_protein(*mdl, *libs, file), 0);
  }
  void TearDown() override { memory_alignment::free_alignment(aln); }
  // The model as an entry whose structure is its coordinates (read from
  // path).
  void add_model(const model& m, const std::string& code, const std::string& path) {
    kortest::LogCapture quiet;
    sequence_to_ali_module::sequence_to_ali(*aln, m.seq, m.cd, path, code, *libs);
  }
  std::string sequence(const model& m) {
    std::string s;
    for (int r = 1; r <= m.seq.nres; ++r) s += atom_residue_routines::int2chr(m.seq.irestyp(r), *libs);
    return s;
  }
  float ca_distance(const model& m, int r1, int r2) const {
    const int a = atom_residue_routines::indxatm("CA", r1, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
    const int b = atom_residue_routines::indxatm("CA", r2, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
    return std::hypot(m.cd.x(a) - m.cd.x(b), m.cd.y(a) - m.cd.y(b), m.cd.z(a) - m.cd.z(b));
  }
};

}  // namespace

// A target that lacks residue 50 of its template, aligned with a gap there,
// asks for the CA(49)-CA(51) step; every other row is a step that the
// template itself takes across a gap in its chain.
TEST_F(Checks, SequenceStructureCheckFindsTheOverLongStep) {
  add_model(*mdl, "tmpl", file);
  std::string target = sequence(*mdl);
  target[49] = '-';
  int ierr = 1;
  append_sequence_module::append_sequence(*aln, target, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  const float cutoff = 4.2f;
  int natural = 0;
  for (int r = 1; r < mdl->seq.nres; ++r) natural += ca_distance(*mdl, r, r + 1) > cutoff && r != 49 && r != 50;
  kortest::NotesOn notes;
  kortest::LogCapture log;
  int count = -1;
  check_alignment_module::check_alignment_seqstruc(*aln, io, *libs, cutoff, count, ierr);
  ASSERT_EQ(ierr, 0) << log.joined();
  EXPECT_EQ(count, natural + 1);
  const std::string text = log.joined();
  char row[64];
  std::snprintf(row, sizeof row, "%7d %5d", 49, 1);
  const size_t at = text.find(row);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NEAR(std::stof(text.substr(at + 38, 8)), ca_distance(*mdl, 49, 51), 1e-3);
  EXPECT_NE(text.find("END OF TABLE"), std::string::npos);
}

// Two copies of the template, the second aligned one residue late over its
// last ten residues: after the superposition exactly those positions have
// CA pairs farther apart than the cut-off.
TEST_F(Checks, StructureCheckFindsTemplatesOutOfRegister) {
  add_model(*mdl, "t1", file);
  add_model(*mdl, "t2", file);
  add_model(*mdl, "target", file);
  const int n = mdl->seq.nres, shift_from = n - 10;
  aln->maxaln = n + 1;
  alloc_routines::amaxalignment(*aln);
  aln->naln = n + 1;
  for (int j = 1; j <= 3; ++j) aln->ialn(n + 1, j) = 0;
  for (int p = n + 1; p > shift_from; --p) aln->ialn(p, 2) = aln->ialn(p - 1, 2);
  aln->ialn(shift_from, 2) = 0;
  compare_routines::rstaln(*aln, *libs);
  kortest::LogCapture log;
  int count = -1, ierr = 1;
  check_alignment_module::check_alignment_structures(*aln, io, *libs, 2.0f, count, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(count, n - shift_from);  // positions shift_from+1 .. n
  for (int p = shift_from + 1; p <= n; ++p) {
    char row[32];
    std::snprintf(row, sizeof row, "\n%7d %5d %5d", p, 1, 2);
    EXPECT_NE(("\n" + log.joined()).find(row), std::string::npos) << p;
  }
}

// With residue 120 taken out of the file, the description reports the
// break between CA 119 and CA 121 with three residues of context on each
// side; the disulfides are those gemmi finds.
TEST_F(Checks, DescriptionFindsTheBreakAndTheDisulfides) {
  const auto refs = reference_ssbonds();
  ASSERT_TRUE(refs.count("1KIG_H"));
  const std::string gone(mdl->cd.resnum(120));
  kortest::ScratchDir dir;
  const std::string cut = dir / "cut.pdb";
  {
    std::ofstream out(cut);
    kor_file* fh = kor_file_open(file.c_str(), "r");
    ASSERT_NE(fh, nullptr);
    for (GString* line = g_string_new(""); ; ) {
      int ierr = 0;
      bool eof = false;
      file_routines::dstr_readdataline(fh, line, eof, ierr);
      if (eof || ierr != 0) {
        g_string_free(line, TRUE);
        break;
      }
      const std::string l(line->str);
      if (l.starts_with("ATOM") && l.size() > 27 && l.substr(22, 5) == gone) continue;
      out << l << "\n";
    }
    int cerr = 0;
    kor_file_close(fh, &cerr);
  }
  kortest::OwnedModel cut_model;
  ASSERT_EQ(kortest::read_protein(*cut_model, *libs, cut), 0);
  ASSERT_EQ(cut_model->seq.nres, mdl->seq.nres - 1);
  add_model(*cut_model, "cut", cut);
  kortest::LogCapture log;
  int ierr = 1;
  describe_module::describe(*aln, io, *libs, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(ssbond_rows(log), refs.at("1KIG_H"));
  const std::vector<std::string>& lines = log.lines();
  size_t k = 0;
  while (k < lines.size() && lines[k].find("Break [A]:") == std::string::npos) ++k;
  ASSERT_LT(k, lines.size()) << log.joined();
  EXPECT_NEAR(std::stof(lines[k].substr(lines[k].find(':') + 1)), ca_distance(*mdl, 119, 121), 0.01);
  int marked = 0, context = 0;
  for (size_t j = k + 1; j < lines.size() && lines[j].size() > 10 && lines[j].find("Break") == std::string::npos &&
                         lines[j].find(">>") == std::string::npos;
       ++j) {
    ++context;
    marked += lines[j].back() == '<';
  }
  EXPECT_EQ(context, 7);
  EXPECT_EQ(marked, 2);
}

// Every trypsin chain of the shared data: the description lists the
// disulfide bridges that gemmi finds.
TEST_F(Checks, TrypsinDisulfidesOfTheSharedData) {
  const std::string shared = kortest::shared_data_dir();
  if (shared.empty()) GTEST_SKIP() << "shared/data is not beside the project";
  for (const auto& [name, pairs] : reference_ssbonds()) {
    const std::string path = shared + "/structures/trypsins/" + name + ".pdb.gz";
    if (!kortest::exists(path)) continue;
    SCOPED_TRACE(name);
    kortest::OwnedModel m;
    ASSERT_EQ(kortest::read_protein(*m, *libs, path), 0);
    alignment* one = memory_alignment::new_alignment();
    std::swap(one, aln);
    add_model(*m, name, path);
    kortest::LogCapture log;
    int ierr = 1;
    describe_module::describe(*aln, io, *libs, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ssbond_rows(log), pairs);
    std::swap(one, aln);
    memory_alignment::free_alignment(one);
  }
}
