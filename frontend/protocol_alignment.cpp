// The alignment road of --align: the target's sequence aligned to each
// template by sequence and structure (with several templates, the pairs
// made consistent with the templates' structure alignments to each other
// and with the target's alignment to them together, and merged on the
// target); alignments read again from PIR text, and the
// target residues with no topology of their own typed from their templates.
#include "protocol_tools.h"

#include "alignment_settings.h"

namespace protocol {

namespace {

std::string without_gaps(const std::string& row) {
  std::string out;
  for (char c : row)
    if (c != '-') out += c;
  return out;
}

// The rows of entries 2..n aligned to entry 1 pair by pair (first and
// second row of each pair) merged into one alignment on entry 1's residues:
// what an entry puts between two residues of entry 1 gets columns of its
// own.
std::vector<std::string> merge_on_first(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const size_t n = pairs.size() + 1;
  size_t length = 0;
  for (char c : pairs.front().first) length += c != '-';
  // inserted[t][k]: entry t's residues before residue k of entry 1
  // (k == length: after its last); matched[t][k]: what faces residue k.
  std::vector<std::vector<std::string>> inserted(n, std::vector<std::string>(length + 1));
  std::vector<std::string> matched(n, std::string(length, '-'));
  for (size_t t = 1; t < n; ++t) {
    const auto& [first, other] = pairs[t - 1];
    size_t k = 0;
    for (size_t c = 0; c < first.size() && c < other.size(); ++c) {
      if (first[c] != '-') {
        matched[t][k] = other[c];
        matched[0][k] = first[c];
        ++k;
      } else if (other[c] != '-') {
        inserted[t][k] += other[c];
      }
    }
  }
  std::vector<std::string> rows(n);
  for (size_t k = 0; k <= length; ++k) {
    for (size_t t = 1; t < n; ++t) {
      const std::string& ins = inserted[t][k];
      if (ins.empty()) continue;
      for (size_t u = 0; u < n; ++u) rows[u] += u == t ? ins : std::string(ins.size(), '-');
    }
    if (k < length)
      for (size_t u = 0; u < n; ++u) rows[u] += matched[u][k];
  }
  return rows;
}

// For each residue of the first row, the residue of the second facing it
// (counted from 0, residues only), -1 where it faces a gap.
std::vector<int> facing_residues(const std::string& row, const std::string& other) {
  std::vector<int> out;
  int j = 0;
  for (size_t c = 0; c < row.size(); ++c) {
    const bool b = c < other.size() && is_residue(other[c]);
    if (is_residue(row[c])) out.push_back(b ? j : -1);
    j += b;
  }
  return out;
}

// Of the target residues that both road and own give a template residue,
// the share they give the same one.
double share_agreeing(const std::vector<int>& road, const std::vector<int>& own) {
  int both = 0, same = 0;
  for (size_t r = 0; r < road.size() && r < own.size(); ++r) {
    if (road[r] < 0 || own[r] < 0) continue;
    ++both;
    same += road[r] == own[r];
  }
  return both > 0 ? static_cast<double>(same) / both : 0.0;
}

// The rows (target, template) of the target's and the template's letters
// (as in their rows, chain breaks included, gaps left out) that align target
// residue t to template residue at[t] (-1: a gap; at rises wherever it is
// not -1). A template's letters between two of its aligned residues face
// gaps before the target's next residue.
std::pair<std::string, std::string> rows_of(const std::string& target, const std::string& other,
                                            const std::vector<int>& at) {
  std::string top, bottom;
  size_t j = 0;  // the template's next letter
  int next = 0;  // the template's next residue
  // The template's letters before its residue upto, facing gaps.
  auto letters_before = [&](int upto) {
    for (; j < other.size() && (!is_residue(other[j]) || next < upto); ++j) {
      if (other[j] == '-') continue;
      next += is_residue(other[j]);
      top += '-';
      bottom += other[j];
    }
  };
  size_t t = 0;
  for (char c : target) {
    if (c == '-') continue;
    const int s = is_residue(c) ? at[t++] : -1;
    if (s >= 0) letters_before(s);
    top += c;
    bottom += s >= 0 ? other[j++] : '-';
    next += s >= 0;
  }
  letters_before(std::numeric_limits<int>::max());
  return {top, bottom};
}

// Of the pairs (target residue, template residue, weight), the set that
// rises in both residues with the greatest sum of weights: for each of the
// n target residues its template residue (of m), -1 for none. A pair
// outside the two chains counts for nothing.
std::vector<int> heaviest_rising(std::vector<std::tuple<int, int, double>> pairs, int n, int m) {
  std::erase_if(pairs, [&](const auto& p) {
    return std::get<0>(p) < 0 || std::get<0>(p) >= n || std::get<1>(p) < 0 || std::get<1>(p) >= m;
  });
  // Target residues in order, and within one the template's from the last,
  // so that no two pairs of one target residue join; the best set ending
  // below template residue s from a tree of prefix maxima (entry s + 1
  // for residue s).
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b) : std::get<1>(a) > std::get<1>(b);
  });
  std::vector<std::pair<double, int>> tree(static_cast<size_t>(m) + 1, {0.0, -1});
  std::vector<int> before(pairs.size());
  auto best_below = [&](int s) {
    std::pair<double, int> best{0.0, -1};
    for (int i = s; i > 0; i -= i & -i)
      if (tree[static_cast<size_t>(i)].first > best.first) best = tree[static_cast<size_t>(i)];
    return best;
  };
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [t, s, w] = pairs[k];
    const auto [below, last] = best_below(s);
    before[k] = last;
    const std::pair<double, int> here{below + w, static_cast<int>(k)};
    for (int i = s + 1; i <= m; i += i & -i)
      if (here.first > tree[static_cast<size_t>(i)].first) tree[static_cast<size_t>(i)] = here;
  }
  std::vector<int> at(static_cast<size_t>(n), -1);
  for (int k = best_below(m).second; k >= 0; k = before[static_cast<size_t>(k)]) {
    const auto [t, s, w] = pairs[static_cast<size_t>(k)];
    at[static_cast<size_t>(t)] = s;
  }
  return at;
}

