// korvanel-model: comparative models of a target from its alignment with
// template structures, through the exported interface of libkorvanel.so.3.
//
//   korvanel-model ALIGNMENT TARGET [--atom-dir DIR]... [--models N] [--seed S]
//                  [--out-dir DIR] [--fast]
//
// The command line is read by command_line, the steps of the job are the
// protocol's, and what the program shows and writes besides the library's
// work is in outputs. Progress lines go to standard error. On any error the
// library's error text goes to standard error and the status is 1.
#include <cstdio>
#include <string>

#include "command_line.h"
#include "korvanel.h"
#include "outputs.h"
#include "protocol.h"

int main(int argc, char** argv) {
  protocol::job j;
  std::string error;
  if (!command_line::parse(argc, argv, j.opt, error)) {
    std::fprintf(stderr, "korvanel-model: error: %s\n%s", error.c_str(), command_line::usage().c_str());
    return 1;
  }
  if (j.opt.help) {
    std::fputs(command_line::usage().c_str(), stdout);
    return 0;
  }
  j.start();
  j.read_alignment();
  j.make_topology();
  j.build_coordinates();
  j.make_restraints();
  for (int k = 1; k <= j.opt.models; ++k) j.one_model(k);
  j.finish();
  std::fflush(stdout);
  outputs::progress("done; the run log is %s", j.log_name.c_str());
  kor_end();  // writes the closing report and ends the process with status 0
  return 0;
}
