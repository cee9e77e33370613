// Dihedral angles, dihedral atom tables, the dihedral file, dihedral
// classes and main-chain conformation bins.
#include "routines/residues/dihedral_routines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/residues_common.h"
#include "exported/assert_routines.h"
#include "exported/format_routines.h"
#include "exported/kor_file.h"
#include "memory/memory_libraries.h"
#include "memory/memory_sequence.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace dihedral_routines {

using algebra_routines::defined_r;
using algebra_routines::undefined_r;
using memory_sequence::sequence;

namespace {

constexpr float undef = algebra_routines::undefined_real;
constexpr float pi_r = algebra_routines::pi_r;
constexpr float two_pi_r = algebra_routines::two_pi_r;

// The four specifiers of dihedral type t of residue type r (16 characters
// laid end to end in the library table).
kor::ftext_list library_specs(int t, int r, const libraries& libs) {
  // The view covers dihlib(1..4, t, r) in place without copying, so it relies on the first index
  // running fastest in memory and stays usable only while libs does.
  return kor::ftext_list(libs.dihlib(1, t, r).data(), 4, libs.dihlib.elen());
}

// A residue type whose rows of the dihedral library exist.
bool has_library_rows(int r, const libraries& libs) {
  // Both tables are checked as well as nrestyp, because a residue type can be counted there and
  // still lie past the end of ndihlib or dihlib. The order matters: r >= 1 is settled before
  // anything is indexed with r.
  return r >= 1 && r <= libs.nrestyp && r <= libs.ndihlib.ub(1) && r <= libs.dihlib.ub(3);
}

// Callers use the result directly as a loop limit, so a type without rows gives 0 and a stored
// count outside 0..9 is held to that range.
int library_types(int r, const libraries& libs) {
  return has_library_rows(r, libs) ? std::clamp(libs.ndihlib(r), 0, ndihtypes) : 0;
}

// The first three characters of the residue type's four-character name.
std::string_view name3(int r, const libraries& libs) {
  return atom_residue_routines::int2crm(r, libs).substr(0, 3);
}

}  // namespace

// ---- the angle of four atoms -------------------------------------------------

