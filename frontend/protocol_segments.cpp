// Long segments that no template covers: their start, compact beside the
// covered residues, on a walk of a diamond lattice.
#include <unordered_map>
#include <unordered_set>

#include "protocol_tools.h"

namespace protocol {

namespace {

// A site of the diamond lattice: integer coordinates, all even with a sum
// divisible by 4 (the first sublattice) or those plus (1, 1, 1) (the
// second). Neighbours are sqrt(3) units apart, so that at kLatticeUnit A
// per unit a step is a C-alpha to C-alpha distance and two steps make the
// tetrahedral angle, about a C-alpha trace's.
struct site {
  int x = 0, y = 0, z = 0;
  bool operator==(const site&) const = default;
};

struct site_hash {
  size_t operator()(const site& s) const {
    return std::hash<long long>()((static_cast<long long>(s.x) * 73856093LL) ^
                                  (static_cast<long long>(s.y) * 19349663LL) ^ (static_cast<long long>(s.z) * 83492791LL));
  }
};

const double kLatticeUnit = kCaReach / std::sqrt(3.0);

// The four neighbours of a site.
std::array<site, 4> neighbours(const site& s) {
  const int d = (s.x % 2 == 0) ? 1 : -1;
  return {site{s.x + d, s.y + d, s.z + d}, site{s.x + d, s.y - d, s.z - d}, site{s.x - d, s.y + d, s.z - d},
          site{s.x - d, s.y - d, s.z + d}};
}

// Atoms in cubes of kSegmentClash, for the test of a site against them.
class atom_grid {
 public:
  explicit atom_grid(double cell) : cell_(cell) {}
  void add(const vec3& x) { cells_[key(x)].push_back(x); }
  // Whether an atom lies within d (at most the cell) of x.
  bool near(const vec3& x, double d) const {
    const site k = key(x);
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int l = -1; l <= 1; ++l) {
          const auto it = cells_.find(site{k.x + i, k.y + j, k.z + l});
          if (it == cells_.end()) continue;
          for (const vec3& y : it->second)
            if (dot(y - x, y - x) < d * d) return true;
        }
    return false;
  }

 private:
  site key(const vec3& x) const {
    return {static_cast<int>(std::floor(x[0] / cell_)), static_cast<int>(std::floor(x[1] / cell_)),
            static_cast<int>(std::floor(x[2] / cell_))};
  }
  double cell_;
  std::unordered_map<site, std::vector<vec3>, site_hash> cells_;
};

// A walk of the lattice whose origin lies at an anchor's C-alpha, its axes
// given: the sites it has taken, and those too near the other atoms.
class lattice {
 public:
  lattice(const vec3& origin, const std::array<vec3, 3>& axes, const atom_grid& others, double clash)
      : origin_(origin), axes_(axes), others_(others), clash_distance_(clash) {}
  vec3 place(const site& s) const {
    return origin_ + (kLatticeUnit * s.x) * axes_[0] + (kLatticeUnit * s.y) * axes_[1] + (kLatticeUnit * s.z) * axes_[2];
  }
  bool open(const site& s) const {
    if (taken_.count(s)) return false;
    const auto it = clash_.find(s);
    if (it != clash_.end()) return !it->second;
    const bool clash = others_.near(place(s), clash_distance_);
    clash_.emplace(s, clash);
    return !clash;
  }
  void take(const site& s) { taken_.insert(s); }
  void free(const site& s) { taken_.erase(s); }

