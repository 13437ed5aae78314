// Where every build's run of a check hands its pieces and findings: the
// rows assembled with each build's mark, the tallies, the findings and the
// fixes they offer.
#ifndef QONDEL_CHECK_SESSION_SINK_H_
#define QONDEL_CHECK_SESSION_SINK_H_

#include <stddef.h>

#include <deque>
#include <vector>

#include "check/checker.h"
#include "check/output.h"
#include "check/report.h"

/// Takes each run's pieces and findings: keeps the rows and findings when a
/// listing, page or report needs them, or writes each finding's message as
/// it comes when there is nothing else to tell (`told`).  A row is put with
/// the report's rows as soon as every one of `builds` has marked it, so that
/// only the rows some build has yet to read are held here.
class check_session_sink {
 public:
  check_session_sink(check_report* report, bool keep_rows, check_out* told,
                     size_t builds);
  check_session_sink(const check_session_sink&) = delete;
  check_session_sink& operator=(const check_session_sink&) = delete;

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

  /// Where build `build` (counted from 1) hands its marks, or only counts
  /// them when no rows are kept, and its findings.
  check_marks* marks_of(int build);
  check_sink* findings_of(int build);

  /// Puts the findings and fixes of a one-pass run in the order of runs
  /// one build after another: by build, each build's in the order found.
  void order_by_build();

  /// Forgets the findings of every build after the first.
  void keep_first_build();

 private:
  // What a build's run hands its pieces and findings to: the sink, with
  // the build and where the build stands among the rows.  In a one-pass
  // run the builds take turns piece by piece, each with its own.  (Its
  // marks come first: a piece, the more frequent call, needs no
  // adjustment of `this`.)
  struct turn : check_marks, check_sink {
    turn(check_session_sink* s, int b) : sink(s), build(b) {}
    void take(const check_finding& f) override { sink->finding(build, f); }
    void piece(unsigned long line, const char* p, size_t size, char mark,
               int depth) override {
      sink->piece(this, line, p, size, mark, depth);
    }
    void counted(char mark, unsigned long pieces) override {
      sink->count(build, mark, pieces);
    }
    // Rows are kept piece by piece; otherwise the marks are only counted.
    bool each_piece() const override { return sink->keep_rows_; }
    check_session_sink* sink;
    int build;
    size_t row = 0;
    int depth = 0;
  };

  void count(int build, char mark, unsigned long pieces);
  void piece(turn* t, unsigned long line, const char* p, size_t size, char mark,
             int depth);
  void put_front();
  void finding(int build, const check_finding& found);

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

#endif  // QONDEL_CHECK_SESSION_SINK_H_
