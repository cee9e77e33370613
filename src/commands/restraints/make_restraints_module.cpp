// The restraint-generation command.
#include "commands/restraints/make_restraints_module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>

#include "commands/restraints/mdtrsr_module.h"
#include "commands/structure/template_structures_module.h"
#include "common/cmpcsr_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "memory/memory_alignment.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/structure/getdata_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/mdt_routines.h"
#include "memory/mdt_storage.h"
#include "routines/text/optvar_routines.h"
#include "commands/restraints/r_dihedral_module.h"
#include "commands/restraints/r_distance_module.h"
#include "routines/restraints/r_nonb_pair_module.h"
#include "routines/restraints/r_one_atom_module.h"
#include "commands/restraints/r_phi_psi_binormal_module.h"
#include "routines/restraints/r_stereo_module.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/text/string_routines.h"

namespace make_restraints_module {

using io_routines::wrtmsg;
using restraint_routines::builtin_form;
using memory_alignment::alignment;
using memory_libraries::libraries;
using memory_model::model;
using memory_restraints::restraints;

namespace {

// A word's position in this list, from 1, is its type number, and make_restraints branches on
// those numbers: 1 to 8 dihedrals, 9 binormal, 10 distance, 11 to 15 stereochemistry, 16 to 19 the
// MRFP words, 20 to 25 non-bonded pairs, 26 one atom. Inserting or moving a word shifts the
// meaning of every later number.
constexpr std::string_view kTypes =
    "PHI_DIHEDRAL PSI_DIHEDRAL OMEGA_DIHEDRAL CHI1_DIHEDRAL CHI2_DIHEDRAL CHI3_DIHEDRAL CHI4_DIHEDRAL "
    "CHI5_DIHEDRAL PHI-PSI_BINORMAL DISTANCE STEREO BOND ANGLE IMPROPER DIHEDRAL MRFP_STEREO MRFP_BOND "
    "MRFP_ANGLE MRFP_DIHEDRAL SPHERE SPHERE14 LJ LJ14 COULOMB COULOMB14 ONE_ATOM";

// Groups of the dihedral types 1..8.
constexpr int kDihedralGroups[8] = {11, 12, 13, 14, 15, 16, 17, 24};

std::string upper(std::string_view t) {
  std::string u(t);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char may hold.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The model's topology is taken as the libraries' topology when the model
// has none of its own (it always has, past the entry routine's check).
}  // namespace

// Ignores case and trailing blanks and compares whole words, so SPHERE is not taken for SPHERE14.
// For example "psi_dihedral " gives 2; an unknown or empty word gives 0.
int restraint_type_number(std::string_view word) {
  const std::string w = upper(kor::trim_right(word));
  int k = 0;
  size_t pos = 0;
  while (pos < kTypes.size()) {
    // The last word has no blank after it, so find returns npos and the minimum cuts it to the end
    // of the list; pos then passes the size and the loop stops.
    const size_t end = std::min(kTypes.find(' ', pos), kTypes.size());
    ++k;
    if (kTypes.substr(pos, end - pos) == w) return k;
    pos = end + 1;
  }
  return 0;
}

// Collects the peptide planes as sorted atom quadruples, then looks up each picked four-atom
// restraint among them. Form and feature are not tested, so an improper on the same four atoms is
// unpicked as well as an omega dihedral. The restraints themselves stay in the set. Picked numbers
// must be valid restraint numbers, as they index ispec directly.
void omgdel(restraints& rsr, const model& mdl, int& ierr) {
  ierr = 0;
  const int before = rsr.nselcsr;
  const int nres = mdl.seq.nres, natm = mdl.cd.natm;
  // The peptide planes, each as its sorted quadruple of atoms.
  auto key = [](std::array<int, 4> a) {
    // Sorting makes the key independent of atom order: 5, 3, 6, 7 and 7, 6, 3, 5 both become 3, 5,
    // 6, 7.
    std::sort(a.begin(), a.end());
    return (static_cast<uint64_t>(a[0]) << 48) ^ (static_cast<uint64_t>(a[1]) << 32) ^
           (static_cast<uint64_t>(a[2]) << 16) ^ static_cast<uint64_t>(a[3]);
  };
  std::unordered_set<uint64_t> keys;
  std::unordered_set<int> members;
  std::vector<std::array<int, 4>> planes;
  // Stops at nres - 1, since a plane needs atoms of residue i + 1.
  for (int i = 1; i < nres; ++i) {
    const int o = atom_residue_routines::indxatm("O", i, mdl.cd.atmnam, mdl.cd.iatmr1, nres, natm);
    const int c = atom_residue_routines::indxatm("C", i, mdl.cd.atmnam, mdl.cd.iatmr1, nres, natm);
    const int n = atom_residue_routines::indxatm("N", i + 1, mdl.cd.atmnam, mdl.cd.iatmr1, nres, natm);
    const int ca = atom_residue_routines::indxatm("CA", i + 1, mdl.cd.atmnam, mdl.cd.iatmr1, nres, natm);
    // A plane with an atom that is not found is left out.
    if (o > 0 && c > 0 && n > 0 && ca > 0) planes.push_back({o, c, n, ca});
  }
  // Keys may collide only for atom numbers beyond 16 bits: confirm by the
  // exact quadruple then.
  std::vector<std::array<int, 4>> sorted_planes;
  for (auto p : planes) {
    keys.insert(key(p));
    std::sort(p.begin(), p.end());
    sorted_planes.push_back(p);
  }
  // The binary search below needs this order.
  std::sort(sorted_planes.begin(), sorted_planes.end());
  int unpicked = 0;
  for (int k = 1; k <= rsr.nselcsr; ++k) {
    const int r = rsr.indcsr(k);
    const int32_t* h = &rsr.itcsr(rsr.ispec(r));
    // The fifth header word is the atom count; testing it first also ensures that four atoms can
    // be read below.
    if (h[4] != 4) continue;
    const int32_t* a = &rsr.indatm(rsr.iatm(r));
    std::array<int, 4> q = {a[0], a[1], a[2], a[3]};
    // The hash lookup is the quick rejection; only a hit goes on to the exact comparison.
    if (!keys.count(key(q))) continue;
    std::sort(q.begin(), q.end());
    if (!std::binary_search(sorted_planes.begin(), sorted_planes.end(), q)) continue;
    // Zero marks the entry for rmrsrs, which compacts the list after the loop, so positions stay
    // fixed while it runs.
    rsr.indcsr(k) = 0;
    ++unpicked;
  }
  int n = rsr.nselcsr;
  if (n > 0) restraint_routines::rmrsrs(rsr.indcsr.data(), n);
  rsr.nselcsr = n;
  wrtmsg(425, "omgdel", {.I = {before - rsr.nselcsr}});
  (void)unpicked;
}

// Reads only the restraints numbered above start, and changes nothing: it just writes a message
// for each cis case.
void omgchk(int start, const restraints& rsr, const model& mdl, const libraries& libs) {
  for (int r = start + 1; r <= rsr.ncsr; ++r) {
    const int32_t* p = &rsr.itcsr(rsr.ispec(r));
    const float* q = &rsr.pcsr(rsr.ipcsr(r));
    bool cis = false;
    // A two-mode Gaussian stores its weights in q[0] and q[1] and its means in q[2] and q[3]. A
    // mean within 1.2e-6 of zero is cis. With weights 0.7 and 0.3 and means 0 and 3.14 the cis
    // mode wins and is reported; with equal weights neither test holds. A single harmonic has its
    // mean in q[0].
    if (p[0] == code(builtin_form::multi_gaussian) && p[1] == 2 && p[2] == 3)
      cis = (std::fabs(q[2]) < 1.2e-6f && q[0] > q[1]) || (std::fabs(q[3]) < 1.2e-6f && q[0] < q[1]);
    else if (p[0] == code(builtin_form::harmonic) && p[1] == 1 && p[2] == 3)
      cis = std::fabs(q[0]) < 1.2e-6f;
    if (!cis) continue;
    const int32_t* a = &rsr.indatm(rsr.iatm(r));
    const int i = mdl.cd.iresatm(a[0]);
    // Keeps the residue lookups within the sequence when i is the last residue.
    const int j = std::min(i + 1, mdl.seq.nres);
    wrtmsg(424, "omgchk",
           {.I = {i, i + 1},
            .i = {std::span<const int>(a, 4)},
            .S = {mdl.cd.resnum(i), mdl.cd.resnum(j), atom_residue_routines::int2crm(mdl.seq.irestyp(i), libs),
                  atom_residue_routines::int2crm(mdl.seq.irestyp(j), libs)}});
  }
}

// Works in three stages: the words of the request become a type number, that type's data are
// prepared and its generator appends restraints to rsr, and the new restraints are then picked. An
// error returns at once, so the picking at the end is not reached; for omega restraints the
// earlier unpicking may already have been done by then.
void make_restraints(bool has_topology, bool topology_read, bool parameters_read, alignment& aln, restraints& rsr,
                     energy_data& edat, memory_state_optimizer::energy_selection (&sel)[3], model& mdl,
                     const io_data& io, const settings& s, libraries& libs, int maxresf, kor_mdt& mdt,
                     mdt_library& lib, int& ierr) {
  constexpr const char* routine = "make_restraints";
  ierr = 0;
  wrtmsg(417, routine, {.S = {s.restraint_type}});
  optvar_routines::optvar weight;
  weight.single = true;
  optvar_routines::read_optvar("LOCAL GLOBAL", s.basis_pdf_weight, weight, "BASIS_PDF_WEIGHT", false, false, ierr);
  if (ierr != 0) return;
  const bool local = optvar_routines::have_opt(weight, "LOCAL");

  const std::string_view text = s.restraint_type;
  // The flags stand for bonds, angles, dihedrals and impropers, in that order. STEREO sets all
  // four, and words may be combined: "BOND ANGLE" sets the first two.
  bool stereo[4] = {string_routines::strgin(text, "STEREO") || string_routines::strgin(text, "BOND"),
                    string_routines::strgin(text, "STEREO") || string_routines::strgin(text, "ANGLE"),
                    string_routines::strgin(text, "STEREO") || string_routines::strgin(text, "DIHEDRAL"),
                    string_routines::strgin(text, "STEREO") || string_routines::strgin(text, "IMPROPER")};
  int type = 0;
  // Any stereochemical word gives type 11; from there on the flags, not the type, say which terms
  // are made.
  if (stereo[0] || stereo[1] || stereo[2] || stereo[3]) {
    type = 11;
  } else {
    // "ALL" would choose every type at once: it names none of them.
    if (upper(kor::trim_right(text)) == "ALL") {
      wrtmsg(887, routine, {.S = {text}});
      ierr = 1;
      return;
    }
    optvar_routines::optvar rtype;
    rtype.single = true;
    optvar_routines::read_optvar(kTypes, text, rtype, "RESTRAINT_TYPE", false, false, ierr);
    if (ierr != 0) return;
    type = optvar_routines::num_optvar(rtype);
  }

  // Restraints made by this call are those numbered above c, which both omgchk and the final
  // picking rely on.
  const int c = rsr.ncsr;
  int spick = rsr.nselcsr;
  // Kept for the closing message, since spick may drop when omega restraints are unpicked.
  const int spick0 = spick;

  bool flags[4] = {false, false, false, false};
  if (type >= 1 && type <= 9) {
    if (aln.nseq < 1) {
      wrtmsg(584, routine, {.I = {aln.nseq}});
      ierr = 1;
      return;
    }
    const int t = type;
    // Type t takes entry t - 1 of mdtfiles, so there must be at least t entries. Its first name is
    // the table file and its second the bin file.
    if (t > mdt_mdt_common.n_mdtfiles) {
      wrtmsg(223, routine, {.I = {t, mdt_mdt_common.n_mdtfiles}, .S = {"MDT_LIB entries"}});
      ierr = 1;
      return;
    }
    // Must precede the generators for types 1 to 9, which read the table, the bin library and the
    // alignment data it fills. A failure here returns before omgdel has unpicked anything.
    mdtrsr_module::mdtrsr(type, aln, mdl, s.distatm, kor::trim_right(mdt_mdt_common.mdtfiles[t - 1][0].view()), mdt,
                         lib, kor::trim_right(mdt_mdt_common.mdtfiles[t - 1][1].view()), s.igroup,
                         s.neighbour_distance, mdt_dat_common.sdchngh, s.accessibility_type, s.accessibility_row,
                         io, libs, ierr);
    if (ierr != 0) return;
  } else if (type >= 20 && type <= 25) {
    // One row per type from 20 to 25; the columns are sphere, LJ, Coulomb and the 14 variant. LJ14
    // is type 23, so row 3 sets the second and fourth flags.
    static constexpr bool gen[6][4] = {{true, false, false, false}, {true, false, false, true},
                                       {false, true, false, false}, {false, true, false, true},
                                       {false, false, true, false}, {false, false, true, true}};
    for (int k = 0; k < 4; ++k) flags[k] = gen[type - 20][k];
  } else if (!((type >= 10 && type <= 19) || type == 26)) {
    wrtmsg(235, routine, {.I = {type}});
    ierr = 1;
    return;
  }

  // The first selection serves every generator that takes a selection except the distance one,
  // which uses the second and third for its two ends.
  const int32_t* pic1 = sel[0].picatm.data();
  if (type >= 1 && type <= 8) {
    if (type == 3) {
      // The peptide-plane restraints picked so far give way to the new omega restraints.
      omgdel(rsr, mdl, ierr);
      if (ierr != 0) return;
      // omgdel has shortened the picked list, so the append position must be read again. With 10
      // picked and 3 unpicked, new entries start at 8; the old value would start them at 11 and
      // leave stale entries between.
      spick = rsr.nselcsr;
    }
    // The generator takes the type number plus one, and the group from the table by type: OMEGA,
    // type 3, passes 4 and group 13, while CHI5, type 8, passes 9 and group 24.
    r_dihedral_module::r_dihedral(type + 1, kDihedralGroups[type - 1], local, s.threshold, s.spline, s.minsel,
                                  s.ignore_templates, mdl, pic1, aln, rsr, mdt, lib, edat, s.spline_width,
                                  s.spline_min_points, s.spline_spacing, libs, maxresf, ierr);
    if (ierr != 0) return;
    if (type == 3) omgchk(c, rsr, mdl, libs);
  } else if (type == 9) {
    // 2 and 3 are the numbers that phi and psi get as type + 1 in the dihedral branch; 25 is the
    // group.
    r_phi_psi_binormal_module::r_phi_psi_binormal(2, 3, 25, local, s.threshold, s.minsel, s.ignore_templates,
                                                  s.prior_choice, mdl, pic1, rsr, mdt, lib, aln, libs, edat, ierr);
    if (ierr != 0) return;
  } else if (type == 10) {
    // The last alignment entry is the target, so at least one template before it is required.
    if (aln.nseq < 2) {
      wrtmsg(477, routine, {.I = {aln.nseq}});
      ierr = 1;
      return;
    }
    // The stored excluded pairs are checked only when they are to be used, and before mkexcl works
    // with them.
    if (edat.exclude_pairs[3] && !restraint_routines::excluded_pairs_in_model(rsr, mdl.cd.natm, routine, ierr))
      return;
    restraint_routines::mkexcl(rsr.nexcl, rsr.iexcl, mdl.mtop.iatb, mdl.mtop.nbnd, mdl.mtop.iata, mdl.mtop.nang,
                               mdl.mtop.iatd, mdl.mtop.ndih, edat.exclude_pairs[0] != 0, edat.exclude_pairs[1] != 0,
                               edat.exclude_pairs[2] != 0, edat.exclude_pairs[3] != 0, mdl.hash, mdl.iatttyp,
                               mdl.cd.iresatm, mdl.cd.natm);
    // Without atoms in both selections no distance pair can be formed, so the costly template data
    // are not read; r_distance is still called.
    if (sel[1].nsel > 0 && sel[2].nsel > 0) {
      // The templates' structures, neighbours and accessibilities, and the
      // identities of all entries.
      const int nt = aln.nseq - 1;
      // The order matters: neighbours and accessibilities are derived from the structures, which
      // must first be read and checked.
      template_structures_module::read_template_structures(aln, nt, io, libs, ierr);
      if (ierr != 0) return;
      check_routines::chk_template_struc(aln, nt, "r_distance", ierr);
      if (ierr != 0) return;
      getdata_routines::mkangh(nt, aln, s.neighbour_distance, mdt_dat_common.sdchngh != 0, ierr);
      if (ierr != 0) return;
      getdata_routines::mkapsa(nt, aln, s.accessibility_row, s.accessibility_type, libs, ierr);
      if (ierr != 0) return;
      // No feature table is in use for distances, hence feature 0 with 0 bins.
      mdt_routines::idbin(aln, aln.nseq, lib, 0, 0);
    }
    r_distance_module::settings ds;
    ds.group = s.distance_group;
    ds.local = local;
    ds.width_model = s.width_model;
    ds.cutoff = s.cutoff;
    ds.threshold = s.threshold;
    ds.spline = s.spline;
    ds.span_sign = s.span_sign;
    ds.spline_min_points = s.spline_min_points;
    ds.spline_spacing = s.spline_spacing;
    ds.spline_width = s.spline_width;
    ds.width_offsets[0] = s.width_offsets[0];
    ds.width_offsets[1] = s.width_offsets[1];
    for (int k = 0; k < 3; ++k) ds.gap_coefs[k] = s.gap_coefs[k];
    ds.maxresf = maxresf;
    r_distance_module::r_distance(ds, sel[1], sel[2], aln, mdl, rsr, edat, libs, ierr);
    if (ierr != 0) return;
  } else if (type >= 11 && type <= 15) {
    if (stereo[0] || stereo[1] || stereo[2] || stereo[3]) {
      // Stereochemical terms need the topology library, the parameter library and a topology of
      // the model; each has its own message, and the first one lacking ends the call.
      if (!topology_read) {
        wrtmsg(419, routine);
        ierr = 1;
        return;
      }
      if (!parameters_read) {
        wrtmsg(420, routine);
        ierr = 1;
        return;
      }
      if (!has_topology) {
        wrtmsg(421, routine);
        ierr = 1;
        return;
      }
      r_stereo_module::r_stereo(stereo, s.minsel, rsr, mdl.mtop, libs.prm, pic1, mdl, libs, maxresf, ierr);
      if (ierr != 0) return;
    }
  } else if (type >= 16 && type <= 19) {
    // These types have no generator.
    wrtmsg(889, routine, {.S = {kor::trim_right(text)}});
  } else if (type >= 20 && type <= 25) {
    r_nonb_pair_module::r_nonb_pair(flags, s.intersegment, s.span_sign, rsr, sel[0], mdl, edat, libs, ierr);
    if (ierr != 0) return;
  } else if (type == 26) {
    // gprsr is dereferenced for the generator below, so a model without it must stop here.
    if (!mdl.gprsr) {
      wrtmsg(679, routine);
      ierr = 1;
      return;
    }
    r_one_atom_module::r_one_atom(rsr, *mdl.gprsr, sel[0], mdl, libs, ierr);
    if (ierr != 0) return;
  }

  // Every restraint made in the call is picked, in creation order.
  const int n = rsr.ncsr - c;
  // Sets the count from spick, whatever the generator left there; indcsr must have room for spick
  // + n entries. Types 16 to 19 make nothing, so n is 0 and the list is unchanged.
  rsr.nselcsr = spick + n;
  // With c = 100, three new restraints and spick = 7, positions 8 to 10 receive 101 to 103.
  for (int k = 1; k <= n; ++k) rsr.indcsr(spick + k) = c + k;
  wrtmsg(422, routine, {.I = {c, rsr.ncsr}});
  // Compares with the count on entry, so for omega restraints the difference is those added less
  // those unpicked.
  wrtmsg(423, routine, {.I = {spick0, rsr.nselcsr}});
}

}  // namespace make_restraints_module