// Where the template's chain is broken (two residues in a row whose C-alpha
// atoms lie farther apart than one peptide reaches: residues its structure
// lacks) and the target runs straight across it, the nearest insertion of
// the target's within `reach` template residues of the break, on either
// side, is moved onto it, and then every other one within reach that is at
// least as long as it lies template residues away from the break (the
// command splits a long insertion there and puts its pieces beside the
// break, where a short one further off is the target's own): the
// template's residues between the insertion and the break take the
// target's residues that follow on from the aligned run beyond the
// insertion (as the residues of an intact chain there would), and the
// insertion joins the residues the template lacks. Only insertions between
// template residues next to each other along an unbroken run to the break
// move; one that sits on another break stays there. at: the template
// residue (of ca) at each target residue, -1 none, rising; letters: the
// target's residues, one that takes its template's atoms never left facing
// none nor given another residue.
std::vector<int> insertions_onto_breaks(std::vector<int> at, const std::string& letters,
                                        const std::vector<std::optional<std::array<float, 3>>>& ca, int reach) {
  const int n = static_cast<int>(at.size());
  auto aligned = [&](int r) { return r >= 0 && r < n && at[static_cast<size_t>(r)] >= 0; };
  auto on = [&](int r) { return at[static_cast<size_t>(r)]; };
  // The template's chain broken after its residue j.
  auto broken = [&](int j) {
    if (j < 0 || j + 1 >= static_cast<int>(ca.size())) return false;
    const auto &x = ca[static_cast<size_t>(j)], &y = ca[static_cast<size_t>(j) + 1];
    return x && y && distance(*x, *y) > kCaReach + kCaReachTolerance;
  };
  // Whether a target residue of first .. last takes its template's atoms.
  auto held = [&](int first, int last) {
    for (int k = first; k <= last; ++k)
      if (takes_template_atoms(letters[static_cast<size_t>(k)])) return true;
    return false;
  };
  // An insertion that may move onto the break after template residue j:
  // its target residues and how many template residues from the break it
  // lies (1: beside it).
  struct insertion {
    int first = 0, last = -1, away = 0;
    int size() const { return last - first + 1; }
  };
  for (int j = 0; j + 1 < static_cast<int>(ca.size()); ++j) {
    if (!broken(j)) continue;
    const auto ia = std::find(at.begin(), at.end(), j), ib = std::find(at.begin(), at.end(), j + 1);
    if (ia == at.end() || ib == at.end()) continue;
    int a = static_cast<int>(ia - at.begin()), b = static_cast<int>(ib - at.begin());
    // The target runs straight across it: none of its residues faces the
    // template's residues that the structure lacks.
    if (b != a + 1) continue;
    // Before the break: the target's residues r .. a in a row on the
    // template, after an insertion of the residues i + 1 .. r - 1 that
    // follows template residue on(i).
    auto before = [&] {
      int r = a;
      while (aligned(r - 1) && on(r - 1) == on(r) - 1 && !broken(on(r - 1))) --r;
      int i = r - 1;
      while (i >= 0 && !aligned(i)) --i;
      if (i < 0 || i == r - 1 || on(i) != on(r) - 1 || broken(on(i)) || j - on(i) > reach || held(i + 1, a))
        return insertion{};
      return insertion{i + 1, r - 1, j - on(i)};
    };
    // After it: the residues b .. e in a row, then an insertion of e + 1 ..
    // x - 1 before template residue on(x).
    auto after = [&] {
      int e = b;
      while (aligned(e + 1) && on(e + 1) == on(e) + 1 && !broken(on(e))) ++e;
      int x = e + 1;
      while (x < n && !aligned(x)) ++x;
      if (x >= n || x == e + 1 || on(x) != on(e) + 1 || broken(on(e)) || on(e) - j > reach || held(b, x - 1))
        return insertion{};
      return insertion{e + 1, x - 1, on(e) - j};
    };
    for (bool first = true;; first = false) {
      const insertion l = before(), r = after();
      // The nearest first (before the break where both are as near), then
      // those at least as long as they are far.
      const bool left = l.size() > 0 && (first ? r.size() == 0 || l.away <= r.away : l.size() >= l.away);
      const bool right = !left && r.size() > 0 && (first || r.size() >= r.away);
      if (!left && !right) break;
      if (left) {
        for (int k = l.last + 1; k <= a; ++k) at[static_cast<size_t>(k - l.size())] = on(k);
        for (int k = a - l.size() + 1; k <= a; ++k) at[static_cast<size_t>(k)] = -1;
        a -= l.size();
      } else {
        for (int k = r.first - 1; k >= b; --k) at[static_cast<size_t>(k + r.size())] = on(k);
        for (int k = b; k < b + r.size(); ++k) at[static_cast<size_t>(k)] = -1;
        b += r.size();
      }
    }
  }
  return at;
}

}  // namespace

