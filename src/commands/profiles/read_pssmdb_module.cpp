/*
 * Loads a PSSM database in two passes over one open file. The first pass counts lines beginning
 * with "//" to size the entry array; the file is then put back where it started and the second
 * pass fills the entries in order. An error in the second pass returns at once, leaving the
 * entries read so far in db.
 */
#include "commands/profiles/read_pssmdb_module.h"

#include <algorithm>

#include "exported/dstr.h"
#include "memory/memory_array.h"
#include "routines/text/cio_routines.h"
#include "routines/text/file_routines.h"
#include "common/io_routines.h"
#include "routines/text/string_routines.h"
#include "routines/text/token_routines.h"

namespace read_pssmdb_module {

// A refused format or a failed open leaves db as it was, since the old entries are released only
// inside read_pssmdb_text, after the counting pass has succeeded.
void read_pssmdb(std::string_view file, std::string_view format, pssmdbobj& db, int& ierr) {
  ierr = 0;
  // Only the text form is read: another format is an error, not an empty
  // database.
  if (!string_routines::strgin(format, "text")) {
    io_routines::wrtmsg(993, "read_pssmdb", {.S = {format}});
    ierr = 1;
    return;
  }
  kor_file* fh = nullptr;
  file_routines::openf(fh, file, "r", ierr);
  if (ierr != 0) return;
  GString* line = nullptr;
  dstr_new(line);
  read_pssmdb_text(fh, db, line, ierr);
  dstr_free(line);
  file_routines::closef(fh, ierr);
}

void read_pssmdb_text(kor_file* fh, pssmdbobj& db, GString* line, int& ierr) {
  ierr = 0;
  fpos_t* start = cio_routines::getposf(fh);
  int count = 0;
  for (;;) {
    bool eof = false;
    cio_routines::dstr_readline(fh, line, eof, ierr);
    if (eof || ierr != 0) break;
    if (line->len >= 2 && line->str[0] == '/' && line->str[1] == '/') ++count;
  }
  // Returning to the saved position lets the caller start somewhere other than the top of the
  // file; rewinding is the fallback when no position was obtained.
  if (start) cio_routines::setposf(fh, start);
  else cio_routines::rewindf(fh);
  if (ierr != 0) return;
  // The old storage goes before npssm changes, while the count still describes it.
  memory_pssmdbobj::dealloc_pssmdbobj(db);
  db.npssm = count;
  memory_pssmdbobj::alloc_pssmdbobj(db);
  const kor::fchar<600> fname = file_routines::get_filename(fh);
  for (int k = 1; k <= db.npssm; ++k) {
    bool eof = false;
    cio_routines::dstr_readline(fh, line, eof, ierr);
    if (ierr != 0) return;
    if (eof) {
      // Fewer entries than lines starting with "//" (a name line may start
      // so): the database holds the entries read, not empty ones after them.
      db.npssm = k - 1;
      memory_pssmdbobj::alloc_pssmdbobj(db);
      return;
    }
    memory_vector::pssmobj& e = db.ipssm(k);
    e.pssm_code = std::string_view(line->str, line->len);
    int npos = 0;
    token_routines::dstr_readintsline(fh, line, &npos, 1, ierr);
    if (ierr != 0) return;
    // Every row takes at least 20 bytes of the file.
    const long long left = cio_routines::remaining_bytes(fh);
    // With 1000 bytes left, 50 positions pass and 51 are refused. When the remaining size is not
    // positive, only the cap of 16777216 positions applies. The product is formed in long long, so
    // a large npos cannot overflow it.
    if (npos < 0 || (left > 0 && static_cast<long long>(npos) * 20 > left) || npos > (1 << 24)) {
      io_routines::wrtmsg(194, "read_pssmdb_text", {.I = {k, npos}, .S = {fname.trimmed()}});
      ierr = 1;
      return;
    }
    e.pssm_len = npos;
    // Released even when npos is 0, so an entry without positions does not keep an earlier matrix.
    e.wmat.release();
    if (npos > 0) memory_array::alloc2int2(e.wmat, 1, npos, 1, 20, false, "read_pssmdb_text", "pssmdb%ipssm%wmat");
    int16_t row[20];
    for (int i = 1; i <= npos; ++i) {
      token_routines::dstr_readshortsline(fh, line, row, 20, ierr);
      if (ierr != 0) return;
      for (int t = 1; t <= 20; ++t) e.wmat(i, t) = row[t - 1];
    }
    // Consumes the separator, so that the next turn of the loop starts on a name line.
    cio_routines::dstr_readline(fh, line, eof, ierr);
    if (eof || ierr != 0) return;
  }
}

}  // namespace read_pssmdb_module
