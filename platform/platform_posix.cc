// The platform layer on POSIX systems.

#include <errno.h>
#include <fcntl.h>
#include <limits.h>  // PATH_MAX
#include <stdio.h>  // rename, snprintf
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

// Bytes plat_read_file reads at a time.
const size_t kFileBlock = 16 * 1024;
// Bytes of a path plat_replace_file takes (PATH_MAX on Linux): a longer
// one is refused, as the system would refuse it.
const size_t kPathMax = 4096;

// errno of the last failure.
int last_error;

// open(), tried again when a signal cuts it short; -1 with last_error set
// when the file cannot be opened.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) last_error = errno;
  return fd;
}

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
  const int fd = open_retrying(path, O_RDONLY);
  if (fd < 0) return -1;
  if (fd != 0) {
    const int moved = dup2(fd, 0);
    if (moved < 0) last_error = errno;
    close(fd);
    if (moved < 0) return -1;
  }
  return 0;
}

void plat_close_input() {
  const int fd = open_retrying("/dev/null", O_RDONLY);
  if (fd < 0) return;
  if (fd != 0) {
    dup2(fd, 0);
    close(fd);
  }
}

size_t plat_input_size() {
  struct stat st;
  if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
  return static_cast<size_t>(st.st_size);
}

int plat_read_file(const char* path,
                   void (*take)(void* ctx, const unsigned char* bytes,
                                size_t size),
                   void* ctx) {
  const int fd = open_retrying(path, O_RDONLY);
  if (fd < 0) return -1;
  unsigned char block[kFileBlock];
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

namespace {

// Writes what `read` gives to `fd` until its end; 0, or the errno of the
// failure.
int copy_into(int fd, long (*read)(void*, unsigned char*, size_t),
              void* ctx) {
  unsigned char block[kFileBlock];
  for (;;) {
    const long got = read(ctx, block, sizeof block);
    if (got == 0) return 0;
    if (got < 0) return last_error != 0 ? last_error : EIO;
    if (plat_write(nullptr, fd, block, static_cast<size_t>(got)) != 0)
      return last_error;
  }
}

// Opens `path` with `flags` (O_WRONLY and more) and writes what `read`
// gives into it; 0, or -1 with last_error set.
int write_into(const char* path, int flags,
               long (*read)(void*, unsigned char*, size_t), void* ctx) {
  const int fd = open_retrying(path, flags, 0666);
  if (fd < 0) return -1;
  int failed = copy_into(fd, read, ctx);
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) last_error = failed;
  return failed != 0 ? -1 : 0;
}

}  // namespace

int plat_may_write(const char* path, plat_write_rule rule) {
  struct stat st;
  // Nothing there yet: making it is the system's to allow, when it is made.
  if (stat(path, &st) != 0) return 0;
  if (access(path, W_OK) != 0) {
    last_error = errno;
    return -1;
  }
  // The superuser passes access() whatever the mode says.
  if (rule == PLAT_IN_PLACE && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    last_error = EACCES;
    return -1;
  }
  return 0;
}

int plat_write_file_from(const char* path,
                         long (*read)(void*, unsigned char*, size_t),
                         void* ctx) {
  return write_into(path, O_WRONLY | O_CREAT | O_TRUNC, read, ctx);
}

int plat_replace_file_from(const char* path,
                           long (*read)(void*, unsigned char*, size_t),
                           void* ctx) {
  // A symbolic link stays one: the file it leads to is replaced instead,
  // so that neither a link to a shared template nor /dev/stdout, where
  // standard output is a file, becomes a plain file of its own.  A link
  // that leads nowhere is replaced as it was.
  char target[PATH_MAX];
  struct stat link;
  if (lstat(path, &link) == 0 && S_ISLNK(link.st_mode) &&
      realpath(path, target) != nullptr)
    path = target;
  if (strlen(path) > kPathMax) {
    last_error = ENAMETOOLONG;
    return -1;
  }
  if (plat_may_write(path, PLAT_IN_PLACE) != 0) return -1;
  struct stat old;
  const bool had = stat(path, &old) == 0;
  // A device or a pipe: renaming over it would put a file in its place.
  if (had && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode))
    return write_into(path, O_WRONLY | O_TRUNC, read, ctx);
  char fresh[kPathMax + 32];
  snprintf(fresh, sizeof fresh, "%s.new-%lu", path,
           static_cast<unsigned long>(getpid()));
  const int fd = open_retrying(fresh, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return -1;
  int failed = 0;
  if (had && fchmod(fd, old.st_mode & 07777) != 0) failed = errno;
  if (failed == 0) failed = copy_into(fd, read, ctx);
  // A file system that cannot flush (EINVAL) has nothing to flush to.
  if (failed == 0 && fsync(fd) != 0 && errno != EINVAL) failed = errno;
  if (close(fd) != 0 && failed == 0) failed = errno;
  if (failed == 0 && rename(fresh, path) != 0) failed = errno;
  if (failed != 0) {
    unlink(fresh);
    last_error = failed;
    return -1;
  }
  return 0;
}

int plat_temp_file() {
  const char* dir = getenv("TMPDIR");
  if (dir == nullptr || dir[0] != '/' || strlen(dir) > kPathMax) dir = "/tmp";
  char name[kPathMax + 32];
  snprintf(name, sizeof name, "%s/qondel-XXXXXX", dir);
  // mkstemp makes the file itself (O_EXCL, mode 0600) under a name it
  // draws at random, so no one can have made it first.
  int fd;
  do {
    fd = mkstemp(name);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  // Nameless from now on: it goes when it is closed.
  if (unlink(name) != 0) {
    last_error = errno;
    close(fd);
    return -1;
  }
  return fd;
}

int plat_temp_write(int temp, const void* bytes, size_t size) {
  return plat_write(nullptr, temp, bytes, size);
}

int plat_temp_rewind(int temp) {
  if (lseek(temp, 0, SEEK_SET) != 0) {
    last_error = errno;
    return -1;
  }
  return 0;
}

long plat_temp_read(int temp, unsigned char* buf, size_t size) {
  for (;;) {
    const ssize_t got = read(temp, buf, size);
    if (got >= 0) return static_cast<long>(got);
    if (errno != EINTR) {
      last_error = errno;
      return -1;
    }
  }
}

void plat_temp_close(int temp) { close(temp); }

const char* plat_line_end() { return "\n"; }

const char* plat_error_text(void*) { return strerror(last_error); }

namespace {

// The variables put before the environment (plat_env_overlay).
const plat_env_entry* overlay = nullptr;
size_t overlay_count = 0;

}  // namespace

int plat_env_overlay(const plat_env_entry* table, size_t count) {
  overlay = table;
  overlay_count = table != nullptr ? count : 0;
  return 0;
}

const char* plat_getenv(const char* name) {
  // No variable's name is empty or holds '=': such a name is never set,
  // even where the environment holds an entry "=x".
  const size_t n = strlen(name);
  if (n == 0 || memchr(name, '=', n) != nullptr) return nullptr;
  for (size_t i = 0; i < overlay_count; ++i) {
    if (overlay[i].name[0] == name[0] && strcmp(overlay[i].name, name) == 0)
      return overlay[i].value;
  }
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
