// Internals of the conditional filter: the defined-name table, the
// condition tests and the wildcard matcher.  Only the module and its unit
// tests, fuzzers and benchmarks include this header.
#ifndef QONDEL_COND_INTERNAL_H_
#define QONDEL_COND_INTERNAL_H_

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

/// The "def" condition: 1 when a word of the list at `text` equals a defined
/// name.  The list ends at NUL, LF or, where a word would start, `comment`.
int cond_names_test(const char* text, char comment);

/// The "$" condition on the text right after the '$': 1 when the variable
/// is set and either no pattern follows or one of the patterns matches its
/// value.
int cond_env_test(const char* text, char comment);

/// Copies one word (bytes above 0x20) from `src` into `dst`, of capacity
/// `size`, and returns the position after it and the blanks that follow; or
/// null when the word does not fit (`dst` is then unterminated).
const char* cond_read_word(const char* src, char* dst, size_t size);

/// 1 when the whole `text` matches the wildcard `pattern` ('*' any run, '?'
/// any byte, '\' takes the next byte literally).  An empty pattern and "*"
/// match any text.  Linear in pattern x text, constant stack.
int wild_match(const char* pattern, const char* text);

/// What the filter did with one line, and why.  Bit 0 is set exactly when
/// the line is written; cond_line answers that bit.
enum cond_outcome {
  COND_TEXT_DROPPED = 0,          ///< an ordinary line of a dropped region
  COND_TEXT_WRITTEN = 1,          ///< an ordinary line of a live region
  COND_BLANK_DROPPED = 2,         ///< a blank line of a live region, keep flag off
  COND_BLANK_WRITTEN = 3,         ///< a blank line of a live region
  COND_COMMENT_DROPPED = 4,       ///< a comment line of a live region, keep flag off
  COND_COMMENT_WRITTEN = 5,       ///< a comment line of a live region
  COND_NOT_KEYWORD_DROPPED = 6,   ///< prefix, then a byte below 'a': plain text, dropped region
  COND_NOT_KEYWORD_WRITTEN = 7,   ///< the same in a live region
  COND_INTERPRETER_DROPPED = 8,   ///< "#!" where '#' is the prefix
  COND_UNKNOWN_KEYWORD = 9,       ///< a keyword the filter does not know: written everywhere
  COND_IF_SELECTS = 10,           ///< consumed: a block opens in its selected branch
  COND_UNKNOWN_CONDITION = 11,    ///< if/elif with an unknown condition word, where it is read: written
  COND_IF_SKIPS = 12,             ///< consumed: a block opens, its condition fails
  COND_STRAY = 13,                ///< endif, else or elif with no block to end: written
  COND_IF_UNREAD = 14,            ///< consumed: a block opens in a dropped region, condition unread
  COND_UNKNOWN_EL = 15,           ///< an "el" keyword neither else nor elif that could select: written
  COND_ELSE_SELECTS = 16,         ///< consumed: else selects the branch after it
  COND_DEPTH_LIMIT = 17,          ///< one more block would not fit the counters: written
  COND_ELIF_SELECTS = 18,         ///< consumed: elif's condition holds, its branch is selected
  COND_NO_LINE = 19,              ///< a null line or state: written, nothing changes
  COND_ELIF_SKIPS = 20,           ///< consumed: elif's condition fails
  COND_EL_ENDS_BRANCH = 22,       ///< consumed: any "el" keyword ends a live branch
  COND_EL_IGNORED = 24,           ///< consumed: a branch was already chosen, or the region is dropped
  COND_END = 26,                  ///< consumed: endif closes the innermost block
};

/// The bit of a cond_outcome that says the line is written.
const int COND_WRITTEN = 1;

/// Decides one line as cond_line does, and tells why.
cond_outcome cond_decide(const char* line, cond_state* state);

/// 1 when the filter consumed the line as a directive it understood.
inline int cond_consumed(cond_outcome o) {
  return (o & COND_WRITTEN) == 0 && o >= COND_IF_SELECTS;
}

#endif  // QONDEL_COND_INTERNAL_H_
