// Reader of the parameter library.
#include "commands/residues/read_parameters_module.h"

#include <glib.h>

#include <climits>
#include <cstring>
#include <string>

#include "commands/restraints/spline_restraints_module.h"
#include "exported/assert_routines.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/records/restraint_codes.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"
#include "routines/text/token_routines.h"

namespace read_parameters_module {

namespace {

constexpr std::string_view kRoutine = "rdparf";

// Section numbers in the order of the section table.
enum section : int {
  // The values are tied to the order of kSections: section_of returns the table index plus 1,
  // which leaves 0 free for a line that is no header. A new section must take the same place in
  // both.
  NONE = 0,
  BOND = 1,
  ANGLE = 2,
  DIHEDRAL = 3,
  IMPROPER = 4,
  NONBONDED = 5,
  MRFP = 6,
  MODE = 7,
  NBFIX = 8,
  HBOND = 9,
  END = 10
};

// The words of each section; a key names the first entry holding it as a word.
constexpr std::string_view kSections[] = {"BOND", "ANGL THET", "DIHE PHI", "IMPR IMPH", "NBON NONB",
                                          "MRFP", "MODE",      "NBFI",     "HBON",      "END"};

// The caller passes the first four characters of a word, which is why the table holds shortened
// words. "THETA" arrives as "THET", is found in the entry at index 1 and gives 2, ANGLE.
int section_of(std::string_view key) {
  for (int i = 0; i < 10; ++i)
    if (string_routines::indexw(kSections[i], key) > 0) return i + 1;
  return NONE;
}

// The last non-blank character of the text; 0 when there is none.
char last_char(const char* s, size_t n) {
  while (n > 0 && s[n - 1] == ' ') --n;
  return n > 0 ? s[n - 1] : '\0';
}

// Adds n to a count, refusing a negative n and a count beyond the largest
// integer (message 751 with the line or 223 with the count's name).
bool add_count(int32_t& count, int64_t n, const char* name, const GString* line, int& ierr) {
  if (n < 0) {
    io_routines::wrtmsg(751, kRoutine, {.S = {std::string_view(line->str, line->len)}});
    ierr = 1;
    return false;
  }
  // The sum is formed in 64 bits so that the test itself cannot overflow: 2147483640 + 10 gives
  // 2147483650, which is above INT_MAX and refused. The count is changed only after both tests
  // pass.
  if (int64_t{count} + n > INT_MAX) {
    io_routines::wrtmsg(223, kRoutine, {.I = {INT_MAX, INT_MAX}, .S = {name}});
    ierr = 1;
    return false;
  }
  count = static_cast<int32_t>(count + n);
  return true;
}

// State of one pass over the file. The line buffer is created, refilled and freed by
// read_parameters; the methods only parse it, moving pos from word to word. Each method that keeps
// a count raises it before parsing, so the caller must put the counts back when a line fails. Once
// set, kor5 holds for the rest of the pass.
struct reader {
  memory_parameters::parameters& prm;
  memory_group_restraints::group_restraints& rsr;
  bool count_only;
  const memory_libraries::libraries& libs;
  GString* line;
  bool kor5 = false;
  int duplicates = 0;

  // Atom types: 4 characters of the next word.
  void types(kor::garray<kor::chr, 2>& a, int n, int ntypes, int& pos, int& ierr) {
    // The loop ends at the first word that fails, leaving ierr set, which in turn keeps the
    // callers from reading the numbers that follow.
    for (int k = 1; k <= ntypes && ierr == 0; ++k) token_routines::dstr_token_str(line, a(k, n), pos, ierr);
  }

  // The count rises before the count_only test, so both passes number the entries alike and the
  // counting pass accepts a line without looking at its words. When reading, the order of the
  // calls is the order of the words: two types, fbnd, abnd.
  void bond(int& ierr) {
    ++prm.nbnd;
    if (count_only) return;
    KOR_ASSERT(prm.nbnd <= prm.maxbnd);
    const int n = prm.nbnd;
    int pos = 0;
    types(prm.bnd, n, 2, pos, ierr);
    if (ierr == 0) prm.fbnd(n) = token_routines::dstr_token_float(line, pos, ierr);
    if (ierr == 0) prm.abnd(n) = token_routines::dstr_token_float(line, pos, ierr);
  }

