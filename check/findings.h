// The findings qondel-check reports: their fixed ids, and each finding as a
// record handed to one sink.  The text messages on standard error are one
// consumer of that sink (check/output.h); another can collect the records.
#ifndef QONDEL_CHECK_FINDINGS_H_
#define QONDEL_CHECK_FINDINGS_H_

#include <stddef.h>

#include <string>
#include <vector>

enum check_id {
  CHECK_OPEN_BLOCK,
  CHECK_STRAY_DIRECTIVE,
  CHECK_UNKNOWN_CONDITION,
  CHECK_KEYWORD_CASE,
  CHECK_EXTRA_TEXT,
  CHECK_UNKNOWN_EL,
  CHECK_DEAD_BRANCH,
  CHECK_NAME_TOO_LONG,
  CHECK_WORD_TOO_LONG,
  CHECK_EMPTY_CONDITION,
  CHECK_LONG_LINE,
  CHECK_TEXT_BYTES,
  CHECK_DEPTH_LIMIT,
  CHECK_TOO_MANY_NAMES,
  CHECK_ARG_TOO_LONG,
  CHECK_UNUSED_NAME,
  CHECK_MAKE_EXPRESSION,
  CHECK_PATTERN_ESCAPE,
  CHECK_INDENTED_DIRECTIVE,
  CHECK_BYTE_ORDER_MARK,
  CHECK_MISSPELT_KEYWORD,
  CHECK_UNCONDITIONAL_DIRECTIVE,
  CHECK_ID_COUNT
};

/// The id as users write it ("open-block").
const char* check_id_name(check_id id);

/// The finding whose id is the `size` bytes at `text`, or CHECK_ID_COUNT
/// when there is none.
check_id check_id_find(const char* text, size_t size);

/// A set of findings, one bit each.
typedef unsigned long check_id_set;

inline check_id_set check_id_bit(check_id id) { return 1ul << id; }

/// Adds the ids of a comma-separated list to `set`; empty items are
/// skipped.  Returns 0, or -1 when an item is not an id (then `*bad` and
/// `*bad_size` show the item).
int check_ids_parse(const char* list, check_id_set* set, const char** bad,
                    size_t* bad_size);

/// Another place a finding involves: a line of the template.
struct check_note {
  unsigned long line;
  unsigned long column;  ///< counted from 1
  std::string text;
};

/// One finding.  Line 0 means the command line (no column then).
struct check_finding {
  const char* file;      ///< names the template
  const char* build;     ///< the build checked, or null for the only one
  unsigned long line;    ///< counted from 1; 0 for the command line
  unsigned long column;  ///< of the first byte it is about, counted from 1
  check_id id;
  const char* severity;  ///< "warning"
  std::string text;      ///< the message, without file, line or id
  std::vector<check_note> notes;
};

/// Where findings go, one call each, in the order they are found.
struct check_sink {
  void (*take)(void* ctx, const check_finding& finding);
  void* ctx;
};

#endif  // QONDEL_CHECK_FINDINGS_H_
