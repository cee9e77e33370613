// Operations on the restraints of a restraint set that the restraint store,
// the restraint checks and the objective function share: appending a
// restraint, compacting index lists, queries on restraint headers, the
// parameter-table search, force constants and standard deviations,
// Lennard-Jones coefficient tables, residue separations, the mode
// statistics of multiple Gaussians, and the excluded-pair table of a model
// (its non-bonded exclusion list). Arrays are passed as plain pointers to
// their first element with a count; index i of a 1-based list names element
// i - 1. Restraint headers are pointers to word 1 of the header.
//
// A restraint's integer header (1-based words): 1 form, 2 modality of the
// first feature, 3 feature code of the first feature, 4 physical restraint
// type, 5 atom count, 6 parameter count, 7 number of features; for every
// further feature k >= 2 the words 3k+2 (modality or knot count), 3k+3
// (feature code) and 3k+4 (atom count). The atom list holds the features'
// atoms end to end in feature order; the first feature owns the atoms that
// the others do not claim.
#pragma once

#include <cstdint>
#include <string_view>

#include "exported/include/ftext.h"
#include "memory/include/garray.h"

namespace memory_restraints {
struct restraints;
}
namespace memory_hash_contacts {
struct hash_contacts;
}
namespace memory_pseudo_atoms {
struct pseudo_atoms;
}

