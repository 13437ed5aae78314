// The plain byte loops of scan.h: the reference for the fast versions and
// what builds without them run.

#include "text/scan.h"

#include "text/stream.h"

size_t scan_run_from(const unsigned char* p, size_t n, unsigned char prefix,
                     size_t from, size_t start) {
  for (size_t i = from; i < n; ++i) {
    const unsigned char c = p[i];
    if (i == start && c == prefix) break;
    // A CR is passed over only right before an LF of the held text.
    if (c == '\r' && (i + 1 == n || p[i + 1] != '\n')) break;
    if (c == '\n') {
      if (i + 1 - start > PIECE_MAX) break;
      start = i + 1;
    }
  }
  return start;
}

size_t scan_run_plain(const unsigned char* p, size_t n, unsigned char prefix) {
  return scan_run_from(p, n, prefix, 0, 0);
}

unsigned char* put_run_plain(unsigned char* dst, const unsigned char* src,
                             size_t n, int after_cr) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = src[i];
    if (c == '\n' && !after_cr) *dst++ = '\r';
    *dst++ = c;
    after_cr = c == '\r';
  }
  return dst;
}
