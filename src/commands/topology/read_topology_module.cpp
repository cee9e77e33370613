// Readers of the residue topology library and of its sub-model file.
#include "commands/topology/read_topology_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/residues_common.h"
#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "exported/strpool.h"
#include "memory/memory_libraries.h"
#include "memory/memory_topology.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace read_topology_module {

namespace {

using memory_libraries::libraries;
using memory_residue_type::MAPRES;
using memory_residue_type::MCNSRES;
using memory_residue_type::MAXMOD;
using memory_residue_type::residue_type;
using memory_topology::topology;

// Reads two text files into one topology library, line by line through a fixed-size buffer. For
// the main file each line is split into words, its keyword picks a handler, and the handler writes
// to the residue or patch that the last RESI or PRES line made current. That current entry and the
// default patch names live in a state object that lasts for one file, so the order of lines
// matters. The sub-model reader must run after the main one: it fills alternative atom types for
// entries that already exist and matches atoms by position.
constexpr int kLineLen = 16384;
// Words past the fiftieth are ignored. A BOND line therefore yields at most 24 pairs: 49 names
// follow the keyword, and the odd one is left over.
constexpr int kMaxWords = 50;
constexpr int kWordLen = 20;

// The words of a line: at most 50, each cut to 20 characters and
// blank-padded. Words are separated by runs of blank-like bytes.
struct words {
  char w[kMaxWords][kWordLen];
  int n = 0;

  void split(std::string_view text) {
    n = 0;
    size_t i = 0;
    const size_t len = text.size();
    while (i < len && n < kMaxWords) {
      while (i < len && string_routines::ilndsp(text[i])) ++i;
      if (i >= len) break;
      const size_t start = i;
      while (i < len && !string_routines::ilndsp(text[i])) ++i;
      // Only the stored text is cut; i has already moved past the whole word, so the tail of a
      // long word never shows up as a word of its own.
      kor::ftext(w[n], kWordLen).assign(text.substr(start, std::min<size_t>(i - start, kWordLen)));
      ++n;
    }
  }
  // Word k (1-based) at its full 20 characters; blank beyond the last word.
  std::string_view at(int k) const {
    static const char blanks[kWordLen] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    // Lets callers ask for a word that the line lacks without testing n first. The message for an
    // unknown keyword relies on this when it copies word 2 of a one-word line.
    if (k < 1 || k > n) return {blanks, kWordLen};
    return {w[k - 1], kWordLen};
  }
  std::string_view trimmed(int k) const { return kor::trim_right(at(k)); }
  // The first m characters of word k.
  std::string_view head(int k, int m) const { return at(k).substr(0, static_cast<size_t>(m)); }
};

// A word that can't be read as a number counts as 0.0 and raises no error, so a mistyped charge,
// mass or internal coordinate goes in as zero.
float number(std::string_view word) {
  float v = 0.0f;
  int status = 0;
  string_routines::str_r(word, v, status);
  return status == 0 ? v : 0.0f;
}

// Copies the first m characters of a word into a table field of m characters.
void put(char* field, int m, std::string_view word) { kor::ftext(field, m).assign(word.substr(0, m)); }

// The record kinds of the keyword table, in its order.
enum keyword : int {
  K_NONE = 0,
  K_MASS,
  K_DECL,
  K_DEFA,
  K_AUTO,
  K_RESI,
  K_GROU,
  K_ATOM,
  K_BOND,
  K_ANGL,
  K_DIHE,
  K_IMPR,
  K_DONO,
  K_ACCE,
  K_IC,
  K_PATC,
  K_PRES,
  K_DELE,
  K_END
};

// The entry of the keyword table whose name equals the four characters
// without their trailing blanks; with dele, the items of a DELE line.
int keyword_of(std::string_view key4, bool dele) {
  // The comparison is exact after trimming. "BONDS" arrives here as "BOND" and matches, "IC  "
  // matches "IC", but "PHIX" does not match "PHI".
  const std::string_view k = kor::trim_right(key4);
  struct entry {
    std::string_view name;
    int kind;
  };
  static constexpr entry table[] = {
      {"MASS", K_MASS}, {"DECL", K_DECL}, {"DEFA", K_DEFA}, {"AUTO", K_AUTO}, {"RESI", K_RESI}, {"GROU", K_GROU},
      {"ATOM", K_ATOM}, {"BOND", K_BOND}, {"ANGL", K_ANGL}, {"THET", K_ANGL}, {"DIHE", K_DIHE}, {"PHI", K_DIHE},
      {"IMPR", K_IMPR}, {"IMPH", K_IMPR}, {"DONO", K_DONO}, {"ACCE", K_ACCE}, {"IC", K_IC},     {"BILD", K_IC},
      {"PATC", K_PATC}, {"PRES", K_PRES}, {"DELE", K_DELE}, {"END", K_END}};
  for (const entry& e : table) {
    if (e.name != k) continue;
    if (!dele) return e.kind;
    switch (e.kind) {
      case K_ATOM: case K_BOND: case K_ANGL: case K_DIHE: case K_DONO: case K_ACCE: case K_IC:
        return e.kind;
      case K_IMPR:
        // IMPH shares its kind with IMPR, so the name itself has to be tested: as an item of a
        // DELE line only IMPR is accepted.
        return e.name == "IMPR" ? K_IMPR : K_NONE;
      default:
        return K_NONE;
    }
  }
  return K_NONE;
}

// The reading state of one file.
struct state {
  topology& tpl;
  libraries& libs;
  // Both indices may be set at once, since a PRES line leaves cur_res alone. current() looks at
  // the patch first, and a RESI line clears cur_patch so that its residue takes over.
  int cur_res = 0;    // restyp index of the current residue (0: none)
  int cur_patch = 0;  // patchtyp index of the current patch (0: none)
  // Copied into an entry when its RESI or PRES line is read. A DEFA line thus affects the entries
  // after it and not those before, and it does not carry over to the next file.
  kor::fchar<4> deffirst{"NONE"};
  kor::fchar<4> deflast{"NONE"};
  bool end = false;

