// Profile building from one sequence of a FASTA sequence database against
// the whole database: reading the database, then the build (PSSM with
// pseudocounts, local alignment of every sequence, score statistics, the
// hits placed into the profile), as the front end runs it.
//
//   bench_profile_build DATABASE.fasta QUERY_CODE [ITERATIONS [SCORE_FILE [EVALUE [PROFILE [PASS]]]]]
//
// Settings: the similarity matrix korlib/rq1.sim.mat (BLOSUM62 in
// hundredths of half-bits; lambda ln 2 / 200), gap penalties -1000 and -100
// (opening, extension, in the matrix's units), HH1 weights, hits at E-value
// 0.001 or below (EVALUE), insertion columns kept. Prints the time of the
// reading and of the build, the members found, and with SCORE_FILE leaves
// every iteration's score lines there (code, length, score, z-score and
// E-value of each database sequence), and with PROFILE the profile built, as
// a text profile file ("-" for none of either); PASS "scalar" runs the
// scalar fills of the alignment engines (default: their vector passes). The
// run log is off.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_start.h"
#include "commands/profiles/build_profile_module.h"
#include "commands/profiles/write_profile_module.h"
#include "commands/seqdb/read_sequence_db_module.h"
#include "korvanel.h"
#include "routines/pairwise/dynprog_vector_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_profile.h"
#include "memory/memory_sequence_db.h"
#include "memory/alloc_routines.h"
#include "routines/residues/residue_type_routines.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATABASE.fasta QUERY_CODE [ITERATIONS [SCORE_FILE [EVALUE [PROFILE]]]]\n",
                 argv[0]);
    return 2;
  }
  const std::string root = KOR_SOURCE_DIR;
  if (!bench_start::start_up({0, 1, 2, 3, 4})) return 1;
  int ierr = 0;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  residue_type_routines::read_restyp_lib(root + "/korlib/restyp.lib", *libs, ierr);
  if (ierr) return 1;
  const int iterations = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::string scores = argc > 4 && std::string(argv[4]) != "-" ? argv[4] : "";
  const std::string profile_out = argc > 6 && std::string(argv[6]) != "-" ? argv[6] : "";
  if (argc > 7 && std::string(argv[7]) == "scalar")
    dynprog_vector_routines::set_engine(dynprog_vector_routines::engine::scalar);
  const float cutoff = argc > 5 ? static_cast<float>(std::atof(argv[5])) : 0.001f;

  auto t0 = std::chrono::steady_clock::now();
  memory_sequence_db::sequence_db* sdb = memory_sequence_db::new_sequence_db();
  read_sequence_db_module::read_sequence_db("all", argv[1], "FASTA", *sdb, true, 1, 100000, *libs, ierr);
  if (ierr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  auto t1 = std::chrono::steady_clock::now();
  int q = 0;
  for (int i = 1; i <= sdb->ndbseq && q == 0; ++i)
    if (sdb->codep(i).trimmed() == argv[2]) q = i;
  if (q == 0) {
    std::fprintf(stderr, "no sequence %s in the database\n", argv[2]);
    return 1;
  }
  memory_profile::profile* prf = memory_profile::new_profile();
  prf->nseq = 1;
  prf->naln = sdb->nseqdb(q);
  alloc_routines::amaxprofile(*prf);
  prf->code(1).assign(sdb->codep(q));
  prf->prottyp(1).assign("S");
  for (int k = 1; k <= prf->naln; ++k) prf->sprofile(k, 1) = sdb->seqdb(sdb->iseqdb(q) + k - 1);
  prf->gap_penalties_1d[0] = -1000.0f;
  prf->gap_penalties_1d[1] = -100.0f;
  prf->matrix_offset = 0.0f;
  prf->n_prof_iterations = iterations;
  build_profile_module::build_profile(root + "/korlib/rq1.sim.mat", *sdb, *prf, cutoff, std::log(2.0f) / 200.0f,
                                      false, !scores.empty(), scores, true, true, "HH1", *libs, false, "", ierr);
  auto t2 = std::chrono::steady_clock::now();
  if (!profile_out.empty()) {
    int e = 0;
    write_profile_module::write_profile_text(profile_out, *prf, *libs, e);
    if (e) return 1;
  }
  std::printf("database %d sequences, read in %.3f s; query %s of %d residues\n", sdb->ndbseq,
              std::chrono::duration<double>(t1 - t0).count(), argv[2], sdb->nseqdb(q));
  std::printf("build of %d iterations: %.3f s, %d members, %d positions, flag %d\n", iterations,
              std::chrono::duration<double>(t2 - t1).count(), prf->nseq, prf->naln, ierr);
  memory_profile::free_profile(prf);
  memory_sequence_db::free_sequence_db(sdb);
  memory_libraries::free_libraries(libs);
  return ierr ? 1 : 0;
}
