// Residue-type codes, atom names and classes, specifiers and look-ups.
#include "routines/residues/atom_residue_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/residues_common.h"
#include "common/special_common.h"
#include "memory/memory_atom_classes.h"
#include "memory/memory_coordinates.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_parameters.h"
#include "memory/memory_sequence.h"
#include "memory/memory_topology.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace atom_residue_routines {

using kor::ftext;
using memory_sequence::sequence;
using string_routines::indexw;

namespace {

// Type codes are 1-based rows of the library tables. The look-ups by code test this first and give
// a fixed text for any other code, so code 0 (not found) can be passed on without a check.
inline bool in_table(int i, const libraries& libs) { return i >= 1 && i <= libs.nrestyp; }

// The order of the arguments matters: the text that may hold several words comes first, the single
// word second. "CA" is found in "C CA N", while "A" is not, since it does not stand between
// blanks.
inline bool word_in(std::string_view text, std::string_view word) { return indexw(text, word) > 0; }

// word_in of one word in many short texts (the atom names of a residue):
// the word is trimmed once as indexw trims it, and each text is searched in
// place, with indexw's rule (the word between blanks or the ends of the
// text without its trailing blanks).
struct word_matcher {
  // A view of the caller's characters, not a copy, so the name must outlive the matcher and stay
  // unchanged. It is empty for a blank word, and in() then finds nothing.
  std::string_view w;
  explicit word_matcher(std::string_view word) {
    // Both positions are 1-based: for " CA " s is 2 and e is 3, so the word is the 2 characters
    // from offset 1.
    const int s = string_routines::lenl(word), e = kor::len_trim(word);
    if (e > 0 && s <= e) w = word.substr(static_cast<size_t>(s - 1), static_cast<size_t>(e - s + 1));
  }
  bool in(std::string_view text) const {
    const size_t m = w.size();
    if (m == 0) return false;
    const char* t = text.data();
    size_t n = text.size();
    while (n > 0 && t[n - 1] == ' ') --n;
    // A text no longer than the word holds it only as the whole text (the
    // common case of atom names, compared without a call).
    if (n <= m) {
      if (n < m) return false;
      for (size_t k = 0; k < m; ++k)
        if (t[k] != w[k]) return false;
      return true;
    }
    // A longer one only between blanks.
    for (size_t b = 0; b + m <= n; ++b)
      if (t[b] == w[0] && std::memcmp(t + b, w.data(), m) == 0 && (b == 0 || t[b - 1] == ' ') &&
          (b + m == n || t[b + m] == ' '))
        return true;
    return false;
  }
};

// The first non-blank character, or a blank.
inline char first_nonblank(std::string_view t) {
  for (char c : t)
    if (c != ' ') return c;
  return ' ';
}

// A real read from the text, rounded to the nearest integer; 0 when it
// cannot be read or lies beyond the integers.
int rounded_or_zero(std::string_view text) {
  float v = 0.0f;
  int status = 0;
  string_routines::str_r(text, v, status);
  // The limit of 2.0e9 lies below the largest 32-bit integer (2147483647), so the cast below
  // cannot overflow. Halves round away from zero: "2.5" gives 3.
  if (status != 0 || !std::isfinite(v) || std::fabs(v) >= 2.0e9f) return 0;
  return static_cast<int>(std::lround(v));
}

}  // namespace

// ---- residue-type codes -----------------------------------------------------

int istr2int(std::string_view name, const libraries& libs) {
  // The first matching row wins, so the table order decides when a name stands in more than one
  // row. The name need only be one word of the row's text.
  for (int i = 1; i <= libs.nrestyp; ++i)
    if (word_in(libs.brkres(i), name)) return i;
  return 0;
}

residue_type_cache::residue_type_cache(const libraries& libs) : libs_(libs), nrestyp_(libs.nrestyp) {}

int ichr2int(char c, const libraries& libs) {
  // The cast keeps characters above 127 from becoming negative indices. The table starts at
  // character 1, so 'A' (65) reads entry 64, and the null character has no entry and gives 0.
  const unsigned char u = static_cast<unsigned char>(c);
  return u == 0 ? 0 : libs.ichrtyp[u - 1];
}

// Compares the whole name apart from trailing blanks, unlike istr2int, which looks for a word
// within the row. Leading blanks therefore count here.
int icrm2int(std::string_view name, const libraries& libs) {
  std::string_view n = kor::trim_right(name);
  for (int i = 1; i <= libs.nrestyp; ++i)
    if (kor::trim_right(libs.chmres(i)) == n) return i;
  return 0;
}

int iedsm2int(std::string_view code) {
  std::string_view c = kor::trim_right(code);
  // The entries are read as fixed fields of 5 characters, without relying on a terminator. The
  // result is the 1-based row, which leaves 0 for a code that is not listed.
  for (int i = 0; i < kor_maxedsm; ++i)
    if (kor::trim_right(std::string_view(residues_common.edsm_res[i], 5)) == c) return i + 1;
  return 0;
}

std::string_view int2str(int i, const libraries& libs) {
  return in_table(i, libs) ? libs.brkres(i).substr(0, 3) : std::string_view("BLK");
}