  residue_type* current() {
    if (cur_patch > 0) return &tpl.patchtyp(cur_patch).rt;
    if (cur_res > 0) return &tpl.restyp(cur_res);
    return nullptr;
  }
};

// The names after the words FIRS and LAST (first four characters of the
// next word); a missing part leaves its name unchanged.
void first_last(const words& w, char* first, char* last) {
  for (int which = 0; which < 2; ++which) {
    const std::string_view key = which == 0 ? "FIRS" : "LAST";
    for (int k = 1; k <= w.n; ++k) {
      // The key may stand anywhere in the word, so "FIRST" works as well as "FIRS". In "DEFA FIRS
      // NTER LAST CTER" word 2 matches and word 3 gives NTER, then word 4 matches and word 5 gives
      // CTER. Only the first match counts, even when no word follows it.
      if (w.at(k).find(key) == std::string_view::npos) continue;
      if (k < w.n) put(which == 0 ? first : last, 4, w.at(k + 1));
      break;
    }
  }
}

// Appends the entries of a bonded line: the words from word `from` on, in
// groups of n names (cut to 7 characters). counted is the word count that
// message 244 reports.
void rdrtline(const words& w, int from, int counted, int n, int32_t& count, char* list, int& ierr) {
  // An incomplete last group is reported but is no error; the complete groups are still stored.
  // "BOND CA CB CG" has m = 3 and n = 2, so k = 1: CA-CB is added and CG is dropped.
  const int m = std::max(w.n - from + 1, 0);
  if (m % n != 0) io_routines::wrtmsg(244, "rdrtline", {.I = {counted}});
  const int k = m / n;
  // Tested for the whole line before anything is written, so a line that does not fit adds none of
  // its groups.
  if (count + k > MCNSRES) {
    io_routines::wrtmsg(223, "rdrtline", {.I = {count + k, MCNSRES}, .S = {"MCNSRES"}});
    ierr = 1;
    return;
  }
  // The list is a table of count by n by 7 characters seen as one flat run. With n = 2 and count =
  // 3, the second name of the next pair starts at (3 * 2 + 1) * 7 = 49.
  for (int j = 0; j < k; ++j)
    for (int a = 0; a < n; ++a)
      put(list + (static_cast<size_t>(count + j) * n + a) * 7, 7, w.at(from + j * n + a));
  count += k;
}

void read_topology_atom(residue_type& rt, const words& w, const libraries& libs, int& ierr) {
  // A short line costs only its atom: the message is given, ierr stays 0 and reading goes on. A
  // full table or an unknown atom type ends the read.
  if (w.n < 4) {
    io_routines::wrtmsg(244, "read_topology_atom", {.I = {w.n}});
    return;
  }
  if (rt.natm >= MAPRES) {
    io_routines::wrtmsg(223, "read_topology_atom", {.I = {MAPRES + 1, MAPRES}, .S = {"MAPRES"}});
    ierr = 1;
    return;
  }
  // The atom is counted before its type is looked up, so after message 231 the rejected atom is
  // still in the entry.
  const int a = rt.natm++;
  put(rt.atmnam[a], 6, w.at(2));
  put(rt.atmtyp[a], 4, w.at(3));
  rt.atmchg[a] = number(w.at(4));
  const std::string_view type(rt.atmtyp[a], 4);
  if (atom_residue_routines::iacrmtyp(kor::trim_right(type), libs) == 0) {
    io_routines::wrtmsg(231, "read_topology_atom", {.S = {type}});
    ierr = 1;
  }
}

void read_topology_ic(residue_type& rt, const words& w, int& ierr) {
  // Ten words are the keyword, four atom names (words 2 to 5) and five values (words 6 to 10). A
  // shorter line is reported and skipped; further words are ignored.
  if (w.n < 10) {
    io_routines::wrtmsg(244, "read_topology_ic", {.I = {w.n}});
    return;
  }
  if (rt.nic >= MCNSRES) {
    io_routines::wrtmsg(223, "read_topology_ic", {.I = {MCNSRES + 1, MCNSRES}, .S = {"MCNSRES"}});
    ierr = 1;
    return;
  }
  const int e = rt.nic++;
  for (int a = 0; a < 4; ++a) put(rt.icatm[e][a], 7, w.at(2 + a));
  for (int v = 0; v < 5; ++v) rt.icval[e][v] = number(w.at(6 + v));
}

void read_topology_resi(bool is_patch, const words& w, state& st, std::string_view line, int& ierr) {
  topology& tpl = st.tpl;
  if (w.n != 3) {
    io_routines::wrtmsg(252, "read_topology_resi", {.S = {line}});
    ierr = 1;
    return;
  }
  if (is_patch) {
    const int pn = strpool_addn(tpl.patnam, w.head(2, 4));
    if (pn > tpl.maxpatchtyp) {
      // Grows by half so that a run of new patches does not reallocate each time. With room for
      // 50, patch 51 gives max(75, 51, 50) = 75. References into patchtyp are taken only after
      // this step, since the growth may move the array.
      tpl.maxpatchtyp = std::max({tpl.maxpatchtyp * 3 / 2, pn, 50});
      memory_topology::alloc_topology(tpl, st.libs);
    }
    st.cur_patch = pn;
    // A number above npatchtyp means that the name is new, and its slot has to be cleared because
    // nothing else zeroes all of its counts. A known name keeps its contents and is caught by the
    // defined test below.
    if (pn > tpl.npatchtyp) {
      tpl.npatchtyp = pn;
      memory_patch_type::patch_type& p = tpl.patchtyp(pn);
      p.ndelatm = p.ndelbond = p.ndeldihe = p.ndelangl = p.ndelimpr = 0;
      residue_type& r = p.rt;
      r.defined = 0;
      r.natm = r.nangl = r.nbond = r.ndihe = r.nic = r.nimpr = 0;
      std::memcpy(r.patch[0], "NONE", 4);
      std::memcpy(r.patch[1], "NONE", 4);
    }
  } else {
    const int index = atom_residue_routines::icrm2int(w.head(2, 4), st.libs);
    if (index < 1) {
      io_routines::wrtmsg(240, "read_topology_resi", {.S = {w.trimmed(2)}});
      ierr = 1;
      return;
    }
    st.cur_res = index;
    st.cur_patch = 0;
    tpl.nresdef = std::max(tpl.nresdef, index);
  }
  residue_type& rt = *st.current();
  // An entry can be defined once only. As the library is emptied just for the first read, this
  // also catches an entry repeated in a later file.
  if (rt.defined) {
    io_routines::wrtmsg(241, "read_topology_resi", {.S = {w.trimmed(2)}});
    ierr = 1;
    return;
  }
  rt.defined = 1;
  if (!residues_common.strpool) strpool_new(residues_common.strpool);
  rt.iresnam = strpool_addn(residues_common.strpool, w.trimmed(2));
  rt.reschg = number(w.at(3));
  // Starting values that a PATC line of this entry may replace. Patches receive them too.
  std::memcpy(rt.patch[0], st.deffirst.s, 4);
  std::memcpy(rt.patch[1], st.deflast.s, 4);
}

void read_topology_dele(const words& w, state& st, std::string_view line, int& ierr) {
  // Deletions belong to a patch, so a current residue is not enough. This is why the caller's
  // check for a current entry leaves DELE out.
  if (st.cur_patch < 1) {
    io_routines::wrtmsg(249, "read_topology_dele", {.S = {"DELE", "PRES"}});
    ierr = 1;
    return;
  }
  if (w.n <= 2) {
    io_routines::wrtmsg(244, "read_topology_dele", {.I = {w.n}});
    return;
  }
  memory_patch_type::patch_type& p = st.tpl.patchtyp(st.cur_patch);
  switch (keyword_of(w.head(2, 4), true)) {
    case K_ATOM:
      if (p.ndelatm >= MAPRES) {
        io_routines::wrtmsg(223, "read_topology_dele", {.I = {MAPRES + 1, MAPRES}, .S = {"MAPRES"}});
        ierr = 1;
        return;
      }
      if (!residues_common.strpool) strpool_new(residues_common.strpool);
      // Stores the number of the name in the shared string pool, not its text. One line deletes
      // one atom: words after the third are not looked at.
      p.idelatm[p.ndelatm++] = strpool_addn(residues_common.strpool, w.trimmed(3));
      return;
    case K_BOND:
      // The names start at word 3, after DELE and the item. The reported count is w.n - 1, which
      // leaves the item word out.
      rdrtline(w, 3, w.n - 1, 2, p.ndelbond, &p.delbond[0][0][0], ierr);
      return;
    case K_ANGL:
      rdrtline(w, 3, w.n - 1, 3, p.ndelangl, &p.delangl[0][0][0], ierr);
      return;
    case K_DIHE:
      rdrtline(w, 3, w.n - 1, 4, p.ndeldihe, &p.deldihe[0][0][0], ierr);
      return;
    case K_IMPR:
      rdrtline(w, 3, w.n - 1, 4, p.ndelimpr, &p.delimpr[0][0][0], ierr);
      return;
    // Accepted without message and without effect, like the DONO and ACCE records themselves.
    case K_DONO:
    case K_ACCE:
    case K_IC:
      return;
    default:
      io_routines::wrtmsg(243, "read_topology_dele", {.S = {line}});
      return;
  }
}

// AUTO: a switch is on when the first four characters of word 2 or word 3
// occur in its 13-character text.
void read_auto(const words& w, topology& tpl) {
  constexpr std::string_view angles = "ANGL THET    ";
  constexpr std::string_view dihedrals = "DIHE PHI     ";
  bool ang = false, dih = false;
  for (int k = 2; k <= std::min(w.n, 3); ++k) {
    const std::string_view h = w.head(k, 4);
    // The blanks in the switch text let a padded short word match: "PHI " occurs in the dihedral
    // text. "AUTO ANGLES DIHE" gives "ANGL" and "DIHE" and turns both switches on.
    ang = ang || angles.find(h) != std::string_view::npos;
    dih = dih || dihedrals.find(h) != std::string_view::npos;
  }
  // Both switches are set on every AUTO line, so a later line replaces an earlier one: "AUTO ANGL"
  // followed by "AUTO DIHE" leaves only dihedrals on.
  tpl.autang = ang ? 1 : 0;
  tpl.autdih = dih ? 1 : 0;
}

void read_mass(const words& w, state& st, int& ierr) {
  if (w.n < 4) {
    io_routines::wrtmsg(244, "read_topology_mass", {.I = {w.n}});
    return;
  }
  const std::string_view type = w.head(3, 7);
  // The type comes from word 3 and the mass from word 4; word 2 is not used. The type must already
  // be in the libraries, because its index there is the slot in amrt.
  const int t = atom_residue_routines::iacrmtyp(kor::trim_right(type), st.libs);
  if (t < 1) {
    io_routines::wrtmsg(231, "read_topology_mass", {.S = {type}});
    ierr = 1;
    return;
  }
  st.tpl.amrt(t) = number(w.at(4));
}

void read_topology_file_line(std::string_view line, state& st, words& w, int& ierr) {
  ierr = 0;
  st.end = false;
  constexpr std::string_view header = "* KORVANEL topology.submodel =";
  // Must come before the test for '*', which would otherwise skip this line as a comment. The rest
  // of the line is read as an integer: a 3 after the equals sign sets submodel to 3.
  if (line.size() >= header.size() && line.substr(0, header.size()) == header) {
    int value = 0, status = 0;
    string_routines::str_i(kor::trim_right(line.substr(header.size())), value, status);
    if (status != 0) {
      io_routines::wrtmsg(680, "read_topology", {.S = {kor::trim_right(line)}});
      ierr = 1;
      return;
    }
    st.tpl.submodel = value;
    io_routines::wrtmsg(681, "read_topology", {.I = {value}});
    return;
  }
  if (!line.empty() && line[0] == '*') return;
  std::string_view content = line;
  // Everything from the first '!' on is a comment, so a line may carry data and a remark. A line
  // with nothing before it is skipped.
  const size_t bang = content.find('!');
  if (bang != std::string_view::npos) content = content.substr(0, bang);
  content = kor::trim_right(content);
  if (content.empty()) return;
  w.split(content);
  if (w.n == 0) return;
  const int kind = keyword_of(w.head(1, 4), false);
  // An unknown keyword is reported with its first two words, 40 characters with padding, and
  // reading continues.
  if (kind == K_NONE) {
    char both[2 * kWordLen];
    std::memcpy(both, w.at(1).data(), kWordLen);
    std::memcpy(both + kWordLen, w.at(2).data(), kWordLen);
    io_routines::wrtmsg(238, "read_topology", {.S = {std::string_view(both, sizeof both)}});
    return;
  }
  // Fetched again for each line, because a RESI or PRES line changes the current entry and may
  // reallocate the patches. Those two cases do not use this pointer.
  residue_type* rt = st.current();
  switch (kind) {
    case K_ATOM: case K_BOND: case K_ANGL: case K_DIHE: case K_IMPR: case K_IC: case K_PATC:
      if (!rt) {
        io_routines::wrtmsg(249, "read_topology", {.S = {w.head(1, 4), "RESI or PRES"}});
        ierr = 1;
        return;
      }
      break;
    default:
      break;
  }
  switch (kind) {
    case K_MASS: read_mass(w, st, ierr); return;
    case K_DEFA: first_last(w, st.deffirst.s, st.deflast.s); return;
    case K_AUTO: read_auto(w, st.tpl); return;
    case K_RESI: read_topology_resi(false, w, st, content, ierr); return;
    case K_PRES: read_topology_resi(true, w, st, content, ierr); return;
    case K_ATOM: read_topology_atom(*rt, w, st.libs, ierr); return;
    case K_BOND: rdrtline(w, 2, w.n, 2, rt->nbond, &rt->bond[0][0][0], ierr); return;
    case K_ANGL: rdrtline(w, 2, w.n, 3, rt->nangl, &rt->angl[0][0][0], ierr); return;
    case K_DIHE: rdrtline(w, 2, w.n, 4, rt->ndihe, &rt->dihe[0][0][0], ierr); return;
    case K_IMPR: rdrtline(w, 2, w.n, 4, rt->nimpr, &rt->impr[0][0][0], ierr); return;
    case K_IC: read_topology_ic(*rt, w, ierr); return;
    case K_PATC: first_last(w, rt->patch[0], rt->patch[1]); return;
    case K_DELE: read_topology_dele(w, st, content, ierr); return;
    // The caller's loop stops on this flag, so the rest of the file is not read.
    case K_END: st.end = true; return;
    default: return;  // DECL, GROU, DONO, ACCE
  }
}

// Empties the library for the first read.
void empty_library(topology& tpl) {
  tpl.nresdef = 1;
  tpl.npatchtyp = 0;
  if (tpl.patnam) strpool_free(tpl.patnam);
  strpool_new(tpl.patnam);
  for (int i = tpl.restyp.lb(); i <= tpl.restyp.ub(); ++i) {
    residue_type& r = tpl.restyp(i);
    r.natm = r.nangl = r.nbond = r.ndihe = r.nic = r.nimpr = 0;
    std::memcpy(r.patch[0], "NONE", 4);
    std::memcpy(r.patch[1], "NONE", 4);
    r.defined = 0;
  }
  // Two fields are enough here. With npatchtyp back at 0 and a fresh name pool, each PRES line
  // that adds a name clears the other counts of its slot.
  for (int i = tpl.patchtyp.lb(); i <= tpl.patchtyp.ub(); ++i) {
    tpl.patchtyp(i).ndelatm = 0;
    tpl.patchtyp(i).rt.defined = 0;
  }
}

}  // namespace

