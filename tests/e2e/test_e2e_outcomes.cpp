// How evaluations and optimizer runs end, through the shared library: a
// value or gradient that is not a finite number is an error of the call,
// and an optimizer that meets one leaves the model at its last finite
// coordinates; settings that are not numbers are refused before anything
// moves; every optimizer says how its last run ended, and a short step that
// still gains much is not taken for convergence.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

using e2e::slot_text;

constexpr int kGroups = 39;   // the physical restraint groups of the installation's feats.lib
constexpr int kDistance = 9;  // the group of the distance restraints below
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct E2eOutcomes : e2e::ModelTest {
  std::vector<int> all;
  std::vector<float> native;  // x of every atom, then y, then z
  int natm = 0;
  const int span[2] = {0, 99999};

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(start("outcomes"));
    ASSERT_EQ(read_model(e2e::test_data("d1lfma_.pdb.gz")), 0) << slot_text();
    natm = *static_cast<const int*>(kor_model_coordinates_pt(mdl));
    for (int i = 1; i <= natm; ++i) all.push_back(i);
    native = coordinates();
  }
  // Harmonic restraints of width sd at the native distances of the pairs
  // within 5 A.
  void restrain(float sd) {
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
        const float p[2] = {d, sd};
        kor_restraints_add(rsr, 3, kDistance, feats, 1, mods, 1, fatoms, 1, atoms, 2, p, 2, 0, &shared, &ierr);
        ASSERT_EQ(ierr, 0);
      }
  }
  // The model's coordinates, x of every atom, then y, then z.
  std::vector<float> coordinates() {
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
  void set_coordinates(const std::vector<float>& v) {
    void* opt = kor_state_optimizer_new(nullptr);
    int ierr = 0;
    kor_state_optimizer_start(opt, mdl, libs, edat, all.data(), natm, &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
    kor_state_optimizer_state_set(opt, edat, v.data(), static_cast<int>(v.size()), &ierr);
    ASSERT_EQ(ierr, 0);
    kor_state_optimizer_free(opt);
  }
  // The one-step schedule of the model with these factors.
  void schedule(const std::vector<float>& scale) {
    int ierr = 1;
    kor_top_make_schedule(mdl, 2, span, scale.data(), kGroups, &ierr);
    ASSERT_EQ(ierr, 0) << slot_text();
    auto* sched = static_cast<kor_schedule*>(kor_model_schedule_pt(mdl));
    sched->isch = sched->nsch;
  }
  float objective(int& ierr, const std::vector<float>& scale = std::vector<float>(kGroups, 1.0f)) {
    float v = -1.0f;
    kor_selection_objfunc(mdl, edat, libs, all.data(), natm, span, &v, scale.data(), kGroups, &ierr);
    return v;
  }
  float cg(void* opt, float min_shift, int iterations, int& ierr) {
    float v = -1.0f;
    kor_cg_optimize(opt, mdl, edat, libs, all.data(), natm, min_shift, iterations, span, "NO_REPORT", &v, &ierr);
    return v;
  }
  float qn(void* opt, int iterations, int& ierr) {
    float v = -1.0f;
    kor_qn_optimize(opt, mdl, edat, libs, all.data(), natm, 0.001f, 0.5f, iterations, span, "NO_REPORT", &v, &ierr);
    return v;
  }
  float md(void* opt, float cap, int& ierr, float temperature = 300.0f) {
    float v = -1.0f;
    kor_md_optimize(opt, mdl, edat, libs, all.data(), natm, 1, temperature, 2.0f, cap, 10, 20, span, "FINAL", 0.0f,
                    0.0f, 0.0f, "NO_REPORT", &v, &ierr);
    return v;
  }
  bool all_finite() {
    for (float c : coordinates())
      if (!std::isfinite(c)) return false;
    return true;
  }
};

// Evaluations whose value is not a finite number: a restraint of vanishing
// width, an atom far out, a scaling factor that is not a number. The
// objective of a selection and every optimizer end with the error flag and
// the model at finite coordinates (here the starting ones: already the
// first evaluation fails).
TEST_F(E2eOutcomes, NonFiniteValuesAreErrorsAndTheModelKeepsFiniteCoordinates) {
  struct Case {
    const char* what;
    float sd;
    float far;    // x of atom 5 when nonzero
    float scale;  // factor of the distance group
    const char* message;
  } cases[] = {{"vanishing width", 1.0e-30f, 0.0f, 1.0f, "not a finite number"},
               {"far atom", 0.1f, 1.0e30f, 1.0f, "not a finite number"},
               {"NaN scaling factor", 0.1f, 0.0f, kNaN, "scaling factor of restraint group"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kor_restraints_clear(mdl);
    ASSERT_NO_FATAL_FAILURE(restrain(c.sd));
    // Away from the restraints' minimum, where a vanishing width matters.
    std::vector<float> start = native;
    for (int i = 0; i < natm; i += 4) start[static_cast<size_t>(i)] += 0.2f;
    if (c.far != 0.0f) start[4] = c.far;
    ASSERT_NO_FATAL_FAILURE(set_coordinates(start));
    std::vector<float> scale(kGroups, 1.0f);
    scale[kDistance - 1] = c.scale;
    ASSERT_NO_FATAL_FAILURE(schedule(scale));
    int ierr = 0;
    kor_error_clear();
    objective(ierr, scale);
    EXPECT_EQ(ierr, 1);
    const std::string why = slot_text();
    EXPECT_NE(why.find(c.message), std::string::npos) << why;
    void* opts[3] = {kor_cg_optimizer_new(nullptr), kor_qn_optimizer_new(nullptr), kor_md_optimizer_new(nullptr)};
    cg(opts[0], 0.01f, 100, ierr);
    EXPECT_EQ(ierr, 1) << "conjugate gradients";
    qn(opts[1], 100, ierr);
    EXPECT_EQ(ierr, 1) << "quasi-Newton";
    md(opts[2], 0.39f, ierr);
    EXPECT_EQ(ierr, 1) << "dynamics";
    EXPECT_EQ(coordinates(), start);
    for (void* o : opts) EXPECT_EQ(kor_optimizer_status_get(o), KOR_OPTIMIZER_FAILED);
    kor_cg_optimizer_free(opts[0]);
    kor_qn_optimizer_free(opts[1]);
    kor_md_optimizer_free(opts[2]);
  }
}

// A term that becomes infinite once atom 1 has moved more than 0.05 A from
// where it started: every optimizer meets it during its run and leaves the
// model at its last finite coordinates.
struct Fence {
  float x0, y0, z0;
};
extern "C" int e2e_fence(void* data, void* model, int deriv, const int*, int n, float* energy, float* dx, float* dy,
                         float* dz, void*, void*) {
  const auto* f = static_cast<const Fence*>(data);
  const int one[1] = {1};
  float x = 0, y = 0, z = 0;
  kor_selection_com_get(model, one, 1, &x, &y, &z);
  const float d2 = (x - f->x0) * (x - f->x0) + (y - f->y0) * (y - f->y0) + (z - f->z0) * (z - f->z0);
  *energy = d2 > 0.05f * 0.05f ? std::numeric_limits<float>::infinity() : 0.0f;
  if (deriv)
    for (int k = 0; k < n; ++k) dx[k] = dy[k] = dz[k] = 0.0f;
  return 0;
}

TEST_F(E2eOutcomes, AnOptimizerStopsAtItsLastFiniteCoordinates) {
  ASSERT_NO_FATAL_FAILURE(restrain(0.1f));
  std::vector<float> start = native;
  for (int i = 0; i < natm; i += 3) start[static_cast<size_t>(i)] += 0.4f;  // atom 1 among them
  Fence fence{start[0], start[static_cast<size_t>(natm)], start[static_cast<size_t>(2 * natm)]};
  kor_energy_term_new(edat, 0, e2e_fence, nullptr, &fence, 0.0f, kDistance);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    ASSERT_NO_FATAL_FAILURE(set_coordinates(start));
    int ierr = 0;
    kor_error_clear();
    if (kind == 0) {
      void* opt = kor_cg_optimizer_new(nullptr);
      cg(opt, 0.001f, 500, ierr);
      kor_cg_optimizer_free(opt);
    } else if (kind == 1) {
      void* opt = kor_qn_optimizer_new(nullptr);
      qn(opt, 500, ierr);
      kor_qn_optimizer_free(opt);
    } else {
      void* opt = kor_md_optimizer_new(nullptr);
      md(opt, 0.39f, ierr, 3000.0f);
      kor_md_optimizer_free(opt);
    }
    EXPECT_EQ(ierr, 1);
    EXPECT_NE(slot_text().find("not a finite number"), std::string::npos);
    const std::vector<float> c = coordinates();
    for (float v : c) ASSERT_TRUE(std::isfinite(v));
    EXPECT_NE(c, start) << "the run moved before it met the value";
    const float dx = c[0] - fence.x0, dy = c[static_cast<size_t>(natm)] - fence.y0,
                dz = c[static_cast<size_t>(2 * natm)] - fence.z0;
    EXPECT_LE(dx * dx + dy * dy + dz * dz, 0.05f * 0.05f);
  }
}

// A bond factor so large that the gradient's square sum overflows single
// precision, though each component is finite: an error, never a run that
// "converges" without moving an atom.
TEST_F(E2eOutcomes, AGradientBeyondSinglePrecisionIsAnError) {
  ASSERT_NO_FATAL_FAILURE(restrain(0.1f));
  std::vector<float> scale(kGroups, 1.0f);
  scale[kDistance - 1] = 1.0e30f;
  ASSERT_NO_FATAL_FAILURE(schedule(scale));
  std::vector<float> start = native;
  for (size_t k = 0; k < start.size(); k += 7) start[k] += 0.3f;
  ASSERT_NO_FATAL_FAILURE(set_coordinates(start));
  void* opt = kor_cg_optimizer_new(nullptr);
  int ierr = 0;
  kor_error_clear();
  cg(opt, 0.01f, 200, ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(slot_text().find("too large for single precision"), std::string::npos);
  EXPECT_NE(kor_optimizer_status_get(opt), KOR_OPTIMIZER_CONVERGED);
  EXPECT_TRUE(all_finite());
  kor_cg_optimizer_free(opt);
}

// Settings that are not numbers are refused before any atom moves.
TEST_F(E2eOutcomes, SettingsThatAreNotNumbersAreRefused) {
  ASSERT_NO_FATAL_FAILURE(restrain(0.1f));
  for (float bad : {kNaN, kInf, -kInf}) {
    int ierr = 0;
    kor_error_clear();
    kor_randomize_xyz(mdl, libs, all.data(), natm, bad, &ierr);
    EXPECT_EQ(ierr, 1) << bad;
    EXPECT_NE(slot_text().find("DEVIATION must be a finite number"), std::string::npos);
    void* opt = kor_md_optimizer_new(nullptr);
    md(opt, bad, ierr);
    EXPECT_EQ(ierr, 1) << bad;
    EXPECT_NE(slot_text().find("CAP_ATOM_SHIFT must be a finite number"), std::string::npos);
    md(opt, 0.39f, ierr, kInf);
    EXPECT_EQ(ierr, 1);
    kor_md_optimizer_free(opt);
    EXPECT_EQ(coordinates(), native);
  }
}

// Every optimizer says how its last run ended.
TEST_F(E2eOutcomes, TheOptimizersTellHowTheirRunsEnded) {
  ASSERT_NO_FATAL_FAILURE(restrain(0.1f));
  int ierr = 1;
  kor_randomize_xyz(mdl, libs, all.data(), natm, 0.3f, &ierr);
  ASSERT_EQ(ierr, 0);
  const std::vector<float> start = coordinates();
  void* opt = kor_cg_optimizer_new(nullptr);
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_FAILED);  // no run yet
  cg(opt, 0.01f, 3, ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_AT_LIMIT);
  const float low = cg(opt, 0.001f, 5000, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_CONVERGED);
  EXPECT_LT(low, 1.0f);
  kor_cg_optimizer_free(opt);
  ASSERT_NO_FATAL_FAILURE(set_coordinates(start));
  opt = kor_qn_optimizer_new(nullptr);
  qn(opt, 2, ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_AT_LIMIT);
  qn(opt, 2000, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_CONVERGED);
  kor_qn_optimizer_free(opt);
  opt = kor_md_optimizer_new(nullptr);
  md(opt, 0.39f, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_AT_LIMIT);
  md(opt, kNaN, ierr);
  EXPECT_EQ(kor_optimizer_status_get(opt), KOR_OPTIMIZER_FAILED);
  kor_md_optimizer_free(opt);
}

// Restraints a thousandth of an angstrom wide (a structure as its own
// template): steps are short long before the minimum, and a run that stops
// on the shift alone is far from it. A run that says it converged is at its
// minimum: going on from there gains next to nothing.
TEST_F(E2eOutcomes, StiffRestraintsDoNotConvergeFarFromTheirMinimum) {
  ASSERT_NO_FATAL_FAILURE(restrain(0.001f));
  int ierr = 1;
  kor_randomize_xyz(mdl, libs, all.data(), natm, 0.3f, &ierr);
  ASSERT_EQ(ierr, 0);
  void* opt = kor_cg_optimizer_new(nullptr);
  const float first = cg(opt, 0.01f, 3000, ierr);
  ASSERT_EQ(ierr, 0) << slot_text();
  const int status = kor_optimizer_status_get(opt);
  EXPECT_TRUE(status == KOR_OPTIMIZER_CONVERGED || status == KOR_OPTIMIZER_AT_LIMIT) << status;
  if (status == KOR_OPTIMIZER_CONVERGED) {
    const float again = cg(opt, 0.01f, 3000, ierr);
    ASSERT_EQ(ierr, 0);
    EXPECT_LE(first - again, 0.01f * first + 0.01f) << "from " << first << " to " << again;
  }
  kor_cg_optimizer_free(opt);
}

}  // namespace
