// One model from its seed to its file (the steps in order, the energy
// report and the PSZ assessment, the model file's remarks), the models in
// their processes with one line each, and the ranking.
#include "protocol_tools.h"

#include "workers.h"

namespace protocol {

int model_seed(int seed, int k) {
  // A negative seed rebuilds the generator's table, so that the numbers of
  // a model do not depend on what was drawn before it.
  const long long s = (std::llabs(static_cast<long long>(seed)) + 7919LL * (k - 1)) % 999999937LL;
  return -static_cast<int>(s + 1);
}

// A model built from its start and optimized: coordinates copied and built
// again, moved at random, the variable-target schedule, the annealing (not
// with --fast) and the final minimization, with the mends of a model tangled
// about an insertion; the final minimization's status. restarted: whether
// the model has started again once already for a broken chain.
int job::build_and_optimize(int k, int seed, bool& restarted) {
  int ierr = 0;
  // Every model starts from coordinates copied and built again, moved at
  // random.
  int status = KOR_OPTIMIZER_CONVERGED;
  for (bool untangled = false;;) {
    progress("model %d: copying coordinates from the templates and building the rest", k);
    build_coordinates();
    shape_insertions();
    lay_long_segments(k);
    flip_glycine_only_starts(k);
    kor_randomize_xyz(mdl, libs, atoms.data(), static_cast<int>(atoms.size()), kRandomShift, &ierr);
    check(ierr, "model " + std::to_string(k) + ": randomizing the starting coordinates");
    name_branches();
    fold_long_segments(k);
    optimize_by_schedule(k);
    // A model tangled about an insertion has the insertion built again or,
    // after the final minimization, its ends (else it starts again from its
    // seed). Where the annealing follows, the check waits for the final
    // minimization: the annealing undoes what the schedule left tangled at
    // an insertion in most models (33 of 36 training models with such a
    // fault, GDT-HA +0.38 +- 0.12 on them against building the insertion
    // again after the schedule, in about 30% less time).
    const bool annealed = !opt.fast;
    if (!untangled && !annealed && (untangled = untangle_insertions(k)) && !refold_insertions(k)) {
      kor_libraries_rand_seed_set(libs, seed);
      continue;
    }
    status = refine_and_minimize(k);
    // A start where the objective's gradient does not lead downhill (the
    // optimizer's line searches end there) leaves the chain as it was built,
    // bonds stretched across the gaps: the model starts again, once, from
    // coordinates moved at random again (the generator goes on from there).
    if (const int r = broken_main_chain(); r >= 0 && !restarted) {
      restarted = true;
      progress("model %d: a main-chain bond of residue %s is still broken after the optimization; starting again "
               "from other random coordinates", k, residue_label(r).c_str());
      continue;
    }
    if (untangled || !(untangled = untangle_insertions(k))) break;
    if (mend_insertions(k) || opt.fast) break;
    kor_libraries_rand_seed_set(libs, seed);
  }
  return status;
}

model_result job::one_model(int k) {
  const auto t0 = clock_type::now();
  model_result r;
  r.k = k;
  r.name = model_name(k);
  const int seed = model_seed(base_seed, k);
  kor_libraries_rand_seed_set(libs, seed);
  repair_report repairs;
  // A model whose main chain is still torn after its repair is built again
  // from other random coordinates (the generator goes on from there), at
  // most kTornRebuilds times; one whose restraints were derived again about
  // a tight insertion is not (its start is another).
  bool restarted = false;
  int builds = 0;
  // The verdict of the last build: where its main chain is torn.
  std::string tear;
  for (int rebuilt = 0;; ++rebuilt) {
    builds = rebuilt + 1;
    failed_repairs.clear();
    const int status = build_and_optimize(k, seed, restarted);
    sample_uncovered_segments(k);
    flip_outlier_peptides(k);
    repairs = repair_geometry(k, status == KOR_OPTIMIZER_CONVERGED);
    rename_swapped_branches(k);
    // The objectives of a run's models rank them: each on the run's
    // restraints, also where this model had its own derived again.
    if (!untangled_ends.empty()) {
      const std::vector<uncovered_segment> untangled = untangled_segments();
      progress("model %d: its objective on the restraints of the run, read back (the model had its own)", k);
      derive_restraints(columns_taken_out, true);
      pick_restraints(atoms, false, "picking every restraint");
      settle_untangled_ends(k, untangled);
    }
    tear = torn_text();
    if (tear.empty() || rebuilt == kTornRebuilds || !untangled_ends.empty()) break;
    progress("model %d: %s after its repair; building it again from other random coordinates (%d of %d)", k,
             tear.c_str(), rebuilt + 1, kTornRebuilds);
  }

  // The faults left: those the repair left, main-chain bonds still
  // stretched (no fault that the repair looks for: a loop that no template
  // covers, led round the wrong side of the residues about it and pulled
  // taut between its ends, kept CA-C bonds 0.13-0.16 A past their means
  // through the final minimization and the repair; starting such a model
  // again from other random coordinates, as a broken one is, mended it in
  // one of the four models where the optimization left a bond stretched, in
  // the other three the second start ended worse where the steps after the
  // optimization had mended the first), and bond angles far from their
  // means (a C-N-CA angle of 82 degrees where its mean is 122), which no
  // repair looks for either. The line names the first few, the run log all
  // of them, and the faults repaired.
  std::vector<std::string> faults = repairs.left;
  for (const auto& [b, d] : stretched_bonds()) {
    char text[160];
    std::snprintf(text, sizeof text, "main-chain bond %s of residue %s %.2f A long (%.2f A past its mean)", b.name,
                  residue_label(b.r).c_str(), static_cast<double>(d), static_cast<double>(d - b.ideal));
    faults.push_back(text);
  }
  for (const auto& [a, degrees] : bent_angles()) {
    char text[160];
    std::snprintf(text, sizeof text, "bond angle %s of residue %s %.0f degrees (its mean %.0f)", a.name.c_str(),
                  residue_label(a.r).c_str(), static_cast<double>(degrees), static_cast<double>(a.ideal));
    faults.push_back(text);
  }
  for (const std::string& f : repairs.repaired) r.log_lines.push_back("repaired: " + f);
  for (const std::string& n : repairs.notes) r.log_lines.push_back("repair: " + n);
  for (const std::string& f : faults) r.log_lines.push_back("fault left: " + f);
  for (const std::string& line : r.log_lines) progress("model %d: %s", k, line.c_str());
  if (!tear.empty()) {
    r.torn = true;
    r.verdict = tear;
    progress("model %d: %s, after %d build%s; the model is written as it is and counts as torn", k, tear.c_str(),
             builds, builds > 1 ? "s" : "");
  }
  r.uncovered = named_uncovered_segments();

  // The energy report (with the violation summary) gives the objective, the
  // one value of the file, the model's line and the log; the assessment
  // follows it in the log.
  progress("model %d: energy report and assessment", k);
  float objective = 0.0f;
  check(library_calls::energy(mdl, edat, libs, atoms,
                              {.viol_report_cut = std::vector<float>(kGroups, 4.0f),
                               .viol_report_cut2 = std::vector<float>(kGroups, 2.0f),
                               .schedule_scale = std::vector<float>(kGroups, 1.0f)},
                              &objective),
        "the energy report of " + r.name);
  r.objective = objective;
  library_calls::psz_assessment psz;
  std::vector<std::string> notes;
  if (library_calls::assess_psz(mdl, libs, psz) == 0) {
    r.assessed = true;
    r.psz = psz.score;
    r.z = psz.combined_z;
  } else {
    notes.push_back("the PSZ assessment failed: " + library_error());
  }
  if (r.assessed && r.psz < kDecoyPsz) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "PSZ score %.4f is in the range of decoys (below %.2f: a target's sequence on a template of "
                  "another fold); the fold is likely wrong",
                  r.psz, static_cast<double>(kDecoyPsz));
    progress("model %d: %s", k, text);
    r.decoy = true;
    r.log_lines.push_back(std::string("decoy: ") + text);
    // One verdict: a torn model's line says that it is torn first.
    if (r.torn)
      notes.push_back(text);
    else
      r.verdict = std::string("decoy: ") + text;
  }
  // A model whose coordinates the PDB columns cannot hold is written as
  // mmCIF rather than lost.
  r.mmcif = !fits_pdb_columns();
  if (r.mmcif) {
    r.name = model_name(k, true);
    notes.push_back("written as mmCIF (" + r.name + "): its coordinates do not fit the columns of a PDB file");
  }
  // The line's warning: the notes, then the first faults left.
  for (size_t i = 0; i < faults.size() && i < kLineFaults; ++i) notes.push_back(faults[i]);
  for (const std::string& n : notes) r.warning += (r.warning.empty() ? "" : "; ") + n;
  if (faults.size() > kLineFaults)
    r.warning += " and " + std::to_string(faults.size() - kLineFaults) + " more faults left (the run log names them)";
  const std::string path = in_dir(opt.out_dir, r.name);
  progress("model %d: writing %s", k, path.c_str());
  write_model(model_temporaries[static_cast<size_t>(k - 1)], path, remarks(r, seed), r.mmcif);
  r.seconds = seconds_since(t0);
  return r;
}

