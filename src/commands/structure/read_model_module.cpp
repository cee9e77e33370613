#include "commands/structure/read_model_module.h"


#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "exported/assert_routines.h"
#include "exported/blkhash.h"
#include "exported/kor_compress.h"
#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "routines/text/string_routines.h"

namespace read_model_module {

namespace ar = atom_residue_routines;
using kor::ftext;

namespace {

// ---- fixed-column fields --------------------------------------------------

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
constexpr double kInvPow10[] = {1e0, 1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6};

// One Fw.d input field in its common form: blanks, an optional sign, digits
// with at most one point, blanks. False for every other form, which the
// general record reader then takes (exponents, blanks between digits, a
// sign or a point alone, letters). Fields of at most ten digits convert
// exactly as the general reader does. With at most six decimals the
// quotient is taken as a product with the reciprocal: its double error
// (below 2^-52 relative) lies far inside the distance of any such decimal
// from a float rounding boundary (above 2^-24 10^-6 relative), and no such
// decimal of the field's width is itself a boundary, so the float is the
// correctly rounded one. Without Convert the field is only checked.
template <bool Convert>
inline bool fast_real(const char* p, int w, int d, float& out) {
  int k = 0;
  while (k < w && p[k] == ' ') ++k;
  if (k == w) {
    if constexpr (Convert) out = 0.0f;
    return true;
  }
  bool neg = false;
  if (p[k] == '-' || p[k] == '+') {
    neg = p[k] == '-';
    ++k;
  }
  uint64_t m = 0;
  int nd = 0;
  int frac = -1;
  for (; k < w; ++k) {
    const char c = p[k];
    if (c >= '0' && c <= '9') {
      m = m * 10 + static_cast<unsigned>(c - '0');
      ++nd;
      if (frac >= 0) ++frac;
    } else if (c == '.' && frac < 0) {
      frac = 0;
    } else {
      break;
    }
  }
  if (nd == 0 || nd > 10) return false;
  for (; k < w; ++k)
    if (p[k] != ' ') return false;
  if constexpr (Convert) {
    const int k = frac >= 0 ? frac : d;
    const double v = k <= 6 ? static_cast<double>(m) * kInvPow10[k] : static_cast<double>(m) / kPow10[k];
    out = static_cast<float>(neg ? -v : v);
  }
  return true;
}

// The five reals of a PDB atom line (columns 31-66) under the reader's
// format "(6x,5x,1x,a4,1x,a3,1x,a1,a5,3x,3f8.3,2f6.2)"; ierr is the general
// reader's status when the common form does not hold. Without Convert the
// fields are only checked (v is then not set).
template <bool Convert>
void read_atom_reals(const char* line, float v[5], int& ierr) {
  ierr = 0;
  if (fast_real<Convert>(line + 30, 8, 3, v[0]) && fast_real<Convert>(line + 38, 8, 3, v[1]) &&
      fast_real<Convert>(line + 46, 8, 3, v[2]) && fast_real<Convert>(line + 54, 6, 2, v[3]) &&
      fast_real<Convert>(line + 60, 6, 2, v[4]))
    return;
  char a4[4], a3[3], a1[1], a5[5];
  format_routines::fread_record("(6x,5x,1x,a4,1x,a3,1x,a1,a5,3x,3f8.3,2f6.2)", std::string_view(line, 80),
                                {ftext(a4, 4), ftext(a3, 3), ftext(a1, 1), ftext(a5, 5), &v[0], &v[1], &v[2],
                                 &v[3], &v[4]},
                                ierr);
}

// The last column of the coordinates of an atom line.
constexpr size_t kCoordinatesEnd = 54;

// An 8-column field of blanks.
inline bool blank_field(const char* f) { return std::memcmp(f, "        ", 8) == 0; }

// The element symbol of columns 77-78, right-justified in upper case as the
// format has it; blank when the columns hold no symbol.
void element_of_line(const char* line, kor::ftext element) {
  char e[2] = {line[76], line[77]};
  for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (e[1] == ' ') std::swap(e[0], e[1]);
  const bool letters = std::isalpha(static_cast<unsigned char>(e[1])) &&
                       (e[0] == ' ' || std::isalpha(static_cast<unsigned char>(e[0])));
  element.assign(letters ? std::string_view(e, 2) : std::string_view());
}

// The text with its leading blanks moved to its end.
void left_justify(ftext t) {
  int b = 0;
  while (b < t.len && t.s[b] == ' ') ++b;
  if (b == 0 || b == t.len) return;
  std::memmove(t.s, t.s + b, static_cast<size_t>(t.len - b));
  std::memset(t.s + t.len - b, ' ', static_cast<size_t>(b));
}

inline bool starts(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && std::memcmp(line.data(), prefix.data(), prefix.size()) == 0;
}

// The line filter on a line buffer of at least 27 columns; water tells
// whether a three-character residue name is that of the water type.
template <class Water>
bool filter_line(char* s, std::string_view prev_resnum, char prev_chain, char& res_altloc, const io_data& io,
                 Water&& water) {
  char* rec = s;          // columns 1-6
  char* atm = s + 12;     // 13-16
  char* res = s + 17;     // 18-20
  const bool atom = std::memcmp(rec, "ATOM  ", 6) == 0;
  const bool het = !atom && std::memcmp(rec, "HETATM", 6) == 0;
  if (atom || het) {
    if (std::memcmp(res, "MSE", 3) == 0 || std::memcmp(res, "MET", 3) == 0) {
      std::memcpy(rec, "ATOM  ", 6);
      std::memcpy(res, "MET", 3);
      if (std::memcmp(atm, "SE  ", 4) == 0 || std::memcmp(atm, " SE ", 4) == 0) std::memcpy(atm, " SD ", 4);
    } else if (std::memcmp(res, "MEX", 3) == 0 || std::memcmp(res, "ABU", 3) == 0) {
      std::memcpy(rec, "ATOM  ", 6);
      std::memcpy(res, "CYS", 3);
    }
  }
  if (std::memcmp(res, "GLU", 3) == 0 && std::memcmp(atm, " OE ", 4) == 0) std::memcpy(atm, " OE1", 4);

  bool ok;
  if (std::memcmp(rec, "ATOM  ", 6) == 0) {
    ok = io.water_io || !water(std::string_view(res, 3));
  } else if (het) {
    // Hetero atoms: waters by the water switch, the rest by the hetero switch.
    ok = io.water_io == io.hetatm_io ? io.water_io != 0
                                     : (water(std::string_view(res, 3)) ? io.water_io : io.hetatm_io) != 0;
  } else {
    ok = false;
  }
  if (ok && !io.hydrogen_io && ar::is_hydrogen(std::string_view(atm, 4))) ok = false;
  if (ok && (atm[1] == 'Q' || std::memcmp(atm, " UNK", 4) == 0)) ok = false;

  const char alt = s[16];
  if (std::memcmp(s + 22, prev_resnum.data(), 5) != 0 || s[21] != prev_chain) res_altloc = ' ';
  if (alt != ' ') {
    if (res_altloc == ' ') res_altloc = alt;
    else if (alt != res_altloc) ok = false;
  }
  return ok;
}

// ---- opening the input ------------------------------------------------------

struct copy_entry {
  const char* path;
  const std::string* data;
};
copy_entry g_copy = {nullptr, nullptr};

// Opens the file for reading, or the uncompressed copy that is held for it;
// text, when given, is then set to that copy (left empty otherwise).
void open_input(const char* path, kor_file*& fh, int& ierr, std::string_view* text = nullptr) {
  if (g_copy.data && path && std::strcmp(path, g_copy.path) == 0) {
    fh = kor_file_open_memory(path, g_copy.data->data(), g_copy.data->size());
    ierr = fh ? 0 : 1;
    if (text && fh) *text = *g_copy.data;
    return;
  }
  file_routines::openf_c(fh, path, "r", ierr);
}

}  // namespace

uncompressed_copy::uncompressed_copy(const char* path, int& ierr) {
  ierr = 0;
  saved_path_ = g_copy.path;
  saved_data_ = g_copy.data;
  path_ = g_strdup(path ? path : "");
  char* expanded = kor_file_expand(path_);
  char* comp = nullptr;
  int format = 0;
  // A name given for the copy keeps the compression step from making a
  // temporary file of its own.
  const int compressed = kor_file_compression(expanded, "r", expanded, nullptr, &comp, &format);
  g_free(expanded);
  if (compressed && comp && kor_file_exists(comp)) {
    if (kor_uncompress_to_buffer("kor_file_prep", comp, format, data_)) g_copy = {path_, &data_};
    else ierr = 1;
  }
  g_free(comp);
}

uncompressed_copy::~uncompressed_copy() {
  g_copy = {saved_path_, saved_data_};
  g_free(path_);
}

namespace {

// ---- the PDB reader's state --------------------------------------------------

struct pdb_range {
  bool first = false;  // start at the first atom of the start chain
  bool last = false;   // end at the last residue of the end chain
  bool end = false;    // read to the end of the file
  int plus = -1;       // read this many residues
};

pdb_range decode_range(std::string_view resfirst, std::string_view reslast, char chnlast) {
  pdb_range r;
  r.first = string_routines::strgin(resfirst, "FIRST");
  r.last = string_routines::strgin(reslast, "LAST");
  r.end = string_routines::strgin(reslast, "END");
  kor::fchar<5> e(reslast.substr(0, std::min<size_t>(reslast.size(), 5)));
  left_justify(e);
  if (kor::len_trim(e.view()) > 1 && e.s[0] == '+') {
    int n = 0, st = 0;
    string_routines::str_i(e.view().substr(1), n, st);
    r.plus = st == 0 ? n : 0;
  }
  if (r.last && chnlast == ' ') r.end = true;
  return r;
}

struct pdb_state {
  char prev_resnum[5];
  char prev_resnam[25];
  char prev_chain = '%';
  char res_altloc = '%';
  bool inrange = false;
  bool ter = false;
  bool done = false;
  pdb_state() {
    std::memset(prev_resnum, '%', 5);
    std::memset(prev_resnam, ' ', 25);
    std::memset(prev_resnam, '%', 3);
  }
};

// The end test, made when an atom in the range starts a new residue.
bool at_end_of_residue_range(const pdb_range& r, const pdb_state& st, std::string_view reslast, char chnlast,
                             char chain, int nres, int natm) {
  if (r.end) return false;
  if (r.plus >= 0) return nres >= r.plus;
  if (r.last) return (chnlast == '@' || chnlast == st.prev_chain) && chain != st.prev_chain && natm != 1;
  return ar::reseqv3(std::string_view(st.prev_resnum, 5), std::string_view(&st.prev_chain, 1), reslast,
                     std::string_view(&chnlast, 1));
}

[[noreturn]] void capacity_exceeded(const char* what, int line) { assert_routines::assert_fail(what, "read_model", line); }

}  // namespace

// ---- the line filter ----------------------------------------------------------

bool pdblin(ftext line, std::string_view prev_resnum, char prev_chain, char& res_altloc, const io_data& io,
            const libraries& libs) {
  KOR_ASSERT(line.len >= 27 && prev_resnum.size() >= 5);
  return filter_line(line.s, prev_resnum, prev_chain, res_altloc, io, [&](std::string_view name) {
    return ar::is_water(ar::istr2int(name, libs), libs);
  });
}

// ---- header records --------------------------------------------------------------

void read_pdb_model_records(std::string_view line, model& mdl, GHashTable* blk) {
  sequence& seq = mdl.seq;
  auto number = [&](std::string_view field, float none) {
    float v = 0.0f;
    int st = 0;
    string_routines::str_r(field, v, st);
    return st == 0 ? v : none;
  };
  // Continuation records are joined with one blank; colons become blanks.
  auto join = [&](char*& holder) {
    std::string text = holder ? holder : "";
    if (!text.empty()) text += ' ';
    kor::fchar<60> part(line.substr(10, 60));
    for (char& c : part.s)
      if (c == ':') c = ' ';
    text += kor::trim_right(part.view());
    cstring_assign(holder, text.c_str());
  };
  if (line.size() < 80) return;
  switch (line[0]) {
    case 'H':
      if (starts(line, "HEADER")) dstr_truncate(mdl.header, 0), dstr_append(mdl.header, kor::trim_right(line));
      return;
    case 'C':
      if (starts(line, "COMPND")) join(seq.name);
      return;
    case 'S':
      if (starts(line, "SOURCE")) join(seq.source);
      return;
    case 'R':
      if (starts(line, "REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:")) {
        mdl.seq_id = number(line.substr(43, 37), -999.0f);
      } else if (starts(line, "REMARK   6 KORVANEL OBJECTIVE FUNCTION:")) {
        mdl.obj_value = number(line.substr(39, 41), -999.0f);
      } else if (starts(line, "REMARK   6 KORVANEL BLK RESIDUE")) {
        if (blk) blkhash_add(blk, kor::trim_both(line.substr(31, 49)));
      } else if (starts(line, "REMARK   2 RESOLUTION.")) {
        seq.resol = number(line.substr(22, 5), -1.0f);
      }
      return;
    case 'E':
      if (starts(line, "EXPDTA")) {
        const char* type = "structureM";
        bool unset = true;
        if (line.find("NMR") != std::string_view::npos) {
          type = "structureN";
        } else if (line.find("X-RAY") != std::string_view::npos) {
          type = "structureX", unset = false;
        } else if (line.find("ELECTRON") != std::string_view::npos) {
          type = "structureE", unset = false;
        } else if (line.find("FIBER") != std::string_view::npos) {
          type = "structureF", unset = false;
        } else if (line.find("NEUTRON") != std::string_view::npos) {
          type = "structureU", unset = false;
        }
        cstring_assign(seq.prottyp, type);
        if (unset) seq.resol = seq.rfactor = -1.0f;
      }
      return;
    default:
      return;
  }
}

int read_blk_res(std::string_view resnum, char chain, std::string_view resnam, const GHashTable* blk,
                 const libraries& libs) {
  if (blkhash_size(blk) == 0) return 0;
  char key[16];
  std::string_view n = kor::trim_both(resnum.substr(0, std::min<size_t>(resnum.size(), 5)));
  size_t k = n.size();
  std::memcpy(key, n.data(), k);
  key[k++] = ':';
  if (chain != ' ') key[k++] = chain;
  if (!blkhash_lookup(blk, std::string_view(key, k))) return 0;
  return residue_type_routines::find_residue_type(libs, ".", kor::trim_both(resnam), resnam, true);
}

// ---- the PDB reader ------------------------------------------------------------------

void rdpdb(const char* path, const io_data& io, coordinates& cd, sequence& seq, bool collect_chains,
           std::string_view resfirst, std::string_view reslast, char chnfirst, char chnlast, bool counting,
           libraries& libs, model* mdl, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  // The lines of a copy held in memory are taken from it directly.
  std::string_view text;
  open_input(path, fh, ierr, &text);
  if (ierr != 0) return;
  const bool in_memory = text.data() != nullptr;

  const pdb_range range = decode_range(resfirst, reslast, chnlast);
  if (mdl) {
    cstring_free(seq.name);
    cstring_free(seq.source);
    cstring_assign(seq.prottyp, "structureX");
    seq.resol = -1.0f;
    seq.rfactor = -1.0f;
    mdl->seq_id = -999.0f;
    mdl->obj_value = -999.0f;
  }
  cd.natm = 0;
  seq.nres = 0;
  if (collect_chains) {
    seq.nseg = 1;
    if (!counting) seq.iress1(1) = 1;
  }
  GHashTable* blk = nullptr;
  if (mdl) blkhash_init(blk);

  pdb_state st;
  ar::residue_type_cache types(libs);
  auto water = [&](std::string_view name) { return ar::is_water(types.type_of(name), libs); };
  char line[80];
  const ftext lt(line, 80);
  const std::string_view lv(line, 80);
  int& natm = cd.natm;
  int& nres = seq.nres;

  for (;;) {
    bool eof = false;
    size_t length = 0;
    if (in_memory) cio_routines::readline_text(fh, text, lt, eof, &length);
    else cio_routines::readlinef(fh, lt, true, eof, ierr, &length);
    if (ierr != 0 || eof) break;
    if (std::memcmp(line, "TER   ", 6) == 0) st.ter = true;
    // The header records count for nothing in the counting pass (the
    // reading pass sets the fields afresh).
    if (mdl && !counting) read_pdb_model_records(lv, *mdl, blk);
    if (std::memcmp(line, "ENDMDL", 6) == 0) break;
    if (!filter_line(line, std::string_view(st.prev_resnum, 5), st.prev_chain, st.res_altloc, io, water)) continue;

    // An atom line.
    st.done = false;
    ++natm;
    float v[5];
    if (counting) read_atom_reals<false>(line, v, ierr);
    else read_atom_reals<true>(line, v, ierr);
    if (ierr != 0) {
      io_routines::wrtmsg(702, "read_pdb_atom_coordinates",
                          {.I = {kor_file_linenum_get(fh)}, .S = {file_routines::get_filename(fh).view()}});
      break;
    }
    // A line cut inside its coordinates, or with one of them blank, would
    // give the atom a coordinate that the file does not hold.
    if (length < kCoordinatesEnd || blank_field(line + 30) || blank_field(line + 38) || blank_field(line + 46)) {
      io_routines::wrtmsg(36, "read_pdb_atom_coordinates",
                          {.I = {kor_file_linenum_get(fh), static_cast<int>(std::min<size_t>(length, 80))},
                           .S = {file_routines::get_filename(fh).view()}});
      ierr = 1;
      break;
    }
    char* atm = line + 12;
    const char chain = line[21];
    const char* resnum = line + 22;
    if (!counting) {
      if (algebra_routines::undefined_r(v[0]) || algebra_routines::undefined_r(v[1]) ||
          algebra_routines::undefined_r(v[2]))
        io_routines::wrtmsg(301, "read_pdb_atom_coordinates", {.S = {lv}});
      left_justify(ftext(atm, 4));
      if (natm == 2 && std::memcmp(atm, "CA  ", 4) == 0 && kor::trim_right(cd.atmnam(1)) == "CA")
        io_routines::wrtmsg(302, "read_pdb_atom_coordinates", {.S = {file_routines::get_filename(fh).view()}});
    }
    if (!st.inrange) {
      if (range.first)
        st.inrange = chnfirst == '@' || chnfirst == chain;
      else
        st.inrange = ar::reseqv3(std::string_view(resnum, 5), std::string_view(&chain, 1), resfirst,
                                 std::string_view(&chnfirst, 1));
    }
    if (!st.inrange) {
      --natm;
      st.ter = false;
      continue;
    }
    // The residue name is held in 25 columns: three, then blanks.
    if (std::memcmp(resnum, st.prev_resnum, 5) != 0 || std::memcmp(line + 17, st.prev_resnam, 3) != 0 ||
        chain != st.prev_chain) {
      if (at_end_of_residue_range(range, st, reslast, chnlast, chain, nres, natm)) {
        --natm;
        st.done = true;
        break;
      }
      ++nres;
      if (!counting) {
        if (nres > seq.maxres) capacity_exceeded("seq%nres <= seq%maxres", __LINE__);
        kor::fchar<25> resnam(std::string_view(line + 17, 3));
        int type = read_blk_res(std::string_view(resnum, 5), chain, resnam.view(), blk, libs);
        if (type == 0) type = types.type_of(std::string_view(line + 17, 3));
        if (type == 0) {
          io_routines::wrtmsg(459, "rdpdb", {.S = {resnam.view()}});
          // The new type is a hetero residue when its record is one: a
          // residue of ATOM records is written back as ATOM records.
          type = residue_type_routines::add_residue_type(libs, ".", kor::trim_both(resnam.view()), resnam.view(),
                                                         std::memcmp(line, "HETATM", 6) == 0, libs.idefatm);
        }
        seq.irestyp(nres) = type;
        cd.resnum(nres).assign(std::string_view(resnum, 5));
        cd.iatmr1(nres) = natm;
      }
      if (collect_chains && nres >= 2 &&
          ((st.ter && std::memcmp(line, "ATOM", 4) == 0) || chain != st.prev_chain)) {
        if (!counting) {
          seq.segid(seq.nseg).assign(std::string_view(&st.prev_chain, 1));
          seq.iress2(seq.nseg) = nres - 1;
        }
        ++seq.nseg;
        if (!counting) {
          if (seq.nseg > seq.maxseg) capacity_exceeded("seq%nseg <= seq%maxseg", __LINE__);
          seq.iress1(seq.nseg) = nres;
        }
      }
      std::memcpy(st.prev_resnum, resnum, 5);
      std::memcpy(st.prev_resnam, line + 17, 3);
      st.prev_chain = chain;
    }
    if (!counting) {
      if (natm > cd.maxatm) capacity_exceeded("cd%natm <= cd%maxatm", __LINE__);
      cd.x(natm) = v[0];
      cd.y(natm) = v[1];
      cd.z(natm) = v[2];
      cd.occ(natm) = v[3];
      cd.biso(natm) = v[4];
      cd.atmnam(natm).assign(std::string_view(atm, 4));
      element_of_line(line, cd.element(natm));
      // A selenomethionine read as methionine: its selenium is the sulfur.
      if (std::memcmp(line + 17, "MET", 3) == 0 && cd.element(natm).view() == "SE")
        cd.element(natm).assign(" S");
      cd.iresatm(natm) = nres;
    }
    st.ter = false;
  }

  blkhash_free(blk);
  kor::fchar<600> name = file_routines::get_filename(fh);
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  if (!counting) {
    if (collect_chains) {
      seq.iress2(seq.nseg) = nres;
      seq.segid(seq.nseg).assign(std::string_view(&st.prev_chain, 1));
    }
    check_routines::chk_structure(name.view(), cd, seq);
  }
  if (natm < 1) {
    ierr = kNoAtoms;
    kor::fchar<5> r(resfirst.substr(0, std::min<size_t>(resfirst.size(), 5)));
    io_routines::wrtmsg(303, "rdpdb", {.S = {r.view(), std::string_view(&chnfirst, 1), kor::fchar<600>(path).view()}});
  }
}

// ---- CHARMM and UHBD ---------------------------------------------------------------

void rdchrm(const char* path, model& mdl, const io_data& io, bool counting, libraries& libs, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  open_input(path, fh, ierr);
  if (ierr != 0) return;
  coordinates& cd = mdl.cd;
  sequence& seq = mdl.seq;
  cd.natm = 0;
  seq.nres = 0;
  seq.nseg = 0;
  seq.iress1(1) = 1;
  int prev_res = -1;
  char prev_seg[4] = {' ', ' ', ' ', ' '};

  char line[80];
  const ftext lt(line, 80);
  bool eof = false;
  do {
    cio_routines::readlinef(fh, lt, true, eof, ierr);
  } while (ierr == 0 && !eof && line[0] == '*');
  int n = 0;
  if (ierr == 0 && !eof) {
    int st = 0;
    string_routines::str_i(std::string_view(line, 80), n, st);
    if (st != 0) n = 0;
  }
  for (int k = 1; ierr == 0 && !eof && k <= n; ++k) {
    cio_routines::readlinef(fh, lt, true, eof, ierr);
    if (ierr != 0 || eof) break;
    int resno = 0;
    char resnam[4], atmnam[4], segid[4], resid[4];
    float x = 0, y = 0, z = 0, q = 0;
    format_routines::fread_record("(5x,i5,1x,a4,1x,a4,3f10.5,1x,a4,1x,a4,f10.5)", std::string_view(line, 80),
                                  {&resno, ftext(resnam, 4), ftext(atmnam, 4), &x, &y, &z, ftext(segid, 4),
                                   ftext(resid, 4), &q},
                                  ierr);
    if (ierr != 0) {
      io_routines::wrtmsg(702, "rdchrm",
                          {.I = {kor_file_linenum_get(fh)}, .S = {file_routines::get_filename(fh).view()}});
      break;
    }
    const int type = ar::icrm2int(std::string_view(resnam, 4), libs);
    if (!io.hydrogen_io && ar::is_hydrogen(std::string_view(atmnam, 4))) continue;
    if (!io.water_io && ar::is_water(type, libs)) continue;
    ++cd.natm;
    if (!counting && cd.natm > cd.maxatm) capacity_exceeded("mdl%cd%natm <= mdl%cd%maxatm", __LINE__);
    if (prev_res == -1 || resno != prev_res) {
      if (seq.nseg == 0 || std::memcmp(segid, prev_seg, 4) != 0) {
        ++seq.nseg;
        if (!counting) {
          if (seq.nseg > seq.maxseg) capacity_exceeded("mdl%seq%nseg <= mdl%seq%maxseg", __LINE__);
          if (seq.nseg > 1) seq.iress2(seq.nseg - 1) = seq.nres;
          seq.iress1(seq.nseg) = seq.nres + 1;
          kor::fchar<4> s(std::string_view(segid, 4));
          left_justify(s);
          seq.segid(seq.nseg).assign(s.view());
        }
      }
      ++seq.nres;
      if (!counting) {
        if (seq.nres > seq.maxres) capacity_exceeded("mdl%seq%nres <= mdl%seq%maxres", __LINE__);
        // The identifier right-justified in five columns; a number ending in
        // column 5 moves one column left, so that column 5 holds only an
        // insertion code.
        char r[5];
        const std::string_view id = kor::trim_both(std::string_view(resid, 4));
        std::memset(r, ' ', 5);
        std::memcpy(r + 5 - id.size(), id.data(), id.size());
        if (r[4] >= '0' && r[4] <= '9') {
          std::memmove(r, r + 1, 4);
          r[4] = ' ';
        }
        cd.resnum(seq.nres).assign(std::string_view(r, 5));
        seq.irestyp(seq.nres) = type;
        if (type == 0) {
          io_routines::wrtmsg(260, "rdchrm", {.I = {cd.natm}, .S = {std::string_view(resnam, 4)}});
          ierr = 1;
          break;
        }
        cd.iatmr1(seq.nres) = cd.natm;
      }
    }
    if (!counting) {
      cd.atmnam(cd.natm).assign(std::string_view(atmnam, 4));
      cd.x(cd.natm) = x;
      cd.y(cd.natm) = y;
      cd.z(cd.natm) = z;
      mdl.charge(cd.natm) = q;
      // The atom belongs to the residue just counted (the file's residue
      // number need not run 1, 2, 3, ... nor stay in step when the filter
      // drops a whole residue).
      cd.iresatm(cd.natm) = seq.nres;
    }
    prev_res = resno;
    std::memcpy(prev_seg, segid, 4);
  }
  file_routines::closef(fh, ierr);
  if (ierr == 0 && seq.nseg >= 1 && !counting) seq.iress2(seq.nseg) = seq.nres;
}

void rduhbd(const char* path, coordinates& cd, sequence& seq, bool counting, libraries& libs, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  open_input(path, fh, ierr);
  if (ierr != 0) return;
  cd.natm = 0;
  seq.nres = 0;
  bool started = false;
  int prev_res = 0;
  char line[60];
  const ftext lt(line, 60);
  for (;;) {
    bool eof = false;
    cio_routines::readlinef(fh, lt, true, eof, ierr);
    if (ierr != 0 || eof) break;
    if (std::memcmp(line, "ATOM  ", 6) != 0) continue;
    ++cd.natm;
    int resno = 0;
    char resnam[3], atmnam[4];
    float x = 0, y = 0, z = 0;
    if (counting) {
      format_routines::fread_record("(6x,i4,1x,a3)", std::string_view(line, 60), {&resno, ftext(resnam, 3)}, ierr);
    } else {
      if (cd.natm > cd.maxatm) capacity_exceeded("natm <= maxatm", __LINE__);
      format_routines::fread_record("(6x,i4,1x,a3,1x,a4,2x,4f8.3)", std::string_view(line, 60),
                                    {&resno, ftext(resnam, 3), ftext(atmnam, 4), &x, &y, &z}, ierr);
    }
    if (ierr != 0) {
      io_routines::wrtmsg(702, "rduhbd",
                          {.I = {kor_file_linenum_get(fh)}, .S = {file_routines::get_filename(fh).view()}});
      break;
    }
    // The first atom always starts a residue, so that no atom is left
    // outside the residues whatever the first residue number is.
    if (!started || resno != prev_res) {
      started = true;
      ++seq.nres;
      prev_res = resno;
      if (!counting) {
        if (seq.nres > seq.maxres) capacity_exceeded("nres <= maxres", __LINE__);
        cd.resnum(seq.nres).assign(format_routines::fformat("(i4,a1)", {seq.nres, std::string_view(" ")}));
        int type = ar::istr2int(std::string_view(resnam, 3), libs);
        if (type == 0) {
          kor::fchar<25> n(std::string_view(resnam, 3));
          io_routines::wrtmsg(459, "rduhbd", {.S = {n.view()}});
          type = libs.iblktyp;
        }
        seq.irestyp(seq.nres) = type;
        cd.iatmr1(seq.nres) = cd.natm;
      }
    }
    if (!counting) {
      kor::fchar<4> a(std::string_view(atmnam, 4));
      left_justify(a);
      cd.atmnam(cd.natm).assign(a.view());
      cd.x(cd.natm) = x;
      cd.y(cd.natm) = y;
      cd.z(cd.natm) = z;
      cd.iresatm(cd.natm) = seq.nres;
    }
  }
  file_routines::closef(fh, ierr);
}

// ---- the reading command -----------------------------------------------------------

int count_atoms_in_chain(const model& mdl, int i) {
  const int first = mdl.cd.iatmr1(mdl.seq.iress1(i));
  const int last = ar::iatmr2(mdl.cd.iatmr1, mdl.seq.nres, mdl.cd.natm, mdl.seq.iress2(i));
  return last - first + 1;
}

void sequence_onechain(sequence& seq) {
  seq.nseg = 1;
  if (seq.maxseg < 1) alloc_routines::amaxsequence(seq);
  seq.iress1(1) = 1;
  seq.iress2(1) = seq.nres;
}

void read_model(const char* path, model& mdl, std::string_view file_format, const io_data& io, bool counting,
                libraries& libs, int& ierr) {
  ierr = 0;
  optvar_routines::optvar format;
  optvar_routines::read_optvar("PDB CHARMM UHBD", file_format, format, "FILE_FORMAT", false, false, ierr);
  if (ierr != 0) return;
  mdl.seq_id = -999.0f;
  mdl.obj_value = -999.0f;
  dstr_truncate(mdl.remark, 0);

  coordinates& cd = mdl.cd;
  sequence& seq = mdl.seq;
  auto defaults = [&] {
    for (int a = 1; a <= cd.natm; ++a) {
      cd.biso(a) = 0.0f;
      cd.occ(a) = 1.0f;
    }
  };
  if (optvar_routines::have_opt(format, "PDB")) {
    rdpdb(path, io, cd, seq, true, seq.resrng[0].view(), seq.resrng[1].view(), seq.chnrng[0].s[0],
          seq.chnrng[1].s[0], counting, libs, &mdl, ierr);
    if (ierr != 0 || counting) return;
  } else if (optvar_routines::have_opt(format, "CHARMM")) {
    rdchrm(path, mdl, io, counting, libs, ierr);
    if (ierr != 0 || counting) return;
    defaults();
  } else {
    rduhbd(path, cd, seq, counting, libs, ierr);
    if (ierr != 0 || counting) return;
    defaults();
    sequence_onechain(seq);
  }

  io_routines::wrtmsg(297, "read_model", {.I = {seq.nseg, seq.nres, cd.natm}});
  for (int i = 1; i <= seq.nseg; ++i) {
    if (seq.iress1(i) > 0 && seq.iress2(i) >= 1) {
      std::string from(cd.resnum(seq.iress1(i)));
      from += seq.segid(i);
      std::string to(cd.resnum(seq.iress2(i)));
      to += seq.segid(i);
      io_routines::wrtmsg(298, "read_model", {.I = {i, count_atoms_in_chain(mdl, i)}, .S = {from, to}});
    }
  }
  ar::relabel_duplicate_chain_ids(seq);
  ar::relabel_duplicate_resnums(mdl);
}

}  // namespace read_model_module
