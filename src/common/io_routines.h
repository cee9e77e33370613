// The message catalogue and its writer.
//
// rdmsg reads the installation's messages.lib (NUMBER TYPE "TEXT" entries,
// read with glib's lexical scanner) into the arrays of top_common.
//
// wrtmsg writes numbered messages with a fixed 14-column header, typed
// placeholders (@I1..@I5, @i1..@i3, @R1..@R4, @r1..@r3, @S1..@S4, @s1..@s3,
// @L1..@L4, @l1..@l3) and continuation lines, to the run log at the
// message's level; error-level messages also fill the error slot. Texts and
// levels come from the catalogue in top_common.
//
// Call with designated initializers, in field order:
//   io_routines::wrtmsg(223, "rdamod", {.I = {nmod, 8}, .S = {"MAXAMOD"}});
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace io_routines {

// An array of fixed-length texts laid end to end: count elements of elen bytes.
struct text_array {
  const char* data = nullptr;
  int count = 0;
  int elen = 0;
};

// The optional typed arguments of a message; an empty optional is an
// omitted argument. Logical arrays hold 0 (false) or nonzero (true). Every
// member has a default initializer, so that callers name only the kinds
// they pass (no missing-initializer warnings).
struct msgargs {
  std::optional<int> I[5] = {};
  std::optional<std::span<const int>> i[3] = {};
  std::optional<float> R[4] = {};
  std::optional<std::span<const float>> r[3] = {};
  std::optional<std::string_view> S[4] = {};
  std::optional<text_array> s[3] = {};
  std::optional<bool> L[4] = {};
  std::optional<std::span<const int>> l[3] = {};
};

// Reads the catalogue file (name blank-padded) into the arrays: for each
// number n in 1..maxmsg its level, error type, 1-based start in msgs and
// length; at most maxchr characters of text in all. Levels, error types and
// starts of all maxmsg entries are cleared first. ierr is 0, or 1 after a
// failure (reported through the run log and the error slot); the entries
// stored before the failure stay.
void rdmsg(std::string_view fname, int maxmsg, int maxchr, std::span<int> msg_level,
           std::span<int> msg_err_type, std::span<int> msg_i1, std::span<char> msgs,
           std::span<int> msg_len, int& ierr);

// Writes catalogue message n for the routine. A number outside 1..1000 or
// an undefined message ends the process through finish_abort.
void wrtmsg(int n, std::string_view routine, const msgargs& args = {});
// True when message n's level is switched on in the run log.
bool wrt_msg(int n);
// The run log's switch of level 1..5 as a flag; false for other levels.
bool wrt_level(int level);

// True when the caller gave an object: a null handle is refused with
// message 815 naming the argument (under the routine's name) and *ierr set
// to 1; without an error flag (null ierr) the message in the error slot is
// the whole report.
bool handle_given(const void* handle, std::string_view routine, std::string_view what, int* ierr);

}  // namespace io_routines
