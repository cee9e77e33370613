// The non-bonded pair lists: every builder against the pair sets of an
// independent neighbour search on a real five-chain structure (after the
// exclusion list, rigid bodies and the residue span), the cell grid with
// widened cells, the rebuilds driven by the accumulated shift, and the
// edge cases of the pair test on small models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "nonbonded_fixture.h"
#include "objfn_support.h"
#include "routines/objective/nonb_pairs_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace {

using kortest::RealNonbonded;
using nonb_pairs_routines::pairs;

// Runs builder code over the run's current selection and cut-off.
int build(RealNonbonded& r, int code, float cutoff, bool cys = false) {
  auto& mdl = r.mdl();
  int ierr = 0;
  auto test = cys ? &restraint_routines::covalent_dist_ss : &restraint_routines::covalent_dist_pept;
  pairs(code, r.m.x(), r.m.y(), r.m.z(), mdl.cd.natm, mdl.cd.iatmr1.data(), mdl.seq.nres, r.esel.picatm.data(),
        mdl.rsr, cutoff, r.esel.inds.data(), r.esel.nsel - r.esel.npsdsel, test, mdl, ierr);
  return ierr;
}

std::vector<std::pair<int, int>> pair_list(const memory_model::model& mdl) {
  std::vector<std::pair<int, int>> out;
  for (int k = 1; k <= mdl.rsr.npairs; ++k) out.emplace_back(mdl.rsr.iapairs(1, k), mdl.rsr.iapairs(2, k));
  return out;
}

}  // namespace

TEST(PairLists, EveryBuilderGivesTheIndependentPairSet) {
  RealNonbonded r;
  ASSERT_TRUE(r.ok) << "tests/data/2qhl.pdb.gz or nonbonded_refs.txt.gz";
  struct Expect {
    std::vector<int> codes;
    int chosen;
  };
  const std::map<std::string, Expect> builders = {
      {"all", {{1, 2, 5}, 2}}, {"span", {{1, 2, 5}, 2}}, {"subset_any", {{5}, 5}},
      {"subset_both", {{4}, 5}}, {"lone", {{3, 5}, 5}}};
  for (const auto& c : r.refs.cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(r.prepare(c), 0);
    const Expect& e = builders.at(c.name);
    EXPECT_EQ(r.pairs_routine, e.chosen);
    for (int code : e.codes) {
      SCOPED_TRACE("builder " + std::to_string(code));
      ASSERT_EQ(build(r, code, c.cutoff), 0);
      kortest::PairSums s = kortest::pair_sums(r.mdl());
      EXPECT_EQ(s.count, c.count);
      EXPECT_EQ(s.sum, c.sum);
      EXPECT_EQ(s.xr, c.xr);
      EXPECT_EQ(s.counts, c.counts) << "per-atom pair counts";
      // Each builder stores its outer atom first: the lower index, or the
      // selected atom of a pair with an unselected one. Builder 5 lists the
      // selected atoms in order, each with its partners by ascending
      // number, as a scan over every atom would (the order of the sums).
      const auto list = pair_list(r.mdl());
      if (code == 5) {
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
      }
      for (auto [i, j] : list) {
        if (code == 5) {
          ASSERT_TRUE(r.esel.picatm(i));
          if (r.esel.picatm(j)) {
            ASSERT_LT(i, j);
          }
        } else if (code != 3) {
          ASSERT_LT(i, j);
        }
      }
    }
  }
}

TEST(PairLists, WidenedGridCellsGiveTheSamePairs) {
  // A cut-off of 1.6 A over an 80 A box would need more cells than the grid
  // takes: its cells are widened, and it still finds every bonded pair that
  // the residue windows find.
  RealNonbonded r;
  ASSERT_TRUE(r.ok);
  kortest::PairCase c = r.refs.cases.front();
  c.excl[0] = c.excl[1] = c.excl[2] = c.excl[3] = 0;
  c.rigid = 0;
  c.cutoff = 1.6f;
  ASSERT_EQ(r.prepare(c), 0);
  nonb_pairs_routines::cell_grid g;
  nonb_pairs_routines::getgriddim(r.m.x(), r.m.y(), r.m.z(), r.mdl().cd.natm, g, 1.6f);
  EXPECT_GT(g.w, 1.6f);
  EXPECT_LE(g.ncell, 65536);
  ASSERT_EQ(build(r, 1, 1.6f), 0);
  auto one = pair_list(r.mdl());
  EXPECT_GT(one.size(), r.refs.bonds.size() * 9 / 10);
  ASSERT_EQ(build(r, 2, 1.6f), 0);
  auto two = pair_list(r.mdl());
  std::sort(one.begin(), one.end());
  std::sort(two.begin(), two.end());
  EXPECT_EQ(one, two);
}

