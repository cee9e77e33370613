// Adding a restraint, an excluded pair or a pseudo atom by atom specifications.
#include "commands/restraints/add_restraint_module.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/restraints/spline_restraints_module.h"
#include "memory/memory_pseudo_atoms.h"
#include "memory/memory_restraints.h"
#include "memory/memory_sequence.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace add_restraint_module {

using io_routines::wrtmsg;

// Rounds to the nearest integer, halves away from zero: 2.6 gives 3 and -0.5 gives -1. The negated
// comparison also refuses a NaN, which fails every comparison, and the limit lies below INT_MAX so
// that the cast fits. On false, v is left as it was.
bool nearest_int(float x, int& v) {
  if (!(std::fabs(x) < 2.0e9f)) return false;
  v = static_cast<int>(std::lround(x));
  return true;
}

namespace {

// Resolves the specifications into atoms (all found), or reports with
// message 442 and ierr.
bool resolve(kor::ftext_list specs, std::vector<int32_t>& atoms, const kor::garray<kor::chr, 1>& resnum,
             const memory_sequence::sequence& seq, int nres, const kor::garray<kor::chr, 1>& atmnam,
             const kor::garray<int32_t, 1>& iatmr1, int natm, int& ierr) {
  // indxatm2n writes into this span, so the vector gets its full size first.
  atoms.assign(static_cast<size_t>(specs.count), 0);
  bool all = false;
  atom_residue_routines::indxatm2n(specs, atoms, specs.count, all, resnum, seq, nres, atmnam, iatmr1, natm, ierr);
  if (ierr) return false;
  if (!all) {
    wrtmsg(442, "add_restraint", {.s = {io_routines::text_array{specs.data, specs.count, specs.elen}}});
    ierr = 1;
    return false;
  }
  return true;
}

// Compares the number of atom specifications given with the number the values call for.
bool count_matches(int have, int want, int& ierr) {
  if (have == want) return true;
  wrtmsg(864, "add_restraint", {.I = {have, want}});
  ierr = 1;
  return false;
}

}  // namespace