// The '.' for a code outside the table is also what is_unknown_res tests for, so the two must
// change together.
char int2chr(int i, const libraries& libs) { return in_table(i, libs) ? libs.modres(i)[0] : '.'; }

std::string_view int2crm(int i, const libraries& libs) {
  return in_table(i, libs) ? libs.chmres(i) : std::string_view("BLK ");
}

std::string_view chr2str(char c, const libraries& libs) { return int2str(ichr2int(c, libs), libs); }

// Goes through the type code: a name that is not found becomes 0 and so '.'.
char str2chr(std::string_view name, const libraries& libs) { return int2chr(istr2int(name, libs), libs); }

void int2chrn(std::span<const int32_t> types, kor::ftext_array texts, int n, const libraries& libs) {
  for (int k = 1; k <= n; ++k) {
    const char c = int2chr(types[k - 1], libs);
    texts.at1(k).assign(std::string_view(&c, 1));
  }
}

void chr2intn(kor::ftext_list texts, std::span<int32_t> types, int n, const libraries& libs) {
  for (int k = 1; k <= n; ++k) {
    std::string_view t = texts.at1(k);
    types[k - 1] = t.empty() ? 0 : ichr2int(t[0], libs);
  }
}

// ---- residue kinds ----------------------------------------------------------

bool notiaa(int i, const libraries& libs) { return i == libs.igaptyp || i == residues_common.ibrktyp; }
bool notaa1(char c, const libraries& libs) {
  // Code 0 is ruled out before the comparison, so a letter the library does not know is not taken
  // for a gap or a break, whatever values those two codes hold. notaa3 and notaa4 keep the same
  // rule.
  const int i = ichr2int(c, libs);
  return i != 0 && notiaa(i, libs);
}
bool notaa3(std::string_view name, const libraries& libs) {
  const int i = istr2int(name, libs);
  return i != 0 && notiaa(i, libs);
}
bool notaa4(std::string_view charmm, const libraries& libs) {
  const int i = icrm2int(charmm, libs);
  return i != 0 && notiaa(i, libs);
}
bool is_hetatm(int i, const libraries& libs) { return in_table(i, libs) && libs.hetatm(i); }
bool is_unknown_res(int i, const libraries& libs) {
  // The last test catches codes outside the table as well as rows whose one-letter code is '.'.
  return i == 0 || i == libs.iblktyp || int2chr(i, libs) == '.';
}
bool is_water(int i, const libraries& libs) { return i == libs.iwattyp; }

// ---- residue identifiers ----------------------------------------------------

bool reseqv2(std::string_view number1, std::string_view chain1, std::string_view number2, std::string_view chain2) {
  // number1 is the text searched and number2 the word, so number1 may list several residue
  // numbers: "10 12" matches "12", but "12" does not match "10 12".
  return kor::text_equal(chain1, chain2) && word_in(number1, number2);
}

bool reseqv3(std::string_view number1, std::string_view chain1, std::string_view number2, std::string_view chain2) {
  // "@" on either side accepts any chain; the residue numbers must still match.
  const bool wild = kor::trim_right(chain1) == "@" || kor::trim_right(chain2) == "@";
  return (wild || kor::text_equal(chain1, chain2)) && word_in(number1, number2);
}

void fixseq(std::span<int32_t> types, int n, std::span<int32_t> posres, int m, ftext text,
            std::span<const int32_t> positions, const libraries& libs) {
  // A letter the library does not know gives 0. The tests of ib and iz against 0 below then keep
  // residues of type 0 from being rewritten as N or Q.
  const int ib = ichr2int('B', libs), iz = ichr2int('Z', libs);
  const int in = ichr2int('N', libs), iq = ichr2int('Q', libs);
  auto set_text = [&](int k, char c) {
    const int p = positions[k - 1];
    // A residue without a place in the text still has its type changed; only the letter is
    // skipped.
    if (p >= 1 && p <= text.len) text.at1(p) = c;
  };
  for (int k = 1; k <= n; ++k) {
    int32_t& t = types[k - 1];
    if (ib != 0 && t == ib) {
      t = in;
      set_text(k, 'N');
    } else if (iz != 0 && t == iz) {
      t = iq;
      set_text(k, 'Q');
    }
    // Runs after the B and Z replacement and sees its result. Codes up to 20 stay as they are, and
    // a code such as 23 becomes glycine in both the types and the text.
    if (t > 20) {
      t = residues_common.iglytyp;
      set_text(k, 'G');
    }
  }
  // The loop runs over text positions, not residues, and stops at the shorter of posres and the
  // text, since it writes to both.
  for (int p = 1; p <= std::min(m, text.len); ++p) {
    if (text.at1(p) == '/') {
      text.at1(p) = '-';
      posres[p - 1] = 0;
    }
  }
}

// ---- atom names, types and classes -----------------------------------------

bool is_hydrogen(std::string_view name) {
  const size_t b = name.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  if (name[b] == 'H') return true;
  // A leading digit counts only in the first column, and blanks between it and the letter are
  // skipped: "1HB" and " HB1" are hydrogens, "1CB" is not.
  if (name[0] >= '0' && name[0] <= '9') {
    const size_t s = name.find_first_not_of(' ', b + 1);
    return s != std::string_view::npos && name[s] == 'H';
  }
  return false;
}

