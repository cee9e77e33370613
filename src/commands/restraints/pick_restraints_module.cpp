// Picking restraints.
#include "commands/restraints/pick_restraints_module.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/records/check_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace pick_restraints_module {

using io_routines::wrtmsg;

namespace {

// The tests of the functions below, inlined into the loop of
// pick_restraints.
[[gnu::always_inline]] inline bool strong_enough(int form, int modality, const float* params, int npar,
                                                 float threshold) {
  using restraint_routines::builtin_form;
  if (algebra_routines::undefined_r(threshold) || !restraint_routines::is_builtin_form(form)) return true;
  switch (static_cast<builtin_form>(form)) {
    case builtin_form::lower_bound:
    case builtin_form::upper_bound:
    case builtin_form::harmonic:
      return npar >= 2 && params[1] < threshold;
    case builtin_form::multi_gaussian:
      for (int k = 2 * modality + 1; k <= 3 * modality && k <= npar; ++k)
        if (params[k - 1] < threshold) return true;
      return false;
    case builtin_form::cosine:
      return npar >= 2 && params[1] > threshold;
    case builtin_form::lennard_jones:
    case builtin_form::coulomb:
    case builtin_form::factor:
    case builtin_form::multi_binormal:
    case builtin_form::spline:
      return true;
  }
  return true;
}

// Whether two of the atoms (all within the model) lie a residue separation
// within the span apart (any one atom: true).
[[gnu::always_inline]] inline bool pair_in_span(const int32_t* atoms, int n, const int32_t* iresatm, int span_lo,
                                                int span_hi) {
  if (n == 1) return true;
  for (int i = 0; i < n - 1; ++i) {
    const int ri = iresatm[atoms[i] - 1];
    for (int j = i + 1; j < n; ++j) {
      const int d = std::abs(ri - iresatm[atoms[j] - 1]);
      if (span_lo <= d && d <= span_hi) return true;
    }
  }
  return false;
}

[[gnu::always_inline]] inline bool in_range(const int32_t* atoms, int n, const int32_t* iresatm, int natm,
                                            int span_lo, int span_hi, int& ierr) {
  ierr = 0;
  if (n == 1) return true;
  for (int i = 0; i < n; ++i) {
    if (atoms[i] < 1 || atoms[i] > natm) {
      wrtmsg(299, "csrrng", {.I = {atoms[i], natm}});
      ierr = 1;
      return true;
    }
  }
  return pair_in_span(atoms, n, iresatm, span_lo, span_hi);
}

[[gnu::always_inline]] inline bool selected_restraint(float threshold, const float* params, int modality,
                                                      const int32_t* atoms, int n, const int32_t* iresatm, int natm,
                                                      int span_lo, int span_hi, int minsel, int npar, int form,
                                                      const int32_t* selected, int& ierr) {
  ierr = 0;
  if (!strong_enough(form, modality, params, npar, threshold)) return false;
  const bool inside = in_range(atoms, n, iresatm, natm, span_lo, span_hi, ierr);
  if (ierr) return true;
  if (!inside) return false;
  const int count = restraint_routines::nselat(atoms, n, selected, natm, ierr);
  if (ierr) return true;
  return count == n || count >= minsel;
}

// The restraints on each atom, for a set whose runs are as they were when
// it was made: a copy of what says which atoms each restraint has (the
// start of its atoms, the atom count of its header, the atoms)
// is compared with the set at every pick, so that a set changed in any way,
// also in place, is never read through an index of what it was. The
// compare reads those end to end; the tests then read only the restraints
// on the selected atoms. Made at the second pick of the same runs (a set changed
// between every two picks pays the copy, not the index as well), and only
// for a set whose restraints all fit their runs.
struct atom_index {
  int ncsr = -1, natmcsr = -1;
  std::vector<int32_t> iatm, natoms, indatm;  // natoms: -1 for a header outside its run
  bool made = false;  // the index below is of the runs kept
  bool fits = false;  // every restraint's header and atoms lie in the runs
  int lowest = 1, highest = 0;   // the smallest atom number of the set and 1, the largest and 0
  std::vector<int32_t> start;    // per atom a (1..highest): its restraints at start[a-1]..start[a]
  std::vector<int32_t> of;       // restraint numbers, ascending per atom
  std::vector<uint8_t> met;      // per restraint - 1: among the candidates (left all 0)

