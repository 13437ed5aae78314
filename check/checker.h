// qondel-check's work: reads a template exactly as qondel does, with the
// same stream and the same filter state, and reports what qondel will do
// where the author probably meant something else.
#ifndef QONDEL_CHECK_CHECKER_H_
#define QONDEL_CHECK_CHECKER_H_

#include "check/findings.h"
#include "check/output.h"
#include "check/report.h"
#include "text/stream.h"

/// Exit statuses.
const int CHECK_STATUS_CLEAN = 0;   ///< nothing reported
const int CHECK_STATUS_FOUND = 1;   ///< findings reported
const int CHECK_STATUS_FAILED = 2;  ///< usage or I/O error

struct check_config {
  const char* file_name;       ///< names the template in messages
  int explain;                 ///< list every piece with its mark
  int names;                   ///< list the names and variables tested
  check_id_set ignored;        ///< findings not reported
  const char* const* defs;     ///< command-line names, in order
  int def_count;
  int build = 0;               ///< the build findings are marked with
};

/// One run: defines the names (into the name table, which must be empty,
/// as qondel's is), checks the template read with `read`, writes listings
/// to `out` and hands every piece and finding to `sink`.  Returns null, or
/// why reading failed.
const char* check_one(const check_config& config, raw_read_fn read,
                      error_text_fn why, check_out* out, check_sink* sink);

/// check_one with the findings written to `err` as message lines; returns
/// the exit status.  A failed read or write is told on
/// `err` with status 2.
int check_run(const check_config& config, raw_read_fn read, error_text_fn why,
              check_out* out, check_out* err);

#endif  // QONDEL_CHECK_CHECKER_H_
