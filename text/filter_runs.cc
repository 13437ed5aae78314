/*
 * qondel's loop: filter_runs_watched with ignore_pieces, which takes no notice of decisions and
 * lets whole runs of lines be passed at once.
 */
#include "text/filter_runs.h"

int filter_runs(text_in* in, text_out* out, cond_state* state) {
  return filter_runs_watched(in, out, state, ignore_pieces());
}
