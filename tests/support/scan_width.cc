// Linked into the test builds of qondel that run its loop at one scan
// width, QONDEL_SCAN_WIDTH bytes a step (1: the plain byte loops), chosen
// before main runs, so that the golden cases reach every version the
// processor has and not only the widest.  qondel itself never carries it.

#include <stdio.h>
#include <stdlib.h>

#include "text/scan.h"

namespace {

// A build asked for a width the processor does not have would test
// another one under its name: it stops instead.
unsigned use_width() {
  const unsigned used = scan_use_width(QONDEL_SCAN_WIDTH);
  if (used != QONDEL_SCAN_WIDTH) {
    fprintf(stderr, "scan steps of %u bytes asked for, %u in use\n",
            static_cast<unsigned>(QONDEL_SCAN_WIDTH), used);
    abort();
  }
  return used;
}

const unsigned width_in_use = use_width();

}  // namespace
