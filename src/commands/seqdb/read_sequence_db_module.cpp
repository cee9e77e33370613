// Reading sequence databases.
#include "commands/seqdb/read_sequence_db_module.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "commands/alignment/read_alignment_module.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_io_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence_db.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/seqdb/seqdb_hdf.h"
#include "routines/structure/getdata_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/text/string_routines.h"

namespace read_sequence_db_module {

namespace {

// Serves both sources of codes and both passes over them. A counting pass only raises ndbseq and
// leaves codep alone, so the caller can enlarge the arrays before the same lines are read again to
// store the codes. ndbseq restarts from 0 in each pass.
void code_list(std::string_view file, sequence_db& sdb, bool fasta, bool from_headers, bool count_only,
               std::string_view routine, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return;
  sdb.ndbseq = 0;
  std::string buf(4096, ' ');
  kor::ftext line(buf.data(), buf.size());
  std::string header_code;
  for (;;) {
    bool eof = false;
    // Only the start of a line is looked at (the marker and 40 characters
    // after it): the rest of the text is not blanked.
    cio_routines::readlinef(fh, line, true, eof, ierr, nullptr, 48);
    if (ierr || eof) break;
    std::string_view l = line.view();
    std::string_view code;
    if (from_headers) {
      // The code the entry reader reads from the same header.
      const std::string_view marker = fasta ? ">" : ">P1;";
      if (l.substr(0, marker.size()) != marker) continue;
      header_code = read_alignment_module::entry_code(l, marker.size());
      code = header_code;
    } else {
      code = l.substr(0, 40);
    }
    ++sdb.ndbseq;
    if (count_only) continue;
    // Tested before codep is written, so a storing pass that meets more codes than there are slots
    // stops with an error instead of writing past the end.
    if (sdb.ndbseq > sdb.maxdbseq) {
      io_routines::wrtmsg(223, routine, {.I = {sdb.ndbseq, sdb.maxdbseq}, .S = {"MAXCHN"}});
      ierr = 1;
      break;
    }
    sdb.codep(sdb.ndbseq).assign(code);
  }
  file_routines::closef(fh, ierr);
}

// Whether p[0..n) holds a byte from a to z, 16 bytes at a time.
bool any_lower_case(const char* p, size_t n) {
  // Shared by both loops: the vector loop stops at the first byte it cannot cover in a block of
  // 16, and the scalar loop goes on from there. For 40 bytes that is two blocks and a tail of 8;
  // without SSE2 the scalar loop does it all.
  size_t k = 0;
#if defined(__SSE2__)
  // Subtracting 'a' with wraparound maps a..z to 0..25 and every other byte to 26..255: 'z' gives
  // 25, 'A' gives 224. A byte that equals its minimum with 25 is therefore a lower-case letter.
  // The minimum stands in for an unsigned byte comparison, which SSE2 does not have.
  const __m128i a = _mm_set1_epi8('a'), z = _mm_set1_epi8(25);
  for (; k + 16 <= n; k += 16) {
    const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), a);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, z), d))) return true;
  }
#endif
  for (; k < n; ++k)
    if (static_cast<unsigned char>(p[k] - 'a') < 26) return true;
  return false;
}

int longest(const sequence_db& sdb) {
  int n = 0;
  for (int k = 1; k <= sdb.ndbseq; ++k) n = std::max(n, sdb.nseqdb(k));
  return n;
}

// Summed in 64 bits, as the lengths together may exceed what an int holds.
int64_t total(const sequence_db& sdb) {
  int64_t n = 0;
  for (int k = 1; k <= sdb.ndbseq; ++k) n += sdb.nseqdb(k);
  return n;
}

std::string_view format_word(bool fasta) { return fasta ? "FASTA" : "PIR"; }

// A binary database named as a text one: its first bytes are the HDF5
// signature.
void refuse_binary(std::string_view file, bool fasta, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return;
  static constexpr char kSignature[8] = {'\x89', 'H', 'D', 'F', '\r', '\n', '\x1a', '\n'};
  char head[8] = {};
  // A file of fewer than 8 bytes cannot match and is left to the text reader.
  const bool binary = fh->fp && std::fread(head, 1, 8, fh->fp) == 8 && std::memcmp(head, kSignature, 8) == 0;
  // The close gets a local status, so ierr reflects only the open and the signature.
  int closing = 0;
  file_routines::closef(fh, closing);
  if (binary) {
    io_routines::wrtmsg(769, "read_sequence_db", {.S = {kor::trim_right(file), format_word(fasta)}});
    ierr = 1;
  }
}

