// SAXS profiles of a model and their fits: the form factors of the SAXS atoms
// (element and residue form-factor files, the types of the three
// representations), the intensity I(s) as a Debye sum or through the
// pair-distance distribution P(r), the weights w(s), the band of s and the
// scale, offset, roll-off and mixture fits with their misfit chi, the
// resampling and smoothing of P(r), the chi gradient of an atom, and the SAXS
// term of the objective function.
//
// Conventions:
//  - Profiles are double precision; coordinates are passed as double copies
//    x, y, z over the model's atoms (element a - 1 for atom a).
//  - Arrays over s points, bins or atoms are pointers to element 1 (index i
//    at [i - 1]); index lists hold 1-based indices.
//  - The band i_low..i_hi (both included) comes from saxs_bandpass2i: it
//    starts at the first point not below s_low and ends at the last point not
//    above s_hi; it is empty when i_low > i_hi, and then every fit leaves the
//    profile as it is and every misfit and gradient is 0.
//  - sinc x and cos x come from the set-up's lookup tables when use_lookup is
//    on (the nearest entry, m = int(n x + 1.5)); an argument beyond the tables
//    is computed.
//  - Routines with an error flag clear it at entry; the SAXS term and the
//    commands pass on the flags of the routines they call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exported/kor_file.h"
#include "korvanel.h"
#include "memory/memory_saxsdata.h"

namespace memory_model {
struct model;
}

