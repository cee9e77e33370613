/*
 * Takes a running maximum over the ranges of the enabled terms unless the caller has already fixed
 * the shell.
 */
#include "routines/objective/shell_routines.h"

#include "routines/numerics/algebra_routines.h"

namespace shell_routines {

float shell(float contact_shell, float sphere_distance, float lj_off, float coulomb_off, float group_cutoff,
            bool sphere_on, bool lennard_on, bool coulomb_on, bool group_on, float user_cutoff) {
  if (!algebra_routines::undefined_r(contact_shell)) return contact_shell;
  float s = 0.0f;
  if (sphere_on && sphere_distance > s) s = sphere_distance;
  if (lennard_on && lj_off > s) s = lj_off;
  if (coulomb_on && coulomb_off > s) s = coulomb_off;
  if (group_on && group_cutoff > s) s = group_cutoff;
  // No flag guards the user cut-off; a value of 0.0 simply cannot beat the starting maximum.
  if (user_cutoff > s) s = user_cutoff;
  return s;
}

}  // namespace shell_routines
