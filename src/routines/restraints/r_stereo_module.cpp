// Stereochemical restraints and the parameters made for them from geometry.
#include "routines/restraints/r_stereo_module.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/residues_common.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_model_topology.h"
#include "memory/memory_parameters.h"
#include "memory/memory_restraints.h"
#include "routines/numerics/algebra_routines.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/features/features_routines.h"
#include "common/io_routines.h"
#include "routines/restraints/restraint_routines.h"

namespace r_stereo_module {

using io_routines::wrtmsg;
using memory_libraries::libraries;
using memory_model::model;
using memory_parameters::parameters;
using memory_restraints::restraints;
using restraint_routines::builtin_form;

// The view holds pointers into prm and owns nothing, so prm must outlive it. Bonds and angles have
// no period array, which leaves a null pointer that users of the view must test before reading it.
prm_view make_prm_links(parameters& prm, int kind) {
  prm_view v;
  switch (kind) {
    case 1:
      v = {&prm.bnd, &prm.fbnd, &prm.abnd, nullptr, &prm.nbnd, &prm.maxbnd};
      break;
    case 2:
      v = {&prm.ang, &prm.fang, &prm.aang, nullptr, &prm.nang, &prm.maxang};
      break;
    case 3:
      v = {&prm.dih, &prm.fdih, &prm.adih, &prm.idih, &prm.ndih, &prm.maxdih};
      break;
    case 4:
      v = {&prm.imp, &prm.fimp, &prm.aimp, &prm.iimp, &prm.nimp, &prm.maximp};
      break;
    default:
      break;
  }
  return v;
}

namespace {

bool exact(std::string_view entry, std::string_view wanted) { return kor::trim_right(entry) == kor::trim_right(wanted); }
// Only the library entry can be a wildcard; a wanted name "X" gets no special treatment.
bool wildcard(std::string_view entry, std::string_view wanted) {
  return kor::trim_right(entry) == "X" || exact(entry, wanted);
}

std::string_view atom_name(const model& mdl, int a) {
  // An atom number outside the model yields an empty name, so callers can compare names without
  // checking the range first.
  if (a < 1 || a > mdl.cd.natm) return "";
  return kor::trim_right(mdl.cd.atmnam(a));
}

// The entries of one kind's table by their type names, for the look-ups of
// one pass over the kind's restraints: every entry under the key of its
// names read forwards (trailing blanks dropped), in ascending order, and the
// entries with a wildcard name "X". A tuple's entries under its forward and
// its backward key are the entries restraint_routines::ifndprms finds with
// exact, in its order; with no such entry, only the wildcard entries can
// match with wildcard.
class entry_index {
 public:
  entry_index(const kor::garray<kor::chr, 2>& table, int count, int n) : n_(n) {
    for (int k = 1; k <= count; ++k) add(table, k);
  }
  // Entry k, new in the table.
  void add(const kor::garray<kor::chr, 2>& table, int k) {
    // Entries must be added in ascending k, because the lists are never sorted and the merge in
    // exact relies on their order. An entry containing "X" goes into both the name map and the
    // wildcard list.
    std::string key;
    bool wild = false;
    for (int i = 1; i <= n_; ++i) {
      const std::string_view name = kor::trim_right(table(i, k));
      append(key, name);
      wild = wild || name == "X";
    }
    by_names_[key].push_back(k);
    if (wild) wild_.push_back(k);
  }
  // The entries that match types(1..n) with exact, ascending.
  void exact(kor::ftext_list types, std::vector<int>& out) const {
    // Matches are appended to out without clearing it; get_ic_for_rsr empties the vector
    // beforehand.
    std::string forward, backward;
    for (int i = 1; i <= n_; ++i) append(forward, kor::trim_right(types.at1(i)));
    for (int i = n_; i >= 1; --i) append(backward, kor::trim_right(types.at1(i)));
    const std::vector<int>* f = find(forward);
    // An entry's key is one of two different keys; a tuple that reads the
    // same both ways has one.
    const std::vector<int>* b = backward == forward ? nullptr : find(backward);
    const size_t nf = f ? f->size() : 0, nb = b ? b->size() : 0;
    // Two ascending lists are merged into one: forward entries 2 and 9 with backward entry 5 come
    // out as 2, 5, 9.
    size_t i = 0, j = 0;
    while (i < nf || j < nb) out.push_back(j >= nb || (i < nf && (*f)[i] < (*b)[j]) ? (*f)[i++] : (*b)[j++]);
  }
  const std::vector<int>& wild() const { return wild_; }

