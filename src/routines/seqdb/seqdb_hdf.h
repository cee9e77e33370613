// The binary form of a sequence database: an HDF5 file whose root group
// holds six one-dimensional datasets,
//   "/iseqdb"    native int    start of each sequence in "/seqdb" (from 1)
//   "/nseqdb"    native int    length of each sequence
//   "/resoldb"   native float  resolution of each entry
//   "/prottypdb" 1-byte texts  entry type, "X" or "S" (space-padded)
//   "/codep"     40-byte texts code of each entry (space-padded)
//   "/seqdb"     uchar         residue-type codes of all sequences end to end
// The number of sequences is the length of "/iseqdb", the number of residues
// the length of "/seqdb". Texts stored with other padding or lengths are
// converted by HDF5 on reading.
//
// Writers make the new file beside its name and rename it over the name
// after a clean close, so that a failed write leaves any old file as it was
// (a compressed name is put in place by the file layer the same way).
//
// Every HDF5 failure is logged through kor_hdf_handle_error and sets ierr.
#pragma once

#include <cstdint>

namespace memory_sequence_db {
struct sequence_db;
}

namespace seqdb_hdf {

using memory_sequence_db::sequence_db;

constexpr int kCodeLength = 40;

// With sizes_only, sets the sequence and residue counts of sdb from the
// lengths of "/iseqdb" and "/seqdb" (a missing dataset has length 0) and
// reads nothing else; a count beyond what the file can hold or beyond 32
// bits is refused (message 180). Otherwise reads every dataset into the
// arrays of sdb, whose capacities must hold the counts; each dataset must
// have exactly its count of elements ("Corrupt datafile" otherwise).
void read_sequence_db_c(const char* name, sequence_db& sdb, bool sizes_only, int& ierr);

// Writes the whole database: the five per-sequence datasets and "/seqdb" up
// to the end of the sequence that ends last (length 0 without sequences).
void write_sequence_db_c(const char* name, const sequence_db& sdb, int& ierr);

// The streaming writer: setup once, addseq once per sequence (residues
// appended to an extendible chunked "/seqdb"), write once (the per-sequence
// datasets of the finished database) and end once (closes the file and puts
// it in place). end releases the state whatever happened before and is the
// only call that may follow a failed one; with ierr set on entry (the
// caller's conversion failed), or after any failure of the converter, the
// new file is removed and an old file of the name stays as it was.
struct convert_state;
void convert_hdf5_setup(const char* name, convert_state*& state, int& ierr);
void convert_hdf5_addseq(convert_state* state, const int8_t* residues, int n, int& ierr);
void convert_hdf5_write(convert_state* state, const sequence_db& sdb, int& ierr);
void convert_hdf5_end(convert_state*& state, int& ierr);

}  // namespace seqdb_hdf