// Writes the alignment to path in PIR; its text.
std::string job::write_alignment(void* alignment, const std::string& path) {
  int ierr = 0;
  kor_file* fh = outputs::open_for_writing(path);
  if (!fh) fail("writing " + path, library_error());
  kor_alignment_write(alignment, libs, fh, "PIR", "", 0, 0, &ierr);
  outputs::close_written(fh, ierr, "writing " + path);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    const std::string why = error->message;
    g_error_free(error);
    fail("reading back " + path, why);
  }
  std::string text(contents, length);
  g_free(contents);
  return text;
}

// The alignment aln from PIR text (through a temporary file beside
// OUT_DIR/TARGET.ali), entries in the order of codes.
void job::read_pir_text(const std::string& text, const std::vector<std::string>& codes, int remove_gaps) {
  void* made = alignment_from_pir(text, codes, remove_gaps);
  if (aln) kor_alignment_free(aln);
  aln = made;
}

// A new alignment from PIR text (through a temporary file beside
// OUT_DIR/TARGET.ali), entries in the order of codes.
void* job::alignment_from_pir(const std::string& text, const std::vector<std::string>& codes, int remove_gaps) {
  const std::string temporary =
      outputs::temporary_for(alignment_name.empty() ? in_dir(opt.out_dir, opt.target + ".ali") : alignment_name);
  GError* error = nullptr;
  if (!g_file_set_contents(temporary.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
    const std::string why = error->message;
    g_error_free(error);
    fail("writing " + temporary, why);
  }
  void* made = kor_alignment_new(nullptr);
  const int ierr = library_calls::read_pir(made, io, libs, codes, temporary, remove_gaps);
  outputs::discard(temporary);
  check(ierr, "reading the alignment made from " + opt.alignment);
  return made;
}

// The rows of the entries codes of the alignment aln as it is written, its
// chain breaks in columns of their own.
std::vector<std::string> job::rows_as_written(const std::vector<std::string>& codes) {
  const std::string temporary = outputs::temporary_for(alignment_name);
  const std::string text = write_alignment(aln, temporary);
  outputs::discard(temporary);
  void* written = nullptr;
  {
    library_calls::quiet_log quiet;  // the letters were read before
    written = alignment_from_pir(text, codes, 0);
  }
  std::vector<std::string> rows;
  for (const auto& e : alignment_check::entries_of(written)) rows.push_back(e.residues);
  kor_alignment_free(written);
  return rows;
}

// The target's sequence aligned to each template alone, as a single
// template is, the templates to each other by structure pair by pair, and
// the target to the block of the templates merged on the first. A pair of a
// target and a template residue counts for the target's own alignment to
// that template, for each other template that the target's alignment and
// the structure alignment join it through, and for the alignment to the
// block, each of these where it mostly agrees with the own alignment
// (alignment_settings::kConsistency); per template the heaviest of the
// pairs that count that rises in both, the pairs merged on the target's
// residues: the PIR text of the templates' entries and the target's.
std::string job::target_consistent_with_templates() {
  const auto& target = target_entry();
  const size_t n = templates.size();
  // on[i][r]: template i's residue at target residue r, by the target's own
  // alignment to it (rows[i]: target, template).
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::vector<int>> on;
  for (const std::string& code : templates) {
    const auto& t = entry_of(code);
    progress("aligning %s to template %s by sequence and structure", opt.target.c_str(), code.c_str());
    read_pir_text(pir_entry(t, without_gaps(t.residues)) + pir_entry(target, without_gaps(target.residues)),
                  {code, opt.target}, 1);
    int ierr = 0;
    kor_alnstructure_read(aln, 0, io, libs, &ierr);
    check(ierr, "reading the structure of template " + code);
    check(library_calls::align2d(aln, io, libs, alignment_settings::kSequenceStructure),
          "aligning " + opt.target + " to template " + code);
    const std::vector<std::string> pair = rows_as_written({code, opt.target});
    rows.emplace_back(pair[1], pair[0]);
    on.push_back(facing_residues(pair[1], pair[0]));
  }
  // through[i][j][s]: template j's residue at residue s of template i; the
  // pairs of the first template with each other one.
  std::vector<std::vector<std::vector<int>>> through(n, std::vector<std::vector<int>>(n));
  std::vector<std::pair<std::string, std::string>> with_first;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) {
      const auto& a = entry_of(templates[i]);
      const auto& b = entry_of(templates[j]);
      progress("aligning template %s to %s by structure", b.code.c_str(), a.code.c_str());
      read_pir_text(pir_entry(a, without_gaps(a.residues)) + pir_entry(b, without_gaps(b.residues)), {a.code, b.code},
                    1);
      check(library_calls::align3d(aln, io, libs, alignment_settings::kTemplateTemplate),
            "aligning template " + b.code + " to " + a.code + " by structure");
      const std::vector<std::string> pair = rows_as_written({a.code, b.code});
      through[i][j] = facing_residues(pair[0], pair[1]);
      through[j][i] = facing_residues(pair[1], pair[0]);
      if (i == 0) with_first.emplace_back(pair[0], pair[1]);
    }
  // The target aligned to the block of the templates merged on the first
  // (the sequence-structure command packs the block).
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  {
    const std::vector<std::string> merged = merge_on_first(with_first);
    std::string text;
    for (size_t i = 0; i < n; ++i) text += pir_entry(entry_of(templates[i]), merged[i]);
    read_pir_text(text + pir_entry(target, without_gaps(target.residues)), codes, 1);
  }
  read_template_structures();
  progress("aligning %s to the templates together by sequence and structure", opt.target.c_str());
  library_calls::align2d_settings settings = alignment_settings::kSequenceStructure;
  settings.align_block = static_cast<int>(n);
  check(library_calls::align2d(aln, io, libs, settings), "aligning " + opt.target + " to the templates together");
  const std::vector<std::string> block = rows_as_written(codes);
  // The roads to each template's residues and their weights: the own
  // alignment; through each other template; the block.
  const auto& w = alignment_settings::kConsistency;
  std::vector<std::pair<std::string, std::string>> consistent;
  for (size_t i = 0; i < n; ++i) {
    std::vector<std::pair<std::vector<int>, double>> roads{{on[i], w.own}};
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      std::vector<int> road(on[j].size(), -1);
      for (size_t r = 0; r < road.size(); ++r) {
        const int s = on[j][r];
        if (s >= 0 && static_cast<size_t>(s) < through[j][i].size()) road[r] = through[j][i][static_cast<size_t>(s)];
      }
      roads.emplace_back(road, w.through_other);
    }
    roads.emplace_back(facing_residues(block[n], block[i]), w.block);
    std::map<std::pair<int, int>, double> weight;
    for (size_t k = 0; k < roads.size(); ++k) {
      const auto& [road, value] = roads[k];
      if (k > 0 && share_agreeing(road, on[i]) < w.least_agreement) continue;
      for (size_t r = 0; r < road.size() && r < on[i].size(); ++r)
        if (road[r] >= 0) weight[{static_cast<int>(r), road[r]}] += value;
    }
    std::vector<std::tuple<int, int, double>> pairs;
    for (const auto& [rs, v] : weight) pairs.emplace_back(rs.first, rs.second, v);
    const auto& row = rows[i].second;
    const int residues = static_cast<int>(std::count_if(row.begin(), row.end(), is_residue));
    consistent.push_back(
        rows_of(rows[i].first, row, heaviest_rising(pairs, static_cast<int>(on[i].size()), residues)));
  }
  const std::vector<std::string> merged = merge_on_first(consistent);
  std::string text;
  for (size_t i = 0; i < n; ++i) text += pir_entry(entry_of(templates[i]), merged[i + 1]);
  return text + pir_entry(target, merged[0]);
}

