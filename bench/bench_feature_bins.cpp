// Feature bins of a two-entry alignment of 303 positions: every built-in
// feature at every position (the pair features with the residues five
// positions on), after the precalculation of the table of all features.
//
//   bench_feature_bins [--runs=N]
//
// The entries are two lactate dehydrogenase chains of 303 residues each
// (tests/data/1o6z_A.pdb.gz and 2v6m_B.pdb.gz), aligned position by
// position; both have their dihedral angles, accessibilities and
// neighbour lists derived first. Warnings of the run log are off while
// timing (values outside every bin are warned about one line each).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_start.h"
#include "derived_fixtures.h"
#include "exported/kor_log.h"
#include "installed_libraries.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_mdt_library.h"
#include "routines/structure/getdata_routines.h"
#include "routines/restraints/mdt_routines.h"
#include "memory/mdt_storage.h"
#include "routines/restraints/mdt_support_routines.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void sink(void*, const char* text) {
  if (std::getenv("KOR_BENCH_VERBOSE")) std::fprintf(stderr, "%s\n", text);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 200;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--runs=", 7) == 0) runs = std::max(1, std::atoi(argv[i] + 7));
  if (!bench_start::start_up()) return 1;
  kor_log_function_set(sink, nullptr, nullptr);
  int ierr = 0;
  kortest::InstalledLibs libs;
  if (libs.ierr != 0) {
    std::fprintf(stderr, "the installation's libraries could not be read\n");
    return 1;
  }
  memory_libraries::libraries& l = *libs;
  mdt_library lib;
  memory_mdt_library::init_mdt_library(lib);
  static const char distatm[] = "CA  CB  ";
  mdt_routines::rdbin(kortest::korlib("mdt/bins.lib"), lib, 1, kor::ftext_list(distatm, 2, 4), l, ierr);
  if (ierr != 0) return 1;

  const std::string data = KOR_TEST_DATA;
  kortest::LoadedModel m1(l, {data + "/1o6z_A.pdb.gz"}), m2(l, {data + "/2v6m_B.pdb.gz"});
  if (!m1.loaded || !m2.loaded) return 1;
  // The chains only: the residues of the twenty amino acids before the first
  // other one (the ligands and waters that follow are left out).
  for (memory_model::model* m : {m1.mdl, m2.mdl}) {
    int n = 0;
    while (n < m->seq.nres && m->seq.irestyp(n + 1) >= 1 && m->seq.irestyp(n + 1) <= 20) ++n;
    if (n < m->seq.nres) {
      m->cd.natm = m->cd.iatmr1(n + 1) - 1;
      m->cd.natmall = m->cd.natm;
      m->seq.nres = n;
    }
  }
  const int n1 = m1->seq.nres, n2 = m2->seq.nres;
  const int naln = std::max(n1, n2);
  memory_alignment::alignment* aln = kortest::new_alignment(2, naln);
  aln->naln = naln;
  kortest::fill_entry(*aln, 1, *m1, "/data/1o6z_A.pdb");
  kortest::fill_entry(*aln, 2, *m2, "/data/2v6m_B.pdb");
  for (int p = 1; p <= naln; ++p) {
    aln->ialn(p, 1) = p <= n1 ? p : 0;
    aln->ialn(p, 2) = p <= n2 ? p : 0;
    if (p <= n1) aln->invaln(p, 1) = p;
    if (p <= n2) aln->invaln(p, 2) = p;
  }
  for (int e = 1; e <= 2; ++e) aln->alnseq(e).code = e == 1 ? "1o6zA" : "2v6mB";
  getdata_routines::mkadih(2, *aln, 9, l, ierr);
  if (ierr == 0) getdata_routines::mkapsa(2, *aln, 2, 1, l, ierr);
  if (ierr == 0) getdata_routines::mkangh(2, *aln, 6.0f, false, ierr);
  if (ierr != 0) {
    std::fprintf(stderr, "the derived data could not be computed\n");
    return 1;
  }

  // A table naming every built-in feature (the bins need no elements and no
  // strides; such a table could not hold its elements anyway).
  std::vector<int> features;
  for (int k = 1; k <= lib.nlibfeat; ++k)
    if (lib.libfeatures[k - 1].name && lib.libfeatures[k - 1].nbins > 0) features.push_back(k);
  kor_mdt t;
  memory_kor_mdt::init_kor_mdt(t);
  mdt_nfeat_set(t, static_cast<int>(features.size()));
  for (size_t i = 0; i < features.size(); ++i) t.features[i].ifeat = features[i];

  memory_energy_data::energy_data* ed = memory_energy_data::new_energy_data();
  kor_log_set(2, 0);  // warnings off
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < runs; ++r) {
    mdt_routines::precalc(2, t.nfeat, t, *aln, l, lib, ierr);
    if (ierr != 0) return 1;
  }
  const double precalc = seconds_since(t0) / runs;

  long long checksum = 0, bins = 0;
  t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < runs; ++r) {
    for (int f : features) {
      for (int p = 1; p <= naln; ++p) {
        const int p2 = (p + 4) % naln + 1;
        const int ra = aln->ialn(p, 1), rb = aln->ialn(p, 2);
        const int ra2 = aln->ialn(p2, 1), rb2 = aln->ialn(p2, 2);
        checksum += mdt_support_routines::mdt_index(f, *aln, 1, p, 2, ra, rb, lib.idisttype, ra2, rb2, lib, p2, 1, ra,
                                                    ra2, l.rrwght, l, *ed, ierr);
        ++bins;
      }
    }
  }
  const double sweep = seconds_since(t0) / runs;
  kor_log_set(2, 1);
  std::printf("alignment: 2 entries, %d positions; %zu features\n", naln, features.size());
  std::printf("precalculation of the table of all features: %.3f ms\n", precalc * 1e3);
  std::printf("every feature at every position: %.3f ms per sweep (%lld bins, %.1f ns per bin); checksum %lld\n",
              sweep * 1e3, bins / runs, sweep * 1e9 / static_cast<double>(bins / runs), checksum / runs);
  memory_energy_data::free_energy_data(ed);
  memory_kor_mdt::dealloc_kor_mdt(t);
  memory_mdt_library::dealloc_mdt_library(lib);
  memory_alignment::free_alignment(aln);
  return 0;
}