TEST(PairLists, TheCellGridListsPairsInTheOrderOfItsSortedPositions) {
  // The order of the list is the order in which the soft-sphere sums take
  // the pairs: the grid's builder lists them as a scan of every
  // neighbouring cell from each sorted position in turn would, the pair's
  // lower atom first: by the sorted position of the lower atom, then by
  // that of the higher one.
  RealNonbonded r;
  ASSERT_TRUE(r.ok);
  for (const kortest::PairCase& c : r.refs.cases) {
    if (c.name != "all" && c.name != "span") continue;
    SCOPED_TRACE(c.name);
    ASSERT_EQ(r.prepare(c), 0);
    const int natm = r.mdl().cd.natm;
    nonb_pairs_routines::cell_grid g;
    nonb_pairs_routines::getgriddim(r.m.x(), r.m.y(), r.m.z(), natm, g, c.cutoff);
    std::vector<int32_t> cells(static_cast<size_t>(natm)), order(static_cast<size_t>(natm));
    int ierr = 0;
    nonb_pairs_routines::getcells(r.m.x(), r.m.y(), r.m.z(), natm, g, cells.data(), ierr);
    ASSERT_EQ(ierr, 0);
    for (int a = 0; a < natm; ++a) order[static_cast<size_t>(a)] = a + 1;
    nonb_pairs_routines::heapsrt(natm, cells.data(), order.data());
    std::vector<int> position(static_cast<size_t>(natm) + 1);
    for (int p = 0; p < natm; ++p) position[static_cast<size_t>(order[static_cast<size_t>(p)])] = p;
    ASSERT_EQ(build(r, 2, c.cutoff), 0);
    const auto list = pair_list(r.mdl());
    ASSERT_EQ(static_cast<long>(list.size()), c.count);
    auto key = [&](std::pair<int, int> q) {
      return std::make_pair(position[static_cast<size_t>(q.first)], position[static_cast<size_t>(q.second)]);
    };
    for (size_t k = 0; k < list.size(); ++k) {
      ASSERT_LT(list[k].first, list[k].second) << k;
      if (k > 0) {
        ASSERT_LT(key(list[k - 1]), key(list[k])) << k;
      }
    }
  }
}

// The atoms of one cell keep the places the heap sort gives them, not
// their own order: the pair list, and so the order of the soft-sphere sums
// and every model built with them, follows these places.
TEST(PairLists, TheCellSortPlacesTheAtomsOfACellAsTheHeapSortDoes) {
  const struct {
    std::vector<int32_t> cells, atoms;
  } cases[] = {
      {{3, 1, 3, 2, 1, 3, 2, 1}, {8, 5, 2, 7, 4, 6, 3, 1}},
      {{5, 5, 5, 5, 5}, {2, 3, 4, 5, 1}},
      {{2, 1}, {2, 1}},
      {{7, 3, 7, 7, 1, 3, 9, 3, 1, 7, 3, 9}, {5, 9, 6, 11, 8, 2, 1, 3, 10, 4, 7, 12}},
      {{4, 4, 2, 2, 4, 2, 4}, {6, 3, 4, 7, 5, 2, 1}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> cells = c.cells, order(c.cells.size());
    for (size_t a = 0; a < order.size(); ++a) order[a] = static_cast<int32_t>(a + 1);
    nonb_pairs_routines::heapsrt(static_cast<int>(cells.size()), cells.data(), order.data());
    EXPECT_EQ(order, c.atoms);
    EXPECT_TRUE(std::is_sorted(cells.begin(), cells.end()));
  }
}

namespace {

// The heap sort of two arrays as it is written in textbooks: the sift from
// the top stops at the first child on the path that is not larger.
void textbook_heap_sort(int n, int32_t* keys, int32_t* order) {
  int32_t* ra = keys - 1;
  int32_t* rb = order - 1;
  int l = n / 2 + 1, ir = n;
  for (;;) {
    int32_t rra, rrb;
    if (l > 1) {
      --l;
      rra = ra[l], rrb = rb[l];
    } else {
      rra = ra[ir], rrb = rb[ir];
      ra[ir] = ra[1], rb[ir] = rb[1];
      if (--ir == 1) {
        ra[1] = rra, rb[1] = rrb;
        return;
      }
    }
    int i = l, j = l + l;
    while (j <= ir) {
      if (j < ir && ra[j] < ra[j + 1]) ++j;
      if (!(rra < ra[j])) break;
      ra[i] = ra[j], rb[i] = rb[j];
      i = j;
      j += j;
    }
    ra[i] = rra, rb[i] = rrb;
  }
}

}  // namespace

// Long runs of many equal keys (cells of a few atoms and of many) end as
// the textbook's heap sort leaves them.
TEST(PairLists, TheCellSortPlacesLongRunsOfEqualKeysAsTheHeapSortDoes) {
  uint32_t state = 12345u;
  for (const int n : {2, 3, 17, 64, 1000, 4097}) {
    for (const int distinct : {1, 3, 40, 5000}) {
      std::vector<int32_t> keys(static_cast<size_t>(n)), order(static_cast<size_t>(n));
      for (int a = 0; a < n; ++a) {
        state = state * 1664525u + 1013904223u;
        keys[static_cast<size_t>(a)] = static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(distinct)) + 1;
        order[static_cast<size_t>(a)] = a + 1;
      }
      std::vector<int32_t> want_keys = keys, want_order = order;
      textbook_heap_sort(n, want_keys.data(), want_order.data());
      nonb_pairs_routines::heapsrt(n, keys.data(), order.data());
      EXPECT_EQ(keys, want_keys) << n << " keys, " << distinct << " distinct";
      EXPECT_EQ(order, want_order) << n << " keys, " << distinct << " distinct";
    }
  }
}

