// The restraint file reader.
#include "commands/restraints/read_restraints_module.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "commands/objective/define_symmetry_module.h"
#include "commands/restraints/spline_restraints_module.h"
#include "exported/dstr.h"
#include "exported/user_feature_registry.h"
#include "exported/user_form_registry.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/records/check_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/text/token_routines.h"

namespace read_restraints_module {

using io_routines::wrtmsg;
using memory_pseudo_atoms::pseudo_atoms;
using memory_restraints::restraints;
using memory_rigid_body::rigid_body;
using memory_symmetry::symmetry;
using token_routines::dstr_token_float;
using token_routines::dstr_token_int;

namespace {

// The number of tokens of the line from the 0-based position on.
int tokens_left(const GString* line, int pos) {
  if (pos < 0) return 0;
  const char* s = line->str;
  const size_t n = line->len;
  int count = 0;
  size_t i = static_cast<size_t>(pos);
  while (i < n) {
    while (i < n && s[i] == ' ') ++i;
    if (i >= n) break;
    ++count;
    while (i < n && s[i] != ' ') ++i;
  }
  return count;
}

// The model's records as they were before the file, so that a failed file
// leaves them so.
struct saved_state {
  int ncsr, ntcsr, natmcsr, nprmcsr, nselcsr, nexcl, narrays;
  int npsd, nindpsd;
  int natmsym, nsegsym;
  rigid_body* rigid;
};

saved_state save(const restraints& rsr, const pseudo_atoms& psd, const symmetry& sym, rigid_body* rigid) {
  return {rsr.ncsr, rsr.ntcsr, rsr.natmcsr, rsr.nprmcsr, rsr.nselcsr, rsr.nexcl, rsr.narrays, psd.npsd,
          psd.nindpsd, sym.natmsym, sym.nsegsym, rigid};
}

void restore(const saved_state& s, restraints& rsr, pseudo_atoms& psd, symmetry& sym, rigid_body*& rigid) {
  rsr.ncsr = s.ncsr;
  rsr.ntcsr = s.ntcsr;
  rsr.natmcsr = s.natmcsr;
  rsr.nprmcsr = s.nprmcsr;
  rsr.nselcsr = s.nselcsr;
  rsr.nexcl = s.nexcl;
  rsr.narrays = s.narrays;
  psd.npsd = s.npsd;
  psd.nindpsd = s.nindpsd;
  sym.natmsym = s.natmsym;
  sym.nsegsym = s.nsegsym;
  // The bodies of the file were put at the head of the list.
  while (rigid && rigid != s.rigid) {
    rigid_body* b = rigid;
    rigid = b->next;
    if (rigid) rigid->prev = nullptr;
    b->next = nullptr;
    memory_rigid_body::dealloc_rigid_body(b);
  }
}

// The ranges of the codes of the front end's own features and forms: from
// 50 to 49 plus the number registered.
void user_ranges(int& ufeat1, int& ufeat2, int& uform1, int& uform2) {
  user_feature_range(ufeat1, ufeat2);
  user_form_range(uform1, uform2);
}

// One file being read.
struct file_reader {
  // Settings.
  restraints& rsr;
  pseudo_atoms& psd;
  rigid_body*& rigid;
  symmetry& sym;
  int nform, nfeat, ngroup, natm;
  bool count_only;
  int& maxresf;
  int ufeat1 = 50, ufeat2 = 49, uform1 = 50, uform2 = 49;

  file_reader(restraints& r, pseudo_atoms& p, rigid_body*& b, symmetry& s, int nform_, int nfeat_, int ngroup_,
              int natm_, bool count, int& maxf)
      : rsr(r), psd(p), rigid(b), sym(s), nform(nform_), nfeat(nfeat_), ngroup(ngroup_), natm(natm_),
        count_only(count), maxresf(maxf) {}

  // State.
  GString* line = nullptr;
  kor_file* fh = nullptr;
  rigid_body* last_body = nullptr;  // the last rigid body of the file
  int narrays0 = 0;   // parameter arrays before the file
  int lineno = 0;
  // Where the records of the file came from, for the checks at its end.
  std::vector<int> rsr_line, pair_line, psd_line, seg_line;
  // Work storage of one line.
  std::vector<int32_t> head, atoms, atoms2;
  std::vector<float> params;

