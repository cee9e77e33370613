// The main chain's phi/psi: the allowed regions, the peptide flips that move
// a residue into them, and the places tried for each segment that no
// template covers.
#include "protocol_tools.h"

namespace protocol {

namespace {

// The allowed regions of the main chain's phi/psi (degrees, bounds
// included): right-handed helix, beta (two boxes across psi = 180) and
// left-handed helix for every residue but glycine and proline; the
// proline's own region; a glycine is allowed in the regions of the others,
// in their mirror image, and in the extended region at either sign of phi.
struct phi_psi_box {
  float phi0, phi1, psi0, psi1;
};
constexpr phi_psi_box kAllowedRegions[] = {
    {-170.0f, -35.0f, -90.0f, 50.0f}, {-180.0f, -40.0f, 50.0f, 180.0f},
    {-180.0f, -40.0f, -180.0f, -150.0f}, {35.0f, 95.0f, -40.0f, 100.0f}};
constexpr phi_psi_box kProlineRegions[] = {
    {-110.0f, -40.0f, -70.0f, 50.0f}, {-110.0f, -40.0f, 90.0f, 180.0f}, {-110.0f, -40.0f, -180.0f, -160.0f}};

template <size_t N>
bool in_regions(const phi_psi_box (&boxes)[N], float phi, float psi) {
  return std::any_of(std::begin(boxes), std::end(boxes), [&](const phi_psi_box& b) {
    return phi >= b.phi0 && phi <= b.phi1 && psi >= b.psi0 && psi <= b.psi1;
  });
}

bool allowed_phi_psi(char letter, float phi, float psi) {
  if (letter == 'P') return in_regions(kProlineRegions, phi, psi);
  if (letter == 'G')
    return in_regions(kAllowedRegions, phi, psi) || in_regions(kAllowedRegions, -phi, -psi) ||
           (std::fabs(phi) >= 60.0f && std::fabs(psi) >= 150.0f);
  return in_regions(kAllowedRegions, phi, psi);
}

// The difference of two angles (degrees), -180..180.
float angle_difference(float a, float b) {
  float d = std::fmod(a - b, 360.0f);
  if (d > 180.0f) d -= 360.0f;
  if (d < -180.0f) d += 360.0f;
  return d;
}

}  // namespace

// Dihedral type (kPhiDihedral, kPsiDihedral, ...) of residue r (0-based) of
// the model, degrees; below -900 where it is not defined.
float job::dihedral(int type, int r) const {
  int ierr = 0;
  const float d = kor_coordinates_dihedral_get(kor_model_coordinates_pt(mdl), kor_model_sequence_pt(mdl), libs, type,
                                               r, &ierr);
  return ierr ? kUndefined : d;
}

// Whether residue r (0-based) has its phi/psi in an allowed region of its
// type (or lacks one of them).
bool job::phi_psi_allowed(int r) const {
  if (r < 0 || r >= static_cast<int>(target_letters.size())) return true;
  const float phi = dihedral(kPhiDihedral, r), psi = dihedral(kPsiDihedral, r);
  if (phi < -900.0f || psi < -900.0f) return true;
  return allowed_phi_psi(target_letters[static_cast<size_t>(r)], phi, psi);
}

// How many of residue r (0-based) and its two neighbours lie outside the
// allowed phi/psi regions.
int job::outliers_around(int r) const {
  int n = 0;
  for (int q = r - 1; q <= r + 1; ++q) n += !phi_psi_allowed(q);
  return n;
}

// The phi and psi (degrees) of residue j (0-based) of template t; false
// where either is not defined.
bool job::template_phi_psi(size_t t, int j, float& phi, float& psi) const {
  void* tcd = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, static_cast<int>(t)));
  void* tseq = kor_alignment_sequence_get(aln, static_cast<int>(t));
  int ierr = 0;
  phi = kor_coordinates_dihedral_get(tcd, tseq, libs, kPhiDihedral, j, &ierr);
  psi = ierr ? kUndefined : kor_coordinates_dihedral_get(tcd, tseq, libs, kPsiDihedral, j, &ierr);
  return !ierr && phi >= -900.0f && psi >= -900.0f;
}