bool is_alphacarbon(std::string_view name) { return kor::trim_both(name) == "CA"; }

// The fixed list is the text and the name is the word, so the name must equal one entry: "CA" is a
// main-chain atom, "CB" is not.
bool mnch_atom(std::string_view name) { return word_in("O OT1 OT2 C CA N", name); }

// Only the first argument can be the wildcard: "X" matches "CA", but "CA" does not match "X".
bool atmxeqv(std::string_view a, std::string_view b) { return kor::trim_right(a) == "X" || kor::text_equal(a, b); }
bool atmeqvf(std::string_view a, std::string_view b) { return kor::text_equal(a, b); }

int iacrmtyp(std::string_view name, const libraries& libs) {
  for (int i = 1; i <= libs.natmtyp; ++i)
    if (word_in(libs.chmatm(i), name)) return i;
  return 0;
}

std::string_view atmchm(int iatm, int natm, const int1& iatttyp, const libraries& libs) {
  if (iatm >= 1 && iatm <= natm) {
    const int t = iatttyp(iatm);
    if (t >= 1 && t <= libs.natmtyp) return libs.chmatm(t);
  }
  return "UNDF";
}

bool atdefined(int iatm, const int1& iatttyp, int natm) {
  // The range test comes first because iatttyp may be read only for an existing atom.
  return iatm >= 1 && iatm <= natm && iatttyp(iatm) != special_common.iatund;
}

void diup2crm(std::string_view name, ftext out) {
  switch (first_nonblank(name)) {
    case 'C': out.assign("CT2"); break;
    case 'N': out.assign("N"); break;
    case 'O': out.assign("O"); break;
    case 'H': out.assign("H"); break;
    case 'S': out.assign("S"); break;
    default: out.assign("C"); break;
  }
}

// Finds the atom type of one atom in two ways. With a topology entry for the residue type, the
// atom's own entry there gives the type, and a name missing from it falls back on the default by
// first letter. Without an entry the default is used at once. ierr is 1 when the residue code is
// below 1 or when the default is not among the library's atom types; a named topology atom whose
// type is not found gives itype 0 without an error.
void iup2crm(std::string_view name, int& itype, int irestyp, bool& warned, const libraries& libs, int& ierr) {
  constexpr std::string_view routine = "iup2crm";
  ierr = 0;
  if (irestyp < 1) {
    io_routines::wrtmsg(237, routine, {.I = {irestyp}});
    ierr = 1;
    return;
  }
  kor::fchar<4> deftype;
  // The order of the tests matters: the bound on irestyp must hold before restyp(irestyp) is read
  // for its atom count.
  const bool with_topology = topology_read(libs.tpl) && !is_unknown_res(irestyp, libs) &&
                             irestyp <= libs.tpl.restyp.ub() && libs.tpl.restyp(irestyp).natm >= 1;
  if (with_topology) {
    const memory_residue_type::residue_type& rt = libs.tpl.restyp(irestyp);
    const int natm = std::min(rt.natm, memory_residue_type::MAPRES);
    for (int a = 0; a < natm; ++a) {
      if (word_in(std::string_view(rt.atmnam[a], 6), name)) {
        itype = iacrmtyp(std::string_view(rt.atmtyp[a], 4), libs);
        return;
      }
    }
    // Names of terminal oxygens take the default without a message. This path reads warned but
    // does not set it, whereas the path without a topology entry sets it after its first message.
    if (!word_in("OT1 OT2 OT OXT", name) && !warned)
      io_routines::wrtmsg(279, routine, {.I = {irestyp}, .S = {name}});
    diup2crm(name, deftype);
    itype = iacrmtyp(deftype, libs);
    if (itype == 0) {
      io_routines::wrtmsg(247, routine, {.S = {name}});
      ierr = 1;
    }
    return;
  }
  diup2crm(name, deftype);
  if (!warned) {
    io_routines::wrtmsg(280, routine, {.S = {name, deftype.view()}});
    warned = true;
  }
  itype = iacrmtyp(deftype, libs);
  if (itype == 0) {
    io_routines::wrtmsg(281, routine, {.I = {irestyp}, .S = {name, deftype.view()}});
    ierr = 1;
  }
}

// Only reports: it changes nothing and returns no status. A difference in counts ends the check
// before any name is compared, and otherwise the first differing pair is the only one reported.
void compatm(const text1& names1, const text1& names2, int count1, int count2) {
  if (count1 != count2) {
    io_routines::wrtmsg(245, "compatm", {.I = {count2, count1}});
    return;
  }
  for (int i = 1; i <= count1; ++i) {
    if (!word_in(names1(i), names2(i))) {
      io_routines::wrtmsg(246, "compatm", {.I = {i}, .S = {names1(i), names2(i)}});
      return;
    }
  }
}

