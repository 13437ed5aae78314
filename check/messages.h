// The catalogue of every finding's messages, in one table: its id's name, its message and
// note templates, the brief and full help a code-scanning service or the
// manual shows, and whether it is told for each build.  Every output takes
// the words from here and renders a record (check/findings.h) with them.
//
// A template is text with these marks:
//   %N          argument N (0-9): a number as it is, bytes quoted and cut at
//               CHECK_QUOTE_MAX, a list as quotes joined by ", "
//   %lN, %wN    bytes quoted and cut as a line (CHECK_QUOTE_LINE), or whole
//   %select{A|B|...}N   the form that number argument N chooses (from 0)
//   %fix{A}     A, when the finding offers a fix
//   %F          the line with the fix applied, quoted whole
//   %tN         bytes that are already words of a command, as they stand
//   %p          a blank and the template's file name, when it has one
//   %%          a '%'
#ifndef QONDEL_CHECK_MESSAGES_H_
#define QONDEL_CHECK_MESSAGES_H_

#include <string>

#include "check/findings.h"

struct check_words {
  const char* name;     ///< the id as users write it
  const char* message;  ///< the message template
  const char* note;     ///< the template of each of its notes, or null
  const char* brief;    ///< one line: what it is about
  const char* full;     ///< what qondel does there
  bool per_build;       ///< follows a build's run (blocks, names) and is
                        ///< told for each build; otherwise it is about how
                        ///< a line is spelt and told once
};

// The forms a "%select" of a message chooses, named: a rule passes the
// name as the number argument (check_arg::count), never the bare number.

/// Argument 0 of text-bytes: which byte the text conventions change.
enum check_text_bytes_form {
  CHECK_BYTES_STRAY_CR,     ///< a CR that ends no line
  CHECK_BYTES_STRAY_CR_ONLY,  ///< the same, in an input with no LF at all
  CHECK_BYTES_CTRL_Z,       ///< a Ctrl-Z, which ends the input
  CHECK_BYTES_NUL_WRITTEN,  ///< a NUL in a line qondel writes
  CHECK_BYTES_NUL_DROPPED,  ///< a NUL in a line qondel drops
};

/// Argument 3 of long-line: what the bytes after the cut do.
enum check_long_line_form {
  CHECK_LONG_DIRECTIVE_AFTER,  ///< they start with the prefix: a directive
  CHECK_LONG_REST_WRITTEN,     ///< they are written as text
  CHECK_LONG_WORDS_UNTESTED,   ///< they hold names or patterns never tested
};

/// How qondel reads a directive whose keyword is not in lower case:
/// argument 1 of keyword-case, argument 2 of make-expression's first form.
enum check_case_reading {
  CHECK_CASE_PLAIN_TEXT,         ///< plain text
  CHECK_CASE_UNKNOWN_KEYWORD,    ///< a keyword it does not know
  CHECK_CASE_UNKNOWN_EL,         ///< an unknown 'el' keyword
  CHECK_CASE_UNKNOWN_CONDITION,  ///< a keyword with no condition it knows
};

/// The arguments of make-expression.
enum check_make_arg {
  CHECK_MAKE_FORM,      ///< a check_make_form
  CHECK_MAKE_LINE,      ///< the line
  CHECK_MAKE_READING,   ///< a check_case_reading or a check_make_reading
  CHECK_MAKE_READ,      ///< what qondel reads: its names or its variable
  CHECK_MAKE_VARIABLE,  ///< the variable the offered line tests
  CHECK_MAKE_TESTS_VARIABLE,  ///< 1 when the offered line tests one
  CHECK_MAKE_OUTER,     ///< the outer of two nested blocks
  CHECK_MAKE_INNER,     ///< the inner of two nested blocks
  CHECK_MAKE_NESTED,    ///< 1 when two nested blocks are told
  CHECK_MAKE_ARGS       ///< how many
};

/// Argument 0 of make-expression: why qondel does not read it as meant.
enum check_make_form {
  CHECK_MAKE_IN_CASE,  ///< the keyword is not in lower case as well
  CHECK_MAKE_SYNTAX,   ///< only the expression syntax
};

/// Argument 2 of make-expression's second form: what qondel reads there.
enum check_make_reading {
  CHECK_MAKE_IF_UNCHANGED,    ///< an '!if' it writes unchanged
  CHECK_MAKE_ELIF_UNCHANGED,  ///< an '!elif' it writes unchanged
  CHECK_MAKE_NO_NAME,         ///< a def list with no name
  CHECK_MAKE_ONE_NAME,        ///< a def list of one name
  CHECK_MAKE_ANY_NAME,        ///< names, any of them defined
  CHECK_MAKE_NO_NAME_DEFINED, ///< names, none of them defined
  CHECK_MAKE_TESTS,           ///< a variable it tests
};

/// Argument 4 of word-too-long: which word, and whether the condition is
/// negated.
enum check_too_long_form {
  CHECK_TOO_LONG_PATTERN,          ///< a pattern
  CHECK_TOO_LONG_PATTERN_NEGATED,  ///< a pattern of an 'n$' condition
  CHECK_TOO_LONG_NAME,             ///< the variable name
  CHECK_TOO_LONG_NAME_NEGATED,     ///< the variable name of an 'n$' condition
};

/// Argument 0 of extra-text: which text follows the keyword.
enum check_extra_form {
  CHECK_EXTRA_ELSEIF,  ///< "elseif" and a condition, read as '!else'
  CHECK_EXTRA_AFTER,   ///< any other text after '!else' or '!endif'
};

/// Argument 1 of unused-name: the hint told with it.
enum check_unused_hint {
  CHECK_UNUSED_NO_HINT,      ///< none
  CHECK_UNUSED_NEAR_NAME,    ///< a tested name it is near (argument 2)
  CHECK_UNUSED_VALUE_TAIL,   ///< the tail of the value before it (2), quoted (3)
};

/// The level of every finding: qondel-check only warns.
const char* const CHECK_LEVEL = "warning";

/// The words of `id`.
const check_words& check_words_of(check_id id);

/// The finding's message, without file, line or id.
std::string check_message(const check_finding& finding);

/// Appends the finding's message to `to`: for a report that writes many,
/// into a buffer it keeps.
void check_message_to(std::string* to, const check_finding& finding);

/// The text of note `i` of the finding.
std::string check_note_text(const check_finding& finding, size_t i);

/// Appends the text of note `i` of the finding to `to`.
void check_note_text_to(std::string* to, const check_finding& finding, size_t i);

/// The finding's fixed line, the fix applied (empty when it offers none).
std::string check_fixed_line(const check_finding& finding);

#endif  // QONDEL_CHECK_MESSAGES_H_
