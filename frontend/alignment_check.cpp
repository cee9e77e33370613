/*
 * Finds format mistakes in PIR text and gathers the parsed entries of an alignment for later
 * comparison. scan walks the text line by line, records code, line and length per entry, and stops
 * at the first mistake with a message. entries_of builds the same records from the library's
 * handle, with header fields and rows but no line numbers. rows_of_one_length needs both halves:
 * header fields to recognise structures, and lengths counted in the file. Nothing is kept between
 * calls; results and messages go back through the arguments.
 */
#include "alignment_check.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <sstream>

#include "korvanel.h"

namespace alignment_check {

namespace {

// The last find cannot fail once the first has found a character, so the length is at least 1.
// Text of blanks, tabs and carriage returns alone gives "".
std::string trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool residue_letter(char c) { return c != '-' && c != '/' && c != '*'; }

}  // namespace

// Searches field 0 without regard to case, so "structureX" and "StructureN" both match. An entry
// without fields, as scan leaves them, is never a structure.
bool entry::structure() const {
  std::string t = field(0);
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
  return t.find("structure") != std::string::npos;
}

// On failure, entries keeps what was read before the mistake, so it is complete only when the
// result is true.
bool scan(const std::string& text, const std::string& target, std::vector<entry>& entries, std::string& error) {
  entries.clear();
  // A byte-order mark would hide the first entry's '>P1;' line from the
  // library's reader, and text in UTF-16 has no line it can read.
  const bool utf8_mark = text.starts_with("\xEF\xBB\xBF");
  if (utf8_mark || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    error = std::string("it begins with a Unicode byte-order mark (") +
            (utf8_mark ? "UTF-8, as some editors save text" : "UTF-16") +
            "); save it as plain text (also termed ANSI or ASCII) without one";
    return false;
  }
  std::istringstream in(text);
  std::string line;
  // header is true while the line after '>P1;' is awaited; ended is true outside a row, that is
  // before the first entry and after a '*'.
  int number = 0, fasta_line = 0;
  bool header = false, ended = true;
  while (std::getline(in, line)) {
    ++number;
    // getline splits at '\n' alone; left in place, the '\r' of a CRLF line would be counted as a
    // position of the row.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(">P1;", 0) == 0) {
      // A new '>P1;' line starts an entry even if the row before it had no '*'. The code is
      // trimmed because it is compared exactly with the target's.
      entries.push_back({trim(line.substr(4)), {}, "", number, 0});
      header = true;
      ended = false;
      continue;
    }
    // Remembers the first other '>' line, which matters only if no PIR entry turns up by the end.
    if (!line.empty() && line[0] == '>' && !fasta_line) fasta_line = number;
    // Text before the first entry and between a '*' and the next '>P1;' is passed over unchecked.
    if (entries.empty() || ended) continue;
    entry& e = entries.back();
    if (header) {
      if (trim(line).empty()) {
        error = "line " + std::to_string(number) + ", the header line of entry " + e.code +
                ", is blank; the line after '>P1;" + e.code + "' is the entry's header, such as "
                "'structureX:FILE:START:CHAIN:END:CHAIN::::' (or 'sequence:CODE::::::::' for the target)";
        return false;
      }
      header = false;
      continue;
    }
    // The library reads every character of a row up to its '*' as a residue
    // or a gap, the blanks that end a line apart (a line of blanks alone
    // among them).
    const size_t filled = line.find_last_not_of(' ');
    // filled is the index of the last character that is not a blank. In "AC D  " it is 3, so the
    // blank at index 2 is reported as column 3 and the two at the end are skipped. A tab is
    // refused even at the end of a line.
    if (filled == std::string::npos) continue;
    for (size_t i = 0; i < line.size(); ++i) {
      const char c = line[i];
      if (c == '\t' || (c == ' ' && i < filled)) {
        error = "line " + std::to_string(number) + " holds a " + (c == '\t' ? "tab" : "blank") + " (column " +
                std::to_string(i + 1) + ", entry " + e.code + "); every character of a PIR row up to its '*' is a " +
                "residue or a gap: write the rows without blanks or tabs between their letters";
        return false;
      }
      if (c == ' ') continue;
      if (c == '*') {
        ended = true;
        break;
      }
      if (std::islower(static_cast<unsigned char>(c))) {
        error = "line " + std::to_string(number) + " holds the lower-case residue letter '" + std::string(1, c) +
                "' (entry " + e.code + "); PIR residue letters are upper case: write the sequences in capitals";
        return false;
      }
      if (c == '.') {
        error = "line " + std::to_string(number) + " holds '.' (entry " + e.code +
                "), which a PIR file reads as a hetero-group residue, not a gap; korvanel-model reads no hetero "
                "groups, so write every gap as '-'";
        return false;
      }
      // Gaps and chain breaks count as well as residues, and the count runs on over all lines of
      // the row: "AC-/" and then "DE*" give 6.
      ++e.length;
    }
  }
  if (entries.empty()) {
    if (fasta_line)
      error = "it is a FASTA file (line " + std::to_string(fasta_line) +
              " starts with '>' but no line with '>P1;'); korvanel-model reads PIR: each entry is '>P1;CODE', a "
              "header line such as 'structureX:FILE:START:CHAIN:END:CHAIN::::' (or 'sequence:CODE::::::::' for "
              "the target), then the aligned sequence ending in '*'";
    else
      error = "it holds no PIR entry (a line '>P1;CODE')";
    return false;
  }
  // The target's code is counted after the whole text is read, so that the messages can list every
  // duplicate's line or every code present.
  int with_target = 0;
  for (const entry& e : entries) with_target += e.code == target;
  if (with_target > 1) {
    std::string lines;
    for (const entry& e : entries)
      if (e.code == target) lines += (lines.empty() ? "" : ", ") + std::to_string(e.line);
    error = std::to_string(with_target) + " entries have the code " + target + " (lines " + lines +
            "); give the target's entry a code of its own";
    return false;
  }
  if (with_target == 0) {
    std::string codes;
    for (const entry& e : entries) codes += (codes.empty() ? "" : ", ") + e.code;
    error = "it has no entry " + target + "; its entries are " + codes;
    return false;
  }
  return true;
}