namespace {

// The list and every atom's count of a build of builder code over atoms
// 1..natm (the selected ones among them).
struct GridBuild {
  std::vector<std::pair<int, int>> list;
  std::vector<int> counts;
  bool operator==(const GridBuild&) const = default;
};
GridBuild grid_build(RealNonbonded& r, int code, int natm, float cutoff) {
  auto& mdl = r.mdl();
  int ierr = 0;
  int nsel = 0;
  while (nsel < r.esel.nsel && r.esel.inds(nsel + 1) <= natm) ++nsel;
  pairs(code, r.m.x(), r.m.y(), r.m.z(), natm, mdl.cd.iatmr1.data(), mdl.seq.nres, r.esel.picatm.data(), mdl.rsr,
        cutoff, r.esel.inds.data(), nsel, &restraint_routines::covalent_dist_pept, mdl, ierr);
  EXPECT_EQ(ierr, 0);
  GridBuild g{pair_list(mdl), {}};
  for (int a = 1; a <= natm; ++a) g.counts.push_back(mdl.natngh(a));
  return g;
}

}  // namespace

// The scans of the cell grids (of every atom, builder 2, and of the atoms
// near a selection, builder 5) take eight positions at a time where the
// processor has AVX2 and four otherwise: both make the same list in the
// same order with the same counts, at a cut-off that some pairs lie on
// exactly (left out: every comparison is strict) and over atom counts that
// end the sorted positions anywhere within eight.
TEST(PairLists, TheGridScansMakeOneListAtFourAndAtEightLanes) {
#if !defined(KOR_EIGHT_LANES)
  GTEST_SKIP() << "built without the eight-lane kernels";
#else
  if (!e_harmonic_module::has_eight_lanes()) GTEST_SKIP() << "no AVX2 on this processor";
  RealNonbonded r;
  ASSERT_TRUE(r.ok);
  for (const auto& [name, code] : {std::pair<std::string, int>{"all", 2}, {"subset_any", 5}}) {
    SCOPED_TRACE(name);
    const auto c = std::find_if(r.refs.cases.begin(), r.refs.cases.end(),
                                [&](const kortest::PairCase& k) { return k.name == name; });
    ASSERT_NE(c, r.refs.cases.end());
    ASSERT_EQ(r.prepare(*c), 0);
    const int natm = r.mdl().cd.natm;
    // The cut-off on the longest pair of the list whose square of the
    // distance (the builders' arithmetic) is the square of a float.
    const float* x = r.m.x();
    const float* y = r.m.y();
    const float* z = r.m.z();
    const GridBuild at_reference = grid_build(r, code, natm, c->cutoff);
    ASSERT_EQ(static_cast<long>(at_reference.list.size()), c->count);
    float on = 0.0f;
    std::pair<int, int> boundary{0, 0};
    for (auto [i, j] : at_reference.list) {
      const float dx = x[i - 1] - x[j - 1], dy = y[i - 1] - y[j - 1], dz = z[i - 1] - z[j - 1];
      const float r2 = dx * dx + dy * dy + dz * dz, d = std::sqrt(r2);
      if (d * d == r2 && d > on) on = d, boundary = {i, j};
    }
    ASSERT_GT(on, 0.9f * c->cutoff);
    for (int n = natm; n > natm - 8; --n) {
      SCOPED_TRACE("atoms " + std::to_string(n));
      for (float cutoff : {on, std::nextafter(on, 10.0f)}) {
        GridBuild four;
        {
          kortest::FourLanes hold;
          four = grid_build(r, code, n, cutoff);
        }
        const GridBuild eight = grid_build(r, code, n, cutoff);
        EXPECT_EQ(eight.list.size(), four.list.size());
        EXPECT_TRUE(eight == four);
        if (n == natm) {
          const bool listed = std::find(eight.list.begin(), eight.list.end(), boundary) != eight.list.end();
          EXPECT_EQ(listed, cutoff > on) << "the pair at the cut-off";
        }
      }
    }
  }
#endif
}