void read_topology(std::string_view file, topology& tpl, libraries& libs, int& ierr) {
  ierr = 0;
  ++tpl.nreads;
  // Later reads add to what is there. The emptying comes before the file is opened, so a first
  // read that cannot open its file still leaves an empty library.
  if (tpl.nreads == 1) empty_library(tpl);
  state st{tpl, libs};
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  std::string buffer(kLineLen, ' ');
  words w;
  while (true) {
    bool eof = false;
    cio_routines::readlinef(fh, kor::ftext(buffer.data(), kLineLen), true, eof, ierr);
    if (ierr != 0 || eof) break;
    read_topology_file_line(kor::trim_right(buffer), st, w, ierr);
    if (ierr != 0 || st.end) break;
  }
  file_routines::closef(fh, ierr);
}

// ---- sub-model file ---------------------------------------------------------

namespace {

struct submodel_state {
  int index = 0;        // residue-type index or patch number (0: none yet)
  bool patch = false;   // the current entry is a patch
  int counter = 0;      // ATOM lines since the last RESI or PRES line
  kor::fchar<4> name;   // the current entry's name
};

// Requires an index of at least 1; both callers test that before they call.
residue_type& submodel_entry(topology& tpl, const submodel_state& s) {
  return s.patch ? tpl.patchtyp(s.index).rt : tpl.restyp(s.index);
}

// The test that the entry just finished was given all of its atoms.
void complete(topology& tpl, const submodel_state& s, int& ierr) {
  if (s.index < 1) return;
  const residue_type& rt = submodel_entry(tpl, s);
  // Rows that were not given would silently keep the default types set at the start of the read,
  // so too few ATOM lines are an error.
  if (s.counter < rt.natm) {
    io_routines::wrtmsg(503, "rdmodtop", {.I = {rt.natm, s.counter}, .S = {s.name.view()}});
    ierr = 1;
  }
}

void rdmodtop_line(std::string_view line, submodel_state& s, topology& tpl, const libraries& libs, int& ierr) {
  ierr = 0;
  if (line.size() < 4) return;
  const std::string_view key = line.substr(0, 4);
  if (key == "ATOM") {
    if (s.index < 1) {
      io_routines::wrtmsg(502, "rdmodtop");
      ierr = 1;
      return;
    }
    if (s.counter >= MAPRES) {
      io_routines::wrtmsg(223, "rdmodtop", {.I = {MAPRES + 1, MAPRES}, .S = {"MAPRES"}});
      ierr = 1;
      return;
    }
    // The row is the position of the line within its entry: the third ATOM line after RESI fills
    // atom 3. No atom name is read, so the lines must follow the atom order of the library.
    const int row = s.counter++;
    residue_type& rt = submodel_entry(tpl, s);
    const std::string_view rest = line.substr(4);
    int n = 0;
    size_t i = 0;
    while (i < rest.size() && n < MAXMOD) {
      while (i < rest.size() && string_routines::ilndsp(rest[i])) ++i;
      if (i >= rest.size()) break;
      const size_t start = i;
      while (i < rest.size() && !string_routines::ilndsp(rest[i])) ++i;
      // Each word fills one sub-model column. "ATOM CT1 CH1E" puts CT1 in column 0 and CH1E in
      // column 1; columns without a word keep the atom's own type. Words beyond MAXMOD are
      // ignored.
      put(rt.atmtypsub[n][row], 4, rest.substr(start, i - start));
      ++n;
    }
    // Ends up as the largest number of columns given on one line, not a count that all lines must
    // share.
    tpl.nsubmodel = std::max(tpl.nsubmodel, n);
    return;
  }
  const bool resi = key == "RESI";
  if (!resi && key != "PRES") return;
  // Checks the entry that ends here, so it has to run before the counter, name and index are
  // overwritten.
  complete(tpl, s, ierr);
  if (ierr != 0) return;
  s.counter = 0;
  // The name is taken by position, four characters from the sixth on: "RESI ALA" gives "ALA". The
  // length test keeps substr from starting past the end of a bare keyword line.
  s.name = line.size() > 5 ? line.substr(5, 4) : std::string_view();
  const int index = resi ? atom_residue_routines::icrm2int(s.name.view(), libs)
                         : strpool_get_idn(tpl.patnam, s.name.view());
  // A residue type may be known to the libraries and still lie beyond the topology's array, so the
  // index is checked against that array as well.
  const bool within = resi ? index <= tpl.restyp.ub() : index <= tpl.npatchtyp;
  if (index < 1 || !within) {
    io_routines::wrtmsg(260, "rdmodtop", {.S = {s.name.view()}});
    ierr = 1;
    return;
  }
  s.index = index;
  s.patch = !resi;
}

}  // namespace

