/*
 * Evaluates the objective function for the selected atoms and reports how the model departs from
 * its restraints: a summary by group, residue profiles, listings of violated restraints and counts
 * of short contacts. energy drives the work and evaluates first, because the reports read the
 * group terms, pair list and derivatives left by that step. for_each_item presents stored
 * restraints and the items of the dynamic terms in one form, which the summary and the listings
 * both visit. The summary fills one column of prof and nprof per group, and do_profile adds a
 * total column, then normalizes, smooths and writes the table. Both the profile and the gradient
 * output overwrite biso in the model, the gradient last.
 */
#include "commands/assessment/energy_module.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands/optimizers/optimize_module.h"
#include "common/restr_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/numerics/cell_grid_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/text/optvar_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/assessment/violations_routines.h"

namespace energy_module {

using namespace std::string_view_literals;
using format_routines::farg;
using format_routines::fformat;
namespace vr = violations_routines;
using restraint_routines::builtin_form;

namespace {

// 180 / pi, for turning violations in radians into degrees in the summary.
constexpr float kDegrees = 57.29578f;

// ---- Items of a group -------------------------------------------------------------

enum class section { restraints, solvent, sphere, coulomb, lennard, pairs };

// One restraint, stored or dynamic, as the visitors see it. The pointers are borrowed from the
// restraint set, the group restraints, the selection or a local array of the walk, so an item must
// not be kept after the visit returns.
struct item {
  section sec;
  const int32_t* header;
  int nheader;
  const int* atoms;
  int natm;
  const float* p;
  int np;
  int index;      // in the restraint set; 0 for the items of a dynamic term
  int selection;  // among the picked restraints, the pairs or the selected atoms
};

// A group restraint's header and parameters.
void group_restraint(const memory_group_restraints::group_restraints& gr, int g, const int32_t*& h, int& nh,
                     const float*& p, int& np) {
  // A header runs up to the start of the next one, and the last up to the end of the table. With
  // two entries starting at words 1 and 8 and ntacsr = 14, entry 1 has words 1..7 and entry 2
  // words 8..14. The parameter count is the sixth word.
  const int first = gr.ispec(g);
  const int last = g == gr.nacsr ? gr.ntacsr : gr.ispec(g + 1) - 1;
  h = gr.itacsr.data() + (first - 1);
  nh = last - first + 1;
  np = h[5];
  p = gr.pacsr.data() + (gr.ipacsr(g) - 1);
}

// What a group's walk does with an atom of the solvent term without a class.
enum class unclassed { message, warning };

// Calls visit(item, ierr) for every item of group g, in order, until ierr is
// set.
template <class Visit>
void for_each_item(int g, const restraints& rsr, const energy_data& edat, const energy_selection& esel,
                   const model& mdl, unclassed mode, const char* routine, Visit&& visit, int& ierr) {
  ierr = 0;
  for (int k = 1; k <= rsr.nselcsr; ++k) {
    const int i = rsr.indcsr(k);
    const int h1 = rsr.ispec(i);
    const int h2 = i == rsr.ncsr ? rsr.ntcsr : rsr.ispec(i + 1) - 1;
    const int32_t* h = rsr.itcsr.data() + (h1 - 1);
    // The fourth header word is the group. Restraints of other groups are passed over, but k still
    // counts them, so the selection number shown is the place in the whole picked list.
    if (h[3] != g) continue;
    const float* p = nullptr;
    const int* atoms = nullptr;
    int np = 0, natm = 0;
    objective_function_routines::get_restraint_param(rsr, i, h1, p, np);
    objective_function_routines::get_restraint_atoms(rsr, i, h1, atoms, natm);
    visit(item{section::restraints, h, h2 - h1 + 1, atoms, natm, p, np, i, k}, ierr);
    if (ierr != 0) return;
  }
  const auto* gr = mdl.gprsr;
  // The solvent term has one item per selected atom. Its parameters come from the group restraint
  // of the atom's class, so without group restraints there is nothing to visit.
  if (g == 32 && edat.dynamic_solvent && gr) {
    for (int s = 1; s <= esel.nsel; ++s) {
      const int a = esel.inds(s);
      const int c = mdl.iatta(a);
      if (c <= 0) {
        if (mode == unclassed::message)
          io_routines::wrtmsg(570, routine, {.I = {a}});
        else
          log_routines::logout(fformat("(a,2i5)", {"wrviol___W> unknown atom type for atom: "sv, a}));
        continue;
      }
      const int r = gr->iarsr(c);
      // A class without a restraint of its own is normal and is skipped silently, unlike an atom
      // without a class, which is logged above.
      if (r <= 0) continue;
      const int32_t* h;
      const float* p;
      int nh, np;
      group_restraint(*gr, r, h, nh, p, np);
      visit(item{section::solvent, h, nh, &esel.inds(s), 1, p, np, 0, s}, ierr);
      if (ierr != 0) return;
    }
  }
  // Groups 5, 6, 7 and 31 draw on the pair list only when their dynamic term is switched on. Group
  // 31 also needs the group restraints, since gr is dereferenced in the loop below without a
  // further test.
  const bool pair_group = (g == 5 && edat.dynamic_sphere) || (g == 7 && edat.dynamic_coulomb) ||
                          (g == 6 && edat.dynamic_lennard) || (g == 31 && edat.dynamic_korvanel && gr);
  if (!pair_group) return;
  // Headers made up for the pair terms, so that pairs pass through the same routines as stored
  // restraints. The fourth word repeats the group number (5, 7 or 6), which the listing prints.
  // The sixth word is 0 here, and the two parameters are announced through np in the item instead.
  static const int32_t kSphere[7] = {1, 1, 1, 5, 0, 0, 1};
  static const int32_t kCoulomb[7] = {6, 1, 1, 7, 0, 0, 1};
  static const int32_t kLennard[7] = {5, 1, 1, 6, 0, 0, 1};
  // The accessors are called with a non-const object; the walk only reads the tables they return.
  auto& ed = const_cast<energy_data&>(edat);
  // Reads whatever list the restraint set holds at this moment. energy makes sure that it has been
  // built before any report starts.
  for (int k = 1; k <= rsr.npairs; ++k) {
    // The two atoms of a pair lie next to each other, so the address of the first serves directly
    // as the item's list of two atoms.
    const int* pair = &rsr.iapairs(1, k);
    const int a1 = pair[0], a2 = pair[1];
    // Lives for one pass of the loop, and the item points at it. A visitor that needs the
    // parameters later has to copy them.
    float p[2];
    if (g == 31) {
      const int c1 = mdl.iatta(a1), c2 = mdl.iatta(a2);
      // Unlike single atoms in the solvent term, pairs with an unclassed atom are skipped without
      // a message.
      if (c1 <= 0 || c2 <= 0) continue;
      const int r = gr->iarsr2(c1, c2);
      if (r <= 0) continue;
      const int32_t* h;
      const float* gp;
      int nh, np;
      group_restraint(*gr, r, h, nh, gp, np);
      visit(item{section::pairs, h, nh, pair, 2, gp, np, 0, k}, ierr);
    } else {
      const int t1 = mdl.iatttyp(a1), t2 = mdl.iatttyp(a2);
      const int32_t* h = kSphere;
      section sec = section::sphere;
      if (g == 5) {
        const auto& radius = memory_energy_data::svdwcnt(ed);
        const float r1 = radius(t1), r2 = radius(t2);
        // Atoms with a radius below 1.0e-4 have no sphere contact. Written with negated
        // comparisons, so that a NaN radius is skipped too. Otherwise the bound is the sum of the
        // radii, for example 1.7 + 1.5 = 3.2.
        if (!(r1 >= 1.0e-4f) || !(r2 >= 1.0e-4f)) continue;
        p[0] = r1 + r2;
        p[1] = edat.sphere_stdv;
      } else if (g == 7) {
        h = kCoulomb, sec = section::coulomb;
        p[0] = mdl.charge(a1);
        p[1] = mdl.charge(a2);
      } else {
        h = kLennard, sec = section::lennard;
        p[0] = memory_energy_data::aij(ed)(t1, t2);
        p[1] = memory_energy_data::bij(ed)(t1, t2);
      }
      visit(item{sec, h, 7, pair, 2, p, 2, 0, k}, ierr);
    }
    if (ierr != 0) return;
  }
}

// Feature values of one item into a buffer of at least maxresf entries.
float* item_features(const item& it, model& mdl, int maxresf, std::vector<float>& buf, int& ierr) {
  // The buffer only grows, so one buffer can serve a whole walk. The returned pointer is its
  // storage, and the next call with the same buffer overwrites the values.
  const size_t need = static_cast<size_t>(std::max({maxresf, it.header[6], 2}));
  if (buf.size() < need) buf.resize(need);
  features_routines::feature(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natmall, mdl, it.atoms,
                             it.natm, buf.data(), it.header, it.nheader, ierr);
  return buf.data();
}

// The code of feature j (1-based) of a header.
int feature_code(const int32_t* h, int j) { return j < 2 ? h[2] : h[3 * j + 2]; }

// Whether every feature of the restraint is angular; ierr from the test.
bool all_angular(const int32_t* h, int& ierr) {
  ierr = 0;
  // A feature count of 0 is treated as one feature. The codes of features 1, 2 and 3 are read from
  // h[2], h[8] and h[11]. False is also returned when the test fails, so callers must look at ierr
  // before they use the answer.
  for (int j = 1; j <= std::max(h[6], 1); ++j) {
    bool a = check_routines::isangle(feature_code(h, j), ierr);
    if (ierr != 0 || !a) return false;
  }
  return true;
}

std::string trimmed(std::string_view s) { return std::string(kor::trim_right(s)); }

}  // namespace

// ---- Profiles of a group -----------------------------------------------------------

void update_profile(bool energy_profile, float rvh, float e, float* prof, int32_t* nprof, const int32_t* iresatm,
                    int natmall, const int* atoms, int natm, int nres) {
  if (natm <= 0) return;
  // An energy is split evenly over the atoms, while a violation is charged in full to each atom.
  // For three atoms, two in residue 10 and one in residue 11, an energy of 6 adds 4 and 2; a
  // violation of 1.5 adds 3 and 1.5. The counts grow by 2 and 1 in both cases.
  const float share = energy_profile ? e / static_cast<float>(natm) : std::fabs(rvh);
  for (int j = 0; j < natm; ++j) {
    const int a = atoms[j];
    // Atoms beyond the real ones, or in a residue past nres, get nothing and their share is
    // dropped, so the profile can add up to less than the energy.
    if (a < 1 || a > natmall) continue;
    const int r = iresatm[a - 1];
    if (r < 1 || r > nres) continue;
    prof[r - 1] += share;
    nprof[r - 1] += 1;
  }
}

// Measures every item of one group and returns its counts and RMS values. prof and nprof are this
// group's columns; they are cleared first, even for a group out of range, and filled only when a
// profile is asked for. With both flags set the energy profile wins.
group_stats rms_profile(const float* schedule_scale, int group, float viol_cut, float energy_cut, restraints& rsr,
                        energy_data& edat, const energy_selection& esel, model& mdl, float* prof, int32_t* nprof,
                        bool energy_profile, bool violation_profile, int nres, int nphycns, int maxresf,
                        libraries&, int& ierr) {
  group_stats st;
  ierr = 0;
  for (int r = 0; r < nres; ++r) prof[r] = 0.0f, nprof[r] = 0;
  if (group < 1 || group > nphycns) return st;
  static std::vector<float> buf;
  const float scale = schedule_scale[group - 1];
  float sum1 = 0.0f, sum2 = 0.0f;
  int n1 = 0, n2 = 0;
  auto visit = [&](const item& it, int& err) {
    float* feat = item_features(it, mdl, maxresf, buf, err);
    if (err != 0) return;
    const float vmin = vr::vmin(it.header, it.nheader, feat, it.p, it.np, edat, err);
    if (err != 0) return;
    const float vheavy = vr::vheavy(it.header, it.nheader, feat, it.p, it.np, edat, err);
    if (err != 0) return;
    const float rvh = vr::rvheavy(it.header, it.nheader, feat, it.p, it.np, edat, err);
    if (err != 0) return;
    float e = 0.0f;
    // Items of a dynamic term whose group is scaled by 0 keep an energy of 0 without being
    // evaluated. Stored restraints are evaluated whatever the scale is.
    if (scale != 0.0f || it.sec == section::restraints)
      e = objective_function_routines::featpdf2(false, scale, it.header, it.nheader, it.atoms, it.natm, it.p, it.np,
                                                edat, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl,
                                                mdl.dvx.data(), mdl.dvy.data(), mdl.dvz.data(), err);
    if (err != 0) return;
    bool degrees = all_angular(it.header, err);
    if (err != 0) return;
    if (energy_profile || violation_profile)
      update_profile(energy_profile, rvh, e, prof, nprof, mdl.cd.iresatm.data(), mdl.cd.natmall, it.atoms, it.natm,
                     nres);
    const float f = degrees ? kDegrees : 1.0f;
    // Undefined and non-finite violations are left out of the sums and of n1 and n2, yet the item
    // still counts in num. A violation of 0.1 in a purely angular restraint enters as 5.73
    // degrees; a restraint with mixed features is not converted.
    if (algebra_routines::defined_r(vmin) && std::isfinite(vmin)) sum1 += (vmin * f) * (vmin * f), ++n1;
    if (algebra_routines::defined_r(vheavy) && std::isfinite(vheavy)) sum2 += (vheavy * f) * (vheavy * f), ++n2;
    st.num += 1;
    // The two counts use different measures: numvi the relative difference from the best value,
    // without regard to sign, and numvp the energy after scaling by the schedule.
    if (std::fabs(rvh) > viol_cut) st.numvi += 1;
    if (e > energy_cut) st.numvp += 1;
  };
  for_each_item(group, rsr, edat, esel, mdl, unclassed::message, "rms_profile", visit, ierr);
  if (ierr != 0) return st;
  st.rms1 = n1 > 0 ? std::sqrt(sum1 / static_cast<float>(n1)) : 0.0f;
  st.rms2 = n2 > 0 ? std::sqrt(sum2 / static_cast<float>(n2)) : 0.0f;
  return st;
}

// ---- The violation summary ---------------------------------------------------------

void report_restraint_violations(model& mdl, int nphycns, int maxres, float* prof, int32_t* nprof,
                                 const float* schedule_scale, const float* viol_report_cut,
                                 const float* viol_report_cut2, restraints& rsr, energy_data& edat,
                                 const energy_selection& esel, bool energy_profile, bool violation_profile,
                                 int maxresf, libraries& libs, kor::ftext_list csrnam, const float* group_terms,
                                 int& ierr) {
  ierr = 0;
  log_routines::logout(
      "\n\nSummary of the restraint violations: \n\n"
      "   NUM     ... number of restraints.\n"
      "   NUMVI   ... number of restraints with RVIOL > VIOL_REPORT_CUT[i].\n"
      "   RVIOL   ... relative difference from the best value.\n"
      "   NUMVP   ... number of restraints with -Ln(pdf) > VIOL_REPORT_CUT2[i].\n"
      "   RMS_1   ... RMS(feature, minimally_violated_basis_restraint, NUMB).\n"
      "   RMS_2   ... RMS(feature, best_value, NUMB).\n"
      "   MOL.PDF ... scaled contribution to -Ln(Molecular pdf).\n");
  log_routines::logout(fformat("(a2,1x,a35,2x,a7,1x,2a7,2a8,1x,a15,1x,a7)",
                               {"#"sv, "RESTRAINT_GROUP"sv, "NUM"sv, "NUMVI"sv, "NUMVP"sv, "RMS_1"sv, "RMS_2"sv,
                                "MOL.PDF"sv, "S_i"sv}));
  log_routines::logout(std::string(102, '-'));
  const int nres = mdl.seq.nres;
  for (int g = 1; g <= nphycns; ++g) {
    // Columns are maxres apart whatever the number of residues: with maxres = 100, group 3 starts
    // at element 200.
    float* col = prof + static_cast<size_t>(maxres) * (g - 1);
    int32_t* ncol = nprof + static_cast<size_t>(maxres) * (g - 1);
    // Residues past maxres are cut off here. Without the limit their values would land in the
    // column of the next group.
    group_stats st = rms_profile(schedule_scale, g, viol_report_cut[g - 1], viol_report_cut2[g - 1], rsr, edat, esel,
                                 mdl, col, ncol, energy_profile, violation_profile, std::min(nres, maxres), nphycns,
                                 maxresf, libs, ierr);
    if (ierr != 0) return;
    std::string name(csrnam.at1(g).substr(0, 35));
    log_routines::logout(fformat("(i2,1x,a35,': ',i7,1x,i7,i7,2(1x,f7.3),1x,g15.5,1x,f7.3)",
                                 {g, std::string_view(name), st.num, st.numvi, st.numvp, st.rms1, st.rms2,
                                  group_terms[g - 1], schedule_scale[g - 1]}));
  }
}

// ---- The profile file ----------------------------------------------------------------

float average(const float* column, int i, int h, int n) {
  // Triangular weights: for h = 1 they are 0.1, 0.2 and 0.1. The values 1, 4, 7 give 1.6 / 0.4 = 4
  // at the middle position. At position 1 the window is cut to 0.2 and 0.1, which gives 0.6 / 0.3
  // = 2, because the sum is divided by the weights actually used.
  float sum = 0.0f, wsum = 0.0f;
  for (int k = std::max(1, i - h); k <= std::min(n, i + h); ++k) {
    const float w = static_cast<float>(h - std::abs(k - i) + 1) * 0.1f;
    sum += w * column[k - 1];
    wsum += w;
  }
  return sum / std::max(wsum, 0.1f);
}

void smth(float* column, int n, int h) {
  // Smoothing reads from a copy. In place, each position would average neighbours that had already
  // been smoothed.
  std::vector<float> copy(column, column + n);
  for (int i = 1; i <= n; ++i) column[i - 1] = average(copy.data(), i, h, n);
}

void avrtab(int h, float* table, int n, int maxres, int ncol) {
  for (int c = 0; c < ncol; ++c) smth(table + static_cast<size_t>(maxres) * c, n, h);
}

void profile_field(char* field, float v) {
  const float a = std::fabs(v);
  // The fixed-point forms fill only the first 8 characters; the blanks set here keep the columns
  // aligned with the 12-wide exponent form.
  std::fill(field, field + 12, ' ');
  if (v == 0.0f) {
    format_routines::put_f(field, 8, 1, 0.0);
  } else if (a >= 0.0995f && a < 0.995f) {
    format_routines::put_f(field, 8, 2, v);
  } else if (a >= 0.995f && a < 9.95f) {
    format_routines::put_f(field, 8, 1, v);
  } else if (a >= 9.95f && a < 99.5f) {
    format_routines::put_f(field, 8, 0, v);
  } else {
    format_routines::put_e(field, 12, 2, v);
  }
}

// Works on prof in place and needs nphycns + 1 columns, the last one for the totals. The order
// matters: totals are taken from raw sums, then the groups are normalized, the energy is compared
// with the objective value, and only then are the columns smoothed and written.
void do_profile(bool energy_profile, bool per_restraint, model& mdl, int maxres, int nphycns,
                std::string_view file, int window, float objective_value, float* prof, int32_t* nprof,
                const libraries& libs, int& ierr) {
  ierr = 0;
  const int n = nphycns;
  const int nres = std::min(mdl.seq.nres, maxres);
  auto P = [&](int r, int g) -> float& { return prof[static_cast<size_t>(maxres) * (g - 1) + (r - 1)]; };
  auto C = [&](int r, int g) -> int32_t& { return nprof[static_cast<size_t>(maxres) * (g - 1) + (r - 1)]; };
  if (energy_profile && per_restraint) io_routines::wrtmsg(492, "do_profile");
  for (int i = 1; i <= nres; ++i) {
    float sum = 0.0f;
    int count = 0;
    for (int g = 1; g <= n; ++g) sum += P(i, g), count += C(i, g);
    C(i, n + 1) = count;
    // The normalized total is a mean over all contributions, not a sum of the group means: sums 6
    // and 2 with counts 3 and 1 give 8 / 4 = 2. A residue without contributions is divided by 1
    // and stays 0.
    P(i, n + 1) = per_restraint ? sum / static_cast<float>(std::max(1, count)) : sum;
  }
  if (per_restraint)
    for (int g = 1; g <= n; ++g)
      for (int i = 1; i <= nres; ++i) P(i, g) /= static_cast<float>(std::max(1, C(i, g)));

  log_routines::logout("\n\n");
  // The file written is the one its first line names.
  const std::string name(kor::trim_both(file));
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, name, ierr);
  if (ierr != 0) return;
  auto comment = [&](const std::string& line) {
    log_routines::logout(line);
    file_routines::writelinef(fh, kor::trim_right(line));
  };
  comment((energy_profile ? "# Energy of each residue is written to: " : "# Heavy relative violation of each residue "
                                                                          "is written to: ") +
          name);
  comment(per_restraint ? "# The profile IS normalized by the number of restraints."
                        : "# The profile is NOT normalized by the number of restraints.");
  // Only plain energies can be compared with the objective value, and only before smoothing, which
  // changes the sum near the ends. For an objective value of 200 a residue sum of 197 brings the
  // message, since 3 > 2; the profile is written all the same.
  if (energy_profile && !per_restraint) {
    float s = 0.0f;
    for (int i = 1; i <= nres; ++i) s += P(i, n + 1);
    // Against the magnitude of the objective value: a negative value has a
    // limit of its own size too.
    if (std::fabs(objective_value - s) > std::fabs(objective_value) * 0.01f)
      io_routines::wrtmsg(573, "do_profile", {.R = {objective_value, s}});
  }
  // Residues taken on each side. A window of 10 gives h = 4 and a span of 9 residues; a window of
  // 3 gives h = 0, which the next lines report as a span of 1 and leave unsmoothed.
  const int h = std::max(0, window / 2 - 1);
  comment(fformat("(a,i4)", {"# The profiles are smoothed over a window of residues: "sv, 2 * h + 1}));
  if (h > 0) avrtab(h, prof, nres, maxres, n + 1);
  float total = 0.0f;
  // The total column is left out, since it would count everything twice. The sum is taken after
  // smoothing, so it describes the numbers in the file and not the raw energies.
  for (int i = 1; i <= nres; ++i)
    for (int g = 1; g <= n; ++g) total += P(i, g);
  comment(fformat("(a,f12.4)", {"# The sum of all numbers in the file: "sv, total}));
  std::string line = "#COLUMNS S S  ";
  for (int g = 1; g <= n + 1; ++g) line += "N ";
  file_routines::writelinef(fh, kor::trim_right(line));
  line = "# RESID  RES ";
  for (int g = 1; g <= n; ++g) line += fformat("(i12)", {g});
  line += "     TOTAL";
  file_routines::writelinef(fh, line);
  file_routines::writelinef(fh, "");
  const auto& cd = mdl.cd;
  for (int i = 1; i <= nres; ++i) {
    line = "  ";
    line += cd.resnum(i);
    line += " ";
    std::string_view crm = atom_residue_routines::int2crm(mdl.seq.irestyp(i), libs);
    line += fformat("(a4)", {crm.substr(0, std::min<size_t>(4, crm.size()))});
    line += " ";
    char field[12];
    for (int g = 1; g <= n + 1; ++g) {
      profile_field(field, P(i, g));
      line.append(field, 12);
    }
    file_routines::writelinef(fh, kor::trim_right(line));
    // The smoothed total of the residue is copied to biso of each of its atoms, so the model
    // carries the profile as well. This happens before the file is closed and stays in place if
    // closing fails.
    const int last = atom_residue_routines::iatmr2(cd.iatmr1, mdl.seq.nres, cd.natm, i);
    for (int a = cd.iatmr1(i); a <= last; ++a)
      if (a >= 1 && a <= cd.natm) mdl.cd.biso(a) = P(i, n + 1);
  }
  file_routines::closef_replace(fh, name, ierr);
}

