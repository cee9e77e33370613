// The aligned rows of an alignment printed as FASTA on standard output, one
// record per entry under the caller's names (in entry order), for the
// accuracy programs that compare the library's alignments with other
// programs'. The rows pass through a temporary file written by the library.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "korvanel.h"

// The names and sequences of a FASTA file, gaps and blanks left out.
inline void read_fasta_sequences(const std::string& file, std::vector<std::string>& names,
                                 std::vector<std::string>& seqs) {
  std::ifstream f(file);
  for (std::string line; std::getline(f, line);) {
    if (line.empty()) continue;
    if (line[0] == '>') {
      names.push_back(line.substr(1));
      seqs.emplace_back();
    } else if (!seqs.empty()) {
      for (char c : line)
        if (c != '-' && c != ' ' && c != '\r') seqs.back() += c;
    }
  }
}

inline bool print_aligned_fasta(void* aln, void* libs, const std::vector<std::string>& names) {
  char* tmp = nullptr;
  const int fd = g_file_open_tmp("korvanel_rows_XXXXXX", &tmp, nullptr);
  if (fd < 0) return false;
  close(fd);
  int ierr = 0;
  kor_file* fh = kor_file_open(tmp, "w");
  kor_alignment_write(aln, libs, fh, "FASTA", "", 0, 0, &ierr);
  kor_file_close(fh, &ierr);
  std::ifstream in(tmp);
  size_t k = 0;
  std::string row;
  auto flush = [&]() {
    if (k > 0 && k <= names.size()) std::printf(">%s\n%s\n", names[k - 1].c_str(), row.c_str());
    row.clear();
  };
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] == '>') {
      flush();
      ++k;
    } else {
      for (char c : line)
        if (c != '*' && c != ' ') row += c;
    }
  }
  flush();
  g_remove(tmp);
  g_free(tmp);
  return ierr == 0;
}
