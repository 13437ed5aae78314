#include "check/across.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "check/fix.h"
#include "check/near.h"
#include "cond/reader.h"
#include "reduce/decide.h"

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

// True when the first build's list `member` is in the template's order,
// with no place twice, and every other build's holds as many records, each
// at the same place as the first build's record of its index (`place`
// gives a record's place).  Builds read the same lines, so their lists are
// most often aligned this way, and the readings of one place then stand
// at one index.
template <class Record, class Place>
bool aligned(const std::vector<check_seen>& seen,
             std::vector<Record> check_seen::*member, Place place) {
  if (seen.empty()) return false;
  const std::vector<Record>& first = seen[0].*member;
  for (size_t i = 1; i < first.size(); ++i)
    if (!(place(first[i - 1]) < place(first[i]))) return false;
  for (size_t b = 1; b < seen.size(); ++b) {
    const std::vector<Record>& mine = seen[b].*member;
    if (mine.size() != first.size()) return false;
    for (size_t i = 0; i < mine.size(); ++i)
      if (place(mine[i]) != place(first[i])) return false;
  }
  return true;
}

}  // namespace

// Each "$" condition read in the part: every build that read it did so in
// this part, as the builds read each line together.
void check_across_judge::no_match(const std::vector<check_seen>& seen) {
  // Judges `all`: every build's reading of one place, in build order.
  std::vector<const check_env_seen*>& all = at_place_;
  const auto judge_place = [&](size_t first_build) {
    const unsigned long line = all[0]->line, column = all[0]->column;
    bool matched = false, explained = false;
    const check_miss_seen* first = nullptr;  // the first pattern near a value
    for (const check_env_seen* e : all) {
      matched = matched || e->matched || !e->patterns;
      explained = explained || e->explained;
      if (!e->set) continue;
      for (const check_miss_seen& m : e->misses) {
        if (first == nullptr || m.pattern < first->pattern) first = &m;
      }
    }
    if (matched || explained || first == nullptr) return;
    std::vector<std::string> values;  // each value once, in build order
    for (const check_env_seen* e : all) {
      if (e->set && std::find(values.begin(), values.end(), e->value) == values.end())
        values.push_back(e->value);
    }
    // One rewrite for every build whose value the pattern nearly matches:
    // each must mend it the same way.  A build whose value it is nowhere
    // near was not meant to match it.
    bool one_fix = first->fix.line != 0;
    for (const check_env_seen* e : all) {
      if (!e->set || !one_fix) continue;
      const check_miss_seen* mine = nullptr;
      for (const check_miss_seen& m : e->misses) {
        if (m.pattern == first->pattern) mine = &m;
      }
      one_fix = mine == nullptr ||
                (mine->fix.line != 0 &&
                 check_fix_applied(mine->fix) == check_fix_applied(first->fix));
    }
    check_finding f = check_found(CHECK_NO_MATCH, line, first->column,
                                  first->text.size());
    f.args = {bytes(all[0]->name),
              bytes(first->text),
              check_arg::words(values),
              count(main_reason(first->why)),
              count((first->why & CHECK_MISS_CASE) && main_reason(first->why) != 0),
              count(values.size() > 1),
              bytes(std::string(1, comment_))};
    if (one_fix) f.fix = first->fix;
    no_match_.push_back(keyed{first_build, line, column, std::move(f)});
  };
  if (aligned(seen, &check_seen::env,
              [](const check_env_seen& e) { return place_key(e.line, e.column); })) {
    // Each build read the same conditions, each in the template's order.
    for (size_t i = 0; i < seen[0].env.size(); ++i) {
      all.clear();
      for (const check_seen& s : seen) all.push_back(&s.env[i]);
      judge_place(0);
    }
    return;
  }
  // Every build's readings, by place and, at one place, in build order.
  std::vector<env_reading>& readings = env_readings_;
  readings.clear();
  for (size_t b = 0; b < seen.size(); ++b) {
    for (size_t i = 0; i < seen[b].env.size(); ++i) {
      const check_env_seen& e = seen[b].env[i];
      readings.push_back(env_reading{e.line, e.column, b, i, &e});
    }
  }
  std::sort(readings.begin(), readings.end());
  for (size_t from = 0, to; from < readings.size(); from = to) {
    all.clear();
    for (to = from; to < readings.size() && readings[to].line == readings[from].line &&
                    readings[to].column == readings[from].column;
         ++to)
      all.push_back(readings[to].e);
    judge_place(readings[from].build);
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
std::string check_across_judge::reduce_options(const std::string& after) {
  // A template tests the same conditions again and again: each is worked
  // out once while the memo has room.
  const auto known = options_of_.find(after);
  if (known != options_of_.end()) return known->second;
  if (options_of_.size() == kOptionsMemo) options_of_.clear();
  std::string options = work_out_options(after);
  options_of_.emplace(after, options);
  return options;
}

std::string check_across_judge::work_out_options(const std::string& after) const {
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
  // Every build's branches, by line and, on one line, in build order.
  std::vector<branch_sum>& by_line = branches_;  // in line order
  by_line.clear();
  const auto add = [&](const check_seen& s, const check_branch_seen& b) {
    if (by_line.empty() || by_line.back().line != b.line) {
      by_line.emplace_back();
      by_line.back().line = b.line;
      by_line.back().first = &b;
    }
    branch_sum& mine = by_line.back();
    if (b.lines > mine.lines) mine.lines = b.lines;
    mine.written = mine.written || b.written != 0;
    mine.constant = mine.constant || b.constant;
    if (b.parent >= 0)
      mine.parent_line = static_cast<long>(s.branches[static_cast<size_t>(b.parent)].line);
  };
  if (aligned(seen, &check_seen::branches,
              [](const check_branch_seen& b) { return b.line; })) {
    // Each build saw the same branches, each in the template's order.
    for (size_t i = 0; i < seen[0].branches.size(); ++i) {
      for (const check_seen& s : seen) add(s, s.branches[i]);
    }
  } else {
    std::vector<branch_reading>& readings = branch_readings_;
    readings.clear();
    for (size_t b = 0; b < seen.size(); ++b) {
      for (size_t i = 0; i < seen[b].branches.size(); ++i)
        readings.push_back(branch_reading{seen[b].branches[i].line, b, i});
    }
    std::sort(readings.begin(), readings.end());
    for (const branch_reading& r : readings)
      add(seen[r.build], seen[r.build].branches[r.index]);
  }
  const auto at_line = [&](unsigned long line) -> const branch_sum* {
    const auto it = std::lower_bound(
        by_line.begin(), by_line.end(), line,
        [](const branch_sum& x, unsigned long l) { return x.line < l; });
    return it != by_line.end() && it->line == line ? &*it : nullptr;
  };
  for (const branch_sum& b : by_line) {
    if (b.written || b.lines == 0 || b.constant) continue;
    // Told once, for the outermost branch that no build writes.
    if (b.parent_line >= 0) {
      const branch_sum* parent = at_line(static_cast<unsigned long>(b.parent_line));
      if (parent != nullptr && !parent->written && parent->lines != 0) continue;
    }
    // The qondel-reduce line that removes the branch, when its own
    // condition is what no build meets (left out at the end when some line
    // makes qondel-reduce keep a block as it stands).
    unwritten u{b.line, b.lines, std::string()};
    if (b.first->tests) u.options = reduce_options(b.first->condition);
    no_build_writes_.push_back(std::move(u));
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

size_t check_across_judge::start() {
  // In the order of one judgement of the whole: by the first build that
  // read the place, then by place.
  const auto by_place = [](const keyed& a, const keyed& b) {
    return std::make_pair(a.build, std::make_pair(a.line, a.column)) <
           std::make_pair(b.build, std::make_pair(b.line, b.column));
  };
  std::stable_sort(no_match_.begin(), no_match_.end(), by_place);
  unset_ = unset_variable();
  std::stable_sort(unset_.begin(), unset_.end(), by_place);
  // Parts are judged in the template's order, so these come in line order
  // but for a caller that hands in one record out of order: then sorted.
  const auto by_line = [](const unwritten& a, const unwritten& b) {
    return a.line < b.line;
  };
  if (!std::is_sorted(no_build_writes_.begin(), no_build_writes_.end(), by_line))
    std::stable_sort(no_build_writes_.begin(), no_build_writes_.end(), by_line);
  handed_ = 0;
  return no_match_.size() + unset_.size() + no_build_writes_.size();
}

bool check_across_judge::next(check_finding* f) {
  size_t i = handed_++;
  if (i < no_match_.size()) {
    *f = std::move(no_match_[i].f);
    return true;
  }
  i -= no_match_.size();
  if (i < unset_.size()) {
    *f = std::move(unset_[i].f);
    return true;
  }
  i -= unset_.size();
  if (i < no_build_writes_.size()) {
    // Made only now: there may be one for every branch of the template.
    const unwritten& u = no_build_writes_[i];
    *f = check_found(CHECK_NO_BUILD_WRITES, u.line, 1, 0);
    const bool reduce_line = !u.options.empty() && !kept_whole_;
    f->args.reserve(reduce_line ? 5 : 4);
    f->args.push_back(bytes(""));
    f->args.push_back(count(u.lines));
    f->args.push_back(count(builds_.size()));
    f->args.push_back(count(u.lines != 1));
    if (reduce_line) {
      f->args.push_back(bytes(u.options));
      f->notes.push_back(check_note{u.line, 1});
    }
    return true;
  }
  no_match_ = std::vector<keyed>();
  unset_ = std::vector<keyed>();
  no_build_writes_ = std::vector<unwritten>();
  handed_ = 0;
  return false;
}

std::vector<check_finding> check_across_judge::findings() {
  std::vector<check_finding> out;
  out.reserve(start());
  check_finding f;
  while (next(&f)) out.push_back(std::move(f));
  return out;
}

void check_across_judge::leave_out(const std::set<unsigned long>& lines_told) {
  std::set<unsigned long> own;  // lines of check_across's other findings
  for (const keyed& k : no_match_) own.insert(k.line);
  for (const keyed& k : unset_variable()) own.insert(k.line);
  no_build_writes_.erase(
      std::remove_if(no_build_writes_.begin(), no_build_writes_.end(),
                     [&](const unwritten& u) {
                       return lines_told.count(u.line) != 0 || own.count(u.line) != 0;
                     }),
      no_build_writes_.end());
}

std::vector<check_finding> check_across_judge::told(
    const std::set<unsigned long>& lines_told) {
  leave_out(lines_told);
  return findings();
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
