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
// Only file descriptors 0, 1 and 2 are touched.

#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

typedef ssize_t (*read_fn)(int, void*, size_t);
typedef ssize_t (*write_fn)(int, const void*, size_t);

struct Settings {
  long read_max = -1;
  long write_max = -1;
  long eintr_every = -1;
  long read_fail_at = -1;
  long write_fail_at = -1;
  long write_zero_at = -1;
} settings;

read_fn real_read;
write_fn real_write;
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
  settings.read_max = Number("QSHIM_READ_MAX");
  settings.write_max = Number("QSHIM_WRITE_MAX");
  settings.eintr_every = Number("QSHIM_EINTR");
  settings.read_fail_at = Number("QSHIM_READ_FAIL_AT");
  settings.write_fail_at = Number("QSHIM_WRITE_FAIL_AT");
  settings.write_zero_at = Number("QSHIM_WRITE_ZERO_AT");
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
