// The PIR and FASTA files the library writes, read by independent readers
// (EMBOSS seqret and Biopython, skipped when missing), and the cytochrome c
// alignment of the test data converted from its Clustal form, read with its
// "X" residues, its entries' structures found through their atom files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alignment_fixtures.h"
#include "exported/dstr.h"
#include "exported/kor_filename.h"
#include "memory/memory_array.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/comparison/compare_routines.h"

using kortest::LogCapture;
using kortest::squeeze;

namespace {

// The records of a FASTA text: code and sequence, lines joined.
std::vector<std::pair<std::string, std::string>> fasta_records(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> v;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (l.empty()) continue;
    if (l[0] == '>') {
      std::string code = l.substr(1);
      code = code.substr(0, code.find(' '));
      v.push_back({code, ""});
    } else if (!v.empty()) {
      v.back().second += l;
    }
  }
  return v;
}

// A Python with Biopython, or empty.
std::string biopython() {
  for (const char* py : {"python3", "/usr/bin/python3"})
    if (kortest::run_tool({py, "-c", "import Bio.SeqIO"}) == 0) return py;
  return "";
}

struct Tools : kortest::AlignmentTest {
  kortest::ScratchDir dir;
  // Entries with gaps, chain breaks, an "X" and a sequence of more than one line.
  void SetUp() override {
    kortest::AlignmentTest::SetUp();
    std::string longer;
    for (int k = 0; k < 160; ++k) longer += "ACDEFGHIKLMNPQRSTVWY"[(k * 7) % 20];
    longer[80] = '/';
    longer[100] = '-';
    rows({{"1abc", "AC-DE/FG-HX" + std::string(150, '-')}, {"2xyz", longer}, {"3qqq", "-" + longer.substr(1)}});
  }
  std::map<std::string, std::string> ours(bool with_breaks) {
    std::map<std::string, std::string> m;
    for (auto& [c, s] : fasta_records(write("FASTA"))) {
      std::string t;
      for (char ch : s)
        if (with_breaks || ch != '/') t += ch;
      m[c] = t;
    }
    return m;
  }
};

TEST_F(Tools, SeqretReadsTheSameSequences) {
  if (kortest::run_tool({"seqret", "-version"}) != 0) GTEST_SKIP() << "EMBOSS seqret is not installed";
  // seqret drops the chain-break letter (it is no residue); all else must agree.
  const auto want = ours(false);
  for (const char* format : {"PIR", "FASTA"}) {
    const std::string in = dir / (std::string("in.") + format), out = dir / "out.fasta";
    kortest::write_file(in, write(format));
    const std::string spec = std::string(format[0] == 'P' ? "pir::" : "fasta::") + in;
    ASSERT_EQ(kortest::run_tool({"seqret", "-sequence", spec, "-outseq", "fasta::" + out, "-auto"}), 0) << format;
    std::map<std::string, std::string> got;
    for (auto& [c, s] : fasta_records(kortest::read_file(out))) got[c] = s;
    EXPECT_EQ(got, want) << format;
  }
}

TEST_F(Tools, BiopythonReadsTheSameSequences) {
  const std::string py = biopython();
  if (py.empty()) GTEST_SKIP() << "Biopython is not installed";
  const auto want = ours(true);
  for (const char* format : {"pir", "fasta"}) {
    const std::string in = dir / (std::string("in.") + format), out = dir / "out.txt";
    kortest::write_file(in, write(format[0] == 'p' ? "PIR" : "FASTA"));
    const std::string script = std::string("import sys\nfrom Bio import SeqIO\n") + "for r in SeqIO.parse(sys.argv[1], '" +
                               format + "'):\n    print('>' + r.id)\n    print(str(r.seq))\n";
    ASSERT_EQ(kortest::run_tool({py, "-c", script, in}, out), 0) << format;
    std::map<std::string, std::string> got;
    for (auto& [c, s] : fasta_records(kortest::read_file(out))) got[c] = s;
    EXPECT_EQ(got, want) << format;
  }
}

// ---- the cytochrome c alignment ----------------------------------------------

// A folder of the project's shared data (<root>/../shared/data, or one level
// higher for a worktree), or empty when it is not there (never needed).
std::string shared_data(const std::string& sub) {
  for (const char* up : {"/..", "/../.."}) {
    const std::string d = kortest::source_dir() + up + "/shared/data/" + sub;
    if (std::filesystem::exists(d)) return d;
  }
  return "";
}

std::string shared_cytochromes() { return shared_data("structures/cytochromes"); }