// The target's alignment to its one template with each insertion near a
// break in the template's chain moved onto it (insertions_onto_breaks):
// the sequence-structure command charges a gap there by the distance across
// the break, as if the target's chain had to span it, and puts the
// insertion a few residues off, where the model then joins two residues
// the template holds that far apart.
void job::move_insertions_onto_breaks() {
  const std::vector<std::string> rows = rows_as_written({templates[0], opt.target});
  const std::string &model_row = rows[0], &target_row = rows[1];
  // Chains of their own: a break between them is no residue missing.
  if (model_row.find('/') != std::string::npos || target_row.find('/') != std::string::npos) return;
  void* m = read_template_model(0, "for the breaks in its chain");
  const auto ca = ca_coordinates(m);
  kor_model_free(m);
  if (static_cast<long>(ca.size()) != std::count_if(model_row.begin(), model_row.end(), is_residue)) return;
  const std::vector<int> at = facing_residues(target_row, model_row);
  std::string letters;
  std::copy_if(target_row.begin(), target_row.end(), std::back_inserter(letters), is_residue);
  const std::vector<int> moved = insertions_onto_breaks(at, letters, ca, alignment_settings::kBreakReach);
  if (moved == at) return;
  progress("insertions of %s moved onto the breaks in the chain of template %s", opt.target.c_str(),
           templates[0].c_str());
  const auto [top, bottom] = rows_of(target_row, model_row, moved);
  read_pir_text(pir_entry(entry_of(templates[0]), bottom) + pir_entry(target_entry(), top),
                {templates[0], opt.target}, 0);
}

