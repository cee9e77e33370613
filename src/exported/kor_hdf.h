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
//
// The routines the front end calls too (kor_hdf_create, kor_hdf_open,
// kor_hdf_close, kor_hdf_handle_error, kor_dataset_get_ndsize, the
// kor_dataset_read family, kor_dataset_append and kor_dataset_append_uchar,
// kor_hdf_write_seqdb) are declared in korvanel.h, with HDF5's identifiers
// as int64_t (hid_t), its sizes as unsigned long long (hsize_t) and its
// status as int (herr_t); the ones below are the library's own.
#pragma once

#include <hdf5.h>

#include <vector>

#include "korvanel.h"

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

// Logs, after a failed kor_hdf_open of the name, one error that names the
// file and says why it did not open (HDF5's most specific reason: the
// system's text, "file signature not found" for a file that is not HDF5, a
// truncated file); nothing when the file layer failed before HDF5 was asked
// (it has logged why, for a compressed file that cannot be uncompressed).
void kor_hdf_handle_open_error(const char* name);

// Whether the dataset can hold n elements of the given width (bytes, or its
// stored type's size when that is larger) that the file really stores: its
// stored bytes (after any compression filter, whose ratio stays far below
// 1100) must account for them. A dataset that is declared but not stored,
// or not there, holds none. Checked before the room for a read is made, so
// that a small file cannot make a reader take memory for data it does not
// hold. n 0 is always true.
bool kor_dataset_stored(hid_t file, const char* path, hsize_t n, size_t width);
// Reads a 1-D dataset of n texts into n x size bytes, each text
// space-padded to size bytes (HDF5 converts the stored texts to that), after
// the shape check of kor_dataset_read.
herr_t kor_dataset_read_text(hid_t file, const char* path, hsize_t n, size_t size, char* buffer);
