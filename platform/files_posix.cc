// Files for the hosted programs on POSIX systems.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes of a path plat_replace_file takes: a longer one is refused.
const size_t kPathMax = 4096;

// errno of the last failure.
int last_error;

// Writes all `size` bytes to `fd`.  Returns 0, or errno.
int write_all(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = write(fd, p, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;  // nothing taken: no progress is possible
    p += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

const char* plat_file_error_text() { return strerror(last_error); }

int plat_read_file(const char* path,
                   void (*take)(void* ctx, const unsigned char* bytes,
                                size_t size),
                   void* ctx) {
  int fd;
  // Retried while a signal interrupts the open, as each read and write below is too.
  do {
    fd = open(path, O_RDONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  // Each read reuses this stack block, so `take` must copy whatever it keeps; an empty file
  // returns 0 without calling it at all.
  unsigned char block[4096];
  for (;;) {
    const ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      last_error = errno;
      close(fd);
      return -1;
    }
    if (got == 0) break;
    take(ctx, block, static_cast<size_t>(got));
  }
  close(fd);
  return 0;
}

int plat_replace_file(const char* path, const void* bytes, size_t size) {
  // Room for the path, ".new-", up to 20 digits of the process id and the NUL, so after the length
  // check below snprintf never truncates.
  char fresh[kPathMax + 32];
  const size_t n = strlen(path);
  if (n > kPathMax) {
    last_error = ENAMETOOLONG;
    return -1;
  }
  snprintf(fresh, sizeof fresh, "%s.new-%lu", path,
           static_cast<unsigned long>(getpid()));
  struct stat old;
  // With no file there yet, the new one keeps 0666 less the umask.
  const bool had = stat(path, &old) == 0;
  int fd;
  do {
    // O_EXCL refuses a name that already exists, such as one left behind by a crashed run with the
    // same process id.
    fd = open(fresh, O_WRONLY | O_CREAT | O_EXCL, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  // Holds the first errno. Later steps run only while it is 0, except close, which always runs so
  // the descriptor is released.
  int failed = 0;
  if (had && fchmod(fd, old.st_mode & 07777) != 0) failed = errno;
  if (failed == 0) failed = write_all(fd, bytes, size);
  // Flushed before the rename so the name never points at bytes not yet on the disk.
  if (failed == 0 && fsync(fd) != 0) failed = errno;
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed == 0 && rename(fresh, path) != 0) failed = errno;
  if (failed != 0) {
    unlink(fresh);
    last_error = failed;
    return -1;
  }
  return 0;
}
