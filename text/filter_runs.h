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

/// Adds `n` bytes of whole lines as scan_run finds them held in the input:
/// each LF as CR LF, a CR LF pair as it stands, so that the output is
/// what text_out_piece makes of their pieces.  Returns 0, or -1 once a
/// write has failed.
int text_out_run(text_out* out, const unsigned char* run, size_t n);

#endif  // QONDEL_TEXT_FILTER_RUNS_H_