float dihedral2(const float* x4, const float* y4, const float* z4, int& ierr) {
  // Differences of float coordinates are exact in double; the rest in double
  // keeps the angle accurate near 0 and 180 degrees.
  const double u[3] = {double(x4[0]) - x4[1], double(y4[0]) - y4[1], double(z4[0]) - z4[1]};
  // v is the central bond, from atom 2 to atom 3; w runs from atom 4 to atom 3. With u from atom 2
  // to atom 1, the normals a = u x v and b = v x w point the same way when atoms 1 and 4 are on
  // the same side, so cis gives 0 and trans gives pi.
  const double v[3] = {double(x4[2]) - x4[1], double(y4[2]) - y4[1], double(z4[2]) - z4[1]};
  const double w[3] = {double(x4[2]) - x4[3], double(y4[2]) - y4[3], double(z4[2]) - z4[3]};
  const double a[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  const double b[3] = {v[1] * w[2] - v[2] * w[1], v[2] * w[0] - v[0] * w[2], v[0] * w[1] - v[1] * w[0]};
  const double la = std::sqrt((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]);
  const double lb = std::sqrt((b[0] * b[0] + b[1] * b[1]) + b[2] * b[2]);
  const double lab = la * lb;
  // Three atoms on a line make one normal zero and leave the angle without meaning. Writing the
  // test as a negation also catches NaN coordinates, for which a plain "lab < 1.0e-4" would be
  // false.
  if (!(lab >= 1.0e-4)) {
    ierr = 1;
    return undef;
  }
  ierr = 0;
  // Rounding can push the quotient just past 1 for nearly planar atoms, and acos would then return
  // NaN; the clamp keeps it at 0 or pi.
  const double c = std::clamp(((a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]) / lab, -1.0, 1.0);
  double angle = std::acos(c);
  // acos gives only the size of the angle. a x b lies along the central bond, and its direction
  // relative to v gives the sign. For atoms (0,1,0), (0,0,0), (1,0,0), (1,0,1), a = (0,0,-1) and b
  // = (0,1,0), so a x b = (1,0,0), the product with v is 1 and the angle is +90 degrees.
  const double axb[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  if ((v[0] * axb[0] + v[1] * axb[1]) + v[2] * axb[2] < 0.0) angle = -angle;
  return static_cast<float>(angle);
}

void gxyz(const float* x, const float* y, const float* z, int /*natm*/, int i1, int i2, int i3, int i4, float* xo,
          float* yo, float* zo) {
  // The indices count from 1 and are not checked here, so the caller must have ruled out 0, the
  // value that marks an atom not found.
  const int idx[4] = {i1, i2, i3, i4};
  for (int k = 0; k < 4; ++k) {
    xo[k] = x[idx[k] - 1];
    yo[k] = y[idx[k] - 1];
    zo[k] = z[idx[k] - 1];
  }
}

float dihedral7(const float* x, const float* y, const float* z, int natm, const int* idx, int /*nidx*/,
                int& ierr) {
  // Callers pass valid atoms (some pass only 4 as the count); an index below
  // 1 cannot name an atom.
  for (int k = 0; k < 4; ++k) {
    if (idx[k] < 1) {
      ierr = 1;
      return undef;
    }
  }
  float xo[4], yo[4], zo[4];
  gxyz(x, y, z, natm, idx[0], idx[1], idx[2], idx[3], xo, yo, zo);
  return dihedral2(xo, yo, zo, ierr);
}

float dihedral(const float* x, const float* y, const float* z, int natm, const int* idx, int nidx) {
  int ierr = 0;
  return dihedral7(x, y, z, natm, idx, nidx, ierr);
}

float dihedral4(const float* x4, const float* y4, const float* z4, int& ierr) {
  ierr = 0;
  for (int k = 0; k < 4; ++k) {
    if (undefined_r(x4[k])) {
      ierr = 2;
      return undef;
    }
  }
  auto dist = [&](int i, int j) {
    return algebra_routines::dist1(x4[i], y4[i], z4[i], x4[j], y4[j], z4[j]);
  };
  // The tests run in bond order and the first long bond decides the code, so a later one goes
  // unreported. errdih depends on the numbering: code minus 2 is the bond number.
  if (dist(0, 1) > 2.4f) {
    ierr = 3;
    return undef;
  }
  if (dist(2, 1) > 2.4f) {
    ierr = 4;
    return undef;
  }
  if (dist(2, 3) > 2.4f) {
    ierr = 5;
    return undef;
  }
  return dihedral2(x4, y4, z4, ierr);
}

void dihedral6(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
               const text1& atmnam, int nres, int natm, int ires, kor::ftext_list specs, float& angle,
               int (&iatm)[4], int& ierr) {
  ierr = 0;
  // Atoms of a residue are contiguous from its first atom, so the look-up
  // in the residue's atom range finds what a scan of every atom's residue
  // would find, at the cost of the residue's atoms only.
  const int32_t irs[1] = {ires};
  // irs holds just this residue, so the specifiers can name atoms relative to ires but not those
  // of a second listed residue, as the "2:" specifiers of inddihsss do.
  bool allfound = true;
  int32_t found[4] = {0, 0, 0, 0};
  atom_residue_routines::fndatms(atmnam, iresatm, iatmr1, natm, nres, specs, 4, found, irs, 1, allfound, false,
                                 ierr);
  // The atoms are handed back before the error tests, so the caller sees what was found on the
  // failing paths too.
  for (int k = 0; k < 4; ++k) iatm[k] = found[k];
  // angle is left unwritten on this path. Callers that read it whatever the code, such as dihchk,
  // must set it to undefined beforehand.
  if (ierr != 0) {
    ierr = 1;
    return;
  }
  if (!allfound) {
    ierr = 6;
    angle = undef;
    return;
  }
  // The geometry can set code 1 here as well, so a 1 from this routine means either a failed
  // look-up or degenerate atoms.
  angle = dihedral7(x, y, z, natm, iatm, 4, ierr);
}

void dihedral5(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
               const text1& atmnam, int nres, int natm, int ires, int idihtyp, int irestyp, const libraries& libs,
               float& angle, int (&iatm)[4], int& ierr) {
  // The type numbers index the library table directly, so they are checked first. dihedral6 does
  // not run on this path, hence the atoms are zeroed here to keep the promise that iatm is set.
  if (!has_library_rows(irestyp, libs) || idihtyp < 1 || idihtyp > ndihtypes) {
    ierr = 6;
    angle = undef;
    for (int& a : iatm) a = 0;
    return;
  }
  dihedral6(x, y, z, iresatm, iatmr1, atmnam, nres, natm, ires, library_specs(idihtyp, irestyp, libs), angle, iatm,
            ierr);
}

bool clock180(float a, float b, float c, float d) {
  // b is lifted by one period when it is below a, so t - a is the upward distance from a to b. In
  // degrees with c = 180 and d = 360: a = 60, b = -60 gives t = 300 and 240 > 180, true; a = -60,
  // b = 60 gives 120, false. Equal angles give 0, false.
  float t = b;
  if (b < a) t = b + d;
  return t - a > c;
}

void errdih(int& ierr, int ires, const int1& irestyp, int nres, int idihtyp, const libraries& libs) {
  if (ierr <= 0) {
    ierr = 0;
    return;
  }
  // A residue number outside the table becomes type 0 instead of reading past irestyp, so the
  // report can still be written.
  const int r = ires >= 1 && ires <= irestyp.ub(1) ? irestyp(ires) : 0;
  const std::string_view name = atom_residue_routines::int2crm(r, libs);
  switch (ierr) {
    case 1:
      io_routines::wrtmsg(642, "errdih", {.I = {ierr, ires}, .S = {name}});
      break;
    case 2:
      io_routines::wrtmsg(641, "errdih", {.I = {idihtyp, ires}, .S = {name}});
      break;
    case 3:
    case 4:
    case 5:
      // Codes 3, 4 and 5 are reported as bonds 1, 2 and 3.
      io_routines::wrtmsg(640, "errdih", {.I = {ierr - 2, idihtyp}, .S = {name}});
      break;
    case 6: {
      // With nres = 100, a missing atom is silent for alpha at residues 1, 99 and 100, for phi at
      // 1, and for psi and omega at 100. Cysteine chi2 and beyond are silent because dihdisn
      // supplies them from the partner residue. The ends are those of the whole sequence;
      // dihedral3 deals with chain breaks itself.
      const bool expected = (idihtyp == dih_alpha && (ires == 1 || ires >= nres - 1)) ||
                            (r == residues_common.icystyp && r > 0 && idihtyp >= dih_chi2) ||
                            (idihtyp == dih_phi && ires == 1) ||
                            ((idihtyp == dih_psi || idihtyp == dih_omega) && ires == nres);
      if (!expected) io_routines::wrtmsg(638, "errdih", {.I = {idihtyp, ires}, .S = {name}});
      break;
    }
    case 7:
      io_routines::wrtmsg(638, "errdih", {.I = {idihtyp, ires}, .S = {name}});
      break;
    case 8:
      io_routines::wrtmsg(639, "errdih", {.I = {idihtyp, ires}, .S = {name}});
      break;
    default:
      io_routines::wrtmsg(235, "errdih", {.I = {ierr}});
      // Leaving 1 is what makes dihedn and diheds stop. The known codes reach the 0 below, so one
      // residue that cannot be computed does not end the run.
      ierr = 1;
      return;
  }
  ierr = 0;
}

// ---- the dihedral atoms of a model ---------------------------------------------

namespace {

// The four atom specifiers of one dihedral type of one residue type, taken
// apart once per call of inddihs: the offset from the residue and the atom
// name of each. Only specifiers that the look-up takes without a message
// (no blank start, no residue beyond the first) are kept; for the others
// the look-up runs as it stands and reports.
struct parsed_dihedral {
  // done without usable means the specifiers were tried and rejected, which keeps inddihs from
  // parsing them again at every residue of that type.
  bool done = false;
  bool usable = false;
  int offset[4] = {};
  kor::fchar<4> name[4];
  uint32_t word[4] = {};  // atom_name_lookup::word of each name
};

void parse_dihedral(parsed_dihedral& p, kor::ftext_list specs) {
  // done is set first, so each early return below leaves a finished but unusable entry and the
  // caller goes to fndatms.
  p.done = true;
  p.usable = false;
  for (int k = 1; k <= 4; ++k) {
    const std::string_view s = specs.at1(k);
    if (s.size() < 4 || s[0] == ' ') return;
    int n = 0, ierr = 0;
    atom_residue_routines::atmparse2(s, p.name[k - 1], n, p.offset[k - 1], ierr);
    if (ierr != 0 || n > 1) return;
    p.word[k - 1] = atom_residue_routines::atom_name_lookup::word(p.name[k - 1]);
  }
  p.usable = true;
}

}  // namespace

void inddihs(const sequence& seq, kor::garray<int32_t, 3>& idihres, const text1& atmnam, const int1& iresatm,
             const int1& iatmr1, int natm, int nss, const kor::garray<int32_t, 2>& iss, const libraries& libs,
             int& ierr) {
  ierr = 0;
  const int nres = seq.nres;
  // The table must already be large enough for all residues; nothing here resizes it.
  KOR_ASSERT(nres <= idihres.ub(3));
  // One slot per pair of residue type and dihedral type, with a spare row for type 0 so that r
  // indexes directly: r = 3, t = 2 is slot 3 * 9 + 1 = 28. Larger r never reach it, because
  // library_types returns 0 for them.
  std::vector<parsed_dihedral> parsed(static_cast<size_t>(std::max(libs.nrestyp, 0) + 1) * ndihtypes);
  const atom_residue_routines::atom_name_lookup names(atmnam, iatmr1, nres, natm);
  for (int i = 1; i <= nres; ++i) {
    // The mark goes into the first of the four elements alone; the other three may hold old or
    // partial values. Readers must test element 1 before using the rest.
    for (int t = 1; t <= ndihtypes; ++t) idihres(1, t, i) = algebra_routines::undefined_int;
    const int r = seq.irestyp(i);
    const int ntyp = library_types(r, libs);
    const int32_t irs[1] = {i};
    for (int t = 1; t <= ntyp; ++t) {
      bool allfound = true;
      // The atoms are written straight into the table through this span, so a failed dihedral has
      // to be marked again afterwards.
      std::span<int32_t> atoms(&idihres(1, t, i), 4);
      parsed_dihedral& p = parsed[static_cast<size_t>(r) * ndihtypes + static_cast<size_t>(t - 1)];
      if (!p.done) parse_dihedral(p, library_specs(t, r, libs));
      if (p.usable) {
        for (int k = 0; k < 4; ++k) {
          const int ires = i + p.offset[k];
          // The offset can lead off either end of the sequence: -1 at residue 1 asks for residue
          // 0. Such an atom counts as missing and names.find is not called with a bad residue.
          atoms[static_cast<size_t>(k)] =
              ires >= 1 && ires <= nres ? names.find(p.word[k], p.name[k], ires) : 0;
          if (atoms[static_cast<size_t>(k)] < 1) allfound = false;
        }
      } else {
        atom_residue_routines::fndatms(atmnam, iresatm, iatmr1, natm, nres, library_specs(t, r, libs), 4, atoms, irs,
                                       1, allfound, false, ierr);
        // Residues after this one, and the bridges, are left unset when the look-up fails, so the
        // table is not usable after an error.
        if (ierr != 0) return;
      }
      // The chain test runs only when all four atoms were found, so it does not meet an index of
      // 0.
      if (!allfound || !atom_residue_routines::atoms_in_same_chain(atoms, 4, iresatm, natm, seq))
        idihres(1, t, i) = algebra_routines::undefined_int;
    }
  }
  // The bridges come last because the loop above resets the first atom of each cysteine dihedral
  // and would wipe out entries made earlier.
  if (nss >= 1) inddihsss(nss, iss, atmnam, iresatm, iatmr1, natm, seq, idihres, ierr);
}

void inddihsss(int nss, const kor::garray<int32_t, 2>& iss, const text1& atmnam, const int1& iresatm,
               const int1& iatmr1, int natm, const sequence& seq, kor::garray<int32_t, 3>& idihres, int& ierr) {
  ierr = 0;
  const int nres = seq.nres;
  // Four specifiers of four characters, padded with blanks. "2:" selects the second residue of
  // irs, so "2:SG" is the partner's SG.
  static constexpr char chi2_specs[] = "CA  CB  SG  2:SG";
  static constexpr char chi3_specs[] = "CB  SG  2:SG2:CB";
  // Returns false only for a look-up error, which ends the whole routine. A bad residue number or
  // a missing atom marks that one dihedral undefined and returns true, so the remaining bridges
  // are still done.
  auto set = [&](const char* specs, int t, int c, int partner) {
    if (c < 1 || c > nres || partner < 1 || partner > nres) {
      if (c >= 1 && c <= nres) idihres(1, t, c) = algebra_routines::undefined_int;
      return true;
    }
    // The order decides whose dihedral it is: c is the residue that owns it, partner the one the
    // "2:" specifiers name.
    const int32_t irs[2] = {c, partner};
    bool allfound = true;
    std::span<int32_t> atoms(&idihres(1, t, c), 4);
    atom_residue_routines::fndatms(atmnam, iresatm, iatmr1, natm, nres, kor::ftext_list(specs, 4, 4), 4, atoms, irs, 2,
                                   allfound, false, ierr);
    if (ierr != 0) return false;
    if (!allfound) idihres(1, t, c) = algebra_routines::undefined_int;
    return true;
  };
  for (int b = 1; b <= nss; ++b) {
    // A cysteine listed in two bridges keeps the atoms of the later one, since each pass
    // overwrites the entries.
    const int c1 = iss(1, b), c2 = iss(2, b);
    if (!set(chi2_specs, dih_chi2, c1, c2)) return;
    if (!set(chi3_specs, dih_chi3, c1, c2)) return;
    if (!set(chi2_specs, dih_chi2, c2, c1)) return;
  }
}

// ---- per-residue angles ------------------------------------------------------

float dihunq(float a, int irestyp, int idihtyp, const libraries& libs) {
  if (undefined_r(a)) return a;
  const std::string_view n = name3(irestyp, libs);
  // Swapping the two equivalent end atoms of these groups turns the angle by pi, so both namings
  // must give one value. An angle of -1.0 becomes about 2.14. The shift is in radians, so this has
  // to come before any conversion to degrees.
  const bool half_turn = (idihtyp == dih_chi2 && (n == "ASP" || n == "TYR" || n == "PHE")) ||
                         (idihtyp == dih_chi3 && n == "GLU");
  if (half_turn && a < 0.0f) return a + pi_r;
  return a;
}

void dihunqn(float* angles, const int32_t* types, int n, int idihtyp, const libraries& libs) {
  for (int k = 0; k < n; ++k) angles[k] = dihunq(angles[k], types[k], idihtyp, libs);
}

float dihchk(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
             const text1& atmnam, const int1& irestyp, int nres, int natm, int idihtyp, int ires, float a,
             const libraries& libs, int& ierr) {
  ierr = 0;
  const std::string_view n = name3(irestyp(ires), libs);
  int iatm[4];
  if (idihtyp == dih_chi1 && (n == "VAL" || n == "THR" || n == "ILE")) {
    static constexpr char specs[] = "N   CA  CB  CG2 ";
    // Set beforehand because dihedral6 leaves b untouched when the look-up fails.
    float b = undef;
    dihedral6(x, y, z, iresatm, iatmr1, atmnam, nres, natm, ires, kor::ftext_list(specs, 4, 4), b, iatm, ierr);
    if (ierr != 0 || undefined_r(b)) return a;  // no reference: the angle stands
    // c is true when CG2 lies more than half a turn above a. VAL expects false and THR and ILE
    // true, so one comparison serves both. In degrees, VAL with a = -60 and CG2 at 60 differs by
    // 120 and stands; a = 60 with CG2 at -60 differs by 240 and is replaced by -60.
    const bool c = clock180(a, b, pi_r, two_pi_r);
    if ((n == "VAL") == c) {
      ierr = 8;
      return b;
    }
    return a;
  }
  if (idihtyp == dih_chi2 && n == "LEU") {
    static constexpr char specs_d2[] = "CA  CB  CG  CD2 ";
    static constexpr char specs_d1[] = "CA  CB  CG  CD1 ";
    float d = undef, b = undef;
    // The CD2 result has its own code because the CD1 call resets ierr. A CD2 failure is copied
    // over when CD1 succeeded, so neither is lost.
    int code_d = 0;
    dihedral6(x, y, z, iresatm, iatmr1, atmnam, nres, natm, ires, kor::ftext_list(specs_d2, 4, 4), d, iatm, code_d);
    dihedral6(x, y, z, iresatm, iatmr1, atmnam, nres, natm, ires, kor::ftext_list(specs_d1, 4, 4), b, iatm, ierr);
    if (ierr == 0 && code_d != 0) ierr = code_d;
    if (ierr != 0 || undefined_r(d) || undefined_r(b)) return a;
    if (clock180(d, b, pi_r, two_pi_r)) {
      ierr = 8;
      return b;
    }
    return a;
  }
  return a;
}

bool dihedral_in_one_chain(const int32_t (&iatm)[4], const int1& iresatm, int natm, const sequence& seq) {
  // The segment count is tested first, so the chain look-up is not made for a sequence that has no
  // segments.
  return seq.nseg < 1 || atom_residue_routines::atoms_in_same_chain(iatm, 4, iresatm, natm, seq);
}

float dihedral3(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
                const text1& atmnam, const sequence& seq, int natm, int idihtyp, int isym, int ideg, int ichk,
                int ires, int& ierr, const libraries& libs) {
  ierr = 0;
  float angle = undef;
  const int1& irestyp = seq.irestyp;
  const int nres = seq.nres;
  const int r = irestyp(ires);
  if (r <= 0) {
    ierr = 7;
  } else if (idihtyp >= 1 && idihtyp <= library_types(r, libs)) {
    int iatm[4];
    dihedral5(x, y, z, iresatm, iatmr1, atmnam, nres, natm, ires, idihtyp, r, libs, angle, iatm, ierr);
    // ierr stays 0 here, so a dihedral that crosses into another chain becomes undefined without a
    // message. The test needs ierr 0 because only then are all four atoms known.
    if (ierr == 0 && !dihedral_in_one_chain(iatm, iresatm, natm, seq)) {
      angle = undef;
    } else if (ierr == 0) {
      // The order is fixed: the check and the half-turn mapping work in radians, so degrees come
      // last. A code set by the check does not stop the later steps; the angle it returned is
      // still mapped and converted, and errdih reports the code.
      if (ichk != 0) angle = dihchk(x, y, z, iresatm, iatmr1, atmnam, irestyp, nres, natm, idihtyp, ires, angle,
                                    libs, ierr);
      if (isym == 1) angle = dihunq(angle, r, idihtyp, libs);
      if (ideg != 0) angle = algebra_routines::degrees(angle);
    } else {
      angle = undef;
    }
  }
  // A dihedral type the residue does not have arrives here with ierr 0 and so passes silently.
  errdih(ierr, ires, irestyp, nres, idihtyp, libs);
  return angle;
}

void dihedn(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
            const text1& atmnam, const sequence& seq, int natm, int idihtyp, int isym, int ideg, int ichk,
            float* col, const libraries& libs, int& ierr) {
  ierr = 0;
  for (int i = 1; i <= seq.nres; ++i) {
    col[i - 1] = dihedral3(x, y, z, iresatm, iatmr1, atmnam, seq, natm, idihtyp, isym, ideg, ichk, i, ierr, libs);
    // errdih has already cleared the known codes, so this stops only for an unknown one; the rest
    // of col is then left unwritten.
    if (ierr != 0) return;
  }
}

void diheds(const float* x, const float* y, const float* z, const int1& iresatm, const int1& iatmr1,
            const text1& atmnam, const sequence& seq, int natm, int isym, int ideg, int ichk, int ndih,
            kor::garray<float, 2>& dih, const libraries& libs, int& ierr) {
  ierr = 0;
  const int nres = seq.nres;
  // All nine type columns are required even when ndih is smaller, because dihdisn below writes
  // into the chi columns regardless.
  KOR_ASSERT(nres <= dih.extent(1) && dih.ub(2) >= ndihtypes);
  // With no residues there may be no first element whose address could be taken below.
  if (nres < 1) return;
  ndih = std::min(ndih, ndihtypes);
  for (int t = 1; t <= ndih; ++t) {
    dihedn(x, y, z, iresatm, iatmr1, atmnam, seq, natm, t, isym, ideg, ichk, &dih(dih.lb(1), t), libs, ierr);
    if (ierr != 0) return;
  }
  // The bridge step must follow the loop: it replaces the chi2 to chi5 values just stored for
  // bridged cysteines and reads their chi1. When ndih is below 5, the chi1 column holds whatever
  // the caller put there.
  const int r1 = dih.lb(1);
  dihdisn(x, y, z, iatmr1, atmnam, seq.irestyp, nres, natm, ideg, &dih(r1, dih_chi1), &dih(r1, dih_chi2),
          &dih(r1, dih_chi3), &dih(r1, dih_chi4), &dih(r1, dih_chi5));
}

// ---- disulfide bridge dihedrals --------------------------------------------------

void dihdis(const float* x, const float* y, const float* z, const int1& iatmr1, const text1& atmnam, int nres,
            int natm, int ideg, int a, int b, int (&codes)[3], float& chi2a, float& chi3a, float& chi4a) {
  auto atom = [&](std::string_view name, int r) {
    return atom_residue_routines::indxatm(name, r, atmnam, iatmr1, nres, natm);
  };
  const int ca_a = atom("CA", a), cb_a = atom("CB", a), sg_a = atom("SG", a);
  const int sg_b = atom("SG", b), cb_b = atom("CB", b), ca_b = atom("CA", b);
  // The rows are chi2, chi3 and chi4 of a. Read backwards, they are chi4, chi3 and chi2 of b,
  // which dihdisn uses to fill in the partner without a second call.
  const int sets[3][4] = {{ca_a, cb_a, sg_a, sg_b}, {cb_a, sg_a, sg_b, cb_b}, {sg_a, sg_b, cb_b, ca_b}};
  float* out[3] = {&chi2a, &chi3a, &chi4a};
  for (int k = 0; k < 3; ++k) {
    const int* s = sets[k];
    // Each angle fails on its own: a missing CA in b loses chi4 but leaves chi2 and chi3.
    if (s[0] < 1 || s[1] < 1 || s[2] < 1 || s[3] < 1) {
      codes[k] = 10;
      *out[k] = undef;
      continue;
    }
    float xo[4], yo[4], zo[4];
    gxyz(x, y, z, natm, s[0], s[1], s[2], s[3], xo, yo, zo);
    float angle = dihedral2(xo, yo, zo, codes[k]);
    if (ideg != 0 && codes[k] == 0) angle = algebra_routines::degrees(angle);
    *out[k] = angle;
  }
}

void dihdisn(const float* x, const float* y, const float* z, const int1& iatmr1, const text1& atmnam,
             const int1& irestyp, int nres, int natm, int ideg, float* chi1, float* chi2, float* chi3, float* chi4,
             float* chi5) {
  // The bridge criterion of every disulfide search of the library.
  constexpr float bridge_cutoff = 2.5f;
  // Parallel lists: isgr[k] is the residue that owns SG atom isg[k].
  std::vector<int> isg, isgr;
  for (int i = 1; i <= nres; ++i) {
    // The second test keeps untyped residues out even when icystyp itself is not positive.
    if (irestyp(i) != residues_common.icystyp || irestyp(i) <= 0) continue;
    const int sg = atom_residue_routines::indxatm("SG", i, atmnam, iatmr1, nres, natm);
    if (sg > 0) {
      isg.push_back(sg);
      isgr.push_back(i);
    }
  }
  std::vector<std::pair<int, int>> iss;
  for (size_t p = 0; p < isg.size(); ++p) {
    // Starting at p + 1 lists each pair once, with the lower residue first, and never pairs an
    // atom with itself.
    for (size_t q = p + 1; q < isg.size(); ++q) {
      const int s1 = isg[p], s2 = isg[q];
      if (algebra_routines::dist1(x[s1 - 1], y[s1 - 1], z[s1 - 1], x[s2 - 1], y[s2 - 1], z[s2 - 1]) < bridge_cutoff)
        iss.emplace_back(isgr[p], isgr[q]);
    }
  }
  for (auto [a, b] : iss) {
    int codes[3] = {0, 0, 0};
    dihdis(x, y, z, iatmr1, atmnam, nres, natm, ideg, a, b, codes, chi2[a - 1], chi3[a - 1], chi4[a - 1]);
    // A dihedral has the same value and sign from either end, so b takes the angles of a in
    // reverse order, undefined ones included. chi5 on each side is the partner's chi1. A cysteine
    // close to two others ends up with the values of the last pair.
    chi5[a - 1] = chi1[b - 1];
    chi2[b - 1] = chi4[a - 1];
    chi3[b - 1] = chi3[a - 1];
    chi4[b - 1] = chi2[a - 1];
    chi5[b - 1] = chi1[a - 1];
    if (codes[0] > 0 || codes[1] > 0 || codes[2] > 0)
      io_routines::wrtmsg(300, "dihdisn", {.I = {a, b}, .i = {std::span<const int>(codes, 3)}});
  }
}

// ---- the dihedral file --------------------------------------------------------

void wrdih(std::string_view file, const kor::garray<float, 2>& dih, kor::ftext_list resnam, const text1& resnum,
           kor::ftext_list chains, int nres, int ndih, int& ierr) {
  ierr = 0;
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  file_routines::writelinef(fh, format_routines::cformat_int("TOTAL RES: %4d", nres));
  file_routines::writelinef(
      fh, "   #   RES     ALPHA    PHI    PSI  OMEGA  CHI_1  CHI_2  CHI_3  CHI_4  CHI_5");
  std::string line;
  for (int i = 1; i <= nres; ++i) {
    line.clear();
    line += format_routines::cformat_str("%5s", resnum(i));
    line += format_routines::cformat_str("  %4s", resnam.at1(i));
    // A blank identifier is replaced by one space so that the angle columns stay aligned.
    std::string_view chain = kor::trim_right(chains.at1(i));
    line += format_routines::cformat_str(" %1s", chain.empty() ? std::string_view(" ") : chain);
    for (int t = 1; t <= ndih; ++t) line += format_routines::cformat_float("%7.1f", dih(dih.lb(1) + i - 1, t));
    file_routines::writelinef(fh, line);
  }
  file_routines::closef_replace(fh, file, ierr);
}

// ---- dihedral classes -----------------------------------------------------------

int idihcls(float a, int r, int j, bool in_degrees, bool table_degrees, const libraries& libs, int ncls) {
  // The period must be in the units of the class bounds, so it is changed together with the
  // conversion of a.
  float period = two_pi_r;
  if (table_degrees) {
    period = 360.0f;
    a = in_degrees ? algebra_routines::angdeg(a) : algebra_routines::degrees(a);
  } else {
    a = in_degrees ? algebra_routines::radians(a) : algebra_routines::angrad(a);
  }
  if (r <= 0 || r > libs.ndihopt.ub(2) || j < 1 || j > ndihtypes) return ncls + 1;
  if (undefined_r(a)) return ncls + 1;
  // The class count is also held to the size of the bounds table, so a larger ndihopt cannot read
  // past it.
  const int c = std::min(libs.ndihopt(j, r), libs.dihcls.ub(2));
  for (int k = 1; k <= c; ++k) {
    const float lo = libs.dihcls(1, k, j, r), hi = libs.dihcls(2, k, j, r);
    // Ranges may extend past half a turn: in degrees, a class 150..210 holds -170 as -170 + 360 =
    // 190. Both bounds are inclusive and the first match wins, so an angle on a shared bound goes
    // to the lower class.
    if ((lo <= a && a <= hi) || (lo <= a + period && a + period <= hi) || (lo <= a - period && a - period <= hi))
      return k;
  }
  return ncls + 1;
}

void dihclsn(int m, const float* angles, const int32_t* types, int j, int32_t* classes, bool in_degrees,
             bool table_degrees, const libraries& libs, int ncls) {
  for (int k = 0; k < m; ++k) classes[k] = idihcls(angles[k], types[k], j, in_degrees, table_degrees, libs, ncls);
}

void sc12dihbin(int m, const float* chi1, const float* chi2, const int32_t* types, int32_t* bins, bool in_degrees,
                bool table_degrees, const libraries& libs, int ncls, int jchi1, int jchi2) {
  for (int k = 0; k < m; ++k) {
    // The cap also takes in the "no class" value ncls + 1, so the combined bin stays in 1..16.
    // Classes 2 and 3 give 2 + 4 * 2 = 10.
    const int c1 = std::min(idihcls(chi1[k], types[k], jchi1, in_degrees, table_degrees, libs, ncls), 4);
    const int c2 = std::min(idihcls(chi2[k], types[k], jchi2, in_degrees, table_degrees, libs, ncls), 4);
    bins[k] = c1 + 4 * (c2 - 1);
  }
}

// ---- main-chain conformation bins ------------------------------------------------

int iwclsmcbin(float phi, float psi, const int32_t (&map)[36][36], int nclass) {
  phi = algebra_routines::angdeg(phi);
  psi = algebra_routines::angdeg(psi);
  // The undefined test must come before the cells are computed: -999 would give an index far
  // outside the map.
  if (undefined_r(phi) || undefined_r(psi)) return nclass + 1;
  // phi cells run upwards and psi cells downwards: phi = -180 gives -18 + 19 = 1, psi = 180 gives
  // 19 - 18 = 1. At the opposite ends, phi = 180 and psi = -180 give 37, which the cap brings back
  // to 36.
  const int iphi = std::min(static_cast<int>(phi / 10.0f) + 19, 36);
  const int ipsi = std::min(19 - static_cast<int>(psi / 10.0f), 36);
  return map[ipsi - 1][iphi - 1];
}

void mccnfwbin(int n, const float* phi, const float* psi, int32_t* classes, const int32_t* types,
               const int32_t (&maps)[21][36][36], int nclass) {
  for (int i = 0; i < n; ++i) {
    // Types outside 1..20 borrow the nearest map, so a type of 21 or more uses map 20 and the last
    // of the 21 maps is not read here.
    const int t = std::clamp(types[i], 1, 20);
    classes[i] = iwclsmcbin(phi[i], psi[i], maps[t - 1], nclass);
  }
}

int iclsmcbin(float phi, std::string_view code) {
  // A positive phi overrides the code, so an "E" residue with phi = 60 is class 4. Only the sign
  // counts, so the unit does not matter; exactly 0 falls through to the code.
  if (defined_r(phi) && phi > 0.0f) return 4;
  std::string_view c = kor::trim_right(code);
  if (c.empty() || c == "E" || c == "B") return 2;
  if (c == "T" || c == "S") return 3;
  return 1;
}

void mccnfbin(int n, const float* phi, kor::ftext_list codes, int32_t* classes) {
  // The code list counts from 1, while phi and classes count from 0.
  for (int i = 1; i <= n; ++i) classes[i - 1] = iclsmcbin(phi[i - 1], codes.at1(i));
}

}  // namespace dihedral_routines
