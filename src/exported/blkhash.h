// The BLK residue table of the PDB reader: a set of residue keys ("number:chain",
// for example "12:A") that a file's own remarks mark as BLK residues. A glib
// hash table with string hashing and equality; it owns copies of its keys.
// The handle is null while no table exists.
#pragma once

#include <glib.h>

#include <string_view>

// handle := a new empty table.
void blkhash_init(GHashTable*& handle);
// Adds a copy of the text, cut at its first null character; an existing key
// is replaced.
void blkhash_add(GHashTable* handle, std::string_view text);
// 1 when the text (up to a null character) is a key, else 0; a null table
// holds nothing.
int blkhash_lookup(const GHashTable* handle, std::string_view text);
// The number of keys (0 for a null table).
int blkhash_size(const GHashTable* handle);
// Destroys the table with its keys; the handle becomes null.
void blkhash_free(GHashTable*& handle);
