/* inventory: a small stock list, the program that makefile.tpl builds. */
#ifndef INVENTORY_H
#define INVENTORY_H

#define STORE_MAX 16 /* items one store holds: enough for the sample */

struct item {
  const char *name;
  int count;
};

struct store {
  struct item items[STORE_MAX];
  int used;
};

/* store.c */
void store_init(struct store *s);
/* Adds COUNT to the item NAME (created if new); 0, or -1 when full. */
int store_add(struct store *s, const char *name, int count);
/* The count of NAME, 0 when it is not there. */
int store_count(const struct store *s, const char *name);

/* report.c */
/* The sum of all counts. */
long report_total(const struct store *s);
/* Prints one line per item and the total. */
void report_print(const struct store *s);

#ifdef WITH_STATS
/* stats.c: only in the debug and statistics builds. */
/* The name of the item with the largest count, or "" when empty. */
const char *stats_largest(const struct store *s);
#endif

#endif
