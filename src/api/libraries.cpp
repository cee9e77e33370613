// Entry routines of the libraries objects: creation and destruction on the
// front end's request, the serialisation of their random-number state,
// its seed and draws, reading the per-environment libraries and the residue-type library, and
// the residue-type name and code conversions.
// Residue types cross this boundary unshifted (1..nrestyp, 0 for none).
#include <cstdint>
#include <string_view>

#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "common/io_routines.h"
#include "exported/dstr.h"
#include "exported/kor_serialize.h"
#include "exported/ranlib_routines.h"
#include "main/top_kor_routines.h"
#include "memory/memory_libraries.h"
#include "routines/residues/atom_residue_routines.h"
#include "routines/residues/residue_type_routines.h"

using memory_libraries::libraries;

namespace {
libraries& libs_of(void* handle) { return *static_cast<libraries*>(handle); }
using entry_args::text_of;
}  // namespace

// Creates a new object and keeps the front end's value in it.
void* kor_libraries_new_f(void* const& frontend_ref) {
  memory_libraries::libraries* obj = memory_libraries::new_libraries();
  obj->frontend_ref = frontend_ref;
  return obj;
}

void kor_libraries_free_f(void* libs) { memory_libraries::free_libraries(static_cast<memory_libraries::libraries*>(libs)); }

extern "C" {

int kor_libraries_serialize(kor_file* fh, void* libs, int* ierr) {
  if (!io_routines::handle_given(libs, "kor_libraries_serialize", "libs", ierr)) return 0;
  return serialize_rand_state(fh, static_cast<memory_libraries::libraries*>(libs)->rand_state, ierr);
}

int kor_libraries_unserialize(kor_file* fh, void* libs, int* ierr) {
  if (!io_routines::handle_given(libs, "kor_libraries_unserialize", "libs", ierr)) return 0;
  return unserialize_rand_state(fh, static_cast<memory_libraries::libraries*>(libs)->rand_state, ierr);
}

}  // extern "C"

int kor_libraries_rand_seed_get_f(void* libs) { return libs_of(libs).rand_state.seed; }

// The seed word, then 200 draws: a negative seed (or a state never drawn
// from) rebuilds the table at the first of them, so that one seed always
// gives one sequence; a positive seed on a state in use only moves it on.
void kor_libraries_rand_seed_set_f(void* libs, const int& seed) {
  rand_state& st = libs_of(libs).rand_state;
  st.seed = seed;
  for (int k = 0; k < 200; ++k) ranlib_routines::ran3(st);
}

float kor_random_number_f(void* libs) { return ranlib_routines::ran3(libs_of(libs).rand_state); }

void kor_random_perturb_f(void* libs, const int& n) {
  rand_state& st = libs_of(libs).rand_state;
  // Counted wide: fifty draws per unit overflow an int beyond 42 949 672 units.
  for (int64_t k = 0; k < int64_t{50} * n; ++k) ranlib_routines::ran3(st);
}

// The reader clears the flag itself.
void kor_libraries_read_libs_f(void* libs, const char* file, int& ierr, int file_len) {
  top_kor_routines::read_all_libs(libs_of(libs), text_of(file, file_len), ierr);
}

void kor_read_restyp_lib_f(void* libs, const char* file, int& ierr, int file_len) {
  ierr = 0;
  residue_type_routines::read_restyp_lib(text_of(file, file_len), libs_of(libs), ierr);
}

char* kor_residue_name_from_type_f(const int& type, void* libs) {
  return cstring_from_fortran(atom_residue_routines::int2crm(type, libs_of(libs)));
}

char* kor_residue_pdbnam_from_type_f(const int& type, void* libs) {
  return cstring_from_fortran(atom_residue_routines::int2str(type, libs_of(libs)));
}

char* kor_residue_code_from_type_f(const int& type, void* libs) {
  const char c = atom_residue_routines::int2chr(type, libs_of(libs));
  return cstring_from_fortran(std::string_view(&c, 1));
}

int kor_residue_is_hetatm_f(const int& type, void* libs) {
  return atom_residue_routines::is_hetatm(type, libs_of(libs)) ? 1 : 0;
}

int kor_residue_type_from_name_f(const char* name, void* libs, int name_len) {
  return atom_residue_routines::icrm2int(text_of(name, name_len), libs_of(libs));
}

int kor_residue_type_from_pdbnam_f(const char* pdbnam, void* libs, int pdbnam_len) {
  return atom_residue_routines::istr2int(text_of(pdbnam, pdbnam_len), libs_of(libs));
}

// A code of exactly one character (trailing blanks aside) is looked up.
int kor_residue_type_from_code_f(const char* code, void* libs, int code_len) {
  std::string_view c = kor::trim_right(text_of(code, code_len));
  if (c.size() != 1) return 0;
  return atom_residue_routines::ichr2int(c[0], libs_of(libs));
}