// A database file without a header of the format: refused when any of its
// lines holds more than blanks (a file of no entries at all is an empty
// database).
void refuse_headless(std::string_view file, bool fasta, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return;
  std::string buf(256, ' ');
  kor::ftext line(buf.data(), buf.size());
  bool content = false;
  while (!content) {
    bool eof = false;
    cio_routines::readlinef(fh, line, false, eof, ierr);
    if (ierr || eof) break;
    const std::string_view l = line.view();
    // The cast matters where char is signed: bytes of 128 and above would be negative there and
    // pass for blanks.
    content = std::any_of(l.begin(), l.end(), [](char c) { return static_cast<unsigned char>(c) > 32; });
  }
  file_routines::closef(fh, ierr);
  if (ierr == 0 && content) {
    io_routines::wrtmsg(770, "read_sequence_db",
                        {.S = {kor::trim_right(file), format_word(fasta), fasta ? ">" : ">P1;"}});
    ierr = 1;
  }
}

}  // namespace

// Tying both objects to a scope frees them however the reading loops end, including their breaks
// on an error.
scratch_reader::scratch_reader() : aln(memory_alignment::new_alignment()), io(memory_io_data::new_io_data()) {}

scratch_reader::~scratch_reader() {
  memory_alignment::free_alignment(aln);
  memory_io_data::free_io_data(io);
}

// Leaves the codes to read in codep(1..ndbseq), which the entry loops of the reader and the
// converter rely on. Unless chains_list holds the word "all", it is taken as the name of a file
// with one code per line.
void list_codes(std::string_view chains_list, std::string_view file, bool fasta, sequence_db& sdb, int& ierr) {
  ierr = 0;
  refuse_binary(file, fasta, ierr);
  if (ierr) return;
  const bool from_file = string_routines::strgin(chains_list, "all");
  // The first round counts and the second stores. With 1000 codes and room for 100, the first sets
  // ndbseq to 1000, the arrays are enlarged, and the second fills slots 1 to 1000.
  for (const bool count_only : {true, false}) {
    if (from_file)
      read_sequence_list1(file, sdb, fasta, count_only, ierr);
    else
      read_sequence_list2(chains_list, sdb, count_only, ierr);
    if (ierr) return;
    // Only for codes taken from the database itself: no header at all may mean a file of another
    // format. An empty list file says nothing about the database and is not tested.
    if (count_only && from_file && sdb.ndbseq == 0) {
      refuse_headless(file, fasta, ierr);
      if (ierr) return;
    }
    // The call has no size argument, so it has to come while ndbseq still holds the number
    // counted.
    if (count_only && sdb.ndbseq > sdb.maxdbseq) alloc_routines::amaxsequence_db(sdb);
  }
}

void read_sequence_list1(std::string_view file, sequence_db& sdb, bool fasta, bool count_only, int& ierr) {
  code_list(file, sdb, fasta, true, count_only, "read_sequence_list1", ierr);
}

void read_sequence_list2(std::string_view list_file, sequence_db& sdb, bool count_only, int& ierr) {
  // The format is irrelevant here, as it only selects the header marker, which a list file does
  // not have.
  code_list(list_file, sdb, false, false, count_only, "read_sequence_list2", ierr);
}

// Searches on from where the previous entry ended, so codes listed in file order need one pass
// over the file. For a file with entries A, B, C and a list C, A, the search for A runs to the
// end, rewinds and finds it in the second pass. The first listed entry starts at the top of the
// file, so a rewind would gain nothing. An entry that is not found returns 0 without an error,
// which the callers turn into message 367.
int read_listed_entry(kor_file* fh, memory_alignment::alignment& aln, std::string_view code, int i,
                      const io_data& io, bool fasta, libraries& libs, int& ierr) {
  ierr = 0;
  const kor::fchar<40> wanted(code);
  for (int pass = 0; pass < 2; ++pass) {
    // Cleared for each pass, because naln above 0 is the sign that this pass found the entry.
    aln.nseq = 0;
    aln.naln = 0;
    bool eof = false;
    read_alignment_module::rdpir(fh, aln, kor::ftext_list(&wanted, 1), "@", io, eof, fasta, libs, ierr, false);
    if (ierr) return 0;
    if (aln.naln > 0 || i <= 1) break;
    if (pass == 0) cio_routines::rewindf(fh);
  }
  return aln.naln;
}

