/*
 * Fills one SAXS data record for a model and a chosen set of its atoms, so that later commands
 * find the grid, weights, form factors and switches in it. Control runs straight down ini_saxs:
 * settings_ok and the checks after it refuse bad input before the record is touched, then the
 * numbered steps fill the record and log the main choices. The steps build on each other: the grid
 * needs the step width, the weights need the grid, and the form factors need the names and counts
 * stored earlier. Arrays in the record count from 1, while atoms and mask count from 0.
 */
#include "commands/saxs/ini_saxs_module.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/log_routines.h"
#include "memory/memory_array.h"
#include "memory/memory_model.h"
#include "memory/memory_saxsdata.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/saxs/saxs_routines.h"
#include "common/io_routines.h"

namespace ini_saxs_module {

namespace {

using format_routines::farg;
using log_routines::logout;
using sv = std::string_view;

// Logs one line built from a Fortran-style format whose items take the values in order. With F6.4,
// a value of 0.5 appears as 0.5000.
void put(std::string_view format, std::initializer_list<farg> values) {
  logout(format_routines::fformat(format, values));
}

// Settings that no set-up can take: message 125 or 126, false.
bool settings_ok(int n, int ns, int natomtyp, int nr, double dr, int nr_exp, double dr_exp) {
  // The least values follow from later use: ns needs 2 because the step width divides by ns - 1,
  // while n may be 0, an empty choice of atoms.
  struct count {
    const char* name;
    int value, least;
  } counts[] = {{"ns", ns, 2}, {"the number of atoms", n, 0}, {"natomtyp", natomtyp, 1}, {"nr", nr, 1},
                {"nr_exp", nr_exp, 1}};
  // Stops at the first count that is too small, so several bad settings give one message.
  for (const count& c : counts)
    if (c.value < c.least) {
      io_routines::wrtmsg(125, "ini_saxs", {.I = {c.value, c.least}, .S = {c.name}});
      return false;
    }
  struct real {
    const char* name;
    double value;
  } reals[] = {{"dr", dr}, {"dr_exp", dr_exp}};
  // The negated test also refuses NaN, for which "above 0" is false, as well as infinity.
  for (const real& r : reals)
    if (!(r.value > 0.0 && std::isfinite(r.value))) {
      io_routines::wrtmsg(126, "ini_saxs", {.R = {static_cast<float>(r.value)}, .S = {r.name}});
      return false;
    }
  return true;
}

}  // namespace

// Every check down to the representation comes before the first write to sd, so those refusals
// leave the record as it was; a new check belongs there too. The one later refusal here is a
// failed read of the form factors, when most of sd is already overwritten. An unknown wswitch or
// spaceflag is no error: it is logged and replaced by a default.
void ini_saxs(memory_saxsdata::saxsdata& sd, const memory_model::model& mdl, const int* atoms, int n, double s_min,
              double s_max, int maxs, int ns, int natomtyp, std::string_view represtyp, std::string_view formfac_file,
              std::string_view wswitch, double s_hybrid, double s_low, double s_hi, std::string_view spaceflag,
              double rho_solv, bool use_lookup, int nr, double dr, int nr_exp, double dr_exp, bool use_offset,
              bool use_rolloff, bool use_conv, bool mixflag, bool pr_smooth, int& ierr) {
  using namespace memory_array;
  constexpr sv r = "ini_saxs";
  ierr = 0;
  if (!settings_ok(n, ns, natomtyp, nr, dr, nr_exp, dr_exp)) {
    ierr = 1;
    return;
  }
  // 7: the lookup tables hold the arguments s r up to s_max nr dr.
  const double lookup_size = std::floor(s_max * nr * dr * 500.0) + 1.0;
  // With s_max 0.5, nr 200 and dr 0.5 the largest argument is 50, so the size is 50 * 500 + 1 =
  // 25001, the extra entry being the one for 0. The factor 500 must agree with sd.nlookup and
  // sd.dlookup, set further down. The negated comparison also refuses a NaN size.
  if (use_lookup && !(lookup_size <= 2.0e7)) {  // 2 x 160 MB at most
    io_routines::wrtmsg(137, "ini_saxs", {.R = {static_cast<float>(lookup_size)}});
    ierr = 1;
    return;
  }
  const int nlook = std::max(static_cast<int>(lookup_size), 1);
  // Settings refused before anything of the data changes: atoms outside the
  // model, an offset with a mixture, an unknown representation.
  std::vector<int32_t> mask(static_cast<size_t>(std::max(mdl.cd.natmall, 1)), 0);
  // The mask filled here is read again in step 15, where it picks the atoms that get a form-factor
  // type.
  selection_routines::selection_set_picatm(mdl, atoms, n, mask.data(), ierr);
  if (ierr != 0) return;
  if (mixflag && use_offset) {
    logout("ini_saxs: mixflag = True");
    logout("ini_saxs: use_offset AND mixflag does not work\\n");
    ierr = 1;
    return;
  }
  // Trailing blanks are dropped before the comparison, but case counts: "ca" is refused. The later
  // steps test rep again and rely on it being one of these three words.
  const sv rep = kor::trim_right(represtyp);
  if (rep != "heav" && rep != "allh" && rep != "CA") {
    logout("ini_saxs: unrecognized restyp");
    logout("          choose <CA>, <allh>, or <heav>\\n");
    ierr = 1;
    logout("---- STOPPED in ini_saxs -------");
    return;
  }

  // 1: the chosen atoms.
  sd.nsaxsatm = n;
  // Room for at least one element is asked for even when n is 0; nsaxsatm, not the array size,
  // tells how many atoms are chosen. The atoms keep the caller's order.
  alloc1int(sd.isaxsatm, 1, std::max(n, 1), true, r, "isaxsatm");
  for (int k = 1; k <= n; ++k) sd.isaxsatm(k) = atoms[k - 1];

  // 2 .. 5: the grid's ends and the band.
  sd.nlookup = 500;
  sd.dlookup = 1.0 / 500;
  // Raised to ns when the caller gives less, because the grid arrays are allocated with maxs
  // points and filled up to ns.
  sd.maxs = std::max(maxs, ns);
  sd.s_min = s_min;
  sd.s_max = s_max;
  logout("\\n");
  // The upper end of the band may not pass the end of the grid: with s_max 0.5, an s_hi of 0.6
  // becomes 0.5.
  if (sd.s_max < s_hi) {
    logout(" ini_saxs: specified low-pass > maxs! - set s_hi = maxs = " + saxs_routines::free_real(sd.s_max));
    sd.s_hi = sd.s_max;
  } else {
    sd.s_hi = s_hi;
    put("(7X,A,F6.4)", {sv("ini_saxs: specified low-pass:  s_hi="), sd.s_hi});
  }
  // A lower end before the grid's start is moved to s_min, with a log note and no error: with
  // s_min 0.01, an s_low of 0 becomes 0.01.
  if (s_low < sd.s_min || s_low < 0.0) {
    logout("ini_saxs: impossible choice of s_low - set s_low = s_min");
    put("(7X,A,F6.4,A,F6.4)", {sv("      specified s_low="), s_low, sv(" s_min="), sd.s_min});
    put("(7X,A,F6.4)", {sv("      set s_low="), sd.s_min});
    sd.s_low = sd.s_min;
  } else {
    sd.s_low = s_low;
    put("(A,F6.4)", {sv("ini_saxs: specified hi-pass: s_low="), sd.s_low});
  }
  logout("############ sampling parameters #################");
  put("(A,F6.4,A,F6.4)", {sv(" s_min = "), sd.s_min, sv(", s_max = "), sd.s_max});
  put("(A,F6.4,A,F6.4)", {sv(" s_low = "), sd.s_low, sv(", s_hi = "), sd.s_hi});
  logout(std::string(49, '#'));

  // 6: counts, steps, names and the grid arrays.
  sd.ns = ns;
  // ns points span ns - 1 steps: from 0 to 0.5 with 51 points the step is 0.01.
  sd.ds = (s_max - s_min) / static_cast<double>(ns - 1);
  sd.dr = dr;
  sd.nr = nr;
  sd.dr_exp = dr_exp;
  sd.nr_exp = nr_exp;
  sd.natomtyp = natomtyp;
  kor::ftext(sd.represtyp).assign(represtyp);
  kor::ftext(sd.formfactor_file).assign(formfac_file);
  alloc1real8(sd.intensity, 1, sd.maxs, true, r, "intensity");
  alloc1real8(sd.s, 1, sd.maxs, true, r, "s");
  alloc1real8(sd.w_s, 1, sd.maxs, true, r, "w_s");

  // 8: the lookup tables.
  if (use_lookup) {
    sd.use_lookup = true;
    alloc1real8(sd.sinc_lookup, 1, nlook, true, r, "sinc_lookup");
    alloc1real8(sd.cos_lookup, 1, nlook, true, r, "cos_lookup");
    logout("ini_saxs: use_lookup = True");
    logout("          using lookup tables for sinc and cos");
    // The entry for argument 0 is set directly, as sin(x)/x cannot be evaluated there. Entry i
    // holds the argument (i - 1) / 500, so 0.1 is found at index 51.
    sd.sinc_lookup(1) = 1.0;
    sd.cos_lookup(1) = 1.0;
    for (int i = 2; i <= nlook; ++i) {
      double x = (i - 1) * sd.dlookup;
      sd.sinc_lookup(i) = algebra_routines::sinc(x);
      sd.cos_lookup(i) = std::cos(x);
    }
  } else {
    sd.use_lookup = false;
    logout("ini_saxs: use_lookup = False");
    logout("          no lookup tables used");
  }

  // 9: the switches of the fits, each as given.
  sd.use_offset = use_offset;
  sd.use_rolloff = use_rolloff;
  sd.use_conv = use_conv;
  sd.mixflag = mixflag;
  if (use_offset) {
    logout("ini_saxs: use_offset = True");
    logout("          allow for additive const in experimental data");
  }
  if (use_rolloff) {
    logout("ini_saxs: use_rolloff= True");
    logout("          allow for Gaussian rolloff - make sure you have ");
    logout("          libsaxs, which is NOT part of korvanel ");
  }
  if (use_conv) logout("ini_saxs: use_conv= True - convolute with nitrogen formfactor");
  if (mixflag) {
    logout("ini_saxs: mixflag = True");
    logout("      more than one conformation simultaneously");
    logout("      make sure that set in FIRST saxsstructure");
  }

  // 10, 11: the grid as a running sum, the weights.
  sd.s(1) = sd.s_min;
  // Rounding adds up along the sum, so the last point can differ from s_max in its final digits.
  for (int i = 2; i <= sd.ns; ++i) sd.s(i) = sd.s(i - 1) + sd.ds;
  sv w = kor::trim_right(wswitch);
  // The two parts of the hybrid weight meet at s_hybrid: with 0.1, the constant 0.01 below it
  // equals s^2 at that point. The other choices set hybrid_s to 0, so no value of an earlier
  // set-up remains.
  if (w == "hybrid") {
    kor::ftext(sd.wswitch).assign("hybrid");
    sd.hybrid_s = s_hybrid;
    logout("ini_saxs: wswitch = <hybrid>");
    put("(A,F8.5,A,F8.5,A)", {sv("          using w(s) = "), s_hybrid * s_hybrid, sv(" for s < "), s_hybrid,
                              sv(", otherwise s^2")});
  } else if (w == "sq") {
    kor::ftext(sd.wswitch).assign("sq");
    sd.hybrid_s = 0.0;
    logout("ini_saxs: wswitch = <sq>");
    logout("          using w(s) = s^2\\n");
  } else if (w == "unity") {
    kor::ftext(sd.wswitch).assign("unity");
    sd.hybrid_s = 0.0;
    logout("ini_saxs: wswitch = <unity>");
    logout("          using w(s) = 1 for all s");
  } else {
    kor::ftext(sd.wswitch).assign("unity");
    sd.hybrid_s = 0.0;
    logout("ini_saxs: unknown wswitch");
    logout("          using w(s) = 1");
  }
  // Needs the grid, the stored switch word and hybrid_s, so it must follow all three. Weights are
  // asked for the ns grid points, not for all maxs.
  saxs_routines::saxs_freqweight(sd.w_s.data(), sd.s.data(), sv(sd.wswitch, memory_saxsdata::SAXS_TEXT), sd.hybrid_s,
                                 sd.ns);

  // 12: the solvent.
  sd.rho_solv = rho_solv;
  put("(A,F8.6)", {sv("ini_saxs: rho_solv = "), sd.rho_solv});
  logout("          electron density of solvent in e/A^3\\n");

  // 13: the representation and its form factors.
  if (rep == "heav") {
    logout("ini_saxs: represtyp = <heav>");
    logout("          Heavy atom mode");
  } else if (rep == "allh") {
    logout("ini_saxs: represtyp = <allh>");
    logout("          All hydrogen mode");
  } else if (rep == "CA") {
    logout("ini_saxs: represtyp = <CA>");
    logout("          reduced representation - make sure ");
    logout("          that only CA or CB atoms are used");
  }
  // A table of the same shape keeps its storage: cleared, so that the rows
  // and points a reader does not write are zero, not an earlier set-up's.
  alloc2real8(sd.formfactor, 1, sd.natomtyp + 1, 1, sd.maxs, false, r, "formfactor");
  std::fill(sd.formfactor.data(), sd.formfactor.data() + sd.formfactor.size(), 0.0);
  int ffierr = 0;
  // The reader is given only the record, so the file name, representation, counts and cleared
  // table must be in sd before this call.
  saxs_routines::read_formfactors(sd, ffierr);
  if (ffierr != 0) {
    // Without its form factors the data cannot be used: it is left not set
    // up (no s points), so that the profile commands refuse it.
    sd.ns = 0;
    ierr = 1;
    return;
  }

  // 14: the space.
  sv space = kor::trim_right(spaceflag);
  if (space == "real") {
    kor::ftext(sd.spaceflag).assign("real");
    logout("ini_saxs: spaceflag=<real>");
    logout("          compute I(s) in real space via P(r)");
    std::string line = format_routines::fformat("(A,F8.6,A,I8)", {sv("          dr= "), sd.dr, sv(", nr= "), sd.nr});
    alloc1real8(sd.p_r, 1, sd.nr, false, r, "p_r");
    logout(line);
    // The first of the nr distances is 0, so the last is dr * (nr - 1): 99.5 for dr 0.5 and nr
    // 200.
    put("(7X,A,F10.4)", {sv("=> max Diameter = "), sd.dr * (nr - 1)});
  } else if (space == "reciprocal") {
    kor::ftext(sd.spaceflag).assign("reciprocal");
    logout("ini_saxs: spaceflag=<reciprocal>");
    logout("          compute I(s) in reciprocal space");
  } else {
    logout("ini_saxs: unrecognized spaceflag");
    logout("          choose <reciprocal> or <real>");
    logout("          set to <reciprocal> ");
    kor::ftext(sd.spaceflag).assign("reciprocal");
  }

  // 15: the form-factor type of every chosen atom.
  const int natm = mdl.cd.natm;
  // Indexed by the model's atom number, not by the position in isaxsatm. The loop writes no entry
  // for atoms that were not chosen.
  alloc1int(sd.atmindx, 1, std::max(natm, 1), true, r, "atmindx");
  for (int i = 1; i <= natm; ++i) {
    if (!mask[static_cast<size_t>(i - 1)]) continue;
    int restyp = mdl.seq.irestyp(mdl.cd.iresatm(i));
    // The representation decides what the type depends on: the residue type alone for CA, the
    // first character of the atom name for allh, and the full name with the residue type for heav.
    sv name = mdl.cd.atmnam(i);
    if (rep == "CA")
      sd.atmindx(i) = saxs_routines::saxs_assignformfactorca(restyp);
    else if (rep == "allh")
      sd.atmindx(i) = saxs_routines::saxs_assformfac_allat(name[0]);
    else
      sd.atmindx(i) = saxs_routines::saxs_assformfac_heavat(name, restyp);
  }

  // 16: smoothing of P(r).
  sd.pr_smooth = pr_smooth;
  if (pr_smooth) put("(A,F8.6)", {sv("ini_saxs: smoothing of p_r according to s_max= "), sd.s_max});
}

}  // namespace ini_saxs_module
