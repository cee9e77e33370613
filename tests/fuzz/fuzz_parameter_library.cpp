// The parameter library and atom-class readers. The first byte chooses the
// reading: 0 force-field parameters, 1 group restraints, 2 both (through the
// two-pass driver, into objects whose atom types and classes are fixed), 3
// an atom-class file (both passes); the rest is the file.
#include <string>

#include "commands/residues/read_atom_classes_module.h"
#include "commands/residues/read_parameters_module.h"
#include "fuzz_support.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_parameters.h"
#include "memory/alloc_routines.h"

namespace {

memory_libraries::libraries& libs() {
  static memory_libraries::libraries* l = [] {
    auto* p = new memory_libraries::libraries;
    memory_libraries::init_libraries(*p);
    const char* types[] = {"CT1", "CT2", "CT3", "NH1", "O", "X"};
    p->natmtyp = 6;
    alloc_routines::amaxlibraries(*p);
    for (int i = 0; i < 6; ++i) p->chmatm(i + 1).assign(types[i]);
    return p;
  }();
  return *l;
}

const std::string& classes_file() {
  static const std::string path = std::string(KOR_SOURCE_DIR) + "/tests/data/atom_classes.lib";
  return path;
}

// Reads an atom-class file in its two passes, as the entry routine does.
void read_classes(memory_group_restraints::group_restraints& g, const std::string& file) {
  int ierr = 0;
  read_atom_classes_module::read_atom_classes(g.atc, true, file, ierr);
  if (ierr != 0) return;
  alloc_routines::amaxgroup_restraints(g);
  read_atom_classes_module::read_atom_classes(g.atc, false, file, ierr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kor_fuzz::setup();
  const std::string path = kor_fuzz::put_file("parameters.prm", data + 1, size - 1);
  memory_libraries::libraries& l = libs();
  memory_parameters::parameters prm;
  memory_parameters::init_parameters(prm, l);
  memory_group_restraints::group_restraints g;
  memory_group_restraints::init_group_restraints(g);
  const int kind = data[0] & 3;
  if (kind == 3) {
    read_classes(g, path);
  } else {
    read_classes(g, classes_file());
    int ierr = 0;
    // Twice, so that the second reading appends to the first.
    for (int k = 0; k < 2; ++k)
      top_kor_routines::act_read_parameters(prm, g, path, kind != 1, kind != 0, l, ierr);
  }
  memory_group_restraints::dealloc_group_restraints(g);
  memory_parameters::dealloc_parameters(prm);
  kor_error_clear();
  return 0;
}