// ---- Listings of violated restraints ---------------------------------------------------

namespace {

// State of the listing of one group. wrt_restraints makes a new one for each group, so numbering
// and headings start afresh there. The references must outlive the walk.
struct listing {
  bool detailed;
  float cut;
  kor::ftext_list csrnam;
  energy_data& edat;
  model& mdl;
  libraries& libs;
  int maxresf;
  int running = 0;
  section last = section::restraints;
  bool started = false;
};

// "(3X,A,99(F9.4,1X))" lines of the detailed block.
void value_line(std::string_view label, std::initializer_list<float> values) {
  std::vector<farg> args{label};
  for (float v : values) args.emplace_back(v);
  log_routines::logout(format_routines::fformat("(3x,a,99(f9.4,1x))", std::span<const farg>(args)));
}
void value_line(std::string_view label, const std::vector<float>& values) {
  std::vector<farg> args{label};
  for (float v : values) args.emplace_back(v);
  log_routines::logout(format_routines::fformat("(3x,a,99(f9.4,1x))", std::span<const farg>(args)));
}

// Positions on an angular scale, such as means, phases and feature values, go through deg; widths
// and differences go through deg2. Values that are not angular pass through unchanged.
float deg(bool angular, float v) { return angular ? algebra_routines::degrees(v) : v; }
float deg2(bool angular, float v) { return angular ? algebra_routines::degrees2(v) : v; }

void wrt_viol_long(const item& it, const float* feat, std::string_view group_name, const energy_data& edat,
                   float w, model& mdl, const libraries& libs, int& ierr) {
  ierr = 0;
  const int32_t* h = it.header;
  // Only the first feature decides whether the values are shown as angles, also for restraints
  // with two features. feat itself is not converted, because the calls below need it in its own
  // units.
  const bool angular = check_routines::isangle(h[2], ierr);
  if (ierr != 0) return;
  const auto& cd = mdl.cd;
  log_routines::logout(fformat("(a,i9,1x,i9,1x,a)", {"\nCsr, sel indices: "sv, it.index, it.selection,
                                                      std::string_view(trimmed(group_name))}));
  std::vector<farg> idx{"Atom indices : "sv};
  std::vector<std::string> texts[4];
  for (int j = 0; j < it.natm; ++j) {
    const int a = it.atoms[j];
    idx.emplace_back(a);
    // For an atom index outside the model the name and the residue number are left empty, and
    // residue type 0 is looked up, so the columns of the four text lines still match the index
    // line.
    const bool ok = a >= 1 && a <= cd.natmall;
    const int r = ok ? cd.iresatm(a) : 0;
    texts[0].push_back(ok ? std::string(cd.atmnam(a)) : "");
    texts[1].push_back(std::string(atom_residue_routines::atmchm(a, cd.natmall, mdl.iatttyp, libs)));
    texts[2].push_back(std::string(atom_residue_routines::int2crm(r >= 1 && r <= mdl.seq.nres ? mdl.seq.irestyp(r) : 0,
                                                                  libs)));
    texts[3].push_back(r >= 1 && r <= mdl.seq.nres ? std::string(cd.resnum(r)) : "");
  }
  log_routines::logout(format_routines::fformat("(3x,a,99(i9,1x))", std::span<const farg>(idx)));
  const std::string_view labels[4] = {"IUPAC atoms  : ", "CHARMM atoms : ", "Residue names: ", "Residue numbs: "};
  for (int t = 0; t < 4; ++t) {
    std::vector<farg> args{labels[t]};
    for (auto& s : texts[t]) args.emplace_back(std::string_view(s));
    log_routines::logout(format_routines::fformat("(3x,a,99(a9,1x))", std::span<const farg>(args)));
  }
  // Uses the weight handed in. wrt_restraint passes 1.0, so the energies of the detailed listing
  // are free of the schedule's scaling, unlike those counted in the summary.
  const float e = objective_function_routines::featpdf(w, feat, h, it.nheader, it.np, it.p, edat, ierr);
  if (ierr != 0) return;
  // Restraint values: one per feature, and room for as many as a restraint
  // of the set may have (a form without a preferred value fills them all).
  std::vector<float> out(static_cast<size_t>(std::max({restr_common.maxresf, h[6], 2})));
  const float* p = it.p;
  const int n = h[1];
  auto k = [](float s) { return restraint_routines::st2for(s); };
  const restraint_routines::restraint_header hd{h, it.nheader};
  // Has no built-in layout of parameters to print. Setting ierr here ends the whole listing and
  // the command, not only this entry.
  if (hd.user_form()) {
    io_routines::wrtmsg(309, "wrt_viol_long", {.I = {h[0], it.index}});
    ierr = 1;
    return;
  }
  switch (const builtin_form form = hd.builtin()) {
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic: {
      const float rv = vr::rvmin(h, it.nheader, feat, p, it.np, edat, ierr);
      if (ierr != 0) return;
      const int b = form == builtin_form::lower_bound ? 0 : form == builtin_form::upper_bound ? 1 : 2;
      const char* const a_labels[3] = {"Lower bound o: ", "Upper bound o: ", "Mean [o]     : "};
      const char* const o_labels[3] = {"Lower bound  : ", "Upper bound  : ", "Mean         : "};
      value_line(angular ? a_labels[b] : o_labels[b], {deg(angular, p[0])});
      value_line(angular ? "Stand dev [o]: " : "Stand dev    : ", {deg2(angular, p[1])});
      value_line(angular ? "Force cns [r]: " : "Force cns    : ", {k(p[1])});
      value_line("Rel.violation: ", {rv});
      value_line("Feature, Ener: ", {deg(angular, feat[0]), e, w});
      return;
    }
    case builtin_form::multi_gaussian: {
      // The parameters lie in three runs of n: weights, means, standard deviations. For n = 2
      // these are p[0..1], p[2..3] and p[4..5]. The relative violation is printed once for each of
      // the n terms.
      value_line("Weights      : ", std::vector<float>(p, p + n));
      std::vector<float> rv(static_cast<size_t>(std::max(n, 0)));
      for (int i = 1; i <= n; ++i) {
        rv[static_cast<size_t>(i - 1)] = vr::rvmin_multigauss_i(i, h, feat, p, ierr);
        if (ierr != 0) return;
      }
      std::vector<float> means, sds, ks;
      for (int i = 0; i < n; ++i) {
        means.push_back(deg(angular, p[n + i]));
        sds.push_back(deg2(angular, p[2 * n + i]));
        ks.push_back(k(p[2 * n + i]));
      }
      value_line(angular ? "Means [o]    : " : "Means        : ", means);
      value_line(angular ? "Stand devs o : " : "Stand devs   : ", sds);
      value_line("Force cns [r]: ", ks);
      value_line("Rel.violation: ", rv);
      value_line("Feature, Ener: ", {deg(angular, feat[0]), e, w});
      return;
    }
    case builtin_form::lennard_jones: {
      // Both follow from an energy (A/r)^12 - (B/r)^6 with A = p[0] and B = p[1]: it crosses zero
      // at A * A / B, and its well is (B/A)^12 / 4 deep. For A = B = 3 this gives eps = 0.25 and
      // rho = 3.
      const float eps = std::pow(p[1] / p[0], 12.0f) / 4.0f;
      const float rho = p[0] * p[0] / p[1];
      value_line("A, B                     : ", {p[0], p[1]});
      value_line("Eps, rho(E=0)            : ", {eps, rho});
      float best[2] = {0.0f, 0.0f};
      vr::rsrmin(h, it.nheader, feat, p, it.np, edat, out.data(), ierr);
      if (ierr != 0) return;
      best[0] = out[0];
      best[1] = vr::vmin(h, it.nheader, feat, p, it.np, edat, ierr);
      if (ierr != 0) return;
      value_line("Best distance, difference: ", {best[0], best[1]});
      value_line("Distance, Energy         : ", {feat[0], e, w});
      return;
    }
    case builtin_form::coulomb:
      value_line("Charges 1 and 2             : ", {p[0], p[1]});
      value_line("Relative dielectric const   : ", {edat.dielectric_constant});
      value_line("Distance, Energy            : ", {feat[0], e, w});
      return;
    case builtin_form::cosine: {
      // For this form the second header word is the periodicity and not a number of terms, so it
      // is printed as an integer.
      log_routines::logout(fformat("(3x,a,99(i4,1x))", {"Periodicity  : "sv, n}));
      value_line(angular ? "Phase [o]    : " : "Phase        : ", {deg(angular, p[0])});
      value_line("Force cns [r]: ", {p[1]});
      vr::rsrmin(h, it.nheader, feat, p, it.np, edat, out.data(), ierr);
      if (ierr != 0) return;
      value_line("Ngh. minimum : ", {deg(angular, out[0])});
      const float v = vr::vmin(h, it.nheader, feat, p, it.np, edat, ierr);
      if (ierr != 0) return;
      value_line("Violation    : ", {deg2(angular, v)});
      value_line("Feature, Ener: ", {deg(angular, feat[0]), e, w});
      return;
    }
    // Prints nothing beyond the index and atom lines already written.
    case builtin_form::factor:
      return;
    case builtin_form::multi_binormal: {
      // For n terms the parameters are n weights, n pairs of means from p[n], n pairs of standard
      // deviations from p[3n] and n correlations from p[5n]. With n = 2 these start at 0, 2, 6 and
      // 10. The two lines printed for each quantity are the two features.
      value_line("Weights      : ", std::vector<float>(p, p + n));
      std::vector<float> line[6];
      for (int i = 1; i <= n; ++i) {
        line[0].push_back(deg(angular, p[n + 2 * i - 2]));
        line[1].push_back(deg(angular, p[n + 2 * i - 1]));
        line[2].push_back(deg2(angular, p[3 * n + 2 * i - 2]));
        line[3].push_back(deg2(angular, p[3 * n + 2 * i - 1]));
        line[4].push_back(k(p[3 * n + 2 * i - 2]));
        line[5].push_back(k(p[3 * n + 2 * i - 1]));
      }
      value_line(angular ? "Means [o]    : " : "Means        : ", line[0]);
      value_line(angular ? "Means [o]    : " : "Means        : ", line[1]);
      value_line(angular ? "Stand devs o : " : "Stand devs   : ", line[2]);
      value_line(angular ? "Stand devs o : " : "Stand devs   : ", line[3]);
      value_line("Force cns [r]: ", line[4]);
      value_line("Force cns [r]: ", line[5]);
      value_line("Correlations : ", std::vector<float>(p + 5 * n, p + 6 * n));
      const float rv = vr::rvmin(h, it.nheader, feat, p, it.np, edat, ierr);
      if (ierr != 0) return;
      value_line("Rel.violation: ", {rv});
      value_line("Features, Ener: ", {deg(angular, feat[0]), deg(angular, feat[1]), e, w});
      return;
    }
    case builtin_form::spline: {
      // This form shows the best value and the difference from it, where the bound and harmonic
      // forms above use the routines for the nearest minimum.
      vr::rsrheavy(h, it.nheader, feat, p, it.np, edat, out.data(), ierr);
      if (ierr != 0) return;
      value_line("Minimum [o]  : ", {deg(angular, out[0])});
      const float rv = vr::rvheavy(h, it.nheader, feat, p, it.np, edat, ierr);
      if (ierr != 0) return;
      value_line("Rel.violation: ", {rv});
      value_line("Feature, Ener: ", {deg(angular, feat[0]), e, w});
      return;
    }
  }
}

// The one-line entry of the short form (feat converted in place).
void wrt_viol_short(const item& it, float* feat, listing& L, int& ierr) {
  const int32_t* h = it.header;
  const int nh = it.nheader;
  const int nf = std::max(h[6], 1);
  const size_t nout = static_cast<size_t>(std::max({L.maxresf, nf, 2}));
  std::vector<float> restr(nout), best(nout);
  // All violations are worked out before anything is converted: the loop below turns feat into
  // degrees in place, and these routines need the original values.
  float viol = vr::vmin(h, nh, feat, it.p, it.np, L.edat, ierr);
  if (ierr != 0) return;
  float big_viol = vr::vheavy(h, nh, feat, it.p, it.np, L.edat, ierr);
  if (ierr != 0) return;
  vr::rsrmin(h, nh, feat, it.p, it.np, L.edat, restr.data(), ierr);
  if (ierr != 0) return;
  const float rviol = vr::rvmin(h, nh, feat, it.p, it.np, L.edat, ierr);
  if (ierr != 0) return;
  vr::rsrheavy(h, nh, feat, it.p, it.np, L.edat, best.data(), ierr);
  if (ierr != 0) return;
  const float big_rviol = vr::rvheavy(h, nh, feat, it.p, it.np, L.edat, ierr);
  if (ierr != 0) return;
  // A violation is one number for all features together, so it is turned into degrees only when
  // every feature is an angle. The separate feature values are converted one by one.
  bool every = true;
  for (int j = 1; j <= nf; ++j) {
    const bool a = check_routines::isangle(feature_code(h, j), ierr);
    if (ierr != 0) return;
    every = every && a;
    if (a) {
      restr[static_cast<size_t>(j - 1)] = algebra_routines::degrees(restr[static_cast<size_t>(j - 1)]);
      best[static_cast<size_t>(j - 1)] = algebra_routines::degrees(best[static_cast<size_t>(j - 1)]);
      feat[j - 1] = algebra_routines::degrees(feat[j - 1]);
    }
  }
  if (every) viol = algebra_routines::degrees2(viol), big_viol = algebra_routines::degrees2(big_viol);
  ++L.running;
  // The first two atoms of a feature (a single atom twice): residue index,
  // one-letter code, name and index of each.
  struct shown {
    int res[2], atom[2];
    std::string code[2], name[2];
  };
  auto first_two = [&](int first, int count) {
    const auto& cd = L.mdl.cd;
    shown s;
    // With no atoms the index is 0, which gives residue 0 and a blank name, so the line keeps its
    // columns.
    s.atom[0] = count > 0 ? it.atoms[first] : 0;
    s.atom[1] = count > 1 ? it.atoms[first + 1] : s.atom[0];
    for (int k = 0; k < 2; ++k) {
      const int a = s.atom[k];
      const bool ok = a >= 1 && a <= cd.natmall;
      const int r = ok ? cd.iresatm(a) : 0;
      s.res[k] = r;
      s.code[k] = std::string(1, atom_residue_routines::int2chr(
                                     r >= 1 && r <= L.mdl.seq.nres ? L.mdl.seq.irestyp(r) : 0, L.libs));
      s.name[k] = ok ? std::string(cd.atmnam(a)) : std::string(4, ' ');
    }
    return s;
  };
  // The atom list holds the atoms of feature 1, then those of feature 2, and so on. With 8 atoms
  // in two features of 4, the first line shows atoms[0] and atoms[1] and the second atoms[4] and
  // atoms[5].
  const int n1 = nf > 1 ? check_routines::get_multi_restraint_natm(h, nh, 1, nf, it.natm) : it.natm;
  {
    const shown s = first_two(0, n1);
    const std::vector<farg> args{L.running, it.index, s.res[0], std::string_view(s.code[0]), s.res[1],
                                 std::string_view(s.code[1]), std::string_view(s.name[0]),
                                 std::string_view(s.name[1]), s.atom[0], s.atom[1], feat[0], restr[0], viol,
                                 rviol, best[0], big_viol, big_rviol};
    log_routines::logout(format_routines::fformat("(i5,i7,2(i4,a1),1x,2a4,2i5,7f8.2)", std::span<const farg>(args)));
  }
  int pos = n1;
  for (int j = 2; j <= nf; ++j) {
    const int nj = check_routines::get_multi_restraint_natm(h, nh, j, nf, it.natm);
    const shown s = first_two(pos, nj);
    // Lines for further features repeat the running number and leave the restraint index blank.
    // The violations belong to the whole restraint and stand only on its first line; the 16 blanks
    // in the format cover the viol and rviol columns.
    const std::vector<farg> args{L.running, s.res[0], std::string_view(s.code[0]), s.res[1],
                                 std::string_view(s.code[1]), std::string_view(s.name[0]),
                                 std::string_view(s.name[1]), s.atom[0], s.atom[1], feat[j - 1],
                                 restr[static_cast<size_t>(j - 1)], best[static_cast<size_t>(j - 1)]};
    log_routines::logout(
        format_routines::fformat("(i5,7x,2(i4,a1),1x,2a4,2i5,2f8.2,16x,f8.2)", std::span<const farg>(args)));
    pos += nj;
  }
}

void wrt_restraint(const item& it, std::string_view group_name, listing& L, int& ierr) {
  static std::vector<float> buf;
  ierr = 0;
  // Stored restraints and dynamic items of one group are numbered separately. Resetting the number
  // also brings the heading back, because the heading is printed while running is 0.
  if (!L.started || it.sec != L.last) L.running = 0;
  L.started = true;
  L.last = it.sec;
  float* feat = item_features(it, L.mdl, L.maxresf, buf, ierr);
  if (ierr != 0) return;
  // Decides for both listings. Items within the cut-off leave no trace, so a group without
  // violations gets no heading either.
  const bool violated = vr::violrsr(L.cut, it.header, it.nheader, feat, it.p, it.np, L.edat, ierr);
  if (ierr != 0 || !violated) return;
  if (L.detailed) {
    wrt_viol_long(it, feat, group_name, L.edat, 1.0f, L.mdl, L.libs, ierr);
    return;
  }
  if (L.running == 0) {
    log_routines::logout("\n" + std::string(97, '-'));
    std::string block = "\n";
    block += fformat("(a,i2,27x,a,a)", {"Feature "sv, it.header[3], ": "sv, kor::trim_right(group_name)});
    block += '\n';
    block += fformat("(a,f12.4)", {"List of the RVIOL violations larger than   : "sv, L.cut});
    block += "\n\n    #   ICSR  RESNO1/2 ATM1/2   INDATM1/2    FEAT   restr    viol   rviol   RESTR    VIOL   RVIOL";
    log_routines::logout(block);
  }
  wrt_viol_short(it, feat, L, ierr);
}

}  // namespace

