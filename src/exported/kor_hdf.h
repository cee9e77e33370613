// HDF5 files through the file layer: creating, opening and closing with name
// expansion and compressed names (a temporary uncompressed copy lives on disk
// while the file is open), files made in memory for writers that put their
// bytes in place whole, whole-dataset reads after a shape check, appends
// to extendable one-dimensional datasets, and HDF5's error stack turned into
// one logged library error.
//
// Every routine returns an HDF5-style status: a non-negative value (a file
// identifier, or 0) on success, a negative one on failure. Failed HDF5 calls
// are not logged here: the caller logs them with kor_hdf_handle_error and
// sets its own error flag. Shape mismatches are logged here. HDF5's own
// automatic error printing is switched off by these routines.
#pragma once

#include <hdf5.h>

#include <vector>

struct kor_file;

// Creates an HDF5 file (writers pass H5F_ACC_TRUNC and H5P_DEFAULT twice).
// The record (the caller's, zero-filled; it must live until the file is
// closed) keeps the names and the compression state. Returns the file
// identifier or -1.
hid_t kor_hdf_create(const char* name, unsigned flags, hid_t create_plist, hid_t access_plist, kor_file* fh);
// Opens an HDF5 file: flags 0 (H5F_ACC_RDONLY) read-only, any other value
// read-write. A compressed file, or the compressed form of a missing name,
// is read through a temporary uncompressed copy. Returns the identifier or -1.
hid_t kor_hdf_open(const char* name, unsigned flags, hid_t access_plist, kor_file* fh);
// Closes the file; a temporary copy is deleted, after being compressed back
// into the named file when the file was created or opened read-write.
// Returns 0, or a negative value when the close or the write-back failed.
herr_t kor_hdf_close(hid_t file, kor_file* fh);

// A new HDF5 file made in memory (the core driver, no backing store), for a
// writer that then writes its bytes whole beside the name and puts them in
// place after a clean close (file_routines::openf_replace): HDF5 itself never
// meets a failed write on disk, after which it keeps a file identifier that
// crashes the process when it is closed again at exit. Returns the file
// identifier or -1.
hid_t kor_hdf_create_image();
// Flushes a file of kor_hdf_create_image, copies its bytes (the file as it
// would stand on disk, superblock included) into *image and closes it; with
// a null image (after a failed write) the file is only closed. Returns 0, or
// a negative value when a step failed; the file is closed in every case. A
// caller whose own HDF5 call failed logs it before this call, which clears
// HDF5's error stack.
herr_t kor_hdf_close_image(hid_t file, std::vector<char>* image);

// Logs the current HDF5 error as one library error ("hdf5err", type 10).
void kor_hdf_handle_error();
// Logs, after a failed kor_hdf_open of the name, one error that names the
// file and says why it did not open (HDF5's most specific reason: the
// system's text, "file signature not found" for a file that is not HDF5, a
// truncated file); nothing when the file layer failed before HDF5 was asked
// (it has logged why, for a compressed file that cannot be uncompressed).
void kor_hdf_handle_open_error(const char* name);

// The dimensions of a dataset of rank ndims. A path "/name..." that does not
// exist in the file reads as empty: all dimensions 0 and a result of 0.
herr_t kor_dataset_get_ndsize(hid_t file, const char* path, int ndims, hsize_t* dims);
// Whether the dataset can hold n elements of the given width (bytes, or its
// stored type's size when that is larger) that the file really stores: its
// stored bytes (after any compression filter, whose ratio stays far below
// 1100) must account for them. A dataset that is declared but not stored,
// or not there, holds none. Checked before the room for a read is made, so
// that a small file cannot make a reader take memory for data it does not
// hold. n 0 is always true.
bool kor_dataset_stored(hid_t file, const char* path, hsize_t n, size_t width);
// Reads a whole dataset whose shape must be exactly ndims x dims and whose
// elements the file stores (kor_dataset_stored, logged); the buffer
// holds the product of the dimensions in elements of the memory type.
herr_t kor_dataset_read(hid_t file, const char* path, int ndims, const hsize_t* dims, hid_t memtype, void* buffer);
herr_t kor_dataset_read_int(hid_t file, const char* path, int ndims, const hsize_t* dims, int* buffer);
herr_t kor_dataset_read_float(hid_t file, const char* path, int ndims, const hsize_t* dims, float* buffer);
// Reads a 1-D dataset of n texts into n x size bytes, each text space-padded
// to size bytes (HDF5 converts the stored texts to that).
herr_t kor_dataset_read_text(hid_t file, const char* path, hsize_t n, size_t size, char* buffer);
herr_t kor_dataset_read_double(hid_t file, const char* path, int ndims, const hsize_t* dims, double* buffer);
herr_t kor_dataset_read_char(hid_t file, const char* path, int ndims, const hsize_t* dims, signed char* buffer);

// Appends count elements of the memory type to an extendable (unlimited,
// chunked) one-dimensional dataset that holds *current_size elements.
// *current_size grows with every successful extension, even when the write
// that follows fails.
herr_t kor_dataset_append(hid_t dataset, hsize_t* current_size, hsize_t count, hid_t memtype, const void* buffer);
herr_t kor_dataset_append_uchar(hid_t dataset, hsize_t* current_size, hsize_t count, const unsigned char* buffer);

// Writes the five per-sequence datasets of a sequence database, each of
// nchn elements, in this order: "/iseqdb" and "/nseqdb" (native int),
// "/resoldb" (native float), "/prottypdb" (1-byte texts) and "/codep"
// (code_length-byte texts), both texts space-padded, laid end to end in
// types and codes. Returns 0 or the first failed status.
herr_t kor_hdf_write_seqdb(hid_t file, int nchn, const int* iseqdb, const int* nseqdb, const char* codes,
                           const float* resoldb, const char* types, int code_length);
