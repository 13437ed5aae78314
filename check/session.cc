#include "check/session.h"

#include <assert.h>
#include <string.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>

#include "check/fix.h"
#include "check/lint.h"
#include "check/report.h"
#include "cond/cond.h"
#include "check/messages.h"
#include "platform/platform.h"

namespace {

// Bytes asked of the source at once while the template is read whole.
const size_t kReadBlock = 64 * 1024;

// The template as each build's run reads it: straight from the source when
// there is one build, so that a template of any size is checked in the
// same little memory as qondel filters it; read whole once and replayed
// when there are several.
struct template_input {
  check_source source;
  bool held = false;    // replayed from `text`
  std::string text;
  size_t pos = 0;
  bool failed = false;  // the source failed (after `text`, when held)
  std::string why;
};

long input_read(void* ctx, unsigned char* buf, size_t size) {
  template_input* t = static_cast<template_input*>(ctx);
  if (!t->held) {
    const long got = t->source.read(t->source.ctx, buf, size);
    if (got < 0) {
      t->failed = true;
      t->why = t->source.why(t->source.ctx);
    }
    return got;
  }
  const size_t left = t->text.size() - t->pos;
  if (left == 0) return t->failed ? -1 : 0;
  const size_t n = size < left ? size : left;
  memcpy(buf, t->text.data() + t->pos, n);
  t->pos += n;
  return static_cast<long>(n);
}

const char* input_why(void* ctx) {
  return static_cast<template_input*>(ctx)->why.c_str();
}

// Reads the whole template into `t`, to be replayed for each build.
void hold(template_input* t) {
  std::vector<unsigned char> block(kReadBlock);
  for (;;) {
    const long got = t->source.read(t->source.ctx, block.data(), block.size());
    if (got <= 0) {
      t->failed = got < 0;
      if (t->failed) t->why = t->source.why(t->source.ctx);
      break;
    }
    t->text.append(reinterpret_cast<const char*>(block.data()),
                   static_cast<size_t>(got));
  }
  t->held = true;
}

// Takes each run's pieces and findings: keeps the rows and findings when a
// listing, page or report needs them, or writes each finding's message as
// it comes when there is nothing else to tell (`told`).  A row is put with
// the report's rows as soon as every one of `builds` has marked it, so that
// only the rows some build has yet to read are held here.
class SessionSink {
 public:
  SessionSink(check_report* report, bool keep_rows, check_out* told,
              size_t builds)
      : report_(report), keep_rows_(keep_rows), told_(told), builds_(builds) {
    for (size_t b = 0; b < builds; ++b)
      turns_.push_back(turn{this, static_cast<int>(b + 1), 0, 0});
  }
  SessionSink(const SessionSink&) = delete;
  SessionSink& operator=(const SessionSink&) = delete;

  /// Puts the rows not every build marked (a read cut short) with the
  /// others.
  void finish_rows() {
    while (!pending_.empty()) put_front();
  }

  /// Findings written as they came.
  unsigned long told() const { return told_count_; }

  /// The fixes the findings offered, in the order found.
  const std::vector<check_fix>& fixes() const { return fixes_; }
  /// A fix offered by a finding that all builds together tell.
  void add_fix(const check_fix& fix) { fixes_.push_back(fix); }

  /// What a build's run hands its pieces and findings to: the sink, with
  /// the build and where the build stands among the rows.  In a one-pass
  /// run the builds take turns piece by piece, each with its own.
  struct turn {
    SessionSink* sink;
    int build;
    size_t row;
    int depth;
  };

  /// The context of build `build` (counted from 1) for the callbacks below.
  turn* of_build(int build) { return &turns_[static_cast<size_t>(build - 1)]; }

  /// Puts the findings and fixes of a one-pass run in the order of runs
  /// one build after another: by build, each build's in the order found.
  void order_by_build() {
    std::stable_sort(report_->findings.begin(), report_->findings.end(),
                     [](const check_reported& a, const check_reported& b) {
                       return a.build < b.build;
                     });
    std::vector<check_fix> ordered;
    for (int b = 1; b <= static_cast<int>(builds_); ++b)
      for (size_t i = 0; i < fixes_.size(); ++i)
        if (fix_build_[i] == b) ordered.push_back(fixes_[i]);
    fixes_.swap(ordered);
    fix_build_.clear();
  }

