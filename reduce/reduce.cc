// The reduction.  Stream, what qondel-reduce runs, reads the template once
// and holds back only the top-level block being read; reduce_text, the
// plain version beside it that the tests and the fuzzer hold it against,
// makes two passes over a whole template: one marks the top-level blocks
// that hold a quirk, a second writes the template with every block that the
// assumptions decide rewritten, and every marked block as it stands.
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

#include "reduce/reduce.h"

#include <string.h>

#include <set>

#include "cond/cond.h"
#include "cond/reader.h"
#include "platform/platform.h"
#include "platform/spool.h"
#include "text/scan.h"
#include "text/stream.h"

namespace reduce {

namespace {

const char kPrefix = COND_TOOL_PREFIX;
const char kComment = COND_TOOL_COMMENT;
// qondel reads nothing from the first Ctrl-Z on.
const char kCtrlZ = '\x1a';

// A byte no name of a build holds: names are words typed on a command line.
bool OutsideNames(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

// Every name a build may give that the filter finds at the word start `p`:
// its bytes stand at `p` and a byte that ends a word follows them.  Such a
// name may run past the word, over a separator or the comment character.
std::vector<std::string> NamesAt(const char* p) {
  std::vector<std::string> names;
  for (int n = 1; n <= COND_NAME_LEN; ++n) {
    if (OutsideNames(p[n - 1])) break;
    if (!cond_is_word_byte(p[n], kComment)) names.emplace_back(p, n);
  }
  return names;
}

// The word starts of the "def" list at `list`.
std::vector<const char*> WordStarts(const char* list) {
  std::vector<const char*> starts;
  for (const char* p = list; (p = cond_def_word(p, kComment)) != nullptr;
       p = cond_def_word_end(p, kComment))
    starts.push_back(p);
  return starts;
}

// A word that no build can match: every name found there is one of -U.
bool Dead(const char* p, const Assumptions* a) {
  for (const std::string& name : NamesAt(p)) {
    if (a == nullptr || !Contains(a->undefined, name)) return false;
  }
  return true;
}

// Words longer than the names qondel compares: qondel would cut a name
// typed to match them, so what the user meant is not known.
bool HasLongWord(const std::vector<const char*>& starts) {
  for (const char* p : starts) {
    if (cond_def_word_end(p, kComment) - p > COND_NAME_LEN) return true;
  }
  return false;
}

// The "def" list at `list` under `a` (null: nothing assumed).  The name
// table holds the -D names.
Truth DefTruth(const char* list, const Assumptions* a) {
  if (a != nullptr && a->only_given)
    return cond_names_test(list, kComment) ? kTrue : kFalse;
  const std::vector<const char*> starts = WordStarts(list);
  if (HasLongWord(starts)) return kOpen;
  if (a != nullptr) {
    for (const char* p : starts)
      if (cond_name_at(p, kComment) >= 0) return kTrue;
  }
  for (const char* p : starts)
    if (!Dead(p, a)) return kOpen;
  return kFalse;
}

// The "$" list at `text` under `a` (null: nothing assumed).
Truth EnvTruth(const char* text, const Assumptions* a) {
  if (!cond_env_has_name(text, kComment)) return kFalse;
  char name[COND_WORD_SIZE];
  const char* p = cond_read_word(text, name, sizeof name);
  if (p == nullptr) return kFalse;
  bool known = false;
  const char* value = nullptr;
  if (a != nullptr) {
    for (const auto& s : a->set) {
      if (s.first == name) {
        known = true;
        value = s.second.c_str();
      }
    }
    if (Contains(a->unset, name)) known = true;
  }
  char pattern[COND_WORD_SIZE];
  if (!known) {
    // Unset in some build; set, to a value its first pattern matches, in
    // another, unless that pattern is too long to be read.
    if (cond_ends_list(*p, kComment)) return kOpen;
    return cond_read_word(p, pattern, sizeof pattern) != nullptr ? kOpen
                                                                 : kFalse;
  }
  if (value == nullptr) return kFalse;
  if (cond_ends_list(*p, kComment)) return kTrue;
  for (;;) {
    p = cond_read_word(p, pattern, sizeof pattern);
    if (p == nullptr) return kFalse;
    if (wild_match(pattern, value)) return kTrue;
    if (cond_ends_list(*p, kComment)) return kFalse;
  }
}

Truth RawTruth(const cond_condition& c, const Assumptions* a) {
  switch (c.word) {
    case COND_WORD_DEF: return DefTruth(c.list, a);
    case COND_WORD_ENV: return EnvTruth(c.list, a);
    case COND_WORD_TRUE: return kTrue;
    case COND_WORD_FALSE: return kFalse;
    default: return kOpen;
  }
}

// The condition right after "if" or "elif".  One that holds or fails
// whatever is assumed ('!iftrue', '!ifdef' with no word) is decided only
// with --constants.
Truth ConditionTruth(const char* t, const Assumptions& a) {
  const cond_condition c = cond_read_condition(t);
  Truth v = RawTruth(c, &a);
  if (v != kOpen && !a.constants && RawTruth(c, nullptr) != kOpen) v = kOpen;
  if (v != kOpen && c.negated) v = v == kTrue ? kFalse : kTrue;
  return v;
}

// The names some allowed build may give that the list at `list` finds.
std::set<std::string> Findable(const char* list, const Assumptions& a) {
  std::set<std::string> found;
  for (const char* p : WordStarts(list)) {
    for (const std::string& name : NamesAt(p))
      if (!Contains(a.undefined, name)) found.insert(name);
  }
  return found;
}

// `view`, a directive whose "def" list starts at `list`, without the words
// no build can match, where taking them out leaves the names the list finds
// as they were.
std::string DropDeadWords(const std::string& view, size_t list,
                          const Assumptions& a) {
  if (a.undefined.empty()) return view;
  const std::set<std::string> before = Findable(view.c_str() + list, a);
  std::string cur = view;
  for (bool dropped = true; dropped;) {
    dropped = false;
    const char* base = cur.c_str();
    const std::vector<const char*> starts = WordStarts(base + list);
    if (HasLongWord(starts)) return view;
    for (size_t i = 0; i < starts.size() && !dropped; ++i) {
      if (!Dead(starts[i], &a)) continue;
      const size_t start = static_cast<size_t>(starts[i] - base);
      const size_t end =
          static_cast<size_t>(cond_def_word_end(starts[i], kComment) - base);
      // The word with the separators after it; the word with those before
      // it; the word alone.
      std::vector<std::pair<size_t, size_t>> cuts;
      if (i + 1 < starts.size())
        cuts.emplace_back(start, static_cast<size_t>(starts[i + 1] - base));
      if (i > 0)
        cuts.emplace_back(
            static_cast<size_t>(cond_def_word_end(starts[i - 1], kComment) -
                                base),
            end);
      cuts.emplace_back(start, end);
      for (const auto& cut : cuts) {
        std::string tried = cur;
        tried.erase(cut.first, cut.second - cut.first);
        const char* l = tried.c_str() + list;
        if (WordStarts(l).empty() || HasLongWord(WordStarts(l))) continue;
        if (Findable(l, a) != before) continue;
        cur = tried;
        dropped = true;
        break;
      }
    }
  }
  return cur;
}

// `view`, an if or elif directive whose condition starts at `after`, with
// the words of a "def" list that no build can match taken out.
std::string ReduceList(const std::string& view, size_t after,
                       const Assumptions& a) {
  const cond_condition c = cond_read_condition(view.c_str() + after);
  if (c.word != COND_WORD_DEF) return view;
  return DropDeadWords(view, static_cast<size_t>(c.list - view.c_str()), a);
}

// One line of the input: its raw bytes, and the text the filter reads.
struct Line {
  size_t begin = 0;  ///< raw bytes [begin, end)
  size_t end = 0;
  std::string view;  ///< without CR, as the filter reads it
  bool long_line = false;  ///< read as several pieces
  /// One piece that does not begin with the prefix: a plain line, whose
  /// view is not made.
  bool plain = false;
};

// The lines before the first Ctrl-Z, one at a time.
class Lines {
 public:
  Lines(const char* input, size_t size) : in_(input), stop_(size) {
    const void* z = memchr(input, kCtrlZ, size);
    if (z != nullptr)
      stop_ = static_cast<size_t>(static_cast<const char*>(z) - input);
  }
  size_t stop() const { return stop_; }
  void Rewind() { pos_ = 0; }
  bool Next(Line* line) {
    if (pos_ >= stop_) return false;
    const void* lf = memchr(in_ + pos_, '\n', stop_ - pos_);
    const size_t end =
        lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) -
                                            in_) + 1
                      : stop_;
    line->begin = pos_;
    line->end = end;
    pos_ = end;
    // Most lines are plain text: told by their first byte that is no CR,
    // and short enough to be one piece even with their CRs.
    size_t first = line->begin;
    while (first < end && in_[first] == '\r') ++first;
    line->plain = (first == end || in_[first] != kPrefix) &&
                  end - line->begin <= PIECE_MAX;
    line->long_line = false;
    if (line->plain) {
      line->view.clear();
      return true;
    }
    line->view.assign(in_ + line->begin, end - line->begin);
    if (line->view.find('\r') != std::string::npos) {
      std::string v;
      for (char c : line->view)
        if (c != '\r') v += c;
      line->view.swap(v);
    }
    line->long_line = line->view.size() > PIECE_MAX;
    return true;
  }

