// The binary sequence database file.
#include "routines/seqdb/seqdb_hdf.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exported/kor_file.h"
#include "exported/kor_hdf.h"
#include "korvanel.h"
#include "memory/memory_sequence_db.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace seqdb_hdf {

namespace {

constexpr hsize_t kChunk = 1048576;

void damaged(const char* name, std::string_view what, int& ierr) {
  io_routines::wrtmsg(180, "read_sequence_db_c", {.S = {name ? name : "", what}});
  ierr = 1;
}

void hdf_failed(int& ierr) {
  kor_hdf_handle_error();
  ierr = 1;
}

// The file that a writer makes: built in memory and put in place by the file
// layer after a clean close, beside its name and renamed over it. HDF5 never
// meets a failed write on disk, after which it can no longer close the file
// and brings the process down when it closes what is left at exit.
struct new_file {
  std::string target;

  bool create(const char* name, hid_t& file, int& ierr) {
    target = name ? name : "";
    file = kor_hdf_create_image();
    if (file < 0) {
      hdf_failed(ierr);
      return false;
    }
    return true;
  }

  // Closes the file; with ierr 0 and a clean close its bytes take the name,
  // otherwise nothing is written.
  void finish(hid_t file, int& ierr) { file_routines::write_hdf_image_replace(file, target, ierr); }
};

herr_t write_per_sequence(hid_t file, const sequence_db& sdb) {
  const int n = sdb.ndbseq;
  const bool any = n > 0;
  return kor_hdf_write_seqdb(file, n, any ? sdb.iseqdb.data() : nullptr, any ? sdb.nseqdb.data() : nullptr,
                             any ? sdb.codep.data() : nullptr, any ? sdb.resoldb.data() : nullptr,
                             any ? sdb.prottypdb.data() : nullptr, kCodeLength);
}

}  // namespace

void read_sequence_db_c(const char* name, sequence_db& sdb, bool sizes_only, int& ierr) {
  ierr = 0;
  kor_file record;
  std::memset(&record, 0, sizeof record);
  const hid_t file = kor_hdf_open(name, 0, H5P_DEFAULT, &record);
  if (file < 0) {
    kor_hdf_handle_open_error(name);
    ierr = 1;
    return;
  }
  if (sizes_only) {
    hsize_t nchn = 0, nres = 0;
    if (kor_dataset_get_ndsize(file, "/iseqdb", 1, &nchn) < 0 || kor_dataset_get_ndsize(file, "/seqdb", 1, &nres) < 0)
      hdf_failed(ierr);
    else if (!kor_dataset_stored(file, "/iseqdb", nchn, 4))
      damaged(name, "its /iseqdb declares " + std::to_string(nchn) + " sequences, more than the file holds", ierr);
    else if (!kor_dataset_stored(file, "/seqdb", nres, 1))
      damaged(name, "its /seqdb declares " + std::to_string(nres) + " residues, more than the file holds", ierr);
    if (ierr == 0) {
      sdb.ndbseq = static_cast<int32_t>(nchn);
      sdb.ndbres = static_cast<int32_t>(nres);
    }
  } else {
    const hsize_t nchn = static_cast<hsize_t>(sdb.ndbseq > 0 ? sdb.ndbseq : 0);
    const hsize_t nres = static_cast<hsize_t>(sdb.ndbres > 0 ? sdb.ndbres : 0);
    // Arrays of no elements are read into a scratch word: the dataset must
    // still be there and empty.
    int32_t scratch[16] = {};
    auto buf = [&](auto* p) -> void* { return nchn > 0 ? static_cast<void*>(p) : static_cast<void*>(scratch); };
    if (kor_dataset_read_int(file, "/iseqdb", 1, &nchn, static_cast<int*>(buf(sdb.iseqdb.data()))) < 0 ||
        kor_dataset_read_int(file, "/nseqdb", 1, &nchn, static_cast<int*>(buf(sdb.nseqdb.data()))) < 0 ||
        kor_dataset_read_float(file, "/resoldb", 1, &nchn, static_cast<float*>(buf(sdb.resoldb.data()))) < 0 ||
        kor_dataset_read_text(file, "/prottypdb", nchn, 1, static_cast<char*>(buf(sdb.prottypdb.data()))) < 0 ||
        kor_dataset_read_text(file, "/codep", nchn, kCodeLength, static_cast<char*>(buf(sdb.codep.data()))) < 0 ||
        kor_dataset_read(file, "/seqdb", 1, &nres, H5T_NATIVE_UCHAR,
                         nres > 0 ? static_cast<void*>(sdb.seqdb.data()) : static_cast<void*>(scratch)) < 0)
      hdf_failed(ierr);
  }
  if (kor_hdf_close(file, &record) < 0 && ierr == 0) hdf_failed(ierr);
}