  /// Forgets the findings of every build after the first.
  void keep_first_build() {
    std::vector<check_reported> first;
    for (const check_reported& r : report_->findings)
      if (r.build == 1) first.push_back(r);
    report_->findings.swap(first);
  }

  static void take_piece(void* ctx, unsigned long line, const char* p,
                         size_t size, char mark, int depth) {
    turn* t = static_cast<turn*>(ctx);
    t->sink->piece(t, line, p, size, mark, depth);
  }

  static void count_pieces(void* ctx, char mark, unsigned long pieces) {
    turn* t = static_cast<turn*>(ctx);
    t->sink->count(t->build, mark, pieces);
  }

  static void take_finding(void* ctx, const check_finding& f) {
    turn* t = static_cast<turn*>(ctx);
    t->sink->finding(t->build, f);
  }

 private:
  void count(int build, char mark, unsigned long pieces) {
    check_tally& t = report_->tallies[static_cast<size_t>(build - 1)];
    (mark == '+' ? t.written : mark == '-' ? t.dropped : t.consumed) += pieces;
  }

  void piece(turn* t, unsigned long line, const char* p, size_t size, char mark,
             int depth) {
    count(t->build, mark, 1);
    if (keep_rows_) {
      if (t->build == 1) {
        // Shown inside the blocks around it: an "if" outside the block it
        // opens, an "else" at the level of its "if".
        int shown = depth < t->depth ? depth : t->depth;
        if (mark == '=' && depth == t->depth && shown > 0) --shown;
        const size_t n = size > 0 && p[size - 1] == '\n' ? size - 1 : size;
        pending_.push_back(
            check_row{line, std::string(p, n), std::string(), shown, false});
      }
      // Every build reads the same pieces.
      assert(t->row >= put_ && t->row - put_ < pending_.size());
      check_row& r = pending_[t->row++ - put_];
      r.marks += mark;
      r.directive = r.directive || mark == '=';
      while (!pending_.empty() && pending_.front().marks.size() == builds_)
        put_front();
    }
    t->depth = depth;
  }

  void put_front() {
    if (report_->row_file != nullptr) {
      report_->row_file->add(pending_.front());
    } else {
      report_->rows.push_back(std::move(pending_.front()));
    }
    pending_.pop_front();
    ++put_;
  }

  void finding(int build, const check_finding& found) {
    ++report_->tallies[static_cast<size_t>(build - 1)].findings;
    if (found.fix.line != 0) {
      fixes_.push_back(found.fix);
      fix_build_.push_back(build);
    }
    if (told_ != nullptr) {
      check_out_finding(told_, found);
      ++told_count_;
      return;
    }
    report_->findings.push_back(check_reported{found, build});
  }

  check_report* report_;
  bool keep_rows_;
  check_out* told_;
  size_t builds_;
  std::deque<check_row> pending_;  // rows some build has yet to mark
  size_t put_ = 0;                 // rows put with the report's
  unsigned long told_count_ = 0;
  std::vector<check_fix> fixes_;
  std::vector<int> fix_build_;  // the build each fix was found in
  std::vector<turn> turns_;  // each build's, in order
};

// A one-pass run's turns: the environment follows the build whose turn it
// is.  Where the system lets a table of variables stand before the
// environment, each build's values are put in the table as its turn
// comes.  Elsewhere a variable changes only where that build gives it
// another value than the one in place, and only when the line about to be
// decided names it, so that a change of hands costs a call only for what
// the line may test and differs.
struct turns {
  // A variable's value in the environment: unset, or set to `text`.
  struct value {
    bool set;
    std::string text;
    bool operator!=(const value& o) const {
      return set != o.set || (set && text != o.text);
    }
    // As the system hands it out: null when unset.
    const char* c_str() const { return set ? text.c_str() : nullptr; }
  };

  std::vector<std::string> names;   // every variable some build sets or removes
  std::vector<value> own;           // each one's value in the process
  std::vector<std::vector<value>> of;  // each one's value in each build
  std::vector<const value*> in_place;  // each one's value as it is set now
  std::vector<plat_env_entry> table;   // put before the environment, or empty

