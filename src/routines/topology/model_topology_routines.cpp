// A model's bonded features and internal coordinates from the library.
#include "routines/topology/model_topology_routines.h"

#include <algorithm>
#include <string>

#include "exported/format_routines.h"
#include "exported/log_routines.h"
#include "memory/memory_model.h"
#include "memory/memory_topology.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"

namespace model_topology_routines {

using memory_model::model;
using memory_residue_type::residue_type;

// ---- specifier look-ups -----------------------------------------------------

namespace {
// The atom name holds the name as a blank-delimited word. An atom name of
// one word starting in its first column holds it only when the two are
// equal, which is the common case and needs no search.
bool holds_name(std::string_view atom, std::string_view name) {
  if (atom == name) return true;
  // An atom "CB  " asked for "CA  " is turned away here, while " CA " or "A B " still goes through
  // the word search below.
  if (!atom.empty() && atom[0] != ' ' && !name.empty() && name[0] != ' ' &&
      kor::trim_right(atom).find(' ') == std::string_view::npos)
    return false;
  return string_routines::indexw(atom, name) > 0;
}
}  // namespace

// Groups the atoms by residue with a counting sort: one pass counts, one pass places, and since
// both run upward each group stays in increasing index order. Atoms whose residue lies outside
// 1..nres are left out. Residue and segment numbers are copied here, but find reads atom names
// through the reference to the model, so the object must not outlive the model and has to be built
// again once atoms are added, removed or reordered.
residue_atoms::residue_atoms(const model& mdl) : mdl_(mdl) {
  const int nres = std::max(mdl.seq.nres, 0);
  const int natm = mdl.cd.natm;
  // Counts go one slot up, so that the running sums turn first_[r] into the start and first_[r +
  // 1] into the end of residue r. Two residues of 3 and 2 atoms count as {0, 0, 3, 2} and sum to
  // {0, 0, 3, 5}.
  first_.assign(static_cast<size_t>(nres) + 2, 0);
  for (int a = 1; a <= natm; ++a) {
    const int r = mdl.cd.iresatm(a);
    if (r >= 1 && r <= nres) ++first_[static_cast<size_t>(r) + 1];
  }
  for (int r = 1; r <= nres + 1; ++r) first_[r] += first_[r - 1];
  atoms_.assign(static_cast<size_t>(first_[static_cast<size_t>(nres) + 1]), 0);
  // The placing pass advances this copy, which leaves the starts in first_ intact for find.
  std::vector<int32_t> fill(first_.begin(), first_.end());
  for (int a = 1; a <= natm; ++a) {
    const int r = mdl.cd.iresatm(a);
    if (r >= 1 && r <= nres) atoms_[static_cast<size_t>(fill[r]++)] = a;
  }
  segment_.assign(static_cast<size_t>(nres) + 1, 0);
  // The limits are clamped to 1..nres so that a segment range reaching outside cannot write past
  // segment_.
  for (int s = 1; s <= mdl.seq.nseg; ++s)
    for (int r = std::max(mdl.seq.iress1(s), 1); r <= std::min(mdl.seq.iress2(s), nres); ++r) segment_[r] = s;
}

int residue_atoms::find(std::string_view spec, std::span<const int32_t> irs, int nirs, int& ires, int& ierr) const {
  // Two kinds of failure are kept apart: a malformed specifier or a residue number beyond the list
  // sets ierr, while a residue or atom that does not exist gives 0 with ierr 0, which callers
  // treat as a missing atom. With irs = {10, 20}, "2:+N" has n = 2 and offset 1 and searches
  // residue 21.
  ierr = 0;
  ires = 0;
  if (spec.empty() || spec[0] == ' ') {
    io_routines::wrtmsg(247, "fndatms", {.S = {spec}});
    ierr = 1;
    return 0;
  }
  kor::fchar<4> name;
  int n = 0, offset = 0;
  atom_residue_routines::atmparse2(spec, name, n, offset, ierr);
  if (ierr != 0) return 0;
  if (n > nirs) {
    io_routines::wrtmsg(283, "atmparse", {.I = {nirs, nirs >= 1 ? irs[0] : 0}});
    ierr = 1;
    return 0;
  }
  // An empty list passes the test above when n is 0, so it has to be stopped before irs is
  // indexed.
  if (nirs < 1) return 0;
  // Both n = 0 and n = 1 select the first residue of the list.
  const int picked = irs[static_cast<size_t>(std::max(1, n) - 1)];
  ires = picked + offset;
  const int nres = static_cast<int>(segment_.size()) - 1;
  // Shifts past either end of the model, such as "-C" in residue 1, end here; ires keeps the
  // number that was reached.
  if (ires < 1 || ires > nres) return 0;
  // Only a shifted specifier has to stay in its segment. The range test on picked comes first
  // because it guards the index into segment_.
  if (offset != 0 && (picked < 1 || picked > nres || segment_[ires] != segment_[picked])) return 0;
  // The group is in increasing order, so the first match is the lowest-indexed atom.
  for (int k = first_[ires]; k < first_[static_cast<size_t>(ires) + 1]; ++k) {
    const int a = atoms_[static_cast<size_t>(k)];
    if (holds_name(mdl_.cd.atmnam(a), name.view())) return a;
  }
  return 0;
}

namespace {

// "segments residues atoms bonds angles dihedrals impropers" and the
// model's seven numbers, as the generation and patch log lines give them.
std::string counts_text(const model& mdl) {
  std::string s(14, ' ');
  s += "segments residues atoms bonds angles dihedrals impropers:\\n";
  s.append(14, ' ');
  const int values[7] = {mdl.seq.nseg, mdl.seq.nres,  mdl.cd.natm,  mdl.mtop.nbnd,
                         mdl.mtop.nang, mdl.mtop.ndih, mdl.mtop.nimp};
  // Each width is the length of the word in the heading line, so the numbers stand under their
  // words.
  const int widths[7] = {8, 8, 5, 5, 6, 9, 9};
  for (int k = 0; k < 7; ++k) {
    if (k > 0) s.push_back(' ');
    char field[16];
    format_routines::put_i(field, widths[k], values[k]);
    s.append(field, static_cast<size_t>(widths[k]));
  }
  return s;
}

void int_field(std::string& s, int value, int width) {
  // The buffer limits width to 16 characters.
  char field[16];
  format_routines::put_i(field, width, value);
  s.append(field, static_cast<size_t>(width));
}

// Grows each list whose count plus its addition passes its capacity, to
// the larger of both and 6/5 of the capacity; one raise of the model.
void grow_lists(model& mdl, const int add[4]) {
  memory_model_topology::model_topology& t = mdl.mtop;
  int32_t* counts[4] = {&t.nbnd, &t.nang, &t.ndih, &t.nimp};
  int32_t* caps[4] = {&t.maxbnd, &t.maxang, &t.maxdih, &t.maximp};
  bool changed = false;
  for (int k = 0; k < 4; ++k) {
    // The sum is taken in 64 bits so that it cannot overflow before it is compared with the
    // capacity.
    const int64_t need = int64_t{*counts[k]} + add[k];
    // With a capacity of 100 and 90 entries, adding 15 needs 105 and gives 120 (6/5 of 100), while
    // adding 40 needs 130 and gives 130.
    if (need > *caps[k]) {
      *caps[k] = static_cast<int32_t>(std::max<int64_t>(need, int64_t{*caps[k]} * 6 / 5));
      changed = true;
    }
  }
  if (changed) alloc_routines::amaxmodel(mdl);
}

// Null stands for a residue type without a library record; the callers skip such a residue, which
// then contributes no entries and no error.
const residue_type* type_record(const memory_topology::topology& tpl, int type) {
  if (type < 1 || !tpl.restyp.allocated() || type > tpl.restyp.ub()) return nullptr;
  return &tpl.restyp(type);
}

}  // namespace

std::string topology_counts_text(const model& mdl) { return counts_text(mdl); }

// ---- library lists ----------------------------------------------------------

void getfs(std::span<const int32_t> irs, int nirs, int type, const char* names, int natf, int count,
           kor::garray<int32_t, 2>& list, int32_t& nlist, int maxlist, const residue_atoms& index, int& ierr) {
  // Each entry is written into the next free column first and counted back out if an atom is
  // missing. An entry that ends up dropped therefore still needs a free column while it is
  // resolved, and the capacity has to be raised beforehand, because this routine refuses to go
  // past it.
  ierr = 0;
  for (int e = 0; e < count; ++e) {
    // Names are packed without separators: for bonds (natf = 2) an entry takes 14 characters, so
    // entry e = 3 starts at offset 42.
    const char* entry = names + static_cast<size_t>(e) * natf * 7;
    bool undefined = false;
    for (int a = 0; a < natf; ++a)
      undefined = undefined || kor::trim_right(std::string_view(entry + a * 7, 7)) == "UNDF";
    // One "UNDF" name is enough to skip the entry, and unlike a missing atom it gives no warning.
    if (undefined) continue;
    ++nlist;
    if (nlist > maxlist) {
      io_routines::wrtmsg(223, "getf", {.I = {nlist, maxlist}, .S = {"MAXBND"}});
      ierr = 1;
      return;
    }
    bool found = true;
    for (int a = 0; a < natf; ++a) {
      int ires = 0;
      const int atom = index.find(std::string_view(entry + a * 7, 7), irs, nirs, ires, ierr);
      if (ierr != 0) return;
      // Stored even when it is 0, because the warning below prints the indices from this column.
      list(a + 1, nlist) = atom;
      found = found && atom > 0;
    }
    if (found) continue;
    std::string w = "\\ngetf_______W> RTF restraint not found in the atoms list:\\n";
    w += "              residue type, indices: ";
    int_field(w, type, 5);
    w.push_back(' ');
    for (int k = 0; k < nirs; ++k) {
      int_field(w, irs[static_cast<size_t>(k)], 5);
      w.push_back(' ');
    }
    w += "\\n              atom names           : ";
    for (int a = 0; a < natf; ++a) {
      w.append(entry + a * 7, 5);
      w.push_back(' ');
    }
    w += "\\n              atom indices         : ";
    for (int a = 0; a < natf; ++a) {
      int_field(w, list(a + 1, nlist), 5);
      w.push_back(' ');
    }
    log_routines::logwarning(w);
    // Gives the column back; the next entry overwrites it.
    --nlist;
  }
}

void getfsn(model& mdl, const memory_topology::topology& tpl, int& ierr) {
  ierr = 0;
  if (mdl.seq.nseg < 1) return;
  const int first = mdl.seq.iress1(mdl.seq.nseg), last = mdl.seq.iress2(mdl.seq.nseg);
  // One index serves all four passes, since they append to the bonded lists only and leave atoms
  // and residues as they are.
  const residue_atoms index(mdl);
  memory_model_topology::model_topology& t = mdl.mtop;
  for (int pass = 0; pass < 4; ++pass) {
    for (int r = first; r <= last; ++r) {
      const int type = mdl.seq.irestyp(r);
      const residue_type* rt = type_record(tpl, type);
      if (!rt) continue;
      // The residue list holds this residue alone, so neighbours can be reached only by a shift,
      // and a number above 1 before ":" is an error.
      const int32_t irs[1] = {r};
      switch (pass) {
        case 0: getfs(irs, 1, type, &rt->bond[0][0][0], 2, rt->nbond, t.iatb, t.nbnd, t.maxbnd, index, ierr); break;
        case 1: getfs(irs, 1, type, &rt->impr[0][0][0], 4, rt->nimpr, t.iati, t.nimp, t.maximp, index, ierr); break;
        case 2: getfs(irs, 1, type, &rt->angl[0][0][0], 3, rt->nangl, t.iata, t.nang, t.maxang, index, ierr); break;
        default:
          getfs(irs, 1, type, &rt->dihe[0][0][0], 4, rt->ndihe, t.iatd, t.ndih, t.maxdih, index, ierr);
          break;
      }
      if (ierr != 0) return;
    }
  }
}

void mkilst(model& mdl, const memory_topology::topology& tpl, int& ierr) {
  ierr = 0;
  if (mdl.seq.nseg < 1) return;
  // The order is bonds, angles, dihedrals, impropers, as grow_lists expects, and differs from the
  // pass order of getfsn. The sums are upper bounds, as "UNDF" entries and entries with missing
  // atoms are not kept.
  int add[4] = {0, 0, 0, 0};
  for (int r = mdl.seq.iress1(mdl.seq.nseg); r <= mdl.seq.iress2(mdl.seq.nseg); ++r) {
    const residue_type* rt = type_record(tpl, mdl.seq.irestyp(r));
    if (!rt) continue;
    add[0] += rt->nbond;
    add[1] += rt->nangl;
    add[2] += rt->ndihe;
    add[3] += rt->nimpr;
  }
  // Must come before getfsn, whose look-ups stop with message 223 at a full list instead of
  // growing it.
  grow_lists(mdl, add);
  getfsn(mdl, tpl, ierr);
  if (ierr != 0) return;
  log_routines::lognote("\\nmkilst______> segment topology constructed from sequence and RTF:\\n" + counts_text(mdl));
}

// ---- connectivity and automatic angles and dihedrals -------------------------

void mkbnds(const kor::garray<int32_t, 2>& iatb, int nbnd, int natm, kor::garray<int32_t, 1>& natc,
            kor::garray<int32_t, 2>& iatc, int maxpartners, int& ierr) {
  // Every bond is entered at both of its atoms: bonds 1-2 and 2-3 give atom 2 the partners 1 and
  // 3, and natc = 1, 2, 1. Only the counts are cleared, so entries of iatc beyond natc(i) are
  // leftovers and must not be read.
  ierr = 0;
  for (int i = 1; i <= natm; ++i) natc(i) = 0;
  for (int b = 1; b <= nbnd; ++b) {
    const int i = iatb(1, b), j = iatb(2, b);
    const int lo = std::min(i, j), hi = std::max(i, j);
    if (lo < 1 || hi > natm) {
      io_routines::wrtmsg(299, "mkbnds", {.I = {lo < 1 ? lo : hi, natm}});
      ierr = 1;
      return;
    }
    ++natc(i);
    ++natc(j);
    // Tested before the partners are stored, so no row past maxpartners is written; maxpartners
    // must not exceed the rows of iatc.
    if (natc(i) > maxpartners || natc(j) > maxpartners) {
      io_routines::wrtmsg(471, "mkbnds", {.I = {i, j, natc(i), natc(j)}});
      ierr = 1;
      return;
    }
    iatc(natc(i), i) = j;
    iatc(natc(j), j) = i;
  }
}

bool unqang(int i, int j, int l, int& ierr) {
  ierr = 0;
  if (i == j || j == l) {
    io_routines::wrtmsg(247, "unqang", {.I = {i, j}});
    ierr = 1;
    return false;
  }
  // Counts the descents around the cycle i, j, l, i; a rotation of an ascending triple has exactly
  // one. (1,2,3) gives 1 and is taken, its reverse (3,2,1) gives 2 and is not. (1,2,1) also gives
  // 1, which is why i != l is tested as well.
  const int n = (j < i ? 1 : 0) + (l < j ? 1 : 0) + (i < l ? 1 : 0);
  return n == 1 && i != l;
}

void mkangs(memory_model_topology::model_topology& t, int natm, int mode, int& ierr) {
  ierr = 0;
  // The list starts from nothing, so angles appended earlier from the library are replaced. The
  // loops meet each path i-j-l from both ends, and unqang lets one of the two through.
  t.nang = 0;
  for (int i = 1; i <= natm; ++i)
    for (int pj = 1; pj <= t.natc(i); ++pj) {
      const int j = t.iatc(pj, i);
      for (int pl = 1; pl <= t.natc(j); ++pl) {
        const int l = t.iatc(pl, j);
        const bool take = unqang(i, j, l, ierr);
        if (ierr != 0) return;
        if (!take) continue;
        ++t.nang;
        // In mode 0 the count runs on after the list is full, so that nang ends as the size needed
        // while the first maxang angles are stored.
        if (t.nang <= t.maxang) {
          t.iata(1, t.nang) = i;
          t.iata(2, t.nang) = j;
          t.iata(3, t.nang) = l;
        } else if (mode == 1) {
          io_routines::wrtmsg(223, "mkangs", {.I = {t.nang, t.maxang}, .S = {"MAXANG"}});
          ierr = 1;
          return;
        }
      }
    }
}

void mkdihs(memory_model_topology::model_topology& t, int mode, int& ierr) {
  ierr = 0;
  t.ndih = 0;
  for (int b = 1; b <= t.nbnd; ++b) {
    const int j = t.iatb(1, b), k = t.iatb(2, b);
    for (int pi = 1; pi <= t.natc(j); ++pi) {
      const int i = t.iatc(pi, j);
      for (int pl = 1; pl <= t.natc(k); ++pl) {
        const int l = t.iatc(pl, k);
        // Besides the bond itself, met from either end (i == k, l == j), this drops three-membered
        // rings (i == l). In a chain 1-2-3-4, bond 2-3 leaves only 1-2-3-4.
        if (i == l || i == k || l == j) continue;
        ++t.ndih;
        if (t.ndih <= t.maxdih) {
          t.iatd(1, t.ndih) = i;
          t.iatd(2, t.ndih) = j;
          t.iatd(3, t.ndih) = k;
          t.iatd(4, t.ndih) = l;
        } else if (mode == 1) {
          io_routines::wrtmsg(223, "mkdihs", {.I = {t.ndih, t.maxdih}, .S = {"MAXDIH"}});
          ierr = 1;
          return;
        }
      }
    }
  }
}

void autgen(model& mdl, bool autang, bool autdih, int& ierr) {
  ierr = 0;
  memory_model_topology::model_topology& t = mdl.mtop;
  // Both generators walk natc and iatc, so the connectivity has to be rebuilt from the current
  // bonds first.
  mkbnds(t.iatb, t.nbnd, mdl.cd.natm, t.natc, t.iatc, 5, ierr);
  if (ierr != 0) return;
  // The counting pass also stores what fits, so a list within its capacity is complete after it
  // and needs no second pass.
  if (autang) mkangs(t, mdl.cd.natm, 0, ierr);
  if (ierr == 0 && autdih) mkdihs(t, 0, ierr);
  if (ierr != 0) return;
  // Noted before the reallocation, because they decide afterwards which lists were cut short and
  // must be generated again from the start.
  const bool angles_short = t.nang > t.maxang, dihedrals_short = t.ndih > t.maxdih;
  if (angles_short || dihedrals_short) alloc_routines::amaxmodel(mdl);
  if (autang && angles_short) mkangs(t, mdl.cd.natm, 1, ierr);
  if (ierr == 0 && autdih && dihedrals_short) mkdihs(t, 1, ierr);
}

// ---- internal coordinates ---------------------------------------------------

bool accic(bool improper, int a1, int a2, int a3, int a4) {
  // Atoms 5, 0, 7, 0 pass as an improper entry, whose first pair is atoms 1 and 3, but fail as a
  // proper one.
  const bool first = a1 > 0 && (improper ? a3 : a2) > 0;
  const bool last = a3 > 0 && a4 > 0;
  return first || last;
}

void addics(std::span<const int32_t> irs, int nirs, model& mdl, const residue_type& rt, const residue_atoms& index,
            int& ierr) {
  ierr = 0;
  for (int e = 0; e < rt.nic; ++e) {
    int a[4];
    for (int k = 0; k < 4; ++k) {
      int ires = 0;
      a[k] = index.find(std::string_view(rt.icatm[e][k], 7), irs, nirs, ires, ierr);
      if (ierr != 0) return;
    }
    // The mark has to be read from the library name itself, since the look-up drops "*" and
    // returns only an atom number.
    const bool improper = std::string_view(rt.icatm[e][2], 7).find('*') != std::string_view::npos;
    if (!accic(improper, a[0], a[1], a[2], a[3])) continue;
    const int n = memory_vector::getdim1intcoor(mdl.intcoor) + 1;
    memory_vector::setdim1intcoor(mdl.intcoor, n, "addics");
    // Taken after the array is extended, because element n does not exist before.
    memory_vector::intcoor& ic = mdl.intcoor.data(n);
    ic.bnd1 = rt.icval[e][0];
    ic.ang1 = rt.icval[e][1];
    ic.dih = rt.icval[e][2];
    ic.ang2 = rt.icval[e][3];
    ic.bnd2 = rt.icval[e][4];
    for (int k = 0; k < 4; ++k) ic.iatic[k] = a[k];
    ic.impr = improper;
  }
}

void mkint(model& mdl, const memory_topology::topology& tpl, int& ierr) {
  ierr = 0;
  if (mdl.seq.nseg < 1) return;
  // Built once for the segment: addics extends only the internal coordinates, so the index stays
  // valid throughout the loop.
  const residue_atoms index(mdl);
  for (int r = mdl.seq.iress1(mdl.seq.nseg); r <= mdl.seq.iress2(mdl.seq.nseg); ++r) {
    const residue_type* rt = type_record(tpl, mdl.seq.irestyp(r));
    if (!rt) continue;
    const int32_t irs[1] = {r};
    addics(irs, 1, mdl, *rt, index, ierr);
    if (ierr != 0) return;
  }
}

}  // namespace model_topology_routines
