// Named global block top_common: the installation's directories and file
// names, filled from the environment and libs.lib at start-up, and the
// message catalogue loaded from messages.lib (read by the catalogue message
// writer of io_routines). Filled once per process, read everywhere.
#pragma once

#include "exported/include/ftext.h"

// Capacities of the message catalogue.
inline constexpr int kor_maxmsg = 1000;       // message numbers 1..kor_maxmsg
inline constexpr int kor_maxmsgchr = 128000;  // characters of all texts together

struct top_common_t {
  // Installation's directories and file names (600-character texts,
  // blank until libs.lib is read).
  kor::fchar<600> libslib;    // the libs.lib in use
  kor::fchar<600> msglib;     // the message catalogue (MESSAGES_LIB)
  kor::fchar<600> topdir;     // top directory (LIB_KORVANEL)
  kor::fchar<600> libdir;     // library directory (LIB_KORVANEL)
  kor::fchar<600> bindir;     // directory of executables (BIN_KORVANEL)
  kor::fchar<600> inifil;     // initialisation file (topdir + "top.ini")
  kor::fchar<600> incdir;     // include directory (INCLUDE)
  kor::fchar<600> dynlibdir;  // dynamic-library directory (DYNLIB)

  // Message catalogue. Message n (1-based) is defined when msg_level[n-1] is
  // 1..4; its text is msg_len[n-1] characters of msgs from the 1-based
  // position msg_i1[n-1].
  char msgs[kor_maxmsgchr];
  int msg_i1[kor_maxmsg];
  int msg_len[kor_maxmsg];
  int msg_level[kor_maxmsg];     // 0 undefined, 1 output, 2 note, 3 warning, 4 error
  int msg_err_type[kor_maxmsg];  // 0..10; 0 below level 4
};

extern top_common_t top_common;
