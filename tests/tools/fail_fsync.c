/* Loaded before the C library (LD_PRELOAD) by the front end's checks: fsync
   of a file whose path contains $KOR_FAIL_FSYNC_NAME fails with EIO, as on a
   device that lost the data; every other call goes through. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

__attribute__((visibility("default"))) int fsync(int fd) {
  const char* name = getenv("KOR_FAIL_FSYNC_NAME");
  if (name && *name) {
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (strstr(path, name)) {
        errno = EIO;
        return -1;
      }
    }
  }
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return real ? real(fd) : 0;
}
