// One line of a template rewritten under the assumptions, and the nesting
// that tells a top-level block to be kept as it stands: what both
// reductions share, the stream qondel-reduce runs (stream.h) and the
// two-pass reference the tests hold it against.
#ifndef QONDEL_REDUCE_REWRITE_H_
#define QONDEL_REDUCE_REWRITE_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "cond/cond.h"
#include "cond/reader.h"
#include "reduce/decide.h"

namespace reduce {

const char kPrefix = COND_TOOL_PREFIX;
/// qondel reads nothing from the first Ctrl-Z on.
const char kCtrlZ = '\x1a';

/// Follows the nesting as a dropped region counts it and tells the lines
/// that quirks make the filter read differently from build to build.
class Nesting {
 public:
  int depth = 0;
  bool quirk = false;  ///< a quirk since the last reset

  /// One piece the filter reads; `long_line`: of a line read as several.
  void Piece(const char* s, bool long_line);
};

/// The line end of raw line bytes, `n` of them, whose last two are
/// `before_last` and `last` (only those there are count): CR LF, LF or none.
const char* LineEnd(size_t n, char before_last, char last);

/// `view` with its LF replaced by the raw line's own line end.
std::string WithEnding(std::string view, const std::string& ending);

/// A region of the reduced text: copied, or gone (only the directives the
// filter does not know, written in every region, stay).
enum Mode { kKeep, kGone };

/// One open block of the original.
struct Frame {
  bool gone;       ///< the block stands in a gone region
  bool seen_true;  ///< a branch that every build chooses has come
  int kept;        ///< branches written so far
  Mode mode;       ///< the mode of the branch now read
};

/// What becomes of one line of a block that is reduced.
struct Step {
  enum Kind { kCopy, kDrop, kPut } kind;  ///< as it stands, gone, or `text`
  std::string text;
};

/// One line through the open blocks `stack`, as both reductions take it:
/// `view` (`size` bytes, its line end an LF) read up to its keyword as `d`,
/// `truth` what the assumptions decide of an if or elif, `ending` the raw
/// line's own line end.  A branch that no build chooses is gone (only the
/// directives qondel does not know stay of it); the first branch some builds
/// choose is written as an if, the next ones as elifs, the one every build
/// that comes so far chooses as an else, or, when no branch came before it,
/// by its lines alone.  A block's endif stays when one of its directives did.
Step ReduceLine(const cond_directive& d, Truth truth, const char* view,
                size_t size, const std::string& ending, const Assumptions& a,
                std::vector<Frame>* stack);

}  // namespace reduce

#endif  // QONDEL_REDUCE_REWRITE_H_
