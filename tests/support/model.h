// A second statement of the filter's rules, written from the rules and not
// from the module, for the fuzz targets and the hostile-input tests to hold
// the real module against.  It keeps what the module counts as a stack of
// open blocks, says the "el" outcomes as a table, and favours being easy to
// check by eye over speed: strings, indexes and one rule per line.
#ifndef QONDEL_TESTS_SUPPORT_MODEL_H_
#define QONDEL_TESTS_SUPPORT_MODEL_H_

#include <stddef.h>

#include <string>
#include <vector>

namespace model {

// The deepest nesting the real filter's 16-bit counters hold; one more
// "if" is written unchanged.
const size_t kMaxDepth = 32767;
const size_t kMaxNames = 10;   // entries of the name table
const size_t kNameLen = 14;    // bytes kept of a name
const size_t kWordSize = 32;   // buffer of one "$" word, NUL included

inline int Signed(char c) { return static_cast<signed char>(c); }
inline int Unsigned(char c) { return static_cast<unsigned char>(c); }

// Byte `i` of a C string held in `s` (which has no NUL of its own inside
// the part looked at): past the end reads as NUL.
inline char At(const std::string& s, size_t i) {
  return i < s.size() ? s[i] : '\0';
}

inline bool Begins(const std::string& s, const std::string& w) {
  return s.compare(0, w.size(), w) == 0;
}

// ---- wildcard matching -------------------------------------------------

// The matcher's rules, with the two ways into a pattern kept apart: a
// fresh start (an empty pattern or a lone '*' matches anything) and the
// middle of the loop (where a used-up pattern needs a used-up text).
// Memoised, so any size is cheap.
class Wild {
 public:
  Wild(const std::string& p, const std::string& t)
      : p_(p), t_(t), memo_((p.size() + 1) * (t.size() + 1), -1) {}

  bool Match() { return Start(0, 0); }

 private:
  bool LoneStar(size_t i) const { return i + 1 == p_.size() && p_[i] == '*'; }

  bool Start(size_t i, size_t j) {
    if (i == p_.size() || LoneStar(i)) return true;
    return Loop(i, j);
  }

  bool Loop(size_t i, size_t j) {
    int& m = memo_[i * (t_.size() + 1) + j];
    if (m >= 0) return m != 0;
    m = Step(i, j) ? 1 : 0;
    return m != 0;
  }

  bool Step(size_t i, size_t j) {
    if (i == p_.size() || j == t_.size()) {
      if (j < t_.size()) return false;
      return i == p_.size() || LoneStar(i);
    }
    const char c = p_[i];
    if (c == '*') {
      if (i + 1 == p_.size()) return true;
      for (size_t k = j; k < t_.size(); ++k) {
        if (Start(i + 1, k)) return true;
      }
      return false;
    }
    if (c == '?') return Loop(i + 1, j + 1);
    if (c == '\\' && i + 1 < p_.size()) {
      return p_[i + 1] == t_[j] && Loop(i + 2, j + 1);
    }
    return c == t_[j] && Loop(i + 1, j + 1);
  }

