/*
 * Builds a schedule in a work copy and commits it at the end, so an error on the way leaves the
 * caller's schedule alone. The library is scanned marker by marker to the wanted section, its
 * table is read and the file closed; then the steps are cut, the final factors moved down and all
 * kept factors scaled, in that order.
 */
#include "commands/optimizers/make_schedule_module.h"

#include "commands/optimizers/read_schedule_module.h"
#include "exported/format_routines.h"
#include "exported/include/ftext.h"
#include "exported/kor_file.h"
#include "memory/memory_model.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"

namespace make_schedule_module {

void make_schedule(std::string_view library, int section, memory_model::schedule& s, int nphycns, int nres,
                   const float* factors, int& ierr) {
  ierr = 0;
  if (nphycns > s.scaln.extent(1)) {
    io_routines::wrtmsg(223, "make_schedule", {.I = {nphycns, s.scaln.extent(1)}, .S = {"scaln"}});
    ierr = 1;
    return;
  }
  kor_file* fh = nullptr;
  file_routines::openf(fh, library, "r", ierr);
  if (ierr != 0) return;
  // The marker lines: up to 16384 characters are read, the first 12 looked
  // at (and only those made blank past the line's end).
  static kor::fchar<16384> line;
  constexpr size_t kLooked = 12;
  int markers = 0, nfinal = 0;
  bool found = false, eof = false;
  while (!found) {
    cio_routines::readlinef(fh, line, true, eof, ierr, nullptr, kLooked);
    if (ierr != 0 || eof) break;
    if (line.view().substr(0, 9) != "#SCHEDULE") continue;
    markers += 1;
    // Each marker on the way is parsed, so nfinal ends as the wanted section's number, and an
    // unreadable earlier marker stops the search too. Ten columns are skipped: "#SCHEDULE  2"
    // gives 2.
    format_routines::fread_record("(10x,i2)", line.view().substr(0, kLooked), {&nfinal}, ierr);
    if (ierr != 0) {
      io_routines::wrtmsg(949, "make_schedule", {.I = {markers}, .S = {library}});
      ierr = 1;
      break;
    }
    found = markers == section;
  }
  memory_model::schedule work;
  read_schedule_module::copy_schedule(s, work);
  int nread = 0, nsch = 0;
  if (found && ierr == 0) {
    read_schedule_module::rdsch_io(fh, nread, work, nphycns, ierr);
    if (ierr == 0) {
      nsch = nread;
      for (int i = 1; i <= nread; ++i) {
        const int upper = work.nrng[i - 1][1];
        // With nres 100 and upper ranges 5, 50, 200, 9999 the third step is the first above the
        // model, so nsch is 3.
        if (upper > nres && upper != 9999) {
          nsch = i;
          break;
        }
      }
    }
  }
  // A read error of the seek keeps its flag; closing reports only when clean.
  file_routines::closef(fh, ierr);
  if (ierr != 0) return;
  if (!found) {
    io_routines::wrtmsg(948, "make_schedule", {.I = {section, markers}, .S = {library}});
    ierr = 1;
    return;
  }
  // With nread 10, nsch 6 and nfinal 2, step 6 takes the factors of step 10 and step 5 those of
  // step 9. The test leaves steps 1 and 2 as read and keeps the index positive when nfinal exceeds
  // nsch.
  for (int i = 1; i <= nfinal; ++i)
    for (int g = 1; g <= nphycns; ++g)
      if (nsch - i + 1 > 2) work.scaln(g, nsch - i + 1) = work.scaln(g, nread - i + 1);
  // Done after the copy, so a copied factor is multiplied once.
  for (int i = 1; i <= nsch; ++i)
    for (int g = 1; g <= nphycns; ++g) work.scaln(g, i) = factors[g - 1] * work.scaln(g, i);
  read_schedule_module::commit_schedule(work, nread, nsch, s);
}

}  // namespace make_schedule_module
