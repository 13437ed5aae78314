// The filter's reader of directive lines, and the parts it decides with:
// the defined-name table, the condition tests and the wildcard matcher.
// cond_decide and cond_line decide by what this reader reads, and
// qondel-check asks the same reader what the filter read, so that the two
// cannot disagree.  Included by the module, its tests, fuzzers and
// benchmarks, and by qondel-check.
#ifndef QONDEL_COND_READER_H_
#define QONDEL_COND_READER_H_

#include <stddef.h>

#include "cond/cond.h"

/// Names the command line may define: enough for a handful of build
/// variants, small enough to scan for every "def" condition.
const int COND_MAX_NAMES = 10;
/// Bytes kept of a defined name; longer names are cut.  What a 16-byte
/// table entry holds beside its length byte and NUL: room for any DOS file
/// name (8 + 1 + 3 bytes) and for build names such as RELEASE or DEBUG.
const int COND_NAME_LEN = 14;
/// One table entry: the length byte, the name bytes and a NUL.
const int COND_ENTRY_SIZE = 1 + COND_NAME_LEN + 1;
/// Buffer for one word of a "$" condition, on the stack: 32 bytes with the
/// NUL, so a variable name or a pattern holds at most 31 bytes, more than
/// the names a template tests for and little stack for a DOS program.
const size_t COND_WORD_SIZE = 32;

/// The defined-name table: entries filled from the front, a length byte of
/// 0 marks an empty entry and ends the table.
extern unsigned char cond_names[COND_MAX_NAMES][COND_ENTRY_SIZE];

/// Empties the name table.  The tool never does; tests start afresh with it.
void cond_names_clear();

// ---------------------------------------------------------------------------
// Reading a directive line.

/// The directive grammar compares some bytes as signed 8-bit values: every
/// byte from 0x80 up counts as less than 'a'.
inline int cond_signed_byte(char c) { return static_cast<signed char>(c); }

/// Does `text` begin with the bytes of `word`?
inline int cond_starts_with(const char* text, const char* word) {
  while (*word != '\0') {
    if (*text++ != *word++) return 0;
  }
  return 1;
}

/// The keyword of a line as the filter reads it.
enum cond_keyword {
  COND_KW_TEXT,      ///< not a directive: no prefix, or prefix then a byte below 'a'
  COND_KW_UNKNOWN,   ///< a lower-case keyword the filter does not know
  COND_KW_IF,        ///< "if"
  COND_KW_EL_OTHER,  ///< "el" and neither "se" nor "if" after it
  COND_KW_ELIF,      ///< "elif"
  COND_KW_ELSE,      ///< "else"
  COND_KW_ENDIF,     ///< "endif"
};

/// A line read up to its keyword.
struct cond_directive {
  int keyword;        ///< a cond_keyword
  const char* word;   ///< the keyword's first byte, after the prefix and blanks
  const char* after;  ///< the byte after "if", "elif", "else", "endif" or "el"
};

/// Reads `line` up to its keyword with the directive character `prefix`.
/// The filter tries "endif", "else", "elif", "el" and "if" in that order.
/// For COND_KW_TEXT and COND_KW_UNKNOWN, `after` is `word`.  With NUL as
/// the prefix, the empty line is plain text and nothing after it is read.
inline cond_directive cond_read_keyword(const char* line, char prefix) {
  cond_directive d;
  d.keyword = COND_KW_TEXT;
  d.word = d.after = line;
  if (line[0] != prefix || line[0] == '\0') return d;
  const char* p = line + 1;
  while (*p == ' ' || *p == '\t') ++p;
  d.word = d.after = p;
  // Keywords are lower case: anything below 'a' (and every byte from 0x80)
  // makes the line plain text.
  if (cond_signed_byte(*p) < 'a') return d;
  // By the first bytes, as the filter tries "endif", then "el" ("else",
  // "elif" or another), then "if".
  d.keyword = COND_KW_UNKNOWN;
  if (p[0] == 'e') {
    if (p[1] == 'n' && p[2] == 'd' && p[3] == 'i' && p[4] == 'f') {
      d.keyword = COND_KW_ENDIF;
      d.after = p + 5;
    } else if (p[1] == 'l') {
      d.keyword = COND_KW_EL_OTHER;
      d.after = p + 2;
      if ((p[2] == 's' && p[3] == 'e') || (p[2] == 'i' && p[3] == 'f')) {
        d.keyword = p[2] == 's' ? COND_KW_ELSE : COND_KW_ELIF;
        d.after = p + 4;
      }
    }
  } else if (p[0] == 'i' && p[1] == 'f') {
    d.keyword = COND_KW_IF;
    d.after = p + 2;
  }
  return d;
}