// The residues (0-based) of the model whose phi/psi lies outside the
// allowed regions of their type, but for those whose template residue (not
// a glycine, unless the model's residue is one too) has the same
// conformation outside its own: that is a feature of the fold, which the
// model keeps.
std::vector<int> job::main_chain_outliers() const {
  std::vector<int> out;
  const int nres = static_cast<int>(target_letters.size());
  for (int r = 0; r < nres; ++r) {
    const char letter = target_letters[static_cast<size_t>(r)];
    if (phi_psi_allowed(r)) continue;
    const float phi = dihedral(kPhiDihedral, r), psi = dihedral(kPsiDihedral, r);
    bool conserved = false;
    for (size_t t = 0; t < templates.size() && !conserved; ++t) {
      if (template_residues[t].empty() || template_residues[t][static_cast<size_t>(r)] < 0) continue;
      const int j = template_residues[t][static_cast<size_t>(r)];
      const char tl = template_letters[t][static_cast<size_t>(j)];
      if (tl == 'G' && letter != 'G') continue;
      float tphi = 0.0f, tpsi = 0.0f;
      if (!template_phi_psi(t, j, tphi, tpsi) || allowed_phi_psi(tl, tphi, tpsi)) continue;
      conserved = std::fabs(angle_difference(phi, tphi)) <= kSameConformation &&
                  std::fabs(angle_difference(psi, tpsi)) <= kSameConformation;
    }
    if (!conserved) out.push_back(r);
  }
  return out;
}

// The residues (0-based) of the model, other than glycines, whose every
// aligned template residue is a glycine with its phi/psi outside the allowed
// regions of the model's residue.
std::vector<int> job::glycine_only_residues() const {
  std::vector<int> out;
  const int nres = static_cast<int>(target_letters.size());
  for (int r = 0; r < nres; ++r) {
    const char letter = target_letters[static_cast<size_t>(r)];
    if (letter == 'G') continue;
    int aligned = 0, glycine_only = 0;
    for (size_t t = 0; t < templates.size(); ++t) {
      if (template_residues[t].empty() || template_residues[t][static_cast<size_t>(r)] < 0) continue;
      ++aligned;
      const int j = template_residues[t][static_cast<size_t>(r)];
      float tphi = 0.0f, tpsi = 0.0f;
      if (template_letters[t][static_cast<size_t>(j)] != 'G' || !template_phi_psi(t, j, tphi, tpsi) ||
          allowed_phi_psi(letter, tphi, tpsi))
        break;
      ++glycine_only;
    }
    if (aligned > 0 && glycine_only == aligned) out.push_back(r);
  }
  return out;
}

// Whether some template gives residue r (0-based) and the kFlipGapReach
// residues on either side of it (those of its chain) as one unbroken run of
// its own residues.
bool job::covered_without_gap(int r) const {
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  const int chain = kor_sequence_chain_for_res(seq, r);
  int lo = r, hi = r;
  while (lo > 0 && r - lo < kFlipGapReach && kor_sequence_chain_for_res(seq, lo - 1) == chain) --lo;
  while (hi + 1 < nres && hi - r < kFlipGapReach && kor_sequence_chain_for_res(seq, hi + 1) == chain) ++hi;
  for (const std::vector<int>& map : template_residues) {
    if (static_cast<int>(map.size()) != nres) continue;
    bool unbroken = map[static_cast<size_t>(lo)] >= 0;
    for (int q = lo + 1; q <= hi && unbroken; ++q)
      unbroken = map[static_cast<size_t>(q)] == map[static_cast<size_t>(q - 1)] + 1;
    if (unbroken) return true;
  }
  return false;
}

// The atoms C(r), O(r), N(r+1) of the peptide plane between residues r and
// r+1 (0-based) and the C-alpha atoms on either side; false where there is
// none.
bool job::peptide_plane(int r, std::array<int, 5>& a) const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  if (r < 0 || r + 1 >= nres || kor_sequence_chain_for_res(seq, r) != kor_sequence_chain_for_res(seq, r + 1))
    return false;
  a = {kor_residue_find_atom(cd, seq, r, "C"), kor_residue_find_atom(cd, seq, r, "O"),
       kor_residue_find_atom(cd, seq, r + 1, "N"), kor_residue_find_atom(cd, seq, r, "CA"),
       kor_residue_find_atom(cd, seq, r + 1, "CA")};
  return std::all_of(a.begin(), a.end(), [](int x) { return x > 0; });
}