TEST(PairLists, RebuildsFollowTheAccumulatedShift) {
  RealNonbonded r;
  ASSERT_TRUE(r.ok);
  auto& ed = *r.ed.ed;
  ed.dynamic_sphere = 1;
  ed.radii_factor = r.refs.radii_factor;
  ed.sphere_stdv = r.refs.sphere_stdv;
  ed.update_dynamic = 0.39f;
  ASSERT_EQ(r.prepare(r.refs.cases.front()), 0);
  EXPECT_FLOAT_EQ(ed.max_shift, 8.5e37f);
  EXPECT_EQ(r.mdl().rsr.npairs, 0);
  int ierr = 0;
  r.eval(false, false, ierr);
  ASSERT_EQ(ierr, 0);
  EXPECT_EQ(ed.counters[3], 1);
  EXPECT_EQ(ed.counters[2], 0);
  EXPECT_EQ(ed.max_shift, 0.0f);
  EXPECT_EQ(r.mdl().rsr.npairs, r.refs.cases.front().count);
  // Move an atom well into another's contact; the list is kept while the
  // shift stays at or below UPDATE_DYNAMIC.
  int a = 100;
  float x0 = r.m.x()[a - 1];
  r.m.x()[a - 1] += 30.0f;
  for (float shift : {0.2f, 0.39f}) {
    ed.max_shift = shift;
    r.eval(false, false, ierr);
    EXPECT_EQ(ed.max_shift, shift);
  }
  EXPECT_EQ(ed.counters[3], 1);
  EXPECT_EQ(ed.counters[2], 2);
  EXPECT_EQ(r.mdl().rsr.npairs, r.refs.cases.front().count);
  ed.max_shift = 0.3901f;
  r.eval(false, false, ierr);
  EXPECT_EQ(ed.counters[3], 2);
  EXPECT_EQ(ed.max_shift, 0.0f);
  EXPECT_NE(r.mdl().rsr.npairs, r.refs.cases.front().count);
  r.m.x()[a - 1] = x0;
  // Without DYNAMIC_PAIRS only non-updates are counted, whatever the shift.
  ed.dynamic_pairs = 0;
  ed.dynamic_sphere = 0;
  ASSERT_EQ(r.prepare(), 0);
  ed.max_shift = 100.0f;
  r.eval(false, false, ierr);
  EXPECT_EQ(ed.counters[3], 0);
  EXPECT_EQ(ed.counters[2], 1);
}

namespace {

// A small model: atoms in residues, all of one type, everything selected.
struct Small {
  kortest::RestrCommon rc{39, 2};
  kortest::Model m;
  kortest::Initialized init;
  memory_state_optimizer::energy_selection esel;
  Small(const std::vector<std::array<float, 3>>& xyz, const std::vector<int>& res) {
    m.set_atoms(xyz);
    auto& mdl = *m.mdl;
    int nres = res.back();
    mdl.seq.maxres = nres;
    memory_model::alloc_model(mdl);
    mdl.seq.nres = nres;
    for (int a = 1; a <= mdl.cd.natm; ++a) {
      mdl.cd.iresatm(a) = res[static_cast<size_t>(a - 1)];
      mdl.iatttyp(a) = 1;
      if (a == 1 || res[static_cast<size_t>(a - 1)] != res[static_cast<size_t>(a - 2)])
        mdl.cd.iatmr1(res[static_cast<size_t>(a - 1)]) = a;
    }
    mdl.rsr.residue_span_range[0] = 0;
    mdl.rsr.residue_span_range[1] = 99999;
    kortest::set_topology(mdl, {}, {}, {});
    exclusions(false);
    select_all();
  }
  ~Small() { selection_routines::free_energy_selection(esel); }
  memory_model::model& mdl() { return *m.mdl; }
  void exclusions(bool bonds) {
    auto& mdl = *m.mdl;
    restraint_routines::mkexcl(0, mdl.rsr.iexcl, mdl.mtop.iatb, mdl.mtop.nbnd, mdl.mtop.iata, 0, mdl.mtop.iatd, 0,
                               bonds, false, false, false, mdl.hash, mdl.iatttyp, mdl.cd.iresatm, mdl.cd.natm);
  }
  void select(const std::vector<int>& atoms) {
    selection_routines::free_energy_selection(esel);
    int ierr = 0;
    selection_routines::new_energy_selection(mdl(), atoms.data(), static_cast<int>(atoms.size()), esel, ierr);
  }
  void select_all() {
    std::vector<int> all;
    for (int a = 1; a <= mdl().cd.natm; ++a) all.push_back(a);
    select(all);
  }
  std::vector<std::pair<int, int>> run(int code, float c, bool cys = false, int* ierr_out = nullptr,
                                       nonb_pairs_routines::run_pairs* within = nullptr,
                                       const std::vector<int32_t>* moving = nullptr) {
    int ierr = 0;
    auto test = cys ? &restraint_routines::covalent_dist_ss : &restraint_routines::covalent_dist_pept;
    auto& d = mdl();
    pairs(code, m.x(), m.y(), m.z(), d.cd.natm, d.cd.iatmr1.data(), d.seq.nres, esel.picatm.data(), d.rsr, c,
          esel.inds.data(), esel.nsel - esel.npsdsel, test, d, ierr, within, moving ? moving->data() : nullptr,
          moving ? static_cast<int>(moving->size()) : 0);
    if (ierr_out) *ierr_out = ierr;
    return pair_list(d);
  }
};

using Pairs = std::vector<std::pair<int, int>>;

}  // namespace