void job::read_template_structures() {
  for (size_t i = 0; i < templates.size(); ++i) {
    int ierr = 0;
    kor_alnstructure_read(aln, static_cast<int>(i), io, libs, &ierr);
    check(ierr, "reading the structure of template " + templates[i]);
  }
}

void job::make_alignment() {
  if (!opt.align) return;
  // A single template is aligned as it is (the sequence-structure command
  // packs each block, so the file's gaps do not count); with several the
  // target is aligned to each (target_consistent_with_templates).
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  if (templates.size() > 1) {
    read_pir_text(target_consistent_with_templates(), codes, 0);
  } else {
    progress("aligning %s to the template by sequence and structure", opt.target.c_str());
    check(library_calls::align2d(aln, io, libs, alignment_settings::kSequenceStructure),
          "aligning " + opt.target + " to the templates");
    move_insertions_onto_breaks();
  }
  // The alignment file, written before the models are built (a run that
  // fails later keeps it); the entries read again from it, so that what the
  // models report (the templates' identities) is of this alignment.
  const std::string temporary = outputs::temporary_for(alignment_name);
  const std::string text = write_alignment(aln, temporary);
  outputs::commit(temporary, alignment_name);
  progress("the alignment is written to %s", alignment_name.c_str());
  // The models come from the alignment as written, its templates read
  // afresh: the sequence-structure command leaves on them the secondary
  // structure and accessibilities of its own settings, which the restraints
  // would otherwise take, and the models would not be those of TARGET.ali.
  read_pir_text(text, codes, 0);
  entries = alignment_check::entries_of(aln);
  read_template_structures();
}

