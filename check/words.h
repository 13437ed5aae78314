// The words of every finding, in one table: its id's name, its message and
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
#ifndef QONDEL_CHECK_WORDS_H_
#define QONDEL_CHECK_WORDS_H_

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

#endif  // QONDEL_CHECK_WORDS_H_
