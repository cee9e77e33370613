// Entry routines of the group restraints: creation and destruction on the front
// end's request, reading their restraints from parameter files and their
// atom classes from atom-class files, and clearing them.
#include <algorithm>
#include <string_view>

#include "api/entry_routines_gen.h"
#include "commands/residues/read_atom_classes_module.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "memory/alloc_routines.h"

using memory_group_restraints::group_restraints;

// Creates a new object and keeps the front end's value in it.
void* kor_group_restraints_new_f(void* const& frontend_ref) {
  memory_group_restraints::group_restraints* obj = memory_group_restraints::new_group_restraints();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_group_restraints_free_f(void* gprsr) { memory_group_restraints::free_group_restraints(static_cast<memory_group_restraints::group_restraints*>(gprsr)); }

// Reads the file's MODE sections; force-field sections go to a parameters
// record of its own that is dropped, so no parameters are touched.
void kor_group_restraints_read_f(void* gprsr, void* libs, const char* file, int& ierr, int file_len) {
  const memory_libraries::libraries& l = *static_cast<const memory_libraries::libraries*>(libs);
  memory_parameters::parameters none;
  memory_parameters::init_parameters(none, l);
  ierr = 0;
  top_kor_routines::act_read_parameters(none, *static_cast<group_restraints*>(gprsr), std::string_view(file, file_len),
                                        false, true, l, ierr);
  memory_parameters::dealloc_parameters(none);
}

// No restraints and no class pairs; the atom classes and the header table stay.
void kor_group_restraints_clear_f(void* gprsr) {
  group_restraints& g = *static_cast<group_restraints*>(gprsr);
  g.nacsr = 0;
  g.nattacns = 0;
  g.nprmacns = 0;
  if (g.iarsr2.allocated()) std::fill(g.iarsr2.data(), g.iarsr2.data() + g.iarsr2.size(), 0);
}

// Replaces the atom classes by those of the file: a counting pass, the
// object grown when the classes do not fit, then the reading pass.
void kor_atom_classes_read_f(void* gprsr, const char* file, int& ierr, int file_len) {
  group_restraints& g = *static_cast<group_restraints*>(gprsr);
  const std::string_view name(file, file_len);
  ierr = 0;
  const int32_t held[2] = {g.atc.nattmod, g.atc.ngrpatm};
  read_atom_classes_module::read_atom_classes(g.atc, true, name, ierr);
  if (ierr != 0) {
    // A failed counting pass leaves the classes as they were.
    g.atc.nattmod = held[0];
    g.atc.ngrpatm = held[1];
    return;
  }
  if (g.atc.maxattmod < g.atc.nattmod || g.atc.maxgrpatm < g.atc.ngrpatm) alloc_routines::amaxgroup_restraints(g);
  read_atom_classes_module::read_atom_classes(g.atc, false, name, ierr);
}
