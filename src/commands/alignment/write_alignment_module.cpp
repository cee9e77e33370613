/*
 * Writes an alignment as text in the chosen layouts. The letters, residue numbers, accuracies and
 * profiles are first copied into working tables, where chain breaks are put in as extra letters,
 * so the alignment's own positions stay as they were and only its capacity may grow. The layout
 * writers then print from these tables, while codes, ranges and segment bounds still come from the
 * alignment. Break insertion has to be finished before a writer gets a pointer or the leading
 * dimension, because it can reallocate the tables.
 */
#include "commands/alignment/write_alignment_module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/alignment/alignment_formats.h"
#include "routines/comparison/compare_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/alignment/pir_comment_line.h"
#include "routines/text/string_routines.h"

namespace write_alignment_module {

namespace {

using kor::chr;
using kor::garray;

// The working copy of the alignment's tables.
struct working_copy {
  // Residue number at position k of entry j, 0 where the entry has none; invaln2 is the inverse,
  // from residue to position, and the two must be changed together.
  garray<int32_t, 2> ialn2;
  garray<int32_t, 2> invaln2;
  garray<float, 1> alnacc2;
  // Four columns per position, printed by wrpap as helix, beta, buried and straightness in this
  // order.
  garray<float, 2> prof2;
  garray<chr, 2> caln2{1};
  // Positions in use, which may be fewer than the allocated capacity; loops over the contents stop
  // here.
  int count = 0;  // positions

