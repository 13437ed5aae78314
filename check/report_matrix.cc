// The listing of every build's marks, row by row.
#include "check/output.h"
#include "check/report.h"

namespace {

// True when any mark differs from the first: "++-" differs, "===" does not. Empty marks read the
// string's terminating NUL, and find nothing, so they count as agreeing.
bool marks_differ(const std::string& marks) {
  return marks.find_first_not_of(marks[0]) != std::string::npos;
}

}  // namespace

// The build names come first, then the rows, then one tally line per build. With `differ`, rows on
// which all builds agree are skipped, but the tallies still count every row.
void check_write_matrix(check_doc* doc, const check_report& r, bool differ,
                        const char* eol) {
  std::string* to = &doc->text;
  for (size_t b = 0; b < r.builds.size(); ++b) {
    check_append_build(to, static_cast<int>(b + 1), r.builds[b]);
    to->append(eol);
  }
  check_row_reader rows(r);
  while (const check_row* next = rows.next()) {
    const check_row& row = *next;
    if (differ && !marks_differ(row.marks)) continue;
    // The line number is padded to CHECK_LINE_WIDTH, so the marks start in the same column on
    // every row.
    const check_digits number(row.line, CHECK_LINE_WIDTH);
    to->append(number.data(), number.size());
    to->push_back(' ');
    to->append(row.marks);
    to->push_back(' ');
    to->append(row.text);
    to->append(eol);
    check_doc_spill(doc);
  }
  for (size_t b = 0; b < r.builds.size(); ++b) {
    const check_tally& t = r.tallies[b];
    to->append("build ");
    check_decimal(to, b + 1);
    const char* before = ": ";
    for (const check_tally_count& count : CHECK_TALLY_COUNTS) {
      to->append(before);
      to->append(count.name);
      to->push_back(' ');
      check_decimal(to, t.*count.field);
      before = ", ";
    }
    to->append(eol);
  }
  check_doc_end(doc);
}
