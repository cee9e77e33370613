// A template's structure file read through the alignment, as the main job
// reads it: a PIR alignment of a target and a template whose residue range
// comes from the input's first line ("START:CHAIN END:CHAIN"), the rest of
// the input the template's file, read with kor_alnstructure_read. A
// structure that reads has the entry's residues; one that fails leaves the
// entry without a structure.
#include <glib.h>

#include <string>

#include "fuzz_support.h"
#include "korvanel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  kor_fuzz::clear_scratch();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t eol = text.find('\n');
  if (eol == std::string::npos || eol > 30) return 0;
  std::string first = text.substr(0, eol), last = "LAST", c1 = "@", c2 = "";
  const size_t blank = first.find(' ');
  if (blank != std::string::npos) {
    last = first.substr(blank + 1);
    first = first.substr(0, blank);
  }
  // The range is two fields of the entry's header: no separator of its own.
  for (std::string* f : {&first, &last})
    for (char& ch : *f)
      if (ch == ':' || ch == '\r' || ch == '*') ch = '_';
  kor_fuzz::put_file("tmpl.pdb", data + eol + 1, size - eol - 1);
  const std::string pir = ">P1;target\nsequence:target:::::::::\nAAAAAAAAAAAAAAAAAAAA*\n\n>P1;tmpl\nstructureX:tmpl:" +
                          first + ":" + c1 + ":" + last + ":" + c2 + "::::\nAAAAAAAAAAAAAAAAAAAA*\n";
  const std::string aln_path = kor_fuzz::put_file("a.pir", reinterpret_cast<const uint8_t*>(pir.data()), pir.size());
  io_data* io = static_cast<io_data*>(kor_io_data_new());
  io->hetatm_io = io->water_io = io->hydrogen_io = 1;
  io->atom_files_directory = g_new0(char*, 2);
  io->atom_files_directory[0] = g_strdup(kor_fuzz::scratch_dir().c_str());
  void* aln = kor_alignment_new(nullptr);
  int ierr = 1, eof = 0;
  kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, aln_path.c_str(), 0, "PIR", &eof, &ierr);
  if (ierr == 0 && *static_cast<const int32_t*>(aln) == 2) {
    kor_alnstructure_read(aln, 1, io, libs, &ierr);
    if (ierr != 0 && kor_alnsequence_has_structure(aln, 1)) std::abort();
  }
  kor_alignment_free(aln);
  kor_io_data_free(io);
  kor_error_clear();
  return 0;
}
