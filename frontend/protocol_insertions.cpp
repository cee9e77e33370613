// Insertions whose ends a template places too close for a loop: their
// start on a circle out of the model, and a model tangled about one mended
// with the ends taken out of the templates' columns.
#include "protocol_tools.h"

namespace protocol {

namespace {

// The places of n points kCaReach apart on a circle from a to b (both
// excluded), the circle's centre offset from the middle of a and b by c
// along the unit vector out (across a-b): the offset at which the n + 1
// chords from a to b are kCaReach long, the arc going round on the side of
// out. Empty when a and b are too far apart for n points between.
std::vector<vec3> points_on_arc(const vec3& a, const vec3& b, const vec3& out, int n) {
  const vec3 ab = b - a;
  const double d = std::sqrt(dot(ab, ab));
  const double half = 0.5 * d, steps = n + 1.0;
  if (d >= kCaReach * steps || d < 1e-6) return {};
  const double two_pi = 8.0 * std::atan(1.0);
  // The chord of one step at centre offset c grows with c.
  auto chord = [&](double c) {
    const double radius = std::hypot(c, half), arc = two_pi - 2.0 * std::atan2(half, c);
    return 2.0 * radius * std::sin(0.5 * arc / steps);
  };
  double lo = -1000.0, hi = 1000.0;
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    (chord(mid) < kCaReach ? lo : hi) = mid;
  }
  const double c = 0.5 * (lo + hi), radius = std::hypot(c, half), arc = two_pi - 2.0 * std::atan2(half, c);
  const vec3 centre = 0.5 * (a + b) + c * out;
  // From the centre, a lies at angle 0 and the circle turns towards out
  // (ub) from there.
  const vec3 ua = unit(a - centre), ub = unit_across(out, ua);
  std::vector<vec3> p;
  for (int i = 1; i <= n; ++i) {
    const double t = arc * i / steps;
    p.push_back(centre + radius * std::cos(t) * ua + radius * std::sin(t) * ub);
  }
  return p;
}

}  // namespace

// The loops between covered residues at an insertion whose ends a template
// places too close for a loop: those beside or between the ends of a
// tight_insertions site, and those that hold an end untangle_insertions
// took out.
std::vector<job::uncovered_segment> job::tight_segments() const {
  std::vector<uncovered_segment> out;
  if (tight_insertions.empty() && untangled_ends.empty()) return out;
  for (const uncovered_segment& s : uncovered_segments()) {
    if (s.before < 0 || s.after < 0) continue;
    const bool tight = std::any_of(tight_insertions.begin(), tight_insertions.end(), [&](const tight_insertion& site) {
      return s.before <= site.last && s.after >= site.first;
    });
    const bool untangled = std::any_of(untangled_ends.begin(), untangled_ends.end(),
                                       [&](int r) { return r >= s.first && r <= s.last; });
    if (tight || untangled) out.push_back(s);
  }
  return out;
}

