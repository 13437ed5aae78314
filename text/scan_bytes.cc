// scan.h's fast versions on processors the build has none for: the plain
// loops.

#include "text/scan.h"

size_t scan_run(const unsigned char* p, size_t n, unsigned char prefix) {
  return scan_run_plain(p, n, prefix);
}

unsigned char* put_run(unsigned char* dst, const unsigned char* src, size_t n) {
  return put_run_plain(dst, src, n, 0);
}

size_t copy_run(const unsigned char* p, size_t n, unsigned char prefix,
                unsigned char** dst) {
  const size_t run = scan_run_plain(p, n, prefix);
  *dst = put_run_plain(*dst, p, run, 0);
  return run;
}

unsigned scan_use_width(unsigned) { return 1; }
