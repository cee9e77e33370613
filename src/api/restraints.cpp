// Entry routines of restraint sets: the set of a model, adding and reading
// back one restraint, restraint files, clearing, picking and unpicking,
// condensing, restraints by atom specifications, reindexing, splines, symmetry
// pairs and the group restraints linked to a model.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/restraints/add_restraint_module.h"
#include "commands/restraints/condense_restraints_module.h"
#include "commands/objective/define_symmetry_module.h"
#include "commands/restraints/make_restraints_module.h"
#include "commands/restraints/pick_restraints_module.h"
#include "commands/restraints/read_restraints_module.h"
#include "commands/restraints/reindex_restraints_module.h"
#include "commands/restraints/spline_restraints_module.h"
#include "commands/restraints/unpick_restraints_module.h"
#include "commands/restraints/write_restraints_module.h"
#include "common/restr_common.h"
#include "exported/user_feature_registry.h"
#include "exported/user_form_registry.h"
#include "memory/memory_alignment.h"
#include "memory/memory_group_restraints.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_mdt_library.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "memory/alloc_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/records/check_routines.h"
#include "routines/text/cio_routines.h"
#include "common/io_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/topology/pseudo_atoms_routines.h"
#include "routines/restraints/restraint_routines.h"
#include "routines/restraints/secondary_structure_routines.h"
#include "routines/records/selection_routines.h"

using memory_model::model;
using memory_restraints::restraints;

namespace {

// The cast is unchecked and the result is a reference, so the handle must point to a live model; a
// wrong or null one is not noticed here.
model& as_model(void* p) { return *static_cast<model*>(p); }
// Expects the address of a restraint set, which is what kor_model_restraints_pt_f returns, and not
// the address of its model.
restraints& as_set(void* p) { return *static_cast<restraints*>(p); }
// Gives a view into the caller's buffer, so it must not outlive the call. A null pointer gives an
// empty text and a negative length counts as 0; trailing blanks stay in the view.
std::string_view text(const char* s, int n) { return s ? std::string_view(s, static_cast<size_t>(std::max(n, 0))) : ""; }

}  // namespace

// The set is a member of the model, so the pointer is valid only as long as the model is and must
// not be freed on its own.
void* kor_model_restraints_pt_f(void* mdl) { return &as_model(mdl).rsr; }

