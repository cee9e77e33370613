// Molecular dynamics, schedules and trajectories through the shared library,
// as the front end drives them: a real model (the cytochrome d1lfma_) under
// harmonic restraints at its native distances, runs of plain, Langevin and
// self-guided dynamics, the model returned, a trajectory written by an
// optimizer action, a schedule made from the installed library, stepped
// through, written and read back, and the older script's optimize command.
#include <gtest/gtest.h>

#include <glib.h>
#include <glib/gstdio.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

struct E2eDynamics : e2e::ModelTest {
  std::vector<int> all;
  std::vector<float> native;  // x of every atom, then y, then z
  int natm = 0;
  const int span[2] = {0, 99999};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("dynamics"));
    ASSERT_EQ(read_model(e2e::test_data("d1lfma_.pdb.gz")), 0) << slot_text();
    natm = *static_cast<const int*>(kor_model_coordinates_pt(mdl));
    for (int i = 1; i <= natm; ++i) all.push_back(i);
    native = state();
    // Harmonic restraints at the native distances of the pairs within 5 A.
    void* rsr = kor_model_restraints_pt(mdl);
    const int feats[1] = {1}, mods[1] = {0}, fatoms[1] = {2};
    int shared = -1, ierr = 1;
    for (int i = 0; i < natm; ++i)
      for (int j = i + 1; j < natm; ++j) {
        const float dx = native[i] - native[j], dy = native[natm + i] - native[natm + j],
                    dz = native[2 * natm + i] - native[2 * natm + j];
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (d >= 5.0f) continue;
        const int atoms[2] = {i + 1, j + 1};
        const float p[2] = {d, 0.1f};
        kor_restraints_add(rsr, 3, 9, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
        ASSERT_EQ(ierr, 0);
      }
  }
  // The coordinates of every atom as a state (through a state optimizer).
  std::vector<float> state() {
    void* opt = kor_state_optimizer_new(nullptr);
    int ierr = 0;
    kor_state_optimizer_start(opt, mdl, libs, edat, all.data(), natm, &ierr);
    EXPECT_EQ(ierr, 0) << slot_text();
    float* s = nullptr;
    int n = 0;
    kor_state_optimizer_state_get(opt, &s, &n);
    std::vector<float> v(s, s + n);
    g_free(s);
    kor_state_optimizer_free(opt);
    return v;
  }
  float md(void* opt, const char* md_return, float guide, float guide_time, float friction, int steps, int& ierr) {
    float result = -1.0f;
    kor_md_optimize(opt, mdl, edat, libs, all.data(), natm, 1, 300.0f, 2.0f, 0.39f, 10, steps, span, md_return,
                    guide, guide_time, friction, "NO_REPORT", &result, &ierr);
    return result;
  }
};

struct TrajectoryWriter {
  void* mdl;
  std::vector<int>* atoms;
  int unit;
  int sets = 0;
  static int write(void* data, void*) {
    auto* w = static_cast<TrajectoryWriter*>(data);
    kor_traj_write_set(w->mdl, w->atoms->data(), static_cast<int>(w->atoms->size()), w->unit);
    w->sets += 1;
    return 0;
  }
};

