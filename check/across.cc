#include "check/across.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "check/fix.h"
#include "check/near.h"
#include "cond/reader.h"
#include "reduce/reduce.h"

namespace {

check_arg bytes(const std::string& s) { return check_arg::bytes(s); }
check_arg count(unsigned long n) { return check_arg::count(n); }

// The position of the first bit of `why` that is not case, or case alone.
unsigned long main_reason(int why) {
  for (unsigned long b = 1; b < 5; ++b) {
    if (why & (1 << b)) return b;
  }
  return 0;
}

// A "$" condition, the same line and column in every build.
typedef std::pair<unsigned long, unsigned long> place_key;

}  // namespace

// Each "$" condition read in the part: every build that read it did so in
// this part, as the builds read each line together.
void check_across_judge::no_match(const std::vector<check_seen>& seen) {
  std::map<place_key, std::vector<const check_env_seen*>> by_place;
  std::map<place_key, size_t> first_build;
  std::vector<place_key> order;
  for (size_t b = 0; b < seen.size(); ++b) {
    for (const check_env_seen& e : seen[b].env) {
      std::vector<const check_env_seen*>& all = by_place[{e.line, e.column}];
      if (all.empty()) {
        order.push_back({e.line, e.column});
        first_build[{e.line, e.column}] = b;
      }
      all.push_back(&e);
    }
  }
  for (const place_key& key : order) {
    const std::vector<const check_env_seen*>& all = by_place[key];
    bool matched = false, explained = false;
    std::vector<std::string> values;
    const check_miss_seen* first = nullptr;  // the first pattern near a value
    for (const check_env_seen* e : all) {
      matched = matched || e->matched || !e->patterns;
      explained = explained || e->explained;
      if (!e->set) continue;
      bool known = false;
      for (const std::string& v : values) known = known || v == e->value;
      if (!known) values.push_back(e->value);
      for (const check_miss_seen& m : e->misses) {
        if (first == nullptr || m.pattern < first->pattern) first = &m;
      }
    }
    if (matched || explained || first == nullptr) continue;
    // One rewrite for every build that sets the variable: each must miss
    // by the same pattern, mended the same way.
    bool one_fix = first->fix.line != 0;
    for (const check_env_seen* e : all) {
      if (!e->set || !one_fix) continue;
      const check_miss_seen* mine = nullptr;
      for (const check_miss_seen& m : e->misses) {
        if (m.pattern == first->pattern) mine = &m;
      }
      one_fix = mine != nullptr && mine->fix.line != 0 &&
                check_fix_applied(mine->fix) == check_fix_applied(first->fix);
    }
    check_finding f = check_found(CHECK_NO_MATCH, key.first, first->column,
                                  first->text.size());
    f.args = {bytes(all[0]->name),
              bytes(first->text),
              check_arg::words(values),
              count(main_reason(first->why)),
              count((first->why & CHECK_MISS_CASE) && main_reason(first->why) != 0),
              count(values.size() > 1),
              bytes(std::string(1, comment_))};
    if (one_fix) f.fix = first->fix;
    no_match_.push_back(keyed{first_build[key], key.first, key.second, std::move(f)});
  }
}

// A variable's first reading (that no other finding explains) and whether
// a build that read it sets it, over every part.
void check_across_judge::variables(const std::vector<check_seen>& seen) {
  for (size_t b = 0; b < seen.size(); ++b) {
    for (const check_env_seen& e : seen[b].env) {
      if (e.explained) continue;
      const auto found = vars_.find(e.name);
      if (found == vars_.end()) {
        vars_.emplace(e.name, tested{b, e.line, e.column, e.set});
        continue;
      }
      tested& t = found->second;
      t.set = t.set || e.set;
      if (std::make_pair(b, std::make_pair(e.line, e.column)) <
          std::make_pair(t.build, std::make_pair(t.line, t.column))) {
        t.build = b;
        t.line = e.line;
        t.column = e.column;
      }
    }
  }
}

std::vector<check_across_judge::keyed> check_across_judge::unset_variable() const {
  std::vector<keyed> out;
  if (builds_.size() < 2) return out;
  // The variables the builds set by name.
  std::set<std::string> given;
  for (const check_build& b : builds_) {
    for (const check_setting& s : b.env) {
      if (!s.unset) given.insert(s.name);
    }
  }
  for (const auto& entry : vars_) {
    const std::string& name = entry.first;
    const tested& t = entry.second;
    if (t.set) continue;
    const std::string* near = nullptr;
    for (const std::string& g : given) {
      if (check_near_variable(name, g)) {
        near = &g;
        break;
      }
    }
    if (near == nullptr) continue;
    check_finding f = check_found(CHECK_UNSET_VARIABLE, t.line, t.column, name.size());
    f.args = {bytes(name), bytes(*near), count(builds_.size())};
    out.push_back(keyed{t.build, t.line, t.column, std::move(f)});
  }
  return out;
}

