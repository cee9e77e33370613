// The faults of a finished model's main chain and side chains (twisted or
// cis peptides, inverted C-alpha atoms, overlapping atoms, stretched or
// broken bonds, swapped branch names) and the rounds that repair them.
#include "protocol_tools.h"

namespace protocol {

// Residue r (0-based) as NUMBER:CHAIN.
std::string job::residue_label(int r) const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  char* num = kor_coordinates_resnum_get(cd, r);
  std::string text = num ? num : std::to_string(r + 1);
  g_free(num);
  text.erase(0, text.find_first_not_of(' '));
  char* chain = kor_sequence_segid_get(seq, kor_sequence_chain_for_res(seq, r));
  if (chain && *chain && *chain != ' ') text += std::string(":") + chain;
  g_free(chain);
  return text;
}

// The branches of leucines (CD1, CD2 about CG) and valines (CG1, CG2 about
// CB) whose two atoms stand on the sides opposite to their names: the same
// side chain with its names exchanged. (In real structures the volume
// (B - O) . ((P - O) x (Q - O)) of the branch atom O, the atom B before it
// and the pair P, Q is negative.) Each as its residue (0-based), P and Q.
std::vector<std::array<int, 3>> job::swapped_branches() const {
  std::vector<std::array<int, 3>> out;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  auto atom = [&](int r, const char* name) { return kor_residue_find_atom(cd, seq, r, name); };
  for (int r = 0; r < nres; ++r) {
    int o = 0, b = 0, p = 0, q = 0;
    if (atom(r, "CG") > 0 && atom(r, "CD1") > 0 && atom(r, "CD2") > 0 && atom(r, "CE1") <= 0 &&
        atom(r, "CE2") <= 0) {
      o = atom(r, "CG"), b = atom(r, "CB"), p = atom(r, "CD1"), q = atom(r, "CD2");
    } else if (atom(r, "CG1") > 0 && atom(r, "CG2") > 0 && atom(r, "CD1") <= 0) {
      o = atom(r, "CB"), b = atom(r, "CA"), p = atom(r, "CG1"), q = atom(r, "CG2");
    }
    if (o <= 0 || b <= 0) continue;
    const vec3 xo = to_vec(atom_xyz(mdl, o));
    const vec3 u = to_vec(atom_xyz(mdl, b)) - xo, v = to_vec(atom_xyz(mdl, p)) - xo, w = to_vec(atom_xyz(mdl, q)) - xo;
    if (dot(u, cross(v, w)) > 0.0) out.push_back({r, p, q});
  }
  return out;
}

// Exchanges the places of the two atoms of every branch swapped_branches
// finds, and returns the residues of those branches (0-based). The copy of
// a template's residue of another type by atom names (a valine's CG1 and
// CG2 from those of an isoleucine, which names its branches the other way
// round), the random displacement of the starting coordinates (which turns
// a branch through its plane) and the optimization leave such branches;
// the restraints on the branch atoms (the dihedral preferences, a
// template's distances) then hold the side chain off its minimum, a CD
// atom of a leucine closer to its CA than in real structures.
std::vector<int> job::name_branches() {
  std::vector<int> rs;
  for (const auto& [r, p, q] : swapped_branches()) {
    const std::vector<int> sel{p, q};
    const auto x = save_xyz(mdl, sel);
    restore_xyz(mdl, sel, {x[1], x[0]});
    rs.push_back(r);
  }
  return rs;
}

// The branches of a finished model named again (name_branches), each such
// residue then minimized with the residues within kFlipShell of it, the
// rest of the model held where it is.
void job::rename_swapped_branches(int k) {
  const std::vector<int> rs = name_branches();
  if (rs.empty()) return;
  progress("model %d: %zu side-chain branches named again; minimizing around them", k, rs.size());
  const std::vector<int> region = repair_region(rs, atoms_of_residues(), kFlipShell);
  const std::string model = "model " + std::to_string(k);
  // A minimization that leaves more faults than there were (it took a
  // residue that the repair had relaxed out of a fold, within kFlipShell of
  // a branch, back into it) is undone: the branches keep their names at
  // the places the repair left.
  const size_t faults_before = geometry_faults().size();
  const std::vector<std::array<float, 3>> named = save_xyz(mdl, region);
  pick_restraints(region, true, model + ": picking the restraints of the residues whose branches were named again");
  minimize_atoms(region, kFinalIterations, model + ": minimizing the residues whose branches were named again");
  if (geometry_faults().size() > faults_before) restore_xyz(mdl, region, named);
  pick_restraints(atoms, false, "picking every restraint");
}

