/*
 * Converts between the colon-separated header line of a PIR entry and the sequence and
 * aligned-sequence records. Reading splits the line, checks the field count before touching either
 * record, then trims and stores each field. Writing takes the descriptive texts and the two reals
 * from the records but the residue range from its caller, and cleans every text field so that the
 * result can be split again.
 */
#include "routines/alignment/pir_comment_line.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exported/dstr.h"
#include "exported/format_routines.h"
#include "exported/kor_log.h"
#include "memory/memory_alnsequence.h"
#include "memory/memory_sequence.h"
#include "routines/text/cio_routines.h"
#include "common/io_routines.h"

namespace {

bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim_front(std::string_view t) {
  size_t b = 0;
  while (b < t.size() && is_white(t[b])) ++b;
  return t.substr(b);
}

std::string_view trim_white(std::string_view t) {
  t = trim_front(t);
  size_t e = t.size();
  while (e > 0 && is_white(t[e - 1])) --e;
  return t.substr(0, e);
}

// The longest decimal number at the start of the field (leading white
// space skipped); -1.0 when the field does not start with one.
float leading_real(const char* field) {
  const char* p = field;
  while (*p && is_white(*p)) ++p;
  // strtod also takes hexadecimal numbers, infinities and NaNs: only a
  // plain decimal number counts here.
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  // A number needs a digit first, or a point with a digit after it: ".5" passes, while "." and
  // "n/a" give -1.0.
  if (!(std::isdigit(static_cast<unsigned char>(*q)) ||
        (*q == '.' && std::isdigit(static_cast<unsigned char>(q[1])))))
    return -1.0f;
  char* end = nullptr;
  // A copy of the digits, so that "0x" and the like are never read.
  std::string digits;
  const char* r = p;
  if (*r == '+' || *r == '-') digits += *r++;
  while (std::isdigit(static_cast<unsigned char>(*r))) digits += *r++;
  if (*r == '.') {
    digits += *r++;
    while (std::isdigit(static_cast<unsigned char>(*r))) digits += *r++;
  }
  // The exponent is collected apart and joined only when it has a digit, so "1.5e" still reads as
  // 1.5 and "2e-1x" as 0.2.
  if (*r == 'e' || *r == 'E') {
    const char* s = r + 1;
    std::string ex = "e";
    if (*s == '+' || *s == '-') ex += *s++;
    if (std::isdigit(static_cast<unsigned char>(*s))) {
      while (std::isdigit(static_cast<unsigned char>(*s))) ex += *s++;
      digits += ex;
    }
  }
  const double v = std::strtod(digits.c_str(), &end);
  return static_cast<float>(v);
}

// Replaces an owned text: the old one is freed and a terminated copy made, since the view points
// into storage that the caller frees. The view must therefore not point into the old text.
void store_text(char*& holder, std::string_view t) {
  cstring_free(holder);
  holder = g_strndup(t.data(), t.size());
}

}  // namespace

void parse_pir_comment_line(memory_sequence::sequence& seq, memory_alnsequence::alnsequence& entry,
                            const GString* line, int& ierr) {
  ierr = 0;
  char** fields = str_split_tokens(line->str, ":");
  int n = 0;
  while (fields && fields[n]) ++n;
  // The count is checked before anything is stored, so a refused line leaves both records as they
  // were. A colon inside a name makes eleven fields and is refused here.
  if (n != 10) {
    kor_logerror("parse_pir_comment_line", 8,
                 "Invalid PIR file header line: %s\nThere should be %d fields separated by colons, :\n"
                 "This line actually contains %d fields.",
                 line->str, 10, n);
    ierr = 1;
    str_freev(fields);
    return;
  }
  store_text(seq.prottyp, trim_white(fields[0]));
  store_text(entry.atom_file, trim_white(fields[1]));
  // Range fields lose only leading white space before they are cut: "  12 " is stored as "12 " and
  // " 1234567" as "12345".
  seq.resrng[0] = trim_front(fields[2]).substr(0, 5);
  seq.chnrng[0] = trim_front(fields[3]).substr(0, 1);
  seq.resrng[1] = trim_front(fields[4]).substr(0, 5);
  seq.chnrng[1] = trim_front(fields[5]).substr(0, 1);
  store_text(seq.name, trim_white(fields[6]));
  store_text(seq.source, trim_white(fields[7]));
  // Text after the number is ignored, so "1.90A" gives 1.9; a field without a number gives the
  // same -1.0 as one that says -1.0.
  seq.resol = leading_real(fields[8]);
  seq.rfactor = leading_real(fields[9]);
  // The trimmed views all point into fields, so the array can go only after the last of them has
  // been used.
  str_freev(fields);
}

namespace {

// The field as written: colons become ";" and line breaks blanks.
std::string pir_field(std::string_view text, std::string_view code, std::string_view what) {
  // Works on a copy, replacing one character by one, so the length is kept: "a:b" becomes "a;b"
  // and a CR LF pair becomes two blanks. Reading the line back does not restore the colon.
  std::string out(text);
  bool changed = false;
  for (char& c : out) {
    if (c == ':') {
      c = ';';
      changed = true;
    } else if (c == '\n' || c == '\r') {
      c = ' ';
      changed = true;
    }
  }
  // One warning covers the whole field, however many characters changed, and shows the text before
  // and after.
  if (changed)
    io_routines::wrtmsg(800, "write_pir_comment_line",
                        {.S = {kor::trim_right(code), std::string(text), out, what}});
  return out;
}

// A text that was never set is a null pointer; it is written as an empty field, which keeps the
// count at ten.
std::string_view cstr(const char* s) { return s ? std::string_view(s) : std::string_view(); }

}  // namespace

std::string pir_comment_line_text(const memory_sequence::sequence& seq, const memory_alnsequence::alnsequence& entry,
                                  std::string_view start_res, std::string_view start_chain, std::string_view end_res,
                                  std::string_view end_chain) {
  // The code only identifies the entry in warnings; it is not part of the line.
  std::string_view code = entry.code.view();
  std::string line;
  line += pir_field(cstr(seq.prottyp), code, "entry type");
  line += ':';
  line += pir_field(cstr(entry.atom_file), code, "atom file");
  line += ':';
  line += pir_field(start_res, code, "start residue");
  line += ':';
  line += pir_field(start_chain, code, "start chain");
  line += ':';
  line += pir_field(end_res, code, "end residue");
  line += ':';
  line += pir_field(end_chain, code, "end chain");
  line += ':';
  line += pir_field(cstr(seq.name), code, "name");
  line += ':';
  line += pir_field(cstr(seq.source), code, "source");
  line += ':';
  // Two decimals in a width of at least five: 1.9 is written as " 1.90" and the missing value -1.0
  // as "-1.00". The leading blank is skipped again by leading_real.
  line += format_routines::cformat_float("%5.2f", seq.resol);
  line += ':';
  line += format_routines::cformat_float("%5.2f", seq.rfactor);
  return line;
}

void write_pir_comment_line(kor_file* fh, const memory_sequence::sequence& seq,
                            const memory_alnsequence::alnsequence& entry, std::string_view start_res,
                            std::string_view start_chain, std::string_view end_res, std::string_view end_chain) {
  cio_routines::cwritetext(fh, pir_comment_line_text(seq, entry, start_res, start_chain, end_res, end_chain));
  cio_routines::endlinef(fh);
}