namespace {

// The names qondel is given in a build: its first COND_MAX_NAMES, each cut
// to what qondel compares.
std::set<std::string> names_given(const check_build& b) {
  std::set<std::string> given;
  for (size_t i = 0; i < b.names.size() && i < static_cast<size_t>(COND_MAX_NAMES); ++i)
    given.insert(b.names[i].substr(0, static_cast<size_t>(COND_NAME_LEN)));
  return given;
}

}  // namespace

// What every build given shares, as qondel-reduce's assumptions: names
// given in every build (-D), variables that every build sets to one value
// (-s) or removes (-u).  Made once: it holds for every branch.
check_across_judge::sharing::sharing(const std::vector<check_build>& builds) {
  if (builds.size() < 2) return;
  for (const check_build& b : builds) given.push_back(names_given(b));
  for (const std::string& n : given[0]) {
    bool everywhere = true;
    for (const std::set<std::string>& g : given) everywhere = everywhere && g.count(n) != 0;
    if (everywhere) assumed.defined.push_back(n);
  }
  // Each build's own settings, the last of a name winning.
  std::vector<std::map<std::string, const check_setting*>> env;
  for (const check_build& b : builds) {
    env.emplace_back();
    for (const check_setting& s : b.env) env.back()[s.name] = &s;
  }
  for (const auto& first : env[0]) {
    bool same = true;
    for (const auto& e : env) {
      const auto it = e.find(first.first);
      same = same && it != e.end() && it->second->unset == first.second->unset &&
             (it->second->unset || it->second->value == first.second->value);
    }
    if (!same) continue;
    if (first.second->unset)
      assumed.unset.push_back(first.first);
    else
      assumed.set.emplace_back(first.first, first.second->value);
  }
}

// What every build shares, with what the condition `after` tests for names
// no build gives (-U).
reduce::Assumptions check_across_judge::shared(const std::string& after) const {
  reduce::Assumptions a = sharing_.assumed;
  const std::vector<std::set<std::string>>& given = sharing_.given;
  const cond_condition c = cond_read_condition(after.c_str());
  if (c.word == COND_WORD_DEF) {
    for (const char* p = c.list; (p = cond_def_word(p, comment_)) != nullptr;
         p = cond_def_word_end(p, comment_)) {
      const std::string word(p, static_cast<size_t>(cond_def_word_end(p, comment_) - p));
      bool nowhere = true;
      for (const std::set<std::string>& g : given) nowhere = nowhere && g.count(word) == 0;
      bool listed = false;
      for (const std::string& u : a.undefined) listed = listed || u == word;
      // A word longer than qondel compares names nothing a build types.
      if (nowhere && !listed && word.size() <= static_cast<size_t>(COND_NAME_LEN))
        a.undefined.push_back(word);
    }
  }
  return a;
}

namespace {

// A word as a POSIX shell reads it back.
std::string shell_word(const std::string& w) {
  bool plain = !w.empty();
  for (char c : w) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || strchr("_-+=.,/:@%", c) != nullptr);
  }
  if (plain) return w;
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// The qondel-reduce options, out of what every build shares, under which
// qondel-reduce decides the condition `after` false and so removes its
// branch; empty when there are none.  Each assumption that the decision
// does not need is left out.
std::string check_across_judge::reduce_options(const std::string& after) const {
  reduce::Assumptions a = shared(after);
  std::string why_name;
  if (reduce::check_assumptions(a, &why_name) != nullptr ||
      reduce::decide_condition(after.c_str(), a) != reduce::kFalse)
    return std::string();
  const auto needed = [&](auto* list) {
    for (size_t i = list->size(); i-- > 0;) {
      auto left = *list;
      left.erase(left.begin() + static_cast<long>(i));
      auto kept = *list;
      *list = left;
      if (reduce::decide_condition(after.c_str(), a) != reduce::kFalse) *list = kept;
    }
  };
  needed(&a.defined);
  needed(&a.undefined);
  needed(&a.set);
  needed(&a.unset);
  std::string options;
  const auto add = [&](const char* option, const std::string& value) {
    options += (options.empty() ? "" : " ") + std::string(option) + " " +
               shell_word(value);
  };
  for (const std::string& n : a.defined) add("-D", n);
  for (const std::string& n : a.undefined) add("-U", n);
  for (const auto& s : a.set) add("-s", s.first + "=" + s.second);
  for (const std::string& n : a.unset) add("-u", n);
  return options;
}

