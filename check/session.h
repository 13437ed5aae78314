// A whole check: the template read once and checked for every build, and
// what was found written as messages, a listing, a page or a report.
#ifndef QONDEL_CHECK_SESSION_H_
#define QONDEL_CHECK_SESSION_H_

#include <vector>

#include "check/builds.h"
#include "check/checker.h"
#include "check/output.h"

enum check_format {
  CHECK_FORMAT_TEXT,   ///< messages on standard error
  CHECK_FORMAT_JSON,   ///< one JSON document on standard output
  CHECK_FORMAT_SARIF,  ///< a SARIF 2.1.0 log on standard output
};

struct check_session_config {
  check_config run;  ///< the template's name, listings, ignored findings and
                     ///< the command line's names, defined in every build
  std::vector<check_build> builds;  ///< none: one build, the command line's
  int matrix = 0;                   ///< list the rows with every build's mark
  int differ = 0;                   ///< only the rows whose marks differ
  const char* html = nullptr;       ///< write the page to this file
  check_format format = CHECK_FORMAT_TEXT;
  const char* version = "";         ///< the tool's, for the reports
  int fix = 0;                      ///< write the template with every fix
                                    ///< applied to standard output ...
  const char* in_place = nullptr;   ///< ... or over the template's file
                                    ///< (run.file_name), keeping the old one
                                    ///< with this suffix when not empty
};

/// Reads the template from `source` once and checks it for every build in
/// the same pass, each with its own filter state and names (and its
/// variables in the process environment while it decides, put back
/// afterwards); with --explain or --names and several builds, the template
/// is held and checked for each build in turn, so that each build's listing
/// is whole.  Writes what was asked for and returns the exit status.
/// When the template cannot be read whole, the first build is checked as
/// far as it was read, that failure is told, and nothing else is written:
/// the status is then 2.  With `fix`, the template is held whole and
/// written again with the fixes of every finding of every build applied;
/// with `in_place` too, the new text is put over the file and checked, and
/// what is told (and the status) is what is left in it, after a line that
/// says how many fixes were applied and how many findings are left.
int check_session(const check_session_config& config,
                  check_source* source, check_out* out, check_out* err);

#endif  // QONDEL_CHECK_SESSION_H_
