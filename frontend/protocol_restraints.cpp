// The target's topology, its starting coordinates and its restraints: the
// stereochemistry, the dihedral preferences, the template distances, the
// bounds on segments that no template covers and the peptide bonds' omega.
#include "protocol_tools.h"

namespace protocol {

namespace {

// The leading whole number of a residue number text ("-1", "27A"); none for
// "FIRST", "." or an empty field.
std::optional<int> residue_number(const std::string& text) {
  int v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end == first) return std::nullopt;
  return v;
}

// One call of the restraint derivation.
struct restraint_call {
  library_calls::restraints_make_settings settings;
  const std::vector<int>* first = nullptr;  // first and second atoms of distance restraints
  const std::vector<int>* second = nullptr;
};

// The derivation of distance restraints of a group between the atoms
// first and second, at the residue separations span (with its sign:
// each pair once on one list), with the restraint-width model and the
// distance cut-off (A).
restraint_call distances(library_calls::span span, int group, int width_model, float cutoff, int span_sign,
                         const std::vector<int>& first, const std::vector<int>& second) {
  return {{.restraint_type = "DISTANCE",
           .residue_span_range = span,
           .distance_group = group,
           .width_model = width_model,
           .cutoff = cutoff,
           .residue_span_sign = span_sign},
          &first,
          &second};
}

}  // namespace

void job::make_topology() {
  progress("generating the topology of %s", opt.target.c_str());
  int ierr = 0;
  mdl = kor_model_new(nullptr);
  kor_model_topology_generate(mdl, aln, io, libs, static_cast<int>(templates.size()), 1, &ierr);
  if (ierr != 0) {
    // A residue with no topology of its own (X, B, Z) takes the atoms of
    // the template residues it is aligned with, and there are none.
    const std::string why = library_error();
    const auto& target = target_entry();
    std::string lone;
    int count = 0;
    for (size_t c = 0, r = 0; c < target.residues.size(); ++c) {
      if (!is_residue(target.residues[c])) continue;
      ++r;
      if (!takes_template_atoms(target.residues[c])) continue;
      bool faced = false;
      for (const std::string& t : templates) {
        const std::string& row = entry_of(t).residues;
        faced = faced || (c < row.size() && is_residue(row[c]));
      }
      if (!faced) lone += (count++ ? ", " : "") + std::to_string(r) + " (" + target.residues[c] + ")";
    }
    const bool many = count > 1;
    fail("generating the topology of " + opt.target + " from its alignment entry",
         count == 0 ? why
                    : "target residue" + std::string(many ? "s " : " ") + lone + (many ? " face" : " faces") +
                          " no template residue: a residue with no topology of its own (X, B, Z) takes its atoms " +
                          "from the template residues it is aligned with; align " + (many ? "them" : "it") +
                          " with one, or leave " + (many ? "them" : "it") + " out of the target's sequence");
  }
  kor_model_patch_ss_templates(mdl, aln, io, libs, &ierr);
  check(ierr, "disulfide bridges of " + opt.target + " where the templates bridge aligned cysteines");

  // Chains and residue numbers as the target's header gives them: the start
  // chain (A when it gives none) and the start residue for the first chain,
  // the following letters (the end chain for the last) and 1 for the others.
  const auto& e = target_entry();
  const int nseg = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nseg;
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string first = e.field(3), last = e.field(5);
  const bool named = first.size() == 1 && first != "." && first != "@" && first != "_";
  const size_t from = named && kLetters.find(first[0]) != std::string::npos ? kLetters.find(first[0]) : 0;
  std::string ids;
  std::vector<int> starts;
  for (int s = 0; s < nseg; ++s) {
    char id = named && s == 0 ? first[0] : kLetters[(from + static_cast<size_t>(s)) % kLetters.size()];
    if (s == nseg - 1 && s > 0 && last.size() == 1 && last != "." && last != "@" && last != first) id = last[0];
    ids += id;
    starts.push_back(s == 0 ? residue_number(e.field(2)).value_or(1) : 1);
  }
  kor_model_rename_segments(mdl, ids.data(), 1, nseg, starts.data(), nseg, &ierr);
  check(ierr, "naming the chains and numbering the residues of " + opt.target + " from its header");
}