// The pairs of atoms (a < b, sorted) that a bond or a bond angle of the
// topology joins, from the model's bond and angle restraints: the pairs
// that geometry_faults leaves out of its check of the atoms of a residue.
// With them the main-chain bonds and the means of their bond restraints
// (main_chain_bonds, which stretched_bonds checks), and the bond angles
// with the means of theirs (bond_angles, which bent_angles checks).
void job::note_bonded_pairs() {
  if (!bonded_pairs.empty()) return;
  void* rsr = kor_model_restraints_pt(mdl);
  void* cd = kor_model_coordinates_pt(mdl);
  std::vector<int> residue_of(atoms.empty() ? 1 : static_cast<size_t>(atoms.back()) + 1, -1);
  const std::vector<std::vector<int>> own = atoms_of_residues();
  for (size_t r = 0; r < own.size(); ++r)
    for (int a : own[r]) residue_of[static_cast<size_t>(a)] = static_cast<int>(r);
  auto name_of = [&](int a) {
    char* name = kor_coordinates_atmnam_get(cd, a - 1);
    std::string text = name ? name : "?";
    g_free(name);
    return text;
  };
  std::vector<std::pair<std::pair<int, int>, float>> bond_means;
  const int n = static_cast<const restraint_counts*>(rsr)->ncsr;
  for (int i = 0; i < n; ++i) {
    library_calls::restraint_record record;
    check(library_calls::restraints_get(rsr, i, record), "reading the bond and angle restraints");
    const int group = record.group, natoms = static_cast<int>(record.atoms.size());
    const int nparams = static_cast<int>(record.params.size());
    const std::vector<int>& a = record.atoms;
    const std::vector<float>& params = record.params;
    if ((group == kGroupBonds && natoms == 2) || (group == kGroupAngles && natoms == 3))
      for (int j = 0; j < natoms; ++j)
        for (int k = j + 1; k < natoms; ++k) bonded_pairs.emplace_back(std::min(a[j], a[k]), std::max(a[j], a[k]));
    if (group == kGroupBonds && natoms == 2 && nparams >= 1)
      bond_means.push_back({{std::min(a[0], a[1]), std::max(a[0], a[1])}, params[0]});
    // The mean of an angle restraint is in radians.
    if (group == kGroupAngles && natoms == 3 && nparams >= 1 && a[1] > 0 &&
        static_cast<size_t>(a[1]) < residue_of.size())
      bond_angles.push_back({a[0], a[1], a[2], residue_of[static_cast<size_t>(a[1])],
                             name_of(a[0]) + "-" + name_of(a[1]) + "-" + name_of(a[2]),
                             static_cast<float>(params[0] * 180.0 / M_PI)});
  }
  std::sort(bonded_pairs.begin(), bonded_pairs.end());
  bonded_pairs.erase(std::unique(bonded_pairs.begin(), bonded_pairs.end()), bonded_pairs.end());
  // The main-chain bonds that a bond restraint holds, each with its mean.
  std::sort(bond_means.begin(), bond_means.end());
  for (main_chain_bond b : main_chain_pairs()) {
    const std::pair<int, int> key{std::min(b.a, b.b), std::max(b.a, b.b)};
    const auto it = std::lower_bound(bond_means.begin(), bond_means.end(), key,
                                     [](const auto& e, const std::pair<int, int>& k) { return e.first < k; });
    if (it == bond_means.end() || it->first != key) continue;
    b.ideal = it->second;
    main_chain_bonds.push_back(b);
  }
}

// The main-chain bonds of the model, in chain order: N-CA and CA-C of each
// residue and C-N to the next residue of its chain, where both atoms are
// there (the means are left 0).
std::vector<main_chain_bond> job::main_chain_pairs() const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  std::vector<main_chain_bond> out;
  auto add = [&](int r, int x, int y, const char* name) {
    if (x > 0 && y > 0) out.push_back({r, x, y, 0.0f, name});
  };
  for (int r = 0; r < nres; ++r) {
    const int n = kor_residue_find_atom(cd, seq, r, "N"), ca = kor_residue_find_atom(cd, seq, r, "CA"),
              c = kor_residue_find_atom(cd, seq, r, "C");
    add(r, n, ca, "N-CA");
    add(r, ca, c, "CA-C");
    if (r + 1 < nres && kor_sequence_chain_for_res(seq, r + 1) == kor_sequence_chain_for_res(seq, r))
      add(r, c, kor_residue_find_atom(cd, seq, r + 1, "N"), "C-N");
  }
  return out;
}

