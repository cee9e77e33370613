// Entry routines of the PSSM databases: creation and destruction on the front
// end's request, making a database from a list of profiles, reading one.
#include "api/entry_args.h"
#include "api/entry_routines_gen.h"
#include "commands/profiles/make_pssmdb_module.h"
#include "commands/profiles/read_pssmdb_module.h"
#include "memory/memory_libraries.h"
#include "memory/memory_pssmdbobj.h"

// Creates a new object and keeps the front end's value in it.
void* kor_pssmdbobj_new_f(void* const& frontend_ref) {
  // The object is made first and the front end's value is then stored in it. The pointer goes back
  // untyped and serves as the handle for the read and free routines here.
  memory_pssmdbobj::pssmdbobj* obj = memory_pssmdbobj::new_pssmdbobj();
  obj->frontend_ref = frontend_ref;
  return obj;
}

// Ends the life of a handle from kor_pssmdbobj_new_f. The cast is unchecked, so only a pointer to
// a pssmdbobj may come in, and it must not be used afterwards.
void kor_pssmdbobj_free_f(void* pssmdb) { memory_pssmdbobj::free_pssmdbobj(static_cast<memory_pssmdbobj::pssmdbobj*>(pssmdb)); }

// Numbers arrive by reference, and the text lengths follow ierr in the same order as the texts. A
// new text argument therefore needs its length at the matching place in that tail.
void kor_pssmdb_make_f(void* libs, const char* profile_list_file, const char* profile_format, const char* rr_file,
                       const float& matrix_offset, const float& lambda, const char* output_file,
                       const char* pssm_weights_type, int& ierr, int profile_list_file_len, int profile_format_len,
                       int rr_file_len, int output_file_len, int pssm_weights_type_len) {
  // Cleared first, so that a value left from an earlier call cannot pass for a failure of this
  // one.
  ierr = 0;
  make_pssmdb_module::make_pssmdb(entry_args::text_of(profile_list_file, profile_list_file_len),
                                  entry_args::text_of(profile_format, profile_format_len),
                                  entry_args::text_of(rr_file, rr_file_len), matrix_offset, lambda,
                                  entry_args::text_of(output_file, output_file_len),
                                  entry_args::text_of(pssm_weights_type, pssm_weights_type_len),
                                  *static_cast<memory_libraries::libraries*>(libs), ierr);
}

void kor_pssmdbobj_read_f(void* pssmdb, const char* file, const char* format, int& ierr, int file_len,
                          int format_len) {
  // The handle is dereferenced without a test, so it must be a live database object.
  ierr = 0;
  read_pssmdb_module::read_pssmdb(entry_args::text_of(file, file_len), entry_args::text_of(format, format_len),
                                  *static_cast<memory_pssmdbobj::pssmdbobj*>(pssmdb), ierr);
}