// The values in x decide what is added: a first value that rounds to 0 means an excluded pair,
// exactly three values a pseudo atom, and anything else must be a full restraint of seven header
// values plus parameters. The pair test comes first, so three values starting with 0 are still a
// pair. All checks come before the first change to a record, so a refused request adds nothing.
void add_restraint(memory_restraints::restraints& rsr, kor::ftext_list specs, const float* x, int r,
                   memory_pseudo_atoms::pseudo_atoms& psd, const kor::garray<kor::chr, 1>& resnum,
                   const memory_sequence::sequence& seq, int nres, const kor::garray<kor::chr, 1>& atmnam,
                   const kor::garray<int32_t, 1>& iatmr1, int natm, int& ierr) {
  ierr = 0;
  const int k = specs.count;
  std::vector<int32_t> atoms;
  int first = 1;
  // r is tested first because x[0] may only be read when there is a value. A failed conversion
  // leaves first at 1, which is not taken for a pair.
  if (r >= 1 && nearest_int(x[0], first) && first == 0) {
    // An excluded pair.
    if (!count_matches(k, 2, ierr)) return;
    int ab[2];
    // The two atoms are looked up one at a time so that message 445 can say which was not found.
    for (int j = 0; j < 2; ++j) {
      bool all = false;
      int32_t a = 0;
      atom_residue_routines::indxatm2n(kor::ftext_list(specs.data + static_cast<size_t>(j) * specs.elen, 1, specs.elen),
                                       std::span<int32_t>(&a, 1), 1, all, resnum, seq, nres, atmnam, iatmr1, natm,
                                       ierr);
      if (ierr) return;
      if (!all) {
        wrtmsg(445, "add_restraint", {.S = {j == 0 ? "1" : "2"}});
        ierr = 1;
        return;
      }
      ab[j] = a;
    }
    restraint_routines::append_excluded_pair(rsr, ab[0], ab[1]);
    return;
  }
  if (r == 3) {
    // A pseudo atom.
    int three[3];
    // A value that does not convert becomes -1; in the third place, the atom count, the test below
    // then refuses it.
    for (int j = 0; j < 3; ++j)
      if (!nearest_int(x[j], three[j])) three[j] = -1;
    if (three[2] < 1) {
      wrtmsg(858, "add_restraint", {.I = {three[2]}, .S = {"pseudo atom"}});
      ierr = 1;
      return;
    }
    if (!count_matches(k, three[2], ierr)) return;
    if (!resolve(specs, atoms, resnum, seq, nres, atmnam, iatmr1, natm, ierr)) return;
    restraint_routines::append_pseudo_atom(psd, three[0], three[1], atoms.data(), k);
    return;
  }
  int header[10] = {0};
  bool numbers = r >= 7;
  for (int j = 0; j < 7 && numbers; ++j) numbers = nearest_int(x[j], header[j]);
  // The parameter count must account for the rest of the values: a count of 2 needs r to be 9,
  // with the parameters in x[7] and x[8]. The limit in nearest_int keeps the sum within an int.
  if (!numbers || header[5] < 0 || r != header[5] + 7) {
    wrtmsg(399, "add_restraint");
    ierr = 1;
    return;
  }
  const int npar = header[5];
  if (header[4] < 0) {
    wrtmsg(858, "add_restraint", {.I = {header[4]}, .S = {"restraint"}});
    ierr = 1;
    return;
  }
  if (!count_matches(k, header[4], ierr)) return;
  const restraint_routines::header_words full = restraint_routines::make_header({.form = header[0],
                                                                                 .modality = header[1],
                                                                                 .feature = header[2],
                                                                                 .group = header[3],
                                                                                 .natm = header[4],
                                                                                 .npar = header[5]});
  // The finished header replaces the seven values read, and from here its length is hlen, not 7.
  std::copy(full.w, full.w + full.len, header);
  const int hlen = full.len;
  // The number the restraint will get, needed already for the messages of the checks; ncsr itself
  // is raised only when it is stored.
  const int irsr = rsr.ncsr + 1;
  int d = 0;
  if (header[0] == code(restraint_routines::builtin_form::spline) && npar != 1) {
    check_routines::chk_rsr_spline(header, hlen, 1, x + 7, npar, irsr, "add_restraint", false, ierr);
    if (ierr) return;
    spline_restraints_module::chk_spline_grid(header, x + 7, irsr, "add_restraint", ierr);
    if (ierr) return;
    d = check_routines::get_spline_space_deriv(header);
  }
  // The last step that can refuse the request, so the counts of rsr are still untouched if an atom
  // is missing.
  if (!resolve(specs, atoms, resnum, seq, nres, atmnam, iatmr1, natm, ierr)) return;
  // Complete: store it, picked.
  const int h = rsr.ntcsr + 1;
  rsr.ncsr += 1;
  rsr.nselcsr += 1;
  rsr.ntcsr += hlen;
  // The array pointers below are taken after this call, not before, since growing an array would
  // move it. nprmcsr and natmcsr still hold the old totals and serve as offsets for the copies.
  check_routines::chk_rsr_space(rsr, 1, npar + d, k);
  rsr.indcsr(rsr.nselcsr) = irsr;
  std::copy(header, header + hlen, rsr.itcsr.data() + (h - 1));
  rsr.ispec(irsr) = h;
  // Starts are counted from 1 and pointer offsets from 0: with 10 parameters held, the start is 11
  // and p is data() + 10.
  rsr.ipcsr(irsr) = rsr.nprmcsr + 1;
  float* p = rsr.pcsr.data() + rsr.nprmcsr;
  std::copy(x + 7, x + 7 + npar, p);
  // Includes the d extra places behind the copied values, so that the next restraint starts after
  // them.
  rsr.nprmcsr += npar + d;
  rsr.iatm(irsr) = rsr.natmcsr + 1;
  std::copy(atoms.begin(), atoms.end(), rsr.indatm.data() + rsr.natmcsr);
  rsr.natmcsr += k;
  // Runs last, on the stored copies, because it needs the extra room behind the values: with npar
  // 8 and d 2 it is given 10 places. The caller's x is not changed.
  if (d > 0) spline_restraints_module::tospl(p, npar + d, rsr.itcsr.data() + (h - 1), hlen);
}

}  // namespace add_restraint_module