namespace saxs_routines {

using memory_saxsdata::saxsdata;

// ---- Form factors -------------------------------------------------------------
// The readers fill formfactor(t, 1..ns) from formfac_file (comment lines start
// with "#"): saxs_formallatm row k from element line k; saxs_formheavatm the
// 14 heavy-atom groups (an element row and its hydrogens); saxs_formca row k
// from residue line k and row natomtyp + 1 zero. ierr is 1 when the file
// cannot be opened, read or closed (the file layer's message); problems of
// the content are logged and reading ends without an error.
void saxs_formallatm(saxsdata& sd, int& ierr);
void saxs_formheavatm(saxsdata& sd, int& ierr);
void saxs_formca(saxsdata& sd, int& ierr);
// Form-factor types: of an atom by the first letter of its name (all-atom
// mode); by its name and residue type (heavy-atom groups 1..14); of a residue
// (residue mode: 1..20, else 21).
int saxs_assformfac_allat(char letter);
int saxs_assformfac_heavat(std::string_view name, int restyp);
int saxs_assignformfactorca(int restyp);
// The form factors of the representation `represtyp` names ("heav", "allh",
// "CA"); false for another word (nothing read).
bool read_formfactors(saxsdata& sd, int& ierr);

// ---- Profile files -----------------------------------------------------------
// The points of a measured profile or P(r) file, one per data line (lines
// starting with "#" are comments): the first three fields read as
// single-precision reals and widened, and the line's field count. A line
// whose first two fields, or a third that it has, are not numbers is
// message 127 (ierr 1); a blank line between two points is message 138
// (ierr 1), while blank lines before the first point and after the last are
// no part of the profile; a read error is the file layer's (ierr 1).
struct profile_point {
  double v[3] = {0.0, 0.0, 0.0};
  int nfields = 0;
  int line = 0;  // the line of the file it stands on
};
void read_profile_points(kor_file* fh, std::vector<profile_point>& points, int& ierr);

// ---- Profiles -----------------------------------------------------------------
// I(s) over the band by the Debye sum over the SAXS atoms of nonzero type;
// 0 elsewhere in intensity(1..maxs).
void saxs_computeis(saxsdata& sd, const double* x, const double* y, const double* z, int natm, int nsaxsatm,
                    const int32_t* isaxsatm, int& ierr);
// p_r(1..nr): the pairs' 2 f0_i f0_j (form factors at the first s point) in
// the nearest bin of their distance, the atoms' f0^2 in bin 1. A pair beyond
// the last bin: message 705 (nr), ierr 1.
void saxs_computepr(saxsdata& sd, const double* x, const double* y, const double* z, int natm, int nsaxsatm,
                    const int32_t* isaxsatm, int& ierr);
// intensity(1..ns) = exp(-0.23 s^2) sum_b p_r(b) sinc(s (b - 1) dr).
void saxs_pr2is(saxsdata& sd);
// w_s(1..ns) by the weighting word: "sq" s, "hybrid" max(s, s_hybrid), else 1.
void saxs_freqweight(double* w_s, const double* s, std::string_view wswitch, double s_hybrid, int ns);
// sum over i_low..i_hi of (a(i) b(i))^2, accumulated in single precision.
float saxs_sqnormfunc(const double* a, const double* b, int i_low, int i_hi);
double saxs_dist(double x1, double y1, double z1, double x2, double y2, double z2);
double saxs_distsq(double x1, double y1, double z1, double x2, double y2, double z2);

// ---- Fits -----------------------------------------------------------------------
void saxs_bandpass2i(const saxsdata& sd, int& i_low, int& i_hi);
// The factor c of the fit of intensity to int_exp with the weights wt over
// the band (wsum their sum, used with use_offset); intensity(1..ns) scaled by
// it (with use_rolloff by the platform's fit, which also sets the roll-off
// and offset), offset set with use_offset.
double saxs_scale(saxsdata& sd, const double* wt, double wsum, int i_low, int i_hi);
// chi = sum w^2 (I_exp + offset - c I)^2 / sum (w sigma)^2 over the band,
// after the fit (scale written).
void saxs_chi(double& chi, saxsdata& sd, int i_low, int i_hi);
// Mixtures: n model profiles, saxsintens(k, i) at [(k - 1) + n (i - 1)],
// fitted together to the experimental profile of sd (the first data set).
void saxs_scale_mix(const saxsdata& sd, double* saxsintens, int n, double* scalefacs, const double* wt, int i_low,
                    int i_hi, int& ierr);
void saxs_chi_mix(double& chi, const saxsdata& sd, int i_low, int i_hi, int n, double* saxsintens,
                  double* scalefacs, int& ierr);

// ---- P(r) resampling and smoothing ------------------------------------------------
void saxs_resample_pr(const saxsdata& sd, double sample_dr, int n_out, double* p_out, const double* r_out,
                      int& ierr);
void saxs_1dconvolve(double* y, int n, double dx, double fwhm);

// ---- Chi gradient of one atom -------------------------------------------------
// dx, dy, dz := the gradient of chi with respect to atom i's coordinates, the
// fit (scale, offset, roll-off) and the residuals deltai(i_low..i_hi) taken as
// constants. The rigid forms leave out the partners in the excluded list.
// Real space: a pair beyond the last P(r) bin is message 705, ierr 1.
void saxs_chi_deriv(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x, const double* y,
                    const double* z, int natm, int nsaxsatm, const int32_t* isaxsatm, int i_low, int i_hi,
                    const double* deltai, int& ierr);
void saxs_chi_deriv_rig(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x,
                        const double* y, const double* z, int natm, const int32_t* excluded, int nexcluded,
                        int nsaxsatm, const int32_t* isaxsatm, int i_low, int i_hi, const double* deltai, int& ierr);
void saxs_chi_real_deriv(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x,
                         const double* y, const double* z, int natm, int nsaxsatm, const int32_t* isaxsatm, int i_low,
                         int i_hi, const double* deltai, int& ierr);
void saxs_chi_real_deriv_rig(const saxsdata& sd, int i, double& dx, double& dy, double& dz, const double* x,
                             const double* y, const double* z, int natm, const int32_t* excluded, int nexcluded,
                             int nsaxsatm, const int32_t* isaxsatm, int i_low, int i_hi, const double* deltai,
                             int& ierr);

// ---- The SAXS term ------------------------------------------------------------------
// A real as the SAXS log lines write it in free form: the shortest text that
// reads back as the value.
std::string free_real(double v);
// Coordinates widened to double precision for the profile routines.
struct double_xyz {
  std::vector<double> x, y, z;
  void set(const float* fx, const float* fy, const float* fz, int n);
};

// A data set fit for computations on a model of natm atoms: set up, its SAXS
// atoms within the model, their form-factor types within the table and, with
// need_experiment, an experimental profile over its s points (messages 130 to
// 132 and 136, ierr 1).
void check_saxsdata(const saxsdata& sd, int natm, bool need_experiment, int& ierr);
// The model profile of the data set in its space (reciprocal or real) from
// the model's coordinates (double copies); an unknown space word is logged,
// ierr 1. `routine` names the caller in that line.
void model_profile(saxsdata& sd, const double* x, const double* y, const double* z, int natm,
                   std::string_view routine, int& ierr);
// The energy data's SAXS data sets and their fits to a model's profiles.
struct data_set_fit {
  std::vector<saxsdata*> sets;  // in list order
  bool mixture = false;         // the first data set's mixflag
  std::vector<int> lows, his;   // the band of each data set's chi
  std::vector<double> saxsintens, scalefacs;  // a mixture's scaled profiles and factors
};
// The data sets of the energy data's list, each fit for a model of natm
// atoms (check_saxsdata); a mixture's data sets with the first's s points
// (message 133); an empty list is message 139.
void collect_data_sets(const energy_data& edat, int natm, std::string_view routine, data_set_fit& f, int& ierr);
// The model profile of each data set (none when x is null: the profiles held
// are fitted again), then the chi of each data set, or the chi of the
// mixture in the first with each data set's factor in its scale and its
// scaled profile in its intensity.
void fit_data_sets(data_set_fit& f, const double* x, const double* y, const double* z, int natm,
                   std::string_view routine, int& ierr);
// The SAXS term: sum over the energy data's SAXS data sets of
// 0.198586 nsaxsatm g chi (a mixture: of the first data set), and with deriv
// its gradient added to dvx, dvy, dvz of the SAXS atoms among sel(1..nsel)
// and of every SAXS atom of a moved rigid body (`selected`; partners in the
// same body left out). g = 0 does nothing.
float saxs_score(energy_data& edat, bool deriv, const memory_model::model& mdl, const double* x, const double* y,
                 const double* z, float* dvx, float* dvy, float* dvz, double g, int natm, int nsel, const int* sel,
                 int& ierr);
// list(1..nint) := the entries of sel(1..nsel) that are SAXS atoms, in order;
// mask is work storage over the model's atoms with its pseudo atoms.
void selintersect(const memory_model::model& mdl, int nsaxsatm, const int32_t* isaxsatm, int nsel, const int* sel,
                  int& nint, int* list, int32_t* mask, int& ierr);
// deltai(i_low..i_hi) := w^2 times the residual of the data set's chi.
void saxs_diffspec(const saxsdata& sd, int n, const double* saxsintens, const double* scalefacs, int i_low, int i_hi,
                   double* deltai, int& ierr);

}  // namespace saxs_routines