int line_of_letter(std::string_view file, bool fasta, std::string_view code, int position) {
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return 0;
  const std::string_view marker = fasta ? ">" : ">P1;";
  GString* text = g_string_new(nullptr);
  // 0 outside the entry, 1 on its PIR comment line, 2 on its sequence.
  int state = 0, seen = 0, found = 0;
  for (int line = 1; found == 0; ++line) {
    bool eof = false;
    cio_routines::dstr_readline(fh, text, eof, ierr);
    if (ierr || eof) break;
    const std::string_view l(text->str, text->len);
    // Must come before the test for state 0: the line that ends one entry may itself be the header
    // looked for.
    if (state == 2 && (l.substr(0, 1) == ">" || (fasta && (kor::len_trim(l) == 0 || l.substr(0, 2) == "C;"))))
      state = 0;
    if (state == 0) {
      if (l.substr(0, marker.size()) == marker &&
          read_alignment_module::entry_code(l, marker.size()) == kor::trim_right(code))
        state = fasta ? 2 : 1;
      continue;
    }
    if (state == 1) {
      state = 2;
      continue;
    }
    // The letters the entry reader takes from the line: up to its last
    // non-blank character, without a final "*".
    size_t e = l.size();
    while (e > 0 && static_cast<unsigned char>(l[e - 1]) <= 32) --e;
    const bool terminated = e > 0 && l[e - 1] == '*';
    const int letters = static_cast<int>(e) - (terminated ? 1 : 0);
    if (position <= seen + letters) found = line;
    seen += letters;
    // In PIR the "*" closes the entry. In FASTA it is only left out of the count, and the entry
    // goes on to its next header, blank line or comment line.
    if (terminated && !fasta) state = 0;
  }
  g_string_free(text, TRUE);
  int closing = 0;
  file_routines::closef(fh, closing);
  return found;
}

// Tells whether lower case marks masked residues in this file: one lower-case letter in a sequence
// that is no residue code settles it, and the scan stops there. A file that cannot be opened
// counts as not masked.
bool soft_masked(std::string_view file, const libraries& libs) {
  int ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return false;
  // The lower-case letters that settle it: those that are no code of the
  // residue table.
  bool foreign[256] = {};
  for (int c = 'a'; c <= 'z'; ++c) foreign[c] = atom_residue_routines::ichr2int(static_cast<char>(c), libs) < 1;
  // The lines the entry reader takes as an entry's sequence: from its
  // header to a blank line, a comment line or the next header. The stream
  // is scanned where it is buffered, a long line in pieces.
  std::vector<char> piece_buffer(65536);
  bool in_entry = false, header = false, line_start = true, soft = false;
  while (!soft && fh->fp) {
    const kor_line_result r = kor_file_scan_line(fh->fp, piece_buffer.data(), piece_buffer.size(), false);
    if (r.counted == 0 && !r.ended) break;  // the end of the file
    const std::string_view piece(piece_buffer.data(), r.stored);
    // Evaluated only on the first piece of a line. header and in_entry then hold for the remaining
    // pieces, so the tail of a very long header is not scanned as sequence.
    if (line_start) {
      header = piece.substr(0, 1) == ">";
      if (header) in_entry = true;
      if (kor::len_trim(piece) == 0 || piece.substr(0, 2) == "C;") in_entry = false;
    }
    line_start = r.ended;
    if (!in_entry || header) continue;
    // The block test comes first because the lookup per letter is needed only in pieces with lower
    // case.
    if (any_lower_case(piece.data(), piece.size()))
      soft = std::any_of(piece.begin(), piece.end(), [&](char c) { return foreign[static_cast<unsigned char>(c)]; });
  }
  int closing = 0;
  file_routines::closef(fh, closing);
  return soft;
}

// The verdict is kept in settled: 0 is undecided, 1 masked, -1 not masked. The file is scanned at
// most once per object, at the first lower-case letter that is itself a residue code; one that is
// no code decides for masked without a scan. One object must therefore serve one file only. PIR
// letters are not treated as masked.
bool lower_case::masked(char c, bool fasta, std::string_view file, const libraries& libs) {
  if (c < 'a' || c > 'z' || !fasta) return false;
  if (settled == 0) settled = atom_residue_routines::ichr2int(c, libs) < 1 || soft_masked(file, libs) ? 1 : -1;
  return settled > 0;
}

