// The catalogue message writer: numbered messages with a fixed 14-column
// header, typed placeholders (@I1..@I5, @i1..@i3, @R1..@R4, @r1..@r3,
// @S1..@S4, @s1..@s3, @L1..@L4, @l1..@l3) and continuation lines, written to
// the run log at the message's level; error-level messages also fill the
// error slot. Texts and levels come from the installation's messages.lib.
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
// omitted argument. Logical arrays hold 0 (false) or nonzero (true).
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

// Writes catalogue message n for the routine. A number outside 1..1000 or
// an undefined message ends the process through finish_abort.
void wrtmsg(int n, std::string_view routine, const msgargs& args = {});
// True when message n's level is switched on in the run log.
bool wrt_msg(int n);
// The run log's switch of level 1..5 as a flag; false for other levels.
bool wrt_level(int level);

}  // namespace io_routines
