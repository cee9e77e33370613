// The group files of the sequence database search, read by
// kor_sequence_db_search as a front end calls it: a homologue of crambin
// searched against the PIR database of tests/data (30 shuffles), the
// groups of the significant hits read from the group list ("CODE :
// MEMBER ...") and their members' entries from the group sequence file.
// The first byte chooses the input: even the group list (the sequences
// from the database file itself), odd the group sequence file (the list
// naming each entry of the database as its own group). A search that
// succeeds leaves an alignment of entries that all hold residues, each at
// a position of the alignment.
#include <string>

#include "fuzz_support.h"
#include "korvanel.h"
#include "memory/memory_alignment.h"

namespace {

const std::string& database() {
  static const std::string db = std::string(KOR_SOURCE_DIR) + "/tests/data/seqdb/small.pir";
  return db;
}

void* read_database(void* libs) {
  static void* sdb = [libs] {
    void* s = kor_sequence_db_new(nullptr);
    const int minmax[2] = {0, 100000};
    int ierr = 1;
    kor_sequence_db_read(s, libs, "all", database().c_str(), "PIR", 0, minmax, &ierr);
    if (ierr != 0) std::abort();
    return s;
  }();
  return sdb;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  void* libs = kor_fuzz::exported_residue_libraries();
  void* sdb = read_database(libs);
  if (size < 1) return 0;
  kor_fuzz::clear_scratch();
  const bool sequences = (data[0] & 1) != 0;
  const std::string input = kor_fuzz::put_file("in.txt", data + 1, size - 1);
  std::string groups = input, members = database();
  if (sequences) {
    const std::string list = "1ejgA : 1ejgA\n1gk6A : 1gk6A\n1igqB : 1igqB\nseq1 : seq1\n1gl2A : 1gl2A\n";
    groups = kor_fuzz::put_file("groups", reinterpret_cast<const uint8_t*>(list.data()), list.size());
    members = input;
  }
  auto* aln = static_cast<memory_alignment::alignment*>(kor_alignment_new(nullptr));
  int ierr = 1;
  kor_alignment_append_sequence(aln, "TTCCPSIVARSNFNVCRLPGTPEAICATYTGCIIIPGATCPGDYAN", libs, &ierr);
  if (ierr != 0) std::abort();
  kor_alignment_codes_set(aln, 0, "target");
  void* io = kor_io_data_new();
  const float gaps[2] = {-1100.0f, -100.0f}, signif[2] = {6.0f, 100.0f};
  kor_sequence_db_search(sdb, aln, io, libs, 30, 3, 100, 0, gaps, signif, "${LIB}/rq1.sim.mat", 0.0f, 0.5f, 0,
                         groups.c_str(), "LONGER", "", "", members.c_str(), 0, 0, &ierr);
  if (ierr == 0) {
    if (aln->nseq < 1) std::abort();
    for (int i = 1; i <= aln->nseq; ++i) {
      const int nres = aln->seq(i).nres;
      if (nres < 1 || nres > aln->naln) std::abort();
      for (int r = 1; r <= nres; ++r)
        if (aln->invaln(r, i) < 1 || aln->invaln(r, i) > aln->naln) std::abort();
    }
  }
  kor_alignment_free(aln);
  kor_io_data_free(io);
  kor_error_clear();
  return 0;
}
