/*
 * Reads alignment files of several formats into one shared alignment, adding new entries behind
 * those already held. read_alignment picks the format and hands over to the PIR/FASTA, PAP/INSIGHT
 * or prediction reader, which fill letters and residue numbers and set isread on each slot they
 * fill. Requested slots still unread are then copied from a matching entry, after which segments,
 * letters and empty positions are dealt with for the whole alignment. The structure-file reader
 * serves the PIR path in two ways: it supplies the residues of an entry without a sequence and
 * resolves open range ends.
 */
#include "commands/alignment/read_alignment_module.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/structure/read_model_module.h"
#include "common/residues_common.h"
#include "exported/dstr.h"
#include "exported/kor_filename.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/alignment/alignment_formats.h"
#include "routines/comparison/compare_routines.h"
#include "routines/text/file_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/alignment/pir_comment_line.h"
#include "routines/text/string_routines.h"

namespace read_alignment_module {

// The min keeps substr from throwing when the line is shorter than the prefix. The padding to 40
// blanks lets an all-blank field run b to the end and come out as an empty code.
std::string entry_code(std::string_view line, size_t prefix) {
  std::string t(line.substr(std::min(prefix, line.size()), 40));
  t.resize(40, ' ');
  size_t b = 0;
  while (b < t.size() && t[b] == ' ') ++b;
  size_t e = b;
  while (e < t.size() && !string_routines::ilndsp(t[e])) ++e;
  return t.substr(b, e - b);
}

namespace {

using kor::chr;
using kor::garray;

constexpr int kPiece = 4096;  // sequence lines are read in pieces of this length

// The first index is the position, the second the entry.
inline char letter(const alignment& aln, int k, int j) { return aln.caln(k, j)[0]; }
inline void set_letter(alignment& aln, int k, int j, char c) { aln.caln(k, j).s[0] = c; }

// A gap or chain-break letter: one whose residue type is the library's gap
// or chain-break type.
bool gap_or_break(char c, const libraries& libs) {
  // Type 0, a letter the library does not know, counts as neither, so such a letter is numbered as
  // a residue here and left for the letter check in read_alignment.
  const int t = atom_residue_routines::ichr2int(c, libs);
  return t != 0 && (t == libs.igaptyp || t == residues_common.ibrktyp);
}

std::string file_name(const kor_file* fh) { return std::string(file_routines::get_filename(fh).trimmed()); }

// The position capacity raised so that position p fits: at least doubled.
void grow_positions(alignment& aln, int p) {
  if (p <= aln.maxaln) return;
  // A capacity of 10 asked for position 11 becomes 50; one of 50 asked for 51 becomes 100.
  aln.maxaln = std::max({p, 2 * aln.maxaln, 50});
  alloc_routines::amaxalignment(aln);
}

// ---------------------------------------------------------------------------
// PIR and FASTA
// ---------------------------------------------------------------------------

struct pir_state {
  // Carries what read_alignment_line must remember from one line to the next. List position k in
  // codes stands for slot k, so the first m codes belong to entries already held and matching
  // starts at m + 1. Both done and eof end the loop in rdpir.
  kor_file* fh;
  alignment& aln;
  libraries& libs;
  const io_data& io;
  kor::ftext_list codes;
  std::string_view types;
  bool fasta, keep_comments, one_entry = false, read_all = false;
  int m = 0;     // entries before the reading
  int last = 0;  // number of the last filled slot
  bool done = false, eof = false;
  GString* line = nullptr;
};

void store_comment(alignment& aln, std::string_view text) {
  // The count goes up first, so that the test and the new capacity include this comment; from
  // nothing, the capacity goes to 20 and then 40.
  ++aln.ncomment;
  if (aln.ncomment > aln.maxcomment) {
    aln.maxcomment = std::max({2 * aln.maxcomment, aln.ncomment, 20});
    alloc_routines::amaxalignment(aln);
  }
  aln.comment(aln.ncomment).assign(text);
}

// A FASTA header brings only a code, so these fields are set here; otherwise a reused slot would
// keep the values of its earlier entry.
void fasta_defaults(memory_sequence::sequence& seq, memory_alnsequence::alnsequence& as) {
  cstring_assign(seq.prottyp, "sequence");
  cstring_assign(as.atom_file, "");
  cstring_assign(seq.name, "");
  cstring_assign(seq.source, "");
  seq.resrng[0] = "";
  seq.resrng[1] = "";
  seq.chnrng[0] = "";
  seq.chnrng[1] = "";
  seq.resol = -1.0f;
  seq.rfactor = -1.0f;
}

// The sequence text of one line (or piece): up to the terminator "*" when
// the line's last character that is no blank, tab or control character is
// one, else up to its last non-blank character.
std::string_view sequence_text(std::string_view line, bool& terminated) {
  // "ACD*  " gives "ACD" and terminated; "AC D  " gives "AC D" and not terminated, since blanks
  // inside the text stay and take positions.
  size_t e = line.size();
  while (e > 0 && static_cast<unsigned char>(line[e - 1]) <= 32) --e;
  terminated = e > 0 && line[e - 1] == '*';
  if (terminated) return line.substr(0, e - 1);
  return kor::trim_right(line);
}

void read_sequence(pir_state& st, int j, int& ierr) {
  alignment& aln = st.aln;
  const char gap = residues_common.gap1, brk = residues_common.brk1;
  // p counts positions and r residues; both run on over all lines of the entry.
  int p = 0, r = 0;
  bool ended = false;
  std::string buf(kPiece, ' ');
  kor::ftext piece(buf.data(), kPiece);
  for (;;) {
    bool eof = false;
    // The characters read, without the blanks of the rest of the piece.
    size_t length = 0;
    cio_routines::readlinef(st.fh, piece, false, eof, ierr, &length, 0);
    if (ierr) return;
    if (eof) {
      ended = true;
      break;
    }
    std::string_view line = piece.view().substr(0, std::min<size_t>(length, kPiece));
    // FASTA has no end mark that stops the reading, so the next header, a blank line or a comment
    // line ends the entry. The line is put back because read_alignment_line has to see the header
    // to start the next entry.
    if (st.fasta && (line.substr(0, 1) == ">" || kor::len_trim(line) == 0 || line.substr(0, 2) == "C;")) {
      cio_routines::unreadlinef(st.fh, ierr);
      break;
    }
    if (r == 0 && line.substr(0, 1) == "*") {
      // An empty sequence: a template's residues come from its structure
      // file; an entry without a structure has none.
      if (getdata_routines::sequence_has_structure(aln.seq(j))) get_seq_from_pdb(aln, j, st.libs, st.io, ierr);
      break;
    }
    bool terminated = false;
    std::string_view text = sequence_text(line, terminated);
    if (!text.empty()) {
      // Room for the whole piece first, grown in the steps a letter at a
      // time takes; the entry's column is contiguous.
      while (aln.maxaln < p + static_cast<int>(text.size())) grow_positions(aln, aln.maxaln + 1);
      // The pointers are taken after the growth, which may move the tables.
      int32_t* at = &aln.ialn(p + 1, j);
      char* letters = aln.caln(p + 1, j).s;  // a letter a cell
      for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        ++p;
        letters[k] = c;
        // Only residues get a number: "AC-D" writes 1, 2 and 3 at positions 1, 2 and 4 and leaves
        // position 3 alone.
        if (c != gap && c != brk) at[k] = ++r;
      }
    }
    // In a FASTA file a closing "*" is dropped from the text, but reading goes on to the next
    // header.
    if (ierr || (!st.fasta && terminated)) break;
  }
  // End of file is a normal end for a FASTA entry; in a PIR file it means that the closing "*"
  // never came.
  if (ended && !st.fasta) {
    io_routines::wrtmsg(672, "read_sequence", {.S = {file_name(st.fh)}});
    ierr = 1;
  }
  if (ierr) return;
  // The range is found by matching the residues just stored against the structure file, so there
  // must be at least one.
  if (r > 0) {
    get_range_from_pdb(aln, st.libs, st.io, j, ierr);
    if (ierr) return;
  }
  aln.naln = std::max(aln.naln, p);
  aln.alnseq(j).isread = true;
}

// The first list position from m + 1 whose text holds the code as a word.
int requested_slot(const pir_state& st, std::string_view code) {
  // The file's code is looked for as a word in the requested text; the copying loop in
  // read_alignment searches the other way round. A result of 0 means that the entry was not asked
  // for.
  if (code.empty()) return 0;
  for (int k = st.m + 1; k <= st.codes.count; ++k)
    if (string_routines::indexw(st.codes.at1(k), code) > 0) return k;
  return 0;
}

// Handles one header with its entry, or passes over one line. The sequence lines of an entry that
// was turned down fail the header test one by one, which is how they are skipped.
void read_alignment_line(pir_state& st, int& ierr) {
  alignment& aln = st.aln;
  st.done = false;
  ierr = 0;
  bool eof = false;
  cio_routines::dstr_readline(st.fh, st.line, eof, ierr);
  if (ierr) return;
  if (eof) {
    st.eof = true;
    return;
  }
  std::string_view line(st.line->str, st.line->len);
  if (line.substr(0, 2) == "C;" || line.substr(0, 2) == "R;") {
    if (st.keep_comments) store_comment(aln, line.substr(0, 80));
    return;
  }
  const std::string_view prefix = st.fasta ? ">" : ">P1;";
  if (line.substr(0, prefix.size()) != prefix) return;
  const std::string code = entry_code(line, prefix.size());
  int slot = requested_slot(st, code);
  // An entry nobody asked for is taken only in the one-entry and read-all modes, and goes behind
  // the last filled slot.
  if (slot == 0) {
    if (!st.one_entry && !st.read_all) return;
    slot = st.last + 1;
  }
  // Enlarged before the references below are taken, as growth may move the entries. Slot 101 with
  // room for 100 raises the capacity to max(131, 180) = 180.
  if (slot > aln.maxseq) {
    aln.maxseq = std::max(slot + 30, (3 * aln.maxseq) / 2 + 30);
    alloc_routines::amaxalignment(aln);
  }
  auto& seq = aln.seq(slot);
  auto& as = aln.alnseq(slot);
  // The first entry for a slot wins; a repeat is reported but is no error.
  if (as.isread) {
    io_routines::wrtmsg(230, "read_alignment_line", {.S = {code}});
    return;
  }
  if (st.fasta) {
    fasta_defaults(seq, as);
  } else {
    // In a PIR file the line after the header describes the entry, so a file ending here is cut
    // short.
    cio_routines::dstr_readline(st.fh, st.line, eof, ierr);
    if (ierr) return;
    if (eof) {
      io_routines::wrtmsg(261, "read_alignment_line", {.S = {file_name(st.fh)}});
      ierr = 1;
      return;
    }
    parse_pir_comment_line(seq, as, st.line, ierr);
    if (ierr) return;
    const std::string type(kor::trim_both(seq.prottyp ? std::string_view(seq.prottyp) : std::string_view()));
    // An "@" in types admits every entry; otherwise the entry's type must be one of the words, and
    // an empty type is refused. A refused entry does not raise st.last, so its slot stays open for
    // the next one.
    if (st.types.find('@') == std::string_view::npos &&
        (type.empty() || string_routines::indexw(st.types, type) == 0))
      return;
    if (getdata_routines::sequence_has_structure(seq) && cstring_length(as.atom_file) == 0) {
      std::string head(st.line->str, std::min<size_t>(st.line->len, 80));
      io_routines::wrtmsg(372, "read_alignment_line", {.S = {code, head}});
      ierr = 1;
      return;
    }
  }
  const char gap = residues_common.gap1;
  // Clears what an earlier entry may have left in the slot. With no positions allocated there is
  // no first cell whose address could be taken.
  if (aln.maxaln >= 1) {
    // The entry's column is contiguous in both tables.
    std::fill_n(&aln.ialn(1, slot), aln.maxaln, 0);
    std::fill_n(aln.caln(1, slot).s, aln.maxaln, gap);
  }
  as.code = code;
  ++st.last;
  read_sequence(st, slot, ierr);
  if (ierr) return;
  // st.last starts at m, so with m 2 and five codes the reading stops after three entries. In
  // read-all mode only the end of the file or an error stops it.
  if (st.one_entry || (!st.read_all && st.last == st.codes.count)) st.done = true;
}

// ---------------------------------------------------------------------------
// Residues of structure files
// ---------------------------------------------------------------------------

bool word_in(std::string_view text, std::string_view word) { return string_routines::strgin(text, word); }

// Only elements from..to are set to the gap letter, so a later call for a longer list leaves the
// codes already read alone.
void grow_residue_lists(garray<chr, 1>& code, garray<chr, 1>& resnum, garray<chr, 1>& chain, int from, int to) {
  static constexpr std::string_view r = "rdseqpdb";
  memory_array::alloc1chr(code, 1, to, true, r, "caln");
  memory_array::alloc1chr(resnum, 1, to, true, r, "resnum");
  memory_array::alloc1chr(chain, 1, to, true, r, "chain");
  const char gap = residues_common.gap1;
  for (int k = from; k <= to; ++k) code(k).assign(std::string_view(&gap, 1));
}

// The entry's structure file, found from its atom file name.
bool find_structure_file(const alignment& aln, int j, const io_data& io, char*& path, int& ierr) {
  // On success the caller holds path and releases it with cstring_free.
  pdbnam(io.atom_files_directory, aln.alnseq(j).atom_file, path, ierr);
  return ierr == 0;
}

}  // namespace

