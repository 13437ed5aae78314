// limit: the least work any tool must do to turn standard input into DOS
// text on standard output -- the yardstick qondel is measured against.
//
// It reads 64 KiB blocks, drops every CR (found with memchr), writes each
// LF as CR LF, and writes each block's text with a single write.  It knows
// no directives and keeps every line.

#include <string.h>
#include <unistd.h>

namespace {

// Input block: the size qondel reads with, so both make as many reads.
const size_t kBlock = 64 * 1024;
// Output block: every byte may be an LF that becomes two.
const size_t kOutBlock = 2 * kBlock;

unsigned char in[kBlock];
unsigned char out[kOutBlock];

// Copies `n` bytes without CR from `src` to `dst`, each LF as CR LF;
// returns the end of the copy.
unsigned char* put_lines(unsigned char* dst, const unsigned char* src,
                         size_t n) {
  const unsigned char* const end = src + n;
  while (src < end) {
    const unsigned char* lf = static_cast<const unsigned char*>(
        memchr(src, '\n', static_cast<size_t>(end - src)));
    if (lf == nullptr) {
      memcpy(dst, src, static_cast<size_t>(end - src));
      return dst + (end - src);
    }
    const size_t run = static_cast<size_t>(lf - src);
    memcpy(dst, src, run);
    dst += run;
    *dst++ = '\r';
    *dst++ = '\n';
    src = lf + 1;
  }
  return dst;
}

int write_all(const unsigned char* p, size_t n) {
  while (n > 0) {
    const ssize_t put = write(1, p, n);
    if (put < 0) return -1;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

}  // namespace

int main() {
  for (;;) {
    const ssize_t got = read(0, in, kBlock);
    if (got <= 0) return got < 0 ? 1 : 0;
    const unsigned char* src = in;
    const unsigned char* const end = in + got;
    unsigned char* dst = out;
    while (src < end) {
      const unsigned char* cr = static_cast<const unsigned char*>(
          memchr(src, '\r', static_cast<size_t>(end - src)));
      const unsigned char* stop = cr != nullptr ? cr : end;
      dst = put_lines(dst, src, static_cast<size_t>(stop - src));
      src = cr != nullptr ? cr + 1 : end;
    }
    if (write_all(out, static_cast<size_t>(dst - out)) != 0) return 1;
  }
}
