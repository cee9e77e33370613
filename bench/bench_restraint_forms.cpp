// The static restraints of a real model, form by form: the target 4ek3_A of
// shared/data/pdb-nr70-pairs modelled on its template 4krd_A (288 residues,
// not a held-back pair) with the restraints that korvanel-model derives (its
// own protocol code, frontend/protocol_*.cpp), the atoms moved at random as for
// a model's start. For each form and feature kind present, the time per
// restraint of one evaluation with gradient:
//   tables     the library's evaluation (the flat tables of the set-up)
//   dispatch   the restraint-by-restraint evaluation (no tables)
//   reference  a plain loop written here over arrays of its own, doing the
//              same arithmetic in the same order
// and whether the three give the same value and gradient bit for bit. The
// least processor time of the thread over several rounds is kept (one
// thread; on a loaded machine the processor time is the measure).
//
//   bench_restraint_forms [--pair NAME] [--rounds N]
//   bench_restraint_forms --write DIR [--pair NAME]
// --write writes the model (DIR/<target>.pdb) and its restraints
// (DIR/<target>.rsr) and stops: the unit tests' real restraints of a
// held-back pair are made so (tests/data/objfn/).
// Exit 77 when the shared data are absent.
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "memory/memory_model.h"
#include "memory/memory_restraints.h"
#include "memory/memory_state_optimizer.h"
#include "outputs.h"
#include "protocol.h"
#include "routines/numerics/algebra_routines.h"
#include "routines/residues/dihedral_routines.h"
#include "routines/objective/e_binormal_module.h"
#include "routines/objective/e_gauss_module.h"
#include "routines/objective/e_harmonic_module.h"
#include "routines/features/feature_support_routines.h"
#include "routines/features/features_routines.h"
#include "routines/objective/flat_restraints_routines.h"
#include "routines/objective/objective_function_routines.h"
#include "routines/records/selection_routines.h"

