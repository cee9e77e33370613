/*
 * Writes a profile as a text file or as an HDF5 file, turning residue codes back into letters
 * through int2chr. Both forms run check_codes before converting, and both hand the finished
 * content to a replacing step at the end. The text columns and the HDF5 dataset names, shapes and
 * text widths must stay matched with read_profile_module, which reads them back by fixed position
 * and by name.
 */
#include "commands/profiles/write_profile_module.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/kor_hdf.h"
#include "exported/include/ftext.h"
#include "routines/profiles/profile_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"
#include "routines/text/optvar_routines.h"

namespace write_profile_module {

using format_routines::fformat;

// An error from read_optvar ends the call before any file is opened. Text is the form taken
// whenever BINARY is not the chosen option.
void write_profile(std::string_view file, const profile& prf, std::string_view profile_format,
                   const libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar opt;
  optvar_routines::read_optvar("TEXT BINARY", profile_format, opt, "PROFILE_FORMAT", false, false, ierr);
  if (ierr != 0) return;
  if (optvar_routines::have_opt(opt, "BINARY")) write_profile_binary(file, prf, libs, ierr);
  else write_profile_text(file, prf, libs, ierr);
}

// Supplies the profile's own header values; the longer overload lets a caller put others in the
// header while the members still come from prf.
void write_profile_text(std::string_view file, const profile& prf, const libraries& libs, int& ierr) {
  write_profile_text(file, prf, prf.n_prof_iterations, prf.gap_penalties_1d, prf.matrix_offset, prf.rr_file, libs,
                     ierr);
}

// gap_penalties must point to at least two values. rr_file may be null, which leaves the name
// blank after its label.
void write_profile_text(std::string_view file, const profile& prf, int n_prof_iterations, const float* gap_penalties,
                        float matrix_offset, const char* rr_file, const libraries& libs, int& ierr) {
  ierr = 0;
  const std::string_view name = kor::trim_right(file);
  file_routines::output_file fh;
  file_routines::openf_replace(fh, name, ierr);
  if (ierr != 0) return;
  profile_routines::check_codes(prf.sprofile.data(), prf.maxaln, prf.naln, prf.nseq, libs, "write_profile_text");
  // Trimming is for header lines only. Member lines bypass this helper, because their trailing
  // characters are aligned positions.
  auto line = [&](const std::string& s) { file_routines::writelinef(fh, kor::trim_right(s)); };
  // Each label is padded to 23 characters, since read_profile_value_from_line looks for the number
  // from offset 23; changing a label's length would shift the value away from there.
  line(fformat("(a,i6)", {std::string_view("# Number of sequences: "), prf.nseq}));
  line(fformat("(a,i6)", {std::string_view("# Length of profile  : "), prf.naln}));
  line(fformat("(a,i6)", {std::string_view("# N_PROF_ITERATIONS  : "), n_prof_iterations}));
  line(fformat("(a,2f8.1)", {std::string_view("# GAP_PENALTIES_1D   : "), gap_penalties[0], gap_penalties[1]}));
  line(fformat("(a,f6.1)", {std::string_view("# MATRIX_OFFSET      : "), matrix_offset}));
  // The name is limited to 600 characters and trimmed again afterwards, as the cut can fall just
  // behind a blank.
  std::string rr = rr_file ? std::string(kor::trim_right(rr_file)) : std::string();
  if (rr.size() > 600) rr.resize(600);
  file_routines::writelinef(fh, "# RR_FILE            : " + std::string(kor::trim_right(rr)));
  std::string s;
  for (int i = 1; i <= prf.nseq; ++i) {
    // This part fills 96 columns; a blank, the 10-column E-value and another blank bring it to
    // 108, so the residues begin in column 109, where read_profile_text expects them. Any change
    // of width here has to be made in the reader's format and offset as well.
    s = fformat("(i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0)",
                {i, prf.code(i), prf.prottyp(i), prf.iter(i), prf.nres(i), prf.i1res(i), prf.i2res(i),
                 prf.j1res(i), prf.j2res(i), prf.neqv(i), prf.fid(i)});
    s += ' ';
    s += fformat("(g10.2)", {prf.evalue(i)});
    s += ' ';
    for (int j = 1; j <= prf.naln; ++j) s += atom_residue_routines::int2chr(prf.sprofile(j, i), libs);
    file_routines::writelinef(fh, s);
  }
  file_routines::closef_replace(fh, name, ierr);
}

namespace {

// With n of 0 a dataset of length zero is still created, so the reader finds every name; the
// placeholder only provides a valid address.
herr_t make_ints(hid_t f, const char* path, int n, const int32_t* data) {
  static const int none = 0;
  const hsize_t dims[1] = {static_cast<hsize_t>(n)};
  return H5LTmake_dataset_int(f, path, 1, dims, n > 0 ? data : &none);
}

// Stores n fixed-width, space-padded strings without terminators, so data must hold n x size
// contiguous bytes. The predefined H5T_C_S1 cannot be modified, hence the copy.
herr_t make_texts(hid_t f, const char* path, int n, size_t size, const char* data) {
  const hid_t type = H5Tcopy(H5T_C_S1);
  if (type < 0) return -1;
  const hsize_t dims[1] = {static_cast<hsize_t>(n)};
  herr_t st = H5Tset_size(type, size);
  if (st >= 0) st = H5Tset_strpad(type, H5T_STR_SPACEPAD);
  // A failed step yields -1, which makes the following steps skip themselves and ends in a
  // negative status, while the handles that were opened are still closed below.
  hid_t space = st >= 0 ? H5Screate_simple(1, dims, nullptr) : -1;
  hid_t ds = space >= 0 ? H5Dcreate2(f, path, type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT) : -1;
  st = ds >= 0 ? H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) : -1;
  if (ds >= 0) H5Dclose(ds);
  if (space >= 0) H5Sclose(space);
  H5Tclose(type);
  return st;
}

// The datasets of a binary profile file; false after a failed HDF5 call.
bool write_datasets(hid_t f, const profile& prf, const std::vector<char>& seq) {
  static const float fnone = 0.0f;
  static const double dnone = 0.0;
  const int n = prf.nseq;
  const hsize_t one[1] = {1}, two[1] = {2}, nd[1] = {static_cast<hsize_t>(n)};
  // HDF5 takes the last dimension as the fastest varying, so members x positions means each
  // member's residues are contiguous, as seq is laid out.
  const hsize_t sq[2] = {static_cast<hsize_t>(n), static_cast<hsize_t>(prf.naln)};
  // Evaluation stops at the first failed call, leaving the remaining datasets out of the image;
  // the caller turns the false result into ierr 1.
  return H5LTmake_dataset_int(f, "/n_prof_iterations", 1, one, &prf.n_prof_iterations) >= 0 &&
         H5LTmake_dataset_float(f, "/matrix_offset", 1, one, &prf.matrix_offset) >= 0 &&
         H5LTmake_dataset_float(f, "/gap_penalties_1d", 1, two, prf.gap_penalties_1d) >= 0 &&
         make_ints(f, "/iter", n, prf.iter.data()) >= 0 && make_ints(f, "/nres", n, prf.nres.data()) >= 0 &&
         make_ints(f, "/i1res", n, prf.i1res.data()) >= 0 && make_ints(f, "/i2res", n, prf.i2res.data()) >= 0 &&
         make_ints(f, "/j1res", n, prf.j1res.data()) >= 0 && make_ints(f, "/j2res", n, prf.j2res.data()) >= 0 &&
         make_ints(f, "/neqv", n, prf.neqv.data()) >= 0 &&
         H5LTmake_dataset_float(f, "/fid", 1, nd, n > 0 ? prf.fid.data() : &fnone) >= 0 &&
         H5LTmake_dataset_double(f, "/evalue", 1, nd, n > 0 ? prf.evalue.data() : &dnone) >= 0 &&
         H5LTmake_dataset_char(f, "/sequence", 2, sq, seq.data()) >= 0 &&
         make_texts(f, "/prottyp", n, 1, prf.prottyp(1).data()) >= 0 &&
         make_texts(f, "/code", n, 40, prf.code(1).data()) >= 0;
}

}  // namespace

