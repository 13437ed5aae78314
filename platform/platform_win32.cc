// Windows console platform for qondel (built with mingw-w64).
//
// The standard streams are put in binary mode so that the C runtime passes
// every byte through: its text mode would keep a lone CR and stop at Ctrl-Z
// on its own terms, while the shared stream code applies the conventions
// the same way on every platform.  Environment lookup walks the process
// environment block itself, because the runtime's getenv ignores case.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <windows.h>

namespace {

// Input storage, as on POSIX: a 64 KiB block, so that a read call is rare
// next to the work on its bytes, and 2 KiB, the stream layer's smallest
// storage, for the piece of a line carried over between blocks.
const size_t kInStorage = 64 * 1024 + 2 * 1024;
// Output storage, as on POSIX: twice the input block, as CR LF can double
// the text.
const size_t kOutStorage = 128 * 1024;
// Largest count handed to one _read or _write call: their count is an
// unsigned int and their result an int, so stay well inside INT_MAX.
const size_t kMaxTransfer = 1u << 30;

unsigned char in_storage[kInStorage];
unsigned char out_storage[kOutStorage];

// Bytes plat_read_file reads at a time.
const size_t kFileBlock = 16 * 1024;
// Bytes of a path plat_replace_file takes: a longer one is refused (the
// system's ANSI file calls take far fewer).
const size_t kPathMax = 4096;

// errno of the last failure.
int last_error;

// The process environment block ("NAME=VALUE\0...\0\0"), fetched on the
// first lookup and kept until plat_setenv changes the environment.
const char* env_block;

}  // namespace

// Tells the mingw-w64 runtime not to expand wildcards in the arguments
// before main: a name such as '*' or 'A?' is defined as it stands.
extern "C" {
int _dowildcard = 0;
}

void plat_start() {
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

plat_buffers plat_storage() {
  return plat_buffers{in_storage, sizeof in_storage, out_storage,
                      sizeof out_storage};
}

int plat_stdin_is_device() {
  // FILE_TYPE_CHAR covers the console, NUL and the serial and printer
  // ports; disk files are FILE_TYPE_DISK and pipes FILE_TYPE_PIPE.
  HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(0));
  if (h == INVALID_HANDLE_VALUE) return 0;
  return GetFileType(h) == FILE_TYPE_CHAR ? 1 : 0;
}

long plat_read(void*, unsigned char* buf, size_t size) {
  if (size > kMaxTransfer) size = kMaxTransfer;
  for (;;) {
    int n = _read(0, buf, static_cast<unsigned>(size));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    last_error = errno;
    return -1;
  }
}

