// Residue specifiers.
#include "routines/atom_residue_routines.h"

#include <cmath>

#include "memory/memory_model.h"
#include "routines/io_routines.h"
#include "routines/string_routines.h"

namespace atom_residue_routines {

// The parts are views into spec, whose text must outlive them. "12$3:A" gives number "12", offset
// 3 and chain "A".
residue_spec split_residue_spec(std::string_view spec) {
  residue_spec r;
  size_t colon = spec.find(':');
  r.number = colon == std::string_view::npos ? spec : spec.substr(0, colon);
  r.chain = colon == std::string_view::npos ? std::string_view() : spec.substr(colon + 1);
  size_t dollar = r.number.find('$');
  if (dollar != std::string_view::npos) {
    float v = 0.0f;
    int status = 0;
    string_routines::str_r(r.number.substr(dollar + 1), v, status);
    // The limit keeps the rounded value within int; an unreadable or larger offset stays 0.
    if (status == 0 && std::isfinite(v) && std::fabs(v) < 2.0e9f) r.offset = static_cast<int>(std::lround(v));
    r.number = r.number.substr(0, dollar);
  }
  return r;
}

bool residue_number_in(std::string_view text, std::string_view resnum) {
  char buf[64];
  // Only the first 64 characters take part, the size of the local copy that rmblanks edits.
  if (resnum.size() > sizeof buf) resnum = resnum.substr(0, sizeof buf);
  kor::ftext word(buf, static_cast<int>(resnum.size()));
  word.assign(resnum);
  string_routines::rmblanks(word);
  return string_routines::indexw(text, word.view()) > 0;
}

void require_model(const memory_model::model& mdl, std::string_view routine, int& ierr) {
  ierr = 0;
  // This only reports the empty model; the caller must test ierr and stop.
  if (mdl.cd.natm < 1) {
    io_routines::wrtmsg(582, routine);
    ierr = 1;
  }
}

}  // namespace atom_residue_routines