 private:
  const char* in_;
  size_t stop_;
  size_t pos_ = 0;
};

// The pieces the filter reads of `view`.
std::vector<std::string> PiecesOf(const std::string& view) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < view.size(); at += PIECE_MAX)
    pieces.push_back(view.substr(at, PIECE_MAX));
  return pieces;
}

// Follows the nesting as a dropped region counts it and tells the lines that
// quirks make the filter read differently from build to build.
class Nesting {
 public:
  int depth = 0;
  bool quirk = false;  ///< a quirk since the last reset

  /// One piece the filter reads; `long_line`: of a line read as several.
  void Piece(const char* s, bool long_line) {
    if (keeps_block(s, long_line, depth)) quirk = true;
    const cond_directive d = cond_read_keyword(s, kPrefix);
    if (d.keyword == COND_KW_IF) ++depth;
    if (d.keyword == COND_KW_ENDIF && depth > 0) --depth;
  }

  void Line(const reduce::Line& line) {
    if (line.plain) return;
    if (!line.long_line) {
      Piece(line.view.c_str(), false);
      return;
    }
    for (const std::string& piece : PiecesOf(line.view)) Piece(piece.c_str(), true);
  }
};

// The line end of the raw line [begin, end) of `in`.
// The line end of raw line bytes, `n` of them, whose last two are
// `before_last` and `last` (only those there are count): CR LF, LF or none.
const char* LineEnd(size_t n, char before_last, char last) {
  if (n >= 2 && before_last == '\r' && last == '\n') return "\r\n";
  if (n >= 1 && last == '\n') return "\n";
  return "";
}

