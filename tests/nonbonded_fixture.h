// A real multi-chain structure set up for the non-bonded pair lists and the
// dynamic terms: 2qhl (4,490 heavy atoms) with the atom types, charges,
// covalent structure, listed exclusions, rigid bodies and selections of
// tests/data/nonbonded_refs.txt.gz (written by tools/nonbonded_refs.py), the
// per-type radii and Lennard-Jones parameters in a libraries object, and the
// reference pair sets of the file by their checksums. Also a small
// element-based typing for models that only need soft spheres (benchmarks).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/special_common.h"
#include "exported/kor_file.h"
#include "memory/memory_array.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_rigid_body.h"
#include "memory/memory_state_optimizer.h"
#include "objfn_test_model.h"
#include "memory/alloc_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/optimizers/rigid_body_routines.h"
#include "routines/records/selection_routines.h"

namespace kortest {

// One "case" line of the reference file: the settings prepare() applies, then the expected pair
// count and checksums. The selection is "all", "subset" or any other word, which prepare() takes
// as the lone atom.
struct PairCase {
  std::string name, selection;
  float cutoff = 0;
  int span[2] = {0, 0};
  int excl[4] = {0, 0, 0, 0};
  int rigid = 0;
  long count = 0;
  uint64_t sum = 0, xr = 0, counts = 0;
};

// The vectors count from 0 but the atom numbers stored in them count from 1, so atom a has its
// type in type[a - 1]. Trust the contents only when ok is true.
struct NonbondedRefs {
  int natm = 0, nres = 0, undf = 0;
  std::vector<int> type;
  std::vector<float> charge;
  std::vector<std::string> type_name;
  std::vector<float> radius, eps, rmin;
  std::vector<std::array<int, 2>> bonds, listed, rigid;
  std::vector<std::array<int, 3>> angles;
  std::vector<std::array<int, 4>> dihedrals;
  std::vector<int> subset;
  int lone = 0;
  std::vector<PairCase> cases;
  float radii_factor = 0, sphere_stdv = 0, sw_on = 0, sw_off = 0, dielectric = 0;
  double e_sphere = 0, e_lennard = 0, e_coulomb = 0;
  bool ok = false;
};

inline const NonbondedRefs& nonbonded_refs() {
  static NonbondedRefs r;
  static bool read = false;
  if (read) return r;
  // Set before the file is opened, so a file that can't be opened is tried once and later calls
  // get the same object with ok still false.
  read = true;
  kor_file* fh = kor_file_open((std::string(KOR_TEST_DATA) + "/nonbonded_refs.txt.gz").c_str(), "r");
  if (!fh) return r;
  std::vector<std::string> lines;
  char buf[8192];
  while (std::fgets(buf, sizeof buf, fh->fp)) {
    // Comment lines are dropped here, wherever they stand, because the parser below finds its data
    // by counting lines. A data line has to fit in buf, since fgets hands a longer one back in
    // pieces that would count as separate lines.
    if (buf[0] == '#') continue;
    lines.emplace_back(buf);
  }
  int ierr = 0;
  kor_file_close(fh, &ierr);
  size_t k = 0;
  // Each call uses up one whole line, so surplus fields on a line can't shift the next read.
  // Running past the last line throws std::out_of_range from at(), with ok still false.
  auto next = [&]() { return std::istringstream(lines.at(k++)); };
  std::string w;
  {
    auto s = next();
    s >> w >> r.natm >> w >> r.nres;
  }
  for (int a = 0; a < r.natm; ++a) {
    auto s = next();
    int t;
    float q;
    s >> t >> q;
    r.type.push_back(t);
    r.charge.push_back(q);
  }
  int n;
  {
    auto s = next();
    s >> w >> n >> w >> r.undf;
  }
  for (int t = 0; t < n; ++t) {
    auto s = next();
    std::string name;
    float rad, e, rm;
    s >> name >> rad >> e >> rm;
    r.type_name.push_back(name);
    r.radius.push_back(rad);
    r.eps.push_back(e);
    r.rmin.push_back(rm);
  }
  // Reads a header of a label and a count, then one tuple per line. The element type of the vector
  // gives the number of fields: 2 for bonds, 3 for angles, 4 for dihedrals. The calls below must
  // keep the order of the blocks in the file.
  auto read_tuples = [&](auto& out) {
    auto s = next();
    s >> w >> n;
    for (int i = 0; i < n; ++i) {
      auto t = next();
      typename std::decay_t<decltype(out)>::value_type v;
      for (auto& e : v) t >> e;
      out.push_back(v);
    }
  };
  read_tuples(r.bonds);
  read_tuples(r.angles);
  read_tuples(r.dihedrals);
  read_tuples(r.listed);
  read_tuples(r.rigid);
  {
    auto s = next();
    s >> w >> n;
    // Unlike the tuple blocks, the whole subset stands on a single line after its header.
    auto t = next();
    r.subset.resize(static_cast<size_t>(n));
    for (int& a : r.subset) t >> a;
  }
  {
    auto s = next();
    s >> w >> r.lone;
  }
  // The number of cases isn't stored; the first line without the "case " prefix ends them and is
  // left for the settings read below.
  while (k < lines.size() && lines[k].compare(0, 5, "case ") == 0) {
    auto s = next();
    PairCase c;
    s >> w >> c.name >> c.cutoff >> c.span[0] >> c.span[1] >> c.excl[0] >> c.excl[1] >> c.excl[2] >> c.excl[3] >>
        c.rigid >> c.selection >> c.count >> c.sum >> c.xr >> c.counts;
    r.cases.push_back(c);
  }
  {
    // The fields are read by position and the labels thrown away in w. Two words come before the
    // first value, and sw_on and sw_off share one label.
    auto s = next();
    s >> w >> w >> r.radii_factor >> w >> r.sphere_stdv >> w >> r.sw_on >> r.sw_off >> w >> r.dielectric;
  }
  {
    auto s = next();
    s >> w >> r.e_sphere >> w >> r.e_lennard >> w >> r.e_coulomb;
  }
  // Set last, so it stays false when the parsing stops early.
  r.ok = r.natm > 0 && !r.cases.empty();
  return r;
}

// The order-independent checksums of a set of pairs (lower index first) and
// of the per-atom counts, as the reference script forms them.
inline uint64_t mix64(uint64_t k) {
  // Unsigned arithmetic wraps modulo 2^64, which the mixing relies on. A change to a constant or
  // shift changes every checksum and breaks the match with the stored ones.
  k += 0x9E3779B97F4A7C15ull;
  k = (k ^ (k >> 30)) * 0xBF58476D1CE4E5B9ull;
  k = (k ^ (k >> 27)) * 0x94D049BB133111EBull;
  return k ^ (k >> 31);
}
// The same four values as at the end of a PairCase, so the two can be compared field by field.
struct PairSums {
  long count = 0;
  uint64_t sum = 0, xr = 0, counts = 0;
};
inline PairSums pair_sums(const memory_model::model& mdl) {
  PairSums s;
  const auto& rsr = mdl.rsr;
  for (int k = 1; k <= rsr.npairs; ++k) {
    uint64_t i = static_cast<uint64_t>(rsr.iapairs(1, k)), j = static_cast<uint64_t>(rsr.iapairs(2, k));
    // Makes (7, 3) and (3, 7) the same pair: both become i = 3, j = 7 with the key 3 * 2^32 + 7 =
    // 12884901895.
    if (i > j) std::swap(i, j);
    uint64_t h = mix64((i << 32) | j);
    // A pair listed twice cancels out of xr but adds twice to sum, so the two together tell more
    // than either alone.
    s.sum += h;
    s.xr ^= h;
  }
  s.count = rsr.npairs;
  // The atom number fills the upper half of the key, so 5 neighbours on atom 2 and 2 neighbours on
  // atom 5 hash differently. Atoms without neighbours contribute too.
  for (int a = 1; a <= mdl.cd.natm; ++a)
    s.counts += mix64((static_cast<uint64_t>(a) << 32) | static_cast<uint64_t>(mdl.natngh(a)));
  return s;
}

// Libraries with the given atom types: radius set 3 of the topology's
// sub-model 3, well depths and radii.
inline void set_atom_types(memory_libraries::libraries& libs, const std::vector<std::string>& names,
                           const std::vector<float>& radius, const std::vector<float>& eps,
                           const std::vector<float>& rmin) {
  // The four vectors must be of equal length; names sets the number of types. The counts go into
  // libs before amaxlibraries, which is given nothing else to size the arrays from.
  int n = static_cast<int>(names.size());
  libs.natmtyp = n;
  libs.maxatmtyp = n;
  alloc_routines::amaxlibraries(libs);
  memory_array::alloc1real(libs.prm.eminat, 1, n, false, "test", "eminat");
  memory_array::alloc1real(libs.prm.rminat, 1, n, false, "test", "rminat");
  libs.tpl.submodel = 3;
  for (int t = 1; t <= n; ++t) {
    libs.chmatm(t).assign(names[static_cast<size_t>(t - 1)]);
    // Every radius column from 1 to 11 gets the same value, so the choice of column within them
    // doesn't affect the result.
    for (int s = 1; s <= 11; ++s) libs.vdwcnt(t, s) = radius[static_cast<size_t>(t - 1)];
    libs.prm.eminat(t) = eps[static_cast<size_t>(t - 1)];
    libs.prm.rminat(t) = rmin[static_cast<size_t>(t - 1)];
  }
}

// Appends a rigid body of the listed atoms.
inline void add_rigid_body(memory_model::model& mdl, const std::vector<int>& atoms) {
  // The body holds atom numbers counted from 1. Only these are filled in here; bodypos just gets
  // its room of 3 by natmbody.
  auto* b = rigid_body_routines::append_rigid_body(mdl.rigid);
  b->natmbody = b->ibodyopt = static_cast<int>(atoms.size());
  memory_array::alloc1int(b->indatm, 1, b->natmbody, false, "test", "indatm");
  memory_array::alloc2real(b->bodypos, 1, 3, 1, b->natmbody, false, "test", "bodypos");
  for (int k = 1; k <= b->natmbody; ++k) b->indatm(k) = atoms[static_cast<size_t>(k - 1)];
}

// The model's bonds, angles and dihedrals.
inline void set_topology(memory_model::model& mdl, const std::vector<std::array<int, 2>>& bonds,
                         const std::vector<std::array<int, 3>>& angles,
                         const std::vector<std::array<int, 4>>& dihedrals) {
  auto& t = mdl.mtop;
  // Counts of at least 1 are used for the allocation, and the true ones are put back after it.
  // With no bonds, nbnd is 1 during the allocation and then 0, while maxbnd stays 1.
  t.nbnd = t.maxbnd = std::max<int>(1, static_cast<int>(bonds.size()));
  t.nang = t.maxang = std::max<int>(1, static_cast<int>(angles.size()));
  t.ndih = t.maxdih = std::max<int>(1, static_cast<int>(dihedrals.size()));
  memory_model_topology::alloc_model_topology(t, mdl.cd.maxatm);
  t.nbnd = static_cast<int>(bonds.size());
  t.nang = static_cast<int>(angles.size());
  t.ndih = static_cast<int>(dihedrals.size());
  for (int k = 1; k <= t.nbnd; ++k)
    for (int e = 1; e <= 2; ++e) t.iatb(e, k) = bonds[static_cast<size_t>(k - 1)][static_cast<size_t>(e - 1)];
  for (int k = 1; k <= t.nang; ++k)
    for (int e = 1; e <= 3; ++e) t.iata(e, k) = angles[static_cast<size_t>(k - 1)][static_cast<size_t>(e - 1)];
  for (int k = 1; k <= t.ndih; ++k)
    for (int e = 1; e <= 4; ++e) t.iatd(e, k) = dihedrals[static_cast<size_t>(k - 1)][static_cast<size_t>(e - 1)];
}

// The model's listed excluded pairs.
inline void set_excluded_pairs(memory_model::model& mdl, const std::vector<std::array<int, 2>>& pairs) {
  auto& rsr = mdl.rsr;
  rsr.nexcl = static_cast<int>(pairs.size());
  // The capacity only grows: with maxexcl at 100, a list of 40 pairs leaves it at 100 and sets
  // nexcl to 40. The new list replaces the old from the first entry on.
  rsr.maxexcl = std::max(rsr.maxexcl, rsr.nexcl);
  alloc_routines::amaxrestraints(rsr);
  for (int k = 1; k <= rsr.nexcl; ++k) {
    rsr.iexcl(1, k) = pairs[static_cast<size_t>(k - 1)][0];
    rsr.iexcl(2, k) = pairs[static_cast<size_t>(k - 1)][1];
  }
}

// Keeps special_common.iatund for the test's lifetime.
struct UndefinedType {
  // Initialised before the constructor body runs, so it holds the value from before the change.
  int saved = special_common.iatund;
  explicit UndefinedType(int t) { special_common.iatund = t; }
  ~UndefinedType() { special_common.iatund = saved; }
};

// 2qhl as the reference file describes it.
struct RealNonbonded {
  // Members are built in the order declared, and undf reads refs, so refs must stay above it. The
  // 39 groups here must agree with the lengths of scale and groups and with the 39 passed to
  // preppdf and objfunc.
  RestrCommon rc{39, 2};
  Model m;
  EnergyData ed;
  Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  memory_state_optimizer::energy_selection esel;
  const NonbondedRefs& refs = nonbonded_refs();
  UndefinedType undf{refs.undf};
  std::vector<float> scale = std::vector<float>(39, 1.0f);
  std::vector<float> groups = std::vector<float>(39, 0.0f);
  int pairs_routine = 0;
  bool ok = false;