// Twisted peptide bonds, cis bonds that are to be trans, C-alpha atoms of
// the D form, folded N-CA-C angles and atoms of a residue folded onto each
// other, each with the residue that building again mends and how far past
// its limit it is. With only (a flag per residue, 0-based), only the faults
// with an atom in a residue flagged: those that a move of those residues'
// atoms alone can make or mend.
std::vector<geometry_fault> job::geometry_faults(const std::vector<char>* only) const {
  std::vector<geometry_fault> faults;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  auto residue = [&](int r) { return residue_label(r); };
  char buf[160];
  auto looked_at = [&](int r) { return !only || (*only)[static_cast<size_t>(r)]; };
  for (const peptide& p : peptides) {
    if (!looked_at(p.r) && !looked_at(p.r + 1)) continue;
    int ierr = 0;
    const float w = kor_coordinates_dihedral_get(cd, seq, libs, kOmegaDihedral, p.r, &ierr);
    if (ierr || w < -900.0f) continue;
    const float aw = std::fabs(w);
    if (aw >= kCisLimit && aw <= 180.0f - kCisLimit) {
      std::snprintf(buf, sizeof buf, "twisted peptide bond %s-%s (omega %.0f)", residue(p.r).c_str(),
                    residue(p.r + 1).c_str(), w);
      faults.push_back({p.r + 1, 0, buf, residue(p.r + 1), std::min(aw - kCisLimit, 180.0f - kCisLimit - aw)});
    } else if (aw < kCisLimit && !p.next_proline && !p.template_cis) {
      std::snprintf(buf, sizeof buf, "cis peptide bond %s-%s (omega %.0f)", residue(p.r).c_str(),
                    residue(p.r + 1).c_str(), w);
      faults.push_back({p.r + 1, 1, buf, residue(p.r + 1), kCisLimit - aw});
    }
  }
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  for (int r = 0; r < nres; ++r) {
    if (!looked_at(r)) continue;
    const int n = kor_residue_find_atom(cd, seq, r, "N"), ca = kor_residue_find_atom(cd, seq, r, "CA"),
              c = kor_residue_find_atom(cd, seq, r, "C"), cb = kor_residue_find_atom(cd, seq, r, "CB");
    // An N-CA-C angle folded under 95 degrees (real ones are 105-118): a
    // loop pulling on it, or the template's places of a bond made trans.
    if (n > 0 && c > 0) {
      const float d = distance(atom_xyz(mdl, n), atom_xyz(mdl, c));
      if (d < kFoldedEnd) {
        std::snprintf(buf, sizeof buf, "atoms N and C of residue %s %.2f A apart", residue(r).c_str(), d);
        faults.push_back({r, 4, buf, residue(r), kFoldedEnd - d});
      }
    }
    if (n <= 0 || ca <= 0 || c <= 0 || cb <= 0) continue;
    const auto xn = atom_xyz(mdl, n), xa = atom_xyz(mdl, ca), xc = atom_xyz(mdl, c), xb = atom_xyz(mdl, cb);
    float u[3], v[3], t[3];
    for (int i = 0; i < 3; ++i) {
      u[i] = xn[i] - xa[i];
      v[i] = xc[i] - xa[i];
      t[i] = xb[i] - xa[i];
    }
    // (N - CA) . ((C - CA) x (CB - CA)) is positive for an L residue.
    const float volume = u[0] * (v[1] * t[2] - v[2] * t[1]) + u[1] * (v[2] * t[0] - v[0] * t[2]) +
                         u[2] * (v[0] * t[1] - v[1] * t[0]);
    if (volume < 0.0f) faults.push_back({r, 2, "inverted C-alpha of residue " + residue(r), residue(r), -volume});
  }
  // Two atoms of one residue that neither a bond nor a bond angle joins,
  // closer than kShortestNonbonded: a side chain folded onto its own main
  // chain. A residue with its N-CA-C folded (above) is that one fault: its
  // N..O is short with it.
  std::vector<char> folded(static_cast<size_t>(nres), 0);
  for (const geometry_fault& f : faults)
    if (f.kind == 4) folded[static_cast<size_t>(f.r)] = 1;
  std::vector<std::array<float, 3>> x;
  std::vector<int> own;
  for (int r = 0; r < nres; ++r) {
    if (folded[static_cast<size_t>(r)] || !looked_at(r)) continue;
    own = residue_atoms(r);
    x.clear();
    for (int a : own) x.push_back(atom_xyz(mdl, a));
    bool found = false;
    for (size_t i = 0; i < own.size() && !found; ++i)
      for (size_t j = i + 1; j < own.size() && !found; ++j) {
        const float dx = x[i][0] - x[j][0], dy = x[i][1] - x[j][1], dz = x[i][2] - x[j][2];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d < kShortestNonbonded &&
            !std::binary_search(bonded_pairs.begin(), bonded_pairs.end(), std::pair{own[i], own[j]})) {
          char* a = kor_coordinates_atmnam_get(cd, own[i] - 1);
          char* b = kor_coordinates_atmnam_get(cd, own[j] - 1);
          std::snprintf(buf, sizeof buf, "atoms %s and %s of residue %s %.2f A apart", a ? a : "?", b ? b : "?",
                        residue(r).c_str(), d);
          g_free(a);
          g_free(b);
          faults.push_back({r, 3, buf, residue(r), kShortestNonbonded - d});
          found = true;
        }
      }
  }
  return faults;
}

// The first residue (0-based) with a broken main-chain bond of its own or
// to the next residue of its chain (kBrokenBond); -1 when there is none.
int job::broken_main_chain() const {
  for (const main_chain_bond& b : main_chain_pairs())
    if (distance(atom_xyz(mdl, b.a), atom_xyz(mdl, b.b)) > kBrokenBond) return b.r;
  return -1;
}

// The main-chain bonds longer than the means of their restraints by more
// than kStretchedBond, in chain order, each with its length (A). With only
// (as geometry_faults), only the bonds with an atom in a residue flagged.
std::vector<std::pair<main_chain_bond, float>> job::stretched_bonds(const std::vector<char>* only) const {
  std::vector<std::pair<main_chain_bond, float>> out;
  for (const main_chain_bond& b : main_chain_bonds)
    if (only && !(*only)[static_cast<size_t>(b.r)] &&
        (static_cast<size_t>(b.r) + 1 >= only->size() || !(*only)[static_cast<size_t>(b.r) + 1]))
      continue;
    else if (const float d = distance(atom_xyz(mdl, b.a), atom_xyz(mdl, b.b)); d > b.ideal + kStretchedBond)
      out.emplace_back(b, d);
  return out;
}

