// The per-line decision and the directive grammar.

#include "cond/cond.h"
#include "cond/decide.h"
#include "cond/internal.h"

cond_exists_fn cond_exists_hook = nullptr;

// Evaluates the condition right after "if": 1 when it holds, 0 when it
// does not, COND_UNRECOGNISED when the word is not known.
int cond_condition_holds(const char* t, char comment) {
  int negated = 0;
  if (*t == 'n') {
    negated = 1;
    ++t;
  }
  int raw;
  if (cond_starts_with(t, "def")) {
    raw = cond_names_test(t + 3, comment);
  } else if (cond_starts_with(t, "false")) {
    raw = 0;
  } else if (*t == '$') {
    raw = cond_env_test(t + 1, comment);
  } else if (cond_exists_hook != nullptr && cond_starts_with(t, "exists")) {
    raw = cond_exists_hook(t + 6, comment);
  } else if (cond_starts_with(t, "true")) {
    raw = 1;
  } else {
    return COND_UNRECOGNISED;
  }
  // A hook answer other than 1 or 0 fails both the plain and the negated
  // condition.
  return negated ? raw == 0 : raw == 1;
}

int cond_init(cond_state* state) {
  state->depth = 0;
  state->active = 0;
  state->chosen = 0;
  state->prefix = '#';
  state->comment = '%';
  state->keep = 0;
  return 0;
}

void cond_finish(cond_state*) {}

int cond_line(const char* line, cond_state* state) {
  return cond_decide_inline(line, state) & COND_WRITTEN;
}

int cond_plain_lines(const cond_state* state) {
  // Plain lines of a dropped region are all dropped; those of a live region
  // are all written unless blank or comment lines are not kept.
  if (state->active != state->depth) return 0;
  const unsigned char all = COND_KEEP_BLANK | COND_KEEP_COMMENT;
  return (state->keep & all) == all ? 1 : -1;
}