void lower_case::report(std::string_view file) const {
  if (count == 0) return;
  const std::string_view c = code.trimmed();
  // The file is read again for the line number here, once and only if something was counted. The
  // format is fixed to FASTA because masked() returns false for PIR, so count cannot rise there.
  io_routines::wrtmsg(768, "read_sequence_db",
                      {.I = {static_cast<int>(std::min<int64_t>(count, INT32_MAX)),
                             line_of_letter(file, true, c, position)},
                       .S = {kor::trim_right(file), c}});
}

// Packs the residue types of letters 1 to n into out and returns how many were written. Blanks are
// skipped, so the result can be below n, but out needs room for n. An unknown letter ends the
// entry with message 766 and an error.
int entry_codes(const memory_alignment::alignment& aln, int n, int8_t* out, const libraries& libs,
                std::string_view file, bool fasta, hetero_residues& hetero, lower_case& lower, int& ierr) {
  ierr = 0;
  int w = 0;
  for (int j = 1; j <= n; ++j) {
    const char c = aln.caln(j, 1)[0];
    if (static_cast<unsigned char>(c) <= 32) continue;
    const bool masked = c >= 'a' && c <= 'z' && lower.masked(c, fasta, file, libs);
    const int t = atom_residue_routines::ichr2int(masked ? static_cast<char>(c - 'a' + 'A') : c, libs);
    // The increment sits last in the condition, so only masked letters with a valid type are
    // counted, and the block runs for the first of them alone. The position stored is j, not w,
    // because line_of_letter counts blanks too.
    if (masked && t >= 1 && lower.count++ == 0) {
      lower.position = j;
      lower.code = aln.alnseq(1).code.view();
    }
    if (t < 1) {
      const std::string_view code = kor::trim_right(aln.alnseq(1).code.view());
      io_routines::wrtmsg(766, "read_sequence_db",
                          {.I = {line_of_letter(file, fasta, code, j)},
                           .S = {kor::trim_right(file), code, std::string(1, c)}});
      ierr = 1;
      return w;
    }
    // The bound comes first since it guards the index into hetatm. As above, only the first such
    // residue is remembered and the rest are counted.
    if (t <= libs.nrestyp && libs.hetatm(t) && hetero.count++ == 0) {
      hetero.first = c;
      hetero.position = j;
      hetero.code = aln.alnseq(1).code.view();
    }
    out[w++] = static_cast<int8_t>(t);
  }
  return w;
}

void hetero_residues::report(std::string_view file, bool fasta, bool clean) const {
  if (count == 0) return;
  const std::string_view c = code.trimmed();
  io_routines::wrtmsg(767, "read_sequence_db",
                      {.I = {static_cast<int>(std::min<int64_t>(count, INT32_MAX)),
                             line_of_letter(file, fasta, c, position)},
                       .S = {kor::trim_right(file), std::string(1, first), c,
                             clean ? "cleaning drops them" : "they are read as those residues"}});
}

void warn_if_empty(const sequence_db& sdb, std::string_view file, std::string_view routine) {
  if (sdb.ndbseq == 0) io_routines::wrtmsg(771, routine, {.S = {kor::trim_right(file)}});
}

// Compacts in place: w does not pass p, so no residue is overwritten before it is read. Each type
// is replaced by its standard one, and those without a standard type in 1..20, or outside the
// table, are dropped. Three residues mapping to 5, 0 and 20 leave 5 and 20 with len 2, so the
// caller has to store the new length.
void clean_seq(int8_t* residues, int& len, const libraries& libs) {
  int w = 0;
  const int ntab = libs.stdres.ub(1);
  for (int p = 0; p < len; ++p) {
    const int r = residues[p];
    const int t = r >= 1 && r <= ntab ? libs.stdres(r) : 0;
    if (t >= 1 && t <= 20) residues[w++] = static_cast<int8_t>(t);
  }
  len = w;
}