void job::build_coordinates() {
  int ierr = 0;
  kor_transfer_xyz(mdl, aln, io, libs, 0.0f, nullptr, &ierr);
  check(ierr, "copying coordinates from the templates");
  if (atoms.empty()) {
    int* all = nullptr;
    int n = 0;
    kor_selection_all(mdl, &all, &n);
    atoms.assign(all, all + n);
    g_free(all);
    if (atoms.empty()) fail("building the model", "the model has no atoms");
  }
  unbuild_crossed_rings();
  kor_model_build(mdl, libs, "INTERNAL_COORDINATES", 0, &ierr);
  check(ierr, "building coordinates from internal coordinates");
  untwist_copied_peptides();
}

// The coordinates are copied from the templates atom by atom by name: onto
// a residue with an aromatic ring (Phe, Tyr, Trp, His) facing only
// template residues without one, that puts the ring's CD atoms where a
// leucine's CD1/CD2 or an isoleucine's CD1 stand, along staggered bonds: the
// ring eclipsed against CA-CB, a CD atom within 3 A of CA (and a leucine
// facing only rings takes the ring's places). Such a residue shares no atom
// beyond CG with its templates' residues (korlib/atmeqv.lib), and its atoms
// beyond CG are built from internal coordinates instead, before the rest.
void job::unbuild_crossed_rings() {
  if (target_letters.empty()) return;
  auto ring = [](char c) { return c == 'F' || c == 'Y' || c == 'W' || c == 'H'; };
  void* cd = kor_model_coordinates_pt(mdl);
  std::vector<int> beyond;
  for (int r = 0; r < static_cast<int>(target_letters.size()); ++r) {
    const char letter = target_letters[static_cast<size_t>(r)];
    int faced = 0, crossed = 0;
    for (size_t t = 0; t < templates.size(); ++t) {
      if (template_residues[t].empty() || template_residues[t][static_cast<size_t>(r)] < 0) continue;
      const char tl = template_letters[t][static_cast<size_t>(template_residues[t][static_cast<size_t>(r)])];
      if (tl == 'G' || tl == 'A') continue;  // nothing beyond CB to copy
      ++faced;
      crossed += ring(tl) != ring(letter);
    }
    if (faced == 0 || crossed < faced) continue;
    for (int a : residue_atoms(r)) {
      char* name = kor_coordinates_atmnam_get(cd, a - 1);
      const std::string n = name ? name : "";
      g_free(name);
      if (n.size() >= 2 && std::string("DEZH").find(n[1]) != std::string::npos) beyond.push_back(a);
    }
  }
  if (!beyond.empty()) kor_selection_unbuild(mdl, beyond.data(), static_cast<int>(beyond.size()));
}