// The residues of such a loop run, as built from internal coordinates, from
// the covered residue before them wherever their dihedrals take them, most
// often into the model's core, with the bond to the covered residue after
// them stretched many A; the variable-target optimization closing that bond
// pulls the chain through the core and round that residue, which it leaves
// inverted or twisted as often as not. They are placed instead on a circle
// through the C-alpha atoms of the two covered residues (points_on_arc),
// out where few of the other atoms are: each residue as built,
// turned and moved so that its C-alpha lies on the circle and its N-C axis
// along it. No random number is drawn. A loop of kCompactStart or more
// residues starts compact instead (laid_compact, lay_long_segments), but
// two insertions and the covered residues between them.
void job::shape_insertions() {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  auto ca_of = [&](int r) { return kor_residue_find_atom(cd, seq, r, "CA"); };
  for (const uncovered_segment& s : tight_segments()) {
    // A long one starts compact instead (lay_long_segments): on a circle it
    // would reach a hundred A out.
    if (laid_compact(s)) continue;
    const int a_atom = ca_of(s.before), b_atom = ca_of(s.after);
    if (a_atom <= 0 || b_atom <= 0) continue;
    std::vector<std::vector<int>> own;
    std::vector<int> moved;
    for (int r = s.first; r <= s.last; ++r) {
      own.push_back(residue_atoms(r));
      moved.insert(moved.end(), own.back().begin(), own.back().end());
    }
    std::sort(moved.begin(), moved.end());
    std::vector<vec3> others;
    for (int a : atoms)
      if (!std::binary_search(moved.begin(), moved.end(), a)) others.push_back(to_vec(atom_xyz(mdl, a)));
    const vec3 a = to_vec(atom_xyz(mdl, a_atom)), b = to_vec(atom_xyz(mdl, b_atom));
    const vec3 axis = unit(b - a), middle = 0.5 * (a + b);
    // Out of the model: away from the centre of the atoms near the ends.
    vec3 centre{0.0, 0.0, 0.0};
    int near = 0;
    for (const vec3& x : others)
      if (dot(x - middle, x - middle) < kRepairShell * kRepairShell) {
        centre = centre + x;
        ++near;
      }
    vec3 out = near > 0 ? unit_across(middle - (1.0 / near) * centre, axis) : vec3{0.0, 0.0, 0.0};
    if (dot(out, out) == 0.0) out = unit_across(std::fabs(axis[0]) < 0.9 ? vec3{1.0, 0.0, 0.0} : vec3{0.0, 1.0, 0.0},
                                                axis);
    const int n = s.last - s.first + 1;
    // The directions within kInsertionSlack clashes of the fewest; of them
    // the one whose first and last points lie nearest the C atom of the
    // covered residue before and the N atom of the one after, which the
    // loop's first and last peptide bonds join (else those peptides start
    // turned over).
    std::vector<std::pair<long, std::vector<vec3>>> arcs;
    long fewest = std::numeric_limits<long>::max();
    const double two_pi = 8.0 * std::atan(1.0);
    for (int turn = 0; turn < kInsertionTurns; ++turn) {
      const double t = two_pi * turn / kInsertionTurns;
      const vec3 dir = std::cos(t) * out + std::sin(t) * cross(axis, out);
      std::vector<vec3> p = points_on_arc(a, b, dir, n);
      if (p.empty()) break;
      long clashes = 0;
      for (const vec3& q : p)
        for (const vec3& x : others) clashes += dot(x - q, x - q) < kInsertionClash * kInsertionClash;
      fewest = std::min(fewest, clashes);
      arcs.emplace_back(clashes, std::move(p));
    }
    const int c_atom = kor_residue_find_atom(cd, seq, s.before, "C");
    const int n_atom = kor_residue_find_atom(cd, seq, s.after, "N");
    if (arcs.empty() || c_atom <= 0 || n_atom <= 0) continue;
    const vec3 xc = to_vec(atom_xyz(mdl, c_atom)), xn = to_vec(atom_xyz(mdl, n_atom));
    const std::vector<vec3>* best = nullptr;
    double nearest = std::numeric_limits<double>::max();
    for (const auto& [clashes, p] : arcs) {
      if (clashes > fewest + kInsertionSlack) continue;
      const vec3 u = xc - p.front(), v = xn - p.back();
      const double apart = std::sqrt(dot(u, u)) + std::sqrt(dot(v, v));
      if (apart < nearest) {
        nearest = apart;
        best = &p;
      }
    }
    std::vector<vec3> trace = {a};
    trace.insert(trace.end(), best->begin(), best->end());
    trace.push_back(b);
    place_on_trace(s.first, trace);
  }
}

