// What korvanel-model shows and writes besides the library's own work: the
// progress lines on standard error, the run log that receives the library's
// log lines, the ending on an error (the library's error text, status 1),
// the output files and the table of the models.
//
// Files users keep are never damaged: every output is written under a
// temporary name beside its final name and renamed over it only after a
// checked close, each as soon as it is complete and checked (the alignment
// made, each model); on any failure (an error, a signal that ends the
// program) the temporaries go and the files not yet replaced stay as they
// were. A run that fails (an error, a signal) keeps its run log, beside an
// older one rather than over it, or says that it cannot. One output
// directory holds one run: a run holds it from start-up and a second one is
// refused; the run that holds it removes what a run of its target killed
// outright left. An output that names an input file is refused before
// anything is written.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

struct kor_file;

namespace outputs {

using clock_type = std::chrono::steady_clock;

// Seconds from t0 to now.
double seconds_since(clock_type::time_point t0);

// One progress line on standard error, prefixed with the program's name and
// the seconds since it started.
void progress(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Ends the program: "korvanel-model: error: WHAT: WHY" on standard error,
// the run log kept (when it is open; beside an older one), the other
// temporaries removed, status 1.
[[noreturn]] void fail(const std::string& what, const std::string& why);
// The same ending without a message (one was shown already).
[[noreturn]] void fail_quietly();

// Ends the program when what it wrote to standard output did not all get
// there (a full disk, a closed file), before any file takes its name.
void check_standard_output();
// Ends the program when the run log written so far does not reach the
// device (a full or failing disk), before any file takes its name.
void check_run_log();

// The library's error text (its last error), without the trailing line feed.
std::string library_error();

// Ends the program with the library's error text when ierr is set.
void check(int ierr, const std::string& what);

// The path of a file in a directory.
std::string in_dir(const std::string& dir, const std::string& name);

// ---- the run log ---------------------------------------------------------------
// Until open_run_log the library's log lines are kept in memory, so that a
// run that fails while it reads its inputs writes no log at all.
void keep_run_log_in_memory();
// Starts the run log `path` (under a temporary name) with the lines kept so
// far; the library's lines go there from now on.
void open_run_log(const std::string& path);
// Sends the library's log lines to fp (a model's part of the log).
void log_to(FILE* fp);
// Appends the rest of fp, from its start, to the run log.
void append_to_run_log(FILE* fp);
// One line of the front end's own in the run log.
void log_line(const std::string& text);
// The run ended well: the run log takes its final name when the process
// ends (after the library's closing report).
void commit_run_log_at_exit();

// ---- output files ----------------------------------------------------------------
// Takes the output directory dir for the run of target, before any work:
// makes it where it is missing (removed again, with the directories above
// it that were made, when the run fails with nothing kept there), takes its
// lock (held until the last process of the run ends) or ends the program at
// once where another run holds it, naming that run's process, and removes
// what a run of target into it that was ended outright (kill -9) left: the
// temporaries of its files there and its scratch directories. Where the
// file system has no locks the run goes on with a warning and removes
// nothing.
void hold_directory(const std::string& dir, const std::string& target);
// A new empty file beside `path` under a temporary name (removed at a
// failure until commit); ends the program when none can be made.
std::string temporary_for(const std::string& path);
// A temporary name beside `path` (removed at a failure until commit) for
// the file that open_for_writing makes when it is written, in this process
// or in a model's.
std::string temporary_name_for(const std::string& path);
// A new directory for the run's own files (in the system's temporary
// directory, named after the target and the output directory held),
// removed with the files named by scratch_file when the process ends.
// Where none can be made the program ends, or, with optional, the result is
// empty.
std::string scratch_directory(bool optional = false);
std::string scratch_file(const std::string& dir, const std::string& name);
// The run's last files are about to take their names: from here no signal
// ends the run halfway.
void start_final_commits();
// Renames the temporary over `path` once its data are on disk.
void commit(const std::string& temporary, const std::string& path);
// A library handle ("w") that writes into the file itself, one of the run's
// temporaries or scratch files (made here where it is not there yet, and
// then removed at a failure of this process until commit), through this
// process's descriptor of it: the library makes no new file beside it
// (which would outlive a signal). Null when it cannot be opened (the
// library's error, or errno's).
kor_file* open_for_writing(const std::string& file);
// Closes a handle of open_for_writing; ends the program (what: the
// library's message, naming the file) when the writes before (ierr set) or
// the close failed.
void close_written(kor_file* fh, int ierr, const std::string& what);
// Removes a temporary made by temporary_for.
void discard(const std::string& temporary);
// The model processes, ended and waited for when the program ends without
// success (a signal, an error), before the temporaries go.
void add_child(pid_t pid);
void drop_child(pid_t pid);
// In a child process: the temporaries and children of the parent are not
// its own.
void forget_temporaries();

// Ends the program when one of the outputs is one of the inputs (the same
// file, whatever its name) or a directory.
void refuse_outputs_that_are_inputs(const std::vector<std::string>& outputs,
                                    const std::vector<std::string>& inputs);

}  // namespace outputs
