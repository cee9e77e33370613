// The switching function of the Lennard-Jones and Coulomb forms: 1 up to
// r_on, 0 beyond r_off, and c (r_off - r)^2 (r_off + 2 r - 3 r_on) between,
// which with c = 1 / (r_off - r_on)^3 falls from 1 to 0 with zero slope at
// both ends; dswitch is its derivative given c' = 6 c.
// (switch_value is the switching function itself; "switch" is reserved.)
#pragma once

namespace switch_routines {

float switch_value(float r, float r_on, float r_off, float c);
float dswitch(float r, float r_on, float r_off, float cd);

}  // namespace switch_routines