// Turns the peptide plane of peptide_plane by 180 degrees about the line
// between its C-alpha atoms: phi and psi of the two residues it joins
// change, no other atom moves.
void job::flip_peptide(const std::array<int, 5>& a) {
  const auto c0 = atom_xyz(mdl, a[3]), c1 = atom_xyz(mdl, a[4]);
  const float axis[3] = {c1[0] - c0[0], c1[1] - c0[1], c1[2] - c0[2]};
  rotate_about(mdl, a.data(), 3, c0, axis, 180.0f);
}

// The starting coordinates of a residue that every template gives only as
// a glycine in a conformation the residue cannot take (glycine_only_residues):
// copied, they put it where the phi/psi restraints of its own type have
// only their rare mode at positive phi, which the optimization does not
// leave. The peptide plane before it, after it or both are flipped (of
// those that leave the residue in an allowed region, one at negative phi
// first, then the one with the fewest outliers among it and its
// neighbours, then the first in that order), and its side chain is built
// again on the main chain that results; where no flip does so, the
// coordinates stay as copied. The N and O atoms of those
// planes take no template distances (make_restraints), so nothing pulls
// the planes back.
void job::flip_glycine_only_starts(int k) {
  const std::vector<int> rs = glycine_only_residues();
  std::string flipped;
  for (int r : rs) {
    if (phi_psi_allowed(r)) continue;
    std::array<int, 5> planes[2]{};
    const bool has[2] = {peptide_plane(r - 1, planes[0]), peptide_plane(r, planes[1])};
    auto apply = [&](int which) {
      for (int i = 0; i < 2; ++i)
        if (which & (1 << i)) flip_peptide(planes[i]);
    };
    int best = 0, best_left = 0;
    bool best_negative = false;
    for (int which = 1; which <= 3; ++which) {
      if (((which & 1) && !has[0]) || ((which & 2) && !has[1])) continue;
      apply(which);
      const int left = outliers_around(r);
      const bool negative = dihedral(kPhiDihedral, r) < 0.0f;
      if (phi_psi_allowed(r) &&
          (best == 0 || (negative && !best_negative) || (negative == best_negative && left < best_left))) {
        best = which;
        best_left = left;
        best_negative = negative;
      }
      apply(which);  // a second turn by 180 degrees puts the plane back
    }
    if (best == 0) continue;
    apply(best);
    // The side chain built again on the moved N (C-alpha, C and the main
    // chain's O stay).
    std::vector<int> side = classify_atoms(mdl, residue_atoms(r)).sidechain;
    if (!side.empty()) {
      kor_selection_unbuild(mdl, side.data(), static_cast<int>(side.size()));
      int ierr = 0;
      kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
      check(ierr, "building the side chain of residue " + residue_label(r) + " again");
    }
    flipped += (flipped.empty() ? "" : ", ") + residue_label(r);
  }
  if (!flipped.empty())
    progress("model %d: residues %s, which the templates give only as glycines, start with a peptide plane beside "
             "each flipped", k, flipped.c_str());
}