// Goes through the atom lines and records one letter, number and chain per residue, at its first
// accepted line within the range. A start that never turns up leaves nres 0 with ierr 0, and an
// end that never turns up reads on to the end of the file or first model; callers can tell only
// from nres.
void rdseqpdb(const char* path, alignment& aln, int& nres, garray<chr, 1>& code, garray<chr, 1>& resnum,
              garray<chr, 1>& chain, const std::string_view resrng[2], const std::string_view chnrng[2],
              const io_data& io, int& ierr, libraries& libs) {
  ierr = 0;
  nres = 0;
  // cap follows the length of the three lists, which may lag behind aln.maxaln.
  int cap = std::max(aln.maxaln, 1);
  grow_residue_lists(code, resnum, chain, 1, cap);
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, path, "r", ierr);
  if (ierr) return;
  // The "%" values stand for no residue yet. Until one has been stored, the tests for the end of
  // the range are held back by prev_chain being "%".
  kor::fchar<5> prev_num("%%%%%");
  kor::fchar<3> prev_name("%%%");
  char prev_chain = '%';
  char res_altloc = '%';
  const bool from_first = word_in(resrng[0], "FIRST");
  const bool to_last = word_in(resrng[1], "LAST");
  const bool to_end = word_in(resrng[1], "END");
  const char chn0 = chnrng[0].empty() ? ' ' : chnrng[0][0];
  const char chn1 = chnrng[1].empty() ? ' ' : chnrng[1][0];
  bool started = false;
  kor::fchar<80> line;
  for (;;) {
    bool eof = false;
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr || eof) break;
    // Only the first model of a file with several is read.
    if (line.view().substr(0, 6) == "ENDMDL") break;
    if (!read_model_module::pdblin(line, prev_num.view(), prev_chain, res_altloc, io, libs)) continue;
    std::string_view l = line.view();
    // PDB columns 18-20 hold the residue name, 22 the chain, and 23-27 the number with its
    // insertion code.
    std::string_view name = l.substr(17, 3);
    const char chn = l[21];
    std::string_view num = l.substr(22, 5);
    // "FIRST" starts at the first residue of the chain, or of any chain when that is "@";
    // otherwise the residue with the given number and chain starts the range. Once started, this
    // test is not made again.
    if (!started) {
      if (from_first)
        started = chn0 == '@' || chn0 == chn;
      else
        started = atom_residue_routines::reseqv3(num, std::string_view(&chn, 1), resrng[0], chnrng[0]);
      if (!started) continue;
    }
    // A further atom of the residue already stored.
    if (num == prev_num.view() && name == prev_name.view() && chn == prev_chain) continue;
    // The test looks at the residue stored before this one, so the end residue itself is included.
    // For a range ending at 20, the first atom of the residue after 20 stops the loop. "LAST"
    // stops where the end chain gives way to another, and "END" never stops early.
    bool range_ended = false;
    if (to_end)
      range_ended = false;
    else if (to_last)
      range_ended = (chn1 == '@' || chn1 == prev_chain) && prev_chain != chn && prev_chain != '%';
    else if (prev_chain != '%')
      range_ended = atom_residue_routines::reseqv3(prev_num.view(), std::string_view(&prev_chain, 1), resrng[1],
                                                   chnrng[1]);
    if (range_ended) break;
    ++nres;
    // The alignment grows along with the lists because get_seq_from_pdb puts residue k at position
    // k. From 100, residue 101 raises the capacity to 131.
    if (nres > aln.maxaln) {
      aln.maxaln = std::max(aln.maxaln, nres + 30);
      alloc_routines::amaxalignment(aln);
    }
    if (nres > cap) {
      const int old = cap;
      cap = aln.maxaln;
      grow_residue_lists(code, resnum, chain, old + 1, cap);
    }
    const char c = atom_residue_routines::str2chr(name, libs);
    code(nres).assign(std::string_view(&c, 1));
    // The insertion code stays with the number: "  52A" is kept as "52A".
    resnum(nres).assign(kor::trim_both(num));
    chain(nres).assign(std::string_view(&chn, 1));
    prev_num = num;
    prev_name = name;
    prev_chain = chn;
  }
  // Closing gets its own flag, so that a reading error is not overwritten; a failure to close
  // counts only when the reading went well.
  int cerr = ierr;
  file_routines::closef(fh, cerr);
  if (ierr == 0) ierr = cerr;
}