// Works in two stages: the header is built and checked outside the set, and only then are the
// set's counts raised and the pieces copied in. A refused restraint thus leaves the set's counts
// and contents as they were. New steps that can fail belong before the storing stage.
void kor_restraints_add_f(void* rsr_, const int& form, const int& group, const int* features, const int& n_features,
                          const int* modalities, const int& n_modalities, const int* feature_atoms, const int& nfeat,
                          const int* atoms, const int& n_atoms, const float* params, const int& n_params,
                          const int& share, int* shared_array, int& ierr) {
  constexpr const char* routine = "kor_restraints_add_f";
  auto& rsr = as_set(rsr_);
  ierr = 0;
  // The place for the result is tested first because it is set to 0 right after, and that 0 later
  // tells that no existing shared array was named.
  if (!entry_args::given(shared_array, routine, "places for the number of the shared array", ierr)) return;
  *shared_array = 0;
  // Each array is tested together with its count, before the loops and copies below read from it.
  if (!entry_args::given(features, n_features, routine, "feature codes", ierr) ||
      !entry_args::given(modalities, n_modalities, routine, "modalities", ierr) ||
      !entry_args::given(feature_atoms, nfeat, routine, "atom counts of the features", ierr) ||
      !entry_args::given(atoms, n_atoms, routine, "atoms", ierr) ||
      !entry_args::given(params, n_params, routine, "parameters", ierr))
    return;
  // The pieces must agree: one code, modality and atom count per feature.
  int64_t sum = 0;
  // At least one feature is required, since modalities[0] and features[0] go into the header
  // below.
  bool counts = nfeat >= 1 && n_atoms >= 0 && n_params >= 0;
  // The loop stops at the first negative atom count. Atom counts of 2 and 4 need n_atoms to be 6;
  // with 5 the restraint is refused.
  for (int k = 0; counts && k < nfeat; ++k) {
    counts = feature_atoms[k] >= 0;
    // The sum is kept in 64 bits, so large counts cannot wrap around and match n_atoms by
    // accident.
    sum += feature_atoms[k];
  }
  if (!counts || sum != n_atoms || n_features != nfeat || n_modalities != nfeat) {
    io_routines::wrtmsg(691, routine);
    ierr = 1;
    return;
  }
  // A header takes three more integers for each further feature, so this bound keeps its length
  // within an int.
  if (nfeat > (INT_MAX - 7) / 3) {
    io_routines::wrtmsg(691, routine);
    ierr = 1;
    return;
  }
  // Keeps the largest feature count met; the reading, splining and making routines below are
  // handed this value.
  restr_common.maxresf = std::max(restr_common.maxresf, nfeat);
  const int len = restraint_routines::restraint_header::length_for(nfeat);
  std::vector<int32_t> header(static_cast<size_t>(len) + 3, 0);
  // The first modality and feature go into the fixed part of the header; the complete lists are
  // passed as well, for restraints with more than one feature.
  restraint_routines::make_header({.form = form,
                                   .modality = modalities[0],
                                   .feature = features[0],
                                   .group = group,
                                   .natm = n_atoms,
                                   .npar = n_params},
                                  nfeat, modalities, features, feature_atoms, header.data());
  int ufeat1, ufeat2, uform1, uform2;
  user_feature_range(ufeat1, ufeat2);
  user_form_range(uform1, uform2);
  // The number the restraint will have once stored, needed now because the checks take it. The
  // set's own count is still unchanged.
  const int irsr = rsr.ncsr + 1;
  const float* values = params;
  // A spline with a single parameter does not carry its values: the parameter is the 1-based
  // number of a shared array already in the set.
  if (form == code(restraint_routines::builtin_form::spline) && n_params == 1) {
    const float x = params[0];
    // Converting a float outside the range of int is undefined, so the range is tested first. A
    // NaN fails both comparisons and becomes 0, which the next test refuses. For example, 2.0
    // gives array 2, accepted if narrays is at least 2.
    const int m = x > -1.0e9f && x < 1.0e9f ? static_cast<int>(x) : 0;
    if (m < 1 || m > rsr.narrays) {
      io_routines::wrtmsg(673, routine, {.I = {m, rsr.narrays}});
      ierr = 1;
      return;
    }
    const auto& v = rsr.arrays(m);
    // From here the checks look at the values in the shared array, not at the single number that
    // stands for it.
    values = v.data.data();
    check_routines::chk_rsr_type(header.data(), len, values, v.n, restr_common.nmthcns, restr_common.nfeats,
                                 restr_common.nphycns, irsr, ufeat1, ufeat2, uform1, uform2, routine, true, ierr);
    if (ierr) return;
    *shared_array = m;
  } else {
    check_routines::chk_rsr_type(header.data(), len, params, n_params, restr_common.nmthcns, restr_common.nfeats,
                                 restr_common.nphycns, irsr, ufeat1, ufeat2, uform1, uform2, routine, false, ierr);
    if (ierr) return;
  }
  // Sees the real spline values in both cases, since values points either to the caller's
  // parameters or to the shared array.
  spline_restraints_module::chk_spline_grid(header.data(), values, irsr, routine, ierr);
  if (ierr) return;
  // The restraint set does not know the model, so only the lower bound.
  check_routines::chk_rsr_indatm(atoms, INT_MAX, 1, n_atoms, irsr, routine, ierr);
  if (ierr) return;
  // Extra parameter places the header calls for, filled by tospl below. A restraint with one
  // parameter gets none, so a reference to a shared array stays a single number.
  const int d = n_params != 1 ? check_routines::get_spline_space_deriv(header.data()) : 0;
  // Complete: store it, picked.
  const int h = rsr.ntcsr + 1;
  // The header and restraint counts are raised before chk_rsr_space, while the parameters and
  // atoms still to come are passed to it as additions. Everything that writes to the set's arrays,
  // and the pointer p, has to follow that call, because making room can move the storage.
  rsr.ntcsr += len;
  rsr.ncsr += 1;
  rsr.nselcsr += 1;
  check_routines::chk_rsr_space(rsr, 1, n_params + d, n_atoms);
  // The picked list holds restraint numbers; adding the new number at its end is what makes the
  // restraint picked.
  rsr.indcsr(rsr.nselcsr) = irsr;
  std::copy(header.begin(), header.begin() + len, rsr.itcsr.data() + (h - 1));
  // Starts are kept 1-based, hence the h - 1 on raw pointers. With ntcsr at 14 and a header of 7,
  // h is 15, the header fills elements 15 to 21 and ntcsr becomes 21.
  rsr.ispec(irsr) = h;
  const int p0 = rsr.nprmcsr + 1;
  rsr.ipcsr(irsr) = p0;
  float* p = rsr.pcsr.data() + (p0 - 1);
  std::copy(params, params + n_params, p);
  rsr.nprmcsr += n_params;
  // The start of the atoms is recorded before natmcsr moves on; the copy then begins at the same
  // element, counted from 0.
  rsr.iatm(irsr) = rsr.natmcsr + 1;
  std::copy(atoms, atoms + n_atoms, rsr.indatm.data() + rsr.natmcsr);
  rsr.natmcsr += n_atoms;
  if (d > 0) {
    rsr.nprmcsr += d;
    // Runs on the stored copy, since the caller's array is const and has no room for the d extra
    // values. It gets the header inside the set, so the parameter count read back further down is
    // the one that stands there after this call.
    spline_restraints_module::tospl(p, n_params + d, rsr.itcsr.data() + (h - 1), len);
  }
  // Only a spline finds its parameters through an array number (the other
  // forms would read the number as their first parameter), so only a
  // spline moves them into a shared array.
  if (share && *shared_array == 0 && form == code(restraint_routines::builtin_form::spline)) {
    // A restraint that already refers to a shared array does not come here, because *shared_array
    // is then above 0.
    rsr.narrays += 1;
    if (rsr.narrays > rsr.maxarrays) {
      // Room at least doubles, with a minimum of 10, so adding arrays one by one seldom
      // reallocates: 0 grows to 10, then 10 to 20.
      rsr.maxarrays = std::max({rsr.narrays, 2 * rsr.maxarrays, 10});
      alloc_routines::amaxrestraints(rsr);
    }
    // The sixth integer of the header is the parameter count. It is read after tospl, so that all
    // values now stored for the spline go to the shared array.
    const int q = rsr.itcsr(h + 5);
    auto& v = rsr.arrays(rsr.narrays);
    memory_vector::setdim1realvec(v, q, routine);
    std::copy(rsr.pcsr.data() + (p0 - 1), rsr.pcsr.data() + (p0 - 1 + q), v.data.data());
    *shared_array = rsr.narrays;
    // The parameters are replaced by the array's number, the header's count becomes 1 and the end
    // of pcsr is drawn back to that one number. If the parameters began at element 21, nprmcsr
    // ends at 21 and the next restraint's begin at 22. The copy above must come first, since this
    // overwrites the first value.
    rsr.pcsr(p0) = static_cast<float>(rsr.narrays);
    rsr.itcsr(h + 5) = 1;
    rsr.nprmcsr = p0;
  }
}

