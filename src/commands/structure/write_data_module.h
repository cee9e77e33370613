// The per-model data files: the structure-derived data of one model chosen
// by the words of the OUTPUT option, each written to a file named after one
// root (accessibility ".sol" and ".psa", neighbours ".ngh", dihedral angles
// ".dih", secondary structure ".ssm", hydrogen bonds ".hbnds"), and one
// per-residue or per-atom value left in every atom's B-factor. The kinds run
// in the order PSA, NGH, DIH, SSM, CRV, HBONDS whatever the order of the
// words; each kind that sets the B-factors overwrites all of them.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

namespace memory_model {
struct model;
}
namespace memory_libraries {
struct libraries;
}
namespace optvar_routines {
struct optvar;
}

namespace write_data_module {

struct data_settings {
  int sdch = 0;           // side-chain-only neighbours (refused by the neighbour search when set)
  int surftyp = 2;        // 2 accessible surface, any other value contact surface
  float probe = 1.4f;     // probe radius
  float step = 0.1f;      // integration step of the surface
  float radfac = 1.0f;    // scale of the radii
  float dist = 6.0f;      // contact distance of the neighbours
  int column = 1;         // which per-residue value goes into the B-factor column
};

// Computes and writes the kinds chosen in output for the model; segids holds
// the chain identifier (20 characters) of each residue. The model's biso
// and (PSA) atmacc receive the values. The first failure ends the call with
// its flag; files written before stay.
void write_data(const optvar_routines::optvar& output, memory_model::model& mdl, kor::ftext_list segids,
                std::string_view root, const data_settings& s, const memory_libraries::libraries& libs,
                std::string_view hbond_lib, int& ierr);

}  // namespace write_data_module