  explicit turns(const std::vector<check_build>& builds) : of(builds.size()) {
    for (const check_build& build : builds)
      for (const check_setting& setting : build.env)
        if (std::find(names.begin(), names.end(), setting.name) == names.end())
          names.push_back(setting.name);
    for (const std::string& name : names) {
      const char* v = plat_getenv(name.c_str());
      own.push_back(value{v != nullptr, v != nullptr ? v : ""});
    }
    // A build's settings in its order, as check_build_enter makes them: a
    // variable set twice keeps the last value.
    for (size_t b = 0; b < builds.size(); ++b) {
      of[b] = own;
      for (const check_setting& setting : builds[b].env) {
        const size_t i = static_cast<size_t>(
            std::find(names.begin(), names.end(), setting.name) -
            names.begin());
        of[b][i] = value{!setting.unset, setting.unset ? "" : setting.value};
      }
    }
    for (const value& v : own) in_place.push_back(&v);
    for (size_t i = 0; i < names.size(); ++i)
      table.push_back(plat_env_entry{names[i].c_str(), own[i].c_str()});
    if (table.empty() || plat_env_overlay(table.data(), table.size()) != 0)
      table.clear();
  }

  // Gives variable `i` the value `to` in the environment itself.  Every
  // build's variables were set once before: the system takes them.
  void put(size_t i, const value& to) {
    if (*in_place[i] != to) plat_setenv(names[i].c_str(), to.c_str());
    in_place[i] = &to;
  }

  /// Puts the process's own values back.
  void leave() {
    if (!table.empty()) {
      plat_env_overlay(nullptr, 0);
      table.clear();
      return;
    }
    for (size_t i = 0; i < names.size(); ++i) put(i, own[i]);
  }

  // The table goes with the turns, whichever way the run ends.
  ~turns() {
    if (!table.empty()) plat_env_overlay(nullptr, 0);
  }
  turns(const turns&) = delete;
  turns& operator=(const turns&) = delete;

  static void enter(void* ctx, size_t build, bool env, const char* line,
                    size_t size) {
    turns* t = static_cast<turns*>(ctx);
    if (!env) return;
    if (!t->table.empty()) {
      // The table takes the build's values as they stand.
      for (size_t i = 0; i < t->table.size(); ++i) t->table[i].value = t->of[build][i].c_str();
      return;
    }
    for (size_t i = 0; i < t->names.size(); ++i) {
      // A variable the line tests is named on it.
      const std::string& name = t->names[i];
      if (line == nullptr ||
          std::search(line, line + size, name.begin(), name.end()) != line + size)
        t->put(i, t->of[build][i]);
    }
  }
};

// The findings a report takes from the judge as it writes them: the first
// one already taken, then the judge's own, each named by the template.
struct later_made {
  check_across_judge* judge;
  const char* file;
  bool have = false;
  check_finding first;