// Returns one restraint as separate arrays for the front end. All results are emptied before the
// index is looked at, so after a bad index the caller finds null pointers and zero counts.
void kor_restraints_get_f(void* rsr_, const int& index, int* group, int** modalities, int* nfeat, int** atoms,
                          int* n_atoms, int** features, int* n_features, float** params, int* n_params, int& ierr) {
  const auto& rsr = as_set(rsr_);
  ierr = 0;
  const void* results[] = {group, modalities, nfeat, atoms, n_atoms, features, n_features, params, n_params};
  // All nine places are tested before the first is written to.
  for (const void* r : results)
    if (!entry_args::given(r, "kor_restraints_get_f", "places for the restraint", ierr)) return;
  *group = 0;
  *modalities = nullptr;
  *nfeat = 0;
  *atoms = nullptr;
  *n_atoms = 0;
  *features = nullptr;
  *n_features = 0;
  *params = nullptr;
  *n_params = 0;
  // The front end counts restraints from 0. In an empty set no index passes.
  if (index < 0 || index >= rsr.ncsr) {
    io_routines::wrtmsg(214, "kor_restraints_get_f", {.I = {index, 0, rsr.ncsr - 1}});
    ierr = 1;
    return;
  }
  ierr = 0;
  // Inside the set restraints are numbered from 1, so index 0 is restraint 1.
  const int k = index + 1;
  const int h = rsr.ispec(k);
  const int32_t* hd = rsr.itcsr.data() + (h - 1);
  // A header ends where the next one starts, and the last one ends at ntcsr. With starts 1 and 8
  // and ntcsr 17, the lengths are 7 and 10.
  const int len = (k < rsr.ncsr ? rsr.ispec(k + 1) : rsr.ntcsr + 1) - h;
  // The seventh integer is the feature count, held to what the header has room for: a length of 7
  // allows one feature, 10 allows two. A stored count of 5 in a header of 10 is thus read as 2,
  // and a count below 1 as 1.
  const int nf = std::max(1, std::min(hd[6], 1 + (len - 7) / 3));
  std::vector<int> mods(static_cast<size_t>(nf)), codes(static_cast<size_t>(nf));
  const restraint_routines::restraint_header view{hd, len};
  // The view hides where further features lie in the header; it counts features from 1, while the
  // vectors start at 0.
  for (int f = 1; f <= nf; ++f) {
    mods[static_cast<size_t>(f - 1)] = view.modality(f);
    codes[static_cast<size_t>(f - 1)] = view.feature(f);
  }
  const float* p = nullptr;
  int np = 0;
  // Parameters and atoms are fetched by the objective function's own routines, so how they are
  // located is settled in one place. Both pointers are only read here; the caller gets duplicates.
  objective_function_routines::get_restraint_param(rsr, k, h, p, np);
  const int* a = nullptr;
  int na = 0;
  objective_function_routines::get_restraint_atoms(rsr, k, h, a, na);
  *group = hd[3];
  *nfeat = nf;
  *n_features = nf;
  *modalities = cio_routines::cintarrdup(mods.data(), nf);
  *features = cio_routines::cintarrdup(codes.data(), nf);
  *n_atoms = na;
  *atoms = cio_routines::cintarrdup(a, na);
  *n_params = np;
  *params = cio_routines::crealarrdup(p, np);
}

