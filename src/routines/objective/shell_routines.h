// The contact shell: the distance within which the non-bonded pair list
// collects atom pairs for the dynamic terms.
#pragma once

namespace shell_routines {

// A defined contact_shell is returned unchanged (whatever its value);
// otherwise the largest of 0.0 and, for each term switched on, its range:
// sphere_distance, lj_off, coulomb_off, group_cutoff; then user_cutoff.
float shell(float contact_shell, float sphere_distance, float lj_off, float coulomb_off, float group_cutoff,
            bool sphere_on, bool lennard_on, bool coulomb_on, bool group_on, float user_cutoff);

}  // namespace shell_routines