// Where the model's main chain is torn (a bond over kBrokenBond): the
// verdict "torn: N main-chain bonds over 2 A at residues ...", the residues
// of those bonds in runs (a bond's residues within kTornRunGap of the run
// before join it), the first kNamedTornRuns of them; empty where none is.
std::string job::torn_text() const {
  std::vector<int> at;
  int count = 0;
  for (const main_chain_bond& b : main_chain_pairs())
    if (distance(atom_xyz(mdl, b.a), atom_xyz(mdl, b.b)) > kBrokenBond) {
      ++count;
      at.push_back(b.r);
      if (std::string(b.name) == "C-N") at.push_back(b.r + 1);
    }
  if (at.empty()) return "";
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  void* seq = kor_model_sequence_pt(mdl);
  std::vector<std::pair<int, int>> runs;
  for (int q : at)
    if (!runs.empty() && q - runs.back().second <= kTornRunGap &&
        kor_sequence_chain_for_res(seq, q) == kor_sequence_chain_for_res(seq, runs.back().second))
      runs.back().second = q;
    else
      runs.emplace_back(q, q);
  char head[96];
  std::snprintf(head, sizeof head, "torn: %d main-chain bond%s over %.0f A at residue%s ", count, count > 1 ? "s" : "",
                static_cast<double>(kBrokenBond), at.size() > 1 ? "s" : "");
  std::string text = head;
  for (size_t i = 0; i < runs.size() && i < kNamedTornRuns; ++i)
    text += (i ? ", " : "") + residue_label(runs[i].first) +
            (runs[i].second > runs[i].first ? "-" + residue_label(runs[i].second) : "");
  if (runs.size() > kNamedTornRuns) text += " and " + std::to_string(runs.size() - kNamedTornRuns) + " more places";
  return text;
}

