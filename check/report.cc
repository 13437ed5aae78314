#include "check/report.h"

#include "check/lint.h"

bool check_id_follows_run(check_id id) {
  switch (id) {
    case CHECK_OPEN_BLOCK:
    case CHECK_STRAY_DIRECTIVE:
    case CHECK_DEAD_BRANCH:
    case CHECK_DEPTH_LIMIT:
    case CHECK_TOO_MANY_NAMES:
    case CHECK_ARG_TOO_LONG:
    case CHECK_UNUSED_NAME:
      return true;
    default:
      return false;
  }
}

void check_append_build(std::string* to, int number, const check_build& build) {
  to->append("build ");
  to->append(std::to_string(static_cast<unsigned long>(number)));
  if (!build.spec.empty()) {
    // Shown as a quote shows it, without the quotes.
    const std::string shown =
        check_quote(build.spec.data(), build.spec.size(), build.spec.size());
    to->append(": ");
    to->append(shown, 1, shown.size() - 2);
  }
}

size_t check_utf8_size(const unsigned char* p, size_t size) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong form
    if (c == 0xED) hi = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // no overlong form
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (size < n || p[1] < lo || p[1] > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  }
  return n;
}
