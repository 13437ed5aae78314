// The read–decide–write loop: every piece of the input through the filter,
// the pieces it keeps to the output.  The fuzzers and tests hold qondel's
// faster loop (filter_runs.h) against this one, with a watcher that checks
// each decision.
#ifndef QONDEL_TEXT_FILTER_LOOP_H_
#define QONDEL_TEXT_FILTER_LOOP_H_

#include <stddef.h>

#include "cond/cond.h"
#include "cond/reader.h"
#include "text/stream.h"

/// Does nothing with what the loops decide: the tool's own watcher.
struct ignore_pieces {
  void operator()(const char*, size_t, cond_outcome) const {}
  /// filter_runs may take runs of lines whole.
  bool runs() const { return true; }
  void run(const unsigned char*, size_t, int) const {}
};

/// Filters all of `in` into `out` with `state`, then finishes the state and
/// flushes the output.  `watch(piece, length, outcome)` sees every piece
/// with the filter's decision, told whole (written when `outcome &
/// COND_WRITTEN`), before it is written.  Stops early only when a write
/// fails.  Returns 0, or -1 when a write failed (`out->error` says why); a
/// failed read ends the input like its end (`in->error` says why).
template <typename Watch>
int filter_text(text_in* in, text_out* out, cond_state* state, Watch&& watch) {
  const char* piece;
  size_t length;
  while ((length = text_in_next(in, &piece)) != 0) {
    const cond_outcome outcome = cond_decide(piece, state);
    watch(piece, length, outcome);
    if ((outcome & COND_WRITTEN) && text_out_piece(out, piece, length) != 0)
      break;
  }
  cond_finish(state);
  return text_out_flush(out);
}

#endif  // QONDEL_TEXT_FILTER_LOOP_H_