// The residues from first on moved onto trace, each as built: turned and
// moved so that its C-alpha lies on trace[i + 1] (the residue first + i)
// and its N-C axis along the line from trace[i] to trace[i + 2], its C-alpha
// standing out to the side the trace turns away from there (trace holds a
// point before the first residue and one after the last). A residue
// without its main-chain atoms, or where the trace runs straight, stays.
void job::place_on_trace(int first, const std::vector<vec3>& trace) {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int n = static_cast<int>(trace.size()) - 2;
  for (int i = 0; i < n; ++i) {
    const int r = first + i;
    const int na = kor_residue_find_atom(cd, seq, r, "N"), ca = kor_residue_find_atom(cd, seq, r, "CA"),
              c = kor_residue_find_atom(cd, seq, r, "C");
    if (na <= 0 || ca <= 0 || c <= 0) continue;
    const vec3 xn = to_vec(atom_xyz(mdl, na)), xa = to_vec(atom_xyz(mdl, ca)), xc = to_vec(atom_xyz(mdl, c));
    const vec3 f1 = unit(xc - xn), f2 = unit_across(xa - 0.5 * (xn + xc), f1), f3 = cross(f1, f2);
    const vec3& prev = trace[static_cast<size_t>(i)];
    const vec3& here = trace[static_cast<size_t>(i + 1)];
    const vec3& next = trace[static_cast<size_t>(i + 2)];
    const vec3 e1 = unit(next - prev), e2 = unit_across(here - 0.5 * (prev + next), e1), e3 = cross(e1, e2);
    if (dot(f2, f2) == 0.0 || dot(e2, e2) == 0.0) continue;
    const std::vector<int> sel = residue_atoms(r);
    std::vector<std::array<float, 3>> placed;
    for (int atom : sel) {
      const vec3 v = to_vec(atom_xyz(mdl, atom)) - xa;
      const vec3 w = here + dot(v, f1) * e1 + dot(v, f2) * e2 + dot(v, f3) * e3;
      placed.push_back({static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])});
    }
    restore_xyz(mdl, sel, placed);
  }
}

// Builds residues rs (0-based) again from internal coordinates.
void job::rebuild_residues(const std::vector<int>& rs) {
  std::vector<int> own;
  for (int r : rs) {
    const std::vector<int> a = residue_atoms(r);
    own.insert(own.end(), a.begin(), a.end());
  }
  if (own.empty()) return;
  kor_selection_unbuild(mdl, own.data(), static_cast<int>(own.size()));
  int ierr = 0;
  kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
  check(ierr, "building residue " + std::to_string(rs.front() + 1) + " again from internal coordinates");
}

// Coordinates copied from a template's cis bond onto a bond that is to be
// trans: the residue after it is built again, trans. Only a bond whose two
// residues a template gives as two of its own in a row is copied as a
// whole; beside a residue built from internal coordinates (in a gap, as
// often as not far from the template's place) or beside a residue just
// built again here its omega angle says nothing, and building the residue
// after it again would pull a copied residue away from its template.
void job::untwist_copied_peptides() {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  untwisted.clear();
  auto copied = [&](int r) {
    const size_t q = static_cast<size_t>(r);
    return std::any_of(template_residues.begin(), template_residues.end(), [&](const std::vector<int>& at) {
      return q + 1 < at.size() && at[q] >= 0 && at[q + 1] == at[q] + 1;
    });
  };
  for (const peptide& p : peptides) {
    if (p.next_proline || p.template_cis || !copied(p.r)) continue;
    if (!untwisted.empty() && untwisted.back() == p.r) continue;
    int ierr = 0;
    const float w = kor_coordinates_dihedral_get(cd, seq, libs, kOmegaDihedral, p.r, &ierr);
    if (ierr == 0 && w > -900.0f && std::fabs(w) < 90.0f) {
      progress("residue %s built again: the template's cis peptide bond before it was copied onto a bond that is to "
               "be trans", residue_label(p.r + 1).c_str());
      rebuild_residues({p.r + 1});
      untwisted.push_back(p.r + 1);
    }
  }
}