void rdmodtop(std::string_view file, topology& tpl, const libraries& libs, int& ierr) {
  ierr = 0;
  const int nres = std::min(libs.nrestyp, tpl.restyp.ub());
  // Gives each sub-model column the atom's own type first, so entries that the file does not
  // mention behave the same in each sub-model. This happens before the file is opened and replaces
  // earlier sub-model types even if opening fails.
  auto defaults = [](residue_type& rt) {
    const int n = std::min(rt.natm, MAPRES);
    for (int c = 0; c < MAXMOD; ++c)
      for (int a = 0; a < n; ++a) std::memcpy(rt.atmtypsub[c][a], rt.atmtyp[a], 4);
  };
  for (int r = 1; r <= nres; ++r) defaults(tpl.restyp(r));
  for (int p = 1; p <= tpl.npatchtyp; ++p) defaults(tpl.patchtyp(p).rt);
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  tpl.nsubmodel = 0;
  submodel_state s;
  std::string buffer(kLineLen, ' ');
  while (true) {
    bool eof = false;
    cio_routines::readlinef(fh, kor::ftext(buffer.data(), kLineLen), true, eof, ierr);
    if (ierr != 0 || eof) break;
    rdmodtop_line(kor::trim_right(buffer), s, tpl, libs, ierr);
    if (ierr != 0) break;
  }
  file_routines::closef(fh, ierr);
  // The last entry has no RESI or PRES line after it to trigger the check, so it is made here.
  // After an error it is left out, as an entry cut short would only add a second message.
  if (ierr == 0) complete(tpl, s, ierr);
}

}  // namespace read_topology_module