void wrt_restraints(bool detailed, const float* viol_report_cut, int nphycns, restraints& rsr,
                    kor::ftext_list csrnam, energy_data& edat, const energy_selection& esel, model& mdl,
                    libraries& libs, int maxresf, int& ierr) {
  ierr = 0;
  if (detailed) {
    log_routines::logout("\n\nDetailed listing of all violated selected restraints:\n\n");
  } else {
    log_routines::logout(
        "\n\n\nList of the violated restraints:\n"
        "   A restraint is violated when the relative difference\n"
        "   from the best value (RVIOL) is larger than CUTOFF.\n"
        "\n"
        "   ICSR   ... index of a restraint in the current set.\n"
        "   RESNO  ... residue numbers of the first two atoms.\n"
        "   ATM    ... IUPAC atom names of the first two atoms.\n"
        "   FEAT   ... the value of the feature in the model.\n"
        "   restr  ... the mean of the basis restraint with the smallest\n"
        "              difference from the model (local minimum).\n"
        "   viol   ... difference from the local minimum.\n"
        "   rviol  ... relative difference from the local minimum.\n"
        "   RESTR  ... the best value (global minimum).\n"
        "   VIOL   ... difference from the best value.\n"
        "   RVIOL  ... relative difference from the best value.\n");
  }
  for (int g = 1; g <= nphycns; ++g) {
    // Takes the cut-off of this group. The name is the full entry from csrnam; trailing blanks are
    // cut where it is printed.
    listing L{detailed, viol_report_cut[g - 1], csrnam, edat, mdl, libs, maxresf};
    const std::string_view name = csrnam.at1(g);
    for_each_item(
        g, rsr, edat, esel, mdl, unclassed::warning, "wrt_restraints",
        [&](const item& it, int& err) { wrt_restraint(it, name, L, err); }, ierr);
    if (ierr != 0) return;
  }
  if (detailed) log_routines::logout("\n" + std::string(87, '-'));
}

