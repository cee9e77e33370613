// The formats of alignment files, under the words of the option
// ALIGNMENT_FORMAT: one enumeration that the reading and the writing
// command both use, and the row every format fills in (its word, whether
// the reader and the writer take it, whether it is read and written one
// entry at a time). A new format is a member, its row, and a case in each
// switch the compiler then names (no switch on the enumeration has a
// default branch).
#pragma once

#include <string>
#include <string_view>

#include "routines/text/optvar_routines.h"

namespace alignment_formats {

// In the order of the option's word lists (the reader's and the writer's
// lists are these members' words in this order). The members run from 0
// without gaps.
enum class format { pir, fasta, quanta, insight, pap, pss };

struct format_row {
  std::string_view word;  // empty: no format
  bool read;              // the reading command takes it
  bool write;             // the writing command takes it
  bool one_entry;         // read one entry at a time (the reader's one-entry mode), the layouts of chain files
};

constexpr format_row row(format f) {
  switch (f) {
    case format::pir: return {"PIR", true, true, true};
    case format::fasta: return {"FASTA", true, true, true};
    case format::quanta: return {"QUANTA", false, true, false};
    case format::insight: return {"INSIGHT", true, true, false};
    case format::pap: return {"PAP", true, true, false};
    case format::pss: return {"PSS", true, false, false};
  }
  return {};
}

constexpr std::string_view word(format f) { return row(f).word; }

// Calls fn(f) for every format, in the members' order.
template <class Fn>
void each_format(Fn fn) {
  for (int i = 0; !row(static_cast<format>(i)).word.empty(); ++i) fn(static_cast<format>(i));
}

// The words of the formats whose row has the field set ("PIR FASTA INSIGHT
// PAP PSS" for &format_row::read), blank-separated in the members' order:
// the allowed words of the option.
std::string words(bool format_row::*which);

// The first format of those whose row has the field set that the option's
// value chose (in the members' order; the value "ALL" chooses them all);
// false when it chose none.
bool first_chosen(const optvar_routines::optvar& var, bool format_row::*which, format& f);

// Whether the option's value chose format f (which must be one of its
// allowed words).
bool chosen(const optvar_routines::optvar& var, format f);

}  // namespace alignment_formats