// Returns the group of the first row whose residue and atom patterns both match, so a row with "*"
// placed early hides the more specific rows after it. Residue type 0 and the name "*" each match
// any pattern on their side.
int iatmcls(int irestyp, std::string_view name, const memory_atom_classes::atom_classes& atc, const libraries& libs) {
  const std::string_view restext = irestyp == 0 ? std::string_view("*") : int2crm(irestyp, libs);
  const bool any_atom = kor::trim_right(name) == "*";
  for (int k = 1; k <= atc.nattmod; ++k) {
    std::string_view rpat = atc.attmod(1, k), apat = atc.attmod(2, k);
    const bool res_ok = irestyp == 0 || kor::trim_right(rpat) == "*" || kor::text_equal(rpat, restext);
    if (!res_ok) continue;
    const bool atm_ok = any_atom || kor::trim_right(apat) == "*" || kor::text_equal(apat, name);
    if (atm_ok) return atc.iatmgrp(k);
  }
  // A missing class is reported only where one is expected: hetero residues and hydrogens get 0
  // silently.
  if (!is_hetatm(irestyp, libs) && !is_hydrogen(name)) {
    std::string label(kor::trim_right(restext));
    label += ':';
    label += kor::trim_right(name);
    kor::fchar<4> res4(restext);
    io_routines::wrtmsg(286, "iatmcls", {.S = {label, res4.view()}});
  }
  return 0;
}

void atmclass_disulfide(const kor::garray<int32_t, 2>& iss, int nss, const int1& iatmr1, int nres, int natm,
                        const text1& atmnam, const memory_atom_classes::atom_classes& atc, int1& iatta,
                        const libraries& libs) {
  const int icss = icrm2int("CSS", libs);
  // Each bridge names two residues, one per side. Their atoms are classified again as residue CSS,
  // which overwrites the classes already in iatta, so the general pass must come first.
  for (int k = 1; k <= nss; ++k) {
    for (int side = 1; side <= 2; ++side) {
      const int r = iss(side, k);
      if (r < 1 || r > nres) continue;
      const int last = iatmr2(iatmr1, nres, natm, r);
      for (int a = std::max(iatmr1(r), 1); a <= last; ++a) iatta(a) = iatmcls(icss, atmnam(a), atc, libs);
    }
  }
}

void atmcls(const int1& irestyp, const text1& atmnam, int natm, int nres, const int1& iresatm, int1& iatta, int nss,
            const int1& iatmr1, const kor::garray<int32_t, 2>& iss, const memory_atom_classes::atom_classes* atc,
            const libraries& libs) {
  // Without a class table the classes are still written, as 0, so that no old values stay in
  // iatta.
  if (atc == nullptr) {
    for (int i = 1; i <= natm; ++i) iatta(i) = 0;
    return;
  }
  for (int i = 1; i <= natm; ++i) {
    const int r = iresatm(i);
    // An atom outside the residues gets type 0, which iatmcls matches on the atom name alone.
    const int t = r >= 1 && r <= nres ? irestyp(r) : 0;
    iatta(i) = iatmcls(t, atmnam(i), *atc, libs);
  }
  atmclass_disulfide(iss, nss, iatmr1, nres, natm, atmnam, *atc, iatta, libs);
}

// ---- relative atom specifiers -----------------------------------------------

void atmparse2(std::string_view spec, ftext name, int& n, int& offset, int& ierr) {
  ierr = 0;
  n = 0;
  offset = 0;
  // The size counts trailing blanks, so a short name must come padded: "CA  " passes and "CA" is
  // refused.
  if (spec.size() < 4) {
    io_routines::wrtmsg(247, "atmparse2", {.S = {spec}});
    ierr = 1;
    return;
  }
  // The residue prefix: decimal digits ended by ":".
  size_t start = 0;
  long long value = 0;
  for (size_t k = 0; k < spec.size(); ++k) {
    const char c = spec[k];
    if (c == ':') {
      // A prefix of zero or no digits is not a prefix: start stays 0, and "0:CA" is kept whole as
      // the name.
      if (value > 0) {
        start = k + 1;
        n = static_cast<int>(value);
      }
      break;
    }
    if (c < '0' || c > '9') break;
    // The cap stops a long row of digits from overflowing. One billion still fits an int, and
    // atmparse then refuses it as larger than nirs.
    value = std::min(value * 10 + (c - '0'), 1000000000LL);
  }
  std::string_view part = spec.substr(start);
  if (!part.empty()) {
    switch (part[0]) {
      case '-': offset = -1; break;
      case '+': offset = 1; break;
      // '#' stands for two residues further on, and '*' for the same residue with the mark removed
      // from the name.
      case '#': offset = 2; break;
      case '*': offset = 0; break;
      default: name.assign(part); return;
    }
    part.remove_prefix(1);
  }
  name.assign(part);
}

void atmparse(std::string_view spec, ftext name, std::span<const int32_t> irs, int nirs, int& ires, int& ierr) {
  int n = 0, offset = 0;
  atmparse2(spec, name, n, offset, ierr);
  if (ierr != 0) return;
  if (n > nirs) {
    io_routines::wrtmsg(283, "atmparse", {.I = {nirs, nirs >= 1 ? irs[0] : 0}});
    ierr = 1;
    return;
  }
  // Without a prefix n is 0 and the first listed residue is used. With irs {10, 11}, "2:+N" gives
  // 11 + 1 = 12 and "+N  " gives 10 + 1 = 11. The sum is not checked against the residues here;
  // the callers do that.
  ires = nirs >= 1 ? irs[std::max(1, n) - 1] + offset : 0;
}

