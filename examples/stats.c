/*
 * Picks the first item with the largest count; an empty store gives the empty string.
 */
#include "inventory.h"

const char *stats_largest(const struct store *s) {
  const char *name = "";
  int best = 0;
  int i;
  for (i = 0; i < s->used; i++) {
    if (i == 0 || s->items[i].count > best) {
      best = s->items[i].count;
      name = s->items[i].name;
    }
  }
  return name;
}
