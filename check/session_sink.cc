/*
 * Gathers what each build's run of a check hands over. Each build gets a turn that forwards its
 * pieces, counts and findings here, tagged with its build number. Rows are shared by all builds,
 * and each build appends its mark. Findings are written at once to told_ or kept with their build,
 * and each fix is remembered with its build.
 */
#include "check/session_sink.h"

#include <assert.h>

#include <algorithm>
#include <string>
#include <utility>

check_session_sink::check_session_sink(check_report* report, bool keep_rows,
                                       check_out* told, size_t builds)
    : report_(report), keep_rows_(keep_rows), told_(told), builds_(builds) {
  // Turns are numbered from 1, so marks_of and findings_of index with build - 1.
  for (size_t b = 0; b < builds; ++b)
    turns_.emplace_back(this, static_cast<int>(b + 1));
}

check_marks* check_session_sink::marks_of(int build) {
  return &turns_[static_cast<size_t>(build - 1)];
}

check_sink* check_session_sink::findings_of(int build) {
  return &turns_[static_cast<size_t>(build - 1)];
}

void check_session_sink::order_by_build() {
  // A stable sort keeps each build's findings in the order they were found.
  std::stable_sort(report_->findings.begin(), report_->findings.end(),
                   [](const check_reported& a, const check_reported& b) {
                     return a.build < b.build;
                   });
  std::vector<check_fix> ordered;
  for (int b = 1; b <= static_cast<int>(builds_); ++b)
    for (size_t i = 0; i < fixes_.size(); ++i)
      if (fix_build_[i] == b) ordered.push_back(fixes_[i]);
  fixes_.swap(ordered);
  // Fixes are now grouped by build, so the build of each is no longer kept.
  fix_build_.clear();
}

void check_session_sink::keep_first_build() {
  std::vector<check_reported> first;
  for (const check_reported& r : report_->findings)
    if (r.build == 1) first.push_back(r);
  report_->findings.swap(first);
}

void check_session_sink::count(int build, char mark, unsigned long pieces) {
  check_tally& t = report_->tallies[static_cast<size_t>(build - 1)];
  (mark == '+' ? t.written : mark == '-' ? t.dropped : t.consumed) += pieces;
}

void check_session_sink::piece(turn* t, unsigned long line, const char* p,
                               size_t size, char mark, int depth) {
  count(t->build, mark, 1);
  if (keep_rows_) {
    if (t->build == 1) {
      // Shown inside the blocks around it: an "if" outside the block it
      // opens, an "else" at the level of its "if".
      int shown = depth < t->depth ? depth : t->depth;
      // For an else, the old depth and the new are both 1, so it is shown at 0.
      if (mark == '=' && depth == t->depth && shown > 0) --shown;
      const size_t n = size > 0 && p[size - 1] == '\n' ? size - 1 : size;
      pending_.push_back(
          check_row{line, std::string(p, n), std::string(), shown, false});
    }
    // Every build reads the same pieces.
    assert(t->row >= put_ && t->row - put_ < pending_.size());
    // t->row counts the rows this build has read, and put_ counts those already put, so their
    // difference is the row's place in pending_.
    check_row& r = pending_[t->row++ - put_];
    r.marks += mark;
    r.directive = r.directive || mark == '=';
    while (!pending_.empty() && pending_.front().marks.size() == builds_)
      put_front();
  }
  t->depth = depth;
}

void check_session_sink::put_front() {
  if (report_->row_file != nullptr) {
    report_->row_file->add(pending_.front());
  } else {
    report_->rows.push_back(std::move(pending_.front()));
  }
  pending_.pop_front();
  ++put_;
}

void check_session_sink::finding(int build, const check_finding& found) {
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
