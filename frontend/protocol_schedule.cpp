// The optimization of a model: the variable-target schedule by conjugate
// gradients, the weights of its restraint groups, molecular dynamics with
// simulated annealing and the final minimization; the objective.
#include "protocol_tools.h"

namespace protocol {

// The objective of the whole model on the picked restraints, every group at
// factor 1, as the energy report gives it.
float job::objective() const {
  float value = 0.0f;
  check(library_calls::objective(mdl, edat, libs, atoms, std::vector<float>(kGroups, 1.0f), &value),
        "the objective of the model");
  return value;
}

namespace {

// The scaling factors of the restraint groups: of every schedule step, or
// (final) of the final minimization, whose bonds, angles and phi/psi pairs
// weigh more in a model of several templates.
std::vector<float> group_scale(bool final, bool several_templates) {
  std::vector<float> scale(kGroups, 1.0f);
  for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide}) scale[g - 1] = kTemplateDistanceScale;
  const float stereo = final && several_templates ? kStereoScale * kSeveralTemplatesFinalStereoFactor : kStereoScale;
  for (int g : {kGroupBonds, kGroupAngles}) scale[g - 1] = stereo;
  if (final) {
    for (int g : {kGroupOmega, kGroupPhiPsi}) scale[g - 1] = kFinalMainChainDihedralScale;
    if (several_templates) scale[kGroupPhiPsi - 1] = kSeveralTemplatesFinalPhiPsiScale;
  }
  return scale;
}

}  // namespace

// The variable-target optimization of the current coordinates: the steps of
// a schedule of the installation's schedule library, each a conjugate-
// gradients run on the restraints within its residue separation (picked
// afresh for the step, so that local restraints are satisfied before the
// long-range ones), with its scaling factors of the groups. With region,
// only those atoms move (the rest held where they are), on the restraints
// that touch them.
void job::optimize_by_schedule(int k, const std::vector<int>* region) {
  const std::vector<int>& moving = region ? *region : atoms;
  int ierr = 0;
  const std::vector<float> scale = group_scale(false, templates.size() > 1);
  const int span[2] = {0, 99999};
  kor_top_make_schedule(mdl, kSchedule, span, scale.data(), kGroups, &ierr);
  check(ierr, "making the optimization schedule");
  auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
  const int nsteps = sched->nsch;
  progress("model %d: variable-target optimization, %d steps", k, nsteps);
  void* cg = kor_cg_optimizer_new(nullptr);
  void* rsr = kor_model_restraints_pt(mdl);
  // Each step's share of the evaluations: of the restraints on the atoms
  // that move.
  if (region) pick_restraints(moving, true, "picking the restraints of the insertions built again");
  const auto* counts = static_cast<const restraint_counts*>(rsr);
  const int total = region ? counts->nselcsr : counts->ncsr;
  int picked_before = 0, steps_run = 0, evaluations = 0;
  for (int step = 1; step <= nsteps; ++step) {
    sched->isch = step;
    const int undefined[2] = {-999, -999};
    int range[2] = {0, 0};
    kor_schedule_update(sched, undefined, &range[0], &range[1], &ierr);
    check(ierr, "optimization schedule step " + std::to_string(step));
    // The step's target: the restraints within its residue separation.
    pick_restraints(moving, region != nullptr, "picking the restraints of schedule step " + std::to_string(step),
                    range);
    const int picked = static_cast<const restraint_counts*>(rsr)->nselcsr;
    const int added = picked - picked_before;
    picked_before = picked;
    const bool final_step = step > nsteps - kFinalScheduleSteps;
    // A ranging step that adds no restraint has the target of the step
    // before, which is already at its minimum.
    if (added <= 0 && !final_step) continue;
    const int cap = final_step ? kFinalStepEvaluations
                               : std::clamp(static_cast<int>(std::lround(static_cast<double>(kScheduleEvaluations) *
                                                                         added / std::max(total, 1))),
                                            kMinStepEvaluations, kMaxStepEvaluations);
    float value = 0.0f;
    check(library_calls::cg_optimize(
              cg, mdl, edat, libs, moving,
              {.min_atom_shift = kScheduleAtomShift, .max_iterations = cap, .residue_span_range = {range[0], range[1]}},
              &value),
          "conjugate gradients, schedule step " + std::to_string(step));
    ++steps_run;
    evaluations += edat->counters[1];
  }
  progress("model %d: %d of the %d schedule steps run, %d evaluations", k, steps_run, nsteps, evaluations);
  // The refinement and the final minimization take every restraint.
  pick_restraints(atoms, false, "picking every restraint");
  kor_cg_optimizer_free(cg);
  // ... with the factors of the last step.
  sched->isch = nsteps;
}

// The factors of the final minimization (and of the repair after it): the
// schedule made again with them, at its last step; without the template
// distances and the phi/psi pairs (their factors 0) when template_distances
// is false.
void job::weigh_final_minimization(bool template_distances) {
  int ierr = 0;
  std::vector<float> scale = group_scale(true, templates.size() > 1);
  if (!template_distances)
    for (int g : {kGroupCaCa, kGroupNO, kGroupMainSide, kGroupSideSide, kGroupPhiPsi}) scale[g - 1] = 0.0f;
  const int span[2] = {0, 99999};
  kor_top_make_schedule(mdl, kSchedule, span, scale.data(), kGroups, &ierr);
  check(ierr, "making the factors of the final minimization");
  auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
  sched->isch = sched->nsch;
}