  const std::string& p_;
  const std::string& t_;
  std::vector<int> memo_;
};

inline bool WildMatch(const std::string& pattern, const std::string& text) {
  return Wild(pattern, text).Match();
}

// ---- words -------------------------------------------------------------

// One word of a "$" condition: copied while the byte is above 0x20
// (unsigned) and fits; then spaces and tabs are skipped.  Returns false
// when the word does not fit.
inline bool ReadWord(const std::string& s, size_t* pos, size_t size,
                     std::string* word) {
  word->clear();
  size_t i = *pos;
  while (Unsigned(At(s, i)) > 0x20) {
    if (word->size() + 1 >= size) return false;
    word->push_back(s[i]);
    ++i;
  }
  while (At(s, i) == ' ' || At(s, i) == '\t') ++i;
  *pos = i;
  return true;
}

// Where the words of a "def" list start.  Signed bytes: every byte up to
// 0x20 but NUL and LF separates words, first of all (so a comment
// character that is also a separator is skipped as one); then NUL, LF and
// the comment character end the list; any other byte starts a word, which
// runs while the bytes are above 0x20 and not the comment character.
inline std::vector<size_t> DefWordStarts(const std::string& text,
                                         char comment) {
  std::vector<size_t> starts;
  size_t i = 0;
  for (;;) {
    const char c = At(text, i);
    if (c != '\0' && c != '\n' && Signed(c) <= 0x20) {  // a separator
      ++i;
      continue;
    }
    if (c == '\0' || c == '\n' || c == comment) return starts;
    starts.push_back(i);
    while (Signed(At(text, i)) > 0x20 && At(text, i) != comment) ++i;
  }
}

// Does a word of a "def" list end at byte `i`?
inline bool DefWordEndsAt(const std::string& text, size_t i, char comment) {
  return Signed(At(text, i)) <= 0x20 || At(text, i) == comment;
}

// ---- the filter --------------------------------------------------------

struct Config {
  char prefix = '!';
  char comment = '#';
  unsigned char keep = 3;
};

// The real filter's three counters, for comparing with it.
struct Counters {
  int depth = 0;
  int active = 0;
  int chosen = 0;
};

// What an "el" keyword does.
enum class ElOutcome {
  kEndBranch,      // the live branch ends; consumed
  kSelect,         // this branch is selected; consumed
  kSelectIfHolds,  // this branch is selected when its condition holds; consumed
  kNothing,        // nothing changes; consumed
  kWrite,          // the line is written unchanged, nothing changes
};

// The state an "el" keyword meets, by the innermost open block.
enum ElState {
  kInLiveBranch,    // the block's selected branch, in a live region
  kNoneSelected,    // a live region around it, no branch selected yet
  kOtherBlock,      // a branch was selected already, or a dropped region
  kNoBlock,         // no block is open
  kElStates
};

// What follows "el".
enum ElKind {
  kElse,              // "se": else, elseif, elsewhere
  kElifRecognised,    // "if" and a condition word that is known
  kElifUnrecognised,  // "if" and any other word
  kElOther,           // anything else
  kElKinds
};

const ElOutcome kElTable[kElKinds][kElStates] = {
    //                  in live branch          none selected yet
    //                  other block             no block
    /* else */         {ElOutcome::kEndBranch, ElOutcome::kSelect,
                        ElOutcome::kNothing, ElOutcome::kWrite},
    /* elif known */   {ElOutcome::kEndBranch, ElOutcome::kSelectIfHolds,
                        ElOutcome::kNothing, ElOutcome::kWrite},
    /* elif unknown */ {ElOutcome::kEndBranch, ElOutcome::kWrite,
                        ElOutcome::kNothing, ElOutcome::kWrite},
    /* el-other */     {ElOutcome::kEndBranch, ElOutcome::kWrite,
                        ElOutcome::kNothing, ElOutcome::kWrite},
};

// One open block.
struct Block {
  bool outer_live;   // the region around it is live (its conditions are read)
  bool selected;     // one of its branches has been selected
  bool in_selected;  // the lines now stand in that selected branch
};

// A condition word as it is read: whether the word is known, and whether
// the condition holds.
struct Verdict {
  bool recognised;
  bool holds;
};

class Filter {
 public:
  // `env`: entries "NAME=VALUE" as the process environment holds them.
  Filter(const Config& config, const std::vector<std::string>& args,
         const std::vector<std::string>& env, bool hook)
      : config_(config), env_(env), hook_(hook) {
    for (const std::string& a : args) Define(a);
  }

  // Whether the line (a C string: it ends at its first NUL) is written.
  bool Line(const std::string& raw) {
    const std::string line(raw.c_str());
    const bool live = Live();
    const char first = At(line, 0);

    if (first != config_.prefix) {  // an ordinary line
      if (!live) return false;
      if (first == '\n') return (config_.keep & 1) != 0;
      if (first == config_.comment) return (config_.keep & 2) != 0;
      return true;
    }
    size_t i = 1;
    while (At(line, i) == ' ' || At(line, i) == '\t') ++i;
    // Keywords are lower case; a signed byte below 'a' makes plain text.
    if (Signed(At(line, i)) < 'a') return live;
    const std::string word = line.substr(i);

    if (Begins(word, "endif")) return EndIf();
    if (Begins(word, "el")) return El(word.substr(2));
    if (Begins(word, "if")) return If(word.substr(2));
    return true;  // a keyword the filter does not know
  }

  // The counters the real filter keeps for this stack: the open blocks;
  // how many of them, from the outermost, stand in their selected branch;
  // and that many again plus one when the next block has already had a
  // branch selected.
  Counters counters() const {
    Counters c;
    c.depth = static_cast<int>(stack_.size());
    while (static_cast<size_t>(c.active) < stack_.size() &&
           stack_[static_cast<size_t>(c.active)].in_selected)
      ++c.active;
    c.chosen = c.active;
    if (c.active < c.depth && stack_[static_cast<size_t>(c.active)].selected)
      ++c.chosen;
    return c;
  }

  // The "def" test on the text after "def": a defined name's bytes stand
  // where a word starts, and a word ends right after them.
  bool NamesTest(const std::string& raw) const {
    const std::string text(raw.c_str());
    const char comment = config_.comment;
    for (size_t start : DefWordStarts(text, comment)) {
      for (const std::string& name : names_) {
        if (text.compare(start, name.size(), name) == 0 &&
            DefWordEndsAt(text, start + name.size(), comment))
          return true;
      }
    }
    return false;
  }

