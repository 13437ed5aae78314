// Internals of the conditional filter: the defined-name table, the
// condition tests and the wildcard matcher.  Only the module and its unit
// tests, fuzzers and benchmarks include this header.
#ifndef QONDEL_COND_INTERNAL_H_
#define QONDEL_COND_INTERNAL_H_

#include <stddef.h>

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

#endif  // QONDEL_COND_INTERNAL_H_