// The file is read twice with the same arguments except for one flag: true for the first pass,
// false for the second. Between them room is made and the counts are put back.
void kor_restraints_read_f(void* mdl_, const char* file, int& ierr, int file_len) {
  auto& mdl = as_model(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_restraints_read_f", ierr);
  if (ierr) return;
  auto& rsr = mdl.rsr;
  // These counts are kept because the second pass has to start from the same place as the first.
  // What the set held before the call lies below them and is therefore kept.
  const int ncsr = rsr.ncsr, ntcsr = rsr.ntcsr, narrays = rsr.narrays;
  const std::string_view name = text(file, file_len);
  read_restraints_module::read_restraints(name, mdl, restr_common.nmthcns, restr_common.nfeats,
                                          restr_common.nphycns, true, restr_common.maxresf, ierr);
  if (ierr) return;
  // Must come before the counts are put back: the additions are 0, so the room needed is judged
  // from the counts as the first pass left them.
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  rsr.ncsr = ncsr;
  rsr.ntcsr = ntcsr;
  rsr.narrays = narrays;
  read_restraints_module::read_restraints(name, mdl, restr_common.nmthcns, restr_common.nfeats,
                                          restr_common.nphycns, false, restr_common.maxresf, ierr);
  if (ierr) return;
  // Done last, when the pseudo atoms that came with the file are in the model.
  pseudo_atoms_routines::psdjob(mdl);
}

void kor_restraints_write_f(void* mdl_, const char* file, int& ierr, int file_len) {
  auto& mdl = as_model(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_restraints_write_f", ierr);
  if (ierr) return;
  write_restraints_module::write_restraints(text(file, file_len), mdl, "TEXT", ierr);
}

// Empties the set by setting its counts to 0; the arrays themselves stay allocated and are filled
// again from the start. Pseudo atoms, symmetry pairs and rigid bodies go too, since they belong to
// the model's restraints.
void kor_restraints_clear_f(void* mdl_) {
  auto& mdl = as_model(mdl_);
  auto& rsr = mdl.rsr;
  rsr.ncsr = 0;
  rsr.natmcsr = 0;
  rsr.nprmcsr = 0;
  rsr.ntcsr = 0;
  rsr.nexcl = 0;
  rsr.nselcsr = 0;
  rsr.narrays = 0;
  mdl.psd.npsd = 0;
  mdl.psd.nindpsd = 0;
  // The segments go with their pairs.
  mdl.sym.natmsym = 0;
  mdl.sym.nsegsym = 0;
  memory_rigid_body::dealloc_rigid_body(mdl.rigid);
  // Must follow the zeroing of the pseudo atom counts, so that the model's atoms are set up again
  // without them.
  pseudo_atoms_routines::psdjob(mdl);
}

// Picked restraints are the first nselcsr numbers in indcsr, so a count of 0 unpicks all of them
// while the restraints stay in the set.
void kor_restraints_unpick_all_f(void* rsr) { as_set(rsr).nselcsr = 0; }

// Adds its checks from cheap to costly and builds the atom selection last, since that is the one
// thing here that has to be freed.
void kor_restraints_pick_f(void* mdl_, const int* atoms, const int& n_atoms, const int* residue_span_range,
                           const int& minsel, const float* filter, const int& n_filter, int& ierr) {
  constexpr const char* routine = "kor_restraints_pick_f";
  auto& mdl = as_model(mdl_);
  ierr = 0;
  // The filter is indexed by physical restraint type, so its length is checked against the number
  // of types before picking reads it.
  restraint_routines::check_nphycns(n_filter, "restraints_filter", routine, ierr);
  if (ierr) return;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr) return;
  if (!entry_args::given(atoms, n_atoms, routine, "atom indices", ierr) ||
      !entry_args::given(residue_span_range, routine, "bounds of the residue span range", ierr))
    return;
  // The span range is stored in the set itself, so it stays in force there after this call.
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  memory_state_optimizer::energy_selection sel;
  selection_routines::new_energy_selection(mdl, atoms, n_atoms, sel, ierr);
  if (ierr) return;
  // Needs the residue of each atom, and gets natmall rather than natm as the number of atoms
  // covered.
  pick_restraints_module::pick_restraints(sel, mdl.rsr, filter, restr_common.nphycns, mdl.cd.iresatm.data(),
                                          mdl.cd.natmall, minsel, ierr);
  selection_routines::free_energy_selection(sel);
}

void kor_rsr_remove_unpicked_f(void* rsr) { condense_restraints_module::condense_restraints(as_set(rsr)); }

// Works on the picked list, comparing restraints through their headers and atoms, and returns the
// number rmdupl gives. Nothing here sets ierr to anything but 0.
int kor_rsr_unpick_redundant_f(void* rsr_, int& ierr) {
  auto& rsr = as_set(rsr_);
  ierr = 0;
  return condense_restraints_module::rmdupl(rsr.nselcsr, rsr.indcsr.data(), rsr.itcsr.data(), rsr.ispec.data(),
                                            rsr.indatm.data(), rsr.iatm.data());
}

void kor_restraints_unpick_f(void* mdl_, const int* atoms, const int& n_atoms, int& ierr) {
  auto& mdl = as_model(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_restraints_unpick_f", ierr);
  if (ierr || !entry_args::given(atoms, n_atoms, "kor_restraints_unpick_f", "atom indices", ierr)) return;
  // A negative count is taken as an empty list.
  unpick_restraints_module::unpick_restraints(mdl.rsr, atoms, std::max(n_atoms, 0), true);
}

void kor_restraints_top_add_f(void* mdl_, const float* values, const int& n_values, const char* specs,
                              const int& n_specs, int& ierr, int specs_len) {
  auto& mdl = as_model(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, "kor_restraints_top_add_f", ierr);
  if (ierr || !entry_args::given(values, n_values, "kor_restraints_top_add_f", "numbers of the restraint", ierr))
    return;
  // A null pointer gives an empty list whatever n_specs says. The specifications lie one after
  // another, each specs_len characters long.
  const kor::ftext_list list(specs, specs ? n_specs : 0, specs_len);
  // Remembered because the call below can append pseudo atoms; comparing the count afterwards
  // shows whether the model's atoms have to be set up again.
  const int npsd = mdl.psd.npsd;
  add_restraint_module::add_restraint(mdl.rsr, list, values, std::max(n_values, 0), mdl.psd, mdl.cd.resnum, mdl.seq,
                                      mdl.seq.nres, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.cd.natm, ierr);
  // A new pseudo atom joins the model's atoms, numbered after them, as
  // every other road that appends one does.
  if (ierr == 0 && mdl.psd.npsd != npsd) pseudo_atoms_routines::psdjob(mdl);
}

// Both models must have atoms, as the restraints are carried over from one set of atoms to the
// other by name and residue. The restraints, pseudo atoms and symmetry pairs are those of mdl; ref
// only supplies atoms.
void kor_restraints_reindex_f(void* mdl_, void* ref_, int& ierr) {
  constexpr const char* routine = "kor_restraints_reindex_f";
  auto& mdl = as_model(mdl_);
  auto& ref = as_model(ref_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr) return;
  atom_residue_routines::require_model(ref, routine, ierr);
  if (ierr) return;
  const reindex_restraints_module::model_atoms m1{mdl.seq.nres, mdl.cd.atmnam, mdl.cd.iatmr1, mdl.cd.natm};
  const reindex_restraints_module::model_atoms m2{ref.seq.nres, ref.cd.atmnam, ref.cd.iatmr1, ref.cd.natm};
  reindex_restraints_module::reindex_restraints(m1, m2, mdl.rsr, mdl.psd, mdl.sym, ierr);
}

void kor_restraints_spline_f(void* mdl_, void* edat_, void* libs_, const int& min_points, const float& spacing,
                             const int* kind, const float& width, const char* output, int& ierr, int output_len) {
  auto& mdl = as_model(mdl_);
  ierr = 0;
  // Refused here because the kind is passed on as a bare pointer, with no count beside it.
  if (!kind) {
    io_routines::wrtmsg(37, "kor_restraints_spline_f", {.S = {"The restraint kind (three integers)"}});
    ierr = 1;
    return;
  }
  // A wide span range replaces whatever range an earlier pick or make call left in the set, so
  // that a narrow one does not limit the splining.
  const int range[2] = {0, 99999};
  restraint_routines::set_rsr_range(mdl.rsr, range);
  // The callee wants a place for this value; it starts at 0 and is dropped on return.
  int pairs_kind = 0;
  spline_restraints_module::spline_restraints(mdl, mdl.rsr, *static_cast<energy_data*>(edat_),
                                              *static_cast<memory_libraries::libraries*>(libs_), pairs_kind,
                                              text(output, output_len), spacing, width, kind, min_points,
                                              restr_common.nphycns, restr_common.maxresf, ierr);
}

// All atoms of both sets are checked before define_symmetry runs, so a bad index leaves the pairs
// already defined untouched.
void kor_symmetry_define_f(void* mdl_, const int* atoms1, const int& n1, const int* atoms2, const int& n2,
                           const int* flags, const float& weight, int& ierr) {
  constexpr const char* routine = "kor_symmetry_define_f";
  auto& mdl = as_model(mdl_);
  ierr = 0;
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr) return;
  if (!entry_args::given(flags, routine, "switches (keep the pairs defined, add to the last segment)", ierr) ||
      !entry_args::given(atoms1, n1, routine, "atoms of the first set", ierr) ||
      !entry_args::given(atoms2, n2, routine, "atoms of the second set", ierr))
    return;
  // The pairs must name atoms of the model.
  for (int pass = 0; pass < 2; ++pass) {
    const int* a = pass == 0 ? atoms1 : atoms2;
    const int n = pass == 0 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
      // Indices count from 1. With natm at 100, both 0 and 101 are refused; so are pseudo atoms,
      // which are numbered after the model's atoms.
      if (a[i] < 1 || a[i] > mdl.cd.natm) {
        io_routines::wrtmsg(596, routine, {.I = {a[i], mdl.cd.natm}});
        ierr = 1;
        return;
      }
    }
  }
  define_symmetry_module::define_symmetry(n1, n2, mdl.sym, atoms1, atoms2, flags, weight, ierr);
}