// The runs of more than kNamedSegment residues that no template covers
// (inside a chain, at its ends, or a whole chain), each with its length and
// where it lies: where the model is a guess.
std::string job::named_uncovered_segments() const {
  const std::vector<char> covered = covered_residues();
  void* seq = kor_model_sequence_pt(mdl);
  const int nres = static_cast<int>(covered.size());
  std::string text;
  for (int r = 0; r < nres;) {
    if (covered[static_cast<size_t>(r)]) {
      ++r;
      continue;
    }
    const int chain = kor_sequence_chain_for_res(seq, r);
    int e = r;
    while (e + 1 < nres && !covered[static_cast<size_t>(e + 1)] && kor_sequence_chain_for_res(seq, e + 1) == chain)
      ++e;
    const bool first = r == 0 || kor_sequence_chain_for_res(seq, r - 1) != chain;
    const bool last = e + 1 == nres || kor_sequence_chain_for_res(seq, e + 1) != chain;
    const int n = e - r + 1;
    if (n > kNamedSegment) {
      const char* where = first && last ? "a whole chain"
                          : first       ? "the chain's N-terminal end"
                          : last        ? "the chain's C-terminal end"
                                        : "between covered residues";
      text += (text.empty() ? "" : ", ") + residue_label(r) + "-" + residue_label(e) + " (" + std::to_string(n) +
              " residues, " + where + ")";
    }
    r = e + 1;
  }
  return text;
}