 private:
  static void append(std::string& key, std::string_view name) {
    // The length prefix keeps different tuples apart: "C" and "A1" give 1:C2:A1, while "CA" and
    // "1" give 2:CA1:1. Plain joining would make both CA1.
    key += std::to_string(name.size());
    key += ':';
    key += name;
  }
  const std::vector<int>* find(const std::string& key) const {
    const auto it = by_names_.find(key);
    return it == by_names_.end() ? nullptr : &it->second;
  }
  int n_;
  std::unordered_map<std::string, std::vector<int>> by_names_;
  std::vector<int> wild_;
};

// The matching entries of the kind (step 4 of the matching rules).
void get_ic_for_rsr(int kind, std::vector<int>& match, kor::ftext_list types, int n, const prm_view& v,
                    const entry_index& index) {
  match.clear();
  // The wildcard entries that match, ascending (all of them, or the first).
  auto wild = [&](bool all) {
    // Passing k as both ends of the range makes ifndprms test just this one entry.
    for (int k : index.wild())
      if (restraint_routines::ifndprms(types, n, *v.types, k, k, wildcard) == k) {
        match.push_back(k);
        if (!all) return;
      }
  };
  switch (kind) {
    case 1:
    case 2:
      index.exact(types, match);
      // Only the lowest-numbered entry counts for bonds and angles. They have no wildcard
      // fallback, so an empty result makes addcr create an entry from geometry.
      if (match.size() > 1) match.erase(match.begin() + 1, match.end());
      break;
    case 3:
      index.exact(types, match);
      // A dihedral keeps all its matches, so one atom tuple can receive several cosine terms. A
      // single exact match is enough to shut out the wildcard entries.
      if (match.empty()) wild(true);
      break;
    case 4:
      index.exact(types, match);
      if (match.size() > 1) match.erase(match.begin() + 1, match.end());
      // An improper takes at most one entry, and the first matching wildcard is used only when no
      // exact entry exists.
      if (match.empty()) wild(false);
      break;
    default:
      break;
  }
}

// Fills the last entry of the kind from the current geometry of the atoms.
void addprm(const int32_t* atoms, int n, int feature, const kor::fchar<4>* types, int kind, prm_view& v, model& mdl,
            int maxresf, int& ierr) {
  ierr = 0;
  if (mdl.cd.natm < 1) {
    wrtmsg(439, "addprm");
    ierr = 1;
    return;
  }
  // Only defined coordinates make a parameter: an unbuilt atom would store
  // a meaningless value in the shared library.
  for (int i = 0; i < n; ++i) {
    const int a = atoms[i];
    if (a < 1 || a > mdl.cd.natm || !algebra_routines::defined_r(mdl.cd.x(a)) ||
        !algebra_routines::defined_r(mdl.cd.y(a)) || !algebra_routines::defined_r(mdl.cd.z(a))) {
      wrtmsg(885, "addprm", {.I = {a}, .s = {io_routines::text_array{types[0].s, n, 4}}});
      ierr = 1;
      return;
    }
  }
  // This header only tells the feature routine what to measure; it is not stored as a restraint.
  const restraint_routines::header_words header =
      restraint_routines::make_header({.form = code(builtin_form::lower_bound), .feature = feature});
  // The buffer gets room for at least one value, since values[0] is read below even when maxresf
  // is 0.
  float* values = features_routines::value_buffer(std::max(maxresf, 1));
  features_routines::feature(mdl.cd.x.data(), mdl.cd.y.data(), mdl.cd.z.data(), mdl.cd.natm, mdl, atoms, n, values,
                             header.w, header.len, ierr);
  if (ierr != 0) return;
  float value = values[0];
  // Library angles are kept in degrees, and make_restraint_from_ic turns them back into radians.
  // The built-in check must come first, because the cast to builtin_feature is meaningful only for
  // such a feature.
  if (restraint_routines::is_builtin_feature(feature) &&
      traits(static_cast<restraint_routines::builtin_feature>(feature)).angular)
    value = algebra_routines::degrees(value);
  // The caller has already raised the count, so this is the new, still unfilled entry.
  const int e = *v.count;
  float force = 0.0f;
  int period = 0;
  switch (kind) {
    case 1: force = 300.0f; break;
    case 2: force = 60.0f; break;
    case 3: force = 10.0f; period = 3; break;
    case 4: force = 60.0f; period = 0; break;
    default: break;
  }
  (*v.force)(e) = force;
  (*v.value)(e) = value;
  if (v.period) (*v.period)(e) = period;
  // The type names are stored in the order of the atoms, so the forward key of the same tuple
  // finds this entry later.
  for (int i = 1; i <= n; ++i) (*v.types)(i, e).assign(types[i - 1].view());
  wrtmsg(440, "addprm", {.I = {period}, .R = {value, force}, .s = {io_routines::text_array{types[0].s, n, 4}}});
}

// A new entry of the kind made from geometry; its index joins the matches.
void generate_param_for_rsr(model& mdl, int kind, std::vector<int>& match, const kor::fchar<4>* types,
                            const int32_t* atoms, parameters& prm, prm_view& v, int feature, int n,
                            libraries& libs, int maxresf, int& ierr) {
  ierr = 0;
  std::string names, resnames;
  for (int i = 0; i < n; ++i) {
    kor::fchar<4> an, rn;
    an = atom_name(mdl, atoms[i]);
    const int a = atoms[i];
    if (a >= 1 && a <= mdl.cd.natm) rn = atom_residue_routines::int2crm(mdl.seq.irestyp(mdl.cd.iresatm(a)), libs);
    // Each name contributes exactly four characters, blanks included, because text_array reads the
    // string as n fields of width 4.
    names.append(an.s, 4);
    resnames.append(rn.s, 4);
  }
  wrtmsg(607, "generate_param_for_rsr",
         {.i = {std::span<const int>(atoms, static_cast<size_t>(n))},
          .s = {io_routines::text_array{types[0].s, n, 4}, io_routines::text_array{names.data(), n, 4},
                io_routines::text_array{resnames.data(), n, 4}}});
  *v.count += 1;
  // Capacity grows in steps of 20 to limit reallocations: with a capacity of 100, entry 101 raises
  // it to 120. The arrays must be enlarged before addprm writes into the new entry.
  if (*v.count > *v.capacity) {
    *v.capacity = std::max(*v.capacity + 20, *v.count);
    alloc_routines::amaxparameters(prm, libs);
  }
  v = make_prm_links(prm, kind);
  addprm(atoms, n, feature, types, kind, v, mdl, maxresf, ierr);
  if (ierr != 0) {
    // The library keeps no unfilled entry.
    *v.count -= 1;
    return;
  }
  match.push_back(*v.count);
}

void make_restraint_from_ic(model& mdl, restraints& rsr, int kind, int e, const prm_view& v, int n,
                            const int32_t* atoms, int feature, int& ierr) {
  ierr = 0;
  const float k = (*v.force)(e);
  // A force constant of practically zero means no restraint and no error. This comes before the
  // period checks, so such an entry passes even with a period that would otherwise be rejected.
  if (std::fabs(k) < 1.0e-6f) return;
  int modality = 1;
  builtin_form form = builtin_form::harmonic;
  float p1 = 0.0f, p2 = 0.0f;
  switch (kind) {
    case 1:
    case 2:
      // The harmonic form takes its second parameter from for2st, so a negative force constant is
      // refused before the conversion.
      if (k < 0.0f) {
        wrtmsg(604, "make_restraint_from_ic");
        ierr = 1;
        return;
      }
      // A bond length is used as stored, while an angle is converted from degrees to radians.
      p1 = kind == 1 ? (*v.value)(e) : algebra_routines::radians((*v.value)(e));
      p2 = restraint_routines::for2st(k);
      break;
    case 3: {
      const int period = (*v.period)(e);
      // The period becomes the modality of the cosine form, and only 1 to 6 are accepted.
      if (period < 1 || period > 6) {
        wrtmsg(604, "make_restraint_from_ic", {.I = {period}});
        ierr = 1;
        return;
      }
      form = builtin_form::cosine;
      modality = period;
      // The stored value is shifted by half a turn before conversion: 60 degrees becomes 240
      // degrees, about 4.19 radians. The force constant below is passed unconverted, so its sign
      // is kept and negative values are allowed.
      p1 = algebra_routines::radians((*v.value)(e) + 180.0f);
      p2 = k;
      break;
    }
    case 4: {
      const int period = (*v.period)(e);
      // Impropers are made only as harmonic restraints, which have no use for a period, so
      // anything but 0 is an error.
      if (period != 0) {
        wrtmsg(603, "make_restraint_from_ic", {.I = {period}});
        ierr = 1;
        return;
      }
      if (k < 0.0f) {
        wrtmsg(604, "make_restraint_from_ic");
        ierr = 1;
        return;
      }
      p1 = algebra_routines::radians((*v.value)(e));
      p2 = restraint_routines::for2st(k);
      break;
    }
    default:
      return;
  }
  // The group is normally the kind's number, 1 to 4. Restraints across a disulfide bridge go to
  // groups of their own: a bond between two SG atoms gets 18 instead of 1.
  int group = kind;
  switch (idisulfide(atoms, n, mdl)) {
    case 2: group = 18; break;
    case 3: group = 19; break;
    case 4: group = 20; break;
    default: break;
  }
  const restraint_routines::header_words hw = restraint_routines::make_header(
      {.form = code(form), .modality = modality, .feature = feature, .group = group, .natm = n, .npar = 2});
  rsr.ncsr += 1;
  // The start of the header words is taken before the total is raised: with 40 words in use, the
  // new header begins at 41.
  const int s = rsr.ntcsr + 1;
  rsr.ntcsr += hw.len;
  // Space has to be secured before the first write below. The restraint and header-word counts
  // already include the new restraint at this point, but the atom and parameter counts do not.
  check_routines::chk_rsr_space(rsr, 1, 10, n);
  const int r = rsr.ncsr;
  rsr.ispec(r) = s;
  // Index arrays hold the 1-based start of each restraint's data. With 10 atoms stored and n = 3,
  // iatm is 11, the atoms fill 11 to 13, and the count becomes 13.
  rsr.iatm(r) = rsr.natmcsr + 1;
  for (int i = 0; i < n; ++i) rsr.indatm(rsr.natmcsr + 1 + i) = atoms[i];
  rsr.natmcsr += n;
  std::copy(hw.w, hw.w + hw.len, &rsr.itcsr(s));
  rsr.pcsr(rsr.nprmcsr + 1) = p1;
  rsr.pcsr(rsr.nprmcsr + 2) = p2;
  rsr.ipcsr(r) = rsr.nprmcsr + 1;
  rsr.nprmcsr += 2;
}

void addcr(const int32_t* atoms, int n, parameters& prm, int feature, int kind, restraints& rsr, model& mdl,
           libraries& libs, int maxresf, std::vector<int>& match, entry_index& index, int& ierr) {
  ierr = 0;
  prm_view v = make_prm_links(prm, kind);
  // Four slots suffice because no kind has more than four atoms.
  kor::fchar<4> types[4];
  for (int i = 0; i < n; ++i) types[i] = atom_residue_routines::atmchm(atoms[i], mdl.cd.natm, mdl.iatttyp, libs);
  get_ic_for_rsr(kind, match, kor::ftext_list(types, n), n, v, index);
  if (match.empty()) {
    generate_param_for_rsr(mdl, kind, match, types, atoms, prm, v, feature, n, libs, maxresf, ierr);
    if (ierr != 0) return;
    // The new entry must join the index at once. A later tuple with the same types then finds it
    // and shares the value measured here, instead of adding a second entry.
    index.add(*v.types, *v.count);
  }
  for (int e : match) {
    make_restraint_from_ic(mdl, rsr, kind, e, v, n, atoms, feature, ierr);
    if (ierr != 0) return;
  }
}

void addcrs(const kor::garray<int32_t, 2>& list, int count, int n, parameters& prm, int feature, int kind,
            const int32_t* picatm, int minsel, restraints& rsr, model& mdl, libraries& libs, int maxresf,
            int& ierr) {
  ierr = 0;
  std::vector<int> match;
  match.reserve(5);
  const prm_view v = make_prm_links(prm, kind);
  // The index is built once per kind, which spares a scan of the whole parameter table for every
  // atom tuple.
  entry_index index(*v.types, *v.count, n);
  for (int i = 1; i <= count; ++i) {
    // The atoms of tuple i are read through a plain pointer, which relies on the first index of
    // the list running fastest in memory.
    const int32_t* atoms = &list(1, i);
    const int nsel = restraint_routines::nselat(atoms, n, picatm, mdl.cd.natm, ierr);
    if (ierr != 0) return;
    // A fully selected tuple is accepted even when minsel exceeds its size: n = 2 and nsel = 2
    // pass with minsel = 3. A partly selected one needs at least minsel selected atoms.
    if (nsel < n && nsel < minsel) continue;
    addcr(atoms, n, prm, feature, kind, rsr, mdl, libs, maxresf, match, index, ierr);
    if (ierr != 0) return;
  }
}

}  // namespace

int idisulfide(const int32_t* atoms, int n, const model& mdl) {
  for (int i = 0; i < n; ++i) {
    const int a = atoms[i];
    // The range is checked before the residue look-up, which would otherwise read outside the
    // model's arrays. Result 1 means no disulfide, and one atom outside a cysteine residue is
    // enough for it.
    if (a < 1 || a > mdl.cd.natm) return 1;
    if (mdl.seq.irestyp(mdl.cd.iresatm(a)) != residues_common.icystyp) return 1;
  }
  auto is = [&](int i, std::string_view name) { return atom_name(mdl, atoms[i]) == name; };
  if (n == 2 && is(0, "SG") && is(1, "SG")) return 2;
  // An angle can be listed from either end, so both orders are tested. The bond and the dihedral
  // patterns read the same both ways and need one test each.
  if (n == 3 && ((is(0, "CB") && is(1, "SG") && is(2, "SG")) || (is(0, "SG") && is(1, "SG") && is(2, "CB")))) return 3;
  if (n == 4 && is(0, "CB") && is(1, "SG") && is(2, "SG") && is(3, "CB")) return 4;
  return 1;
}

void r_stereo(const bool (&flags)[4], int minsel, restraints& rsr, const memory_model_topology::model_topology& top,
              parameters& prm, const int32_t* picatm, model& mdl, libraries& libs, int maxresf, int& ierr) {
  ierr = 0;
  const int start = rsr.ncsr;
  int counts[4] = {0, 0, 0, 0};
  const kor::garray<int32_t, 2>* lists[4] = {&top.iatb, &top.iata, &top.iatd, &top.iati};
  const int sizes[4] = {top.nbnd, top.nang, top.ndih, top.nimp};
  const int natoms[4] = {2, 3, 4, 4};
  using restraint_routines::builtin_feature;
  // Impropers are measured with the same dihedral feature as proper dihedrals; what differs is
  // their parameter table and the restraint form chosen from it.
  const int features[4] = {code(builtin_feature::distance), code(builtin_feature::angle),
                           code(builtin_feature::dihedral), code(builtin_feature::dihedral)};
  for (int kind = 1; kind <= 4; ++kind) {
    if (!flags[kind - 1]) continue;
    const int before = rsr.ncsr;
    addcrs(*lists[kind - 1], sizes[kind - 1], natoms[kind - 1], prm, features[kind - 1], kind, picatm, minsel, rsr,
           mdl, libs, maxresf, ierr);
    // An error ends the run without the summary message, and restraints made for earlier tuples
    // remain.
    if (ierr != 0) return;
    // The count is taken as a difference because it need not equal the number of tuples: tuples
    // can be skipped, zero-force entries add nothing, and a dihedral may add several restraints.
    counts[kind - 1] = rsr.ncsr - before;
  }
  wrtmsg(606, "r_stereo", {.I = {start, rsr.ncsr}, .i = {std::span<const int>(counts, 4)}});
}

}  // namespace r_stereo_module
