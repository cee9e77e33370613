/*
 * Sets x, y and z of the listed atoms to -999.0, asserting each 1-based index against natm before
 * writing.
 */
#include "commands/building/unbuild_model_module.h"

#include "exported/assert_routines.h"

namespace unbuild_model_module {

void unbuild_model(int natm, int nsel, const int* sel, float* x, float* y, float* z) {
  for (float* c : {x, y, z})
    for (int k = 0; k < nsel; ++k) {
      KOR_ASSERT(sel[k] >= 1 && sel[k] <= natm);
      c[sel[k] - 1] = -999.0f;
    }
}

}  // namespace unbuild_model_module
