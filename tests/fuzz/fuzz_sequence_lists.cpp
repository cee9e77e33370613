// The sequence database readers through the exported functions, by the
// roads the existing harness of the readers does not take: a chain list
// and the conversion to the binary form. The first byte chooses: 0 the
// input a chain list read against the PIR database of tests/data, 1 the
// same against the FASTA one; 2 the input a PIR database, 3 a FASTA one,
// converted to the binary form (all its entries, cleaned when bit 2 is
// set, lengths 1 to 400 when bit 3 is) and read in its text form with the
// same settings. A database that reads holds its sequences within its
// residues; a conversion that succeeds gives a binary file that reads back
// to the sequences the text form read.
#include <hdf5.h>

#include <string>

#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_sequence_db.h"

namespace {

using memory_sequence_db::sequence_db;

void check(const sequence_db& sdb) {
  if (sdb.ndbseq < 0 || sdb.ndbseq > sdb.maxdbseq) std::abort();
  int64_t sum = 0;
  for (int k = 1; k <= sdb.ndbseq; ++k) {
    if (sdb.nseqdb(k) < 0 || sdb.iseqdb(k) < 1 || int64_t{sdb.iseqdb(k)} + sdb.nseqdb(k) - 1 > sdb.maxdbres)
      std::abort();
    sum += sdb.nseqdb(k);
  }
  if (sum != sdb.ndbres) std::abort();
}

bool same(const sequence_db& a, const sequence_db& b) {
  if (a.ndbseq != b.ndbseq) return false;
  for (int k = 1; k <= a.ndbseq; ++k) {
    if (a.nseqdb(k) != b.nseqdb(k) || a.codep(k) != b.codep(k)) return false;
    for (int j = 0; j < a.nseqdb(k); ++j)
      if (a.seqdb(a.iseqdb(k) + j) != b.seqdb(b.iseqdb(k) + j)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  if (size < 1) return 0;
  kor_fuzz::clear_scratch();
  const int mode = data[0] & 3;
  const bool fasta = (mode & 1) != 0, clean = (data[0] & 4) != 0;
  const int window[2] = {(data[0] & 8) ? 1 : 0, (data[0] & 8) ? 400 : 100000};
  const std::string input = kor_fuzz::put_file("in.txt", data + 1, size - 1);
  const char* format = fasta ? "FASTA" : "PIR";
  auto* sdb = static_cast<sequence_db*>(kor_sequence_db_new(nullptr));
  int ierr = 1;
  if (mode < 2) {
    const std::string db = std::string(KOR_SOURCE_DIR) + "/tests/data/seqdb/small." + (fasta ? "fasta" : "pir");
    kor_sequence_db_read(sdb, libs, input.c_str(), db.c_str(), format, clean, window, &ierr);
    if (ierr == 0) check(*sdb);
  } else {
    const std::string out = kor_fuzz::scratch_dir() + "/db.bin";
    kor_sequence_db_convert(sdb, libs, "all", input.c_str(), format, out.c_str(), clean, window, &ierr);
    if (ierr == 0) {
      auto* text = static_cast<sequence_db*>(kor_sequence_db_new(nullptr));
      auto* bin = static_cast<sequence_db*>(kor_sequence_db_new(nullptr));
      int terr = 1, berr = 1;
      kor_sequence_db_read(text, libs, "all", input.c_str(), format, clean, window, &terr);
      kor_sequence_db_read(bin, libs, "all", out.c_str(), "BINARY", 0, window, &berr);
      if (terr != 0 || berr != 0) std::abort();
      check(*text);
      check(*bin);
      if (!same(*text, *bin)) std::abort();
      kor_sequence_db_free(text);
      kor_sequence_db_free(bin);
    }
  }
  kor_sequence_db_free(sdb);
  kor_error_clear();
  if (H5Fget_obj_count(H5F_OBJ_ALL, H5F_OBJ_ALL) != 0) std::abort();
  return 0;
}
