// A small front end over the shared library for the checks against
// independent readers (tests/tools/check_structures.py): reads structure
// files through kor_model_read and prints what it read, or writes a model in
// one of the coordinate formats.
//
//   structure_tool counts HET WATER HYDROGEN FIRST LAST FILE...
//       one line per file: "COUNTS FILE natm nres nseg ierr"
//   structure_tool write HET WATER HYDROGEN FORMAT IN OUT
//       reads IN whole and writes it to OUT in FORMAT
//
// HET, WATER and HYDROGEN are 0 or 1 (the io-data switches); FIRST and LAST
// are residue specifiers ("FIRST:@", "LAST:"); FORMAT is a FILE_FORMAT word.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvanel.h"

namespace {

// The leading members of the coordinate and sequence records that this tool
// reads (counts first, as the library lays them out).
struct counts3 {
  int natm, natmall, maxatm;
};
struct seqcounts {
  int nres, maxres, nseg, maxseg;
};

void* setup(int het, int water, int hydrogen, io_data** io_out) {
  int ierr = 0;
  kor_start(&ierr);
  if (ierr != 0) std::exit(2);
  for (int level = 0; level < 5; ++level) kor_log_set(level, level == 3 ? 1 : 0);
  void* libs = kor_libraries_new(nullptr);
  kor_libraries_read_libs(libs, "${LIB}/restyp.lib", &ierr);
  if (ierr != 0) std::exit(2);
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = het;
  io->water_io = water;
  io->hydrogen_io = hydrogen;
  *io_out = io;
  return libs;
}

// The two range fields laid end to end at a common width.
std::string range_block(const char* first, const char* last, int& width) {
  width = static_cast<int>(std::max(std::strlen(first), std::strlen(last)));
  std::string b(first);
  b.resize(static_cast<size_t>(width), ' ');
  std::string l(last);
  l.resize(static_cast<size_t>(width), ' ');
  return b + l;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  if ((mode == "counts" && argc < 8) || (mode == "write" && argc != 8)) return 2;
  io_data* io = nullptr;
  void* libs = setup(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), &io);
  void* mdl = kor_model_new(nullptr);
  int ierr = 0;
  int width = 0;
  if (mode == "write") {
    const std::string range = range_block("FIRST:@", "LAST:", width);
    kor_model_read(mdl, io, libs, argv[6], "PDB", range.c_str(), width, &ierr);
    if (ierr != 0) return 1;
    kor_file* fh = kor_file_open(argv[7], "w");
    if (!fh) return 1;
    kor_model_write(mdl, libs, nullptr, 0, fh, argv[5], 0, 1, &ierr);
    int cerr = ierr;
    kor_file_close(fh, &cerr);
    return ierr != 0 || cerr != 0 ? 1 : 0;
  }
  const std::string range = range_block(argv[5], argv[6], width);
  for (int f = 7; f < argc; ++f) {
    kor_model_read(mdl, io, libs, argv[f], "PDB", range.c_str(), width, &ierr);
    const auto* cd = static_cast<const counts3*>(kor_model_coordinates_pt(mdl));
    const auto* seq = static_cast<const seqcounts*>(kor_model_sequence_pt(mdl));
    std::printf("COUNTS %s %d %d %d %d\n", argv[f], ierr ? 0 : cd->natm, ierr ? 0 : seq->nres, ierr ? 0 : seq->nseg, ierr);
  }
  return 0;
}
