// String pool: distinct texts stored once, each named by a small positive
// identifier (1, 2, ... in the order they were added), so that records keep
// an integer in place of a name. Texts enter without their trailing blanks;
// comparison is byte for byte (case and leading blanks count). Lookups are
// linear in the number of strings held.
#pragma once

#include <string_view>

#include "exported/include/ftext.h"

struct strpool {
  char** strings = nullptr;   // entry i - 1 holds the string of identifier i
  unsigned count = 0;         // identifiers run from 1 to count
  unsigned capacity = 0;      // entries allocated
};

// handle := a new empty pool (capacity 32).
void strpool_new(strpool*& handle);
// Releases every string, the array and the pool; the handle becomes null.
void strpool_free(strpool*& handle);
// Identifier of the text without its trailing blanks, added when new.
int strpool_addn(strpool* handle, std::string_view text);
// Identifier of the text without its trailing blanks; 0 when not held.
int strpool_get_idn(const strpool* handle, std::string_view text);
// The identifier's string into the text, cut or blank-padded; an identifier
// outside 1..count gives an all-blank text.
void strpool_get_strn(const strpool* handle, int id, kor::ftext text);
