// Entry routines of the feature tables: the front end's table and bin
// library records (kor_mdt, mdt_library of korvanel.h), the bin library
// reader, the check of a table the front end has filled, the template
// data that a table needs, the precalculation of an alignment's feature
// data and single feature bins.
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/structure/template_structures_module.h"
#include "exported/include/ftext.h"
#include "memory/memory_alignment.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_libraries.h"
#include "memory/memory_mdt_library.h"
#include "routines/restraints/mdt_routines.h"
#include "routines/restraints/mdt_support_routines.h"

namespace {

kor_mdt& mdt_of(void* handle) { return *static_cast<kor_mdt*>(handle); }
mdt_library& mlib_of(void* handle) { return *static_cast<mdt_library*>(handle); }
memory_libraries::libraries& libs_of(void* handle) { return *static_cast<memory_libraries::libraries*>(handle); }
memory_alignment::alignment& aln_of(void* handle) { return *static_cast<memory_alignment::alignment*>(handle); }
using entry_args::text_of;

}  // namespace

void kor_mdt_init_f(void* mdt) { memory_kor_mdt::init_kor_mdt(mdt_of(mdt)); }

void kor_mdt_dealloc_f(void* mdt) { memory_kor_mdt::dealloc_kor_mdt(mdt_of(mdt)); }

void kor_mdt_library_init_f(void* mlib) { memory_mdt_library::init_mdt_library(mlib_of(mlib)); }

void kor_mdt_library_dealloc_f(void* mlib) { memory_mdt_library::dealloc_mdt_library(mlib_of(mlib)); }

void kor_mdt_library_readbin_f(void* mlib, void* libs, const char* file, const int& igroup, const char* distatm,
                               int& ierr, int file_len, int distatm_len) {
  // The two distance atom names lie end to end, distatm_len characters each.
  const kor::ftext_list names(distatm ? distatm : "", distatm ? 2 : 0, distatm_len);
  mdt_routines::rdbin(text_of(file, file_len), mlib_of(mlib), igroup, names, libs_of(libs), ierr);
}

void kor_mdt_setup_check_f(void* mdt, void* mlib, int& ierr) {
  mdt_routines::setup_check(mdt_of(mdt), mlib_of(mlib), ierr);
}

void kor_mdt_getdata_f(void* mdt, int* count, void* aln, const float& dist, const int& sdch, const int& acctyp,
                       const int& krow, void* io, void* libs, int& ierr) {
  memory_alignment::alignment& a = aln_of(aln);
  int n = 0;
  template_structures_module::getdata(mdt_of(mdt).iusedata, n, a.nseq, a, dist, sdch, acctyp, krow,
                                      *static_cast<const io_data*>(io), libs_of(libs), ierr);
  if (count) *count = n;
}

void kor_mdt_precalc_f(void* mdt, void* mlib, void* aln, void* libs, int& ierr) {
  memory_alignment::alignment& a = aln_of(aln);
  mdt_routines::precalc(a.nseq, mdt_of(mdt).nfeat, mdt_of(mdt), a, libs_of(libs), mlib_of(mlib), ierr);
}

int kor_mdt_index_f(const int& ifeat, void* aln, const int& is1, const int& ip1, const int& is2, const int& ir1,
                    const int& ir2, const int& ir1p, const int& ir2p, void* mlib, const int& ip2, const int& is3,
                    const int& ir3, const int& ir3p, void* libs, void* edat, int& ierr) {
  const mdt_library& lib = mlib_of(mlib);
  const memory_libraries::libraries& l = libs_of(libs);
  return mdt_support_routines::mdt_index(ifeat, aln_of(aln), is1, ip1, is2, ir1, ir2, lib.idisttype, ir1p, ir2p, lib,
                                         ip2, is3, ir3, ir3p, l.rrwght, l, *static_cast<energy_data*>(edat), ierr);
}