  // Also called on a filled copy by insert_position, which goes on using the old contents, so the
  // allocation has to keep them.
  void alloc(int capacity, int entries) {
    static constexpr std::string_view r = "alloc_aln2";
    memory_array::alloc2int(ialn2, 1, capacity, 1, entries, true, r, "ialn2");
    memory_array::alloc2int(invaln2, 1, capacity, 1, entries, true, r, "invaln2");
    memory_array::alloc1real(alnacc2, 1, capacity, true, r, "alnacc2");
    memory_array::alloc2real(prof2, 1, capacity, 1, 4, true, r, "prof2");
    memory_array::alloc2chr(caln2, 1, capacity, 1, entries, true, r, "caln2");
  }
  char& letter(int k, int j) { return caln2(k, j).s[0]; }
};

// Inserts an all-gap position at p of the working copy.
void insert_position(working_copy& w, alignment& aln, int nseq, int p) {
  const char gap = residues_common.gap1;
  // The alignment grows along with the copy, so that aln.maxaln remains the leading dimension of
  // both. The 20 spare positions save a reallocation at each further break.
  if (w.count >= aln.maxaln) {
    aln.maxaln = w.count + 20;
    alloc_routines::amaxalignment(aln);
    w.alloc(aln.maxaln, nseq);
  }
  for (int j = 1; j <= nseq; ++j) {
    // Runs from the end down, so that each element is moved before it is overwritten: with 5
    // positions and p = 3, 5 goes to 6, then 4 to 5, then 3 to 4.
    for (int k = w.count; k >= p; --k) {
      w.letter(k + 1, j) = w.letter(k, j);
      w.ialn2(k + 1, j) = w.ialn2(k, j);
    }
    const int nres = std::min(aln.seq(j).nres, w.invaln2.ub(1));
    // Positions rise with the residue number, so going back from the last residue the first one
    // placed before p ends the search. A residue with position 0 is neither moved nor ends it.
    for (int r = nres; r >= 1; --r) {
      int& pos = w.invaln2(r, j);
      if (pos >= p)
        ++pos;
      else if (pos >= 1)
        break;
    }
    w.letter(p, j) = gap;
    w.ialn2(p, j) = 0;
  }
  // Accuracy and profile belong to the position, not to an entry, and move once. Row p still holds
  // its old values afterwards; put_breaks sets them to zero.
  for (int k = w.count; k >= p; --k) {
    w.alnacc2(k + 1) = w.alnacc2(k);
    for (int c = 1; c <= 4; ++c) w.prof2(k + 1, c) = w.prof2(k, c);
  }
  ++w.count;
}

// Puts a break letter after the last residue of every segment but the last. If entry 1 reads ABCD
// with its first segment ending at B, position 3 holds C, so a new position 3 is inserted, giving
// AB, the break, CD. Entry 2, if its chain also ends at position 2, then finds a gap at 3 and
// takes it for its own break without another insertion.
void put_breaks(working_copy& w, alignment& aln) {
  const int nseq = aln.nseq;
  const char gap = residues_common.gap1, brk = residues_common.brk1;
  for (int i = 1; i <= nseq; ++i) {
    const auto& seq = aln.seq(i);
    for (int s = 1; s <= seq.nseg - 1; ++s) {
      const int r = seq.iress2(s);
      // A chain without residues before it (a text that starts with a chain
      // break) has no last residue to put a break after.
      if (r < 1 || r > seq.nres || r > w.invaln2.ub(1)) continue;
      // A residue without a position gives p = 1, which the next test skips; the earliest possible
      // break is at 2, after a residue at position 1.
      const int p = w.invaln2(r, i) + 1;
      if (p < 2) continue;
      // When the residue stands at the last position, p is count + 1 and the insertion moves
      // nothing but adds a position at the end. The count is tested first, so no letter beyond it
      // is looked at.
      if (p > w.count || w.letter(p, i) != gap) insert_position(w, aln, nseq, p);
      w.letter(p, i) = brk;
      w.ialn2(p, i) = 0;
      for (int c = 1; c <= 4; ++c) w.prof2(p, c) = 0.0f;
      w.alnacc2(p) = 0.0f;
    }
  }
}

// The list points into the table's storage, so it must be taken after the last reallocation.
inline kor::ftext_list letters_of(const garray<chr, 2>& t) {
  return kor::ftext_list(t.data(), static_cast<int>(t.size()), 1);
}

// Entries lie one after another, ld letters apart: with ld = 100, position 3 of entry 2 is element
// 103. ld must be the allocated capacity, not the number of positions in use.
inline char element(kor::ftext_list letters, int ld, int k, int j) {
  std::string_view e = letters.at1(k + ld * (j - 1));
  return e.empty() ? ' ' : e[0];
}

void put_line(kor_file* fh, bool tolog, std::string_view line) {
  if (tolog) {
    log_routines::logout(line);
  } else {
    cio_routines::cwritetext(fh, line);
    cio_routines::endlinef(fh);
  }
}

}  // namespace

// The segment's own identifier comes first; the chain counts only when that identifier is blank.
void newsegnam(std::string_view chain, std::string_view segid, kor::ftext newseg) {
  if (kor::len_trim(segid) > 0)
    newseg.assign(segid);
  else if (kor::len_trim(chain) > 0)
    newseg.assign("@");
  else
    newseg.assign(chain);
}

void write_alignment(kor_file* fh, std::string_view format, alignment& aln, bool block_mode, int block_size,
                     std::string_view features, const libraries& libs, int& ierr) {
  ierr = 0;
  using kind = alignment_formats::format;
  optvar_routines::optvar var;
  optvar_routines::read_optvar(alignment_formats::words(&alignment_formats::format_row::write), format, var,
                               "ALIGNMENT_FORMAT", false, false, ierr);
  if (ierr) return;
  const int nseq = aln.nseq;
  // An alignment without entries still gets tables with one column.
  const int slots = std::max(nseq, 1);
  working_copy w;
  w.alloc(aln.maxaln, slots);
  for (int j = 1; j <= nseq; ++j)
    for (int k = 1; k <= aln.maxaln; ++k) {
      w.ialn2(k, j) = aln.ialn(k, j);
      w.letter(k, j) = aln.caln(k, j).s[0];
    }
  w.count = aln.naln;
  // Built from the copied residue numbers and needed by put_breaks, which looks up where each
  // segment's last residue stands.
  compare_routines::ninvtyp2(w.ialn2.data(), aln.maxaln, w.invaln2.data(), w.count, nseq);
  for (int k = 1; k <= aln.naln; ++k) w.alnacc2(k) = aln.alnacc(k);
  for (int c = 1; c <= 4; ++c)
    for (int k = 1; k <= aln.maxaln; ++k) w.prof2(k, c) = aln.prof(k, c);
  put_breaks(w, aln);

  // Every chosen layout (the value "ALL" chooses them all), each written
  // once: PIR and FASTA share their writer, PAP and INSIGHT theirs.
  auto chosen = [&](kind k) { return alignment_formats::chosen(var, k); };
  // Read only now, since put_breaks may have raised maxaln and the copy is laid out with the new
  // value.
  const int ld = aln.maxaln;
  bool pir_written = false, pap_written = false;
  // The layouts come out in the order of the format table, whatever the order of the words in the
  // request.
  alignment_formats::each_format([&](kind k) {
    if (!alignment_formats::row(k).write || !chosen(k)) return;
    switch (k) {
      case kind::pir:
      case kind::fasta:
        // With both PIR and FASTA chosen, the single call gets fasta as true and prints the FASTA
        // layout; PAP with INSIGHT goes the same way, to INSIGHT.
        if (pir_written) break;
        pir_written = true;
        wrpir(fh, letters_of(w.caln2), nseq, ld, w.count, aln.alnseq, aln.seq,
              kor::ftext_list(aln.comment.data(), aln.ncomment, 80), chosen(kind::fasta), ierr);
        break;
      case kind::quanta:
        wrqnt(fh, w.ialn2.data(), letters_of(w.caln2), nseq, ld, aln.seq, w.count, aln.alnseq, libs, ierr);
        break;
      case kind::insight:
      case kind::pap:
        if (pap_written) break;
        pap_written = true;
        wrpap(fh, false, aln, nseq, ld, letters_of(w.caln2), w.count, block_mode, block_size, w.alnacc2.data(),
              features, chosen(kind::insight), w.prof2.data(), libs, ierr);
        break;
      case kind::pss:  // read only: not among the words written
        break;
    }
  });
}

// ---------------------------------------------------------------------------
// PIR and FASTA
// ---------------------------------------------------------------------------

void wrpir(kor_file* fh, kor::ftext_list letters, int nentries, int ld, int npos,
           const garray<memory_alnsequence::alnsequence, 1>& alnseq, const garray<memory_sequence::sequence, 1>& seq,
           kor::ftext_list comments, bool fasta, int& ierr) {
  ierr = 0;
  if (!fasta)
    for (int i = 1; i <= comments.count; ++i) put_line(fh, false, kor::trim_both(comments.at1(i)));
  // Rounded up: 160 positions give 3 lines, the last with positions 151 to 160, and 150 give 2.
  const int nlines = npos / 75 + (npos % 75 ? 1 : 0);
  std::string line;
  for (int j = 1; j <= nentries; ++j) {
    const auto& as = alnseq(j);
    const auto& sq = seq(j);
    std::string_view code = kor::trim_both(as.code.view());
    if (fasta) {
      line.clear();
      line.append(1, '>').append(code);
      put_line(fh, false, line);
    } else {
      cio_routines::endlinef(fh);
      line.clear();
      line.append(">P1;", 4).append(code);
      put_line(fh, false, line);
      write_pir_comment_line(fh, sq, as, sq.resrng[0].view(), sq.chnrng[0].view(), sq.resrng[1].view(),
                             sq.chnrng[1].view());
    }
    cio_routines::iserrorf(fh, ierr);
    if (ierr) {
      ierr = 1;
      return;
    }
    for (int b = 1; b <= nlines; ++b) {
      line.clear();
      for (int k = (b - 1) * 75 + 1; k <= std::min(b * 75, npos); ++k) line += element(letters, ld, k, j);
      // The end mark is added to the last line without regard to its length, so that line has 76
      // characters when npos is a multiple of 75.
      if (!fasta && b == nlines) line += '*';
      put_line(fh, false, line);
    }
    // An entry without positions still ends its sequence, so that the file
    // reads back.
    if (!fasta && nlines == 0) put_line(fh, false, "*");
  }
}

// ---------------------------------------------------------------------------
// QUANTA
// ---------------------------------------------------------------------------

void wrqnt(kor_file* fh, const int32_t* ialn, kor::ftext_list letters, int nseq, int ld,
           const garray<memory_sequence::sequence, 1>& seq, int npos,
           const garray<memory_alnsequence::alnsequence, 1>& alnseq, const libraries& libs, int& ierr) {
  ierr = 0;
  // One element more than there are entries, so that entry numbers from 1 index directly. segment
  // holds the segment each entry has reached while the positions are walked.
  std::vector<int> offset(static_cast<size_t>(std::max(nseq, 0)) + 1, 1), segment(offset.size(), 1);
  std::vector<kor::fchar<1>> segname(offset.size());
  for (int j = 1; j <= nseq; ++j) {
    const char* atom = alnseq(j).atom_file;
    // An entry without an atom file name gives an empty name here instead of reading through a
    // null pointer.
    std::string name(kor::trim_both(atom ? std::string_view(atom).substr(0, 600) : std::string_view()));
    put_line(fh, false, "MOL  " + name + ".msf");
    cio_routines::iserrorf(fh, ierr);
    if (ierr) {
      ierr = 1;
      return;
    }
    newsegnam(seq(j).chnrng[0].view(), seq(j).segid(1), segname[j]);
  }
  // Four entries share a line, so 5 entries take 2 lines for each position.
  const int nlines = (nseq + 3) / 4;
  for (int j = 1; j <= nseq; ++j) {
    int v = 0, status = 0;
    // The number of the entry's first residue, from which the inner residues are counted. A start
    // that does not read as a number brings message 314, and counting starts at 1.
    string_routines::str_i(seq(j).resrng[0].view().substr(0, 4), v, status);
    if (status != 0) {
      io_routines::wrtmsg(314, "wrqnt", {.S = {seq(j).resrng[0].view()}});
      v = 1;
    }
    offset[j] = v;
  }
  for (int p = 1; p <= npos; ++p) {
    int i = 0;
    for (int l = 1; l <= nlines; ++l) {
      std::string line(80, ' ');
      format_routines::put_i(line.data(), 4, p);
      for (int s = 1; s <= 4 && i < nseq; ++s) {
        ++i;
        const auto& sq = seq(i);
        // Break positions have residue number 0 like gaps, so both print as the gap slot.
        const int r = ialn[(p - 1) + static_cast<std::ptrdiff_t>(ld) * (i - 1)];
        std::string slot;
        if (r >= 1) {
          std::string num;
          // The first and last residues show the texts of the entry's range; those between are
          // counted on from the start, so with a start of 27 residue 3 is shown as 29.
          if (r == 1) {
            num = std::string(sq.resrng[0].view());
          } else if (sq.nseg >= 1 && r == sq.iress2(sq.nseg)) {
            num = std::string(sq.resrng[1].view());
          } else {
            num.assign(5, ' ');
            format_routines::put_i(num.data(), 5, static_cast<long long>(offset[i]) + r - 1);
          }
          std::string lead(kor::trim_both(num));
          lead.resize(5, ' ');
          // Residue numbers rise along the positions, so the segment only moves forward, and its
          // name changes at the first residue past the old segment's end.
          if (segment[i] < sq.nseg && r > sq.iress2(segment[i])) {
            ++segment[i];
            newsegnam(sq.chnrng[0].view(), sq.segid(segment[i]), segname[i]);
          }
          slot = std::string(atom_residue_routines::chr2str(element(letters, ld, p, i), libs).substr(0, 3));
          slot.resize(3, ' ');
          slot += ' ';
          if (kor::len_trim(segname[i].view()) > 0) slot += segname[i].view();
          slot += ':';
          slot += lead;
        } else {
          slot = "*   *";
        }
        // The slots start at offsets 7, 25, 43 and 61. A slot has at most 11 characters, so the
        // last one ends within the 80 of the line.
        line.replace(static_cast<size_t>(7 + 18 * (s - 1)), slot.size(), slot);
      }
      put_line(fh, false, kor::trim_both(line));
    }
  }
}

// ---------------------------------------------------------------------------
// PAP and INSIGHT
// ---------------------------------------------------------------------------

void wrpap(kor_file* fh, bool tolog, const alignment& aln, int nseq, int ld, kor::ftext_list letters, int npos,
           bool block_mode, int block_size, const float* accuracy, std::string_view features, bool insight,
           const float* profile, const libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar var;
  optvar_routines::read_optvar(
      "ACCURACY HELIX BETA ACCESSIBILITY STRAIGHTNESS CONSERVATION INDICES GAPS PRED_SS CONF_SS", features, var,
      "ALIGNMENT_FEATURES", true, true, ierr);
  if (ierr) {
    ierr = 1;
    return;
  }
  // INSIGHT output has no feature rows, whatever features are asked for.
  auto want = [&](std::string_view word) { return !insight && optvar_routines::have_opt(var, word); };
  // Chain breaks count as gaps here, for conservation as well as for the gap statistics. A letter
  // of type 0 does not.
  auto gapish = [&](char c) {
    const int t = atom_residue_routines::ichr2int(c, libs);
    return t != 0 && (t == libs.igaptyp || t == residues_common.ibrktyp);
  };
  auto at = [&](int k, int j) { return element(letters, ld, k, j); };
  int width = 0;
  for (int j = 1; j <= nseq; ++j) width = std::max(width, kor::len_trim(aln.alnseq(j).code.view()));
  // Name column and letters share 78 characters. A longest code of 5 gives W = 10 and 68 letters
  // per block; one of 20 gives W = 22 and 56.
  const int W = std::max(width + 2, 10);
  const int B = 78 - W;
  // In block mode entry j is compared with entry b + j, so for b = 2 these are 1 with 3 and 2 with
  // 4, and two equal gaps count as a match. Otherwise all entries, at least two, must have the
  // same letter, and a gap in any of them rules the position out.
  auto conserved = [&](int p) {
    if (block_mode) {
      const int b = block_size;
      if (b < 1 || 2 * b > nseq) return false;  // the blocks must both lie among the entries
      for (int j = 1; j <= b; ++j)
        if (at(p, j) != at(p, b + j)) return false;
      return true;
    }
    if (nseq <= 1) return false;
    const char c = at(p, 1);
    if (gapish(c)) return false;
    for (int j = 2; j <= nseq; ++j)
      if (gapish(at(p, j)) || at(p, j) != c) return false;
    return true;
  };
  // The factor just below 9.5 keeps 1.0 at digit 9, while 0.5 gives 4. Results below lo or above 9
  // print as a blank, so lo = 1 hides zeros.
  auto digit = [](float v, int lo) -> char {
    const int d = static_cast<int>(v * 9.499f);
    return d >= lo && d <= 9 ? static_cast<char>('0' + d) : ' ';
  };
  int f = 1;
  bool first = true;
  // The body runs once even for npos = 0, so the codes are still printed; n is then 0, f stays at
  // 1 and the loop ends.
  do {
    const int n = std::min(B, npos - f + 1);
    if (!first) {
      put_line(fh, tolog, "");
      if (insight) put_line(fh, tolog, "");
    }
    first = false;
    if (want("INDICES")) {
      std::string row = " _aln.pos";
      row.resize(static_cast<size_t>(W + std::max(n, 0) + 1), ' ');
      for (int k = 1; k <= n; ++k) {
        const int p = f + k - 1;
        // The number is right-justified so that its last digit stands over its letter: for W = 10
        // and k = 10 it fills offsets 15 to 19, and the letter is at 19.
        if (p % 10 == 0) format_routines::put_i(row.data() + (W + k - 5), 5, p);
      }
      put_line(fh, tolog, kor::trim_right(row));
    }
    for (int j = 1; j <= nseq; ++j) {
      std::string line(static_cast<size_t>(W + std::max(n, 0) + 1), ' ');
      std::string code(kor::trim_both(aln.alnseq(j).code.view()));
      line.replace(0, std::min<size_t>(code.size(), static_cast<size_t>(W)), code.substr(0, static_cast<size_t>(W)));
      // W is at least the longest code plus 2, so the colon falls behind every code, with one
      // blank between it and the letters.
      if (insight) line[static_cast<size_t>(W - 2)] = ':';
      for (int k = 1; k <= n; ++k) line[static_cast<size_t>(W + k - 1)] = at(f + k - 1, j);
      put_line(fh, tolog, line);
      // The write check needs the file handle, so it is left out when the lines go to the log.
      if (!tolog) {
        cio_routines::iserrorf(fh, ierr);
        if (ierr) {
          ierr = 1;
          return;
        }
      }
    }
    // Values start at offset W, as the letters do, so each stands under its position. The labels
    // passed in have at most 10 characters and W is at least 10, so no label is overwritten.
    auto row = [&](std::string_view label, auto value, bool keep_trailing) {
      std::string r(label);
      r.resize(static_cast<size_t>(std::max<int>(W + n, static_cast<int>(label.size()))), ' ');
      for (int k = 1; k <= n; ++k) r[static_cast<size_t>(W + k - 1)] = value(f + k - 1);
      put_line(fh, tolog, keep_trailing ? std::string_view(r) : kor::trim_right(r));
    };
    if (want("ACCURACY")) row(" _accurac", [&](int p) { return digit(accuracy[p - 1], 0); }, false);
    // Accuracy and profile come from the working tables, so their indices already count the
    // inserted break positions.
    if (want("CONSERVATION")) row(" _consrvd", [&](int p) { return conserved(p) ? '*' : ' '; }, false);
    if (want("HELIX")) row(" _helix", [&](int p) { return digit(profile[p - 1], 1); }, false);
    // The profile is a flat array with ld values per column, hence the offsets ld, 2 * ld and 3 *
    // ld. Helix and beta leave zeros blank; the other two print them.
    if (want("BETA")) row(" _beta", [&](int p) { return digit(profile[(p - 1) + ld], 1); }, false);
    if (want("ACCESSIBILITY")) row(" _buried", [&](int p) { return digit(profile[(p - 1) + 2 * ld], 0); }, false);
    if (want("STRAIGHTNESS"))
      row(" _straigt ", [&](int p) { return digit(profile[(p - 1) + 3 * ld], 0); }, false);
    if (want("PRED_SS") && aln.pred_ss.allocated())
      row(" _pred_ss ", [&](int p) { return aln.pred_ss(p, 1)[0]; }, true);
    if (want("CONF_SS") && aln.iconf.allocated())
      row(" _conf_ss ", [&](int p) {
        const int v = aln.iconf(p, 1);
        // A confidence that does not fit one digit shows as a star, so the row keeps one character
        // per position.
        return v >= 0 && v <= 9 ? static_cast<char>('0' + v) : '*';
      }, false);
    f += std::max(n, 0);
  } while (f <= npos);

  if (want("GAPS")) {
    // The message does not stop the statistics: with three entries the first two are counted, with
    // one entry only that one.
    if (nseq != 2) io_routines::wrtmsg(315, "wrpap", {.I = {nseq}});
    // Statistics of the entries that exist among the first two.
    const int ns = std::min(nseq, 2);
    put_line(fh, tolog, "");
    for (int j = 1; j <= ns; ++j) {
      int count = 0;
      for (int p = 1; p <= npos; ++p)
        if (!gapish(at(p, j))) ++count;
      put_line(fh, tolog, " #LENGTH SEQ." + std::to_string(j) + " : " + format_routines::fformat("(i5)", {count}));
    }
    for (int j = 1; j <= ns; ++j) {
      const std::string label = " #GAP" + std::to_string(j) + " (i1,len): ";
      // r counts the residues before the gap and g its length. For AC--D the gap is reported at D
      // as 2 and 2; a gap at the start has r = 0.
      int g = 0, r = 0;
      for (int p = 1; p <= npos; ++p) {
        if (gapish(at(p, j))) {
          ++g;
          continue;
        }
        if (g > 0) put_line(fh, tolog, label + format_routines::fformat("(2i5)", {r, g}));
        g = 0;
        ++r;
      }
      // A gap that reaches the end has no residue after it to trigger its line, so it is written
      // here.
      if (g > 0) put_line(fh, tolog, label + format_routines::fformat("(2i5)", {r, g}));
    }
  }
}

}  // namespace write_alignment_module
