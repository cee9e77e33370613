// Whole files put in place under their names once complete.
#include "exported/kor_replace.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

int kor_replace_open(const char* target, std::string& temporary) {
  temporary = std::string(target) + ".XXXXXX";
  const int fd = g_mkstemp(temporary.data());
  if (fd < 0) return -1;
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
    errno = e;
    kor_replace_discard(temporary);
    return -1;
  }
  return fd;
}

bool kor_replace_sync(int fd) {
  if (::fsync(fd) == 0) return true;
  return errno == EINVAL || errno == ENOTSUP;
}

bool kor_replace_commit(const std::string& temporary, const char* target) {
  if (g_rename(temporary.c_str(), target) == 0) return true;
  kor_replace_discard(temporary);
  return false;
}

void kor_replace_discard(const std::string& temporary) {
  const int e = errno;
  g_remove(temporary.c_str());
  errno = e;
}