// Derives the model's restraints from its templates and libraries: the
// stereochemistry, the main-chain and side-chain dihedral preferences, the
// template distances of four groups (C-alpha pairs, N-O, main chain to side
// chain, side chain pairs; about a hinge, from the templates of either part
// within it and those of cross_aln across it), then the job's own (the cis
// phi/psi taken out again, omega, the ends and loops no template covers) and
// the bonded pairs the later steps read. The N and O atoms of peptide planes
// the templates do not place take no template distances.
void job::make_restraints() {
  progress("deriving the restraints");
  map_templates();
  const atom_classes c = classify_atoms(mdl, atoms);
  const std::vector<int> none;
  // The N and O atoms of the peptide planes beside a residue that its
  // templates give only as a glycine in a conformation the residue cannot
  // take: the templates' planes there do not say where the model's lie, so
  // these atoms take no template N-O or main chain-side chain distances.
  std::vector<int> loose;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  for (int r : glycine_only_residues())
    for (auto [q, name] : {std::pair{r - 1, "O"}, {r, "N"}, {r, "O"}, {r + 1, "N"}}) {
      const int a = q >= 0 && q < static_cast<int>(target_letters.size()) &&
                            kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, r)
                        ? kor_residue_find_atom(cd, seq, q, name)
                        : 0;
      if (a > 0) loose.push_back(a);
    }
  // The O and N atoms of a bond held trans that the templates have cis
  // (a template's cis proline before a leucine): the side chains about the
  // templates' cis plane stand where it leaves them room (the residue after
  // it takes the places of the proline's ring, whose CD stands 3 A from
  // that O), and the model's trans plane turns its O and N elsewhere; these
  // atoms take no template N-O or main chain-side chain distances.
  plan_peptides();
  for (const peptide& p : peptides) {
    if (!p.made_trans) continue;
    for (auto [q, name] : {std::pair{p.r, "O"}, {p.r + 1, "N"}}) {
      const int a = kor_residue_find_atom(cd, seq, q, name);
      if (a > 0) loose.push_back(a);
    }
  }
  std::sort(loose.begin(), loose.end());
  auto held = [&](const std::vector<int>& v) {
    std::vector<int> out;
    std::copy_if(v.begin(), v.end(), std::back_inserter(out),
                 [&](int a) { return !std::binary_search(loose.begin(), loose.end(), a); });
    return out;
  };
  const std::vector<int> n_held = held(c.n), o_held = held(c.o), mainchain_held = held(c.mainchain);
  std::vector<restraint_call> calls = {
      {{.restraint_type = "STEREO"}},
      {{.restraint_type = "PHI-PSI_BINORMAL"}},
      {{.restraint_type = "CHI1_DIHEDRAL"}},
      {{.restraint_type = "CHI2_DIHEDRAL"}},
      {{.restraint_type = "CHI3_DIHEDRAL"}},
      {{.restraint_type = "CHI4_DIHEDRAL"}},
      distances({2, 99999}, kGroupCaCa, 1, kCaCaCutoff, 1, c.ca, c.ca),
      distances({2, 99999}, kGroupNO, 1, 10.0f, 0, n_held, o_held),
      distances({1, 99999}, kGroupMainSide, 2, 6.0f, 0, mainchain_held, c.sidechain),
      distances({1, 99999}, kGroupSideSide, 2, 6.0f, 1, c.sidechain, c.sidechain),
  };
  // About a hinge the template distances come in blocks: within each part
  // from every template, across the cut from the templates of cross_aln.
  std::vector<int> part;
  if (cross_aln) {
    const std::vector<std::vector<int>> own = atoms_of_residues();
    part.assign(atoms.size() + 1, 0);
    for (size_t r = static_cast<size_t>(hinge_cut); r < own.size(); ++r)
      for (int a : own[r]) part[static_cast<size_t>(a)] = 1;
  }
  auto of_part = [&](const std::vector<int>& v, int k) {
    std::vector<int> out;
    for (int a : v)
      if (part[static_cast<size_t>(a)] == k) out.push_back(a);
    return out;
  };
  for (const restraint_call& r : calls) {
    const std::vector<int>& a2 = r.first ? *r.first : none;
    const std::vector<int>& a3 = r.second ? *r.second : none;
    std::string what = std::string("deriving the ") + r.settings.restraint_type + " restraints";
    if (r.settings.distance_group) what += " (group " + std::to_string(r.settings.distance_group) + ")";
    auto make = [&](void* alignment, const std::vector<int>& first, const std::vector<int>& second) {
      check(library_calls::restraints_make(mdl, edat, alignment, io, libs, atoms, first, second, r.settings), what);
    };
    if (!cross_aln || !r.first) {
      make(aln, a2, a3);
      continue;
    }
    const std::vector<int> a2_parts[2] = {of_part(a2, 0), of_part(a2, 1)};
    const std::vector<int> a3_parts[2] = {of_part(a3, 0), of_part(a3, 1)};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        if (!a2_parts[i].empty() && !a3_parts[j].empty())
          make(i == j ? aln : cross_aln, a2_parts[i], a3_parts[j]);
  }
  drop_cis_phi_psi_restraints();
  make_omega_restraints();
  make_termini_restraints();
  note_bonded_pairs();
}