// The check of a finished model's main-chain conformations: a residue
// outside the allowed regions of its type (one whose template residue is a
// glycine or a cis proline, beside a gap, in a loop) sits in a minimum that
// its neighbours' coordinates hold it in, which the minimization cannot
// leave. A peptide flip turns the plane of the peptide before it (C and O
// of the residue before, its N) or after it (its C and O, the N of the
// next) by 180 degrees about the line between the C-alpha atoms on either
// side of the plane: that changes phi and psi of the two residues the
// plane joins and leaves every other atom in place. Each of the flips
// before, after and both is minimized with the residues around it
// (repair_region with kFlipShell): first without the template distances
// and the phi/psi restraints, which would pull the plane straight back,
// then with every restraint. The flip kept is one after which the residue
// is allowed, fewer of it and its neighbours are outliers than before, no
// peptide is twisted or cis and no C-alpha inverted that was not before,
// and the objective of those residues is no more than kFlipMargin above
// its minimum before the flip (kLooseFlipMargin beside a gap, in a loop,
// at a glycine-only residue or after a copied cis bond made trans, where
// the templates' restraints describe another chain path; among such flips
// the fewest outliers among the residue and its neighbours, then the
// lowest objective); else the model stays as it was. So the model's own
// restraints decide: a flip that they hold against is undone. A flip that
// leaves a main-chain bond stretched (stretched_bonds) is not kept either.
// Where no flip is kept, the minimization before the flips stays only where
// it leaves no more faults (geometry_faults, stretched bonds) in the
// residues of the region than there were.
// A residue whose flips mended nothing before, nothing about it moved since
// (failed_unmoved), is not tried again. With only (a flag per residue,
// 0-based), only the residues flagged are tried.
void job::flip_outlier_peptides(int k, const std::vector<char>* only) {
  const std::vector<int> outliers = main_chain_outliers();
  if (outliers.empty()) return;
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<int> glycine_only = glycine_only_residues();
  // The faults of the model (the minimization after a flip moves more than
  // the residues beside it), a residue's own atoms too near each other as
  // well: a flip that folds the N-CA-C angle of a loop's covered end leaves
  // a fault that the repair cannot mend.
  // Only the region's atoms move: the faults of the residues they belong to
  // are those whose count can change.
  std::vector<char> touched;
  auto model_faults = [&] {
    return static_cast<int>(geometry_faults(&touched).size() + stretched_bonds(&touched).size());
  };
  const std::string minimizing = "model " + std::to_string(k) + ": minimizing after a peptide flip";
  auto minimize = [&](const std::vector<int>& region, int cap = kFinalIterations) {
    return minimize_atoms(region, cap, minimizing);
  };
  for (int r : outliers) {
    if (only && !(*only)[static_cast<size_t>(r)]) continue;
    if (phi_psi_allowed(r)) continue;  // mended by the flip of a neighbour
    if (failed_unmoved(r, kFlipRepair, own)) {
      progress("model %d: residue %s outside the allowed phi/psi regions, left as it is: no peptide flip mended it "
               "and nothing about it has moved since", k, residue_label(r).c_str());
      continue;
    }
    std::array<int, 5> before{}, after{};
    const bool has[2] = {peptide_plane(r - 1, before), peptide_plane(r, after)};
    if (!has[0] && !has[1]) continue;
    std::vector<int> moved;
    for (int q = r - 1; q <= r + 1; ++q)
      if (q >= 0 && q < nres && kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, r))
        moved.push_back(q);
    const std::vector<int> region = repair_region(moved, own, kFlipShell);
    const std::string picking = "model " + std::to_string(k) + ": picking the restraints around a peptide flip";
    pick_restraints(region, true, picking);
    touched = residues_touched(region, own);
    const int faults_before = model_faults();
    const bool loose = !covered_without_gap(r) || std::binary_search(glycine_only.begin(), glycine_only.end(), r) ||
                       std::binary_search(untwisted.begin(), untwisted.end(), r);
    const float margin = loose ? kLooseFlipMargin : kFlipMargin;
    const std::vector<std::array<float, 3>> unminimized = save_xyz(mdl, region);
    const float value_before = minimize(region);
    const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
    // Where no flip is kept, the region stays minimized only if that adds
    // no fault there.
    const bool minimization_faults = model_faults() > faults_before;
    // The flips: 1 the plane before, 2 the plane after, 3 both; each
    // minimized from the same start, the best kept.
    const int near_before = outliers_around(r);
    int best = 0, best_left = near_before;
    float best_value = value_before;
    std::vector<std::array<float, 3>> best_xyz;
    // The relaxed stage of every flip first, each from the same start (one
    // picking of its restraints for the three), then the full minimizations
    // from where they left the region. A flip whose relaxed stage leaves the
    // residue outside the allowed regions is deferred: its full
    // minimization is run only when none of the others mends it.
    bool deferred[4] = {false, false, false, false};
    std::vector<std::array<float, 3>> relaxed_xyz[4];
    pick_relaxed_restraints(region, picking);
    for (int which = 1; which <= 3; ++which) {
      if (((which & 1) && !has[0]) || ((which & 2) && !has[1])) continue;
      restore_xyz(mdl, region, start);
      if (which & 1) flip_peptide(before);
      if (which & 2) flip_peptide(after);
      minimize_atoms(region, kFlipRelaxEvaluations, minimizing);
      relaxed_xyz[which] = save_xyz(mdl, region);
      deferred[which] = !phi_psi_allowed(r);
    }
    pick_every_restraint(region, picking);
    for (int pass = 0; pass < 2 && best == 0; ++pass)
      for (int which = 1; which <= 3; ++which) {
        if (relaxed_xyz[which].empty() || deferred[which] != (pass == 1)) continue;
        restore_xyz(mdl, region, relaxed_xyz[which]);
        const float value = minimize_atoms(region, kFinalIterations, minimizing);
        const int left = outliers_around(r);
        if (!phi_psi_allowed(r) || left >= near_before || model_faults() > faults_before ||
            value > value_before + margin)
          continue;
        if (best == 0 || left < best_left || (left == best_left && value < best_value)) {
          best = which;
          best_left = left;
          best_value = value;
          best_xyz = save_xyz(mdl, region);
        }
      }
    restore_xyz(mdl, region, best != 0 ? best_xyz : minimization_faults ? unminimized : start);
    const std::string what = "residue " + residue_label(r) + " outside the allowed phi/psi regions";
    char buf[240];
    if (best == 0) {
      progress("model %d: %s, no peptide flip mends it%s", k, what.c_str(),
               minimization_faults ? " (the minimization before the flips undone: it added faults around it)" : "");
      note_failed(r, kFlipRepair, own);
      continue;
    }
    std::snprintf(buf, sizeof buf, "%s, mended by flipping the peptide %s it (objective around it %.2f -> %.2f)",
                  what.c_str(), best == 1 ? "before" : best == 2 ? "after" : "before and after",
                  static_cast<double>(value_before), static_cast<double>(best_value));
    progress("model %d: %s", k, buf);
  }
  // The energy report takes every restraint again.
  pick_restraints(atoms, false, "picking every restraint");
}