void i2atint(std::string_view spec, const text1& atmnam, int natm, const int1& iresatm, std::span<const int32_t> irs,
             int nirs, int nres, int& ires, ftext name, int& iatm, int& ierr) {
  iatm = 0;
  atmparse(spec, name, irs, nirs, ires, ierr);
  // A neighbour beyond the ends of the model is not an error: "-C  " of residue 1 gives residue 0,
  // and the routine returns with iatm 0 and ierr 0.
  if (ierr != 0 || ires < 1 || ires > nres) return;
  // Built only now because it views the characters that atmparse has just put into name.
  const word_matcher m(name);
  for (int a = 1; a <= natm; ++a) {
    if (iresatm(a) == ires && m.in(atmnam(a))) {
      iatm = a;
      return;
    }
  }
}

void iatint(std::string_view spec, const text1& atmnam, int natm, const int1& iatmr1, std::span<const int32_t> irs,
            int nirs, int nres, int& ires, ftext name, int& iatm, int& ierr) {
  iatm = 0;
  atmparse(spec, name, irs, nirs, ires, ierr);
  if (ierr != 0 || ires < 1 || ires > nres) return;
  // Searches just the residue's own atom range, where i2atint goes through all atoms and relies on
  // iresatm instead of iatmr1.
  iatm = indxatm(name, ires, atmnam, iatmr1, nres, natm);
}

void fndatms(const text1& atmnam, const int1& iresatm, const int1& iatmr1, int natm, int nres, kor::ftext_list specs,
             int n, std::span<int32_t> iatm, std::span<const int32_t> irs, int nirs, bool& allfound,
             bool by_atom_residue, int& ierr) {
  ierr = 0;
  allfound = true;
  char buf[64];
  // The name field is as wide as the model's atom names, but no wider than the buffer behind it.
  const int width = std::clamp(atmnam.elen(), 1, static_cast<int>(sizeof buf));
  ftext name(buf, width);
  for (int k = 1; k <= n; ++k) {
    std::string_view s = specs.at1(k);
    // A specifier must start in its first column. The test on empty comes first, since s[0] may
    // not be read then.
    if (s.empty() || s[0] == ' ') {
      io_routines::wrtmsg(247, "fndatms", {.S = {s}});
      ierr = 1;
      return;
    }
    int ires = 0;
    if (by_atom_residue)
      i2atint(s, atmnam, natm, iresatm, irs, nirs, nres, ires, name, iatm[k - 1], ierr);
    else
      iatint(s, atmnam, natm, iatmr1, irs, nirs, nres, ires, name, iatm[k - 1], ierr);
    if (ierr != 0) return;
    // A missing atom leaves 0 in its place and the search goes on. A specifier that cannot be
    // parsed ends it at once, and the later entries of iatm are not written.
    if (iatm[k - 1] < 1) allfound = false;
  }
}

// ---- residue and atom specifiers --------------------------------------------

residue_spec split_residue_spec(std::string_view spec) {
  // Splits "number$offset:chain" at the first colon, then the number part at its first '$':
  // "10$2:A" gives number "10", offset 2 and chain "A". The number and the chain are views into
  // spec, so spec must outlive the result.
  residue_spec r;
  const size_t colon = spec.find(':');
  r.number = colon == std::string_view::npos ? spec : spec.substr(0, colon);
  r.chain = colon == std::string_view::npos ? std::string_view() : spec.substr(colon + 1);
  const size_t dollar = r.number.find('$');
  if (dollar != std::string_view::npos) {
    r.offset = rounded_or_zero(r.number.substr(dollar + 1));
    r.number = r.number.substr(0, dollar);
  }
  return r;
}

void resparse(std::string_view spec, ftext number, ftext chain, int& offset) {
  residue_spec p = split_residue_spec(spec);
  number.assign(p.number);
  chain.assign(p.chain);
  offset = p.offset;
}

namespace {
// The first residue (chains in order, residues within each chain in order)
// whose number stands in the number part and whose chain identifier equals
// chain; 0 when none.
int first_matching_residue(std::string_view number, std::string_view chain, const text1& resnum, const sequence& seq) {
  for (int k = 1; k <= seq.nseg; ++k) {
    if (!kor::text_equal(seq.segid(k), chain)) continue;
    // The number part is the text searched, so it may hold several numbers. The residue that comes
    // first in the chain wins, not the number that is listed first.
    for (int r = seq.iress1(k); r <= seq.iress2(k); ++r)
      if (word_in(number, resnum(r))) return r;
  }
  return 0;
}
}  // namespace

int iresind(std::string_view spec, const text1& resnum, const sequence& seq, int nres) {
  residue_spec p = split_residue_spec(spec);
  kor::fchar<20> number(p.number);
  kor::fchar<1> chain(p.chain);
  const int r = first_matching_residue(number, chain, resnum, seq);
  if (r == 0) return 0;
  // The offset counts residues of the whole model, so it can lead into another chain, and it stops
  // at the ends: residue 99 of 100 with offset 5 gives 100.
  return std::clamp(r + p.offset, 1, std::max(nres, 1));
}

