// The findings qondel-check reports, by their fixed ids.
#ifndef QONDEL_CHECK_FINDINGS_H_
#define QONDEL_CHECK_FINDINGS_H_

#include <stddef.h>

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

/// Adds the ids of a comma-separated list to `set`.  Returns 0, or -1 when
/// an item is not an id (then `*bad` and `*bad_size` show the item).
int check_ids_parse(const char* list, check_id_set* set, const char** bad,
                    size_t* bad_size);

#endif  // QONDEL_CHECK_FINDINGS_H_
