// How qondel reads a piece that starts with the directive character,
// whatever region it stands in.  The keyword and whether the condition word
// is known come from the filter itself: the piece is decided in a scratch
// state where the filter looks at everything, never in the run's state.
#ifndef QONDEL_CHECK_DIRECTIVE_H_
#define QONDEL_CHECK_DIRECTIVE_H_

#include <stddef.h>

#include "cond/cond.h"
#include "cond/internal.h"

enum check_keyword {
  KW_NONE,     ///< not a directive line
  KW_PLAIN,    ///< the directive character, then a byte below 'a': plain text
  KW_UNKNOWN,  ///< a keyword qondel does not know: passed on
  KW_IF,
  KW_ELIF,
  KW_ELSE,
  KW_EL_OTHER,  ///< begins with "el", neither else nor elif
  KW_ENDIF,
};

struct check_directive {
  check_keyword kind;
  const char* word;    ///< the keyword's first byte (after blanks)
  const char* after;   ///< the byte after "if", "elif", "else" or "endif"
  int known;           ///< if/elif: the condition word is known
  int negated;         ///< if/elif: an 'n' before the condition word
  char condition;      ///< if/elif: 'd' def, '$' variable, 'c' true/false
  const char* list;    ///< if/elif: the text after "def" or "$"
};

/// Looks at `piece` as qondel would with the configuration of `tool`
/// (prefix and comment; its counters are not used or changed).
check_directive check_directive_of(const char* piece, const cond_state& tool);

/// Calls visit(word, size) for each word of a "def" list, split as the
/// "def" test splits it: words are bytes from 0x21 to 0x7F other than the
/// comment character; NUL, LF or the comment character where a word would
/// start end the list.
template <typename Visit>
void check_each_def_word(const char* list, char comment, Visit visit) {
  const char* p = list;
  for (;;) {
    while (*p != '\0' && *p != '\n' && static_cast<signed char>(*p) <= 0x20)
      ++p;
    if (*p == '\0' || *p == '\n' || *p == comment) return;
    const char* word = p;
    while (static_cast<signed char>(*p) > 0x20 && *p != comment) ++p;
    visit(word, static_cast<size_t>(p - word));
  }
}

/// The words of a "$" condition as the "$" test reads them.
struct check_env_words {
  int has_name;          ///< a variable name was read
  char name[COND_WORD_SIZE];  ///< the variable name, when it fits
  const char* too_long;  ///< the first word that does not fit, or null
  int too_long_is_name;  ///< that word is the variable name
};

check_env_words check_env_words_of(const char* list, char comment);

/// `c` with A to Z made lower case; every other byte as it stands.
inline char check_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Length of a keyword written in upper or mixed case at `word` ("IFDEF",
/// "Else", "endIF"), up to the end of its keyword part; 0 when the bytes,
/// lower-cased, spell no keyword or are lower case already.
size_t check_keyword_case(const char* word);

#endif  // QONDEL_CHECK_DIRECTIVE_H_
