// Alignment entries read one at a time from an open file, as a front end
// walks a large alignment file with kor_alignment_read_one. The first input
// byte chooses the format (PIR, FASTA); the rest is the file. The entries
// are read until the end of the file or the first error; every entry read
// holds as many aligned positions as the alignment.
#include <string>

#include "fuzz_support.h"
#include "korvanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  kor_fuzz::clear_scratch();
  if (size < 1) return 0;
  const char* format = (data[0] & 1) ? "FASTA" : "PIR";
  const int remove_gaps = (data[0] >> 1) & 1;
  const std::string path = kor_fuzz::put_file("in.ali", data + 1, size - 1);
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  void* aln = kor_alignment_new(nullptr);
  kor_file* fh = kor_file_open(path.c_str(), "r");
  if (!fh) std::abort();
  int ierr = 0, eof = 0;
  for (int k = 0; k < 1000 && !eof && ierr == 0; ++k) {
    kor_alignment_read_one(aln, fh, io, libs, remove_gaps, format, &eof, &ierr);
    // The front end reads an alignment's counts from its handle: nseq,
    // maxseq, naln, maxaln, ...
    const int32_t* counts = static_cast<const int32_t*>(aln);
    if (counts[0] < 0 || counts[0] > counts[1] || counts[2] < 0 || counts[2] > counts[3]) std::abort();
  }
  int close_ierr = 0;
  kor_file_close(fh, &close_ierr);
  kor_alignment_free(aln);
  kor_io_data_free(io);
  kor_error_clear();
  return 0;
}