  // A self-avoiding walk on the lattice: its sites (the first its start,
  // taken already) and, per step, the neighbours left to try there, best
  // last.
  struct walker {
    std::vector<site> path;
    std::vector<std::vector<site>> choices;
  };
  // One more step of the walk w of n steps in all, to the open neighbour
  // nearest to target(i) (the step i, from 1) that has an open neighbour of
  // its own (but for the last), backing up where none is; whether it made
  // one within the steps tried that budget has left.
  template <class Target>
  bool advance(walker& w, int n, const Target& target, long& budget) {
    const size_t want = w.path.size() + 1;
    while (w.path.size() < want) {
      if (--budget < 0) return false;
      const int i = static_cast<int>(w.path.size());
      if (static_cast<int>(w.choices.size()) < i) {
        std::vector<std::pair<double, site>> scored;
        for (const site& s : neighbours(w.path.back())) {
          if (!open(s)) continue;
          take(s);
          bool onward = i == n;
          for (const site& t : neighbours(s)) onward = onward || open(t);
          free(s);
          if (!onward) continue;
          const vec3 d = place(s) - target(i);
          scored.emplace_back(dot(d, d), s);
        }
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<site> left;
        for (const auto& [score, s] : scored) left.push_back(s);
        w.choices.push_back(std::move(left));
      }
      std::vector<site>& left = w.choices.back();
      if (left.empty()) {
        w.choices.pop_back();
        if (w.path.size() == 1) return false;
        free(w.path.back());
        w.path.pop_back();
        continue;
      }
      w.path.push_back(left.back());
      left.pop_back();
      take(w.path.back());
    }
    return true;
  }
  // Gives back the sites of w but its start.
  void give_back(const walker& w) {
    for (size_t i = 1; i < w.path.size(); ++i) free(w.path[i]);
  }

 private:
  vec3 origin_;
  std::array<vec3, 3> axes_;
  const atom_grid& others_;
  double clash_distance_;
  std::unordered_set<site, site_hash> taken_;
  mutable std::unordered_map<site, bool, site_hash> clash_;
};

// The radius (A) of a ball of k residues at the packing of a protein's
// interior.
double ball_radius(int k) {
  return std::cbrt(3.0 * kResidueVolume * k / (16.0 * std::atan(1.0)));
}

}  // namespace

// Each run of kCompactStart or more residues that no template covers
// (laid_compact; with only, of the segments only lists), built from
// internal coordinates
// as a rod hundreds of A long or, inside the chain, a rod whose far end is
// as far from the covered residue it is to join, is laid instead on a walk
// of a diamond lattice beside the covered residues: each residue as built,
// moved onto its site (place_on_trace). A walk grows from the C-alpha of
// the covered residue beside the segment, each step to the open site
// nearest to a point out of the model from there, so that the residues fill
// a ball from the covered residue out, as their bounds
// (make_termini_restraints) ask. A loop is laid as two walks on one
// lattice that step in turn, its first half from the covered residue
// before it, its second half backwards from the one after it: the point
// each step heads for lies as far along the line between the two as the
// residue's share of the loop, and the last quarter of each walk heads for
// the other's end, which it is to join. A site within kSegmentClash of an
// atom of a covered residue (or of a segment laid before) is not taken,
// but beside the segment's ends; where no walk is found, a A nearer; where
// none is found at all, the segment starts as built. The walks draw no
// random number.
// Whether lay_long_segments lays the segment: one of kCompactStart or more
// residues, but not a loop of two insertions and the covered residues
// between them that untangle_insertions took out (an end it took out lies
// more than kMostTakenOut residues from either end of the loop), which
// shape_insertions places on a circle through its ends: laid compact, the
// island between the insertions was left 5 A off its template's place.
bool job::laid_compact(const uncovered_segment& s) const {
  return s.last - s.first + 1 >= kCompactStart &&
         std::none_of(untangled_ends.begin(), untangled_ends.end(), [&](int r) {
           return r - s.first > kMostTakenOut && s.last - r > kMostTakenOut;
         });
}

