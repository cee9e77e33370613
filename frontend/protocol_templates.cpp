// Several templates in one frame: each superposed on the first; the
// residues of a template that diverge from the others, that another template
// matches better where it is more like the target, or that the chain cannot
// span as the template places them, taken out of its columns; the hinge
// between two parts that the templates place differently.
#include "protocol_tools.h"

namespace protocol {

namespace {

// The residues of two rows of one alignment, column by column: the pairs
// (index in row a, index in row b) of the columns where both have one.
std::vector<std::pair<int, int>> aligned_pairs(const std::string& a, const std::string& b) {
  std::vector<std::pair<int, int>> out;
  int i = 0, j = 0;
  for (size_t c = 0; c < a.size() && c < b.size(); ++c) {
    const bool ra = is_residue(a[c]), rb = is_residue(b[c]);
    if (ra && rb) out.emplace_back(i, j);
    i += ra;
    j += rb;
  }
  return out;
}

// The deviation of template t's local shape from template u's at target
// residue r (both cover it): the root-mean-square difference of the C-alpha
// distances from r to the residues within kAgreementWindow of it along the
// chain that both cover, in t and in u (-1 where there are none). at and ca
// as divergent_residues has them.
float local_deviation(const std::vector<std::vector<int>>& at,
                      const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca, size_t t, size_t u,
                      int r) {
  const int nres = static_cast<int>(at[t].size());
  auto xyz = [&](size_t v, int q) -> const std::array<float, 3>* {
    const int j = at[v][static_cast<size_t>(q)];
    return j >= 0 ? &*ca[v][static_cast<size_t>(j)] : nullptr;
  };
  double sum = 0.0;
  int count = 0;
  for (int q = std::max(0, r - kAgreementWindow); q <= std::min(nres - 1, r + kAgreementWindow); ++q) {
    const auto *a = xyz(t, q), *b = xyz(u, q);
    if (q == r || !a || !b) continue;
    const double d = distance(*xyz(t, r), *a) - distance(*xyz(u, r), *b);
    sum += d * d;
    ++count;
  }
  return count ? static_cast<float>(std::sqrt(sum / count)) : -1.0f;
}

// The residues of several templates that diverge from the others (1 in the
// result, per template and target residue). at[t][r]: template t's residue
// at target residue r (-1 none); ca[t][j]: the C-alpha atom of its residue j.
// Template t's deviation from template u at r is the root-mean-square
// difference of the C-alpha distances from r to the residues within
// kAgreementWindow of it along the chain, in t and in u; its deviation at r
// is that from the nearest other template. Distances within a template do
// not depend on how it is superposed, so a domain that one template places
// otherwise against the rest (about a hinge) does not diverge, only a segment
// whose own shape differs. Where three or more templates cover r, each
// template that deviates by more than kDivergence is taken out while at
// least two others agree within it; where no two agree, none is.
std::vector<std::vector<char>> divergent_residues(
    const std::vector<std::vector<int>>& at, const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca) {
  const size_t n = at.size();
  const int nres = n ? static_cast<int>(at[0].size()) : 0;
  std::vector<std::vector<char>> out(n, std::vector<char>(static_cast<size_t>(nres), 0));
  auto xyz = [&](size_t t, int r) -> const std::array<float, 3>* {
    const int j = at[t][static_cast<size_t>(r)];
    return j >= 0 ? &*ca[t][static_cast<size_t>(j)] : nullptr;
  };
  std::vector<size_t> present;
  std::vector<float> deviation(n);
  for (int r = 0; r < nres; ++r) {
    present.clear();
    for (size_t t = 0; t < n; ++t)
      if (xyz(t, r)) present.push_back(t);
    if (present.size() < 3) continue;
    for (size_t t : present) {
      float nearest = -1.0f;
      for (size_t u : present) {
        if (u == t) continue;
        const float rms = local_deviation(at, ca, t, u, r);
        if (rms >= 0.0f && (nearest < 0.0f || rms < nearest)) nearest = rms;
      }
      deviation[t] = nearest;
    }
    size_t agreeing = 0;
    for (size_t t : present) agreeing += deviation[t] >= 0.0f && deviation[t] <= kDivergence;
    if (agreeing < 2) continue;
    for (size_t t : present)
      if (deviation[t] > kDivergence) out[t][static_cast<size_t>(r)] = 1;
  }
  return out;
}

// The residues of several templates whose local sequence identity to the
// target falls far below the best template's there while their local shape
// differs from that template's (1 in the result, per template and target
// residue). same[t][r]: 1 where template t's residue at target residue r is
// the target's residue type, 0 where it is another, -1 where t has none; at
// and ca as divergent_residues has them. The local identity of t at r is
// the share of identical residues among those t aligns within
// kIdentityWindow of r along the target (none below kIdentityAligned of the
// window); where the template of the highest local identity there covers r,
// each template whose local identity is more than kIdentityDrop below it
// and whose shape deviates from it by more than kIdentityShape is taken out.
std::vector<std::vector<char>> dissimilar_residues(
    const std::vector<std::vector<int>>& same, const std::vector<std::vector<int>>& at,
    const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca) {
  const size_t n = same.size();
  const int nres = n ? static_cast<int>(same[0].size()) : 0;
  std::vector<std::vector<char>> out(n, std::vector<char>(static_cast<size_t>(nres), 0));
  if (n < 2) return out;
  const int least = std::max(1, static_cast<int>(kIdentityAligned * static_cast<float>(2 * kIdentityWindow + 1)));
  std::vector<float> local(n);
  for (int r = 0; r < nres; ++r) {
    float best = -1.0f;
    size_t closest = n;
    for (size_t t = 0; t < n; ++t) {
      local[t] = -1.0f;
      if (same[t][static_cast<size_t>(r)] < 0) continue;
      int aligned = 0, identical = 0;
      for (int q = std::max(0, r - kIdentityWindow); q <= std::min(nres - 1, r + kIdentityWindow); ++q) {
        const int v = same[t][static_cast<size_t>(q)];
        aligned += v >= 0;
        identical += v > 0;
      }
      if (aligned < least) continue;
      local[t] = static_cast<float>(identical) / static_cast<float>(aligned);
      if (local[t] > best) {
        best = local[t];
        closest = t;
      }
    }
    if (closest == n || at[closest][static_cast<size_t>(r)] < 0) continue;
    for (size_t t = 0; t < n; ++t) {
      if (local[t] < 0.0f || local[t] >= best - kIdentityDrop || at[t][static_cast<size_t>(r)] < 0) continue;
      if (local_deviation(at, ca, t, closest, r) > kIdentityShape) out[t][static_cast<size_t>(r)] = 1;
    }
  }
  return out;
}

// The residues of each template that the target's chain cannot place as
// the template does: where the template's C-alpha atoms of two target
// residues with none covered between them (a deletion in the target, or a
// template whose chain is broken there) lie farther apart than the chain
// between them reaches, or, with residues between them in the target (an
// insertion), nearer than the two ends of a loop come (kCaNearest: most
// often the template joins the two by its own peptide bond), the
// restraints between the two sides could not all hold and the chain would
// be torn or knotted, or the loop tangled about its ends. Residues are
// taken out on either side, first the one whose removal leaves the smaller
// misfit, until the covered residues that are left can be joined (not at
// all where kMostTakenOut on each side are not enough); beside a chain end,
// the covered residues between the gap and the end instead, where they are
// fewer (the chain then need not span the gap at all). chain gives each
// target residue's chain; a residue that fixed marks is never taken out
// (a choice that would take it is not made). Each residue taken out is
// marked kTooFar or kTooNear.
constexpr char kTooFar = 1, kTooNear = 2;
std::vector<std::vector<char>> unreachable_residues(
    const std::vector<std::vector<int>>& at, const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca,
    const std::vector<int>& chain, const std::vector<char>& fixed) {
  const size_t n = at.size();
  std::vector<std::vector<char>> out(n);
  for (size_t t = 0; t < n; ++t) {
    out[t].assign(at[t].size(), 0);
    std::vector<int> covered;
    for (size_t r = 0; r < at[t].size(); ++r)
      if (at[t][r] >= 0) covered.push_back(static_cast<int>(r));
    // How far the template's C-alpha atoms of covered residues i and j
    // (indices into covered) lie beyond what the chain between reaches, or
    // with an insertion between them, nearer than a loop's ends.
    auto apart = [&](size_t i, size_t j) {
      return distance(*ca[t][static_cast<size_t>(at[t][static_cast<size_t>(covered[i])])],
                      *ca[t][static_cast<size_t>(at[t][static_cast<size_t>(covered[j])])]);
    };
    auto overreach = [&](size_t i, size_t j) {
      return apart(i, j) - kCaReach * static_cast<float>(covered[j] - covered[i]) - kCaReachTolerance;
    };
    // A gap the chain cannot span is judged by its overreach alone.
    auto misfit = [&](size_t i, size_t j, char why) {
      const float over = overreach(i, j);
      return why == kTooFar || covered[j] - covered[i] < 2 ? over : std::max(over, kCaNearest - apart(i, j));
    };
    auto same_chain = [&](size_t i, size_t j) {
      return chain[static_cast<size_t>(covered[i])] == chain[static_cast<size_t>(covered[j])];
    };
    // Whether covered residues i .. j may all be taken out.
    auto may_go = [&](size_t i, size_t j) {
      for (size_t q = i; q <= j; ++q)
        if (fixed[static_cast<size_t>(covered[q])]) return false;
      return true;
    };
    for (size_t k = 0; k + 1 < covered.size(); ++k) {
      if (!same_chain(k, k + 1) || misfit(k, k + 1, kTooNear) <= 0.0f) continue;
      const char why = overreach(k, k + 1) > 0.0f ? kTooFar : kTooNear;
      size_t lo = k, hi = k + 1;
      int left = 0, right = 0;
      // The template's peptide plane between the two places neither as the
      // loop leaves it: one residue goes on either side, where that does
      // not join the insertion to another one.
      if (why == kTooNear) {
        if (lo > 0 && covered[lo - 1] == covered[lo] - 1 && same_chain(lo - 1, hi) && may_go(lo, lo)) {
          --lo;
          left = 1;
        }
        if (hi + 1 < covered.size() && covered[hi + 1] == covered[hi] + 1 && same_chain(lo, hi + 1) &&
            may_go(hi, hi)) {
          ++hi;
          right = 1;
        }
      }
      while (misfit(lo, hi, why) > 0.0f) {
        const bool can_left = left < kMostTakenOut && lo > 0 && same_chain(lo - 1, hi) && may_go(lo, lo);
        const bool can_right =
            right < kMostTakenOut && hi + 1 < covered.size() && same_chain(lo, hi + 1) && may_go(hi, hi);
        if (!can_left && !can_right) break;
        if (can_left && (!can_right || misfit(lo - 1, hi, why) <= misfit(lo, hi + 1, why))) {
          --lo;
          ++left;
        } else {
          ++hi;
          ++right;
        }
      }
      // Beside a chain end the residues between the gap and the end can go
      // instead, where they are fewer: the chain then need not span it.
      size_t first = k, last = k + 1;
      while (first > 0 && same_chain(first - 1, k)) --first;
      while (last + 1 < covered.size() && same_chain(k + 1, last + 1)) ++last;
      const size_t head = may_go(first, k) ? k + 1 - first : covered.size(),
                   tail = may_go(k + 1, last) ? last - k : covered.size();
      const size_t inside = misfit(lo, hi, why) > 0.0f ? covered.size() : hi - lo - 1;
      const size_t fewest = why == kTooFar ? std::min({inside, head, tail}) : inside;
      if (fewest == inside) {
        if (inside == covered.size()) continue;
        for (size_t i = lo + 1; i < hi; ++i) out[t][static_cast<size_t>(covered[i])] = why;
        k = hi - 1;
      } else if (fewest > static_cast<size_t>(kMostTakenOut)) {
        continue;
      } else if (fewest == head) {
        for (size_t i = first; i <= k; ++i) out[t][static_cast<size_t>(covered[i])] = why;
      } else {
        for (size_t i = k + 1; i <= last; ++i) out[t][static_cast<size_t>(covered[i])] = why;
        k = last;
      }
    }
  }
  return out;
}

// The rows of an alignment (the templates', then the target's last) with
// each target residue r marked in out[t] taken out of template t's column
// into a column of its own before the target's.
std::vector<std::string> split_columns(const std::vector<std::string>& rows,
                                       const std::vector<std::vector<char>>& out) {
  const size_t n = rows.size() - 1;
  const std::string& target = rows[n];
  std::vector<std::string> split(n + 1);
  size_t r = 0;
  for (size_t c = 0; c < target.size(); ++c) {
    const bool rt = is_residue(target[c]);
    auto taken = [&](size_t t) { return rt && t < n && r < out[t].size() && out[t][r]; };
    bool own = false;
    for (size_t t = 0; t < n; ++t) own = own || taken(t);
    if (own)
      for (size_t t = 0; t <= n; ++t) split[t] += taken(t) && c < rows[t].size() ? rows[t][c] : '-';
    for (size_t t = 0; t <= n; ++t) {
      const char x = c < rows[t].size() ? rows[t][c] : '-';
      split[t] += own && taken(t) ? '-' : x;
    }
    r += rt;
  }
  return split;
}

// A hinge of several templates: the cut (the first target residue of the
// second part, 0 for none) and, per pair of templates, the root-mean-square
// difference (A) of their C-alpha distances across it (-1 where the two do
// not both cover kHingePart residues of each part). The C-alpha pairs are
// those within kCaCaCutoff in one of the two templates, which give distance
// restraints. The cut is where one pair of templates differs most across it
// for what it differs within the parts.
struct hinge {
  int cut = 0;
  std::vector<std::vector<float>> cross;
};

hinge find_hinge(const std::vector<std::vector<int>>& at,
                 const std::vector<std::vector<std::optional<std::array<float, 3>>>>& ca) {
  const size_t n = at.size();
  const size_t nres = n ? at[0].size() : 0;
  auto xyz = [&](size_t t, size_t r) -> const std::array<float, 3>* {
    const int j = at[t][r];
    return j >= 0 ? &*ca[t][static_cast<size_t>(j)] : nullptr;
  };
  // Per pair of templates and cut c, over the residues before c: the
  // squared differences (and their number) of the pairs whose first residue
  // is before c and of those whose both are; the residues both cover.
  struct sums {
    std::vector<double> first, both;
    std::vector<long> nfirst, nboth;
    std::vector<int> covered;
  };
  auto tally = [&](size_t t, size_t u) {
    sums p;
    std::vector<double> row(nres, 0.0), col(nres, 0.0);
    std::vector<long> nrow(nres, 0), ncol(nres, 0);
    p.covered.assign(nres + 1, 0);
    for (size_t r = 0; r < nres; ++r) {
      const auto *a = xyz(t, r), *b = xyz(u, r);
      p.covered[r + 1] = p.covered[r] + (a && b);
      if (!a || !b) continue;
      for (size_t s = r + 1; s < nres; ++s) {
        const auto *c = xyz(t, s), *d = xyz(u, s);
        if (!c || !d) continue;
        const float dt = distance(*a, *c), du = distance(*b, *d);
        if (std::min(dt, du) > kCaCaCutoff) continue;
        const double e = static_cast<double>(dt - du) * (dt - du);
        row[r] += e;
        col[s] += e;
        ++nrow[r];
        ++ncol[s];
      }
    }
    p.first.assign(nres + 1, 0.0);
    p.both = p.first;
    p.nfirst.assign(nres + 1, 0);
    p.nboth = p.nfirst;
    for (size_t r = 0; r < nres; ++r) {
      p.first[r + 1] = p.first[r] + row[r];
      p.both[r + 1] = p.both[r] + col[r];
      p.nfirst[r + 1] = p.nfirst[r] + nrow[r];
      p.nboth[r + 1] = p.nboth[r] + ncol[r];
    }
    return p;
  };
  // The differences across the cut c and within the parts (false where a
  // part is too short).
  auto at_cut = [&](const sums& p, size_t c, float& across, float& inside) {
    const int before = p.covered[c], after = p.covered[nres] - before;
    const long ncross = p.nfirst[c] - p.nboth[c], nwithin = p.nfirst[nres] - ncross;
    if (before < kHingePart || after < kHingePart || ncross < 1 || nwithin < 1) return false;
    const double cross = p.first[c] - p.both[c];
    across = static_cast<float>(std::sqrt(cross / static_cast<double>(ncross)));
    inside = static_cast<float>(std::sqrt((p.first[nres] - cross) / static_cast<double>(nwithin)));
    return true;
  };
  std::vector<std::vector<sums>> by_pair(n, std::vector<sums>(n));
  hinge best;
  float best_score = 0.0f;
  for (size_t t = 0; t < n; ++t)
    for (size_t u = t + 1; u < n; ++u) {
      by_pair[t][u] = tally(t, u);
      for (size_t c = 1; c < nres; ++c) {
        float across = 0.0f, inside = 0.0f;
        if (!at_cut(by_pair[t][u], c, across, inside)) continue;
        if (across < kHingeCross || across < kHingeRatio * inside) continue;
        const float score = across / std::max(inside, 0.1f);
        if (score > best_score) {
          best_score = score;
          best.cut = static_cast<int>(c);
        }
      }
    }
  if (!best.cut) return best;
  best.cross.assign(n, std::vector<float>(n, -1.0f));
  for (size_t t = 0; t < n; ++t)
    for (size_t u = t + 1; u < n; ++u) {
      float across = 0.0f, inside = 0.0f;
      if (at_cut(by_pair[t][u], static_cast<size_t>(best.cut), across, inside))
        best.cross[t][u] = best.cross[u][t] = across;
    }
  return best;
}

}  // namespace

// Template t's residues of its alignment entry read from its file as a
// model of its own (free it with kor_model_free); why: what for, in the
// error.
void* job::read_template_model(size_t t, const std::string& why) {
  const auto& e = entry_of(templates[t]);
  auto part = [](const std::string& v, const char* none) { return v.empty() || v == "." ? std::string(none) : v; };
  std::string first = part(e.field(2), "FIRST") + ":" + part(e.field(3), "@");
  std::string last = part(e.field(4), "LAST") + ":" + (e.field(5) == "." ? "" : e.field(5));
  const size_t w = std::max(first.size(), last.size());
  first.resize(w, ' ');
  last.resize(w, ' ');
  const std::string range = first + last;
  void* m = kor_model_new(nullptr);
  int ierr = 0;
  kor_model_read(m, io, libs, template_files[t].c_str(), "PDB", range.data(), static_cast<int>(w), &ierr);
  if (ierr != 0) {
    kor_model_free(m);
    check(ierr, "reading template " + templates[t] + " " + why);
  }
  return m;
}

// Several templates: each superposed on the first through the alignment (a
// least-squares fit of the aligned C-alpha atoms, then again on the pairs
// within kFitCore of each other), so that the coordinates copied from them
// are averaged in one frame; a template's residues whose local shape
// diverges from the other templates (divergent_residues) take no part there:
// they are taken out of the target's column, so that they give neither
// coordinates nor restraints, and one divergent template cannot pull a
// segment away. The superposed templates are read from a scratch directory
// from here on. About a hinge (find_hinge) cross_aln holds the templates
// whose distances across it make_restraints takes. With one template or
// several, the residues that the chain cannot place as a template does
// (unreachable_residues) are taken out of that template's columns in the
// same way.
void job::superpose_templates() {
  const size_t n = templates.size();
  if (n > 1) progress("superposing the %zu templates through the alignment", n);
  std::vector<void*> models(n, nullptr);
  auto release = [&]() {
    for (void* m : models)
      if (m) kor_model_free(m);
  };
  for (size_t t = 0; t < n; ++t) models[t] = read_template_model(t, "for its superposition");
  // Template t superposed on template u (already in place).
  auto superpose_on = [&](size_t t, size_t u) {
    const auto& reference = entry_of(templates[u]);
    const auto& other = entry_of(templates[t]);
    // The two templates' rows without the columns neither has.
    std::string a, b;
    for (size_t c = 0; c < reference.residues.size() && c < other.residues.size(); ++c) {
      const char x = reference.residues[c], y = other.residues[c];
      if ((x == '-' || x == '.') && (y == '-' || y == '.')) continue;
      a += x;
      b += y;
    }
    void* pair = alignment_from_pir(pir_entry(reference, a) + pir_entry(other, b), {reference.code, other.code}, 0);
    const auto pairs = aligned_pairs(a, b);
    std::vector<int> fit;
    void* cd0 = kor_model_coordinates_pt(models[u]);
    void* seq0 = kor_model_sequence_pt(models[u]);
    for (const auto& [i, j] : pairs)
      if (const int ca = kor_residue_find_atom(cd0, seq0, i, "CA"); ca > 0) fit.push_back(ca);
    for (int pass = 0; pass < 2 && fit.size() >= 3; ++pass) {
      check(library_calls::superpose(models[u], models[t], pair, libs, fit, {}), "superposing template " + templates[t] + " on " + templates[u]);
      if (pass == 1) break;
      // The core: the aligned pairs that the first fit brings together.
      const auto x0 = ca_coordinates(models[u]), xt = ca_coordinates(models[t]);
      std::vector<int> core;
      for (const auto& [i, j] : pairs)
        if (i < static_cast<int>(x0.size()) && j < static_cast<int>(xt.size()) && x0[static_cast<size_t>(i)] &&
            xt[static_cast<size_t>(j)] && distance(*x0[static_cast<size_t>(i)], *xt[static_cast<size_t>(j)]) < kFitCore)
          core.push_back(kor_residue_find_atom(cd0, seq0, i, "CA"));
      if (core.size() < std::max<size_t>(3, fit.size() / 4)) break;
      fit = core;
    }
    kor_alignment_free(pair);
  };
  // Each template on the first, or where the first shares too little of
  // the target with it (templates of different parts of the chain), on
  // the template in place that shares the most; a template that shares
  // too little with every one in place starts a frame of its own.
  std::vector<std::vector<int>> shared(n, std::vector<int>(n, 0));
  for (size_t t = 0; t < n; ++t)
    for (size_t u = 0; u < n; ++u) {
      const std::string &x = entry_of(templates[t]).residues, &y = entry_of(templates[u]).residues;
      for (size_t c = 0; c < x.size() && c < y.size(); ++c) shared[t][u] += is_residue(x[c]) && is_residue(y[c]);
    }
  std::vector<char> placed(n, 0);
  if (n) placed[0] = 1;
  for (size_t k = 1; k < n; ++k) {
    // The template not yet in place that shares the most with one that is.
    size_t next = n, on = n;
    for (size_t t = 0; t < n; ++t) {
      if (placed[t]) continue;
      size_t best = n;
      for (size_t u = 0; u < n; ++u)
        if (placed[u] && (best == n || shared[t][u] > shared[t][best])) best = u;
      if (placed[0] && static_cast<float>(shared[t][0]) >= kFitShared * static_cast<float>(shared[t][best])) best = 0;
      if (next == n || shared[t][best] > shared[next][on]) {
        next = t;
        on = best;
      }
    }
    placed[next] = 1;
    if (shared[next][on] >= kFitLeast) superpose_on(next, on);
  }

  // The agreement of the templates at each residue of the target.
  const auto& target = target_entry();
  std::vector<std::vector<std::optional<std::array<float, 3>>>> ca(n);
  std::vector<std::vector<int>> at(n);  // template residue at each target residue, -1 none
  for (size_t t = 0; t < n; ++t) {
    ca[t] = ca_coordinates(models[t]);
    const auto& e = entry_of(templates[t]);
    int j = 0;
    for (size_t c = 0; c < target.residues.size(); ++c) {
      const bool rt = is_residue(target.residues[c]), rm = c < e.residues.size() && is_residue(e.residues[c]);
      if (rt) at[t].push_back(rm && j < static_cast<int>(ca[t].size()) && ca[t][static_cast<size_t>(j)] ? j : -1);
      j += rm;
    }
  }
  const int nres = static_cast<int>(at[0].size());
  // Templates far below the best one in local sequence identity, where
  // they also differ from it in shape, take no part there
  // (dissimilar_residues); the agreement of the others is judged without
  // them. Not about a hinge: there the templates' average places the parts
  // better than the closest template's own residues.
  std::vector<std::vector<char>> unlike(n, std::vector<char>(static_cast<size_t>(nres), 0));
  const hinge h = find_hinge(at, ca);
  if (n > 1 && !h.cut) {
    std::vector<std::vector<int>> same(n);
    for (size_t t = 0; t < n; ++t) {
      const auto& e = entry_of(templates[t]);
      for (size_t c = 0; c < target.residues.size(); ++c) {
        if (!is_residue(target.residues[c])) continue;
        const bool rm = c < e.residues.size() && is_residue(e.residues[c]);
        same[t].push_back(!rm ? -1
                              : std::toupper(static_cast<unsigned char>(target.residues[c])) ==
                                    std::toupper(static_cast<unsigned char>(e.residues[c])));
      }
    }
    unlike = dissimilar_residues(same, at, ca);
  }
  std::vector<std::vector<int>> at_like = at;
  int dissimilar = 0;
  std::string unlike_by_template;
  for (size_t t = 0; t < n; ++t) {
    int k = 0;
    for (int r = 0; r < nres; ++r)
      if (unlike[t][static_cast<size_t>(r)] && at[t][static_cast<size_t>(r)] >= 0) {
        at_like[t][static_cast<size_t>(r)] = -1;
        ++k;
      }
    if (k > 0)
      unlike_by_template += (unlike_by_template.empty() ? " (" : ", ") + std::to_string(k) + " of " + templates[t];
    dissimilar += k;
  }
  if (!unlike_by_template.empty()) unlike_by_template += ")";
  std::vector<std::vector<char>> out = divergent_residues(at_like, ca);
  int taken_out = 0;
  std::string by_template;
  for (size_t t = 0; t < n; ++t) {
    const int k = static_cast<int>(std::count(out[t].begin(), out[t].end(), 1));
    if (k > 0) by_template += (by_template.empty() ? " (" : ", ") + std::to_string(k) + " of " + templates[t];
    taken_out += k;
  }
  if (!by_template.empty()) by_template += ")";
  for (size_t t = 0; t < n; ++t)
    for (int r = 0; r < nres; ++r)
      if (at_like[t][static_cast<size_t>(r)] < 0 && at[t][static_cast<size_t>(r)] >= 0)
        out[t][static_cast<size_t>(r)] = 1;
  if (dissimilar > 0)
    progress("%d residue%s of templates far below the best one in local sequence identity taken out of the target's "
             "columns%s", dissimilar, dissimilar == 1 ? "" : "s", unlike_by_template.c_str());
  // ... and those of every template that the chain cannot reach.
  std::vector<int> chain;
  std::vector<char> fixed;
  int chains = 0;
  for (char c : target.residues)
    if (c == '/') {
      ++chains;
    } else if (c != '-' && c != '.') {
      chain.push_back(chains);
      fixed.push_back(takes_template_atoms(c));
    }
  const std::vector<std::vector<char>> unreachable = unreachable_residues(at, ca, chain, fixed);
  // The ends of an insertion that a template places too close for a loop
  // stay in its columns: most models make the loop all the same, and those
  // residues' template distances place the ends better than the loop's
  // own restraints would. A model tangled there is built again without
  // them (untangle_insertions).
  tight_insertions.clear();
  for (size_t t = 0; t < n; ++t)
    for (int r = 0; r < nres; ++r) {
      if (unreachable[t][static_cast<size_t>(r)] != kTooNear || out[t][static_cast<size_t>(r)]) continue;
      // The marked residues and those the template does not cover between.
      tight_insertion site{r, r, {}, t};
      for (int q = r; q < nres; ++q) {
        const char mark = unreachable[t][static_cast<size_t>(q)];
        if (mark == kTooNear && !out[t][static_cast<size_t>(q)]) {
          site.ends.push_back(q);
          site.last = q;
        } else if (at[t][static_cast<size_t>(q)] >= 0 || mark) {
          break;
        }
      }
      tight_insertions.push_back(site);
      r = site.last;
    }
  int unreached = 0;
  for (size_t t = 0; t < n; ++t)
    for (int r = 0; r < nres; ++r) {
      if (!unreachable[t][static_cast<size_t>(r)] || out[t][static_cast<size_t>(r)]) continue;
      const char why = unreachable[t][static_cast<size_t>(r)];
      if (why != kTooFar) continue;
      int e = r;
      while (e + 1 < nres && unreachable[t][static_cast<size_t>(e + 1)] == why && !out[t][static_cast<size_t>(e + 1)])
        ++e;
      for (int q = r; q <= e; ++q) out[t][static_cast<size_t>(q)] = 1;
      unreached += e - r + 1;
      const std::string which = e > r ? "s " + std::to_string(r + 1) + " to " + std::to_string(e + 1)
                                      : " " + std::to_string(r + 1);
      progress("target residue%s taken out of the columns of template %s: the chain cannot span the distance the "
               "template gives across them", which.c_str(), templates[t].c_str());
      r = e;
    }
  if (n < 2 && unreached == 0 && tight_insertions.empty()) {
    release();
    return;
  }

  // Several templates: the superposed ones, written where the library reads
  // them from now on, each to a file of its own that its header names from
  // here on: two templates may be chains (or ranges) of one file, and a
  // header may name its file with a folder.
  if (n > 1) {
    const std::string dir = outputs::scratch_directory();
    for (size_t t = 0; t < n; ++t) {
      const std::string name = "template" + std::to_string(t + 1);
      for (auto& e : entries)
        if (e.code == templates[t]) {
          if (e.fields.size() < 2) e.fields.resize(2);
          e.fields[1] = name;
        }
      const std::string file = outputs::scratch_file(dir, name);
      kor_file* fh = outputs::open_for_writing(file);
      if (!fh) fail("writing the superposed template " + templates[t], library_error());
      int ierr = 0;
      kor_model_write(models[t], libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
      outputs::close_written(fh, ierr, "writing the superposed template " + templates[t]);
    }
    char** old = io->atom_files_directory;
    size_t count = 0;
    while (old && old[count]) ++count;
    char** dirs = g_new0(char*, count + 2);
    dirs[0] = g_strdup(dir.c_str());
    for (size_t i = 0; i < count; ++i) dirs[i + 1] = old[i];
    g_free(old);
    io->atom_files_directory = dirs;
  }
  release();

  // The alignment again, each residue taken out in a column of its own
  // before the target's.
  column_codes.clear();
  column_rows.clear();
  for (size_t t = 0; t < n; ++t) {
    column_codes.push_back(templates[t]);
    column_rows.push_back(entry_of(templates[t]).residues);
  }
  column_codes.push_back(target.code);
  column_rows.push_back(target.residues);
  columns_taken_out = out;
  const std::vector<std::string> rows = read_columns(out);
  std::vector<const alignment_check::entry*> es;
  for (size_t t = 0; t <= n; ++t) es.push_back(&entry_of(column_codes[t]));
  if (n < 2) return;
  progress("the templates are superposed; %d residue%s of divergent templates taken out of the target's columns%s",
           taken_out, taken_out == 1 ? "" : "s", by_template.c_str());

  // About a hinge, the distances across it from the template closest to
  // the target in sequence and from those that place the two parts as it
  // does; each part's own distances from every template.
  if (!h.cut) return;
  std::vector<float> identity(n, 0.0f);
  for (size_t t = 0; t < n; ++t) {
    const std::string& row = entry_of(templates[t]).residues;
    int same = 0, aligned = 0;
    for (size_t c = 0; c < target.residues.size() && c < row.size(); ++c) {
      if (!is_residue(target.residues[c]) || !is_residue(row[c])) continue;
      ++aligned;
      same += std::toupper(static_cast<unsigned char>(target.residues[c])) ==
              std::toupper(static_cast<unsigned char>(row[c]));
    }
    identity[t] = aligned ? static_cast<float>(same) / static_cast<float>(aligned) : 0.0f;
  }
  size_t ref = n;
  for (size_t t = 0; t < n; ++t) {
    const bool spans = std::any_of(h.cross[t].begin(), h.cross[t].end(), [](float v) { return v >= 0.0f; });
    if (spans && (ref == n || identity[t] > identity[ref])) ref = t;
  }
  if (ref == n) return;
  std::string held, dropped, cross_text;
  std::vector<std::string> cross_codes;
  std::vector<size_t> kept;
  for (size_t t = 0; t < n; ++t) {
    const bool agrees = t == ref || h.cross[ref][t] < kHingeCross;
    std::string& list = agrees ? held : dropped;
    list += (list.empty() ? "" : ", ") + templates[t];
    if (!agrees) continue;
    kept.push_back(t);
    cross_text += pir_entry(*es[t], rows[t]);
    cross_codes.push_back(es[t]->code);
  }
  if (dropped.empty()) return;
  cross_text += pir_entry(target, rows[n]);
  cross_codes.push_back(target.code);
  hinge_cut = h.cut;
  cross_aln = alignment_from_pir(cross_text, cross_codes, 0);
  for (size_t i = 0; i < kept.size(); ++i) {
    int ierr = 0;
    kor_alnstructure_read(cross_aln, static_cast<int>(i), io, libs, &ierr);
    check(ierr, "reading the structure of template " + templates[kept[i]]);
  }
  progress("a hinge before target residue %d: the distances across it from %s (%s is the closest to the target in "
           "sequence, %.0f%% identical), not from %s", h.cut + 1, held.c_str(), templates[ref].c_str(),
           100.0f * identity[ref], dropped.c_str());
}

// The alignment of the entries column_codes again, from their rows as
// read (column_rows), each residue marked in out[t] taken out of template
// t's column (split_columns), with the templates' structures; what the
// protocol reads of the alignment from then on (which residues a template
// covers) follows. The rows read.
std::vector<std::string> job::read_columns(const std::vector<std::vector<char>>& out) {
  const std::vector<std::string> rows = split_columns(column_rows, out);
  std::string text;
  for (size_t t = 0; t < rows.size(); ++t) text += pir_entry(entry_of(column_codes[t]), rows[t]);
  read_pir_text(text, column_codes, 0);
  read_template_structures();
  for (auto& e : entries)
    for (size_t t = 0; t < rows.size(); ++t)
      if (e.code == column_codes[t]) e.residues = rows[t];
  return rows;
}

}  // namespace protocol