// The bond angles farther than kBentAngle from the means of their
// restraints, in restraint order, each with its value (degrees).
std::vector<std::pair<bond_angle, float>> job::bent_angles() const {
  std::vector<std::pair<bond_angle, float>> out;
  for (const bond_angle& angle : bond_angles) {
    const vec3 b = to_vec(atom_xyz(mdl, angle.b));
    const vec3 u = to_vec(atom_xyz(mdl, angle.a)) - b, v = to_vec(atom_xyz(mdl, angle.c)) - b;
    const double norms = std::sqrt(dot(u, u) * dot(v, v));
    if (norms <= 0.0) continue;
    const float degrees =
        static_cast<float>(std::acos(std::clamp(dot(u, v) / norms, -1.0, 1.0)) * 180.0 / M_PI);
    if (std::fabs(degrees - angle.ideal) > kBentAngle) out.emplace_back(angle, degrees);
  }
  return out;
}

namespace {

// How far the faults are past their limits, together.
float total_excess(const std::vector<geometry_fault>& faults) {
  float sum = 0.0f;
  for (const geometry_fault& f : faults) sum += f.excess;
  return sum;
}

}  // namespace

// The residues (0-based, in order, each once) within reach residues of a
// fault's residue along its chain.
std::vector<int> job::residues_about(const std::vector<geometry_fault>& faults, int reach) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  std::vector<int> rs;
  for (const geometry_fault& f : faults)
    for (int r = f.r - reach; r <= f.r + reach; ++r)
      if (r >= 0 && r < nres && kor_sequence_chain_for_res(seq, r) == kor_sequence_chain_for_res(seq, f.r))
        rs.push_back(r);
  std::sort(rs.begin(), rs.end());
  rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
  return rs;
}

// The atoms (1-based, in order) that the minimization after building
// residues rs again moves: those of rs, of the residues next to them in
// their chain and of every residue with an atom within shell (A;
// kRepairShell for a repair) of an atom of rs. own[r] holds the atoms of
// residue r. The distances are measured with the atoms where they are, or
// with at (the places of every atom, as save_xyz of atoms) where given.
std::vector<int> job::repair_region(const std::vector<int>& rs, const std::vector<std::vector<int>>& own,
                                   float shell, const std::vector<std::array<float, 3>>* at) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<int>(own.size());
  std::vector<int> index;
  if (at)
    for (size_t i = 0; i < atoms.size(); ++i) {
      const size_t a = static_cast<size_t>(atoms[i]);
      if (a >= index.size()) index.resize(a + 1, -1);
      index[a] = static_cast<int>(i);
    }
  auto place = [&](int a) { return at ? (*at)[static_cast<size_t>(index[static_cast<size_t>(a)])] : atom_xyz(mdl, a); };
  std::vector<char> moves(static_cast<size_t>(nres), 0);
  std::vector<std::array<float, 3>> rebuilt;
  for (int r : rs) {
    for (int q = std::max(r - 1, 0); q <= std::min(r + 1, nres - 1); ++q)
      if (kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, r)) moves[static_cast<size_t>(q)] = 1;
    for (int a : own[static_cast<size_t>(r)]) rebuilt.push_back(place(a));
  }
  // The box of the atoms built again: an atom shell or more outside it
  // along an axis is that far from every one of them (the subtraction and
  // the squares round monotonically), so only the atoms within the box
  // grown by shell are measured one by one.
  std::array<float, 3> lo{}, hi{};
  for (size_t i = 0; i < rebuilt.size(); ++i)
    for (int d = 0; d < 3; ++d) {
      lo[d] = i ? std::min(lo[d], rebuilt[i][d]) : rebuilt[i][d];
      hi[d] = i ? std::max(hi[d], rebuilt[i][d]) : rebuilt[i][d];
    }
  auto near = [&](int a) {
    const auto x = place(a);
    for (int d = 0; d < 3; ++d)
      if (x[d] - hi[d] >= shell || lo[d] - x[d] >= shell) return false;
    return std::any_of(rebuilt.begin(), rebuilt.end(), [&](const std::array<float, 3>& y) {
      const float dx = x[0] - y[0], dy = x[1] - y[1], dz = x[2] - y[2];
      return dx * dx + dy * dy + dz * dz < shell * shell;
    });
  };
  std::vector<int> region;
  for (int q = 0; q < nres; ++q) {
    const std::vector<int>& a = own[static_cast<size_t>(q)];
    if (moves[static_cast<size_t>(q)] || std::any_of(a.begin(), a.end(), near))
      region.insert(region.end(), a.begin(), a.end());
  }
  return region;
}

