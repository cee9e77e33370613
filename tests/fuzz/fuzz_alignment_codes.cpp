// Alignment files read for a list of codes through kor_alignment_read, as a
// front end reads the entries it names (the other alignment harnesses read
// "all"): the first input line holds up to four codes parted by blanks, the
// first byte of the line choosing the format (bits 0-2 of PIR FASTA PAP
// INSIGHT PIR) and the removal of gap columns (bit 3); the rest of the
// input is the file. An alignment that reads holds one entry per code
// asked for, each entry's code holding that code as a word, and every
// residue of an entry at a position of the alignment, in order; a PIR or
// FASTA entry has the residues the entry of that code has when the file is
// read whole.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_alignment.h"
#include "routines/text/string_routines.h"

namespace {

// The residue letters of entry i, in order.
std::string residues(const memory_alignment::alignment& aln, int i) {
  std::string s;
  for (int r = 1; r <= aln.seq(i).nres; ++r) s += aln.caln(aln.invaln(r, i), i)[0];
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  kor_fuzz::clear_scratch();
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t eol = text.find('\n');
  if (eol == std::string::npos || eol > 200) return 0;
  std::vector<std::string> codes;
  std::istringstream words(text.substr(0, eol));
  for (std::string w; codes.size() < 4 && words >> w;) codes.push_back(w.substr(0, 40));
  if (codes.empty()) return 0;
  static const char* formats[] = {"PIR", "FASTA", "PAP", "INSIGHT", "PIR", "PIR", "FASTA", "PAP"};
  const char* format = formats[data[0] & 7];
  const int remove_gaps = (data[0] >> 3) & 1;
  const std::string path = kor_fuzz::put_file("in.ali", data + 1 + eol + 1, size - 1 - eol - 1);
  std::string block(codes.size() * 40, ' ');
  for (size_t k = 0; k < codes.size(); ++k) std::memcpy(&block[k * 40], codes[k].data(), codes[k].size());
  void* io = kor_io_data_new();
  auto* aln = static_cast<memory_alignment::alignment*>(kor_alignment_new(nullptr));
  int ierr = 1, eof = 0;
  kor_alignment_read(aln, io, libs, block.data(), 40, static_cast<int>(codes.size()), nullptr, 0, 0, path.c_str(),
                     remove_gaps, format, &eof, &ierr);
  if (ierr == 0) {
    if (aln->nseq != static_cast<int>(codes.size()) || aln->naln < 0 || aln->naln > aln->maxaln) std::abort();
    for (int i = 1; i <= aln->nseq; ++i) {
      if (string_routines::indexw(aln->alnseq(i).code.view(), codes[static_cast<size_t>(i - 1)]) < 1) std::abort();
      const int nres = aln->seq(i).nres;
      if (nres < 0 || nres > aln->naln) std::abort();
      for (int r = 1; r <= nres; ++r)
        if (aln->invaln(r, i) < 1 || aln->invaln(r, i) > aln->naln ||
            (r > 1 && aln->invaln(r, i) <= aln->invaln(r - 1, i)))
          std::abort();
    }
    // The same PIR or FASTA file read whole: an entry of a code asked for
    // has the same residues either way. (A PAP or INSIGHT file read whole
    // gives each line of a block the next entry, whatever its code: blocks
    // that do not list the same entries in the same order read otherwise
    // than by their codes, as the format defines.)
    const bool blocks = std::strcmp(format, "PAP") == 0 || std::strcmp(format, "INSIGHT") == 0;
    auto* all = static_cast<memory_alignment::alignment*>(kor_alignment_new(nullptr));
    int aerr = 1, aeof = 0;
    kor_alignment_read(all, io, libs, "all", 3, 1, nullptr, 0, 0, path.c_str(), 0, format, &aeof, &aerr);
    for (int i = 1; !blocks && aerr == 0 && i <= aln->nseq; ++i)
      for (int j = 1; j <= all->nseq; ++j)
        if (all->alnseq(j).code == aln->alnseq(i).code) {
          if (residues(*all, j) != residues(*aln, i)) std::abort();
          break;
        }
    kor_alignment_free(all);
  }
  kor_alignment_free(aln);
  kor_io_data_free(io);
  kor_error_clear();
  return 0;
}