/// The condition word right after "if" or "elif".
enum cond_word {
  COND_WORD_DEF,      ///< "def": a list of names
  COND_WORD_FALSE,
  COND_WORD_ENV,      ///< "$": a variable and patterns
  COND_WORD_TRUE,
  COND_WORD_UNKNOWN = -1,  ///< none the filter knows: the line is written unchanged
};

struct cond_condition {
  int negated;       ///< an 'n' before the word
  int word;          ///< a cond_word
  const char* list;  ///< the byte after the word (after the 'n' when unknown)
};

/// Reads the condition at `t`, the byte right after "if".
inline cond_condition cond_read_condition(const char* t) {
  cond_condition c;
  c.negated = *t == 'n';
  t += c.negated;
  c.list = t;
  c.word = COND_WORD_UNKNOWN;
  if (t[0] == 'd' && t[1] == 'e' && t[2] == 'f') {
    c.word = COND_WORD_DEF;
    c.list = t + 3;
  } else if (cond_starts_with(t, "false")) {
    c.word = COND_WORD_FALSE;
    c.list = t + 5;
  } else if (t[0] == '$') {
    c.word = COND_WORD_ENV;
    c.list = t + 1;
  } else if (cond_starts_with(t, "true")) {
    c.word = COND_WORD_TRUE;
    c.list = t + 4;
  }
  return c;
}

/// A condition word that is none the filter knows.
const int COND_UNRECOGNISED = -1;

/// Evaluates the condition right after "if": 1 when it holds, 0 when it
/// does not, COND_UNRECOGNISED when the word is not known.
int cond_condition_holds(const char* t, char comment);

// ---------------------------------------------------------------------------
// A "def" list: words, and the defined names the filter compares at them.

/// Word lists of "def" are split on control bytes other than LF, on blanks
/// and on every byte from 0x80 up.
inline int cond_is_name_separator(char c) {
  const int v = cond_signed_byte(c);
  return v < 0 || (v >= 0x01 && v <= 0x20 && v != '\n');
}

/// A byte of a word in a "def" list: 0x21 to 0x7F, but for the comment
/// character.
inline int cond_is_word_byte(char c, char comment) {
  return cond_signed_byte(c) > 0x20 && c != comment;
}

/// The end of a "$" list or a "def" list, where a word would start.
inline int cond_ends_list(char c, char comment) {
  return c == '\0' || c == '\n' || c == comment;
}

/// The start of the next word of a "def" list at or after `p`, or null
/// where the list ends (NUL, LF or the comment character).
inline const char* cond_def_word(const char* p, char comment) {
  while (cond_is_name_separator(*p)) ++p;
  return cond_ends_list(*p, comment) ? nullptr : p;
}

/// The end of the word that starts at `p`.
inline const char* cond_def_word_end(const char* p, char comment) {
  while (cond_is_word_byte(*p, comment)) ++p;
  return p;
}

/// The first defined name the filter finds at a word start `p`: its bytes
/// follow, and no word byte after them.  The name is compared byte for
/// byte, not word by word, so a name may hold any byte: "A B" matches the
/// list "A B" and "A#B" the list "A#B".  Returns its table index, or -1.
inline int cond_name_at(const char* p, char comment) {
  for (int i = 0; i < COND_MAX_NAMES && cond_names[i][0] != 0; ++i) {
    const size_t n = cond_names[i][0];
    const unsigned char* name = cond_names[i] + 1;
    // A name holds no NUL, so the comparison stops at the end of the text.
    size_t k = 0;
    while (k < n && p[k] == static_cast<char>(name[k])) ++k;
    if (k == n && !cond_is_word_byte(p[n], comment)) return i;
  }
  return -1;
}

/// The "def" condition: 1 when a defined name matches at a word of the
/// list at `text`.
int cond_names_test(const char* text, char comment);

// ---------------------------------------------------------------------------
// A "$" list: the variable name and the patterns.

/// Copies one word (bytes above 0x20) from `src` into `dst`, of capacity
/// `size`, and returns the position after it and the blanks that follow; or
/// null when the word does not fit (`dst` is then unterminated).
const char* cond_read_word(const char* src, char* dst, size_t size);

/// 1 when a "$" list at `text` names a variable: the first byte is above
/// 0x20 and not the comment character.  Otherwise the condition is false.
inline int cond_env_has_name(const char* text, char comment) {
  return cond_signed_byte(text[0]) > 0x20 && text[0] != comment;
}

