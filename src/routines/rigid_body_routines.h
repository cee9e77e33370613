// The rigid bodies of a model as restraint files hold them: one "B" line
// per body, "B ", the scale factor, then the body's atom numbers.
#pragma once

#include <glib.h>

#include "exported/kor_file.h"

namespace memory_rigid_body {
struct rigid_body;
}

namespace rigid_body_routines {

using memory_rigid_body::rigid_body;

// Reads a "B" line (from its third character: the scale factor, then at
// least one atom number) into a new body put at the head of the list. A
// line that fails (a bad token: the token reader's message; no atom:
// message 694) leaves the list as it was, with ierr 1.
void read_rigid_body(const GString* line, rigid_body*& first, int& ierr);
// A new empty body (scale factor 1.0) appended at the end of the list.
rigid_body* append_rigid_body(rigid_body*& first);
// Writes the body's "B" line: "B ", the scale factor as "%12.5f " (or, when
// that would not read back as the scale factor, its shortest exact text in
// 12 columns and a blank), each atom number as "%6d ".
void write_rigid_body(kor_file* fh, const rigid_body& body);
// Scale factor := max(|s|, 1e-10); inverse := 1 / scale factor.
void rigid_body_set_scale(rigid_body& body, float s);

}  // namespace rigid_body_routines
