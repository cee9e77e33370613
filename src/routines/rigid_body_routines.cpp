// Rigid-body lines of restraint files.
#include "routines/rigid_body_routines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "memory/memory_array.h"
#include "memory/memory_rigid_body.h"
#include "routines/cio_routines.h"
#include "exported/format_routines.h"
#include "routines/io_routines.h"
#include "routines/token_routines.h"

namespace rigid_body_routines {

void rigid_body_set_scale(rigid_body& body, float s) {
  // The sign is dropped and the size kept at 1.0e-10 or more, so the inverse stays finite: -2
  // gives 2 and 0.5, while 0 gives 1.0e-10.
  body.scale = std::max(std::fabs(s), 1.0e-10f);
  body.invscale = 1.0f / body.scale;
}

void read_rigid_body(const GString* line, rigid_body*& first, int& ierr) {
  ierr = 0;
  auto* body = new rigid_body;
  // Starts after the two characters "B " that write_rigid_body puts in front; a line with nothing
  // beyond them starts at -1, which also ends the atom loop.
  int pos = line->len > 2 ? 2 : -1;
  const float scale = token_routines::dstr_token_float(line, pos, ierr);
  int capacity = 0;
  while (ierr == 0 && pos >= 0) {
    const int a = token_routines::dstr_token_int(line, pos, ierr);
    if (ierr != 0) break;
    body->natmbody += 1;
    if (body->natmbody > capacity) {
      // Room grows from 16 to 32 to 64, so a long atom list does not reallocate for each atom.
      capacity = std::max({body->natmbody, 2 * capacity, 16});
      memory_array::alloc1int(body->indatm, 1, capacity, true, "read_rigid_body", "indatm");
    }
    body->indatm(body->natmbody) = a;
  }
  if (ierr == 0 && body->natmbody == 0) {
    io_routines::wrtmsg(694, "read_rigid_body");
    ierr = 1;
  }
  // The body is not linked yet, so on failure it is released and the caller's list stays as it
  // was.
  if (ierr != 0) {
    memory_rigid_body::rigid_body* doomed = body;
    memory_rigid_body::dealloc_rigid_body(doomed);
    return;
  }
  rigid_body_set_scale(*body, scale);
  memory_array::alloc2real(body->bodypos, 1, 3, 1, capacity, true, "read_rigid_body", "bodypos");
  // New bodies go to the front, so the list runs in reverse order of reading, unlike
  // append_rigid_body, which walks to the tail.
  body->next = first;
  if (first) first->prev = body;
  body->prev = nullptr;
  first = body;
}

rigid_body* append_rigid_body(rigid_body*& first) {
  auto* body = new rigid_body;
  rigid_body_set_scale(*body, 1.0f);
  if (!first) {
    first = body;
    return body;
  }
  rigid_body* last = first;
  while (last->next) last = last->next;
  last->next = body;
  body->prev = last;
  return body;
}

void write_rigid_body(kor_file* fh, const rigid_body& body) {
  std::string s = "B ";
  // A scale factor that "%12.5f" would not give back exactly is written in
  // its shortest exact form.
  if (format_routines::fixed_reads_back(body.scale, 5)) format_routines::append_fixed(s, body.scale, 12, 5);
  else format_routines::append_exact(s, body.scale, 12);
  s.push_back(' ');
  for (int k = 1; k <= body.natmbody; ++k) {
    format_routines::append_int(s, body.indatm(k), 6);
    s.push_back(' ');
  }
  s.push_back('\n');
  cio_routines::cwritetext(fh, s);
}

}  // namespace rigid_body_routines