// A target residue with no topology of its own (X, B, Z) facing a standard
// residue of a template takes that residue's type, from the last template
// that has one in its column, as the topology generator would give it; but
// built from the type's topology, with its bonds, angles and dihedrals,
// where the generator would give it the template residue's atoms alone,
// which no restraint holds together. One facing none keeps its letter.
void job::type_unknown_residues() {
  static const std::string kStandard = "ACDEFGHIKLMNPQRSTVWY";
  alignment_check::entry* target = nullptr;
  for (auto& e : entries)
    if (e.code == opt.target) target = &e;
  std::string row = target->residues, typed, untyped;
  int r = 0, count = 0, lone = 0;
  for (size_t c = 0; c < row.size(); ++c) {
    if (!is_residue(row[c])) continue;
    ++r;
    if (!takes_template_atoms(row[c])) continue;
    char type = 0;
    const std::string* from = nullptr;
    for (const std::string& t : templates) {
      const std::string& other = entry_of(t).residues;
      if (c < other.size() && is_residue(other[c])) type = other[c], from = &t;
    }
    if (type == 0) continue;
    // A template residue with no topology of its own either gives the
    // target residue no type that the restraints know.
    if (kStandard.find(type) == std::string::npos) {
      if (lone++ < 5)
        untyped += (untyped.empty() ? "" : ", ") + std::to_string(r) + " (" + row[c] + ", facing " + type +
                   " of template " + *from + ")";
      continue;
    }
    if (count++ < 5) typed += (typed.empty() ? "" : ", ") + std::to_string(r) + " (" + row[c] + ") as " + type;
    row[c] = type;
  }
  if (lone > 0) {
    const bool many = lone > 1;
    if (lone > 5) untyped += " and " + std::to_string(lone - 5) + " more";
    fail("typing the target residues with no topology of their own",
         "target residue" + std::string(many ? "s " : " ") + untyped +
             ": a residue with no topology of its own (X, B, Z) is built as the template residue it faces, and "
             "that one has none either; write " + (many ? "their" : "its") + " own residue letter" +
             (many ? "s" : "") + ", or leave " + (many ? "them" : "it") + " out of the target's sequence");
  }
  if (count == 0) return;
  if (count > 5) typed += " and " + std::to_string(count - 5) + " more";
  progress("target residue%s %s: a residue with no topology of its own is built as the template residue it faces",
           count == 1 ? "" : "s", typed.c_str());
  target->residues = row;
  std::vector<std::string> codes = templates;
  codes.push_back(opt.target);
  std::string text;
  for (const std::string& code : codes) text += pir_entry(entry_of(code), entry_of(code).residues);
  read_pir_text(text, codes, 0);
  read_template_structures();
}

}  // namespace protocol
