// 200 conjugate-gradient steps on a 307-residue chain (a lactate
// dehydrogenase, tests/data/1o6z_A.pdb.gz, 2,326 heavy atoms) perturbed by
// up to 1 A along each axis, under its restraint set: harmonic distance
// restraints at the native distances of every atom pair closer than 6 A and
// every C-alpha pair closer than 12 A. Reports the time of the run and the
// share of it spent in the objective function (the same number of
// evaluations with gradient, timed on their own at the final coordinates).
//   bench_cg_optimize [steps]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "common/restr_common.h"
#include "common/special_common.h"
#include "common/top_common.h"
#include "exported/kor_file.h"
#include "exported/kor_log.h"
#include "exported/ranlib_routines.h"
#include "memory/memory_cg_optimizer.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/memory_state_optimizer.h"
#include "routines/alloc_routines.h"
#include "routines/cg_routines.h"
#include "routines/io_routines.h"
#include "routines/objective_function_routines.h"
#include "routines/optimizer_actions.h"
#include "routines/restraint_routines.h"
#include "routines/selection_routines.h"
#include "routines/state_routines.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds(const std::function<void()>& f) {
  auto t0 = clock_type::now();
  f();
  return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The heavy atoms of the first model's ATOM records.
bool load_chain(memory_model::model& m, const std::string& path, std::vector<int>& ca) {
  kor_file* fh = kor_file_open(path.c_str(), "r");
  if (!fh) return false;
  struct Atom {
    std::string name, key;
    float x, y, z;
  };
  std::vector<Atom> atoms;
  char line[512];
  while (std::fgets(line, sizeof line, fh->fp)) {
    std::string l(line);
    if (l.compare(0, 6, "ENDMDL") == 0) break;
    if (l.compare(0, 6, "ATOM  ") != 0 || l.size() < 54 || (l[16] != ' ' && l[16] != 'A')) continue;
    std::string name;
    for (char c : l.substr(12, 4))
      if (c != ' ') name += c;
    if (name[0] == 'H') continue;
    atoms.push_back({name, l.substr(21, 6), std::stof(l.substr(30, 8)), std::stof(l.substr(38, 8)),
                     std::stof(l.substr(46, 8))});
  }
  int ierr = 0;
  kor_file_close(fh, &ierr);
  int nres = 0;
  std::string last;
  for (auto& a : atoms)
    if (a.key != last) ++nres, last = a.key;
  m.cd.natm = m.cd.natmall = static_cast<int>(atoms.size());
  m.seq.nres = nres;
  alloc_routines::amaxmodel(m);
  last.clear();
  int r = 0;
  for (size_t i = 0; i < atoms.size(); ++i) {
    const int k = static_cast<int>(i) + 1;
    if (atoms[i].key != last) {
      last = atoms[i].key;
      m.cd.iatmr1(++r) = k;
    }
    m.cd.x(k) = atoms[i].x;
    m.cd.y(k) = atoms[i].y;
    m.cd.z(k) = atoms[i].z;
    m.cd.iresatm(k) = r;
    if (atoms[i].name == "CA") ca.push_back(k);
  }
  return true;
}