// The atoms about residue r (0-based) that a repair there moves, with their
// places: those of repair_region about the residues within reach of r
// along its chain, with shell (A).
job::surroundings_xyz job::surroundings(int r, const std::vector<std::vector<int>>& own, int reach,
                                        float shell) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<int>(own.size()), chain = kor_sequence_chain_for_res(seq, r);
  std::vector<int> rs;
  for (int q = std::max(r - reach, 0); q <= std::min(r + reach, nres - 1); ++q)
    if (kor_sequence_chain_for_res(seq, q) == chain) rs.push_back(q);
  surroundings_xyz s;
  s.atoms = repair_region(rs, own, shell);
  s.xyz = save_xyz(mdl, s.atoms);
  return s;
}

// The atoms a repair of the kind at residue r (0-based) moves and their
// places: for a peptide flip those of its minimization (the residue and
// its two neighbours, kFlipShell), for the rebuilding of a fault those of
// the widest of its steps (kRelaxedRepairReach, kRepairShell).
job::surroundings_xyz job::repair_surroundings(int r, int kind, const std::vector<std::vector<int>>& own) const {
  return kind == kFlipRepair ? surroundings(r, own, 1, kFlipShell)
                             : surroundings(r, own, kRelaxedRepairReach, kRepairShell);
}

// Whether the repair of a fault of the kind at residue r (0-based) failed
// before with the same atoms about it, each where it is now: tried again
// it would only fail again.
bool job::failed_unmoved(int r, int kind, const std::vector<std::vector<int>>& own) const {
  const auto it = failed_repairs.find({r, kind});
  if (it == failed_repairs.end()) return false;
  const surroundings_xyz now = repair_surroundings(r, kind, own);
  return std::find(it->second.begin(), it->second.end(), now) != it->second.end();
}

// Notes that the repair of a fault of the kind at residue r (0-based) has
// failed with the model as it is.
void job::note_failed(int r, int kind, const std::vector<std::vector<int>>& own) {
  // A step that was undone (a repair given back, a settling of insertion
  // ends put back) brings back a state in which a repair failed before.
  std::vector<surroundings_xyz>& states = failed_repairs[{r, kind}];
  surroundings_xyz now = repair_surroundings(r, kind, own);
  if (std::find(states.begin(), states.end(), now) != states.end()) return;
  if (states.size() >= kFailedStates) states.erase(states.begin());
  states.push_back(std::move(now));
}

// The residues (0-based, in order) with an atom that is no longer where
// start (the places of every atom, as save_xyz of atoms) has it.
std::vector<int> job::residues_moved(const std::vector<std::array<float, 3>>& start,
                                     const std::vector<std::vector<int>>& own) const {
  const std::vector<std::array<float, 3>> now = save_xyz(mdl, atoms);
  std::vector<int> moved;
  for (size_t i = 0; i < atoms.size(); ++i)
    if (now[i] != start[i]) moved.push_back(atoms[i]);
  const std::vector<char> touched = residues_touched(moved, own);
  std::vector<int> rs;
  for (size_t r = 0; r < touched.size(); ++r)
    if (touched[r]) rs.push_back(static_cast<int>(r));
  return rs;
}

// A flag per residue (0-based) of the model: whether a repair there that
// moves the residues within reach of it along the chain and those within
// shell (A) of them (as surroundings) may move or be held by an atom of
// the residues rs: with the residues moved since a state (residues_moved),
// the residues that a move has brought something new to. With start (the
// places of every atom in that state, as save_xyz of atoms), also those it
// took something from: the shell is measured there too.
std::vector<char> job::residues_near(const std::vector<int>& rs, const std::vector<std::vector<int>>& own, int reach,
                                     float shell, const std::vector<std::array<float, 3>>* start) const {
  std::vector<char> about = residues_touched(repair_region(rs, own, shell), own);
  if (start) {
    const std::vector<char> before = residues_touched(repair_region(rs, own, shell, start), own);
    for (size_t r = 0; r < about.size(); ++r) about[r] = about[r] || before[r];
  }
  const int nres = static_cast<int>(own.size());
  std::vector<char> near(own.size(), 0);
  for (int r = 0; r < nres; ++r)
    if (about[static_cast<size_t>(r)])
      for (int q = std::max(r - reach, 0); q <= std::min(r + reach, nres - 1); ++q) near[static_cast<size_t>(q)] = 1;
  return near;
}

// A flag per residue (0-based) of the model: whether one of the atoms sel
// is one of its own (own as atoms_of_residues).
std::vector<char> job::residues_touched(const std::vector<int>& sel, const std::vector<std::vector<int>>& own) const {
  std::vector<char> in_sel(atoms.size() + 2, 0), touched(own.size(), 0);
  for (int a : sel)
    if (a > 0 && static_cast<size_t>(a) < in_sel.size()) in_sel[static_cast<size_t>(a)] = 1;
  for (size_t r = 0; r < own.size(); ++r)
    touched[r] = std::any_of(own[r].begin(), own[r].end(), [&](int a) {
      return a > 0 && static_cast<size_t>(a) < in_sel.size() && in_sel[static_cast<size_t>(a)];
    });
  return touched;
}

