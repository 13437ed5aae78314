// The per-line decision and the filter's state.

#include "cond/cond.h"
#include "cond/decide.h"
#include "cond/reader.h"

// Stays though neither program installs one: cond.h offers the hook to an
// embedding program, and the tests and fuzzers run the filter with one.
cond_exists_fn cond_exists_hook = nullptr;

int cond_init(cond_state* state) {
  state->depth = 0;
  state->active = 0;
  state->chosen = 0;
  // The module's own defaults, a C-like template's; the tool sets its own
  // with cond_init_tool.
  state->prefix = '#';
  state->comment = '%';
  state->keep = 0;
  return 0;
}

void cond_finish(cond_state*) {}

int cond_line(const char* line, cond_state* state) {
  return cond_decide_inline(line, state) & COND_WRITTEN;
}