bool job::fits_pdb_columns() const {
  // Coordinates in fields of 8 columns with 3 decimals, atoms numbered in 5.
  if (atoms.size() > 99999) return false;
  for (int a : atoms)
    for (float v : atom_xyz(mdl, a))
      if (!(v > -999.9995f && v < 9999.9995f)) return false;
  return true;
}

std::string job::remarks(const model_result& r, int seed) const {
  std::string text;
  auto line = [&](const std::string& label, const std::string& value) {
    std::string l = "REMARK   6 KORVANEL " + label;
    if (l.size() < 46) l.resize(46, ' ');
    text += (text.empty() ? "" : "\n") + l + value;
  };
  char v[64];
  if (r.assessed) {
    std::snprintf(v, sizeof v, "%10.4f", r.psz);
    line("PSZ SCORE:", v);
    if (r.has_z()) {
      std::snprintf(v, sizeof v, "%10.4f", r.z);
      line("COMBINED Z-SCORE:", v);
    } else {
      line("COMBINED Z-SCORE:", "      NONE (undefined)");
    }
  } else {
    line("PSZ SCORE:", "      NONE (the assessment failed)");
  }
  const auto& target = target_entry();
  for (const std::string& t : templates)
    for (const auto& e : entries)
      if (e.code == t) {
        std::snprintf(v, sizeof v, "%10.3f", alignment_check::identity(target.residues, e.residues));
        line("TEMPLATE " + t + " % SEQ ID:", v);
      }
  std::snprintf(v, sizeof v, "%10d", terminal_residues);
  line("UNALIGNED TERMINAL RESIDUES:", v);
  // Each long run that no template covers, inside the chain too.
  if (!r.uncovered.empty())
    for (size_t from = 0; from < r.uncovered.size();) {
      size_t to = r.uncovered.find("), ", from);
      to = to == std::string::npos ? r.uncovered.size() : to + 1;
      line("NO TEMPLATE:", "  " + r.uncovered.substr(from, to - from));
      from = to + 2;
    }
  std::snprintf(v, sizeof v, "%10d", seed);
  line("RANDOM SEED:", std::string(v) + " (model " + std::to_string(r.k) + " of seed " +
                           std::to_string(base_seed) + ")");
  char* version = kor_short_version_get();
  line("PROGRAM:", std::string("korvanel-model, library ") + (version ? version : ""));
  g_free(version);
  return text;
}

void job::write_model(const std::string& temporary, const std::string& path, const std::string& remark_text,
                      bool mmcif) {
  kor_model_remark_set(mdl, remark_text.c_str());
  kor_file* fh = outputs::open_for_writing(temporary);
  if (!fh) fail("writing " + path, library_error());
  // The library's PDB file begins with its HEADER record (classification
  // and date).
  int ierr = 0;
  kor_model_write(mdl, libs, nullptr, 0, fh, mmcif ? "MMCIF" : "PDB", 0, 1, &ierr);
  outputs::close_written(fh, ierr, "writing " + path);
}