int iresind2(std::string_view spec, const text1& resnum, const sequence& seq, int nres) {
  // "!25" names residue 25 by its index, without a look-up. The index is not held to 1..nres here,
  // so a caller must test it, as resind does.
  if (first_nonblank(spec) == '!') return spec.empty() ? 0 : rounded_or_zero(spec.substr(1));
  return iresind(spec, resnum, seq, nres);
}

kor::fchar<7> resind(std::string_view spec, const text1& resnum, const sequence& seq, int nres) {
  const int r = iresind2(spec, resnum, seq, nres);
  if (r < 1 || r > nres) return kor::fchar<7>("UNDEFD ");
  return rnumchn(resnum, r, seq);
}

void resparse2(std::string_view spec, ftext number, ftext chain, const text1& resnum, const sequence& seq) {
  residue_spec p = split_residue_spec(spec);
  number.assign(p.number);
  chain.assign(p.chain);
  // The search uses the texts as stored in the caller's fields, so the width of those fields
  // limits what is compared.
  const int j = first_matching_residue(number.view(), chain.view(), resnum, seq);
  // When nothing matches, number and chain keep the parts as split from the specifier, and no
  // status tells the caller.
  if (j == 0) return;
  const int r = std::clamp(j + p.offset, 1, std::max(seq.nres, 1));
  // The chain is looked up again because the offset may have moved the residue into another one.
  const int seg = chain_for_residue(seq, r);
  number.assign(resnum(r));
  chain.assign(seg > 0 ? seq.segid(seg) : std::string_view());
}

void iresinda(kor::ftext_list specs, int n, std::span<int32_t> ires, const text1& resnum, const sequence& seq, int nres,
              int& ierr) {
  ierr = 0;
  for (int k = 1; k <= n; ++k) {
    ires[k - 1] = iresind(specs.at1(k), resnum, seq, nres);
    if (ires[k - 1] == 0) {
      io_routines::wrtmsg(277, "iresinda", {.S = {specs.at1(k)}});
      ierr = 1;
      return;
    }
  }
}

int indxatm2(std::string_view spec, int& ires, const text1& resnum, const sequence& seq, int nres,
             const text1& atmnam, const int1& iatmr1, int natm, int& ierr) {
  ierr = 0;
  // The first colon ends the atom name and the rest goes to iresind: "CA:10:A" becomes atom "CA"
  // in residue "10:A". A colon in the first place would leave no atom name, so it is refused.
  const size_t colon = spec.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    io_routines::wrtmsg(278, "indxatm2", {.S = {spec}});
    ierr = 1;
    return 0;
  }
  ires = iresind(spec.substr(colon + 1), resnum, seq, nres);
  // A residue that is not found gives 0 without an error. Returning here also keeps indxatm from
  // being called with residue 0.
  if (ires == 0) return 0;
  return indxatm(spec.substr(0, colon), ires, atmnam, iatmr1, nres, natm);
}

void indxatm2n(kor::ftext_list specs, std::span<int32_t> iatm, int n, bool& allfound, const text1& resnum,
               const sequence& seq, int nres, const text1& atmnam, const int1& iatmr1, int natm, int& ierr) {
  ierr = 0;
  allfound = true;
  for (int k = 1; k <= n; ++k) {
    int ires = 0;
    iatm[k - 1] = indxatm2(specs.at1(k), ires, resnum, seq, nres, atmnam, iatmr1, natm, ierr);
    if (ierr != 0) return;
    if (iatm[k - 1] < 1) allfound = false;
  }
}

// Builds the label "number:chain", such as "10:A", which has the form that iresind reads. A
// residue before the first chain keeps the colon with nothing after it.
kor::fchar<7> rnumchn(const text1& resnum, int ires, const sequence& seq) {
  std::string label(kor::trim_right(resnum(ires)));
  label += ':';
  const int seg = chain_for_residue(seq, ires);
  if (seg > 0) label += seq.segid(seg);
  return kor::fchar<7>(label);
}

kor::fchar<12> atmreschn(std::string_view atmname, const text1& resnum, int ires, const sequence& seq) {
  std::string label(kor::trim_right(atmname));
  label += ':';
  // The view refers to a temporary, which lives until the end of this statement, and the
  // characters are copied before that.
  label += rnumchn(resnum, ires, seq).view();
  return kor::fchar<12>(label);
}

// ---- look-ups in a model ----------------------------------------------------

void require_model(const memory_model::model& mdl, std::string_view routine, int& ierr) {
  ierr = 0;
  if (mdl.cd.natm < 1) {
    io_routines::wrtmsg(582, routine);
    ierr = 1;
  }
}

bool model_has_topology(const memory_model::model& mdl) {
  const auto& t = mdl.mtop;
  return t.nbnd + t.nang + t.ndih + t.nimp > 0;
}

bool topology_read(const memory_topology::topology& tpl) { return tpl.nsubmodel > 0; }

bool parameters_read(const memory_parameters::parameters& prm) {
  return prm.nbnd > 0 || prm.nang > 0 || prm.ndih > 0 || prm.nimp > 0;
}

// The last atom is one before the next residue's first, and natm for the last residue. With first
// atoms 1, 9, 15 and natm 20, residue 2 ends at 14 and residue 3 at 20. An empty residue ends
// before it starts, so loops over it do not run.
int iatmr2(const int1& iatmr1, int nres, int natm, int ires) { return ires >= nres ? natm : iatmr1(ires + 1) - 1; }

