// The wildcard matcher of "$" conditions.

#include "cond/reader.h"

int wild_match(const char* pattern, const char* text) {
  if (pattern == nullptr || pattern[0] == '\0') return 1;
  if (pattern[0] == '*' && pattern[1] == '\0') return 1;
  if (text == nullptr) return 0;

  const char* p = pattern;
  const char* t = text;
  // Where to go on after the last '*' seen: the pattern right after it, and
  // the text position it was last tried at.
  const char* star_p = nullptr;
  const char* star_t = nullptr;

  while (*t != '\0') {
    if (*p == '*') {
      // A final '*' takes the rest of the text.
      if (p[1] == '\0') return 1;
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (*p != '\0') {
      // One element: '?', a '\' and the byte it quotes, or a plain byte.
      // A '\' that ends the pattern stands for itself.
      char want = *p;
      int length = 1;
      if (want == '\\' && p[1] != '\0') {
        want = p[1];
        length = 2;
      }
      if (*p == '?' ||
          static_cast<unsigned char>(want) == static_cast<unsigned char>(*t)) {
        p += length;
        ++t;
        continue;
      }
    }
    // Let the last '*' take one more byte.  It always leaves at least one
    // byte for the rest of the pattern.
    if (star_p != nullptr && star_t[1] != '\0') {
      p = star_p;
      t = ++star_t;
      continue;
    }
    return 0;
  }
  // The text is used up: the pattern must be too, but for a single '*'.
  // ("a**" does not match "a": a run of stars needs a byte to start on.)
  return p[0] == '\0' || (p[0] == '*' && p[1] == '\0');
}
