/*
 * Measures one side-chain dihedral per tyrosine, phenylalanine, aspartate, glutamate or arginine
 * and, when it lies beyond 90 degrees either way, exchanges the values held by the equivalent
 * atoms. iupac_model picks the dihedral's atoms, swap_dihedral resolves a pair by name and swapatm
 * moves the numbers. Because atom indices do not move, the same four indices give the new angle
 * after the exchange, which is how the result is checked.
 */
#include "commands/building/iupac_model_module.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "exported/include/ftext.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "common/io_routines.h"

namespace iupac_model_module {

namespace {

constexpr std::string_view kRoutine = "iupac_model";

// An equivalent pair, with the older names of the same atoms where the
// hydrogen naming differs (tried when the first names are not both there).
struct pair_names {
  std::string_view a, b, old_a, old_b;
};

int find_atom(const memory_model::model& mdl, int ires, std::string_view name) {
  return atom_residue_routines::indxatm(name, ires, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.seq.nres, mdl.cd.natm);
}

// swap_dihedral: finds both atoms by name within the residue and exchanges
// their values; a pair of which an atom is missing is left alone.
void swap_dihedral(memory_model::model& mdl, int ires, const pair_names& p) {
  int a = find_atom(mdl, ires, p.a), b = find_atom(mdl, ires, p.b);
  // Both names are looked up again even if just one was missing, so a pair never mixes the two
  // naming styles: HH11 and HH21 give way together to 1HH1 and 1HH2.
  if ((a < 1 || b < 1) && !p.old_a.empty()) {
    a = find_atom(mdl, ires, p.old_a);
    b = find_atom(mdl, ires, p.old_b);
  }
  if (a >= 1 && b >= 1) swapatm(mdl, a, b);
}

float dihedral_deg(const memory_model::model& mdl, const int (&atoms)[4]) {
  // The value -999 stands for an angle that cannot be measured. Its size is above 90, so a caller
  // that compares without checking the atoms first would take it for a dihedral in need of a swap.
  for (int a : atoms)
    if (a < 1 || a > mdl.cd.natm) return -999.0f;
  return algebra_routines::degrees(
      dihedral_routines::dihedral(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, atoms, 4));
}

}  // namespace

void swapatm(memory_model::model& mdl, int a, int b) {
  // The indices are not checked here; swap_dihedral passes on a pair only when both are at least
  // 1. A per-atom quantity missing from this list stays with its index and does not follow the
  // coordinates.
  for (kor::garray<float, 1>* v : {&mdl.cd.x, &mdl.cd.y, &mdl.cd.z, &mdl.vx, &mdl.vy, &mdl.vz, &mdl.cd.biso,
                                   &mdl.charge})
    std::swap((*v)(a), (*v)(b));
}

void iupac_model(memory_model::model& mdl, const memory_libraries::libraries& libs) {
  const int submodel = libs.tpl.submodel;
  for (int i = 1; i <= mdl.seq.nres; ++i) {
    const std::string_view name = kor::trim_right(atom_residue_routines::int2crm(mdl.seq.irestyp(i), libs));
    int kind = 0;  // 1 TYR/PHE, 2 ASP, 3 GLU, 4 ARG
    if (name == "TYR" || name == "PHE") kind = 1;
    else if (name == "ASP") kind = 2;
    else if (name == "GLU") kind = 3;
    else if (name == "ARG") kind = 4;
    if (kind == 0) continue;
    // The test dihedral's atoms; a residue without them is passed over.
    int atoms[4] = {0, 0, 0, 0};
    // Arginine's test angle is found by atom names; the other kinds read theirs from idihres, chi3
    // for glutamate and chi2 for the rest.
    if (kind == 4) {
      const std::string_view names[4] = {"CD", "NE", "CZ", "NH1"};
      for (int k = 0; k < 4; ++k) atoms[k] = find_atom(mdl, i, names[k]);
    } else {
      const int type = kind == 3 ? dihedral_routines::dih_chi3 : dihedral_routines::dih_chi2;
      if (algebra_routines::undefined_i(mdl.idihres(1, type, i))) continue;
      for (int k = 0; k < 4; ++k) atoms[k] = mdl.idihres(k + 1, type, i);
    }
    bool present = true;
    for (int a : atoms)
      present = present && a >= 1 && a <= mdl.cd.natm &&
                algebra_routines::defined_xyz(mdl.cd.x(a), mdl.cd.y(a), mdl.cd.z(a));
    if (!present) continue;  // no test dihedral: nothing to decide

    const float before = dihedral_deg(mdl, atoms);
    // Exactly 90 or -90 is accepted as it is. For a flat ring the partner atom lies about 180
    // degrees round, so 120 becomes roughly -60 after the swap.
    if (std::fabs(before) <= 90.0f) continue;
    const std::string_view resnum = mdl.cd.resnum(i);
    const int msg[5] = {0, 483, 485, 486, 487};
    io_routines::wrtmsg(msg[kind], kRoutine, {.I = {i}, .R = {before}, .S = {resnum}});
    switch (kind) {
      case 1:
        swap_dihedral(mdl, i, {"CD1", "CD2", "", ""});
        swap_dihedral(mdl, i, {"CE1", "CE2", "", ""});
        if (submodel <= 2) {
          swap_dihedral(mdl, i, {"HD1", "HD2", "", ""});
          swap_dihedral(mdl, i, {"HE1", "HE2", "", ""});
        } else {
          io_routines::wrtmsg(397, kRoutine);
        }
        break;
      case 2:
      case 3:
        if (submodel <= 2)
          io_routines::wrtmsg(397, kRoutine);
        else if (kind == 2)
          swap_dihedral(mdl, i, {"OD1", "OD2", "", ""});
        else
          swap_dihedral(mdl, i, {"OE1", "OE2", "", ""});
        break;
      default:
        // The hydrogens have to follow their nitrogens, or those on NH1 would end up at the far
        // side of the group.
        swap_dihedral(mdl, i, {"NH1", "NH2", "", ""});
        if (submodel <= 2) {
          swap_dihedral(mdl, i, {"HH11", "HH21", "1HH1", "1HH2"});
          swap_dihedral(mdl, i, {"HH12", "HH22", "2HH1", "2HH2"});
        }
        break;
    }
    const float after = dihedral_deg(mdl, atoms);
    // An angle still out of range is only reported; the exchange is not undone.
    if (std::fabs(after) > 90.0f) io_routines::wrtmsg(484, kRoutine, {.R = {after}});
  }
}

}  // namespace iupac_model_module
