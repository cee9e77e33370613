// The profile-profile scan of one query profile against a list of profile
// files through their PSSM database: making the database, reading it, and
// the scan (database mode: score-only alignment of every entry, the score
// statistics, the hits aligned), as the front end runs them.
//
//   bench_profile_scan LIST QUERY.prf WORK_DIR [SCORE_TYPE]
//
// Settings: korlib/rq1.sim.mat with lambda ln 2 / 200, HH1 weights, gap
// penalties -600 and -60, score offset -50 (CONS_BY_MAXPSSM) or 0 (CCMAT,
// whose cells are z-scores), E-value cut-off 0.01. Prints the time of the
// database and of the scan; WORK_DIR receives the database, the score file
// (every listed profile's score, z-score and E-value) and the summary and
// aligned profiles of the hits. The run log is off.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_start.h"
#include "commands/profiles/make_pssmdb_module.h"
#include "commands/profiles/profile_profile_scan_module.h"
#include "commands/profiles/read_profile_module.h"
#include "commands/profiles/read_pssmdb_module.h"
#include "exported/dstr.h"
#include "korvanel.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"
#include "memory/memory_pssmdbobj.h"
#include "routines/residues/residue_type_routines.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s LIST QUERY.prf WORK_DIR [SCORE_TYPE]\n", argv[0]);
    return 2;
  }
  const std::string root = KOR_SOURCE_DIR, work = argv[3];
  const std::string score_type = argc > 4 ? argv[4] : "CONS_BY_MAXPSSM";
  if (!bench_start::start_up({0, 1, 2, 3, 4})) return 1;
  int ierr = 0;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  residue_type_routines::read_restyp_lib(root + "/korlib/restyp.lib", *libs, ierr);
  if (ierr) return 1;
  const std::string rr = root + "/korlib/rq1.sim.mat";
  const float lambda = std::log(2.0f) / 200.0f;
  auto t0 = std::chrono::steady_clock::now();
  make_pssmdb_module::make_pssmdb(argv[1], "text", rr, 0.0f, lambda, work + "/pssm.db", "HH1", *libs, ierr);
  memory_pssmdbobj::pssmdbobj* db = memory_pssmdbobj::new_pssmdbobj();
  if (ierr == 0) read_pssmdb_module::read_pssmdb(work + "/pssm.db", "text", *db, ierr);
  auto t1 = std::chrono::steady_clock::now();
  memory_profile::profile* q = memory_profile::new_profile();
  if (ierr == 0) read_profile_module::read_profile(argv[2], *q, "text", *libs, ierr);
  if (ierr) {
    std::fprintf(stderr, "cannot make the database or read the query\n");
    return 1;
  }
  q->gap_penalties_1d[0] = -600.0f;
  q->gap_penalties_1d[1] = -60.0f;
  q->matrix_offset = 0.0f;
  cstring_assign(q->rr_file, rr.c_str());
  profile_profile_scan_module::profile_profile_scan(
      *q, argv[1], "text", rr, lambda, 0.01f, work + "/hit", true, true, true, work + "/scan.scores", "HH1", true,
      work + "/scan.summary", *db, score_type == "CCMAT" ? 0.0f : -50.0f, score_type, *libs, ierr);
  auto t2 = std::chrono::steady_clock::now();
  std::printf("database of %d profiles: %.3f s; scan: %.3f s, flag %d\n", db->npssm,
              std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count(), ierr);
  memory_profile::free_profile(q);
  memory_pssmdbobj::free_pssmdbobj(db);
  memory_libraries::free_libraries(libs);
  return ierr ? 1 : 0;
}