std::string EndingOf(const char* in, const Line& line) {
  const size_t n = line.end - line.begin;
  return LineEnd(n, n >= 2 ? in[line.end - 2] : '\0', n >= 1 ? in[line.end - 1] : '\0');
}

// `view` with its LF replaced by the raw line's own line end.
std::string WithEnding(std::string view, const std::string& ending) {
  if (!view.empty() && view.back() == '\n') view.pop_back();
  return view + ending;
}

// A region of the reduced text: copied, or gone (only the directives the
// filter does not know, written in every region, stay).
enum Mode { kKeep, kGone };

// One open block of the original.
struct Frame {
  bool gone;       ///< the block stands in a gone region
  bool seen_true;  ///< a branch that every build chooses has come
  int kept;        ///< branches written so far
  Mode mode;       ///< the mode of the branch now read
};

// What becomes of one line of a block that is reduced.
struct Step {
  enum Kind { kCopy, kDrop, kPut } kind;  ///< as it stands, gone, or `text`
  std::string text;
};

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

}  // namespace

bool keeps_block(const char* piece, bool long_line, int depth) {
  // A long line's piece that begins with the prefix is read as a directive
  // of its own.
  if (long_line && piece[0] == kPrefix) return true;
  const cond_directive d = cond_read_keyword(piece, kPrefix);
  switch (d.keyword) {
    case COND_KW_IF:
      return cond_read_condition(d.after).word == COND_WORD_UNKNOWN ||
             depth >= COND_MAX_DEPTH;
    case COND_KW_ELIF:
      return depth > 0 && cond_read_condition(d.after).word == COND_WORD_UNKNOWN;
    case COND_KW_EL_OTHER:
      return depth > 0;
    default:
      return false;
  }
}

