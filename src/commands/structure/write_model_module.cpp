#include "commands/structure/write_model_module.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/kor_version.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/text/timer_routines.h"
#include "routines/topology/topology_routines.h"

namespace write_model_module {

namespace ar = atom_residue_routines;
using format_routines::put_e;
using format_routines::put_f;
using format_routines::put_i;

namespace {

// A line of at most 200 columns formed in fixed fields, written without its
// trailing blanks.
class record {
 public:
  record() { clear(); }
  void clear() { std::memset(s_, ' ', sizeof s_); }
  // Columns c..c+w-1 (1-based).
  char* at(int c) { return s_ + c - 1; }
  void text(int c, std::string_view t, int w) {
    const size_t n = std::min(t.size(), static_cast<size_t>(w));
    std::memcpy(at(c), t.data(), n);
  }
  void integer(int c, int w, long long v) { put_i(at(c), w, v); }
  void real(int c, int w, int d, float v) { put_f(at(c), w, d, v); }
  std::string_view view() const { return kor::trim_right(std::string_view(s_, sizeof s_)); }
  void write(kor_file* fh) const { file_routines::writelinef(fh, view()); }

 private:
  char s_[200];
};

// The atom's name left-adjusted in four columns.
kor::fchar<4> left_adjusted(std::string_view name) { return kor::fchar<4>(kor::trim_both(name)); }

// A hydrogen name that begins with 1, 2 or 3 (1HB): written from column 13.
bool numbered_hydrogen(const kor::fchar<4>& n) {
  return (n.s[0] == '1' || n.s[0] == '2' || n.s[0] == '3') && ar::is_hydrogen(n.view());
}

// Columns 13-16 of an atom line: the name whole, or a blank and its first
// three characters.
void name_columns(record& rec, const kor::fchar<4>& n, bool whole) {
  if (whole) {
    rec.text(13, n.view(), 4);
  } else {
    rec.text(14, n.view(), 3);
  }
}

int chain_of(const sequence& seq, int r) { return ar::chain_for_residue(seq, r); }

char chain_char(const sequence& seq, int c) { return c >= 1 ? seq.segid(c)[0] : ' '; }

// The residue name of residue r (its type's three-letter name).
std::string_view residue_name(const sequence& seq, int r, const libraries& libs) {
  return ar::int2str(seq.irestyp(r), libs);
}

bool hetatm(const sequence& seq, int r, const libraries& libs) { return ar::is_hetatm(seq.irestyp(r), libs); }

float capped_b(float b) { return b >= 999.99f ? 999.99f : b; }

// The element by the name: the first letter, the second for a name that
// begins with 1, 2 or 3; "X" for none.
std::string element_from_name(const kor::fchar<4>& name) {
  const char c = (name.s[0] == '1' || name.s[0] == '2' || name.s[0] == '3') ? name.s[1] : name.s[0];
  return c == ' ' ? std::string("X") : std::string(1, c);
}

// The element of atom i: as its coordinate file gave it; else from its atom
// type's mass when a model is given and the atom has a type with a mass;
// else from its name.
std::string element_symbol(const coordinates& cd, const model* mdl, int i, const kor::fchar<4>& name,
                           const libraries& libs) {
  if (cd.element.allocated() && i <= cd.element.ub(1)) {
    const std::string_view e = kor::trim_both(cd.element(i));
    if (!e.empty()) return std::string(e);
  }
  struct element {
    const char* symbol;
    float mass;
  };
  static const element kElements[] = {
      {"H", 1.008f},    {"LI", 6.94f},    {"C", 12.011f},   {"N", 14.007f},   {"O", 15.999f},   {"F", 18.998f},
      {"NA", 22.990f},  {"MG", 24.305f},  {"AL", 26.982f},  {"SI", 28.086f},  {"P", 30.974f},   {"S", 32.06f},
      {"CL", 35.45f},   {"K", 39.098f},   {"CA", 40.078f},  {"MN", 54.938f},  {"FE", 55.845f},  {"NI", 58.693f},
      {"CO", 58.933f},  {"CU", 63.546f},  {"ZN", 65.38f},   {"SE", 78.971f},  {"BR", 79.904f},  {"CD", 112.41f},
      {"I", 126.90f},   {"HG", 200.59f}};
  const int t = mdl ? mdl->iatttyp(i) : 0;
  if (t >= 1 && t <= libs.natmtyp && t <= libs.tpl.amrt.ub(1)) {
    const float m = libs.tpl.amrt(t);
    const element* best = nullptr;
    for (const element& e : kElements)
      if (std::fabs(e.mass - m) < 0.2f && (!best || std::fabs(e.mass - m) < std::fabs(best->mass - m))) best = &e;
    if (best) return best->symbol;
  }
  return element_from_name(name);
}

// The checks of the writers below: every value of the records fits its field
// (messages 3, 6, 203 and 816).
void check_pdb_fields(const coordinates& cd, const sequence& seq, const int* atoms, int natoms, int& ierr);
void check_mmcif_values(const coordinates& cd, const int* atoms, int natoms, int& ierr);
void check_grasp_fields(const model& mdl, const libraries& libs, int& ierr);
void check_charmm_fields(const model& mdl, int& ierr);
void check_uhbd_fields(const coordinates& cd, const float* charge, int& ierr);

// The records of each format, of values that its check passed (wrpdb, the
// writer of PDB records to the other callers, checks them itself).
void write_pdb_records(kor_file* fh, const coordinates& cd, const sequence& seq, const int* atoms, int natoms,
                       bool noter, const libraries& libs, const model* mdl, int& ierr);
void write_mmcif_records(kor_file* fh, const model& mdl, const int* atoms, int natoms, const libraries& libs,
                         int& ierr);
void write_grasp_records(kor_file* fh, const model& mdl, const libraries& libs, int& ierr);
void write_charmm_records(kor_file* fh, const model& mdl, const libraries& libs, int& ierr);
void write_uhbd_records(kor_file* fh, const coordinates& cd, const sequence& seq, const float* charge,
                        const libraries& libs, int& ierr);

}  // namespace

// ---- the command -----------------------------------------------------------------

void write_model(kor_file* fh, const model& mdl, const int* atoms, int natoms, std::string_view file_format,
                 bool noter, bool whole, const libraries& libs, int& ierr) {
  ierr = 0;
  ar::require_model(mdl, "write_model", ierr);
  if (ierr != 0) return;
  optvar_routines::optvar format;
  optvar_routines::read_optvar("PDB MMCIF GRASP CHARMM UHBD", file_format, format, "FILE_FORMAT", false, false,
                               ierr);
  if (ierr != 0) return;

  const int natm = mdl.cd.natm;
  std::vector<int> list;
  if (whole) {
    list.resize(static_cast<size_t>(natm));
    for (int i = 0; i < natm; ++i) list[static_cast<size_t>(i)] = i + 1;
  } else {
    const int n = std::max(natoms, 0);
    for (int k = 0; k < n; ++k) {
      if (atoms[k] < 1 || atoms[k] > natm) {
        io_routines::wrtmsg(596, "write_model", {.I = {atoms[k], natm}});
        ierr = 1;
        return;
      }
    }
    list.assign(atoms, atoms + n);
  }
  const int nlist = static_cast<int>(list.size());

  // The values of every format asked for are checked before anything is
  // written: a call that cannot write one of them writes none. The records
  // then follow unchecked (each check made once).
  if (optvar_routines::have_opt(format, "PDB")) check_pdb_fields(mdl.cd, mdl.seq, list.data(), nlist, ierr);
  if (ierr == 0 && optvar_routines::have_opt(format, "MMCIF")) check_mmcif_values(mdl.cd, list.data(), nlist, ierr);
  if (ierr == 0 && optvar_routines::have_opt(format, "GRASP")) check_grasp_fields(mdl, libs, ierr);
  if (ierr == 0 && optvar_routines::have_opt(format, "CHARMM")) check_charmm_fields(mdl, ierr);
  if (ierr == 0 && optvar_routines::have_opt(format, "UHBD")) check_uhbd_fields(mdl.cd, mdl.charge.data(), ierr);
  if (ierr != 0) return;

  if (optvar_routines::have_opt(format, "PDB")) {
    write_pdb_records(fh, mdl.cd, mdl.seq, list.data(), nlist, noter, libs, &mdl, ierr);
    if (ierr != 0) return;
  }
  if (optvar_routines::have_opt(format, "MMCIF")) {
    write_mmcif_records(fh, mdl, list.data(), nlist, libs, ierr);
    if (ierr != 0) return;
  }
  if (optvar_routines::have_opt(format, "GRASP")) {
    write_grasp_records(fh, mdl, libs, ierr);
    if (ierr != 0) return;
  }
  if (optvar_routines::have_opt(format, "CHARMM")) {
    write_charmm_records(fh, mdl, libs, ierr);
    if (ierr != 0) return;
  }
  if (optvar_routines::have_opt(format, "UHBD")) {
    write_uhbd_records(fh, mdl.cd, mdl.seq, mdl.charge.data(), libs, ierr);
    if (ierr != 0) return;
  }
  cio_routines::iserrorf(fh, ierr);
}

// ---- chain ends ------------------------------------------------------------------

int get_atm_chain_end(const sequence& seq, int c, const libraries& libs) {
  const int f = seq.iress1(c);
  int e = seq.iress2(c);
  if (e >= f && e >= 1 && ar::is_hetatm(seq.irestyp(e), libs)) {
    do {
      --e;
    } while (e >= 1 && e >= f && ar::is_hetatm(seq.irestyp(e), libs));
  }
  return e >= f ? e : -1;
}

void get_chain_ends(const sequence& seq, std::vector<int>& ends, const libraries& libs) {
  ends.assign(static_cast<size_t>(std::max(seq.nseg, 0)), -1);
  for (int c = 1; c <= seq.nseg; ++c) ends[static_cast<size_t>(c - 1)] = get_atm_chain_end(seq, c, libs);
}

void get_chain_ends_model(const model& mdl, std::vector<int>& ends, const libraries& libs) {
  const sequence& seq = mdl.seq;
  ends.assign(static_cast<size_t>(std::max(seq.nseg, 0)), -1);
  const bool bonds = mdl.mtop.nbnd >= 1;
  for (int c = 1; c <= seq.nseg; ++c) {
    const int f = seq.iress1(c), l = seq.iress2(c);
    int e;
    if (bonds && l > f) {
      e = topology_routines::get_connected_chain_end(mdl, f, l);
      if (e <= f) e = -1;
    } else {
      e = get_atm_chain_end(seq, c, libs);
    }
    ends[static_cast<size_t>(c - 1)] = e;
  }
}

bool end_of_connected_chain(const coordinates& cd, int c, int next, const std::vector<int>& ends) {
  if (c < 1 || c > static_cast<int>(ends.size())) return false;
  const int e = ends[static_cast<size_t>(c - 1)];
  return e != -1 && next != -1 && cd.iresatm(next) > e;
}

// ---- PDB ---------------------------------------------------------------------------

void pdbhead(kor::ftext text) {
  kor::fchar<24> version, when;
  get_kor_short_version(version);
  timer_routines::dattim(when);
  std::string h = "EXPDTA    THEORETICAL MODEL, KORVANEL ";
  h += version.trimmed();
  h += ' ';
  h += when.trimmed();
  text.assign(h);
}

void write_pdb_header(kor_file* fh, std::string_view header) {
  kor::fchar<24> version, when;
  get_kor_short_version(version);
  timer_routines::dattim(when);
  if (header.empty()) {
    char date[16] = "";
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm)) std::strftime(date, sizeof date, "%d-%b-%y", &tm);
    for (char* p = date; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    char line[96];
    std::snprintf(line, sizeof line, "HEADER    %-40s%s", "THEORETICAL MODEL", date);
    file_routines::writelinef(fh, line);
  } else {
    file_routines::writelinef(fh, header);
  }
  file_routines::writelinef(fh, "EXPDTA    THEORETICAL MODEL");
  file_routines::writelinef(fh, std::string("REMARK   6 KORVANEL ") + std::string(version.trimmed()) + " " +
                                    std::string(when.trimmed()));
}