// Molecular dynamics with simulated annealing: heating, then slow cooling;
// each stage goes on from the last step of the one before.
void job::refine_by_dynamics(int k) {
  progress("model %d: refinement by molecular dynamics with simulated annealing", k);
  void* md = kor_md_optimizer_new(nullptr);
  struct stage {
    float temperature;
    int steps;
  };
  static constexpr stage stages[] = {{150.0f, 50},  {250.0f, 50},  {400.0f, 50},  {700.0f, 50},
                                     {1000.0f, 50}, {1000.0f, 100}, {800.0f, 100}, {600.0f, 100},
                                     {500.0f, 100}, {400.0f, 100},  {300.0f, 100}};
  const int nstages = static_cast<int>(sizeof stages / sizeof stages[0]);
  for (int s = 0; s < nstages; ++s) {
    float value = 0.0f;
    // Velocities are drawn for the first stage only; the last stage keeps
    // its lowest point.
    check(library_calls::md_optimize(md, mdl, edat, libs, atoms,
                                     {.init_velocities = s == 0 ? 1 : 0,
                                      .temperature = stages[s].temperature,
                                      .time_step = kMdTimeStep,
                                      .cap_atom_shift = kCapAtomShift,
                                      .max_iterations = stages[s].steps,
                                      .md_return = s + 1 < nstages ? "FINAL" : ""},
                                     &value),
          "molecular dynamics at " + std::to_string(static_cast<int>(stages[s].temperature)) + " K");
  }
  kor_md_optimizer_free(md);
}


// The final minimization of the whole model (conjugate gradients with the
// factors of weigh_final_minimization); its optimizer's status, which the
// run log gives where it stopped short of convergence. With fast (as --fast
// minimizes) it ends after kFastFinalEvaluations, which counts as converged
// where the model has no fault of geometry_faults and no stretched
// main-chain bond (stretched_bonds); else it goes on to convergence.
int job::final_minimization(int k, bool fast) {
  progress("model %d: final conjugate gradients", k);
  weigh_final_minimization();
  void* cg = kor_cg_optimizer_new(nullptr);
  auto minimize = [&](int cap) {
    float value = 0.0f;
    check(library_calls::cg_optimize(cg, mdl, edat, libs, atoms,
                                     {.min_atom_shift = kFinalAtomShift, .max_iterations = cap}, &value),
          "model " + std::to_string(k) + ": final conjugate gradients");
    return kor_optimizer_status_get(cg);
  };
  int status = minimize(fast ? kFastFinalEvaluations : kFinalIterations);
  if (fast && status == KOR_OPTIMIZER_AT_LIMIT)
    status = geometry_faults().empty() && stretched_bonds().empty() ? KOR_OPTIMIZER_CONVERGED
                                                                    : minimize(kFinalIterations);
  if (status != KOR_OPTIMIZER_CONVERGED)
    progress("model %d: the final conjugate gradients stopped before converging (%s)", k,
             status == KOR_OPTIMIZER_AT_LIMIT       ? "evaluation limit"
             : status == KOR_OPTIMIZER_NOT_DOWNHILL ? "a search direction that was not downhill"
                                                    : "no lower point found");
  kor_cg_optimizer_free(cg);
  return status;
}


// The refinement by molecular dynamics (not with --fast) and the final
// minimization; the final minimization's status. Dynamics that raise the
// objective by more than kDynamicsRise per atom (a template identical or
// nearly identical to the target, whose distances are held within
// hundredths of an A) leave a model that the final minimization does not
// bring back to where it was: the model from before them is minimized too,
// as --fast minimizes it, and the lower of the two is kept.
int job::refine_and_minimize(int k) {
  if (opt.fast) return final_minimization(k, true);
  const std::vector<std::array<float, 3>> before = save_xyz(mdl, atoms);
  const float at_start = objective();
  refine_by_dynamics(k);
  const float rise = (objective() - at_start) / static_cast<float>(std::max<size_t>(atoms.size(), 1));
  const int status = final_minimization(k, false);
  if (!(rise > kDynamicsRise)) return status;
  const float annealed = objective();
  const std::vector<std::array<float, 3>> after = save_xyz(mdl, atoms);
  progress("model %d: the dynamics raised the objective by %.0f per atom; minimizing the model from before them too",
           k, static_cast<double>(rise));
  restore_xyz(mdl, atoms, before);
  const int unannealed_status = final_minimization(k, true);
  const float unannealed = objective();
  const bool keep = unannealed < annealed;
  progress("model %d: the model %s the dynamics kept (objective %.2f, against %.2f %s them)", k,
           keep ? "from before" : "after", static_cast<double>(keep ? unannealed : annealed),
           static_cast<double>(keep ? annealed : unannealed), keep ? "after" : "without");
  if (keep) return unannealed_status;
  restore_xyz(mdl, atoms, after);
  return status;
}

}  // namespace protocol
