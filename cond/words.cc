// The defined-name table and the "def" and "$" condition tests.

#include <string.h>

#include "cond/cond.h"
#include "cond/internal.h"
#include "platform/platform.h"

unsigned char cond_names[COND_MAX_NAMES][COND_ENTRY_SIZE];

namespace {

int signed_byte(char c) { return static_cast<signed char>(c); }

// Word lists of "def" are split on control bytes other than LF, on blanks
// and on every byte from 0x80 up.
int is_name_separator(char c) {
  const int v = signed_byte(c);
  return v < 0 || (v >= 0x01 && v <= 0x20 && v != '\n');
}

// A byte of a word in a "def" list: 0x21 to 0x7F, but for the comment
// character.
int is_word_byte(char c, char comment) {
  return signed_byte(c) > 0x20 && c != comment;
}

// Does `text` begin with the `n` bytes of `name`?  The name holds no NUL,
// so a text that ends sooner differs at its NUL and is not read past it.
int begins_with(const char* text, const char* name, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    if (text[k] != name[k]) return 0;
  }
  return 1;
}

// The end of a "$" list or a "def" list, where a word would start.
int ends_list(char c, char comment) {
  return c == '\0' || c == '\n' || c == comment;
}

}  // namespace

void cond_names_clear() { memset(cond_names, 0, sizeof cond_names); }

int cond_define(const char* name) {
  for (int i = 0; i < COND_MAX_NAMES; ++i) {
    unsigned char* entry = cond_names[i];
    if (entry[0] != 0) continue;
    // An empty name leaves the entry empty, so the next name takes it.
    size_t n = 0;
    if (name != nullptr) {
      while (n < static_cast<size_t>(COND_NAME_LEN) && name[n] != '\0') ++n;
      memcpy(entry + 1, name, n);
    }
    entry[0] = static_cast<unsigned char>(n);
    entry[1 + n] = '\0';
    return 1;
  }
  return 0;
}

int cond_names_test(const char* text, char comment) {
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    const size_t n = cond_names[i][0];
    const char* name = reinterpret_cast<const char*>(cond_names[i] + 1);
    const char* p = text;
    for (;;) {
      while (is_name_separator(*p)) ++p;
      if (ends_list(*p, comment)) break;
      // The text here begins with the name's bytes and a word ends right
      // after them.  The name is compared byte for byte, not word by word,
      // so a name may hold any byte: "A B" matches the list "A B" and
      // "A#B" the list "A#B".  A name holds no NUL, so the comparison
      // stops at the end of the text.
      if (begins_with(p, name, n) && !is_word_byte(p[n], comment)) return 1;
      while (is_word_byte(*p, comment)) ++p;
    }
  }
  return 0;
}

const char* cond_read_word(const char* src, char* dst, size_t size) {
  if (size == 0) return nullptr;
  // Word bytes are compared unsigned here: 0x80 to 0xFF belong to words.
  size_t n = 0;
  while (static_cast<unsigned char>(src[n]) > 0x20 && n < size - 1) {
    dst[n] = src[n];
    ++n;
  }
  if (static_cast<unsigned char>(src[n]) > 0x20) return nullptr;
  dst[n] = '\0';
  src += n;
  while (*src == ' ' || *src == '\t') ++src;
  return src;
}

int cond_env_test(const char* text, char comment) {
  if (signed_byte(text[0]) <= 0x20 || text[0] == comment) return 0;
  char name[COND_WORD_SIZE];
  const char* p = cond_read_word(text, name, sizeof name);
  if (p == nullptr) return 0;
  const char* value = plat_getenv(name);
  if (value == nullptr) return 0;
  // A set variable satisfies a condition without patterns, whatever its
  // value.
  if (ends_list(*p, comment)) return 1;
  for (;;) {
    char pattern[COND_WORD_SIZE];
    p = cond_read_word(p, pattern, sizeof pattern);
    if (p == nullptr) return 0;
    if (wild_match(pattern, value)) return 1;
    if (ends_list(*p, comment)) return 0;
  }
}
