// Files for the hosted programs on Windows.
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Bytes of a path plat_replace_file takes: a longer one is refused.
const size_t kPathMax = 4096;
// Bytes handed to one _write, whose count is an unsigned int.
const size_t kMaxTransfer = 1u << 30;

// errno of the last failure.
int last_error;

// Writes all `size` bytes to `fd`.  Returns 0, or errno.
int write_all(int fd, const void* bytes, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    const size_t chunk = size < kMaxTransfer ? size : kMaxTransfer;
    const int put = _write(fd, p, static_cast<unsigned>(chunk));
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
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  unsigned char block[4096];
  for (;;) {
    const int got = _read(fd, block, sizeof block);
    if (got < 0) {
      last_error = errno;
      _close(fd);
      return -1;
    }
    if (got == 0) break;
    take(ctx, block, static_cast<size_t>(got));
  }
  _close(fd);
  return 0;
}

int plat_replace_file(const char* path, const void* bytes, size_t size) {
  char fresh[kPathMax + 32];
  if (strlen(path) > kPathMax) {
    last_error = ENAMETOOLONG;
    return -1;
  }
  snprintf(fresh, sizeof fresh, "%s.new-%lu", path,
           static_cast<unsigned long>(GetCurrentProcessId()));
  const int fd = _open(fresh, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  int failed = write_all(fd, bytes, size);
  if (failed == 0 && _commit(fd) != 0) failed = errno;
  if (_close(fd) != 0 && failed == 0) failed = errno;
  // MoveFileEx puts the new file in the old one's place in one step.
  if (failed == 0 &&
      !MoveFileExA(fresh, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failed = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  if (failed != 0) {
    _unlink(fresh);
    last_error = failed;
    return -1;
  }
  return 0;
}
