// Converting sequence databases to the binary form.
#include "commands/seqdb/convert_sequence_db_module.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/seqdb/read_sequence_db_module.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_io_data.h"
#include "memory/memory_sequence_db.h"
#include "routines/seqdb/seqdb_hdf.h"
#include "routines/structure/getdata_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"

namespace convert_sequence_db_module {

// Two indices run over the same per-sequence arrays: i is the listed entry being read, k the slot
// for the next kept one. As k does not pass i, a kept record overwrites only slots whose code has
// already been used. Residues pass through one reused buffer to the writer and are not stored in
// sdb.
void convert_db(std::string_view file, sequence_db& sdb, bool fasta, std::string_view output_file, bool clean,
                int minlen, int maxlen, libraries& libs, int& ierr) {
  ierr = 0;
  // Tested before anything is opened, because the input is still being read while the output is
  // built.
  if (file_routines::output_is_input(output_file, file, "convert_db", ierr)) return;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return;
  const std::string out(kor::trim_right(output_file));
  seqdb_hdf::convert_state* state = nullptr;
  seqdb_hdf::convert_hdf5_setup(out.c_str(), state, ierr);
  if (ierr) {
    // A status of its own, so that the clean-up calls cannot replace the set-up's error in ierr.
    int keep = 1;
    file_routines::closef(fh, keep);
    seqdb_hdf::convert_hdf5_end(state, keep);
    return;
  }
  read_sequence_db_module::scratch_reader sc;
  read_sequence_db_module::hetero_residues hetero;
  read_sequence_db_module::lower_case lower;
  const int nlisted = sdb.ndbseq;
  // 1600 listed chains give a note every 100. Below 16 the interval is 0 and each chain gets one.
  const int interval = nlisted / 16;
  int counter = 0, k = 1;
  std::vector<int8_t> residues(500);
  for (int i = 1; i <= nlisted; ++i) {
    if (++counter >= interval) {
      counter = 0;
      log_routines::lognote(
          format_routines::fformat("(i9,a,i9,a)", {i, std::string_view(" of "), nlisted, std::string_view(" chains converted")}));
    }
    // A copy, because codep(k) is the same slot as codep(i) until an entry has been dropped, and
    // it is overwritten below while the messages still need the requested code.
    const kor::fchar<40> code(sdb.codep(i));
    const int n = read_sequence_db_module::read_listed_entry(fh, *sc.aln, code.view(), i, *sc.io, fasta, libs, ierr);
    if (ierr) break;
    sdb.nseqdb(k) = n;
    sdb.resoldb(k) = sc.aln->seq(1).resol;
    if (n < 1) {
      io_routines::wrtmsg(367, "convert_db", {.S = {code.view()}});
      ierr = 1;
      break;
    }
    sdb.codep(k).assign(sc.aln->alnseq(1).code.view());
    // entry_codes writes up to n codes, so the room must be there before the call. Sizing by the
    // alignment's capacity instead of n makes regrowth rarer.
    if (static_cast<size_t>(n) > residues.size()) residues.assign(static_cast<size_t>(sc.aln->maxaln) + 30, 0);
    int len = read_sequence_db_module::entry_codes(*sc.aln, n, residues.data(), libs, file, fasta, hetero, lower,
                                                       ierr);
    if (ierr) break;
    if (clean) read_sequence_db_module::clean_seq(residues.data(), len, libs);
    sdb.nseqdb(k) = len;
    // The window applies to the length after blanks and cleaning. Without a step of k the next
    // entry reuses this slot.
    if (len < minlen || len > maxlen) continue;
    sdb.prottypdb(k).assign(getdata_routines::sequence_has_structure(sc.aln->seq(1)) ? "X" : "S");
    // Starts are 1-based and gapless: after a first sequence of 120 residues the second starts at
    // 121. The sum is made in 64 bits so that it cannot wrap before the limit is tested.
    const int64_t start = k == 1 ? 1 : int64_t{sdb.iseqdb(k - 1)} + sdb.nseqdb(k - 1);
    if (start + len - 1 > INT32_MAX - 1) {
      io_routines::wrtmsg(181, "convert_db", {.I = {k, static_cast<int>(std::min<int64_t>(start, INT32_MAX)), len,
                                                    INT32_MAX - 1},
                                              .S = {code.view()}});
      ierr = 1;
      break;
    }
    sdb.iseqdb(k) = static_cast<int32_t>(start);
    seqdb_hdf::convert_hdf5_addseq(state, residues.data(), len, ierr);
    if (ierr) break;
    ++k;
  }
  // Set before the write, since only slots 1 to k - 1 hold finished records.
  sdb.ndbseq = k - 1;
  if (ierr == 0) lower.report(file);
  if (ierr == 0) hetero.report(file, fasta, clean);
  if (ierr == 0) read_sequence_db_module::warn_if_empty(sdb, file, "convert_db");
  if (ierr == 0) seqdb_hdf::convert_hdf5_write(state, sdb, ierr);
  // A close error reaches ierr only if nothing failed earlier, so the caller sees the first cause.
  int closing = ierr;
  file_routines::closef(fh, closing);
  if (ierr == 0) ierr = closing;
  // A failed conversion ends the converter with its error set: no file is
  // put in place.
  int ending = ierr;
  seqdb_hdf::convert_hdf5_end(state, ending);
  if (ierr == 0) ierr = ending;
}

void convert_sequence_db(std::string_view chains_list, std::string_view file, std::string_view format,
                         std::string_view output_file, sequence_db& sdb, bool clean, int minlen, int maxlen,
                         libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar fmt;
  optvar_routines::read_optvar("PIR FASTA", format, fmt, "SEQ_DATABASE_FORMAT", false, false, ierr);
  if (ierr) return;
  const bool fasta = optvar_routines::have_opt(fmt, "FASTA");
  read_sequence_db_module::list_codes(chains_list, file, fasta, sdb, ierr);
  if (ierr) return;
  using format_routines::fformat;
  log_routines::logout(fformat("(a,i9)", {std::string_view("Original number of sequences       : "), sdb.ndbseq}));
  convert_db(file, sdb, fasta, output_file, clean, minlen, maxlen, libs, ierr);
  if (ierr) return;
  log_routines::logout(fformat("(a,i9)", {std::string_view("Filtered number of sequences       : "), sdb.ndbseq}));
  // The residues went to the file, so a count above 0 would describe sequences this object does
  // not hold.
  sdb.ndbseq = 0;
}

}  // namespace convert_sequence_db_module
