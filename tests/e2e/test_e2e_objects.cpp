// Constructors and destructors of sequence databases, profiles, SAXS data,
// density maps, energy data, io data, libraries, group restraints and PSSM
// databases through the shared library, and the in-place records as the
// front end sees them in the public header.
#include <gtest/gtest.h>


#include <cstddef>
#include <cstdio>
#include <string>

#include "e2e_support.h"
#include "korvanel.h"

namespace {

// Drives rows of constructor and destructor pairs through two tests: one calls each constructor
// before kor_start and expects a refusal, the other starts the library, then makes and frees one
// object per row. The second test also reads and writes two records directly through their public
// structs. That works only while both sides agree on the layout, which the last test pins down in
// bytes.
struct Kind {
  const char* name;
  void* (*make)(void* value);
  // Must be the destructor from the same family as make, since the object reaches it as an untyped
  // pointer.
  void (*destroy)(void*);
};

// These three constructors take no argument, so the wrappers drop the pointer to fit the signature
// of make.
void* make_energy_data(void*) { return kor_energy_data_new(); }
void* make_io_data(void*) { return kor_io_data_new(); }
void* make_saxsdata(void*) { return kor_saxsdata_new(); }

const Kind kKinds[] = {
    {"sequence_db", kor_sequence_db_new, kor_sequence_db_free},
    {"profile", kor_profile_new, kor_profile_free},
    {"saxsdata", make_saxsdata, kor_saxsdata_free},
    {"density", kor_density_new, kor_density_free},
    {"energy_data", make_energy_data, kor_energy_data_free},
    {"io_data", make_io_data, kor_io_data_free},
    {"libraries", kor_libraries_new, kor_libraries_free},
    {"group_restraints", kor_group_restraints_new, kor_group_restraints_free},
    {"pssmdbobj", kor_pssmdbobj_new, kor_pssmdbobj_free},
};


// Every constructor refuses with its line on standard output and status 1.
TEST(E2eObjectsDeathTest, ConstructorsRefuseBeforeStartUp) {
  // GoogleTest runs suites whose names end in DeathTest first, so no kor_start from an ordinary
  // test has run in this process yet.
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(e2e::refused_output(k.make), " FATAL ERROR: Korvanel not initialized\n");
  }
}

TEST(E2eObjects, CreateAndFreeOneOfEachKind) {
  // Starts at 1 so that a kor_start that leaves the flag unwritten fails the assertion.
  int ierr = 1;
  kor_start(&ierr);
  ASSERT_EQ(ierr, 0);
  // Its address is a non-null argument that outlives each object of the loop.
  int marker = 0;
  for (const Kind& k : kKinds) {
    void* obj = k.make(&marker);
    ASSERT_NE(obj, nullptr) << k.name;
    k.destroy(obj);
  }
  // The in-place records: the library's initial values, the front end's writes.
  auto* ed = static_cast<energy_data*>(kor_energy_data_new());
  // Exact comparison works because 25 has an exact float representation.
  EXPECT_EQ(ed->korvanel_cutoff, 25.0f);
  EXPECT_EQ(ed->user_terms, nullptr);
  EXPECT_EQ(ed->density, nullptr);
  ed->dynamic_sphere = 1;
  ed->contact_shell = 4.0f;
  kor_energy_data_free(ed);
  auto* io = static_cast<io_data*>(kor_io_data_new());
  EXPECT_EQ(io->hetatm_io + io->hydrogen_io + io->water_io, 0);
  EXPECT_EQ(io->atom_files_directory, nullptr);
  io->water_io = 1;
  kor_io_data_free(io);
}

// Field offsets the front end relies on (8-byte pointers, 4-byte words).
struct Offset {
  const char* field;
  size_t actual, expected;
};

TEST(E2eObjects, InPlaceLayouts) {
  // Expected values are bytes. For example, the float korvanel_cutoff at 136 ends at 140, where
  // counters begins; water_io at 8 ends at 12, and alignment moves the pointer
  // atom_files_directory to 16. The sizeof rows also catch members appended at the end.
  const Offset offsets[] = {
      {"energy_data.user_terms", offsetof(energy_data, user_terms), 0},
      {"energy_data.lennard_jones_switch", offsetof(energy_data, lennard_jones_switch), 24},
      {"energy_data.contact_shell", offsetof(energy_data, contact_shell), 40},
      {"energy_data.dynamic_pairs", offsetof(energy_data, dynamic_pairs), 52},
      {"energy_data.dynamic_solvent", offsetof(energy_data, dynamic_solvent), 72},
      {"energy_data.exclude_pairs", offsetof(energy_data, exclude_pairs), 88},
      {"energy_data.sphere_stdv", offsetof(energy_data, sphere_stdv), 108},
      {"energy_data.korvanel_cutoff", offsetof(energy_data, korvanel_cutoff), 136},
      {"energy_data.counters", offsetof(energy_data, counters), 140},
      {"energy_data.density", offsetof(energy_data, density), 184},
      {"energy_data.next", offsetof(energy_data, next), 232},
      {"sizeof energy_data", sizeof(energy_data), 240},
      {"io_data.water_io", offsetof(io_data, water_io), 8},
      {"io_data.atom_files_directory", offsetof(io_data, atom_files_directory), 16},
      {"sizeof io_data", sizeof(io_data), 40},
      {"kor_mdt.features", offsetof(kor_mdt, features), 24},
      {"kor_mdt.iusedata", offsetof(kor_mdt, iusedata), 36},
      {"kor_mdt.elemtype", offsetof(kor_mdt, elemtype), 96},
      {"kor_mdt.elems", offsetof(kor_mdt, elems), 104},
      {"sizeof kor_mdt", sizeof(kor_mdt), 112},
      {"mdt_library.libfeatures", offsetof(mdt_library, libfeatures), 8},
      {"mdt_library.distatm", offsetof(mdt_library, distatm), 24},
      {"sizeof mdt_library", sizeof(mdt_library), 32},
  };
  // EXPECT rather than ASSERT, so one inserted member shows every row it shifted.
  for (const Offset& o : offsets) EXPECT_EQ(o.actual, o.expected) << o.field;
}

}  // namespace
