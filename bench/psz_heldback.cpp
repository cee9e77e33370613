// The PSZ potentials on the structures held back from their derivation
// (korlib/scripts/make_psz_libs.py: the entries of pdb-nr70 and
// pdb-nr70-extra whose code has a CRC-32 divisible by 5): for every held-back
// entry with a chain of the chain table, the first chain's combined z-score
// against those of a sequence-shuffled decoy and a decoy perturbed by 4 A
// (tests/psz_decoys.h), and the share of natives that rank first.
//
//   psz_heldback [max entries]
//
// Prints one line per entry and the totals; exits 77 when the shared data
// are not beside the project.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_start.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "pdb_loader.h"
#include "psz_decoys.h"
#include "routines/assessment/assess_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "test_support.h"

namespace {

bool held_back(std::string entry) {
  for (auto& c : entry) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return crc32(0L, reinterpret_cast<const Bytef*>(entry.data()), static_cast<uInt>(entry.size())) % 5 == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string shared = kortest::shared_data_dir();
  if (shared.empty()) {
    std::printf("psz_heldback: shared/data is not beside the project\n");
    return 77;
  }
  const long limit = argc > 1 ? std::atol(argv[1]) : -1;
  if (!bench_start::start_up({0})) return 1;  // the assessments' reports stay out of the output
  int ierr = 0;
  auto* libs = memory_libraries::new_libraries();
  residue_type_routines::read_restyp_lib(std::string(KOR_SOURCE_DIR) + "/korlib/restyp.lib", *libs, ierr);
  const int gly = atom_residue_routines::istr2int("GLY", *libs);
  const std::string pair = std::string(KOR_SOURCE_DIR) + "/korlib/pair.lib";
  const std::string surf = std::string(KOR_SOURCE_DIR) + "/korlib/surf.lib";

  std::ifstream table(shared + "/pdb-nr70-pairs/chains.tsv");
  std::string line;
  std::getline(table, line);
  std::vector<std::pair<std::string, std::string>> entries;  // (entry, folder), first chain in table order
  std::set<std::string> seen;
  while (std::getline(table, line)) {
    std::vector<std::string> w;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, '\t')) w.push_back(cell);
    if (w.size() < 11 || !w[8].empty() || !held_back(w[0]) || !seen.insert(w[0]).second) continue;
    entries.push_back({w[0], w[10]});
  }
  int n = 0, first = 0, below_shuffled = 0, below_perturbed = 0, failed = 0;
  double seconds = 0.0;
  for (const auto& [entry, folder] : entries) {
    if (limit >= 0 && n >= limit) break;
    const std::string path = shared + "/" + folder + "/" + entry + ".pdb.gz";
    float z[3];
    bool ok = true;
    for (int kind = 0; kind < 3 && ok; ++kind) {
      auto* mdl = memory_model::new_model();
      kortest::load_pdb(*mdl, *libs, {path});
      mdl->seq_id = 50.0f;
      if (kind == 1) kortest::shuffle_sequence(*mdl, gly, 11);
      if (kind == 2) kortest::perturb_coordinates(*mdl, 4.0f, 12);
      assess_routines::psz_result r{};
      auto t0 = std::chrono::steady_clock::now();
      ok = assess_routines::PSZ_Assess(*mdl, *libs, surf.c_str(), pair.c_str(), "_", -1.0, &r) == 0;
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      z[kind] = r.combined_z;
      memory_model::free_model(mdl);
    }
    if (!ok) {
      ++failed;
      continue;
    }
    ++n;
    below_shuffled += z[0] < z[1];
    below_perturbed += z[0] < z[2];
    first += z[0] < z[1] && z[0] < z[2];
    std::printf("%s %s native %.3f shuffled %.3f perturbed %.3f\n", folder.c_str(), entry.c_str(), z[0], z[1], z[2]);
  }
  std::printf("%d held-back natives (%d not assessable): below the shuffled decoy %d (%.1f%%), below the "
              "perturbed decoy %d (%.1f%%), ranked first %d (%.1f%%); %.3f s per assessment\n",
              n, failed, below_shuffled, 100.0 * below_shuffled / n, below_perturbed, 100.0 * below_perturbed / n,
              first, 100.0 * first / n, seconds / (3.0 * (n + failed)));
  memory_libraries::free_libraries(libs);
  return 0;
}