TEST(PairLists, ThePairTestAtItsEdges) {
  // Atoms 1-2 exactly at the cut-off (3-4-5), 1-3 one axis exactly at it,
  // 1-4 just inside; residues 1, 1, 2, 3.
  Small s({{0, 0, 0}, {3, 4, 0}, {-5, 0, 0}, {0, 0, 4.999f}}, {1, 1, 2, 3});
  for (int code : {1, 2, 5}) EXPECT_EQ(s.run(code, 5.0f), (Pairs{{1, 4}})) << code;
  EXPECT_EQ(s.mdl().natngh(1), 1);
  EXPECT_EQ(s.mdl().natngh(4), 1);
  EXPECT_EQ(s.mdl().natngh(2), 0);
  // Residue span (0, 0): pairs within one residue only.
  s.mdl().rsr.residue_span_range[1] = 0;
  EXPECT_EQ(s.run(1, 6.0f), (Pairs{{1, 2}}));
  EXPECT_EQ(s.run(2, 6.0f), (Pairs{{1, 2}}));
  s.mdl().rsr.residue_span_range[1] = 99999;
  // A rigid body's atoms never pair, however close.
  kortest::add_rigid_body(s.mdl(), {1, 4});
  EXPECT_EQ(s.run(1, 5.0f), Pairs{});
  memory_rigid_body::dealloc_rigid_body(s.mdl().rigid);
  // Code 6 empties the list; an unknown code is refused and keeps it.
  EXPECT_EQ(s.run(1, 5.0f).size(), 1u);
  kortest::LogCapture log;
  int ierr = 0;
  s.run(7, 5.0f, false, &ierr);
  EXPECT_EQ(ierr, 1);
  EXPECT_NE(log.joined().find("_235E>"), std::string::npos) << log.joined();
  EXPECT_EQ(s.mdl().rsr.npairs, 1);
  EXPECT_EQ(s.run(6, 5.0f), Pairs{});
}

