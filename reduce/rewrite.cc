// One line of a template rewritten under the assumptions, as both
// reductions take it: the stream qondel-reduce runs and the two-pass
// reference the tests hold it against.
//
// Why a block holding a quirk is kept whole: the filter reads the
// directives of a block the same way in every build only when every "if"
// opens a block and every "el" is a plain else or elif with a condition
// word it knows.  An "if" with a condition word it does not know opens a
// block where it is dropped and none where it is live, and a long line's
// later pieces are read as lines of their own; inside such a block the
// nesting itself may differ from build to build.  Between two top-level
// blocks every build has no block open, so a block kept byte for byte
// leaves the rest of the text to be reduced as usual.
#include "reduce/rewrite.h"

#include "cond/reader.h"

namespace reduce {

namespace {

// `view`, an if or elif directive whose condition starts at `after`, with
// the words of a "def" list that no build can match taken out.
std::string ReduceList(const std::string& view, size_t after,
                       const Assumptions& a) {
  const cond_condition c = cond_read_condition(view.c_str() + after);
  if (c.word != COND_WORD_DEF) return view;
  return without_dead_words(view, static_cast<size_t>(c.list - view.c_str()), a);
}

}  // namespace

void Nesting::Piece(const char* s, bool long_line) {
  if (keeps_block(s, long_line, depth)) quirk = true;
  const cond_directive d = cond_read_keyword(s, kPrefix);
  if (d.keyword == COND_KW_IF) ++depth;
  if (d.keyword == COND_KW_ENDIF && depth > 0) --depth;
}

const char* LineEnd(size_t n, char before_last, char last) {
  if (n >= 2 && before_last == '\r' && last == '\n') return "\r\n";
  if (n >= 1 && last == '\n') return "\n";
  return "";
}

// `view` with its LF replaced by the raw line's own line end.
std::string WithEnding(std::string view, const std::string& ending) {
  if (!view.empty() && view.back() == '\n') view.pop_back();
  return view + ending;
}

// One line through the open blocks `stack`, as both reductions take it:
// `view` (`size` bytes, its line end an LF) read up to its keyword as `d`,
// `truth` what the assumptions decide of an if or elif, `ending` the raw
// line's own line end.  A branch that no build chooses is gone (only the
// directives qondel does not know stay of it); the first branch some builds
// choose is written as an if, the next ones as elifs, the one every build
// that comes so far chooses as an else, or, when no branch came before it,
// by its lines alone.  A block's endif stays when one of its directives did.
Step ReduceLine(const cond_directive& d, Truth truth, const char* view,
                size_t size, const std::string& ending, const Assumptions& a,
                std::vector<Frame>* stack) {
  const Step copy{Step::kCopy, std::string()};
  const Step drop{Step::kDrop, std::string()};
  const Mode mode = stack->empty() ? kKeep : stack->back().mode;
  switch (d.keyword) {
    case COND_KW_UNKNOWN:
      // Written in every region, so it stays wherever it stands.
      return copy;
    case COND_KW_IF:
    case COND_KW_ELIF:
    case COND_KW_ELSE: {
      if (d.keyword == COND_KW_IF) {
        stack->push_back(Frame{mode == kGone, false, 0, kGone});
      } else if (stack->empty()) {
        // A stray else or elif at level 0 is written as it stands.
        return copy;
      }
      Frame& f = stack->back();
      if (d.keyword == COND_KW_ELSE) truth = kTrue;
      if (f.gone || f.seen_true || truth == kFalse) {
        f.mode = kGone;
        return drop;
      }
      f.mode = kKeep;
      const std::string line(view, size);
      const std::string head(view, static_cast<size_t>(d.word - view));
      const std::string rest(d.after, static_cast<size_t>(view + size - d.after));
      Step step = copy;
      if (truth == kTrue) {
        f.seen_true = true;
        // Chosen in every build that comes this far: an else, unless no
        // branch is left before it, when its lines stand alone.
        if (f.kept == 0) return drop;
        if (d.keyword != COND_KW_ELSE) step = Step{Step::kPut, head + "else" + ending};
      } else {
        // The first branch left becomes the matching if; the words no
        // build can match leave the list.
        const bool to_if = f.kept == 0 && d.keyword != COND_KW_IF;
        const size_t after =
            head.size() + (to_if ? 2 : static_cast<size_t>(d.after - d.word));
        const std::string reduced = ReduceList(to_if ? head + "if" + rest : line, after, a);
        if (reduced != line) step = Step{Step::kPut, WithEnding(reduced, ending)};
      }
      ++f.kept;
      return step;
    }
    case COND_KW_ENDIF:
      if (stack->empty()) return copy;  // a stray endif
      {
        const bool stays = !stack->back().gone && stack->back().kept > 0;
        stack->pop_back();
        return stays ? copy : drop;
      }
    default:
      // Plain text, blank and comment lines, a prefix before a byte below
      // 'a', and long lines with no piece that begins with the prefix:
      // written exactly where the region is live.
      return mode == kKeep ? copy : drop;
  }
}

}  // namespace reduce
