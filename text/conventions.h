// The filter set up for the tool's own template conventions.
#ifndef QONDEL_TEXT_CONVENTIONS_H_
#define QONDEL_TEXT_CONVENTIONS_H_

#include "cond/cond.h"

/// Starts `state` afresh for the tool's templates: '!' begins a directive,
/// '#' a comment, and blank and comment lines of live regions are written.
inline void tool_state_init(cond_state* state) {
  cond_init(state);
  state->prefix = '!';
  state->comment = '#';
  state->keep = COND_KEEP_BLANK | COND_KEEP_COMMENT;
}

#endif  // QONDEL_TEXT_CONVENTIONS_H_