// ---- Non-bonded contacts ------------------------------------------------------------

namespace {

// Calls f(i, j, d) for every pair of real atoms i < j that the exclusion
// list admits and whose distance d is below reach (and for some farther
// ones), i ascending and, for each i, j ascending: the cells of a grid of
// cells at least reach wide, so that the pairs cost time in proportion to
// the atoms.
template <class F>
void for_each_close_pair(const model& mdl, float reach, F&& f) {
  const auto& cd = mdl.cd;
  const int natm = cd.natm;
  const float* x = cd.x.data();
  const float* y = cd.y.data();
  const float* z = cd.z.data();
  cell_grid_routines::cell_grid grid;
  // The grid is built over the real atoms only, with 0-based indices, while the pairs handed to f
  // are 1-based.
  cell_grid_routines::build(grid, x, y, z, natm, reach);
  std::vector<int> later;
  for (int i = 1; i < natm; ++i) {
    later.clear();
    cell_grid_routines::for_each_near(grid, i - 1, [&](int q) {
      // Keeps only partners after atom i, so each pair is seen once and never an atom with itself.
      // For i = 5, q = 4 is the atom itself and q = 5 is atom 6.
      if (q >= i) later.push_back(q + 1);
    });
    // The grid yields neighbours cell by cell; sorting gives the ascending order on which the
    // order of the logged clashes depends.
    std::sort(later.begin(), later.end());
    for (int j : later) {
      if (restraint_routines::gethash_blk(i, j, mdl.iatttyp, cd.iresatm, natm, mdl.hash) != 1) continue;
      f(i, j, algebra_routines::dist1(x[i - 1], y[i - 1], z[i - 1], x[j - 1], y[j - 1], z[j - 1]));
    }
  }
}

}  // namespace

