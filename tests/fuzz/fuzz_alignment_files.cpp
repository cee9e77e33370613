// The alignment file readers and the weights file reader. The first byte
// chooses the reader (PIR, FASTA, PAP, INSIGHT, PSS, weights); the rest is
// the file. A PIR or FASTA file that reads is written again and must read
// back to the same entries and rows.
#include <cstring>
#include <string>
#include <vector>

#include "commands/alignment/read_alignment_module.h"
#include "commands/alignment/write_alignment_module.h"
#include "exported/include/ftext.h"
#include "fuzz_support.h"
#include "memory/memory_alignment.h"
#include "memory/memory_io_data.h"
#include "memory/memory_libraries.h"
#include "memory/alloc_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/comparison/compare_routines.h"
#include "routines/text/file_routines.h"

namespace {

memory_libraries::libraries& libs() { return kor_fuzz::residue_libraries(); }

// Reads the file in the two passes of the reading command; the error flag.
int read(const std::string& path, const char* format, memory_alignment::alignment& aln, const io_data& io) {
  kor_file* fh = nullptr;
  int ierr = 0;
  file_routines::openf(fh, path, "r", ierr);
  if (ierr) return ierr;
  kor::fchar<40> all("all");
  kor::ftext_list codes(&all, 1);
  // Counts from before the first pass, put back before the second so that it fills the same
  // entries again instead of adding behind those already counted.
  const int nseq = aln.nseq, naln = aln.naln, ncomment = aln.ncomment;
  fpos_t* pos = cio_routines::getposf(fh);
  bool eof = false;
  // The first pass differs from the second only in the flag after eof, true here and false there;
  // the counts it leaves decide whether the arrays must grow.
  read_alignment_module::read_alignment(fh, codes, aln, false, false, format, {}, "@", io, eof, true, libs(), ierr);
  cio_routines::setposf(fh, pos);
  // Reset along with the position, so that nothing the first pass left here carries over into the
  // second.
  fh->partial = 0;
  if (ierr == 0) {
    // Has to come before the counts are put back, since it compares what the first pass found with
    // the present capacity.
    if (aln.nseq > aln.maxseq || aln.naln > aln.maxaln) alloc_routines::amaxalignment(aln);
    aln.nseq = nseq;
    aln.naln = naln;
    aln.ncomment = ncomment;
    read_alignment_module::read_alignment(fh, codes, aln, false, false, format, {}, "@", io, eof, false, libs(), ierr);
  }
  // Also reached when either pass fails, so the file is closed then too; only a failed open
  // returns earlier.
  file_routines::closef(fh, ierr);
  return ierr;
}

// Makes one string per entry: the code without trailing blanks, a bar, then the first character of
// each column. Code 1abc with columns A, C and G gives 1abc|ACG. Comparing two such lists
// therefore also compares the number of entries, their order and the alignment length.
std::vector<std::string> rows_of(const memory_alignment::alignment& aln) {
  std::vector<std::string> v;
  for (int j = 1; j <= aln.nseq; ++j) {
    std::string r(kor::trim_right(aln.alnseq(j).code.view()));
    r += '|';
    for (int k = 1; k <= aln.naln; ++k) r += aln.caln(k, j)[0];
    v.push_back(r);
  }
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there is no reader to choose, and size - 1 below would wrap around.
  if (size == 0) return 0;
  kor_fuzz::setup();
  libs();  // the residue types, and the library marked initialised
  kor_fuzz::clear_scratch();
  const std::string path = kor_fuzz::put_file("input.ali", data + 1, size - 1);
  static const char* formats[] = {"PIR", "FASTA", "PAP", "INSIGHT", "PSS"};
  // Values 0 to 4 index formats and 5 means weights: a first byte of 13 gives 1, FASTA, and 11
  // gives 5.
  const int choice = data[0] % 6;
  io_data* io = memory_io_data::new_io_data();
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  if (choice < 5) {
    const int ierr = read(path, formats[choice], *aln, *io);
    if (ierr == 0 && choice < 2) {
      // Written again and read back: the same entries.
      const std::string out = kor_fuzz::scratch_dir() + "/written.ali";
      kor_file* fh = nullptr;
      int werr = 0;
      file_routines::openf(fh, out, "w", werr);
      if (werr == 0) {
        write_alignment_module::write_alignment(fh, formats[choice], *aln, false, 0, "", libs(), werr);
        // A separate flag for closing keeps the result of the write in werr; both must be 0 before
        // the copy is compared.
        int cerr = werr;
        file_routines::closef(fh, cerr);
        memory_alignment::alignment* back = memory_alignment::new_alignment();
        if (werr == 0 && cerr == 0) {
          // A copy that cannot be read counts as a failure just like one with different rows, and
          // the abort makes the fuzzer report the input.
          if (read(out, formats[choice], *back, *io) != 0 || rows_of(*back) != rows_of(*aln)) {
            std::fprintf(stderr, "an alignment written does not read back the same\n");
            std::abort();
          }
        }
        memory_alignment::free_alignment(back);
      }
    }
  } else {
    // Room for 40 by 40 values, matching the limits passed to the reader; it is allocated once and
    // reused for later inputs.
    static std::vector<float> w(40 * 40);
    int nrow = 0, ncol = 0, ierr = 0;
    compare_routines::read_weights_from_file(path, nrow, ncol, w.data(), 40, 40, ierr);
    if (ierr == 0) {
      const std::string out = kor_fuzz::scratch_dir() + "/written.w";
      compare_routines::write_weights_to_file(out, nrow, ncol, w.data(), 40, ierr);
      std::vector<float> back(40 * 40);
      int r2 = 0, c2 = 0;
      compare_routines::read_weights_from_file(out, r2, c2, back.data(), 40, 40, ierr);
      // Only the flag and the dimensions are checked, not the values.
      if (ierr != 0 || r2 != nrow || c2 != ncol) {
        std::fprintf(stderr, "a weights file written does not read back\n");
        std::abort();
      }
    }
  }
  memory_alignment::free_alignment(aln);
  memory_io_data::free_io_data(io);
  // Drops an error left by a rejected input, since the next input runs in the same process.
  kor_error_clear();
  return 0;
}
