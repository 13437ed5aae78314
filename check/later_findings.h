// The findings a report takes from the judge of every build together as it
// writes them, so that findings there may be one of for every branch of the
// template are never all held at once.
#ifndef QONDEL_CHECK_LATER_FINDINGS_H_
#define QONDEL_CHECK_LATER_FINDINGS_H_

#include <stddef.h>

#include <utility>

#include "check/across.h"
#include "check/report.h"

/// The first one already taken, then the judge's own, each named by the
/// template.
class check_later_made : public check_later {
 public:
  check_later_made(check_across_judge* judge, const char* file)
      : judge_(judge), file_(file) {}
  /// Gives `first`, then the `more` the judge has left.
  void start(check_finding first, size_t more) {
    first_ = std::move(first);
    have_ = true;
    count_ = 1 + more;
  }
  size_t count() const override { return count_; }
  bool next(check_reported* f) override;

 private:
  check_across_judge* judge_;
  const char* file_;
  bool have_ = false;
  check_finding first_;
  size_t count_ = 0;
};

#endif  // QONDEL_CHECK_LATER_FINDINGS_H_