namespace restraint_routines {

// The number of atoms of feature k of a restraint with nfeat features and
// natm atoms: header word 3k+4 for k >= 2; for k < 2, natm minus the atom
// counts of features 2 .. nfeat (all atoms when there is one feature). The
// header length is not used.
int get_multi_restraint_natm(const int32_t* header, int nheader, int k, int nfeat, int natm);

// ierr := 0; when n differs from restr_common.nphycns (the number of
// physical restraint types) writes message 683 under the caller's routine
// name (the expected and the given number, the array's name) and sets ierr.
void check_nphycns(int n, std::string_view name, std::string_view routine, int& ierr);

// A read-only view of one restraint header, the one way the forms and the
// feature routines read the words of a header. Words are 1-based as in the
// layout above; a header of at least 7 words is assumed (the evaluation
// set-up checks each restraint's header against its form first).
struct restraint_header {
  const int32_t* w;
  int len;
  int word(int i) const { return w[i - 1]; }
  int form() const { return w[0]; }
  int modality() const { return w[1]; }
  int feature() const { return w[2]; }
  int group() const { return w[3]; }
  int natm() const { return w[4]; }
  int npar() const { return w[5]; }
  int nfeat() const { return w[6]; }
  // Feature k (1-based): its code and modality.
  int feature(int k) const { return k < 2 ? w[2] : w[3 * k + 2]; }
  int modality(int k) const { return k < 2 ? w[1] : w[3 * k + 1]; }
  // The number of header words that nfeat features need.
  static int length_for(int nfeat) { return 7 + 3 * (nfeat > 1 ? nfeat - 1 : 0); }
};


using memory_hash_contacts::hash_contacts;
using memory_restraints::restraints;

// ---- restraints ---------------------------------------------------------

// Appends one restraint (header words 1 to 4: form, modality, feature,
// group; natm atoms, npar parameters) and picks it at the end of the picked
// list. The multiple binormal form (9) gets two features of 4 atoms each,
// the second with the same modality and feature code. The inputs must not
// point into rsr, whose arrays may move while it grows.
void addone(restraints& rsr, const int32_t* atoms, int natm, const float* params, int npar, int form, int modality,
            int feature, int group);

// Keeps the entries of list[0..n) that are above 0, in their order; n
// becomes the number kept.
void rmrsrs(int32_t* list, int& n);

// The number of the n atoms whose flag selected[atom - 1] is set (flags of
// atoms 1..natm). An atom outside 1..natm is catalogue message 596 (the
// index, natm) and ierr 1; the count so far is returned.
int nselat(const int32_t* atoms, int n, const int32_t* selected, int natm, int& ierr);

// The test of two atom-type names given to ifndprms: (entry name, wanted name).
using name_match_fn = bool (*)(std::string_view entry, std::string_view wanted);

// The first entry k in kfirst..klast of table(1..n, k) that matches the
// wanted tuple types(1..n) read forwards or backwards; 0 when none. With
// n <= 0, kfirst.
int ifndprms(kor::ftext_list types, int n, const kor::garray<kor::chr, 2>& table, int kfirst, int klast,
             name_match_fn match);

// A(i, j) and B(i, j) (i, j in 1..n) from the well depths eps (0 or negative)
// and radii r of n atom types, times scale. A positive depth is catalogue
// message 275 and ierr 1; the tables filled before it stay.
void lnrdcrm(float scale, const float* eps, const float* r, kor::garray<float, 2>& a, kor::garray<float, 2>& b,
             int n, int& ierr);

// The standard deviation of a harmonic force constant and the inverse.
// Values below 1.0e-6 give catalogue messages 438 / 437 and 1.0e10 / 1.0e-10.
float for2st(float k);
float st2for(float sd);

// Residue separations within [lo, hi]: signed or absolute; absolute (the
// disulfide list is ignored); the shortest covalent separation through the
// chain or one disulfide bridge of ss(1..2, 1..nss).
bool covalent_dist_pept_sign(int i, int j, bool is_signed, int lo, int hi);
bool covalent_dist_pept(int i, int j, int lo, int hi, const kor::garray<int32_t, 2>& ss, int nss);
bool covalent_dist_ss(int i, int j, int lo, int hi, const kor::garray<int32_t, 2>& ss, int nss);

// Mode statistics of restraint irsr of the multiple Gaussian layout
// (weights, means, standard deviations): the mode with the smallest and the
// largest mean (ties keep the lower mode), a mode's mean and standard
// deviation.
int iming1(int irsr, const restraints& rsr);
int imaxg1(int irsr, const restraints& rsr);
float rmean1(int irsr, int mode, const restraints& rsr);
float rstdv1(int irsr, int mode, const restraints& rsr);

// Appends the excluded pair (a, b), smaller atom first (the capacity grows
// to the largest of 3/2 of itself, the new count and 20).
void append_excluded_pair(restraints& rsr, int a, int b);
// Appends a pseudo atom of the given atom number and type defined on atoms
// [0..n) (capacities grow to the larger of the need and 20 more).
void append_pseudo_atom(memory_pseudo_atoms::pseudo_atoms& psd, int atom, int type, const int32_t* atoms, int n);

// ---- the excluded-pair table ------------------------------------------

// Rebuilds the table of a model of natm atoms (8 natm buckets) from the
// chosen sources: the bonds bonds(1..2, k), the 1-3 pairs of the angles
// angles(1..3, k), the 1-4 pairs of the dihedrals dihedrals(1..4, k) and the
// explicit pairs iexcl(1..2, k). Each pair is stored once, smaller atom
// first. iatttyp and iresatm are the model's per-atom arrays (1-based).
void mkexcl(int nexcl, const kor::garray<int32_t, 2>& iexcl, const kor::garray<int32_t, 2>& bonds, int nbnd,
            const kor::garray<int32_t, 2>& angles, int nang, const kor::garray<int32_t, 2>& dihedrals, int ndih,
            bool use_bonds, bool use_angles, bool use_dihedrals, bool use_explicit, hash_contacts& table,
            const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm);

// Stores the pair i <= j.
void puthash(int i, int j, int natm, hash_contacts& table);
// 0 when the pair i <= j is stored, 1 when it is not.
int gethash_noblk(int i, int j, const hash_contacts& table, int natm);
// 1 when the pair i <= j may have non-bonded terms, 0 when it is excluded:
// two atoms of the undefined atom type are excluded within their residue
// and allowed across residues; every other pair is excluded when stored.
int gethash_blk(int i, int j, const kor::garray<int32_t, 1>& iatttyp, const kor::garray<int32_t, 1>& iresatm, int natm,
                const hash_contacts& table);
// The bucket (1-based) of the pair i <= j.
int indhash(int i, int j, int natm, const hash_contacts& table);
// lo, hi: the smaller and the larger of a and b.
void intsrt(int a, int b, int& lo, int& hi);

}  // namespace restraint_routines
