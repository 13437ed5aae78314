/*
 * Finds the shortest condition text that holds in exactly a chosen set of builds. Condition
 * remembers each answer of Find by its (yes, no) pair. Find gathers candidates: "def" and "ndef"
 * lists of names picked by Cover, and "$VAR" or "n$VAR" tests whose words come from value_pattern.
 * It then sorts them by Cost and returns the first one that Selects confirms through the Judge.
 * Cover first tries the exact search CoverSearch within a step budget and falls back to a greedy
 * pick.
 */
#include "merge/choose.h"

#include <algorithm>

#include "cond/reader.h"

namespace merge {

namespace {

bool Has(uint64_t set, size_t i) { return (set >> i) & 1; }

// Words of a condition and its bytes: what "shortest" weighs, in order.
struct Cost {
  size_t words;
  size_t bytes;
  // Words decide before bytes: Cost{1, 7} is less than Cost{2, 4}.
  bool operator<(const Cost& o) const {
    return words != o.words ? words < o.words : bytes < o.bytes;
  }
};

// Search steps of the exact cover before the greedy one is taken instead:
// a handful of builds never comes near it.
const long kCoverSteps = 200000;

// Depth-first search: `now` holds the names picked on this path, and `best` the smallest full
// cover found so far, valid once `*found` is set.
void CoverSearch(const std::vector<std::pair<std::string, uint64_t>>& names,
                 uint64_t uncovered, std::vector<size_t>* now,
                 std::vector<size_t>* best, bool* found, long* steps) {
  if (uncovered == 0) {
    if (!*found || now->size() < best->size()) *best = *now, *found = true;
    return;
  }
  // A path that needs at least one more name can at best tie `best`, so it is dropped. The budget
  // goes down on every call, and once it is spent the search stops with whatever cover it has
  // found.
  if ((*found && now->size() + 1 >= best->size()) || --*steps < 0) return;
  // Branch on the lowest build not yet covered: some name must cover it.
  const uint64_t low = uncovered & (~uncovered + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    if ((names[i].second & low) == 0) continue;
    now->push_back(i);
    CoverSearch(names, uncovered & ~names[i].second, now, best, found, steps);
    now->pop_back();
  }
}

}  // namespace

std::string value_pattern(const std::string& value) {
  std::vector<std::string> pieces;
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The tool's comment byte is escaped only in first place, where it would end the list. Each
    // escape is one two-byte piece, so cutting below never splits it.
    if (c == '*' || c == '?' || c == '\\' || (i == 0 && c == COND_TOOL_COMMENT)) {
      pieces.push_back(std::string("\\") + c);
    } else if (static_cast<unsigned char>(c) <= 0x20) {
      pieces.push_back("?");
    } else {
      pieces.push_back(std::string(1, c));
    }
  }
  // One word of a condition holds COND_WORD_SIZE - 1 bytes.
  const size_t room = COND_WORD_SIZE - 1;
  std::string p;
  for (const std::string& piece : pieces) p += piece;
  // It fits whole, with no '*'.
  if (p.size() <= room) return p;
  p.clear();
  for (const std::string& piece : pieces) {
    // One byte is kept for the '*'. For "0123456789012345678901234567\*x", the 28 digits and "\\"
    // make 30, and "\*" would pass 31, so the result is those 30 plus '*'.
    if (p.size() + piece.size() + 1 > room) break;
    p += piece;
  }
  return p + "*";
}

std::string Chooser::Condition(uint64_t yes, uint64_t no) {
  const std::pair<uint64_t, uint64_t> key(yes, no);
  auto it = known_.find(key);
  // An empty answer is remembered too, so asking again for a pair with no condition costs nothing.
  if (it != known_.end()) return it->second;
  const std::string found = Find(yes, no);
  known_[key] = found;
  return found;
}

bool Chooser::Selects(const std::string& text, uint64_t yes, uint64_t no) {
  if (text.size() > kMaxText) return false;
  // Only builds in `yes` or `no` are asked about. The Judge gets the text with its LF, as a
  // directive line reads it.
  for (size_t b = 0; b < builds_.size(); ++b) {
    if (!Has(yes | no, b)) continue;
    if (judge_->Holds(b, text + "\n") != Has(yes, b)) return false;
  }
  return true;
}

