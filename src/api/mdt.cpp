// Entry routines of the feature tables: the front end's table and bin
// library records (kor_mdt, mdt_library of korvanel.h), the bin library
// reader and the check of a table the front end has filled.
#include <string_view>

#include "api/entry_routines_gen.h"
#include "exported/include/ftext.h"
#include "memory/memory_kor_mdt.h"
#include "memory/memory_libraries.h"
#include "memory/memory_mdt_library.h"
#include "routines/mdt_routines.h"

namespace {

kor_mdt& mdt_of(void* handle) { return *static_cast<kor_mdt*>(handle); }
mdt_library& mlib_of(void* handle) { return *static_cast<mdt_library*>(handle); }
memory_libraries::libraries& libs_of(void* handle) { return *static_cast<memory_libraries::libraries*>(handle); }
std::string_view text_of(const char* s, int len) { return s ? std::string_view(s, static_cast<size_t>(len)) : ""; }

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