// Gives entry j the residues of its range in the structure file, without gaps.
void get_seq_from_pdb(alignment& aln, int j, libraries& libs, const io_data& io, int& ierr) {
  ierr = 0;
  char* path = nullptr;
  if (!find_structure_file(aln, j, io, path, ierr)) return;
  garray<chr, 1> code{1}, resnum{5}, chain{1};
  int nres = 0;
  const auto& seq = aln.seq(j);
  const std::string_view rr[2] = {seq.resrng[0].view(), seq.resrng[1].view()};
  const std::string_view cr[2] = {seq.chnrng[0].view(), seq.chnrng[1].view()};
  rdseqpdb(path, aln, nres, code, resnum, chain, rr, cr, io, ierr, libs);
  // Released before the error test, so both ways out are covered.
  cstring_free(path);
  if (ierr) {
    io_routines::wrtmsg(378, "get_seq_from_pdb", {.I = {ierr}});
    return;
  }
  // rdseqpdb has already raised maxaln to at least nres, so these positions exist.
  for (int k = 1; k <= nres; ++k) {
    set_letter(aln, k, j, code(k).s[0]);
    aln.ialn(k, j) = k;
  }
  aln.naln = std::max(aln.naln, nres);
  aln.alnseq(j).isread = true;
}

// Fills in range ends left empty or as ".", by finding the entry's residues as one unbroken run in
// the structure file. Entries without a structure, and ranges given in full, return before any
// file is opened.
void get_range_from_pdb(alignment& aln, libraries& libs, const io_data& io, int j, int& ierr) {
  ierr = 0;
  auto& seq = aln.seq(j);
  if (!getdata_routines::sequence_has_structure(seq)) return;
  kor::fchar<5> rr[2] = {seq.resrng[0], seq.resrng[1]};
  kor::fchar<1> cr[2] = {seq.chnrng[0], seq.chnrng[1]};
  auto open_number = [](const kor::fchar<5>& t) { return t.trimmed().empty() || kor::trim_both(t.view()) == "."; };
  bool replaced = false;
  if (open_number(rr[0])) {
    rr[0] = "FIRST";
    replaced = true;
  }
  if (open_number(rr[1])) {
    rr[1] = "END";
    replaced = true;
  }
  if (cr[0].view() == ".") {
    cr[0] = "@";
    replaced = true;
  }
  if (cr[1].view() == ".") {
    cr[1] = " ";
    replaced = true;
  }
  if (!replaced) return;
  char* path = nullptr;
  if (!find_structure_file(aln, j, io, path, ierr)) return;
  garray<chr, 1> code{1}, resnum{5}, chain{1};
  int nfile = 0;
  const std::string_view rv[2] = {rr[0].view(), rr[1].view()};
  const std::string_view cv[2] = {cr[0].view(), cr[1].view()};
  rdseqpdb(path, aln, nfile, code, resnum, chain, rv, cv, io, ierr, libs);
  if (ierr) {
    cstring_free(path);
    return;
  }
  // mine holds the residue letters in order with the gaps left out; "." fills it up to the highest
  // residue number and matches any letter.
  std::string mine;
  int nres = 0;
  // Runs to maxaln and not naln, because read_sequence raises naln only after this call.
  for (int k = 1; k <= aln.maxaln; ++k) {
    const int r = aln.ialn(k, j);
    if (r < 1) continue;
    mine += letter(aln, k, j);
    nres = std::max(nres, r);
  }
  mine.resize(static_cast<size_t>(nres), '.');
  int found = 0;
  // The first offset that fits is taken. "CDE" against "ACDEF" is found at 2, so the range runs
  // from the file's second to its fourth residue.
  for (int s = 1; s + nres - 1 <= nfile && found == 0; ++s) {
    bool match = true;
    for (int i = 0; i < nres && match; ++i) match = mine[i] == '.' || mine[i] == code(s + i).s[0];
    if (match) found = s;
  }
  // With no residues the loop above matches trivially at 1, so nres is tested as well.
  if (found == 0 || nres == 0) {
    io_routines::wrtmsg(648, "get_range_from_pdb", {.I = {j}, .S = {path}});
    cstring_free(path);
    ierr = 1;
    return;
  }
  cstring_free(path);
  seq.resrng[0] = resnum(found);
  seq.chnrng[0] = chain(found);
  seq.resrng[1] = resnum(found + nres - 1);
  seq.chnrng[1] = chain(found + nres - 1);
}

