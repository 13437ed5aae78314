/*
 * Yields the held first finding once, then each judge finding stamped with the template's file.
 */
#include "check/later_findings.h"

#include <utility>

bool check_later_made::next(check_reported* f) {
  f->build = 0;
  if (have_) {
    f->finding = std::move(first_);
    have_ = false;
    return true;
  }
  if (!judge_->next(&f->finding)) return false;
  f->finding.file = file_;
  return true;
}