namespace {
// Works out the atom classes again from the group restraints now linked. Without any, atmcls gets
// a null pointer, so it must be called after mdl.gprsr has its new value.
void set_classes(model& mdl, const memory_libraries::libraries& libs) {
  const memory_atom_classes::atom_classes* atc = mdl.gprsr ? &mdl.gprsr->atc : nullptr;
  atom_residue_routines::atmcls(mdl.seq.irestyp, mdl.cd.atmnam, mdl.cd.natm, mdl.seq.nres, mdl.cd.iresatm, mdl.iatta,
                                mdl.ndisu, mdl.cd.iatmr1, mdl.iss, atc, libs);
}
}  // namespace

void kor_model_gprsr_set_f(void* mdl_, void* libs, void* gprsr) {
  auto& mdl = as_model(mdl_);
  // Only the pointer is kept: the model does not take over the group restraints, which must live
  // until they are unset or replaced here.
  mdl.gprsr = static_cast<memory_group_restraints::group_restraints*>(gprsr);
  set_classes(mdl, *static_cast<memory_libraries::libraries*>(libs));
}

void kor_model_gprsr_unset_f(void* mdl_, void* libs) {
  auto& mdl = as_model(mdl_);
  // The link is cut before the classes are redone, so they no longer depend on the group
  // restraints. The object itself is not freed.
  mdl.gprsr = nullptr;
  set_classes(mdl, *static_cast<memory_libraries::libraries*>(libs));
}