int natmres(const int1& iatmr1, int ires, int nres, int natm) {
  return ires >= nres ? natm - iatmr1(ires) + 1 : iatmr1(ires + 1) - iatmr1(ires);
}

int indxatm(std::string_view name, int ires, const text1& atmnam, const int1& iatmr1, int nres, int natm) {
  // Both ends are held to 1..natm, so that only existing atoms are read. The first atom in order
  // wins when a name occurs twice.
  const int first = std::max(iatmr1(ires), 1);
  const int last = std::min(iatmr2(iatmr1, nres, natm, ires), natm);
  const word_matcher m(name);
  for (int a = first; a <= last; ++a)
    if (m.in(atmnam(a))) return a;
  return 0;
}

atom_name_lookup::atom_name_lookup(const text1& atmnam, const int1& iatmr1, int nres, int natm)
    : atmnam_(atmnam), iatmr1_(iatmr1), nres_(nres), natm_(natm) {
  // Names are compared as 32-bit words, which works only for fields of exactly 4 characters.
  // Otherwise no tables are built and find passes its searches to indxatm.
  words_ = atmnam.elen() == 4 && natm >= 1 && nres >= 1;
  if (!words_) return;
  code_.resize(static_cast<size_t>(natm));
  std::vector<char> odd(static_cast<size_t>(natm));
  for (int a = 1; a <= natm; ++a) {
    const char* t = atmnam(a).data();
    std::memcpy(&code_[static_cast<size_t>(a - 1)], t, 4);
    // A blank before the last non-blank: the word rule may find a part.
    int n = 4;
    while (n > 0 && t[n - 1] == ' ') --n;
    // "CA  " is regular, but " CA " has a blank before its last letter. The word rule finds "CA"
    // there, while comparing all four characters with "CA  " would not.
    odd[static_cast<size_t>(a - 1)] = std::memchr(t, ' ', static_cast<size_t>(n)) != nullptr;
  }
  irregular_.assign(static_cast<size_t>(nres), 0);
  for (int r = 1; r <= nres; ++r) {
    const int first = std::max(iatmr1(r), 1), last = std::min(iatmr2(iatmr1, nres, natm, r), natm);
    // One such name marks its whole residue, so that find searches it with indxatm and the first
    // match in atom order stays the same.
    for (int a = first; a <= last; ++a) irregular_[static_cast<size_t>(r - 1)] |= odd[static_cast<size_t>(a - 1)];
  }
}

// The name's word as 4 characters, blank-padded; 0 for a name that is
// blank (0 is no padded word of blanks and letters), or that has more than
// four characters or a blank inside, which indxatm searches.
uint32_t atom_name_lookup::word(std::string_view name) {
  const word_matcher m(name);
  if (m.w.empty() || m.w.size() > 4 || std::memchr(m.w.data(), ' ', m.w.size())) return 0;
  char padded[4] = {' ', ' ', ' ', ' '};
  std::memcpy(padded, m.w.data(), m.w.size());
  uint32_t code;
  // The characters are copied as they lie in memory, as the constructor does for the atom names,
  // so the comparison does not depend on the byte order of the machine.
  std::memcpy(&code, padded, 4);
  return code;
}

int atom_name_lookup::find(uint32_t word, std::string_view name, int ires) const {
  // word must come from the same name, since the quick path compares only word and the slower one
  // only name. A word of 0 marks a name that cannot be compared as four characters.
  if (word == 0 || !words_ || ires < 1 || ires > nres_ || irregular_[static_cast<size_t>(ires - 1)])
    return indxatm(name, ires, atmnam_, iatmr1_, nres_, natm_);
  const int first = std::max(iatmr1_(ires), 1), last = std::min(iatmr2(iatmr1_, nres_, natm_, ires), natm_);
  for (int a = first; a <= last; ++a)
    if (code_[static_cast<size_t>(a - 1)] == word) return a;
  return 0;
}

void fndatmi(int nres, int natm, const text1& atmnam, const int1& iatmr1, std::string_view name,
             std::span<int32_t> iatm, int& ierr) {
  ierr = 0;
  int found = 0;
  for (int r = 1; r <= nres; ++r) {
    const int first = iatmr1(r);
    // Tested before the search: a first atom outside the model ends the routine with an error, and
    // the entries of later residues are not written.
    if (first < 1 || first > natm) {
      io_routines::wrtmsg(284, "fndatmi", {.I = {first, natm}});
      ierr = 1;
      return;
    }
    iatm[r - 1] = indxatm(name, r, atmnam, iatmr1, nres, natm);
    if (iatm[r - 1] > 0) ++found;
  }
  // Residues without the atom hold 0 in iatm. That is reported only for main-chain names, since a
  // side-chain atom is naturally missing from some residue types.
  if (found < nres && mnch_atom(name)) io_routines::wrtmsg(285, "fndatmi", {.I = {found, nres}, .S = {name}});
}

