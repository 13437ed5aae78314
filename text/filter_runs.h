// The read–decide–write loop of filter_loop.h, taking whole runs of lines
// at once where the filter has nothing to decide: what qondel runs.
#ifndef QONDEL_TEXT_FILTER_RUNS_H_
#define QONDEL_TEXT_FILTER_RUNS_H_

#include <stddef.h>

#include "cond/cond.h"
#include "text/stream.h"

/// Filters all of `in` into `out` with `state` as filter_text does, with
/// the same result and the same output, but without deciding the lines
/// between two directive lines one by one: where cond_plain_lines answers
/// for them, each run of them is written (or passed over) whole.  (The DOS
/// build, short of room, has the plain loop under this name.)
int filter_runs(text_in* in, text_out* out, cond_state* state);

#endif  // QONDEL_TEXT_FILTER_RUNS_H_