void nonbonded_contacts(const model& mdl) {
  int counts[16] = {};
  log_routines::logout("\n\nreport______> Distribution of short non-bonded contacts:\n");
  const auto& cd = mdl.cd;
  // A pair 3.6 A apart or more falls in bin 16, which is not printed.
  for_each_close_pair(mdl, 3.6f, [&](int i, int j, float d) {
    if (d < 2.3f) {
      // Below 1.5 any pair is a clash. Between 1.5 and 2.3 it is one only if neither atom is a
      // hydrogen.
      bool serious = d < 1.5f;
      if (!serious)
        serious = !atom_residue_routines::is_hydrogen(cd.atmnam(i)) && !atom_residue_routines::is_hydrogen(cd.atmnam(j));
      if (serious) log_routines::logout(fformat("(a,2i5,f8.3)", {"  serious non-bonded atom clash: "sv, i, j, d}));
    }
    // Bins are 0.1 wide from 2.0 upwards, and everything shorter falls in bin 1. A distance of
    // 2.35 gives t = 3.5 and bin 4, which covers 2.3 to 2.4. The limit is tested before the
    // conversion to int, so a large t is never converted.
    const float t = std::max(0.0f, d - 2.0f) / 0.1f;
    const int bin = t < 15.0f ? 1 + static_cast<int>(t) : 16;
    counts[std::min(bin, 16) - 1] += 1;
  });
  float lower[15], upper[15];
  // The first bin is printed as starting at 0 because it also collects all distances below 2.0.
  lower[0] = 0.0f;
  for (int k = 1; k <= 14; ++k) lower[k] = 2.0f + 0.1f * static_cast<float>(k);
  for (int k = 1; k <= 15; ++k) upper[k - 1] = 2.0f + 0.1f * static_cast<float>(k);
  log_routines::logout(fformat("(a,999f5.2)", {"\nDISTANCE1: "sv, std::span<const float>(lower, 15)}));
  log_routines::logout(fformat("(a,999f5.2)", {"DISTANCE2: "sv, std::span<const float>(upper, 15)}));
  log_routines::logout(fformat("(a,999i5)", {"FREQUENCY: "sv, std::span<const int>(counts, 15)}));
  log_routines::logout("");
}