  void angle(int& ierr) {
    ++prm.nang;
    if (count_only) return;
    KOR_ASSERT(prm.nang <= prm.maxang);
    const int n = prm.nang;
    int pos = 0;
    types(prm.ang, n, 3, pos, ierr);
    if (ierr == 0) prm.fang(n) = token_routines::dstr_token_float(line, pos, ierr);
    if (ierr == 0) prm.aang(n) = token_routines::dstr_token_float(line, pos, ierr);
  }

  // The words are four types, fdih, the integer idih, then adih. The integer stands between the
  // two reals, so the three reads cannot change places.
  void dihedral(int& ierr) {
    ++prm.ndih;
    if (count_only) return;
    KOR_ASSERT(prm.ndih <= prm.maxdih);
    const int n = prm.ndih;
    int pos = 0;
    types(prm.dih, n, 4, pos, ierr);
    if (ierr == 0) prm.fdih(n) = token_routines::dstr_token_float(line, pos, ierr);
    if (ierr == 0) prm.idih(n) = token_routines::dstr_token_int(line, pos, ierr);
    if (ierr == 0) prm.adih(n) = token_routines::dstr_token_float(line, pos, ierr);
  }

  // Same word order as a dihedral line, but stored and counted apart.
  void improper(int& ierr) {
    ++prm.nimp;
    if (count_only) return;
    KOR_ASSERT(prm.nimp <= prm.maximp);
    const int n = prm.nimp;
    int pos = 0;
    types(prm.imp, n, 4, pos, ierr);
    if (ierr == 0) prm.fimp(n) = token_routines::dstr_token_float(line, pos, ierr);
    if (ierr == 0) prm.iimp(n) = token_routines::dstr_token_int(line, pos, ierr);
    if (ierr == 0) prm.aimp(n) = token_routines::dstr_token_float(line, pos, ierr);
  }

  // Entries are placed by atom type instead of being appended, so there is nothing to count, and a
  // later line for the same type replaces the earlier one. An unknown type is reported only by the
  // reading pass.
  void nonbonded(int& ierr) {
    if (count_only) return;
    int pos = 0;
    kor::fchar<20> word;
    token_routines::dstr_token_str(line, word, pos, ierr);
    if (ierr != 0) return;
    const int t = atom_residue_routines::iacrmtyp(word.view(), libs);
    if (t == 0) {
      io_routines::wrtmsg(231, kRoutine, {.S = {word.view()}});
      ierr = 1;
      return;
    }
    KOR_ASSERT(t <= prm.eminat.ub() && t <= prm.rminat2.ub());
    // The word is still read, because that moves pos on to the numbers behind it.
    token_routines::dstr_token_str(line, word, pos, ierr);  // not used
    float emin = 0.0f, rmin = 0.0f;
    if (ierr == 0) emin = token_routines::dstr_token_float(line, pos, ierr);
    if (ierr == 0) rmin = token_routines::dstr_token_float(line, pos, ierr);
    if (ierr != 0) return;
    // The second pair of values defaults to the first. A line ending in "-0.1 2.0" stores that
    // pair twice; with "-0.05 1.9" added, the second pair becomes -0.05 and 1.9.
    float emin14 = emin, rmin14 = rmin;
    kor::fchar<256> fifth;
    token_routines::dstr_token(line, fifth, pos);
    if (!fifth.trimmed().empty()) {
      int status = 0;
      string_routines::str_r(fifth.view(), emin14, status);
      if (status != 0) {
        ierr = 1;
        return;
      }
      rmin14 = token_routines::dstr_token_float(line, pos, ierr);
      if (ierr != 0) return;
    }
    // Stored only once the whole line has been parsed, so a failing line leaves the earlier values
    // of the type in place.
    prm.eminat(t) = emin;
    prm.rminat(t) = rmin;
    prm.eminat2(t) = emin14;
    prm.rminat2(t) = rmin14;
  }

