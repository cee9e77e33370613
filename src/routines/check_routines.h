// Checks that the commands run before they store or use restraints: the
// codes and the spline layout of a restraint header, its atom indices, room
// in a restraint set, and the selection of a model.
//
// Headers are pointers to word 1; parameters and atoms plain arrays of
// their counts. Every message is printed under the caller's routine name
// and sets the error flag, and each check stops at its first fault.
#pragma once

#include <cstdint>
#include <string_view>

namespace memory_restraints {
struct restraints;
}

namespace check_routines {

// The form (1..nform or uform1..uform2: message 309), the group (0..ngroup:
// message 311) and the feature codes (1..nfeat or ufeat1..ufeat2: message
// 310; every feature of a spline or user form, the first one otherwise) of a
// header of nheader words; for a spline (form 10) its layout
// (chk_rsr_spline). irsr is the restraint's number for the messages;
// withderiv says whether params holds the spline's derivative block too.
void chk_rsr_type(const int32_t* header, int nheader, const float* params, int npar, int nform, int nfeat, int ngroup,
                  int irsr, int ufeat1, int ufeat2, int uform1, int uform2, std::string_view routine, bool withderiv,
                  int& ierr);

// The layout of a spline restraint of nd features: the parameter count
// (message 312), at least two points and a positive spacing per feature
// (message 856), and each feature's range against its spacing (messages 688
// for an open, 689 for a closed spline).
void chk_rsr_spline(const int32_t* header, int nheader, int nd, const float* params, int npar, int irsr,
                    std::string_view routine, bool withderiv, int& ierr);

// The reals a spline restraint (form 10) keeps after its values: the product
// of the point counts of its features, times the number of features when
// there are two or more; 0 for every other form.
int get_spline_space_deriv(const int32_t* header);

// atoms[first - 1 .. last - 1] must all be 1 or more (message 333 with the
// index and irsr).
void chk_rsr_indatm(const int32_t* atoms, int n, int first, int last, int irsr, std::string_view routine, int& ierr);

// Makes room in the set for nrsr more restraints, npar more parameters and
// natm more atom indices (header words and parameter arrays: for the counts
// the caller has already raised), doubling the capacities with the minima
// 2048 (restraints, header words) and 8192 (parameters, atoms).
void chk_rsr_space(memory_restraints::restraints& rsr, int nrsr, int npar, int natm);

// No selected atom: message 449 (a warning); and no atom at all: message
// 450 and ierr 1.
void chk_model(int nsel, int natm, std::string_view routine, int& ierr);

}  // namespace check_routines
