// The SAXS file readers on a data set set up for a model of three atoms: the
// first byte chooses the measured profile (0), the measured P(r) (1), or the
// form-factor file of the heavy-atom (2), all-atom (3) or residue (4) mode.
// A profile or P(r) that is refused must leave the data set as it was; one
// that is read must hold its points within the arrays.
#include <cmath>
#include <cstring>
#include <string>

#include "commands/saxs/ini_saxs_module.h"
#include "commands/saxs/saxs_pr_read_module.h"
#include "commands/saxs/saxs_read_module.h"
#include "common/special_common.h"
#include "fuzz_support.h"
#include "memory/memory_model.h"
#include "memory/memory_saxsdata.h"
#include "routines/saxs/saxs_routines.h"
#include "routines/text/file_routines.h"

namespace {

const char kElements[] =
    "H 0.489918 0.262003 0.196767 0.049879 0 0.001305 20.6593 7.74039 49.5519 2.20159 0 5.15\n"
    "C 2.31 1.02 1.5886 0.865 0 0.2156 20.8439 10.2075 0.5687 51.6512 0 16.44\n"
    "N 12.2126 3.1322 2.0125 1.1663 0 -11.529 0.0057 9.8933 28.9975 0.5826 0 2.49\n"
    "O 3.0485 2.2868 1.5463 0.867 0 0.2508 13.2771 5.7011 0.3239 32.9089 0 9.13\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kor_fuzz::setup();
  if (size < 1) return 0;
  special_common.korvanel_initialized = true;
  kor_fuzz::clear_scratch();
  const int mode = data[0] % 5;
  const std::string input = kor_fuzz::put_file("input", data + 1, size - 1);
  const std::string elements =
      kor_fuzz::put_file("elements", reinterpret_cast<const uint8_t*>(kElements), sizeof kElements - 1);

  memory_model::model* m = memory_model::new_model();
  m->cd.maxatm = 3;
  m->seq.maxres = 1;
  m->seq.nres = 1;
  memory_model::alloc_model(*m);
  m->cd.natm = m->cd.natmall = 3;
  const char* names[3] = {"C", "N", "O"};
  for (int i = 1; i <= 3; ++i) {
    m->cd.x(i) = static_cast<float>(i);
    m->cd.y(i) = 0.5f * i;
    m->cd.z(i) = 0.0f;
    m->cd.iresatm(i) = 1;
    m->cd.atmnam(i).assign(names[i - 1]);
  }
  m->seq.irestyp(1) = 1;
  m->cd.iatmr1(1) = 1;

  const char* rep[5] = {"heav", "heav", "heav", "allh", "CA"};
  const bool file_is_formfactors = mode >= 2;
  memory_saxsdata::saxsdata* sd = memory_saxsdata::new_saxsdata();
  const int atoms[3] = {1, 2, 3};
  int ierr = 0;
  ini_saxs_module::ini_saxs(*sd, *m, atoms, 3, 0.0, 0.3, 40, 31, 15, rep[mode], file_is_formfactors ? input : elements,
                            "sq", 0.0, 0.0, 0.3, "reciprocal", 0.334, true, 100, 0.1, 20, 1.0, false, false, false,
                            false, false, ierr);
  if (!file_is_formfactors && ierr == 0) {
    const int ns = sd->ns, nr_exp = sd->nr_exp;
    const double first = sd->s(1);
    kor_file* fh = nullptr;
    int err = 0;
    file_routines::openf(fh, input, "r", err);
    if (err == 0) {
      if (mode == 0)
        saxs_read_module::saxs_read(*sd, fh, err);
      else
        saxs_pr_read_module::saxs_pr_read(*sd, fh, err);
      file_routines::closef(fh, err);
    }
    if (err != 0) {
      if (sd->ns != ns || sd->nr_exp != nr_exp || (mode == 0 && sd->s(1) != first)) std::abort();
    } else if (mode == 0) {
      if (sd->ns < 2 || sd->ns > sd->maxs || sd->int_exp.ub() < sd->ns) std::abort();
      // The profile of the model at the file's points.
      saxs_routines::double_xyz c;
      c.set(m->cd.x.data(), m->cd.y.data(), m->cd.z.data(), 3);
      saxs_routines::model_profile(*sd, c.x.data(), c.y.data(), c.z.data(), 3, "fuzz", err);
    } else if (sd->nr_exp < 2 || sd->r_exp.ub() != sd->nr_exp) {
      std::abort();
    }
  }
  memory_saxsdata::free_saxsdata(sd);
  memory_model::free_model(m);
  return 0;
}
