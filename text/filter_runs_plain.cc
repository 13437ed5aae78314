// filter_runs where every byte of the program counts (the DOS build): the
// plain loop, which decides every piece by itself.

#include "text/filter_loop.h"
#include "text/filter_runs.h"

int filter_runs(text_in* in, text_out* out, cond_state* state) {
  return filter_text(in, out, state, ignore_pieces());
}
