// Named global block special_common.
#pragma once

struct special_common_t {
  // False until start-up has fixed the installation directories and is about
  // to read the fixed libraries; every constructor of a top-level object
  // refuses to run while it is false.
  bool korvanel_initialized = false;
  // The atom-type code of the undefined atom type UNDF in the libraries'
  // atom-type list; 0 while no list names one.
  int iatund = 0;
};

extern special_common_t special_common;
