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

// A watcher that takes the filter's reading of the line as a fourth
// argument is handed it (the first is chosen for 0 when the call compiles);
// one that does not is called without it after cond_decide, which reads
// nothing out (qondel's own loops, whose every byte counts).
template <typename Watch>
inline auto decide_watched(const char* piece, size_t length, cond_state* state,
                           Watch& watch, int)
    -> decltype(watch(piece, length, COND_NO_LINE,
                      *static_cast<const cond_directive*>(nullptr)),
                cond_outcome()) {
  cond_directive read;
  const cond_outcome outcome = cond_decide_read(piece, state, &read);
  watch(piece, length, outcome, read);
  return outcome;
}
template <typename Watch>
inline cond_outcome decide_watched(const char* piece, size_t length,
                                   cond_state* state, Watch& watch, long) {
  const cond_outcome outcome = cond_decide(piece, state);
  watch(piece, length, outcome);
  return outcome;
}

/// Filters all of `in` into `out` with `state`, then finishes the state and
/// flushes the output.  `watch` sees every piece with the filter's
/// decision (decide_watched), told whole (written when `outcome &
/// COND_WRITTEN`), before it is written.  Stops early only when a write
/// fails.  Returns 0, or -1 when a write failed (`out->error` says why); a
/// failed read ends the input like its end (`in->error` says why).
template <typename Watch>
int filter_text(text_in* in, text_out* out, cond_state* state, Watch&& watch) {
  const char* piece;
  size_t length;
  while ((length = text_in_next(in, &piece)) != 0) {
    const cond_outcome outcome = decide_watched(piece, length, state, watch, 0);
    if ((outcome & COND_WRITTEN) && text_out_piece(out, piece, length) != 0)
      break;
  }
  cond_finish(state);
  return text_out_flush(out);
}

#endif  // QONDEL_TEXT_FILTER_LOOP_H_
