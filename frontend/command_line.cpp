/*
 * Turns the program's arguments into an options record, or into a one-line error message. parse
 * goes through the arguments once from left to right: flags are set at once, options with a value
 * are checked and stored, and the rest is collected as positional arguments. The two positional
 * ones, alignment and target, are checked and stored only after the loop. Numbers pass through
 * read_int, which enforces the range given by the caller.
 */
#include "command_line.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

namespace command_line {

namespace {

// A whole decimal integer (optional sign), nothing else.
bool read_int(std::string_view text, long long lo, long long hi, int& out) {
  // On every failure out keeps its former value.
  if (text.empty()) return false;
  const char* first = text.data();
  // from_chars accepts a leading '-' but no '+', so the plus is stepped over here. It skips no
  // blanks either, so " 5" is refused.
  if (*first == '+') ++first;
  long long v = 0;
  const auto [end, ec] = std::from_chars(first, text.data() + text.size(), v);
  // The whole text must be used up: "12x" stops at the 'x' and is refused.
  if (ec != std::errc() || end != text.data() + text.size() || first == text.data() + text.size()) return false;
  // Reading into a long long lets a number such as 3000000000 be parsed and then refused by its
  // range. lo and hi must themselves lie within int for the cast below to keep the value.
  if (v < lo || v > hi) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

// The options and ranges in this text are written out by hand, so a change to the checks in parse
// has to be made here too.
std::string usage() {
  return "usage: korvanel-model ALIGNMENT TARGET [--atom-dir DIR]... [--models N] [--seed S]\n"
         "                      [--out-dir DIR] [--fast] [--jobs N] [--align]\n"
         "       korvanel-model --help | --version\n"
         "  ALIGNMENT       PIR alignment of the target with its template structures\n"
         "  TARGET          code of the target's entry; every other entry with a structure is a template\n"
         "  --atom-dir DIR  directory of template files (repeatable; default: the alignment's directory)\n"
         "  --models N      number of models (default 1)\n"
         "  --seed S        random seed (default: the library's); model k has a seed of its own made\n"
         "                  from S and k, so a model does not depend on --models or --jobs; S and -S\n"
         "                  give the same models, as the generator starts from the seed's magnitude\n"
         "  --out-dir DIR   where TARGET.NNNN.pdb and TARGET.log go (default: the current directory)\n"
         "  --fast          no molecular-dynamics refinement\n"
         "  --jobs N        build N models at once, each in a process of its own (default 1)\n"
         "  --align         align the target's sequence (its gaps ignored) to the templates, these\n"
         "                  to each other by structure, write the alignment to OUT_DIR/TARGET.ali\n"
         "                  and model from it\n"
         "  --version       print the program's and the library's versions\n";
}

// On failure opt may already hold the options read before the mistake. A repeated option replaces
// its earlier value, except --atom-dir, which adds a directory each time.
bool parse(int argc, const char* const* argv, options& opt, std::string& error) {
  opt = options{};
  std::vector<std::string_view> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i] ? argv[i] : "";
    // Help and version end the parsing at once: later arguments are not looked at and the
    // alignment and target may be missing. A mistake further left is still reported first.
    if (arg == "--help" || arg == "-h") {
      opt.help = true;
      return true;
    }
    if (arg == "--version") {
      opt.version = true;
      return true;
    }
    if (arg == "--fast") {
      opt.fast = true;
      continue;
    }
    if (arg == "--align") {
      opt.align = true;
      continue;
    }
    // A bare "--" is too short for this branch and ends up as an unknown option below.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      std::string_view name = arg;
      std::string_view value;
      bool have_value = false;
      // The split is at the first '=', so "--out-dir=a=b" names the directory "a=b", and
      // "--out-dir=" gives an empty value that is refused below rather than taking the next
      // argument.
      if (const size_t eq = arg.find('='); eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        have_value = true;
      }
      // Names are checked before a value is fetched, so an unknown option at the end is not
      // reported as lacking one. It also leaves --seed as the only name for the last branch below.
      // "--fast=1" is refused here, as the flags are matched whole.
      if (name != "--atom-dir" && name != "--models" && name != "--seed" && name != "--out-dir" &&
          name != "--jobs") {
        error = "unknown option " + std::string(name);
        return false;
      }
      if (!have_value) {
        if (i + 1 >= argc || !argv[i + 1]) {
          error = "option " + std::string(name) + " needs a value";
          return false;
        }
        // The next argument is taken whatever it starts with, which lets "--seed -3" pass a
        // negative number. Advancing i keeps it from being read again as an argument of its own.
        value = argv[++i];
      }
      if (name == "--atom-dir") {
        if (value.empty()) {
          error = "--atom-dir needs a directory";
          return false;
        }
        opt.atom_dirs.emplace_back(value);
      } else if (name == "--out-dir") {
        if (value.empty()) {
          error = "--out-dir needs a directory";
          return false;
        }
        opt.out_dir = std::string(value);
      } else if (name == "--models") {
        if (!read_int(value, 1, 9999, opt.models)) {
          error = "--models takes a whole number from 1 to 9999, not '" + std::string(value) + "'";
          return false;
        }
      } else if (name == "--jobs") {
        if (!read_int(value, 1, 1024, opt.jobs)) {
          error = "--jobs takes a whole number from 1 to 1024, not '" + std::string(value) + "'";
          return false;
        }
      } else {
        // The number goes to a local first, so opt.seed is set only from a valid value.
        int s = 0;
        if (!read_int(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), s)) {
          error = "--seed takes a whole number, not '" + std::string(value) + "'";
          return false;
        }
        opt.seed = s;
      }
      continue;
    }
    // A single "-" passes as a positional argument; anything longer with a leading dash is
    // refused.
    if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + std::string(arg);
      return false;
    }
    positional.push_back(arg);
  }
  if (positional.size() != 2) {
    // With too many arguments the message names the third, the first one that has no place.
    error = positional.size() < 2 ? "the alignment file and the target code are required"
                                  : "too many arguments: " + std::string(positional[2]);
    return false;
  }
  if (positional[0].empty() || positional[1].empty()) {
    error = "the alignment file and the target code must not be empty";
    return false;
  }
  // The target code names the output files: keep it a plain name.
  if (positional[1].find('/') != std::string_view::npos) {
    error = "the target code must not contain '/'";
    return false;
  }
  // The views point into argv; the copies made here let the options outlive it.
  opt.alignment = std::string(positional[0]);
  opt.target = std::string(positional[1]);
  return true;
}

}  // namespace command_line
