// The restraint file writers.
#include "commands/restraints/write_restraints_module.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <cmath>
#include <string>
#include <vector>

#include "exported/kor_hdf.h"
#include "memory/memory_model.h"
#include "routines/records/check_routines.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "exported/format_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace write_restraints_module {

namespace {

using format_routines::append_int;

// An integer field of a layout without separators ("%6d"): the same text
// while the value leaves a leading blank, and one blank before it when not.
void put_sep_int(std::string& s, int v, int width) {
  s.push_back(' ');
  append_int(s, v, width - 1);
}

constexpr int kExactWidth = 14;

// Appends the n reals of a line, each after the text before (a blank or
// nothing) and before the text after: all in "%<fw>.<prec>f", or all in
// "%<gw>.<prec>g" when the layout has that form (gw > 0) and a value is
// large, when every value reads back exactly from that text; otherwise all
// in their shortest exact text in 14 columns.
void put_reals(std::string& s, const float* v, int n, std::string_view before, std::string_view after, int fw,
               int gw, int prec) {
  const size_t mark = s.size();
  const bool general = gw > 0 && bignumb(v, n) != 0;
  bool held = true;
  for (int k = 0; k < n && held; ++k) {
    s.append(before);
    held = general ? format_routines::append_general_held(s, v[k], gw, prec)
                   : format_routines::append_fixed_held(s, v[k], fw, prec);
    s.append(after);
  }
  if (held) return;
  s.resize(mark);
  for (int k = 0; k < n; ++k) {
    s.append(before);
    format_routines::append_exact(s, v[k], kExactWidth);
    s.append(after);
  }
}

void write_line(kor_file* fh, const std::string& s) {
  cio_routines::cwritetext(fh, s);
  cio_routines::endlinef(fh);
}

}  // namespace

int bignumb(const float* values, int n) {
  for (int k = 0; k < n; ++k)
    if (values[k] >= 100000.0f || values[k] <= -10000.0f) return 1;
  return 0;
}

void format_restraint(std::string& s, const memory_restraints::restraints& rsr, int irsr) {
  const int h = rsr.ispec(irsr);
  const int e = irsr < rsr.ncsr ? rsr.ispec(irsr + 1) - 1 : rsr.ntcsr;
  const int32_t* p = rsr.itcsr.data() + (h - 1);
  const int len = e - h + 1;
  int q = p[5];
  if (q > 1 && p[0] == code(restraint_routines::builtin_form::spline)) q -= check_routines::get_spline_space_deriv(p);
  s.append("R ");
  for (int k = 0; k < 5; ++k) {
    s.push_back(' ');
    append_int(s, p[k], 3);
  }
  s.push_back(' ');
  append_int(s, q, 3);
  for (int k = 6; k < len; ++k) {
    s.push_back(' ');
    append_int(s, p[k], 3);
  }
  s.push_back(' ');
  const int32_t* a = rsr.indatm.data() + (rsr.iatm(irsr) - 1);
  for (int k = 0; k < p[4]; ++k) {
    append_int(s, a[k], 5);
    s.push_back(' ');
  }
  s.append("   ");
  const float* x = rsr.pcsr.data() + (rsr.ipcsr(irsr) - 1);
  put_reals(s, x, q > 0 ? q : 0, "", " ", 9, 14, 4);
}

void format_parameter_array(std::string& s, const memory_vector::realvec& v) {
  s.append("A ");
  put_reals(s, v.data.data(), v.n, " ", "", 9, 14, 4);
}

void write_restraint(kor_file* fh, const memory_restraints::restraints& rsr, int irsr) {
  std::string s;
  s.reserve(160);
  format_restraint(s, rsr, irsr);
  write_line(fh, s);
}

void write_parameter_array(kor_file* fh, const memory_vector::realvec& v) {
  std::string s;
  format_parameter_array(s, v);
  write_line(fh, s);
}

void write_excluded_atom(kor_file* fh, const memory_restraints::restraints& rsr, int ipair) {
  std::string s = "E ";
  put_sep_int(s, rsr.iexcl(1, ipair), 6);
  put_sep_int(s, rsr.iexcl(2, ipair), 6);
  write_line(fh, s);
}

void write_symmetry(kor_file* fh, const memory_symmetry::symmetry& sym, int iseg) {
  const int first = sym.isegsym(iseg);
  const int last = iseg < sym.nsegsym ? sym.isegsym(iseg + 1) - 1 : sym.natmsym;
  const int k = last - first + 1 > 0 ? last - first + 1 : 0;
  std::string s = "S ";
  put_sep_int(s, k, 6);
  for (int i = 0; i < k; ++i) put_sep_int(s, sym.iatsym1(first + i), 6);
  for (int i = 0; i < k; ++i) put_sep_int(s, sym.iatsym2(first + i), 6);
  // "%8.4f" keeps a leading blank below 100; larger weights get one too.
  put_reals(s, sym.wghsym.data() + (first - 1), k, " ", "", 7, 0, 4);
  write_line(fh, s);
}