// The atoms of every residue of the model (0-based residues).
std::vector<std::vector<int>> job::atoms_of_residues() const {
  const int nres = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nres;
  std::vector<std::vector<int>> own(static_cast<size_t>(nres));
  for (int r = 0; r < nres; ++r) own[static_cast<size_t>(r)] = residue_atoms(r);
  return own;
}

// Only the restraints within the residue separation span (any, when null):
// with touching, every restraint with one of the atoms sel; else every
// restraint, whatever sel is (the callers give every atom); with thresholds
// (one a group, kUndefined: none), only those strong enough for their
// group's threshold.
void job::pick_restraints(const std::vector<int>& sel, bool touching, const std::string& what, const int* span,
                          const float* thresholds) {
  const std::vector<float> no_thresholds(kGroups, kUndefined);
  const int any[2] = {0, 99999};
  if (!span) span = any;
  if (!thresholds) thresholds = no_thresholds.data();
  int ierr = 0;
  kor_restraints_unpick_all(kor_model_restraints_pt(mdl));
  kor_restraints_pick(mdl, sel.data(), static_cast<int>(sel.size()), span, touching ? 1 : 0, thresholds, kGroups,
                      &ierr);
  check(ierr, what);
}

// The restraints and factors of the first stage of relax_and_minimize:
// those touching the atoms relaxed but the template distances and the
// phi/psi pairs, which would pull a main chain that was moved straight back
// to where it was, at the factors of the final minimization without them.
void job::pick_relaxed_restraints(const std::vector<int>& relaxed, const std::string& picking) {
  // The minimization without the template distances takes none of their
  // restraints (whose factor is 0): a standard deviation below 0 is none.
  std::vector<float> relaxed_thresholds(kGroups, kUndefined);
  for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide}) relaxed_thresholds[g - 1] = 0.0f;
  weigh_final_minimization(false);
  pick_restraints(relaxed, true, picking, nullptr, relaxed_thresholds.data());
}

// The atoms relaxed minimized first for cap evaluations with the
// restraints of pick_relaxed_restraints, then the atoms sel with every
// restraint on them (minimize_with_every_restraint); the objective at the
// end.
float job::relax_and_minimize(const std::vector<int>& relaxed, const std::vector<int>& sel, const std::string& picking,
                              const std::string& what, int cap) {
  pick_relaxed_restraints(relaxed, picking);
  minimize_atoms(relaxed, cap, what);
  return minimize_with_every_restraint(sel, picking, what);
}

// The second stage of relax_and_minimize: the atoms sel minimized to
// convergence with every restraint that touches them, at the factors of the
// final minimization; the objective at the end.
float job::minimize_with_every_restraint(const std::vector<int>& sel, const std::string& picking,
                                         const std::string& what) {
  pick_every_restraint(sel, picking);
  return minimize_atoms(sel, kFinalIterations, what);
}

// The restraints and factors of the second stage of relax_and_minimize:
// every restraint touching the atoms sel, at the factors of the final
// minimization.
void job::pick_every_restraint(const std::vector<int>& sel, const std::string& picking) {
  weigh_final_minimization(true);
  pick_restraints(sel, true, picking);
}

// Conjugate gradients on the atoms sel (the rest held) with the picked
// restraints, to convergence or cap evaluations; the objective at the end
// (and the optimizer's status in status, where given).
float job::minimize_atoms(const std::vector<int>& sel, int cap, const std::string& what, int* status) {
  float value = 0.0f;
  void* cg = kor_cg_optimizer_new(nullptr);
  const int ierr = library_calls::cg_optimize(cg, mdl, edat, libs, sel,
                                              {.min_atom_shift = kFinalAtomShift, .max_iterations = cap}, &value);
  if (status) *status = kor_optimizer_status_get(cg);
  kor_cg_optimizer_free(cg);
  check(ierr, what);
  return value;
}