void write_pdb_blk_residues(kor_file* fh, const coordinates& cd, const sequence& seq, const libraries& libs) {
  for (int r = 1; r <= seq.nres; ++r) {
    if (ar::int2chr(seq.irestyp(r), libs) != '.') continue;
    std::string line = "REMARK   6 KORVANEL BLK RESIDUE ";
    line += ar::rnumchn(cd.resnum, r, seq).trimmed();
    file_routines::writelinef(fh, line);
  }
}

namespace {

// Atoms whose names are written whole: every atom with a four-character
// name, and the atoms of its residue (the unbroken run of atoms with its
// residue index) whose names begin with the same character.
std::vector<char> mark_long_names(const coordinates& cd) {
  const int natm = cd.natm;
  std::vector<char> mark(static_cast<size_t>(natm) + 1, 0);
  for (int i = 1; i <= natm; ++i) {
    const std::string_view ni = cd.atmnam(i);
    if (ni[3] == ' ' || mark[static_cast<size_t>(i)]) continue;
    mark[static_cast<size_t>(i)] = 1;
    const int r = cd.iresatm(i);
    for (int j = i - 1; j >= 1 && cd.iresatm(j) == r; --j)
      if (cd.atmnam(j)[0] == ni[0]) mark[static_cast<size_t>(j)] = 1;
    for (int j = i + 1; j <= natm && cd.iresatm(j) == r; ++j)
      if (cd.atmnam(j)[0] == ni[0]) mark[static_cast<size_t>(j)] = 1;
  }
  return mark;
}

// The TER record after atom i of chain c: the serial after the atom's, the
// residue and the chain, as the format has it (nothing past column 27). A
// serial past 99999 leaves its columns blank rather than fill them with
// asterisks; no reader takes it back.
void ter_record(record& rec, kor_file* fh, const coordinates& cd, const sequence& seq, int i, int c,
                const libraries& libs) {
  const int r = cd.iresatm(i);
  rec.clear();
  rec.text(1, "TER   ", 6);
  if (i < 99999) rec.integer(7, 5, i + 1);
  rec.text(18, residue_name(seq, r, libs), 3);
  *rec.at(22) = chain_char(seq, c);
  rec.text(23, cd.resnum(r), 5);
  rec.write(fh);
}

}  // namespace

