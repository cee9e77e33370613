// Routines on fixed-length text (blank-padded, positions from 1): character
// classes, case, blanks and tabs, whole-word search in a text and in a list
// of texts, splitting a line into words, reading and writing numbers,
// substitution, joining and file-name trimming.
//
// Two notions of word:
//  - splitting (indexb, str_s2 and what builds on them): words are separated
//    by blank-like bytes, codes 0 to 32 and 255 (ilndsp);
//  - searching (indexw and what builds on it): a word stands between blanks
//    (code 32 only) or at the start or the trimmed end of the text.
//
// Read-only texts are std::string_view (whole buffer), writable ones
// kor::ftext; lists of texts are kor::ftext_list (read) and kor::ftext_array
// (written), whose count is the number of elements used. Every routine that
// fills a word, field or destination writes its whole buffer. Misuse that
// no input should cause ends the run (finish_abort or a failed assertion).
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "exported/include/ftext.h"

namespace string_routines {

using kor::ftext;
using kor::ftext_array;
using kor::ftext_list;

// ---- character classes, positions and case -----------------------------
inline bool ilndsp(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 33 || u == 255;
}
int lenl(std::string_view text);
int lenr(std::string_view text);
int indexb(std::string_view text);
void upper(ftext text);
void lower(ftext text);
void upper2(std::string_view source, ftext dest);
void substab(ftext text);
void rmblanks(ftext text);
bool string_compare(std::string_view a, std::string_view b);

// ---- word search ----------------------------------------------------------
int indexw(std::string_view text, std::string_view word);
bool strgin(std::string_view text, std::string_view word);
int ifindword(std::string_view word, ftext_list list);
int ifind2word(std::string_view word, ftext_list list);
int ifind3word(std::string_view word, ftext_list list);
int ifind5word(std::string_view word, ftext_list list);
int ifind6word(std::string_view word, ftext_list list);
// indices(i) := ifindword(words(i), list) for i = 1..words.count; a word not
// found is logged at the fatal level and leaves its index unchanged.
void ifindwordn(ftext_list words, ftext_list list, std::span<int> indices);
// Start positions of the pattern's trimmed part in the text; the capacity is
// positions.size().
void getpos2(std::string_view text, std::string_view pattern, std::span<int> positions, int& count);

// ---- splitting into words -------------------------------------------------
void str_s2(std::string_view text, ftext word, int& end);
void str_s(std::string_view text, ftext word);
// Exactly words.count words; those beyond the text's last word are blank.
void str_sn(std::string_view text, ftext_array words);
// Every word of the text; the capacity is words.count.
void str_sn3(std::string_view text, ftext_array words, int& count);
// Every word of the text as a view into it, in place of words (str_sn3's
// words, without their copies or a capacity).
void str_words(std::string_view text, std::vector<std::string_view>& words);
// Counts every word of the text and stores the first words.count of them.
void str_sn4(std::string_view text, ftext_array words, int& count);
// As str_sn3, a text between a pair of single quotes being one word. The
// text's quotes must pair up, at most 1000 of them (str_sn2_splits), and
// words.count must hold every word (text.size() / 2 + 2 always does):
// otherwise the process ends.
void str_sn2(std::string_view text, ftext_array words, int& count);
// Whether str_sn2 can split the text: its single quotes pair up, at most
// 1000 of them.
bool str_sn2_splits(std::string_view text);
// Fields separated by the one-character separator.
void str_sn5(std::string_view text, ftext_array fields, int& count, std::string_view separator);

// ---- reading numbers ------------------------------------------------------
void str_r(std::string_view text, float& value, int& status);
// Integers are read exactly (not through a single-precision real); other
// numbers are rounded to the nearest integer, halves away from zero.
void str_i(std::string_view text, int& value, int& status);
// status is that of the last reading (a missing word is 1, a refused one its
// reader's status).
void str_rn(std::string_view text, std::span<float> values, int& status);
// The same; first_failed is the 1-based number of the first word that did
// not read, 0 when every one did.
void str_rn(std::string_view text, std::span<float> values, int& status, int& first_failed);
void str_in(std::string_view text, std::span<int> values, int& status);
// Reads the words in turn up to the first that fails; the capacity is
// values.size().
void str_rn2(std::string_view text, std::span<float> values, int& count, int& status);

// ---- writing numbers ------------------------------------------------------
void i_str(int value, ftext text, int width);
void r_str(float value, ftext text, int npre, int ndec);

// ---- replacing and joining ------------------------------------------------
void subs(ftext text, int kept, int replaced, std::string_view replacement);
void subs2(ftext text, std::string_view search, std::string_view replacement);
void subs2n(ftext_array texts, std::string_view search, std::string_view replacement);
void concat(std::string_view a, std::string_view b, ftext result);
void addstr(ftext a, std::string_view b);
void add2str(ftext a, std::string_view b);
kor::fchar<64> right_side(std::string_view text, int n);
void remove_file_extension(ftext name);

}  // namespace string_routines