// Makes a histogram of one shortest distance per atom and writes it with its average to dmin.vgpl.
// Each atom looks only at partners with a higher index, so the last atom has no entry and a close
// pair counts for its lower atom.
void vgpl_nonbonded_contacts(const model& mdl, int& ierr) {
  ierr = 0;
  int counts[150] = {};
  const auto& cd = mdl.cd;
  const int natm = cd.natm;
  // Each atom's shortest distance to a later admitted atom; one of 5.0 A or
  // more falls in bin 150, whatever it is, when the atom has such a partner.
  std::vector<float> dmin(static_cast<size_t>(std::max(natm, 1)), 8.5e37f);
  for_each_close_pair(mdl, 5.0f, [&](int i, int, float d) {
    float& m = dmin[static_cast<size_t>(i - 1)];
    if (d < m) m = d;
  });
  for (int i = 1; i < natm; ++i) {
    float d = dmin[static_cast<size_t>(i - 1)];
    // The starting value survived, so the grid found no partner nearby. Only then are all later
    // atoms searched, to tell an atom whose partners are far away, entered at 5.0, from one
    // without an admitted partner, which is not counted.
    if (d == 8.5e37f) {
      bool partner = false;
      for (int j = i + 1; j <= natm && !partner; ++j)
        partner = restraint_routines::gethash_blk(i, j, mdl.iatttyp, cd.iresatm, natm, mdl.hash) == 1;
      if (!partner) continue;
      d = 5.0f;
    }
    // Bins of 0.02 from 2.0 on: 2.05 gives t = 2.5 and bin 3, and 5.0 gives t = 150, which goes to
    // bin 150.
    const float t = std::max(0.0f, d - 2.0f) / 0.02f;
    const int bin = t < 149.0f ? 1 + static_cast<int>(t) : 150;
    counts[bin - 1] += 1;
  }
  float sum = 0.0f;
  int total = 0;
  for (int b = 1; b <= 150; ++b) {
    // The average uses bin centres, 2.01 for bin 1 and 4.99 for bin 150, so distances outside
    // 2.0..5.0 enter as if they lay in the end bins.
    sum += static_cast<float>(counts[b - 1]) * (2.0f + 0.02f * (static_cast<float>(b) - 0.5f));
    total += counts[b - 1];
  }
  const float avg = sum / static_cast<float>(total > 0 ? total : 1);
  file_routines::output_file fh;
  file_routines::openf_replace(fh, "dmin.vgpl", ierr);
  if (ierr != 0) return;
  file_routines::writelinef(fh, kor::trim_right(fformat("(a,f8.3)", {"# AVERAGE: "sv, avg})));
  // Each line gives the upper edge of a bin, from 2.02 to 5.00, and its count.
  for (int b = 1; b <= 150; ++b)
    file_routines::writelinef(fh, kor::trim_right(fformat("(f8.3,i6)", {2.0f + 0.02f * static_cast<float>(b),
                                                                          counts[b - 1]})));
  file_routines::closef_replace(fh, "dmin.vgpl", ierr);
}