namespace {

// A new string of the library, released here; "" for none.
std::string taken(char* s) {
  // The text is copied before the release, and g_free accepts a null pointer.
  std::string t = s ? s : "";
  g_free(s);
  return t;
}

}  // namespace

std::vector<entry> entries_of(void* aln) {
  // The entry count is the first word of the handle.
  const int nseq = *static_cast<const int32_t*>(aln);
  // A negative count would turn into a huge size_t, so it is taken as no entries.
  std::vector<entry> entries(static_cast<size_t>(std::max(nseq, 0)));
  for (size_t i = 0; i < entries.size(); ++i) {
    entry& e = entries[i];
    const int k = static_cast<int>(i);
    e.code = trim(taken(kor_alignment_codes_get(aln, k)));
    std::stringstream f(taken(kor_alignment_header_get(aln, k)));
    // Empty fields between two colons are kept, so each field stays at its index; field() returns
    // "" past the last one.
    for (std::string part; std::getline(f, part, ':');) e.fields.push_back(trim(part));
    e.residues = taken(kor_alignment_row_get(aln, k));
    // This is the length of the library's row, not of the row in the file, and line stays 0.
    e.length = static_cast<int>(e.residues.size());
  }
  return entries;
}

// The lengths must be those scan counted, as the library's rows are already filled up with gaps.
// Each row is compared with the first that counts, and the first mismatch is reported; entries
// that are neither the target nor a structure are ignored, and an empty list passes.
bool rows_of_one_length(const std::vector<entry>& entries, const std::string& target, std::string& error) {
  const entry* first = nullptr;
  for (const entry& e : entries) {
    if (e.code != target && !e.structure()) continue;
    if (!first) {
      first = &e;
    } else if (e.length != first->length) {
      error = "its rows differ in length: entry " + first->code + " (line " + std::to_string(first->line) +
              ") has " + std::to_string(first->length) + " positions and entry " + e.code + " (line " +
              std::to_string(e.line) + ") " + std::to_string(e.length) +
              " (residues and gaps up to the '*'); every row of an alignment has one position per column: add the "
              "missing residues or gaps, or give --align to align the sequences";
      return false;
    }
  }
  return true;
}

double identity(const std::string& a, const std::string& b) {
  int na = 0, nb = 0, same = 0;
  for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    // Positions past the end of the shorter string count as gaps.
    const char x = k < a.size() ? a[k] : '-', y = k < b.size() ? b[k] : '-';
    na += residue_letter(x);
    nb += residue_letter(y);
    same += residue_letter(x) && x == y;
  }
  // "AC-D" against "ACE-" has 3 residues in each and 2 identical pairs, so 66.7. Two gaps facing
  // each other do not count as identical, and a row without residues gives 0 rather than a
  // division by zero.
  const int shorter = std::min(na, nb);
  return shorter > 0 ? 100.0 * same / shorter : 0.0;
}

}  // namespace alignment_check
