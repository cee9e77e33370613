/*
 * Gives a new residue type to each residue touched by a list of atoms. The exported function
 * checks its handles and hands over to mutate, which resolves the type name, turns the atoms into
 * per-residue flags and then rewrites the sequence. The lookups come before the loop, so an error
 * from them means no type has been assigned.
 */
#include "commands/building/mutate_model_module.h"

#include <string>
#include <vector>

#include "common/io_routines.h"
#include "exported/include/ftext.h"
#include "korvanel.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "routines/records/selection_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/memory_failure.h"

namespace {

void mutate(void* mdl_, void* libs, const int* atoms, int n, const char* name, int* ierr) {
  *ierr = 0;
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  const auto& lib = *static_cast<const memory_libraries::libraries*>(libs);
  const char* newname = name ? name : "";
  const int code = atom_residue_routines::icrm2int(newname, lib);
  if (code < 1) {
    kor_logerror("mutate_model", 10, "CHARMM residue type '%s' unrecognized", newname);
    *ierr = 1;
    return;
  }
  // An empty selection may come with a null pointer; a negative count, or a positive one without
  // an array, is refused.
  if (n < 0 || (n > 0 && !atoms)) {
    kor_logerror("selection_get_picres", 10, "Atom index count %d is invalid", n);
    *ierr = 1;
    return;
  }
  const std::vector<int32_t> picres = selection_routines::selection_get_picres(mdl, atoms, n, *ierr);
  if (*ierr != 0) return;
  for (int r = 1; r <= static_cast<int>(picres.size()); ++r) {
    // The flag of residue r sits at r - 1.
    if (picres[static_cast<size_t>(r - 1)] == 0) continue;
    const std::string old(kor::trim_right(atom_residue_routines::int2crm(mdl.seq.irestyp(r), lib)));
    // Residue numbers may be unallocated or fewer than the residues; the note then shows a blank
    // number.
    const std::string num(mdl.cd.resnum.allocated() && r <= mdl.cd.resnum.ub(1)
                              ? kor::trim_right(mdl.cd.resnum(r)) : std::string_view());
    kor_lognote("mutate_mode_> Model residue %s changed from %s to %s", num.c_str(), old.c_str(), newname);
    mdl.seq.irestyp(r) = code;
  }
}

}  // namespace

extern "C" void kor_selection_mutate(void* mdl_, void* libs, const int* atoms, int n, const char* name, int* ierr) {
  int scratch_flag = 0;
  // A caller may pass no error flag; the local one lets the code below write through ierr
  // unconditionally.
  if (!ierr) ierr = &scratch_flag;
  if (!io_routines::handle_given(mdl_, "kor_selection_mutate", "mdl", ierr) ||
      !io_routines::handle_given(libs, "kor_selection_mutate", "libs", ierr))
    return;
  memory_failure::guarded("kor_selection_mutate", ierr, [&] { mutate(mdl_, libs, atoms, n, name, ierr); });
}