  // The words of the line from pos on, less the feature count that stands
  // first there (the counting pass has read up to the parameter count).
  int64_t words_left(int pos) const {
    int64_t n = 0;
    bool in_word = false;
    // A negative pos starts the scan at the end of the line, so no word is found and the result is
    // -1. The caller then refuses even counts of 0 and 0, as the feature count is missing.
    for (size_t i = pos < 0 ? line->len : static_cast<size_t>(pos); i < line->len; ++i) {
      const bool blank = line->str[i] == ' ';
      if (!blank && !in_word) ++n;
      in_word = !blank;
    }
    return n - 1;  // the feature count
  }

  // The class named by the word among the classes of the atom-class table.
  int class_of(std::string_view word) const {
    // The classes must be in rsr before the reading pass; the caller takes a result of 0 as an
    // unknown class.
    const memory_atom_classes::atom_classes& atc = rsr.atc;
    return string_routines::ifind2word(word, kor::ftext_list(atc.grpatm.data(), atc.ngrpatm, atc.grpatm.elen()));
  }

  // A data line holds one leading word, seven integers (the sixth and seventh are the parameter
  // and feature counts, the fifth the class count), the class names and the parameter values. The
  // counting pass reads as far as the sixth integer and checks the sizes; the reading pass stores
  // header, classes and values, then enters the restraint in the class tables.
  void mode(int& ierr) {
    ++rsr.nacsr;
    const int r = rsr.nacsr;
    // Start of this restraint's seven header words, taken before the total moves on: with 14 words
    // held, the header starts at 15 and the total becomes 21.
    const int hpos = rsr.ntacsr + 1;
    if (!add_count(rsr.ntacsr, 7, "NTACSR", line, ierr)) return;
    int pos = 0;
    kor::fchar<20> word;
    if (count_only) {
      int counts[3] = {0, 0, 0};  // modality, classes, parameters
      token_routines::dstr_token_str(line, word, pos, ierr);
      if (ierr == 0) token_routines::dstr_token_str(line, word, pos, ierr);
      if (ierr == 0) counts[0] = token_routines::dstr_token_int(line, pos, ierr);
      for (int k = 0; k < 2 && ierr == 0; ++k) token_routines::dstr_token_str(line, word, pos, ierr);
      if (ierr == 0) counts[1] = token_routines::dstr_token_int(line, pos, ierr);
      if (ierr == 0) counts[2] = token_routines::dstr_token_int(line, pos, ierr);
      if (ierr != 0) return;
      // The classes and parameters must stand on the line: a count that
      // could not be read back is refused before anything is grown for it.
      if (counts[1] >= 0 && counts[2] >= 0 && int64_t{counts[1]} + counts[2] > words_left(pos)) {
        io_routines::wrtmsg(755, kRoutine, {.I = {counts[1], counts[2]}, .S = {std::string_view(line->str, line->len)}});
        ierr = 1;
        return;
      }
      if (!add_count(rsr.nattacns, counts[1], "NATTACNS", line, ierr)) return;
      if (!add_count(rsr.nprmacns, counts[2], "NPRMACNS", line, ierr)) return;
      // For KOR5, room is also counted for as many values as the modality, whatever the form. The
      // reading pass takes only what get_spline_space_deriv asks for, so the counted total can
      // exceed the final one.
      if (kor5) add_count(rsr.nprmacns, counts[0], "NPRMACNS", line, ierr);
      return;
    }
    KOR_ASSERT(rsr.nacsr <= rsr.maxacsr);
    KOR_ASSERT(rsr.ntacsr <= rsr.maxtacsr);
    rsr.ispec(r) = hpos;
    // Points into the stored header itself, so the integers are parsed straight into the record,
    // and later changes to header need no copying back.
    int32_t* header = &rsr.itacsr(hpos);
    token_routines::dstr_token_str(line, word, pos, ierr);
    if (ierr == 0) token_routines::dstr_tokens_int(line, header, 7, pos, ierr);
    if (ierr != 0) return;
    // Overrides the feature count read from the line; the stored word is 1 whatever stood there.
    header[6] = 1;
    const int k = header[4];
    const int m = header[5];
    if (k < 0 || m < 0 || (kor5 && header[1] < 0)) {
      io_routines::wrtmsg(751, kRoutine, {.S = {std::string_view(line->str, line->len)}});
      ierr = 1;
      return;
    }
    rsr.iatt(r) = rsr.nattacns + 1;
    // Added in 64 bits, and tested before the loop so that no class is written past the array.
    KOR_ASSERT(int64_t{rsr.nattacns} + k <= rsr.maxattacns);
    for (int c = 1; c <= k; ++c) {
      ++rsr.nattacns;
      token_routines::dstr_token_str(line, word, pos, ierr);
      if (ierr != 0) return;
      const int cls = class_of(word.view());
      if (cls == 0) {
        io_routines::wrtmsg(236, kRoutine, {.S = {word.view()}});
        ierr = 1;
        return;
      }
      rsr.indatt(rsr.nattacns) = cls;
    }
    KOR_ASSERT(int64_t{rsr.nprmacns} + m <= rsr.maxprmacns);
    rsr.ipacsr(r) = rsr.nprmacns + 1;
    // The stored start is an index counted from the array's lower bound, so that bound is taken
    // off to get a pointer offset: with start 5 and lower bound 1, the values begin at data() + 4.
    float* params = rsr.pacsr.data() + (rsr.ipacsr(r) - rsr.pacsr.lb());
    token_routines::dstr_tokens_float(line, params, m, pos, ierr);
    if (ierr != 0) return;
    // Advanced only after the values have been parsed. With m 0 the total stays as it was: start 5
    // gives 5 + 0 - 1 = 4.
    rsr.nprmacns = rsr.ipacsr(r) + m - 1;
    // The form is checked while the header still has its count of m, before tospl below works on
    // header and values.
    if (header[0] == code(restraint_codes::builtin_form::spline)) {
      check_routines::chk_rsr_spline(header, 7, 1, params, m, r, kRoutine, false, ierr);
      if (ierr != 0) return;
    }
    if (kor5) {
      const int d = check_routines::get_spline_space_deriv(header);
      if (d > 0) {
        rsr.nprmacns += d;
        KOR_ASSERT(rsr.nprmacns <= rsr.maxprmacns);
        // The derivative values go into the room reserved after the m
        // values; the header's parameter count becomes m + d.
        spline_restraints_module::tospl(params, m + d, header, 7);
      }
    }
    if (k == 2) {
      const int c1 = rsr.indatt(rsr.nattacns - 1);
      const int c2 = rsr.indatt(rsr.nattacns);
      // A repeated pair is no error: both restraints stay stored, but the table points to the
      // later one. The pair is entered in both orders, so a repeat with the classes exchanged is
      // found too.
      if (rsr.iarsr2(c1, c2) != 0) {
        ++duplicates;
        // Reports stop after 20 in a pass, the last followed by message 293; duplicates goes on
        // counting.
        if (duplicates <= 20) {
          io_routines::wrtmsg(258, kRoutine,
                              {.I = {rsr.iarsr2(c1, c2), r}, .S = {rsr.atc.grpatm(c1).view(), rsr.atc.grpatm(c2).view()}});
          if (duplicates == 20) io_routines::wrtmsg(293, kRoutine, {.I = {20}});
        }
      }
      rsr.iarsr2(c1, c2) = r;
      rsr.iarsr2(c2, c1) = r;
    } else if (k > 0) {
      // Filed under the last class named: the only one when k is 1, the fourth when k is 4. A
      // restraint without classes enters neither table.
      rsr.iarsr(rsr.indatt(rsr.nattacns)) = r;
    }
  }
};

}  // namespace

// The positions in the two arrays must agree with those in restore_counts, which puts the values
// back by index.
counts held_counts(const memory_parameters::parameters& prm, const memory_group_restraints::group_restraints& rsr) {
  return {{prm.nbnd, prm.nang, prm.ndih, prm.nimp}, {rsr.nacsr, rsr.ntacsr, rsr.nattacns, rsr.nprmacns}};
}

// Only the counts go back. Values already written past them stay in the arrays until the next
// entries overwrite them.
void restore_counts(memory_parameters::parameters& prm, memory_group_restraints::group_restraints& rsr,
                    const counts& c) {
  prm.nbnd = c.prm[0];
  prm.nang = c.prm[1];
  prm.ndih = c.prm[2];
  prm.nimp = c.prm[3];
  rsr.nacsr = c.grp[0];
  rsr.ntacsr = c.grp[1];
  rsr.nattacns = c.grp[2];
  rsr.nprmacns = c.grp[3];
}

// Each line is cut at its comment, then taken as a title, a section header or data for the current
// section. A failed open returns before the line buffer exists; every later way out goes through
// the end of the function, where buffer and file are released.
void read_parameters(std::string_view file, memory_parameters::parameters& prm,
                     memory_group_restraints::group_restraints& rsr, bool count_only, bool with_parameters,
                     bool with_group_restraints, const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  reader rd{prm, rsr, count_only, libs, g_string_sized_new(256)};
  int current = NONE;
  bool eof = false;
  while (ierr == 0) {
    file_routines::dstr_readdataline(fh, rd.line, eof, ierr);
    if (ierr != 0 || eof) break;
    // Cut before the words are read and before the test for a final "-", so "BOND - ! text" still
    // counts as continued.
    if (const char* bang = static_cast<const char*>(std::memchr(rd.line->str, '!', rd.line->len)))
      g_string_truncate(rd.line, static_cast<gsize>(bang - rd.line->str));
    kor::fchar<20> first;
    int pos = 0;
    token_routines::dstr_token(rd.line, first, pos);
    std::string_view word = first.trimmed();
    if (word.empty() || word == "*") continue;
    kor::fchar<4> key;
    key = first.view().substr(0, 4);
    // KOR5 is handled as a MODE header from here on, but the flag also applies to data under any
    // later MODE header.
    if (key.view() == "KOR5") {
      rd.kor5 = true;
      key = "MODE";
    }
    const int sec = section_of(key.view());
    if (sec != NONE) {
      current = sec;
      if (word == "END") break;
      if (last_char(rd.line->str, rd.line->len) == '-') {
        // Up to three continuation lines, each tested as read.
        for (int k = 0; k < 3; ++k) {
          file_routines::dstr_readdataline(fh, rd.line, eof, ierr);
          if (ierr != 0 || eof) break;
          if (last_char(rd.line->str, rd.line->len) != '-') break;
        }
        if (ierr != 0 || eof) break;
      }
      continue;
    }
    // MRFP, NBFIX and HBOND count as parameter sections here: their data lines are refused when
    // with_parameters is false, though they would otherwise be ignored.
    if (current == NONE || (current == MODE && !with_group_restraints) || (current != MODE && !with_parameters)) {
      io_routines::wrtmsg(233, kRoutine);
      ierr = 1;
      break;
    }
    // A line that fails leaves no count of its own behind.
    const counts held = held_counts(prm, rsr);
    switch (current) {
      case BOND: rd.bond(ierr); break;
      case ANGLE: rd.angle(ierr); break;
      case DIHEDRAL: rd.dihedral(ierr); break;
      case IMPROPER: rd.improper(ierr); break;
      case NONBONDED: rd.nonbonded(ierr); break;
      case MODE: rd.mode(ierr); break;
      default: break;  // MRFP, NBFIX, HBOND: ignored
    }
    // Needed because the methods count first and parse afterwards: if the third bond line fails,
    // nbnd goes back from 3 to 2.
    if (ierr != 0) restore_counts(prm, rsr, held);
  }
  g_string_free(rd.line, TRUE);
  file_routines::closef(fh, ierr);
  if (ierr == 0 && !count_only) {
    // The counts are totals, including what the records held before this pass. Group restraints
    // that were not asked for are shown as 0, even if rsr holds some.
    const int nacsr = with_group_restraints ? rsr.nacsr : 0;
    std::string counts = format_routines::fformat("(10x,6i8)", {prm.nbnd, prm.nang, prm.ndih, prm.nimp, nacsr});
    // Ten blanks and five numbers of eight characters make 50, so 30 blanks are added to reach the
    // fixed width.
    counts.resize(80, ' ');
    io_routines::wrtmsg(232, kRoutine, {.S = {counts}});
  }
}

}  // namespace read_parameters_module