void write_pseudo_atom(kor_file* fh, const memory_pseudo_atoms::pseudo_atoms& psd, int ipsd) {
  std::string s = "P ";
  put_sep_int(s, psd.iatpsd(ipsd), 6);
  put_sep_int(s, psd.ipstyp(ipsd), 6);
  const int n = psd.npsdef(ipsd);
  put_sep_int(s, n, 6);
  const int first = psd.ipsd(ipsd);
  for (int k = 0; k < n; ++k) put_sep_int(s, psd.indpsd(first + k), 6);
  write_line(fh, s);
}

namespace {

// True when the file will be read back: every atom number that it will hold
// lies where the reader takes it (restraints, excluded pairs and symmetry
// pairs among the atoms and pseudo atoms; pseudo-atom definitions and rigid
// bodies among the real atoms, at least one atom each). Otherwise the
// reader's message for the first record that fails, ierr 1, and no file: a
// set edited through the entry routines may name atoms the model lacks.
bool reads_back(const memory_model::model& mdl, int& ierr) {
  constexpr std::string_view routine = "wrcsrs2";
  const int natm = mdl.cd.natm, all = natm + mdl.psd.npsd;
  auto in = [&](int a, int hi, std::string_view what) {
    if (a >= 1 && a <= hi) return true;
    io_routines::wrtmsg(855, routine, {.I = {a, hi}, .S = {what}});
    ierr = 1;
    return false;
  };
  auto counted = [&](int n, int message, std::string_view what) {
    if (n >= 1) return true;
    io_routines::wrtmsg(message, routine, {.I = {n}, .S = {what}});
    ierr = 1;
    return false;
  };
  const auto& rsr = mdl.rsr;
  for (int j = 1; j <= rsr.nselcsr; ++j) {
    const int k = rsr.indcsr(j);
    const int32_t* a = rsr.indatm.data() + (rsr.iatm(k) - 1);
    for (int i = 0, n = rsr.itcsr(rsr.ispec(k) + 4); i < n; ++i)
      if (!in(a[i], all, "restraint")) return false;
  }
  for (int k = 1; k <= rsr.nexcl; ++k)
    if (!in(rsr.iexcl(1, k), all, "excluded pair") || !in(rsr.iexcl(2, k), all, "excluded pair")) return false;
  const auto& sym = mdl.sym;
  if (sym.nsegsym >= 1)
    for (int q = sym.isegsym(1); q <= sym.natmsym; ++q)
      if (!in(sym.iatsym1(q), all, "symmetry pair") || !in(sym.iatsym2(q), all, "symmetry pair")) return false;
  const auto& psd = mdl.psd;
  for (int k = 1; k <= psd.npsd; ++k) {
    if (!counted(psd.npsdef(k), 858, "pseudo atom")) return false;
    for (int i = 0; i < psd.npsdef(k); ++i)
      if (!in(psd.indpsd(psd.ipsd(k) + i), natm, "pseudo atom definition")) return false;
  }
  for (const memory_rigid_body::rigid_body* b = mdl.rigid; b; b = b->next) {
    if (!counted(b->natmbody, 694, "rigid body")) return false;
    for (int i = 1; i <= b->natmbody; ++i)
      if (!in(b->indatm(i), natm, "rigid body")) return false;
  }
  return true;
}

}  // namespace

void wrcsrs2(std::string_view fname, const memory_model::model& mdl, int& ierr) {
  ierr = 0;
  if (!reads_back(mdl, ierr)) return;
  file_routines::output_file fh;
  file_routines::openf_replace(fh, fname, ierr);
  if (ierr != 0) return;
  const auto& rsr = mdl.rsr;
  write_line(fh, std::string(kVersionLine));
  for (int k = 1; k <= rsr.narrays; ++k) write_parameter_array(fh, rsr.arrays(k));
  std::string s;
  s.reserve(256);
  for (int j = 1; j <= rsr.nselcsr; ++j) {
    s.clear();
    format_restraint(s, rsr, rsr.indcsr(j));
    s.push_back('\n');
    cio_routines::cwritetext(fh, s);
  }
  for (int k = 1; k <= rsr.nexcl; ++k) write_excluded_atom(fh, rsr, k);
  for (int k = 1; k <= mdl.sym.nsegsym; ++k) write_symmetry(fh, mdl.sym, k);
  for (int k = 1; k <= mdl.psd.npsd; ++k) write_pseudo_atom(fh, mdl.psd, k);
  for (const memory_rigid_body::rigid_body* b = mdl.rigid; b; b = b->next) rigid_body_routines::write_rigid_body(fh, *b);
  file_routines::closef_replace(fh, fname, ierr);
}

