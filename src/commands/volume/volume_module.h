// The volume command: how much space a model's atoms fill and how much empty
// space they enclose, measured on grids of cubic bricks (routines/volume/
// brick_grid) laid over a copy of the coordinates. Each of NUMBER_OF_STEPS
// cubed trials shifts the grid by a fraction of a brick, occupies the bricks
// whose centres lie inside an atom, floods the free bricks reached from the
// grid's corner and counts occupied, empty (reached) and cavity (enclosed)
// bricks; the averages with their standard errors go to the run log, and with
// the output word "CROSS-SECTIONS" every trial's grid is written layer by
// layer as character pictures to the file.
#pragma once

#include <string_view>

namespace volume_module {

// Radii: radii_factor x radius_table[type - 1] of each atom's 1-based type.
// The coordinates are only read. With orient, the copy is first put onto its
// principal axes. ierr 1 for a file that cannot be opened or closed, a
// setting that makes no grid (no atoms, a brick edge not above 0, fewer than
// one step, an atom type outside the table, coordinates that are not finite
// numbers) or a grid that does not fit in memory; nothing is written then.
void volume(std::string_view file, std::string_view output, float grid_unit, int nsteps, float radii_factor,
            const float* x, const float* y, const float* z, int natm, const int* atom_type, const float* radius_table,
            int ntypes, bool orient, int& ierr);

}  // namespace volume_module
