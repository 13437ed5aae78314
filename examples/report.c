/*
 * Adds a store's counts into a long and prints one aligned row per used item, then a total row
 * from report_total.
 */
#include <stdio.h>

#include "inventory.h"

long report_total(const struct store *s) {
  long total = 0;
  int i;
  for (i = 0; i < s->used; i++) total += s->items[i].count;
  return total;
}

void report_print(const struct store *s) {
  int i;
  for (i = 0; i < s->used; i++) {
    printf("%-10s %5d\n", s->items[i].name, s->items[i].count);
  }
  printf("%-10s %5ld\n", "total", report_total(s));
}
