#include "exported/blkhash.h"

#include <cstring>

namespace {
std::string_view up_to_null(std::string_view text) {
  const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
  return nul ? text.substr(0, static_cast<const char*>(nul) - text.data()) : text;
}
}  // namespace

void blkhash_init(GHashTable*& handle) { handle = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr); }

void blkhash_add(GHashTable* handle, std::string_view text) {
  std::string_view key = up_to_null(text);
  g_hash_table_replace(handle, g_strndup(key.data(), key.size()), GINT_TO_POINTER(1));
}

int blkhash_lookup(const GHashTable* handle, std::string_view text) {
  if (!handle || g_hash_table_size(const_cast<GHashTable*>(handle)) == 0) return 0;
  std::string_view key = up_to_null(text);
  char buf[64];
  char* k = key.size() < sizeof buf ? buf : g_strndup(key.data(), key.size());
  if (k == buf) {
    std::memcpy(buf, key.data(), key.size());
    buf[key.size()] = '\0';
  }
  const int found = g_hash_table_contains(const_cast<GHashTable*>(handle), k) ? 1 : 0;
  if (k != buf) g_free(k);
  return found;
}

int blkhash_size(const GHashTable* handle) {
  return handle ? static_cast<int>(g_hash_table_size(const_cast<GHashTable*>(handle))) : 0;
}

void blkhash_free(GHashTable*& handle) {
  if (handle) g_hash_table_destroy(handle);
  handle = nullptr;
}