  static bool next(void* ctx, check_reported* f) {
    later_made* l = static_cast<later_made*>(ctx);
    f->build = 0;
    if (l->have) {
      f->finding = std::move(l->first);
      l->have = false;
      return true;
    }
    if (!l->judge->next(&f->finding)) return false;
    f->finding.file = l->file;
    return true;
  }
};

// The findings of every run as they are told: one that follows a build's
// run for that build; one about how a line is spelt once, for every build,
// unless the builds' texts of it differ, when each build's is told.
std::vector<check_reported> as_told(std::vector<check_reported> all) {
  struct spelling {
    size_t first;        // where it is told once
    std::string text;    // the first one's message
    bool alike = true;   // every build's message is the same
  };
  std::map<std::string, spelling> spelt;  // by line, column, id
  std::vector<std::string> keys(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    const check_finding& f = all[i].finding;
    if (check_id_follows_run(f.id)) continue;
    keys[i] = std::to_string(f.line) + ':' + std::to_string(f.column) + ':' +
              check_id_name(f.id);
    const auto found = spelt.find(keys[i]);
    if (found == spelt.end()) {
      spelt.emplace(keys[i], spelling{i, check_message(f)});
    } else if (found->second.alike) {
      found->second.alike = check_message(f) == found->second.text;
    }
  }
  std::vector<check_reported> told;
  told.reserve(all.size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (keys[i].empty()) {
      told.push_back(std::move(all[i]));
      continue;
    }
    const spelling& same = spelt.find(keys[i])->second;
    if (!same.alike) {
      told.push_back(std::move(all[i]));
    } else if (same.first == i) {
      check_reported once = std::move(all[i]);
      once.build = 0;
      once.finding.build = nullptr;
      told.push_back(std::move(once));
    }
  }
  return told;
}

// Hands a document's bytes to a check_out.
int put_out(void* out, const char* bytes, size_t size) {
  check_out_bytes(static_cast<check_out*>(out), bytes, size);
  return 0;
}

// Hands a document's bytes to a temporary file.
int put_temp(void* temp, const char* bytes, size_t size) {
  return plat_temp_write(*static_cast<int*>(temp), bytes, size);
}

long read_temp(void* temp, unsigned char* buf, size_t size) {
  return plat_temp_read(*static_cast<int*>(temp), buf, size);
}

void tell(check_out* err, const char* what, const char* name,
          const char* why) {
  check_out_str(err, "qondel-check: ");
  check_out_str(err, what);
  check_out_str(err, " ");
  check_out_quoted(err, name, strlen(name));
  check_out_str(err, ": ");
  check_out_str(err, why);
  check_out_eol(err);
}

// A file that could not be read or written, as every file error is told.
void tell_file(check_out* err, const char* name, const char* why) {
  check_out_str(err, "qondel-check: ");
  check_out_str(err, name);
  check_out_str(err, ": ");
  check_out_str(err, why);
  check_out_eol(err);
}

// Writes the template `text` with `fixes` applied: to `out`, or over the
// template's file when it changes (the old bytes kept beside it with the
// suffix given).  Returns 0, or -1 when a write failed (told on `err`).
int fix_template(const check_session_config& config, const std::string& text,
                 const std::vector<check_fix>& fixes, check_out* out,
                 check_out* err) {
  unsigned long skipped = 0;
  const std::string fixed = check_fix_template(text, fixes, &skipped);
  if (skipped != 0) {
    // A line whose bytes are not the line as read (a CR inside it, which
    // the text conventions drop) is left as it is.
    check_out_str(err, "qondel-check: ");
    check_out_str(err, config.run.file_name);
    check_out_str(err, ": ");
    check_out_number(err, skipped, 0);
    check_out_str(err, skipped == 1 ? " line left unfixed" : " lines left unfixed");
    check_out_str(err, ": its bytes are not the line as qondel reads it");
    check_out_eol(err);
  }
  if (config.in_place == nullptr) {
    check_out_bytes(out, fixed.data(), fixed.size());
    return 0;
  }
  if (fixed == text) return 0;
  const char* path = config.run.file_name;
  // The template is read whole by now; its file is let go of so that it
  // can be replaced.
  plat_close_input();
  if (config.in_place[0] != '\0') {
    const std::string backup = std::string(path) + config.in_place;
    if (plat_replace_file(backup.c_str(), text.data(), text.size()) != 0) {
      tell_file(err, backup.c_str(), plat_error_text());
      return -1;
    }
  }
  if (plat_replace_file(path, fixed.data(), fixed.size()) != 0) {
    tell_file(err, path, plat_error_text());
    return -1;
  }
  return 0;
}

}  // namespace

