// Named global block residues_common: process-wide residue data shared by all
// libraries objects. The residue string pool is created afresh at every
// start (alloc_routines::inialloc).
#pragma once

struct strpool;

struct residues_common_t {
  ::strpool* strpool = nullptr;  // the residue string pool; null before the first start
};

extern residues_common_t residues_common;
