// An LD_PRELOAD library that puts faults between qondel and its standard
// streams, driven by environment variables (all optional):
//   QSHIM_READ_MAX=N        a read of standard input returns at most N bytes
//   QSHIM_WRITE_MAX=N       a write to standard output or error takes at
//                           most N bytes (a short write)
//   QSHIM_EINTR=K           every K-th read or write of the standard streams
//                           fails with EINTR and does nothing
//   QSHIM_READ_FAIL_AT=N    once N bytes have been read, reads fail with EIO
//   QSHIM_WRITE_FAIL_AT=N   standard output takes N bytes in all; the write
//                           that would pass them is cut short, and the next
//                           fails with ENOSPC
//   QSHIM_WRITE_ZERO_AT=N   as QSHIM_WRITE_FAIL_AT, but the writes after the
//                           N bytes take nothing and report no error
//   QSHIM_SIGNAL_USEC=U     a timer sends SIGALRM every U microseconds to a
//                           handler installed without SA_RESTART, so blocked
//                           reads and writes are interrupted for real
//   QSHIM_OPEN_ERRNO=E      every open fails with errno E
//   QSHIM_DUP2_ERRNO=E      every dup2 onto standard input fails with errno
//                           E, and leaves it as it was
//   QSHIM_FSTAT_ERRNO=E     fstat of standard input fails with errno E,
//                           after filling the buffer with a character
//                           device's status: a failed call's buffer means
//                           nothing, and a caller must not look at it
// Only file descriptors 0, 1 and 2 are touched, and the files opened.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef int (*open_fn)(const char*, int, ...);
typedef int (*dup2_fn)(int, int);
typedef int (*fstat_fn)(int, struct stat*);

struct Settings {
  long read_max = -1;
  long write_max = -1;
  long eintr_every = -1;
  long read_fail_at = -1;
  long write_fail_at = -1;
  long write_zero_at = -1;
  long open_errno = -1;
  long dup2_errno = -1;
  long fstat_errno = -1;
} settings;

read_fn real_read;
write_fn real_write;
open_fn real_open;
dup2_fn real_dup2;
fstat_fn real_fstat;
long calls;
long bytes_read;
long bytes_written;

long Number(const char* name) {
  const char* v = getenv(name);
  return v != nullptr && *v != '\0' ? atol(v) : -1;
}

void OnAlarm(int) {}

__attribute__((constructor)) void Start() {
  real_read = reinterpret_cast<read_fn>(dlsym(RTLD_NEXT, "read"));
  real_write = reinterpret_cast<write_fn>(dlsym(RTLD_NEXT, "write"));
  real_open = reinterpret_cast<open_fn>(dlsym(RTLD_NEXT, "open"));
  real_dup2 = reinterpret_cast<dup2_fn>(dlsym(RTLD_NEXT, "dup2"));
  real_fstat = reinterpret_cast<fstat_fn>(dlsym(RTLD_NEXT, "fstat"));
  settings.read_max = Number("QSHIM_READ_MAX");
  settings.write_max = Number("QSHIM_WRITE_MAX");
  settings.eintr_every = Number("QSHIM_EINTR");
  settings.read_fail_at = Number("QSHIM_READ_FAIL_AT");
  settings.write_fail_at = Number("QSHIM_WRITE_FAIL_AT");
  settings.write_zero_at = Number("QSHIM_WRITE_ZERO_AT");
  settings.open_errno = Number("QSHIM_OPEN_ERRNO");
  settings.dup2_errno = Number("QSHIM_DUP2_ERRNO");
  settings.fstat_errno = Number("QSHIM_FSTAT_ERRNO");
  const long usec = Number("QSHIM_SIGNAL_USEC");
  if (usec > 0) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = OnAlarm;
    sa.sa_flags = 0;  // no SA_RESTART: blocked calls end with EINTR
    sigemptyset(&sa.sa_mask);
    sigaction(SIGALRM, &sa, nullptr);
    struct itimerval t;
    t.it_interval.tv_sec = usec / 1000000;
    t.it_interval.tv_usec = usec % 1000000;
    t.it_value = t.it_interval;
    setitimer(ITIMER_REAL, &t, nullptr);
  }
}

bool Interrupt() {
  ++calls;
  if (settings.eintr_every > 0 && calls % settings.eintr_every == 0) {
    errno = EINTR;
    return true;
  }
  return false;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buf, size_t size) {
  if (real_read == nullptr) Start();
  if (fd != 0) return real_read(fd, buf, size);
  if (Interrupt()) return -1;
  if (settings.read_fail_at >= 0) {
    if (bytes_read >= settings.read_fail_at) {
      errno = EIO;
      return -1;
    }
    const size_t left = static_cast<size_t>(settings.read_fail_at - bytes_read);
    if (size > left) size = left;
  }
  if (settings.read_max > 0 && size > static_cast<size_t>(settings.read_max))
    size = static_cast<size_t>(settings.read_max);
  const ssize_t got = real_read(fd, buf, size);
  if (got > 0) bytes_read += got;
  return got;
}

extern "C" ssize_t write(int fd, const void* buf, size_t size) {
  if (real_write == nullptr) Start();
  if (fd != 1 && fd != 2) return real_write(fd, buf, size);
  if (Interrupt()) return -1;
  if (fd == 1 && settings.write_fail_at >= 0) {
    if (bytes_written >= settings.write_fail_at) {
      errno = ENOSPC;
      return -1;
    }
    const size_t left =
        static_cast<size_t>(settings.write_fail_at - bytes_written);
    if (size > left) size = left;
  }
  if (fd == 1 && settings.write_zero_at >= 0) {
    if (bytes_written >= settings.write_zero_at) return 0;
    const size_t left =
        static_cast<size_t>(settings.write_zero_at - bytes_written);
    if (size > left) size = left;
  }
  if (settings.write_max > 0 && size > static_cast<size_t>(settings.write_max))
    size = static_cast<size_t>(settings.write_max);
  const ssize_t put = real_write(fd, buf, size);
  if (fd == 1 && put > 0) bytes_written += put;
  return put;
}

extern "C" int open(const char* path, int flags, ...) {
  if (real_open == nullptr) Start();
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (settings.open_errno >= 0) {
    errno = static_cast<int>(settings.open_errno);
    return -1;
  }
  return real_open(path, flags, mode);
}

extern "C" int dup2(int from, int to) {
  if (real_dup2 == nullptr) Start();
  if (to == 0 && settings.dup2_errno >= 0) {
    errno = static_cast<int>(settings.dup2_errno);
    return -1;
  }
  return real_dup2(from, to);
}

extern "C" int fstat(int fd, struct stat* st) {
  if (real_fstat == nullptr) Start();
  if (fd == 0 && settings.fstat_errno >= 0) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0666;
    errno = static_cast<int>(settings.fstat_errno);
    return -1;
  }
  return real_fstat(fd, st);
}
