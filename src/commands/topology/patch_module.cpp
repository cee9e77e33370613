// Atoms of library entries, patches and segment construction.
#include "commands/topology/patch_module.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/special_common.h"
#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "exported/strpool.h"
#include "memory/memory_alignment.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "common/io_routines.h"
#include "routines/topology/model_topology_routines.h"
#include "routines/topology/patch_routines.h"
#include "routines/topology/topology_routines.h"

namespace patch_module {

using memory_model::model;
using memory_residue_type::residue_type;
using model_topology_routines::residue_atoms;

namespace {

// Builds a model's segments from library entries or template structures and alters them by
// patches. genseg leads: mktop opens the segment and fills its residues through addatms or
// addblkatms, the bonded lists and internal coordinates follow, and patch is applied to the chain
// ends last. patch itself adds atoms and features first, then deletes, and carries the old atom
// numbers over to the new ones through inewat. Atoms are appended at the end of the model's
// arrays, and an error stops the work without undoing the steps already done.
constexpr float kUndefined = -999.0f;

// Room for one more atom: the capacity becomes natm + 20 when it is full.
void room_for_atom(model& mdl) {
  // With natm = maxatm = 100 the capacity becomes 120, so the next 20 atoms need no new
  // allocation.
  if (mdl.cd.natm + 1 > mdl.cd.maxatm) {
    mdl.cd.maxatm = mdl.cd.natm + 20;
    alloc_routines::amaxmodel(mdl);
  }
}

// Appends an atom of residue ires without coordinates.
int append_atom(model& mdl, int ires, std::string_view name) {
  room_for_atom(mdl);
  // Atom indices are 1-based, so the raised count is itself the new atom's index.
  const int a = ++mdl.cd.natm;
  memory_coordinates::coordinates& cd = mdl.cd;
  cd.iresatm(a) = ires;
  // Library names have six characters, the model's have four; the rest is cut off.
  cd.atmnam(a).assign(name.substr(0, 4));
  cd.element(a).assign("");
  cd.x(a) = cd.y(a) = cd.z(a) = kUndefined;
  cd.biso(a) = cd.occ(a) = cd.atmacc(a) = 0.0f;
  mdl.vx(a) = mdl.vy(a) = mdl.vz(a) = 0.0f;
  mdl.dvx(a) = mdl.dvy(a) = mdl.dvz(a) = 0.0f;
  // The charge, type and class are only starting values: addatms sets all three, addblkatms the
  // type and class.
  mdl.charge(a) = 0.0f;
  mdl.iatttyp(a) = 0;
  mdl.iatta(a) = 0;
  return a;
}

// Without group restraints in the model there is no class table to search, and the class is 0.
int atom_class(const model& mdl, int ires, std::string_view name, const memory_libraries::libraries& libs) {
  if (!mdl.gprsr) return 0;
  return atom_residue_routines::iatmcls(mdl.seq.irestyp(ires), name, mdl.gprsr->atc, libs);
}

bool outside_model(int ires, const model& mdl) { return ires < 1 || ires > mdl.seq.nres; }

void int_field(std::string& s, long long value, int width) {
  // Limits width to 24 characters; exactly width of them are appended, with no reliance on a
  // terminator.
  char field[24];
  format_routines::put_i(field, width, value);
  s.append(field, static_cast<size_t>(width));
}

}  // namespace

// ---- atoms of a library entry -----------------------------------------------

void addatms(std::span<const int32_t> irs, int nirs, int mode, const residue_type& rt, model& mdl,
             const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  // Mode 0 fills one new residue, appending every library atom without a lookup. Mode 1 serves
  // patches: a name may resolve to an atom that exists already, which then has its type, class and
  // charge replaced instead of being added again.
  if (mode == 0 && nirs != 1) {
    io_routines::wrtmsg(247, "addatms", {.I = {nirs, 1}});
    ierr = 1;
    return;
  }
  // Taken before append_atom raises the count, so iatint gets the same number for every atom of
  // the entry.
  const int natm0 = mdl.cd.natm;
  for (int k = 0; k < rt.natm; ++k) {
    const std::string_view libname(rt.atmnam[k], 6);
    int atom = 0, ires = irs[0];
    kor::fchar<4> name(libname.substr(0, 4));
    if (mode == 1) {
      atom_residue_routines::iatint(libname, mdl.cd.atmnam, natm0, mdl.cd.iatmr1, irs, nirs, mdl.seq.nres, ires, name,
                                    atom, ierr);
      if (ierr != 0) return;
      // iatint may set ires to a residue other than those in irs, so it is checked before
      // atom_class reads that residue's type.
      if (outside_model(ires, mdl)) {
        io_routines::wrtmsg(812, "addatms", {.I = {ires, mdl.seq.nres}, .S = {kor::trim_right(libname)}});
        ierr = 1;
        return;
      }
    }
    // 0 means that the atom does not exist yet.
    if (atom == 0) atom = append_atom(mdl, ires, name.view());
    mdl.cd.iresatm(atom) = ires;
    mdl.cd.atmnam(atom).assign(name.view());
    mdl.iatttyp(atom) = atom_residue_routines::iacrmtyp(kor::trim_right(std::string_view(rt.atmtyp[k], 4)), libs);
    mdl.iatta(atom) = atom_class(mdl, ires, name.view(), libs);
    mdl.charge(atom) = rt.atmchg[k];
  }
}

// ---- patches ----------------------------------------------------------------

int newind(int atom, const std::vector<int32_t>& inewat, int natm, int& ierr) {
  ierr = 0;
  // 0 stands for an absent atom in an internal coordinate and stays 0; other numbers must lie in
  // 1..natm.
  if (atom == 0) return 0;
  if (atom < 1 || atom > natm) {
    io_routines::wrtmsg(247, "newind", {.I = {atom, natm}});
    ierr = 1;
    return 0;
  }
  // Indexed by the old 1-based number, so inewat needs natm + 1 elements.
  return inewat[static_cast<size_t>(atom)];
}

// Renumbers the internal coordinates only, and must run once per patch: a second pass would take
// new numbers for old ones.
void picren(const std::vector<int32_t>& inewat, int natm, model& mdl, int& ierr) {
  ierr = 0;
  const int n = memory_vector::getdim1intcoor(mdl.intcoor);
  for (int e = 1; e <= n; ++e) {
    memory_vector::intcoor& ic = mdl.intcoor.data(e);
    for (int k = 0; k < 4; ++k) {
      ic.iatic[k] = newind(ic.iatic[k], inewat, natm, ierr);
      if (ierr != 0) return;
    }
  }
}

void patch(std::span<const int32_t> irs, int nirs, std::string_view name, model& mdl,
           const memory_topology::topology& tpl, const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  atom_residue_routines::require_model(mdl, "patch", ierr);
  if (ierr != 0) return;
  // Blanks go before the cut to four characters, so "  DISU " is still recognised as DISU.
  const std::string_view pname = kor::trim_right(kor::trim_both(name).substr(0, std::min<size_t>(4, name.size())));
  const bool disu = pname == "DISU";
  // DISU needs two residues, other patches at least one, and irs must really hold the nirs
  // residues announced.
  if (nirs < (disu ? 2 : 1) || static_cast<int>(irs.size()) < nirs) {
    io_routines::wrtmsg(813, "patch", {.I = {disu ? 2 : 1, nirs}, .S = {pname}});
    ierr = 1;
    return;
  }
  // A bridge joins two residues: a residue named twice is one residue, and
  // would bond its sulfur to itself.
  if (disu && irs[0] == irs[1]) {
    io_routines::wrtmsg(813, "patch", {.I = {2, 1}, .S = {pname}});
    ierr = 1;
    return;
  }
  for (int k = 0; k < nirs; ++k)
    if (outside_model(irs[static_cast<size_t>(k)], mdl)) {
      io_routines::wrtmsg(812, "patch", {.I = {irs[static_cast<size_t>(k)], mdl.seq.nres}, .S = {pname}});
      ierr = 1;
      return;
    }
  if (disu) {
    for (int b = 1; b <= mdl.ndisu; ++b) {
      const int a = mdl.iss(1, b), c = mdl.iss(2, b);
      // The bridge counts as present in either order of its residues. Repeating it is no error:
      // the call returns with ierr 0 before any atom or bond is added twice.
      if ((a == irs[0] && c == irs[1]) || (a == irs[1] && c == irs[0])) {
        io_routines::wrtmsg(481, "patch");
        return;
      }
    }
  }
  const int number = strpool_get_idn(tpl.patnam, pname);
  if (number < 1 || number > tpl.npatchtyp) {
    io_routines::wrtmsg(482, "patch", {.S = {pname}});
    ierr = 1;
    return;
  }
  const memory_patch_type::patch_type& pt = tpl.patchtyp(number);
  const residue_type& rt = pt.rt;
  // The count from before the patch, which patmdel needs beside the current one.
  const int natm0 = mdl.cd.natm;
  // The new atoms must exist before the index and the features that name them are built.
  addatms(irs, nirs, 1, rt, mdl, libs, ierr);
  if (ierr != 0) return;
  {
    // Built after addatms so that it can cover the added atoms, and confined to this block because
    // the deletions below change the numbering.
    const residue_atoms index(mdl);
    model_topology_routines::addics(irs, nirs, mdl, rt, index, ierr);
    if (ierr != 0) return;
    memory_model_topology::model_topology& t = mdl.mtop;
    const int add[4] = {rt.nbond, rt.nangl, rt.ndihe, rt.nimpr};
    int32_t* counts[4] = {&t.nbnd, &t.nang, &t.ndih, &t.nimp};
    int32_t* caps[4] = {&t.maxbnd, &t.maxang, &t.maxdih, &t.maximp};
    bool changed = false;
    for (int k = 0; k < 4; ++k)
      if (*counts[k] + add[k] > *caps[k]) {
        *caps[k] = std::max(*counts[k] + add[k], *caps[k] * 6 / 5);
        changed = true;
      }
    // One allocation serves all four lists and must come before getfs writes to them.
    if (changed) alloc_routines::amaxmodel(mdl);
    using model_topology_routines::getfs;
    getfs(irs, nirs, number, &rt.bond[0][0][0], 2, rt.nbond, t.iatb, t.nbnd, t.maxbnd, index, ierr);
    if (ierr == 0) getfs(irs, nirs, number, &rt.angl[0][0][0], 3, rt.nangl, t.iata, t.nang, t.maxang, index, ierr);
    if (ierr == 0) getfs(irs, nirs, number, &rt.dihe[0][0][0], 4, rt.ndihe, t.iatd, t.ndih, t.maxdih, index, ierr);
    if (ierr == 0) getfs(irs, nirs, number, &rt.impr[0][0][0], 4, rt.nimpr, t.iati, t.nimp, t.maximp, index, ierr);
    if (ierr != 0) return;
  }
  std::vector<int32_t> inewat;
  int nnew = 0;
  patch_routines::patmdel(irs, nirs, pt, natm0, inewat, nnew, mdl, ierr);
  if (ierr != 0) return;
  // Uses the count that still includes the atoms to be deleted, since the internal coordinates
  // hold old numbers up to it.
  picren(inewat, mdl.cd.natm, mdl, ierr);
  if (ierr != 0) return;
  memory_model_topology::model_topology& t = mdl.mtop;
  // picren left the bonded lists alone, so each goes to pfeatdel with inewat and nnew, together
  // with the patch's own deletion entries.
  patch_routines::pfeatdel(irs, nirs, inewat, nnew, mdl, 2, t.iatb, t.nbnd, &pt.delbond[0][0][0], pt.ndelbond, ierr);
  if (ierr == 0)
    patch_routines::pfeatdel(irs, nirs, inewat, nnew, mdl, 3, t.iata, t.nang, &pt.delangl[0][0][0], pt.ndelangl,
                             ierr);
  if (ierr == 0)
    patch_routines::pfeatdel(irs, nirs, inewat, nnew, mdl, 4, t.iatd, t.ndih, &pt.deldihe[0][0][0], pt.ndeldihe,
                             ierr);
  if (ierr == 0)
    patch_routines::pfeatdel(irs, nirs, inewat, nnew, mdl, 4, t.iati, t.nimp, &pt.delimpr[0][0][0], pt.ndelimpr,
                             ierr);
  if (ierr != 0) return;
  // Lowered only now that no list needs the old numbers any more; autgen then works with the final
  // count.
  mdl.cd.natm = nnew;
  model_topology_routines::autgen(mdl, tpl.autang != 0, tpl.autdih != 0, ierr);
  if (ierr != 0) return;
  std::string line = "patch_______> segment topology patched using RTF:  ";
  for (int k = 0; k < nirs; ++k) {
    line.append(mdl.cd.resnum(irs[static_cast<size_t>(k)]).view());
    line.push_back(' ');
  }
  line += "; ";
  line.push_back(' ');
  for (int k = 0; k < nirs; ++k) {
    line.append(atom_residue_routines::int2crm(mdl.seq.irestyp(irs[static_cast<size_t>(k)]), libs).substr(0, 4));
    line.push_back(' ');
  }
  line += "; ";
  line.push_back(' ');
  line.append(pname);
  log_routines::lognote(line);
  log_routines::lognote(model_topology_routines::topology_counts_text(mdl));
  if (disu) {
    // Recorded only once the patch has succeeded, so a failed bridge does not count as present
    // later.
    ++mdl.ndisu;
    if (mdl.ndisu > mdl.maxdisu) {
      // Capacity 0 becomes 32, and a full 32 becomes 64.
      mdl.maxdisu = std::max({2 * mdl.maxdisu, mdl.ndisu, 32});
      alloc_routines::amaxmodel(mdl);
    }
    // The smaller residue number comes first: residues 84 and 22 are stored as 22, 84.
    mdl.iss(1, mdl.ndisu) = std::min(irs[0], irs[1]);
    mdl.iss(2, mdl.ndisu) = std::max(irs[0], irs[1]);
  }
}

// ---- segments ---------------------------------------------------------------


void addblkatms(int ires, const template_set& templates, model& mdl, const memory_libraries::libraries& libs,
                int& ierr) {
  ierr = 0;
  memory_alignment::alignment& aln = *templates.aln;
  const int entry = templates.entry;
  // The chain's residue in the alignment entry.
  const int eres = templates.first_residue + (ires - mdl.seq.iress1(mdl.seq.nseg));
  // If the entry's chain starts at 51 and the new segment at 201, model residue 203 is entry
  // residue 53. The number is checked before it indexes invaln.
  if (eres > aln.naln) {
    io_routines::wrtmsg(717, "addblkatms", {.I = {eres, aln.naln}});
    ierr = 1;
    return;
  }
  room_for_atom(mdl);
  // Start of this residue's atoms. It holds because mktop completes one residue before the next,
  // and it confines the search for known names to this residue.
  const int first = mdl.cd.natm + 1;
  // The residue receives the union of the templates' atoms: the first template gives its atoms in
  // order, later ones add only names still lacking.
  for (int t : *templates.list) {
    const int pos = aln.invaln(eres, entry);
    if (pos < 1 || pos > aln.naln) continue;
    const int tres = aln.ialn(pos, t);
    const memory_structure::structure& s = aln.struc(t);
    // Passes over a template that has a gap at this position or no structure present.
    if (tres < 1 || !s.present || tres > aln.seq(t).nres) continue;
    const int type = aln.seq(t).irestyp(tres);
    // Each template used sets the type, in the model and in the entry alike, so the last one in
    // the list decides. atom_class below reads the type set here.
    mdl.seq.irestyp(ires) = type;
    aln.seq(entry).irestyp(eres) = type;
    const int a1 = s.cd.iatmr1(tres);
    const int a2 = atom_residue_routines::iatmr2(s.cd.iatmr1, aln.seq(t).nres, s.cd.natm, tres);
    for (int a = a1; a <= a2; ++a) {
      if (a < 1 || a > s.cd.natm) {
        io_routines::wrtmsg(299, "addblkatms", {.I = {a, s.cd.natm}});
        ierr = 1;
        return;
      }
      const std::string_view name = s.cd.atmnam(a);
      bool known = false;
      // Atoms just added from the same template are searched too, so a name repeated within one
      // residue enters once.
      for (int b = first; b <= mdl.cd.natm && !known; ++b) known = kor::text_equal(mdl.cd.atmnam(b).view(), name);
      if (known) continue;
      // Only the name comes from the template: the coordinates stay at kUndefined and the charge
      // at 0.
      const int atom = append_atom(mdl, ires, name);
      mdl.iatttyp(atom) = special_common.iatund;
      mdl.iatta(atom) = atom_class(mdl, ires, name, libs);
    }
  }
  // No template supplied an atom. A residue without atoms is refused.
  if (mdl.cd.natm < first) {
    io_routines::wrtmsg(631, "addblkatms", {.I = {static_cast<int>(templates.list->size())}});
    ierr = 1;
  }
}

// Appends one segment with its residues and atoms; bonded lists are left to genseg. Every type
// must be at least 1, even for residues whose atoms come from templates.
void mktop(const template_set& templates, model& mdl, std::span<const int32_t> types,
           const memory_topology::topology& tpl, const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  const int natm0 = mdl.cd.natm, nres0 = mdl.seq.nres, nseg0 = mdl.seq.nseg;
  const int n = static_cast<int>(types.size());
  memory_sequence::sequence& seq = mdl.seq;
  ++seq.nseg;
  if (seq.nseg > seq.maxseg) alloc_routines::amaxsequence(seq);
  // With 120 residues before and 30 new ones the segment covers 121..150. An empty chain gives
  // 121..120, which the loops below pass over.
  seq.iress1(seq.nseg) = nres0 + 1;
  seq.iress2(seq.nseg) = nres0 + n;
  seq.segid(seq.nseg).blank();
  seq.nres = nres0 + n;
  if (seq.nres > seq.maxres) alloc_routines::amaxmodel(mdl);
  // Counts library residues only; atoms from templates find their room one by one in append_atom.
  int64_t needed = 0;
  for (int k = 0; k < n; ++k) {
    const int r = nres0 + 1 + k;
    const int type = types[static_cast<size_t>(k)];
    seq.irestyp(r) = type;
    if (type < 1) {
      io_routines::wrtmsg(260, "mktop", {.S = {atom_residue_routines::int2crm(type, libs)}});
      ierr = 1;
      return;
    }
    std::string number;
    // The residue label is the number within the model, so numbering runs on across segments.
    int_field(number, r, 4);
    number.push_back(' ');
    mdl.cd.resnum(r).assign(number);
    if (topology_routines::topology_available(type, tpl)) needed += tpl.restyp(type).natm;
  }
  if (natm0 + needed > mdl.cd.maxatm) {
    // One allocation for the whole segment: 1000 atoms before and 490 needed give a capacity of
    // 1510.
    mdl.cd.maxatm = static_cast<int32_t>(natm0 + needed + 20);
    alloc_routines::amaxmodel(mdl);
  }
  for (int k = 0; k < n; ++k) {
    const int r = nres0 + 1 + k;
    // Must be set before the residue's atoms are appended, while natm + 1 is still its first atom.
    mdl.cd.iatmr1(r) = mdl.cd.natm + 1;
    const int type = seq.irestyp(r);
    if (topology_routines::topology_available(type, tpl)) {
      const int32_t irs[1] = {r};
      addatms(irs, 1, 0, tpl.restyp(type), mdl, libs, ierr);
    } else {
      addblkatms(r, templates, mdl, libs, ierr);
    }
    if (ierr != 0) return;
  }
  // Nothing was added, so the segment is withdrawn; genseg recognises this by the unchanged
  // segment count.
  if (mdl.cd.natm == natm0) {
    seq.nres = nres0;
    seq.nseg = nseg0;
  }
}

// Patches come after the lists and internal coordinates, because patch extends, deletes and
// renumbers what these already hold.
void genseg(bool terminal_patches, const template_set& templates, model& mdl, const memory_topology::topology& tpl,
            std::span<const int32_t> types, const memory_libraries::libraries& libs, int& ierr) {
  ierr = 0;
  const int nseg0 = mdl.seq.nseg;
  mktop(templates, mdl, types, tpl, libs, ierr);
  if (ierr != 0 || mdl.seq.nseg == nseg0) return;  // an empty chain builds nothing more
  model_topology_routines::mkilst(mdl, tpl, ierr);
  if (ierr != 0) return;
  model_topology_routines::autgen(mdl, tpl.autang != 0, tpl.autdih != 0, ierr);
  if (ierr != 0) return;
  model_topology_routines::mkint(mdl, tpl, ierr);
  if (ierr != 0) return;
  if (terminal_patches) {
    const int first = mdl.seq.iress1(mdl.seq.nseg), last = mdl.seq.iress2(mdl.seq.nseg);
    const int start = topology_routines::get_connected_chain_start(mdl, first, last);
    const int end = topology_routines::get_connected_chain_end(mdl, first, last);
    // An end before the start means that there is no connected run, and so no end to patch.
    if (end >= start) {
      // Pass 0 patches the start, pass 1 the end; a run of one residue may receive both patches.
      for (int which = 0; which < 2 && ierr == 0; ++which) {
        const int r = which == 0 ? start : end;
        const int type = mdl.seq.irestyp(r);
        if (type < 1 || type > tpl.restyp.ub()) continue;
        const std::string_view name(tpl.restyp(type).patch[which], 4);
        if (name == "NONE") continue;
        log_routines::lognote("");
        const int32_t irs[1] = {r};
        patch(irs, 1, name, mdl, tpl, libs, ierr);
      }
      if (ierr != 0) return;
    }
  }
  // Runs after the patches, which may have added, removed or renumbered atoms, and takes the whole
  // model rather than the new segment alone.
  dihedral_routines::inddihs(mdl.seq, mdl.idihres, mdl.cd.atmnam, mdl.cd.iresatm, mdl.cd.iatmr1, mdl.cd.natm,
                             mdl.ndisu, mdl.iss, libs, ierr);
  if (ierr != 0) return;
  log_routines::lognote("\\ngenseg______> segment topology constructed from sequence and RTF:\\n" +
                        model_topology_routines::topology_counts_text(mdl));
}

}  // namespace patch_module