Truth decide_condition(const char* after, const Assumptions& a) {
  unsigned char saved[COND_MAX_NAMES][COND_ENTRY_SIZE];
  memcpy(saved, cond_names, sizeof saved);
  cond_names_clear();
  for (const std::string& n : a.defined) cond_define(n.c_str());
  const Truth t = ConditionTruth(after, a);
  memcpy(cond_names, saved, sizeof saved);
  return t;
}

const char* truth_name(Truth t) {
  switch (t) {
    case kTrue: return "true";
    case kFalse: return "false";
    default: return "open";
  }
}

const char* check_assumptions(const Assumptions& a, std::string* what) {
  if (a.defined.size() > static_cast<size_t>(COND_MAX_NAMES)) {
    *what = a.defined[COND_MAX_NAMES];
    return "more names given than the ten qondel keeps";
  }
  for (const auto* names : {&a.defined, &a.undefined}) {
    for (const std::string& n : *names) {
      *what = n;
      if (n.empty()) return "an empty name is never given";
      for (char c : n)
        if (OutsideNames(c)) return "holds a blank, and a name qondel is given is one word";
      if (n.size() > static_cast<size_t>(COND_NAME_LEN))
        return "longer than the 14 bytes qondel compares";
    }
  }
  for (const std::string& n : a.defined) {
    if (Contains(a.undefined, n)) {
      *what = n;
      return "given and not given";
    }
  }
  for (const auto& s : a.set) {
    *what = s.first;
    if (s.first.empty() || s.first.find('=') != std::string::npos)
      return "not a variable name";
    if (Contains(a.unset, s.first)) return "set and unset";
    for (const auto& t : a.set)
      if (&t != &s && t.first == s.first && t.second != s.second)
        return "set to two values";
  }
  for (const std::string& n : a.unset) {
    *what = n;
    if (n.empty() || n.find('=') != std::string::npos)
      return "not a variable name";
  }
  what->clear();
  return nullptr;
}

void reduce_text(const char* input, size_t size, const Assumptions& a,
                 std::string* output, std::vector<Listed>* listing) {
  cond_names_clear();
  for (const std::string& n : a.defined) cond_define(n.c_str());

  Lines lines(input, size);
  Line line;

  // Pass 1: which lines belong to a top-level block that holds a quirk.
  std::vector<char> frozen;
  {
    Nesting nesting;
    size_t group = 0;
    size_t count = 0;
    while (lines.Next(&line)) {
      if (nesting.depth == 0) {
        group = count;
        nesting.quirk = false;
      }
      nesting.Line(line);
      ++count;
      frozen.push_back(0);
      if (nesting.quirk && (nesting.depth == 0)) {
        for (size_t i = group; i < count; ++i) frozen[i] = 1;
      }
    }
    if (nesting.quirk)
      for (size_t i = group; i < count; ++i) frozen[i] = 1;
  }

  // Pass 2: the reduced text, each line through ReduceLine.
  output->clear();
  output->reserve(size);
  // Bytes copied as they stand gather into one run of the input, appended
  // when something else is written or the run breaks: most lines are plain
  // text copied between two directives.
  size_t run_begin = 0;
  size_t run_end = 0;
  const auto flush = [&] {
    output->append(input + run_begin, run_end - run_begin);
    run_begin = run_end;
  };
  const auto copy = [&](size_t begin, size_t end) {
    if (begin != run_end) {
      flush();
      run_begin = begin;
    }
    run_end = end;
  };
  const auto put = [&](const std::string& text) {
    flush();
    output->append(text);
  };
  std::vector<Frame> stack;
  lines.Rewind();
  for (size_t number = 0; lines.Next(&line); ++number) {
    const cond_directive d =
        line.long_line || line.plain
            ? cond_read_keyword("", kPrefix)
            : cond_read_keyword(line.view.c_str(), kPrefix);
    const bool tests = d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF;
    if (frozen[number]) {
      copy(line.begin, line.end);
      if (tests && listing != nullptr)
        listing->push_back(Listed{number + 1, WithEnding(line.view, ""),
                                  ConditionTruth(d.after, a), true});
      continue;
    }
    Truth truth = kOpen;
    if (tests) {
      truth = ConditionTruth(d.after, a);
      if (listing != nullptr)
        listing->push_back(
            Listed{number + 1, WithEnding(line.view, ""), truth, false});
    }
    // Only a directive's rewrite needs the raw line's end.
    const bool directive = d.keyword != COND_KW_TEXT;
    const Step step =
        ReduceLine(d, truth, line.view.c_str(), line.view.size(),
                   directive ? EndingOf(input, line) : std::string(), a, &stack);
    if (step.kind == Step::kCopy)
      copy(line.begin, line.end);
    else if (step.kind == Step::kPut)
      put(step.text);
  }
  copy(lines.stop(), size);
  flush();
}

