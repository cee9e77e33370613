// The structure-file readers: the PDB, CHARMM and UHBD readers through the
// reading command's two passes, as the model-reading entry routine runs
// them, then every writer over what was read. The first byte chooses the
// format (bits 0-1: PDB, CHARMM, UHBD), the io switches (bits 2-4) and the
// residue range (bits 5-7); the rest is the file.
//
// Checked: both passes give the same counts; the stored model is coherent
// (every atom in a residue of the read, residues in order, chains covering
// them); a model the reader accepts is written in every format without
// failure.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands/structure/read_model_module.h"
#include "commands/structure/write_model_module.h"
#include "fuzz_support.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/text/file_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "common/special_common.h"

namespace {

struct range {
  const char* first;
  char chain1;
  const char* last;
  char chain2;
};
const range kRanges[] = {{"FIRST", '@', "LAST", ' '}, {"FIRST", 'A', "LAST", 'A'}, {"FIRST", '@', "LAST", '@'},
                         {"FIRST", 'B', "END", ' '},  {"1", 'A', "+3", ' '},     {"2", '@', "5", '@'},
                         {"FIRST", ' ', "+0", ' '},   {"10A", 'A', "12", 'A'}};
const char* const kFormats[] = {"PDB", "CHARMM", "UHBD", "pdb"};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "structure readers: %s\n", what);
    std::abort();
  }
}

// Whether every number the PDB writer puts in a fixed field fits it: the
// atom serials, chain indices (at most 99 chains), coordinates, occupancies
// and B-factors (a file may hold a number its field cannot hold when written
// again, such as "99999999" read as 99999.999, which rounds to 100000 in
// single precision; the PDB writer refuses such a model and names the value).
bool pdb_fields_hold(const memory_coordinates::coordinates& cd, int nseg) {
  if (cd.natm > 99999 || nseg > 99) return false;
  auto fits = [](int w, const char* form, float v) {
    char text[64];
    return std::isfinite(v) && std::snprintf(text, sizeof text, form, static_cast<double>(v)) <= w;
  };
  for (int a = 1; a <= cd.natm; ++a)
    if (!fits(8, "%.3f", cd.x(a)) || !fits(8, "%.3f", cd.y(a)) || !fits(8, "%.3f", cd.z(a)) ||
        !fits(6, "%.0f", cd.occ(a)) || !fits(6, "%.0f", cd.biso(a)))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  special_common.korvanel_initialized = true;
  const uint8_t mode = data[0];
  const std::string path = kor_fuzz::put_file("model.pdb", data + 1, size - 1);

  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  int ierr = 0;
  residue_type_routines::read_restyp_lib(std::string(KOR_SOURCE_DIR) + "/korlib/restyp.lib", *libs, ierr);
  check(ierr == 0, "the residue-type library does not read");
  memory_model::model* mdl = memory_model::new_model();
  io_data io{};
  io.hetatm_io = (mode >> 2) & 1;
  io.water_io = (mode >> 3) & 1;
  io.hydrogen_io = (mode >> 4) & 1;
  const range& rg = kRanges[mode >> 5];
  mdl->seq.resrng[0] = rg.first;
  mdl->seq.resrng[1] = rg.last;
  mdl->seq.chnrng[0] = std::string_view(&rg.chain1, 1);
  mdl->seq.chnrng[1] = std::string_view(&rg.chain2, 1);
  const char* format = kFormats[mode & 3];

  read_model_module::read_model(path.c_str(), *mdl, format, io, true, *libs, ierr);
  if (ierr == 0) {
    const int natm = mdl->cd.natm, nres = mdl->seq.nres, nseg = mdl->seq.nseg;
    if (mdl->cd.natm > mdl->cd.maxatm) mdl->cd.maxatm = mdl->cd.natm + 20;
    alloc_routines::amaxmodel(*mdl);
    read_model_module::read_model(path.c_str(), *mdl, format, io, false, *libs, ierr);
    if (ierr == 0) {
      const auto& cd = mdl->cd;
      const auto& seq = mdl->seq;
      check(cd.natm == natm && seq.nres == nres, "the passes count differently");
      check((mode & 3) == 2 || seq.nseg == nseg, "the passes count chains differently");
      for (int a = 1; a <= cd.natm; ++a) check(cd.iresatm(a) >= 1 && cd.iresatm(a) <= seq.nres, "an atom outside the residues");
      for (int r = 2; r <= seq.nres; ++r) check(cd.iatmr1(r) > cd.iatmr1(r - 1), "residues out of order");
      for (int c = 1; c <= seq.nseg; ++c)
        check(seq.iress1(c) >= 1 && seq.iress2(c) <= seq.nres && (c == 1 || seq.iress1(c) == seq.iress2(c - 1) + 1),
              "chains that do not cover the residues");
      if (cd.natm >= 1) {
        const std::string out = kor_fuzz::scratch_dir() + "/written.txt";
        kor_file* fh = nullptr;
        file_routines::openf(fh, out, "w", ierr);
        check(ierr == 0, "the output cannot be opened");
        write_model_module::write_model(fh, *mdl, nullptr, 0, "PDB", false, true, *libs, ierr);
        check(ierr == 0 || !pdb_fields_hold(cd, seq.nseg), "the PDB writer fails");
        write_model_module::write_model(fh, *mdl, nullptr, 0, "MMCIF", false, true, *libs, ierr);
        check(ierr == 0, "the mmCIF writer fails");
        write_model_module::write_model(fh, *mdl, nullptr, 0, "CHARMM", false, true, *libs, ierr);
        check(ierr == 0, "the CHARMM writer fails");
        write_model_module::write_model(fh, *mdl, nullptr, 0, "UHBD", false, true, *libs, ierr);
        check(ierr == 0, "the UHBD writer fails");
        file_routines::closef(fh, ierr);
      }
    }
  }
  memory_model::free_model(mdl);
  memory_libraries::free_libraries(libs);
  kor_fuzz::clear_scratch();
  return 0;
}
