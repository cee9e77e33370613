// Helpers of the alignment tests: the installation's residue types, an
// alignment built from one-letter rows, reading alignment text through the
// reading command and writing an alignment to text through the writing
// command.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/alignment/alignment_clear_module.h"
#include "commands/alignment/append_sequence_module.h"
#include "commands/alignment/read_alignment_module.h"
#include "commands/alignment/write_alignment_module.h"
#include "exported/include/ftext.h"
#include "file_support.h"
#include "memory/memory_alignment.h"
#include "memory/memory_io_data.h"
#include "memory/memory_libraries.h"
#include "memory_fixtures.h"
#include "memory/alloc_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"

namespace kortest {

// The text with every run of blanks made one blank (catalogue messages set
// their numbers in wide fields).
inline std::string squeeze(const std::string& t) {
  std::string s;
  for (char c : t)
    if (!(c == ' ' && !s.empty() && s.back() == ' ')) s += c;
  return s;
}

using memory_alignment::alignment;
using memory_libraries::libraries;

// A libraries object holding the installation's residue types, an io-data
// object and an empty alignment, for one test.
struct AlignmentTest : ::testing::Test {
  Initialized init;
  libraries* libs = memory_libraries::new_libraries();
  io_data* io = memory_io_data::new_io_data();
  alignment* aln = memory_alignment::new_alignment();
  void SetUp() override {
    int ierr = 0;
    residue_type_routines::read_restyp_lib(source_dir() + "/korlib/restyp.lib", *libs, ierr);
    ASSERT_EQ(ierr, 0);
  }
  void TearDown() override {
    memory_alignment::free_alignment(aln);
    memory_io_data::free_io_data(io);
    memory_libraries::free_libraries(libs);
  }

  // Empties the alignment for the next fill.
  void reset() { alignment_clear_module::alignment_clear(*aln); }
  // Appends one entry per row ("-" gap, "/" chain break) with the code.
  void rows(const std::vector<std::pair<std::string, std::string>>& entries) {
    for (auto& [code, text] : entries) {
      int ierr = 0;
      // An entry without residues as an alignment file can hold one (the
      // front end's appending refuses it).
      append_sequence_module::append_text(*aln, text, *libs, ierr);
      ASSERT_EQ(ierr, 0) << text;
      aln->alnseq(aln->nseq).code = code;
    }
  }
  // The letters of entry j over positions 1..naln.
  std::string row(int j) const {
    std::string s;
    for (int k = 1; k <= aln->naln; ++k) s += aln->caln(k, j).s[0];
    return s;
  }
  std::vector<int> residues(int j) const {
    std::vector<int> v;
    for (int k = 1; k <= aln->naln; ++k) v.push_back(aln->ialn(k, j));
    return v;
  }
  std::string code(int j) const { return aln->alnseq(j).code.str(); }

  // Reads the text (a file of that content) with the reading command in its
  // two passes, as the entry routine does.
  int read(const std::string& text, const std::string& format, const std::vector<std::string>& codes = {"all"},
           const std::vector<std::string>& atom_files = {}, bool rmgaps = false) {
    TempFile f(text);
    return read_path(f.path(), format, codes, atom_files, rmgaps);
  }
  int read_path(const std::string& path, const std::string& format, const std::vector<std::string>& codes = {"all"},
                const std::vector<std::string>& atom_files = {}, bool rmgaps = false) {
    std::vector<kor::fchar<40>> c(codes.size()), a(atom_files.size());
    for (size_t i = 0; i < codes.size(); ++i) c[i] = codes[i];
    for (size_t i = 0; i < atom_files.size(); ++i) a[i] = atom_files[i];
    kor_file* fh = nullptr;
    int ierr = 0;
    file_routines::openf(fh, path, "r", ierr);
    if (ierr) return ierr;
    const int nseq = aln->nseq, naln = aln->naln, ncomment = aln->ncomment;
    fpos_t* pos = cio_routines::getposf(fh);
    bool eof = false;
    kor::ftext_list cl, al;
    if (!c.empty()) cl = kor::ftext_list(c.data(), static_cast<int>(c.size()));
    if (!a.empty()) al = kor::ftext_list(a.data(), static_cast<int>(a.size()));
    read_alignment_module::read_alignment(fh, cl, *aln, rmgaps, false, format, al, "@", *io, eof, true, *libs, ierr);
    cio_routines::setposf(fh, pos);
    if (ierr == 0) {
      if (aln->nseq > aln->maxseq || aln->naln > aln->maxaln) alloc_routines::amaxalignment(*aln);
      aln->nseq = nseq;
      aln->naln = naln;
      aln->ncomment = ncomment;
      read_alignment_module::read_alignment(fh, cl, *aln, rmgaps, false, format, al, "@", *io, eof, false, *libs,
                                            ierr);
    }
    file_routines::closef(fh, ierr);
    return ierr;
  }

  // The text that the writing command writes for the alignment.
  std::string write(const std::string& format, const std::string& features = "", bool block = false,
                    int block_size = 0, int* status = nullptr) {
    ScratchDir d;
    const std::string path = d / "out.ali";
    kor_file* fh = nullptr;
    int ierr = 0;
    file_routines::openf(fh, path, "w", ierr);
    EXPECT_EQ(ierr, 0);
    write_alignment_module::write_alignment(fh, format, *aln, block, block_size, features, *libs, ierr);
    if (status) *status = ierr;
    int cerr = 0;
    file_routines::closef(fh, cerr);
    return kortest::read_file(path);
  }
};

}  // namespace kortest