namespace {

// What a model's process hands back, in one text: the numbers, then the
// lengths of the verdict and of the uncovered segments' names, then those
// texts and the warning.
std::string result_text(const model_result& r) {
  char line[256];
  std::snprintf(line, sizeof line, "%.9g %d %.9g %.9g %.6f %d %d %d %zu %zu ", r.objective, r.assessed ? 1 : 0, r.psz,
                r.z, r.seconds, r.mmcif ? 1 : 0, r.torn ? 1 : 0, r.decoy ? 1 : 0, r.verdict.size(), r.uncovered.size());
  return line + r.verdict + r.uncovered + r.warning;
}

model_result parse_result(int k, const std::string& text) {
  model_result r;
  r.k = k;
  int assessed = 0, mmcif = 0, torn = 0, decoy = 0, used = 0;
  size_t verdict = 0, uncovered = 0;
  std::sscanf(text.c_str(), "%lf %d %lf %lf %lf %d %d %d %zu %zu %n", &r.objective, &assessed, &r.psz, &r.z,
              &r.seconds, &mmcif, &torn, &decoy, &verdict, &uncovered, &used);
  r.assessed = assessed != 0;
  r.mmcif = mmcif != 0;
  r.torn = torn != 0;
  r.decoy = decoy != 0;
  const std::string rest = text.substr(std::min(static_cast<size_t>(used), text.size()));
  r.verdict = rest.substr(0, std::min(verdict, rest.size()));
  r.uncovered = rest.substr(std::min(verdict, rest.size()), uncovered);
  r.warning = rest.substr(std::min(verdict + uncovered, rest.size()));
  return r;
}

// A value of the tables and lines: none where it is undefined.
std::string value_or_none(bool defined, double v, int width) {
  char text[64];
  if (defined)
    std::snprintf(text, sizeof text, "%*.4f", width, v);
  else
    std::snprintf(text, sizeof text, "%*s", width, "none");
  return text;
}

// A model's line: its verdict first where it is torn or in the range of
// decoys, then its name and figures, the long segments that no template
// covers and the warning.
std::string model_line(const model_result& r) {
  char line[256];
  std::snprintf(line, sizeof line, "%s objective=%.4f psz=%s z=%s time=%.2fs", r.name.c_str(), r.objective,
                value_or_none(r.assessed, r.psz, 0).c_str(), value_or_none(r.has_z(), r.z, 0).c_str(), r.seconds);
  std::string text = r.verdict.empty() ? line : r.verdict + " -- " + line;
  if (!r.uncovered.empty()) text += " no template: " + r.uncovered;
  if (!r.warning.empty()) text += " warning: " + r.warning;
  return text;
}

}  // namespace

// Builds the models 1..opt.models from the job's restraints and starting
// coordinates, opt.jobs at a time, each in a process of its own
// (one_model), and takes each model's result in model order: its name, its
// line on standard output and in the run log, and its file under that name.
// A model that fails starts no further one, and the run ends with an
// error, keeping the models already taken.
void job::build_models() {
  // Each model is written under a temporary name of the parent's (the file
  // made only when the model is written), which takes the model's name as
  // soon as the model is complete: a run that fails later keeps the models
  // before.
  for (int k = 1; k <= opt.models; ++k)
    model_temporaries.push_back(outputs::temporary_name_for(in_dir(opt.out_dir, model_name(k))));
  // Where several models may untangle insertions, the first to derive
  // their restraints shares them.
  if (opt.models > 1 && !tight_insertions.empty())
    if (const std::string dir = outputs::scratch_directory(true); !dir.empty()) {
      shared_untangled = outputs::scratch_file(dir, "untangled.rsr");
      outputs::scratch_file(dir, "untangled.rsr.count");
    }
  const bool ok = workers::run(
      opt.models, opt.jobs,
      [this](int k, FILE* log) {
        std::fprintf(log, "\n>> Model %d of %d: %s\n", k, opt.models, model_name(k).c_str());
        const model_result r = one_model(k);
        std::fprintf(log, ">> %s: %d residues at chain ends that no template covers, built beside the core\n",
                     r.name.c_str(), terminal_residues);
        if (!r.uncovered.empty()) std::fprintf(log, ">> %s: no template covers %s\n", r.name.c_str(), r.uncovered.c_str());
        if (!r.verdict.empty()) std::fprintf(log, ">> %s: %s\n", r.name.c_str(), r.verdict.c_str());
        for (const std::string& l : r.log_lines) std::fprintf(log, ">> %s: %s\n", r.name.c_str(), l.c_str());
        return result_text(r);
      },
      [this](int k, FILE* log, const std::string& text) {
        outputs::append_to_run_log(log);
        results.push_back(parse_result(k, text));
        model_result& r = results.back();
        r.name = model_name(k, r.mmcif);
        outputs::commit(model_temporaries[static_cast<size_t>(k - 1)], in_dir(opt.out_dir, r.name));
        // Its line only once it has its name.
        const std::string line = model_line(r);
        std::printf("%s\n", line.c_str());
        outputs::check_standard_output();
        outputs::log_line(">> " + line);
      });
  if (!ok) outputs::fail_quietly();
}

