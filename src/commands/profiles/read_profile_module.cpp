/*
 * Fills a profile from either of two file forms and leaves the same in-memory result. Both paths
 * first obtain the member count and the length, pass them through sizes_ok, store them in nseq and
 * naln and call grow, because the element accesses that follow rely on that room. Residue letters
 * then become integer codes through ichr2int, and check_codes runs over the finished table. A
 * nonzero ierr ends the reading at the step that set it, so a failed call can leave the profile
 * partly overwritten.
 */
#include "commands/profiles/read_profile_module.h"

#include <hdf5.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/kor_hdf.h"
#include "routines/profiles/profile_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"
#include "routines/text/token_routines.h"

namespace read_profile_module {

namespace {

// The most cells (members x positions) a profile file may declare.
constexpr long long kMaxCells = 1LL << 27;

// Refuses sizes that no file could hold (message 191): negative counts,
// more members than the text file has bytes left (each needs a line),
// more cells than kMaxCells; a bytes_left below 0 (a binary file that does
// not store the residues it declares) refuses any size.
bool sizes_ok(long long nseq, long long npos, long long bytes_left, std::string_view file, int& ierr) {
  // The INT32_MAX tests come before the product, so two accepted factors cannot overflow a long
  // long. Raising a zero count to 1 keeps the other size bounded: 0 members x 200000000 positions
  // counts as 200000000 cells, above the 134217728 allowed, and is refused.
  bool ok = nseq >= 0 && npos >= 0 && nseq <= INT32_MAX && npos <= INT32_MAX && bytes_left >= 0 &&
            std::max(nseq, 1LL) * std::max(npos, 1LL) <= kMaxCells;
  // A bytes_left of exactly 0 switches this test off, which is what the binary reader passes when
  // its residues are stored. With 300 bytes left, 500 members are refused.
  if (ok && bytes_left > 0 && nseq > bytes_left) ok = false;
  if (!ok) {
    io_routines::wrtmsg(191, "read_profile", {.S = {file, std::to_string(nseq), std::to_string(npos)}});
    ierr = 1;
  }
  return ok;
}

// Needs nseq and naln set to the new sizes beforehand. Room that is already large enough is kept,
// so maxaln may exceed naln afterwards and must be used as the stride of sprofile.
void grow(profile& prf) {
  if (prf.nseq > prf.maxseq || prf.naln > prf.maxaln) alloc_routines::amaxprofile(prf);
}

}  // namespace

// The filename is replaced only after a successful read, so after a failure it still names the
// earlier source.
void read_profile(const char* file, profile& prf, std::string_view profile_format, const libraries& libs,
                  int& ierr) {
  ierr = 0;
  if (string_routines::strgin(profile_format, "binary")) {
    read_profile_binary(file, prf, libs, ierr);
  } else {
    kor_file* fh = nullptr;
    file_routines::openf_c(fh, file, "r", ierr);
    if (ierr != 0) return;
    GString* line = nullptr;
    dstr_new(line);
    read_profile_text(fh, line, prf, libs, ierr);
    dstr_free(line);
    file_routines::closef(fh, ierr);
  }
  if (ierr == 0) cstring_assign(prf.filename, file);
}

void read_profile_value_from_line(kor_file* fh, GString* line, int& value, int& ierr) {
  ierr = 0;
  bool eof = false;
  cio_routines::dstr_readline(fh, line, eof, ierr);
  if (ierr != 0) return;
  // End of file arrives as a flag and not as an error code, so it is turned into message 261 here;
  // otherwise a truncated header would go on to be parsed as a number.
  if (eof) {
    io_routines::wrtmsg(261, "read_profile_value_from_line", {.S = {file_routines::get_filename(fh).view()}});
    ierr = 1;
    return;
  }
  // Offset 23 is the first character after the label: "# Number of sequences: " fills offsets 0 to
  // 22. A shorter line moves the start back to its end, so the token search never begins outside
  // the text.
  int pos = 23;
  if (static_cast<int>(line->len) <= pos) pos = static_cast<int>(line->len);
  value = token_routines::dstr_token_int(line, pos, ierr);
}

// The file must stand at its first header line. The two sizes stay in local variables until
// sizes_ok accepts them, so a refused file leaves the profile's counts alone. The four remaining
// header lines start with "#" and are passed over by the first dstr_readdataline.
void read_profile_text(kor_file* fh, GString* line, profile& prf, const libraries& libs, int& ierr) {
  ierr = 0;
  int nseq = 0, npos = 0;
  read_profile_value_from_line(fh, line, nseq, ierr);
  if (ierr != 0) return;
  read_profile_value_from_line(fh, line, npos, ierr);
  if (ierr != 0) return;
  const kor::fchar<600> fname = file_routines::get_filename(fh);
  if (!sizes_ok(nseq, npos, cio_routines::remaining_bytes(fh), fname.trimmed(), ierr)) return;
  prf.nseq = nseq;
  prf.naln = npos;
  grow(prf);
  const std::string_view format = "(i5,1x,a40,1x,a1,1x,7(i5,1x),f5.0,1x,g10.2)";
  for (int i = 1; i <= nseq; ++i) {
    file_routines::dstr_readdataline(fh, line, ierr);
    if (ierr != 0) return;
    const std::string_view text(line->str, line->len);
    int index = 0;
    // The format spans 107 columns and one blank follows, so cutting at 108 keeps residues out of
    // the numeric fields. The index read from the line is dropped; the member's place comes from
    // its order in the file.
    format_routines::fread_record(
        format, text.substr(0, std::min<size_t>(text.size(), 108)),
        {&index, prf.code(i), prf.prottyp(i), &prf.iter(i), &prf.nres(i), &prf.i1res(i), &prf.i2res(i),
         &prf.j1res(i), &prf.j2res(i), &prf.neqv(i), &prf.fid(i), &prf.evalue(i)},
        ierr);
    if (ierr != 0) {
      io_routines::wrtmsg(196, "read_profile_text", {.I = {i}, .S = {fname.trimmed()}});
      ierr = 1;
      return;
    }
    prf.iprofile(i) = 0;
    for (int j = 1; j <= npos; ++j) {
      // Position 1 is at offset 108, which is column 109. A line that ends early supplies blanks
      // for its missing positions, so no cell keeps a code from an earlier profile.
      const size_t col = static_cast<size_t>(107 + j);
      const char c = col < text.size() ? text[col] : ' ';
      prf.sprofile(j, i) = atom_residue_routines::ichr2int(c, libs);
    }
  }
  profile_routines::check_codes(prf.sprofile.data(), prf.maxaln, prf.naln, prf.nseq, libs, "read_profile_text");
}

// Takes the sizes from the dimensions of "/sequence", members first, and changes nseq and naln
// only once they are accepted. The product given to kor_dataset_stored is formed only when both
// dimensions fit 32 bits, so it cannot wrap.
void read_profile_size_c(const char* file, profile& prf, int& ierr) {
  ierr = 0;
  kor_file fh;
  std::memset(&fh, 0, sizeof fh);
  const hid_t f = kor_hdf_open(file, 0, H5P_DEFAULT, &fh);
  if (f < 0) {
    kor_hdf_handle_open_error(file);
    ierr = 1;
    return;
  }
  hsize_t dims[2] = {0, 0};
  if (kor_dataset_get_ndsize(f, "/sequence", 2, dims) < 0) {
    kor_hdf_handle_error();
    ierr = 1;
  }
  // Residues the file declares but does not store would be taken room for
  // and read as the dataset's fill value.
  const bool stored = ierr != 0 || dims[0] > static_cast<hsize_t>(INT32_MAX) ||
                      dims[1] > static_cast<hsize_t>(INT32_MAX) ||
                      kor_dataset_stored(f, "/sequence", dims[0] * dims[1], 1);
  // The file is closed after a failed query too; a close error is reported only when nothing
  // failed before it.
  if (kor_hdf_close(f, &fh) < 0 && ierr == 0) {
    kor_hdf_handle_error();
    ierr = 1;
  }
  if (ierr != 0) return;
  // hsize_t is unsigned, so a dimension above LLONG_MAX is capped before the cast instead of
  // risking a negative number; sizes_ok then refuses it as larger than INT32_MAX.
  const long long nseq = static_cast<long long>(std::min<hsize_t>(dims[0], LLONG_MAX));
  const long long npos = static_cast<long long>(std::min<hsize_t>(dims[1], LLONG_MAX));
  if (!sizes_ok(nseq, npos, stored ? 0 : -1, file ? file : "", ierr)) return;
  prf.nseq = static_cast<int>(nseq);
  prf.naln = static_cast<int>(npos);
}

namespace {

// Reads every dataset into the profile (sizes already set and room made)
// and the residues into seq (nseq x npos bytes, member after member).
void read_profile_c(const char* file, profile& prf, std::vector<signed char>& seq, int& ierr) {
  ierr = 0;
  kor_file fh;
  std::memset(&fh, 0, sizeof fh);
  const hid_t f = kor_hdf_open(file, 0, H5P_DEFAULT, &fh);
  if (f < 0) {
    kor_hdf_handle_open_error(file);
    ierr = 1;
    return;
  }
  const hsize_t one[1] = {1}, two[1] = {2};
  const hsize_t n[1] = {static_cast<hsize_t>(prf.nseq)};
  const hsize_t sq[2] = {static_cast<hsize_t>(prf.nseq), static_cast<hsize_t>(prf.naln)};
  // Member arrays of no members are read into a placeholder.
  int idummy = 0;
  float fdummy = 0.0f;
  double ddummy = 0.0;
  auto ip = [&](kor::garray<int32_t, 1>& a) { return prf.nseq > 0 ? a.data() : &idummy; };
  // The chain stops at the first failed read, with the earlier fields already replaced. The member
  // arrays are requested with nseq elements, the count taken from "/sequence".
  bool ok = kor_dataset_read_int(f, "/n_prof_iterations", 1, one, &prf.n_prof_iterations) >= 0 &&
            kor_dataset_read_float(f, "/matrix_offset", 1, one, &prf.matrix_offset) >= 0 &&
            kor_dataset_read_float(f, "/gap_penalties_1d", 1, two, prf.gap_penalties_1d) >= 0 &&
            kor_dataset_read_int(f, "/iter", 1, n, ip(prf.iter)) >= 0 &&
            kor_dataset_read_int(f, "/nres", 1, n, ip(prf.nres)) >= 0 &&
            kor_dataset_read_int(f, "/i1res", 1, n, ip(prf.i1res)) >= 0 &&
            kor_dataset_read_int(f, "/i2res", 1, n, ip(prf.i2res)) >= 0 &&
            kor_dataset_read_int(f, "/j1res", 1, n, ip(prf.j1res)) >= 0 &&
            kor_dataset_read_int(f, "/j2res", 1, n, ip(prf.j2res)) >= 0 &&
            kor_dataset_read_int(f, "/neqv", 1, n, ip(prf.neqv)) >= 0 &&
            kor_dataset_read_float(f, "/fid", 1, n, prf.nseq > 0 ? prf.fid.data() : &fdummy) >= 0 &&
            kor_dataset_read_double(f, "/evalue", 1, n, prf.nseq > 0 ? prf.evalue.data() : &ddummy) >= 0 &&
            kor_dataset_read_char(f, "/sequence", 2, sq, seq.data()) >= 0;
  // Each call fills all members' texts in one block starting at member 1, which relies on the
  // fixed-width strings of 1 and 40 bytes lying back to back.
  ok = ok && kor_dataset_read_text(f, "/prottyp", n[0], 1, prf.prottyp(1).s) >= 0 &&
       kor_dataset_read_text(f, "/code", n[0], 40, prf.code(1).s) >= 0;
  if (!ok) {
    kor_hdf_handle_error();
    ierr = 1;
  }
  if (kor_hdf_close(f, &fh) < 0 && ierr == 0) {
    kor_hdf_handle_error();
    ierr = 1;
  }
}

}  // namespace

void read_profile_binary(const char* file, profile& prf, const libraries& libs, int& ierr) {
  ierr = 0;
  read_profile_size_c(file, prf, ierr);
  if (ierr != 0) return;
  grow(prf);
  // The extra byte keeps the buffer non-empty when either size is 0, so seq.data() still points to
  // storage.
  std::vector<signed char> seq(static_cast<size_t>(prf.nseq) * static_cast<size_t>(prf.naln) + 1, ' ');
  read_profile_c(file, prf, seq, ierr);
  if (ierr != 0) return;
  // The file packs members naln bytes apart, while sprofile has a stride of maxaln and holds
  // codes, so the bytes go through a buffer. With naln 100, member 2 position 3 is byte 102.
  for (int i = 1; i <= prf.nseq; ++i) {
    prf.iprofile(i) = 0;
    for (int j = 1; j <= prf.naln; ++j)
      prf.sprofile(j, i) = atom_residue_routines::ichr2int(
          static_cast<char>(seq[static_cast<size_t>(i - 1) * static_cast<size_t>(prf.naln) + (j - 1)]), libs);
  }
  profile_routines::check_codes(prf.sprofile.data(), prf.maxaln, prf.naln, prf.nseq, libs, "read_profile_binary");
}

}  // namespace read_profile_module
