// korvanel-model: comparative models of a target from its alignment with
// template structures, through the exported interface of libkorvanel.so.3.
//
//   korvanel-model ALIGNMENT TARGET [--atom-dir DIR]... [--models N] [--seed S]
//                  [--out-dir DIR] [--fast] [--jobs N] [--align]
//
// The command line is read by command_line, the steps of the job are the
// protocol's, the models are built in processes of their own by workers, and
// what the program shows and writes besides the library's work is in
// outputs. Progress lines go to standard error. A wrong command line ends
// with status 2; any other error with the library's error text (or the
// program's own) on standard error and status 1; a run whose every model is
// torn with status 3.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glib.h>

#include "command_line.h"
#include "korvanel.h"
#include "outputs.h"
#include "protocol.h"
#include "protocol_settings.h"

int main(int argc, char** argv) {
  protocol::job j;
  std::string error;
  if (!command_line::parse(argc, argv, j.opt, error)) {
    std::fprintf(stderr, "korvanel-model: error: %s\n%s", error.c_str(), command_line::usage().c_str());
    return 2;
  }
  if (j.opt.help) {
    std::fputs(command_line::usage().c_str(), stdout);
    return 0;
  }
  if (j.opt.version) {
    char* version = kor_long_version_get();
    std::printf("korvanel-model (libkorvanel.so.3, %s)\n", version ? version : "");
    g_free(version);
    return 0;
  }
  // A file-size limit makes writes fail (and the run end with an error)
  // instead of killing the process with a half-written file.
  std::signal(SIGXFSZ, SIG_IGN);
  outputs::keep_run_log_in_memory();
  outputs::hold_directory(j.opt.out_dir, j.opt.target);
  j.start();
  j.read_alignment();
  j.open_outputs();
  j.make_alignment();
  j.type_unknown_residues();
  j.superpose_templates();
  j.make_topology();
  outputs::progress("copying coordinates from the templates and building the rest");
  j.build_coordinates();
  j.make_restraints();
  j.build_models();
  j.report();
  outputs::check_standard_output();
  outputs::check_run_log();
  j.finish();
  outputs::progress("done; the run log is %s", j.log_name.c_str());
  outputs::commit_run_log_at_exit();
  // A run none of whose models holds its main chain together is no
  // success: its files and log are kept, its status says so.
  if (!j.any_sound()) {
    std::fprintf(stderr, "korvanel-model: error: every model is torn (a main-chain bond over 2 A); see their lines "
                         "and the run log\n");
    std::exit(protocol::kTornStatus);
  }
  kor_end();  // writes the closing report and ends the process with status 0
  return 0;
}