// Reads the listed entries one after another into the single residue array. iseqdb(k) is where the
// next kept sequence starts; for an entry outside the length window neither k nor that start
// moves, so the next entry overwrites its residues.
void read_sequence_db1(std::string_view file, sequence_db& sdb, bool fasta, bool clean, int minlen, int maxlen,
                       libraries& libs, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr) return;
  scratch_reader sc;
  hetero_residues hetero;
  lower_case lower;
  const int nlisted = sdb.ndbseq;
  int k = 1;
  if (sdb.maxdbseq >= 1) sdb.iseqdb(1) = 1;
  for (int i = 1; i <= nlisted; ++i) {
    const kor::fchar<40> code(sdb.codep(i));
    const int n = read_listed_entry(fh, *sc.aln, code.view(), i, *sc.io, fasta, libs, ierr);
    if (ierr) break;
    sdb.nseqdb(k) = n;
    sdb.resoldb(k) = sc.aln->seq(1).resol;
    if (n < 1) {
      io_routines::wrtmsg(367, "read_sequence_db1", {.S = {code.view()}});
      ierr = 1;
      break;
    }
    // The code found in the file replaces the listed one, and is copied down to slot k only if the
    // entry is kept. k is at most i, so codes still to be read stay intact.
    sdb.codep(i).assign(sc.aln->alnseq(1).code.view());
    // Uses the raw letter count, the most that entry_codes can write, although blanks and cleaning
    // may shorten the sequence afterwards.
    const int64_t end = int64_t{sdb.iseqdb(k)} + n - 1;
    if (end > INT32_MAX - 1) {
      io_routines::wrtmsg(181, "read_sequence_db1", {.I = {k}, .S = {code.view()}});
      ierr = 1;
      break;
    }
    if (end > sdb.maxdbres) {
      // Growing by half keeps reallocations few. With room for 100000, an end at 100100 and 300
      // listed entries the candidates are 150000, 100101, 5000 and 60000, so 150000 is taken. The
      // product is made in 64 bits, and the cap below still covers end because of the limit tested
      // above.
      const int64_t want = std::max({int64_t{sdb.maxdbres} * 3 / 2, end + 1, int64_t{5000}, int64_t{200} * nlisted});
      sdb.maxdbres = static_cast<int32_t>(std::min<int64_t>(want, INT32_MAX - 1));
      alloc_routines::amaxsequence_db(sdb);
    }
    // The address is taken only now, because enlarging the arrays may have moved the residues.
    int len = entry_codes(*sc.aln, n, &sdb.seqdb(sdb.iseqdb(k)), libs, file, fasta, hetero, lower, ierr);
    if (ierr) break;
    if (clean) clean_seq(&sdb.seqdb(sdb.iseqdb(k)), len, libs);
    sdb.nseqdb(k) = len;
    if (len >= minlen && len <= maxlen) {
      sdb.codep(k).assign(sdb.codep(i));
      sdb.prottypdb(k).assign(getdata_routines::sequence_has_structure(sc.aln->seq(1)) ? "X" : "S");
      ++k;
      // After the last listed entry k may be one past the number listed, where no slot need exist,
      // so no further start is written.
      if (i < nlisted) sdb.iseqdb(k) = sdb.iseqdb(k - 1) + sdb.nseqdb(k - 1);
    }
  }
  file_routines::closef(fh, ierr);
  if (ierr) return;
  lower.report(file);
  hetero.report(file, fasta, clean);
  // Has to precede the sum: until here ndbseq is the number listed, and total() runs over ndbseq
  // lengths.
  sdb.ndbseq = k - 1;
  sdb.ndbres = static_cast<int32_t>(total(sdb));
}

// Confirms that each sequence lies within the residues held. With 1000 residues, a start of 950
// and a length of 51 end at 1000 and pass; a length of 52 fails. An empty sequence passes with any
// start. If the counts themselves are out of range the loop does not run, since they could not be
// used to index the arrays.
void check_sequence_db(const sequence_db& sdb, std::string_view routine, int& ierr) {
  ierr = 0;
  const int64_t nres = std::min(sdb.ndbres, sdb.maxdbres);
  const bool counts = sdb.ndbseq >= 0 && sdb.ndbseq <= sdb.maxdbseq && sdb.ndbres >= 0;
  for (int k = 1; k <= (counts ? sdb.ndbseq : 0) && ierr == 0; ++k) {
    const int64_t start = sdb.iseqdb(k), len = sdb.nseqdb(k);
    if (len < 0 || (len > 0 && (start < 1 || start + len - 1 > nres))) {
      io_routines::wrtmsg(181, routine, {.I = {k, sdb.iseqdb(k), sdb.nseqdb(k), sdb.ndbres}, .S = {sdb.codep(k)}});
      ierr = 1;
    }
  }
  if (!counts) {
    io_routines::wrtmsg(181, routine, {.I = {sdb.ndbseq, 0, 0, sdb.ndbres}, .S = {"(counts)"}});
    ierr = 1;
  }
}