void rdpir(kor_file* fh, alignment& aln, kor::ftext_list codes, std::string_view types, const io_data& io, bool& eof,
           bool fasta, libraries& libs, int& ierr, bool keep_comments) {
  ierr = 0;
  eof = false;
  pir_state st{fh, aln, libs, io, codes, types, fasta, keep_comments};
  st.m = aln.nseq;
  // The marker "@oNe@" in the first new list position asks for the next entry, whatever its code.
  st.one_entry = codes.count >= st.m + 1 && kor::trim_right(codes.at1(st.m + 1)) == "@oNe@";
  for (int k = st.m + 1; k <= codes.count && !st.read_all; ++k) st.read_all = string_routines::strgin(codes.at1(k), "all");
  // Flags left from an earlier read would make new entries look like repeats.
  for (int j = st.m + 1; j <= aln.maxseq; ++j) aln.alnseq(j).isread = false;
  st.last = st.m;
  dstr_new(st.line);
  while (ierr == 0 && !st.eof && !st.done) read_alignment_line(st, ierr);
  dstr_free(st.line);
  // eof stays false when the last wanted entry ended the loop, so the caller can go on reading
  // from the same file.
  if (st.eof) eof = true;
  // Requested codes that were not found still count; read_alignment sees their slots unread and
  // copies or reports them. In one-entry mode only filled slots count.
  aln.nseq = st.one_entry ? st.last : std::max(st.last, codes.count);
  if (aln.nseq > aln.maxseq) alloc_routines::amaxalignment(aln);
}

