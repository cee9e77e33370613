// Models from target-template alignments by coordinate transfer and the
// build from internal coordinates, with the checks of the result: every atom
// defined, bonds inside runs copied from consecutive template residues at
// the template's length, aligned C-alpha atoms at the template's place, and
// the bonds at insertions and deletions counted. Writes each model as PDB.
//
//   eval_transfer_build JOBS
//
// JOBS: one line per model, "ALIGNMENT OUT.pdb DIR...": a PIR file whose
// last entry is the target, the model file to write, and the directories
// of the template files. One line of results per job on standard output:
//   OUT natm undefined_after_transfer undefined_after_build copied_bonds
//   copied_bonds_off ca_aligned ca_off gap_bonds gap_bonds_open seconds
// (off: more than 0.001 A from the template; open: a peptide bond at an
// insertion or deletion more than 0.1 A from 1.33 A).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_start.h"
#include "api/entry_routines_gen.h"
#include "commands/building/build_model_module.h"
#include "commands/topology/generate_topology_module.h"
#include "commands/building/transfer_xyz_module.h"
#include "main/top_kor_routines.h"
#include "memory/memory_group_restraints.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/atom_residue_routines.h"
#include "topology_fixtures.h"

namespace {

double dist(const float* x, const float* y, const float* z, int a, int b) {
  const double dx = x[a - 1] - x[b - 1], dy = y[a - 1] - y[b - 1], dz = z[a - 1] - z[b - 1];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void write_pdb(const memory_model::model& m, const memory_libraries::libraries& libs, const std::string& out) {
  FILE* f = std::fopen(out.c_str(), "w");
  if (!f) return;
  for (int a = 1; a <= m.cd.natm; ++a) {
    const int r = m.cd.iresatm(a);
    const std::string name(kor::trim_right(m.cd.atmnam(a)));
    const std::string res(atom_residue_routines::int2str(m.seq.irestyp(r), libs).substr(0, 3));
    std::fprintf(f, "ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f\n", a % 100000,
                 name.size() < 4 ? (" " + name).c_str() : name.c_str(), res.c_str(), r % 10000, m.cd.x(a), m.cd.y(a),
                 m.cd.z(a), 1.0, 0.0);
  }
  std::fprintf(f, "END\n");
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: eval_transfer_build JOBS\n");
    return 2;
  }
  if (!bench_start::start_up({0, 3})) return 1;
  int ierr = 0;
  kortest::TopologyModel t{true};
  memory_group_restraints::group_restraints* grp = memory_group_restraints::new_group_restraints();
  top_kor_routines::act_read_parameters(t.libs.prm, *grp, kortest::korlib("parameters.lib"), true, false, t.libs,
                                        ierr);
  if (ierr != 0 || t.ierr != 0) {
    std::fprintf(stderr, "libraries not read\n");
    return 1;
  }
  std::ifstream jobs(argv[1]);
  std::string line;
  while (std::getline(jobs, line)) {
    std::istringstream in(line);
    std::string pir, out, d;
    in >> pir >> out;
    std::vector<std::string> dirs;
    while (in >> d) dirs.push_back(d);
    std::vector<char*> dirv;
    for (auto& s : dirs) dirv.push_back(s.data());
    dirv.push_back(nullptr);
    io_data io{};
    io.atom_files_directory = dirv.data();
    const auto start = std::chrono::steady_clock::now();
    memory_alignment::alignment* aln = memory_alignment::new_alignment();
    memory_model::model* mdl = memory_model::new_model();
    int e = 0;
    std::string why;
    {
      kortest::LogCapture log;
      // The codes of the file's entries, in order.
      std::string codes;
      int ncodes = 0;
      std::ifstream f(pir);
      for (std::string l; std::getline(f, l);)
        if (l.rfind(">P1;", 0) == 0) {
          std::string c = l.substr(4);
          c.resize(40, ' ');
          codes += c;
          ++ncodes;
        }
      kor_alignment_read_f(aln, &io, &t.libs, codes.data(), ncodes, nullptr, 0, pir.c_str(), 0, "PIR", nullptr, e, 40,
                           0, static_cast<int>(pir.size()), 3);
      why = log.joined();
    }
    if (e != 0 || aln->nseq < 2) {
      std::printf("%s error alignment\n", out.c_str());
      std::fprintf(stderr, "%s", why.c_str());
      continue;
    }
    const int last = aln->nseq;
    {
      kortest::LogCapture quiet;
      generate_topology_module::generate_topology(last - 1, true, *aln, *mdl, t.libs.tpl, io, t.libs, e);
    }
    if (e != 0) {
      std::printf("%s error topology\n", out.c_str());
      continue;
    }
    {
      kortest::LogCapture quiet;
      transfer_xyz_module::transfer_xyz(0.0f, "", *aln, *mdl, io, t.libs, e);
    }
    if (e != 0) {
      std::printf("%s error transfer\n", out.c_str());
      continue;
    }
    const memory_model::model& m = *mdl;
    int undef_transfer = 0;
    std::vector<char> copied(static_cast<size_t>(m.cd.natm) + 1, 0);
    for (int a = 1; a <= m.cd.natm; ++a) {
      copied[static_cast<size_t>(a)] = algebra_routines::defined_r(m.cd.x(a));
      if (!copied[static_cast<size_t>(a)]) ++undef_transfer;
    }
    {
      kortest::LogCapture quiet;
      const auto& p = t.libs.prm;
      build_model_module::build_model(false, t.libs.rand_state, *mdl, p.bnd, p.nbnd, p.abnd, p.ang, p.nang, p.aang,
                                      t.libs, e);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int undef_build = 0;
    for (int a = 1; a <= m.cd.natm; ++a)
      if (!algebra_routines::defined_r(m.cd.x(a))) ++undef_build;
    // The template residue of each model residue (first template).
    const int tp = 1;
    auto tres = [&](int r) {
      const int pos = aln->invaln(r, last);
      return pos >= 1 ? aln->ialn(pos, tp) : 0;
    };
    const auto& tc = aln->struc(tp).cd;
    const float *mx = m.cd.x.data(), *my = m.cd.y.data(), *mz = m.cd.z.data();
    int copied_bonds = 0, copied_off = 0, gap_bonds = 0, gap_open = 0;
    for (int b = 1; b <= m.mtop.nbnd; ++b) {
      const int i = m.mtop.iatb(1, b), j = m.mtop.iatb(2, b);
      const int ri = m.cd.iresatm(i), rj = m.cd.iresatm(j);
      const int ti = tres(ri), tj = tres(rj);
      const bool consecutive = ti > 0 && tj > 0 && tj - ti == rj - ri;
      if (consecutive && copied[static_cast<size_t>(i)] && copied[static_cast<size_t>(j)]) {
        ++copied_bonds;
        const int ai = atom_residue_routines::indxatm(kor::trim_right(m.cd.atmnam(i)), ti, tc.atmnam, tc.iatmr1,
                                                      aln->seq(tp).nres, tc.natm);
        const int aj = atom_residue_routines::indxatm(kor::trim_right(m.cd.atmnam(j)), tj, tc.atmnam, tc.iatmr1,
                                                      aln->seq(tp).nres, tc.natm);
        if (ai > 0 && aj > 0 &&
            std::fabs(dist(mx, my, mz, i, j) - dist(tc.x.data(), tc.y.data(), tc.z.data(), ai, aj)) > 0.001)
          ++copied_off;
      } else if (ri != rj) {
        ++gap_bonds;
        if (std::fabs(dist(mx, my, mz, i, j) - 1.33) > 0.1) ++gap_open;
      }
    }
    int ca = 0, ca_off = 0;
    for (int r = 1; r <= m.seq.nres; ++r) {
      const int jr = tres(r);
      if (jr <= 0) continue;
      const int a = atom_residue_routines::indxatm("CA", r, m.cd.atmnam, m.cd.iatmr1, m.seq.nres, m.cd.natm);
      const int ta = atom_residue_routines::indxatm("CA", jr, tc.atmnam, tc.iatmr1, aln->seq(tp).nres, tc.natm);
      if (a <= 0 || ta <= 0) continue;
      ++ca;
      const double dx = m.cd.x(a) - tc.x(ta), dy = m.cd.y(a) - tc.y(ta), dz = m.cd.z(a) - tc.z(ta);
      if (std::sqrt(dx * dx + dy * dy + dz * dz) > 0.001) ++ca_off;
    }
    write_pdb(m, t.libs, out);
    std::printf("%s %d %d %d %d %d %d %d %d %d %.4f\n", out.c_str(), m.cd.natm, undef_transfer, undef_build,
                copied_bonds, copied_off, ca, ca_off, gap_bonds, gap_open, seconds);
    std::fflush(stdout);
    memory_model::free_model(mdl);
    memory_alignment::free_alignment(aln);
  }
  memory_group_restraints::free_group_restraints(grp);
  return 0;
}