// Each branch of the part: every block in it is closed in every build.
void check_across_judge::no_build_writes(const std::vector<check_seen>& seen) {
  const std::vector<check_build>& builds = builds_;
  if (builds.size() < 2) return;
  struct branch {
    unsigned long lines = 0;
    bool written = false;
    bool constant = false;
    long parent_line = -1;  // the line of the branch around it, or -1
    const check_branch_seen* first = nullptr;  // as the first build saw it
  };
  std::map<unsigned long, branch> by_line;
  for (const check_seen& s : seen) {
    for (const check_branch_seen& b : s.branches) {
      branch& mine = by_line[b.line];
      if (mine.first == nullptr) mine.first = &b;
      if (b.lines > mine.lines) mine.lines = b.lines;
      mine.written = mine.written || b.written != 0;
      mine.constant = mine.constant || b.constant;
      if (b.parent >= 0)
        mine.parent_line = static_cast<long>(s.branches[static_cast<size_t>(b.parent)].line);
    }
  }
  for (const auto& entry : by_line) {
    const branch& b = entry.second;
    if (b.written || b.lines == 0 || b.constant) continue;
    // Told once, for the outermost branch that no build writes.
    if (b.parent_line >= 0) {
      const auto parent = by_line.find(static_cast<unsigned long>(b.parent_line));
      if (parent != by_line.end() && !parent->second.written &&
          parent->second.lines != 0)
        continue;
    }
    check_finding f = check_found(CHECK_NO_BUILD_WRITES, entry.first, 1, 0);
    f.args = {bytes(""), count(b.lines), count(builds.size()),
              count(b.lines != 1)};
    // The qondel-reduce line that removes the branch, when its own
    // condition is what no build meets (left out at the end when some line
    // makes qondel-reduce keep a block as it stands).
    bool reduce_line = false;
    if (b.first->tests) {
      const std::string options = reduce_options(b.first->condition);
      if (!options.empty()) {
        f.args.push_back(bytes(options));
        f.notes.push_back(check_note{entry.first, 1});
        reduce_line = true;
      }
    }
    no_build_writes_.push_back(std::make_pair(std::move(f), reduce_line));
  }
}

check_across_judge::check_across_judge(const std::vector<check_build>& builds,
                                       char comment)
    : builds_(builds), comment_(comment), sharing_(builds) {}

void check_across_judge::judge(const std::vector<check_seen>& seen) {
  for (const check_seen& s : seen) kept_whole_ = kept_whole_ || s.kept_whole;
  no_match(seen);
  variables(seen);
  no_build_writes(seen);
}

std::vector<check_finding> check_across_judge::findings() {
  // In the order of one judgement of the whole: by the first build that
  // read the place, then by place.  The findings are moved out, not copied:
  // there may be many.
  const auto by_place = [](const keyed& a, const keyed& b) {
    return std::make_pair(a.build, std::make_pair(a.line, a.column)) <
           std::make_pair(b.build, std::make_pair(b.line, b.column));
  };
  std::stable_sort(no_match_.begin(), no_match_.end(), by_place);
  std::vector<keyed> unset = unset_variable();
  std::stable_sort(unset.begin(), unset.end(), by_place);
  std::stable_sort(no_build_writes_.begin(), no_build_writes_.end(),
                   [](const std::pair<check_finding, bool>& a,
                      const std::pair<check_finding, bool>& b) {
                     return a.first.line < b.first.line;
                   });

  std::vector<check_finding> out;
  out.reserve(no_match_.size() + unset.size() + no_build_writes_.size());
  for (keyed& k : no_match_) out.push_back(std::move(k.f));
  for (keyed& k : unset) out.push_back(std::move(k.f));
  for (std::pair<check_finding, bool>& w : no_build_writes_) {
    out.push_back(std::move(w.first));
    if (kept_whole_ && w.second) {
      out.back().args.pop_back();
      out.back().notes.pop_back();
    }
  }
  no_match_ = std::vector<keyed>();
  no_build_writes_ = std::vector<std::pair<check_finding, bool>>();
  return out;
}

std::vector<check_finding> check_across_judge::told(
    const std::set<unsigned long>& lines_told) {
  std::vector<check_finding> across = findings();
  std::set<unsigned long> told = lines_told;
  for (const check_finding& f : across) {
    if (f.id != CHECK_NO_BUILD_WRITES) told.insert(f.line);
  }
  across.erase(std::remove_if(across.begin(), across.end(),
                              [&](const check_finding& f) {
                                return f.id == CHECK_NO_BUILD_WRITES &&
                                       told.count(f.line) != 0;
                              }),
               across.end());
  return across;
}

std::vector<check_finding> check_across(const std::vector<check_build>& builds,
                                        const std::vector<check_seen>& seen,
                                        char comment) {
  check_across_judge judge(builds, comment);
  judge.judge(seen);
  return judge.findings();
}

std::vector<check_finding> check_across_told(
    const std::vector<check_build>& builds, const std::vector<check_seen>& seen,
    char comment, const std::set<unsigned long>& lines_told) {
  check_across_judge judge(builds, comment);
  judge.judge(seen);
  return judge.told(lines_told);
}