  template <class A>
  static bool same(const std::vector<int32_t>& copy, const A& a, int n) {
    return n <= 0 || std::memcmp(copy.data(), a.data(), sizeof(int32_t) * static_cast<size_t>(n)) == 0;
  }
  template <class A>
  static void keep(std::vector<int32_t>& copy, const A& a, int n) {
    if (n > 0)
      copy.assign(a.data(), a.data() + n);
    else
      copy.clear();
  }
  // The atom count of each header (one whose count or parameter count lies
  // beyond the run: -1), given to put with the restraint number - 1; put
  // says whether to go on.
  template <class F>
  static bool each_count(const memory_restraints::restraints& rsr, F&& put) {
    const int32_t* starts = rsr.ispec.data();
    const int32_t* words = rsr.itcsr.data();
    for (int k = 0; k < rsr.ncsr; ++k) {
      const int h = starts[k];
      if (!put(k, h >= 1 && h <= rsr.ntcsr - 5 ? words[h - 1 + 4] : -1)) return false;
    }
    return true;
  }
  bool matches(const memory_restraints::restraints& rsr) const {
    if (ncsr != rsr.ncsr || natmcsr != rsr.natmcsr || !same(iatm, rsr.iatm, ncsr) ||
        !same(indatm, rsr.indatm, natmcsr))
      return false;
    const int32_t* kept = natoms.data();
    return each_count(rsr, [&](int k, int32_t na) { return kept[k] == na; });
  }
  void take(const memory_restraints::restraints& rsr) {
    ncsr = rsr.ncsr, natmcsr = rsr.natmcsr;
    keep(iatm, rsr.iatm, ncsr);
    natoms.resize(static_cast<size_t>(std::max(ncsr, 0)));
    each_count(rsr, [&](int k, int32_t na) {
      natoms[static_cast<size_t>(k)] = na;
      return true;
    });
    keep(indatm, rsr.indatm, natmcsr);
    made = false;
    start.clear();
    of.clear();
    met.clear();
  }
  // From the copy (which the set matches).
  void make() {
    made = true;
    fits = true;
    lowest = 1, highest = 0;
    for (int k = 0; k < ncsr && fits; ++k) {
      const int a = iatm[static_cast<size_t>(k)], na = natoms[static_cast<size_t>(k)];
      if (na < 0 || a < 1 || a - 1 > natmcsr - na) fits = false;
      for (int m = 0; m < na && fits; ++m) {
        const int atom = indatm[static_cast<size_t>(a - 1 + m)];
        lowest = std::min(lowest, atom), highest = std::max(highest, atom);
      }
    }
    met.assign(static_cast<size_t>(ncsr), 0);
    if (!fits || lowest < 1 || highest < 1) return;
    start.assign(static_cast<size_t>(highest) + 1, 0);
    // Counts, then starts, then the restraints in ascending order (an atom
    // named twice by one restraint lists it twice: the picks take each
    // candidate once).
    auto each = [&](auto&& put) {
      for (int k = 0; k < ncsr; ++k) {
        const int a = iatm[static_cast<size_t>(k)];
        const int na = natoms[static_cast<size_t>(k)];
        const int32_t* atoms = indatm.data() + (a - 1);
        for (int m = 0; m < na; ++m) put(atoms[m], k + 1);
      }
    };
    each([&](int atom, int) { ++start[static_cast<size_t>(atom)]; });
    for (size_t a = 1; a < start.size(); ++a) start[a] += start[a - 1];
    of.assign(static_cast<size_t>(start.back()), 0);
    std::vector<int32_t> at(start.begin(), start.end() - 1);
    each([&](int atom, int k) { of[static_cast<size_t>(at[static_cast<size_t>(atom - 1)]++)] = k; });
  }
};

}  // namespace

