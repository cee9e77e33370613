// Stereochemical restraints from a model's topology: bond lengths, angles,
// dihedrals and improper dihedrals, each matched against the parameter
// library by the atom types of its atoms; a type tuple that the library
// lacks gets an entry made from the model's current geometry, which then
// serves every later coordinate of that tuple.
#pragma once

#include <cstdint>

#include "exported/include/ftext.h"
#include "common/garray.h"

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}
namespace memory_parameters {
struct parameters;
}
namespace memory_restraints {
struct restraints;
}
namespace memory_model_topology {
struct model_topology;
}

namespace r_stereo_module {

// The parameter entries of one kind (1 bond, 2 angle, 3 dihedral, 4
// improper) of a parameter library, re-made after every growth.
struct prm_view {
  kor::garray<kor::chr, 2>* types = nullptr;  // (1..atoms of the kind, 1..capacity)
  kor::garray<float, 1>* force = nullptr;
  kor::garray<float, 1>* value = nullptr;
  kor::garray<int32_t, 1>* period = nullptr;  // dihedrals and impropers only
  int32_t* count = nullptr;
  int32_t* capacity = nullptr;
};
prm_view make_prm_links(memory_parameters::parameters& prm, int kind);

// Appends the restraints of the kinds whose flags are set (bond, angle,
// dihedral, improper, in this order) for every coordinate of the model's
// topology with all atoms, or at least minsel of them, selected
// (picatm[atom - 1] nonzero). The restraints are not picked. Message 606
// reports the counts.
void r_stereo(const bool (&flags)[4], int minsel, memory_restraints::restraints& rsr,
              const memory_model_topology::model_topology& top, memory_parameters::parameters& prm,
              const int32_t* picatm, memory_model::model& mdl, memory_libraries::libraries& libs, int maxresf,
              int& ierr);

// The disulfide class of a coordinate's atoms: 2 SG-SG, 3 CB-SG-SG, 4
// CB-SG-SG-CB between cysteines, 1 otherwise.
int idisulfide(const int32_t* atoms, int n, const memory_model::model& mdl);

}  // namespace r_stereo_module
