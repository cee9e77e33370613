// Restraint generation for a target of some 300 residues (1o6z chain A,
// tests/data, as the test loader reads it: 466 residues with its waters)
// from two templates (the chain itself and a copy with every atom moved by
// up to 0.3 A), and for a large entry (5o3u, 3,831 residues as read, from the shared data
// beside the project or its worktrees' folder; skipped when absent) from
// two such templates: the four template-derived distance classes (CA-CA
// 15 A, N-O 10 A, main chain-side chain and side chain-side chain 6 A),
// soft-sphere pairs (CONTACT_SHELL 4 A) and a helix over residues 10-30.
// Prints, per model and type, the restraints made and the time; the
// distance and pair generators go through cell grids, so their time per
// restraint stays about the same from the small to the large model.
//
//   bench_restraint_generation
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench_start.h"
#include "commands/restraints/r_distance_module.h"
#include "derived_fixtures.h"
#include "installed_libraries.h"
#include "routines/residues/dihedral_routines.h"
#include "memory/memory_alignment.h"
#include "memory/memory_array.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_state_optimizer.h"
#include "nonbonded_fixture.h"
#include "routines/restraints/r_nonb_pair_module.h"
#include "routines/restraints/secondary_structure_routines.h"
#include "routines/records/selection_routines.h"