int32_t stop_at(void* data, void* opt) {
  const int target = *static_cast<int*>(data);
  return static_cast<memory_cg_optimizer::cg_optimizer*>(opt)->step >= target ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::atoi(argv[1]) : 200;
  kor_set_log_handler();
  top_common.msglib = std::string(KOR_SOURCE_DIR) + "/korlib/messages.lib";
  int ierr = 0;
  io_routines::rdmsg(top_common.msglib, kor_maxmsg, kor_maxmsgchr, top_common.msg_level, top_common.msg_err_type,
                     top_common.msg_i1, top_common.msgs, top_common.msg_len, ierr);
  if (ierr) return 1;
  special_common.korvanel_initialized = true;
  restr_common.nphycns = 39;
  restr_common.maxresf = 2;
  kor_log_set(1, 0);  // no notes
  kor_log_set(2, 0);  // no warnings

  memory_model::model* m = memory_model::new_model();
  std::vector<int> ca;
  if (!load_chain(*m, std::string(KOR_SOURCE_DIR) + "/tests/data/1o6z_A.pdb.gz", ca)) return 1;
  const int n = m->cd.natm;
  std::vector<float> x0(m->cd.x.data(), m->cd.x.data() + n), y0(m->cd.y.data(), m->cd.y.data() + n),
      z0(m->cd.z.data(), m->cd.z.data() + n);
  auto dist = [&](int i, int j) {
    return std::sqrt((x0[i] - x0[j]) * (x0[i] - x0[j]) + (y0[i] - y0[j]) * (y0[i] - y0[j]) +
                     (z0[i] - z0[j]) * (z0[i] - z0[j]));
  };
  auto& rsr = m->rsr;
  auto add = [&](int i, int j, float d, float sd) {
    const int32_t atoms[2] = {i, j};
    const float p[2] = {d, sd};
    restraint_routines::addone(rsr, atoms, 2, p, 2, 3, 0, 1, 1);
  };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (dist(i, j) < 6.0f) add(i + 1, j + 1, dist(i, j), 0.1f);
  for (size_t a = 0; a < ca.size(); ++a)
    for (size_t b = a + 1; b < ca.size(); ++b) {
      const float d = dist(ca[a] - 1, ca[b] - 1);
      if (d >= 6.0f && d < 12.0f) add(ca[a], ca[b], d, 0.2f);
    }

  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  for (int a = 1; a <= n; ++a) {
    m->cd.x(a) += 2.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
    m->cd.y(a) += 2.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
    m->cd.z(a) += 2.0f * (ranlib_routines::ran3(libs->rand_state) - 0.5f);
  }

  energy_data* ed = memory_energy_data::new_energy_data();
  ed->lennard_jones_switch[0] = ed->coulomb_switch[0] = 6.5f;
  ed->lennard_jones_switch[1] = ed->coulomb_switch[1] = 7.5f;
  ed->contact_shell = 4.0f;
  ed->dielectric_constant = 1.0f;
  ed->radii_factor = 0.82f;
  ed->update_dynamic = 0.39f;
  ed->nonbonded_sel_atoms = 1;
  ed->nlogn_use = 15;
  ed->sphere_stdv = 0.05f;
  std::vector<int> all(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) all[static_cast<size_t>(i)] = i + 1;
  memory_state_optimizer::energy_selection esel;
  memory_state_optimizer::optimize_selection osel;
  std::vector<float> scale(39, 1.0f), groups(39, 0.0f);
  int pairs = 0;
  selection_routines::new_energy_selection(*m, all.data(), n, esel, ierr);
  selection_routines::new_optimize_selection(*m, all.data(), n, osel, ierr);
  objective_function_routines::preppdf(*m, esel, rsr, *ed, pairs, *libs, scale.data(), 39, ierr);
  if (ierr) return 1;

  memory_cg_optimizer::cg_optimizer* opt = memory_cg_optimizer::new_cg_optimizer();
  int target = steps;
  kor_optimizer_action_new(opt, stop_at, nullptr, &target, 1, 0, 0);
  opt->frontend_ref = opt;
  int status = 0;
  float value = 0;
  const double t_run = seconds([&] {
    cg_routines::conmin(status, value, *ed, 1000000, groups.data(), 39, m->cd.x.data(), m->cd.y.data(),
                        m->cd.z.data(), n, n, esel, osel, m->dvx.data(), m->dvy.data(), m->dvz.data(), rsr, nullptr,
                        pairs, 0, 0.0f, *m, scale.data(), *opt, *libs, ierr);
  });
  const int evals = opt->nevals;
  std::vector<float> state(static_cast<size_t>(osel.nvar)), grad(state.size());
  state_routines::xyz_to_state(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), state.data(), osel, n, *m);
  const double t_obj = seconds([&] {
    for (int k = 0; k < evals; ++k)
      state_routines::state_objfunc(true, false, groups.data(), 39, m->cd.x.data(), m->cd.y.data(), m->cd.z.data(),
                                    esel, m->dvx.data(), m->dvy.data(), m->dvz.data(), rsr, nullptr, *ed, pairs, *m,
                                    scale.data(), n, osel, state.data(), grad.data(), *libs, ierr);
  });

  std::printf("conjugate gradients: %d residues, %d atoms, %d restraints, %d state variables\n", m->seq.nres, n,
              rsr.ncsr, osel.nvar);
  std::printf("  %d steps, %d evaluations: %8.3f s (%.2f ms per step), objective %.4g -> %.4g\n", opt->step, evals,
              t_run, 1e3 * t_run / opt->step, opt->initial_energy, opt->current_energy);
  std::printf("  objective function and gradient: %8.3f s (%.1f%% of the run, %.3f ms per evaluation)\n", t_obj,
              100.0 * t_obj / t_run, 1e3 * t_obj / evals);
  memory_cg_optimizer::free_cg_optimizer(opt);
  selection_routines::free_energy_selection(esel);
  selection_routines::free_optimize_selection(osel);
  memory_energy_data::free_energy_data(ed);
  memory_libraries::free_libraries(libs);
  memory_model::free_model(m);
  return 0;
}
