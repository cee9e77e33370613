// Progressive multiple alignment of the sequences of a FASTA file by the
// library's command (kor_malign, every entry added in file order to the
// alignment of the ones before it), printed as aligned FASTA:
//
//   eval_malign FASTA [--rr FILE] [--gaps OPEN,EXT] [--diagonal D]
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "aligned_fasta.h"
#include "korvanel.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: eval_malign FASTA [--rr FILE] [--gaps OPEN,EXT] [--diagonal D]\n");
    return 2;
  }
  std::string rr = "${LIB}/gonnet.sim.mat";
  float gaps[2] = {-1000.0f, -100.0f};
  int diagonal = 99999;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--rr") {
      rr = v;
    } else if (k == "--gaps") {
      gaps[0] = std::strtof(v.c_str(), nullptr);
      gaps[1] = std::strtof(v.substr(v.find(',') + 1).c_str(), nullptr);
    } else if (k == "--diagonal") {
      diagonal = std::atoi(v.c_str());
    }
  }
  std::vector<std::string> names, seqs;
  read_fasta_sequences(argv[1], names, seqs);
  int ierr = 0;
  kor_start(&ierr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  void* aln = kor_alignment_new(nullptr);
  for (const auto& s : seqs)
    if (ierr == 0) kor_alignment_append_sequence(aln, s.c_str(), libs, &ierr);
  if (ierr == 0) kor_malign(aln, libs, rr.c_str(), diagonal, 0, 0.0f, 0, 1, gaps, &ierr);
  if (ierr != 0) {
    GError* e = kor_error_get();
    std::fprintf(stderr, "eval_malign: %s\n", e ? e->message : "failed");
    return 1;
  }
  if (!print_aligned_fasta(aln, libs, names)) return 1;
  kor_alignment_free(aln);
  kor_libraries_free(libs);
  return 0;
}
