// The command line of korvanel-model.
//
//   korvanel-model ALIGNMENT TARGET [--atom-dir DIR]... [--models N] [--seed S]
//                  [--out-dir DIR] [--fast] [--jobs N] [--align]
//   korvanel-model --help | --version
//
// Other tools call the program with exactly this line, so it never changes
// shape: two positional arguments, then options in any order (an option's
// value is the next argument, or follows "=" in the same argument).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace command_line {

struct options {
  std::string alignment;               // PIR file
  std::string target;                  // code of the target's entry
  std::vector<std::string> atom_dirs;  // where template files are looked for; empty: the alignment's directory
  int models = 1;                      // number of models, 1 ..
  std::optional<int> seed;             // random seed; none: the library's default
  std::string out_dir = ".";           // where the models go
  bool fast = false;                   // no molecular-dynamics refinement
  int jobs = 1;                        // models built at once, each in a process of its own
  bool align = false;                  // align the target to the templates first (OUT_DIR/TARGET.ali)
  bool help = false;                   // --help: print the usage and stop
  bool version = false;                // --version: print the versions and stop
};

// The usage text (several lines, ending with a line feed).
std::string usage();

// Parses argv[1..argc). On success returns true; otherwise false with the
// reason in `error` (one line, no line feed); the program then ends with
// status 2, the convention for a wrong command line.
bool parse(int argc, const char* const* argv, options& opt, std::string& error);

}  // namespace command_line