// ---------------------------------------------------------------------------
// PAP and INSIGHT
// ---------------------------------------------------------------------------

namespace {

constexpr int kMaxCodeWidth = 42;  // codes of 40 characters and their two blanks

// The code of a block line: columns 1..w without leading blanks (and, in
// INSIGHT files, without the colon that ends the code), at most 40 characters.
std::string block_code(std::string_view line, int w, bool insight) {
  std::string_view c = line.substr(0, std::min<size_t>(static_cast<size_t>(w), line.size()));
  std::string t(kor::trim_both(c));
  // The colon may follow blanks, so the text is trimmed again: "1abc :" gives "1abc".
  if (insight && !t.empty() && t.back() == ':') {
    t.pop_back();
    t = std::string(kor::trim_right(t));
  }
  if (t.size() > 40) t.resize(40);
  return t;
}

}  // namespace

// Tells comment lines from the rest. An empty line passes, so lencod2 and rdpap test for blank
// lines themselves.
bool seqlin(std::string_view line) {
  if (line.empty()) return true;
  if (line[0] == '#' || line[0] == ';') return false;
  if (line.size() >= 2 && line[0] == ' ' && (line[1] == '_' || line[1] == '#')) return false;
  return true;
}

// Finds the width of the code column from the first sequence line: "1abc" followed by six blanks
// puts the letters at index 10, so the width is 10.
int lencod2(kor_file* fh, int& ierr) {
  ierr = 0;
  kor::fchar<200> line;
  for (;;) {
    bool eof = false;
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr) return 0;
    if (eof) {
      io_routines::wrtmsg(381, "lencod2", {.S = {file_name(fh)}});
      ierr = 1;
      return 0;
    }
    if (seqlin(line.view()) && !line.trimmed().empty()) break;
  }
  // Put back so that rdpap reads this line again as part of the first block.
  cio_routines::unreadlinef(fh, ierr);
  if (ierr) return 0;
  std::string_view l = line.view();
  size_t a = 0;
  while (a < l.size() && l[a] == ' ') ++a;
  size_t b = a;
  while (b < l.size() && l[b] != ' ') ++b;
  size_t c = b;
  while (c < l.size() && l[c] == ' ') ++c;
  // The line holds one word only, so there is no telling where the letters start.
  if (c >= l.size()) {
    io_routines::wrtmsg(380, "lencod2", {.S = {line.view()}});
    ierr = 1;
    return 0;
  }
  return static_cast<int>(c);  // the 0-based start of the letters is the width
}

