// The defined-name table and the condition tests, on the reader of
// cond/reader.h.

#include <string.h>

#include "cond/cond.h"
#include "cond/reader.h"
#include "platform/platform.h"

unsigned char cond_names[COND_MAX_NAMES][COND_ENTRY_SIZE];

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

int cond_condition_holds(const char* t, char comment) {
  const cond_condition c = cond_read_condition(t);
  int raw;
  switch (c.word) {
    case COND_WORD_DEF: raw = cond_names_test(c.list, comment); break;
    case COND_WORD_ENV: raw = cond_env_test(c.list, comment); break;
    case COND_WORD_TRUE: raw = 1; break;
    case COND_WORD_FALSE: raw = 0; break;
    default: return COND_UNRECOGNISED;
  }
  return raw ^ c.negated;
}

int cond_names_test(const char* text, char comment) {
  for (const char* p = text; (p = cond_def_word(p, comment)) != nullptr;
       p = cond_def_word_end(p, comment)) {
    if (cond_name_at(p, comment) >= 0) return 1;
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
  if (!cond_env_has_name(text, comment)) return 0;
  char name[COND_WORD_SIZE];
  const char* p = cond_read_word(text, name, sizeof name);
  if (p == nullptr) return 0;
  const char* value = plat_getenv(name);
  if (value == nullptr) return 0;
  // A set variable satisfies a condition without patterns, whatever its
  // value.
  if (cond_ends_list(*p, comment)) return 1;
  for (;;) {
    char pattern[COND_WORD_SIZE];
    p = cond_read_word(p, pattern, sizeof pattern);
    if (p == nullptr) return 0;
    if (wild_match(pattern, value)) return 1;
    if (cond_ends_list(*p, comment)) return 0;
  }
}