namespace {

std::string shared_file(const std::string& name) {
  struct stat st;
  for (const char* up : {"/..", "/../.."}) {
    std::string f = std::string(KOR_SOURCE_DIR) + up + "/shared/data/" + name;
    if (stat(f.c_str(), &st) == 0) return f;
  }
  return "";
}

bool main_chain(std::string_view n) { return n == "N" || n == "CA" || n == "C" || n == "O"; }

void run(const std::string& file) {
  kortest::InstalledLibs installed;
  memory_libraries::libraries* libs = installed.libs;
  int ierr = 0;
  memory_model::model* mdl = memory_model::new_model();
  if (!kortest::load_pdb(*mdl, *libs, {file})) {
    std::printf("%s: not read\n", file.c_str());
    return;
  }
  mdl->cd.natmall = mdl->cd.natm;
  dihedral_routines::inddihs(mdl->seq, mdl->idihres, mdl->cd.atmnam, mdl->cd.iresatm, mdl->cd.iatmr1,
                             mdl->cd.natm, 0, mdl->iss, *libs, ierr);
  kortest::element_types(*mdl, *libs);
  const int nres = mdl->seq.nres, natm = mdl->cd.natm;
  // Two templates and the target.
  memory_alignment::alignment* aln = kortest::new_alignment(3, nres);
  aln->naln = nres;
  for (int e = 1; e <= 2; ++e) {
    kortest::fill_entry(*aln, e, *mdl);
    aln->struc(e).neigh.resize({1}, {nres}, false, "bench", "neigh");
  }
  uint32_t s = 12345;
  for (int a = 1; a <= natm; ++a) {
    s = s * 1664525u + 1013904223u;
    aln->struc(2).cd.x(a) += 0.3f * (static_cast<float>(s >> 8) / 16777216.0f - 0.5f);
  }
  auto& t = aln->seq(3);
  t.nres = t.maxres = nres;
  memory_sequence::alloc_sequence(t);
  for (int r = 1; r <= nres; ++r) t.irestyp(r) = mdl->seq.irestyp(r);
  for (int e = 1; e <= 3; ++e)
    for (int p = 1; p <= nres; ++p) aln->ialn(p, e) = aln->invaln(p, e) = p;
  memory_array::alloc2real(aln->fractglsim, 1, 3, 1, 3, false, "bench", "fractglsim");
  aln->fractglsim(1, 3) = aln->fractglsim(3, 1) = 0.6f;
  aln->fractglsim(2, 3) = aln->fractglsim(3, 2) = 0.4f;
  energy_data* edat = memory_energy_data::new_energy_data();
  std::vector<int> ca, n, o, mc, sc, all;
  for (int a = 1; a <= natm; ++a) {
    const std::string_view nm = kor::trim_right(mdl->cd.atmnam(a));
    all.push_back(a);
    if (nm == "CA") ca.push_back(a);
    if (nm == "N") n.push_back(a);
    if (nm == "O") o.push_back(a);
    (main_chain(nm) ? mc : sc).push_back(a);
  }
  auto sel = [&](const std::vector<int>& v, memory_state_optimizer::energy_selection& e) {
    int ie = 0;
    selection_routines::new_energy_selection(*mdl, v.data(), static_cast<int>(v.size()), e, ie);
  };
  struct Class {
    const char* name;
    const std::vector<int>* a;
    const std::vector<int>* b;
    float cut;
    int lo;
    bool sign;
  } classes[] = {{"CA-CA", &ca, &ca, 15.0f, 2, true},
                 {"N-O", &n, &o, 10.0f, 2, false},
                 {"main chain-side chain", &mc, &sc, 6.0f, 1, false},
                 {"side chain-side chain", &sc, &sc, 6.0f, 1, true}};
  std::printf("%s: %d residues, %d atoms, 2 templates\n", file.c_str(), nres, natm);
  auto timed = [&](const char* what, auto&& f) {
    const int before = mdl->rsr.ncsr;
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const double sec = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const int made = mdl->rsr.ncsr - before;
    std::printf("  %-24s %9d restraints %9.3f s  %7.2f us per restraint\n", what, made, sec,
                made ? 1e6 * sec / made : 0.0);
  };
  double total = 0.0;
  const auto t_all = std::chrono::steady_clock::now();
  for (const Class& c : classes) {
    memory_state_optimizer::energy_selection s2, s3;
    sel(*c.a, s2);
    sel(*c.b, s3);
    mdl->rsr.residue_span_range[0] = c.lo;
    mdl->rsr.residue_span_range[1] = 99999;
    r_distance_module::settings ds;
    ds.width_model = 7;
    ds.width_offsets[0] = 0.5f;
    ds.width_offsets[1] = 0.0f;
    ds.cutoff = c.cut;
    ds.span_sign = c.sign;
    ds.threshold = 0.01f;
    timed(c.name, [&] { r_distance_module::r_distance(ds, s2, s3, *aln, *mdl, mdl->rsr, *edat, *libs, ierr); });
    selection_routines::free_energy_selection(s2);
    selection_routines::free_energy_selection(s3);
  }
  {
    memory_state_optimizer::energy_selection e;
    sel(all, e);
    kortest::set_topology(*mdl, {}, {}, {});
    edat->contact_shell = 4.0f;
    edat->radii_factor = 0.82f;
    mdl->rsr.residue_span_range[0] = 1;
    const bool flags[4] = {true, false, false, false};
    timed("soft-sphere pairs", [&] {
      r_nonb_pair_module::r_nonb_pair(flags, true, false, mdl->rsr, e, *mdl, *edat, *libs, ierr);
    });
    selection_routines::free_energy_selection(e);
  }
  timed("helix 10-30", [&] { secondary_structure_routines::r_alpha(10, 30, *mdl, *libs, ierr); });
  total = std::chrono::duration<double>(std::chrono::steady_clock::now() - t_all).count();
  std::printf("  all: %d restraints in %.3f s\n", mdl->rsr.ncsr, total);
  memory_energy_data::free_energy_data(edat);
  memory_alignment::free_alignment(aln);
  memory_model::free_model(mdl);
}

}  // namespace

int main() {
  if (!bench_start::start_up({1, 2})) return 1;
  run(std::string(KOR_TEST_DATA) + "/1o6z_A.pdb.gz");
  const std::string large = shared_file("pdb-nr70/5o3u.pdb.gz");
  if (large.empty())
    std::printf("5o3u: shared data absent, skipped\n");
  else
    run(large);
  return 0;
}