// The check of a finished model: each fault's residue built again from
// internal coordinates and minimized again with its surroundings (the rest
// of the model held where it is, its restraints on the atoms that move
// kept; the whole model when its final minimization had not converged, so
// that the rest is not held short of its minimum); a fault that is left (or that the repair made) gets a second and a
// third round, which build the residues on either side of it again too. The
// report names every fault, whether the repair mended it, and the step that
// repaired it. A fault whose repair failed before, nothing about it moved
// since (failed_unmoved), is left as it is: the same steps from the same
// places would fail again. With only (a flag per residue, 0-based), only
// the faults at residues flagged, and those the repair's own steps make
// anywhere, are repaired and named (the others found at the start still
// count in the checks of what the repair left).
job::repair_report job::repair_geometry(int k, bool converged, const std::vector<char>* only) {
  const std::vector<geometry_fault> found = geometry_faults();
  if (found.empty()) return {};
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<std::array<float, 3>> before = save_xyz(mdl, atoms);
  const bool broken_before = broken_main_chain() >= 0;
  // Whether the list names the fault g (its residue and kind).
  auto among = [](const std::vector<geometry_fault>& list, const geometry_fault& g) {
    return std::any_of(list.begin(), list.end(), [&](const geometry_fault& f) { return f.r == g.r && f.kind == g.kind; });
  };
  auto found_before = [&](const geometry_fault& g) { return among(found, g); };
  // A fault the repair's own steps made is looked at wherever it is.
  auto looked_at = [&](const geometry_fault& f) {
    return !only || (*only)[static_cast<size_t>(f.r)] || !found_before(f);
  };
  auto worth_trying = [&](const std::vector<geometry_fault>& faults) {
    std::vector<geometry_fault> out;
    std::copy_if(faults.begin(), faults.end(), std::back_inserter(out),
                 [&](const geometry_fault& f) { return looked_at(f) && !failed_unmoved(f.r, f.kind, own); });
    return out;
  };
  std::vector<geometry_fault> left = found, open = worth_trying(found);
  for (const geometry_fault& f : found)
    if (looked_at(f) && !among(open, f))
      progress("model %d: %s, left as it is: its repair failed and nothing about it has moved since", k,
               f.what.c_str());
  int rounds = 0;
  for (; rounds < kRepairRounds && !open.empty(); ++rounds) {
    for (const geometry_fault& f : open)
      progress("model %d: %s; building residue %s%s again and minimizing", k, f.what.c_str(), f.residue.c_str(),
               rounds ? " and its neighbours" : "");
    const std::vector<int> rs = residues_about(open, rounds ? 1 : 0);
    rebuild_residues(rs);
    // The restraints with an atom that moves, and only those atoms free;
    // a model that its final minimization left short of its minimum is
    // minimized whole.
    const std::vector<int> region = converged ? repair_region(rs, own, kRepairShell) : atoms;
    if (!region.empty()) {
      const std::string model = "model " + std::to_string(k);
      pick_restraints(region, true, model + ": picking the restraints of the repaired residues");
      minimize_atoms(region, kFinalIterations, model + ": minimizing after the repair of its main chain");
    }
    left = geometry_faults();
    open = worth_trying(left);
  }
  std::vector<std::pair<int, int>> rebuilt;
  // A fault left in a segment that no template covers or at a covered
  // residue beside it: the segment is built again whole (one of at most
  // kLongestRebuiltSegment residues).
  for (const uncovered_segment& s : uncovered_segments()) {
    const int from = s.from(), to = s.to();
    if (std::none_of(open.begin(), open.end(), [&](const geometry_fault& f) { return f.r >= from && f.r <= to; }))
      continue;
    if (s.last - s.first + 1 > kLongestRebuiltSegment) {
      progress("model %d: the residues %s-%s, which no template covers, are too many to be built again whole", k,
               residue_label(s.first).c_str(), residue_label(s.last).c_str());
      continue;
    }
    progress("model %d: building the residues %s-%s again, which no template covers, with the residues beside them",
             k, residue_label(s.first).c_str(), residue_label(s.last).c_str());
    if (rebuild_uncovered_segment(k, s, own)) rebuilt.emplace_back(from, to);
    left = geometry_faults();
    open = worth_trying(left);
  }
  // A fault left after that where the restraints themselves hold it: the
  // residue at the join of a deletion, which the template distances and
  // phi/psi pairs on either side pull into a folded N-CA-C, and the
  // minimization with them takes back there from any start. The residues
  // within a reach of it are built again and minimized to convergence
  // without those restraints, so that they settle in a sound conformation
  // between their neighbours, then with every restraint on them, which then
  // holds them short of the fold; kept only where that leaves fewer faults
  // (or as many, less far out) and breaks no main-chain bond. The reaches
  // are tried from 1 to kRelaxedRepairReach residues until none is left:
  // which one mends a fault differs from model to model, and the shortest
  // pulls the fewest residues from the templates' places.
  for (int reach = 1; reach <= kRelaxedRepairReach && !open.empty(); ++reach) {
    const std::vector<int> rs = residues_about(open, reach);
    progress("model %d: building the residues within %d of the faults left again and minimizing them without the "
             "template distances",
             k, reach);
    const std::vector<std::array<float, 3>> unrelaxed = save_xyz(mdl, atoms);
    rebuild_residues(rs);
    std::vector<int> moving = atoms_in(rs, own);
    std::sort(moving.begin(), moving.end());
    const std::string model = "model " + std::to_string(k);
    relax_and_minimize(moving, moving, model + ": picking the restraints of the residues relaxed",
                       model + ": minimizing the residues relaxed", kFinalIterations);
    const std::vector<geometry_fault> relaxed = geometry_faults();
    const bool better = relaxed.size() < left.size() ||
                        (relaxed.size() == left.size() && total_excess(relaxed) < total_excess(left));
    if (!better || (!broken_before && broken_main_chain() >= 0)) {
      restore_xyz(mdl, atoms, unrelaxed);
      continue;
    }
    for (size_t i = 0; i < rs.size();) {
      size_t j = i;
      while (j + 1 < rs.size() && rs[j + 1] == rs[j] + 1) ++j;
      rebuilt.emplace_back(rs[i], rs[j]);
      i = j + 1;
    }
    left = relaxed;
    open = worth_trying(left);
  }
  // A repair that made a fault of its own and left no fewer than it found
  // (rebuilding an arginine's side chain can turn the C-alpha of a residue
  // beside it over), that mended none and left them worse on the whole (an
  // N-CA-C folded further), or that broke a main-chain bond anywhere gives
  // back the coordinates from before it. The last: a model that its final
  // minimization left short of its minimum is minimized whole, and from
  // the residues built again beside an insertion, their bond to it
  // stretched many A, that minimization ended with the CA-C bond of a
  // residue 16 residues away 2.7 A long, the objective 2.5 times what it
  // was, and the fault it was after mended.
  std::string made;
  const int broken = broken_before ? -1 : broken_main_chain();
  if (broken >= 0) made = "a main-chain bond of residue " + residue_label(broken) + " broken";
  for (const geometry_fault& g : left)
    if (!found_before(g)) made += (made.empty() ? "" : "; ") + g.what;
  const bool worse = made.empty() && left.size() == found.size() && total_excess(left) > total_excess(found);
  const bool given_back = (!made.empty() && left.size() >= found.size()) || worse || broken >= 0;
  if (given_back) {
    restore_xyz(mdl, atoms, before);
    left = found;
    rebuilt.clear();
  }
  for (const geometry_fault& g : left)
    if (looked_at(g)) note_failed(g.r, g.kind, own);
  // The energy report takes every restraint again.
  pick_restraints(atoms, false, "picking every restraint");
  const std::string how = rounds > 1 ? " and its neighbours" : "";
  repair_report report;
  for (const geometry_fault& f : found) {
    if (!looked_at(f)) continue;
    const bool remains = among(left, f);
    std::string step = "residue " + f.residue + how;
    for (const auto& [from, to] : rebuilt)
      if (!remains && f.r >= from && f.r <= to)
        step = "the residues " + residue_label(from) + "-" + residue_label(to);
    (remains ? report.left : report.repaired)
        .push_back(f.what + (remains ? ", left after building " : ", repaired by building ") + step +
                   " again and minimizing");
  }
  for (const geometry_fault& g : left)
    if (!found_before(g)) report.left.push_back(g.what + ", left after the repair");
  if (worse)
    report.notes.push_back("the repair left " + std::string(found.size() > 1 ? "them" : "it") +
                           " worse, so the model keeps its coordinates from before it");
  else if (given_back)
    report.notes.push_back("the repair made a fault of its own (" + made +
                           "), so the model keeps its coordinates from before it");
  return report;
}