// ---------------------------------------------------------------------------
// The reduction in one pass.
//
// Every build has no block open between two top-level blocks, so each
// top-level block is reduced on its own.  While one is read, its raw bytes
// and its reduction are both held back (with its listing), as is the line
// being read, each in memory up to the hold and past it in a temporary
// file; when a quirk shows up in it (or a temporary file fails), what is
// held of it is written as it stands and the rest of it streams through
// untouched; when it ends without a quirk, its reduction is written.  Lines
// outside every block are found a run at a time by the readers' scan and
// written as they stand.

// Hands every byte `held` holds to `to(bytes, size)`, in order, a block at
// a time.  False when they cannot be read back (reason in held->error()).
template <class F>
bool Each(plat_spool* held, F to) {
  if (held->rewind() != 0) return false;
  const char* p = nullptr;
  long got;
  while ((got = held->next(&p)) > 0) to(p, static_cast<size_t>(got));
  return got == 0;
}

// A listing entry as it is held: its fixed fields, then its text.
struct HeldListed {
  size_t line;
  size_t text_size;
  int truth;
  int kept;
};

struct Stream::State {
  State(const Assumptions& assumed, Observer* o, size_t max)
      : a(assumed), observer(o), raw(max), line(max), reduced(max), listed(max) {}

  const Assumptions& a;
  Observer* observer;
  bool changed = false;
  bool tail = false;  // past a Ctrl-Z: everything passes as it stands
  size_t number = 0;  // lines ended so far
  std::string error;  // why a temporary file failed, the first time
  bool broke = false;  // one failed in the block being held

  // The line being read, when it is not taken in a run.
  bool in_line = false;
  size_t raw_len = 0;   // its raw bytes so far
  char last[2] = {0, 0};  // its last two raw bytes
  size_t view_len = 0;  // bytes the filter reads of it so far (no CR)
  char view[PIECE_MAX + 1];   // its first piece, with room for a NUL
  size_t piece_len = 0;
  char piece[PIECE_MAX + 1];  // the piece of a long line being read

  // The top-level block being read: none, held back, or kept as it stands
  // and streaming through.
  enum Group { kNone, kHeld, kKept } group = kNone;
  Nesting nesting;
  plat_spool raw;      // its bytes as they stand
  plat_spool line;     // the raw bytes of the line being read
  plat_spool reduced;  // its reduction
  plat_spool listed;   // its listing, as HeldListed records
  bool group_changed = false;
  std::vector<Frame> stack;

  // Appends to what the block holds; a temporary file that fails is told
  // once, and the block is then kept as it stands.
  void Hold(plat_spool* h, const char* p, size_t n) {
    if (h->write(p, n) != 0) Broke(*h);
  }

  void Broke(const plat_spool& h) {
    if (error.empty()) error = h.error() != nullptr ? h.error() : "unknown error";
    broke = true;
  }

  void HoldListed(const Listed& l) {
    const HeldListed head{l.line, l.text.size(), static_cast<int>(l.truth),
                          l.kept ? 1 : 0};
    Hold(&listed, reinterpret_cast<const char*>(&head), sizeof head);
    Hold(&listed, l.text.data(), l.text.size());
  }