void job::lay_long_segments(int k, const std::vector<uncovered_segment>* only) {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const std::vector<char> covered = covered_residues();
  if (covered.empty()) return;
  std::vector<uncovered_segment> long_ones;
  for (const uncovered_segment& s : uncovered_segments())
    if (laid_compact(s) &&
        (!only || std::any_of(only->begin(), only->end(), [&](const uncovered_segment& o) { return o.first == s.first; })))
      long_ones.push_back(s);
  if (long_ones.empty()) return;
  const std::vector<std::vector<int>> own = atoms_of_residues();
  auto ca = [&](int r) { return to_vec(atom_xyz(mdl, kor_residue_find_atom(cd, seq, r, "CA"))); };
  // The atoms a walk keeps away from: of the covered residues, and of the
  // segments laid.
  std::vector<char> solid(covered.begin(), covered.end());
  for (const uncovered_segment& s : long_ones) {
    if (kor_residue_find_atom(cd, seq, s.from(), "CA") <= 0 || kor_residue_find_atom(cd, seq, s.to(), "CA") <= 0)
      continue;
    atom_grid others(kSegmentClash);
    vec3 centre{0.0, 0.0, 0.0};
    int counted = 0;
    const vec3 a = ca(s.before >= 0 ? s.before : s.after);
    const vec3 b = ca(s.after >= 0 ? s.after : s.before);
    const vec3 middle = 0.5 * (a + b);
    for (size_t r = 0; r < own.size(); ++r) {
      if (!solid[r]) continue;
      // The residues beside the segment's ends are joined to it.
      const int q = static_cast<int>(r);
      const bool beside = std::abs(q - s.before) <= 1 || std::abs(q - s.after) <= 1;
      for (int atom : own[r]) {
        const vec3 x = to_vec(atom_xyz(mdl, atom));
        if (!beside) others.add(x);
        if (dot(x - middle, x - middle) < kSegmentOutReach * kSegmentOutReach) {
          centre = centre + x;
          ++counted;
        }
      }
    }
    // Out of the model: from the centre of the atoms about the ends.
    vec3 out = counted > 0 ? unit(middle - (1.0 / counted) * centre) : vec3{0.0, 0.0, 0.0};
    if (dot(out, out) == 0.0) out = {1.0, 0.0, 0.0};
    const vec3 across = unit_across(std::fabs(out[0]) < 0.9 ? vec3{1.0, 0.0, 0.0} : vec3{0.0, 1.0, 0.0}, out);
    const std::array<vec3, 3> axes = {out, across, cross(out, across)};
    const int n = s.last - s.first + 1;
    const bool loop = s.before >= 0 && s.after >= 0;
    // The residues of the first walk (from a: forward from the residue
    // before, backward from the one after at a chain's N-terminal end) and
    // of the second (a loop's, from b).
    const int first_part = loop ? (n + 1) / 2 : n, second_part = n - first_part;
    const double r1 = ball_radius(first_part), r2 = ball_radius(second_part);
    // The point each walk's step i heads for: out of the model from the
    // line between a and b, as far along it as the residue's share of the
    // loop (at a chain end, out from a).
    auto towards1 = [&](int i) { return a + (static_cast<double>(i) / (n + 1)) * (b - a) + (kBallOut * r1) * out; };
    auto towards2 = [&](int j) { return b + (static_cast<double>(j) / (n + 1)) * (a - b) + (kBallOut * r2) * out; };
    // The trace in chain order with a point before and after it, of walks
    // that keep clash (A) from the other atoms; empty where none is found.
    auto lay = [&](double clash) {
      std::vector<vec3> trace;
      lattice grid(a, axes, others, clash);
      grid.take(site{});
      long budget = kWalkBudget * n + 1000;
      lattice::walker w1{{site{}}, {}};
      if (!loop) {
        while (static_cast<int>(w1.path.size()) <= n)
          if (!grid.advance(w1, n, towards1, budget)) return trace;
        std::vector<vec3> points;
        for (const site& t : w1.path) points.push_back(grid.place(t));
        // The open end: one more step beyond the walk's last site.
        vec3 beyond = 2.0 * points.back() - points[points.size() - 2];
        for (const site& t : neighbours(w1.path.back()))
          if (grid.open(t)) {
            beyond = grid.place(t);
            break;
          }
        trace = std::move(points);
        trace.push_back(beyond);
        if (s.after >= 0) std::reverse(trace.begin(), trace.end());
        return trace;
      }
      // The second walk starts at an open site about a step of the chain
      // from b, of the sublattice on which a walk of n steps from the
      // origin ends (the walks are to meet), the nearest to that step first.
      const vec3 rel = b - a;
      int g[3];
      for (int i = 0; i < 3; ++i)
        g[i] = static_cast<int>(std::lround(dot(rel, axes[static_cast<size_t>(i)]) / kLatticeUnit));
      std::vector<std::pair<double, site>> starts;
      for (int x = g[0] - 4; x <= g[0] + 4; ++x)
        for (int y = g[1] - 4; y <= g[1] + 4; ++y)
          for (int z = g[2] - 4; z <= g[2] + 4; ++z) {
            const bool even = x % 2 == 0 && y % 2 == 0 && z % 2 == 0 && ((x + y + z) % 4 + 4) % 4 == 0;
            const bool odd = x % 2 != 0 && y % 2 != 0 && z % 2 != 0 && ((x + y + z - 3) % 4 + 4) % 4 == 0;
            if ((!even && !odd) || odd != (n % 2 == 1)) continue;
            const site t{x, y, z};
            const double miss = std::fabs(std::sqrt(dot(grid.place(t) - b, grid.place(t) - b)) - kCaReach);
            if (miss <= kCaReach && grid.open(t)) starts.emplace_back(miss, t);
          }
      std::stable_sort(starts.begin(), starts.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      // The two walks step in turn, so that neither closes in the other's
      // end; the last quarter of each heads for the other's end.
      const int steps1 = first_part, steps2 = second_part - 1;
      const int steer1 = steps1 - steps1 / 4, steer2 = steps2 - steps2 / 4;
      for (size_t i = 0; i < starts.size() && i < kSegmentStarts; ++i) {
        lattice::walker w2{{starts[i].second}, {}};
        grid.take(w2.path[0]);
        auto end_of = [&](const lattice::walker& w) { return grid.place(w.path.back()); };
        auto target1 = [&](int j) { return j > steer1 ? end_of(w2) : towards1(j); };
        auto target2 = [&](int j) { return j > steer2 ? end_of(w1) : towards2(j + 1); };
        bool stuck = false;
        while (!stuck && (static_cast<int>(w1.path.size()) <= steps1 || static_cast<int>(w2.path.size()) <= steps2)) {
          if (static_cast<int>(w1.path.size()) <= steps1) stuck = !grid.advance(w1, steps1, target1, budget);
          if (!stuck && static_cast<int>(w2.path.size()) <= steps2) stuck = !grid.advance(w2, steps2, target2, budget);
        }
        if (stuck) {
          grid.give_back(w1);
          grid.give_back(w2);
          grid.free(w2.path[0]);
          w1 = {{site{}}, {}};
          if (budget < 0) return trace;
          continue;
        }
        for (const site& t : w1.path) trace.push_back(grid.place(t));
        for (auto it = w2.path.rbegin(); it != w2.path.rend(); ++it) trace.push_back(grid.place(*it));
        trace.push_back(b);
        return trace;
      }
      return trace;
    };
    // Nearer to the other atoms where no walk keeps clear of them.
    std::vector<vec3> trace;
    for (double clash = kSegmentClash; clash > 1.0 && trace.empty(); clash -= 1.0) trace = lay(clash);
    if (trace.empty()) {
      progress("model %d: no compact start found for residues %s-%s, which no template covers; they start as built",
               k, residue_label(s.first).c_str(), residue_label(s.last).c_str());
      continue;
    }
    place_on_trace(s.first, trace);
    for (int r = s.first; r <= s.last; ++r) solid[static_cast<size_t>(r)] = 1;
    progress("model %d: residues %s-%s, which no template covers, start compact beside the covered residues", k,
             residue_label(s.first).c_str(), residue_label(s.last).c_str());
  }
}

}  // namespace protocol
