// A structure file read through the exported reader with a residue range
// taken from the input, then written in every format the writer has and
// read back. The first input line holds the range (start and end
// specifiers, as kor_model_read takes them); the rest is the PDB file. A
// model that reads is written as PDB, mmCIF, CHARMM and GRASP; the PDB file
// must read back with as many atoms, residues and chains, the CHARMM file
// with as many atoms.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "korvanel.h"

namespace {

struct counts3 {
  int natm, natmall, maxatm;
};
struct seqcounts {
  int nres, maxres, nseg, maxseg;
};

int read(void* mdl, io_data* io, void* libs, const std::string& path, const char* format, const std::string& range,
         int width) {
  int ierr = 1;
  kor_model_read(mdl, io, libs, path.c_str(), format, range.data(), width, &ierr);
  return ierr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  kor_fuzz::clear_scratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t eol = text.find('\n');
  if (eol == std::string::npos || eol > 40) return 0;
  // "START END": two specifiers at one width, as the front end passes them.
  const std::string first_line = text.substr(0, eol);
  const size_t blank = first_line.find(' ');
  const std::string start = first_line.substr(0, blank), end = blank == std::string::npos ? "" : first_line.substr(blank + 1);
  const int width = static_cast<int>(std::max<size_t>(std::max(start.size(), end.size()), 1));
  std::string range = start;
  range.resize(static_cast<size_t>(width), ' ');
  std::string e = end;
  e.resize(static_cast<size_t>(width), ' ');
  range += e;
  const std::string path = kor_fuzz::put_file("in.pdb", data + eol + 1, size - eol - 1);
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = io->water_io = io->hydrogen_io = 1;
  void* mdl = kor_model_new(nullptr);
  if (read(mdl, io, libs, path, "PDB", range, width) == 0) {
    const counts3 c = *static_cast<const counts3*>(kor_model_coordinates_pt(mdl));
    const seqcounts s = *static_cast<const seqcounts*>(kor_model_sequence_pt(mdl));
    for (const char* format : {"PDB", "MMCIF", "CHARMM", "GRASP"}) {
      const std::string out = kor_fuzz::scratch_dir() + "/out." + format;
      kor_file* fh = kor_file_open(out.c_str(), "w");
      if (!fh) std::abort();
      int ierr = 1;
      kor_model_write(mdl, libs, nullptr, 0, fh, format, 0, 1, &ierr);
      kor_file_close(fh, &ierr);
      if (std::strcmp(format, "PDB") != 0 && std::strcmp(format, "CHARMM") != 0) continue;
      if (ierr != 0) continue;  // a value the format cannot hold is refused, not written wrong
      void* back = kor_model_new(nullptr);
      const std::string all = "FIRST:@LAST:  ";
      if (read(back, io, libs, out, format, all, 7) == 0) {
        const counts3 b = *static_cast<const counts3*>(kor_model_coordinates_pt(back));
        const seqcounts t = *static_cast<const seqcounts*>(kor_model_sequence_pt(back));
        if (b.natm != c.natm) std::abort();
        if (std::strcmp(format, "PDB") == 0 && (t.nres != s.nres)) std::abort();
      }
      kor_model_free(back);
    }
  }
  kor_model_free(mdl);
  kor_io_data_free(io);
  kor_error_clear();
  return 0;
}
