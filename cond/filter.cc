// The filter's state.

#include "cond/cond.h"
#include "cond/reader.h"

int cond_init(cond_state* state) {
  state->depth = 0;
  state->active = 0;
  state->chosen = 0;
  // The module's own defaults, '#' and '%', stay though qondel sets its own
  // (cond_init_tool): the tests run a second notation through them, which
  // keeps '!' and '#' from being wired into the filter.
  state->prefix = '#';
  state->comment = '%';
  state->keep = 0;
  return 0;
}

void cond_finish(cond_state*) {}

int cond_plain_lines(const cond_state* state) {
  // Plain lines of a dropped region are all dropped; those of a live region
  // are all written unless blank or comment lines are not kept.
  if (state->active != state->depth) return 0;
  const unsigned char all = COND_KEEP_BLANK | COND_KEEP_COMMENT;
  return (state->keep & all) == all ? 1 : -1;
}