// ---- The energy command ---------------------------------------------------------------

void energy(float* group_terms, int nphycns, model& mdl, const int* selected_atoms, int n_selected,
            restraints& rsr, energy_data& edat, int& pairs_routine, kor::ftext_list csrnam, float& objective_value,
            const float* viol_report_cut, const float* viol_report_cut2, std::string_view output, bool dmin_plot,
            bool profile_per_restraint, std::string_view profile_output_file, int profile_window, int maxres,
            const float* schedule_scale, libraries& libs, int maxresf, int& ierr) {
  static energy_selection esel;
  static optvar_routines::optvar output_opt;
  ierr = 0;
  atom_residue_routines::require_model(mdl, "energy", ierr);
  if (ierr != 0) return;
  // The output words are checked before any selection is made or energy computed, so a bad word
  // costs nothing and leaves the model as it was.
  optvar_routines::read_optvar("SHORT LONG VERY_LONG GRADIENT ENERGY_PROFILE VIOLATIONS_PROFILE NO_REPORT", output,
                               output_opt, "OUTPUT", true, false, ierr);
  if (ierr != 0) return;
  selection_routines::new_energy_selection(mdl, selected_atoms, n_selected, esel, ierr);
  if (ierr != 0) return;
  struct release {
    energy_selection& e;
    ~release() { selection_routines::free_energy_selection(e); }
  } release_selection{esel};
  objective_function_routines::preppdf(mdl, esel, rsr, edat, pairs_routine, libs, schedule_scale, nphycns, ierr);
  if (ierr != 0) return;
  // Evaluated with derivatives, since the GRADIENT output further down reads dvx, dvy and dvz as
  // this call leaves them. The caller's objective_value is set even when the call fails; obj_value
  // of the model only when it succeeds.
  const float value = objective_function_routines::objfunc(
      true, true, group_terms, nphycns, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), esel, mdl.dvx.data(),
      mdl.dvy.data(), mdl.dvz.data(), rsr, mdl.gprsr, edat, pairs_routine, mdl, schedule_scale, libs, ierr);
  objective_value = value;
  if (ierr != 0) return;
  mdl.obj_value = value;
  // The report walks the pairs of the pair terms switched on also where
  // their factor is 0, and so where the evaluation did not read the list.
  const bool pair_terms =
      edat.dynamic_sphere || edat.dynamic_coulomb || edat.dynamic_lennard || (edat.dynamic_korvanel && mdl.gprsr);
  // Builds the list only if the evaluation had no use for it; otherwise for_each_item would walk
  // pairs that may not belong to this selection.
  if (pair_terms && !objective_function_routines::pair_list_used(edat, schedule_scale, nphycns, mdl.gprsr, rsr)) {
    nonb_pairs_routines::getpairs(edat, pairs_routine, mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm,
                                  mdl.cd.iresatm.data(), mdl.cd.iatmr1.data(), mdl.seq.nres, esel, rsr, mdl, ierr);
    if (ierr != 0) return;
  }
  auto have = [&](std::string_view w) { return optvar_routines::have_opt(output_opt, w); };
  const bool energy_profile = have("ENERGY_PROFILE");
  const bool violation_profile = have("VIOLATIONS_PROFILE");
  const bool no_report = have("NO_REPORT");
  log_routines::logout("\n\n>> ENERGY; Differences between the model's features and restraints:");
  optimize_module::report(mdl, esel, pairs_routine, edat, objective_value, ierr);
  if (ierr != 0) return;
  // One column more than there are groups; do_profile puts the totals there.
  const int ncol = nphycns + 1;
  std::vector<float> prof(static_cast<size_t>(std::max(maxres, 1)) * ncol, 0.0f);
  std::vector<int32_t> nprof(prof.size(), 0);
  // The summary is also what fills the profile columns, so it runs, and is logged, for a profile
  // even when NO_REPORT is given.
  if (energy_profile || violation_profile || !no_report) {
    report_restraint_violations(mdl, nphycns, maxres, prof.data(), nprof.data(), schedule_scale, viol_report_cut,
                                viol_report_cut2, rsr, edat, esel, energy_profile, violation_profile, maxresf, libs,
                                csrnam, group_terms, ierr);
    if (ierr != 0) return;
  }
  if (energy_profile || violation_profile) {
    do_profile(energy_profile, profile_per_restraint, mdl, maxres, nphycns, profile_output_file, profile_window,
               objective_value, prof.data(), nprof.data(), libs, ierr);
    if (ierr != 0) return;
  }
  if (have("LONG")) {
    wrt_restraints(false, viol_report_cut, nphycns, rsr, csrnam, edat, esel, mdl, libs, maxresf, ierr);
    if (ierr != 0) return;
  }
  if (have("VERY_LONG")) {
    wrt_restraints(true, viol_report_cut, nphycns, rsr, csrnam, edat, esel, mdl, libs, maxresf, ierr);
    if (ierr != 0) return;
  }
  if (have("GRADIENT")) {
    // The gradient of this evaluation: atoms outside the energy selection
    // have none.
    for (int i = 1; i <= mdl.cd.natm; ++i) {
      float g = 0.0f;
      // Length of the gradient vector of the atom, stored in biso. Squares too small for a
      // dependable root give 0. If a profile was written as well, its values in biso are replaced
      // here.
      if (esel.picatm(i) != 0) g = mdl.dvx(i) * mdl.dvx(i) + mdl.dvy(i) * mdl.dvy(i) + mdl.dvz(i) * mdl.dvz(i);
      mdl.cd.biso(i) = g > 1.0e-37f ? std::sqrt(g) : 0.0f;
    }
  }
  // Contacts are counted only when the dynamic pair list is in use. The file with the shortest
  // distances is tied to the same condition, so dmin_plot has no effect under NO_REPORT.
  if (edat.dynamic_pairs && !no_report) {
    nonbonded_contacts(mdl);
    if (dmin_plot) {
      vgpl_nonbonded_contacts(mdl, ierr);
      if (ierr != 0) return;
    }
  }
  log_routines::logout("\n<< end of ENERGY.");
}

}  // namespace energy_module
