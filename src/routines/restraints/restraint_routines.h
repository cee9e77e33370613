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
#include "common/garray.h"
#include "routines/records/restraint_codes.h"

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

// ierr := 0; when n differs from restr_common.nphycns (the number of
// physical restraint types) writes message 683 under the caller's routine
// name (the expected and the given number, the array's name) and sets ierr.
void check_nphycns(int n, std::string_view name, std::string_view routine, int& ierr);

// ---- restraint forms and headers ------------------------------------------

// The built-in restraint forms and features, named where restraint codes
// are read (routines/records/restraint_codes.h), and here too.
using restraint_codes::builtin_feature;
using restraint_codes::builtin_form;
using restraint_codes::code;
using restraint_codes::first_user_form;
using restraint_codes::form_traits;
using restraint_codes::is_builtin_feature;
using restraint_codes::is_builtin_form;
using restraint_codes::traits;

// The fields of a header that one builder turns into words (the layout
// above); natm and npar are the counts of the restraint's atoms and
// parameters (0 in the headers that only name a feature to evaluate).
struct header_fields {
  int32_t form = 0;  // code(builtin_form) or a user form's code
  int32_t modality = 1;
  int32_t feature = 0;
  int32_t group = 0;
  int32_t natm = 0;
  int32_t npar = 0;
};

// The words of a built header: 7, or 10 for a form of two features (the
// binormal: its second feature has the same modality and feature code, and
// 4 atoms).
struct header_words {
  int32_t w[10];
  int len;
};

constexpr header_words make_header(const header_fields& f) {
  const bool two = is_builtin_form(f.form) && traits(static_cast<builtin_form>(f.form)).features == 2;
  return {{f.form, f.modality, f.feature, f.group, f.natm, f.npar, two ? 2 : 1, two ? f.modality : 0,
           two ? f.feature : 0, two ? 4 : 0},
          two ? 10 : 7};
}

