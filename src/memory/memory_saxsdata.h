// One small-angle X-ray scattering data set with the options of its
// computation and fit: the sampling of s, computed and experimental
// intensities with errors, distance distributions p(r), form factors, the
// per-atom form-factor types, sin x / x and cos x lookup tables, option words
// and the results of the last fit. Reals are 8-byte. A top-level object
// (list dynmem_common.first_saxsdata); texts are blank-padded to 600.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/garray.h"

namespace memory_saxsdata {

using kor::garray;

constexpr int SAXS_TEXT = 600;

struct saxsdata {
  int32_t ns = 0;          // s values in use
  int32_t maxs = 1;        // capacity of the arrays indexed by s
  int32_t natomtyp = 1;    // form-factor atom types
  int32_t nsaxsmisc = 1;
  double s_max = 1.0;
  double s_min = 0.0;
  double ds = 0.0;         // step of s
  double s_low = 0.0;      // band used in fits (set by the SAXS set-up)
  double s_hi = 0.0;
  double hybrid_s = 0.0;
  double norm = 1.0;       // sum over the band of (I_exp w(s))^2 of the data read
  double scale = 1.0;      // scale factor of the last fit
  double offset = 0.0;     // additive constant of the experimental data, last fit
  double chi = 0.0;        // misfit of the last fit (of a mixture: in its first data set)
  double rolloff_b = 0.0;  // Gaussian roll-off 1 - A exp(-B s^2) of the last fit: B
  double rolloff_a = 0.0;  // and A
  double rho_solv = double(0.334f);  // solvent electron density, e/A^3
  double dr = double(0.1f);          // r step of the computed p(r)
  double dr_exp = 1.0;               // r step of the experimental p(r)
  int32_t nr_exp = 300;
  int32_t nlookup = 100;             // lookup entries per unit of argument (500 after the set-up)
  double dlookup = double(0.1f);     // argument step of the lookup tables
  garray<int32_t, 1> atmindx;        // form-factor type of each model atom, 0 outside the SAXS atoms
  garray<double, 1> s;
  garray<double, 1> w_s;
  garray<double, 1> intensity;
  garray<double, 1> p_r;             // 1..nr
  garray<double, 2> formfactor;      // (natomtyp, maxs)
  garray<int32_t, 1> isaxsatm;       // 1..nsaxsatm, model indices of the SAXS atoms
  int32_t nsaxsatm = 1;
  int32_t nr = 5000;
  garray<double, 1> int_exp;
  garray<double, 1> sigma_exp;
  garray<double, 1> p_r_exp;         // 1..nr_exp
  garray<double, 1> r_exp;
  garray<double, 1> p_r_sig;
  garray<double, 1> p_r_resamp;
  bool use_lookup = true;
  bool use_offset = false;
  bool use_rolloff = false;
  bool use_conv = false;
  bool mixflag = false;
  bool pr_smooth = false;
  bool p_r_exp_read = false;         // r_exp, p_r_exp, p_r_sig hold an experimental P(r)
  garray<double, 1> sinc_lookup;     // entry m: sinc((m - 1) dlookup)
  garray<double, 1> cos_lookup;      // entry m: cos((m - 1) dlookup)
  saxsdata* prev = nullptr;
  saxsdata* next = nullptr;
  char spaceflag2[SAXS_TEXT];
  char spaceflag[SAXS_TEXT];         // "reciprocal" or "real"
  char represtyp[SAXS_TEXT];         // "CA", "allh" or "heav"
  char wswitch[SAXS_TEXT];           // "unity", "sq" or "hybrid"
  char formfactor_file[SAXS_TEXT];
};

saxsdata* new_saxsdata();
void free_saxsdata(saxsdata* sd);
// Every field to its initial value, texts blank-padded, then alloc_saxsdata.
void init_saxsdata(saxsdata& sd);
// Grows every array but atmindx to its size field, keeping contents.
void alloc_saxsdata(saxsdata& sd);
void dealloc_saxsdata(saxsdata& sd);
// Bytes of every object of the list from first on (164 each besides the
// arrays); with level above 1 the list's row.
int64_t mem1saxsdata(const saxsdata* first, std::string_view name, int level);

}  // namespace memory_saxsdata
