// HDF5 files through the file layer.
#include "exported/kor_hdf.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "exported/kor_file.h"
#include "korvanel.h"

// korvanel.h declares these routines without HDF5's header, in the types
// HDF5's names stand for.
static_assert(std::is_same_v<hid_t, int64_t> && std::is_same_v<hsize_t, unsigned long long> &&
              std::is_same_v<herr_t, int>);

namespace {

// HDF5 prints its error stack to standard error on every failed call unless
// told not to; our callers report failures through kor_hdf_handle_error.
void silence_hdf5() {
  static bool done = false;
  if (!done) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    done = true;
  }
}

// Fills the record before the file is made or opened: one that is missing or
// already holds a file (its names are set) is refused, logged, and left as
// it is.
bool start_record(const char* routine, kor_file* fh, const char* name, const char* mode) {
  if (!fh || fh->fp || fh->name || fh->realname || fh->mode) {
    kor_logerror(routine, 7, "%s %s: %s", std::strcmp(mode, "w") == 0 ? "Cannot create" : "Cannot open",
                 name ? name : "", fh ? "its file record already holds a file" : "no file record given");
    return false;
  }
  if (!name || !*name) {
    kor_logerror(routine, 1, "%s: no file name was given", std::strcmp(mode, "w") == 0 ? "Cannot create a file"
                                                                                    : "Cannot open a file");
    return false;
  }
  fh->name = g_strdup(name);
  fh->mode = g_strdup(mode);
  fh->realname = nullptr;
  fh->compressed = 0;
  return true;
}

void clear_record(kor_file* fh) {
  g_free(fh->name);
  g_free(fh->realname);
  g_free(fh->mode);
  fh->name = fh->realname = fh->mode = nullptr;
  fh->compressed = 0;
}

// The name to create or open after expansion and the compression step, or
// null (already logged) when the step failed.
char* prepare_name(const char* name, const char* mode, kor_file* fh) {
  char* expanded = kor_file_expand(name);
  int ierr = 0;
  char* open = kor_file_prep(expanded, mode, &fh->compressed, &ierr);
  g_free(expanded);
  if (ierr) {
    g_free(open);
    return nullptr;
  }
  return open;
}

// A failed create or open leaves no temporary copy behind.
void drop_opened(kor_file* fh, char* open) {
  if (fh->compressed) g_remove(open);
  g_free(open);
  clear_record(fh);
}

herr_t kor_hdf_error_walk(unsigned n, const H5E_error2_t* entry, void* client_data) {
  if (n == 0) {
    const char* desc = entry && entry->desc && entry->desc[0] ? entry->desc : "HDF5 error";
    kor_logerror("hdf5err", 10, "%s", desc);
    *static_cast<bool*>(client_data) = true;
  }
  return 0;
}

}  // namespace

hid_t kor_hdf_create(const char* name, unsigned flags, hid_t create_plist, hid_t access_plist, kor_file* fh) {
  silence_hdf5();
  if (!start_record("kor_hdf_create", fh, name, "w")) return -1;
  char* open = prepare_name(name, "w", fh);
  if (!open) {
    clear_record(fh);
    return -1;
  }
  hid_t file = H5Fcreate(open, flags, create_plist, access_plist);
  if (file < 0) {
    drop_opened(fh, open);
    return -1;
  }
  fh->realname = open;
  return file;
}

hid_t kor_hdf_open(const char* name, unsigned flags, hid_t access_plist, kor_file* fh) {
  silence_hdf5();
  const char* mode = flags == 0 ? "r" : "w+";
  if (!start_record("kor_hdf_open", fh, name, mode)) return -1;
  char* open = prepare_name(name, mode, fh);
  if (!open) {
    // The file layer has said why; no HDF5 error stands beside its own.
    H5Eclear2(H5E_DEFAULT);
    clear_record(fh);
    return -1;
  }
  hid_t file = H5Fopen(open, flags, access_plist);
  if (file < 0) {
    drop_opened(fh, open);
    return -1;
  }
  fh->realname = open;
  return file;
}