int find_atom_name(const memory_coordinates::coordinates& cd, int nres, int ires, std::string_view name) {
  if (ires < 1 || ires > nres) return 0;
  return indxatm(name, ires, cd.atmnam, cd.iatmr1, nres, cd.natm);
}

int chain_for_residue(const sequence& seq, int ires) {
  // Going backwards gives the last chain that starts at or before the residue: with chains
  // starting at 1 and 51, residue 60 is in chain 2, residue 50 in chain 1, and residue 0 in none.
  // The chain's last residue is not tested.
  for (int k = seq.nseg; k >= 1; --k)
    if (seq.iress1(k) <= ires) return k;
  return 0;
}

bool atoms_in_same_chain(std::span<const int32_t> iatm, int n, const int1& iresatm, int natm, const sequence& seq) {
  if (n < 1) return true;
  // An atom outside the model counts as residue 0. As the first atom it has no chain, and as a
  // later one it lies below the chain, so the answer is false either way.
  auto residue_of = [&](int a) { return a >= 1 && a <= natm ? iresatm(a) : 0; };
  const int seg = chain_for_residue(seq, residue_of(iatm[0]));
  if (seg == 0) return false;
  const int lo = seq.iress1(seg), hi = seq.iress2(seg);
  // The first atom is tested again because chain_for_residue does not look at where its chain
  // ends.
  for (int k = 0; k < n; ++k) {
    const int r = residue_of(iatm[k]);
    if (r < lo || r > hi) return false;
  }
  return true;
}

int find_residue_name(const memory_model::model& mdl, int ires, std::string_view name, const libraries& libs) {
  const int nres = mdl.seq.nres;
  if (ires < 1 || ires > nres) return 0;
  // "*" accepts the starting residue itself; any other name is searched from there to the end of
  // the model, the starting residue included.
  if (kor::trim_right(name) == "*") return ires;
  kor::fchar<4> want(name);
  for (int r = ires; r <= nres; ++r)
    if (kor::text_equal(int2crm(mdl.seq.irestyp(r), libs), want)) return r;
  return 0;
}

// ---- duplicate identifiers and new segment identifiers ----------------------

void relabel_duplicate_chain_ids(const sequence& seq) {
  for (int i = 1; i <= seq.nseg; ++i) {
    for (int j = i + 1; j <= seq.nseg; ++j) {
      if (seq.segid(i) == seq.segid(j)) {
        io_routines::wrtmsg(387, "relabel_duplicate_chain_ids");
        return;
      }
    }
  }
}

// Reports one repeated residue label and changes nothing. A hash table replaces the comparison of
// all pairs of residues.
void relabel_duplicate_resnums(const memory_model::model& mdl) {
  const sequence& seq = mdl.seq;
  const text1& resnum = mdl.cd.resnum;
  const int n = std::max(seq.nres, 0);
  if (n < 2) return;
  // Each residue's label (number and chain identifier) laid out end to end;
  // the first residue whose label occurs again is the lowest first
  // occurrence of a label met twice. The chains are walked with the
  // residues (chain_for_residue's rule: the last chain whose first residue
  // is not after the residue).
  const size_t w = static_cast<size_t>(resnum.elen());
  // The label is the number field followed by 20 characters of chain identifier. Its fixed width
  // lets the message below cut the two parts apart again at w.
  const size_t len = w + 20;
  std::vector<char> labels(static_cast<size_t>(n) * len, ' ');
  int k = 0;
  for (int i = 1; i <= n; ++i) {
    while (k < seq.nseg && seq.iress1(k + 1) <= i) ++k;
    char* l = labels.data() + static_cast<size_t>(i - 1) * len;
    std::memcpy(l, resnum(i).data(), w);
    if (k > 0) std::memcpy(l + w, seq.segid(k).data(), 20);
  }
  auto label = [&](int i) { return std::string_view(labels.data() + static_cast<size_t>(i) * len, len); };
  // The keys are views into labels, which must not be resized while the map is in use.
  std::unordered_map<std::string_view, int> seen;
  seen.reserve(static_cast<size_t>(n));
  int first = n;
  for (int i = 0; i < n; ++i) {
    const auto [at, fresh] = seen.emplace(label(i), i);
    // emplace keeps the index stored first, so at->second is the first occurrence. For labels A,
    // B, B, A the third sets first to 1 and the fourth lowers it to 0, so A is reported. first
    // stays n when nothing repeats.
    if (!fresh) first = std::min(first, at->second);
  }
  if (first < n) {
    const std::string_view v = label(first);
    io_routines::wrtmsg(469, "relabel_duplicate_resnums", {.S = {v.substr(0, w), v.substr(w)}});
  }
}

void assign_segids(text1& segid, int nseg) {
  if (nseg < 1) return;
  if (nseg == 1) {
    // A single chain gets a blank identifier; letters are given only when there are chains to tell
    // apart.
    segid(1).blank();
    return;
  }
  for (int i = 1; i <= nseg; ++i) {
    // Chain 1 gets 'A' (65) and chain 26 'Z'; later ones go on through the character codes, so
    // chain 27 gets '['. The remainder keeps the value within one byte.
    const char c = static_cast<char>(static_cast<unsigned char>((64 + i) % 256));
    segid(i).assign(std::string_view(&c, 1));
  }
}

}  // namespace atom_residue_routines
