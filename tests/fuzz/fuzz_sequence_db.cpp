// The sequence database readers. The first byte chooses the input: 0 a PIR
// file, 1 a FASTA file, 2 a binary (HDF5) file as it stands, 3 a binary file
// laid out from the bytes (counts, starts, lengths, codes and residues of a
// database written with HDF5's own calls, so that every check of the reader
// is reached). A database that reads must hold its sequences within its
// residues and codes of the residue table, and read back the same from the
// binary file written of it; after every input, read or refused, no HDF5
// file stays open, nor a dataset, group, type or attribute in one.
#include <hdf5.h>
#include <hdf5_hl.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/seqdb/read_sequence_db_module.h"
#include "commands/seqdb/write_sequence_db_module.h"
#include "fuzz_support.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence_db.h"

namespace {

memory_libraries::libraries& libs() { return kor_fuzz::residue_libraries(); }

// Takes n bytes from the input (zeros past its end).
struct bytes {
  const uint8_t* d;
  size_t n, at = 0;
  uint32_t take(int k) {
    uint32_t v = 0;
    for (int i = 0; i < k; ++i) v = (v << 8) | (at < n ? d[at++] : 0u);
    return v;
  }
};

std::string laid_out(const uint8_t* data, size_t size) {
  bytes b{data, size};
  const int nchn = static_cast<int>(b.take(1) % 8);
  std::vector<int> start(static_cast<size_t>(nchn)), len(static_cast<size_t>(nchn));
  std::vector<float> resol(static_cast<size_t>(nchn), 2.0f);
  for (int k = 0; k < nchn; ++k) {
    start[static_cast<size_t>(k)] = static_cast<int>(b.take(2)) - 4;
    len[static_cast<size_t>(k)] = static_cast<int>(b.take(2)) - 4;
  }
  const int ncode = static_cast<int>(b.take(1) % 9);
  std::string codes(static_cast<size_t>(ncode) * 40 + 1, ' '), types(static_cast<size_t>(nchn) + 1, 'X');
  for (size_t i = 0; i < codes.size() - 1; ++i) codes[i] = static_cast<char>(b.take(1));
  const size_t nres = b.take(1) * 4;
  std::vector<unsigned char> res(nres + 1);
  for (size_t i = 0; i < nres; ++i) res[i] = static_cast<unsigned char>(b.take(1));
  const std::string path = kor_fuzz::scratch_dir() + "/laid_out.h5";
  hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  if (f < 0) std::abort();
  const hsize_t n = static_cast<hsize_t>(nchn), nc = static_cast<hsize_t>(ncode), nr = nres;
  int none = 0;
  H5LTmake_dataset_int(f, "/iseqdb", 1, &n, nchn ? start.data() : &none);
  H5LTmake_dataset_int(f, "/nseqdb", 1, &n, nchn ? len.data() : &none);
  H5LTmake_dataset_float(f, "/resoldb", 1, &n, nchn ? resol.data() : reinterpret_cast<float*>(&none));
  hid_t t = H5Tcopy(H5T_C_S1);
  H5Tset_size(t, 1);
  H5LTmake_dataset(f, "/prottypdb", 1, &n, t, types.data());
  H5Tset_size(t, 40);
  H5LTmake_dataset(f, "/codep", 1, &nc, t, codes.data());
  H5Tclose(t);
  H5LTmake_dataset(f, "/seqdb", 1, &nr, H5T_NATIVE_UCHAR, res.data());
  H5Fclose(f);
  return path;
}

void check(const memory_sequence_db::sequence_db& sdb) {
  int ierr = 0;
  read_sequence_db_module::check_sequence_db(sdb, "fuzz", ierr);
  if (ierr) std::abort();
  for (int64_t p = 1; p <= sdb.ndbres; ++p)
    if (sdb.seqdb(p) < 0 || sdb.seqdb(p) > libs().nrestyp) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  libs();  // starts the library before any object is made
  if (size < 1) return 0;
  kor_fuzz::clear_scratch();
  const int mode = data[0] % 4;
  std::string path;
  if (mode == 3)
    path = laid_out(data + 1, size - 1);
  else
    path = kor_fuzz::put_file(mode == 2 ? "db.h5" : "db.txt", data + 1, size - 1);
  static const char* formats[] = {"PIR", "FASTA", "BINARY", "BINARY"};
  memory_sequence_db::sequence_db* sdb = memory_sequence_db::new_sequence_db();
  int ierr = 0;
  read_sequence_db_module::read_sequence_db("all", path, formats[mode], *sdb, mode == 1, 0, 100000, libs(), ierr);
  if (ierr == 0) {
    check(*sdb);
    const std::string out = kor_fuzz::scratch_dir() + "/back.h5";
    write_sequence_db_module::write_sequence_db("all", out, "BINARY", *sdb, libs(), ierr);
    if (ierr) std::abort();
    memory_sequence_db::sequence_db* back = memory_sequence_db::new_sequence_db();
    read_sequence_db_module::read_sequence_db("all", out, "BINARY", *back, false, 0, 0, libs(), ierr);
    if (ierr || back->ndbseq != sdb->ndbseq) std::abort();
    for (int k = 1; k <= sdb->ndbseq; ++k) {
      if (back->nseqdb(k) != sdb->nseqdb(k) || back->codep(k).view() != sdb->codep(k).view()) std::abort();
      for (int j = 0; j < sdb->nseqdb(k); ++j)
        if (back->seqdb(back->iseqdb(k) + j) != sdb->seqdb(sdb->iseqdb(k) + j)) std::abort();
    }
    memory_sequence_db::free_sequence_db(back);
  }
  memory_sequence_db::free_sequence_db(sdb);
  // Whatever the input did, no file is left open, nor anything in one.
  if (H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) != 0) std::abort();
  return 0;
}
