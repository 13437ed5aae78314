/* inventory: prints a sample stock list; --self-test checks the units. */
#include <stdio.h>
#include <string.h>

#include "inventory.h"

/* Counts failed expectations over the whole self-test; it starts at zero as a static and decides
   the exit status. */
static int failures;

static void expect(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "inventory: self-test failed: %s\n", what);
    failures++;
  }
}

/* Each check passes on its own, so every failure is reported before the result: bolts 40 + 2 makes
   42, and the total 42 + 25 makes 67. */
static int self_test(void) {
  struct store s;
  int i;
  store_init(&s);
  expect(report_total(&s) == 0, "an empty store holds nothing");
  expect(store_add(&s, "bolts", 40) == 0, "adding a new item");
  expect(store_add(&s, "nuts", 25) == 0, "adding a second item");
  expect(store_add(&s, "bolts", 2) == 0, "adding to an item");
  expect(store_count(&s, "bolts") == 42, "counts add up per item");
  expect(store_count(&s, "washers") == 0, "a missing item counts 0");
  expect(report_total(&s) == 67, "the total is the sum of the counts");
#ifdef WITH_STATS
  expect(strcmp(stats_largest(&s), "bolts") == 0, "the largest item");
#endif
  /* Resetting empties the store, so the sixteen distinct names below fill exactly STORE_MAX slots
     and a seventeenth new name must be refused. */
  store_init(&s);
  for (i = 0; i < STORE_MAX; i++) {
    static const char *const names[STORE_MAX] = {
        "a", "b", "c", "d", "e", "f", "g", "h",
        "i", "j", "k", "l", "m", "n", "o", "p"};
    expect(store_add(&s, names[i], 1) == 0, "filling the store");
  }
  expect(store_add(&s, "q", 1) == -1, "a full store refuses a new item");
  if (failures == 0) printf("inventory: self-test passed\n");
  return failures == 0 ? 0 : 1;
}

int main(int argc, char **argv) {
  struct store s;
  /* Only the first argument is looked at; anything else prints the sample list. */
  if (argc > 1 && strcmp(argv[1], "--self-test") == 0) return self_test();
  store_init(&s);
  store_add(&s, "bolts", 40);
  store_add(&s, "nuts", 25);
  store_add(&s, "washers", 60);
  report_print(&s);
#ifdef WITH_STATS
  /* Of 40, 25 and 60, washers is the largest. */
  printf("largest: %s\n", stats_largest(&s));
#endif
  return 0;
}