// The phi/psi restraints of the two residues of each bond held trans that
// the templates have cis are taken out again: the templates' psi before the
// cis bond and phi after it turn the chain about a cis plane, and held with
// a trans bond they fold its N-CA-C angles (to 95 degrees, N..C under 2.2 A)
// and the C-N-CA angle between them (to 140).
void job::drop_cis_phi_psi_restraints() {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  std::vector<std::vector<int>> dropped;
  for (const peptide& p : peptides) {
    if (!p.made_trans) continue;
    for (int r : {p.r, p.r + 1}) {
      std::vector<int> pair;
      for (int type : {kPhiDihedral, kPsiDihedral}) {
        int ierr = 0;
        if (!kor_coordinates_has_dihedral(cd, seq, libs, type, r, &ierr) || ierr) break;
        int* a = nullptr;
        int n = 0;
        kor_coordinates_dihatoms_get(cd, seq, libs, type, r, &a, &n, &ierr);
        if (ierr == 0 && n == 4) pair.insert(pair.end(), a, a + 4);
        g_free(a);
      }
      if (pair.size() == 8) dropped.push_back(std::move(pair));
    }
  }
  if (dropped.empty()) return;
  pick_restraints(atoms, false, "picking every restraint");
  for (const std::vector<int>& pair : dropped) {
    int ierr = 0;
    kor_restraints_unpick(mdl, pair.data(), static_cast<int>(pair.size()), &ierr);
    check(ierr, "taking out the phi/psi restraints beside a bond made trans");
  }
  kor_restraints_remove_unpicked(kor_model_restraints_pt(mdl));
}

// Residues at the ends of a chain that no template covers: each C-alpha
// within a compact coil's reach of the C-alpha of the chain's first (last)
// covered residue, so that the end is built beside the core and not as a
// rod into the solvent. The bound for the residue k along the chain from
// the covered one: kTailSpan k^(1/3) + kTailOffset, and never more than a
// stretched chain's 3.8 k. A loop of kCompactLoop or more residues between
// covered ones gets the same bounds from the C-alpha on either side, each
// at least the residue's share of the way between those two (as the
// templates place them) plus kTailOffset, so that the bounds can all hold:
// else a long insertion is left as the hairpin it was built as, 30 A out.
void job::make_termini_restraints() {
  terminal_residues = 0;
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  void* rsr = kor_model_restraints_pt(mdl);
  // reach: at least this far (A) from the anchor.
  auto restrain = [&](int r, int anchor, float reach) {
    const std::vector<int> pair = {kor_residue_find_atom(cd, seq, r, "CA"), kor_residue_find_atom(cd, seq, anchor, "CA")};
    if (pair[0] <= 0 || pair[1] <= 0) return false;
    const float k = static_cast<float>(std::abs(r - anchor));
    const float bound = std::min(3.8f * k, std::max(reach, kTailSpan * std::cbrt(k) + kTailOffset));
    // An upper bound (form 2) on the distance (feature 1).
    check(library_calls::restraints_add(
              rsr, {.form = 2, .group = kGroupTails, .feature = 1, .atoms = pair, .params = {bound, kTailStdev}}),
          "restraining the residues that no template covers");
    return true;
  };
  for (const uncovered_segment& s : uncovered_segments()) {
    const bool end = s.before < 0 || s.after < 0;
    if (!end && s.last - s.first + 1 < kCompactLoop) continue;
    // A loop's residue r lies the share (r - before) / (after - before) of
    // the way from one side to the other.
    float span = 0.0f;
    if (!end) {
      const int a = kor_residue_find_atom(cd, seq, s.before, "CA"), b = kor_residue_find_atom(cd, seq, s.after, "CA");
      if (a > 0 && b > 0) span = distance(atom_xyz(mdl, a), atom_xyz(mdl, b));
    }
    auto share = [&](int r, int anchor) {
      return end ? 0.0f : span * static_cast<float>(std::abs(r - anchor)) / static_cast<float>(s.after - s.before);
    };
    for (int r = s.first; r <= s.last; ++r) {
      bool any = false;
      if (s.before >= 0) any = restrain(r, s.before, share(r, s.before) + kTailOffset);
      if (s.after >= 0) any = restrain(r, s.after, share(r, s.after) + kTailOffset) || any;
      terminal_residues += end && any;
    }
  }
}

// The runs of residues that no template covers, in chain order, in the
// chains that a template covers somewhere.
std::vector<job::uncovered_segment> job::uncovered_segments() const {
  std::vector<uncovered_segment> segments;
  const std::vector<char> covered = covered_residues();
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<int>(covered.size());
  for (int start = 0; start < nres;) {
    const int chain = kor_sequence_chain_for_res(seq, start);
    int end = start;
    while (end < nres && kor_sequence_chain_for_res(seq, end) == chain) ++end;
    const bool any = std::any_of(covered.begin() + start, covered.begin() + end, [](char c) { return c != 0; });
    for (int r = start; any && r < end;) {
      if (covered[static_cast<size_t>(r)]) {
        ++r;
        continue;
      }
      int e = r;
      while (e < end && !covered[static_cast<size_t>(e)]) ++e;
      segments.push_back({r, e - 1, r > start ? r - 1 : -1, e < end ? e : -1});
      r = e;
    }
    start = end;
  }
  return segments;
}

