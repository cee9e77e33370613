// Consistency checks that commands run before they work: the angular test of
// feature codes, and the model and restraint checks of the evaluation set-up.
#pragma once

#include <string_view>

namespace check_routines {

// Whether feature code ifeat is an angle. Below 16: ierr := 0 and true
// exactly for 2 (angle), 3 and 4 (dihedrals). From 16 on: the registered
// user feature's answer, ierr := its status (1, after the registry's error,
// for an unregistered code; the result is then false).
bool isangle(int ifeat, int& ierr);

// ierr := 0; nsel < 1 writes message 449 (a warning), and when natm < 1 as
// well message 450 with ierr := 1. Messages under the caller's name.
void chk_model(int nsel, int natm, std::string_view routine, int& ierr);
// No picked restraint: message 453, and 454 as well when the set has no
// restraints. Warnings only.
void chk_rsr(int ncsr, int nselcsr, std::string_view routine);
// The dynamic terms switched on together: 455 when none of the three is on,
// 456 sphere and Lennard-Jones, 457 sphere and group restraints, 458
// Lennard-Jones and group restraints; each that applies, in this order.
void chk_rsr_combination(bool sphere, bool lennard, bool group, std::string_view routine);

}  // namespace check_routines
