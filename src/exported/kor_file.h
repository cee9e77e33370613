// The file layer: file handles (kor_file) opened by name, with name
// expansion and compressed files handled in process, or over a caller's
// read, write and close functions; line reading with any line ending,
// blocks, positions, pending errors, closing with write-back.
// The kor_file_* functions are declared in korvanel.h; the numerical code's
// entries are in routines/cio_routines.h and routines/file_routines.h.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "korvanel.h"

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
  int unlinked;    // that copy is read only through fp: its name went before it was written
  char* iobuf;     // the stream's buffer, owned
  char* temporary; // written: the new file that takes realname at a clean close (null: realname itself)
};

// A read handle ("r") over the size bytes at data, read from their start,
// under the given name; the bytes stay the caller's and must outlive the
// handle. Lines, positions and blocks read as from a file; the stream has
// no descriptor, so nothing that asks the system for the file's size
// (cio_routines::remaining_bytes) reads through it. Null after a logged
// error.
kor_file* kor_file_open_memory(const char* name, const char* data, size_t size);

// A file written while a run goes on (a trace), opened for writing ("w")
// under its own name at once: not put in place at a clean close as
// kor_file_open's files are. Null after a logged error.
kor_file* kor_file_open_in_place(const char* name);

// The note of a file opened ("openf___224_> Open ..." with the name as the
// caller gave it) and the warnings about the format of a text file opened
// for reading, from its first bytes (at most kor_file_head of them; realname
// the file opened): what opening logs, for a reader that takes what it read
// of the same file before in place of reading it again.
constexpr size_t kor_file_head = 1024;
void kor_file_note_open(const char* name);
void kor_file_format_warnings(const unsigned char* head, size_t n, const char* realname);

// What identifies the file that kor_file_open(name, "r") reads, while it
// does not change: the name expanded (the file read), its device and inode,
// size, and modification and change times (ns), from one stat of the name.
// False when the read would take a compressed file or the name is no
// regular file. head, when not null, receives its first bytes (at most
// kor_file_head), read from the file opened and found to be the same (false
// when it is not, or does not open). Any change to a file's data or
// attributes (its permissions among them) sets its change time to the time
// of the change, which no caller can set back: a file whose identity is the
// same and whose change time lies well before a moment at which its data
// were read has had the same data ever since (kor_file_settled).
struct kor_file_identity {
  std::string path;
  unsigned long long dev = 0, ino = 0;
  long long size = 0, mtime_s = 0, mtime_ns = 0, ctime_s = 0, ctime_ns = 0;
  bool operator==(const kor_file_identity&) const = default;
};
bool kor_file_identify(const char* name, kor_file_identity& id, std::string* head = nullptr);
// The real time now, in seconds.
double kor_file_clock();
// Whether the change time of id lies before the moment t (kor_file_clock)
// by more than the coarsest time stamps of the file systems (two seconds):
// a change after t gives another change time.
bool kor_file_settled(const kor_file_identity& id, double t);

// The default block functions of a file opened by name (data: the stream).
size_t file_readfunc(void* data, char* buffer, size_t length, int* ierr);
void file_writefunc(void* data, const char* buffer, size_t length, int* ierr);

// Records a failed write or positioning as the handle's pending error,
// unless one is pending already: the current errno, EBADF when it is 0.
void kor_file_record_error(kor_file* fh);

// One line of a stream read into buf[0..cap): characters up to a line feed,
// a carriage return (folded with a following line feed) or the end of the
// file; the ending is not stored. Without whole, reading stops once cap
// characters are stored; with it, the rest of a longer line is dropped.
struct kor_line_result {
  size_t stored;   // characters stored
  size_t counted;  // characters of the line read (stored or dropped)
  bool ended;      // a line ending was read
  bool at_end;     // the end of the file (or a read error) was met
};
kor_line_result kor_file_scan_line(FILE* fp, char* buf, size_t cap, bool whole);
