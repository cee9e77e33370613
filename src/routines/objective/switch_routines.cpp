/*
 * Evaluates the switching polynomial and its slope with coefficients computed beforehand.
 */
#include "routines/objective/switch_routines.h"

namespace switch_routines {

float switch_value(float r, float r_on, float r_off, float c) {
  if (r <= r_on) return 1.0f;
  if (r > r_off) return 0.0f;
  // With r_on 4, r_off 6, c 1/8 and r 5: 1/8 * 1 * (6 + 10 - 12) = 0.5.
  float d = r_off - r;
  return c * d * d * (r_off + 2.0f * r - 3.0f * r_on);
}

float dswitch(float r, float r_on, float r_off, float cd) {
  if (r < r_on || r > r_off) return 0.0f;
  return cd * (r_off - r) * (r_on - r);
}

}  // namespace switch_routines
