// The one set-up of the unit tests that work on the installation's own
// library files (korlib/ of the source tree): the library file names pointed
// at them; a libraries object with the installation's residue types only
// (ResidueTypes) or with every per-environment library, optionally with the
// residue topology library (InstalledLibraries); and an empty model
// (OwnedModel), each released with the object.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "api/entry_routines_gen.h"
#include "common/cmpcsr_common.h"
#include "common/dihlib_common.h"
#include "common/lib_common.h"
#include "common/mdt_dat_common.h"
#include "common/mdt_mdt_common.h"
#include "common/radii_common.h"
#include "common/resgrp_common.h"
#include "common/residues_common.h"
#include "common/special_common.h"
#include "common/sstruc_common.h"
#include "main/top_kor_routines.h"
#include "routines/residues/residue_type_routines.h"
#include "memory/memory_libraries.h"
#include "memory/memory_model.h"
#include "memory_fixtures.h"
#include "exported/strpool.h"
#include "test_support.h"

namespace kortest {

inline std::string korlib(const std::string& name) { return source_dir() + "/korlib/" + name; }

// The library file names of libs.lib, pointed at the installation's files
// for the object's life and restored afterwards.
struct InstalledNames {
  static constexpr int n = 12;
  kor::fchar<600>* slots[n] = {&resgrp_common.grpfil,   &sstruc_common.sslib,    &dihlib_common.dihfnam,
                               &radii_common.vdwfnam,   &radii_common.vdwfnam14, &mdt_mdt_common.fnwilmot,
                               &cmpcsr_common.mnchf,    &cmpcsr_common.mnchf1,   &cmpcsr_common.mnchf2,
                               &cmpcsr_common.mnchf3,   &cmpcsr_common.mnchf4,   &lib_common.korlib};
  kor::fchar<600> saved[n];
  kor::fchar<600> saved_rr = mdt_dat_common.rrfil;
  InstalledNames() {
    const char* files[n] = {"resgrp.lib", "sstruc.lib", "resdih.lib", "radii.lib", "radii14.lib", "mnchdef.lib",
                            "mnch.lib",   "mnch1.lib",  "mnch2.lib",  "mnch3.lib", "mnch4.lib",   "models.lib"};
    for (int i = 0; i < n; ++i) {
      saved[i] = *slots[i];
      *slots[i] = korlib(files[i]);
    }
    mdt_dat_common.rrfil = korlib("rr_mat.lib");
  }
  ~InstalledNames() {
    for (int i = 0; i < n; ++i) *slots[i] = saved[i];
    mdt_dat_common.rrfil = saved_rr;
  }
};

// The notes of the run log switched on for the object's life.
struct NotesOn {
  LogSwitches saved;
  NotesOn() { kor_log_set(1, 1); }
};

// A libraries object with the installation's per-environment libraries
// (and, when a topology file is named, that topology library with its
// sub-models). ierr and log say how the loading went.
struct InstalledLibraries {
  Initialized initialized;
  InstalledNames names;
  memory_libraries::libraries* libs = nullptr;
  int ierr = -1;
  std::string log;
  explicit InstalledLibraries(const std::string& topology_file = "") {
    if (!residues_common.strpool) strpool_new(residues_common.strpool);
    libs = memory_libraries::new_libraries();
    LogCapture cap;
    top_kor_routines::read_all_libs(*libs, korlib("restyp.lib"), ierr);
    if (ierr == 0 && !topology_file.empty()) {
      NotesOn notes;
      kor_topology_read_f(&libs->tpl, libs, topology_file.c_str(), ierr, static_cast<int>(topology_file.size()));
    }
    log = cap.joined();
  }
  ~InstalledLibraries() {
    memory_libraries::free_libraries(libs);
    special_common.iatund = 0;
  }
  InstalledLibraries(const InstalledLibraries&) = delete;
  InstalledLibraries& operator=(const InstalledLibraries&) = delete;
  memory_libraries::libraries& operator*() { return *libs; }
  memory_libraries::libraries* operator->() { return libs; }
};

// The name the restraint and feature-table tests use.
using InstalledLibs = InstalledLibraries;

// A libraries object with the installation's residue types only (ierr 0
// when they were read; a failure is a test failure).
struct ResidueTypes {
  Initialized init;
  memory_libraries::libraries* libs = memory_libraries::new_libraries();
  int ierr = -1;
  ResidueTypes() {
    residue_type_routines::read_restyp_lib(korlib("restyp.lib"), *libs, ierr);
    EXPECT_EQ(ierr, 0);
  }
  ~ResidueTypes() { memory_libraries::free_libraries(libs); }
  ResidueTypes(const ResidueTypes&) = delete;
  ResidueTypes& operator=(const ResidueTypes&) = delete;
  memory_libraries::libraries& operator*() { return *libs; }
  const memory_libraries::libraries& operator*() const { return *libs; }
  memory_libraries::libraries* operator->() { return libs; }
};

// An empty model, released with the object.
struct OwnedModel {
  Initialized init;
  memory_model::model* mdl = memory_model::new_model();
  ~OwnedModel() { memory_model::free_model(mdl); }
  OwnedModel() = default;
  OwnedModel(const OwnedModel&) = delete;
  OwnedModel& operator=(const OwnedModel&) = delete;
  memory_model::model& operator*() { return *mdl; }
  memory_model::model* operator->() { return mdl; }
};

}  // namespace kortest