herr_t kor_hdf_close(hid_t file, kor_file* fh) {
  silence_hdf5();
  if (!fh) {
    kor_logerror("kor_hdf_close", 7, "Cannot close an HDF5 file: no file record given");
    H5Fclose(file);
    return -1;
  }
  herr_t status = H5Fclose(file);
  if (status >= 0) {
    int ierr = 0;
    kor_file_unprep(fh->name, fh->realname, fh->mode, fh->compressed, &ierr);
    if (ierr) status = -1;
  } else if (fh->compressed && fh->realname) {
    // After a failed close nothing is written back; the temporary copy goes.
    g_remove(fh->realname);
  }
  clear_record(fh);
  return status;
}

hid_t kor_hdf_create_image() {
  silence_hdf5();
  const hid_t fapl = H5Pcreate(H5P_FILE_ACCESS);
  if (fapl < 0) return -1;
  // Without a backing store nothing reaches disk; HDF5 still tries to open
  // the name first (to find a file it has open already), so it is one that
  // no file can have (/dev/null is no folder), never a user's file.
  const hid_t file = H5Pset_fapl_core(fapl, 1 << 16, 0) >= 0
                         ? H5Fcreate("/dev/null/image.h5", H5F_ACC_TRUNC, H5P_DEFAULT, fapl)
                         : H5I_INVALID_HID;
  hid_t stack = file < 0 ? H5Eget_current_stack() : H5I_INVALID_HID;
  H5Pclose(fapl);
  if (stack >= 0) H5Eset_current_stack(stack);
  return file < 0 ? -1 : file;
}

herr_t kor_hdf_close_image(hid_t file, std::vector<char>* image) {
  silence_hdf5();
  if (!image) return H5Fclose(file);
  image->clear();
  // The image holds what has been flushed to the driver.
  ssize_t size = H5Fflush(file, H5F_SCOPE_LOCAL) >= 0 ? H5Fget_file_image(file, nullptr, 0) : -1;
  if (size > 0) {
    image->resize(static_cast<size_t>(size));
    if (H5Fget_file_image(file, image->data(), image->size()) != size) size = -1;
  }
  hid_t stack = size <= 0 ? H5Eget_current_stack() : H5I_INVALID_HID;
  const herr_t closed = H5Fclose(file);
  if (stack >= 0) H5Eset_current_stack(stack);
  if (size <= 0 || closed < 0) {
    image->clear();
    return -1;
  }
  return 0;
}

void kor_hdf_handle_open_error(const char* name) {
  struct reason {
    std::string text;
    static herr_t innermost(unsigned n, const H5E_error2_t* entry, void* data) {
      if (n == 0 && entry && entry->desc) static_cast<reason*>(data)->text = entry->desc;
      return 0;
    }
  } r;
  if (H5Eget_num(H5E_DEFAULT) <= 0) return;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, reason::innermost, &r);
  // The system's text of a failed system call, where HDF5 quotes it.
  const std::string quoted = "error message = '";
  const size_t at = r.text.find(quoted);
  if (at != std::string::npos) {
    const size_t from = at + quoted.size(), to = r.text.find('\'', from);
    r.text = r.text.substr(from, to == std::string::npos ? std::string::npos : to - from);
  } else if (r.text.find("signature") != std::string::npos) {
    r.text = "it is not an HDF5 file (" + r.text + ")";
  } else if (r.text.rfind("truncated file", 0) == 0) {
    r.text = "the file is truncated (" + r.text + ")";
  }
  if (r.text.empty()) r.text = "HDF5 error";
  kor_logerror("hdf5err", 10, "Cannot open the HDF5 file %s: %s", name ? name : "", r.text.c_str());
  H5Eclear2(H5E_DEFAULT);
}

void kor_hdf_handle_error() {
  bool found = false;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, kor_hdf_error_walk, &found);
  if (!found) kor_logerror("hdf5err", 10, "Generic error in HDF5 library");
}