// The runs of kFoldedSegment residues or more that no template covers,
// built from internal coordinates as rods and hairpins into the solvent,
// minimized to their compact bounds with every restraint on their atoms,
// the rest of the model held: the variable-target optimization then starts
// with them beside the covered residues.
void job::fold_long_segments(int k) {
  const std::vector<std::vector<int>> own = atoms_of_residues();
  // The insertions that shape_insertions places start compact already.
  std::vector<int> shaped;
  for (const uncovered_segment& s : tight_segments())
    if (!laid_compact(s)) shaped.push_back(s.first);
  std::vector<int> moving;
  int residues = 0;
  for (const uncovered_segment& s : uncovered_segments())
    if (s.last - s.first + 1 >= kFoldedSegment && std::find(shaped.begin(), shaped.end(), s.first) == shaped.end())
      for (int r = s.first; r <= s.last; ++r, ++residues)
        moving.insert(moving.end(), own[static_cast<size_t>(r)].begin(), own[static_cast<size_t>(r)].end());
  if (moving.empty()) return;
  std::sort(moving.begin(), moving.end());
  progress("model %d: %d residues of long runs that no template covers minimized beside the covered ones", k,
           residues);
  minimize_with_every_restraint(moving, "picking the restraints of the long runs that no template covers",
                                "model " + std::to_string(k) + ": minimizing the long runs that no template covers");
}

// Per residue of the model (0-based), whether a template has a residue
// aligned to it; empty when no template's map has the model's residues.
std::vector<char> job::covered_residues() const {
  const int nres = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nres;
  std::vector<char> covered(static_cast<size_t>(nres), 0);
  bool mapped = false;
  for (const auto& map : template_residues) {
    if (map.empty()) continue;
    mapped = true;
    for (int r = 0; r < nres; ++r) covered[static_cast<size_t>(r)] |= map[static_cast<size_t>(r)] >= 0;
  }
  if (!mapped) covered.clear();
  return covered;
}

// The residues of each template at the target's residues (-1: a gap; none
// when the target's entry does not have the model's residues) and the
// templates' one-letter sequences.
void job::map_templates() {
  const int nres = static_cast<const sequence_counts*>(kor_model_sequence_pt(mdl))->nres;
  const std::string& target = target_entry().residues;
  template_residues.assign(templates.size(), {});
  template_letters.assign(templates.size(), "");
  target_letters.clear();
  for (char c : target)
    if (is_residue(c)) target_letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (static_cast<int>(target_letters.size()) != nres) target_letters.clear();
  for (size_t t = 0; t < templates.size(); ++t) {
    const std::string& other = entry_of(templates[t]).residues;
    std::vector<int> map;
    int j = 0;
    for (size_t c = 0; c < target.size(); ++c) {
      const bool in_target = is_residue(target[c]);
      const bool in_template = c < other.size() && is_residue(other[c]);
      if (in_target) map.push_back(in_template ? j : -1);
      if (in_template) {
        template_letters[t] += static_cast<char>(std::toupper(static_cast<unsigned char>(other[c])));
        ++j;
      }
    }
    if (static_cast<int>(map.size()) == nres) template_residues[t] = std::move(map);
  }
}

