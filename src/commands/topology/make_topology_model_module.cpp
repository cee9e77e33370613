// Reducing the topology library to a sub-model.
#include "commands/topology/make_topology_model_module.h"

#include <cmath>
#include <cstring>

#include "exported/include/ftext.h"
#include "memory/memory_topology.h"
#include "routines/residues/atom_residue_routines.h"
#include "common/io_routines.h"

namespace make_topology_model_module {

namespace {

using memory_patch_type::patch_type;
using memory_residue_type::MAPRES;
using memory_residue_type::MCNSRES;
using memory_residue_type::residue_type;

// Cuts the residues and patches of the topology library down, in place, to the atoms that one
// column of the sub-model table keeps. make_topology_restyp does the work for one entry: it moves
// charges while all atoms and bonds are still there, closes the gaps in the atom arrays, rescales
// the charges and then filters the bonded lists by name. Residue types must be reduced before
// patches, because the names kept in residue type 1 also decide which patch entries survive.
constexpr std::string_view kRemoved = "####";
constexpr int kName = 7;

// Plain names of atoms: up to 100 names of 7 characters.
struct name_list {
  char name[MAPRES][kName];
  int n = 0;
  bool holds(std::string_view plain) const {
    for (int k = 0; k < n; ++k)
      if (kor::text_equal(std::string_view(name[k], kName), plain)) return true;
    return false;
  }
};

// The atom index is the one before compaction; the table rows do not move with the atoms, so the
// test is meaningless for indices taken afterwards.
bool removed(const residue_type& rt, int column, int atom) {
  return std::string_view(rt.atmtypsub[column][atom], 4) == kRemoved;
}

// The plain part of an atom name cut or padded to width characters.
void plain_name(std::string_view spec, kor::ftext out, int& ierr) {
  int n = 0, offset = 0;
  atom_residue_routines::atmparse2(spec, out, n, offset, ierr);
}

// The search for the atoms that inherit one removed atom's charge; the caller clears marked and
// nreceivers before each search.
struct reducer {
  residue_type& rt;
  int column;  // the sub-model's column, 0-based
  int receivers[MAPRES];
  int nreceivers = 0;
  // Bonds already followed. Without this mark the search would return along the bond it came by
  // and never end between two bonded removed atoms.
  bool marked[MCNSRES];

