// Entry routines of the parameter library held in a libraries object: its
// address, reading parameter files into it, clearing it and whether it holds
// parameters.
#include <algorithm>
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "routines/residues/atom_residue_routines.h"

using memory_libraries::libraries;
using memory_parameters::parameters;

// The address of the parameters record inside the libraries object.
void* kor_libraries_parameters_pt_f(void* libs) { return &static_cast<libraries*>(libs)->prm; }

// Reads the file's force-field sections; group restraints go to a record
// of its own that is dropped, so no group restraints are touched.
void kor_parameters_read_f(void* prm, void* libs, const char* file, int& ierr, int file_len) {
  memory_group_restraints::group_restraints none;
  memory_group_restraints::init_group_restraints(none);
  ierr = 0;
  top_kor_routines::act_read_parameters(*static_cast<parameters*>(prm), none, std::string_view(file, file_len), true,
                                        false, *static_cast<const libraries*>(libs), ierr);
  memory_group_restraints::dealloc_group_restraints(none);
}

// The older script's read: one file fills both the parameters and the
// group restraints.
void kor_top_read_parameters_f(void* prm, void* gprsr, void* libs, const char* file, int& ierr, int file_len) {
  ierr = 0;
  top_kor_routines::act_read_parameters(*static_cast<parameters*>(prm),
                                        *static_cast<memory_group_restraints::group_restraints*>(gprsr),
                                        entry_args::text_of(file, file_len), true, true,
                                        *static_cast<const libraries*>(libs), ierr);
}

// No bonds, angles, dihedrals or impropers, and every non-bonded radius and
// well depth 0.0; capacities, the other arrays and the 1-4 values stay.
void kor_parameters_clear_f(void* p) {
  parameters& prm = *static_cast<parameters*>(p);
  prm.nbnd = 0;
  prm.nang = 0;
  prm.ndih = 0;
  prm.nimp = 0;
  for (kor::garray<float, 1>* a : {&prm.rminat, &prm.eminat})
    if (a->allocated()) std::fill(a->data(), a->data() + a->size(), 0.0f);
}

int kor_parameters_in_memory_f(void* prm) {
  return atom_residue_routines::parameters_read(*static_cast<const parameters*>(prm)) ? 1 : 0;
}