// The model's peptide bonds, whether the residue after each is a proline,
// and whether the templates hold a cis bond between two non-prolines there.
void job::plan_peptides() {
  peptides.clear();
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  int* pro = nullptr;
  int npro = 0;
  kor_selection_residue_types(mdl, atoms.data(), static_cast<int>(atoms.size()), "PRO", &pro, &npro, libs);
  std::vector<int> prolines(pro, pro + npro);
  g_free(pro);
  std::sort(prolines.begin(), prolines.end());
  const auto& at = template_residues;
  const auto& letters = template_letters;
  for (int r = 0; r + 1 < nres; ++r) {
    int ierr = 0;
    if (!kor_coordinates_has_dihedral(cd, seq, libs, kOmegaDihedral, r, &ierr) || ierr) continue;
    int* a = nullptr;
    int n = 0;
    kor_coordinates_dihatoms_get(cd, seq, libs, kOmegaDihedral, r, &a, &n, &ierr);
    if (ierr || n != 4) {
      g_free(a);
      continue;
    }
    peptide p;
    p.r = r;
    std::copy(a, a + 4, p.atoms);
    g_free(a);
    p.next_proline = std::binary_search(prolines.begin(), prolines.end(), p.atoms[2]);
    // Whether template t gives the bond as two of its own residues in a
    // row, and whether it has it cis there.
    auto gives = [&](size_t t) { return !at[t].empty() && at[t][r] >= 0 && at[t][r + 1] == at[t][r] + 1; };
    auto cis = [&](size_t t) {
      void* tcd = kor_structure_coordinates_pt(kor_alignment_structure_get(aln, static_cast<int>(t)));
      void* tseq = kor_alignment_sequence_get(aln, static_cast<int>(t));
      int err = 0;
      const float w = kor_coordinates_dihedral_get(tcd, tseq, libs, kOmegaDihedral, at[t][r], &err);
      return err == 0 && w > -900.0f && std::fabs(w) < kCisLimit;
    };
    // A cis bond between two non-prolines holds where every template that
    // gives the bond has it cis (one template's cis among others' trans
    // bonds is not kept); a bond that every template giving it has cis
    // across a proline is made trans.
    int given = 0, given_cis = 0;
    bool nonproline_cis = false;
    for (size_t t = 0; t < templates.size() && !p.next_proline; ++t) {
      if (!gives(t)) continue;
      const bool c = cis(t);
      ++given;
      given_cis += c;
      const int j = at[t][r];
      if (c && letters[t][j] != 'P' && letters[t][j + 1] != 'P') nonproline_cis = true;
    }
    p.template_cis = nonproline_cis && given_cis == given;
    p.made_trans = !p.template_cis && given > 0 && given_cis == given;
    peptides.push_back(p);
  }
}

// Omega restraints (on the bonds of plan_peptides): a bond to a proline, or
// one that the templates hold cis between two non-prolines, from the templates
// and the installation's statistics; every other bond trans, whatever its
// template has (a cis proline of a template does not make a cis bond before
// a leucine).
void job::make_omega_restraints() {
  std::vector<int> held;
  for (const peptide& p : peptides)
    if (p.next_proline || p.template_cis) held.insert(held.end(), p.atoms, p.atoms + 4);
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  if (!held.empty()) {
    // A bond's restraint needs all four of its atoms selected.
    check(library_calls::restraints_make(mdl, edat, aln, io, libs, held, {}, {},
                                         {.restraint_type = "OMEGA_DIHEDRAL", .minsel = 4}),
          "deriving the OMEGA_DIHEDRAL restraints");
  }
  void* rsr = kor_model_restraints_pt(mdl);
  for (const peptide& p : peptides) {
    if (p.next_proline || p.template_cis) continue;
    // A Gaussian (form 3) on the dihedral angle (feature 3) at 180 degrees.
    check(library_calls::restraints_add(rsr, {.form = 3,
                                              .group = kGroupOmega,
                                              .feature = 3,
                                              .atoms = {p.atoms, p.atoms + 4},
                                              .params = {static_cast<float>(M_PI), kTransOmegaStdev}}),
          "adding the trans omega restraints");
  }
}

// The atoms (1-based) of residue r (0-based) of the model.
std::vector<int> job::residue_atoms(int r) const {
  void* cd = kor_model_coordinates_pt(mdl);
  void* seq = kor_model_sequence_pt(mdl);
  const int first = kor_residue_find_atom(cd, seq, r, "N");
  const int nres = static_cast<const sequence_counts*>(seq)->nres;
  const int next = r + 1 < nres ? kor_residue_find_atom(cd, seq, r + 1, "N") : 0;
  std::vector<int> own;
  if (first <= 0) return own;
  // The model's atoms are in order: those from first up to next.
  const auto from = std::lower_bound(atoms.begin(), atoms.end(), first);
  const auto to = next <= 0 ? atoms.end() : std::lower_bound(from, atoms.end(), next);
  own.assign(from, to);
  return own;
}