  // Hands the held listing on, every entry marked kept when `kept`.
  void ListHeld(bool kept) {
    std::string pending;
    const auto take = [&](const char* p, size_t n) {
      pending.append(p, n);
      size_t at = 0;
      for (;;) {
        HeldListed head;
        if (pending.size() - at < sizeof head) break;
        memcpy(&head, pending.data() + at, sizeof head);
        if (pending.size() - at - sizeof head < head.text_size) break;
        Listed l{head.line,
                 std::string(pending, at + sizeof head, head.text_size),
                 static_cast<Truth>(head.truth), kept || head.kept != 0};
        observer->List(l);
        at += sizeof head + head.text_size;
      }
      pending.erase(0, at);
    };
    if (!Each(&listed, take)) Broke(listed);
  }

  void Raw(const char* p, size_t n) {
    if (group == kHeld) {
      Hold(&raw, p, n);
      KeepIfBroke();
    } else {
      observer->Write(p, n);
    }
  }

  // The block from here on is kept as it stands: what is held of it goes
  // out as it stands.
  void Keep() {
    if (!Each(&raw, [&](const char* p, size_t n) { observer->Write(p, n); }))
      Broke(raw);
    ListHeld(true);
    raw.clear();
    reduced.clear();
    listed.clear();
    stack.clear();
    group = kKept;
  }

  // When a temporary file failed, the block is kept as it stands.
  void KeepIfBroke() {
    if (broke && group == kHeld) Keep();
  }

  // The block ends (or the input does): its reduction goes out.
  void EndGroup() {
    KeepIfBroke();
    if (group == kHeld) {
      if (!Each(&reduced,
                [&](const char* p, size_t n) { observer->Write(p, n); }))
        Broke(reduced);
      ListHeld(false);
      changed = changed || group_changed;
    }
    raw.clear();
    line.clear();
    reduced.clear();
    listed.clear();
    stack.clear();
    group_changed = false;
    broke = false;
    group = kNone;
  }

  // A run of plain lines, as scan_run finds them.
  void Run(const char* p, size_t n, bool count) {
    if (count) {
      for (const char* q = p; (q = static_cast<const char*>(
                                   memchr(q, '\n', static_cast<size_t>(p + n - q)))) != nullptr;
           ++q)
        ++number;
    }
    const bool keep = stack.empty() || stack.back().mode == kKeep;
    Raw(p, n);
    if (group == kHeld) {
      if (keep)
        Hold(&reduced, p, n);
      else
        group_changed = true;
    }
  }

  void StartLine() {
    if (group == kNone) {
      group = kHeld;
      nesting.quirk = false;
    }
    in_line = true;
    line.clear();
    raw_len = 0;
    view_len = 0;
    piece_len = 0;
  }

  // One piece of a long line, as the filter reads it on its own.
  void LongPiece(char* p, size_t n) {
    p[n] = '\0';
    nesting.Piece(p, true);
  }

  // Raw bytes of the line: no Ctrl-Z, and an LF only as the last.
  void LineBytes(const char* p, size_t n) {
    Raw(p, n);
    if (group == kHeld) Hold(&line, p, n);
    if (n >= 2) {
      last[0] = p[n - 2];
      last[1] = p[n - 1];
    } else if (n == 1) {
      last[0] = last[1];
      last[1] = p[0];
    }
    raw_len += n;
    for (size_t i = 0; i < n; ++i) {
      const char c = p[i];
      if (c == '\r') continue;
      if (view_len < PIECE_MAX) {
        view[view_len] = c;
      } else {
        if (view_len == PIECE_MAX) LongPiece(view, PIECE_MAX);
        if (piece_len == PIECE_MAX) {
          LongPiece(piece, PIECE_MAX);
          piece_len = 0;
        }
        piece[piece_len++] = c;
      }
      ++view_len;
    }
    if (nesting.quirk && group == kHeld) Keep();
  }

  void EndLine(bool list) {
    in_line = false;
    ++number;
    const bool long_line = view_len > PIECE_MAX;
    cond_directive d = cond_read_keyword("", kPrefix);
    if (long_line) {
      LongPiece(piece, piece_len);
    } else {
      view[view_len] = '\0';
      nesting.Piece(view, false);
      d = cond_read_keyword(view, kPrefix);
    }
    if (nesting.quirk && group == kHeld) Keep();
    const bool tests = d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF;
    if (tests && list) {
      size_t shown = view_len;
      if (shown > 0 && view[shown - 1] == '\n') --shown;
      Listed l{number, std::string(view, shown), ConditionTruth(d.after, a),
               group == kKept};
      if (group == kHeld)
        HoldListed(l);
      else
        observer->List(l);
    }
    if (group == kHeld) Reduce(d);
    KeepIfBroke();
    if (nesting.depth == 0) EndGroup();
  }

