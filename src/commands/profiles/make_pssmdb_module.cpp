/*
 * Computes a position-specific score table for each profile of a list and writes the tables one
 * after another to a single text file. The residue matrix and the list are read first and the
 * output name is checked against the inputs; then each profile is read, scored, written and
 * released in turn. The status ierr runs through every stage, and the first failure ends the
 * loops.
 */
#include "commands/profiles/make_pssmdb_module.h"

#include <cmath>
#include <string>
#include <vector>

#include "commands/profiles/read_profile_module.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_profile.h"
#include "routines/profiles/profile_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"

namespace make_pssmdb_module {

namespace pr = profile_routines;

void make_pssmdb(std::string_view profile_list_file, std::string_view profile_format, std::string_view rr_file,
                 float matrix_offset, float lambda, std::string_view pssmdb_file, std::string_view pssm_weights_type,
                 const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  std::vector<int32_t> irr(21 * 21);
  pr::integer_rr_matrix(rr_file, libs, irr.data(), ierr);
  if (ierr != 0) return;
  // Rounded to the nearest integer, halves away from zero: 0.4 becomes 0 and -0.5 becomes -1.
  const int ioff = static_cast<int>(std::lround(matrix_offset));
  pr::profile_list names;
  int n = 0;
  pr::read_profile_list(profile_list_file, names, n, ierr);
  if (ierr != 0) {
    pr::free_profile_list(names, n);
    return;
  }
  const std::string out(kor::trim_right(pssmdb_file));
  // Neither the list file nor a listed profile may be the output. The test comes before the open,
  // so that a clash ends the run before anything is written.
  file_routines::output_is_input(out, profile_list_file, "make_pssmdb", ierr);
  for (int k = 0; ierr == 0 && k < n; ++k)
    file_routines::output_is_input(out, names.names[static_cast<size_t>(k)], "make_pssmdb", ierr);
  if (ierr != 0) {
    pr::free_profile_list(names, n);
    return;
  }
  file_routines::output_file fh;
  file_routines::openf_replace(fh, out, ierr);
  std::string line;
  for (int k = 0; ierr == 0 && k < n; ++k) {
    memory_profile::profile prf;
    memory_profile::init_profile(prf);
    read_profile_module::read_profile(names.names[static_cast<size_t>(k)], prf, profile_format, libs, ierr);
    // At least one row is allocated, so a profile without positions or a failed read still leaves
    // a valid buffer.
    std::vector<int16_t> pssm(static_cast<size_t>(std::max(prf.naln, 1)) * 21, 0);
    if (ierr == 0)
      pr::get_pssm_pc1(pssm.data(), prf.naln, prf.nseq, irr.data(), prf.sprofile.data(), prf.maxaln, ioff, lambda,
                       pssm_weights_type, libs, ierr);
    if (ierr == 0) {
      std::string name(names.names[static_cast<size_t>(k)]);
      if (name.size() > 600) name.resize(600);
      log_routines::logout(name);
      file_routines::writelinef(fh, kor::trim_right(name));
      file_routines::writelinef(fh, format_routines::cformat_int("%8d", prf.naln));
      for (int i = 0; i < prf.naln; ++i) {
        line.clear();
        for (int t = 0; t < 20; ++t) {
          // Column-major: position i of type t lies at i + naln * t. The table has 21 columns, of
          // which the first 20 are written.
          const int v = pssm[static_cast<size_t>(i) + static_cast<size_t>(prf.naln) * t];
          const std::string f = format_routines::cformat_int("%6d", v);
          // 12345 is printed with a leading blank and needs nothing more, while -12345 fills all
          // six characters and would run into the value before it.
          if (f.size() >= 6 && f[0] != ' ') line += ' ';
          line += f;
        }
        file_routines::writelinef(fh, line);
      }
      file_routines::writelinef(fh, "//");
    }
    // Reached after a failed read or scoring too, so the storage of each turn is released.
    memory_profile::dealloc_profile(prf);
  }
  pr::free_profile_list(names, n);
  if (fh) file_routines::closef_replace(fh, out, ierr);
}

}  // namespace make_pssmdb_module
