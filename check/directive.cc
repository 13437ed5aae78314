#include "check/directive.h"

#include <string.h>

#include "cond/internal.h"

namespace {

cond_outcome probe(const char* piece, const cond_state& tool, int16_t depth,
                   int16_t active, int16_t chosen) {
  cond_state s = tool;
  s.depth = depth;
  s.active = active;
  s.chosen = chosen;
  return cond_decide(piece, &s);
}

// Does `text` begin with `word`?
bool begins(const char* text, const char* word) {
  return strncmp(text, word, strlen(word)) == 0;
}

// Length of the condition word and its 'n' at `t` (lower case), or 0.
size_t condition_length(const char* t) {
  size_t n = *t == 'n' ? 1 : 0;
  static const char* const kWords[] = {"def", "false", "$", "true"};
  for (const char* w : kWords) {
    if (begins(t + n, w)) return n + strlen(w);
  }
  return 0;
}

}  // namespace

check_directive check_directive_of(const char* piece, const cond_state& tool) {
  check_directive d = {KW_NONE, nullptr, nullptr, 0, 0, 0, nullptr};
  if (piece[0] != tool.prefix) return d;
  const char* p = piece + 1;
  while (*p == ' ' || *p == '\t') ++p;
  d.word = p;
  // A block whose enclosing region is live and which has no branch yet:
  // here the filter reads every keyword, and the condition of an elif.
  size_t keyword = 0;
  switch (probe(piece, tool, 1, 0, 0)) {
    case COND_END: d.kind = KW_ENDIF; keyword = 5; break;
    case COND_ELSE_SELECTS: d.kind = KW_ELSE; keyword = 4; break;
    case COND_ELIF_SELECTS:
    case COND_ELIF_SKIPS: d.kind = KW_ELIF; keyword = 4; d.known = 1; break;
    case COND_UNKNOWN_CONDITION: d.kind = KW_ELIF; keyword = 4; break;
    case COND_UNKNOWN_EL: d.kind = KW_EL_OTHER; break;
    case COND_IF_UNREAD:
      d.kind = KW_IF;
      keyword = 2;
      // At the top level the filter reads an if's condition.
      d.known = probe(piece, tool, 0, 0, 0) != COND_UNKNOWN_CONDITION;
      break;
    case COND_UNKNOWN_KEYWORD: d.kind = KW_UNKNOWN; break;
    case COND_NOT_KEYWORD_DROPPED: d.kind = KW_PLAIN; break;
    default: d.kind = KW_NONE; break;
  }
  d.after = p + keyword;
  if ((d.kind == KW_IF || d.kind == KW_ELIF) && d.known) {
    const char* t = d.after;
    if (*t == 'n') {
      d.negated = 1;
      ++t;
    }
    if (begins(t, "def")) {
      d.condition = 'd';
      d.list = t + 3;
    } else if (*t == '$') {
      d.condition = '$';
      d.list = t + 1;
    } else {
      d.condition = 'c';
      d.list = t;
    }
  }
  return d;
}

check_env_words check_env_words_of(const char* list, char comment) {
  check_env_words w = {0, {0}, nullptr, 0};
  if (static_cast<signed char>(*list) <= 0x20 || *list == comment) return w;
  char word[COND_WORD_SIZE];
  const char* p = cond_read_word(list, word, sizeof word);
  if (p == nullptr) {
    w.too_long = list;
    w.too_long_is_name = 1;
    return w;
  }
  w.has_name = 1;
  memcpy(w.name, word, sizeof w.name);
  // The patterns, as far as the test could read them.
  while (*p != '\0' && *p != '\n' && *p != comment) {
    const char* next = cond_read_word(p, word, sizeof word);
    if (next == nullptr) {
      w.too_long = p;
      return w;
    }
    // An empty pattern matches any value: nothing after it is read.
    if (word[0] == '\0') break;
    p = next;
  }
  return w;
}

size_t check_keyword_case(const char* word) {
  char low[16];
  size_t n = 0;
  bool upper = false;
  for (; n < sizeof low - 1 && word[n] != '\0'; ++n) {
    low[n] = check_lower(word[n]);
    if (low[n] != word[n]) upper = true;
  }
  low[n] = '\0';
  if (!upper) return 0;
  size_t keyword = 0;
  if (begins(low, "endif")) {
    keyword = 5;
  } else if (begins(low, "else")) {
    keyword = 4;
  } else if (begins(low, "elif")) {
    const size_t c = condition_length(low + 4);
    keyword = c != 0 ? 4 + c : 0;
  } else if (begins(low, "if")) {
    const size_t c = condition_length(low + 2);
    keyword = c != 0 ? 2 + c : 0;
  }
  // Only a keyword with an upper-case letter in it is misspelt.
  if (keyword == 0 || memcmp(low, word, keyword) == 0) return 0;
  return keyword;
}
