#include "check/near.h"

#include <string.h>

#include <vector>

#include "cond/reader.h"

namespace {

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool matches(const std::string& pattern, const std::string& value) {
  return wild_match(pattern.c_str(), value.c_str()) != 0;
}

// `s` without one pair of the same quote around it; `s` when there is none.
std::string unquoted(const std::string& s) {
  if (s.size() >= 2 && (s[0] == '"' || s[0] == '\'') && s.back() == s[0])
    return s.substr(1, s.size() - 2);
  return s;
}

// Does `pattern` hold a '*' or '?' that stands for other bytes?
bool has_wildcard(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      ++i;
    } else if (pattern[i] == '*' || pattern[i] == '?') {
      return true;
    }
  }
  return false;
}

int bits(int why) {
  int n = 0;
  for (; why != 0; why &= why - 1) ++n;
  return n;
}

}  // namespace

size_t check_edit_distance(const std::string& a, const std::string& b,
                           size_t most) {
  const size_t over = most + 1;
  const size_t m = a.size(), n = b.size();
  if ((m > n ? m - n : n - m) > most) return over;
  // Optimal string alignment, three rows.
  std::vector<size_t> before(n + 1), last(n + 1), row(n + 1);
  for (size_t j = 0; j <= n; ++j) last[j] = j;
  for (size_t i = 1; i <= m; ++i) {
    row[0] = i;
    for (size_t j = 1; j <= n; ++j) {
      size_t v = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      if (last[j] + 1 < v) v = last[j] + 1;
      if (row[j - 1] + 1 < v) v = row[j - 1] + 1;
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1] &&
          before[j - 2] + 1 < v)
        v = before[j - 2] + 1;
      row[j] = v;
    }
    before.swap(last);
    last.swap(row);
  }
  return last[n] < over ? last[n] : over;
}

size_t check_near_edits(size_t size) { return size <= 4 ? 1 : 2; }

bool check_near_variable(const std::string& tested, const std::string& set) {
  if (tested == set) return false;
  if (lower(tested) == lower(set)) return true;
  const size_t shorter = tested.size() < set.size() ? tested.size() : set.size();
  const size_t most = check_near_edits(shorter);
  return check_edit_distance(tested, set, most) <= most;
}

bool check_near_def(const std::string& given, const std::string& word) {
  if (given == word || word.empty()) return false;
  const std::string w = lower(word);
  const std::string g = lower(given);
  if (g == w) return true;
  for (const char* option : {"-d", "/d", "/"}) {
    const std::string o = option;
    if (g.size() == o.size() + w.size() && g.compare(0, o.size(), o) == 0 &&
        g.compare(o.size(), std::string::npos, w) == 0)
      return true;
  }
  return false;
}

std::string check_exact_pattern(const std::string& value, char comment) {
  std::string p;
  for (char c : value) {
    if (c == '*' || c == '?' || c == '\\') p += '\\';
    p += c;
  }
  // The filter's own reading decides: the pattern must be one whole word
  // where a word of a "$" list may start, and match the value.
  if (p.empty() || cond_ends_list(p[0], comment)) return "";
  char word[COND_WORD_SIZE];
  if (cond_read_word(p.c_str(), word, sizeof word) == nullptr ||
      strlen(word) != p.size() || !wild_match(word, value.c_str()))
    return "";
  return p;
}

bool check_pattern_near(const std::string& pattern, const std::string& value,
                        char comment, check_near_miss* miss) {
  *miss = check_near_miss();
  if (matches(pattern, value)) return false;
  // Each change that may apply, tried in every combination; the one with
  // the fewest changes wins.
  const size_t hash = pattern.find(comment);
  const bool can[] = {
      true,
      unquoted(pattern) != pattern,
      unquoted(value) != value,
      hash != std::string::npos && hash > 0,
      !value.empty() && (value.back() == ' ' || value.back() == '\t'),
  };
  int best = 0;
  for (int why = 1; why < 32; ++why) {
    bool possible = true;
    for (int b = 0; b < 5; ++b) possible = possible && (!(why & (1 << b)) || can[b]);
    if (!possible || (best != 0 && bits(why) >= bits(best))) continue;
    std::string p = pattern;
    std::string v = value;
    if (why & CHECK_MISS_COMMENT) p = p.substr(0, hash);
    if (why & CHECK_MISS_PATTERN_QUOTES) p = unquoted(p);
    if (why & CHECK_MISS_VALUE_QUOTES) v = unquoted(v);
    if (why & CHECK_MISS_BLANKS) {
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
    }
    if (why & CHECK_MISS_CASE) {
      p = lower(p);
      v = lower(v);
    }
    if (!p.empty() && matches(p, v)) best = why;
  }
  if (best == 0) return false;
  miss->why = best;
  // A rewrite of the pattern alone, where the value is as it should be.
  if (best & (CHECK_MISS_VALUE_QUOTES | CHECK_MISS_BLANKS)) return true;
  std::string p = pattern;
  std::string rest;  // the glued comment, kept as a comment
  if (best & CHECK_MISS_COMMENT) {
    rest = " " + p.substr(hash);
    p = p.substr(0, hash);
  }
  if (best & CHECK_MISS_PATTERN_QUOTES) p = unquoted(p);
  if (best & CHECK_MISS_CASE) {
    // Only a pattern without wildcards is rewritten to the value itself.
    if (has_wildcard(p)) return true;
    p = check_exact_pattern(value, comment);
    if (p.empty()) return true;
  }
  if (matches(p, value)) miss->fixed = p + rest;
  return true;
}
