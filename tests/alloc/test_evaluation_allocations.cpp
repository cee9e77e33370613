// The evaluation of the objective function allocates nothing once its work
// storage has grown: a run of evaluations of a real chain with restraints of
// every form (and with pseudo atoms and an energy term) makes no heap
// allocation through operator new. This program counts them, so it is a
// program of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "common/top_common.h"
#include "exported/kor_log.h"
#include "malloc_new.h"
#include "memory/memory_density.h"
#include "memory/memory_libraries.h"
#include "memory/memory_state_optimizer.h"
#include "nonbonded_fixture.h"
#include "objfn_test_model.h"
#include "common/io_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"
#include "api/entry_routines_gen.h"

namespace {
// Runs up from program start and is never set back; the tests compare two readings, so allocations
// made during set-up do not count against an evaluation.
std::atomic<long> g_news{0};
}  // namespace

// Every allocation through operator new is counted.
bool admit(std::size_t) {
  // The hook runs inside operator new, so it must not allocate itself. Relaxed order is enough
  // because only the total matters and no other data is published through it.
  g_news.fetch_add(1, std::memory_order_relaxed);
  // No request is refused here, so operator new fails only when malloc does.
  return true;
}

namespace {

// An energy term of constant value 1 whatever the positions are, which makes its gradient zero for
// each of the n atoms.
extern "C" int flat_term(void*, void*, int deriv, const int*, int n, float* e, float* dx, float* dy, float* dz, void*,
                         void*) {
  *e = 1.0f;
  // The gradient arrays are touched only when derivatives are asked for.
  if (deriv)
    for (int k = 0; k < n; ++k) dx[k] = dy[k] = dz[k] = 0.0f;
  return 0;
}

// The run log and the message catalogue, as start-up sets them up.
void load_catalogue() {
  kor_set_log_handler();
  top_common.msglib = std::string(KOR_SOURCE_DIR) + "/korlib/messages.lib";
  int ierr = 0;
  io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
}

// The first evaluation may allocate; the ten that follow must leave the counter where it was.
TEST(Evaluation, AllocatesNothingOnceItsStorageHasGrown) {
  load_catalogue();
  int ierr = 0;
  kortest::RestrCommon rc;
  kortest::Model m;
  ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  kortest::derive_self_restraints(m, 4000);
  // Three consecutive atom indices starting at this residue's CA define the pseudo atom.
  int base = m.res[10].at("CA");
  std::vector<int> def = {base, base + 1, base + 2};
  // The returned index is used like an atom index in the next restraint, so the pseudo atom has to
  // be appended first.
  int psd = kor_pseudo_atom_append_f(m.mdl, 5, def.data(), 3);
  kortest::add_restraint(m.mdl->rsr, 3, 1, {{1, {psd, m.res[20].at("CA")}}}, {8.0f, 0.5f});
  kortest::EnergyData ed;
  kor_energy_term_new(ed.ed, 0, flat_term, nullptr, nullptr, 0.0f, 30);
  kortest::Initialized init;
  auto* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  std::vector<int> all(static_cast<size_t>(m.natm()));
  // Atom indices count from 1, so slot 0 holds atom 1 and the last slot holds natm().
  for (int i = 0; i < m.natm(); ++i) all[static_cast<size_t>(i)] = i + 1;
  selection_routines::new_energy_selection(*m.mdl, all.data(), m.natm(), esel, ierr);
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  int pairs = 0;
  objective_function_routines::preppdf(*m.mdl, esel, m.mdl->rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  auto& d = *m.mdl;
  // Captures by reference, so each call uses the pairs value left by preppdf and reports into the
  // same ierr that is checked after the loop.
  auto eval = [&](bool deriv, bool want) {
    return objective_function_routines::objfunc(deriv, want, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed,
                                                pairs, d, scale.data(), *libs, ierr);
  };
  // Warm-up with both flags set, done before the baseline is read so that growth of the work
  // storage is not counted.
  eval(true, true);
  long before = g_news.load();
  // Five rounds of two evaluations: with derivatives, where want is true for i = 0, 2, 4 and false
  // for 1 and 3, then with both flags off.
  for (int i = 0; i < 5; ++i) {
    eval(true, i % 2 == 0);
    eval(false, false);
  }
  // Evaluations that stopped on an error could also allocate nothing, so the zero count means
  // something only together with this check.
  EXPECT_EQ(ierr, 0);
  EXPECT_EQ(g_news.load() - before, 0);
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}

TEST(Evaluation, DynamicTermsAllocateNothingOnceTheirStorageHasGrown) {
  // Soft spheres, Lennard-Jones and Coulomb over the pair list, rebuilt at
  // every other evaluation (the cell grid's tables come from the arrays'
  // own allocator, not operator new).
  load_catalogue();
  kortest::RestrCommon rc;
  kortest::Model m;
  ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  kortest::Initialized init;
  auto* libs = memory_libraries::new_libraries();
  kortest::element_types(*m.mdl, *libs);
  // Each run of three atoms is neutral: atoms 1 and 2 get -0.15 and atom 3 gets 0.3.
  for (int a = 1; a <= m.natm(); ++a) m.mdl->charge(a) = (a % 3 == 0 ? 0.3f : -0.15f);
  m.mdl->rsr.residue_span_range[1] = 99999;
  kortest::set_topology(*m.mdl, {}, {}, {});
  kortest::EnergyData ed;
  ed.ed->dynamic_sphere = ed.ed->dynamic_lennard = ed.ed->dynamic_coulomb = 1;
  ed.ed->contact_shell = 7.5f;
  memory_state_optimizer::energy_selection esel;
  std::vector<int> all(static_cast<size_t>(m.natm()));
  for (int i = 0; i < m.natm(); ++i) all[static_cast<size_t>(i)] = i + 1;
  int ierr = 0;
  selection_routines::new_energy_selection(*m.mdl, all.data(), m.natm(), esel, ierr);
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  int pairs = 0;
  objective_function_routines::preppdf(*m.mdl, esel, m.mdl->rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
  ASSERT_EQ(ierr, 0);
  ASSERT_EQ(pairs, 2);
  auto& d = *m.mdl;
  auto eval = [&](bool deriv, bool want) {
    return objective_function_routines::objfunc(deriv, want, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed,
                                                pairs, d, scale.data(), *libs, ierr);
  };
  eval(true, true);
  // Guards against an empty test: with few pairs the dynamic terms would have little to do and a
  // zero count would prove little.
  ASSERT_GT(d.rsr.npairs, 1000);
  ed.ed->max_shift = 1.0f;
  // A second warm-up, with the shift set, takes the rebuild path once before counting starts.
  eval(true, true);
  long before = g_news.load();
  for (int i = 0; i < 6; ++i) {
    // Rounds 1, 3 and 5 set the shift to 1, rounds 0, 2 and 4 to 0, so the counted stretch covers
    // evaluations with and without a rebuild.
    ed.ed->max_shift = i % 2 ? 1.0f : 0.0f;
    eval(true, i % 2 == 0);
    eval(false, false);
  }
  EXPECT_EQ(ierr, 0);
  // The 5 fits one for the first evaluation, one for the second warm-up and one for each of rounds
  // 1, 3 and 5; it shows that rebuilds did happen while allocations were counted.
  EXPECT_EQ(ed.ed->counters[3], 5);
  EXPECT_EQ(g_news.load() - before, 0);
  selection_routines::free_energy_selection(esel);
  memory_libraries::free_libraries(libs);
}

}  // namespace

TEST(Evaluation, DensityTermAllocatesNothingOnceItsStorageHasGrown) {
  // The chain in a map of waves around it, scored by the kernel overlap
  // (plain and LAPLACIAN-filtered) and by the local correlation.
  load_catalogue();
  kortest::RestrCommon rc;
  kortest::Model m;
  ASSERT_TRUE(kortest::load_pdb(m, kortest::data_dir() + "/d1lfma_.pdb.gz"));
  kortest::Initialized init;
  auto* libs = memory_libraries::new_libraries();
  auto* map = memory_density::new_density();
  const int n = 40;
  map->grid_dim[0] = map->grid_dim[1] = map->grid_dim[2] = n;
  map->voxel_size = 1.5f;
  map->resolution = 5.0f;
  map->density_type = 2;
  // Bounds run from 1 to 40 on each axis, 64000 values in all.
  map->grid.resize({1, 1, 1}, {n, n, n}, false, "test", "grid");
  for (int a = 0; a < 3; ++a) {
    const float* c = a == 0 ? m.x() : a == 1 ? m.y() : m.z();
    // The origin lies 5 below the chain's lowest coordinate on each axis, leaving a margin before
    // the first atom.
    map->origin[a] = *std::min_element(c, c + m.natm()) - 5.0f;
  }
  double sum = 0;
  for (int64_t p = 0; p < map->grid.size(); ++p) {
    // Values stay between 0.5 and 1.5, so the map varies but is positive throughout; the first one
    // is 1.
    map->grid.data()[p] = 1.0f + 0.5f * std::sin(0.01f * float(p));
    sum += double(map->grid.data()[p]) * map->grid.data()[p];
  }
  // Has to agree with the grid's values, so it is set after the fill; the sum is kept in double
  // and narrowed once.
  map->grid_sqr_sum = float(sum);
  kortest::EnergyData ed;
  ed.ed->density = map;
  memory_state_optimizer::energy_selection esel;
  std::vector<int> all(static_cast<size_t>(m.natm()));
  for (int i = 0; i < m.natm(); ++i) all[static_cast<size_t>(i)] = i + 1;
  int ierr = 0;
  selection_routines::new_energy_selection(*m.mdl, all.data(), m.natm(), esel, ierr);
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  auto& d = *m.mdl;
  // The three settings share one map and one selection, but each is prepared and warmed up anew.
  for (auto [ccf, filter] : {std::pair{1, 0}, std::pair{1, 4}, std::pair{2, 0}}) {
    map->ccf_func_type = ccf;
    map->filter_type = filter;
    int pairs = 0;
    objective_function_routines::preppdf(d, esel, d.rsr, *ed.ed, pairs, *libs, scale.data(), 39, ierr);
    ASSERT_EQ(ierr, 0);
    auto eval = [&](bool deriv) {
      return objective_function_routines::objfunc(deriv, true, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                  d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, nullptr, *ed.ed,
                                                  pairs, d, scale.data(), *libs, ierr);
    };
    eval(true);
    // Read again for each setting, so storage that grows in its preparation or first evaluation is
    // left out.
    long before = g_news.load();
    for (int i = 0; i < 3; ++i) {
      // A score of zero would mean the density term did no work. The check sits inside the counted
      // stretch, so it must not allocate when it passes.
      EXPECT_NE(eval(true), 0.0f);
      eval(false);
    }
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(g_news.load() - before, 0) << ccf << " " << filter;
  }
  selection_routines::free_energy_selection(esel);
  memory_density::free_density(map);
  memory_libraries::free_libraries(libs);
}