void write_sequence_db_c(const char* name, const sequence_db& sdb, int& ierr) {
  ierr = 0;
  new_file out;
  hid_t file = -1;
  if (!out.create(name, file, ierr)) return;
  // The residues up to the end of the sequence that ends last: the end of
  // the last one when they are in order, and none lost when they are not.
  int64_t nres = 0;
  for (int k = 1; k <= sdb.ndbseq; ++k)
    if (sdb.nseqdb(k) > 0) nres = std::max(nres, int64_t{sdb.iseqdb(k)} + sdb.nseqdb(k) - 1);
  if (write_per_sequence(file, sdb) < 0) {
    hdf_failed(ierr);
  } else {
    static const unsigned char none = 0;
    const hsize_t dims[1] = {static_cast<hsize_t>(nres)};
    const void* data = nres > 0 ? static_cast<const void*>(sdb.seqdb.data()) : &none;
    if (H5LTmake_dataset(file, "/seqdb", 1, dims, H5T_NATIVE_UCHAR, data) < 0) hdf_failed(ierr);
  }
  out.finish(file, ierr);
}

struct convert_state {
  new_file out;
  hid_t file = -1;
  hid_t seqdb = -1;
  hsize_t length = 0;
  bool failed = false;
};

void convert_hdf5_setup(const char* name, convert_state*& state, int& ierr) {
  ierr = 0;
  state = new convert_state;
  if (!state->out.create(name, state->file, ierr)) {
    delete state;
    state = nullptr;
    return;
  }
  const hsize_t zero = 0, unlimited = H5S_UNLIMITED, chunk = kChunk;
  hid_t space = H5Screate_simple(1, &zero, &unlimited);
  hid_t plist = space >= 0 ? H5Pcreate(H5P_DATASET_CREATE) : -1;
  if (plist >= 0 && H5Pset_chunk(plist, 1, &chunk) >= 0)
    state->seqdb = H5Dcreate2(state->file, "/seqdb", H5T_NATIVE_UCHAR, space, H5P_DEFAULT, plist, H5P_DEFAULT);
  hid_t stack = state->seqdb < 0 ? H5Eget_current_stack() : H5I_INVALID_HID;
  if (plist >= 0) H5Pclose(plist);
  if (space >= 0) H5Sclose(space);
  if (stack >= 0) H5Eset_current_stack(stack);
  if (state->seqdb < 0) {
    hdf_failed(ierr);
    state->failed = true;
  }
}

void convert_hdf5_addseq(convert_state* state, const int8_t* residues, int n, int& ierr) {
  ierr = 0;
  if (!state || state->failed) {
    ierr = 1;
    return;
  }
  if (n <= 0) return;
  if (kor_dataset_append_uchar(state->seqdb, &state->length, static_cast<hsize_t>(n),
                               reinterpret_cast<const unsigned char*>(residues)) < 0) {
    hdf_failed(ierr);
    state->failed = true;
  }
}

void convert_hdf5_write(convert_state* state, const sequence_db& sdb, int& ierr) {
  ierr = 0;
  if (!state || state->failed) {
    ierr = 1;
    return;
  }
  if (write_per_sequence(state->file, sdb) < 0) {
    hdf_failed(ierr);
    state->failed = true;
  }
}

void convert_hdf5_end(convert_state*& state, int& ierr) {
  const bool abandoned = ierr != 0;
  if (!state) return;
  int err = 0;
  if (state->seqdb >= 0 && H5Dclose(state->seqdb) < 0) hdf_failed(err);
  // A conversion that failed on the way leaves no file behind.
  int closing = abandoned || state->failed || err ? 1 : 0;
  state->out.finish(state->file, closing);
  ierr = abandoned || state->failed || err || closing ? 1 : 0;
  delete state;
  state = nullptr;
}

}  // namespace seqdb_hdf