  RealNonbonded() {
    if (!refs.ok || !load_pdb(m, std::string(KOR_TEST_DATA) + "/2qhl.pdb.gz")) return;
    auto& mdl = *m.mdl;
    // The reference vectors are indexed by the model's atoms below, so a structure of another size
    // is turned away with ok false.
    if (mdl.cd.natm != refs.natm || mdl.seq.nres != refs.nres) return;
    for (int a = 1; a <= refs.natm; ++a) {
      mdl.iatttyp(a) = refs.type[static_cast<size_t>(a - 1)];
      mdl.charge(a) = refs.charge[static_cast<size_t>(a - 1)];
    }
    set_atom_types(*libs, refs.type_name, refs.radius, refs.eps, refs.rmin);
    set_topology(mdl, refs.bonds, refs.angles, refs.dihedrals);
    set_excluded_pairs(mdl, refs.listed);
    ed.ed->dynamic_pairs = 1;
    ed.ed->nlogn_use = 15;
    select_all_atoms();
    ok = true;
  }
  ~RealNonbonded() {
    selection_routines::free_energy_selection(esel);
    memory_libraries::free_libraries(libs);
  }
  memory_model::model& mdl() { return *m.mdl; }
  void select(const std::vector<int>& atoms) {
    // Releases the previous selection before making the next. The first call comes from the
    // constructor, when esel is still as default-made.
    selection_routines::free_energy_selection(esel);
    int ierr = 0;
    selection_routines::new_energy_selection(mdl(), atoms.data(), static_cast<int>(atoms.size()), esel, ierr);
  }
  void select_all_atoms() {
    std::vector<int> all(static_cast<size_t>(mdl().cd.natm));
    for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i) + 1;
    select(all);
  }
  // The rigid bodies of the file (residue ranges), or none.
  void rigid_bodies(bool on) {
    // The old bodies go first, so those of one case don't pile up on the next. A case without
    // rigid bodies ends with none.
    memory_rigid_body::dealloc_rigid_body(mdl().rigid);
    if (!on) return;
    // Both ends of a range belong to the body: {5, 8} takes the atoms of residues 5, 6, 7 and 8.
    for (auto& rr : refs.rigid) {
      std::vector<int> atoms;
      for (int a = 1; a <= mdl().cd.natm; ++a)
        if (mdl().cd.iresatm(a) >= rr[0] && mdl().cd.iresatm(a) <= rr[1]) atoms.push_back(a);
      add_rigid_body(mdl(), atoms);
    }
  }
  // The settings of a reference case, then the evaluation set-up.
  int prepare(const PairCase& c) {
    // Every setting a case carries is written each time, so the cases can run in any order on one
    // fixture. Bodies and selection must be in place before the evaluation set-up at the end.
    auto& e = *ed.ed;
    for (int k = 0; k < 4; ++k) e.exclude_pairs[k] = c.excl[k];
    e.contact_shell = c.cutoff;
    mdl().rsr.residue_span_range[0] = c.span[0];
    mdl().rsr.residue_span_range[1] = c.span[1];
    rigid_bodies(c.rigid != 0);
    if (c.selection == "all") select_all_atoms();
    else if (c.selection == "subset") select(refs.subset);
    else select({refs.lone});
    return prepare();
  }
  int prepare() {
    int ierr = 0;
    // Works on the current selection and settings, so call it again after changing them and before
    // eval().
    objective_function_routines::preppdf(mdl(), esel, mdl().rsr, *ed.ed, pairs_routine, *libs, scale.data(), 39,
                                         ierr);
    return ierr;
  }
  float eval(bool deriv, bool want_groups, int& ierr) {
    auto& d = mdl();
    // The derivative arrays are the model's own and the group values go through the groups member,
    // so copy what is needed before the next call.
    return objective_function_routines::objfunc(deriv, want_groups, groups.data(), 39, m.x(), m.y(), m.z(), esel,
                                                d.dvx.data(), d.dvy.data(), d.dvz.data(), d.rsr, d.gprsr, *ed.ed,
                                                pairs_routine, d, scale.data(), *libs, ierr);
  }
};

// Atom types by element for models that need only soft spheres: C, N, O, S
// and one for everything else, with united-atom radii.
inline void element_types(memory_model::model& mdl, memory_libraries::libraries& libs) {
  set_atom_types(libs, {"C", "N", "O", "S", "X"}, {1.88f, 1.64f, 1.42f, 1.77f, 1.88f},
                 {-0.1f, -0.2f, -0.12f, -0.45f, -0.1f}, {2.0f, 1.85f, 1.7f, 2.0f, 2.0f});
  for (int a = 1; a <= mdl.cd.natm; ++a) {
    // Only the first character of the name counts: CA gives 1, OG gives 3, and HA or 1HB gives 5.
    // The numbers are positions in the name list above, so the two must change together.
    char e = mdl.cd.atmnam(a).view()[0];
    mdl.iatttyp(a) = e == 'C' ? 1 : e == 'N' ? 2 : e == 'O' ? 3 : e == 'S' ? 4 : 5;
  }
}

}  // namespace kortest