namespace {

// Whether v fits a fixed field of w columns with d decimals (put_f fills a
// field that cannot hold its value with asterisks).
bool fits_real(int w, int d, float v) {
  char f[32];
  put_f(f, w, d, v);
  return f[0] != '*';
}

// One value of a fixed-column record and its field: an integer (decimals
// below 0) or a real with its decimals.
struct fixed_field {
  const char* what;
  double value;
  int width, decimals;
};

// Whether every value of atom i fits its field of the format's records (and
// every real is a finite number); otherwise message 6 or 816 for the first
// that does not, under the writer's name, and ierr 1, so that the writer
// writes nothing (a field of asterisks would neither say what the value was
// nor read back).
bool fields_fit(std::string_view routine, std::string_view format, int i, std::string_view name,
                std::initializer_list<fixed_field> fields, int& ierr) {
  for (const fixed_field& f : fields) {
    char b[32];
    std::string value;
    if (f.decimals < 0) {
      put_i(b, f.width, static_cast<long long>(f.value));
      if (b[0] != '*') continue;
      value = std::to_string(static_cast<long long>(f.value));
    } else {
      const float v = static_cast<float>(f.value);
      if (std::isfinite(v) && fits_real(f.width, f.decimals, v)) continue;
      if (!std::isfinite(v)) {
        io_routines::wrtmsg(6, routine, {.S = {f.what, std::to_string(i) + " (" + std::string(kor::trim_both(name)) + ")"}});
        ierr = 1;
        return false;
      }
      value = format_routines::cformat_float("%.3f", v);
    }
    io_routines::wrtmsg(816, routine,
                        {.S = {f.what, std::to_string(i) + " (" + std::string(kor::trim_both(name)) + ")", value,
                               "the " + std::to_string(f.width) + " columns of its " + std::string(format) + " field"}});
    ierr = 1;
    return false;
  }
  return true;
}

// The decimals of an occupancy or B-factor field: d, or fewer when the value
// needs the columns (a dihedral angle of -179.50 kept in the B-factor column
// is written -179.5); -1 when not even a whole number fits.
int annotation_decimals(int w, int d, float v) {
  for (; d >= 0; --d)
    if (fits_real(w, d, v)) return d;
  return -1;
}

// Every value that the PDB records of the listed atoms put in a fixed
// field fits it; otherwise message 3 for the first that does not (a field
// of asterisks would neither say what the value was nor read back).
void check_pdb_fields(const coordinates& cd, const sequence& seq, const int* atoms, int natoms, int& ierr) {
  ierr = 0;
  for (int k = 0; k < natoms; ++k) {
    const int i = atoms[k];
    const int c = chain_of(seq, cd.iresatm(i));
    // The atom as a message names it, made only for one.
    auto atom = [&] { return std::to_string(i) + " (" + std::string(kor::trim_both(cd.atmnam(i))) + ")"; };
    auto refuse = [&](std::string_view what, const std::string& value, int w) {
      io_routines::wrtmsg(3, "wrpdb", {.S = {what, atom(), value, std::to_string(w)}});
      ierr = 1;
    };
    if (i > 99999) return refuse("serial number", std::to_string(i), 5);
    if (c > 99) return refuse("chain index", std::to_string(c), 2);
    const struct {
      const char* what;
      float v;
      int w;
      bool coordinate;
    } reals[] = {{"x coordinate", cd.x(i), 8, true}, {"y coordinate", cd.y(i), 8, true},
                 {"z coordinate", cd.z(i), 8, true}, {"occupancy", cd.occ(i), 6, false},
                 {"B-factor", capped_b(cd.biso(i)), 6, false}};
    for (const auto& r : reals) {
      if (!std::isfinite(r.v)) {
        io_routines::wrtmsg(6, "wrpdb", {.S = {r.what, atom()}});
        ierr = 1;
        return;
      }
      if (r.coordinate ? !fits_real(r.w, 3, r.v) : annotation_decimals(r.w, 2, r.v) < 0)
        return refuse(r.what, format_routines::cformat_float("%.3f", r.v), r.w);
    }
  }
}

void write_pdb_records(kor_file* fh, const coordinates& cd, const sequence& seq, const int* atoms, int natoms,
                       bool noter, const libraries& libs, const model* mdl, int& ierr) {
  ierr = 0;
  std::vector<int> ends;
  write_pdb_header(fh);
  cio_routines::iserrorf(fh, ierr);
  if (ierr != 0) return;

  record rec;
  if (mdl) {
    get_chain_ends_model(*mdl, ends, libs);
    if (algebra_routines::defined_r(mdl->obj_value)) {
      rec.clear();
      rec.text(1, "REMARK   6 KORVANEL OBJECTIVE FUNCTION:", 39);
      // Fewer decimals where the value needs the columns, and the exponent
      // form beyond them: the field is never asterisks and reads back.
      const float v = mdl->obj_value;
      const int d = annotation_decimals(15, 4, v);
      if (d >= 0)
        rec.real(40, 15, d, v);
      else
        put_e(rec.at(40), 15, 7, v);
      rec.write(fh);
    }
    if (mdl->seq_id >= 0.0f) {
      rec.clear();
      rec.text(1, "REMARK   6 KORVANEL BEST TEMPLATE % SEQ ID:", 43);
      rec.real(45, 7, 3, mdl->seq_id);
      rec.write(fh);
    }
    if (dstr_length(mdl->remark) > 0) {
      cio_routines::dstr_writetext(fh, mdl->remark);
      cio_routines::endlinef(fh);
    }
  } else {
    get_chain_ends(seq, ends, libs);
  }
  write_pdb_blk_residues(fh, cd, seq, libs);

  const std::vector<char> mark = mark_long_names(cd);
  bool after_ter = false;
  for (int k = 0; k < natoms; ++k) {
    const int i = atoms[k];
    const int r = cd.iresatm(i);
    const int c = chain_of(seq, r);
    const kor::fchar<4> name = left_adjusted(cd.atmnam(i));
    // A chain that follows another of the same identifier is kept apart by a
    // TER record even when the hetero residues at the other's end (its
    // waters) stand after the TER that ended its polymer: a reader starts a
    // new chain only at an ATOM record right after a TER.
    if (!noter && k > 0 && !after_ter) {
      const int before = atoms[k - 1];
      const int pc = chain_of(seq, cd.iresatm(before));
      if (pc >= 1 && c >= 1 && pc != c && chain_char(seq, pc) == chain_char(seq, c)) {
        if (pc <= static_cast<int>(ends.size())) ends[static_cast<size_t>(pc - 1)] = -1;
        ter_record(rec, fh, cd, seq, before, pc, libs);
      }
    }
    after_ter = false;
    rec.clear();
    rec.text(1, hetatm(seq, r, libs) ? "HETATM" : "ATOM  ", 6);
    rec.integer(7, 5, i);
    // A two-letter element's name starts in column 13, as the format has it
    // (a calcium CA apart from a C-alpha CA).
    const std::string element = element_symbol(cd, mdl, i, name, libs);
    name_columns(rec, name, mark[static_cast<size_t>(i)] || numbered_hydrogen(name) || element.size() == 2);
    rec.text(18, residue_name(seq, r, libs), 3);
    *rec.at(22) = chain_char(seq, c);
    rec.text(23, cd.resnum(r), 5);
    rec.real(31, 8, 3, cd.x(i));
    rec.real(39, 8, 3, cd.y(i));
    rec.real(47, 8, 3, cd.z(i));
    rec.real(55, 6, annotation_decimals(6, 2, cd.occ(i)), cd.occ(i));
    rec.real(61, 6, annotation_decimals(6, 2, capped_b(cd.biso(i))), capped_b(cd.biso(i)));
    rec.integer(73, 2, c);
    rec.text(75, "SG", 2);
    // Columns 77-78 hold the element, right-justified, as PDB readers expect
    // there (a record number in columns 77-80 reads as a wrong element and
    // charge).
    rec.text(79 - static_cast<int>(element.size()), element, 2);
    rec.write(fh);
    if (noter) continue;
    const int next = k + 1 < natoms ? atoms[k + 1] : -1;
    if (end_of_connected_chain(cd, c, next, ends)) {
      ends[static_cast<size_t>(c - 1)] = -1;
      ter_record(rec, fh, cd, seq, i, c, libs);
      after_ter = true;
    }
  }
  file_routines::writelinef(fh, "END");
  io_routines::wrtmsg(568, "wrpdb", {.I = {seq.nres, cd.natm, natoms}});
}

}  // namespace