  // The atom number bound of restraints, pairs and symmetry: the real atoms
  // and the pseudo atoms after the file.
  int all_atoms() const { return natm + psd.npsd; }

  bool bad_atom(int a, int hi, std::string_view what, int& ierr) {
    if (a >= 1 && a <= hi) return false;
    wrtmsg(855, "rdcsr2", {.I = {a, hi}, .S = {what}});
    ierr = 1;
    return true;
  }

  bool too_few(int64_t need, int pos, int& ierr) {
    const int have = tokens_left(line, pos);
    if (need >= 0 && have >= need) return false;
    wrtmsg(857, "rdcsr2", {.I = {static_cast<int>(std::min<int64_t>(need, INT_MAX)), have}});
    ierr = 1;
    return true;
  }

  void read_restraint(int pos, int& ierr);
  void read_parameter_array(int& ierr);
  void read_excluded_pair(int pos, int& ierr);
  void read_pseudo_atom(int pos, int& ierr);
  void read_symmetry(int pos, int& ierr);
  void read_rigid(int& ierr);
  void check_bounds(int r0, int e0, int p0, int& ierr, int& bad_line, std::string_view& kind);
  void own_pseudo_atoms(int r0, int e0, int p0);
};

void file_reader::read_restraint(int pos, int& ierr) {
  ierr = 0;
  const int start = pos;
  int seven[7];
  token_routines::dstr_tokens_int(line, seven, 7, pos, ierr);
  if (ierr) return;
  const int f = seven[0], m = seven[4], n = seven[5];
  int k = seven[6];
  // The features of the line's header: one for the forms before the
  // binormal (and for the codes below 1, which the check refuses), the
  // binormal's two (or its first, repeated below), word 7's for the spline
  // and the user forms.
  constexpr int binormal = code(restraint_routines::builtin_form::multi_binormal);
  if (f < binormal) k = 1;
  else if (f == binormal) k = k == 2 ? 2 : 1;
  else if (k == 0) k = 1;
  if (k < 1 || m < 0 || n < 0) {
    wrtmsg(858, "read_restraint", {.I = {k < 1 ? k : m < 0 ? m : n}, .S = {"restraint"}});
    ierr = 1;
    return;
  }
  // Every further feature takes three header numbers from the line, each
  // value at least two characters with its blank: a cheap bound first, the
  // exact count of the values only when reading them.
  const int64_t rest = pos < 0 ? 0 : (int64_t(line->len) - pos + 1) / 2;
  if (count_only ? 3 * (int64_t(k) - 1) > rest && too_few(3 * (int64_t(k) - 1), pos, ierr)
                 : too_few(3 * (int64_t(k) - 1) + m + n, pos, ierr))
    return;
  const int len = 7 + 3 * (k - 1);
  maxresf = std::max(maxresf, k);
  if (count_only) {
    rsr.ncsr += 1;
    rsr.ntcsr += len;
    return;
  }
  const int irsr = rsr.ncsr + 1;
  head.resize(static_cast<size_t>(len + 3));
  pos = start;
  token_routines::dstr_tokens_int(line, head.data(), len, pos, ierr);
  if (ierr) return;
  atoms.resize(static_cast<size_t>(m));
  token_routines::dstr_tokens_int(line, atoms.data(), m, pos, ierr);
  if (ierr) return;
  params.resize(static_cast<size_t>(n > 0 ? n : 1));
  token_routines::dstr_tokens_float(line, params.data(), n, pos, ierr);
  if (ierr) return;
  int hlen = len;
  if (f == binormal && k == 1) {
    k = 2;
    hlen = 10;
    head[7] = head[1];
    head[8] = head[2];
    head[9] = 4;
  }
  head[6] = k;
  // The atoms of the further features must leave feature 1 its share.
  {
    int64_t rest = m;
    for (int j = 2; j <= k; ++j) {
      const int c = head[static_cast<size_t>(3 * j + 3)];
      if (c < 0) rest = -1;
      rest -= c;
    }
    if (rest < 0) {
      wrtmsg(859, "read_restraint", {.I = {irsr, m}});
      ierr = 1;
      return;
    }
  }
  const float* values = params.data();
  if (f == code(restraint_routines::builtin_form::spline) && n == 1) {
    // The number of an array of this file, truncated toward zero.
    const float x = params[0];
    const int a = x > -1.0e9f && x < 1.0e9f ? static_cast<int>(x) + narrays0 : 0;
    if (a < 1 || a > rsr.narrays) {
      wrtmsg(673, "read_restraint", {.I = {a, rsr.narrays}});
      ierr = 1;
      return;
    }
    params[0] = static_cast<float>(a);
    const auto& v = rsr.arrays(a);
    values = v.data.data();
    check_routines::chk_rsr_type(head.data(), hlen, values, v.n, nform, nfeat, ngroup, irsr, ufeat1, ufeat2, uform1,
                                 uform2, "read_restraint", true, ierr);
  } else {
    check_routines::chk_rsr_type(head.data(), hlen, params.data(), n, nform, nfeat, ngroup, irsr, ufeat1, ufeat2,
                                 uform1, uform2, "read_restraint", false, ierr);
  }
  if (ierr) return;
  spline_restraints_module::chk_spline_grid(head.data(), values, irsr, "read_restraint", ierr);
  if (ierr) return;
  // The upper bound (real and pseudo atoms) is checked once the whole file
  // is read, since the file's pseudo atoms may follow its restraints.
  check_routines::chk_rsr_indatm(atoms.data(), INT_MAX, 1, m, irsr, "read_restraint", ierr);
  if (ierr) return;
  // Complete: store it. A spline with its values gets room for the values
  // derived from them.
  const int d = n != 1 ? check_routines::get_spline_space_deriv(head.data()) : 0;
  const int h = rsr.ntcsr + 1;
  rsr.ncsr += 1;
  rsr.ntcsr += hlen;
  check_routines::chk_rsr_space(rsr, 1, n + d, m);
  std::copy(head.begin(), head.begin() + hlen, rsr.itcsr.data() + (h - 1));
  std::copy(atoms.begin(), atoms.end(), rsr.indatm.data() + rsr.natmcsr);
  float* p = rsr.pcsr.data() + rsr.nprmcsr;
  std::copy(params.begin(), params.begin() + n, p);
  std::fill(p + n, p + n + d, 0.0f);
  rsr.ispec(irsr) = h;
  rsr.ipcsr(irsr) = rsr.nprmcsr + 1;
  rsr.iatm(irsr) = rsr.natmcsr + 1;
  rsr.nprmcsr += n + d;
  rsr.natmcsr += m;
  // The file gives a spline's values only (the reader's check wants exactly
  // those): its derived values are computed here, with or without the
  // version line, so that it is stored as a spline made in memory is.
  if (d > 0) spline_restraints_module::tospl(p, n + d, rsr.itcsr.data() + (h - 1), hlen);
  rsr_line.push_back(lineno);
}

void file_reader::read_parameter_array(int& ierr) {
  ierr = 0;
  if (count_only) {
    rsr.narrays += 1;
    return;
  }
  int pos = line->len > 2 ? 2 : -1;
  const int n = tokens_left(line, pos);
  params.resize(static_cast<size_t>(n > 0 ? n : 1));
  token_routines::dstr_tokens_float(line, params.data(), n, pos, ierr);
  if (ierr) return;
  rsr.narrays += 1;
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  auto& v = rsr.arrays(rsr.narrays);
  memory_vector::setdim1realvec(v, n, "read_parameter_array");
  std::copy(params.begin(), params.begin() + n, v.data.data());
}

void file_reader::read_excluded_pair(int pos, int& ierr) {
  ierr = 0;
  int ab[2];
  token_routines::dstr_tokens_int(line, ab, 2, pos, ierr);
  if (ierr) return;
  if (bad_atom(ab[0], INT_MAX, "excluded pair", ierr) || bad_atom(ab[1], INT_MAX, "excluded pair", ierr)) return;
  restraint_routines::append_excluded_pair(rsr, ab[0], ab[1]);
  pair_line.push_back(lineno);
}

void file_reader::read_pseudo_atom(int pos, int& ierr) {
  ierr = 0;
  int three[3];
  token_routines::dstr_tokens_int(line, three, 3, pos, ierr);
  if (ierr) return;
  const int ndef = three[2];
  if (ndef < 1) {
    wrtmsg(858, "read_pseudo_atom", {.I = {ndef}, .S = {"pseudo atom"}});
    ierr = 1;
    return;
  }
  if (too_few(ndef, pos, ierr)) return;
  atoms.resize(static_cast<size_t>(ndef));
  token_routines::dstr_tokens_int(line, atoms.data(), ndef, pos, ierr);
  if (ierr) return;
  for (int a : atoms)
    if (bad_atom(a, natm, "pseudo atom definition", ierr)) return;
  restraint_routines::append_pseudo_atom(psd, three[0], three[1], atoms.data(), ndef);
  psd_line.push_back(lineno);
}

void file_reader::read_symmetry(int pos, int& ierr) {
  ierr = 0;
  const int c = dstr_token_int(line, pos, ierr);
  if (ierr) return;
  if (c < 0) {
    wrtmsg(858, "read_symmetry", {.I = {c}, .S = {"symmetry segment"}});
    ierr = 1;
    return;
  }
  if (too_few(3 * int64_t(c), pos, ierr)) return;
  atoms.resize(static_cast<size_t>(c));
  atoms2.resize(static_cast<size_t>(c));
  params.resize(static_cast<size_t>(c > 0 ? c : 1));
  token_routines::dstr_tokens_int(line, atoms.data(), c, pos, ierr);
  if (ierr == 0) token_routines::dstr_tokens_int(line, atoms2.data(), c, pos, ierr);
  if (ierr == 0) token_routines::dstr_tokens_float(line, params.data(), c, pos, ierr);
  if (ierr) return;
  for (int i = 0; i < c; ++i)
    if (bad_atom(atoms[i], INT_MAX, "symmetry pair", ierr) || bad_atom(atoms2[i], INT_MAX, "symmetry pair", ierr))
      return;
  if (sym.natmsym + c > sym.maxatmsym) {
    sym.maxatmsym = std::max({20, 3 * sym.maxatmsym / 2, sym.natmsym + c});
    alloc_routines::amaxsymmetry(sym);
  }
  for (int i = 0; i < c; ++i) {
    sym.iatsym1(sym.natmsym + 1 + i) = atoms[i];
    sym.iatsym2(sym.natmsym + 1 + i) = atoms2[i];
    sym.wghsym(sym.natmsym + 1 + i) = params[i];
  }
  define_symmetry_module::new_symmetry_seg(sym);
  sym.natmsym += c;
  seg_line.push_back(lineno);
}

void file_reader::read_rigid(int& ierr) {
  rigid_body_routines::read_rigid_body(line, rigid, ierr);
  if (ierr) return;
  rigid_body* b = rigid;
  bool bad = false;
  for (int k = 1; k <= b->natmbody && !bad; ++k) bad = bad_atom(b->indatm(k), natm, "rigid body", ierr);
  // The new body stands at the head of the list; the file's bodies go
  // there in the order of the file, so that writing the list again gives
  // the file's lines in their order.
  if (!bad && !last_body) {
    last_body = b;
    return;
  }
  rigid = b->next;
  if (rigid) rigid->prev = nullptr;
  b->next = nullptr;
  if (bad) {
    memory_rigid_body::dealloc_rigid_body(b);
    return;
  }
  b->next = last_body->next;
  if (b->next) b->next->prev = b;
  b->prev = last_body;
  last_body->next = b;
  last_body = b;
}

// The atom numbers that could only be checked once every pseudo atom of the
// file was known. bad_line receives the line of the first record that fails.
void file_reader::check_bounds(int r0, int e0, int p0, int& ierr, int& bad_line, std::string_view& kind) {
  ierr = 0;
  const int all = all_atoms();
  for (int i = r0 + 1; i <= rsr.ncsr; ++i) {
    const int32_t* a = rsr.indatm.data() + (rsr.iatm(i) - 1);
    const int m = rsr.itcsr(rsr.ispec(i) + 4);
    for (int k = 0; k < m; ++k) {
      if (bad_atom(a[k], all, "restraint", ierr)) {
        bad_line = rsr_line[static_cast<size_t>(i - r0 - 1)];
        kind = "R";
        return;
      }
    }
  }
  for (int i = e0 + 1; i <= rsr.nexcl; ++i) {
    if (bad_atom(rsr.iexcl(2, i), all, "excluded pair", ierr)) {
      bad_line = pair_line[static_cast<size_t>(i - e0 - 1)];
      kind = "E";
      return;
    }
  }
  for (int i = p0 + 1; i <= psd.npsd; ++i) {
    const int a = psd.iatpsd(i);
    if (a <= natm || a > all) {
      wrtmsg(855, "rdcsr2", {.I = {a, all}, .S = {"pseudo atom"}});
      ierr = 1;
      bad_line = psd_line[static_cast<size_t>(i - p0 - 1)];
      kind = "P";
      return;
    }
  }
  for (int s = 0; s < static_cast<int>(seg_line.size()); ++s) {
    const int seg = sym.nsegsym - static_cast<int>(seg_line.size()) + 1 + s;
    const int first = sym.isegsym(seg);
    const int last = seg < sym.nsegsym ? sym.isegsym(seg + 1) - 1 : sym.natmsym;
    for (int q = first; q <= last; ++q) {
      if (bad_atom(sym.iatsym1(q), all, "symmetry pair", ierr) || bad_atom(sym.iatsym2(q), all, "symmetry pair", ierr)) {
        bad_line = seg_line[static_cast<size_t>(s)];
        kind = "S";
        return;
      }
    }
  }
}

// The file names its pseudo atoms by the numbers of its P lines; they are
// appended after the pseudo atoms the model has, the k-th of the file as
// atom natm + p0 + k. The file's restraints, excluded pairs and symmetry
// pairs that name them follow them there; a number that no P line of the
// file gives names a pseudo atom of the model as it stands.
void file_reader::own_pseudo_atoms(int r0, int e0, int p0) {
  std::vector<std::pair<int, int>> moved;  // (number in the file, number in the model)
  for (int i = p0 + 1; i <= psd.npsd; ++i) {
    const int a = psd.iatpsd(i);
    const bool named = std::any_of(moved.begin(), moved.end(), [&](const auto& m) { return m.first == a; });
    if (!named && a != natm + i) moved.emplace_back(a, natm + i);
    if (!named) psd.iatpsd(i) = natm + i;
  }
  if (moved.empty()) return;
  auto to = [&](int32_t& a) {
    for (const auto& m : moved)
      if (m.first == a) {
        a = m.second;
        return;
      }
  };
  for (int i = r0 + 1; i <= rsr.ncsr; ++i) {
    int32_t* a = rsr.indatm.data() + (rsr.iatm(i) - 1);
    for (int k = 0, m = rsr.itcsr(rsr.ispec(i) + 4); k < m; ++k) to(a[k]);
  }
  for (int i = e0 + 1; i <= rsr.nexcl; ++i) {
    int32_t a = rsr.iexcl(1, i), b = rsr.iexcl(2, i);
    to(a);
    to(b);
    rsr.iexcl(1, i) = std::min(a, b);
    rsr.iexcl(2, i) = std::max(a, b);
  }
  if (!seg_line.empty()) {
    const int seg = sym.nsegsym - static_cast<int>(seg_line.size()) + 1;
    for (int q = sym.isegsym(seg); q <= sym.natmsym; ++q) {
      to(sym.iatsym1(q));
      to(sym.iatsym2(q));
    }
  }
}

}  // namespace

int rsrtyp(std::string_view fname, int& ierr) {
  ierr = 0;
  kor_file* fh = nullptr;
  file_routines::openf(fh, fname, "r", ierr);
  if (ierr) return 0;
  kor::fchar<80> first;
  bool eof = false;
  cio_routines::readlinef(fh, first, true, eof, ierr);
  int result = 0;
  if (ierr == 0 && !eof && std::string_view(first.view()).find("USER") != std::string_view::npos) result = 1;
  file_routines::closef(fh, ierr);
  return result;
}

void rdcsr2(std::string_view fname, restraints& rsr, int nform, int nfeat, int ngroup, pseudo_atoms& psd,
            rigid_body*& rigid, symmetry& sym, int natm, bool count_only, int& maxresf, int& ierr) {
  ierr = 0;
  file_reader rd{rsr, psd, rigid, sym, nform, nfeat, ngroup, natm, count_only, maxresf};
  user_ranges(rd.ufeat1, rd.ufeat2, rd.uform1, rd.uform2);
  const saved_state before = save(rsr, psd, sym, rigid);
  rd.narrays0 = rsr.narrays;
  file_routines::openf(rd.fh, fname, "r", ierr);
  if (ierr) return;
  dstr_new(rd.line);
  kor::fchar<80> first;
  int bad_line = 0;
  while (true) {
    bool eof = false;
    cio_routines::dstr_readline(rd.fh, rd.line, eof, ierr);
    if (ierr || eof) break;
    rd.lineno = kor_file_linenum_get(rd.fh);
    int pos = 0;
    token_routines::dstr_token(rd.line, first, pos);
    const std::string_view tok = first.trimmed();
    const char c = tok.empty() ? ' ' : tok[0];
    switch (c) {
      case 'R':
        rd.read_restraint(pos, ierr);
        break;
      case 'E':
        if (!count_only) rd.read_excluded_pair(pos, ierr);
        break;
      case 'P':
        if (!count_only) rd.read_pseudo_atom(pos, ierr);
        break;
      case 'K':  // the version line, or another line that is ignored
      case ' ':
      case '#':
        break;
      case 'B':
        if (!count_only) rd.read_rigid(ierr);
        break;
      case 'A':
        rd.read_parameter_array(ierr);
        break;
      case 'S':
        if (!count_only) rd.read_symmetry(pos, ierr);
        break;
      default:
        wrtmsg(305, "rdcsr2", {.S = {tok}});
        ierr = 1;
        break;
    }
    if (ierr) {
      bad_line = rd.lineno;
      break;
    }
  }
  std::string_view kind;
  if (ierr == 0 && !count_only) rd.check_bounds(before.ncsr, before.nexcl, before.npsd, ierr, bad_line, kind);
  if (ierr == 0 && !count_only) rd.own_pseudo_atoms(before.ncsr, before.nexcl, before.npsd);
  if (ierr) {
    // The first token of the failing line: the line read last, or the kind
    // of the record whose atom numbers failed once the whole file was read.
    const std::string_view tok = kind.empty() ? first.trimmed() : kind;
    const kor::fchar<600> name = file_routines::get_filename(rd.fh);
    wrtmsg(308, "rdcsr2", {.I = {bad_line}, .S = {tok, name.trimmed()}});
    restore(before, rsr, psd, sym, rigid);
    dstr_free(rd.line);
    file_routines::closef(rd.fh, ierr);
    ierr = 1;
    return;
  }
  dstr_free(rd.line);
  file_routines::closef(rd.fh, ierr);
  if (ierr) {
    restore(before, rsr, psd, sym, rigid);
    return;
  }
  wrtmsg(307, "rdcsr2", {.I = {rsr.ncsr - before.ncsr, rsr.nexcl - before.nexcl, psd.npsd - before.npsd}});
}

void read_restraints(std::string_view fname, memory_model::model& mdl, int nform, int nfeat, int ngroup,
                     bool count_only, int& maxresf, int& ierr) {
  ierr = 0;
  auto& rsr = mdl.rsr;
  const int r0 = rsr.ncsr;
  const int s0 = rsr.nselcsr;
  const int user = rsrtyp(fname, ierr);
  if (ierr) return;
  if (user == 1) {
    wrtmsg(703, "rdcsrs");
    ierr = 1;
    return;
  }
  rdcsr2(fname, rsr, nform, nfeat, ngroup, mdl.psd, mdl.rigid, mdl.sym, mdl.cd.natm, count_only, maxresf, ierr);
  if (ierr || count_only) return;
  const int added = rsr.ncsr - r0;
  for (int k = 1; k <= added; ++k) rsr.indcsr(s0 + k) = r0 + k;
  rsr.nselcsr = s0 + added;
  wrtmsg(304, "rdcsrs", {.I = {rsr.ncsr, rsr.nselcsr, rsr.nexcl, mdl.psd.npsd}});
}

int ifndpsd(const int32_t* atoms, int n, const pseudo_atoms& psd) {
  for (int k = 1; k <= psd.npsd; ++k) {
    if (psd.npsdef(k) != n) continue;
    const int32_t* d = psd.indpsd.data() + (psd.ipsd(k) - 1);
    if (std::equal(atoms, atoms + n, d)) return k;
  }
  return 0;
}

}  // namespace read_restraints_module
