// Chain files.
#include "commands/seqdb/make_chains_module.h"

#include <algorithm>
#include <string>

#include "commands/alignment/write_alignment_module.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence.h"
#include "memory/alloc_routines.h"
#include "routines/alignment/alignment_formats.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"
#include "routines/text/filename_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/text/string_routines.h"

namespace make_chains_module {

namespace {

bool standard(int type) { return type >= 1 && type <= 23; }

// Building a string_view from a null pointer is undefined, so an unset text becomes an empty one
// here.
std::string_view text_of(const char* s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

// Removes at most one residue per end: for 10..50 with non-standard residues at 10, 49 and 50 the
// result is 11..49, and 49 stays. A segment of one non-standard residue, 10..10, becomes the empty
// extent 11..10, and the repeated first <= last test then keeps the other end from moving too.
void get_chain_extent(const sequence& seq, int ic, bool trim, int& first, int& last) {
  first = seq.iress1(ic);
  last = seq.iress2(ic);
  if (!trim) return;
  if (first <= last && !standard(seq.irestyp(first))) ++first;
  if (first <= last && !standard(seq.irestyp(last))) --last;
}

bool pass_length(int value, int limit) { return value >= limit; }

// A blank type is not looked up among the words; it passes only when "structure" is allowed.
bool pass_prottype(std::string_view allowed, std::string_view type) {
  const std::string_view t = kor::trim_both(type);
  return (!t.empty() && string_routines::strgin(allowed, t)) || string_routines::strgin(allowed, "structure");
}

// With a limit of 2.5 a structureX entry of 2.0 passes, while 3.0 fails and so does 0 or a
// negative value. With a limit of 9.0 all of them pass, as do entries of other types under any
// limit.
bool pass_resolution(std::string_view type, float resolution, float max_resolution) {
  if (!string_routines::strgin(type, "structureX")) return true;
  return (resolution > 0.0f && resolution <= max_resolution) || max_resolution >= 9.0f;
}

// The extent and nstd are set even for a rejected chain. An empty extent has length 0. With 100
// residues of which 96 are standard, the non-standard count is 4, so a max_nonstandard of 3
// rejects the chain.
bool filter_chain(const sequence& seq, int ic, const chain_filter& f, int& first, int& last, int& nstd) {
  get_chain_extent(seq, ic, f.trim, first, last);
  const int length = last - first + 1;
  nstd = 0;
  for (int r = first; r <= last; ++r)
    if (standard(seq.irestyp(r))) ++nstd;
  const std::string_view type = text_of(seq.prottyp);
  return pass_length(length, f.min_length) && nstd >= f.min_standard && length - nstd <= f.max_nonstandard &&
         pass_prottype(f.allowed_types, type) && pass_resolution(type, seq.resol, f.max_resolution);
}

// For a file pdb1abc.ent and segment A the atom file becomes 1abc and the code 1abcA. If segment 3
// repeats the identifier A, its code is 1abcA3; without the number its chain file would replace
// the earlier one of the same name.
void get_chain_names_from_file(const sequence& seq, int ic, std::string_view structure_file,
                               std::string& atom_file, std::string& code) {
  const std::string name(kor::trim_right(structure_file));
  std::string base(name.size() + 50, ' ');
  filename_routines::rootfn(name.c_str(), kor::ftext(base.data(), base.size()));
  string_routines::remove_file_extension(kor::ftext(base.data(), base.size()));
  atom_file = std::string(kor::trim_both(base));
  // The length test keeps a file called just "pdb" from ending up with an empty name.
  if (atom_file.size() >= 4 && atom_file.compare(0, 3, "pdb") == 0) atom_file.erase(0, 3);
  const std::string_view segid = seq.segid(ic);
  code = atom_file + std::string(kor::trim_both(segid));
  // A chain that repeats an earlier chain's identifier gets its number once.
  for (int k = 1; k < ic; ++k) {
    if (seq.segid(k) != segid) continue;
    io_routines::wrtmsg(649, "get_chain_names_from_file",
                        {.I = {k, ic}, .S = {kor::trim_right(seq.segid(k)), kor::trim_right(segid)}});
    code += std::to_string(ic);
    break;
  }
}

// Wraps the segment in a scratch alignment of one entry, because the writer works on alignments.
// The extent is computed again here, so trim has to be the value the chain was filtered with, or
// the file would differ from what was tested.
void write_chain(const sequence& seq, int ic, bool trim, std::string_view atom_file, std::string_view code,
                 kor_file* fh, const kor::garray<kor::chr, 1>& resnum, int nres, std::string_view comment,
                 std::string_view format, const libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar fmt;
  optvar_routines::read_optvar(alignment_formats::words(&alignment_formats::format_row::one_entry), format, fmt,
                               "ALIGNMENT_FORMAT", false, false, ierr);
  if (ierr) return;
  int first = 0, last = 0;
  get_chain_extent(seq, ic, trim, first, last);
  const int n = std::max(0, last - first + 1);
  // Created only after the format has been accepted. There is no return between here and
  // free_alignment; one added in between would leak it.
  memory_alignment::alignment* aln = memory_alignment::new_alignment();
  auto& s = aln->seq(1);
  auto& as = aln->alnseq(1);
  as.code = code;
  const std::string file(kor::trim_both(atom_file));
  cstring_assign(as.atom_file, file.c_str());
  cstring_assign(s.prottyp, seq.prottyp ? seq.prottyp : "");
  cstring_assign(s.name, seq.name ? seq.name : "");
  cstring_assign(s.source, seq.source ? seq.source : "");
  s.resol = seq.resol;
  s.rfactor = seq.rfactor;
  // Only the first character of the segment identifier goes into the range, while the code may
  // carry the whole of it.
  const std::string_view chain = seq.segid(ic).substr(0, 1);
  s.chnrng[0] = chain;
  s.chnrng[1] = chain;
  // resnum is indexed only when the extent lies within 1..nres; otherwise the residue range keeps
  // what the new alignment had.
  if (n > 0 && first >= 1 && last <= nres) {
    s.resrng[0] = kor::trim_both(resnum(first));
    s.resrng[1] = kor::trim_both(resnum(last));
  }
  // At least one character, so that an empty chain still has a buffer to point to; the length
  // passed on is n, which may be 0.
  std::string letters(static_cast<size_t>(std::max(n, 1)), ' ');
  for (int r = 0; r < n; ++r) letters[static_cast<size_t>(r)] = atom_residue_routines::int2chr(seq.irestyp(first + r), libs);
  const kor::fchar<80> line(comment);
  write_alignment_module::wrpir(fh, kor::ftext_list(letters.data(), n, 1), 1, n, n, aln->alnseq, aln->seq,
                                kor::ftext_list(&line, comment.empty() ? 0 : 1),
                                alignment_formats::chosen(fmt, alignment_formats::format::fasta), ierr);
  memory_alignment::free_alignment(aln);
}

void make_chains(const kor::garray<kor::chr, 1>& resnum, const sequence& seq, int nres,
                 std::string_view structure_file, const chain_filter& f, std::string_view format,
                 const libraries& libs, int& ierr) {
  ierr = 0;
  for (int ic = 1; ic <= seq.nseg; ++ic) {
    int first = 0, last = 0, nstd = 0;
    if (!filter_chain(seq, ic, f, first, last, nstd)) continue;
    std::string atom_file, code;
    get_chain_names_from_file(seq, ic, structure_file, atom_file, code);
    const int length = last - first + 1;
    // The clamp keeps the resolution within its column of this log line; the chain file gets the
    // unclamped value.
    log_routines::logout(format_routines::fformat(
        "(a,1x,a7,2x,a10,2x,3i6,f7.2,i6)",
        {std::string_view("make_chain> writing chain:"), std::string_view(code), text_of(seq.prottyp), length, nstd,
         length - nstd, std::clamp(seq.resol, -9.0f, 20.0f), first}));
    // The file stays in the working directory whatever the segment
    // identifier holds: no folder, no variable to expand in the name.
    std::string name = code + ".chn";
    // Only the file name changes: a code 1abc/ is written to 1abc_.chn, and the entry inside keeps
    // the slash.
    for (char& c : name)
      if (c == '/' || c == '$') c = '_';
    file_routines::output_file fh;
    file_routines::openf_replace(fh, name, ierr);
    if (ierr) return;
    write_chain(seq, ic, f.trim, atom_file, code, fh, resnum, nres, "C; Produced by KORVANEL", format, libs, ierr);
    // ierr is not tested between writing and closing, so the file is closed after a failed write
    // as well, with the error handed to the close.
    file_routines::closef_replace(fh, name, ierr);
    if (ierr) return;
  }
}

}  // namespace make_chains_module
