// Multiple alignment of a family by the library's multiple alignment
// command (kor_qalign), printed as aligned FASTA in input order:
//
//   eval_qalign INPUT [--order PROGRESSIVE|TREE|PAIRWISE] [--weights W1,...,W6]
//               [--atoms DIR] [--quality] [--fit-atoms CA] [--gaps OPEN,EXT] [--rms CUTOFF]
//               [--tree FILE] [--seq-first] [--write-fit] [--pair-lines]
//
// INPUT is a FASTA file of sequences, or a PIR file (name ending in .pir or
// .ali) whose entries name structures found under --atoms; weights 2 to 5
// use the structures. With --quality the QUALITY_SCORE (percentage of
// equivalent C-alpha pairs) goes to standard error as "QUALITY_SCORE x".
// --seq-first aligns by sequence alone first and starts the run from that.
// --write-fit writes the superposed structure files beside the atom files
// (extension .pdb replaced by .fit); --pair-lines prints the quality
// report's line per pair of entries before the alignment (the run log
// itself stays quiet).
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
    std::fprintf(stderr, "usage: eval_qalign INPUT [--order O] [--weights W1,...,W6] [--atoms DIR] [--quality]\n");
    return 2;
  }
  const std::string input = argv[1];
  std::string order = "TREE", fit_atoms = "CA", atoms = ".", tree;
  std::string rr = "${LIB}/gonnet.sim.mat";
  float weights[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // The command turns a similarity matrix into distances (its largest value
  // less each score, then 0..1) and its gap penalties g into m - g, m the
  // range of the matrix: with the Gonnet matrix these give an opening of
  // about 0.85 and an extension of about 0.35 on that scale (chosen on the
  // trypsins and dehydrogenases of the shared structures).
  float gaps1d[2] = {300.0f, 1000.0f};
  float rms = 3.5f;
  bool quality = false, seq_first = false, write_fit = false, pair_lines = false;
  for (int i = 2; i < argc; ++i) {
    const std::string k = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (k == "--quality" || k == "--seq-first" || k == "--write-fit" || k == "--pair-lines") {
      (k == "--quality" ? quality : k == "--seq-first" ? seq_first : k == "--write-fit" ? write_fit : pair_lines) = true;
      continue;
    }
    ++i;
    if (k == "--order") order = v;
    if (k == "--atoms") atoms = v;
    if (k == "--tree") tree = v;
    if (k == "--fit-atoms") fit_atoms = v;
    if (k == "--rr") rr = v;
    if (k == "--rms") rms = std::strtof(v.c_str(), nullptr);
    if (k == "--gaps") {
      gaps1d[0] = std::strtof(v.c_str(), nullptr);
      gaps1d[1] = std::strtof(v.substr(v.find(',') + 1).c_str(), nullptr);
    }
    if (k == "--weights") {
      std::stringstream s(v);
      std::string w;
      for (int n = 0; n < 6 && std::getline(s, w, ','); ++n) weights[n] = std::strtof(w.c_str(), nullptr);
    }
  }
  int ierr = 0;
  kor_start(&ierr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, 0);
  if (pair_lines) {
    kor_log_function_set([](void*, const char*) {}, nullptr, nullptr);
    kor_log_set(0, 2);
  }
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  void* aln = kor_alignment_new(nullptr);
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  char* dirs[2] = {atoms.data(), nullptr};
  io->atom_files_directory = dirs;
  std::vector<std::string> names;
  const std::string ext = input.size() > 4 ? input.substr(input.size() - 4) : "";
  const bool pir = ext == ".pir" || ext == ".ali";
  if (pir) {
    int eof = 0;
    kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, input.c_str(), 0, "PIR", &eof, &ierr);
    std::ifstream f(input);
    for (std::string line; std::getline(f, line);)
      if (line.rfind(">P1;", 0) == 0) names.push_back(line.substr(4));
  } else {
    std::vector<std::string> seqs;
    read_fasta_sequences(input, names, seqs);
    for (const auto& s : seqs)
      if (ierr == 0) kor_alignment_append_sequence(aln, s.c_str(), libs, &ierr);
  }
  float gaps2d[8] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f};
  float gaps3d[2] = {0.0f, 1.75f};
  float fix_offsets[5] = {0.0f, -1.0f, -2.0f, -3.0f, -4.0f};
  float score = 0.0f, qs = 0.0f;
  auto align = [&](float* w, bool q) {
    kor_qalign(aln, io, libs, "", 0, 0, 100, 0.0f, gaps1d, gaps2d, gaps3d, w, rms, 1, 1, q ? 1 : 0, 0, 1, 999999,
               "BLOCK", 0, 0, "", "", 0, 1.0f, fix_offsets, 0, "PSSM", "CC", order.c_str(), ".pdb.fit", 4,
               "SIMILAR", &score, 0, "", "", tree.c_str(), 0.0055f, 0, 0.4f, 60, 0, 1, fit_atoms.c_str(),
               q ? "QUALITY" : "", 1, write_fit ? 0 : 1, q && write_fit ? 1 : 0, 1, rr.c_str(), 1, 0.0f, 0, 0, 0.0f, 0.0f, &qs, 2, 0.0f, &ierr);
  };
  // A structure run starts from the sequence alignment: its superpositions
  // take their first equivalences from the alignment they are given.
  float sequence_only[6] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  if (ierr == 0 && seq_first) align(sequence_only, false);
  if (ierr == 0) align(weights, quality);
  if (ierr != 0) {
    GError* e = kor_error_get();
    std::fprintf(stderr, "eval_qalign: %s\n", e ? e->message : "failed");
    return 1;
  }
  if (quality) std::fprintf(stderr, "QUALITY_SCORE %.4f\n", qs);
  if (!print_aligned_fasta(aln, libs, names)) return 1;
  io->atom_files_directory = nullptr;
  kor_io_data_free(io);
  kor_alignment_free(aln);
  kor_libraries_free(libs);
  return 0;
}
