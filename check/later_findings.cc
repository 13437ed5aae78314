#include "check/later_findings.h"

#include <utility>

bool check_later_made::next(void* ctx, check_reported* f) {
  check_later_made* l = static_cast<check_later_made*>(ctx);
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
