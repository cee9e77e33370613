// Random displacement or replacement of the coordinates of selected atoms,
// drawn from a random-number state.
#pragma once

struct rand_state;
namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}

namespace randomize_xyz_module {

// deviation (A): |deviation| below 1.2e-6 changes nothing (message 499).
// Otherwise the atoms are checked (596), message 498 is written and the
// rigid bodies that hold a selected atom are moved at random; the selected
// atoms outside them are then, with deviation < 0 (message 497), put at a
// point drawn uniformly in the cube of half-edge |deviation| about the
// origin, and with deviation > 0 (message 496) moved by up to deviation
// along each axis (up to 0.5 A for the atoms of aromatic residues and
// histidines: TYR PHE TRP HIS HSD HSE HSP). Each axis takes one new draw,
// x, then y, then z, atom after atom.
void randomize_xyz(memory_model::model& mdl, const int* atoms, int n, float deviation, rand_state& state,
                   const memory_libraries::libraries& libs, int& ierr);

}  // namespace randomize_xyz_module
