// The header line of a PIR entry: ten fields separated by colons (entry
// type, atom file, start residue number and chain, end residue number and
// chain, name, source, resolution, R-factor), split into an entry's
// sequence and aligned-sequence records and printed back from them.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "exported/kor_file.h"

namespace memory_sequence {
struct sequence;
}
namespace memory_alnsequence {
struct alnsequence;
}

// Splits the line at every colon; exactly ten fields are stored (texts
// trimmed, residue numbers to 5 characters and chains to 1, reals from the
// number at the start of the field, -1.0 when there is none). Another
// number of fields is a file-format error (ierr 1, nothing stored).
void parse_pir_comment_line(memory_sequence::sequence& seq, memory_alnsequence::alnsequence& entry,
                            const GString* line, int& ierr);

// The header line of the entry with the given range texts, as the writer
// below writes it.
std::string pir_comment_line_text(const memory_sequence::sequence& seq, const memory_alnsequence::alnsequence& entry,
                                  std::string_view start_res, std::string_view start_chain, std::string_view end_res,
                                  std::string_view end_chain);
// Writes the header line of the entry with the given range texts. PIR has
// no escape for a colon inside a field: each colon (and each line break) of
// a text field is written as ";" (a blank for a line break), with a warning
// (message 800), so that the line still holds ten fields.
void write_pir_comment_line(kor_file* fh, const memory_sequence::sequence& seq,
                            const memory_alnsequence::alnsequence& entry, std::string_view start_res,
                            std::string_view start_chain, std::string_view end_res, std::string_view end_chain);
