// The error slot.
#include "exported/kor_error.h"

#include <cstring>

namespace {
// Owned by the slot; null means empty.
GError* g_slot = nullptr;
}

extern "C" {

GQuark kor_error_quark(void) { return g_quark_from_static_string("korvanel-error-quark"); }

void kor_error_clear(void) {
  if (g_slot) {
    g_error_free(g_slot);
    g_slot = nullptr;
  }
}

// The caller owns the copy and frees it; later changes to the slot leave it intact.
GError* kor_error_get(void) { return g_slot ? g_error_copy(g_slot) : nullptr; }

void kor_error_set(const GError* error) {
  // Frees the held error before the copy below, so error must not be the slot's own pointer;
  // kor_error_get hands out only copies.
  kor_error_clear();
  if (error) g_slot = g_error_copy(error);
}

}  // extern "C"

void clear_kor_error() { kor_error_clear(); }

bool kor_error_present() { return g_slot != nullptr; }

void set_kor_error(int code, std::string_view text) {
  size_t n = text.size();
  // For "ab\0cd" n drops from 5 to 2.
  if (const void* z = std::memchr(text.data(), '\0', n)) n = static_cast<const char*>(z) - text.data();
  char* copy = g_strndup(text.data(), n);
  for (char* p = copy; *p; ++p)
    if (*p == '\n' || *p == '\r') *p = ' ';
  // Taken literally, so a percent sign in the text is not read as a format.
  GError* e = g_error_new_literal(kor_error_quark(), code, copy);
  g_free(copy);
  kor_error_set(e);
  g_error_free(e);
}