// A segment that no template covers (a chain end or a loop), where a fault
// is left after the repair rounds: a loop tangled about its anchors, which
// building a residue or three again leaves in the same minimum. The
// segment and the covered residues on either side of it are built again
// from internal coordinates, the segment's atoms moved at random (the
// model's generator) and minimized with the residues around them
// (repair_region; those built again first without the template distances,
// relax_and_minimize), kSegmentRebuilds times from the same start. The
// result of lowest objective there is kept that has no fault of
// geometry_faults in those residues nor more faults elsewhere than before;
// else the model stays as it was. Whether one was kept.
bool job::rebuild_uncovered_segment(int k, const uncovered_segment& s, const std::vector<std::vector<int>>& own) {
  const int from = s.from(), to = s.to();
  std::vector<int> rs, loose, built;
  for (int r = from; r <= to; ++r) {
    rs.push_back(r);
    built.insert(built.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  }
  for (int r = s.first; r <= s.last; ++r)
    loose.insert(loose.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  auto inside = [&](const geometry_fault& f) { return f.r >= from && f.r <= to; };
  std::vector<geometry_fault> faults = geometry_faults();
  const long outside = std::count_if(faults.begin(), faults.end(), [&](const geometry_fault& f) { return !inside(f); });
  const std::vector<int> region = repair_region(rs, own, kRepairShell);
  const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
  const std::string model = "model " + std::to_string(k);
  const std::string picking = model + ": picking the restraints of a segment built again";
  const std::string minimizing = model + ": minimizing a segment built again";
  bool found = false;
  float best_value = 0.0f;
  std::vector<std::array<float, 3>> best_xyz;
  for (int t = 0; t < kSegmentRebuilds; ++t) {
    restore_xyz(mdl, region, start);
    rebuild_residues(rs);
    int ierr = 0;
    kor_randomize_xyz(mdl, libs, loose.data(), static_cast<int>(loose.size()), kSegmentShift, &ierr);
    check(ierr, model + ": moving a segment built again at random");
    name_branches();
    const float value = relax_and_minimize(built, region, picking, minimizing, kFlipRelaxEvaluations);
    faults = geometry_faults();
    if (std::any_of(faults.begin(), faults.end(), inside) || static_cast<long>(faults.size()) > outside) continue;
    progress("%s: try %d of building %s-%s again: objective around it %.2f", model.c_str(), t + 1,
             residue_label(s.first).c_str(), residue_label(s.last).c_str(), static_cast<double>(value));
    if (!found || value < best_value) {
      found = true;
      best_value = value;
      best_xyz = save_xyz(mdl, region);
    }
  }
  restore_xyz(mdl, region, found ? best_xyz : start);
  return found;
}

}  // namespace protocol
