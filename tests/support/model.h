// A second, deliberately plain statement of the filter's rules, for the
// fuzz targets to hold the real module against.  It favours being easy to
// check by eye over speed: strings and indexes, one rule per line.
#ifndef QONDEL_TESTS_SUPPORT_MODEL_H_
#define QONDEL_TESTS_SUPPORT_MODEL_H_

#include <stddef.h>

#include <string>
#include <vector>

namespace model {

// The deepest nesting the real filter's 16-bit counters hold; one more
// "if" is written unchanged.
const int kMaxDepth = 32767;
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
    if (word->size() == size - 1) return false;
    word->push_back(s[i]);
    ++i;
  }
  while (At(s, i) == ' ' || At(s, i) == '\t') ++i;
  *pos = i;
  return true;
}

// ---- the filter --------------------------------------------------------

struct Config {
  char prefix = '!';
  char comment = '#';
  unsigned char keep = 3;
};

struct Counters {
  int depth = 0;
  int active = 0;
  int chosen = 0;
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
    const bool live = c_.active == c_.depth;
    if (At(line, 0) != config_.prefix) {
      if (!live) return false;
      if (At(line, 0) == '\n') return (config_.keep & 1) != 0;
      if (At(line, 0) == config_.comment) return (config_.keep & 2) != 0;
      return true;
    }
    if (config_.prefix == '#' && At(line, 1) == '!') return false;
    size_t i = 1;
    while (At(line, i) == ' ' || At(line, i) == '\t') ++i;
    if (Signed(At(line, i)) < 'a') return live;
    const std::string word = line.substr(i);

    Counters n = c_;
    if (Begins(word, "endif")) {
      if (live) {
        n.active = c_.active - 1;
        n.chosen = c_.active - 1;
      }
      n.depth = c_.depth - 1;
      if (n.depth < n.chosen) n.chosen = n.depth;
    } else if (Begins(word, "el")) {
      const std::string rest = word.substr(2);
      if (c_.active + 1 == c_.depth && c_.chosen != c_.depth) {
        if (Begins(rest, "se")) {
          n.active = n.chosen = c_.depth;
        } else if (Begins(rest, "if")) {
          const int holds = Condition(rest.substr(2));
          if (holds < 0) return true;
          if (holds == 1) n.active = n.chosen = c_.depth;
        } else {
          return true;
        }
      } else if (live) {
        n.active = c_.active - 1;
      }
    } else if (Begins(word, "if")) {
      if (c_.depth == kMaxDepth) return true;
      n.depth = c_.depth + 1;
      if (live) {
        const int holds = Condition(word.substr(2));
        if (holds < 0) return true;
        if (holds == 1) n.active = n.chosen = n.depth;
      }
    } else {
      return true;
    }
    if (n.active < 0) return true;
    c_ = n;
    return false;
  }

  const Counters& counters() const { return c_; }

  // The "def" test on the text after "def".
  bool NamesTest(const std::string& raw) const {
    const std::string text(raw.c_str());
    const char comment = config_.comment;
    for (const std::string& name : names_) {
      size_t i = 0;
      for (;;) {
        while (IsSeparator(At(text, i))) ++i;
        const char c = At(text, i);
        if (c == '\0' || c == '\n' || c == comment) break;
        // The word: bytes from 0x21 to 0x7F other than the comment
        // character.
        size_t end = i;
        while (Signed(At(text, end)) > 0x20 && At(text, end) != comment) ++end;
        if (text.compare(i, end - i, name) == 0) return true;
        i = end;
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
    const std::string* value = Lookup(name);
    if (value == nullptr) return false;
    if (EndsList(At(text, pos))) return true;
    for (;;) {
      std::string pattern;
      if (!ReadWord(text, &pos, kWordSize, &pattern)) return false;
      if (WildMatch(pattern, *value)) return true;
      if (EndsList(At(text, pos))) return false;
    }
  }

  const std::vector<std::string>& names() const { return names_; }

  // What the test hook answers for the text after "exists".
  static int HookAnswer(const char* text) {
    return text[0] == '\0' ? 0 : text[1] - '0';
  }

 private:
  static bool Begins(const std::string& s, const char* w) {
    return s.compare(0, std::string(w).size(), w) == 0;
  }

  static bool IsSeparator(char c) {
    const int v = Signed(c);
    return v < 0 || (v >= 0x01 && v <= 0x20 && v != '\n');
  }

  bool EndsList(char c) const {
    return c == '\0' || c == '\n' || c == config_.comment;
  }

  void Define(const std::string& raw) {
    const std::string name(raw.c_str());
    if (name.empty() || names_.size() == kMaxNames) return;
    names_.push_back(name.substr(0, kNameLen));
  }

  const std::string* Lookup(const std::string& name) const {
    for (const std::string& e : env_) {
      const size_t eq = e.find('=');
      if (eq == std::string::npos) continue;
      if (e.compare(0, eq, name) == 0) {
        values_.push_back(e.substr(eq + 1));
        return &values_.back();
      }
    }
    return nullptr;
  }

  // 1 holds, 0 does not, -1 unrecognised.
  int Condition(const std::string& t0) const {
    std::string t = t0;
    bool negated = false;
    if (At(t, 0) == 'n') {
      negated = true;
      t = t.substr(1);
    }
    int raw;
    if (Begins(t, "def")) {
      raw = NamesTest(t.substr(3));
    } else if (Begins(t, "false")) {
      raw = 0;
    } else if (Begins(t, "$")) {
      raw = EnvTest(t.substr(1));
    } else if (hook_ && Begins(t, "exists")) {
      raw = HookAnswer(t.c_str() + 6);
    } else if (Begins(t, "true")) {
      raw = 1;
    } else {
      return -1;
    }
    return negated ? raw == 0 : raw == 1;
  }

  Config config_;
  std::vector<std::string> env_;
  bool hook_;
  std::vector<std::string> names_;
  mutable std::vector<std::string> values_;
  Counters c_;
};

}  // namespace model

#endif  // QONDEL_TESTS_SUPPORT_MODEL_H_
