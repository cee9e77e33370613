// One model from its seed to its file (the steps in order, the energy
// report and the PSZ assessment, the model file's remarks), the models in
// their processes with one line each, and the ranking.
#include "protocol.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "alignment_check.h"
#include "library_calls.h"
#include "outputs.h"
#include "protocol_settings.h"
#include "protocol_tools.h"
#include "workers.h"

namespace protocol {

using outputs::check;
using outputs::clock_type;
using outputs::fail;
using outputs::in_dir;
using outputs::library_error;
using outputs::progress;
using outputs::seconds_since;

int model_seed(int seed, int k) {
  // A negative seed rebuilds the generator's table, so that the numbers of
  // a model do not depend on what was drawn before it.
  const long long s = (std::llabs(static_cast<long long>(seed)) + 7919LL * (k - 1)) % 999999937LL;
  return -static_cast<int>(s + 1);
}

model_result job::one_model(int k) {
  const auto t0 = clock_type::now();
  model_result r;
  r.k = k;
  r.name = model_name(k);
  const int seed = model_seed(base_seed, k);
  kor_libraries_rand_seed_set(libs, seed);
  failed_repairs.clear();
  int ierr = 0;
  // Every model starts from coordinates copied and built again, moved at
  // random.
  int status = KOR_OPTIMIZER_CONVERGED;
  for (bool untangled = false, restarted = false;;) {
    progress("model %d: copying coordinates from the templates and building the rest", k);
    build_coordinates();
    shape_insertions();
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
    if (annealed) refine_by_dynamics(k);
    status = final_minimization(k);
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
    if (mend_insertions(k)) break;
    kor_libraries_rand_seed_set(libs, seed);
  }
  sample_uncovered_segments(k);
  flip_outlier_peptides(k);
  std::string faults = repair_geometry(k, status == KOR_OPTIMIZER_CONVERGED);
  rename_swapped_branches(k);
  if (!faults.empty()) progress("model %d: %s", k, faults.c_str());
  // The objectives of a run's models rank them: each on the run's
  // restraints, also where this model had its own derived again.
  if (!untangled_ends.empty()) {
    const std::vector<uncovered_segment> untangled = untangled_segments();
    progress("model %d: its objective on the restraints of the run, derived again (the model had its own)", k);
    derive_restraints(columns_taken_out);
    pick_restraints(atoms, false, "picking every restraint");
    settle_untangled_ends(k, untangled);
  }

  // Main-chain bonds still stretched are named in the model's warning too:
  // they are no fault that the repair looks for. A loop that no template
  // covers, led round the wrong side of the residues about it and pulled
  // taut between its ends, kept CA-C bonds 0.13-0.16 A past their means
  // through the final minimization and the repair. Starting such a model
  // again from other random coordinates, as a broken one is, mended it in
  // one of the four models where the optimization left a bond stretched; in
  // the other three the second start ended worse (stretched again, more
  // faults) where the steps after the optimization had mended the first.
  std::string stretched;
  for (const auto& [b, d] : stretched_bonds()) {
    char text[160];
    std::snprintf(text, sizeof text, "main-chain bond %s of residue %s %.2f A long (%.2f A past its mean)", b.name,
                  residue_label(b.r).c_str(), static_cast<double>(d), static_cast<double>(d - b.ideal));
    stretched += (stretched.empty() ? "" : "; ") + std::string(text);
  }
  if (!stretched.empty()) {
    progress("model %d: %s", k, stretched.c_str());
    faults += (faults.empty() ? "" : "; ") + stretched;
  }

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
  if (library_calls::assess_psz(mdl, libs, psz) == 0) {
    r.assessed = true;
    r.psz = psz.score;
    r.z = psz.combined_z;
  } else {
    r.warning = "the PSZ assessment failed: " + library_error();
  }
  if (!faults.empty()) r.warning += (r.warning.empty() ? "" : "; ") + faults;
  const std::string path = in_dir(opt.out_dir, r.name);
  progress("model %d: writing %s", k, path.c_str());
  write_model(model_temporaries[static_cast<size_t>(k - 1)], path, remarks(r, seed));
  r.seconds = seconds_since(t0);
  return r;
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
    std::snprintf(v, sizeof v, "%10.4f", r.z);
    line("COMBINED Z-SCORE:", v);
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
  std::snprintf(v, sizeof v, "%10d", seed);
  line("RANDOM SEED:", std::string(v) + " (model " + std::to_string(r.k) + " of seed " +
                           std::to_string(base_seed) + ")");
  char* version = kor_short_version_get();
  line("PROGRAM:", std::string("korvanel-model, library ") + (version ? version : ""));
  g_free(version);
  return text;
}

void job::write_model(const std::string& temporary, const std::string& path, const std::string& remark_text) {
  kor_model_remark_set(mdl, remark_text.c_str());
  kor_file* fh = outputs::open_for_writing(temporary);
  if (!fh) fail("writing " + path, library_error());
  // The library's PDB file begins with its HEADER record (classification
  // and date).
  int ierr = 0;
  kor_model_write(mdl, libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
  const int written = ierr;
  kor_file_close(fh, &ierr);
  if (written != 0 || ierr != 0) fail("writing " + path, library_error());
}

namespace {

std::string result_text(const model_result& r) {
  char line[256];
  std::snprintf(line, sizeof line, "%.9g %d %.9g %.9g %.6f ", r.objective, r.assessed ? 1 : 0, r.psz, r.z, r.seconds);
  return line + r.warning;
}

model_result parse_result(int k, const std::string& name, const std::string& text) {
  model_result r;
  r.k = k;
  r.name = name;
  int assessed = 0, used = 0;
  std::sscanf(text.c_str(), "%lf %d %lf %lf %lf %n", &r.objective, &assessed, &r.psz, &r.z, &r.seconds, &used);
  r.assessed = assessed != 0;
  r.warning = text.substr(static_cast<size_t>(used));
  return r;
}

std::string model_line(const model_result& r) {
  char line[256];
  if (r.assessed)
    std::snprintf(line, sizeof line, "%s objective=%.4f psz=%.4f z=%.4f time=%.2fs", r.name.c_str(), r.objective,
                  r.psz, r.z, r.seconds);
  else
    std::snprintf(line, sizeof line, "%s objective=%.4f psz=none z=none time=%.2fs", r.name.c_str(), r.objective,
                  r.seconds);
  return r.warning.empty() ? line : line + (" warning: " + r.warning);
}

}  // namespace

void job::build_models() {
  // Each model is written under a temporary name of the parent's, which
  // takes the model's name when the whole run has ended well (finish).
  for (int k = 1; k <= opt.models; ++k)
    model_temporaries.push_back(outputs::temporary_for(in_dir(opt.out_dir, model_name(k))));
  const bool ok = workers::run(
      opt.models, opt.jobs,
      [this](int k, FILE* log) {
        std::fprintf(log, "\n>> Model %d of %d: %s\n", k, opt.models, model_name(k).c_str());
        const std::string result = result_text(one_model(k));
        std::fprintf(log, ">> %s: %d residues at chain ends that no template covers, built beside the core\n",
                     model_name(k).c_str(), terminal_residues);
        return result;
      },
      [this](int k, FILE* log, const std::string& text) {
        outputs::append_to_run_log(log);
        results.push_back(parse_result(k, model_name(k), text));
        const std::string line = model_line(results.back());
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        outputs::log_line(">> " + line);
      });
  if (!ok) outputs::fail_quietly();
}

void job::report() {
  // Two rankings, best first: by the objective, and by the combined z-score
  // of the assessment (models without one last).
  std::vector<const model_result*> by_objective, by_z;
  for (const auto& r : results) by_objective.push_back(&r);
  by_z = by_objective;
  std::stable_sort(by_objective.begin(), by_objective.end(),
                   [](const model_result* a, const model_result* b) { return a->objective < b->objective; });
  std::stable_sort(by_z.begin(), by_z.end(), [](const model_result* a, const model_result* b) {
    if (a->assessed != b->assessed) return a->assessed;
    return a->assessed && a->z < b->z;
  });
  std::vector<std::string> lines;
  auto table = [&](const char* title, const std::vector<const model_result*>& ranked) {
    lines.push_back("");
    lines.push_back(title);
    lines.push_back(" rank  model                          objective        PSZ    z-score");
    for (size_t i = 0; i < ranked.size(); ++i) {
      const model_result& r = *ranked[i];
      char line[256];
      if (r.assessed)
        std::snprintf(line, sizeof line, "%5zu  %-28s %12.4f %10.4f %10.4f", i + 1, r.name.c_str(), r.objective,
                      r.psz, r.z);
      else
        std::snprintf(line, sizeof line, "%5zu  %-28s %12.4f %10s %10s", i + 1, r.name.c_str(), r.objective, "none",
                      "none");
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

void job::finish() {
  outputs::start_commits(opt.out_dir);
  if (!alignment_temporary.empty()) outputs::commit(alignment_temporary, alignment_name);
  // Only the models that were built have temporaries (a caller may end a job
  // that built none).
  for (size_t k = 0; k < model_temporaries.size(); ++k)
    outputs::commit(model_temporaries[k], in_dir(opt.out_dir, model_name(static_cast<int>(k) + 1)));
  if (aln) kor_alignment_free(aln);
  if (cross_aln) kor_alignment_free(cross_aln);
  if (mdl) kor_model_free(mdl);
  kor_energy_data_free(edat);
  kor_io_data_free(io);
  kor_libraries_free(libs);
}

}  // namespace protocol
