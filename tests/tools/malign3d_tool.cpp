// A small front end over the shared library for the multiple structure
// alignment checks and benchmark (tests/tools/check_malign3d.py,
// bench/bench_malign3d.py), the run log on standard output:
//
//   malign3d_tool sequences OUT.pir DIR CODE...
//     reads the structure files CODE (found in DIR) and writes an alignment
//     of their sequences, one structure entry each, without gaps;
//   malign3d_tool align IN.pir DIR OUT.pir [IMPROVE [GAP_OPEN GAP_EXT [FIT_ATOMS]]]
//     runs the multiple structure alignment on the structure entries of
//     IN.pir and writes the new alignment.
//
// The status is the command's error flag (2 for a failure before it).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "korvanel.h"

namespace {

void to_stdout(void*, const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

int write_alignment(void* aln, void* libs, const char* name) {
  kor_file* out = kor_file_open(name, "w");
  if (out == nullptr) return 2;
  int ierr = 0, cerr = 0;
  kor_alignment_write(aln, libs, out, "PIR", "", 0, 0, &ierr);
  kor_file_close(out, &cerr);
  return ierr != 0 || cerr != 0 ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string mode = argv[1];
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) return 2;
  kor_log_function_set(to_stdout, nullptr, nullptr);
  for (int level = 0; level < 5; ++level) kor_log_set(level, level <= 1 || level == 3 ? 1 : 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) return 2;
  auto* io = static_cast<io_data*>(kor_io_data_new());
  char* dirs[2] = {argv[3], nullptr};
  io->atom_files_directory = dirs;
  void* aln = kor_alignment_new(nullptr);
  if (mode == "sequences") {
    void* mdl = kor_model_new(nullptr);
    const char range[] = "FIRST:@LAST:  ";
    for (int i = 4; i < argc; ++i) {
      kor_model_read(mdl, io, libs, argv[i], "PDB", range, 7, &ierr);
      if (ierr != 0) return 2;
      kor_alignment_append_model(aln, mdl, libs, argv[i], argv[i]);
    }
    return write_alignment(aln, libs, argv[2]);
  }
  if (mode != "align") return 2;
  // Every entry of the file, by its code.
  std::vector<std::string> codes;
  size_t width = 1;
  {
    std::ifstream in(argv[2]);
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(">P1;", 0) == 0) {
        codes.push_back(line.substr(4));
        width = std::max(width, codes.back().size());
      }
  }
  std::string block;
  for (std::string& c : codes) block += c + std::string(width - c.size(), ' ');
  int eof = 0;
  kor_alignment_read(aln, io, libs, block.c_str(), static_cast<int>(width), static_cast<int>(codes.size()), nullptr,
                     0, 0, argv[2], 0, "PIR", &eof, &ierr);
  if (ierr != 0) return 2;
  const int improve = argc > 5 ? std::atoi(argv[5]) : 1;
  float gaps[2] = {0.0f, 2.0f};
  if (argc > 7) {
    gaps[0] = static_cast<float>(std::atof(argv[6]));
    gaps[1] = static_cast<float>(std::atof(argv[7]));
  }
  const char* fit_atoms = argc > 8 ? argv[8] : "CA";
  const char ext[] = ".pdb.fit";  // two texts of four: unused, nothing is written
  kor_malign3d(aln, io, libs, 600, 0, 0, 0.0f, gaps, improve, fit_atoms, "", 0, 1, 0, ext, 4, &ierr);
  std::fflush(stdout);
  if (ierr != 0) return ierr;
  return write_alignment(aln, libs, argv[4]);
}