// ---- restraint generation ----------------------------------------------------

void kor_restraints_make_f(void* mdl_, void* edat_, void* aln_, void* io_, void* libs_, const int* atoms1,
                           const int& n_atoms1, const int* atoms2, const int& n_atoms2, const int* atoms3,
                           const int& n_atoms3, const int* residue_span_range, const int& residue_grouping,
                           const char* restraint_type, const int& minsel, const int& distance_group,
                           const char* basis_pdf_weight, const int& width_model, const float& cutoff,
                           const float& mode_threshold, const int& spline_on_site, const int& residue_span_sign,
                           const int& intersegment, const int& ignore_templates, const int& spline_min_points,
                           const float& spline_range, const float& spline_dx, const int& prior_weights,
                           const int& accessibility_kind, const float* width_offsets, const float* gap_coefficients,
                           const int& accessibility_type, const char* distance_atoms,
                           const float& neighbour_distance, int& ierr, int restraint_type_len,
                           int basis_pdf_weight_len, int distance_atoms_len) {
  constexpr const char* routine = "kor_restraints_make_f";
  // One selection for each of the three atom sets. Returns before the loop below have nothing to
  // free.
  memory_state_optimizer::energy_selection sel[3];
  ierr = 0;
  auto& mdl = as_model(mdl_);
  atom_residue_routines::require_model(mdl, routine, ierr);
  if (ierr != 0) return;
  if (!entry_args::given(atoms1, n_atoms1, routine, "atoms of the first set", ierr) ||
      !entry_args::given(atoms2, n_atoms2, routine, "atoms of the second set", ierr) ||
      !entry_args::given(atoms3, n_atoms3, routine, "atoms of the third set", ierr) ||
      !entry_args::given(residue_span_range, routine, "bounds of the residue span range", ierr))
    return;
  // Generation needs the model's topology, so a model without one is refused before anything is
  // allocated.
  if (!atom_residue_routines::model_has_topology(mdl)) {
    io_routines::wrtmsg(421, routine);
    ierr = 1;
    return;
  }
  restraint_routines::set_rsr_range(mdl.rsr, residue_span_range);
  auto& libs = *static_cast<memory_libraries::libraries*>(libs_);
  // Known to be true after the test above. The two flags for the libraries are not tested here but
  // passed on to make_restraints.
  const bool has_topology = true;
  const bool topology_read = atom_residue_routines::topology_read(libs.tpl);
  const bool parameters_read = atom_residue_routines::parameters_read(libs.prm);
  const int* lists[3] = {atoms1, atoms2, atoms3};
  const int counts[3] = {n_atoms1, n_atoms2, n_atoms3};
  for (int k = 0; k < 3; ++k) {
    // A negative count is taken as an empty list.
    selection_routines::new_energy_selection(mdl, lists[k], std::max(counts[k], 0), sel[k], ierr);
    if (ierr != 0) {
      // On failure the selections made so far are freed, the one that failed included: if the
      // second fails, elements 0 and 1 are released.
      for (int q = 0; q <= k; ++q) selection_routines::free_energy_selection(sel[q]);
      return;
    }
  }
  make_restraints_module::settings s;
  s.igroup = residue_grouping;
  const int dlen = std::max(distance_atoms_len, 0);
  // Two atom names lie back to back in one buffer, each distance_atoms_len characters long. A null
  // pointer gives an empty list.
  s.distatm = kor::ftext_list(distance_atoms ? distance_atoms : "", distance_atoms ? 2 : 0, dlen);
  s.restraint_type = text(restraint_type, restraint_type_len);
  s.minsel = minsel;
  s.distance_group = distance_group;
  s.basis_pdf_weight = text(basis_pdf_weight, basis_pdf_weight_len);
  s.width_model = width_model;
  s.cutoff = cutoff;
  s.threshold = mode_threshold;
  s.spline = spline_on_site != 0;
  s.span_sign = residue_span_sign != 0;
  s.intersegment = intersegment != 0;
  s.ignore_templates = ignore_templates != 0;
  s.spline_min_points = spline_min_points;
  s.spline_width = spline_range;
  s.spline_spacing = spline_dx;
  s.prior_choice = prior_weights;
  s.accessibility_row = accessibility_kind;
  // Without offsets from the caller the pair is 0 and 1; gap coefficients left out count as 0.
  for (int k = 0; k < 2; ++k) s.width_offsets[k] = width_offsets ? width_offsets[k] : (k == 0 ? 0.0f : 1.0f);
  for (int k = 0; k < 3; ++k) s.gap_coefs[k] = gap_coefficients ? gap_coefficients[k] : 0.0f;
  s.accessibility_type = accessibility_type;
  s.neighbour_distance = neighbour_distance;
  kor_mdt mdt;
  mdt_library lib;
  // Both tables must be initialised before make_restraints uses them and are released after it
  // whatever ierr says. For this reason there is no early return between here and the end.
  memory_kor_mdt::init_kor_mdt(mdt);
  memory_mdt_library::init_mdt_library(lib);
  make_restraints_module::make_restraints(has_topology, topology_read, parameters_read,
                                          *static_cast<memory_alignment::alignment*>(aln_), mdl.rsr,
                                          *static_cast<energy_data*>(edat_), sel, mdl,
                                          *static_cast<const io_data*>(io_), s, libs, restr_common.maxresf, mdt, lib,
                                          ierr);
  memory_kor_mdt::dealloc_kor_mdt(mdt);
  memory_mdt_library::dealloc_mdt_library(lib);
  for (auto& e : sel) selection_routines::free_energy_selection(e);
}

