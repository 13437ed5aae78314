// The conditional filter: decides, one line at a time, which lines of a
// template survive its !if / !el / !endif directives.
//
// The module prints nothing, exits nothing and allocates nothing.  What it
// cannot interpret it passes through unchanged.
#ifndef QONDEL_COND_COND_H_
#define QONDEL_COND_COND_H_

#include <stdint.h>

/// Blank lines of a live region are written.
const unsigned char COND_KEEP_BLANK = 1;
/// Comment lines of a live region are written.
const unsigned char COND_KEEP_COMMENT = 2;

/// The deepest nesting the 16-bit level counters can hold.  A directive that
/// would open one more block is written unchanged and opens nothing.
const int16_t COND_MAX_DEPTH = 32767;

/// Filter state and configuration for one text.
///
/// Invariant: 0 <= active <= chosen <= depth.  The region is live (its
/// ordinary lines are written) exactly when active == depth.
struct cond_state {
  int16_t depth;   ///< open blocks
  int16_t active;  ///< open blocks, from the outermost, in their selected branch
  int16_t chosen;  ///< deepest level at which a branch is known to be selected
  char prefix;     ///< first byte of a directive line
  char comment;    ///< first byte of a comment line; also ends word lists
  unsigned char keep;  ///< COND_KEEP_BLANK | COND_KEEP_COMMENT
};

/// Sets the module defaults: no open block, prefix '#', comment '%', keep 0.
/// Returns 0.
int cond_init(cond_state* state);

/// Decides one line: a NUL-terminated string, normally ending in LF.
/// Returns nonzero when the line is to be written unchanged, 0 when it is
/// dropped (a consumed directive is always dropped).  A null line or state
/// yields 1 and changes nothing.
int cond_line(const char* line, cond_state* state);

/// What cond_line answers, in `state` as it stands, for every line that
/// does not begin with the directive character: 1 when each is written, 0
/// when each is dropped, -1 when it depends on the line.  Such lines never
/// change the state, so the answer holds up to the next line that begins
/// with the directive character; a reader may pass over the lines between
/// without deciding them one by one.
int cond_plain_lines(const cond_state* state);

/// qondel's own template conventions: '!' begins a directive, '#' a
/// comment, and blank and comment lines of live regions are written.
const char COND_TOOL_PREFIX = '!';
const char COND_TOOL_COMMENT = '#';

/// Starts `state` afresh with qondel's conventions.
inline void cond_init_tool(cond_state* state) {
  cond_init(state);
  state->prefix = COND_TOOL_PREFIX;
  state->comment = COND_TOOL_COMMENT;
  state->keep = COND_KEEP_BLANK | COND_KEEP_COMMENT;
}

/// Called once after the last line.  Blocks still open stay open; nothing is
/// reported.
void cond_finish(cond_state* state);

/// Defines `name` for the "def" condition.  Names longer than 14 bytes are
/// cut to 14; an empty name is ignored.  Returns 1 when stored, 0 when the
/// table of ten names was already full.
int cond_define(const char* name);

#endif  // QONDEL_COND_COND_H_