TEST(PairLists, UndefinedTypesRigidBodiesAndDisulfides) {
  // Two bonded atoms of the undefined type pair across residues and never
  // within one; a bond between ordinary atoms excludes them.
  kortest::UndefinedType undf(2);
  Small s({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {1, 1, 2, 2});
  auto& mdl = s.mdl();
  for (int a = 1; a <= 3; ++a) mdl.iatttyp(a) = 2;
  kortest::set_topology(mdl, {{1, 2}, {2, 3}, {3, 4}}, {}, {});
  s.exclusions(true);
  EXPECT_EQ(s.run(1, 3.0f), (Pairs{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
  // Disulfide-aware spans: residues 1 and 10, bridged, are one step apart
  // through the bridge: below a minimum span of 3 they are excluded.
  Small t({{0, 0, 0}, {0, 0, 2}, {0, 0, 4}}, {1, 5, 10});
  auto& m2 = t.mdl();
  m2.rsr.residue_span_range[0] = 3;
  auto sorted = [](Pairs p) {
    std::sort(p.begin(), p.end());
    return p;
  };
  EXPECT_EQ(sorted(t.run(2, 5.0f)), (Pairs{{1, 2}, {1, 3}, {2, 3}}));
  m2.ndisu = 1;
  memory_array::alloc2int(m2.iss, 1, 2, 1, 1, false, "test", "iss");
  m2.iss(1, 1) = 1;
  m2.iss(2, 1) = 10;
  EXPECT_EQ(sorted(t.run(2, 5.0f, true)), (Pairs{{1, 2}, {2, 3}}));
  EXPECT_EQ(t.run(1, 5.0f, true), (Pairs{{1, 2}, {2, 3}}));
}

TEST(PairLists, ExclusionsNearAndFarApartInAtomNumber) {
  // 210 atoms in a row, 0.01 A apart, one residue each: every pair is
  // within the cut-off but the excluded ones, which lie 1, 63, 64, 65 and
  // 200 atoms apart (the last two beyond the reach of the per-atom masks).
  std::vector<std::array<float, 3>> xyz;
  std::vector<int> res;
  const int n = 210;
  for (int a = 1; a <= n; ++a) {
    xyz.push_back({0.01f * static_cast<float>(a), 0.0f, 0.0f});
    res.push_back(a);
  }
  Small s(xyz, res);
  auto unlisted = [&](const std::vector<std::array<int, 2>>& listed_pairs) {
    Pairs out;
    for (int i = 1; i <= n; ++i)
      for (int j = i + 1; j <= n; ++j) {
        bool listed = false;
        for (const auto& b : listed_pairs) listed |= std::min(b[0], b[1]) == i && std::max(b[0], b[1]) == j;
        if (!listed) out.emplace_back(i, j);
      }
    return out;
  };
  const std::vector<std::array<int, 2>> bonds = {{1, 2}, {5, 68}, {3, 67}, {7, 72}, {10, 210}, {140, 139}};
  kortest::set_topology(s.mdl(), bonds, {}, {});
  s.exclusions(true);
  const Pairs expected = unlisted(bonds);
  for (int code : {1, 2}) {
    Pairs got = s.run(code, 50.0f);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected) << "builder " << code;
  }
  // The list made again in the same table, for the same atoms, with other
  // pairs or none: every rebuild reads the exclusions as they are then.
  const std::vector<std::array<int, 2>> others = {{1, 3}, {5, 69}, {10, 209}};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    kortest::set_topology(s.mdl(), round == 1 ? others : bonds, {}, {});
    s.exclusions(round != 2);
    Pairs got = s.run(2, 50.0f);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, unlisted(round == 0 ? bonds : round == 1 ? others : std::vector<std::array<int, 2>>{}));
  }
}

TEST(PairLists, SelectionBuilders) {
  Small s({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}}, {1, 2, 3, 4, 5});
  // pair5: selected with every atom, a selected-unselected pair with the
  // selected atom first; two selected atoms once, lower first.
  s.select({2, 4});
  EXPECT_EQ(s.run(5, 1.5f), (Pairs{{2, 1}, {2, 3}, {4, 3}, {4, 5}}));
  EXPECT_EQ(s.run(5, 2.5f), (Pairs{{2, 1}, {2, 3}, {2, 4}, {4, 3}, {4, 5}}));
  // Counts are recounted for every atom at each build.
  EXPECT_EQ(s.mdl().natngh(3), 2);
  EXPECT_EQ(s.mdl().natngh(1), 1);
  // pair4: selected with selected.
  EXPECT_EQ(s.run(4, 2.5f), (Pairs{{2, 4}}));
  EXPECT_EQ(s.mdl().natngh(3), 0);
  // pair3: only the first selected atom, in its lower then upper window.
  EXPECT_EQ(s.run(3, 2.5f), (Pairs{{2, 1}, {2, 3}, {2, 4}}));
  s.select({});
  EXPECT_EQ(s.run(3, 2.5f), Pairs{});
}