  // The line just read, reduced into `reduced` as reduce_text's second pass
  // does.  Its raw bytes are held in `line`.
  void Reduce(const cond_directive& d) {
    const auto copy = [&] {
      if (!Each(&line, [&](const char* p, size_t n) { Hold(&reduced, p, n); }))
        Broke(line);
    };
    const auto put = [&](const std::string& text) {
      Hold(&reduced, text.data(), text.size());
      group_changed = true;
    };
    const auto drop = [&] { group_changed = true; };
    Truth truth = kOpen;
    if (d.keyword == COND_KW_IF || d.keyword == COND_KW_ELIF)
      truth = ConditionTruth(d.after, a);
    // Only a directive's rewrite needs the raw line's end.
    const std::string ending =
        d.keyword != COND_KW_TEXT ? LineEnd(raw_len, last[0], last[1]) : "";
    const Step step = ReduceLine(d, truth, view, view_len, ending, a, &stack);
    if (step.kind == Step::kCopy)
      copy();
    else if (step.kind == Step::kPut)
      put(step.text);
    else
      drop();
  }
};

Stream::Stream(const Assumptions& a, Observer* observer, size_t hold_max)
    : s_(new State(a, observer, hold_max)) {
  cond_names_clear();
  for (const std::string& n : a.defined) cond_define(n.c_str());
}

Stream::~Stream() { delete s_; }

bool Stream::changed() const { return s_->changed; }

const char* Stream::error() const {
  return s_->error.empty() ? nullptr : s_->error.c_str();
}

void Stream::Feed(const char* bytes, size_t size) {
  State& s = *s_;
  if (s.tail) {
    s.observer->Write(bytes, size);
    return;
  }
  const char* p = bytes;
  const void* z = memchr(bytes, kCtrlZ, size);
  const char* const end = z != nullptr ? static_cast<const char*>(z) : bytes + size;
  const bool list = s.observer->Lists();
  while (p < end) {
    if (!s.in_line) {
      const size_t n = scan_run(reinterpret_cast<const unsigned char*>(p),
                                static_cast<size_t>(end - p),
                                static_cast<unsigned char>(kPrefix));
      if (n != 0) {
        s.Run(p, n, list);
        p += n;
        continue;
      }
      s.StartLine();
    }
    const void* lf = memchr(p, '\n', static_cast<size_t>(end - p));
    const char* stop = lf != nullptr ? static_cast<const char*>(lf) + 1 : end;
    s.LineBytes(p, static_cast<size_t>(stop - p));
    p = stop;
    if (lf != nullptr) s.EndLine(list);
  }
  if (z != nullptr) {
    Finish();
    s.tail = true;
    s.observer->Write(end, static_cast<size_t>(bytes + size - end));
  }
}

void Stream::Finish() {
  State& s = *s_;
  if (s.tail) return;
  if (s.in_line) s.EndLine(s.observer->Lists());
  s.EndGroup();
}

namespace {

// Gathers what a Stream makes.
class Gather : public Observer {
 public:
  Gather(std::string* output, std::vector<Listed>* listing)
      : output_(output), listing_(listing) {}
  void Write(const char* bytes, size_t size) override {
    output_->append(bytes, size);
  }
  void List(const Listed& listed) override { listing_->push_back(listed); }
  bool Lists() const override { return listing_ != nullptr; }

 private:
  std::string* output_;
  std::vector<Listed>* listing_;
};

}  // namespace

void reduce_stream_text(const char* input, size_t size, const Assumptions& a,
                        std::string* output, std::vector<Listed>* listing,
                        size_t block, size_t hold_max, bool* changed,
                        std::string* error) {
  output->clear();
  Gather gather(output, listing);
  Stream stream(a, &gather, hold_max);
  for (size_t at = 0; at < size; at += block)
    stream.Feed(input + at, block < size - at ? block : size - at);
  stream.Finish();
  if (changed != nullptr) *changed = stream.changed();
  if (error != nullptr)
    *error = stream.error() != nullptr ? stream.error() : "";
}

}  // namespace reduce