// A model tangled about an insertion whose ends a template places nearer
// than a loop's ends come (tight_insertions): a fault within a site's span
// (first..last: its marked ends and the residues between them, so the one
// end alone where only one is marked), or an N-CA-C angle there folded so
// far that its N and C lie nearer than kFoldedEnd, after the variable-target
// optimization or the final minimization. The ends of every such insertion, whose
// template distances hold them where a loop cannot leave and come back, are
// then taken out of their template's columns and the restraints derived
// again from the coordinates the model starts from, for this model only
// (each model has a process of its own), as they would be had they been out
// from the start; the model keeps its coordinates. Whether they were: the
// model is then mended (once) at those insertions, after the optimization
// by refolding them (refold_insertions), after the final minimization where
// they are (mend_insertions); where that leaves a fault there, it is built
// again whole from its seed (after mend_insertions with --fast it goes on
// as it is, the fault left to the repair of the finished model, which
// rebuilds the segment there: building it again whole would repeat the
// variable-target optimization and the final minimization, which made
// such a run slower than the default one). A model without such a fault
// keeps every template residue, so that it is the model the template gives
// as it is.
bool job::untangle_insertions(int k) {
  if (tight_insertions.empty()) return false;
  const std::vector<geometry_fault> faults = geometry_faults();
  bool tangled = false;
  for (const tight_insertion& site : tight_insertions) {
    const auto f = std::find_if(faults.begin(), faults.end(),
                                [&](const geometry_fault& g) { return g.r >= site.first && g.r <= site.last; });
    if (f == faults.end()) continue;
    progress("model %d: %s, at the insertion %s-%s whose ends template %s places too close for a loop", k,
             f->what.c_str(), residue_label(site.first).c_str(), residue_label(site.last).c_str(),
             templates[site.t].c_str());
    tangled = true;
  }
  if (!tangled) return false;
  // The ends of every such insertion go: the strain of one shifts onto the
  // next where only its own are taken out.
  std::vector<std::vector<char>> out = columns_taken_out;
  for (const tight_insertion& site : tight_insertions) {
    std::string ends;
    for (int r : site.ends) {
      ends += (ends.empty() ? "" : ", ") + residue_label(r);
      out[site.t][static_cast<size_t>(r)] = 1;
    }
    progress("model %d: target residue%s %s taken out of the columns of template %s: the template places the ends of "
             "the insertion beside them too close for a loop", k,
             site.ends.size() > 1 ? "s" : "", ends.c_str(), templates[site.t].c_str());
  }
  untangled_ends.clear();
  for (const tight_insertion& site : tight_insertions)
    untangled_ends.insert(untangled_ends.end(), site.ends.begin(), site.ends.end());
  tight_insertions.clear();
  keep_run_restraints();
  derive_restraints(out);
  return true;
}

// The segments that no template covers that hold an end untangle_insertions
// took out.
std::vector<job::uncovered_segment> job::untangled_segments() const {
  std::vector<uncovered_segment> out;
  for (const uncovered_segment& s : uncovered_segments())
    if (std::any_of(untangled_ends.begin(), untangled_ends.end(), [&](int r) { return r >= s.first && r <= s.last; }))
      out.push_back(s);
  return out;
}

// The insertions whose ends untangle_insertions took out after the final
// minimization, mended where the model has them: the template distances of
// those ends held them as near each other as the template's two residues in
// a row, nearer than the loop between can leave and come back to with sound
// N-CA-C angles (its peptide planes and their overlaps bend the angle at an
// end instead). Each such segment with a fault in it or at the covered
// residues on either side has its ends built again from internal
// coordinates; the segment and those residues are minimized first without
// the template distances, then with every residue within kRepairShell of
// them on every restraint on their atoms (relax_and_minimize), of the
// restraints derived again without those ends' distances, the rest of the
// model held where the final minimization left it (the other insertions
// too, where their ends stay sound). Whether that left no fault in those
// residues and none more elsewhere (else the model is put back as it was,
// to be built again whole, or with --fast to go on from there).
bool job::mend_insertions(int k) {
  std::vector<geometry_fault> faults = geometry_faults();
  std::vector<int> rs, ends;
  for (const uncovered_segment& s : untangled_segments()) {
    const int from = s.from(), to = s.to();
    if (std::none_of(faults.begin(), faults.end(), [&](const geometry_fault& f) { return f.r >= from && f.r <= to; }))
      continue;
    for (int r = from; r <= to; ++r) rs.push_back(r);
    std::copy_if(untangled_ends.begin(), untangled_ends.end(), std::back_inserter(ends),
                 [&](int r) { return r >= s.first && r <= s.last; });
  }
  if (rs.empty()) return false;
  rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
  auto inside = [&](const geometry_fault& f) { return std::binary_search(rs.begin(), rs.end(), f.r); };
  const long outside = std::count_if(faults.begin(), faults.end(), [&](const geometry_fault& f) { return !inside(f); });
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<int> region = repair_region(rs, own, kRepairShell);
  const std::vector<std::array<float, 3>> start = save_xyz(mdl, region);
  const std::string model = "model " + std::to_string(k);
  progress("%s: the ends of the insertions built again and minimized with the %zu atoms around them, the rest held",
           model.c_str(), region.size());
  const std::vector<int> moved = atoms_in(rs, own);
  rebuild_residues(ends);
  relax_and_minimize(moved, region, model + ": picking the restraints around the insertions",
                     model + ": minimizing around the insertions", kFlipRelaxEvaluations);
  pick_restraints(atoms, false, "picking every restraint");
  faults = geometry_faults();
  const auto left = std::find_if(faults.begin(), faults.end(), inside);
  if (left == faults.end() && static_cast<long>(faults.size()) <= outside) return true;
  progress("%s: %s left; %s", model.c_str(), left != faults.end() ? left->what.c_str() : "a fault elsewhere",
           opt.fast ? "the model goes on as it was, its faults left to the repair of the finished model"
                    : "the whole model built again from its seed");
  restore_xyz(mdl, region, start);
  return false;
}

