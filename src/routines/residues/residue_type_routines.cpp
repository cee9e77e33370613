// The residue-type table: library reader, one-letter index and registry.
#include "routines/residues/residue_type_routines.h"

#include <algorithm>
#include <cstring>

#include "common/residues_common.h"
#include "exported/kor_file.h"
#include "memory/memory_libraries.h"
#include "memory/alloc_routines.h"
#include "exported/assert_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace residue_type_routines {

using memory_libraries::libraries;

namespace {

constexpr int kLineLen = 500;
// Residue types a library may define: far more than any installation needs,
// and few enough that the per-type tables of the object stay small.
constexpr int kMaxLibraryTypes = 5000;

// The record's keyword kinds.
enum class kind { atom, hetatm, defatm, bad };

// Only an exact match with one of the three words is accepted. Anything else gives bad, which the
// reader turns into message 273.
kind keyword_kind(std::string_view field) {
  kor::fchar<8> word;
  string_routines::str_s(field, word);
  std::string_view w = word.trimmed();
  if (w == "ATOM") return kind::atom;
  if (w == "HETATM") return kind::hetatm;
  if (w == "DEFATM") return kind::defatm;
  return kind::bad;
}

// Strips spaces only, not tabs. The result is a view into the caller's text, so it must not
// outlive it; an all-blank text gives an empty view.
std::string_view strip_leading_blanks(std::string_view t) {
  size_t b = 0;
  while (b < t.size() && t[b] == ' ') ++b;
  return t.substr(b);
}

// Grows every per-residue-type table of the object to the capacity.
void grow_to(libraries& libs, int capacity) {
  // The capacity is set first because alloc_libraries is handed only the object, not a size.
  libs.maxrestyp = capacity;
  memory_libraries::alloc_libraries(libs);
}

// The special types, in the order they are looked up.
struct special {
  const char* name;
  // Points into either the libraries object or residues_common, so one loop can fill both.
  int32_t* slot;
};

}  // namespace

// Rebuilds the index from one-letter code to residue type from scratch; 0 means no type has the
// code. Counting down lets the lowest type overwrite the others: if types 3 and 40 share a letter,
// the entry ends as 3. Standard types therefore keep their letters when later types reuse them.
void build_restyp_mapping(libraries& libs) {
  std::memset(libs.ichrtyp, 0, sizeof libs.ichrtyp);
  for (int i = libs.nrestyp; i >= 1; --i) {
    const unsigned char c = static_cast<unsigned char>(libs.modres(i).s[0]);
    if (c != 0) libs.ichrtyp[c - 1] = i;
  }
}

// Sets the standard equivalent of type i. Types up to nrtyp stand for themselves; later ones are
// looked up by the first non-blank character of stdcode, or take the DEFATM type when it is blank.
// Types must arrive in ascending order with modres already filled, since the index used for the
// lookups is built when type nrtyp arrives.
void map_restyp_to_stdres(libraries& libs, int i, std::string_view stdcode, int& ierr) {
  ierr = 0;
  if (i <= nrtyp) {
    libs.stdres(i) = static_cast<int8_t>(i);
    if (i == nrtyp) {
      build_restyp_mapping(libs);
      if (libs.idefatm == 0) {
        io_routines::wrtmsg(219, "map_restyp_to_stdres", {.I = {nrtyp}});
        ierr = 1;
      }
    }
    return;
  }
  kor::fchar<10> code;
  code = strip_leading_blanks(stdcode);
  if (code.trimmed().empty()) {
    libs.stdres(i) = static_cast<int8_t>(libs.idefatm);
    return;
  }
  // Only the standard types are in the index while the library is read.
  const unsigned char c = static_cast<unsigned char>(code.s[0]);
  const int t = c == 0 ? 0 : libs.ichrtyp[c - 1];
  if (t < 1) {
    io_routines::wrtmsg(217, "map_restyp_to_stdres", {.I = {nrtyp}, .S = {code.view()}});
    ierr = 1;
    return;
  }
  libs.stdres(i) = static_cast<int8_t>(t);
}

