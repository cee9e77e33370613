// Writing sequence databases.
#include "commands/seqdb/write_sequence_db_module.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "commands/alignment/write_alignment_module.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence_db.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/seqdb/seqdb_hdf.h"
#include "routines/text/file_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/text/string_routines.h"

namespace write_sequence_db_module {

// Turns a sequence database in memory into files, with write_sequence_db as the entry that picks
// the format and runs the writers. The binary form goes straight to write_sequence_db2; the text
// forms may first write the list of codes and then pass to write_sequence_db1, which decodes
// residue types into letters entry by entry. Errors come back through ierr, and a failed step
// keeps the later writers from starting. Both database writers run check_sequence_db before they
// touch their output.
void write_sequence_list(std::string_view list_file, kor::ftext_list codes, int n, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  file_routines::openf_replace(fh, list_file, ierr);
  if (ierr) return;
  for (int i = 1; i <= n; ++i) file_routines::writelinef(fh, kor::trim_right(codes.at1(i)));
  file_routines::closef_replace(fh, list_file, ierr);
}

void write_sequence_db1(std::string_view file, const sequence_db& sdb, bool fasta, const libraries& libs,
                        int& ierr) {
  ierr = 0;
  read_sequence_db_module::check_sequence_db(sdb, "write_sequence_db1", ierr);
  if (ierr) return;
  file_routines::output_file fh;
  file_routines::openf_replace(fh, file, ierr);
  if (ierr) return;
  // The scratch entry of the PIR writer.
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  auto& seq = aln->seq(1);
  auto& as = aln->alnseq(1);
  // The fields set here are the same for every sequence; the loop overwrites only the code, file,
  // type and resolution of the scratch entry.
  seq.chnrng[0] = " ";
  seq.chnrng[1] = " ";
  seq.resrng[0] = "FIRST";
  seq.resrng[1] = "LAST ";
  cstring_assign(seq.name, " ");
  cstring_assign(seq.source, " ");
  seq.rfactor = -1.0f;
  std::string row;
  // An error ends the loop instead of returning, so that the scratch alignment is still freed and
  // the close below still runs.
  for (int i = 1; i <= sdb.ndbseq && ierr == 0; ++i) {
    const int n = sdb.nseqdb(i);
    // An empty sequence keeps a one-character row, but wrpir is still given n = 0.
    row.resize(static_cast<size_t>(std::max(n, 1)));
    // iseqdb(i) is the place of the sequence's first residue in the shared seqdb array: with a
    // start of 101 and n = 3, the types at 101 to 103 fill row[0] to row[2].
    for (int j = 0; j < n; ++j)
      row[static_cast<size_t>(j)] = atom_residue_routines::int2chr(sdb.seqdb(sdb.iseqdb(i) + j), libs);
    as.code = sdb.codep(i);
    const std::string code(kor::trim_right(sdb.codep(i)));
    cstring_assign(as.atom_file, code.c_str());
    cstring_assign(seq.prottyp, sdb.prottypdb(i)[0] == 'X' ? "structure" : "sequence");
    seq.resol = sdb.resoldb(i);
    // The row's buffer is passed as n strings of one character each.
    write_alignment_module::wrpir(fh, kor::ftext_list(row.data(), n, 1), 1, n, n, aln->alnseq, aln->seq,
                                  kor::ftext_list(), fasta, ierr);
  }
  memory_alignment::free_alignment(aln);
  file_routines::closef_replace(fh, file, ierr);
}

void write_sequence_db2(std::string_view file, const sequence_db& sdb, int& ierr) {
  ierr = 0;
  read_sequence_db_module::check_sequence_db(sdb, "write_sequence_db2", ierr);
  if (ierr) return;
  // The binary writer takes a C string, so the name is copied without its trailing blanks and
  // gains a terminator.
  const std::string name(kor::trim_right(file));
  seqdb_hdf::write_sequence_db_c(name.c_str(), sdb, ierr);
}

void write_sequence_db(std::string_view search_chains_list, std::string_view file, std::string_view format,
                       const sequence_db& sdb, const libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar fmt;
  optvar_routines::read_optvar("PIR FASTA BINARY", format, fmt, "SEQ_DATABASE_FORMAT", false, false, ierr);
  if (ierr) return;
  // Summed in 64 bits because the total can pass the int range; the log line takes an int, so
  // 3000000000 residues would be handed to it as 2147483647.
  int64_t nres = 0;
  int longest = 0;
  for (int k = 1; k <= sdb.ndbseq; ++k) {
    nres += sdb.nseqdb(k);
    longest = std::max(longest, sdb.nseqdb(k));
  }
  using format_routines::fformat;
  log_routines::logout(std::string("\\nSEQ_DATABASE_FILE         : ") + std::string(kor::trim_right(file)));
  log_routines::logout(std::string("SEQ_DATABASE_FORMAT       : ") + std::string(kor::trim_right(format)));
  log_routines::logout(std::string("SEARCH_CHAINS_LIST        : ") + std::string(kor::trim_right(search_chains_list)));
  log_routines::logout(fformat("(a,i9)", {std::string_view("Number of sequences       : "), sdb.ndbseq}));
  log_routines::logout(fformat("(a,i9)", {std::string_view("Number of residues        : "),
                                          static_cast<int>(std::min<int64_t>(nres, INT32_MAX))}));
  log_routines::logout(
      fformat("(a,i9,a)", {std::string_view("Length of longest sequence: "), longest, std::string_view("\\n")}));
  if (optvar_routines::have_opt(fmt, "BINARY")) {
    write_sequence_db2(file, sdb, ierr);
    return;
  }
  // A blank value names no list file, as the word all does.
  if (!kor::trim_both(search_chains_list).empty() && !string_routines::strgin(search_chains_list, "all")) {
    write_sequence_list(search_chains_list, kor::ftext_list(sdb.codep.data(), sdb.ndbseq, sdb.codep.elen()),
                        sdb.ndbseq, ierr);
    if (ierr) return;
  }
  // PIR is the case where the FASTA flag is false.
  write_sequence_db1(file, sdb, optvar_routines::have_opt(fmt, "FASTA"), libs, ierr);
}

}  // namespace write_sequence_db_module