/// The "$" condition on the text right after the '$': 1 when the variable
/// is set and either no pattern follows or one of the patterns matches its
/// value.  The variable name and then each pattern are read with
/// cond_read_word into COND_WORD_SIZE bytes; a word that does not fit
/// makes the condition false there.
int cond_env_test(const char* text, char comment);

/// 1 when the whole `text` matches the wildcard `pattern` ('*' any run, '?'
/// any byte, '\' takes the next byte literally).  An empty pattern and "*"
/// match any text.  Linear in pattern x text, constant stack.
int wild_match(const char* pattern, const char* text);

// ---------------------------------------------------------------------------
// The outcome of one line.

/// Flags of a cond_outcome: the line is written; the filter consumed it as
/// a directive it understood (never written).
const int COND_WRITTEN = 1;
const int COND_CONSUMED = 2;
const int COND_REASON = 4;  ///< the reason is counted in steps of this

/// What the filter did with one line, and why: a reason, with the flags.
enum cond_outcome {
  COND_TEXT_DROPPED = 0 * COND_REASON,        ///< an ordinary line of a dropped region
  COND_TEXT_WRITTEN = 0 * COND_REASON | COND_WRITTEN,  ///< an ordinary line of a live region
  COND_BLANK_DROPPED = 1 * COND_REASON,       ///< a blank line of a live region, keep flag off
  COND_BLANK_WRITTEN = 1 * COND_REASON | COND_WRITTEN,
  COND_COMMENT_DROPPED = 2 * COND_REASON,     ///< a comment line of a live region, keep flag off
  COND_COMMENT_WRITTEN = 2 * COND_REASON | COND_WRITTEN,
  COND_NOT_KEYWORD_DROPPED = 3 * COND_REASON, ///< prefix, then a byte below 'a': plain text, dropped region
  COND_NOT_KEYWORD_WRITTEN = 3 * COND_REASON | COND_WRITTEN,  ///< the same in a live region
  COND_UNKNOWN_KEYWORD = 5 * COND_REASON | COND_WRITTEN,  ///< a keyword the filter does not know: written everywhere
  COND_UNKNOWN_CONDITION = 6 * COND_REASON | COND_WRITTEN,  ///< if/elif with an unknown condition word, where it is read
  COND_STRAY = 7 * COND_REASON | COND_WRITTEN,  ///< endif, else or elif with no block to end
  COND_UNKNOWN_EL = 8 * COND_REASON | COND_WRITTEN,  ///< an "el" keyword neither else nor elif that could select
  COND_DEPTH_LIMIT = 9 * COND_REASON | COND_WRITTEN,  ///< one more block would not fit the counters
  COND_NO_LINE = 10 * COND_REASON | COND_WRITTEN,  ///< a null line or state: nothing changes
  COND_IF_SELECTS = 11 * COND_REASON | COND_CONSUMED,  ///< a block opens in its selected branch
  COND_IF_SKIPS = 12 * COND_REASON | COND_CONSUMED,    ///< a block opens, its condition fails
  COND_IF_UNREAD = 13 * COND_REASON | COND_CONSUMED,   ///< a block opens in a dropped region, condition unread
  COND_ELSE_SELECTS = 14 * COND_REASON | COND_CONSUMED,  ///< else selects the branch after it
  COND_ELIF_SELECTS = 15 * COND_REASON | COND_CONSUMED,  ///< elif's condition holds
  COND_ELIF_SKIPS = 16 * COND_REASON | COND_CONSUMED,    ///< elif's condition fails
  COND_EL_ENDS_BRANCH = 17 * COND_REASON | COND_CONSUMED,  ///< any "el" keyword ends a live branch
  COND_EL_IGNORED = 18 * COND_REASON | COND_CONSUMED,  ///< a branch was already chosen, or the region is dropped
  COND_END = 19 * COND_REASON | COND_CONSUMED,  ///< endif closes the innermost block
};

/// Decides one line as cond_line does, and tells why.
cond_outcome cond_decide(const char* line, cond_state* state);

/// Decides one line as cond_decide does and leaves in `*read` the reading
/// the decision made of it, which is what cond_read_keyword reads there
/// (COND_KW_TEXT, `word` and `after` at the line, for a line that does not
/// begin with the directive character or a null line or state), so that a
/// program following the filter never reads the line a second time.
cond_outcome cond_decide_read(const char* line, cond_state* state,
                              cond_directive* read);

/// 1 when the filter consumed the line as a directive it understood.
inline int cond_consumed(cond_outcome o) { return (o & COND_CONSUMED) != 0; }

#endif  // QONDEL_COND_READER_H_
