// Whole files put in place under their names once complete.
#include "exported/kor_replace.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

kor_replace_kind kor_replace_kind_of(const char* target) {
  struct stat st;
  if (::stat(target, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return kor_replace_kind::folder;
  }
  // The system's names of devices and of the process's streams and
  // descriptors (/dev/stdout, /proc/self/fd/1) are written where they lead,
  // whatever file that is; they are never replaced.
  const bool system = (g_str_has_prefix(target, "/dev/") && !g_str_has_prefix(target, "/dev/shm/")) ||
                      g_str_has_prefix(target, "/proc/");
  if (system) return kor_replace_kind::in_place;
  // Elsewhere a link is replaced, so that one planted in a shared folder is
  // never followed; a device, pipe or socket at the name itself is written.
  struct stat link;
  if (::lstat(target, &link) != 0 || S_ISREG(link.st_mode) || S_ISLNK(link.st_mode)) return kor_replace_kind::replace;
  return kor_replace_kind::in_place;
}

int kor_replace_open(const char* target, char** temporary) {
  *temporary = nullptr;
  char* name = static_cast<char*>(g_try_malloc(std::strlen(target) + 8));
  if (!name) {
    errno = ENOMEM;
    return -1;
  }
  std::strcpy(name, target);
  std::strcat(name, ".XXXXXX");
  const int fd = g_mkstemp(name);
  if (fd < 0) {
    const int e = errno;
    g_free(name);
    errno = e;
    return -1;
  }
  struct stat st;
  mode_t mode;
  if (::stat(target, &st) == 0 && S_ISREG(st.st_mode)) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) {
    const int e = errno;
    ::close(fd);
    kor_replace_discard(name);
    g_free(name);
    errno = e;
    return -1;
  }
  *temporary = name;
  return fd;
}

bool kor_replace_sync(int fd) {
  if (::fsync(fd) == 0) return true;
  return errno == EINVAL || errno == ENOTSUP;
}

bool kor_replace_commit(const char* temporary, const char* target) {
  if (g_rename(temporary, target) == 0) return true;
  kor_replace_discard(temporary);
  return false;
}

void kor_replace_discard(const char* temporary) {
  const int e = errno;
  g_remove(temporary);
  errno = e;
}
