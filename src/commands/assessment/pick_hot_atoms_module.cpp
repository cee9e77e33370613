/*
 * Evaluates the objective function over the selected atoms, finds which of them take part in a
 * violated restraint, adds the selected atoms near those, and returns the result in place of the
 * selection. Two sets of marks carry the work: hot holds the atoms of violated restraints and
 * stays fixed once the restraints are scanned, while esel.picatm first tells which atoms are
 * selected and is then cleared to collect the result. picka3 finally turns these marks into the
 * new atom list and into the residue marks that dispsel writes out.
 */
#include "commands/assessment/pick_hot_atoms_module.h"

#include <algorithm>
#include <string>
#include <vector>

#include "commands/optimizers/optimize_module.h"
#include "commands/building/pick_atoms_module.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"
#include "routines/assessment/violations_routines.h"

namespace pick_hot_atoms_module {

using namespace std::string_view_literals;

namespace {

// A count line: the words, blanks to column 54, ": ", then the values.
std::string count_label(std::string words) {
  // resize pads a short label and would cut one longer than 54 characters. "Number of initially
  // selected atoms" has 34 characters, so 20 blanks follow it and the values of the three count
  // lines start in one column.
  words.resize(54, ' ');
  return words + ": ";
}

}  // namespace

// Reads only the marks and never the old content of atoms, so the caller can pass the list that
// the marks were derived from.
void picka3(const int32_t* iatmr1, const int32_t* marks, const memory_coordinates::coordinates& cd, int* atoms,
            int& n, int32_t* residue_marks, int nres) {
  n = 0;
  for (int r = 1; r <= nres; ++r) {
    residue_marks[r - 1] = 0;
    // The last residue has no successor to bound it and runs to natm, which leaves the pseudo
    // atoms out.
    const int last = r < nres ? iatmr1[r] - 1 : cd.natm;
    for (int a = iatmr1[r - 1]; a <= last; ++a) {
      if (a < 1 || a > cd.natm || marks[a - 1] == 0) continue;
      atoms[n++] = a;
      residue_marks[r - 1] = 1;
    }
  }
}

void pick_hot_atoms(float* group_terms, int nphycns, memory_model::model& mdl, int* selected_atoms, int& n_selected,
                    memory_restraints::restraints& rsr, energy_data& edat, int& pairs_routine,
                    memory_libraries::libraries& libs, const float* viol_report_cut, float neighbourhood_radius,
                    const float* schedule_scale, int maxresf, int& ierr) {
  static memory_state_optimizer::energy_selection esel;
  ierr = 0;
  atom_residue_routines::require_model(mdl, "pick_hot_atoms", ierr);
  if (ierr != 0) return;
  selection_routines::new_energy_selection(mdl, selected_atoms, n_selected, esel, ierr);
  if (ierr != 0) return;
  // Declared only once the selection exists, so that each return below, early or not, frees it;
  // esel is static and would otherwise keep its content after the call.
  struct release {
    ~release() { selection_routines::free_energy_selection(esel); }
  } release_selection;
  objective_function_routines::preppdf(mdl, esel, rsr, edat, pairs_routine, libs, schedule_scale, nphycns, ierr);
  if (ierr != 0) return;
  float* x = mdl.cd.x.data();
  float* y = mdl.cd.y.data();
  float* z = mdl.cd.z.data();
  const float value =
      objective_function_routines::objfunc(false, false, group_terms, nphycns, x, y, z, esel, mdl.dvx.data(),
                                           mdl.dvy.data(), mdl.dvz.data(), rsr, mdl.gprsr, edat, pairs_routine, mdl,
                                           schedule_scale, libs, ierr);
  if (ierr != 0) return;
  optimize_module::report(mdl, esel, pairs_routine, edat, value, ierr);
  if (ierr != 0) return;
  log_routines::logout(format_routines::fformat(
      "(a,i8)", {std::string_view(count_label("Number of initially selected atoms")), n_selected}));

  const int natm = mdl.cd.natm, natmall = mdl.cd.natmall;
  // Sized by natmall, not natm, because the atoms of a restraint are accepted up to natmall.
  std::vector<char> hot(static_cast<size_t>(std::max(natmall, 1)), 0);
  std::vector<float> feat(static_cast<size_t>(std::max(maxresf, 2)));
  for (int k = 1; k <= rsr.nselcsr; ++k) {
    const int r = rsr.indcsr(k);
    const int h1 = rsr.ispec(r);
    const int h2 = r == rsr.ncsr ? rsr.ntcsr : rsr.ispec(r + 1) - 1;
    const int32_t* h = rsr.itcsr.data() + (h1 - 1);
    const int g = h[3];
    // The cut-off is read at viol_report_cut[g - 1], so a group outside 1..nphycns has none and
    // its restraint is passed over.
    if (g < 1 || g > nphycns) continue;
    const float* p = nullptr;
    const int* atoms = nullptr;
    int np = 0, na = 0;
    objective_function_routines::get_restraint_param(rsr, r, h1, p, np);
    objective_function_routines::get_restraint_atoms(rsr, r, h1, atoms, na);
    // h[6] is the room this restraint asks for; the buffer grows when maxresf was too small and is
    // reused by the next restraints.
    if (static_cast<int>(feat.size()) < h[6]) feat.resize(static_cast<size_t>(h[6]));
    features_routines::feature(x, y, z, natmall, mdl, atoms, na, feat.data(), h, h2 - h1 + 1, ierr);
    if (ierr != 0) return;
    const bool violated = violations_routines::violrsr(viol_report_cut[g - 1], h, h2 - h1 + 1, feat.data(), p, np,
                                                       edat, ierr);
    if (ierr != 0) return;
    if (!violated) continue;
    // One violated restraint is enough to make an atom hot. Its atoms outside the selection stay
    // unmarked.
    for (int j = 0; j < na; ++j)
      if (atoms[j] >= 1 && atoms[j] <= natmall && esel.picatm(atoms[j]) != 0) hot[static_cast<size_t>(atoms[j] - 1)] = 1;
  }
  int nhot = 0;
  for (int i = 1; i <= natm; ++i) nhot += hot[static_cast<size_t>(i - 1)] != 0;
  log_routines::logout(format_routines::fformat(
      "(a,i8)", {std::string_view(count_label("Number of sufficiently violated selected atoms")), nhot}));

  auto& mark = esel.picatm;
  // From here picatm collects the result. The clearing has to follow the restraint loop, which
  // still reads it as the selection.
  for (int s = 0; s < n_selected; ++s) mark(selected_atoms[s]) = 0;
  for (int i = 1; i <= natm; ++i) {
    if (hot[static_cast<size_t>(i - 1)] == 0) continue;
    for (int s = 0; s < n_selected; ++s) {
      const int a = selected_atoms[s];
      // hot is only read in this search, so a neighbour does not draw in its own neighbours. With
      // radius 4 and selected atoms at 0 (hot), 3 and 6 on a line, the atom at 3 is marked and the
      // one at 6 is not.
      if (hot[static_cast<size_t>(a - 1)] != 0) continue;
      const float d = algebra_routines::dist1(x[i - 1], y[i - 1], z[i - 1], x[a - 1], y[a - 1], z[a - 1]);
      if (d < neighbourhood_radius) mark(a) = 1;
    }
  }
  int nmarked = 0;
  for (int i = 1; i <= natm; ++i) {
    // The search above skipped the hot atoms, so they get their marks here, and the count covers
    // hot atoms and neighbours together.
    if (hot[static_cast<size_t>(i - 1)] != 0) mark(i) = 1;
    nmarked += mark(i) != 0;
  }
  log_routines::logout(format_routines::fformat(
      "(a,f6.2,i5)",
      {std::string_view(count_label("Neighbourhood, number of initial hot atoms")), neighbourhood_radius, nmarked}));
  const int nres = mdl.seq.nres;
  std::vector<int32_t> residue_marks(static_cast<size_t>(std::max(nres, 1)), 0);
  // The caller's list is overwritten only now, after its last use above and past the last error
  // return.
  picka3(mdl.cd.iatmr1.data(), mark.data(), mdl.cd, selected_atoms, n_selected, residue_marks.data(), nres);
  pick_atoms_module::dispsel(residue_marks.data(), mdl, libs);
}

}  // namespace pick_hot_atoms_module