TEST_F(E2eDynamics, RunsReturnTheLowestOrTheFinalModel) {
  void* opt = kor_md_optimizer_new(nullptr);
  int ierr = 1;
  // From the native structure (energy 0) the lowest energy is the start.
  const float low = md(opt, "", 0.0f, 0.0f, 0.0f, 100, ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_GT(low, 0.0f) << "the value of the last step";
  EXPECT_EQ(state(), native);
  const float final_value = md(opt, "FINAL", 0.0f, 0.0f, 0.0f, 100, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_TRUE(std::isfinite(final_value));
  const std::vector<float> moved = state();
  EXPECT_NE(moved, native);
  double sum = 0.0;
  for (size_t k = 0; k < moved.size(); ++k) sum += (moved[k] - native[k]) * (moved[k] - native[k]);
  EXPECT_LT(std::sqrt(sum / natm), 1.0) << "300 K keeps the restrained chain near its fold";
  // Langevin, self-guided and self-guided Langevin dynamics run too; the
  // guide forces are there only while a guided run goes on.
  for (auto [guide, friction] : {std::pair{0.0f, 0.01f}, std::pair{0.2f, 0.0f}, std::pair{0.2f, 0.01f}}) {
    EXPECT_TRUE(std::isfinite(md(opt, "FINAL", guide, 20.0f, friction, 50, ierr)));
    EXPECT_EQ(ierr, 0) << slot_text();
  }
  float gx = 1, gy = 1, gz = 1;
  kor_md_optimizer_guide_f_get(opt, 0, &gx, &gy, &gz);
  EXPECT_EQ(gx, 0.0f);
  // A zero guide time in a guided run is refused.
  kor_error_clear();
  md(opt, "FINAL", 0.2f, 0.0f, 0.0f, 10, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("guide time"), std::string::npos);
  kor_md_optimizer_free(opt);
}

TEST_F(E2eDynamics, AnActionWritesATrajectory) {
  void* opt = kor_md_optimizer_new(nullptr);
  const std::string file = tmp + "/md.dcd";
  int unit = 0, status = -1;
  kor_traj_write_header(mdl, file.c_str(), 10, all.data(), natm, &unit, &status);
  ASSERT_EQ(status, 0);
  TrajectoryWriter w{mdl, &all, unit};
  kor_optimizer_action_new(opt, &TrajectoryWriter::write, nullptr, &w, 10, 0, 0);
  int ierr = 1;
  md(opt, "FINAL", 0.0f, 0.0f, 0.0f, 60, ierr);
  ASSERT_EQ(ierr, 0);
  kor_traj_close(unit);
  EXPECT_EQ(w.sets, 6);
  // Header (84 + 84 + 4 bytes and three sets of natm reals) and six sets,
  // each record framed by two 4-byte lengths.
  const long set = 3 * (4L * natm + 8);
  GStatBuf st;
  ASSERT_EQ(g_stat(file.c_str(), &st), 0);
  EXPECT_EQ(static_cast<long>(st.st_size), (92 + 92 + 12) + 7 * set);
  kor_md_optimizer_free(opt);
}

TEST_F(E2eDynamics, ScheduleFromTheLibrarySteppedWrittenAndRead) {
  auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
  EXPECT_EQ(sched->nsch, 1);
  EXPECT_EQ(sched->nrng[0][1], 1000000);
  const std::vector<float> ones(39, 1.0f);
  const int range[2] = {0, 99999};
  int ierr = 1;
  kor_top_make_schedule(mdl, 2, range, ones.data(), 39, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  ASSERT_GE(sched->nsch, 10);
  EXPECT_EQ(sched->isch, 1);
  // 104 residues: the schedule ends at the first range above them.
  EXPECT_GT(sched->nrng[sched->nsch - 1][1], 104);
  EXPECT_LE(sched->nrng[sched->nsch - 2][1], 104);
  // Step through it with conjugate gradients, the residue range of each step.
  void* cg = kor_cg_optimizer_new(nullptr);
  for (sched->isch = 1; sched->isch <= 3; ++sched->isch) {
    const int undefined[2] = {-999, -999};
    int first = 0, last = 0;
    kor_schedule_update(sched, undefined, &first, &last, &ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_EQ(last, sched->nrng[sched->isch - 1][1]);
    EXPECT_EQ(kor_schedule_optimizer_get(sched), 1);
    const int step_range[2] = {first, last};
    float value = -1.0f;
    kor_cg_optimize(cg, mdl, edat, libs, all.data(), natm, 0.01f, 20, step_range, "NO_REPORT", &value, &ierr);
    EXPECT_EQ(ierr, 0) << slot_text();
  }
  kor_cg_optimizer_free(cg);
  sched->isch = 1;
  // Written and read back.
  kor_top_write_schedule(mdl, "sched.txt", tmp.c_str(), &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const int nsch = sched->nsch;
  std::vector<int> uppers;
  for (int i = 0; i < nsch; ++i) uppers.push_back(sched->nrng[i][1]);
  void* other = kor_model_new(nullptr);
  const std::string file = tmp + "/sched.txt";
  auto* back = static_cast<kor_schedule*>(kor_model_schedule_pt(other));
  back->isch = nsch + 5;  // beyond the steps of the schedule read: the last step
  kor_top_read_schedule(other, file.c_str(), ones.data(), 39, &ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(back->nsch, nsch);
  EXPECT_EQ(back->isch, nsch);
  for (int i = 0; i < nsch; ++i) EXPECT_EQ(back->nrng[i][1], uppers[static_cast<size_t>(i)]);
  kor_model_free(other);
  // The older optimize command on the current step: molecular dynamics.
  float value = -1.0f;
  kor_top_optimize(mdl, edat, libs, all.data(), natm, 3, 1, 300.0f, 2.0f, 0.01f, 0.39f, 0, 10, 20, range, "FINAL",
                   "NO_REPORT", &value, &ierr);
  EXPECT_EQ(ierr, 0) << slot_text();
  EXPECT_TRUE(std::isfinite(value));
}

}  // namespace