namespace {

// n atoms at random in the cube of the given half width about the origin,
// the same ones for the same seed.
std::vector<std::array<float, 3>> random_atoms(int n, float half, uint32_t seed) {
  auto uniform = [&] {
    seed = seed * 1664525u + 1013904223u;
    return -half + 2.0f * half * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<std::array<float, 3>> xyz;
  for (int a = 0; a < n; ++a) {
    const float x = uniform(), y = uniform(), z = uniform();
    xyz.push_back({x, y, z});
  }
  return xyz;
}

}  // namespace

TEST(PairLists, SelectedAtomsFindTheirPartnersAtTheEdgesOfTheirReach) {
  // A cluster of selected atoms among 300 atoms spread over a 40 A box,
  // and unselected atoms just inside and just outside the cut-off of the
  // cluster's extreme atoms along each axis (where the atoms within reach
  // of the selected ones end): builder 5 gives the list of a scan of every
  // atom, each selected atom in order with its partners by ascending number.
  const float c = 4.0f;
  std::vector<std::array<float, 3>> xyz = random_atoms(300, 20.0f, 12345);
  std::vector<int> selected;
  for (int a = 0; a < 300; ++a)
    if (std::fabs(xyz[a][0] - 3.0f) < 6.0f && std::fabs(xyz[a][1] + 2.0f) < 6.0f && std::fabs(xyz[a][2]) < 6.0f)
      selected.push_back(a + 1);
  ASSERT_GE(selected.size(), 5u);
  for (int k = 0; k < 3; ++k) {
    auto lowest = std::min_element(selected.begin(), selected.end(),
                                   [&](int p, int q) { return xyz[p - 1][k] < xyz[q - 1][k]; });
    auto highest = std::max_element(selected.begin(), selected.end(),
                                    [&](int p, int q) { return xyz[p - 1][k] < xyz[q - 1][k]; });
    for (int side : {-1, 1}) {
      const std::array<float, 3> from = xyz[(side < 0 ? *lowest : *highest) - 1];
      for (float d : {c, c - 1.0e-4f, c - 0.01f, c + 1.0e-4f}) {
        std::array<float, 3> p = from;
        p[k] += side * d;
        xyz.push_back(p);
      }
    }
  }
  const int natm = static_cast<int>(xyz.size());
  std::vector<int> res;
  for (int a = 1; a <= natm; ++a) res.push_back(a);
  Small s(xyz, res);
  const float* x = s.m.x();
  const float* y = s.m.y();
  const float* z = s.m.z();
  // The list of a scan of every atom for the current selection.
  auto scan = [&] {
    Pairs out;
    for (int a = 1; a <= s.esel.nsel; ++a)
      for (int i = s.esel.inds(a), j = 1; j <= natm; ++j) {
        if (j == i || !nonb_pairs_routines::selpair(i, j, s.esel.picatm.data())) continue;
        const float dx = x[i - 1] - x[j - 1], dy = y[i - 1] - y[j - 1], dz = z[i - 1] - z[j - 1];
        if (std::fabs(dx) < c && std::fabs(dy) < c && std::fabs(dz) < c && dx * dx + dy * dy + dz * dz < c * c)
          out.emplace_back(i, j);
      }
    return out;
  };
  s.select(selected);
  const Pairs expected = scan();
  int edge_pairs = 0;
  for (auto [i, j] : expected) edge_pairs += j > 300;
  EXPECT_GE(edge_pairs, 6);
  EXPECT_EQ(s.run(5, c), expected);
  // Builds one after another for other selections (a corner of the box,
  // every tenth atom, none) and the first again: each the list of its scan.
  std::vector<int> corner, tenth;
  for (int a = 0; a < 300; ++a) {
    if (xyz[a][0] > 8.0f && xyz[a][1] > 8.0f) corner.push_back(a + 1);
    if (a % 10 == 0) tenth.push_back(a + 1);
  }
  for (const auto& sel : {corner, tenth, std::vector<int>{}, selected}) {
    s.select(sel);
    EXPECT_EQ(s.run(5, c), scan()) << sel.size() << " atoms selected";
  }
  // Only atoms near the selected ones are in reach; a selection of none
  // (or of atoms that are not numbers) has none.
  std::vector<int32_t> in_reach(static_cast<size_t>(natm));
  const int n = nonb_pairs_routines::atoms_in_reach(x, y, z, natm, s.esel.inds.data(),
                                                    static_cast<int>(selected.size()), c, in_reach.data());
  EXPECT_LT(n, natm / 2);
  EXPECT_EQ(nonb_pairs_routines::atoms_in_reach(x, y, z, natm, nullptr, 0, c, in_reach.data()), 0);
}

// The rebuilds of builder 5 within one optimizer run, which moves the
// selected atoms and one atom that is not selected (run_pairs: the atoms in
// reach taken among the run's candidates, the counts set back where the
// build before set them): after every move (small steps, a jump out of the
// box the candidates were taken in, one atom far out, the unselected atom
// from far outside that box to next to a selected one while the selected
// atoms stay put, a coordinate that is not a number) the list and every
// atom's count are those of a build without it, the counts also after other
// builders had counted every atom.
TEST(PairLists, RebuildsWithinARunGiveTheListsAndCountsOfAFreshBuild) {
  const float c = 4.0f;
  const std::vector<std::array<float, 3>> xyz = random_atoms(400, 15.0f, 271828);
  std::vector<int> selected;
  std::vector<int32_t> moving;
  for (int a = 0; a < 400; ++a)
    if (std::fabs(xyz[a][0]) < 5.0f && std::fabs(xyz[a][1]) < 5.0f && std::fabs(xyz[a][2]) < 5.0f) {
      selected.push_back(a + 1);
      moving.push_back(a + 1);
    }
  ASSERT_GE(selected.size(), 5u);
  // An atom the run moves that is not selected, far from every atom at
  // first.
  int wanderer = 0;
  for (int a = 1; a <= 400 && !wanderer; ++a)
    if (!std::binary_search(selected.begin(), selected.end(), a)) wanderer = a;
  ASSERT_GT(wanderer, 0);
  moving.insert(std::upper_bound(moving.begin(), moving.end(), wanderer), wanderer);
  std::vector<std::array<float, 3>> start = xyz;
  start[static_cast<size_t>(wanderer - 1)] = {40.0f, 0.0f, 0.0f};
  std::vector<int> res;
  for (int a = 1; a <= 400; ++a) res.push_back(a);
  Small within(start, res), fresh(start, res);
  const int natm = within.mdl().cd.natm;
  auto counts = [&](Small& s) {
    std::vector<int32_t> v;
    for (int a = 1; a <= natm; ++a) v.push_back(s.mdl().natngh(a));
    return v;
  };
  // Every atom counted by a builder over all of them.
  EXPECT_FALSE(within.run(2, c).empty());
  within.select(selected);
  fresh.select(selected);
  // Moves of the selected atoms or of one atom, each applied to both
  // models; or one atom moved to 1.5 A of another.
  auto shift = [&](float dx, float dy, float dz, int only, int onto) {
    for (Small* s : {&within, &fresh}) {
      float* x = s->mdl().cd.x.data();
      float* y = s->mdl().cd.y.data();
      float* z = s->mdl().cd.z.data();
      if (onto) {
        x[only - 1] = x[onto - 1] + 1.5f, y[only - 1] = y[onto - 1], z[only - 1] = z[onto - 1];
        continue;
      }
      for (int a = 1; a <= natm; ++a)
        if (only ? a == only : std::binary_search(selected.begin(), selected.end(), a))
          x[a - 1] += dx, y[a - 1] += dy, z[a - 1] += dz;
    }
  };
  struct Step {
    const char* what;
    float dx, dy, dz;
    int only;      // 0: every selected atom
    int onto = 0;  // not 0: atom only moved next to this one
  };
  const Step steps[] = {{"where they are", 0, 0, 0, 0},
                        {"a small step", 0.3f, -0.2f, 0.1f, 0},
                        {"another small step", -0.5f, 0.4f, 0.6f, 0},
                        {"a jump out of the candidates' box", 9.0f, 0, 0, 0},
                        {"back", -9.0f, 0, 0, 0},
                        {"one atom far out", 0, 0, 14.0f, selected[0]},
                        {"that atom back", 0, 0, -14.0f, selected[0]},
                        {"an unselected atom of the run into reach", 0, 0, 0, wanderer, selected[2]},
                        {"one atom not a number", NAN, 0, 0, selected[1]}};
  nonb_pairs_routines::run_pairs run;
  run.reset();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    shift(step.dx, step.dy, step.dz, step.only, step.onto);
    const Pairs got = within.run(5, c, false, nullptr, &run, &moving);
    const Pairs want = fresh.run(5, c);
    EXPECT_EQ(got, want);
    if (step.onto) {
      EXPECT_NE(std::find(want.begin(), want.end(), std::make_pair(step.onto, wanderer)), want.end());
    }
    EXPECT_EQ(counts(within), counts(fresh));
    EXPECT_TRUE(run.counts_known);
  }
  // Another builder within the run counts every atom again: the run forgets
  // what it kept, and the next build of builder 5 starts anew.
  within.select_all();
  fresh.select_all();
  within.run(1, c, false, nullptr, &run, &moving);
  fresh.run(1, c);
  EXPECT_FALSE(run.valid || run.counts_known);
  within.select(selected);
  fresh.select(selected);
  EXPECT_EQ(within.run(5, c, false, nullptr, &run, &moving), fresh.run(5, c));
  EXPECT_EQ(counts(within), counts(fresh));
}