void read_sequence_db2(std::string_view file, sequence_db& sdb, bool sizes_only, const libraries& libs, int& ierr) {
  ierr = 0;
  const std::string name(kor::trim_right(file));
  seqdb_hdf::read_sequence_db_c(name.c_str(), sdb, sizes_only, ierr);
  // With sizes_only the caller gets just the counts, to enlarge the arrays before the full read.
  if (ierr || sizes_only) return;
  // Everything that indexes the residues is checked before anyone uses it.
  const int64_t nres = sdb.ndbres;
  check_sequence_db(sdb, "read_sequence_db2", ierr);
  for (int64_t p = 1; p <= nres && ierr == 0; ++p) {
    const int r = sdb.seqdb(p);
    // Type 0 is accepted here, unlike in the text reader, where a letter must give 1 or more.
    if (r < 0 || r > libs.nrestyp) {
      io_routines::wrtmsg(182, "read_sequence_db2",
                          {.I = {static_cast<int>(p), r, libs.nrestyp}, .S = {name}});
      ierr = 1;
    }
  }
  if (ierr) {
    // With both counts at 0, later loops over the database do not touch the rejected data.
    sdb.ndbseq = 0;
    sdb.ndbres = 0;
    return;
  }
  const int64_t sum = total(sdb);
  // Only reported, not refused: each sequence has passed the range check by itself, but together
  // they may overlap or leave residues unused.
  if (sum != nres)
    io_routines::wrtmsg(650, "read_sequence_db2",
                        {.I = {static_cast<int>(std::min<int64_t>(sum, INT32_MAX)), sdb.ndbres}});
}

// A binary file is read whole: the chain list, cleaning and length window act only on the text
// formats. Those go through list_codes first, which supplies the codes that read_sequence_db1
// looks up.
void read_sequence_db(std::string_view chains_list, std::string_view file, std::string_view format,
                      sequence_db& sdb, bool clean, int minlen, int maxlen, libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar fmt;
  optvar_routines::read_optvar("PIR FASTA BINARY", format, fmt, "SEQ_DATABASE_FORMAT", false, false, ierr);
  if (ierr) return;
  if (optvar_routines::have_opt(fmt, "BINARY")) {
    read_sequence_db2(file, sdb, true, libs, ierr);
    if (ierr) return;
    // The first call has set the counts, and the arrays must match them before the second call
    // fills the data.
    if (sdb.ndbres > sdb.maxdbres || sdb.ndbseq > sdb.maxdbseq) alloc_routines::amaxsequence_db(sdb);
    read_sequence_db2(file, sdb, false, libs, ierr);
    if (ierr) return;
  } else {
    const bool fasta = optvar_routines::have_opt(fmt, "FASTA");
    list_codes(chains_list, file, fasta, sdb, ierr);
    if (ierr) return;
    read_sequence_db1(file, sdb, fasta, clean, minlen, maxlen, libs, ierr);
    if (ierr) return;
  }
  warn_if_empty(sdb, file, "read_sequence_db");
  using format_routines::fformat;
  log_routines::logout(std::string("\\nSEQ_DATABASE_FILE         : ") + std::string(kor::trim_right(file)));
  log_routines::logout(std::string("SEQ_DATABASE_FORMAT       : ") + std::string(kor::trim_right(format)));
  log_routines::logout(std::string("CHAINS_LIST               : ") + std::string(kor::trim_right(chains_list)));
  log_routines::logout(fformat("(a,l9)", {std::string_view("CLEAN_SEQUENCES           : "), clean}));
  log_routines::logout(fformat("(a,2i9)", {std::string_view("MINMAX_DB_SEQ_LEN         : "), minlen, maxlen}));
  log_routines::logout(fformat("(a,i9)", {std::string_view("Number of sequences       : "), sdb.ndbseq}));
  log_routines::logout(fformat("(a,i9)", {std::string_view("Number of residues        : "),
                                          static_cast<int>(std::min<int64_t>(total(sdb), INT32_MAX))}));
  log_routines::logout(fformat("(a,i9,a)", {std::string_view("Length of longest sequence: "), longest(sdb),
                                            std::string_view("\\n")}));
}

}  // namespace read_sequence_db_module