herr_t kor_dataset_get_ndsize(hid_t file, const char* path, int ndims, hsize_t* dims) {
  silence_hdf5();
  if (!path || (ndims > 0 && !dims)) return -1;
  // A missing dataset named from the root reads as empty. Every group on
  // the way is looked up, so that nested paths are found too.
  if (std::strlen(path) >= 2 && path[0] == '/' && H5LTpath_valid(file, path, 1) == 0) {
    for (int i = 0; i < ndims; ++i) dims[i] = 0;
    return 0;
  }
  int rank = 0;
  herr_t status = H5LTget_dataset_ndims(file, path, &rank);
  if (status < 0) return status;
  if (rank != ndims) {
    kor_logerror("get_dataset_1dsize", 1,
                 "Corrupt datafile - dimensions of dataset %s are incorrect (was expecting %d, got %d)", path, ndims,
                 rank);
    return -1;
  }
  status = H5LTget_dataset_info(file, path, dims, nullptr, nullptr);
  return status < 0 ? status : 0;
}

bool kor_dataset_stored(hid_t file, const char* path, hsize_t n, size_t width) {
  if (n == 0) return true;
  if (n > static_cast<hsize_t>(INT32_MAX) || !path) return false;
  silence_hdf5();
  hid_t d = H5Dopen2(file, path, H5P_DEFAULT);
  if (d < 0) {
    H5Eclear2(H5E_DEFAULT);
    return false;
  }
  const hsize_t stored = H5Dget_storage_size(d);
  // The stored element: a damaged type may declare gigabytes for one.
  const hid_t type = H5Dget_type(d);
  const size_t element = std::max(width, type >= 0 ? H5Tget_size(type) : size_t{0});
  if (type >= 0) H5Tclose(type);
  H5Dclose(d);
  H5Eclear2(H5E_DEFAULT);
  const long double need = static_cast<long double>(n) * static_cast<long double>(element);
  return stored > 0 && need <= static_cast<long double>(stored) * 1100 + 4096;
}

herr_t kor_dataset_read(hid_t file, const char* path, int ndims, const hsize_t* dims, hid_t memtype, void* buffer) {
  silence_hdf5();
  if (!path || (ndims > 0 && !dims)) return -1;
  int rank = 0;
  herr_t status = H5LTget_dataset_ndims(file, path, &rank);
  if (status < 0) return status;
  bool same = rank == ndims;
  if (same && rank > 0) {
    hsize_t actual[H5S_MAX_RANK];
    status = H5LTget_dataset_info(file, path, actual, nullptr, nullptr);
    if (status < 0) return status;
    for (int i = 0; i < rank && same; ++i) same = actual[i] == dims[i];
  }
  if (!same) {
    kor_logerror("kor_dataset_read", 1, "Corrupt datafile - dimensions of dataset %s are incorrect", path);
    return -1;
  }
  hsize_t n = 1;
  for (int i = 0; i < rank; ++i) n *= dims[i];
  if (!kor_dataset_stored(file, path, n, 1)) {
    kor_logerror("kor_dataset_read", 1, "Corrupt datafile - dataset %s does not store the %llu elements it declares",
                 path, static_cast<unsigned long long>(n));
    return -1;
  }
  status = H5LTread_dataset(file, path, memtype, buffer);
  return status < 0 ? status : 0;
}

herr_t kor_dataset_read_int(hid_t file, const char* path, int ndims, const hsize_t* dims, int* buffer) {
  return kor_dataset_read(file, path, ndims, dims, H5T_NATIVE_INT, buffer);
}

herr_t kor_dataset_read_float(hid_t file, const char* path, int ndims, const hsize_t* dims, float* buffer) {
  return kor_dataset_read(file, path, ndims, dims, H5T_NATIVE_FLOAT, buffer);
}

herr_t kor_dataset_read_double(hid_t file, const char* path, int ndims, const hsize_t* dims, double* buffer) {
  return kor_dataset_read(file, path, ndims, dims, H5T_NATIVE_DOUBLE, buffer);
}

herr_t kor_dataset_read_text(hid_t file, const char* path, hsize_t n, size_t size, char* buffer) {
  const hid_t t = H5Tcopy(H5T_C_S1);
  if (t < 0) return -1;
  herr_t status = H5Tset_strpad(t, H5T_STR_SPACEPAD);
  if (status >= 0) status = H5Tset_size(t, size);
  if (status >= 0) status = kor_dataset_read(file, path, 1, &n, t, buffer);
  // The reader's error, not the close's, is the one reported.
  hid_t stack = status < 0 ? H5Eget_current_stack() : H5I_INVALID_HID;
  H5Tclose(t);
  if (stack >= 0) H5Eset_current_stack(stack);
  return status < 0 ? status : 0;
}