// Residues that no template covers, a loop between covered residues or a
// chain end, are where the optimization took the coordinates built for
// them: one of many conformations that their restraints (stereochemistry,
// statistical dihedrals, the overlap term, the bounds of
// make_termini_restraints) hold about as well. Each such segment is tried
// in kSegmentVariants other places: turned as a rigid body by a random
// angle about the line through the C-alpha atoms of the covered residues
// on either side (a loop: every bond stays as it was, only the angles at
// those two C-alpha atoms change) or about a random line through the
// C-alpha of the covered residue beside it (a chain end), then minimized
// with the residues around it
// (repair_region of every variant's place, with kFlipShell for a loop of
// kShortLoop residues, so that each is minimized on the same atoms and
// restraints): each variant for kSegmentTrialEvaluations,
// then the lowest of them on to convergence. That one is kept when its
// objective there is below the objective of the segment where it was, and
// it adds neither a fault of geometry_faults nor a residue outside the
// allowed phi/psi regions; else the segment stays where it was. With
// --fast, a segment whose region holds most of the model and whose
// minimization where it is reaches its cap is not turned.
void job::sample_uncovered_segments(int k) {
  const std::vector<uncovered_segment> segments = uncovered_segments();
  if (segments.empty()) return;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::string what = "model " + std::to_string(k) + ": minimizing a segment that no template covers";
  auto outliers = [&](const uncovered_segment& s) {
    int n = 0;
    for (int q = s.first - 1; q <= s.last + 1; ++q) n += !phi_psi_allowed(q);
    return n;
  };
  int moved = 0;
  for (const uncovered_segment& s : segments) {
    // The atoms turned: the segment's, and those of the peptide planes that
    // join it to the covered residues.
    std::vector<int> turned;
    const int pivot0 = s.before >= 0 ? kor_residue_find_atom(cd, seq, s.before, "CA") : 0;
    const int pivot1 = s.after >= 0 ? kor_residue_find_atom(cd, seq, s.after, "CA") : 0;
    if (s.before >= 0)
      for (const char* name : {"C", "O"})
        if (const int a = kor_residue_find_atom(cd, seq, s.before, name); a > 0) turned.push_back(a);
    for (int r = s.first; r <= s.last; ++r)
      turned.insert(turned.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
    if (s.after >= 0)
      if (const int a = kor_residue_find_atom(cd, seq, s.after, "N"); a > 0) turned.push_back(a);
    if ((pivot0 <= 0 && pivot1 <= 0) || turned.empty()) continue;
    // The moves: an axis and an angle each, drawn from the model's seed.
    struct move {
      std::array<float, 3> origin;
      float axis[3], degrees;
    };
    std::vector<move> moves;
    for (int v = 0; v < kSegmentVariants; ++v) {
      move m{};
      if (pivot0 > 0 && pivot1 > 0) {
        m.origin = atom_xyz(mdl, pivot0);
        const auto x1 = atom_xyz(mdl, pivot1);
        for (int i = 0; i < 3; ++i) m.axis[i] = x1[i] - m.origin[i];
      } else {
        m.origin = atom_xyz(mdl, pivot0 > 0 ? pivot0 : pivot1);
        // A direction uniform on the sphere.
        const float z = 2.0f * kor_random_number(libs) - 1.0f;
        const float phi = 2.0f * static_cast<float>(M_PI) * kor_random_number(libs);
        const float rho = std::sqrt(std::max(0.0f, 1.0f - z * z));
        m.axis[0] = rho * std::cos(phi);
        m.axis[1] = rho * std::sin(phi);
        m.axis[2] = z;
      }
      const float size = kSegmentTurnMin + (kSegmentTurnMax - kSegmentTurnMin) * kor_random_number(libs);
      m.degrees = kor_random_number(libs) < 0.5f ? -size : size;
      moves.push_back(m);
    }
    std::vector<int> rs;
    for (int r = s.from(); r <= s.to(); ++r) rs.push_back(r);
    const std::vector<std::array<float, 3>> turned_start = save_xyz(mdl, turned);
    const bool short_loop = s.before >= 0 && s.after >= 0 && s.last - s.first + 1 <= kShortLoop;
    const float shell = short_loop ? kFlipShell : kRepairShell;
    std::vector<int> region = repair_region(rs, own, shell);
    for (const move& m : moves) {
      rotate_about(mdl, turned.data(), static_cast<int>(turned.size()), m.origin, m.axis, m.degrees);
      const std::vector<int> more = repair_region(rs, own, shell);
      restore_xyz(mdl, turned, turned_start);
      std::vector<int> both;
      std::set_union(region.begin(), region.end(), more.begin(), more.end(), std::back_inserter(both));
      region.swap(both);
    }
    pick_restraints(region, true, "model " + std::to_string(k) + ": picking the restraints of a segment");
    const size_t faults_before = geometry_faults().size();
    const int outliers_before = outliers(s);
    int status = KOR_OPTIMIZER_CONVERGED;
    const float value_before = minimize_atoms(region, kFinalIterations, what, &status);
    // With --fast the final minimization ended early: where the region holds
    // most of the model and its minimization here ran to the cap, that was
    // the rest of the final minimization, and each variant would need
    // another as long.
    if (opt.fast && status == KOR_OPTIMIZER_AT_LIMIT && 2 * region.size() > atoms.size()) {
      progress("model %d: residues %s-%s, which no template covers, not tried elsewhere: their minimization where "
               "they are, over %zu of the %zu atoms, ran to its limit", k, residue_label(s.first).c_str(),
               residue_label(s.last).c_str(), region.size(), atoms.size());
      continue;
    }
    const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
    float best_value = value_before;
    std::vector<std::array<float, 3>> best_xyz;
    // The first stage of every variant; the lowest goes on from where it
    // ended.
    float lowest = 0.0f;
    std::vector<std::array<float, 3>> lowest_xyz;
    for (const move& m : moves) {
      restore_xyz(mdl, region, start);
      rotate_about(mdl, turned.data(), static_cast<int>(turned.size()), m.origin, m.axis, m.degrees);
      const float value = minimize_atoms(region, kSegmentTrialEvaluations, what);
      if (lowest_xyz.empty() || value < lowest) {
        lowest = value;
        lowest_xyz = save_xyz(mdl, region);
      }
    }
    if (!lowest_xyz.empty()) {
      restore_xyz(mdl, region, lowest_xyz);
      const float value = minimize_atoms(region, kFinalIterations, what);
      if (value < best_value && geometry_faults().size() <= faults_before && outliers(s) <= outliers_before) {
        best_value = value;
        best_xyz = save_xyz(mdl, region);
      }
    }
    restore_xyz(mdl, region, best_xyz.empty() ? start : best_xyz);
    if (!best_xyz.empty()) {
      ++moved;
      progress("model %d: residues %s-%s, which no template covers, moved (objective around them %.2f -> %.2f)", k,
               residue_label(s.first).c_str(), residue_label(s.last).c_str(), static_cast<double>(value_before),
               static_cast<double>(best_value));
    }
  }
  progress("model %d: %d of %zu segments that no template covers moved", k, moved, segments.size());
  // The energy report takes every restraint again.
  pick_restraints(atoms, false, "picking every restraint");
}

}  // namespace protocol
