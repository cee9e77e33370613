// Thin boundary functions of the object constructors and destructors: each
// passes its arguments to its entry routine (a value by the address of its
// own copy) and returns what that returns.
#include "korvanel.h"

#include "api/sequence_db.h"
#include "api/profile.h"
#include "api/saxsdata.h"
#include "api/density.h"
#include "api/energy_data.h"
#include "api/io_data.h"
#include "api/libraries.h"
#include "api/group_restraints.h"
#include "api/pssmdbobj.h"

extern "C" {
// The address passed is that of this function's own parameter, which is gone once the call
// returns: the entry routine has to read the reference during the call, and a change it makes
// there does not reach the caller.
void *kor_sequence_db_new(void *frontend_ref) { return kor_sequence_db_new_f(&frontend_ref); }
// The cast from void* checks nothing, so obj has to come from the matching constructor above.
void kor_sequence_db_free(void *obj) { kor_sequence_db_free_f(static_cast<memory_sequence_db::sequence_db*>(obj)); }

void *kor_profile_new(void *frontend_ref) { return kor_profile_new_f(&frontend_ref); }
void kor_profile_free(void *obj) { kor_profile_free_f(static_cast<memory_profile::profile*>(obj)); }

void *kor_saxsdata_new(void) { return kor_saxsdata_new_f(); }
void kor_saxsdata_free(void *obj) { kor_saxsdata_free_f(static_cast<memory_saxsdata::saxsdata*>(obj)); }

void *kor_density_new(void *frontend_ref) { return kor_density_new_f(&frontend_ref); }
void kor_density_free(void *obj) { kor_density_free_f(static_cast<memory_density::density*>(obj)); }

// The pointer keeps its type here, so the destructor needs no cast and a C++ compiler refuses
// another kind of object.
energy_data *kor_energy_data_new(void) { return kor_energy_data_new_f(); }
void kor_energy_data_free(energy_data *obj) { kor_energy_data_free_f(obj); }

io_data *kor_io_data_new(void) { return kor_io_data_new_f(); }
void kor_io_data_free(io_data *obj) { kor_io_data_free_f(obj); }

void *kor_libraries_new(void *frontend_ref) { return kor_libraries_new_f(&frontend_ref); }
void kor_libraries_free(void *obj) { kor_libraries_free_f(static_cast<memory_libraries::libraries*>(obj)); }

void *kor_group_restraints_new(void *frontend_ref) { return kor_group_restraints_new_f(&frontend_ref); }
void kor_group_restraints_free(void *obj) { kor_group_restraints_free_f(static_cast<memory_group_restraints::group_restraints*>(obj)); }

void *kor_pssmdbobj_new(void *frontend_ref) { return kor_pssmdbobj_new_f(&frontend_ref); }
// A libraries pointer would compile here too, since both are void* to the caller; only the pairing
// of constructor and destructor keeps the cast right.
void kor_pssmdbobj_free(void *obj) { kor_pssmdbobj_free_f(static_cast<memory_pssmdbobj::pssmdbobj*>(obj)); }

}  // extern "C"
