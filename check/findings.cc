/*
 * Translates between the id names users write and check_id values by a linear scan of
 * check_id_name, and reads comma-separated lists of names into a bit set.
 */
#include "check/findings.h"

#include <string.h>

#include "check/messages.h"

// The whole name must match, so "open" finds nothing.
check_id check_id_find(const char* text, size_t size) {
  for (int i = 0; i < CHECK_ID_COUNT; ++i) {
    const char* name = check_id_name(static_cast<check_id>(i));
    if (strlen(name) == size && memcmp(name, text, size) == 0)
      return static_cast<check_id>(i);
  }
  return CHECK_ID_COUNT;
}

// Items before a bad one are already in *set when -1 comes back. "open-block,," adds only
// CHECK_OPEN_BLOCK.
int check_ids_parse(const char* list, check_id_set* set, const char** bad,
                    size_t* bad_size) {
  for (;;) {
    const char* comma = strchr(list, ',');
    const size_t size = comma != nullptr ? static_cast<size_t>(comma - list)
                                         : strlen(list);
    const check_id id = check_id_find(list, size);
    if (size == 0) {
      // An empty item, as "a,,b" or a trailing comma leave: nothing to add.
    } else if (id == CHECK_ID_COUNT) {
      *bad = list;
      *bad_size = size;
      return -1;
    } else {
      *set |= check_id_bit(id);
    }
    if (comma == nullptr) return 0;
    list = comma + 1;
  }
}
