// Marking the coordinates of selected atoms as undefined.
#pragma once

namespace unbuild_model_module {

// x, y and z of every listed atom (1-based indices) := -999.0, x of all
// first, then y, then z. The caller has checked the indices.
void unbuild_model(int natm, int nsel, const int* sel, float* x, float* y, float* z);

}  // namespace unbuild_model_module