void kor_restraints_make_alpha_f(void* mdl, const int* residues, void* libs, int& ierr) {
  ierr = 0;
  // The two residue numbers come as one array, so it is tested before either element is read.
  if (!entry_args::given(residues, "kor_restraints_make_alpha_f", "first and last residues", ierr)) return;
  secondary_structure_routines::r_alpha(residues[0], residues[1], as_model(mdl),
                                        *static_cast<memory_libraries::libraries*>(libs), ierr);
}

void kor_restraints_make_strand_f(void* mdl, const int* residues, void* libs, int& ierr) {
  ierr = 0;
  if (!entry_args::given(residues, "kor_restraints_make_strand_f", "first and last residues", ierr)) return;
  // Takes the same two-element residue array as the helix routine above, first residue before
  // last.
  secondary_structure_routines::r_strand(residues[0], residues[1], as_model(mdl),
                                         *static_cast<memory_libraries::libraries*>(libs), ierr);
}

void kor_restraints_make_sheet_f(void* mdl, const int* atoms, const int& hbonds, int& ierr) {
  ierr = 0;
  if (!entry_args::given(atoms, "kor_restraints_make_sheet_f", "atoms of the pair", ierr)) return;
  // The two atoms are given by index and passed in the caller's order, with hbonds unchanged.
  // Unlike the helix and strand routines, this one needs no libraries.
  secondary_structure_routines::r_sheet(atoms[0], atoms[1], hbonds, as_model(mdl), ierr);
}