herr_t kor_dataset_read_char(hid_t file, const char* path, int ndims, const hsize_t* dims, signed char* buffer) {
  return kor_dataset_read(file, path, ndims, dims, H5T_NATIVE_SCHAR, buffer);
}

herr_t kor_dataset_append(hid_t dataset, hsize_t* current_size, hsize_t count, hid_t memtype, const void* buffer) {
  silence_hdf5();
  if (!current_size) return -1;
  if (count == 0) return 0;  // nothing to add; the dataset stays as it is
  const hsize_t start = *current_size;
  hsize_t size = start + count;
  herr_t status = H5Dset_extent(dataset, &size);
  if (status < 0) return status;
  *current_size = size;

  hid_t filespace = H5Dget_space(dataset);
  if (filespace < 0) return -1;
  hid_t memspace = H5Screate_simple(1, &count, nullptr);
  if (memspace < 0) {
    hid_t stack = H5Eget_current_stack();
    H5Sclose(filespace);
    H5Eset_current_stack(stack);
    return -1;
  }
  status = H5Sselect_hyperslab(filespace, H5S_SELECT_SET, &start, nullptr, &count, nullptr);
  if (status >= 0) status = H5Dwrite(dataset, memtype, memspace, filespace, H5P_DEFAULT, buffer);
  // Closing the spaces would clear the error stack of a failed selection or
  // write before the caller can report it: keep it aside meanwhile.
  hid_t stack = status < 0 ? H5Eget_current_stack() : H5I_INVALID_HID;
  herr_t closed_mem = H5Sclose(memspace);
  herr_t closed_file = H5Sclose(filespace);
  if (stack >= 0) H5Eset_current_stack(stack);
  if (closed_mem < 0 || closed_file < 0) return -1;
  return status;
}

herr_t kor_dataset_append_uchar(hid_t dataset, hsize_t* current_size, hsize_t count, const unsigned char* buffer) {
  return kor_dataset_append(dataset, current_size, count, H5T_NATIVE_UCHAR, buffer);
}

herr_t kor_hdf_write_seqdb(hid_t file, int nchn, const int* iseqdb, const int* nseqdb, const char* codes,
                           const float* resoldb, const char* types, int code_length) {
  silence_hdf5();
  // A dataset of no elements still needs a buffer address, which HDF5 does
  // not read.
  static const char none[64] = {};
  const bool empty = nchn <= 0;
  // The arrays of the sequences are read whole: none may be missing.
  if (!empty && (!iseqdb || !nseqdb || !codes || !resoldb || !types)) return -1;
  const hsize_t dims[1] = {static_cast<hsize_t>(empty ? 0 : nchn)};
  auto at = [&](const void* p) { return empty ? static_cast<const void*>(none) : p; };
  herr_t status = H5LTmake_dataset(file, "/iseqdb", 1, dims, H5T_NATIVE_INT, at(iseqdb));
  if (status >= 0) status = H5LTmake_dataset(file, "/nseqdb", 1, dims, H5T_NATIVE_INT, at(nseqdb));
  if (status >= 0) status = H5LTmake_dataset(file, "/resoldb", 1, dims, H5T_NATIVE_FLOAT, at(resoldb));
  if (status < 0) return status;
  hid_t text = H5Tcopy(H5T_C_S1);
  if (text < 0) return -1;
  status = H5Tset_strpad(text, H5T_STR_SPACEPAD);
  if (status >= 0) status = H5Tset_size(text, 1);
  if (status >= 0) status = H5LTmake_dataset(file, "/prottypdb", 1, dims, text, at(types));
  if (status >= 0) status = H5Tset_size(text, static_cast<size_t>(code_length > 0 ? code_length : 1));
  if (status >= 0) status = H5LTmake_dataset(file, "/codep", 1, dims, text, at(codes));
  hid_t stack = status < 0 ? H5Eget_current_stack() : H5I_INVALID_HID;
  herr_t closed = H5Tclose(text);
  if (stack >= 0) H5Eset_current_stack(stack);
  if (status < 0) return status;
  return closed < 0 ? closed : 0;
}
