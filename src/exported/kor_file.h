// The file layer: file handles (kor_file) opened by name, with name
// expansion and compressed files handled in process, or over a caller's
// read, write and close functions; line reading with any line ending,
// blocks, positions, pending errors, closing with write-back.
#pragma once

#include <glib.h>

#include <cstdio>

#include "korvanel.h"

extern "C" {
typedef size_t (*kor_file_readfunc)(void* data, char* buffer, size_t length, int* ierr);
typedef void (*kor_file_writefunc)(void* data, const char* buffer, size_t length, int* ierr);
typedef void (*kor_file_closefunc)(void* data);
}

// One open file or stream. Created zero-filled; closing frees it.
struct kor_file {
  FILE* fp;
  kor_file_readfunc readfunc;
  kor_file_writefunc writefunc;
  kor_file_closefunc closefunc;
  void* data;
  fpos_t* fpos;
  char* name;      // as the caller passed it
  char* realname;  // the file actually opened
  char* mode;      // "r", "rb", "w" or "wb"
  int errnum;      // pending I/O error, 0 when none
  int linenum;     // number of the line read last
  int ntrunc;      // cut lines met so far
  int partial;     // last readlinef stopped inside a line
  int compressed;  // realname is a temporary copy of a compressed file
};

kor_file* kor_file_open(const char* name, const char* mode);
void kor_file_close(kor_file* fh, int* ierr);
// Reads the rest of a stream into one new block (null-terminated; free with g_free).
void kor_file_read_contents(FILE* fp, char** text, size_t* length, int* ierr);