// The insertions whose ends untangle_insertions took out, in a model that
// the variable-target optimization left tangled there: each such segment
// (now with its ends) built again from internal coordinates, placed on a
// circle between the covered residues beside it (shape_insertions), moved
// at random (the model's generator) and optimized by the schedule with the
// residues around it (repair_region of the segment and the covered
// residues on either side), the rest of the model held where the
// optimization left it: what building the whole model again from its seed
// would do there, at the cost of those atoms alone. Whether that left no
// fault in those residues (else the model is to be built again whole).
bool job::refold_insertions(int k) {
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::vector<uncovered_segment> segments = untangled_segments();
  std::vector<int> rs = residues_beside(segments), built;
  for (const uncovered_segment& s : segments)
    for (int r = s.first; r <= s.last; ++r) built.push_back(r);
  if (rs.empty()) return false;
  rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
  std::vector<int> loose = atoms_in(built, own);
  const std::vector<int> region = repair_region(rs, own, kRepairShell);
  rebuild_residues(built);
  shape_insertions();
  lay_long_segments(k, &segments);
  std::sort(loose.begin(), loose.end());
  int ierr = 0;
  kor_randomize_xyz(mdl, libs, loose.data(), static_cast<int>(loose.size()), kRandomShift, &ierr);
  check(ierr, "model " + std::to_string(k) + ": moving the insertions built again at random");
  name_branches();
  progress("model %d: the insertions built again and optimized by the schedule with the %zu atoms around them", k,
           region.size());
  optimize_by_schedule(k, &region);
  const std::vector<geometry_fault> faults = geometry_faults();
  const bool sound = std::none_of(faults.begin(), faults.end(), [&](const geometry_fault& f) {
    return std::binary_search(rs.begin(), rs.end(), f.r);
  });
  if (!sound)
    progress("model %d: a fault is left at the insertions built again; the whole model built again from its seed", k);
  return sound;
}

// The residues from() .. to() of each segment, segment after segment.
std::vector<int> job::residues_beside(const std::vector<uncovered_segment>& segments) {
  std::vector<int> rs;
  for (const uncovered_segment& s : segments)
    for (int r = s.from(); r <= s.to(); ++r) rs.push_back(r);
  return rs;
}