int check_session(const check_session_config& config,
                  const check_source& source, check_out* out, check_out* err) {
  template_input input;
  input.source = source;
  check_report report;
  report.file_name = config.run.file_name;
  report.builds = config.builds;
  // The names after the options are defined in every build, before its
  // own; with no build named, they are the one build.
  int common = config.run.def_count;
  if (report.builds.empty()) {
    check_build only;
    for (int i = 0; i < common; ++i) {
      only.names.push_back(config.run.defs[i]);
      if (i > 0) only.spec += ' ';
      only.spec += config.run.defs[i];
    }
    report.builds.push_back(only);
    common = 0;
  }
  const size_t builds = report.builds.size();
  report.tallies.resize(builds);
  // What names each build in its messages, when there are several.
  std::vector<std::string> labels(builds);
  for (size_t b = 0; b < builds; ++b)
    check_append_build(&labels[b], static_cast<int>(b + 1), report.builds[b]);
  // The SARIF log tells findings only.
  const bool keep_rows = config.matrix || config.html != nullptr ||
                         config.format == CHECK_FORMAT_JSON;
  // A plain check of one build, which lists nothing, tells each finding as
  // it is found: nothing about the template is held, whatever its size.
  const bool tell_at_once = builds == 1 && !keep_rows &&
                            config.format == CHECK_FORMAT_TEXT &&
                            !config.run.explain && !config.run.names;
  SessionSink sink(&report, keep_rows, tell_at_once ? err : nullptr, builds);
  // The rows go to a temporary file as they are complete, so that what a
  // report holds does not grow with the template; where the system makes
  // none, they are held.
  check_row_file row_file;
  if (keep_rows && row_file.open()) report.row_file = &row_file;
  // Several builds are checked in one pass over the template, unless each
  // lists it, when it is replayed for each; a fix rewrites it.
  const bool one_pass = builds > 1 && !config.run.explain && !config.run.names;
  if ((builds > 1 && !one_pass) || config.fix) hold(&input);
  const check_source replay = {input_read, input_why, &input};

  int status = CHECK_STATUS_CLEAN;
  // A template not read whole is checked for the first build alone.
  const size_t runs = input.failed ? 1 : builds;
  std::vector<check_seen> seen(runs);
  for (size_t b = 0; b < seen.size(); ++b) {
    seen[b].several = builds > 1;
    seen[b].first = b == 0;
  }
  // What only every build together tells is judged each time the builds'
  // records are complete, and the records emptied.
  cond_state tool;
  cond_init_tool(&tool);
  check_across_judge across_judge(config.builds, tool.comment);
  struct judging {
    check_across_judge* judge;
    std::vector<check_seen>* seen;
    static void settled(void* ctx) {
      judging* j = static_cast<judging*>(ctx);
      bool any = false;
      for (const check_seen& s : *j->seen) any = any || !s.env.empty() || !s.branches.empty();
      if (!any) return;
      j->judge->judge(*j->seen);
      for (check_seen& s : *j->seen) {
        s.env.clear();
        s.branches.clear();
      }
    }
  } judging_seen{&across_judge, &seen};
  std::vector<std::vector<const char*>> names(one_pass ? builds : 0);
  std::vector<check_config> run_of(names.size());
  std::vector<check_sink> sink_of(names.size());
  for (size_t b = 0; b < names.size(); ++b) {
    const check_build& build = report.builds[b];
    names[b].assign(config.run.defs, config.run.defs + common);
    for (const std::string& name : build.names) names[b].push_back(name.c_str());
    check_config& run = run_of[b];
    run = config.run;
    run.defs = names[b].data();
    run.def_count = static_cast<int>(names[b].size());
    run.build = labels[b].c_str();
    run.seen = &seen[b];
    SessionSink::turn* turn = sink.of_build(static_cast<int>(b + 1));
    run.marks = keep_rows ? check_marks{SessionSink::take_piece, turn}
                          : check_marks{nullptr, turn, SessionSink::count_pieces};
    sink_of[b] = check_sink{SessionSink::take_finding, turn};
  }
  if (one_pass) {
    turns t(report.builds);
    // A variable the system refuses is told before anything is checked.
    for (const check_build& build : report.builds) {
      std::vector<check_saved_env> saved;
      const int entered = check_build_enter(build, &saved);
      const std::string refused = entered != 0 ? saved.back().name : "";
      check_build_leave(&saved);
      if (entered != 0) {
        tell(err, "cannot set the variable", refused.c_str(),
             "the system refused it");
        return CHECK_STATUS_FAILED;
      }
    }
    status = check_run_builds(run_of.data(), sink_of.data(), builds, replay,
                              check_enter{turns::enter, &t},
                              check_settled{judging::settled, &judging_seen}, err);
    t.leave();
    sink.order_by_build();
    if (input.failed) {
      sink.keep_first_build();
      seen.resize(1);
    }
  }
  for (size_t b = 0; b < (one_pass ? 0 : runs); ++b) {
    const check_build& build = report.builds[b];
    std::vector<const char*> names(config.run.defs, config.run.defs + common);
    for (const std::string& name : build.names) names.push_back(name.c_str());
    check_config run = config.run;
    run.defs = names.data();
    run.def_count = static_cast<int>(names.size());
    run.build = builds > 1 ? labels[b].c_str() : nullptr;
    run.seen = &seen[b];
    run.spec = b < config.builds.size() ? &config.builds[b] : nullptr;
    // Rows are kept piece by piece; otherwise the marks are only counted.
    SessionSink::turn* turn = sink.of_build(static_cast<int>(b + 1));
    run.marks = keep_rows ? check_marks{SessionSink::take_piece, turn}
                          : check_marks{nullptr, turn, SessionSink::count_pieces};
    if (builds > 1 && (run.explain || run.names)) {
      check_out_bytes(out, labels[b].data(), labels[b].size());
      check_out_eol(out);
    }
    std::vector<check_saved_env> saved;
    if (check_build_enter(build, &saved) != 0) {
      tell(err, "cannot set the variable", saved.back().name.c_str(),
           "the system refused it");
      check_build_leave(&saved);
      return CHECK_STATUS_FAILED;
    }
    input.pos = 0;
    const int ran = check_run(run, replay, out,
                              check_sink{SessionSink::take_finding, turn}, err);
    check_build_leave(&saved);
    if (ran == CHECK_STATUS_FAILED) status = CHECK_STATUS_FAILED;
  }
  sink.finish_rows();
  report.findings = as_told(std::move(report.findings));
  // What only every build together tells, once for all of them.
  unsigned long told_across = 0;
  later_made later_findings{&across_judge, config.run.file_name, false, check_finding()};
  if (!input.failed && status != CHECK_STATUS_FAILED) {
    std::set<unsigned long> told_lines;
    for (const check_reported& r : report.findings) told_lines.insert(r.finding.line);
    judging::settled(&judging_seen);
    across_judge.leave_out(told_lines);
    const size_t across = across_judge.start();
    // Where one report lists the findings in order, the branches that no
    // build writes (which come last, may be one for every branch and offer
    // no fix) are made as it writes them.
    const bool later = !tell_at_once && config.html == nullptr &&
                       (config.format == CHECK_FORMAT_JSON ||
                        config.format == CHECK_FORMAT_SARIF) &&
                       (config.run.ignored & check_id_bit(CHECK_NO_BUILD_WRITES)) == 0;
    if (!tell_at_once && !later)
      report.findings.reserve(report.findings.size() + across);
    // Each finding is made as it is taken: there may be many.
    for (check_finding f; across_judge.next(&f);) {
      if ((config.run.ignored & check_id_bit(f.id)) != 0) continue;
      f.file = config.run.file_name;
      if (later && f.id == CHECK_NO_BUILD_WRITES) {
        later_findings.first = std::move(f);
        later_findings.have = true;
        report.later = check_later{1 + across_judge.left(), later_made::next,
                                   &later_findings};
        break;
      }
      if (f.fix.line != 0) sink.add_fix(f.fix);
      if (tell_at_once) {
        check_out_finding(err, f);
        ++told_across;
      } else {
        report.findings.push_back(check_reported{std::move(f), 0});
      }
    }
  }
  if (config.format == CHECK_FORMAT_TEXT && !tell_at_once) {
    for (const check_reported& r : report.findings)
      check_out_finding(err, r.finding);
  }
  if (input.failed) return CHECK_STATUS_FAILED;
  if (status == CHECK_STATUS_CLEAN &&
      (!report.findings.empty() || report.later.count != 0 || sink.told() != 0 ||
       told_across != 0))
    status = CHECK_STATUS_FOUND;

  if (config.fix && fix_template(config, input.text, sink.fixes(), out, err) != 0)
    status = CHECK_STATUS_FAILED;

  check_doc doc;
  doc.put = put_out;
  doc.ctx = out;
  if (config.matrix) check_write_matrix(&doc, report, config.differ, out->eol);
  if (config.format == CHECK_FORMAT_JSON)
    check_write_json(&doc, report, config.version, out->eol);
  if (config.format == CHECK_FORMAT_SARIF)
    check_write_sarif(&doc, report, config.version, out->eol);
  if (check_out_flush_or_tell(out, err) != 0) status = CHECK_STATUS_FAILED;
  if (config.html != nullptr) {
    // The page is written to a temporary file as it is made, then put in
    // the named file's place; where the system makes no temporary file, it
    // is made whole in memory.
    check_doc page;
    int temp = plat_temp_file();
    if (temp >= 0) {
      page.put = put_temp;
      page.ctx = &temp;
    }
    check_write_html(&page, report, config.version);
    int failed = 0;
    const char* why = nullptr;
    if (page.failed || (temp >= 0 && plat_temp_rewind(temp) != 0)) {
      failed = 1;
      why = plat_error_text();
    }
    if (failed == 0 &&
        (temp >= 0
             ? plat_replace_file_from(config.html, read_temp, &temp)
             : plat_replace_file(config.html, page.text.data(),
                                 page.text.size())) != 0) {
      failed = 1;
      why = plat_error_text();
    }
    if (temp >= 0) plat_temp_close(temp);
    if (failed != 0) {
      tell_file(err, config.html, why);
      status = CHECK_STATUS_FAILED;
    }
  }
  if (row_file.error() != nullptr) {
    tell_file(err, "temporary file", row_file.error());
    status = CHECK_STATUS_FAILED;
  }
  return status;
}