// A read-only view of one restraint header, the one way the forms and the
// feature routines read the words of a header. Words are 1-based as in the
// layout above; a header of at least 7 words is assumed (the evaluation
// set-up checks each restraint's header against its form first).
struct restraint_header {
  const int32_t* w;
  int len;
  int word(int i) const { return w[i - 1]; }
  int form() const { return w[0]; }
  // Whether word 1 names a user form; otherwise builtin() is its form.
  bool user_form() const { return !is_builtin_form(w[0]); }
  builtin_form builtin() const { return static_cast<builtin_form>(w[0]); }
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

// The words of a header whose features are given one by one (as the front
// end gives them): f in words 1 to 6 (f.modality and f.feature those of
// feature 1), nfeat (at least 1) in word 7, and for k = 2..nfeat feature
// k's modality, code and atom count from modalities[k - 1], features[k - 1]
// and atom_counts[k - 1] (feature 1's atoms are those the others leave).
// words holds restraint_header::length_for(nfeat) words.
void make_header(const header_fields& f, int nfeat, const int32_t* modalities, const int32_t* features,
                 const int32_t* atom_counts, int32_t* words);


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
// The same with the header's fields named (f.natm atoms, f.npar parameters).
void addone(restraints& rsr, const int32_t* atoms, const float* params, const header_fields& f);

// Keeps the entries of list[0..n) that are above 0, in their order; n
// becomes the number kept.
void rmrsrs(int32_t* list, int& n);

// The restraint set's residue span range := range (lower, upper).
void set_rsr_range(restraints& rsr, const int range[2]);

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

// True when both atoms of every explicit excluded pair lie in 1..natm;
// otherwise message 919 under the routine for the first pair that does not
// (a count raised without setting its pairs leaves pairs of atom 0), ierr 1.
bool excluded_pairs_in_model(const restraints& rsr, int natm, std::string_view routine, int& ierr);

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


// ---- restraint derivation: template weights, widths, builders, compression --

// Template weights from the global identity fractions x[0..n) (wghts1) or
// the local similarities (wghts1l) into w[0..n), normalised to sum 1. A
// negative raw weight is message 395 and counts 0; raw weights summing to
// less than 1.0e-5 are message 396, ierr 1 and w untouched. n <= 0 leaves w.
void wghts1(const float* x, float* w, int n, int& ierr);
void wghts1l(const float* x, float* w, int n, int& ierr);
// Mode weights wmode[0..nclass) := sum over templates t of wt[t] pdf(t, c)
// with pdf(ldpdf, nbinx) column-major (element (t, c) at (t-1) + ldpdf (c-1));
// with nt <= 0 the defaults wdef.
void weights2(float* wmode, int nbinx, const float* wt, const float* pdf, int nt, int ldpdf, const float* wdef,
              int nclass);

// The width polynomial of nx variables x[0..nx) with na coefficients a[0..na)
// (constant, linear, quadratic, cubic and quartic terms in that order); a
// count that fits no complete polynomial is message 399 and ierr 1.
float stdev(const float* x, int nx, const float* a, int na, int& ierr);
// Standard deviations sd[0..n) of n template modes (distance d, accessibility
// s, identity f, mean gap distance g, gap distances ga, gb) under width model
// m (1..7, sigma_common), width offsets c1[0..2) and gap coefficients
// c2[0..3); at least 0.001. A model outside 1..7 is message 235, ierr 1.
void stdevs(const float* d, const float* s, const float* f, const float* g, const float* ga, const float* gb,
            float* sd, int n, int m, const float* c1, const float* c2, int& ierr);

// The per-template table of the template-derived generators: rows are the
// contributing templates, 10 columns, column-major with row extent ld.
struct template_table {
  float* t = nullptr;
  int ld = 0;
  float& operator()(int row, int col) const { return t[(row - 1) + static_cast<size_t>(ld) * (col - 1)]; }
  const float* column(int col) const { return t + static_cast<size_t>(ld) * (col - 1); }
};

// Appends the distance restraint between atoms a and b from rows 1..n of the
// table (columns 1 distance, 2 accessibility, 3 identity, 4 mean gap
// distance, 5 local similarity, 6 and 7 gap distances): a Gaussian for one
// template, otherwise a multiple Gaussian with weights from column 5
// (local) or 3. Unpicked. On failure (weights, widths) nothing is appended.
void addrsr_distance(int group, bool local, int model, int a, int b, restraints& rsr, int n, const template_table& tt,
                     const float* c1, const float* c2, int& ierr);
// Appends the multiple-Gaussian dihedral restraint on atoms[0..4) with
// nclass modes: weights from the k templates' class distributions pdf
// (rows 1..k, nbinx bins, row extent ldpdf) mixed by template weights
// (column 5 local or 3 of tt), the library weights wlib without templates;
// means alib, deviations slib. Unpicked; nothing appended on failure.
void addrsr_dihedral(int group, bool local, const float* wlib, const float* alib, const float* slib, int nclass,
                     restraints& rsr, int nbinx, const int32_t* atoms, const template_table& tt, int k,
                     const float* pdf, int ldpdf, int& ierr);
// Appends the multiple-binormal restraint on the phi atoms then the psi atoms
// (atoms[0..8)) with nclass modes: weights as for addrsr_dihedral (defaults
// wprior), means amean(k, a) and deviations asd(k, a) with class extent ldc
// (element (k, a) at (k-1) + ldc (a-1)), correlations rho. Unpicked; nothing
// appended on failure.
void addrsr_binormal(int group, bool local, const float* wprior, const float* amean, const float* asd,
                     const float* rho, int nclass, int ldc, restraints& rsr, int nbinx, const int32_t* atoms,
                     const template_table& tt, int k, const float* pdf, int ldpdf, int& ierr);

// Compresses the last restraint of the set (forms 4 and 9): identical
// Gaussian modes merged, modes of weight 0.0001 or less, below threshold
// times the heaviest or with an undefined mean dropped, the survivors'
// weights normalised to sum 1; one Gaussian mode left becomes form 3; no
// mode left removes the restraint (kept 0). Never fails.
void rmbasis(float threshold, int& kept, restraints& rsr, int& ierr);
void cmpr_multigauss(int32_t* header, float* params, int nparam, float threshold, int hlen, int& ierr);
void cmpr_binormal(int32_t* header, float* params, int nparam, float threshold, int hlen, int& ierr);

}  // namespace restraint_routines