// A model whose insertions had their ends taken out (untangle_insertions)
// was optimized without those ends' template distances: the loops built
// again drag the ends (and a covered island between two such insertions,
// whose residues are all ends) several A from the places the template
// gives them, where the run's restraints, on which the models are ranked,
// hold them. With the run's restraints again, the segments (those that held
// such an end), the covered residues on either side and the residues within
// kRepairShell of them are minimized on every restraint on their atoms but
// the distances between the atoms of two ends of one segment (which hold
// them nearer than a loop between them leaves and comes back), the rest
// held; a fault that makes is repaired (repair_geometry) and the peptides
// at residues outside the allowed phi/psi regions flipped
// (flip_outlier_peptides), as after the final minimization, but only where
// the minimization (and then the repair) moved something, measured both
// where it went and where it was: the rest of the model is judged as it
// was. The model keeps that where its objective is lower, with no more
// faults and no more such residues than before; else it is put back as it
// was and, of several segments, each is tried so on its own. After the
// attempts one flip pass over the residues whose flips move no atom of a
// segment (each residue whose flips failed before, nothing about it moved
// since, left as it is) gives their one try to the residues far from the
// segments whose surroundings the repair of the finished model moved after
// its own flip pass. It comes after the attempts rather than before them: those flips do not depend on which
// attempt is kept, so they are made once, on the coordinates the model
// keeps, and kept whatever the attempts decide (each attempt flipped over
// the whole model again, and an attempt undone threw them away); and the
// attempts start from the coordinates they started from without the pass.
// The residues near the segments are flipped within the attempts alone:
// the minimization before a flip, kept where no flip is, takes the ends on
// the run's restraints, those across a segment too, and outside an
// attempt's check it folded an end's N-CA-C again after an attempt undone.
void job::settle_untangled_ends(int k, const std::vector<uncovered_segment>& segments) {
  const std::vector<std::vector<int>> own = atoms_of_residues();
  const std::string model = "model " + std::to_string(k);
  auto settle = [&](const std::vector<uncovered_segment>& group) {
    std::vector<int> rs = residues_beside(group);
    std::string where;
    for (const uncovered_segment& s : group)
      where += (where.empty() ? "" : ", ") + residue_label(s.from()) + "-" + residue_label(s.to());
    std::sort(rs.begin(), rs.end());
    rs.erase(std::unique(rs.begin(), rs.end()), rs.end());
    const std::vector<int> region = repair_region(rs, own, kRepairShell);
    const float before = objective();
    // A main-chain bond stretched counts as a fault here too: the run's
    // restraints pull an end towards its template's place, and with its
    // neighbour along the chain held beyond the shell the bond between was
    // stretched (a CA-C bond 1.79 A long, the peptide bond after it 1.56 A,
    // in a model kept for its lower objective).
    auto faults_now = [&] { return geometry_faults().size() + stretched_bonds().size(); };
    const size_t geometry_before = geometry_faults().size(), faults_before = faults_now(),
                 outliers_before = main_chain_outliers().size();
    const std::vector<std::array<float, 3>> start = save_xyz(mdl, atoms);
    pick_every_restraint(region, model + ": picking the restraints around the insertions whose ends came out");
    for (const uncovered_segment& s : group)
      for (int a : untangled_ends)
        for (int b : untangled_ends) {
          if (a < s.first || b > s.last || b - a < 2) continue;
          for (int x : own[static_cast<size_t>(a)])
            for (int y : own[static_cast<size_t>(b)]) {
              const int pair[2] = {x, y};
              int ierr = 0;
              kor_restraints_unpick(mdl, pair, 2, &ierr);
              check(ierr, model + ": leaving out the distances across an insertion");
            }
        }
    minimize_atoms(region, kFinalIterations, model + ": minimizing around the insertions whose ends came out");
    pick_restraints(atoms, false, "picking every restraint");
    if (geometry_faults().size() > geometry_before) {
      const std::vector<char> near =
          residues_near(residues_moved(start, own), own, kRelaxedRepairReach, kRepairShell, &start);
      repair_geometry(k, true, &near);
    }
    const std::vector<char> near = residues_near(residues_moved(start, own), own, 1, kFlipShell, &start);
    flip_outlier_peptides(k, &near);
    const float after = objective();
    const size_t faults_after = faults_now(), outliers_after = main_chain_outliers().size();
    if (after < before && faults_after <= faults_before && outliers_after <= outliers_before) {
      progress("%s: residues %s, whose ends were taken out of the templates' columns, minimized on the run's "
               "restraints with the %zu atoms around them (objective %.2f -> %.2f)", model.c_str(), where.c_str(),
               region.size(), static_cast<double>(before), static_cast<double>(after));
      return true;
    }
    progress("%s: minimizing residues %s, whose ends were taken out of the templates' columns, on the run's "
             "restraints left %s; they keep their coordinates from before", model.c_str(), where.c_str(),
             faults_after > faults_before       ? "a fault"
             : outliers_after > outliers_before ? "more residues outside the allowed phi/psi regions"
                                                : "a higher objective");
    restore_xyz(mdl, atoms, start);
    return false;
  };
  if (segments.empty()) return;
  if (!settle(segments) && segments.size() > 1)
    for (const uncovered_segment& s : segments) settle({s});
  std::vector<char> far = residues_near(residues_beside(segments), own, 1, kFlipShell);
  for (char& f : far) f = !f;
  flip_outlier_peptides(k, &far);
}

}  // namespace protocol
