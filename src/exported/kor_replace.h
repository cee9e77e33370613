// Files written whole are put in place only when complete: the data go to a
// new file beside the name (NAME.XXXXXX), which reaches the device (fsync)
// and is closed before it is renamed over the name; after any failure it is
// removed and the name is left as it was. A symbolic link at the name is
// replaced, never followed; a device, pipe or socket at the name is written
// as it stands (nothing of it can be kept), and so is every name of /dev
// (but /dev/shm) and /proc, wherever it leads (/dev/stdout, /proc/self/fd/1);
// a folder is refused.
//
// The names are C strings and nothing here allocates through operator new,
// so that a close after a failed allocation (a writer being unwound) can
// still discard its new file.
#pragma once

enum class kor_replace_kind {
  replace,   // nothing or a regular file (or a link) at the name: a new file replaces it
  in_place,  // a device, pipe or socket: written directly
  folder,    // a folder: refused (errno EISDIR)
};

// What writing to target means (see kor_replace_kind).
kor_replace_kind kor_replace_kind_of(const char* target);
// The new file for target: made beside it, with the permission bits of the
// file at target (those of a new file under the umask when there is none);
// its descriptor, open for writing, and its name in *temporary (free it with
// g_free). -1 with errno set and *temporary null when it cannot be made.
int kor_replace_open(const char* target, char** temporary);
// The data written to fd reached the device (file systems that cannot sync
// a file count as done); false with errno set.
bool kor_replace_sync(int fd);
// Renames temporary (closed) over target; false with errno set after a
// failed rename, which removes temporary.
bool kor_replace_commit(const char* temporary, const char* target);
// Removes temporary, keeping errno.
void kor_replace_discard(const char* temporary);