int lencod(kor_file* fh, int& ierr) {
  ierr = 0;
  kor::fchar<200> line;
  bool eof = false;
  cio_routines::readlinef(fh, line, true, eof, ierr);
  if (ierr) return 0;
  if (eof) {
    io_routines::wrtmsg(383, "lencod", {.S = {file_name(fh)}});
    ierr = 1;
    return 0;
  }
  cio_routines::unreadlinef(fh, ierr);
  if (ierr) return 0;
  // The width takes in the colon and the column after it: in "1abc: ACD" the colon is at index 4,
  // the width is 6, and the letters start in column 7.
  const size_t p = line.view().find(':');
  if (p == std::string_view::npos) {
    io_routines::wrtmsg(382, "lencod", {.S = {file_name(fh)}});
    return 1;
  }
  return static_cast<int>(p) + 2;
}

// Reads blocks of lines, each line being a code column of width w followed by letters. The tables
// are not enlarged here, so they must already be big enough; with dims_only set, naln and nseq are
// worked out but no entry is stored.
void rdpap(kor_file* fh, alignment& aln, kor::ftext_list codes, bool insight, bool dims_only, const libraries& libs,
           int& ierr) {
  ierr = 0;
  const int m = aln.nseq;
  for (int e = m + 1; e <= aln.maxseq; ++e) {
    aln.alnseq(e).isread = false;
    for (int k = 1; k <= aln.maxaln; ++k) {
      aln.ialn(k, e) = 0;
      set_letter(aln, k, e, residues_common.gap1);  // positions without a line are gaps
    }
  }
  const int w = insight ? lencod(fh, ierr) : lencod2(fh, ierr);
  if (ierr) return;
  if (w > kMaxCodeWidth) {
    io_routines::wrtmsg(223, "rdpap", {.I = {w, kMaxCodeWidth}, .S = {"LEN(CODE)"}});
    ierr = 1;
    return;
  }
  bool all = false;
  for (int k = m + 1; k <= codes.count && !all; ++k) all = string_routines::strgin(codes.at1(k), "all");
  // All three are indexed by entry: residues so far, the block last seen, and the residue count
  // when that block began.
  std::vector<int> counter, block_of, counter_at_block;
  int nblock = 0;
  std::string buf(kPiece, ' ');
  kor::ftext piece(buf.data(), kPiece);
  auto read_line = [&](bool& eof) {
    cio_routines::readlinef(fh, piece, true, eof, ierr);
    if (ierr || eof) return false;
    std::replace(buf.begin(), buf.end(), '\t', ' ');
    return true;
  };
  int blockcount = m;
  // The file's positions count from 1 whatever the alignment held before:
  // its entries take rows beside the present ones.
  const int naln0 = aln.naln;
  int filepos = 0;
  bool eof = false;
  // This loop looks for the first line of a block; the inner one takes lines until a comment or a
  // line without a code ends the block.
  while (read_line(eof)) {
    std::string_view line = piece.view();
    if (!seqlin(line) || block_code(line, w, insight).empty()) continue;
    // A block: its positions are given by its first line.
    const int c = kor::len_trim(line);
    const int f = filepos + 1;
    // With w 10, a first line of 60 characters gives 50 positions, and the next block starts at
    // 51.
    const int width = std::max(0, c - w);
    ++nblock;
    filepos += width;
    aln.naln = std::max(naln0, filepos);
    blockcount = m;
    if (!dims_only && aln.naln > aln.maxaln) {
      io_routines::wrtmsg(796, "rdpap", {.I = {aln.maxaln, aln.maxseq}, .S = {file_name(fh)}});
      ierr = 1;
      return;
    }
    for (;;) {
      // A requested code goes to the slot of its list position. With "all", other lines are placed
      // by their order within the block, so blocks have to list the entries in the same order.
      const std::string code = block_code(line, w, insight);
      int i = 0;
      for (int k = m + 1; k <= codes.count && i == 0; ++k)
        if (string_routines::indexw(codes.at1(k), code) > 0) i = k - m;
      int e = 0;
      if (i > 0)
        e = m + i;
      else if (all)
        e = blockcount + 1;
      if (e > 0) {
        ++blockcount;
        if (!dims_only) {
          if (e > aln.maxseq) {
            io_routines::wrtmsg(796, "rdpap", {.I = {aln.maxaln, aln.maxseq}, .S = {file_name(fh)}});
            ierr = 1;
            return;
          }
          if (static_cast<int>(counter.size()) < e + 1) {
            counter.resize(static_cast<size_t>(e) + 1, 0);
            block_of.resize(static_cast<size_t>(e) + 1, 0);
            counter_at_block.resize(static_cast<size_t>(e) + 1, 0);
          }
          // A second line of the same entry in one block replaces the first:
          // its residues are numbered from where the block began, so that
          // every residue keeps one position.
          if (block_of[static_cast<size_t>(e)] == nblock) {
            // If 40 residues came before the block and its first line raised the count to 90, a
            // second line for the entry starts again at 40.
            counter[static_cast<size_t>(e)] = counter_at_block[static_cast<size_t>(e)];
            for (int q = f; q < f + width; ++q) aln.ialn(q, e) = 0;
          } else {
            block_of[static_cast<size_t>(e)] = nblock;
            counter_at_block[static_cast<size_t>(e)] = counter[static_cast<size_t>(e)];
          }
          aln.alnseq(e).code = code;
          aln.alnseq(e).isread = true;
          for (int col = w + 1; col <= c; ++col) {
            // Column w + 1 falls on position f, the first of the block.
            const int q = f + col - w - 1;
            const char ch = line[static_cast<size_t>(col - 1)];
            set_letter(aln, q, e, ch);
            // The count carries on from earlier blocks, so residues are numbered through the whole
            // entry.
            if (!gap_or_break(ch, libs)) aln.ialn(q, e) = ++counter[static_cast<size_t>(e)];
          }
        }
      }
      if (!read_line(eof)) break;
      line = piece.view();
      if (!seqlin(line) || block_code(line, w, insight).empty()) break;
    }
    if (ierr || eof) break;
  }
  if (ierr) return;
  // Requested codes without a line still count, so that read_alignment can copy or report them.
  aln.nseq = std::max(blockcount, codes.count);
}

