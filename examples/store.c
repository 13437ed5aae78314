/*
 * Keeps up to STORE_MAX name/count pairs, found by a linear strcmp search; store_init must run
 * first.
 */
#include <string.h>

#include "inventory.h"

void store_init(struct store *s) { s->used = 0; }

int store_add(struct store *s, const char *name, int count) {
  int i;
  for (i = 0; i < s->used; i++) {
    if (strcmp(s->items[i].name, name) == 0) {
      s->items[i].count += count;
      return 0;
    }
  }
  /* The full check comes after the search, so an existing name still grows in a full store. */
  if (s->used == STORE_MAX) return -1;
  s->items[s->used].name = name;
  s->items[s->used].count = count;
  s->used++;
  return 0;
}

int store_count(const struct store *s, const char *name) {
  int i;
  for (i = 0; i < s->used; i++) {
    if (strcmp(s->items[i].name, name) == 0) return s->items[i].count;
  }
  return 0;
}
