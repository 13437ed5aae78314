// The listings qondel-check writes beside its findings: --explain's rows,
// one a piece with its mark, and --names' list of the names and variables
// the template tests.
#ifndef QONDEL_CHECK_LISTINGS_H_
#define QONDEL_CHECK_LISTINGS_H_

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "check/output.h"

class check_listing {
 public:
  /// Writes to `out`: rows when `explain`, names when `names`.
  check_listing(check_out* out, int explain, int names)
      : out_(out), explain_(explain != 0), names_(names != 0) {}

  bool explain() const { return explain_; }

  /// A piece's row: its line, its mark and its bytes (without the LF).
  void row(unsigned long line, const char* p, size_t size, char mark);

  /// A name of a def list ('d'; `defined` is the name table's entry that
  /// matched, or -1) or a variable ('$') tested on `line`: kept, the first
  /// time, for the list.
  void tested(unsigned long line, char kind, const char* name, size_t size,
              int defined);

  /// Writes the list of what was tested, with whether this command line and
  /// environment define it.
  void list_names();

 private:
  struct name {
    unsigned long line;
    char kind;
    std::string text;
    int defined;
  };

  check_out* out_;
  bool explain_;
  bool names_;
  std::vector<name> tested_;
  std::map<std::string, size_t> index_;  // kind and name: its entry
};

#endif  // QONDEL_CHECK_LISTINGS_H_
