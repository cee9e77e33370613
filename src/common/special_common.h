// Named global block special_common.
#pragma once

struct special_common_t {
  // False until start-up has fixed the installation directories and is about
  // to read the fixed libraries; every constructor of a top-level object
  // refuses to run while it is false.
  bool korvanel_initialized = false;
  // Index of the undefined atom type UNDF in the atom-type list of the last
  // libraries object whose libraries were read; 0 before.
  int iatund = 0;
};

extern special_common_t special_common;