std::vector<size_t> Chooser::Cover(
    const std::vector<std::pair<std::string, uint64_t>>& names, uint64_t target) {
  std::vector<size_t> now, best;
  bool found = false;
  long steps = kCoverSteps;
  CoverSearch(names, target, &now, &best, &found, &steps);
  if (found) return best;
  // Too many to search: the name that covers most, again and again.
  best.clear();
  uint64_t left = target;
  while (left != 0) {
    size_t pick = names.size();
    int most = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      const int n = __builtin_popcountll(names[i].second & left);
      // The strict `>` keeps the earliest name when two cover equally many.
      if (n > most) most = n, pick = i;
    }
    // No name covers any build still left, so no list covers the target.
    if (pick == names.size()) return {};
    best.push_back(pick);
    left &= ~names[pick].second;
  }
  return best;
}

std::string Chooser::Find(uint64_t yes, uint64_t no) {
  std::vector<std::pair<Cost, std::string>> candidates;
  auto add = [&](const std::string& text, size_t words) {
    candidates.emplace_back(Cost{words, text.size()}, text);
  };
  // Lists of names: "def" covers `yes` with names none of `no` is given,
  // "ndef" covers `no` with names none of `yes` is given.
  for (int negated = 0; negated < 2; ++negated) {
    const uint64_t cover = negated ? no : yes;
    const uint64_t avoid = negated ? yes : no;
    // An empty side gives no list: with `no` == 0, there is no "ndef".
    if (cover == 0) continue;
    std::vector<std::pair<std::string, uint64_t>> names;
    for (size_t b = 0; b < builds_.size(); ++b) {
      if (!Has(cover, b)) continue;
      for (const std::string& n : builds_[b].names) {
        bool seen = false;
        for (const auto& m : names) seen = seen || m.first == n;
        if (seen) continue;
        // A name is refused if any build to avoid has it. What it covers is counted only within
        // `cover`.
        uint64_t holders = 0;
        for (size_t c = 0; c < builds_.size(); ++c) {
          const std::vector<std::string>& cn = builds_[c].names;
          if (std::find(cn.begin(), cn.end(), n) != cn.end()) holders |= uint64_t{1} << c;
        }
        if ((holders & avoid) == 0) names.emplace_back(n, holders & cover);
      }
    }
    // Of names that cover the same builds, the shortest is enough.
    std::vector<std::pair<std::string, uint64_t>> kept;
    for (const auto& n : names) {
      bool better = false;
      for (auto& k : kept) {
        if (k.second == n.second) {
          if (n.first.size() < k.first.size()) k = n;
          better = true;
        }
      }
      // A name is kept as new unless another covers exactly the same builds. On equal length, the
      // first one seen stays.
      if (!better) kept.push_back(n);
    }
    const std::vector<size_t> pick = Cover(kept, cover);
    if (pick.empty()) continue;
    std::string text = negated ? "ndef" : "def";
    for (size_t i : pick) text += " " + kept[i].first;
    add(text, pick.size());
  }
  // A variable's values.
  for (size_t v = 0; v < variables_.size(); ++v) {
    for (int negated = 0; negated < 2; ++negated) {
      const uint64_t set_in = negated ? no : yes;
      const uint64_t other = negated ? yes : no;
      std::vector<std::string> values;
      bool all_set = true, other_set = false;
      for (size_t b = 0; b < builds_.size(); ++b) {
        const std::pair<bool, std::string>& val = builds_[b].values[v];
        if (Has(set_in, b)) {
          if (!val.first) all_set = false;
          else if (std::find(values.begin(), values.end(), val.second) == values.end())
            values.push_back(val.second);
        } else if (Has(other, b) && val.first) {
          // A build on the other side sets the variable, so the bare "$VAR" test, which only asks
          // whether it is set, cannot tell the two sides apart.
          other_set = true;
        }
      }
      if (!all_set || set_in == 0) continue;
      std::string text = std::string(negated ? "n$" : "$") + variables_[v];
      if (!other_set) add(text, 1);
      // The bare text grows into a list of one pattern per distinct value, costing one word more
      // per value.
      for (const std::string& value : values) text += " " + value_pattern(value);
      add(text, 1 + values.size());
    }
  }
  // Stable, so candidates of equal cost keep their order: "def", then "ndef", then the variables
  // in order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::pair<Cost, std::string>& x,
                      const std::pair<Cost, std::string>& y) { return x.first < y.first; });
  // A pattern may match other values too, so only the Judge decides.
  for (const auto& c : candidates)
    if (Selects(c.second, yes, no)) return c.second;
  return "";
}

}  // namespace merge