void wrpdb(kor_file* fh, const coordinates& cd, const sequence& seq, const int* atoms, int natoms, bool noter,
           const libraries& libs, const model* mdl, int& ierr) {
  // Nothing is written when a value does not fit its field.
  check_pdb_fields(cd, seq, atoms, natoms, ierr);
  if (ierr != 0) return;
  write_pdb_records(fh, cd, seq, atoms, natoms, noter, libs, mdl, ierr);
}

void wrpdb_whole(kor_file* fh, const coordinates& cd, const sequence& seq, const libraries& libs, int& ierr) {
  std::vector<int> list(static_cast<size_t>(std::max(cd.natm, 0)));
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<int>(i) + 1;
  wrpdb(fh, cd, seq, list.data(), static_cast<int>(list.size()), false, libs, nullptr, ierr);
}

void wrpdb3(const char* in, const char* out, const float rotation[9], const float translation[3], int& ierr) {
  ierr = 0;
  if (file_routines::same_file(in, out)) {
    io_routines::wrtmsg(983, "wrpdb3", {.S = {in}});
    ierr = 1;
    return;
  }
  kor_file* fh = nullptr;
  file_routines::openf_c(fh, in, "r", ierr);
  if (ierr != 0) return;
  std::vector<kor::fchar<80>> lines;
  lines.reserve(1000);
  std::vector<float> px, py, pz;  // the points of the atom lines, in order
  kor::fchar<80> line;
  for (;;) {
    bool eof = false;
    cio_routines::readlinef(fh, line, true, eof, ierr);
    if (ierr != 0 || eof) break;
    const std::string_view v = line.view();
    if (v.substr(0, 6) == "ATOM  " || v.substr(0, 6) == "HETATM") {
      float x = 0, y = 0, z = 0;
      int st = 0;
      format_routines::fread_record("(30x,3f8.3)", v, {&x, &y, &z}, st);
      if (st != 0) {
        // An atom that cannot be moved would stand unmoved among moved ones.
        io_routines::wrtmsg(702, "wrpdb3",
                            {.I = {kor_file_linenum_get(fh)}, .S = {file_routines::get_filename(fh).view()}});
        ierr = 1;
        break;
      }
      px.push_back(x);
      py.push_back(y);
      pz.push_back(z);
    }
    lines.push_back(line);
  }
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  const int n = static_cast<int>(px.size());
  if (n > 0) algebra_routines::trnsf1(px.data(), py.data(), pz.data(), n, rotation, translation);

  file_routines::output_file copy;
  file_routines::openf_replace(copy, out, ierr);
  if (ierr != 0) return;
  // The input's own HEADER record (its first) heads the copy.
  size_t header = lines.size();
  for (size_t i = 0; i < lines.size() && header == lines.size(); ++i)
    if (lines[i].view().substr(0, 6) == "HEADER") header = i;
  write_pdb_header(copy, header < lines.size() ? kor::trim_right(lines[header].view()) : std::string_view());
  int k = 0;
  std::string s;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == header) continue;
    const std::string_view v = lines[i].view();
    if (v.substr(0, 6) == "ATOM  " || v.substr(0, 6) == "HETATM") {
      const std::string_view t = kor::trim_right(v);
      s.assign(t.substr(0, std::min<size_t>(t.size(), 30)));
      s.resize(30, ' ');
      s += format_routines::cformat_float("%8.3f", px[static_cast<size_t>(k)]);
      s += format_routines::cformat_float("%8.3f", py[static_cast<size_t>(k)]);
      s += format_routines::cformat_float("%8.3f", pz[static_cast<size_t>(k)]);
      ++k;
      if (t.size() >= 55) s += t.substr(54);
      file_routines::writelinef(copy, s);
    } else {
      file_routines::writelinef(copy, kor::trim_right(v));
    }
  }
  file_routines::closef_replace(copy, out, ierr);
}