void write_profile_binary(std::string_view file, const profile& prf, const libraries& libs, int& ierr) {
  ierr = 0;
  profile_routines::check_codes(prf.sprofile.data(), prf.maxaln, prf.naln, prf.nseq, libs, "write_profile_binary");
  // One spare byte keeps the buffer non-empty for a profile without members or positions.
  std::vector<char> seq(static_cast<size_t>(prf.nseq) * static_cast<size_t>(prf.naln) + 1, ' ');
  // Members are packed naln apart, whatever the capacity maxaln is: with naln 50, member 3
  // position 1 goes to byte 100.
  for (int i = 1; i <= prf.nseq; ++i)
    for (int j = 1; j <= prf.naln; ++j)
      seq[static_cast<size_t>(i - 1) * static_cast<size_t>(prf.naln) + (j - 1)] =
          atom_residue_routines::int2chr(prf.sprofile(j, i), libs);
  // The file is made in memory and its bytes written like every whole file:
  // beside the name, put in place after a clean close, so a failed write
  // leaves an old file as it was (a compressed name is compressed by the
  // file layer).
  const hid_t f = kor_hdf_create_image();
  if (f < 0 || !write_datasets(f, prf, seq)) {
    kor_hdf_handle_error();
    ierr = 1;
  }
  // The image is handed over even when write_datasets failed, with ierr already 1, because this
  // function does not close it itself. Only a failed creation leaves nothing to pass on.
  if (f >= 0) file_routines::write_hdf_image_replace(f, file, ierr);
}

}  // namespace write_profile_module
