// What qondel-check reads into a directive line beyond what the filter
// reads: the make tool's syntax authors of "!IF ... !ENDIF" write, keywords
// in the wrong case or misspelt, and backslashes in patterns.  Each reading
// gives what qondel does instead and, where qondel can say the same thing,
// the line written qondel's way.  Called only for lines that begin with the
// directive character (or blanks and it), never on the common path.
#ifndef QONDEL_CHECK_LINT_H_
#define QONDEL_CHECK_LINT_H_

#include <stddef.h>

#include <string>

#include "check/escape.h"


/// `c` with A to Z made lower case; every other byte as it stands.
inline char check_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// Bytes of the run of ASCII letters at `p`.
size_t check_letters(const char* p);

/// A keyword in upper or mixed case: the letter run at `word` holds an
/// upper-case letter and, lower-cased, begins with "if", "el" or "endif".
/// Then `*lower` is the run lower-cased, with "elseif" made "elif" (what
/// its authors mean), and 1 is returned.
int check_keyword_case(const char* word, std::string* lower);

/// The keyword qondel knows that a lower-case word of `size` bytes is one
/// or two edits (insert, delete, change, swap two neighbours) away from, or
/// null.  "fi" means "endif"; make tools' own directives ("error",
/// "include", "undef", ...) are no misspellings.
const char* check_misspelt_keyword(const char* word, size_t size);

/// What a condition in a make tool's expression syntax means, and how
/// qondel says it.
struct check_make {
  int found;             ///< the condition is written in make syntax
  std::string rewrite;   ///< the condition qondel's way, after "if" ("def A B"), or empty
  std::string inner;     ///< for "A && B": the inner block's condition, else empty
};

/// Looks at the condition text `cond` (the bytes after "if" or "elif" up to
/// the line end).  `known_word` says which condition word qondel reads
/// there ('d' def, '$' variable, 0 none), after an 'n' when `negated`;
/// `list` is the text after that word.
check_make check_make_expression(const char* cond, char known_word,
                                 int negated, const char* list,
                                 char comment);

/// The first '\' of a "$" pattern (the `size` bytes at `pattern`) before
/// a byte other than '*', '?' and '\': the byte it drops.  Returns its
/// offset, or -1.
long check_pattern_escape(const char* pattern, size_t size);

/// In a pattern with such a '\' (a DOS path), the first '*' or '?' made
/// literal by a '\' before it, which no path holds: the author meant a
/// backslash and a wildcard.  0 when there is none.
char check_pattern_literal_wild(const char* pattern, size_t size);

/// What the pattern matches as qondel reads it: each '\' before a byte
/// dropped.
std::string check_pattern_meaning(const char* pattern, size_t size);

/// The pattern the author of a pattern with such a '\' meant: each such
/// '\' doubled, so that it stands for itself, and each "\*" and "\?" made
/// a backslash before a wildcard ("C:\CC\*" becomes "C:\\CC\\*").
std::string check_pattern_escaped(const char* pattern, size_t size);

#endif  // QONDEL_CHECK_LINT_H_