void read_restyp_lib(std::string_view file, libraries& libs, int& ierr) {
  constexpr std::string_view routine = "read_restyp_lib";
  ierr = 0;
  // The table is refilled from type 1, so reading is refused once nresdef or nbnd is above zero.
  if (libs.tpl.nresdef > 0 || libs.prm.nbnd > 0) {
    io_routines::wrtmsg(321, routine);
    ierr = 1;
    return;
  }
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  libs.nrestyp = 0;
  libs.idefatm = 0;
  kor::fchar<kLineLen> line;
  while (ierr == 0) {
    bool eof = false;
    file_routines::readdatalinef(fh, line, eof, ierr);
    if (ierr != 0 || eof) break;
    std::string_view l = line.view();
    size_t sep[5];
    bool complete = true;
    // A record needs five bars, so the fifth field must be closed by one too; text after the fifth
    // bar is ignored.
    for (int k = 0, from = 0; k < 5; ++k) {
      size_t p = l.find('|', static_cast<size_t>(from));
      if (p == std::string_view::npos) {
        complete = false;
        break;
      }
      sep[k] = p;
      from = static_cast<int>(p) + 1;
    }
    const kind kw = complete ? keyword_kind(l.substr(0, sep[0])) : kind::bad;
    if (kw == kind::bad) {
      io_routines::wrtmsg(273, routine, {.S = {l}});
      ierr = 1;
      break;
    }
    // Field n, counted from 1, lies between bars n-1 and n; it works for n = 2 to 5. For "ATOM
    // |ALA|" the bars are at 5 and 9, so field(2) is the 3 characters from position 6.
    auto field = [&](int n) { return l.substr(sep[n - 2] + 1, sep[n - 1] - sep[n - 2] - 1); };
    const int i = libs.nrestyp + 1;
    if (i > kMaxLibraryTypes) {
      io_routines::wrtmsg(223, routine, {.I = {i, kMaxLibraryTypes}, .S = {"MAXRESTYP"}});
      ierr = 1;
      break;
    }
    // Grows by half, to at least 90: an empty table goes to 90, and type 91 then takes it to 135.
    if (i > libs.maxrestyp) grow_to(libs, std::max({i, 90, libs.maxrestyp * 3 / 2}));
    libs.nrestyp = i;
    libs.hetatm(i) = kw == kind::hetatm;
    libs.brkres(i).assign(strip_leading_blanks(field(2)));
    kor::fchar<1> code;
    string_routines::str_s(field(3), code);
    libs.modres(i).assign(code.view());
    kor::fchar<10> stdcode;
    string_routines::str_s(field(4), stdcode);
    kor::fchar<4> charmm;
    string_routines::str_s(field(5), charmm);
    libs.chmres(i).assign(charmm.view());
    if (kw == kind::defatm) {
      if (i > nrtyp) {
        io_routines::wrtmsg(227, routine, {.I = {nrtyp}, .S = {charmm.view()}});
        ierr = 1;
        break;
      }
      // If several records say DEFATM, the last one wins.
      libs.idefatm = i;
    }
    map_restyp_to_stdres(libs, i, stdcode, ierr);
  }
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;

  // Only now may the non-standard types enter the index. Doing this inside the loop would let a
  // lookup return a type above nrtyp as a standard equivalent.
  build_restyp_mapping(libs);
  const special specials[] = {{"GAP", &libs.igaptyp},         {"GLY", &residues_common.iglytyp},
                              {"HOH", &libs.iwattyp},         {"CYS", &residues_common.icystyp},
                              {"PRO", &residues_common.iprotyp}, {"BRK", &residues_common.ibrktyp},
                              {"BLK", &libs.iblktyp}};
  for (const special& s : specials) {
    const int t = atom_residue_routines::istr2int(s.name, libs);
    if (t == 0) {
      io_routines::wrtmsg(255, routine, {.S = {s.name}});
      ierr = 1;
      return;
    }
    *s.slot = t;
  }
  // Must follow the loop above, which sets the two type numbers used here.
  residues_common.gap1 = libs.modres(libs.igaptyp).s[0];
  residues_common.brk1 = libs.modres(residues_common.ibrktyp).s[0];
  io_routines::wrtmsg(735, routine, {.I = {libs.nrestyp}, .S = {file}});
}

// Returns the lowest type for which the het flag, one-letter code, names and CHARMM name all
// agree, or 0 if there is none. An empty code is compared as a blank, matching how
// add_residue_type stores it.
int find_residue_type(const libraries& libs, std::string_view code, std::string_view names, std::string_view charmm,
                      bool het) {
  const char c = code.empty() ? ' ' : code[0];
  for (int i = 1; i <= libs.nrestyp; ++i) {
    if (libs.hetatm(i) != het) continue;
    if (libs.modres(i)[0] != c) continue;
    if (!kor::text_equal(libs.chmres(i), charmm)) continue;
    if (!kor::text_equal(libs.brkres(i), names)) continue;
    return i;
  }
  return 0;
}

// Appends a type and returns its number. It does not look for an existing equal entry, so a caller
// that wants no duplicates has to try find_residue_type first.
int add_residue_type(libraries& libs, std::string_view code, std::string_view names, std::string_view charmm,
                     bool het, int std) {
  if (std < 1 || std > nrtyp)
    assert_routines::assert_fail("stdres >= 1 .AND. stdres <= nrtyp", "residue_type_routines", __LINE__);
  const int i = libs.nrestyp + 1;
  if (i > libs.maxrestyp) {
    libs.maxrestyp = std::max(i, libs.maxrestyp * 3 / 2);
    alloc_routines::amaxlibraries(libs);
  }
  libs.nrestyp = i;
  libs.hetatm(i) = het;
  libs.chmres(i).assign(charmm);
  libs.modres(i).assign(code.empty() ? std::string_view(" ") : code.substr(0, 1));
  libs.brkres(i).assign(names);
  libs.stdres(i) = static_cast<int8_t>(std);
  // The new type has the highest number, so it gets the index entry for its letter only if no
  // earlier type holds it.
  build_restyp_mapping(libs);
  return i;
}

}  // namespace residue_type_routines