// ---------------------------------------------------------------------------
// Secondary-structure predictions
// ---------------------------------------------------------------------------

void read_prediction(kor_file* fh, alignment& aln, kor::ftext_list codes, bool dims_only, int& ierr) {
  // Adds a single entry built from the "Conf:", "Pred:" and "AA:" lines. Each kind has its own
  // counter, which carries on from line to line, so values with the same count share a position.
  ierr = 0;
  int naa = 0, npred = 0, nconf = 0;
  ++aln.nseq;
  const int e = aln.nseq;
  const bool store = !dims_only && e <= aln.maxseq;
  if (!dims_only && !store) {
    io_routines::wrtmsg(796, "read_prediction", {.I = {aln.maxaln, aln.maxseq}, .S = {file_name(fh)}});
    ierr = 1;
    return;
  }
  if (store) {
    // Needed before the confidences and predicted states are written below.
    compare_routines::allocate_aln_predss(aln);
    aln.alnseq(e).isread = true;
    aln.alnseq(e).code = e <= codes.count ? codes.at1(e) : std::string_view();
    for (int k = 1; k <= aln.maxaln; ++k) {
      aln.ialn(k, e) = 0;
      set_letter(aln, k, e, residues_common.gap1);
    }
  }
  std::string buf(kPiece, ' ');
  kor::ftext piece(buf.data(), kPiece);
  for (;;) {
    bool eof = false;
    cio_routines::readlinef(fh, piece, true, eof, ierr);
    if (ierr || eof) break;
    std::string_view line = piece.view();
    // v is the 1-based column of the first value. "Pred: CCHH" has length 10 and v 7, so n is 10 -
    // 7 + 1 = 4.
    int v = 0, *counter = nullptr, kind = 0;
    if (line.substr(0, 5) == "Conf:") {
      v = 7, counter = &nconf, kind = 1;
    } else if (line.substr(0, 5) == "Pred:") {
      v = 7, counter = &npred, kind = 2;
    } else if (line.substr(0, 5) == "  AA:") {
      v = 7, counter = &naa, kind = 3;
    } else if (line.substr(0, 4) == " AA:") {
      v = 6, counter = &naa, kind = 3;
    } else {
      continue;
    }
    const int n = std::max(0, kor::len_trim(line) - v + 1);
    if (store) {
      for (int i = 1; i <= n; ++i) {
        const int k = *counter + i;
        if (k > aln.maxaln) {
          io_routines::wrtmsg(796, "read_prediction", {.I = {aln.maxaln, aln.maxseq}, .S = {file_name(fh)}});
          ierr = 1;
          return;
        }
        const char c = line[static_cast<size_t>(v + i - 2)];
        if (kind == 1)
          aln.iconf(k, e) = (c >= '0' && c <= '9') ? c - '0' : 0;
        else if (kind == 2)
          aln.pred_ss(k, e).s[0] = c;
        else {
          set_letter(aln, k, e, c);
          // These lines are taken as free of gaps: each character is a residue numbered like its
          // position.
          aln.ialn(k, e) = k;
        }
      }
    }
    *counter += n;
  }
  // Every value has its position: the residues and confidences beyond the
  // last predicted position count as well.
  aln.naln = std::max({aln.naln, npred, naa, nconf});
  if (store && ierr == 0) cstring_assign(aln.seq(e).prottyp, "sequence");
}

// ---------------------------------------------------------------------------
// The reading command
// ---------------------------------------------------------------------------