// The restraints derived again with the target residues out taken out of
// each template's columns, from the start a model is built from (its
// compact-loop bounds read the anchors' places there, as the templates give
// them), not from the model as it is; the model keeps its coordinates. With
// kept, the run's restraints that keep_run_restraints kept (where it could)
// are read back instead of derived (out then the run's columns); without,
// those another model's process derived and shared (shared_untangled) are
// read where there are such, else they are derived and shared: the same
// restraints, in the same order, at a fraction of the cost.
void job::derive_restraints(const std::vector<std::vector<char>>& out, bool kept) {
  read_columns(out);
  kor_restraints_clear(mdl);
  const std::vector<std::array<float, 3>> xyz = save_xyz(mdl, atoms);
  map_templates();
  build_coordinates();
  if (kept && !run_restraints.file.empty()) {
    read_kept_restraints();
  } else if (kept || !read_shared_untangled()) {
    make_restraints();
    if (!kept) share_untangled();
  }
  restore_xyz(mdl, atoms, xyz);
}

// The restraints without the tight insertions' ends that another model's
// process shared (share_untangled), read into the cleared set, with what
// their derivation set in the job; whether there were such.
bool job::read_shared_untangled() {
  if (shared_untangled.empty() || !g_file_test(shared_untangled.c_str(), G_FILE_TEST_IS_REGULAR)) return false;
  char* text = nullptr;
  int count = 0;
  // The count is written before the restraints: where they are, it is.
  const bool counted = g_file_get_contents((shared_untangled + ".count").c_str(), &text, nullptr, nullptr) &&
                       std::sscanf(text, "%d", &count) == 1;
  g_free(text);
  if (!counted) return false;
  int ierr = 0;
  {
    library_calls::quiet_log quiet;  // a file not read only costs a derivation
    kor_restraints_read(mdl, shared_untangled.c_str(), &ierr);
  }
  if (ierr != 0) {
    kor_restraints_clear(mdl);
    return false;
  }
  plan_peptides();
  terminal_residues = count;
  return true;
}

// Leaves the restraints just derived without the tight insertions' ends
// for the other models' processes (where none did before): every
// restraint picked, in the order of the set, the count of terminal
// residues first, each file taking its name whole.
void job::share_untangled() {
  if (shared_untangled.empty() || g_file_test(shared_untangled.c_str(), G_FILE_TEST_EXISTS)) return;
  const std::string count = std::to_string(terminal_residues) + "\n";
  if (!g_file_set_contents((shared_untangled + ".count").c_str(), count.c_str(), -1, nullptr)) return;
  pick_restraints(atoms, false, "picking every restraint");
  int ierr = 0;
  library_calls::quiet_log quiet;  // a file not written only costs the others a derivation
  kor_restraints_write(mdl, shared_untangled.c_str(), &ierr);
}

// Keeps the run's restraints before a model's process derives its own
// (once): every restraint picked, in the order of the set, written to a
// restraint file of a scratch directory, which holds each value exactly,
// with what their derivation set in the job besides. Where no such file
// can be written (no room in the temporary directory) nothing is kept and
// the run's restraints are derived again instead.
void job::keep_run_restraints() {
  if (!run_restraints.file.empty()) return;
  const std::string dir = outputs::scratch_directory(true);
  if (dir.empty()) return;
  const std::string file = outputs::scratch_file(dir, "run.rsr");
  pick_restraints(atoms, false, "picking every restraint");
  int ierr = 0;
  {
    library_calls::quiet_log quiet;  // a file not written only costs a derivation
    kor_restraints_write(mdl, file.c_str(), &ierr);
  }
  if (ierr != 0) {
    outputs::discard(file);
    outputs::discard(dir);
    return;
  }
  run_restraints = {dir, file, peptides, terminal_residues};
}

// The restraints keep_run_restraints kept, read back into the cleared set
// (the file and its directory removed then).
void job::read_kept_restraints() {
  int ierr = 0;
  kor_restraints_read(mdl, run_restraints.file.c_str(), &ierr);
  check(ierr, "reading back the restraints of the run");
  peptides = run_restraints.peptides;
  terminal_residues = run_restraints.terminal_residues;
  outputs::discard(run_restraints.file);
  outputs::discard(run_restraints.dir);
  run_restraints = {};
}

}  // namespace protocol
