#include "commands/optimizers/write_schedule_module.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "exported/kor_file.h"
#include "memory/memory_model.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace write_schedule_module {

namespace {

// v right-aligned in width columns, or after one blank when it needs them all.
void append_int(std::string& s, int v, int width) {
  const std::string t = std::to_string(v);
  if (static_cast<int>(t.size()) < width) s.append(static_cast<size_t>(width) - t.size(), ' ');
  else s.push_back(' ');
  s += t;
}

// The factor under "%6.3f", or false when that text would not begin with a
// blank (and so would touch the number before it).
bool factor_text(float f, char text[32]) {
  if (f == 0.0f) f = 0.0f;  // -0.0 is written as 0
  if (!std::isfinite(f)) {
    std::snprintf(text, 32, "%s", " *****");
    return false;
  }
  std::snprintf(text, 32, "%6.3f", static_cast<double>(f));
  return text[0] == ' ' && text[6] == '\0';
}

}  // namespace

void write_schedule(std::string_view file, const memory_model::schedule& s, int nphycns, int& ierr) {
  ierr = 0;
  if (s.nsch > memory_model::MAXSCH) {
    io_routines::wrtmsg(223, "write_schedule", {.I = {s.nsch, memory_model::MAXSCH}, .S = {"MAXSCH"}});
    ierr = 1;
    return;
  }
  char text[32];
  for (int i = 1; i <= s.nsch; ++i)
    for (int g = 1; g <= nphycns; ++g)
      if (!factor_text(s.scaln(g, i), text)) {
        io_routines::wrtmsg(950, "write_schedule", {.I = {i, g}, .R = {s.scaln(g, i)}});
        ierr = 1;
        return;
      }
  file_routines::output_file fh;
  // Written beside the name and put in place after a clean close: a failed
  // write leaves the file already there as it was.
  file_routines::openf_replace(fh, file, ierr);
  if (ierr != 0) return;
  std::string line = "# MTH NRNG";
  for (int g = 1; g <= nphycns; ++g) append_int(line, g, 6);
  line.push_back('\n');
  line.append(static_cast<size_t>(6 * nphycns + 11), '-');
  line.push_back('\n');
  cio_routines::cwritetext(fh, line);
  for (int i = 1; i <= s.nsch; ++i) {
    line.clear();
    append_int(line, i, 2);
    append_int(line, s.mth[i - 1], 3);
    append_int(line, s.nrng[i - 1][1], 5);
    line.push_back(' ');
    for (int g = 1; g <= nphycns; ++g) {
      factor_text(s.scaln(g, i), text);
      line += text;
    }
    line.push_back('\n');
    cio_routines::cwritetext(fh, line);
  }
  file_routines::closef_replace(fh, file, ierr);
}

}  // namespace write_schedule_module
