// The findings a report takes from the judge of every build together as it
// writes them, so that findings there may be one of for every branch of the
// template are never all held at once.
#ifndef QONDEL_CHECK_LATER_FINDINGS_H_
#define QONDEL_CHECK_LATER_FINDINGS_H_

#include "check/across.h"
#include "check/report.h"

/// The first one already taken, then the judge's own, each named by the
/// template.
struct check_later_made {
  check_across_judge* judge;
  const char* file;
  bool have = false;
  check_finding first;

  /// What a report reads them with (check_later::next).
  static bool next(void* ctx, check_reported* f);
};

#endif  // QONDEL_CHECK_LATER_FINDINGS_H_
