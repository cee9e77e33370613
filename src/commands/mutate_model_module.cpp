/*
 * Changes the type of the residues picked out by a list of atom indices, for callers using C
 * linkage. The name is resolved to a type code and the atom count checked first, so either failure
 * returns before irestyp is written. The atoms are then reduced to one flag per residue, and
 * flagged residues get the code.
 */
#include "commands/mutate_model_module.h"

#include <glib.h>

#include <vector>

#include "korvanel.h"
#include "memory/memory_model.h"
#include "routines/selection_routines.h"

extern "C" void kor_selection_mutate(void* mdl_, void* libs, const int* atoms, int n, const char* name, int* ierr) {
  *ierr = 0;
  auto& mdl = *static_cast<memory_model::model*>(mdl_);
  const char* newname = name ? name : "";
  const int code = kor_residue_type_from_name(newname, libs);
  if (code < 1) {
    kor_logerror("mutate_model", 10, "CHARMM residue type '%s' unrecognized", newname);
    *ierr = 1;
    return;
  }
  if (n < 0 || (n > 0 && !atoms)) {
    kor_logerror("selection_get_picres", 10, "Atom index count %d is invalid", n);
    *ierr = 1;
    return;
  }
  const std::vector<int32_t> picres = selection_routines::selection_get_picres(mdl, atoms, n, *ierr);
  if (*ierr != 0) return;
  int* irestyp = kor_int1_pt(&mdl.seq.irestyp);
  for (int r = 1; r <= static_cast<int>(picres.size()); ++r) {
    if (picres[static_cast<size_t>(r - 1)] == 0) continue;
    // Fetched before irestyp is overwritten, so the note shows the old name; g_free accepts null.
    char* old = kor_residue_name_from_type(irestyp[r - 1], libs);
    char* num = kor_coordinates_resnum_get(&mdl.cd, r - 1);
    kor_lognote("mutate_mode_> Model residue %s changed from %s to %s", num ? num : "", old ? old : "", newname);
    g_free(old);
    g_free(num);
    irestyp[r - 1] = code;
  }
}