void read_alignment(kor_file* fh, kor::ftext_list codes, alignment& aln, bool rmgaps, bool compact,
                    std::string_view format, kor::ftext_list atom_files, std::string_view types, const io_data& io,
                    bool& eof, bool dims_only, libraries& libs, int& ierr, bool one_entry) {
  // Reads one file in the chosen format, then brings the alignment into a consistent state.
  // Entries from first on are the new ones; those before it were held already.
  static constexpr std::string_view routine = "read_alignment";
  ierr = 0;
  using kind = alignment_formats::format;
  using alignment_formats::format_row;
  const auto which = one_entry ? &format_row::one_entry : &format_row::read;
  optvar_routines::optvar var;
  optvar_routines::read_optvar(alignment_formats::words(which), format, var, "ALIGNMENT_FORMAT", false, false, ierr);
  if (ierr) return;
  const int first = aln.nseq + 1;
  kind k{};
  if (alignment_formats::first_chosen(var, which, k)) {
    switch (k) {
      case kind::pir:
      case kind::fasta:
        // rdpir enlarges the tables as it reads, so this format needs no pass for the dimensions.
        if (dims_only) return;
        rdpir(fh, aln, codes, types, io, eof, alignment_formats::chosen(var, kind::fasta), libs, ierr);
        if (ierr) return;
        break;
      case kind::insight:
      case kind::pap:
        rdpap(fh, aln, codes, alignment_formats::chosen(var, kind::insight), dims_only, libs, ierr);
        if (ierr || dims_only) return;
        // rdpap stores only codes, letters and residue numbers, so the new entries get their
        // remaining fields here.
        compare_routines::defaln(true, "structureX", aln, first, atom_files);
        break;
      case kind::pss:
        read_prediction(fh, aln, codes, dims_only, ierr);
        if (ierr || dims_only) return;
        break;
      case kind::quanta:  // written only: not among the words read
        break;
    }
  }
  // Requested codes that the file lacks but that repeat an entry read.
  for (int i = first; i <= aln.nseq; ++i) {
    // If codes 3 and 4 both ask for the same entry, requested_slot gives slot 3; slot 4 stays
    // unread and is filled from slot 3 below.
    if (aln.alnseq(i).isread) continue;
    const std::string_view want = i <= codes.count ? codes.at1(i) : std::string_view();
    // The first entry read from this file whose code holds the requested
    // code as a word (slots not read hold stale codes from earlier fills;
    // the entries held before the read are not the file's).
    int j = 0;
    for (int k = first; k <= aln.nseq && j == 0 && kor::len_trim(want) > 0; ++k)
      if (aln.alnseq(k).isread && string_routines::indexw(aln.alnseq(k).code.view(), want) > 0) j = k;
    if (j == 0 || j == i) {
      io_routines::wrtmsg(373, routine, {.I = {i}, .S = {kor::trim_both(want)}});
      ierr = 1;
      return;
    }
    // naln is final for this file by now, so the whole row is copied.
    for (int k = 1; k <= aln.naln; ++k) {
      aln.ialn(k, i) = aln.ialn(k, j);
      set_letter(aln, k, i, letter(aln, k, j));
    }
    auto& si = aln.seq(i);
    const auto& sj = aln.seq(j);
    auto& ai = aln.alnseq(i);
    const auto& aj = aln.alnseq(j);
    ai.code = aj.code;
    si.resol = sj.resol;
    si.rfactor = sj.rfactor;
    cstring_assign(ai.atom_file, aj.atom_file);
    cstring_assign(si.prottyp, sj.prottyp);
    cstring_assign(si.name, sj.name);
    cstring_assign(si.source, sj.source);
    si.chnrng[0] = sj.chnrng[0];
    si.chnrng[1] = sj.chnrng[1];
    si.resrng[0] = sj.resrng[0];
    si.resrng[1] = sj.resrng[1];
    ai.isread = true;
  }
  compare_routines::defseg(aln, aln.nseq, first);
  compare_routines::clean_breaks(aln, aln.nseq);
  // The letters are checked before any position is removed: removing the
  // empty positions takes out blanks, and a blank the file gives a residue
  // would go with its residue still counted.
  const char gap = residues_common.gap1;
  // Starts at 1, so entries held before this read are checked again too.
  for (int j = 1; j <= aln.nseq; ++j) {
    // The letters of this entry are not checked as residue types.
    if (kor::trim_right(aln.alnseq(j).code.view()) == "_fix_pos") continue;
    for (int k = 1; k <= aln.naln; ++k) {
      const char c = letter(aln, k, j);
      const int t = atom_residue_routines::ichr2int(c, libs);
      // Types 1 to 20 pass silently. Higher ones other than the gap are reported but kept, and a
      // letter without a type ends the reading with ierr 1.
      if (t > 20) {
        if (c != gap) io_routines::wrtmsg(374, routine, {.I = {k, j}, .S = {std::string_view(&c, 1)}});
      } else if (t < 1) {
        io_routines::wrtmsg(375, routine, {.I = {k, j}, .S = {std::string_view(&c, 1)}});
        ierr = 1;
        return;
      }
    }
  }
  if (rmgaps) compare_routines::rmempty(aln, aln.maxaln, aln.nseq);
  if (compact) compare_routines::rm2empty(aln, aln.maxaln, aln.nseq);
  // Comes last because the removals above change which position holds which residue.
  compare_routines::ninvtyp(aln, aln.nseq, libs);
}

}  // namespace read_alignment_module
