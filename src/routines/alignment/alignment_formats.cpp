/*
 * Answers queries over the format rows by walking them with each_format; a member pointer picks
 * the read or write column, so the same code serves both commands.
 */
#include "routines/alignment/alignment_formats.h"

namespace alignment_formats {

std::string words(bool format_row::*which) {
  std::string out;
  each_format([&](format f) {
    if (!(row(f).*which)) return;
    if (!out.empty()) out += ' ';
    out += word(f);
  });
  return out;
}

bool first_chosen(const optvar_routines::optvar& var, bool format_row::*which, format& f) {
  bool found = false;
  each_format([&](format g) {
    // each_format has no early exit, so found guards the first match.
    if (!found && row(g).*which && chosen(var, g)) {
      f = g;
      found = true;
    }
  });
  return found;
}

bool chosen(const optvar_routines::optvar& var, format f) { return optvar_routines::have_opt(var, word(f)); }

}  // namespace alignment_formats
