// The per-line decision: what becomes of a line, and why.  Both loops
// decide with cond_decide_read, which also hands out its reading of the
// line; cond_decide and cond_line, which only tells whether the line is
// written, are built on it.  The line is read by cond_read_keyword and
// cond_condition_holds, the reader that qondel-check asks too.

#include <assert.h>

#include "cond/cond.h"
#include "cond/reader.h"

namespace {

// The decision; with kRead, the reading of the line is left in `*d`.  Each
// caller has its own copy, so a program that needs only one of them (qondel
// needs no reading) carries only that one, as small as it was.
template <bool kRead>
inline cond_outcome decide(const char* line, cond_state* state,
                           cond_directive* d) {
  if (kRead) {
    d->keyword = COND_KW_TEXT;
    d->word = d->after = line;
  }
  if (line == nullptr || state == nullptr) return COND_NO_LINE;
  const int live = state->active == state->depth;

  if (line[0] != state->prefix) {
    if (!live) return COND_TEXT_DROPPED;
    if (line[0] == '\n')
      return (state->keep & COND_KEEP_BLANK) ? COND_BLANK_WRITTEN
                                             : COND_BLANK_DROPPED;
    if (line[0] == state->comment)
      return (state->keep & COND_KEEP_COMMENT) ? COND_COMMENT_WRITTEN
                                               : COND_COMMENT_DROPPED;
    return COND_TEXT_WRITTEN;
  }

  const cond_directive k = cond_read_keyword(line, state->prefix);
  if (kRead) *d = k;
  // New counter values, in int so that no step can overflow the 16-bit
  // fields before it is checked.
  int depth = state->depth;
  int active = state->active;
  int chosen = state->chosen;
  cond_outcome consumed;

  switch (k.keyword) {
    case COND_KW_TEXT:
      return live ? COND_NOT_KEYWORD_WRITTEN : COND_NOT_KEYWORD_DROPPED;
    case COND_KW_UNKNOWN:
      // A directive the filter does not know reaches the output in every
      // region.
      return COND_UNKNOWN_KEYWORD;
    case COND_KW_ENDIF:
      if (live) {
        active = state->active - 1;
        chosen = state->active - 1;
      }
      depth = state->depth - 1;
      if (depth < chosen) chosen = depth;
      consumed = COND_END;
      break;
    case COND_KW_IF:
      // One more block would not fit the counters: the directive is written
      // like one the filter does not know, and opens nothing.
      if (state->depth == COND_MAX_DEPTH) return COND_DEPTH_LIMIT;
      depth = state->depth + 1;
      if (live) {
        const int holds = cond_condition_holds(k.after, state->comment);
        if (holds == COND_UNRECOGNISED) return COND_UNKNOWN_CONDITION;
        if (holds) active = chosen = depth;
        consumed = holds ? COND_IF_SELECTS : COND_IF_SKIPS;
      } else {
        // In a dropped region the block is only counted, its condition
        // unread.
        consumed = COND_IF_UNREAD;
      }
      break;
    default:  // else, elif and every other "el" keyword
      if (state->active + 1 == state->depth && state->chosen != state->depth) {
        // The enclosing region is live and no branch of this block has been
        // selected yet: this directive may select one.
        if (k.keyword == COND_KW_ELSE) {
          active = chosen = state->depth;
          consumed = COND_ELSE_SELECTS;
        } else if (k.keyword == COND_KW_ELIF) {
          const int holds = cond_condition_holds(k.after, state->comment);
          if (holds == COND_UNRECOGNISED) return COND_UNKNOWN_CONDITION;
          if (holds) active = chosen = state->depth;
          consumed = holds ? COND_ELIF_SELECTS : COND_ELIF_SKIPS;
        } else {
          return COND_UNKNOWN_EL;
        }
      } else if (live) {
        // Any keyword beginning "el" ends a live branch.
        active = state->active - 1;
        consumed = COND_EL_ENDS_BRANCH;
      } else {
        consumed = COND_EL_IGNORED;
      }
      break;
  }

  // A stray endif, else or elif at level 0 is written unchanged.
  if (active < 0) return COND_STRAY;
  // Debug builds check the counters' invariant wherever they change.
  assert(0 <= active && active <= chosen && chosen <= depth &&
         depth <= COND_MAX_DEPTH);
  state->depth = static_cast<int16_t>(depth);
  state->active = static_cast<int16_t>(active);
  state->chosen = static_cast<int16_t>(chosen);
  return consumed;
}

}  // namespace

cond_outcome cond_decide_read(const char* line, cond_state* state,
                              cond_directive* read) {
  return decide<true>(line, state, read);
}

cond_outcome cond_decide(const char* line, cond_state* state) {
  return decide<false>(line, state, nullptr);
}

int cond_line(const char* line, cond_state* state) {
  return cond_decide(line, state) & COND_WRITTEN;
}