  // The "$" test on the text after '$'.
  bool EnvTest(const std::string& raw) const {
    const std::string text(raw.c_str());
    const char comment = config_.comment;
    if (Signed(At(text, 0)) <= 0x20 || At(text, 0) == comment) return false;
    size_t pos = 0;
    std::string name;
    if (!ReadWord(text, &pos, kWordSize, &name)) return false;
    std::string value;
    if (!Lookup(name, &value)) return false;
    if (EndsList(At(text, pos))) return true;
    for (;;) {
      std::string pattern;
      if (!ReadWord(text, &pos, kWordSize, &pattern)) return false;
      if (WildMatch(pattern, value)) return true;
      if (EndsList(At(text, pos))) return false;
    }
  }

  const std::vector<std::string>& names() const { return names_; }

  // What the test hook answers for the text after "exists".
  static int HookAnswer(const char* text) {
    return text[0] == '\0' ? 0 : text[1] - '0';
  }

 private:
  // Live: no block is open, or the innermost one stands in its selected
  // branch inside a live region.
  bool Live() const {
    if (stack_.empty()) return true;
    return stack_.back().outer_live && stack_.back().in_selected;
  }

  bool EndIf() {
    if (stack_.empty()) return true;  // a stray endif
    stack_.pop_back();
    return false;
  }

  bool If(const std::string& condition) {
    if (stack_.size() == kMaxDepth) return true;  // no room for one more
    if (!Live()) {
      // Counted so that its endif matches; its condition is never read.
      stack_.push_back(Block{false, false, false});
      return false;
    }
    const Verdict v = Condition(condition);
    if (!v.recognised) return true;
    stack_.push_back(Block{true, v.holds, v.holds});
    return false;
  }

  bool El(const std::string& rest) {
    ElKind kind = kElOther;
    std::string condition;
    if (Begins(rest, "se")) {
      kind = kElse;
    } else if (Begins(rest, "if")) {
      condition = rest.substr(2);
      kind = Condition(condition).recognised ? kElifRecognised
                                             : kElifUnrecognised;
    }

    ElState state = kOtherBlock;
    if (stack_.empty()) {
      state = kNoBlock;
    } else if (Live()) {
      state = kInLiveBranch;
    } else if (stack_.back().outer_live && !stack_.back().selected) {
      state = kNoneSelected;
    }

    Block* top = stack_.empty() ? nullptr : &stack_.back();
    switch (kElTable[kind][state]) {
      case ElOutcome::kEndBranch:
        top->in_selected = false;
        return false;
      case ElOutcome::kSelect:
        top->selected = top->in_selected = true;
        return false;
      case ElOutcome::kSelectIfHolds:
        if (Condition(condition).holds) top->selected = top->in_selected = true;
        return false;
      case ElOutcome::kNothing:
        return false;
      case ElOutcome::kWrite:
        return true;
    }
    return true;
  }

  bool EndsList(char c) const {
    return c == '\0' || c == '\n' || c == config_.comment;
  }

  void Define(const std::string& raw) {
    const std::string name(raw.c_str());
    if (name.empty() || names_.size() == kMaxNames) return;
    names_.push_back(name.substr(0, kNameLen));
  }

  // The value of the first entry with exactly this name, in `value`.  A name that is
  // empty or holds '=' is never set.
  bool Lookup(const std::string& name, std::string* value) const {
    if (name.empty() || name.find('=') != std::string::npos) return false;
    for (const std::string& e : env_) {
      if (Begins(e, name + "=")) {
        *value = e.substr(name.size() + 1);
        return true;
      }
    }
    return false;
  }

  // The condition right after "if": an optional 'n' negates it; the words
  // are tried in this order, and the first that begins the text decides.
  Verdict Condition(const std::string& text) const {
    std::string t = text;
    const bool negated = At(t, 0) == 'n';
    if (negated) t = t.substr(1);
    int raw;
    if (Begins(t, "def")) {
      raw = NamesTest(t.substr(3)) ? 1 : 0;
    } else if (Begins(t, "false")) {
      raw = 0;
    } else if (Begins(t, "$")) {
      raw = EnvTest(t.substr(1)) ? 1 : 0;
    } else if (hook_ && Begins(t, "exists")) {
      raw = HookAnswer(t.c_str() + 6);
    } else if (Begins(t, "true")) {
      raw = 1;
    } else {
      return Verdict{false, false};
    }
    // Only 1 holds and only 0 fails: any other hook answer fails both ways.
    return Verdict{true, negated ? raw == 0 : raw == 1};
  }

  Config config_;
  std::vector<std::string> env_;
  bool hook_;
  std::vector<std::string> names_;
  std::vector<Block> stack_;
};

}  // namespace model

#endif  // QONDEL_TESTS_SUPPORT_MODEL_H_
