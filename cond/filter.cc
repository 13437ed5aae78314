// The per-line decision and the directive grammar.

#include <assert.h>

#include "cond/cond.h"
#include "cond/internal.h"

cond_exists_fn cond_exists_hook = nullptr;

namespace {

// A condition word that is none of "def", "false", "$", "true" (nor
// "exists" with a hook installed).
const int kUnrecognised = -1;

// The directive grammar compares some bytes as signed 8-bit values: every
// byte from 0x80 up counts as less than 'a'.
int signed_byte(char c) { return static_cast<signed char>(c); }

// Does `text` begin with the bytes of `word`?
int starts_with(const char* text, const char* word) {
  while (*word != '\0') {
    if (*text++ != *word++) return 0;
  }
  return 1;
}

// Evaluates the condition right after "if": 1 when it holds, 0 when it
// does not, kUnrecognised when the word is not known.
int condition_holds(const char* t, char comment) {
  int negated = 0;
  if (*t == 'n') {
    negated = 1;
    ++t;
  }
  int raw;
  if (starts_with(t, "def")) {
    raw = cond_names_test(t + 3, comment);
  } else if (starts_with(t, "false")) {
    raw = 0;
  } else if (*t == '$') {
    raw = cond_env_test(t + 1, comment);
  } else if (cond_exists_hook != nullptr && starts_with(t, "exists")) {
    raw = cond_exists_hook(t + 6, comment);
  } else if (starts_with(t, "true")) {
    raw = 1;
  } else {
    return kUnrecognised;
  }
  // A hook answer other than 1 or 0 fails both the plain and the negated
  // condition.
  return negated ? raw == 0 : raw == 1;
}

}  // namespace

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

namespace {

// The decision itself, inlined into both entry points so that cond_line,
// which only wants the written bit, keeps its plain hot path: every outcome
// below is a constant the compiler folds to 0 or 1 there.
[[gnu::always_inline]] inline cond_outcome decide(const char* line,
                                                  cond_state* state) {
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

  // "#!" is an interpreter line, never a directive, where '#' introduces
  // directives.
  if (state->prefix == '#' && line[1] == '!') return COND_INTERPRETER_DROPPED;

  const char* p = line + 1;
  while (*p == ' ' || *p == '\t') ++p;
  // Keywords are lower case: anything below 'a' (and every byte from 0x80)
  // makes the line plain text, whatever the keep flags say.
  if (signed_byte(*p) < 'a')
    return live ? COND_NOT_KEYWORD_WRITTEN : COND_NOT_KEYWORD_DROPPED;

  // New counter values, in int so that no step can overflow the 16-bit
  // fields before it is checked.
  int depth = state->depth;
  int active = state->active;
  int chosen = state->chosen;
  cond_outcome consumed;

  if (starts_with(p, "endif")) {
    if (live) {
      active = state->active - 1;
      chosen = state->active - 1;
    }
    depth = state->depth - 1;
    if (depth < chosen) chosen = depth;
    consumed = COND_END;
  } else if (starts_with(p, "el")) {
    p += 2;
    if (state->active + 1 == state->depth && state->chosen != state->depth) {
      // The enclosing region is live and no branch of this block has been
      // selected yet: this directive may select one.
      if (starts_with(p, "se")) {
        active = chosen = state->depth;
        consumed = COND_ELSE_SELECTS;
      } else if (starts_with(p, "if")) {
        const int holds = condition_holds(p + 2, state->comment);
        if (holds == kUnrecognised) return COND_UNKNOWN_CONDITION;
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
  } else if (starts_with(p, "if")) {
    // One more block would not fit the counters: the directive is written
    // like one the filter does not know, and opens nothing.
    if (state->depth == COND_MAX_DEPTH) return COND_DEPTH_LIMIT;
    depth = state->depth + 1;
    if (live) {
      const int holds = condition_holds(p + 2, state->comment);
      if (holds == kUnrecognised) return COND_UNKNOWN_CONDITION;
      if (holds) active = chosen = depth;
      consumed = holds ? COND_IF_SELECTS : COND_IF_SKIPS;
    } else {
      // In a dropped region the block is only counted, its condition unread.
      consumed = COND_IF_UNREAD;
    }
  } else {
    // A directive the filter does not know reaches the output in every
    // region.
    return COND_UNKNOWN_KEYWORD;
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

cond_outcome cond_decide(const char* line, cond_state* state) {
  return decide(line, state);
}

int cond_line(const char* line, cond_state* state) {
  return decide(line, state) & COND_WRITTEN;
}
