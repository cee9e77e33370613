/*
 * Turns named dihedrals of flagged residues, either to the optimum of a restraint or by a random
 * angle. rotate_dihedrals walks the library's dihedral types and hands each requested one to
 * setodihs or setrdihs. These read four atom indices per residue, measure the present angle and
 * pass the wanted change to chgidih, which rotates the atoms that movind finds beyond the central
 * bond. Each turn changes the coordinates at once, so later dihedrals are measured on the already
 * altered model. Angles are in radians inside, and -999 stands for an undefined one.
 */
#include "commands/building/rotate_dihedrals_module.h"

#include <cmath>
#include <numbers>
#include <string>

#include "common/residues_common.h"
#include "exported/ranlib_routines.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/text/string_routines.h"

namespace rotate_dihedrals_module {

namespace {

using algebra_routines::defined_r;
using restraint_routines::builtin_feature;
using restraint_routines::builtin_form;
constexpr float kPi = std::numbers::pi_v<float>;

bool has_xyz(const memory_model::model& mdl, int a) {
  return a >= 1 && a <= mdl.cd.natm && algebra_routines::defined_xyz(mdl.cd.x(a), mdl.cd.y(a), mdl.cd.z(a));
}

// rngstr: true when the dihedral never turns.
bool rngstr(int ires, int k, const memory_model::model& mdl) {
  // For type iprotyp only dih_omega may turn. For icystyp everything numbered above dih_chi1 is
  // held, so this test depends on the numbering order of the dihedral types.
  const int t = mdl.seq.irestyp(ires);
  if (t == residues_common.iprotyp && k != dihedral_routines::dih_omega) return true;
  return t == residues_common.icystyp && k > dihedral_routines::dih_chi1;
}

// The dihedral of the four atoms, -999.0 when an atom has no coordinates or
// the geometry is degenerate.
float measure(const memory_model::model& mdl, const int (&a)[4]) {
  for (int i : a)
    if (!has_xyz(mdl, i)) return -999.0f;
  return dihedral_routines::dihedral(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, a, 4);
}

// chgidih with triscr: turns the moving atoms by change about the bond
// a2-a3 and checks the new value (message 247 when it misses by more than
// 0.001 rad).
void chgidih(memory_model::model& mdl, float current, float change, const int (&a)[4],
             const std::vector<int32_t>& moving) {
  memory_coordinates::coordinates& cd = mdl.cd;
  const int a2 = a[1], a3 = a[2];
  // The axis runs from a2 to a3, and its direction decides the sense of the turn.
  float ax = cd.x(a3) - cd.x(a2), ay = cd.y(a3) - cd.y(a2), az = cd.z(a3) - cd.z(a2);
  const float px = cd.x(a3), py = cd.y(a3), pz = cd.z(a3);
  const int n = static_cast<int>(moving.size());
  // The rotation takes only an axis direction, so a3 is first brought to the origin and the atoms
  // are shifted back afterwards. Atoms a2 and a3 are not in the moving list and stay put on the
  // axis.
  algebra_routines::trans3(cd.x.data(), cd.y.data(), cd.z.data(), cd.natm, -px, -py, -pz, moving.data(), n);
  int ierr = 0;
  algebra_routines::scrot3(cd.x.data(), cd.y.data(), cd.z.data(), cd.natm, ax, ay, az, change, moving.data(), n, ierr);
  algebra_routines::trans3(cd.x.data(), cd.y.data(), cd.z.data(), cd.natm, px, py, pz, moving.data(), n);
  const float now = measure(mdl, a);
  // diffrad compares the two as angles, so values a full turn apart still agree. A miss is
  // reported but the turn is kept.
  const float miss = algebra_routines::diffrad(current + change, now);
  if (ierr != 0 || !defined_r(miss) || std::fabs(miss) > 0.001f) io_routines::wrtmsg(247, "chgidih");
}

// The moving atoms that have coordinates.
std::vector<int32_t> moving_atoms(const memory_model::model& mdl, const int (&a)[4]) {
  std::vector<int32_t> m = movind(mdl, a[1], a[2]), out;
  out.reserve(m.size());
  for (int32_t i : m)
    if (has_xyz(mdl, i)) out.push_back(i);
  return out;
}

void dihedral_atoms(const memory_model::model& mdl, int k, int i, int (&a)[4]) {
  for (int j = 0; j < 4; ++j) a[j] = mdl.idihres(j + 1, k, i);
}

// Tests the indices only; missing coordinates show up later as an undefined measurement.
bool atoms_valid(const memory_model::model& mdl, const int (&a)[4]) {
  for (int i : a)
    if (i < 1 || i > mdl.cd.natm) return false;
  return true;
}

void setodihs(memory_model::model& mdl, int k, const int32_t* picres) {
  constexpr std::string_view routine = "setodihs";
  if (mdl.rsr.ncsr < 1) {
    io_routines::wrtmsg(513, routine);
    return;
  }
  // present counts flagged residues that have this dihedral, restrained those where a restraint
  // was found. The latter includes cases skipped afterwards for lack of a target or of
  // coordinates, so it is not the number of turns.
  int present = 0, restrained = 0;
  for (int i = 1; i <= mdl.seq.nres; ++i) {
    // picres is a plain pointer, so residue i is element i - 1. An undefined first atom marks a
    // residue without this dihedral.
    if (picres[i - 1] == 0 || algebra_routines::undefined_i(mdl.idihres(1, k, i))) continue;
    ++present;
    if (rngstr(i, k, mdl)) continue;
    int a[4];
    dihedral_atoms(mdl, k, i, a);
    if (!atoms_valid(mdl, a)) continue;
    const int r = ifndcsr(a, mdl.rsr);
    if (r == 0) continue;
    ++restrained;
    // r keeps its sign here: negative means the second dihedral of a binormal restraint, and
    // bigmean picks the matching mean from it.
    const float target = bigmean(r, mdl.rsr);
    if (algebra_routines::undefined_r(target)) {
      io_routines::wrtmsg(514, routine);
      continue;
    }
    // setidih
    const float current = measure(mdl, a);
    if (algebra_routines::undefined_r(current)) {
      io_routines::wrtmsg(512, "setidih", {.i = {std::span<const int>(a, 4)}});
      continue;
    }
    chgidih(mdl, current, algebra_routines::diffrad(target, current), a, moving_atoms(mdl, a));
  }
  io_routines::wrtmsg(515, routine, {.I = {mdl.seq.nres, k, present, restrained}});
}

void setrdihs(memory_model::model& mdl, int k, float deviation, rand_state& state, const int32_t* picres) {
  // The deviation comes in degrees, and its sign has no effect.
  const float largest = std::fabs(algebra_routines::radians2(deviation));
  int count = 0;
  for (int i = 1; i <= mdl.seq.nres; ++i) {
    if (picres[i - 1] == 0 || algebra_routines::undefined_i(mdl.idihres(1, k, i)) || rngstr(i, k, mdl)) continue;
    int a[4];
    dihedral_atoms(mdl, k, i, a);
    if (!atoms_valid(mdl, a)) continue;
    ++count;
    // randih
    const float current = measure(mdl, a);
    if (algebra_routines::undefined_r(current)) {
      io_routines::wrtmsg(512, "randih", {.i = {std::span<const int>(a, 4)}});
      continue;
    }
    const float u = ranlib_routines::ran4(state.seed);
    // With a deviation of 30 degrees, a draw of 0.75 turns by +15 degrees and one of 0.25 by -15.
    // The draw is made only once the angle could be measured, so skipped dihedrals use none.
    chgidih(mdl, current, largest * 2.0f * (u - 0.5f), a, moving_atoms(mdl, a));
  }
  io_routines::wrtmsg(516, "setrdihs", {.I = {mdl.seq.nres, k, count}});
}

}  // namespace

// Collects the atoms beyond the bond a2-a3 by a breadth-first walk over the connectivity from a3.
// In a chain 1-2-3-4-5 with a2 = 2 and a3 = 3 the result is 4 and 5. Invalid end atoms or absent
// connectivity give an empty list.
std::vector<int32_t> movind(const memory_model::model& mdl, int a2, int a3) {
  const int natm = mdl.cd.natm;
  std::vector<char> mark(static_cast<size_t>(natm) + 1, 0);
  std::vector<int32_t> queue;
  if (a2 < 1 || a2 > natm || a3 < 1 || a3 > natm) return {};
  const memory_model_topology::model_topology& t = mdl.mtop;
  const bool connected = t.natc.allocated() && t.natc.ub(1) >= natm && t.iatc.allocated() && t.iatc.ub(2) >= natm;
  queue.push_back(a3);
  // Marking a2 beforehand keeps the walk from crossing the bond to the other side.
  mark[static_cast<size_t>(a2)] = mark[static_cast<size_t>(a3)] = 1;
  // The queue grows during the loop, hence the index and the copied element rather than iterators
  // or references.
  for (size_t q = 0; connected && q < queue.size(); ++q) {
    const int a = queue[q];
    const int np = std::min(t.natc(a), t.iatc.extent(1));
    for (int j = 1; j <= np; ++j) {
      const int b = t.iatc(j, a);
      if (b < 1 || b > natm || mark[static_cast<size_t>(b)]) continue;
      // Bonds between residues more than one apart in index are not followed, so a cross-link from
      // residue 10 to 42 does not drag the distant residue along.
      if (std::abs(mdl.cd.iresatm(b) - mdl.cd.iresatm(a)) > 1) continue;
      mark[static_cast<size_t>(b)] = 1;
      queue.push_back(b);
    }
  }
  // The two axis atoms were marked only to steer the walk and do not belong to the moving set.
  mark[static_cast<size_t>(a2)] = mark[static_cast<size_t>(a3)] = 0;
  std::vector<int32_t> list;
  for (int i = 1; i <= natm; ++i)
    if (mark[static_cast<size_t>(i)]) list.push_back(i);
  return list;
}

// Finds the first selected restraint on these four atoms. Returns its index, the negated index if
// they are the second dihedral of a binormal restraint, or 0 if none matches.
int ifndcsr(const int (&atoms)[4], const memory_restraints::restraints& rsr) {
  // A dihedral read backwards has the same value, so 1-2-3-4 also matches a restraint stored as
  // 4-3-2-1.
  auto series = [](const int32_t* a, const int (&b)[4], int step) {
    for (int j = 0; j < 4; ++j)
      if (a[j] != (step > 0 ? b[j] : b[3 - j])) return false;
    return true;
  };
  for (int p = 1; p <= rsr.nselcsr; ++p) {
    const int r = rsr.indcsr(p);
    if (r < 1 || r > rsr.ncsr) continue;
    const restraint_routines::restraint_header h{&rsr.itcsr(rsr.ispec(r)), 7};
    const int32_t* at = &rsr.indatm(rsr.iatm(r));
    const int feat = h.feature();
    // A binormal restraint's feature code names both of its dihedrals.
    const bool pair = feat == code(builtin_feature::binormal_dihedral);
    const bool dihedral = feat == code(builtin_feature::dihedral);
    if ((dihedral || pair) && h.natm() >= 4 && (series(at, atoms, 1) || series(at, atoms, -1))) return r;
    if (pair && h.natm() >= 8 && (series(at + 4, atoms, 1) || series(at + 4, atoms, -1))) return -r;
  }
  return 0;
}

// Gives the angle that the restraint favours most, or -999 if its form has none or it has too few
// parameters. The sign of r matters only for the multi_binormal form.
float bigmean(int r, const memory_restraints::restraints& rsr) {
  const int ir = std::abs(r);
  const restraint_routines::restraint_header h{&rsr.itcsr(rsr.ispec(ir)), 7};
  const int n = h.modality(), npar = h.npar();
  // Must come before h.builtin(), since a user form has no place among the built-in cases.
  if (h.user_form()) {
    io_routines::wrtmsg(235, "bigmean", {.I = {h.form()}});
    return -999.0f;
  }
  const builtin_form form = h.builtin();
  switch (form) {
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic:
    case builtin_form::multi_gaussian:
    case builtin_form::cosine:
    case builtin_form::multi_binormal:
      break;
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::factor:
    case builtin_form::spline:
      io_routines::wrtmsg(202, "bigmean");
      return -999.0f;
  }
  if (npar < 1) return -999.0f;
  const float* p = &rsr.pcsr(rsr.ipcsr(ir));  // p[k - 1] is parameter k
  // The first n parameters are weights, and a tie goes to the earlier one. Weights 0.3, 0.5, 0.2
  // give 2.
  auto heaviest = [&]() {
    int j = 1;
    for (int c = 2; c <= n; ++c)
      if (p[c - 1] > p[j - 1]) j = c;
    return j;
  };
  switch (form) {
    case builtin_form::multi_gaussian:
      // The means follow the n weights: for n = 3 and component 2 this reads p[4].
      return n >= 1 && npar >= 2 * n ? p[n + heaviest() - 1] : -999.0f;
    case builtin_form::cosine: {
      // A periodicity of 0 has no finite optimum.
      if (n == 0 || npar < 2) return -999.0f;
      const float m = static_cast<float>(n);
      // For positive p[1] the angle makes n * angle + p[0] equal to -2 pi, otherwise pi. With n =
      // 3 and p[0] = 0 that is -120 or 60 degrees.
      return p[1] > 0.0f ? -(p[0] + 2.0f * kPi) / m : (kPi - p[0]) / m;
    }
    case builtin_form::multi_binormal: {
      if (n < 1 || npar < 3 * n) return -999.0f;
      const int j = heaviest();
      // Means are stored in pairs behind the weights. For n = 3 and component 2 the first dihedral
      // reads p[5] and the second p[6].
      return r > 0 ? p[n + 2 * j - 2] : p[n + 2 * j - 1];
    }
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic:
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::factor:
    case builtin_form::spline:
      return p[0];
  }
  return p[0];
}

void rotate_dihedrals(memory_model::model& mdl, memory_libraries::libraries& libs, kor::ftext_list words,
                      float deviation, std::string_view change, const int32_t* picres) {
  constexpr std::string_view routine = "rotate_dihedrals";
  // Any change text that does not match RANDOMIZE selects the turn to the restraint optimum.
  const bool randomize = string_routines::strgin(change, "RANDOMIZE");
  const int ntypes = std::min(libs.ndihtyp, dihedral_routines::ndihtypes);
  // Types are handled in library order, whatever the order of words, and the bound keeps k within
  // both the library's count and the built-in one.
  for (int k = 1; k <= ntypes; ++k) {
    const std::string_view name(libs.dihnam[k - 1], 4);
    if (string_routines::ifind5word(name, words) == 0) continue;
    if (randomize) {
      io_routines::wrtmsg(518, routine, {.R = {deviation}, .S = {name}});
      if (algebra_routines::zero_r(deviation)) {
        io_routines::wrtmsg(519, routine);
        continue;
      }
      setrdihs(mdl, k, deviation, libs.rand_state, picres);
    } else {
      io_routines::wrtmsg(517, routine, {.S = {name}});
      setodihs(mdl, k, picres);
    }
  }
}

}  // namespace rotate_dihedrals_module
