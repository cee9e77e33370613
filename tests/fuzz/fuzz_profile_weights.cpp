// The profile-weight file of the sequence-structure alignment, read by
// kor_align2d as a front end calls it: a cytochrome sequence aligned to a
// template structure of tests/data with the input as the weight file (the
// first byte sets the weight's factor: 0 or 1), the gap distances written.
// An alignment that succeeds has kept both sequences' residues and wrote
// only finite gap distances.
#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_alignment.h"
#include "memory/memory_io_data.h"

namespace {

const char* const kPir =
    ">P1;d1lfma_\nstructureX:d1lfma_:FIRST:@:END:@::::\n"
    "GDVAKGKKTFVQKCAQCHTVENGGKHKVGPNLWGLFGRKTGQAEGYSYTDANKSKGIVWNNDTLMEYLENPKKYIPGTKMIFAGIKKK"
    "GERQDLVAYLKSATS-----*\n"
    ">P1;d1yeb__\nsequence:d1yeb__::::::::\n"
    "TEFKAGSAKKGATLFKTRCQQCHTIEEGGPNKVGPNLHGIFGRHSGQVKGYSYTDANINKNVKWDEDSMSEYLTNPKKYIPGTKMAFGG"
    "LKKEKDRNDLITYLKKACE*\n";

// The residues of entry i, gaps left out.
std::string residues(const memory_alignment::alignment& aln, int i) {
  std::string s;
  for (int p = 1; p <= aln.naln; ++p) {
    const char c = aln.caln(p, i)[0];
    if (c != '-' && c != '.' && c != ' ') s += c;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  if (size < 1) return 0;
  kor_fuzz::clear_scratch();
  const std::string weights = kor_fuzz::put_file("w.txt", data + 1, size - 1);
  const std::string pir = kor_fuzz::put_file("a.pir", reinterpret_cast<const uint8_t*>(kPir), std::strlen(kPir));
  const std::string gapdst = kor_fuzz::scratch_dir() + "/gapdst.txt";
  auto* io = static_cast<io_data*>(kor_io_data_new());
  io->atom_files_directory = g_new0(char*, 2);
  io->atom_files_directory[0] = g_strdup(KOR_SOURCE_DIR "/tests/data");
  auto* aln = static_cast<memory_alignment::alignment*>(kor_alignment_new(nullptr));
  int ierr = 1, eof = 0;
  kor_alignment_read(aln, io, libs, "all", 3, 1, nullptr, 0, 0, pir.c_str(), 0, "PIR", &eof, &ierr);
  if (ierr != 0) std::abort();
  const std::string r1 = residues(*aln, 1), r2 = residues(*aln, 2);
  const float g1[2] = {-600.0f, -100.0f};
  const float g2[9] = {0.35f, 1.2f, 0.9f, 1.2f, 0.6f, 8.6f, 1.2f, 0.0f, float(data[0] & 1)};
  const float none[5] = {0, 0, 0, 0, 0};
  kor_align2d(aln, io, libs, 0, 1, "${LIB}/gonnet.sim.mat", "BLOCK", 100, 50, 0, 0.0f, g1, g2, 1, 1, none, 0, 0,
              nullptr, nullptr, 1, 0.0f, 1, weights.c_str(), 1, gapdst.c_str(), 0, 0.0f, "SIMILAR", &ierr);
  if (ierr == 0) {
    if (residues(*aln, 1) != r1 || residues(*aln, 2) != r2) std::abort();
    gchar* text = nullptr;
    if (!g_file_get_contents(gapdst.c_str(), &text, nullptr, nullptr)) std::abort();
    for (const char* bad : {"nan", "NaN", "inf", "Inf", "*****"})
      if (std::strstr(text, bad)) std::abort();
    g_free(text);
  }
  kor_alignment_free(aln);
  kor_io_data_free(io);
  kor_error_clear();
  return 0;
}
