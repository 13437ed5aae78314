#include "check/output.h"

#include <string.h>

void check_out_open(check_out* out, raw_write_fn write, error_text_fn why,
                    int fd, const char* eol) {
  text_out_open(&out->raw, write, why, fd, out->buf, sizeof out->buf);
  out->eol = eol;
}

void check_out_bytes(check_out* out, const char* bytes, size_t size) {
  text_out_raw(&out->raw, bytes, size);
}

void check_out_str(check_out* out, const char* text) {
  check_out_bytes(out, text, strlen(text));
}

void check_out_number(check_out* out, unsigned long n, int width) {
  char digits[24];
  int i = sizeof digits;
  do {
    digits[--i] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (static_cast<int>(sizeof digits) - i < width) digits[--i] = ' ';
  check_out_bytes(out, digits + i, sizeof digits - static_cast<size_t>(i));
}

void check_out_quoted(check_out* out, const char* text, size_t size,
                      size_t max) {
  std::string quoted;
  check_append_quoted(&quoted, text, size, max);
  check_out_bytes(out, quoted.data(), quoted.size());
}

void check_append_shown(std::string* to, const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t') {
      const char esc[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      to->append(esc, sizeof esc);
    } else {
      to->push_back(text[i]);
    }
  }
}

void check_append_quoted(std::string* to, const char* text, size_t size,
                         size_t max) {
  to->push_back('\'');
  check_append_shown(to, text, size < max ? size : max);
  if (max < size) to->append("...");
  to->push_back('\'');
}

void check_out_eol(check_out* out) { check_out_str(out, out->eol); }

int check_out_flush_or_tell(check_out* out, check_out* err) {
  if (check_out_flush(out) == 0) return 0;
  check_out_str(err, "qondel-check: write error: ");
  check_out_str(err, out->raw.error);
  check_out_eol(err);
  return -1;
}
