// Operations on the restraints of a restraint set that the restraint store,
// the restraint checks and the objective function share.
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

}  // namespace restraint_routines