TEST(PairLists, BuilderChoice) {
  using nonb_pairs_routines::ipairtyp;
  EXPECT_EQ(ipairtyp(100, 1, 20, 99999, 15, 2, 4.0f), 6);
  EXPECT_EQ(ipairtyp(100, 0, 20, 99999, 15, 1, 4.0f), 6);
  EXPECT_EQ(ipairtyp(100, 100, 20, 99999, 15, 1, 7.9f), 2);
  EXPECT_EQ(ipairtyp(100, 100, 20, 99999, 15, 1, 8.0f), 1);
  EXPECT_EQ(ipairtyp(100, 100, 15, 99999, 15, 1, 4.0f), 1);
  EXPECT_EQ(ipairtyp(100, 100, 20, 10, 15, 1, 4.0f), 1);
  // A contact shell of 0 or below never sizes a grid.
  EXPECT_EQ(ipairtyp(100, 100, 20, 99999, 15, 1, 0.0f), 1);
  EXPECT_EQ(ipairtyp(100, 100, 20, 99999, 15, 1, -3.0f), 1);
  EXPECT_EQ(ipairtyp(100, 50, 20, 99999, 15, 2, 4.0f), 4);
  EXPECT_EQ(ipairtyp(100, 50, 20, 99999, 15, 1, 4.0f), 5);
  // The grid builder itself, given a shell of 0, finds nothing and sizes
  // nothing absurd.
  Small s({{0, 0, 0}, {0, 0, 0}}, {1, 2});
  EXPECT_EQ(s.run(2, 0.0f), Pairs{});
  EXPECT_EQ(s.run(2, -1.0f), Pairs{});
  EXPECT_EQ(s.run(2, 1.0e-30f), Pairs{});
}