TEST_F(Tools, CytochromeAlignmentConvertedFromClustal) {
  const std::string pir = dir / "cytc.pir", fasta = dir / "cytc.fasta";
  ASSERT_EQ(kortest::run_tool({"python3", kortest::source_dir() + "/tools/clustal_to_alignment.py",
                               kortest::data_dir() + "/cytc.aln", pir, fasta}),
            0);
  reset();
  LogCapture log;
  ASSERT_EQ(read_path(pir, "PIR"), 0);
  ASSERT_EQ(aln->nseq, 10);
  EXPECT_EQ(aln->naln, 109);
  const int kyow = compare_routines::find_aln_code("d1kyow_", *aln);
  ASSERT_GT(kyow, 0);
  EXPECT_NE(squeeze(log.joined()).find("of entry " + std::to_string(kyow) + " holds X"), std::string::npos);
  std::vector<std::string> pir_rows;
  for (int j = 1; j <= aln->nseq; ++j) pir_rows.push_back(row(j));
  const int unk = atom_residue_routines::ichr2int('X', *libs);
  const int xpos = static_cast<int>(row(kyow).find('X')) + 1;
  ASSERT_GT(xpos, 0);
  EXPECT_EQ(aln->seq(kyow).irestyp(aln->ialn(xpos, kyow)), unk);

  // The structures are found through the atom file fields: the test data
  // hold two of them, the shared set all ten.
  std::vector<std::string> dirs = {kortest::data_dir()};
  if (!shared_cytochromes().empty()) dirs.push_back(shared_cytochromes());
  std::vector<char*> dv;
  for (auto& d : dirs) dv.push_back(d.data());
  dv.push_back(nullptr);
  io->atom_files_directory = dv.data();
  io->hetatm_io = 1;
  int found = 0;
  for (int j = 1; j <= aln->nseq; ++j) {
    char* path = nullptr;
    int ierr = 0;
    pdbnam(io->atom_files_directory, aln->alnseq(j).atom_file, path, ierr);
    if (ierr != 0) continue;  // not in the test data
    ++found;
    kor::garray<kor::chr, 1> code{1}, resnum{5}, chain{1};
    int nfile = 0;
    const auto& seq = aln->seq(j);
    const std::string_view rr[2] = {seq.resrng[0].view(), seq.resrng[1].view()};
    const std::string_view cr[2] = {seq.chnrng[0].view(), seq.chnrng[1].view()};
    read_alignment_module::rdseqpdb(path, *aln, nfile, code, resnum, chain, rr, cr, *io, ierr, *libs);
    cstring_free(path);
    ASSERT_EQ(ierr, 0);
    // The residues of the entry are those of its file; an "X" stands for a
    // residue the library does not know.
    std::string mine, theirs;
    for (int k = 1; k <= aln->naln; ++k)
      if (aln->ialn(k, j) > 0) mine += aln->caln(k, j).s[0];
    for (int r = 1; r <= nfile; ++r) theirs += code(r).s[0] == '.' ? 'X' : code(r).s[0];
    EXPECT_EQ(mine, theirs) << this->code(j);
  }
  EXPECT_GE(found, 2);
  io->atom_files_directory = nullptr;

  // The FASTA form holds the same rows.
  reset();
  ASSERT_EQ(read_path(fasta, "FASTA"), 0);
  ASSERT_EQ(aln->nseq, 10);
  for (int j = 1; j <= aln->nseq; ++j) EXPECT_EQ(row(j), pir_rows[j - 1]);
}

}  // namespace

namespace {

// The structure-based pair alignments of the shared data (skipped when the
// set is absent): every twentieth file reads, writes and reads back the same.
TEST_F(Tools, SharedPairAlignmentsReadWriteRead) {
  const std::string dir = shared_data("pdb-nr70-pairs/alignments");
  if (dir.empty()) GTEST_SKIP() << "the shared pair alignments are not there";
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  int n = 0;
  for (size_t f = 0; f < files.size(); f += 20) {
    reset();
    ASSERT_EQ(read_path(files[f], "PIR"), 0) << files[f];
    ASSERT_EQ(aln->nseq, 2) << files[f];
    const std::string once = write("PIR");
    std::vector<std::string> rows1 = {row(1), row(2)};
    reset();
    ASSERT_EQ(read(once, "PIR"), 0) << files[f];
    EXPECT_EQ(write("PIR"), once) << files[f];
    EXPECT_EQ(row(1), rows1[0]);
    EXPECT_EQ(row(2), rows1[1]);
    ++n;
  }
  EXPECT_GT(n, 500);
}

TEST_F(Tools, TemplateStructuresReadThroughTheEntryRoutine) {
  const std::string pir = dir / "cytc.pir", fasta = dir / "cytc.fasta";
  ASSERT_EQ(kortest::run_tool({"python3", kortest::source_dir() + "/tools/clustal_to_alignment.py",
                               kortest::data_dir() + "/cytc.aln", pir, fasta}),
            0);
  reset();
  ASSERT_EQ(read_path(pir, "PIR"), 0);
  std::string d = kortest::data_dir();
  char* dirs[] = {d.data(), nullptr};
  io->atom_files_directory = dirs;
  const int yeb = compare_routines::find_aln_code("d1yeb__", *aln) - 1;
  ASSERT_GE(yeb, 0);
  int ierr = 1;
  kor_alnstructure_read(aln, yeb, io, libs, &ierr);
  EXPECT_EQ(ierr, 0);
  auto& st = aln->struc(yeb + 1);
  EXPECT_TRUE(st.present);
  EXPECT_GT(st.cd.natm, 700);
  st.cd.x(1) = 1234.0f;  // read again only after the structure is invalidated
  kor_alnstructure_read(aln, yeb, io, libs, &ierr);
  EXPECT_FLOAT_EQ(st.cd.x(1), 1234.0f);
  kor_alnstructure_invalidate(aln, yeb);
  EXPECT_FALSE(st.present);
  kor_alnstructure_read(aln, yeb, io, libs, &ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NE(st.cd.x(1), 1234.0f);
  // An entry whose file is not in the directories.
  const int csu = compare_routines::find_aln_code("d1csu__", *aln) - 1;
  LogCapture log;
  kor_alnstructure_read(aln, csu, io, libs, &ierr);
  EXPECT_EQ(ierr, 1);
  io->atom_files_directory = nullptr;
}

}  // namespace