int plat_write(void*, int fd, const void* buf, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  while (size > 0) {
    size_t chunk = size < kMaxTransfer ? size : kMaxTransfer;
    int n = _write(fd, p, static_cast<unsigned>(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      last_error = errno;
      return -1;
    }
    if (n == 0) {
      // Nothing taken and no error: trying again would loop for ever.
      last_error = ENOSPC;
      return -1;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int plat_open_input(const char* path) {
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  if (fd != 0) {
    const int moved = _dup2(fd, 0);
    if (moved < 0) last_error = errno;
    _close(fd);
    if (moved < 0) return -1;
  }
  return 0;
}

const char* plat_line_end() { return "\r\n"; }

void plat_close_input() {
  const int fd = _open("NUL", _O_RDONLY | _O_BINARY);
  if (fd < 0) return;
  if (fd != 0) {
    _dup2(fd, 0);
    _close(fd);
  }
}

size_t plat_input_size() {
  struct _stati64 st;
  if (_fstati64(0, &st) != 0 || (st.st_mode & _S_IFREG) == 0 ||
      st.st_size < 0)
    return 0;
  return static_cast<size_t>(st.st_size);
}

int plat_read_file(const char* path,
                   void (*take)(void* ctx, const unsigned char* bytes,
                                size_t size),
                   void* ctx) {
  const int fd = _open(path, _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  unsigned char block[kFileBlock];
  for (;;) {
    const int got = _read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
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

// Opens `path` with `flags` (_O_WRONLY and more) and writes what `read`
// gives into it; 0, or -1 with last_error set.
int write_into(const char* path, int flags,
               long (*read)(void*, unsigned char*, size_t), void* ctx) {
  const int fd = _open(path, flags | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  int failed = copy_into(fd, read, ctx);
  if (_close(fd) != 0 && failed == 0) failed = errno;
  if (failed != 0) last_error = failed;
  return failed != 0 ? -1 : 0;
}

}  // namespace

// The read-only attribute binds everyone, as cmd.exe's `>` finds: both
// rules are one here.
int plat_may_write(const char* path, plat_write_rule) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    last_error = EACCES;
    return -1;
  }
  return 0;
}

int plat_write_file_from(const char* path,
                         long (*read)(void*, unsigned char*, size_t),
                         void* ctx) {
  return write_into(path, _O_WRONLY | _O_CREAT | _O_TRUNC, read, ctx);
}

int plat_replace_file_from(const char* path,
                           long (*read)(void*, unsigned char*, size_t),
                           void* ctx) {
  if (strlen(path) > kPathMax) {
    last_error = ENAMETOOLONG;
    return -1;
  }
  if (plat_may_write(path, PLAT_IN_PLACE) != 0) return -1;
  struct _stati64 old;
  // A device (NUL, CON): it cannot be replaced, only written into.
  if (_stati64(path, &old) == 0 && (old.st_mode & _S_IFCHR) != 0)
    return write_into(path, _O_WRONLY, read, ctx);
  char fresh[kPathMax + 32];
  snprintf(fresh, sizeof fresh, "%s.new-%lu", path,
           static_cast<unsigned long>(GetCurrentProcessId()));
  const int fd = _open(fresh, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) {
    last_error = errno;
    return -1;
  }
  int failed = copy_into(fd, read, ctx);
  if (failed == 0 && _commit(fd) != 0) failed = errno;
  if (_close(fd) != 0 && failed == 0) failed = errno;
  // MoveFileEx puts the new file in the old one's place in one step.
  if (failed == 0 &&
      !MoveFileExA(fresh, path,
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    failed = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
  if (failed != 0) {
    _unlink(fresh);
    last_error = failed;
    return -1;
  }
  return 0;
}

int plat_temp_file() {
  char dir[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof dir, dir);
  // GetTempFileName makes the file itself under a name no other file has,
  // in the user's own temporary folder.
  if (n == 0 || n > MAX_PATH || GetTempFileNameA(dir, "qck", 0, name) == 0) {
    last_error = EACCES;
    return -1;
  }
  // Opened shared with no one and deleted when closed: no other program
  // can open it, and it goes with the process.
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                         TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    last_error = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    DeleteFileA(name);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
  if (fd < 0) {
    last_error = EMFILE;
    CloseHandle(h);
    return -1;
  }
  return fd;
}

int plat_temp_write(int temp, const void* bytes, size_t size) {
  return plat_write(nullptr, temp, bytes, size);
}

int plat_temp_rewind(int temp) {
  if (_lseeki64(temp, 0, SEEK_SET) != 0) {
    last_error = errno;
    return -1;
  }
  return 0;
}

long plat_temp_read(int temp, unsigned char* buf, size_t size) {
  if (size > kMaxTransfer) size = kMaxTransfer;
  for (;;) {
    const int got = _read(temp, buf, static_cast<unsigned>(size));
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    last_error = errno;
    return -1;
  }
}

void plat_temp_close(int temp) { _close(temp); }

const char* plat_error_text(void*) { return strerror(last_error); }

const char* plat_getenv(const char* name) {
  // No variable's name is empty or holds '=': such a name is never set.
  // This also keeps the block's hidden per-drive entries ("=C:=C:\\x") out
  // of reach.
  const size_t len = strlen(name);
  if (len == 0 || memchr(name, '=', len) != nullptr) return nullptr;
  if (env_block == nullptr) {
    env_block = GetEnvironmentStringsA();
    if (env_block == nullptr) return nullptr;
  }
  for (const char* e = env_block; *e != '\0'; e += strlen(e) + 1) {
    // An entry's name ends at its first '=' after the first byte, which
    // for the hidden entries is itself '='.
    const char* eq = strchr(e + 1, '=');
    if (eq == nullptr) continue;
    if (static_cast<size_t>(eq - e) == len && memcmp(e, name, len) == 0) {
      return eq + 1;
    }
  }
  return nullptr;
}

// A variable set here replaces one whose name differs only by case, so
// what plat_getenv sees after plat_setenv cannot be told from a table
// without asking the system: the caller sets the variables instead.
int plat_env_overlay(const plat_env_entry*, size_t) { return -1; }

int plat_setenv(const char* name, const char* value) {
  const size_t len = strlen(name);
  if (len == 0 || memchr(name, '=', len) != nullptr) return -1;
  // The system matches names without regard to case here: setting "os"
  // replaces "OS".
  if (!SetEnvironmentVariableA(name, value)) return -1;
  if (env_block != nullptr) {
    FreeEnvironmentStringsA(const_cast<char*>(env_block));
    env_block = nullptr;
  }
  return 0;
}

void plat_exit(int status) { _exit(status); }
