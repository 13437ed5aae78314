// What a set of assumptions about the builds decides: of a condition, of a
// "def" list's words, and whether a line makes a block be kept as it
// stands.  The checker asks it as the reducer does.
#include "reduce/decide.h"

#include <string.h>

#include <set>

#include "cond/cond.h"
#include "cond/reader.h"

namespace reduce {

namespace {

const char kPrefix = COND_TOOL_PREFIX;
const char kComment = COND_TOOL_COMMENT;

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

}  // namespace

// One that holds or fails whatever is assumed ('!iftrue', '!ifdef' with no
// word) is decided only with --constants.
Truth condition_truth(const char* t, const Assumptions& a) {
  const cond_condition c = cond_read_condition(t);
  Truth v = RawTruth(c, &a);
  if (v != kOpen && !a.constants && RawTruth(c, nullptr) != kOpen) v = kOpen;
  if (v != kOpen && c.negated) v = v == kTrue ? kFalse : kTrue;
  return v;
}

namespace {

// The names some allowed build may give that the list at `list` finds.
std::set<std::string> Findable(const char* list, const Assumptions& a) {
  std::set<std::string> found;
  for (const char* p : WordStarts(list)) {
    for (const std::string& name : NamesAt(p))
      if (!Contains(a.undefined, name)) found.insert(name);
  }
  return found;
}

}  // namespace

// Tries each word no build can match: out with the separators after it,
// with those before it, or alone, as long as the names the list finds stay
// as they were.
std::string without_dead_words(const std::string& view, size_t list,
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

void define_names(const Assumptions& a) {
  cond_names_clear();
  for (const std::string& n : a.defined) cond_define(n.c_str());
}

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
  define_names(a);
  const Truth t = condition_truth(after, a);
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

}  // namespace reduce
