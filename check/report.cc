#include "check/report.h"

#include "check/words.h"

bool check_id_follows_run(check_id id) { return check_words_of(id).per_build; }

void check_append_build(std::string* to, int number, const check_build& build) {
  to->append("build ");
  to->append(std::to_string(static_cast<unsigned long>(number)));
  if (!build.spec.empty()) {
    // Shown as a quote shows it, without the quotes.
    const std::string shown =
        check_quote(build.spec.data(), build.spec.size(), build.spec.size());
    to->append(": ");
    to->append(shown, 1, shown.size() - 2);
  }
}
