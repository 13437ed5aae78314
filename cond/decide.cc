// What became of a line, and why: the decision of cond_line, told whole.

#include "cond/decide.h"

cond_outcome cond_decide(const char* line, cond_state* state) {
  return cond_decide_inline(line, state);
}
