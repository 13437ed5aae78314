#include "check/report.h"

#include "check/output.h"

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

void check_append_number(std::string* to, unsigned long n) {
  char digits[24];
  size_t i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  to->append(digits + i, sizeof digits - i);
}

void check_append_build(std::string* to, int number, const check_build& build) {
  to->append("build ");
  check_append_number(to, static_cast<unsigned long>(number));
  if (!build.spec.empty()) {
    to->append(": ");
    check_append_shown(to, build.spec.data(), build.spec.size());
  }
}

namespace {

void place(std::string* to, const char* file_name, unsigned long line,
           unsigned long column) {
  to->append(file_name);
  to->push_back(':');
  check_append_number(to, line);
  if (column != 0) {
    to->push_back(':');
    check_append_number(to, column);
  }
  to->append(": ");
}

}  // namespace

void check_format_finding(std::string* to, const char* file_name,
                          const check_finding& f, const check_build* build,
                          const char* eol) {
  if (f.line != 0) {
    place(to, file_name, f.line, f.column);
  } else {
    to->append("qondel-check: ");
  }
  to->append("warning: ");
  to->append(f.message);
  to->append(" [");
  to->append(check_id_name(f.id));
  to->push_back(']');
  if (build != nullptr) {
    to->append(" (");
    check_append_build(to, f.build, *build);
    to->push_back(')');
  }
  to->append(eol);
  for (const check_note& n : f.notes) {
    place(to, file_name, n.line, n.column);
    to->append("note: ");
    to->append(n.text);
    to->append(eol);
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