void write_restraints(std::string_view fname, const memory_model::model& mdl, std::string_view format, int& ierr) {
  ierr = 0;
  optvar_routines::optvar var;
  optvar_routines::read_optvar("TEXT BINARY", format, var, "RESTRAINTS_FORMAT", false, true, ierr);
  if (ierr != 0) return;
  if (optvar_routines::have_opt(var, "BINARY")) write_restraints_binary(fname, mdl.rsr, mdl.psd, ierr);
  else wrcsrs2(fname, mdl, ierr);
}

void write_restraints_binary(std::string_view fname, const memory_restraints::restraints& rsr,
                             const memory_pseudo_atoms::pseudo_atoms& psd, int& ierr) {
  ierr = 0;
  const std::string name(kor::trim_right(fname));
  write_restraints_c(name.c_str(), rsr.nprmcsr, rsr.natmcsr, rsr.ncsr, rsr.nselcsr, rsr.ntcsr, rsr.nexcl,
                     rsr.pcsr.data(), rsr.iatm.data(), rsr.indatm.data(), rsr.indcsr.data(), rsr.ipcsr.data(),
                     rsr.itcsr.data(), rsr.ispec.data(), rsr.iexcl.data(), psd.npsd, psd.nindpsd, psd.iatpsd.data(),
                     psd.indpsd.data(), psd.ipsd.data(), psd.ipstyp.data(), psd.npsdef.data(), ierr);
}

namespace {
// One dataset of n elements; a dataset of no elements is made from a
// placeholder buffer, which HDF5 does not read.
herr_t make_int(hid_t file, const char* path, int n, const int* data) {
  static const int none = 0;
  const hsize_t dims[1] = {static_cast<hsize_t>(n > 0 ? n : 0)};
  return H5LTmake_dataset_int(file, path, 1, dims, n > 0 && data ? data : &none);
}
herr_t make_float(hid_t file, const char* path, int n, const float* data) {
  static const float none = 0.0f;
  const hsize_t dims[1] = {static_cast<hsize_t>(n > 0 ? n : 0)};
  return H5LTmake_dataset_float(file, path, 1, dims, n > 0 && data ? data : &none);
}
}  // namespace

void write_restraints_c(const char* fname, int npcsr, int natmcsr, int ncsr, int nselcsr, int ntcsr, int nexcl,
                        const float* pcsr, const int* iatm, const int* indatm, const int* indcsr, const int* ipcsr,
                        const int* itcsr, const int* ispec, const int* iexcl, int npsd, int nindpsd, const int* iatpsd,
                        const int* indpsd, const int* ipsd, const int* ipstyp, const int* npsdef, int& ierr) {
  ierr = 0;
  // The file is made in memory and its bytes written beside the name, put in
  // place after a clean close, so a failed write leaves an old file as it was.
  const hid_t file = kor_hdf_create_image();
  bool ok = file >= 0 && make_float(file, "/pcsr", npcsr, pcsr) >= 0 &&
            make_int(file, "/indatm", natmcsr, indatm) >= 0 && make_int(file, "/iatm", ncsr, iatm) >= 0 &&
            make_int(file, "/ipcsr", ncsr, ipcsr) >= 0 && make_int(file, "/ispec", ncsr, ispec) >= 0 &&
            make_int(file, "/indcsr", nselcsr, indcsr) >= 0 && make_int(file, "/itcsr", ntcsr, itcsr) >= 0;
  if (ok && nexcl > 0) ok = make_int(file, "/iexcl", 2 * nexcl, iexcl) >= 0;
  if (ok && npsd > 0)
    ok = make_int(file, "/iatpsd", npsd, iatpsd) >= 0 && make_int(file, "/ipsd", npsd, ipsd) >= 0 &&
         make_int(file, "/ipstyp", npsd, ipstyp) >= 0 && make_int(file, "/npsdef", npsd, npsdef) >= 0 &&
         make_int(file, "/indpsd", nindpsd, indpsd) >= 0;
  if (!ok) {
    kor_hdf_handle_error();
    ierr = 1;
  }
  if (file >= 0) file_routines::write_hdf_image_replace(file, fname, ierr);
}

}  // namespace write_restraints_module
