// The platform layer on POSIX systems.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>  // rename
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

extern char** environ;

namespace {

// Input storage: a 64 KiB block, so that a read system call is rare next to
// the work on its bytes, and 2 KiB, the stream layer's smallest storage, for
// the piece of a line carried over between blocks.
const size_t kInStorage = 64 * 1024 + 2 * 1024;
// Output storage: as large as the input block.  It is written whenever it
// fills, so its size only sets how often; runs of lines go into it
// directly and are cut where it is full.  Twice as much wrote no faster and
// held 64 KiB more.
const size_t kOutStorage = 64 * 1024;

unsigned char in_storage[kInStorage];
unsigned char out_storage[kOutStorage];

// errno of the last failed plat_read or plat_write.
int last_error;

}  // namespace

void plat_start() {}

plat_buffers plat_storage() {
  return plat_buffers{in_storage, sizeof in_storage, out_storage,
                      sizeof out_storage};
}

int plat_stdin_is_device() {
  struct stat st;
  if (fstat(0, &st) != 0) return 0;  // a closed input fails at the first read
  return S_ISCHR(st.st_mode) ? 1 : 0;
}

long plat_read(void*, unsigned char* buf, size_t size) {
  for (;;) {
    const ssize_t got = read(0, buf, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      last_error = errno;
      return -1;
    }
  }
}

int plat_write(void*, int fd, const void* buf, size_t size) {
  const char* p = static_cast<const char*>(buf);
  while (size > 0) {
    const ssize_t put = write(fd, p, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      last_error = errno;
      return -1;
    }
    if (put == 0) {
      // Nothing taken and no error: trying again would loop for ever.
      last_error = ENOSPC;
      return -1;
    }
    p += put;
    size -= static_cast<size_t>(put);
  }
  return 0;
}

int plat_open_input(const char* path) {
  int fd;
  do {
    fd = open(path, O_RDONLY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  if (fd != 0) {
    const int moved = dup2(fd, 0);
    if (moved < 0) last_error = errno;
    close(fd);
    if (moved < 0) return -1;
  }
  return 0;
}

size_t plat_input_size() {
  struct stat st;
  if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
  return static_cast<size_t>(st.st_size);
}

int plat_write_file(const char* path, const void* data, size_t size) {
  int fd;
  do {
    fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  int result = plat_write(nullptr, fd, data, size);
  if (result == 0 && fsync(fd) != 0 && errno != EINVAL) {
    last_error = errno;
    result = -1;
  }
  if (close(fd) != 0 && result == 0) {
    last_error = errno;
    result = -1;
  }
  return result;
}

int plat_replace_file(const char* from, const char* to) {
  struct stat st;
  if (stat(to, &st) == 0) chmod(from, st.st_mode & 07777);
  if (rename(from, to) != 0) {
    last_error = errno;
    return -1;
  }
  return 0;
}

int plat_remove_file(const char* path) {
  if (unlink(path) != 0) {
    last_error = errno;
    return -1;
  }
  return 0;
}

const char* plat_line_end() { return "\n"; }

const char* plat_error_text(void*) { return strerror(last_error); }

const char* plat_getenv(const char* name) {
  // No variable's name is empty or holds '=': such a name is never set,
  // even where the environment holds an entry "=x".
  const size_t n = strlen(name);
  if (n == 0 || memchr(name, '=', n) != nullptr) return nullptr;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The first byte turns away most variables without a call: the lookup
    // runs for every "$" condition of a live region.
    if ((*e)[0] == name[0] && strncmp(*e, name, n) == 0 && (*e)[n] == '=')
      return *e + n + 1;
  }
  return nullptr;
}

int plat_setenv(const char* name, const char* value) {
  const size_t n = strlen(name);
  if (n == 0 || memchr(name, '=', n) != nullptr) return -1;
  return value != nullptr ? setenv(name, value, 1) : unsetenv(name);
}

void plat_exit(int status) { _exit(status); }
