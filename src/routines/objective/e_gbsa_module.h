// The generalized-Born / surface-area solvation energy of a model's
// selected atoms and its gradient, for the GBSA energy term (api/gbsa).
//
// Per atom a of type t: solvation radius rho(t) and nonpolar coefficient
// gamma(t) from the solvation library; descreening radius r = 1.12 rho; Born
// radius R (1.0 for atoms outside the selection) from the descreening sum
// over the term's own neighbour list, clamped into 1.0 .. 50.0.
//   E_np   = sum over selected a of gamma 4 pi (r + 0.5)^2 (r / R)^6
//   E_self = 0.5 C1 sum over selected charged a of q^2 / R
//   E_pair = sum over charged pairs of the non-bonded pair list with
//            7.0 <= d^2 <= s^2 (s the first Coulomb switching distance, no
//            smoothing) of C1 qi qj / F + C3 qi qj / d,
//            F^2 = d^2 + Ri Rj exp(-d^2 / (4 Ri Rj))
// with C1 = -161.786118 and C3 = 166.026917 (kcal/mol, charges in e,
// distances in angstrom). The gradient treats the Born radii as constants:
// only the pair terms have one. Single precision throughout; selection
// entries above the real atoms (pseudo atoms) are left out of every sum and
// get zero derivatives.
#pragma once

#include <cstdint>

#include "korvanel.h"
#include "common/garray.h"

namespace memory_model {
struct model;
}

namespace e_gbsa_module {

// The term's neighbour list, kept between evaluations: for every atom a of
// natm, its ncontact(a) neighbours in increasing index order in
// contact(1..ncontact(a), a) (maxcontact slots per atom, 500 after the
// first sizing). Symmetric; every pair had a selected atom and a squared
// distance strictly between 0 and the squared cut-off when it was built.
struct gbsa_neighbor_list {
  kor::garray<int32_t, 2> contact;  // (1..maxcontact, 1..natm)
  kor::garray<int32_t, 1> ncontact;  // (1..natm)
  int32_t natm = 0;
  int32_t maxcontact = 0;
};

// Brings the list up to date for atoms 1..natm: a list sized for another
// atom count is sized anew (500 slots) and built; one of this atom count is
// rebuilt when the pair-list update test (nonb_pairs_routines::doupddyn)
// says so and kept otherwise. A row that outgrows its slots raises them to
// max(slots + 201, 3 slots / 2).
void build_neighbor_list(int natm, int nsel, const int32_t* inds, const float* x, const float* y, const float* z,
                         gbsa_neighbor_list& list, float cutoff, const energy_data& edat);
// The Born radii R of the selected atoms (R holds 1.0 for every atom on
// entry).
void calculate_born_radii(const gbsa_neighbor_list& list, int natm, const int32_t* inds, int nsel, const float* r,
                          const float* x, const float* y, const float* z, float* R);
float nonpolar_solvation(const float* gamma, const float* r, const float* R, int natm, const int32_t* inds,
                         int nsel);
float get_self_energy(int natm, const int32_t* inds, int nsel, const float* R, const float* q, float c1);
// The polar energy (self and pair terms) and, with deriv, dE/dx, dE/dy,
// dE/dz of the selected atoms in selection order into dx, dy, dz.
void stillgb(bool deriv, const memory_model::model& mdl, const float* x, const float* y, const float* z, float& epol,
             float* dx, float* dy, float* dz, int natm, const int32_t* inds, int nsel, const float* R, const float* q,
             const float* coulomb_switch);

// The energy of the nsel selected atoms inds[0..nsel) of the natm real
// atoms; with deriv their derivatives into dx, dy, dz (selection order). An
// atom whose type lies outside 1..ntypes: message 203 (the atom, its type),
// ierr 1, energy 0.0, nothing written and the list untouched.
float e_gbsa(bool deriv, const float* x, const float* y, const float* z, float* dx, float* dy, float* dz, int natm,
             const int32_t* iatttyp, const int32_t* inds, int nsel, const float* charge, const energy_data& edat,
             const float* radii, const float* gammas, float cutoff, int ntypes, const memory_model::model& mdl,
             gbsa_neighbor_list& list, int& ierr);

}  // namespace e_gbsa_module