// ---- mmCIF -------------------------------------------------------------------------

namespace {

// A CIF value: as it is when it needs no quotes, in single or double quotes
// otherwise; "." for an empty one.
std::string cif_value(std::string_view v) {
  v = kor::trim_both(v);
  if (v.empty()) return ".";
  const bool plain = v.find_first_of(" \t'\"") == std::string_view::npos &&
                     std::string_view("_#$[];").find(v[0]) == std::string_view::npos && v != "." && v != "?";
  if (plain) return std::string(v);
  const char q = v.find('\'') == std::string_view::npos ? '\'' : '"';
  return std::string(1, q) + std::string(v) + q;
}

}  // namespace

namespace {

// The label of chain c (1-based): A, B, ..., Z, AA, AB, ...; labels are
// unique whatever the chains' own identifiers.
std::string chain_label(int c) {
  std::string l;
  for (int k = std::max(c, 1); k > 0; k = (k - 1) / 26) l.insert(l.begin(), static_cast<char>('A' + (k - 1) % 26));
  return l;
}

}  // namespace

namespace {

// Every value of the listed atoms' mmCIF records is a finite number;
// otherwise message 6 for the first that is not (the separated fields take
// any other value whole).
void check_mmcif_values(const coordinates& cd, const int* atoms, int natoms, int& ierr) {
  ierr = 0;
  for (int k = 0; k < natoms; ++k) {
    const int i = atoms[k];
    const struct {
      const char* what;
      float v;
    } values[] = {{"x coordinate", cd.x(i)}, {"y coordinate", cd.y(i)}, {"z coordinate", cd.z(i)},
                  {"occupancy", cd.occ(i)}, {"B-factor", cd.biso(i)}};
    for (const auto& v : values) {
      if (std::isfinite(v.v)) continue;
      const std::string atom = std::to_string(i) + " (" + std::string(kor::trim_both(cd.atmnam(i))) + ")";
      io_routines::wrtmsg(6, "wrmmcif", {.S = {v.what, atom}});
      ierr = 1;
      return;
    }
  }
}

void write_mmcif_records(kor_file* fh, const model& mdl, const int* atoms, int natoms, const libraries& libs,
                         int& ierr) {
  ierr = 0;
  const coordinates& cd = mdl.cd;
  const sequence& seq = mdl.seq;
  kor::fchar<24> version, when;
  get_kor_short_version(version);
  timer_routines::dattim(when);
  // The items PDBx makes mandatory: the entry, its method (a theoretical
  // model; the program and the time in the title), the entities and chains,
  // the polymer residues (which readers such as DSSP build the chains from)
  // and the author's chain, residue and atom names beside the label ones.
  file_routines::writelinef(fh, "data_model");
  file_routines::writelinef(fh, "_entry.id model");
  file_routines::writelinef(fh, "_exptl.entry_id model");
  file_routines::writelinef(fh, "_exptl.method 'THEORETICAL MODEL'");
  file_routines::writelinef(fh, "_struct.entry_id model");
  std::string title = "_struct.title 'model, KORVANEL Version ";
  title += version.trimmed();
  title += ' ';
  title += when.trimmed();
  title += '\'';
  file_routines::writelinef(fh, title);
  cio_routines::iserrorf(fh, ierr);
  if (ierr != 0) return;

  // Each row: the values separated by one blank.
  std::string row;
  auto field = [&](std::string_view v) {
    if (!row.empty()) row += ' ';
    row += v;
  };
  char num[32];
  auto integer = [&](long long v) {
    const int n = std::snprintf(num, sizeof num, "%lld", v);
    field(std::string_view(num, static_cast<size_t>(n)));
  };
  auto loop = [&](std::string_view category, std::initializer_list<const char*> items) {
    file_routines::writelinef(fh, "#");
    file_routines::writelinef(fh, "loop_");
    for (const char* item : items) file_routines::writelinef(fh, std::string(category) + "." + item);
  };
  auto residue_number = [&](int r) {
    const std::string_view n = kor::trim_both(cd.resnum(r).substr(0, 4));
    return n.empty() ? std::string("?") : cif_value(n);
  };
  auto insertion = [&](int r) {
    const std::string_view n = cd.resnum(r);
    return n[4] == ' ' ? std::string("?") : cif_value(n.substr(4, 1));
  };
  // The chain's own identifier, or its label when it has none.
  auto author_chain = [&](int c) {
    const char ch = chain_char(seq, c);
    return ch != ' ' ? std::string(1, ch) : chain_label(c);
  };

  // The chains that hold atoms of the list, and whether each is a polymer
  // (has ATOM residues).
  std::vector<char> used(static_cast<size_t>(std::max(seq.nseg, 1)) + 1, 0), polymer(used.size(), 0);
  for (int k = 0; k < natoms; ++k) {
    const int r = cd.iresatm(atoms[k]);
    const int c = std::max(chain_of(seq, r), 1);
    if (static_cast<size_t>(c) >= used.size()) continue;
    used[static_cast<size_t>(c)] = 1;
    if (!hetatm(seq, r, libs)) polymer[static_cast<size_t>(c)] = 1;
  }
  // The residue names (with their kind) and the elements the rows use, each
  // once, sorted.
  std::vector<std::string> comps, elements;
  for (int k = 0; k < natoms; ++k) {
    const int i = atoms[k];
    const int r = cd.iresatm(i);
    const std::string comp = cif_value(residue_name(seq, r, libs));
    const char* kind = hetatm(seq, r, libs) ? "non-polymer" : comp == "GLY" ? "'peptide linking'" : "'L-peptide linking'";
    comps.push_back(comp + " " + kind);
    elements.push_back(element_symbol(cd, &mdl, i, left_adjusted(cd.atmnam(i)), libs));
  }
  for (auto* v : {&comps, &elements}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  loop("_chem_comp", {"id", "type"});
  for (const std::string& c : comps) file_routines::writelinef(fh, c);
  loop("_atom_type", {"symbol"});
  for (const std::string& e : elements) file_routines::writelinef(fh, e);
  loop("_entity", {"id", "type"});
  for (size_t c = 1; c < used.size(); ++c)
    if (used[c]) {
      row.clear();
      integer(static_cast<long long>(c));
      field(polymer[c] ? "polymer" : "non-polymer");
      file_routines::writelinef(fh, row);
    }
  loop("_struct_asym", {"id", "entity_id"});
  for (size_t c = 1; c < used.size(); ++c)
    if (used[c]) {
      row.clear();
      field(chain_label(static_cast<int>(c)));
      integer(static_cast<long long>(c));
      file_routines::writelinef(fh, row);
    }
  loop("_pdbx_poly_seq_scheme", {"asym_id", "entity_id", "seq_id", "mon_id", "ndb_seq_num", "pdb_seq_num",
                                 "auth_seq_num", "pdb_mon_id", "auth_mon_id", "pdb_strand_id", "pdb_ins_code",
                                 "hetero"});
  for (int c = 1; c <= seq.nseg; ++c) {
    if (static_cast<size_t>(c) >= used.size() || !used[static_cast<size_t>(c)]) continue;
    for (int r = seq.iress1(c); r <= seq.iress2(c); ++r) {
      if (hetatm(seq, r, libs)) continue;
      const std::string comp = cif_value(residue_name(seq, r, libs));
      const int n = r - seq.iress1(c) + 1;
      row.clear();
      field(chain_label(c));
      integer(c);
      integer(n);
      field(comp);
      integer(n);
      field(residue_number(r));
      field(residue_number(r));
      field(comp);
      field(comp);
      field(author_chain(c));
      field(cd.resnum(r)[4] == ' ' ? std::string(".") : insertion(r));
      field("n");
      file_routines::writelinef(fh, row);
    }
  }

  loop("_atom_site", {"group_PDB", "id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id",
                      "label_asym_id", "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y",
                      "Cartn_z", "occupancy", "B_iso_or_equiv", "auth_seq_id", "auth_comp_id", "auth_asym_id",
                      "auth_atom_id", "pdbx_PDB_model_num"});
  for (int k = 0; k < natoms; ++k) {
    const int i = atoms[k];
    const int r = cd.iresatm(i);
    const int c = std::max(chain_of(seq, r), 1);
    const kor::fchar<4> name = left_adjusted(cd.atmnam(i));
    const bool het = hetatm(seq, r, libs);
    const std::string comp = cif_value(residue_name(seq, r, libs));
    const std::string atom = cif_value(name.view());
    row.clear();
    field(het ? "HETATM" : "ATOM");
    integer(i);
    field(element_symbol(cd, &mdl, i, name, libs));
    field(atom);
    field(".");
    field(comp);
    field(chain_label(c));
    integer(c);
    // Polymer residues are numbered in their chain from 1; others have none.
    if (het || c > seq.nseg) field(".");
    else integer(r - seq.iress1(c) + 1);
    field(insertion(r));
    field(format_routines::cformat_float("%.3f", cd.x(i)));
    field(format_routines::cformat_float("%.3f", cd.y(i)));
    field(format_routines::cformat_float("%.3f", cd.z(i)));
    field(format_routines::cformat_float("%.2f", cd.occ(i)));
    field(format_routines::cformat_float("%.2f", capped_b(cd.biso(i))));
    field(residue_number(r));
    field(comp);
    field(author_chain(c));
    field(atom);
    field("1");
    file_routines::writelinef(fh, row);
  }
  file_routines::writelinef(fh, "#");
  io_routines::wrtmsg(568, "wrmmcif", {.I = {seq.nres, cd.natm, natoms}});
}

}  // namespace

// ---- GRASP -------------------------------------------------------------------------

float totchrg(const float* charge, int n) {
  float s = 0.0f;
  for (int i = 0; i < n; ++i) s += charge[i];
  return s;
}

namespace {

// Every atom of the GRASP records has an atom type and values that fit
// their fields; otherwise message 203, 6 or 816 for the first that does not.
void check_grasp_fields(const model& mdl, const libraries& libs, int& ierr) {
  ierr = 0;
  const coordinates& cd = mdl.cd;
  const int sub = libs.tpl.submodel;
  for (int i = 1; i <= cd.natm; ++i) {
    const int t = mdl.iatttyp(i);
    if (t < 1 || t > libs.natmtyp) {
      io_routines::wrtmsg(203, "wrgrasp", {.I = {i, t}});
      ierr = 1;
      return;
    }
    if (!fields_fit("wrgrasp", "GRASP", i, cd.atmnam(i),
                    {{"serial number", double(i), 5, -1},
                     {"x coordinate", cd.x(i), 8, 3},
                     {"y coordinate", cd.y(i), 8, 3},
                     {"z coordinate", cd.z(i), 8, 3},
                     {"radius", libs.vdwcnt(t, sub), 6, 2},
                     {"charge", mdl.charge(i), 7, 3}},
                    ierr))
      return;
  }
}

void write_grasp_records(kor_file* fh, const model& mdl, const libraries& libs, int& ierr) {
  ierr = 0;
  const coordinates& cd = mdl.cd;
  const sequence& seq = mdl.seq;
  const int sub = libs.tpl.submodel;
  file_routines::writelinef(fh, "GRASP PDB FILE");
  cio_routines::iserrorf(fh, ierr);
  if (ierr != 0) return;
  file_routines::writelinef(fh, "FORMAT NUMBER= 1");
  char head[200];
  pdbhead(head);
  file_routines::writelinef(fh, kor::trim_right(std::string_view(head, 200)));

  std::vector<int> ends;
  get_chain_ends_model(mdl, ends, libs);
  record rec;
  for (int i = 1; i <= cd.natm; ++i) {
    const int r = cd.iresatm(i);
    const int c = chain_of(seq, r);
    const kor::fchar<4> name = left_adjusted(cd.atmnam(i));
    rec.clear();
    rec.text(1, hetatm(seq, r, libs) ? "HETATM" : "ATOM  ", 6);
    rec.integer(7, 5, i);
    // Four-character names are kept whole.
    name_columns(rec, name, name.s[3] != ' ' || numbered_hydrogen(name));
    rec.text(18, residue_name(seq, r, libs), 3);
    *rec.at(22) = chain_char(seq, c);
    rec.text(23, cd.resnum(r), 5);
    rec.real(31, 8, 3, cd.x(i));
    rec.real(39, 8, 3, cd.y(i));
    rec.real(47, 8, 3, cd.z(i));
    rec.real(55, 6, 2, libs.vdwcnt(mdl.iatttyp(i), sub));
    rec.real(61, 7, 3, mdl.charge(i));
    rec.write(fh);
    const int next = i < cd.natm ? i + 1 : -1;
    if (end_of_connected_chain(cd, c, next, ends)) {
      ends[static_cast<size_t>(c - 1)] = -1;
      ter_record(rec, fh, cd, seq, i, c, libs);
    }
  }
  file_routines::writelinef(fh, "END");
  io_routines::wrtmsg(566, "wrgrasp", {.I = {seq.nres, cd.natm}, .R = {totchrg(mdl.charge.data(), cd.natm)}});
}

}  // namespace

// ---- CHARMM and UHBD ----------------------------------------------------------------

namespace {

// Every value of the CHARMM records fits its field; otherwise message 6 or
// 816 for the first that does not.
void check_charmm_fields(const model& mdl, int& ierr) {
  ierr = 0;
  const coordinates& cd = mdl.cd;
  const sequence& seq = mdl.seq;
  for (int i = 1; i <= cd.natm; ++i) {
    const int r = cd.iresatm(i);
    if (!fields_fit("wrchrm", "CHARMM", i, cd.atmnam(i),
                    {{"serial number", double(i), 5, -1},
                     {"residue number", double(r), 5, -1},
                     {"x coordinate", cd.x(i), 10, 5},
                     {"y coordinate", cd.y(i), 10, 5},
                     {"z coordinate", cd.z(i), 10, 5},
                     {"chain index", double(chain_of(seq, r)), 2, -1},
                     {"charge", mdl.charge(i), 10, 5}},
                    ierr))
      return;
  }
}

// Every value of the UHBD records fits its field; otherwise message 6 or
// 816 for the first that does not.
void check_uhbd_fields(const coordinates& cd, const float* charge, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= cd.natm; ++i)
    if (!fields_fit("wruhbd", "UHBD", i, cd.atmnam(i),
                    {{"residue number", double(cd.iresatm(i)), 4, -1},
                     {"x coordinate", cd.x(i), 8, 3},
                     {"y coordinate", cd.y(i), 8, 3},
                     {"z coordinate", cd.z(i), 8, 3},
                     {"charge", charge[i - 1], 8, 3}},
                    ierr))
      return;
}

void write_charmm_records(kor_file* fh, const model& mdl, const libraries& libs, int& ierr) {
  ierr = 0;
  const coordinates& cd = mdl.cd;
  const sequence& seq = mdl.seq;
  kor::fchar<200> when;
  timer_routines::dattim(when);
  file_routines::writelinef(fh, std::string("* Produced by KORVANEL: ") + std::string(kor::trim_both(when.view())));
  cio_routines::iserrorf(fh, ierr);
  if (ierr != 0) return;
  file_routines::writelinef(fh, "*");
  file_routines::writelinef(fh, format_routines::cformat_int("%5d", cd.natm));
  for (int i = 1; i <= cd.natm; ++i) {
    const int r = cd.iresatm(i);
    const kor::fchar<4> name = left_adjusted(cd.atmnam(i));
    const kor::fchar<4> resid = kor::fchar<4>(kor::trim_both(cd.resnum(r).substr(1, 4)));
    std::string line = format_routines::fformat(
        "(I5,I5,1X,A4,1X,A4,3F10.5,1X,I2,A2,1X,A4,F10.5)",
        {i, r, ar::int2crm(seq.irestyp(r), libs), name.view(), cd.x(i), cd.y(i), cd.z(i), chain_of(seq, r),
         std::string_view("SG"), resid.view(), mdl.charge(i)});
    file_routines::writelinef(fh, kor::trim_right(std::string_view(line).substr(0, std::min<size_t>(line.size(), 200))));
  }
  io_routines::wrtmsg(566, "wrchrm", {.I = {seq.nres, cd.natm}, .R = {totchrg(mdl.charge.data(), cd.natm)}});
}

void write_uhbd_records(kor_file* fh, const coordinates& cd, const sequence& seq, const float* charge,
                        const libraries& libs, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= cd.natm; ++i) {
    const int r = cd.iresatm(i);
    std::string line =
        format_routines::fformat("('ATOM  ',I4,1X,A3,1X,A4,2X,4F8.3)",
                                 {r, ar::int2str(seq.irestyp(r), libs), cd.atmnam(i), cd.x(i), cd.y(i), cd.z(i),
                                  charge[i - 1]});
    file_routines::writelinef(fh, kor::trim_right(std::string_view(line).substr(0, std::min<size_t>(line.size(), 200))));
    cio_routines::iserrorf(fh, ierr);
    if (ierr != 0) return;
  }
  io_routines::wrtmsg(567, "wruhbd", {.I = {seq.nres, cd.natm}, .R = {totchrg(charge, cd.natm)}});
}

}  // namespace

}  // namespace write_model_module