  // The kept atoms bonded to atom a, directly or through removed atoms.
  void get_bnded(int a, int& ierr) {
    const std::string_view name(rt.atmnam[a], 6);
    for (int k = 0; k < rt.nbond && ierr == 0; ++k) {
      if (marked[k]) continue;
      const std::string_view b1(rt.bond[k][0], kName), b2(rt.bond[k][1], kName);
      std::string_view partner;
      if (kor::text_equal(b1, name))
        partner = b2;
      else if (kor::text_equal(b2, name))
        partner = b1;
      else
        continue;
      marked[k] = true;
      int j = -1;
      for (int i = 0; i < rt.natm; ++i)
        if (kor::text_equal(std::string_view(rt.atmnam[i], 6), partner)) {
          j = i;
          break;
        }
      // The partner is not an atom of this entry, so it can receive nothing.
      if (j < 0) continue;
      if (!removed(rt, column, j)) {
        bool known = false;
        // A kept atom reached along two paths is entered once and so gets a single share.
        for (int r = 0; r < nreceivers; ++r) known = known || receivers[r] == j;
        if (known) continue;
        if (nreceivers >= MAPRES) {
          io_routines::wrtmsg(247, "get_bnded", {.I = {nreceivers + 1, MAPRES}});
          ierr = 1;
          return;
        }
        receivers[nreceivers++] = j;
      } else {
        get_bnded(j, ierr);
      }
    }
  }
};

// Every name of the entry is a kept atom of the residue (for a patch, or
// of residue type 1).
bool bndin(const name_list& kept, const char* entry, int nnames, const name_list& first, bool is_patch, int& ierr) {
  for (int a = 0; a < nnames; ++a) {
    kor::fchar<4> plain;
    plain_name(std::string_view(entry + static_cast<size_t>(a) * kName, kName), plain, ierr);
    if (ierr != 0) return false;
    if (kept.holds(plain.view())) continue;
    if (is_patch && first.holds(plain.view())) continue;
    return false;
  }
  return true;
}

// Drops the entries that bndin rejects, keeping the order; keptmap[j] is
// the old index of the j-th entry kept.
void rmbnd(const name_list& kept, char* list, int nnames, int32_t& count, const name_list& first, bool is_patch,
           int* keptmap, int& ierr) {
  // Entries lie back to back: a bond takes 2 x 7 = 14 characters, so entry 3 starts at character
  // 42.
  const size_t width = static_cast<size_t>(nnames) * kName;
  int n = 0;
  for (int k = 0; k < count; ++k) {
    const bool in = bndin(kept, list + k * width, nnames, first, is_patch, ierr);
    if (ierr != 0) return;
    if (!in) continue;
    // n never exceeds k, so a move overwrites only entries that were already judged.
    if (n != k) std::memmove(list + n * width, list + k * width, width);
    if (keptmap) keptmap[n] = k;
    ++n;
  }
  count = n;
}

// The deletion lists are judged as patch entries, so a name kept in residue type 1 is enough here
// too.
void make_topology_patchtyp(patch_type& p, const name_list& kept, const name_list& first, int& ierr) {
  rmbnd(kept, &p.delbond[0][0][0], 2, p.ndelbond, first, true, nullptr, ierr);
  if (ierr == 0) rmbnd(kept, &p.delangl[0][0][0], 3, p.ndelangl, first, true, nullptr, ierr);
  if (ierr == 0) rmbnd(kept, &p.deldihe[0][0][0], 4, p.ndeldihe, first, true, nullptr, ierr);
  if (ierr == 0) rmbnd(kept, &p.delimpr[0][0][0], 4, p.ndelimpr, first, true, nullptr, ierr);
}

// patch is null for a residue type; a non-null patch admits names from first and has its deletion
// lists filtered as well.
void make_topology_restyp(residue_type& rt, name_list& first, bool is_first, int column, patch_type* patch,
                          int& ierr) {
  // Charges of the removed atoms go to their kept neighbours.
  reducer red{rt, column, {}, 0, {}};
  for (int i = 0; i < rt.natm && ierr == 0; ++i) {
    if (!removed(rt, column, i)) continue;
    std::memset(red.marked, 0, sizeof red.marked);
    red.nreceivers = 0;
    red.get_bnded(i, ierr);
    if (ierr != 0) return;
    // Without a kept neighbour the charge vanishes with the atom, and the rescaling below has to
    // make up for it.
    if (red.nreceivers == 0) continue;
    // A removed atom of charge 0.09 with two receivers adds 0.045 to each.
    const float share = rt.atmchg[i] / static_cast<float>(red.nreceivers);
    for (int r = 0; r < red.nreceivers; ++r) rt.atmchg[red.receivers[r]] += share;
    rt.atmchg[i] = 0.0f;
  }
  // Compaction (the sub-model rows stay where they are).
  int n = 0;
  double sum = 0.0, magnitude = 0.0;
  for (int i = 0; i < rt.natm; ++i) {
    if (removed(rt, column, i)) continue;
    if (n != i) {
      std::memcpy(rt.atmtyp[n], rt.atmtyp[i], 4);
      std::memcpy(rt.atmnam[n], rt.atmnam[i], 6);
      rt.atmchg[n] = rt.atmchg[i];
    }
    sum += rt.atmchg[n];
    magnitude += std::fabs(rt.atmchg[n]);
    ++n;
  }
  rt.natm = n;
  // The kept charges add up to the residue's total.
  if (magnitude > 1.0e-6) {
    // Charges 0.5 and -0.3 with a residue total of 0 give sum 0.2, magnitude 0.8 and scale -0.25,
    // hence 0.375 and -0.375. When all charges are practically zero the step is skipped, as it
    // would divide by zero.
    const double scale = (rt.reschg - sum) / magnitude;
    double total = 0.0;
    for (int i = 0; i < n; ++i) {
      rt.atmchg[i] = static_cast<float>(rt.atmchg[i] + scale * std::fabs(rt.atmchg[i]));
      // Summed from the rounded values as stored, so the check below sees the real remainder.
      total += rt.atmchg[i];
    }
    if (std::fabs(total - rt.reschg) > 1.0e-4)
      io_routines::wrtmsg(520, "make_topology_restyp", {.R = {static_cast<float>(total), rt.reschg}});
  }
  // Plain names of the kept atoms.
  name_list kept;
  kept.n = n;
  for (int i = 0; i < n; ++i) {
    plain_name(std::string_view(rt.atmnam[i], 6), kor::ftext(kept.name[i], kName), ierr);
    if (ierr != 0) return;
  }
  // Set before the filters run and then left alone, so that every patch is compared with residue
  // type 1.
  if (is_first) first = kept;
  const bool is_patch = patch != nullptr;
  rmbnd(kept, &rt.bond[0][0][0], 2, rt.nbond, first, is_patch, nullptr, ierr);
  if (ierr == 0) rmbnd(kept, &rt.angl[0][0][0], 3, rt.nangl, first, is_patch, nullptr, ierr);
  if (ierr == 0) rmbnd(kept, &rt.dihe[0][0][0], 4, rt.ndihe, first, is_patch, nullptr, ierr);
  if (ierr == 0) rmbnd(kept, &rt.impr[0][0][0], 4, rt.nimpr, first, is_patch, nullptr, ierr);
  if (ierr != 0) return;
  if (is_patch) {
    make_topology_patchtyp(*patch, kept, first, ierr);
    if (ierr != 0) return;
  }
  int keptmap[MCNSRES];
  // The values of these entries lie in a separate array, so the old positions are needed to move
  // them along.
  rmbnd(kept, &rt.icatm[0][0][0], 4, rt.nic, first, is_patch, keptmap, ierr);
  if (ierr != 0) return;
  // Dropping entry 0 of three gives keptmap 1, 2: row 1 moves to 0, then row 2 to 1. Going
  // upwards, no row is overwritten before it is read.
  for (int j = 0; j < rt.nic; ++j)
    if (keptmap[j] != j) std::memcpy(rt.icval[j], rt.icval[keptmap[j]], sizeof rt.icval[j]);
}

}  // namespace

void make_topology_model(memory_topology::topology& tpl, int& ierr) {
  ierr = 0;
  if (tpl.submodel < 1 || tpl.submodel > tpl.nsubmodel) {
    io_routines::wrtmsg(810, "make_topology_model", {.I = {tpl.submodel, tpl.nsubmodel}});
    ierr = 1;
    return;
  }
  io_routines::wrtmsg(521, "make_topology_model", {.I = {tpl.submodel}});
  const int column = tpl.submodel - 1;
  name_list first;
  for (int r = 1; r <= tpl.nresdef; ++r) {
    // The first residue type fills first; the later calls only read it.
    make_topology_restyp(tpl.restyp(r), first, r == 1, column, nullptr, ierr);
    if (ierr != 0) return;
  }
  for (int p = 1; p <= tpl.npatchtyp; ++p) {
    make_topology_restyp(tpl.patchtyp(p).rt, first, false, column, &tpl.patchtyp(p), ierr);
    if (ierr != 0) return;
  }
}

}  // namespace make_topology_model_module