namespace {

// A model's place among the others: sound ones first, then those in the
// range of decoys, then torn ones.
int unsoundness(const model_result& r) { return r.torn ? 2 : r.decoy ? 1 : 0; }

}  // namespace

void job::report() {
  // Two rankings, best first: by the objective, and by the combined z-score
  // of the assessment (models without one last); in each, the sound models
  // before those in the range of decoys, and those before the torn ones,
  // which the last column marks.
  std::vector<const model_result*> by_objective, by_z;
  for (const auto& r : results) by_objective.push_back(&r);
  by_z = by_objective;
  std::stable_sort(by_objective.begin(), by_objective.end(), [](const model_result* a, const model_result* b) {
    if (unsoundness(*a) != unsoundness(*b)) return unsoundness(*a) < unsoundness(*b);
    return a->objective < b->objective;
  });
  std::stable_sort(by_z.begin(), by_z.end(), [](const model_result* a, const model_result* b) {
    if (unsoundness(*a) != unsoundness(*b)) return unsoundness(*a) < unsoundness(*b);
    if (a->has_z() != b->has_z()) return a->has_z();
    return a->has_z() && a->z < b->z;
  });
  std::vector<std::string> lines;
  auto table = [&](const char* title, const std::vector<const model_result*>& ranked) {
    lines.push_back("");
    lines.push_back(title);
    lines.push_back(" rank  model                          objective        PSZ    z-score  verdict");
    for (size_t i = 0; i < ranked.size(); ++i) {
      const model_result& r = *ranked[i];
      char line[256];
      std::snprintf(line, sizeof line, "%5zu  %-28s %12.4f %s %s%s", i + 1, r.name.c_str(), r.objective,
                    value_or_none(r.assessed, r.psz, 10).c_str(), value_or_none(r.has_z(), r.z, 10).c_str(),
                    r.torn ? "  torn" : r.decoy ? "  decoy" : "");
      lines.push_back(line);
    }
  };
  table("Models ranked by objective function (lowest first):", by_objective);
  if (results.size() > 1) table("Models ranked by combined z-score (lowest first):", by_z);
  for (const std::string& l : lines) {
    std::printf("%s\n", l.c_str());
    outputs::log_line(l);
  }
  std::fflush(stdout);
}

bool job::any_sound() const {
  return std::any_of(results.begin(), results.end(), [](const model_result& r) { return !r.torn; });
}

void job::finish() {
  // The run log is the last file to take its name (at the process's end).
  outputs::start_final_commits();
  if (aln) kor_alignment_free(aln);
  if (cross_aln) kor_alignment_free(cross_aln);
  if (mdl) kor_model_free(mdl);
  kor_energy_data_free(edat);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}

}  // namespace protocol