bool is_restraint_strong_enough(int form, int modality, const float* params, int npar, float threshold) {
  return strong_enough(form, modality, params, npar, threshold);
}

bool csrrng(const int32_t* atoms, int n, const int32_t* iresatm, int natm, int span_lo, int span_hi, int& ierr) {
  return in_range(atoms, n, iresatm, natm, span_lo, span_hi, ierr);
}

bool csrsel(float threshold, const float* params, int modality, const int32_t* atoms, int n, const int32_t* iresatm,
            int natm, int span_lo, int span_hi, int minsel, int npar, int form, const int32_t* selected, int& ierr) {
  return selected_restraint(threshold, params, modality, atoms, n, iresatm, natm, span_lo, span_hi, minsel, npar,
                            form, selected, ierr);
}

namespace {

[[gnu::always_inline]] inline float group_threshold(const int32_t* header, const float* thresholds, int ngroup) {
  const int group = header[3];
  return group >= 1 && group <= ngroup ? thresholds[group - 1] : algebra_routines::undefined_real;
}

// The tests of csrsel for restraint i, whose atoms all lie in the model
// (none can report an error): strong enough for its group's threshold, all
// its atoms or at least minsel of them flagged, a pair within the span.
[[gnu::always_inline]] inline bool picked_in_model(const memory_restraints::restraints& rsr, int i,
                                                   const float* thresholds, int ngroup, const int32_t* flags,
                                                   const int32_t* iresatm, int minsel, int span_lo, int span_hi) {
  const int32_t* p = rsr.itcsr.data() + (rsr.ispec(i) - 1);
  if (!strong_enough(p[0], p[1], rsr.pcsr.data() + (rsr.ipcsr(i) - 1), p[5], group_threshold(p, thresholds, ngroup)))
    return false;
  // The selected atoms first: a restraint with too few of them is not
  // picked whatever its residue separation, which then need not be looked
  // at.
  const int32_t* atoms = rsr.indatm.data() + (rsr.iatm(i) - 1);
  const int na = p[4];
  int selected = 0;
  for (int k = 0; k < na; ++k) selected += flags[atoms[k] - 1] != 0;
  return (selected == na || selected >= minsel) && pair_in_span(atoms, na, iresatm, span_lo, span_hi);
}

// The picks of the restraints on the flagged atoms, through the index (the
// set matches it, every atom of the set lies in 1..natm and minsel is at
// least 1, so that a restraint without a flagged atom is never picked and
// no test reports an error): the tests of the whole scan, on those
// restraints only, then the list in restraint order with those picked
// before.
void pick_through(atom_index& X, const int32_t* flags, int natm, const memory_restraints::restraints& rsr,
                  const float* thresholds, int ngroup, const int32_t* iresatm, int minsel,
                  std::vector<int32_t>& list) {
  const int n = rsr.ncsr;
  const int span_lo = rsr.residue_span_range[0], span_hi = rsr.residue_span_range[1];
  std::vector<int32_t> candidates;
  const int last = std::min(natm, X.highest);
  for (int a = 1; a <= last; ++a) {
    if (!flags[a - 1]) continue;
    for (int32_t e = X.start[static_cast<size_t>(a - 1)]; e < X.start[static_cast<size_t>(a)]; ++e) {
      const int32_t k = X.of[static_cast<size_t>(e)];
      uint8_t& m = X.met[static_cast<size_t>(k - 1)];
      if (!m) m = 1, candidates.push_back(k);
    }
  }
  for (int32_t r : candidates) X.met[static_cast<size_t>(r - 1)] = 0;
  list.clear();
  for (int i = 0; i < rsr.nselcsr; ++i) {
    const int32_t r = rsr.indcsr.data()[i];
    if (r >= 1 && r <= n) list.push_back(r);
  }
  for (int32_t i : candidates)
    if (picked_in_model(rsr, i, thresholds, ngroup, flags, iresatm, minsel, span_lo, span_hi)) list.push_back(i);
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

}  // namespace

void pick_restraints(const memory_state_optimizer::energy_selection& sel, memory_restraints::restraints& rsr,
                     const float* thresholds, int ngroup, const int32_t* iresatm, int natm, int minsel, int& ierr) {
  static atom_index index;
  ierr = 0;
  check_routines::chk_model(sel.nsel, natm, "pick_restraints", ierr);
  if (ierr) return;
  const int n = rsr.ncsr;
  const int32_t* flags = sel.picatm.data();
  // Runs whose counts their arrays do not hold are not copied (the scan
  // reads only what the restraints point to).
  auto holds = [](const auto& a, int used) { return used <= 0 || a.size() >= used; };
  const bool readable = holds(rsr.ispec, n) && holds(rsr.iatm, n) && holds(rsr.itcsr, rsr.ntcsr) &&
                        holds(rsr.indatm, rsr.natmcsr);
  // Kept up only by picks that can read it.
  const bool indexed = readable && minsel >= 1;
  if (!readable) {
    index = atom_index{};
  } else if (indexed) {
    if (!index.matches(rsr))
      index.take(rsr);
    else if (!index.made)
      index.make();
  }
  if (indexed && index.made && index.fits && index.lowest >= 1 && index.highest <= natm) {
    std::vector<int32_t> list;
    pick_through(index, flags, natm, rsr, thresholds, ngroup, iresatm, minsel, list);
    if (!list.empty()) std::copy(list.begin(), list.end(), rsr.indcsr.data());
    rsr.nselcsr = static_cast<int>(list.size());
    wrtmsg(612, "pick_restraints", {.I = {sel.nsel, rsr.nselcsr}});
    if (rsr.nselcsr == 0) wrtmsg(613, "pick_restraints");
    return;
  }
  std::vector<int32_t> before(rsr.indcsr.data(), rsr.indcsr.data() + rsr.nselcsr);
  std::vector<char> picked(static_cast<size_t>(n) + 1, 0);
  for (int32_t r : before)
    if (r >= 1 && r <= n) picked[static_cast<size_t>(r)] = 1;
  int count = 0;
  int32_t* list = rsr.indcsr.data();
  const int span_lo = rsr.residue_span_range[0], span_hi = rsr.residue_span_range[1];
  for (int i = 1; i <= n; ++i) {
    const int32_t* p = rsr.itcsr.data() + (rsr.ispec(i) - 1);
    const int32_t* atoms = rsr.indatm.data() + (rsr.iatm(i) - 1);
    const int na = p[4];
    bool in_model = true;
    for (int k = 0; k < na && in_model; ++k) in_model = atoms[k] >= 1 && atoms[k] <= natm;
    // An atom out of range takes the tests in their order, for their
    // messages.
    const bool ok = in_model ? picked_in_model(rsr, i, thresholds, ngroup, flags, iresatm, minsel, span_lo, span_hi)
                             : selected_restraint(group_threshold(p, thresholds, ngroup),
                                                  rsr.pcsr.data() + (rsr.ipcsr(i) - 1), p[1], atoms, na, iresatm,
                                                  natm, span_lo, span_hi, minsel, p[5], p[0], flags, ierr);
    if (ierr) {
      // The picked list stays what it was.
      std::copy(before.begin(), before.end(), list);
      rsr.nselcsr = static_cast<int>(before.size());
      return;
    }
    if (ok || picked[static_cast<size_t>(i)]) list[count++] = i;
  }
  rsr.nselcsr = count;
  wrtmsg(612, "pick_restraints", {.I = {sel.nsel, rsr.nselcsr}});
  if (rsr.nselcsr == 0) wrtmsg(613, "pick_restraints");
}

}  // namespace pick_restraints_module
