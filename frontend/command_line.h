// The command line of korvanel-model.
//
//   korvanel-model ALIGNMENT TARGET [--atom-dir DIR]... [--models N] [--seed S]
//                  [--out-dir DIR] [--fast]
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
  bool help = false;                   // --help: print the usage and stop
};

// The usage text (several lines, ending with a line feed).
std::string usage();

// Parses argv[1..argc). On success returns true; otherwise false with the
// reason in `error` (one line, no line feed).
bool parse(int argc, const char* const* argv, options& opt, std::string& error);

}  // namespace command_line
