#include "check/escape.h"

void check_hex(std::string* to, unsigned char c) {
  static const char kHex[] = "0123456789abcdef";
  const char esc[4] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
  to->append(esc, sizeof esc);
}

std::string check_quote(const char* text, size_t size, size_t max) {
  std::string q = "'";
  const size_t shown = size < max ? size : max;
  for (size_t i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t') {
      check_hex(&q, c);
    } else {
      q += static_cast<char>(c);
    }
  }
  if (shown < size) q += "...";
  q += "'";
  return q;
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

void check_json_escape(std::string* to, const char* text, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) {
    const unsigned char c = p[i];
    const size_t n = check_utf8_size(p + i, size - i);
    if (n > 1) {
      to->append(text + i, n);
      i += n;
      continue;
    }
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
    size_t n = check_utf8_size(p + i, size - i);
    unsigned long code = 0;
    if (n == 2) code = ((c & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu);
    if (n == 3)
      code = ((c & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
    if (n == 4) code = ((c & 0x07ul) << 18) | ((p[i + 1] & 0x3Ful) << 12) |
                       ((p[i + 2] & 0x3Ful) << 6) | (p[i + 3] & 0x3Ful);
    const bool forbidden =
        n == 0 || (n == 1 && ((c < 0x20 && c != '\t') || c == 0x7F)) ||
        (code >= 0x80 && code <= 0x9F) || (code >= 0xFDD0 && code <= 0xFDEF) ||
        (code & 0xFFFE) == 0xFFFE;
    if (forbidden) {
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
