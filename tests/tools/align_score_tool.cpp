// A small front end over the shared library for the check of alignment
// scores against other aligners (tests/tools/check_linear_scores.py): aligns
// the sequences of a FASTA file two by two (1 with 2, 3 with 4, ...) with the
// sequence alignment command (one entry per block, the installation's
// BLOSUM62 matrix, linear gap penalties, no overhang) and prints per pair its
// first sequence's name and the score the command reports.
//
//   align_score_tool FASTA GAP_OPEN GAP_EXTENSION global|local
//
// The gap penalties are on the matrix's scale (a run of L gaps costs
// GAP_OPEN + L * GAP_EXTENSION). Status 2 for a usage error, 1 when an
// alignment fails.
#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "korvanel.h"

namespace {

std::string log_text;

void keep(void*, const char* text) {
  log_text += text;
  log_text += '\n';
}

// The number after the last "Score" label of the log.
bool last_score(double& v) {
  const size_t p = log_text.rfind("Score                    :");
  if (p == std::string::npos) return false;
  std::istringstream w(log_text.substr(p + 26));
  return static_cast<bool>(w >> v);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: align_score_tool FASTA GAP_OPEN GAP_EXTENSION global|local\n");
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> seqs;
  std::ifstream f(argv[1]);
  for (std::string line; std::getline(f, line);) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      std::istringstream w(line.substr(1));
      seqs.emplace_back();
      w >> seqs.back().first;
    } else if (!seqs.empty()) {
      seqs.back().second += line;
    }
  }
  const float gaps[2] = {std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr)};
  const int local = std::string(argv[4]) == "local";
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return 2;
  kor_log_function_set(keep, nullptr, nullptr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, level == 0 ? 1 : 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) return 2;
  int status = 0;
  for (size_t k = 0; k + 1 < seqs.size(); k += 2) {
    void* aln = kor_alignment_new(nullptr);
    kor_alignment_append_sequence(aln, seqs[k].second.c_str(), libs, &ierr);
    if (ierr == 0) kor_alignment_append_sequence(aln, seqs[k + 1].second.c_str(), libs, &ierr);
    log_text.clear();
    if (ierr == 0)
      kor_align(aln, libs, 99999, local, 0.0f, gaps, 0, 0, 1, 0.0f, 0, 0.0f, "BLOCK", "SIMILAR", nullptr, nullptr,
                "${LIB}/rq1.sim.mat", 0, 1, &ierr);
    double score = 0;
    if (ierr == 0 && last_score(score)) {
      std::printf("%s %.4f\n", seqs[k].first.c_str(), score);
    } else {
      std::printf("%s failed\n", seqs[k].first.c_str());
      status = 1;
      ierr = 0;
      kor_error_clear();
    }
    kor_alignment_free(aln);
  }
  return status;
}
