/*
 * Turns template bytes into the forms that messages, JSON and pages show. check_utf8_size alone
 * decides which bytes are valid UTF-8. Both the JSON and the HTML escaper step through their input
 * by its result, so a sequence it accepts is copied whole and a byte it rejects is escaped alone.
 * check_quote_to builds on check_hex, and check_decimal on check_digits, which writes digits back
 * to front into a fixed buffer.
 */
#include "check/escape.h"

void check_hex(std::string* to, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  const char esc[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  to->append(esc, sizeof esc);
}

// 2^64 - 1 has 20 digits; a wider unsigned long could run at_ below zero.
static_assert(sizeof(unsigned long) <= 8,
              "CHECK_DIGITS_MAX holds a 64-bit number");

// Digits go in from the end of bytes_ backwards, and the do-while writes "0" for 0. For n 305 and
// width 5, "305" fills bytes 17 to 19, two blanks fill 15 and 16, and size() is 5.
check_digits::check_digits(unsigned long n, size_t width)
    : at_(CHECK_DIGITS_MAX) {
  do {
    bytes_[--at_] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  // Clamped so that the blank fill cannot move at_ below zero.
  if (width > CHECK_DIGITS_MAX) width = CHECK_DIGITS_MAX;
  while (size() < width) bytes_[--at_] = ' ';
}

void check_decimal(std::string* to, unsigned long n) {
  const check_digits d(n);
  to->append(d.data(), d.size());
}

std::string check_quote(const char* text, size_t size, size_t max) {
  std::string q;
  check_quote_to(&q, text, size, max);
  return q;
}

// max counts source bytes, not shown bytes. "a\nb" with max 40 appends 'a\x0ab', and 50 bytes with
// max 40 show the first 40 followed by "...".
void check_quote_to(std::string* to, const char* text, size_t size, size_t max) {
  to->push_back('\'');
  const size_t shown = size < max ? size : max;
  size_t from = 0;  // bytes shown as they stand run from here
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t') {
      to->append(text + from, i - from);
      check_hex(to, c);
      from = i + 1;
    }
  }
  to->append(text + from, shown - from);
  if (shown < size) to->append("...");
  to->push_back('\'');
}

// Lead bytes C0, C1, F5 and above, and lone continuation bytes, fall to the else and give 0. lo
// and hi narrow only the second byte, so E0 80 80 fails because 0x80 is below 0xA0.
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

namespace {

// The bytes that stand for themselves inside a JSON string: printable
// ASCII but the quote and the backslash.
struct json_plain {
  bool at[256];
  // at() starts every entry false, so control bytes, DEL and bytes from 0x80 up are never plain.
  constexpr json_plain() : at() {
    for (int c = 0x20; c < 0x7F; ++c) at[c] = c != '"' && c != '\\';
  }
};
constexpr json_plain kJsonPlain;

}  // namespace

void check_json_escape(std::string* to, const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    // A run of printable ASCII that needs no escape goes out in one append.
    size_t plain = i;
    while (plain < size && kJsonPlain.at[p[plain]]) ++plain;
    if (plain > i) {
      to->append(text + i, plain - i);
      i = plain;
      continue;
    }
    const unsigned char c = p[i];
    const size_t n = check_utf8_size(p + i, size - i);
    if (n > 1) {
      to->append(text + i, n);
      i += n;
      continue;
    }
    // n is 0 or 1 here, so exactly one byte is consumed.
    ++i;
    switch (c) {
      case '"': to->append("\\\""); continue;
      case '\\': to->append("\\\\"); continue;
      case '\n': to->append("\\n"); continue;
      case '\t': to->append("\\t"); continue;
      default: break;
    }
    if (n == 1 && c >= 0x20 && c != 0x7F) {
      to->push_back(static_cast<char>(c));
    } else {
      // A control byte, DEL, or a byte that is no UTF-8 sequence.
      const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      to->append(esc, sizeof esc);
    }
  }
}

void check_html_escape(std::string* to, const char* text, size_t size) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    const unsigned char c = p[i];
    // Only a sequence of 2 to 4 bytes is decoded. code stays 0 for ASCII, which none of the code
    // ranges below match.
    size_t n = check_utf8_size(p + i, size - i);
    unsigned long code = 0;
    if (n == 2) code = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
    if (n == 3)
      code = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
    if (n == 4) code = ((c & 0x07ul) << 18) | ((p[i + 1] & 0x3Ful) << 12) |
                       ((p[i + 2] & 0x3Ful) << 6) | (p[i + 3] & 0x3Ful);
    // C2 85 decodes to U+0085, a C1 control, so both bytes show as \xc2\x85. FDD0 to FDEF, and any
    // code ending in FFFE or FFFF, are Unicode noncharacters.
    const bool forbidden =
        n == 0 || (n == 1 && ((c < 0x20 && c != '\t') || c == 0x7F)) ||
        (code >= 0x80 && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) ||
        (code & 0xFFFE) == 0xFFFE;
    if (forbidden) {
      // A rejected byte is shown alone, and the byte after it is read afresh as a possible lead
      // byte.
      if (n == 0) n = 1;
      to->append("<span class=\"x\">");
      for (size_t k = 0; k < n; ++k) check_hex(to, p[i + k]);
      to->append("</span>");
    } else if (c == '<') {
      to->append("&lt;");
    } else if (c == '>') {
      to->append("&gt;");
    } else if (c == '&') {
      to->append("&amp;");
    } else if (c == '"') {
      to->append("&quot;");
    } else {
      to->append(text + i, n);
    }
    i += n;
  }
}