namespace {

constexpr int kGroups = 39;
constexpr float kRT = e_harmonic_module::RT;

std::string shared_data() {
  for (const char* up : {"/..", "/../.."}) {
    const std::string d = std::string(KOR_SOURCE_DIR) + up + "/shared/data";
    if (g_file_test((d + "/pdb-nr70-pairs/pairs.tsv").c_str(), G_FILE_TEST_EXISTS)) return d;
  }
  return "";
}

// The restraints of one form and feature kind as plain arrays: atom
// numbers (na per restraint), parameters (np per restraint), modality and
// physical type - 1.
struct plain_set {
  int form = 0, code = 0, na = 0, np = 0;
  std::vector<int> atoms, mode, group;
  std::vector<float> p;
};

struct gradient {
  std::vector<float> x, y, z;
  explicit gradient(int n) : x(n, 0.0f), y(n, 0.0f), z(n, 0.0f) {}
  void clear() {
    std::fill(x.begin(), x.end(), 0.0f), std::fill(y.begin(), y.end(), 0.0f), std::fill(z.begin(), z.end(), 0.0f);
  }
  bool operator==(const gradient& o) const {
    return std::memcmp(x.data(), o.x.data(), 4 * x.size()) == 0 && std::memcmp(y.data(), o.y.data(), 4 * y.size()) == 0 &&
           std::memcmp(z.data(), o.z.data(), 4 * z.size()) == 0;
  }
};

inline void add(float* gx, float* gy, float* gz, float f, const int* a, int n, const float* dx, const float* dy,
                const float* dz) {
  for (int i = 0; i < n; ++i) gx[a[i] - 1] += f * dx[i];
  for (int i = 0; i < n; ++i) gy[a[i] - 1] += f * dy[i];
  for (int i = 0; i < n; ++i) gz[a[i] - 1] += f * dz[i];
}

// The reference loop over one set of form F on feature code C (3 for both
// dihedral codes): value and gradient.
template <int F, int C>
float reference_loop(const plain_set& s, const float* x, const float* y, const float* z, const float* w, gradient& g) {
  float total = 0.0f;
  float work[64];
  float *gx = g.x.data(), *gy = g.y.data(), *gz = g.z.data();
  const int n = static_cast<int>(s.group.size()), na = s.na;
  (void)na;
  for (int r = 0; r < n; ++r) {
    const int* a = s.atoms.data() + na * r;
    const float* p = s.p.data() + s.np * r;
    const float wg = w[s.group[r]], wrt = wg * kRT;
    const int modes = s.mode[r];
    float dx[8], dy[8], dz[8], e = 0.0f;
    int ierr = 0;
    if constexpr (F == 9) {
      const float v[2] = {dihedral_routines::dihedral(x, y, z, 0, a, 4), dihedral_routines::dihedral(x, y, z, 0, a + 4, 4)};
      e = e_binormal_module::binormal(wg, v, modes, p, 6 * modes, work);
      features_routines::ddihedral(x, y, z, 0, a, 4, dx, dy, dz, ierr);
      features_routines::ddihedral(x, y, z, 0, a + 4, 4, dx + 4, dy + 4, dz + 4, ierr);
      float f1, f2;
      e_binormal_module::binormal_gradient(wg, modes, p, work, f1, f2);
      add(gx, gy, gz, f1, a, 4, dx, dy, dz);
      add(gx, gy, gz, f2, a + 4, 4, dx + 4, dy + 4, dz + 4);
      total += e;
      continue;
    }
    constexpr int kAtoms = C == 1 ? 2 : (C == 2 ? 3 : 4);
    float v;
    if constexpr (C == 1) {
      const int i = a[0] - 1, j = a[1] - 1;
      const float ux = x[j] - x[i], uy = y[j] - y[i], uz = z[j] - z[i];
      v = std::sqrt((ux * ux + uy * uy) + uz * uz);
      float ex = 0.0f, ey = 0.0f, ez = 0.0f;
      if (std::fabs(v) >= 1.0e-15f) ex = (x[i] - x[j]) / v, ey = (y[i] - y[j]) / v, ez = (z[i] - z[j]) / v;
      dx[0] = ex, dy[0] = ey, dz[0] = ez, dx[1] = -ex, dy[1] = -ey, dz[1] = -ez;
    } else if constexpr (C == 2) {
      v = feature_support_routines::angle(x, y, z, 0, a, 3);
      features_routines::dangle(x, y, z, 0, a, 3, v, dx, dy, dz);
    } else {
      v = dihedral_routines::dihedral(x, y, z, 0, a, 4);
      features_routines::ddihedral(x, y, z, 0, a, 4, dx, dy, dz, ierr);
    }
    if constexpr (F == 3) {
      const float d = C == 1 ? v - p[0] : algebra_routines::diffrad2(v, p[0]);
      const float zd = d / p[1];
      e = wrt * (zd * 0.5f * zd);
      add(gx, gy, gz, wrt * zd / p[1], a, kAtoms, dx, dy, dz);
    } else if constexpr (F == 7) {
      const float k = p[1], fn = static_cast<float>(modes);
      e = wg * (std::fabs(k) - k * std::cos(fn * v + p[0]));
      add(gx, gy, gz, ((wg * k) * fn) * std::sin(fn * v + p[0]), a, kAtoms, dx, dy, dz);
    } else {
      e = e_gauss_module::gauss(wg, &v, C, modes, p, 3 * modes, work, ierr);
      float f;
      if (e_gauss_module::gauss_gradient(wg, modes, p, work, f)) add(gx, gy, gz, f, a, kAtoms, dx, dy, dz);
    }
    total += e;
  }
  return total;
}

float reference(const plain_set& s, const float* x, const float* y, const float* z, const float* w, gradient& g) {
  const int c = std::min(s.code, 3);
  switch (s.form * 10 + c) {
    case 31: return reference_loop<3, 1>(s, x, y, z, w, g);
    case 32: return reference_loop<3, 2>(s, x, y, z, w, g);
    case 33: return reference_loop<3, 3>(s, x, y, z, w, g);
    case 41: return reference_loop<4, 1>(s, x, y, z, w, g);
    case 42: return reference_loop<4, 2>(s, x, y, z, w, g);
    case 43: return reference_loop<4, 3>(s, x, y, z, w, g);
    case 71: return reference_loop<7, 1>(s, x, y, z, w, g);
    case 72: return reference_loop<7, 2>(s, x, y, z, w, g);
    case 73: return reference_loop<7, 3>(s, x, y, z, w, g);
    default: return reference_loop<9, 3>(s, x, y, z, w, g);
  }
}

struct row {
  std::string name;
  int n = 0;
  double tables = 0, dispatch = 0, ref = 0;
  bool same = false;
};

// The processor time of this thread, in nanoseconds: a thread that waits
// for a core while others run is not charged for the wait.
double thread_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

double best_ns(int rounds, int reps, int n, const std::function<void()>& f) {
  double best = 1e300;
  for (int k = 0; k < rounds; ++k) {
    const double t0 = thread_ns();
    for (int i = 0; i < reps; ++i) f();
    best = std::min(best, (thread_ns() - t0) / reps);
  }
  return best / std::max(n, 1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string pair = "4ek3_A-4krd_A", write_dir;
  int rounds = 20;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--pair") pair = argv[i + 1];
    else if (a == "--write") write_dir = argv[i + 1];
    else if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  const std::string data = shared_data();
  if (data.empty()) {
    std::printf("SKIPPED: no shared data beside the project\n");
    return 77;
  }
  const std::string pir = data + "/pdb-nr70-pairs/alignments/" + pair + ".pir";
  std::string target;
  {
    gchar* text = nullptr;
    if (!g_file_get_contents(pir.c_str(), &text, nullptr, nullptr)) {
      std::fprintf(stderr, "no alignment %s\n", pir.c_str());
      return 1;
    }
    const std::string t(text);
    g_free(text);
    target = t.substr(4, t.find('\n') - 4);
  }
  // The run log of the protocol goes to a scratch folder.
  std::string dir_template = std::string(g_get_tmp_dir()) + "/bench_restraint_forms_XXXXXX";
  std::vector<char> dir_buf(dir_template.begin(), dir_template.end());
  dir_buf.push_back('\0');
  if (!g_mkdtemp(dir_buf.data())) return 1;
  const std::string out(dir_buf.data());

  protocol::job j;
  j.opt.alignment = pir;
  j.opt.target = target;
  j.opt.atom_dirs = {data + "/pdb-nr70", data + "/pdb-nr70-extra"};
  j.opt.out_dir = out;
  // The protocol's run log stays in memory (the program opens it only when
  // it writes models).
  outputs::keep_run_log_in_memory();
  j.start();
  j.read_alignment();
  j.make_topology();
  j.build_coordinates();
  j.make_restraints();
  int ierr = 0;
  kor_randomize_xyz(j.mdl, j.libs, j.atoms.data(), static_cast<int>(j.atoms.size()), 0.5f, &ierr);
  auto& mdl = *static_cast<memory_model::model*>(j.mdl);
  auto& rsr = mdl.rsr;
  int status = 0;
  if (!write_dir.empty()) {
    const std::string pdb = write_dir + "/" + target + ".pdb", rfile = write_dir + "/" + target + ".rsr";
    kor_file* fh = kor_file_open(pdb.c_str(), "w");
    kor_model_write(j.mdl, j.libs, nullptr, 0, fh, "PDB", 0, 1, &ierr);
    kor_file_close(fh, &ierr);
    kor_restraints_write(j.mdl, rfile.c_str(), &ierr);
    std::printf("%s: %d atoms, %d restraints: %s, %s (status %d)\n", target.c_str(), mdl.cd.natm, rsr.ncsr,
                pdb.c_str(), rfile.c_str(), ierr);
    status = ierr;
  } else {
    const int natm = mdl.cd.natm;
    std::vector<float> scale(kGroups, 1.0f), groups(kGroups, 0.0f);
    memory_state_optimizer::energy_selection esel;
    selection_routines::new_energy_selection(mdl, j.atoms.data(), static_cast<int>(j.atoms.size()), esel, ierr);
    const std::vector<int32_t> picked(rsr.indcsr.data(), rsr.indcsr.data() + rsr.nselcsr);
    // The picked restraints by form and first feature kind.
    std::map<std::string, std::vector<int32_t>> kinds;
    std::map<std::string, plain_set> plain;
    auto name_of = [](const int32_t* h) {
      const char* feat = h[2] == 1 ? "distance" : h[2] == 2 ? "angle" : "dihedral";
      const char* form = h[0] == 3 ? "harmonic" : h[0] == 4 ? "multiple Gaussian" : h[0] == 7 ? "cosine"
                       : h[0] == 9 ? "binormal" : "other";
      return std::string(form) + (h[0] == 9 ? " (two dihedrals)" : std::string(", ") + feat);
    };
    for (int32_t k : picked) {
      const int32_t* h = &rsr.itcsr(rsr.ispec(k));
      kinds[name_of(h)].push_back(k);
      if (h[0] != 3 && h[0] != 4 && h[0] != 7 && h[0] != 9) continue;
      plain_set& s = plain[name_of(h)];
      const int np = h[0] == 3 || h[0] == 7 ? 2 : (h[0] == 4 ? 3 : 6) * static_cast<int>(h[1]);
      s.form = h[0], s.code = h[2], s.na = h[4], s.np = std::max(s.np, np);  // one stride per set
    }
    for (int32_t k : picked) {
      const int32_t* h = &rsr.itcsr(rsr.ispec(k));
      auto it = plain.find(name_of(h));
      if (it == plain.end()) continue;
      plain_set& s = it->second;
      const int* a = &rsr.indatm(rsr.iatm(k));
      s.atoms.insert(s.atoms.end(), a, a + s.na);
      const float* p = &rsr.pcsr(rsr.ipcsr(k));
      const size_t at = s.p.size();
      s.p.resize(at + static_cast<size_t>(s.np), 0.0f);
      std::copy(p, p + std::min<int>(s.np, h[5]), s.p.begin() + static_cast<long>(at));
      s.mode.push_back(h[1]);
      s.group.push_back(h[3] - 1);
    }
    kinds["all picked restraints"] = picked;
    const float* x = mdl.cd.x.data();
    const float* y = mdl.cd.y.data();
    const float* z = mdl.cd.z.data();
    gradient g1(natm), g2(natm), g3(natm);
    std::vector<row> rows;
    for (auto& [name, list] : kinds) {
      row rw;
      rw.name = name;
      rw.n = static_cast<int>(list.size());
      std::copy(list.begin(), list.end(), rsr.indcsr.data());
      rsr.nselcsr = rw.n;
      int pr = 0;
      objective_function_routines::preppdf(mdl, esel, rsr, *j.edat, pr, *static_cast<memory_libraries::libraries*>(j.libs),
                                           scale.data(), kGroups, ierr);
      auto eval = [&](gradient& g) {
        int e = 0;
        return objective_function_routines::featpdf_static(true, false, groups.data(), kGroups, *j.edat, scale.data(),
                                                           x, y, z, mdl, g.x.data(), g.y.data(), g.z.data(), rsr, e);
      };
      const int reps = std::max(1, 100000 / std::max(rw.n, 1));
      g1.clear();
      const float e1 = eval(g1);
      rw.tables = best_ns(rounds, reps, rw.n, [&] { eval(g1); });
      flat_restraints_routines::clear();
      g2.clear();
      const float e2 = eval(g2);
      rw.dispatch = best_ns(rounds, reps, rw.n, [&] { eval(g2); });
      float e3 = e1;
      bool ref_same = true;
      if (plain.count(name)) {
        g3.clear();
        e3 = reference(plain[name], x, y, z, scale.data(), g3);
        rw.ref = best_ns(rounds, reps, rw.n, [&] { reference(plain[name], x, y, z, scale.data(), g3); });
        g3.clear();
        reference(plain[name], x, y, z, scale.data(), g3);
        ref_same = std::memcmp(&e3, &e1, 4) == 0;
      }
      // One evaluation of each from zero, compared bit for bit.
      g1.clear(), g2.clear();
      objective_function_routines::preppdf(mdl, esel, rsr, *j.edat, pr, *static_cast<memory_libraries::libraries*>(j.libs),
                                           scale.data(), kGroups, ierr);
      eval(g1);
      flat_restraints_routines::clear();
      eval(g2);
      rw.same = std::memcmp(&e1, &e2, 4) == 0 && g1 == g2 && ref_same && (!plain.count(name) || g3 == g1);
      if (!rw.same) status = 1;
      rows.push_back(rw);
    }
    std::copy(picked.begin(), picked.end(), rsr.indcsr.data());
    rsr.nselcsr = static_cast<int>(picked.size());
    selection_routines::free_energy_selection(esel);
    std::printf("model %s: %d residues, %d atoms, %d picked restraints; one evaluation with gradient\n\n",
                target.c_str(), mdl.seq.nres, natm, rsr.nselcsr);
    std::printf("| form, feature | restraints | tables (ns) | dispatch (ns) | reference (ns) | tables / reference | "
                "same bits |\n|---|---|---|---|---|---|---|\n");
    for (const row& r : rows) {
      if (r.ref > 0)
        std::printf("| %s | %d | %.1f | %.1f | %.1f | %.2f | %s |\n", r.name.c_str(), r.n, r.tables, r.dispatch, r.ref,
                    r.tables / r.ref, r.same ? "yes" : "NO");
      else
        std::printf("| %s | %d | %.1f | %.1f | | | %s |\n", r.name.c_str(), r.n, r.tables, r.dispatch,
                    r.same ? "yes" : "NO");
    }
  }
  j.finish();
  const std::string log = out + "/" + target + ".log";
  g_remove(log.c_str());
  g_rmdir(out.c_str());
  return status;
}
