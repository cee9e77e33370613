// The restraint file reader, on a model of 30 atoms in 6 residues, by the
// entry routine's road (the counting pass, the room, the reading pass).
// A file that fails must leave the model as it was; a file that reads must
// hold only atom numbers of the model, its restraints are evaluated (the
// objective of every atom: an error of the call or a finite value), and
// writing what was read and reading that back must give the same text
// again.
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "commands/objective/objfunc_module.h"
#include "commands/restraints/read_restraints_module.h"
#include "commands/restraints/write_restraints_module.h"
#include "common/restr_common.h"
#include "common/special_common.h"
#include "fuzz_support.h"
#include "memory/memory_energy_data.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory/alloc_routines.h"
#include "routines/records/check_routines.h"

namespace {

memory_model::model* new_test_model() {
  auto* m = memory_model::new_model();
  m->cd.natm = 30;
  m->cd.natmall = 30;
  m->seq.nres = 6;
  m->seq.nseg = 1;
  alloc_routines::amaxmodel(*m);
  for (int r = 1; r <= 6; ++r) m->cd.iatmr1(r) = 5 * r - 4;
  for (int a = 1; a <= 30; ++a) m->cd.iresatm(a) = (a + 4) / 5;
  return m;
}

int read_file(const std::string& path, memory_model::model& m) {
  auto& rsr = m.rsr;
  const int n0 = rsr.ncsr, t0 = rsr.ntcsr, a0 = rsr.narrays;
  int ierr = 0;
  read_restraints_module::read_restraints(path, m, 10, 12, 38, true, restr_common.maxresf, ierr);
  if (ierr) return ierr;
  check_routines::chk_rsr_space(rsr, 0, 0, 0);
  rsr.ncsr = n0;
  rsr.ntcsr = t0;
  rsr.narrays = a0;
  read_restraints_module::read_restraints(path, m, 10, 12, 38, false, restr_common.maxresf, ierr);
  return ierr;
}

// The objective of every atom at coordinates spread over a few angstroms
// (the evaluation's own checks refuse what it cannot evaluate): never a
// value that is not finite without the error flag.
void evaluate(memory_model::model& m) {
  static energy_data* ed = memory_energy_data::new_energy_data();
  static memory_libraries::libraries* libs = memory_libraries::new_libraries();
  if (m.psd.npsd != 0) return;  // pseudo atoms need the room the entry routines give them
  for (int a = 1; a <= m.cd.natm; ++a) {
    m.cd.x(a) = 1.5f * static_cast<float>(a);
    m.cd.y(a) = 1.1f * static_cast<float>(a % 5);
    m.cd.z(a) = 0.9f * static_cast<float>(a % 3);
  }
  std::vector<int> all(static_cast<size_t>(m.cd.natm));
  std::iota(all.begin(), all.end(), 1);
  std::vector<float> scale(static_cast<size_t>(restr_common.nphycns), 1.0f);
  float value = 0.0f;
  int ierr = 0;
  objfunc_module::get_objfunc(restr_common.nphycns, m, all.data(), m.cd.natm, *ed, value, scale.data(), *libs, ierr);
  if (ierr == 0 && !std::isfinite(value)) std::abort();
  kor_error_clear();
}

std::string slurp(const std::string& path) {
  std::string s;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

std::string write_file(const memory_model::model& m, const char* name) {
  const std::string path = kor_fuzz::scratch_dir() + "/" + name;
  int ierr = 0;
  write_restraints_module::write_restraints(path, m, "TEXT", ierr);
  if (ierr) std::abort();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  special_common.korvanel_initialized = true;
  restr_common.nmthcns = 10;
  restr_common.nfeats = 12;
  restr_common.nphycns = 38;
  restr_common.maxresf = 2;
  const std::string path = kor_fuzz::put_file("input.rsr", data, size);
  memory_model::model* m = new_test_model();
  const int ierr = read_file(path, *m);
  kor_error_clear();
  const auto& rsr = m->rsr;
  if (ierr) {
    if (rsr.ncsr || rsr.nselcsr || rsr.nexcl || rsr.narrays || m->psd.npsd || m->sym.natmsym || m->sym.nsegsym ||
        m->rigid)
      std::abort();
  } else {
    const int all = m->cd.natm + m->psd.npsd;
    for (int i = 1; i <= rsr.ncsr; ++i) {
      const int natm = rsr.itcsr(rsr.ispec(i) + 4);
      for (int k = 0; k < natm; ++k) {
        const int a = rsr.indatm(rsr.iatm(i) + k);
        if (a < 1 || a > all) std::abort();
      }
    }
    const std::string first = write_file(*m, "first.rsr");
    memory_model::model* back = new_test_model();
    if (read_file(first, *back) != 0) std::abort();
    const std::string second = write_file(*back, "second.rsr");
    if (slurp(first) != slurp(second)) std::abort();
    memory_model::free_model(back);
    evaluate(*m);
  }
  memory_model::free_model(m);
  kor_fuzz::clear_scratch();
  return 0;
}
